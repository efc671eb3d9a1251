// Short forms of the C interface's calls that the library's tests, on every backend, make again
// and again.
#pragma once

#include "reader/zelqor.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace zelqor_test {

using Bytes16 = std::array<std::uint8_t, 16>;
using Key = std::array<std::uint8_t, 6>;

inline constexpr Key kFactoryKey{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr Key kOtherKey{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};

// The window's baud for a PN532; the other readers take any.
inline constexpr std::int32_t kReaderBaud = 115200;
// Every call on a reader that fails ends within this, whatever the fault.
inline constexpr auto kCallBound = std::chrono::seconds(2);

// The call's status, and that it came back within the bound.
inline std::int16_t bounded(const std::function<std::int16_t()>& call)
{
    const auto start = std::chrono::steady_clock::now();
    const std::int16_t status = call();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kCallBound)
        << "status " << zelqor_status_text(status);
    return status;
}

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

// Finds the card and authenticates `sector` with `key` as Key A.
inline void openSector(std::uint8_t sector, const Key& key = kFactoryKey)
{
    ASSERT_EQ(findCard(), ZELQOR_OK);
    ASSERT_EQ(rc_load_key(2, sector, key.data()), ZELQOR_OK);
}

// Recovery as the window does it, "断开" then "连接", each within the bound; then sector 1 reads.
inline void reconnect()
{
    bounded([] {
        rc_exit();
        return std::int16_t{ZELQOR_OK};
    });
    ASSERT_EQ(bounded([] { return rc_init(1, kReaderBaud); }), ZELQOR_OK);
    ASSERT_NO_FATAL_FAILURE(openSector(1));
    EXPECT_EQ(readBlock(4), ZELQOR_OK);
}

} // namespace zelqor_test
