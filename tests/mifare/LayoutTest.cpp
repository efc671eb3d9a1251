#include "mifare/Layout.h"
#include "mifare/ManufacturerBlock.h"

#include <gtest/gtest.h>

namespace mifare {
namespace {

struct LayoutCase
{
    const Layout* layout;
    std::size_t sectors;
    std::size_t blocks;
    // A sector, its first block and its trailer, and a block's sector.
    std::size_t sector;
    std::size_t firstBlock;
    std::size_t trailer;
};

class EveryLayout : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(EveryLayout, PlacesSectorsAndTrailersAsNxpLaysThemOut)
{
    const LayoutCase& c = GetParam();
    EXPECT_EQ(c.layout->sectorCount(), c.sectors);
    EXPECT_EQ(c.layout->blockCount(), c.blocks);
    EXPECT_EQ(c.layout->firstBlockOf(c.sector), c.firstBlock);
    EXPECT_EQ(c.layout->trailerOf(c.sector), c.trailer);
    for (std::size_t block = c.firstBlock; block <= c.trailer; ++block) {
        EXPECT_EQ(c.layout->sectorOf(block), c.sector) << block;
        EXPECT_EQ(c.layout->isTrailer(block), block == c.trailer) << block;
    }
    EXPECT_TRUE(c.layout->isTrailer(c.blocks - 1));
    EXPECT_FALSE(c.layout->holdsBlock(c.blocks));
}

INSTANTIATE_TEST_SUITE_P(Mifare, EveryLayout,
                         testing::Values(LayoutCase{&kClassic1K, 16, 64, 15, 60, 63},
                                         LayoutCase{&kClassicMini, 5, 20, 4, 16, 19},
                                         LayoutCase{&kClassic4K, 40, 256, 31, 124, 127},
                                         LayoutCase{&kClassic4K, 40, 256, 32, 128, 143},
                                         LayoutCase{&kClassic4K, 40, 256, 39, 240, 255}));

TEST(LayoutTest, ALargeSectorsAccessGroupsCoverFiveBlocksEach)
{
    EXPECT_EQ(kClassic4K.accessGroupOf(32, 0), 0U);
    EXPECT_EQ(kClassic4K.accessGroupOf(32, 4), 0U);
    EXPECT_EQ(kClassic4K.accessGroupOf(32, 5), 1U);
    EXPECT_EQ(kClassic4K.accessGroupOf(32, 14), 2U);
    EXPECT_EQ(kClassic4K.accessGroupOf(32, 15), 3U);
    EXPECT_EQ(kClassic4K.accessGroupOf(31, 2), 2U);
}

TEST(ManufacturerBlockTest, ReadsBackWhatWasWrittenForBothUidSizes)
{
    const Block base{};
    const auto single = CardUid::of(Uid{0x0A, 0x1B, 0x2C, 0x3D});
    const std::array<std::uint8_t, 7> sevenBytes{0x04, 0x18, 0x3F, 0x09, 0x32, 0x1B, 0x85};
    const auto seven = CardUid::of(sevenBytes);
    for (const auto& uid : {*single, *seven}) {
        const Block block = writeManufacturerBlock(base, uid, 0x18, atqaOf(kClassic4K, uid.size()));
        const ManufacturerData read = readManufacturerBlock(block);
        ASSERT_TRUE(read.uid.has_value());
        EXPECT_EQ(*read.uid, uid);
        EXPECT_EQ(read.sak, 0x18);
        EXPECT_EQ(read.atqa, atqaOf(kClassic4K, uid.size()));
    }
    const Block singleBlock = writeManufacturerBlock(base, *single, 0x08, 0x0004);
    EXPECT_TRUE(bccHolds(singleBlock));
    EXPECT_EQ(singleBlock[4], 0x0A ^ 0x1B ^ 0x2C ^ 0x3D);
}

} // namespace
} // namespace mifare
