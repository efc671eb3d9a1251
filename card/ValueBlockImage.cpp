/*
 * Copies mifare::makeValueBlock's image, using the address's low eight bits, into
 * ValueBlockBuffer, which each call overwrites.
 */
#include "ValueBlockImage.h"

#include "mifare/ValueBlock.h"

#include <algorithm>

namespace ostrel::card {

std::uint8_t ValueBlockBuffer[mifare::kBlockSize] = {};

std::uint8_t* MakeValueBlock(int address, std::int32_t value)
{
    const mifare::Block block = mifare::makeValueBlock(value, std::uint8_t(address & 0xFF));
    std::copy(block.begin(), block.end(), ValueBlockBuffer);
    return ValueBlockBuffer;
}

} // namespace ostrel::card
