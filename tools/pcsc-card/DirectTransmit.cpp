/*
 * Plays the PN532 behind the ACR122U's direct transmit. transmit checks for a D4 frame, sends
 * register reads and writes to registers over the emulated register map, and passes
 * InCommunicateThru to the raw card path with the same registers. Each accepted answer is D5, the
 * command code plus one, its data and 90 00. reset puts the registers back to their reset values.
 */
#include "DirectTransmit.h"

#include "tools/pn532-emulator/Pn532Chip.h"

namespace pcsccard {
namespace {

// The frame identifiers of a PN532 command and its answer.
constexpr std::uint8_t kToChip = 0xD4;
constexpr std::uint8_t kFromChip = 0xD5;

// Appends the status word most significant byte first: 0x9000 adds 90 00.
Bytes withStatus(Bytes data, std::uint16_t word)
{
    data.push_back(std::uint8_t(word >> 8));
    data.push_back(std::uint8_t(word & 0xFF));
    return data;
}

const Bytes kWrongCommand{0x63, 0x7F};

} // namespace

// m_identity is declared before m_raw, so it is built before m_raw is given it.
DirectTransmit::DirectTransmit(simcard::MifareClassicCard& card,
                               pn532::EmulatedCardIdentity identity)
    : m_identity(identity), m_raw(card, m_identity), m_registers(pn532::resetRegisters())
{}

void DirectTransmit::reset()
{
    m_registers = pn532::resetRegisters();
}

Bytes DirectTransmit::transmit(std::span<const std::uint8_t> command)
{
    if (command.size() < 2 || command[0] != kToChip) {
        return kWrongCommand;
    }
    const std::uint8_t code = command[1];
    const std::span<const std::uint8_t> parameters = command.subspan(2);
    switch (code) {
    case pn532::command::kReadRegister:
    case pn532::command::kWriteRegister:
        return registers(code, parameters);
    case pn532::command::kInCommunicateThru: {
        const pn532::ThruExchange exchange = pn532::communicateThru(m_registers, parameters, m_raw);
        // The status byte from the exchange precedes the card's data: command 42 answers D5 43
        // <status> <data> 90 00.
        Bytes answer{kFromChip, std::uint8_t(code + 1), exchange.status};
        answer.insert(answer.end(), exchange.data.begin(), exchange.data.end());
        return withStatus(std::move(answer), 0x9000);
    }
    default:
        return kWrongCommand;
    }
}

// Two address bytes a register to read; two address bytes and the value a register to write.
Bytes DirectTransmit::registers(std::uint8_t code, std::span<const std::uint8_t> parameters)
{
    const std::size_t step = code == pn532::command::kReadRegister ? 2 : 3;
    // Several reads or writes fit in one command: six parameter bytes are three reads or two
    // writes; no parameters, or a count that is not a multiple, is refused.
    if (parameters.empty() || parameters.size() % step != 0) {
        return kWrongCommand;
    }
    Bytes answer{kFromChip, std::uint8_t(code + 1)};
    for (std::size_t i = 0; i < parameters.size(); i += step) {
        const auto address = std::uint16_t(parameters[i] << 8 | parameters[i + 1]);
        if (step == 3) {
            m_registers[address] = parameters[i + 2];
        } else {
            const auto found = m_registers.find(address);
            // A register neither written nor in the reset map reads as 00; writes add nothing to
            // the answer, so a write-only command answers D5 <code+1> 90 00.
            answer.push_back(found == m_registers.end() ? 0x00 : found->second);
        }
    }
    return withStatus(std::move(answer), 0x9000);
}

} // namespace pcsccard
