#include "CardInField.h"

#include <algorithm>

namespace pn532 {
namespace {

using zelqor::sim::CardResult;

using namespace mifare::command;

constexpr std::uint8_t kNvbAnticollision = 0x20;
constexpr std::uint8_t kNvbSelect = 0x70;
constexpr std::uint8_t kNak = 0x04;

} // namespace

CardInField::CardInField(const mifare::CardMemory& memory, CardIdentity identity)
    : m_card(memory), m_identity(identity)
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

std::optional<AirFrame> CardInField::answerFrame(Bytes payload)
{
    appendCrcA(payload);
    return AirFrame{std::move(payload), 8};
}

std::optional<AirFrame> CardInField::exchange(const AirFrame& frame)
{
    if (!m_present || frame.bytes.empty()) {
        return std::nullopt;
    }
    const Bytes& bytes = frame.bytes;
    if (frame.lastBits == 7 && bytes.size() == 1 && (bytes[0] == kReqa || bytes[0] == kWupa)) {
        const auto request =
            bytes[0] == kReqa ? mifare::RequestType::Reqa : mifare::RequestType::Wupa;
        if (m_card.request(request) != CardResult::Ok) {
            return std::nullopt;
        }
        // Sent least significant byte first.
        return AirFrame{{std::uint8_t(m_identity.atqa & 0xFF), std::uint8_t(m_identity.atqa >> 8)},
                        8};
    }
    if (frame.lastBits != 8) {
        m_card.garbled();
        return std::nullopt;
    }
    // Anticollision and select of cascade level 1; a 4-byte UID needs no other level.
    if (bytes.size() == 2 && bytes[0] == kSelectCascade1 && bytes[1] == kNvbAnticollision) {
        mifare::Uid uid{};
        if (m_card.anticollision(uid) != CardResult::Ok) {
            return std::nullopt;
        }
        Bytes answer(uid.begin(), uid.end());
        answer.push_back(std::uint8_t(uid[0] ^ uid[1] ^ uid[2] ^ uid[3]));
        return AirFrame{answer, 8};
    }
    Bytes command = bytes;
    if (!stripCrcA(command)) {
        m_card.garbled();
        return std::nullopt;
    }
    if (command.size() == 7 && command[0] == kSelectCascade1 && command[1] == kNvbSelect) {
        mifare::Uid uid{};
        std::copy_n(command.begin() + 2, uid.size(), uid.begin());
        const bool bccRight = (uid[0] ^ uid[1] ^ uid[2] ^ uid[3]) == command[6];
        if (!bccRight || m_card.select(uid) != CardResult::Ok) {
            if (!bccRight) {
                m_card.garbled();
            }
            return std::nullopt;
        }
        return answerFrame({m_identity.sak});
    }
    if (command.size() == 2 && command[0] == kHalt && command[1] == 0x00) {
        m_card.halt();
        return std::nullopt;
    }
    if (command.size() == 2 && command[0] == kRead) {
        mifare::Block data{};
        switch (read(command[1], data)) {
        case CardOutcome::Ok:
            return answerFrame(Bytes(data.begin(), data.end()));
        case CardOutcome::Nak:
            return AirFrame{{kNak}, 4};
        default:
            return std::nullopt;
        }
    }
    // RATS and everything else a Classic card does not speak, magic-card commands included.
    m_card.garbled();
    return std::nullopt;
}

bool CardInField::activate(mifare::RequestType request, const std::optional<mifare::Uid>& uid)
{
    if (!m_present || m_card.request(request) != CardResult::Ok) {
        return false;
    }
    mifare::Uid found{};
    if (uid) {
        found = *uid;
    } else if (m_card.anticollision(found) != CardResult::Ok) {
        return false;
    }
    return m_card.select(found) == CardResult::Ok;
}

CardOutcome CardInField::authenticate(mifare::KeyType keyType, std::uint8_t block,
                                      const mifare::Key& key, const mifare::Uid& uid)
{
    if (!m_present) {
        return CardOutcome::NoAnswer;
    }
    if (!m_identity.isMifareClassic() || uid != m_card.uid()) {
        // A card that is no Classic NAKs the command; with the wrong UID in the cipher's seed
        // the card's answer never decrypts. Either way a selected card drops its state.
        const auto state = m_card.state();
        m_card.garbled();
        const bool selected = state == zelqor::sim::CardState::Active ||
                              state == zelqor::sim::CardState::Authenticated;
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
        m_card.garbled();
    }
}

} // namespace pn532
