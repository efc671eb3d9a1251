#include "CardInField.h"

#include <algorithm>

namespace pn532 {
namespace {

using simcard::CardResult;

using namespace mifare::command;

constexpr std::uint8_t kNvbAnticollision = 0x20;
constexpr std::uint8_t kNvbSelect = 0x70;
constexpr std::uint8_t kNak = 0x04;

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
    if (!bytes.empty() && (bytes[0] == kSelectCascade1 || bytes[0] == kSelectCascade2)) {
        return cascadeCommand(bytes);
    }
    Bytes command = bytes;
    if (!stripCrcA(command)) {
        m_card.garbled();
        return std::nullopt;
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

std::optional<AirFrame> CardInField::cascadeCommand(const Bytes& bytes)
{
    const std::size_t level = bytes[0] == kSelectCascade1 ? 1 : 2;
    // The anticollision asks for all 32 bits of the level at once; its answer has no CRC.
    if (bytes.size() == 2 && bytes[1] == kNvbAnticollision) {
        mifare::Uid part{};
        if (m_card.anticollision(level, part) != CardResult::Ok) {
            return std::nullopt;
        }
        Bytes answer(part.begin(), part.end());
        answer.push_back(mifare::bccOf(part));
        return AirFrame{answer, 8};
    }
    Bytes command = bytes;
    if (!stripCrcA(command) || command.size() != 7 || command[1] != kNvbSelect) {
        m_card.garbled();
        return std::nullopt;
    }
    mifare::Uid part{};
    std::copy_n(command.begin() + 2, part.size(), part.begin());
    if (mifare::bccOf(part) != command[6]) {
        m_card.garbled();
        return std::nullopt;
    }
    bool complete = false;
    if (m_card.select(level, part, complete) != CardResult::Ok) {
        return std::nullopt;
    }
    return answerFrame({complete ? m_identity.sak : mifare::kSakUidIncomplete});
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
        m_card.garbled();
    }
}

} // namespace pn532
