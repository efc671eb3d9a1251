#include "CardInField.h"

#include <algorithm>

namespace pn532 {
namespace {

using zelqor::sim::CardResult;

using namespace zelqor::command;

constexpr std::uint8_t kNvbAnticollision = 0x20;
constexpr std::uint8_t kNvbSelect = 0x70;
constexpr std::uint8_t kNak = 0x04;

} // namespace

CardInField::CardInField(const zelqor::CardMemory& memory, CardIdentity identity)
    : card_(memory), identity_(identity)
{}

void CardInField::remove()
{
    present_ = false;
}

void CardInField::insert()
{
    if (!present_) {
        card_.resetField();
    }
    present_ = true;
}

void CardInField::resetField()
{
    card_.resetField();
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
    if (!present_ || frame.bytes.empty()) {
        return std::nullopt;
    }
    const Bytes& bytes = frame.bytes;
    if (frame.lastBits == 7 && bytes.size() == 1 && (bytes[0] == kReqa || bytes[0] == kWupa)) {
        const auto request =
            bytes[0] == kReqa ? zelqor::RequestType::Reqa : zelqor::RequestType::Wupa;
        if (card_.request(request) != CardResult::Ok) {
            return std::nullopt;
        }
        // Sent least significant byte first.
        return AirFrame{{std::uint8_t(identity_.atqa & 0xFF), std::uint8_t(identity_.atqa >> 8)},
                        8};
    }
    if (frame.lastBits != 8) {
        card_.garbled();
        return std::nullopt;
    }
    // Anticollision and select of cascade level 1; a 4-byte UID needs no other level.
    if (bytes.size() == 2 && bytes[0] == kSelectCascade1 && bytes[1] == kNvbAnticollision) {
        zelqor::Uid uid{};
        if (card_.anticollision(uid) != CardResult::Ok) {
            return std::nullopt;
        }
        Bytes answer(uid.begin(), uid.end());
        answer.push_back(std::uint8_t(uid[0] ^ uid[1] ^ uid[2] ^ uid[3]));
        return AirFrame{answer, 8};
    }
    Bytes command = bytes;
    if (!stripCrcA(command)) {
        card_.garbled();
        return std::nullopt;
    }
    if (command.size() == 7 && command[0] == kSelectCascade1 && command[1] == kNvbSelect) {
        zelqor::Uid uid{};
        std::copy_n(command.begin() + 2, uid.size(), uid.begin());
        const bool bccRight = (uid[0] ^ uid[1] ^ uid[2] ^ uid[3]) == command[6];
        if (!bccRight || card_.select(uid) != CardResult::Ok) {
            if (!bccRight) {
                card_.garbled();
            }
            return std::nullopt;
        }
        return answerFrame({identity_.sak});
    }
    if (command.size() == 2 && command[0] == kHalt && command[1] == 0x00) {
        card_.halt();
        return std::nullopt;
    }
    if (command.size() == 2 && command[0] == kRead) {
        zelqor::Block data{};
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
    card_.garbled();
    return std::nullopt;
}

bool CardInField::activate(zelqor::RequestType request, const std::optional<zelqor::Uid>& uid)
{
    if (!present_ || card_.request(request) != CardResult::Ok) {
        return false;
    }
    zelqor::Uid found{};
    if (uid) {
        found = *uid;
    } else if (card_.anticollision(found) != CardResult::Ok) {
        return false;
    }
    return card_.select(found) == CardResult::Ok;
}

CardOutcome CardInField::authenticate(zelqor::KeyType keyType, std::uint8_t block,
                                      const zelqor::Key& key, const zelqor::Uid& uid)
{
    if (!present_) {
        return CardOutcome::NoAnswer;
    }
    if (!identity_.isMifareClassic() || uid != card_.uid()) {
        // A card that is no Classic NAKs the command; with the wrong UID in the cipher's seed
        // the card's answer never decrypts. Either way a selected card drops its state.
        const auto state = card_.state();
        card_.garbled();
        const bool selected = state == zelqor::sim::CardState::Active ||
                              state == zelqor::sim::CardState::Authenticated;
        return selected ? CardOutcome::AuthFailed : CardOutcome::NoAnswer;
    }
    return outcomeOf(card_.authenticate(keyType, block, key));
}

CardOutcome CardInField::read(std::uint8_t block, zelqor::Block& data)
{
    return present_ ? outcomeOf(card_.read(block, data)) : CardOutcome::NoAnswer;
}

CardOutcome CardInField::write(std::uint8_t block, const zelqor::Block& data)
{
    return present_ ? outcomeOf(card_.write(block, data)) : CardOutcome::NoAnswer;
}

CardOutcome CardInField::increment(std::uint8_t block, std::uint32_t operand)
{
    return present_ ? outcomeOf(card_.increment(block, operand)) : CardOutcome::NoAnswer;
}

CardOutcome CardInField::decrement(std::uint8_t block, std::uint32_t operand)
{
    return present_ ? outcomeOf(card_.decrement(block, operand)) : CardOutcome::NoAnswer;
}

CardOutcome CardInField::restore(std::uint8_t block)
{
    return present_ ? outcomeOf(card_.restore(block)) : CardOutcome::NoAnswer;
}

CardOutcome CardInField::transfer(std::uint8_t block)
{
    return present_ ? outcomeOf(card_.transfer(block)) : CardOutcome::NoAnswer;
}

void CardInField::halt()
{
    if (present_) {
        card_.halt();
    }
}

void CardInField::garble()
{
    if (present_) {
        card_.garbled();
    }
}

} // namespace pn532
