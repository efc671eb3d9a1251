#include "mifare/ValueBlock.h"

#include <gtest/gtest.h>

namespace mifare {
namespace {

struct Vector
{
    std::int32_t value;
    std::uint8_t address;
    Block bytes;
};

const Vector kVectors[] = {
    {1234567,
     17,
     {0x87, 0xD6, 0x12, 0x00, 0x78, 0x29, 0xED, 0xFF, 0x87, 0xD6, 0x12, 0x00, 0x11, 0xEE, 0x11,
      0xEE}},
    {100,
     0,
     {0x64, 0x00, 0x00, 0x00, 0x9B, 0xFF, 0xFF, 0xFF, 0x64, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00,
      0xFF}},
    {0,
     4,
     {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x04, 0xFB, 0x04,
      0xFB}},
    {-1,
     5,
     {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0xFA, 0x05,
      0xFA}},
};

TEST(ValueBlock, MatchesTheReferenceVectorsBothWays)
{
    for (const Vector& vector : kVectors) {
        SCOPED_TRACE(vector.value);
        EXPECT_EQ(makeValueBlock(vector.value, vector.address), vector.bytes);
        EXPECT_EQ(valueOf(vector.bytes), vector.value);
    }
}

TEST(ValueBlock, AnyCorruptedByteMakesTheBlockInvalid)
{
    for (const Vector& vector : kVectors) {
        for (std::size_t byte = 0; byte < kBlockSize; ++byte) {
            Block corrupted = vector.bytes;
            corrupted[byte] ^= 0x01;
            EXPECT_EQ(valueOf(corrupted), std::nullopt) << vector.value << ", byte " << byte;
        }
    }
    EXPECT_EQ(valueOf(Block{}), std::nullopt) << "a zeroed data block";
}

} // namespace
} // namespace mifare
