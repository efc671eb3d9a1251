// A MIFARE Classic 1K card at the level of its commands: memory, the ISO 14443-3 states and the
// access bits. Free of any transport, so a simulated reader or a PN532 emulator can drive it.
#pragma once

#include "mifare/AccessConditions.h"
#include "mifare/CardUid.h"
#include "mifare/Types.h"
#include "simcard/MagicKind.h"

#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

namespace simcard {

enum class CardState
{
    Idle,
    Ready,
    Active,
    Authenticated,
    Halt,
    // A gen1a (or unsealed UFUID) that took the backdoor's 40 and waits for its 43 or 41.
    BackdoorWakeup,
    // The backdoor is open: read and write reach every block without authentication.
    Backdoor
};

// What the card did with a command. Everything but Ok and Silent is a NAK on the air and sends
// the card back to idle; the reason is kept so the reader can report it.
enum class CardResult
{
    Ok,
    Silent,
    Refused,
    AuthFailed,
    NotValueBlock,
    Overflow
};

// The card a simulator holds unless told otherwise.
inline const mifare::CardUid kDefaultUid =
    *mifare::CardUid::of(mifare::Uid{0x0A, 0x1B, 0x2C, 0x3D});

class MifareClassicCard
{
public:
    // Factory trailers, data blocks zero, and block 0 as NXP lays it out for a 1K with this
    // UID, its SAK and ATQA (ManufacturerBlock.h), then manufacturer data.
    static mifare::CardMemory deliveryState(const mifare::CardUid& uid = kDefaultUid);
    // Puts the UID into block 0: a 4-byte one with its BCC into bytes 0..4, a 7-byte one into
    // bytes 0..6.
    static void imprintUid(mifare::CardMemory& memory, const mifare::CardUid& uid);

    // A sector whose trailer holds inconsistent access bytes starts blocked. The UID is the
    // first `uidSize` bytes (4 or 7) of block 0.
    explicit MifareClassicCard(const mifare::CardMemory& memory,
                               std::size_t uidSize = mifare::kUidSize);

    // The field went off and on: every card is idle again, halted ones included.
    void resetField();

    CardResult request(mifare::RequestType type);
    // Anticollision and select run per cascade level: level 1, and level 2 for a 7-byte UID.
    // `part` is what the level carries (CardUid::cascadeLevel). A select of level 1 of a 7-byte
    // UID leaves the card ready for level 2 and `complete` false.
    CardResult anticollision(std::size_t level, mifare::Uid& part);
    CardResult select(std::size_t level, const mifare::Uid& part, bool& complete);
    CardResult halt();
    // A frame the card cannot take (bad CRC, unknown command): no answer, and a card past
    // ready falls back to idle, as after any unexpected command.
    CardResult garbled();

    // Any block of the sector names it; also accepted while authenticated to another sector.
    CardResult authenticate(mifare::KeyType keyType, std::uint8_t block, const mifare::Key& key);

    CardResult read(std::uint8_t block, mifare::Block& data);
    // A trailer write with inconsistent access bytes blocks the sector at once, for the rest of
    // this session too.
    CardResult write(std::uint8_t block, const mifare::Block& data);
    // The operand is the command's four bytes as an unsigned number; a result outside the
    // signed 32-bit range is refused with Overflow.
    CardResult increment(std::uint8_t block, std::uint32_t operand);
    CardResult decrement(std::uint8_t block, std::uint32_t operand);
    CardResult restore(std::uint8_t block);
    // Writes the buffer that the last increment, decrement or restore filled, address bytes of
    // its source included. Every authentication starts with an empty buffer.
    CardResult transfer(std::uint8_t block);

    // Magic cards (MagicKind.h). A card starts genuine; the kind is chosen before first use.
    void setMagic(MagicKind kind);
    MagicKind magic() const { return m_magic; }
    // 40 (7 bits) to an idle or halted card: a gen1a waits for 43 or 41, a gen1b opens at
    // once; any other card ignores it.
    CardResult backdoorWakeup();
    // 43 after the wakeup: the backdoor opens.
    CardResult backdoorUnlock();
    // 41 after the wakeup: every block as delivered, block 0 kept, as Proxmark3's cwipe and
    // nfc-mfsetuid -f then write it; the card stays awake for its 43.
    CardResult backdoorWipe();
    // The first half of a backdoor write, A0 with the block, or E1 00 for a UFUID's
    // configuration; writeAnnounced takes the 16 bytes that follow.
    CardResult announceWrite(std::uint8_t block);
    CardResult announceConfigurationWrite();
    CardResult writeAnnounced(const mifare::Block& data);
    // RATS to a selected card: a gen2 answers kGen2Ats; others do not speak ISO 14443-4 and
    // fall back to idle. The gen2 card too goes back to idle, as the model speaks no more of
    // that protocol; the reader selects again.
    CardResult rats(std::vector<std::uint8_t>& ats);
    // An FUID after its one write, or a UFUID after its sealing.
    bool fused() const { return m_fused; }

    CardState state() const { return m_state; }
    mifare::CardUid uid() const;
    // The memory as it is, for inspection from outside the air interface.
    const mifare::Block& block(std::uint8_t address) const { return m_memory[address]; }
    bool sectorBlocked(std::size_t sector) const { return m_blocked[sector]; }

private:
    CardResult admitMemoryCommand(std::uint8_t block);
    CardResult valueOperation(std::uint8_t block, mifare::DataOperation operation,
                              std::int64_t delta);
    CardResult readTrailer(std::uint8_t block, mifare::Block& data);
    CardResult writeTrailer(std::uint8_t block, const mifare::Block& data);
    mifare::AccessCondition conditionOf(std::uint8_t block) const;
    CardResult unexpected();
    CardResult refuse(CardResult reason);
    void dropToIdle();
    bool backdoorAnswers() const;
    bool blockZeroWritable() const;
    // A block 0 that carries a UID of this card's size; the model takes no other, as uid()
    // must give one.
    bool holdsUid(const mifare::Block& manufacturer) const;
    CardResult backdoorRead(std::uint8_t block, mifare::Block& data);
    CardResult backdoorWrite(std::uint8_t block, const mifare::Block& data);

    mifare::CardMemory m_memory;
    std::bitset<mifare::kSectorCount> m_blocked;
    std::size_t m_uidSize;
    CardState m_state = CardState::Idle;
    // The cascade level a ready card waits for.
    std::size_t m_cascadeLevel = 1;
    std::size_t m_authenticatedSector = 0;
    mifare::KeyType m_authenticatedKey = mifare::KeyType::A;
    std::optional<mifare::Block> m_transferBuffer;
    MagicKind m_magic = MagicKind::Genuine;
    bool m_fused = false;
    // The block an A0 of the backdoor announced, or kConfigurationTarget after E1 00.
    std::optional<std::uint16_t> m_announcedWrite;
};

} // namespace simcard
