// The card of simcard/ as the chip meets it in its field: present or not, identified by an
// ATQA and SAK, answering raw frames as a MIFARE Classic card does, and the MIFARE commands
// that the chip itself runs (it does the Crypto1 and the two-part commands).
#pragma once

#include "AirFrame.h"
#include "RawPath.h"

#include "mifare/CardType.h"
#include "mifare/Commands.h"
#include "mifare/ManufacturerBlock.h"
#include "mifare/Types.h"
#include "simcard/MifareClassicCard.h"

#include <optional>
#include <span>

namespace pn532 {

// What the emulated card answers its request and select with: a 1K's unless the command line
// chooses another.
struct EmulatedCardIdentity
{
    // As the chip reports it (SENS_RES, first byte first): 00 04 for a Classic 1K.
    std::uint16_t atqa = mifare::atqaOf(mifare::kClassic1K, mifare::kUidSize);
    std::uint8_t sak = mifare::sakOf(mifare::kClassic1K);

    // Any card that is no MIFARE Classic refuses its authentication.
    bool isMifareClassic(std::size_t uidSize) const
    {
        return mifare::speaksCrypto1(mifare::cardTypeOf(atqa, sak, uidSize));
    }
};

enum class CardOutcome
{
    Ok,
    // Nothing came back: no card, a halted or idle card, or a frame the card ignores.
    NoAnswer,
    // The card answered with a 4-bit NAK.
    Nak,
    AuthFailed
};

class CardInField : public RawCard
{
public:
    // The card's UID is the first `uidSize` bytes (4 or 7) of block 0.
    CardInField(const mifare::CardMemory& memory, EmulatedCardIdentity identity,
                std::size_t uidSize = mifare::kUidSize);
    // A card of `layout`, whose memory holds exactly its blocks.
    CardInField(const mifare::Layout& layout, std::span<const mifare::Block> memory,
                EmulatedCardIdentity identity, std::size_t uidSize = mifare::kUidSize);
    // The raw path holds on to the card and its identity.
    CardInField(const CardInField&) = delete;
    CardInField& operator=(const CardInField&) = delete;

    bool present() const { return m_present; }
    // The card leaves the field; back in, it powers up idle.
    void remove();
    void insert();
    // The field went off (and will come on again): every card is idle, halted ones too.
    void resetField();

    // One raw frame as the card receives it, as RawCardPath answers it, or nothing.
    std::optional<AirFrame> exchange(const AirFrame& frame) override;

    // Request (REQA or WUPA), then anticollision, or a select of `uid` straight away when
    // given, as the chip does when it lists a target: every cascade level of the UID.
    bool activate(mifare::RequestType request, const std::optional<mifare::CardUid>& uid);

    // `cipherUid` is what the host put into the authentication to seed Crypto1.
    CardOutcome authenticate(mifare::KeyType keyType, std::uint8_t block, const mifare::Key& key,
                             const mifare::Uid& cipherUid);
    CardOutcome read(std::uint8_t block, mifare::Block& data);
    CardOutcome write(std::uint8_t block, const mifare::Block& data);
    CardOutcome increment(std::uint8_t block, std::uint32_t operand);
    CardOutcome decrement(std::uint8_t block, std::uint32_t operand);
    CardOutcome restore(std::uint8_t block);
    CardOutcome transfer(std::uint8_t block);
    // HLTA: a card never answers it, halted or not.
    void halt();
    // A frame the card cannot take; it answers nothing.
    void garble() override;

    // A magic card's kind (simcard/MagicKind.h); a card is genuine until told.
    void setMagic(simcard::MagicKind kind) { m_card.setMagic(kind); }

    const EmulatedCardIdentity& identity() const { return m_identity; }
    mifare::CardUid uid() const { return m_card.uid(); }
    const simcard::MifareClassicCard& card() const { return m_card; }

private:
    CardOutcome outcomeOf(simcard::CardResult result);

    simcard::MifareClassicCard m_card;
    EmulatedCardIdentity m_identity;
    RawCardPath m_raw{m_card, m_identity};
    bool m_present = true;
};

} // namespace pn532
