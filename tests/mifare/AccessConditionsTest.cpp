#include "mifare/AccessConditions.h"

#include <gtest/gtest.h>

namespace mifare {
namespace {

struct Example
{
    AccessBytes bytes;
    std::array<AccessCondition, 4> conditions;
};

TEST(AccessConditions, DecodesTheWorkedExamples)
{
    const Example examples[] = {
        {{0xFF, 0x07, 0x80}, {0b000, 0b000, 0b000, 0b001}}, // delivery state
        {{0x7F, 0x07, 0x88}, {0b000, 0b000, 0b000, 0b011}},
        {{0x00, 0xF0, 0xFF}, {0b111, 0b111, 0b111, 0b111}},
        {{0xFF, 0x0F, 0x00}, {0b000, 0b000, 0b000, 0b000}},
    };
    for (const Example& example : examples) {
        SCOPED_TRACE(testing::PrintToString(example.bytes));
        EXPECT_TRUE(AccessConditions::isConsistent(example.bytes));
        const AccessConditions decoded = AccessConditions::decode(example.bytes);
        for (std::size_t block = 0; block < 4; ++block) {
            EXPECT_EQ(decoded.ofBlock(block), example.conditions[block]) << "block " << block;
        }
        EXPECT_EQ(AccessConditions::encode(example.conditions), example.bytes);
    }
}

TEST(AccessConditions, EveryEncodingIsConsistentAndDecodesBack)
{
    for (unsigned packed = 0; packed < 8 * 8 * 8 * 8; ++packed) {
        const std::array<AccessCondition, 4> conditions{
            AccessCondition(packed & 7U), AccessCondition(packed >> 3 & 7U),
            AccessCondition(packed >> 6 & 7U), AccessCondition(packed >> 9 & 7U)};
        SCOPED_TRACE(packed);
        const AccessBytes bytes = AccessConditions::encode(conditions);
        ASSERT_TRUE(AccessConditions::isConsistent(bytes));
        const AccessConditions decoded = AccessConditions::decode(bytes);
        for (std::size_t block = 0; block < 4; ++block) {
            ASSERT_EQ(decoded.ofBlock(block), conditions[block]);
        }
    }
}

TEST(AccessConditions, AnySingleFlippedBitIsInconsistent)
{
    const AccessBytes delivery{0xFF, 0x07, 0x80};
    for (std::size_t byte = 0; byte < 3; ++byte) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            AccessBytes flipped = delivery;
            flipped[byte] ^= std::uint8_t(1U << bit);
            EXPECT_FALSE(AccessConditions::isConsistent(flipped))
                << "byte " << byte << " bit " << bit;
        }
    }
}

} // namespace
} // namespace mifare
