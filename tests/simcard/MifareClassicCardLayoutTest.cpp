// The card of each layout: its delivery state, where its trailers are, the blocks it has, and a
// 4K's large sectors, whose access groups cover 5 blocks each (NXP MF1S70, MF1S20).
#include "CardFixture.h"

#include "mifare/ManufacturerBlock.h"
#include "simcard/CardContents.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace simcard::fixture {
namespace {

// The values each layout's delivery state must carry: SAK and ATQA in block 0, and the number of
// its last trailer block.
struct LayoutCase
{
    const char* name;
    Layout layout;
    std::uint8_t sak;
    std::uint16_t atqa;
    std::uint8_t lastTrailer;
};

// The last trailer is one below the block count: 63 of 64, 255 of 256, 19 of 20.
const LayoutCase kLayouts[] = {
    {"1K", kClassic1K, 0x08, 0x0004, 63},
    {"4K", kClassic4K, 0x18, 0x0002, 255},
    {"Mini", kClassicMini, 0x09, 0x0004, 19},
};

class EachLayout : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(EachLayout, DeliveryStateHasTheLayoutsTrailersAndItsOwnSakAndAtqa)
{
    const LayoutCase& each = GetParam();
    const CardBlocks memory = MifareClassicCard::deliveryState(each.layout);
    ASSERT_EQ(memory.size(), each.layout.blockCount());
    const ManufacturerData data = readManufacturerBlock(memory[0]);
    EXPECT_EQ(data.sak, each.sak);
    EXPECT_EQ(data.atqa, each.atqa);
    // Every block after block 0 must be the factory trailer if the layout calls it a trailer, and
    // zeros otherwise.
    for (std::size_t block = 1; block < memory.size(); ++block) {
        SCOPED_TRACE(block);
        EXPECT_EQ(memory[block], each.layout.isTrailer(block) ? kFactoryTrailer : Block{});
    }
    // Checked separately so that the last trailer does not depend on isTrailer alone.
    EXPECT_EQ(memory[each.lastTrailer], kFactoryTrailer);
}

// For each sector, the test authenticates to its first block, reads its trailer, writes and reads
// back its last data block, and checks that the next sector's first block is refused.
TEST_P(EachLayout, EveryBlockOpensByItsOwnSectorAndNoneBeyondTheLayout)
{
    const LayoutCase& each = GetParam();
    MifareClassicCard card(each.layout, MifareClassicCard::deliveryState(each.layout));
    EXPECT_EQ(card.layout(), each.layout);
    for (std::size_t sector = 0; sector < each.layout.sectorCount(); ++sector) {
        SCOPED_TRACE(sector);
        const auto first = std::uint8_t(each.layout.firstBlockOf(sector));
        const auto trailer = std::uint8_t(each.layout.trailerOf(sector));
        ASSERT_NO_FATAL_FAILURE(activateAndAuthenticate(card, KeyType::A, first, kFactoryKey));
        Block data{};
        EXPECT_EQ(card.read(trailer, data), CardResult::Ok);
        // The Key A bytes read as zeros; the access bits and Key B read as delivered.
        EXPECT_EQ(data, (Block{0, 0, 0, 0, 0, 0, 0xFF, 0x07, 0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF,
                               0xFF, 0xFF}));
        // Sector number, then 0x5A, then zeros, so each sector's block differs from the others.
        const Block pattern{std::uint8_t(sector), 0x5A};
        EXPECT_EQ(card.write(std::uint8_t(trailer - 1), pattern), CardResult::Ok);
        EXPECT_EQ(card.read(std::uint8_t(trailer - 1), data), CardResult::Ok);
        EXPECT_EQ(data, pattern);
        // The last sector has no next block within the layout.
        if (trailer + 1 < int(each.layout.blockCount())) {
            EXPECT_EQ(card.read(std::uint8_t(trailer + 1), data), CardResult::Refused)
                << "the next sector's first block";
        }
    }
    // A 4K card's block count of 256 does not fit in the uint8_t block argument, so only the
    // smaller layouts test the first block past the end.
    if (each.layout.blockCount() < 256) {
        card.resetField();
        ASSERT_NO_FATAL_FAILURE(activate(card));
        // A block past the layout is refused, not answered with an authentication failure.
        EXPECT_EQ(
            card.authenticate(KeyType::A, std::uint8_t(each.layout.blockCount()), kFactoryKey),
            CardResult::Refused)
            << "no such block";
    }
}

INSTANTIATE_TEST_SUITE_P(Card, EachLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             return std::string(info.param.name);
                         });

// In sector 39 (blocks 240..255) group 0 rules blocks 240..244, group 1 245..249, group 2
// 250..254, and the trailer is block 255.
TEST(LargeSector, EachAccessGroupRulesFiveBlocks)
{
    // Sector 39 spans blocks 240 to 255 of the 4K layout.
    CardBlocks memory = MifareClassicCard::deliveryState(kClassic4K);
    // Group 0 read-only, group 1 as delivered, group 2 a value block that Key A may only
    // decrement; the trailer as delivered.
    memory[255] = trailer(
        kKeyA, {condition("010"), condition("000"), condition("001"), condition("001")}, kKeyB);
    MifareClassicCard card(kClassic4K, memory);
    const Block pattern{7, 7, 7};
    // Cases are the first and last block of each group: group 0 (010) and group 2 (001) refuse
    // writes, and group 1 (000) allows them.
    const struct
    {
        std::uint8_t block;
        CardResult write;
    } cases[] = {
        {240, CardResult::Refused}, {244, CardResult::Refused}, {245, CardResult::Ok},
        {249, CardResult::Ok},      {250, CardResult::Refused}, {254, CardResult::Refused},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(int(each.block));
        // Authenticates again before each case because each refusal drops the card to Idle.
        ASSERT_NO_FATAL_FAILURE(activateAndAuthenticate(card, KeyType::A, 240, kKeyA));
        EXPECT_EQ(card.write(each.block, pattern), each.write);
    }
    ASSERT_NO_FATAL_FAILURE(activateAndAuthenticate(card, KeyType::A, 255, kKeyA));
    // Rewrites the trailer's own bytes, so the sector's access bits do not change, and the sector
    // must not end up blocked.
    EXPECT_EQ(card.write(255, memory[255]), CardResult::Ok) << "the trailer's own group";
    EXPECT_FALSE(card.sectorBlocked(39));
}

TEST(LargeSector, InconsistentAccessBitsBlockOnlyThatSector)
{
    CardBlocks memory = MifareClassicCard::deliveryState(kClassic4K);
    // Block 239 is sector 38's trailer: sectors 32 to 38 take 16 blocks each from block 128, which
    // puts sector 38 at blocks 224 to 239.
    memory[239][kAccessBitsOffset] ^= 0x01;
    MifareClassicCard card(kClassic4K, memory);
    EXPECT_TRUE(card.sectorBlocked(38));
    EXPECT_FALSE(card.sectorBlocked(39));
    // Sector 31 is the last 4-block sector and sector 39 the next large one; neither may be
    // affected.
    EXPECT_FALSE(card.sectorBlocked(31));
    card.resetField();
    ASSERT_NO_FATAL_FAILURE(activate(card));
    // Block 230 lies in the blocked sector 38, while block 240 in sector 39 still opens.
    EXPECT_EQ(card.authenticate(KeyType::A, 230, kFactoryKey), CardResult::AuthFailed);
    ASSERT_NO_FATAL_FAILURE(activateAndAuthenticate(card, KeyType::A, 240, kFactoryKey));
}

// A dump's size tells its layout; a layout asked for takes only a dump of its own size.
TEST(CardContents, TheDumpsSizeGivesTheLayout)
{
    // The random seed goes into the file name so the file is distinct for each seed.
    const std::string path = testing::TempDir() + "simcard-layout-" +
                             std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                             ".mfd";
    const struct
    {
        std::size_t bytes;
        std::optional<Layout> asked;
        std::optional<Layout> loaded;
        const char* problem;
    } cases[] = {
        {4096, std::nullopt, kClassic4K, ""},
        {320, std::nullopt, kClassicMini, ""},
        {1024, kClassic1K, kClassic1K, ""},
        {4096, kClassic4K, kClassic4K, ""},
        {1024, kClassic4K, std::nullopt, "holds 1024 bytes, a dump of a MIFARE Classic 4K holds"},
        {2048, std::nullopt, std::nullopt, "more than 1024"},
        {5000, std::nullopt, std::nullopt, "holds more than 4096 bytes"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.bytes);
        // Each case writes a dump of all-zero bytes of the given size, overwriting the previous
        // case's file.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(each.bytes, '\0');
        const CardContents contents = cardContentsOf(std::nullopt, path, each.asked);
        if (!each.loaded) {
            // A rejected dump must report an error containing the given text.
            EXPECT_NE(contents.error.find(each.problem), std::string::npos) << contents.error;
            continue;
        }
        EXPECT_EQ(contents.error, "");
        EXPECT_EQ(contents.layout, *each.loaded);
        EXPECT_EQ(contents.memory.size(), each.loaded->blockCount());
    }
    std::remove(path.c_str());
    // With no dump, the asked-for Mini layout still yields its 20 blocks.
    EXPECT_EQ(cardContentsOf(std::nullopt, std::nullopt, kClassicMini).memory.size(), 20U);
    EXPECT_EQ(parseLayout("4K"), kClassic4K);
    EXPECT_EQ(parseLayout("Mini"), kClassicMini);
    EXPECT_EQ(parseLayout("2k"), std::nullopt);
}

} // namespace
} // namespace simcard::fixture
