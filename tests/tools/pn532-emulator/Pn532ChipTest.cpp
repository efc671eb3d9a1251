// Each command's reply as libnfc wants it, the registers read back as written, and the card's
// states as the chip's commands move it.
#include "ChipFixture.h"

#include <ostream>

namespace pn532 {
namespace {

using namespace bench;

// Holds one command frame, the reply it must get, and a name used both to print the case and as
// the generated test's name.
struct Exchange
{
    const char* name;
    Bytes command;
    Bytes response;

    // Lets gtest print a failing parameter by its name rather than as raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const Exchange& item)
    {
        return out << item.name;
    }
};

class ChipReplies : public ::testing::TestWithParam<Exchange>
{
};

// Every case builds its own fixture, so no chip or card state carries over from one exchange to
// the next.
TEST_P(ChipReplies, answerAsLibnfcExpects)
{
    ChipFixture bench;
    EXPECT_EQ(bench.answer(GetParam().command), GetParam().response);
}

// Replies start with the command byte plus one, e.g. 0x14 gives 0x15. The lambda turns each name
// into a test name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Commands, ChipReplies,
    ::testing::Values(
        Exchange{"samConfiguration", {0x14, 0x01}, {0x15}},
        Exchange{"diagnoseEcho",
                 {0x00, 0x00, 0x6C, 0x69, 0x62, 0x6E, 0x66, 0x63},
                 {0x01, 0x00, 0x6C, 0x69, 0x62, 0x6E, 0x66, 0x63}},
        Exchange{"firmwareVersion", {0x02}, {0x03, 0x32, 0x01, 0x06, 0x07}},
        Exchange{"setParameters", {0x12, 0x14}, {0x13}},
        Exchange{"resetRegisters",
                 {0x06, 0x63, 0x02, 0x63, 0x03, 0x63, 0x05, 0x63, 0x38, 0x63, 0x3C, 0x63, 0x3D},
                 {0x07, 0x80, 0x80, 0x40, 0x00, 0x10, 0x00}},
        Exchange{"rfField", {0x32, 0x01, 0x01}, {0x33}},
        Exchange{"rfRetries", {0x32, 0x05, 0xFF, 0xFF, 0xFF}, {0x33}},
        Exchange{"rfTimings", {0x32, 0x02, 0x00, 0x0B, 0x0A}, {0x33}},
        Exchange{"listTypeA", {0x4A, 0x01, 0x00}, kListedCard},
        Exchange{"listByUid", {0x4A, 0x01, 0x00, 0x0A, 0x1B, 0x2C, 0x3D}, kListedCard},
        Exchange{"deselectAll", {0x44, 0x00}, {0x45, 0x00}},
        Exchange{"releaseAll", {0x52, 0x00}, {0x53, 0x00}},
        Exchange{"powerDown", {0x16, 0xF0}, {0x17, 0x00}},
        Exchange{"dataExchangeWithoutTarget", {0x40, 0x01, 0x30, 0x00}, {0x41, 0x27}},
        Exchange{"autoPollMifare",
                 {0x60, 0x14, 0x02, 0x20, 0x10, 0x03, 0x11, 0x12, 0x04},
                 {0x61, 0x01, 0x10, 0x09, 0x01, 0x00, 0x04, 0x08, 0x04, 0x0A, 0x1B, 0x2C, 0x3D}},
        // Commands the chip cannot parse get its error frame, marked EE 01 here.
        Exchange{"unknownCommand", {0x8C}, {0xEE, 0x01}},
        Exchange{"readRegisterOddLength", {0x06, 0x63}, {0xEE, 0x01}},
        Exchange{"writeRegisterShort", {0x08, 0x63, 0x02}, {0xEE, 0x01}},
        Exchange{"samModeZero", {0x14, 0x00}, {0xEE, 0x01}},
        Exchange{"diagnoseUnknownTest", {0x00, 0x09}, {0xEE, 0x01}},
        Exchange{"listWithoutBaudType", {0x4A, 0x01}, {0xEE, 0x01}},
        Exchange{"listThreeTargets", {0x4A, 0x03, 0x00}, {0xEE, 0x01}},
        Exchange{"rfUnknownItem", {0x32, 0x07, 0x00}, {0xEE, 0x01}}),
    [](const auto& info) { return info.param.name; });

// The write frame pairs a two-byte address with a value: 0x6302 gets 0x00 and 0x6316 gets 0x27.
// Reading three registers back gives those two values, and 0x6303 still has the 0x80 it holds
// after reset.
TEST(Pn532Chip, readsBackTheRegistersWrittenAndKeepsTheOthers)
{
    ChipFixture bench;
    EXPECT_EQ(bench.answer({0x08, 0x63, 0x02, 0x00, 0x63, 0x16, 0x27}), (Bytes{0x09}));
    EXPECT_EQ(bench.answer({0x06, 0x63, 0x02, 0x63, 0x16, 0x63, 0x03}),
              (Bytes{0x07, 0x00, 0x27, 0x80}));
}

TEST(Pn532Chip, listsNoTargetOfOtherTypesWhenRetriesAreFinite)
{
    ChipFixture bench;
    bench.initiator();
    // Every baud type other than 0 gets a reply with zero targets rather than a pending search.
    for (const std::uint8_t baudType : {0x01, 0x02, 0x03, 0x04}) {
        EXPECT_EQ(bench.answer({0x4A, 0x01, baudType, 0x00, 0xFF, 0xFF, 0x01, 0x00}),
                  (Bytes{0x4B, 0x00}))
            << int(baudType);
    }
}

TEST(Pn532Chip, listsNoCardForAnotherUid)
{
    ChipFixture bench;
    bench.initiator();
    // 01 02 03 04 is not the card's UID, so no target is listed.
    EXPECT_EQ(bench.answer({0x4A, 0x01, 0x00, 0x01, 0x02, 0x03, 0x04}), (Bytes{0x4B, 0x00}));
    // The card fell back to idle and is found by the next search.
    EXPECT_EQ(bench.list(), kListedCard);
}

TEST(Pn532Chip, listsTheSameCardAgainWhileItIsStillSelected)
{
    ChipFixture bench;
    bench.initiator();
    ASSERT_EQ(bench.list(), kListedCard);
    // Deselecting an authenticated card does not stop the next list from finding it again.
    ASSERT_EQ(bench.authenticate(4), (Bytes{0x41, 0x00}));
    EXPECT_EQ(bench.answer({0x44, 0x00}), (Bytes{0x45, 0x00}));
    EXPECT_EQ(bench.list(), kListedCard);
}

TEST(Pn532Chip, aHaltedCardIsNotListedUntilTheFieldIsReset)
{
    ChipFixture bench;
    bench.initiator();
    ASSERT_EQ(bench.list(), kListedCard);
    // HLTA goes as a raw frame, the chip adding its CRC; the card never answers it.
    EXPECT_EQ(bench.thru({0x50, 0x00}), (Bytes{0x43, 0x01}));
    EXPECT_EQ(bench.card.card().state(), simcard::CardState::Halt);
    EXPECT_EQ(bench.list(), (Bytes{0x4B, 0x00}));
    // Turning the field off and then on wakes the halted card, so the following list finds it.
    bench.answer({0x32, 0x01, 0x00});
    bench.answer({0x32, 0x01, 0x01});
    EXPECT_EQ(bench.list(), kListedCard);
}

TEST(Pn532Chip, searchesForeverWithInfiniteRetriesUntilTheCardComesBack)
{
    ChipFixture bench;
    // The field is switched on without initiator(). With the card gone, the list stays Pending,
    // and poll has nothing to return until the card is back.
    bench.answer({0x32, 0x01, 0x01});
    bench.card.remove();
    EXPECT_EQ(bench.run({0x4A, 0x01, 0x00}).kind, ChipAnswer::Kind::Pending);
    EXPECT_FALSE(bench.chip.poll(Clock::now()));
    bench.card.insert();
    const auto found = bench.chip.poll(Clock::now());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->data, kListedCard);
    // Once poll has returned the list reply, the search is over.
    EXPECT_FALSE(bench.chip.pending());
}

TEST(Pn532Chip, anAbortEndsAPendingSearch)
{
    ChipFixture bench;
    bench.card.remove();
    ASSERT_EQ(bench.run({0x4A, 0x01, 0x00}).kind, ChipAnswer::Kind::Pending);
    // Aborting drops the pending search, so a card inserted afterwards brings no reply.
    bench.chip.abort();
    bench.card.insert();
    EXPECT_FALSE(bench.chip.poll(Clock::now()));
}

TEST(Pn532Chip, autoPollWithoutACardAnswersNoneWhenItsRoundsAreOver)
{
    ChipFixture bench;
    bench.card.remove();
    const auto start = Clock::now();
    // Two polls of one period of 150 ms, for one type.
    ASSERT_EQ(bench.chip.execute(Bytes{0x60, 0x02, 0x01, 0x10}, start).kind,
              ChipAnswer::Kind::Pending);
    ASSERT_TRUE(bench.chip.pendingDeadline());
    // Two polls of 150 ms give a deadline of start + 300 ms. Polling at 299 ms is too early; at
    // 300 ms the zero-target reply comes.
    EXPECT_EQ(*bench.chip.pendingDeadline(), start + std::chrono::milliseconds(300));
    EXPECT_FALSE(bench.chip.poll(start + std::chrono::milliseconds(299)));
    const auto none = bench.chip.poll(start + std::chrono::milliseconds(300));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->data, (Bytes{0x61, 0x00}));
}

TEST(Pn532Chip, mifareCommandsThroughDataExchange)
{
    ChipFixture bench;
    bench.initiator();
    ASSERT_EQ(bench.list(), kListedCard);
    EXPECT_EQ(bench.authenticate(7), (Bytes{0x41, 0x00}));
    // Bit 0x08 of Status2 is set once authentication succeeds.
    EXPECT_EQ(bench.chip.readRegister(reg::kStatus2) & 0x08, 0x08) << "Crypto1 on";

    // Writes block 5 as a value block: value 100 (0x64) little-endian, its complement 0x9B, the
    // value again, then address 05 and its complement FA, twice.
    Bytes value{0xA0, 0x05, 0x64, 0x00, 0x00, 0x00, 0x9B, 0xFF, 0xFF,
                0xFF, 0x64, 0x00, 0x00, 0x00, 0x05, 0xFA, 0x05, 0xFA};
    EXPECT_EQ(bench.exchange(value), (Bytes{0x41, 0x00}));
    // Increments block 5 by 10 and transfers the result to 6. Then decrements 6 by 2 and transfers
    // back to 6. Finally restores 5 and transfers it to 4; the trailing four bytes of that
    // transfer frame are accepted.
    EXPECT_EQ(bench.exchange({0xC1, 0x05, 0x0A, 0x00, 0x00, 0x00}), (Bytes{0x41, 0x00}));
    EXPECT_EQ(bench.exchange({0xB0, 0x06}), (Bytes{0x41, 0x00}));
    EXPECT_EQ(bench.exchange({0xC0, 0x06, 0x02, 0x00, 0x00, 0x00}), (Bytes{0x41, 0x00}));
    EXPECT_EQ(bench.exchange({0xB0, 0x06}), (Bytes{0x41, 0x00}));
    EXPECT_EQ(bench.exchange({0xC2, 0x05}), (Bytes{0x41, 0x00}));
    EXPECT_EQ(bench.exchange({0xB0, 0x04, 0x00, 0x00, 0x00, 0x00}), (Bytes{0x41, 0x00}));

    const Bytes read = bench.exchange({0x30, 0x06});
    // A read reply is 0x41, the status, then 16 data bytes.
    ASSERT_EQ(read.size(), 18u);
    // 100 + 10 - 2 = 108, with the address bytes of block 5 that it came from.
    EXPECT_EQ(Bytes(read.begin() + 2, read.end()),
              (Bytes{0x6C, 0x00, 0x00, 0x00, 0x93, 0xFF, 0xFF, 0xFF, 0x6C, 0x00, 0x00, 0x00, 0x05,
                     0xFA, 0x05, 0xFA}));
    const Bytes restored = bench.exchange({0x30, 0x04});
    EXPECT_EQ(restored[2], 0x64) << "restore and transfer copied block 5 to block 4";
    const Bytes trailer = bench.exchange({0x30, 0x07});
    // Key A reads back as six zero bytes, followed by the trailer's access bytes.
    EXPECT_EQ(Bytes(trailer.begin() + 2, trailer.begin() + 12),
              (Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x07, 0x80, 0x69}));
}

// Holds the data sent by data exchange and the status byte the chip must answer with.
struct Refusal
{
    const char* name;
    Bytes data;
    std::uint8_t status;

    friend std::ostream& operator<<(std::ostream& out, const Refusal& item)
    {
        return out << item.name;
    }
};

class ChipRefusals : public ::testing::TestWithParam<Refusal>
{
};

// Each refusal comes after authenticating the sector of block 4, so the status it gets is the only
// thing that changes between cases.
TEST_P(ChipRefusals, giveThePn532StatusAndDropTheCardToIdle)
{
    ChipFixture bench;
    bench.initiator();
    ASSERT_EQ(bench.list(), kListedCard);
    ASSERT_EQ(bench.authenticate(4), (Bytes{0x41, 0x00}));
    EXPECT_EQ(bench.exchange(GetParam().data), (Bytes{0x41, GetParam().status}));
    EXPECT_EQ(bench.card.card().state(), simcard::CardState::Idle);
    EXPECT_EQ(bench.chip.readRegister(reg::kStatus2) & 0x08, 0) << "Crypto1 off";
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ChipRefusals,
    ::testing::Values(
        Refusal{"wrongKey",
                {0x60, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x1B, 0x2C, 0x3D},
                status::kAuthenticationError},
        Refusal{"wrongUid",
                {0x60, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04},
                status::kAuthenticationError},
        Refusal{"readOtherSector", {0x30, 0x08}, status::kInvalidFrame},
        Refusal{"writeManufacturerBlock",
                {0xA0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                status::kInvalidFrame},
        Refusal{
            "incrementNoValueBlock", {0xC1, 0x05, 0x01, 0x00, 0x00, 0x00}, status::kInvalidFrame},
        Refusal{"transferWithoutBuffer", {0xB0, 0x05}, status::kInvalidFrame},
        Refusal{"writeOfFourBytes", {0xA0, 0x05, 0x01, 0x02, 0x03, 0x04}, status::kTimeout}),
    [](const auto& info) { return info.param.name; });

TEST(Pn532Chip, dataExchangeTakesOnlyMifareCommandsAndLeavesTheCardOtherwise)
{
    ChipFixture bench;
    bench.initiator();
    ASSERT_EQ(bench.list(), kListedCard);
    ASSERT_EQ(bench.authenticate(4), (Bytes{0x41, 0x00}));
    // A halt frame, a RATS and an authentication frame that is too short each get the error frame.
    // None of them reaches the card, which stays Authenticated and still reads.
    for (const Bytes& data : {Bytes{0x50, 0x00}, Bytes{0xE0, 0x50}, Bytes{0x60, 0x04, 0xFF}}) {
        EXPECT_EQ(bench.exchange(data), (Bytes{0xEE, 0x01})) << int(data[0]);
    }
    EXPECT_EQ(bench.card.card().state(), simcard::CardState::Authenticated);
    EXPECT_EQ(bench.exchange({0x30, 0x04}).size(), 18u);
}

TEST(Pn532Chip, aCardOutOfTheFieldAnswersNothing)
{
    ChipFixture bench;
    bench.initiator();
    ASSERT_EQ(bench.list(), kListedCard);
    bench.card.remove();
    // With the card gone, authentication gets status 0x01, a list finds zero targets, and diagnose
    // test 0x06 also reports 0x01.
    EXPECT_EQ(bench.authenticate(4), (Bytes{0x41, 0x01}));
    EXPECT_EQ(bench.list(), (Bytes{0x4B, 0x00}));
    EXPECT_EQ(bench.answer({0x00, 0x06}), (Bytes{0x01, 0x01}));
}

TEST(Pn532Chip, aCardThatIsNoClassicRefusesClassicAuthentication)
{
    // SAK 0x00 makes the card list with that SAK and ATQA 0x0044 as given, but refuse Classic
    // authentication with status 0x14.
    ChipFixture bench(EmulatedCardIdentity{0x0044, 0x00});
    bench.initiator();
    EXPECT_EQ(bench.list(),
              (Bytes{0x4B, 0x01, 0x01, 0x00, 0x44, 0x00, 0x04, 0x0A, 0x1B, 0x2C, 0x3D}));
    EXPECT_EQ(bench.authenticate(4), (Bytes{0x41, 0x14}));
}

TEST(Pn532Chip, switchingTheFieldOffReleasesTheTargetAndResetsTheCard)
{
    ChipFixture bench;
    bench.initiator();
    ASSERT_EQ(bench.list(), kListedCard);
    ASSERT_EQ(bench.authenticate(4), (Bytes{0x41, 0x00}));
    // Switching the field off drops the listed target, so a data exchange gets status 0x27, the
    // same as with nothing listed.
    bench.answer({0x32, 0x01, 0x00});
    EXPECT_FALSE(bench.chip.targetListed());
    EXPECT_EQ(bench.card.card().state(), simcard::CardState::Idle);
    EXPECT_EQ(bench.exchange({0x30, 0x04}), (Bytes{0x41, 0x27}));
    EXPECT_EQ(bench.thru({0x26}, 7), (Bytes{0x43, 0x01})) << "no field, no card";
}

TEST(Pn532Chip, rawFramesWalkRequestAnticollisionSelectAndHalt)
{
    ChipFixture bench;
    bench.initiator();
    bench.rawFrames();
    // A raw REQA of seven bits gets ATQA 04 00. The anticollision reply ends with BCC
    // 0x0A^0x1B^0x2C^0x3D = 0x00, and the select carries the host's own CRC bytes.
    EXPECT_EQ(bench.thru({0x26}, 7), (Bytes{0x43, 0x00, 0x04, 0x00}));
    EXPECT_EQ(bench.chip.readRegister(reg::kControl) & 0x07, 0) << "whole bytes received";
    EXPECT_EQ(bench.thru({0x93, 0x20}), (Bytes{0x43, 0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x00}));
    EXPECT_EQ(bench.thru({0x93, 0x70, 0x0A, 0x1B, 0x2C, 0x3D, 0x00, 0xC2, 0x36}),
              (Bytes{0x43, 0x00, 0x08, 0xB6, 0xDD}));
    // A Classic card speaks no ISO 14443-4, and a genuine one ignores magic-card commands.
    EXPECT_EQ(bench.thru({0xE0, 0x50, 0xBC, 0xA5}), (Bytes{0x43, 0x01}));
    EXPECT_EQ(bench.thru({0x40}, 7), (Bytes{0x43, 0x01}));
    // Halted, it answers WUPA but not REQA.
    EXPECT_EQ(bench.thru({0x26}, 7), (Bytes{0x43, 0x00, 0x04, 0x00}));
    // The card is selected again so that the halt below reaches an active card.
    bench.thru({0x93, 0x20});
    bench.thru({0x93, 0x70, 0x0A, 0x1B, 0x2C, 0x3D, 0x00, 0xC2, 0x36});
    EXPECT_EQ(bench.thru({0x50, 0x00, 0x57, 0xCD}), (Bytes{0x43, 0x01}));
    EXPECT_EQ(bench.card.card().state(), simcard::CardState::Halt);
    EXPECT_EQ(bench.thru({0x26}, 7), (Bytes{0x43, 0x01}));
    // WUPA (0x52) still wakes the halted card, while REQA (0x26) did not.
    EXPECT_EQ(bench.thru({0x52}, 7), (Bytes{0x43, 0x00, 0x04, 0x00}));
}

// A 7-byte card: listed with its whole UID and a double-size ATQA, found again by its UID as
// cascade level 1 sends it (tag first), authenticated with its last four bytes, and walked
// through both cascade levels on the raw path.
struct SevenByteCard : ChipFixture
{
    // Builds a seven-byte card with ATQA 0x0044 and SAK 0x08. The result of CardUid::of is
    // dereferenced, which relies on it accepting these seven bytes.
    SevenByteCard()
        : ChipFixture(EmulatedCardIdentity{0x0044, 0x08},
                      *mifare::CardUid::of(Bytes{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}))
    {}
};

TEST(Pn532Chip, aSevenByteCardIsListedSelectedAndAuthenticated)
{
    SevenByteCard bench;
    bench.initiator();
    // The list reply holds one target numbered 1, ATQA 00 44, SAK 08, UID length 7, then the seven
    // UID bytes.
    const Bytes listed{0x4B, 0x01, 0x01, 0x00, 0x44, 0x08, 0x07,
                       0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    EXPECT_EQ(bench.list(), listed);
    EXPECT_EQ(bench.authenticate(0), (Bytes{0x41, 0x00}));
    EXPECT_EQ(bench.exchange({0x30, 0x00}),
              (Bytes{0x41, 0x00, 0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x08, 0x44, 0x00, 0x5A,
                     0x45, 0x4C, 0x51, 0x4F, 0x52}))
        << "block 0: UID, SAK, ATQA, manufacturer data";
    // Searching with 0x88 in front of all seven bytes finds the card; the same frame with a
    // different last byte does not.
    EXPECT_EQ(bench.answer({0x4A, 0x01, 0x00, 0x88, 0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}),
              listed);
    EXPECT_EQ(bench.answer({0x4A, 0x01, 0x00, 0x88, 0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x67}),
              (Bytes{0x4B, 0x00}))
        << "another card's UID";
    EXPECT_EQ(bench.answer({0x4A, 0x01, 0x00, 0x04, 0x11, 0x22, 0x33}), (Bytes{0x4B, 0x00}))
        << "its first four bytes are no UID of its own";
    ASSERT_EQ(bench.list(), listed);
    EXPECT_EQ(
        bench.exchange({0x60, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x11, 0x22, 0x33}),
        (Bytes{0x41, 0x14}))
        << "the first four UID bytes seed no cipher the card shares";
}

TEST(Pn532Chip, rawFramesWalkBothCascadeLevelsOfASevenByteUid)
{
    SevenByteCard bench;
    bench.initiator();
    bench.rawFrames();
    // Level 1 anticollision returns 0x88, the first three UID bytes and their XOR.
    EXPECT_EQ(bench.thru({0x26}, 7), (Bytes{0x43, 0x00, 0x44, 0x00}));
    EXPECT_EQ(bench.thru({0x93, 0x20}),
              (Bytes{0x43, 0x00, 0x88, 0x04, 0x11, 0x22, 0x88 ^ 0x04 ^ 0x11 ^ 0x22}));
    EXPECT_EQ(bench.thru({0x95, 0x20}), (Bytes{0x43, 0x01})) << "level 2 only after level 1";
    EXPECT_EQ(bench.thru({0x26}, 7), (Bytes{0x43, 0x00, 0x44, 0x00}));
    bench.thru({0x93, 0x20});
    // Writing 0x80 to both mode registers makes the chip add and check the CRC itself. That is why
    // the select below sends no CRC and its reply carries only the SAK.
    bench.writeRegister(reg::kTxMode, 0x80);
    bench.writeRegister(reg::kRxMode, 0x80);
    EXPECT_EQ(bench.thru({0x93, 0x70, 0x88, 0x04, 0x11, 0x22, 0x88 ^ 0x04 ^ 0x11 ^ 0x22}),
              (Bytes{0x43, 0x00, 0x04}))
        << "SAK: the UID is not complete";
    // rawFrames() goes back to host framing, so the level 2 anticollision reply arrives without a
    // CRC.
    bench.rawFrames();
    EXPECT_EQ(bench.thru({0x95, 0x20}),
              (Bytes{0x43, 0x00, 0x33, 0x44, 0x55, 0x66, 0x33 ^ 0x44 ^ 0x55 ^ 0x66}));
    bench.writeRegister(reg::kTxMode, 0x80);
    bench.writeRegister(reg::kRxMode, 0x80);
    // The check byte here is 0x00 instead of 33^44^55^66. The card does not answer and drops to
    // Idle, so the whole walk has to start again from REQA.
    EXPECT_EQ(bench.thru({0x95, 0x70, 0x33, 0x44, 0x55, 0x66, 0x00}), (Bytes{0x43, 0x01}))
        << "a wrong BCC is no select";
    EXPECT_EQ(bench.card.card().state(), simcard::CardState::Idle);
    bench.rawFrames();
    // A complete walk through both cascade levels, with the chip's CRC switched on for each
    // select, leaves the card Active with SAK 0x08.
    bench.thru({0x26}, 7);
    bench.thru({0x93, 0x20});
    bench.writeRegister(reg::kTxMode, 0x80);
    bench.writeRegister(reg::kRxMode, 0x80);
    bench.thru({0x93, 0x70, 0x88, 0x04, 0x11, 0x22, 0x88 ^ 0x04 ^ 0x11 ^ 0x22});
    bench.rawFrames();
    bench.thru({0x95, 0x20});
    bench.writeRegister(reg::kTxMode, 0x80);
    bench.writeRegister(reg::kRxMode, 0x80);
    EXPECT_EQ(bench.thru({0x95, 0x70, 0x33, 0x44, 0x55, 0x66, 0x33 ^ 0x44 ^ 0x55 ^ 0x66}),
              (Bytes{0x43, 0x00, 0x08}));
    EXPECT_EQ(bench.card.card().state(), simcard::CardState::Active);
}

TEST(Pn532Chip, rawFramesWithTheChipsCrcAndParity)
{
    ChipFixture bench;
    bench.initiator();
    // CRC on both ways: the chip appends and checks it; an ATQA has none, so that is an error.
    EXPECT_EQ(bench.thru({0x26}, 7), (Bytes{0x43, 0x02}));
    bench.rawFrames();
    EXPECT_EQ(bench.thru({0x93, 0x20}), (Bytes{0x43, 0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x00}));
    bench.writeRegister(reg::kTxMode, 0x80);
    bench.writeRegister(reg::kRxMode, 0x80);
    // With the chip's CRC on, the select goes without CRC bytes and the reply is only the SAK.
    EXPECT_EQ(bench.thru({0x93, 0x70, 0x0A, 0x1B, 0x2C, 0x3D, 0x00}), (Bytes{0x43, 0x00, 0x08}));
    // Host parity: 9 bits a byte each way.
    bench.rawFrames();
    // After host parity is set, the field is cycled so the card answers REQA again from its reset
    // state.
    bench.writeRegister(reg::kManualRcv, 0x10);
    bench.answer({0x32, 0x01, 0x00});
    bench.answer({0x32, 0x01, 0x01});
    EXPECT_EQ(bench.thru({0x26}, 7), (Bytes{0x43, 0x00, 0x04, 0x00, 0x02}))
        << "04 with parity 0, 00 with parity 1: 18 bits";
    // 18 bits is two whole bytes plus 2 bits, so the low three bits of Control report 2 valid bits
    // in the last byte.
    EXPECT_EQ(bench.chip.readRegister(reg::kControl) & 0x07, 2);
}

TEST(Pn532Chip, otherFramingsFindNoTypeACard)
{
    ChipFixture bench;
    bench.initiator();
    // Writing framing 0x03 into both mode registers leaves type A behind, so the frame gets no
    // answer.
    bench.writeRegister(reg::kTxMode, 0x03);
    bench.writeRegister(reg::kRxMode, 0x03);
    EXPECT_EQ(bench.thru({0x05, 0x00, 0x00}), (Bytes{0x43, 0x01}));
}

TEST(Pn532Chip, powerDownSwitchesTheFieldOff)
{
    ChipFixture bench;
    bench.initiator();
    ASSERT_EQ(bench.list(), kListedCard);
    bench.answer({0x16, 0xF0});
    EXPECT_TRUE(bench.chip.poweredDown());
    EXPECT_FALSE(bench.chip.fieldOn());
    EXPECT_FALSE(bench.chip.targetListed());
}

TEST(Pn532Chip, selectsTheListedTargetAgain)
{
    ChipFixture bench;
    bench.initiator();
    // Selecting before any list gets 0x27. After a list and a deselect, selecting works again.
    // After a release, data exchange is back to 0x27.
    EXPECT_EQ(bench.answer({0x54, 0x01}), (Bytes{0x55, 0x27})) << "nothing listed yet";
    ASSERT_EQ(bench.list(), kListedCard);
    EXPECT_EQ(bench.answer({0x44, 0x01}), (Bytes{0x45, 0x00}));
    EXPECT_EQ(bench.answer({0x54, 0x01}), (Bytes{0x55, 0x00}));
    EXPECT_EQ(bench.authenticate(4), (Bytes{0x41, 0x00}));
    EXPECT_EQ(bench.answer({0x52, 0x01}), (Bytes{0x53, 0x00}));
    EXPECT_EQ(bench.exchange({0x30, 0x04}), (Bytes{0x41, 0x27}));
}

// A card that says nothing costs the chip its whole time-out before it answers; a card that
// answers, or a command that never reaches one, costs none.
TEST(Pn532Chip, waitsItsTimeOutOnlyForACardThatStaysSilent)
{
    using std::chrono::microseconds;
    ChipFixture bench;
    bench.initiator();
    // listened is how many microseconds the chip waited for the card before it replied.
    const auto listened = [&](Bytes command) { return bench.run(std::move(command)).listened; };
    // 51,200 µs is 100 µs × 2^9, the same rule that gives the 0x0A setting in the time-out table
    // below.
    const microseconds resetTimeOut(51'200);
    EXPECT_EQ(listened({0x4A, 0x01, 0x00}), microseconds(0));
    EXPECT_EQ(listened({0x40, 0x01, 0x60, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0A, 0x1B,
                        0x2C, 0x3D}),
              microseconds(0));
    EXPECT_EQ(listened({0x40, 0x01, 0x30, 0x04}), microseconds(0));
    EXPECT_EQ(listened({0x40, 0x01, 0x30, 0x08}), microseconds(0)) << "a NAK is an answer";
    // A RATS sent to a card without ISO 14443-4 gets no answer, so the whole time-out is spent.
    EXPECT_EQ(listened({0x42, 0xE0, 0x50}), resetTimeOut) << "RATS to a card without ISO 14443-4";
    // The card is listed again so that the wrong-key authentication below reaches it.
    bench.list();
    EXPECT_EQ(listened({0x40, 0x01, 0x60, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x1B,
                        0x2C, 0x3D}),
              resetTimeOut)
        << "wrong key";
    bench.card.remove();
    EXPECT_EQ(listened({0x40, 0x01, 0x30, 0x04}), resetTimeOut) << "card gone";
    // The firmware version command never involves the card, so no time is spent listening.
    EXPECT_EQ(listened({0x02}), microseconds(0));
}

// Holds the retry time-out byte sent in RF configuration item 2 and the wait it must produce.
struct TimeOutSetting
{
    std::uint8_t fRetryTimeout;
    std::chrono::microseconds listened;
};

class ChipTimeOuts : public ::testing::TestWithParam<TimeOutSetting>
{
};

TEST_P(ChipTimeOuts, followRfConfigurationItem2)
{
    ChipFixture bench;
    bench.initiator();
    // The third byte of item 2 sets the time-out used while waiting for the card.
    ASSERT_EQ(bench.answer({0x32, 0x02, 0x00, 0x0B, GetParam().fRetryTimeout}), (Bytes{0x33}));
    EXPECT_EQ(bench.run({0x42, 0xE0, 0x50}).listened, GetParam().listened);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ChipTimeOuts,
    ::testing::Values(TimeOutSetting{0x00, std::chrono::microseconds(0)},
                      TimeOutSetting{0x01, std::chrono::microseconds(100)},
                      TimeOutSetting{0x04, std::chrono::microseconds(800)},
                      TimeOutSetting{0x0B, std::chrono::microseconds(102'400)},
                      TimeOutSetting{0x10, std::chrono::microseconds(3'276'800)},
                      TimeOutSetting{0x7F, std::chrono::microseconds(3'276'800)}));

TEST(Pn532Chip, refusesTimingsWithoutAllThreeBytes)
{
    ChipFixture bench;
    // Item 2 with only two bytes gets the error frame.
    EXPECT_EQ(bench.answer({0x32, 0x02, 0x00, 0x0B}), (Bytes{0xEE, 0x01}));
}

} // namespace
} // namespace pn532
