// A card's UID as its anticollision delivers it: single size (4 bytes) or double size (7, as
// most Classic 1K cards made today have), the cascade levels that carry it, and the 4-byte
// forms that the rest of a system takes from it.
#pragma once

#include "mifare/Types.h"

#include <optional>
#include <span>

namespace mifare {

inline constexpr std::size_t kDoubleUidSize = 7;
// First byte of cascade level 1 for a double-size UID, so never the first byte of a single one.
inline constexpr std::uint8_t kCascadeTag = 0x88;
// The SAK of a select that leaves the UID incomplete: another cascade level follows.
inline constexpr std::uint8_t kSakUidIncomplete = 0x04;

// The UID an FUID magic card (and the OTP cards before it) leaves the factory with, before its
// one write of block 0 (Proxmark3's doc/magic_cards_notes.md).
inline constexpr Uid kUnfusedUid{0xAA, 0x55, 0xC3, 0x96};

// The check byte after the four UID bytes of one cascade level.
std::uint8_t bccOf(const Uid& level);

// The four bytes that seed Crypto1 in an authentication: all of a single-size UID, the last
// four (UID3..UID6) of a double-size one, as NXP's 7-byte Classic cards and libnfc's
// nfc-mfclassic take them.
Uid cipherUidOf(std::span<const std::uint8_t> uid);

class CardUid
{
public:
    // nullopt unless 4 or 7 bytes, a single-size UID not starting with the cascade tag.
    static std::optional<CardUid> of(std::span<const std::uint8_t> bytes);

    std::size_t size() const { return m_size; }
    std::span<const std::uint8_t> bytes() const { return {m_bytes.data(), m_size}; }
    std::size_t cascadeLevels() const { return m_size == kUidSize ? 1 : 2; }
    // What cascade level `level` (1 or 2) sends before its BCC: the whole single-size UID, or
    // for a double-size one the cascade tag and UID0..UID2, then UID3..UID6.
    Uid cascadeLevel(std::size_t level) const;
    Uid cipherUid() const { return cipherUidOf(bytes()); }
    // The 4-byte NUID that NXP derives from a double-size UID for systems built for 4-byte
    // UIDs (AN10927, annex): CRC_A over UID0..2 gives NUID0..1, carried on over UID3..6 gives
    // NUID2..3, and NUID0's low nibble is set to F with bit 4 cleared, the mark of an NUID. A
    // single-size UID is its own.
    Uid nuid() const;

    friend bool operator==(const CardUid&, const CardUid&) = default;

private:
    std::array<std::uint8_t, kDoubleUidSize> m_bytes{};
    std::size_t m_size = 0;
};

} // namespace mifare
