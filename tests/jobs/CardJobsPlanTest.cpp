// The write plan alone: what it writes, skips and refuses, before any card is involved.
#include "CardFixture.h"
#include "jobs/AccessRules.h"
#include "jobs/WritePlan.h"
#include "mifare/HexText.h"

#include <gtest/gtest.h>

namespace jobs {
namespace {

using namespace jobs::testing;

KeyMap keysOf(const CardImage& image)
{
    KeyMap keys = keysOfImage(image);
    keys.a[kSecretSector].reset();
    keys.b[kSecretSector].reset();
    return keys;
}

const PlannedBlock& planned(const WritePlan& plan, std::size_t block)
{
    return plan.blocks.at(block);
}

TEST(CardJobsPlanTest, OnlyChangedBlocksAreWrittenDataBeforeTrailerWithAKeyThatMay)
{
    const CardImage current = usedCard();
    CardImage target = current;
    target.setBlock(9, Block{1, 2, 3});
    setTrailer(target, 2, kMadKeyA, kKeyBWrites, kMadKeyB);
    target.setBlock(4 * 5 + 1, Block{9});
    const WritePlan plan = planWrite(target, current, keysOf(current), {});
    ASSERT_FALSE(plan.refused());
    EXPECT_EQ(plan.writes(), 3U);
    ASSERT_EQ(plan.blocks.size(), mifare::kBlockCount);
    for (std::size_t block = 0; block < mifare::kBlockCount; ++block) {
        EXPECT_EQ(plan.blocks[block].block, block) << "sector by sector, in block order";
    }
    EXPECT_EQ(planned(plan, 9).step, Step::Write);
    EXPECT_EQ(planned(plan, 9).with, KeyType::A);
    // Only Key B may write this trailer's keys.
    EXPECT_EQ(planned(plan, 11).step, Step::Write);
    EXPECT_EQ(planned(plan, 11).with, KeyType::B);
    EXPECT_EQ(planned(plan, 11).key, kFileKeyB);
    EXPECT_EQ(planned(plan, 11).note, "with Key B: new Key A, Key B");
    EXPECT_EQ(planned(plan, 21).step, Step::Write);
    EXPECT_EQ(planned(plan, 10).step, Step::Unchanged);
}

TEST(CardJobsPlanTest, BlocksItCannotOrMustNotWriteAreSkippedWithTheReason)
{
    const CardImage current = usedCard();
    CardImage target = current;
    target.setBlock(0, Block{0xDE, 0xAD});
    target.setBlock(kSecretSector * 4, Block{1});
    target.forgetByte(6 * 16 + 3);
    target.setByte(6 * 16 + 4, 0xEE);
    // The factory trailer lets Key A write the data blocks; this one lets only Key B, whose
    // bytes are readable there and so no key.
    CardImage readableB = current;
    readableB.setAccessField(7, accessFieldOf({0b100, 0, 0, 0b001}, 0x69));
    target.setAccessField(7, accessFieldOf({0b100, 0, 0, 0b001}, 0x69));
    target.setBlock(28, Block{7});
    const WritePlan plan = planWrite(target, readableB, keysOf(readableB), {});
    ASSERT_FALSE(plan.refused());
    EXPECT_EQ(planned(plan, 0).step, Step::Skip);
    EXPECT_EQ(planned(plan, 0).note, "block 0 is never written");
    EXPECT_EQ(planned(plan, 12).note, "no known key opens sector 3");
    EXPECT_EQ(planned(plan, 6).note, "partly unknown in the file");
    EXPECT_EQ(planned(plan, 28).step, Step::Skip);
    EXPECT_EQ(planned(plan, 28).note, "the card's access bits let no known key write this block");
    EXPECT_EQ(plan.writes(), 0U);
}

struct DangerCase
{
    AccessField access;
    bool refusedEvenWithPermission;
    const char* message;
};

TEST(CardJobsPlanTest, DangerousTrailersRefuseTheWholePlan)
{
    const std::vector<DangerCase> cases{
        {{0xFF, 0x0F, 0x80, 0x69}, true, "inconsistent access bits"},
        {{0x00, 0x00, 0x00, 0x69}, true, "inconsistent access bits"},
        {accessFieldOf({0, 0, 0, 0b000}, 0x69), false, "access bits could never be changed"},
        {accessFieldOf({0, 0, 0, 0b010}, 0x69), false, "nor either key"},
        {accessFieldOf({0, 0, 0, 0b100}, 0x69), false, "access bits could never be changed"},
        {accessFieldOf({0, 0, 0, 0b110}, 0x69), false, "nor either key"},
        {accessFieldOf({0, 0, 0, 0b111}, 0x69), false, "nor either key"},
    };
    const CardImage current = usedCard();
    for (const DangerCase& danger : cases) {
        CardImage target = current;
        target.setBlock(5, Block{5});
        target.setAccessField(9, danger.access);
        const WritePlan plan = planWrite(target, current, keysOf(current), {});
        ASSERT_TRUE(plan.refused()) << mifare::hexOf(danger.access);
        EXPECT_NE(plan.refusals.front().find("block 39 (trailer of sector 9)"), std::string::npos);
        EXPECT_NE(plan.refusals.front().find(danger.message), std::string::npos)
            << plan.refusals.front();
        const WritePlan allowed = planWrite(target, current, keysOf(current), {true});
        EXPECT_EQ(allowed.refused(), danger.refusedEvenWithPermission)
            << mifare::hexOf(danger.access);
    }
}

TEST(CardJobsPlanTest, FactoryImageIsZeroDataAndTransportTrailersBesideBlockZero)
{
    const CardImage factory = factoryImage();
    EXPECT_FALSE(factory.known(0)) << "block 0 stays what the card has";
    EXPECT_EQ(factory.block(1), Block{});
    EXPECT_EQ(factory.block(63), (Block{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x80, 0x69,
                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

} // namespace
} // namespace jobs
