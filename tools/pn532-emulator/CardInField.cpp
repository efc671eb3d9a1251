#include "CardInField.h"

#include <algorithm>

namespace pn532 {
namespace {

using simcard::CardResult;

} // namespace

CardInField::CardInField(const mifare::CardMemory& memory, EmulatedCardIdentity identity,
                         std::size_t uidSize)
    : m_card(memory, uidSize), m_identity(identity)
{}

CardInField::CardInField(const mifare::Layout& layout, std::span<const mifare::Block> memory,
                         EmulatedCardIdentity identity, std::size_t uidSize)
    : m_card(layout, memory, uidSize), m_identity(identity)
{}

void CardInField::remove()
{
    m_present = false;
}

void CardInField::insert()
{
    if (!m_present) {
        m_card.resetField();
    }
    m_present = true;
}

void CardInField::resetField()
{
    m_card.resetField();
}

CardOutcome CardInField::outcomeOf(CardResult result)
{
    switch (result) {
    case CardResult::Ok:
        return CardOutcome::Ok;
    case CardResult::Silent:
        return CardOutcome::NoAnswer;
    case CardResult::AuthFailed:
        return CardOutcome::AuthFailed;
    case CardResult::Refused:
    case CardResult::NotValueBlock:
    case CardResult::Overflow:
        return CardOutcome::Nak;
    }
    return CardOutcome::NoAnswer;
}

std::optional<AirFrame> CardInField::exchange(const AirFrame& frame)
{
    return m_present ? m_raw.exchange(frame) : std::nullopt;
}

bool CardInField::activate(mifare::RequestType request, const std::optional<mifare::CardUid>& uid)
{
    if (!m_present || m_card.request(request) != CardResult::Ok) {
        return false;
    }
    // The chip runs the anticollision only to learn a UID it was not given; the SAK of each
    // select says whether another level follows.
    const std::size_t levels = uid ? uid->cascadeLevels() : 2;
    for (std::size_t level = 1; level <= levels; ++level) {
        mifare::Uid part{};
        if (uid) {
            part = uid->cascadeLevel(level);
        } else if (m_card.anticollision(level, part) != CardResult::Ok) {
            return false;
        }
        bool complete = false;
        if (m_card.select(level, part, complete) != CardResult::Ok) {
            return false;
        }
        if (complete) {
            return !uid || level == levels;
        }
    }
    return false;
}

CardOutcome CardInField::authenticate(mifare::KeyType keyType, std::uint8_t block,
                                      const mifare::Key& key, const mifare::Uid& cipherUid)
{
    if (!m_present) {
        return CardOutcome::NoAnswer;
    }
    if (!m_identity.isMifareClassic(m_card.uid().size()) || cipherUid != m_card.uid().cipherUid()) {
        // A card that is no Classic NAKs the command; with the wrong UID in the cipher's seed
        // the card's answer never decrypts. Either way a selected card drops its state.
        const auto state = m_card.state();
        m_card.garbled();
        const bool selected =
            state == simcard::CardState::Active || state == simcard::CardState::Authenticated;
        return selected ? CardOutcome::AuthFailed : CardOutcome::NoAnswer;
    }
    return outcomeOf(m_card.authenticate(keyType, block, key));
}

CardOutcome CardInField::read(std::uint8_t block, mifare::Block& data)
{
    return m_present ? outcomeOf(m_card.read(block, data)) : CardOutcome::NoAnswer;
}

CardOutcome CardInField::write(std::uint8_t block, const mifare::Block& data)
{
    return m_present ? outcomeOf(m_card.write(block, data)) : CardOutcome::NoAnswer;
}

CardOutcome CardInField::increment(std::uint8_t block, std::uint32_t operand)
{
    return m_present ? outcomeOf(m_card.increment(block, operand)) : CardOutcome::NoAnswer;
}

CardOutcome CardInField::decrement(std::uint8_t block, std::uint32_t operand)
{
    return m_present ? outcomeOf(m_card.decrement(block, operand)) : CardOutcome::NoAnswer;
}

CardOutcome CardInField::restore(std::uint8_t block)
{
    return m_present ? outcomeOf(m_card.restore(block)) : CardOutcome::NoAnswer;
}

CardOutcome CardInField::transfer(std::uint8_t block)
{
    return m_present ? outcomeOf(m_card.transfer(block)) : CardOutcome::NoAnswer;
}

void CardInField::halt()
{
    if (m_present) {
        m_card.halt();
    }
}

void CardInField::garble()
{
    if (m_present) {
        m_raw.garble();
    }
}

} // namespace pn532
