// Short forms of the C interface's calls that the library's tests, on either backend, make again
// and again.
#pragma once

#include "zelqor.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zelqor_test {

using Bytes16 = std::array<std::uint8_t, 16>;
using Key = std::array<std::uint8_t, 6>;

inline constexpr Key kFactoryKey{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr Key kOtherKey{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};

// A value block as a card holds it: the value, its inverse and the value again, then the address
// byte, its inverse, the address and its inverse.
inline Bytes16 valueBlock(std::int32_t value, std::uint8_t address)
{
    Bytes16 block{};
    const auto word = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) {
        block[i] = block[8 + i] = std::uint8_t(word >> (8 * i));
        block[4 + i] = std::uint8_t(~word >> (8 * i));
    }
    block[12] = block[14] = address;
    block[13] = block[15] = std::uint8_t(~address);
    return block;
}

inline std::int16_t findCard(std::uint8_t mode = 0)
{
    std::uint32_t serial = 0;
    return rc_card(mode, &serial);
}

inline std::int16_t readBlock(std::uint8_t address, Bytes16* out = nullptr)
{
    Bytes16 data{};
    const std::int16_t status = rc_read(address, data.data());
    if (out != nullptr) {
        *out = data;
    }
    return status;
}

} // namespace zelqor_test
