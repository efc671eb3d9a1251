/*
 * Builds a MIFARE Classic value block image in the one global ValueBlockBuffer and returns it, so
 * each call overwrites the previous result.
 */
#include "ValueBlock.h"

#include <cstring>

std::uint8_t ValueBlockBuffer[16] = {};

std::uint8_t* MakeValueBlock(int address, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        // Value 1000 (0x000003E8) gives bytes E8 03 00 00, then 17 FC FF FF inverted.
        const auto byte = static_cast<std::uint8_t>(bits >> (8 * i));
        ValueBlockBuffer[i] = byte;
        ValueBlockBuffer[4 + i] = static_cast<std::uint8_t>(~byte);
        ValueBlockBuffer[8 + i] = byte;
    }
    // Address 260 keeps 0x04, so the bytes are 04 FB 04 FB.
    const auto addressByte = static_cast<std::uint8_t>(address & 0xFF);
    ValueBlockBuffer[12] = addressByte;
    ValueBlockBuffer[13] = static_cast<std::uint8_t>(addressByte ^ 0xFF);
    ValueBlockBuffer[14] = addressByte;
    ValueBlockBuffer[15] = static_cast<std::uint8_t>(addressByte ^ 0xFF);
    return ValueBlockBuffer;
}
