#pragma once

#include "mifare/Types.h"

#include <cstdint>

namespace ostrel::card {

// The one result buffer of MakeValueBlock, separate from HexBuffer.
extern std::uint8_t ValueBlockBuffer[mifare::kBlockSize];

// Fills ValueBlockBuffer with the MIFARE Classic value block image of `value` for the block at
// `address` (low 8 bits used): value, inverted value and value again, least significant byte
// first, then the address byte, its inverse, the address byte and its inverse.
std::uint8_t* MakeValueBlock(int address, std::int32_t value);

} // namespace ostrel::card
