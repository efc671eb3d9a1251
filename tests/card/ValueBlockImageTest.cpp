/*
 * Tests MakeValueBlock, which builds a 16-byte value block in the shared ValueBlockBuffer. The
 * block holds the 32-bit value little-endian, then its bitwise inverse, then the value again,
 * followed by the address byte, its inverse, the address and the inverse again.
 */
#include "card/ValueBlockImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel::card {

namespace {

std::vector<std::uint8_t> image(int address, std::int32_t value)
{
    // Every call returns the same buffer, so the image is copied out before the next call
    // overwrites it.
    const std::uint8_t* block = MakeValueBlock(address, value);
    EXPECT_EQ(block, ValueBlockBuffer);
    return {block, block + 16};
}

} // namespace

TEST(MakeValueBlock, ZeroValueImagesCarryTheirBlockAddress)
{
    // For address 5 the trailing bytes are 0x05, ~0x05 = 0xFA, 0x05 and 0xFA.
    EXPECT_EQ(image(5, 0),
              (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                                         0x00, 0x00, 0x05, 0xFA, 0x05, 0xFA}));
    EXPECT_EQ(image(14, 0),
              (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                                         0x00, 0x00, 0x0E, 0xF1, 0x0E, 0xF1}));
}

TEST(MakeValueBlock, OtherValuesFollowTheCardLayout)
{
    // 1234567 is 0x0012D687, stored low byte first as 87 D6 12 00. Its inverse is 78 29 ED FF.
    // Address 17 is 0x11, and its inverse is 0xEE.
    EXPECT_EQ(image(17, 1234567),
              (std::vector<std::uint8_t>{0x87, 0xD6, 0x12, 0x00, 0x78, 0x29, 0xED, 0xFF, 0x87, 0xD6,
                                         0x12, 0x00, 0x11, 0xEE, 0x11, 0xEE}));
    EXPECT_EQ(image(5, -1),
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0x05, 0xFA, 0x05, 0xFA}));
}

TEST(MakeValueBlock, UsesTheLowEightBitsOfTheAddressAndOverwritesTheBuffer)
{
    // Fills the buffer with a non-zero image first, so the next assertions prove the buffer is
    // overwritten.
    image(63, 1234567);
    // 0x105 keeps only its low byte, 0x05, so the address bytes match those of block 5.
    const auto block = image(0x105, 0);
    EXPECT_EQ(block[0], 0x00);
    EXPECT_EQ(block[12], 0x05);
    EXPECT_EQ(block[13], 0xFA);
}

} // namespace ostrel::card
