// How long the radio is busy for an exchange between the chip and a MIFARE Classic card at
// 106 kbit/s, counted in cycles of the 13.56 MHz carrier (fc) so that every figure is exact.
//
// Sources:
// - ISO/IEC 14443-2/-3 type A: one bit is 128/fc; a byte goes with its odd parity bit (9 bits);
//   the frame delay time from the reader's last bit to the card's first modulation is
//   (n·128 + 84)/fc after a logic 1 and (n·128 + 20)/fc after a logic 0, n = 9 for the
//   anticollision commands; the card leaves the reader at least 1172/fc before its next frame.
// - NXP MF1S50yyX/V1 (MIFARE Classic EV1 1K) data sheet, "Timings" and the command tables: a
//   reader frame is a start bit, the data and an end of one logic 0 plus one unmodulated bit; a
//   card frame is a start bit, the data and one bit without subcarrier; ACK and NAK are 4 bits;
//   every command is answered after n = 9 at the earliest; authentication takes two pairs of
//   frames (4 bytes, the card's 4-byte nonce; 8 bytes, the card's 4-byte answer); write takes
//   two parts, each answered by an ACK; increment, decrement and restore take two parts of which
//   the second is never acknowledged, so the reader waits the card's 5 ms time-out; a write part
//   2 and a transfer are acknowledged after the card has programmed its EEPROM, for which the
//   data sheet gives only the bound, 10 ms, which is what the emulator takes.
// - PN532 user manual UM0701-02 §7.3.8: the chip runs those steps itself for InDataExchange.
#pragma once

#include "AirFrame.h"

#include "mifare/CardUid.h"

#include <chrono>
#include <cstdint>

namespace pn532::radio {

using Cycles = std::int64_t;

inline constexpr Cycles kCarrierHz = 13'560'000;
inline constexpr Cycles kBit = 128;
inline constexpr Cycles kCardAnswerAfterZero = 9 * 128 + 20;
inline constexpr Cycles kCardAnswerAfterOne = 9 * 128 + 84;
inline constexpr Cycles kReaderTurnaround = 1172;
// 5 ms and 10 ms as carrier cycles.
inline constexpr Cycles kValuePart2TimeOut = kCarrierHz / 200;
inline constexpr Cycles kEepromWrite = kCarrierHz / 100;

std::chrono::nanoseconds durationOf(Cycles cycles);

// Bits the frame puts on the air: 9 a whole byte, a short frame (REQA, WUPA, a 4-bit ACK) only
// its data bits.
std::size_t bitsOnAir(const AirFrame& frame);
// The last bit the frame carries: the last byte's parity bit, or a short frame's last data bit.
bool lastBitIsOne(const AirFrame& frame);
// A whole frame on the air, start and end of communication included.
Cycles readerFrame(const AirFrame& frame);
Cycles cardFrame(const AirFrame& frame);

// A run of frames back and forth, each one starting when the air allows it.
class AirTime
{
public:
    // A reader frame in the clear (its parity, and so its last bit, are known).
    void send(const AirFrame& frame);
    // A reader frame under Crypto1 of `bytes` bytes: its last bit is the cipher's, taken as 1
    // (the longer of the card's two answer delays).
    void sendCiphered(std::size_t bytes);
    // The card's answer after the frame delay time.
    void receive(const AirFrame& frame);
    void receiveBytes(std::size_t bytes) { receive(AirFrame{Bytes(bytes), 8}); }
    void receiveAck() { receive(AirFrame{{0x0A}, 4}); }
    // The card's answer once it has worked `busy` cycles after the reader's frame (at least the
    // frame delay time).
    void receiveAfter(Cycles busy, const AirFrame& frame);
    // The reader listens this long for an answer that may not come.
    void listen(Cycles cycles) { m_cycles += cycles; }

    Cycles cycles() const { return m_cycles; }

private:
    Cycles m_cycles = 0;
    bool m_lastReaderBitOne = false;
    bool m_cardSpokeLast = false;
};

enum class Reply
{
    // The card answered every part.
    Done,
    // The card NAKed the first part.
    Nak,
    // Authentication: the card gave its nonce but not its answer (the reader's proof was wrong).
    NoProof,
    // The card said nothing to the first part.
    Silent
};

// REQA, then anticollision and select of each cascade level (select only when the UID is
// known), as the chip lists a type A target.
Cycles activation(const mifare::CardUid& uid, std::uint8_t sak, bool anticollision);
// One MIFARE command as the chip runs it for InDataExchange: `command` is the command code, the
// block and what follows; `ciphered` once an authentication is in force.
Cycles mifareCommand(std::span<const std::uint8_t> command, bool ciphered, Reply reply);

} // namespace pn532::radio
