// What every backend of libzelqor shows through the C interface, written once and run on each:
// the simulated reader, the libnfc backend on an emulated PN532 and the PC/SC backend on a
// virtual reader of each family. Where a reader cannot do what the header promises, the case
// expects the status the header names for it. What only one backend can show (frame counts, the
// dialects' APDUs, faults only one tool injects) stays in that backend's folder.
#include "BackendCase.h"

#include <limits>

namespace zelqor_test {
namespace {

constexpr std::uint32_t kDeliverySerial = 0x0A1B2C3D;
const Bytes16 kPattern{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

class EveryBackend : public BackendTest
{
};

TEST_P(EveryBackend, FindsTheCardWithItsSerialInBothModes)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    for (std::uint8_t mode : {0, 1, 0}) {
        std::uint32_t serial = 0;
        EXPECT_EQ(rc_card(mode, &serial), ZELQOR_OK) << "mode " << int(mode);
        EXPECT_EQ(serial, kDeliverySerial);
    }
    EXPECT_EQ(rc_beep(), ZELQOR_OK) << "with or without sound, a beep succeeds";
}

TEST_P(EveryBackend, CardInfoNamesTheCardFound)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    zelqor_card_info info{};
    EXPECT_EQ(rc_card_info(&info), ZELQOR_ERR_NO_CARD) << "nothing found yet";
    ASSERT_EQ(findCard(), ZELQOR_OK);
    ASSERT_EQ(rc_card_info(&info), ZELQOR_OK);
    EXPECT_EQ(std::vector<std::uint8_t>(info.uid, info.uid + info.uid_size),
              (std::vector<std::uint8_t>{0x0A, 0x1B, 0x2C, 0x3D}));
    EXPECT_EQ(info.has_atqa_sak, GetParam().atqaAndSak ? 1 : 0);
    if (GetParam().atqaAndSak) {
        EXPECT_EQ(info.atqa[0], 0x00);
        EXPECT_EQ(info.atqa[1], 0x04);
        EXPECT_EQ(info.sak, 0x08);
    }
}

TEST_P(EveryBackend, ReadsAndWritesBlocks)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(openSector(0));
    Bytes16 block{};
    ASSERT_EQ(readBlock(0, &block), ZELQOR_OK);
    EXPECT_EQ((std::vector(block.begin(), block.begin() + 5)),
              (std::vector<std::uint8_t>{0x0A, 0x1B, 0x2C, 0x3D, 0x0A ^ 0x1B ^ 0x2C ^ 0x3D}));
    ASSERT_EQ(readBlock(1, &block), ZELQOR_OK);
    EXPECT_EQ(block, Bytes16{}) << "data blocks are delivered zeroed";
    ASSERT_EQ(readBlock(3, &block), ZELQOR_OK);
    EXPECT_EQ(block, (Bytes16{0, 0, 0, 0, 0, 0, 0xFF, 0x07, 0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF,
                              0xFF, 0xFF}))
        << "Key A reads as zeros";
    EXPECT_EQ(rc_write(0, block.data()), ZELQOR_ERR_ACCESS_DENIED) << "block 0 is read-only";

    ASSERT_NO_FATAL_FAILURE(openSector(1));
    for (std::uint8_t address : {4, 5, 6}) {
        EXPECT_EQ(rc_write(address, kPattern.data()), ZELQOR_OK) << "block " << int(address);
    }
    ASSERT_EQ(readBlock(5, &block), ZELQOR_OK);
    EXPECT_EQ(block, kPattern);
    EXPECT_EQ(readBlock(8), ZELQOR_ERR_ACCESS_DENIED) << "outside the authenticated sector";
}

TEST_P(EveryBackend, ValueBlocksIncrementAndDecrementOrAreNotSupported)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(openSector(2));
    const Bytes16 start = valueBlock(100, 8);
    ASSERT_EQ(rc_write(8, start.data()), ZELQOR_OK);
    Bytes16 block{};
    if (!GetParam().valueCommands) {
        EXPECT_EQ(rc_increment(8, 23), ZELQOR_ERR_NOT_SUPPORTED);
        EXPECT_EQ(rc_decrement(8, 23), ZELQOR_ERR_NOT_SUPPORTED);
        ASSERT_EQ(readBlock(8, &block), ZELQOR_OK);
        EXPECT_EQ(block, start) << "no read-modify-write in its place";
        return;
    }
    EXPECT_EQ(rc_increment(8, 23), ZELQOR_OK);
    EXPECT_EQ(rc_decrement(8, 200), ZELQOR_OK);
    ASSERT_EQ(readBlock(8, &block), ZELQOR_OK);
    EXPECT_EQ(block, valueBlock(-77, 8));
    EXPECT_EQ(rc_increment(9, 1), ZELQOR_ERR_NOT_VALUE_BLOCK) << "a zeroed block";

    // A card refuses every bad operation alike; the value read first names the reason.
    ASSERT_NO_FATAL_FAILURE(openSector(2));
    const Bytes16 top = valueBlock(std::numeric_limits<std::int32_t>::max(), 8);
    ASSERT_EQ(rc_write(8, top.data()), ZELQOR_OK);
    EXPECT_EQ(rc_increment(8, 1), ZELQOR_ERR_OVERFLOW);
    ASSERT_NO_FATAL_FAILURE(openSector(2));
    EXPECT_EQ(rc_decrement(11, 1), ZELQOR_ERR_ACCESS_DENIED) << "the trailer";
    ASSERT_NO_FATAL_FAILURE(openSector(2));
    ASSERT_EQ(readBlock(8, &block), ZELQOR_OK);
    EXPECT_EQ(block, top);
}

TEST_P(EveryBackend, WrongKeyThenTheRightKey)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_EQ(findCard(), ZELQOR_OK);
    EXPECT_EQ(rc_load_key(2, 5, kOtherKey.data()), ZELQOR_ERR_AUTH_FAILED);
    EXPECT_EQ(rc_authentication(0, 5), ZELQOR_OK) << "selected again by its UID, no rc_card";
    EXPECT_EQ(readBlock(20), ZELQOR_OK);

    ASSERT_EQ(rc_download_key(1, 5, kOtherKey.data()), ZELQOR_OK);
    EXPECT_EQ(rc_authentication(1, 5), ZELQOR_ERR_AUTH_FAILED) << "the stored key is used";
    EXPECT_EQ(readBlock(20), ZELQOR_ERR_ACCESS_DENIED) << "selected again, not authenticated";
    ASSERT_EQ(rc_download_key(1, 5, kFactoryKey.data()), ZELQOR_OK);
}

TEST_P(EveryBackend, ChangedTrailerOpensWithTheNewKey)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(openSector(6));
    Bytes16 trailer{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0x07,
                    0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(rc_write(27, trailer.data()), ZELQOR_OK);
    ASSERT_EQ(findCard(), ZELQOR_OK);
    EXPECT_EQ(rc_load_key(2, 6, kFactoryKey.data()), ZELQOR_ERR_AUTH_FAILED);
    EXPECT_EQ(rc_load_key(2, 6, kOtherKey.data()), ZELQOR_OK);
    EXPECT_EQ(readBlock(24), ZELQOR_OK);
}

TEST_P(EveryBackend, HaltedCardAnswersOnlyModeOneUntilTheFieldIsReset)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_EQ(rc_halt(), ZELQOR_ERR_NO_CARD) << "no card active";
    ASSERT_EQ(findCard(0), ZELQOR_OK);
    ASSERT_EQ(rc_halt(), ZELQOR_OK);
    EXPECT_EQ(findCard(0), ZELQOR_ERR_NO_CARD);
    EXPECT_EQ(rc_select(0), ZELQOR_ERR_NO_CARD);
    EXPECT_EQ(rc_load_key(2, 1, kFactoryKey.data()), ZELQOR_ERR_NO_CARD);
    EXPECT_EQ(findCard(1), ZELQOR_OK) << "mode 1 wakes it";
    ASSERT_EQ(rc_halt(), ZELQOR_OK);
    rc_exit();
    ASSERT_EQ(rc_init(1, kReaderBaud), ZELQOR_OK);
    EXPECT_EQ(findCard(0), ZELQOR_OK) << "the field went off and on";
}

TEST_P(EveryBackend, AnticollisionAndSelect)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_EQ(rc_select(0), ZELQOR_ERR_NO_CARD) << "nothing found yet";
    std::uint32_t serial = 0;
    ASSERT_EQ(rc_anticoll(&serial), ZELQOR_OK);
    EXPECT_EQ(serial, kDeliverySerial);
    EXPECT_EQ(rc_load_key(2, 1, kFactoryKey.data()), ZELQOR_ERR_NO_CARD) << "waits for select";
    ASSERT_EQ(rc_select(0), ZELQOR_OK);
    ASSERT_EQ(rc_load_key(2, 1, kFactoryKey.data()), ZELQOR_OK);
    EXPECT_EQ(readBlock(4), ZELQOR_OK);
    ASSERT_EQ(rc_select(0), ZELQOR_OK);
    EXPECT_EQ(readBlock(4), ZELQOR_ERR_ACCESS_DENIED) << "select again drops the authentication";
}

INSTANTIATE_TEST_SUITE_P(Library, EveryBackend, testing::ValuesIn(everyBackend()), backendCaseName);

// A card of the case's own: made by the reader's options, taken away in the middle of the work.
class BackendWithItsOwnCard : public BackendTest
{
};

TEST_P(BackendWithItsOwnCard, TheUidOptionGivesTheSerial)
{
    ASSERT_NO_FATAL_FAILURE(connect({"--uid", "F1E2D3C4"}));
    for (std::uint8_t mode : {0, 1}) {
        std::uint32_t serial = 0;
        EXPECT_EQ(rc_card(mode, &serial), ZELQOR_OK) << "mode " << int(mode);
        EXPECT_EQ(serial, 0xF1E2D3C4U);
    }
    zelqor_card_info info{};
    ASSERT_EQ(rc_card_info(&info), ZELQOR_OK);
    EXPECT_EQ(std::vector<std::uint8_t>(info.uid, info.uid + info.uid_size),
              (std::vector<std::uint8_t>{0xF1, 0xE2, 0xD3, 0xC4}));
}

TEST_P(BackendWithItsOwnCard, CardInfoEndsWithTheCard)
{
    // The card leaves after the request, the one command that reaches it.
    ASSERT_NO_FATAL_FAILURE(connect({"--remove-after", "1"}));
    zelqor_card_info info{};
    ASSERT_EQ(findCard(), ZELQOR_OK);
    ASSERT_EQ(rc_card_info(&info), ZELQOR_OK);
    EXPECT_EQ(bounded([] { return readBlock(4); }), ZELQOR_ERR_NO_CARD);
    EXPECT_EQ(rc_card_info(&info), ZELQOR_ERR_NO_CARD) << "the card has gone";
}

TEST_P(BackendWithItsOwnCard, ACardThatIsNoClassic1KHasAStatusOfItsOwn)
{
    for (const OtherCard& card : GetParam().otherCards) {
        SCOPED_TRACE(card.name);
        rc_exit();
        backend().detach();
        ASSERT_NO_FATAL_FAILURE(connect(card.options));
        std::uint32_t serial = 0;
        EXPECT_EQ(rc_card(0, &serial), ZELQOR_ERR_NOT_1K);
        EXPECT_EQ(serial, 0U);
        EXPECT_EQ(rc_load_key(2, 1, kFactoryKey.data()), ZELQOR_ERR_NO_CARD) << "never used";
    }
}

TEST_P(BackendWithItsOwnCard, NoCardIsAPromptFailure)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(backend().takeCardOut());
    EXPECT_EQ(bounded([] { return findCard(); }), ZELQOR_ERR_NO_CARD);
    ASSERT_TRUE(backend().putCardBack());
    EXPECT_EQ(findCard(), ZELQOR_OK);
}

// Faults in the middle of the work: an error status within the bound, then recovery.
TEST_P(BackendWithItsOwnCard, CardTakenAwayBetweenTwoBlocks)
{
    ASSERT_NO_FATAL_FAILURE(
        connect({"--remove-after", std::to_string(GetParam().commandsToFirstRead)}));
    ASSERT_NO_FATAL_FAILURE(openSector(1));
    EXPECT_EQ(readBlock(4), ZELQOR_OK);
    EXPECT_EQ(bounded([] { return readBlock(5); }), ZELQOR_ERR_NO_CARD);
    EXPECT_EQ(bounded([] { return findCard(); }), ZELQOR_ERR_NO_CARD);
    ASSERT_TRUE(backend().putCardBack());
    ASSERT_NO_FATAL_FAILURE(reconnect());
}

TEST_P(BackendWithItsOwnCard, CardTakenAwayBeforeAWrite)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(openSector(1));
    ASSERT_TRUE(backend().takeCardOut());
    const Bytes16 pattern{9, 9, 9};
    EXPECT_EQ(bounded([&] { return rc_write(4, pattern.data()); }), ZELQOR_ERR_NO_CARD);
    ASSERT_TRUE(backend().putCardBack());
    ASSERT_NO_FATAL_FAILURE(reconnect());
}

INSTANTIATE_TEST_SUITE_P(Library, BackendWithItsOwnCard,
                         testing::ValuesIn(backendsWithTheirOwnCard()), backendCaseName);

} // namespace
} // namespace zelqor_test
