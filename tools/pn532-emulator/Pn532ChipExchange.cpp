// The commands that reach the card in the field: InDataExchange, with the MIFARE commands the
// chip runs itself, and InCommunicateThru, the raw path.
#include "tools/pn532-emulator/Pn532Chip.h"

#include "tools/pn532-emulator/ChipReplies.h"
#include "tools/pn532-emulator/RadioTime.h"

#include "mifare/Frames.h"

#include <algorithm>

namespace pn532 {

using namespace chip;

ChipAnswer Pn532Chip::dataExchange(std::span<const std::uint8_t> parameters)
{
    if (parameters.size() < 2) {
        return syntaxError();
    }
    Bytes data = respond(command::kInDataExchange);
    if ((parameters[0] & 0x3F) != kTargetNumber || !m_targetListed) {
        data.push_back(status::kNotAcceptable);
        return response(data);
    }
    const bool ciphered = (readRegister(reg::kStatus2) & kCrypto1On) != 0;
    const std::optional<Bytes> answer = mifareCommand(parameters.subspan(1));
    if (!answer) {
        return syntaxError();
    }
    // A failed command ends the card's authentication, and with it the chip's cipher.
    const std::uint8_t outcome = (*answer)[0];
    if (outcome != status::kOk) {
        setCrypto1(false);
    }
    const radio::Reply reply = outcome == status::kOk                    ? radio::Reply::Done
                               : outcome == status::kInvalidFrame        ? radio::Reply::Nak
                               : outcome == status::kAuthenticationError ? radio::Reply::NoProof
                                                                         : radio::Reply::Silent;
    m_airCycles += radio::mifareCommand(parameters.subspan(1), ciphered, reply);
    data.insert(data.end(), answer->begin(), answer->end());
    // A card given the wrong key stays silent after the reader's answer, as does one that is gone.
    if (outcome == status::kTimeout || outcome == status::kAuthenticationError) {
        return unanswered(std::move(data));
    }
    return response(data);
}

// The MIFARE commands as the chip runs them for InDataExchange: status, then the card's data.
// The chip takes no other command for a MIFARE Classic target, HLTA included: seen from libnfc
// on a real PN532 as an error frame (its "Application level error"), the card untouched.
std::optional<Bytes> Pn532Chip::mifareCommand(std::span<const std::uint8_t> data)
{
    const std::uint8_t operation = data[0];
    const auto block = data.size() >= 2 ? data[1] : std::uint8_t{0};
    const std::size_t size = data.size();
    CardOutcome outcome = CardOutcome::NoAnswer;
    switch (operation) {
    case mifare::command::kAuthenticateA:
    case mifare::command::kAuthenticateB: {
        const std::optional<mifare::Authentication> authentication = mifare::authenticationOf(data);
        if (!authentication) {
            return std::nullopt;
        }
        outcome = m_card.authenticate(authentication->keyType, block, authentication->key,
                                      authentication->cipherUid);
        setCrypto1(outcome == CardOutcome::Ok);
        return Bytes{statusOf(outcome)};
    }
    case mifare::command::kRead: {
        if (size != 2) {
            break;
        }
        mifare::Block read{};
        outcome = m_card.read(block, read);
        if (outcome != CardOutcome::Ok) {
            break;
        }
        Bytes answer{status::kOk};
        answer.insert(answer.end(), read.begin(), read.end());
        return answer;
    }
    case mifare::command::kWrite:
        if (size == 2 + mifare::kBlockSize) {
            mifare::Block written{};
            std::copy_n(data.begin() + 2, written.size(), written.begin());
            outcome = m_card.write(block, written);
            return Bytes{statusOf(outcome)};
        }
        break;
    case mifare::command::kDecrement:
    case mifare::command::kIncrement:
        if (size == 6) {
            const std::uint32_t operand = mifare::operandOf(data.subspan<2, 4>());
            outcome = operation == mifare::command::kIncrement ? m_card.increment(block, operand)
                                                               : m_card.decrement(block, operand);
            return Bytes{statusOf(outcome)};
        }
        break;
    case mifare::command::kRestore:
        if (size == 2 || size == 6) {
            return Bytes{statusOf(m_card.restore(block))};
        }
        break;
    case mifare::command::kTransfer:
        if (size == 2 || size == 6) {
            return Bytes{statusOf(m_card.transfer(block))};
        }
        break;
    case kUltralightWrite: {
        // The 4-byte write of MIFARE Ultralight is no Classic command: a selected card NAKs it
        // and falls back to idle, any other says nothing.
        if (size != 6) {
            return std::nullopt;
        }
        const auto state = m_card.card().state();
        const bool selected = m_card.present() && (state == simcard::CardState::Active ||
                                                   state == simcard::CardState::Authenticated);
        m_card.garble();
        return Bytes{statusOf(selected ? CardOutcome::Nak : CardOutcome::NoAnswer)};
    }
    default:
        return std::nullopt;
    }
    if (outcome == CardOutcome::NoAnswer && operation != mifare::command::kRead) {
        m_card.garble();
    }
    return Bytes{statusOf(outcome)};
}

ChipAnswer Pn532Chip::communicateThru(std::span<const std::uint8_t> parameters)
{
    Bytes data = respond(command::kInCommunicateThru);
    if (!m_fieldOn) {
        data.push_back(status::kTimeout);
        return unanswered(std::move(data));
    }
    const ThruExchange exchange = pn532::communicateThru(m_registers, parameters, m_card);
    if (exchange.sent) {
        radio::AirTime air;
        air.send(*exchange.sent);
        if (exchange.answer) {
            air.receive(*exchange.answer);
        }
        m_airCycles += air.cycles();
    }
    data.push_back(exchange.status);
    if (exchange.status == status::kTimeout) {
        return unanswered(std::move(data));
    }
    data.insert(data.end(), exchange.data.begin(), exchange.data.end());
    return response(data);
}

} // namespace pn532
