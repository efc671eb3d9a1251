// The firmware of a PC/SC contactless reader with a MIFARE Classic card of simcard/ in its
// field: it activates the card itself and answers the storage-card pseudo-APDUs (CLA FF) in one
// reader family's dialect. Free of I/O, so tests drive it with bytes.
#pragma once

#include "DirectTransmit.h"

#include "mifare/Types.h"
#include "simcard/MifareClassicCard.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pcsccard {

using Bytes = std::vector<std::uint8_t>;

// ACS (ACR122U, ACR1252U): FF D7/FF B1 value commands, two volatile key slots, 63 00 for every
// failure. HID OMNIKEY: FF D4/FF D8 and the FF C2 value objects. Identiv uTrust: keys loaded by
// key type, FF F0 and FF C2. Generic: the storage-card commands and nothing else.
enum class Dialect
{
    Acs,
    Hid,
    Identiv,
    Generic
};

std::optional<Dialect> parseDialect(std::string_view name);

// The card name the reader puts into the ATR it builds for a storage card.
enum class CardName : std::uint16_t
{
    Classic1K = 0x0001,
    Classic4K = 0x0002,
    Ultralight = 0x0003,
    Mini = 0x0026,
    // MIFARE Plus in security level 1, answering as the Classic of its size.
    Plus2K = 0x0036,
    Plus4K = 0x0037
};

std::optional<CardName> parseCardName(std::string_view name);

// 3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 <name> 00 00 00 00 <TCK>
Bytes storageCardAtr(CardName name);

// The blocks of the card of that name; none for an Ultralight (a 1K's memory stands behind it,
// which its refused authentication never reaches).
std::optional<mifare::Layout> layoutNamed(CardName name);

class ReaderFirmware
{
public:
    // The card's UID is the first `uidSize` bytes (4 or 7) of the memory's block 0.
    ReaderFirmware(const mifare::CardMemory& memory, std::size_t uidSize, Dialect dialect,
                   CardName name = CardName::Classic1K);
    // A card of `layout`, whose memory holds exactly its blocks.
    ReaderFirmware(const mifare::Layout& layout, std::span<const mifare::Block> memory,
                   std::size_t uidSize, Dialect dialect, CardName name);
    // The direct transmit holds on to the card.
    ReaderFirmware(const ReaderFirmware&) = delete;
    ReaderFirmware& operator=(const ReaderFirmware&) = delete;

    // The reader powers the card: it runs request, anticollision and select by itself, over
    // both cascade levels of a 7-byte UID.
    void powerOn();
    void powerOff();
    // A magic card's kind (simcard/MagicKind.h); a card is genuine until told.
    void setMagic(simcard::MagicKind kind) { m_card.setMagic(kind); }
    const Bytes& atr() const { return m_atr; }

    // One command APDU and its response (data, SW1, SW2).
    Bytes transmit(std::span<const std::uint8_t> apdu);

    Dialect dialect() const { return m_dialect; }
    unsigned beeps() const { return m_beeps; }
    const simcard::MifareClassicCard& card() const { return m_card; }

private:
    struct StatusWords;

    Bytes getData(std::span<const std::uint8_t> apdu);
    Bytes loadKeys(std::span<const std::uint8_t> apdu);
    Bytes generalAuthenticate(std::span<const std::uint8_t> apdu);
    Bytes obsoleteAuthenticate(std::span<const std::uint8_t> apdu);
    Bytes authenticate(std::uint8_t block, std::uint8_t keyType, std::uint8_t keyNumber);
    Bytes readBinary(std::span<const std::uint8_t> apdu);
    Bytes updateBinary(std::span<const std::uint8_t> apdu);
    Bytes acsValue(std::span<const std::uint8_t> apdu);
    Bytes acsReadValue(std::span<const std::uint8_t> apdu);
    Bytes hidValue(std::span<const std::uint8_t> apdu);
    Bytes identivValue(std::span<const std::uint8_t> apdu);
    Bytes valueObjects(std::span<const std::uint8_t> apdu);
    Bytes acsPeripheral(std::span<const std::uint8_t> apdu);
    // Increment or decrement, then the transfer into the same block.
    simcard::CardResult changeValue(std::uint8_t block, bool increase, std::uint32_t amount);
    // A card that fell back to idle after a NAK is activated again before the next command,
    // as reader firmware does.
    void wakeCard();
    Bytes refusal() const;
    const StatusWords& words() const;

    simcard::MifareClassicCard m_card;
    // ACS only: FF 00 00 00 to the PN532 inside.
    DirectTransmit m_direct;
    Dialect m_dialect;
    Bytes m_atr;
    bool m_powered = false;
    // Volatile key slots, indexed by what the dialect's LOAD KEYS takes as key number.
    std::array<std::optional<mifare::Key>, 0x62> m_keys{};
    unsigned m_beeps = 0;
};

} // namespace pcsccard
