// Frames on the air between the chip and the card, ISO/IEC 14443-3 type A: CRC_A and the
// packing of parity bits that the host does itself when the chip's parity handling is off.
#pragma once

#include "FrameCodec.h"

#include "mifare/BitFrame.h"

#include <array>
#include <optional>

namespace pn532 {

// Whole bytes and the bits used in the last, 1..8; a REQA is one byte of 7 bits.
using AirFrame = mifare::BitFrame;

// mifare::crcA, low byte first, as sent.
std::array<std::uint8_t, 2> crcA(std::span<const std::uint8_t> bytes);
void appendCrcA(Bytes& bytes);
// True if the frame ends with the CRC_A of what precedes it; then the CRC is removed.
bool stripCrcA(Bytes& bytes);

// A stream of `bitCount` bits, least significant bit first, in which every data byte is
// followed by its odd parity bit; frames shorter than 9 bits carry no parity. Returns the data,
// or nothing if a parity bit is wrong or the bits do not make whole bytes.
std::optional<AirFrame> unpackParity(std::span<const std::uint8_t> stream, std::size_t bitCount);
// The reverse: the stream and its length in bits.
AirFrame packParity(const AirFrame& frame);

} // namespace pn532
