// The zelqor_ calls on a card of each layout, written once: the backends run them through the C
// interface, the simulator through a library of its own whose settings choose the card.
#pragma once

#include "mifare/Trailer.h"
#include "reader/zelqor.h"
#include "tests/support/ZelqorCalls.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zelqor_test {

// The calls a scenario makes, bound to the C interface or to one library object.
struct LayoutCalls
{
    std::function<std::int16_t(std::uint8_t, zelqor_card_layout*)> open;
    std::function<std::int16_t(zelqor_card_info*)> cardInfo;
    std::function<std::int16_t(std::uint8_t, std::uint8_t, const std::uint8_t*)> downloadKey;
    std::function<std::int16_t(std::uint8_t, std::uint8_t, const std::uint8_t*)> authSector;
    std::function<std::int16_t(std::uint8_t, std::uint8_t, const std::uint8_t*)> authBlock;
    std::function<std::int16_t(std::uint8_t, std::uint8_t*)> read;
    std::function<std::int16_t(std::uint8_t, const std::uint8_t*)> write;
    std::function<std::int16_t(std::uint8_t, std::uint32_t)> increment;
    std::function<std::int16_t(std::uint8_t, std::uint32_t)> decrement;
    std::function<std::int16_t(std::uint8_t, std::uint32_t*)> rcCard;
    std::function<std::int16_t(std::uint8_t, std::uint8_t, const std::uint8_t*)> rcLoadKey;
    std::function<std::int16_t(std::uint8_t, std::uint8_t*)> rcRead;
};

inline LayoutCalls cInterfaceCalls()
{
    return {zelqor_card_open,       rc_card_info,      zelqor_download_key, zelqor_auth_sector,
            zelqor_auth_block,      zelqor_read_block, zelqor_write_block,  zelqor_increment_block,
            zelqor_decrement_block, rc_card,           rc_load_key,         rc_read};
}

// A card of one layout, as the readers' --card and ZELQOR_SIM_CARD name it.
struct LayoutCase
{
    const char* card;
    zelqor_card_layout layout;
    std::uint8_t sak;
    std::uint8_t atqa;
};

inline const LayoutCase kLayoutCases[] = {
    {"1k", {ZELQOR_CARD_1K, 16, 64}, 0x08, 0x04},
    {"4k", {ZELQOR_CARD_4K, 40, 256}, 0x18, 0x02},
    {"mini", {ZELQOR_CARD_MINI, 5, 20}, 0x09, 0x04},
};

inline const Bytes16 kDeliveredTrailerAsRead{0,    0,    0,    0,    0,    0,    0xFF, 0x07,
                                             0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Found with its layout and its own SAK and ATQA; its last sector opens, reads and writes; a
// block or sector beyond the layout is a bad argument; the rc_ calls take a 1K only.
inline void checkLayout(const LayoutCalls& calls, const LayoutCase& card, bool atqaAndSak)
{
    zelqor_card_layout layout{};
    ASSERT_EQ(calls.open(0, &layout), ZELQOR_OK);
    EXPECT_EQ(layout.type, card.layout.type);
    EXPECT_EQ(layout.sector_count, card.layout.sector_count);
    EXPECT_EQ(layout.block_count, card.layout.block_count);
    zelqor_card_info info{};
    ASSERT_EQ(calls.cardInfo(&info), ZELQOR_OK);
    if (atqaAndSak) {
        EXPECT_EQ(info.sak, card.sak);
        EXPECT_EQ(info.atqa[0], 0x00);
        EXPECT_EQ(info.atqa[1], card.atqa);
    }
    const auto lastSector = std::uint8_t(layout.sector_count - 1);
    const auto lastBlock = std::uint8_t(layout.block_count - 1);
    ASSERT_EQ(calls.authSector(2, lastSector, kFactoryKey.data()), ZELQOR_OK);
    Bytes16 block{};
    ASSERT_EQ(calls.read(lastBlock, block.data()), ZELQOR_OK);
    EXPECT_EQ(block, kDeliveredTrailerAsRead) << "the last block is a trailer";
    const Bytes16 pattern{lastSector, 0x5A, 0xA5};
    ASSERT_EQ(calls.write(std::uint8_t(lastBlock - 1), pattern.data()), ZELQOR_OK);
    ASSERT_EQ(calls.read(std::uint8_t(lastBlock - 1), block.data()), ZELQOR_OK);
    EXPECT_EQ(block, pattern);
    if (layout.block_count < 256) {
        EXPECT_EQ(calls.read(std::uint8_t(layout.block_count), block.data()),
                  ZELQOR_ERR_BAD_ARGUMENT);
        EXPECT_EQ(calls.authBlock(2, std::uint8_t(layout.block_count), kFactoryKey.data()),
                  ZELQOR_ERR_BAD_ARGUMENT);
    }
    EXPECT_EQ(calls.authSector(2, layout.sector_count, kFactoryKey.data()),
              ZELQOR_ERR_BAD_ARGUMENT);
    EXPECT_EQ(calls.read(std::uint8_t(lastBlock - 1), block.data()), ZELQOR_OK)
        << "a bad argument never reaches the card";

    std::uint32_t serial = 0;
    if (card.layout.type == ZELQOR_CARD_1K) {
        EXPECT_EQ(calls.rcCard(0, &serial), ZELQOR_OK);
        EXPECT_EQ(calls.rcLoadKey(2, 1, kFactoryKey.data()), ZELQOR_OK);
        EXPECT_EQ(calls.rcRead(4, block.data()), ZELQOR_OK);
        return;
    }
    EXPECT_EQ(calls.rcLoadKey(2, 1, kFactoryKey.data()), ZELQOR_ERR_NOT_1K);
    EXPECT_EQ(calls.rcRead(4, block.data()), ZELQOR_ERR_NOT_1K);
    EXPECT_EQ(calls.rcCard(0, &serial), ZELQOR_ERR_NOT_1K);
    EXPECT_EQ(calls.rcLoadKey(2, 1, kFactoryKey.data()), ZELQOR_ERR_NO_CARD) << "never used";
    EXPECT_EQ(calls.open(1, &layout), ZELQOR_OK) << "found again by the calls of every layout";
}

// A 4K's last sector: block 255 its trailer, a value block in it changed by the reader's own
// commands (or not supported), a new key opening it from the key memory, and the border
// between its small and large sectors.
inline void checkFourK(const LayoutCalls& calls, bool valueCommands)
{
    zelqor_card_layout layout{};
    ASSERT_EQ(calls.open(0, &layout), ZELQOR_OK);
    ASSERT_EQ(layout.type, ZELQOR_CARD_4K);
    ASSERT_EQ(calls.authBlock(2, 250, kFactoryKey.data()), ZELQOR_OK);
    const Bytes16 start = valueBlock(100, 250);
    ASSERT_EQ(calls.write(250, start.data()), ZELQOR_OK);
    Bytes16 block{};
    if (valueCommands) {
        EXPECT_EQ(calls.increment(250, 5), ZELQOR_OK);
        EXPECT_EQ(calls.decrement(250, 10), ZELQOR_OK);
        ASSERT_EQ(calls.read(250, block.data()), ZELQOR_OK);
        EXPECT_EQ(block, valueBlock(95, 250));
        EXPECT_EQ(calls.increment(251, 1), ZELQOR_ERR_NOT_VALUE_BLOCK);
        ASSERT_EQ(calls.authBlock(2, 240, kFactoryKey.data()), ZELQOR_OK);
        EXPECT_EQ(calls.decrement(255, 1), ZELQOR_ERR_ACCESS_DENIED) << "the trailer";
    } else {
        EXPECT_EQ(calls.increment(250, 5), ZELQOR_ERR_NOT_SUPPORTED);
        EXPECT_EQ(calls.decrement(250, 10), ZELQOR_ERR_NOT_SUPPORTED);
    }
    ASSERT_EQ(calls.authSector(2, 39, kFactoryKey.data()), ZELQOR_OK);
    EXPECT_EQ(calls.read(239, block.data()), ZELQOR_ERR_ACCESS_DENIED) << "sector 38's";

    Bytes16 trailer = kDeliveredTrailerAsRead;
    std::copy(kOtherKey.begin(), kOtherKey.end(), trailer.begin());
    ASSERT_EQ(calls.authSector(2, 39, kFactoryKey.data()), ZELQOR_OK);
    ASSERT_EQ(calls.write(255, trailer.data()), ZELQOR_OK);
    EXPECT_EQ(calls.authSector(2, 39, kFactoryKey.data()), ZELQOR_ERR_AUTH_FAILED);
    ASSERT_EQ(calls.downloadKey(0, 39, kOtherKey.data()), ZELQOR_OK);
    EXPECT_EQ(calls.authSector(0, 39, nullptr), ZELQOR_OK) << "from the key memory";
    EXPECT_EQ(calls.read(255, block.data()), ZELQOR_OK);
    ASSERT_EQ(calls.downloadKey(0, 39, kFactoryKey.data()), ZELQOR_OK);

    const struct
    {
        std::uint8_t block;
        std::uint8_t trailer;
    } borders[] = {{127, 127}, {128, 143}, {0, 3}};
    for (const auto& border : borders) {
        SCOPED_TRACE(testing::Message() << "block " << int(border.block));
        ASSERT_EQ(calls.authBlock(2, border.block, kFactoryKey.data()), ZELQOR_OK);
        EXPECT_EQ(calls.read(border.trailer, block.data()), ZELQOR_OK);
        EXPECT_EQ(block, kDeliveredTrailerAsRead);
    }
}

} // namespace zelqor_test
