// Raw frames for magic cards on a PC/SC reader: the ACR122U hands a PN532 command sent by
// Direct Transmit to its chip, so the frame goes out as libnfc's nfc_initiator_transceive_bits
// sends it (libnfc/chips/pn53x.c): the CIU's CRC off both ways, the last byte's bit count in
// BitFraming, InCommunicateThru, and the received bits of the last byte read from Control.
#include "zelqor/pcsc/PcscReader.h"

#include "reader/zelqor.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace zelqor::pcsc {
namespace {

constexpr std::uint8_t kToChip = 0xD4;
constexpr std::uint8_t kFromChip = 0xD5;
constexpr std::uint8_t kReadRegister = 0x06;
constexpr std::uint8_t kWriteRegister = 0x08;
constexpr std::uint8_t kCommunicateThru = 0x42;

// The PN532's CIU registers (NXP PN532 user manual, section 8.6.23).
constexpr std::uint16_t kTxMode = 0x6302;
constexpr std::uint16_t kRxMode = 0x6303;
constexpr std::uint16_t kControl = 0x633C;
constexpr std::uint16_t kBitFraming = 0x633D;
constexpr std::uint8_t kCrcEnable = 0x80;
constexpr std::uint8_t kLastBitsMask = 0x07;
// The chip's error code in the status byte of its answer; 0 is success.
constexpr std::uint8_t kChipErrorMask = 0x3F;
// What one InCommunicateThru carries, inside the 255 bytes of the pseudo-APDU.
constexpr std::size_t kLongestFrame = 252;

void appendAddress(Bytes& command, std::uint16_t address)
{
    command.push_back(std::uint8_t(address >> 8));
    command.push_back(std::uint8_t(address & 0xFF));
}

Bytes readRegisters(std::initializer_list<std::uint16_t> addresses)
{
    Bytes command{kToChip, kReadRegister};
    for (std::uint16_t address : addresses) {
        appendAddress(command, address);
    }
    return command;
}

Bytes writeRegisters(std::initializer_list<std::pair<std::uint16_t, std::uint8_t>> values)
{
    Bytes command{kToChip, kWriteRegister};
    for (const auto& [address, value] : values) {
        appendAddress(command, address);
        command.push_back(value);
    }
    return command;
}

// The chip's registers before the frame, CRC on and whole bytes as every APDU wants them.
struct ChipModes
{
    std::uint8_t txMode = kCrcEnable;
    std::uint8_t rxMode = kCrcEnable;
    std::uint8_t bitFraming = 0;
};

} // namespace

std::int16_t PcscReader::chipCommand(const Bytes& command, Bytes& answer)
{
    const std::optional<Bytes> apdu = m_dialect.directTransmit(command);
    if (!apdu) {
        return ZELQOR_ERR_NOT_SUPPORTED;
    }
    Answer reply = m_link->transmit(*apdu);
    if (reply.status != ZELQOR_OK) {
        if (reply.status == ZELQOR_ERR_TIMEOUT) {
            fail(noAnswer());
        }
        return reply.status;
    }
    // A reader without the chip (or firmware that keeps it to itself) answers an error word
    // such as 63 00, or an answer that is not the chip's.
    if (reply.statusWord != 0x9000 || reply.data.size() < 2 || reply.data[0] != kFromChip ||
        reply.data[1] != std::uint8_t(command[1] + 1)) {
        return ZELQOR_ERR_NOT_SUPPORTED;
    }
    answer.assign(reply.data.begin() + 2, reply.data.end());
    return ZELQOR_OK;
}

std::int16_t PcscReader::transceiveRaw(const mifare::BitFrame& frame, mifare::BitFrame& answer)
{
    if (m_dialect.family() != Family::Acs) {
        return ZELQOR_ERR_NOT_SUPPORTED;
    }
    if (!m_link || !m_link->cardConnected() || m_halted) {
        return ZELQOR_ERR_NO_CARD;
    }
    if (frame.bytes.empty() || frame.bytes.size() > kLongestFrame || frame.lastBits == 0 ||
        frame.lastBits > 8) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    // The first command tells whether the reader passes chip commands at all: until it has
    // answered, nothing reached the card.
    Bytes modes;
    if (const std::int16_t status =
            chipCommand(readRegisters({kTxMode, kRxMode, kBitFraming}), modes);
        status != ZELQOR_OK) {
        if (status == ZELQOR_ERR_NOT_SUPPORTED) {
            fail("the reader passes no PN532 command (Direct Transmit)");
        }
        return status;
    }
    if (modes.size() != 3) {
        return ZELQOR_ERR_IO;
    }
    const ChipModes before{modes[0], modes[1], modes[2]};
    Bytes ignored;
    std::int16_t status = chipCommand(
        writeRegisters({{kTxMode, std::uint8_t(before.txMode & ~kCrcEnable)},
                        {kRxMode, std::uint8_t(before.rxMode & ~kCrcEnable)},
                        {kBitFraming, std::uint8_t((before.bitFraming & ~kLastBitsMask) |
                                                   (frame.lastBits % 8))}}),
        ignored);
    Bytes thru;
    if (status == ZELQOR_OK) {
        Bytes command(frame.bytes.size() + 2);
        command[0] = kToChip;
        command[1] = kCommunicateThru;
        std::copy(frame.bytes.begin(), frame.bytes.end(), command.begin() + 2);
        status = chipCommand(command, thru);
    }
    const bool heard = status == ZELQOR_OK && thru.size() > 1 && (thru[0] & kChipErrorMask) == 0;
    Bytes control;
    if (heard) {
        status = chipCommand(readRegisters({kControl}), control);
    }
    // Back as every APDU that follows wants the chip, whatever happened.
    const std::int16_t restored = chipCommand(
        writeRegisters({{kTxMode, std::uint8_t(before.txMode | kCrcEnable)},
                        {kRxMode, std::uint8_t(before.rxMode | kCrcEnable)},
                        {kBitFraming, std::uint8_t(before.bitFraming & ~kLastBitsMask)}}),
        ignored);
    if (status == ZELQOR_OK) {
        status = restored;
    }
    if (status != ZELQOR_OK) {
        // The reader took the first chip command: a refusal now is no answer to trust.
        return status == ZELQOR_ERR_NOT_SUPPORTED ? std::int16_t(ZELQOR_ERR_IO) : status;
    }
    if (!heard || control.size() != 1) {
        // Silence, or a garbled answer: what a card without the command gives.
        return ZELQOR_ERR_NO_CARD;
    }
    answer.bytes.assign(thru.begin() + 1, thru.end());
    const unsigned lastBits = control[0] & kLastBitsMask;
    answer.lastBits = lastBits == 0 ? 8 : lastBits;
    return ZELQOR_OK;
}

} // namespace zelqor::pcsc
