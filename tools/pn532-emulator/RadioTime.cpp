#include "RadioTime.h"

#include "mifare/Commands.h"

#include <algorithm>
#include <bit>

namespace pn532::radio {
namespace {

// A reader frame ends with a logic 0 and one unmodulated bit, a card frame with one bit without
// subcarrier. The frame delay times run from the last data bit, so they cover those ends when
// the other side answers.
constexpr Cycles kReaderEnd = 2 * kBit;
constexpr Cycles kCardEnd = kBit;
constexpr std::uint8_t kUltralightWrite = 0xA2;

} // namespace

Cycles readerFrame(const AirFrame& frame)
{
    return Cycles(1 + bitsOnAir(frame)) * kBit + kReaderEnd;
}

Cycles cardFrame(const AirFrame& frame)
{
    return Cycles(1 + bitsOnAir(frame)) * kBit + kCardEnd;
}

std::chrono::nanoseconds durationOf(Cycles cycles)
{
    // 1 cycle = 10^9 / 13.56·10^6 ns = 100000 / 1356 ns, rounded to the nearest.
    return std::chrono::nanoseconds((cycles * 100'000 + 678) / 1356);
}

std::size_t bitsOnAir(const AirFrame& frame)
{
    if (frame.bytes.empty()) {
        return 0;
    }
    const std::size_t whole = (frame.bytes.size() - 1) * 9;
    if (frame.lastBits == 8) {
        return whole + 9;
    }
    // A byte cut short carries no parity bit.
    return whole + frame.lastBits;
}

bool lastBitIsOne(const AirFrame& frame)
{
    if (frame.bytes.empty()) {
        return false;
    }
    const std::uint8_t last = frame.bytes.back();
    if (frame.lastBits == 8) {
        return std::popcount(last) % 2 == 0; // odd parity
    }
    return ((last >> (frame.lastBits - 1)) & 1) != 0;
}

void AirTime::send(const AirFrame& frame)
{
    if (m_cardSpokeLast) {
        m_cycles += kReaderTurnaround - kCardEnd;
    }
    m_cycles += readerFrame(frame);
    m_lastReaderBitOne = lastBitIsOne(frame);
    m_cardSpokeLast = false;
}

void AirTime::sendCiphered(std::size_t bytes)
{
    send(AirFrame{Bytes(bytes), 8});
    m_lastReaderBitOne = true;
}

void AirTime::receive(const AirFrame& frame)
{
    receiveAfter(0, frame);
}

void AirTime::receiveAfter(Cycles busy, const AirFrame& frame)
{
    const Cycles delay = m_lastReaderBitOne ? kCardAnswerAfterOne : kCardAnswerAfterZero;
    m_cycles += std::max(delay, busy) - kReaderEnd;
    m_cycles += cardFrame(frame);
    m_cardSpokeLast = true;
}

Cycles activation(const mifare::CardUid& uid, std::uint8_t sak, bool anticollision)
{
    AirTime air;
    air.send(AirFrame{{mifare::command::kReqa}, 7});
    air.receiveBytes(2); // ATQA
    for (std::size_t level = 1; level <= uid.cascadeLevels(); ++level) {
        const mifare::Uid part = uid.cascadeLevel(level);
        const std::uint8_t code =
            level == 1 ? mifare::command::kSelectCascade1 : mifare::command::kSelectCascade2;
        if (anticollision) {
            air.send(AirFrame{{code, 0x20}, 8});
            air.receiveBytes(5); // UID part and BCC
        }
        Bytes select{code, 0x70, part[0], part[1], part[2], part[3], mifare::bccOf(part)};
        appendCrcA(select);
        air.send(AirFrame{select, 8});
        Bytes answer{level == uid.cascadeLevels() ? sak : mifare::kSakUidIncomplete};
        appendCrcA(answer);
        air.receive(AirFrame{answer, 8});
    }
    return air.cycles();
}

Cycles mifareCommand(std::span<const std::uint8_t> command, bool ciphered, Reply reply)
{
    if (command.empty()) {
        return 0;
    }
    AirTime air;
    // The first part: code and block with CRC_A; the 4-byte write sends its data with them.
    const std::uint8_t code = command[0];
    Bytes first(command.begin(),
                command.begin() + long(code == kUltralightWrite
                                           ? command.size()
                                           : std::min<std::size_t>(2, command.size())));
    appendCrcA(first);
    if (ciphered) {
        air.sendCiphered(first.size());
    } else {
        air.send(AirFrame{first, 8});
    }
    if (reply == Reply::Silent) {
        return air.cycles();
    }
    if (reply == Reply::Nak) {
        air.receiveAck(); // a NAK is as long as an ACK
        return air.cycles();
    }
    switch (code) {
    case mifare::command::kAuthenticateA:
    case mifare::command::kAuthenticateB:
        air.receiveBytes(4); // the card's nonce
        air.sendCiphered(8); // the reader's nonce and its answer
        if (reply != Reply::NoProof) {
            air.receiveBytes(4); // the card's answer
        }
        break;
    case mifare::command::kRead:
        air.receiveBytes(mifare::kBlockSize + 2);
        break;
    case mifare::command::kWrite:
        air.receiveAck();
        air.sendCiphered(mifare::kBlockSize + 2);
        air.receiveAfter(kEepromWrite, AirFrame{{0x0A}, 4});
        break;
    case mifare::command::kIncrement:
    case mifare::command::kDecrement:
    case mifare::command::kRestore:
        air.receiveAck();
        air.sendCiphered(4 + 2);
        air.listen(kValuePart2TimeOut);
        break;
    case mifare::command::kTransfer:
        air.receiveAfter(kEepromWrite, AirFrame{{0x0A}, 4});
        break;
    default:
        break;
    }
    return air.cycles();
}

} // namespace pn532::radio
