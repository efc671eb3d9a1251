// What every backend of libzelqor shows through the C interface, written once and run on each:
// the simulated reader, the libnfc backend on an emulated PN532 and the PC/SC backend on a
// virtual reader of each family. Where a reader cannot do what the header promises, the case
// expects the status the header names for it. What only one backend can show (frame counts, the
// dialects' APDUs, faults only one tool injects) stays in that backend's folder.
#include "BackendCase.h"

#include <functional>
#include <limits>
#include <tuple>

namespace zelqor_test {
namespace {

// The serial of the delivered card, UID 0A 1B 2C 3D. Cases that set a UID use a card of their own.
constexpr std::uint32_t kDeliverySerial = 0x0A1B2C3D;
// Sixteen distinct bytes, so reading them back catches a shifted or partial write.
const Bytes16 kPattern{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Drops the serial so that rc_anticoll fits a Step's call, which takes no arguments.
std::int16_t anticollision()
{
    std::uint32_t serial = 0;
    return rc_anticoll(&serial);
}

// Uses mode 2, the mode every Key A authentication in this suite uses; mode 3 appears only in the
// Key B case.
std::int16_t authenticateA(std::uint8_t sector, const Key& key = kFactoryKey)
{
    return rc_load_key(2, sector, key.data());
}

// Turns the field off and on. As the sequences show, a halted card then answers a plain request
// again, and rc_card_info has no card until one is found.
std::int16_t resetField()
{
    rc_exit();
    return rc_init(1, kReaderBaud);
}

// A card dialogue: calls in order, each with the status it gives.
struct Step
{
    const char* what;
    std::function<std::int16_t()> call;
    std::int16_t expected;
};

struct Sequence
{
    const char* name;
    std::vector<Step> steps;
};

// Steps shared by the sequences. kNotFound makes kFind's call but expects no card, for use after a
// halt.
const Step kFind{"rc_card(0)", [] { return findCard(0); }, ZELQOR_OK};
const Step kWake{"rc_card(1)", [] { return findCard(1); }, ZELQOR_OK};
const Step kNotFound{"rc_card(0)", [] { return findCard(0); }, ZELQOR_ERR_NO_CARD};
const Step kHalt{"rc_halt", rc_halt, ZELQOR_OK};
const Step kSelect{"rc_select", [] { return rc_select(0); }, ZELQOR_OK};
const Step kAnticoll{"rc_anticoll", anticollision, ZELQOR_OK};
const Step kOpen1{"rc_load_key sector 1", [] { return authenticateA(1); }, ZELQOR_OK};
const Step kRead4{"rc_read 4", [] { return readBlock(4); }, ZELQOR_OK};
// One step, so its status is rc_init's; rc_exit's status is not checked.
const Step kResetField{"rc_exit + rc_init", resetField, ZELQOR_OK};

// Each sequence starts from a freshly connected reader with nothing found yet. The steps then run
// in order, so each step relies on the card state the earlier ones left. The key memory holds the
// factory keys, so rc_authentication(0, 1) can open sector 1 without being given a key.
const Sequence kSequences[] = {
    {"CardStaysFoundWhileActiveOrAuthenticated", {kFind, kFind, kOpen1, kFind, kOpen1, kWake}},
    {"HaltedCardAnswersOnlyWupaUntilTheFieldIsReset",
     {kFind,
      kHalt,
      kNotFound,
      {"rc_anticoll", anticollision, ZELQOR_ERR_NO_CARD},
      {"rc_select", [] { return rc_select(0); }, ZELQOR_ERR_NO_CARD},
      kWake,
      kHalt,
      kResetField,
      kFind}},
    {"InitWhileConnectedResetsTheField",
     {kFind, kHalt, {"rc_init", [] { return rc_init(1, kReaderBaud); }, ZELQOR_OK}, kFind}},
    {"AnticollLeavesTheCardReadyForSelect", {kAnticoll, kSelect, kOpen1, kRead4}},
    {"AnticollFindsAnActiveCardAgain", {kFind, kOpen1, kAnticoll, kSelect, kOpen1, kRead4}},
    {"AuthenticationNeedsASelectedCard",
     {{"rc_load_key", [] { return authenticateA(1); }, ZELQOR_ERR_NO_CARD},
      kAnticoll,
      {"rc_authentication", [] { return rc_authentication(0, 1); }, ZELQOR_ERR_NO_CARD}}},
    {"SelectNeedsACardFoundSinceTheFieldCameOn",
     {{"rc_select", [] { return rc_select(0); }, ZELQOR_ERR_NO_CARD},
      kFind,
      kResetField,
      {"rc_select", [] { return rc_select(0x0A1B2C3D); }, ZELQOR_ERR_NO_CARD}}},
    {"SelectAgainDropsTheAuthentication",
     {kFind,
      kOpen1,
      kRead4,
      kSelect,
      {"rc_read 4", [] { return readBlock(4); }, ZELQOR_ERR_ACCESS_DENIED}}},
    // The refusal drops the card to idle; the next call selects it again, unauthenticated.
    {"MemoryCommandWithoutAuthenticationIsRefused",
     {kFind,
      {"rc_read 4", [] { return readBlock(4); }, ZELQOR_ERR_ACCESS_DENIED},
      {"rc_read 4 again", [] { return readBlock(4); }, ZELQOR_ERR_ACCESS_DENIED},
      kOpen1,
      kRead4}},
    {"WrongKeyThenTheRightKeyNeedsNoRequest",
     {kFind,
      {"rc_load_key wrong key", [] { return authenticateA(1, kOtherKey); }, ZELQOR_ERR_AUTH_FAILED},
      kOpen1,
      kRead4}},
    {"ReadAfterAWrongKeyIsRefusedThenTheRightKeyWorks",
     {kFind,
      {"rc_load_key wrong key", [] { return authenticateA(1, kOtherKey); }, ZELQOR_ERR_AUTH_FAILED},
      {"rc_read 4", [] { return readBlock(4); }, ZELQOR_ERR_ACCESS_DENIED},
      {"rc_authentication", [] { return rc_authentication(0, 1); }, ZELQOR_OK},
      kRead4}},
    {"HaltAfterARefusalHaltsTheSelectedCard",
     {kFind,
      {"rc_load_key wrong key", [] { return authenticateA(1, kOtherKey); }, ZELQOR_ERR_AUTH_FAILED},
      kHalt,
      kNotFound,
      kWake}},
    {"ReselectionFindsNoHaltedCard",
     {kFind,
      kHalt,
      {"rc_load_key", [] { return authenticateA(1); }, ZELQOR_ERR_NO_CARD},
      {"rc_read 4", [] { return readBlock(4); }, ZELQOR_ERR_NO_CARD}}},
    {"OtherSectorNeedsNoReselect",
     {kFind,
      kOpen1,
      {"rc_load_key sector 2", [] { return authenticateA(2); }, ZELQOR_OK},
      {"rc_read 8", [] { return readBlock(8); }, ZELQOR_OK},
      {"rc_read 4", [] { return readBlock(4); }, ZELQOR_ERR_ACCESS_DENIED}}},
    {"HaltNeedsAnActiveCard",
     {{"rc_halt", rc_halt, ZELQOR_ERR_NO_CARD},
      kFind,
      kHalt,
      {"rc_halt again", rc_halt, ZELQOR_ERR_NO_CARD}}},
    {"ReadableKeyBOpensNothing",
     {kFind,
      {"rc_load_key Key B", [] { return rc_load_key(3, 1, kFactoryKey.data()); }, ZELQOR_OK},
      {"rc_read 4", [] { return readBlock(4); }, ZELQOR_ERR_ACCESS_DENIED}}},
};

// Prints a sequence by its name in gtest output.
void PrintTo(const Sequence& sequence, std::ostream* out)
{
    *out << sequence.name;
}

class EveryBackend : public OnEachBackend
{
};

TEST_P(EveryBackend, FindsTheCardWithItsSerialInBothModes)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    // Every mode returns the same serial, and mode 0 still finds the card after mode 1.
    for (std::uint8_t mode : {0, 1, 0}) {
        std::uint32_t serial = 0;
        EXPECT_EQ(rc_card(mode, &serial), ZELQOR_OK) << "mode " << int(mode);
        EXPECT_EQ(serial, kDeliverySerial);
    }
    EXPECT_EQ(rc_beep(), ZELQOR_OK) << "with or without sound, a beep succeeds";
}

TEST_P(EveryBackend, CardInfoNamesTheCardFoundLastWhileItIsThere)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    zelqor_card_info info{};
    // A null pointer is refused first. Right after connect no card has been found, so there is
    // nothing to report.
    EXPECT_EQ(rc_card_info(nullptr), ZELQOR_ERR_BAD_ARGUMENT);
    EXPECT_EQ(rc_card_info(&info), ZELQOR_ERR_NO_CARD) << "nothing found since the field came on";
    std::uint32_t serial = 0;
    // The three ways to find a card. rc_select(0) comes last because it needs a card found since
    // the field came on.
    const std::pair<const char*, std::function<std::int16_t()>> finds[] = {
        {"rc_card", [&] { return rc_card(0, &serial); }},
        {"rc_anticoll", [&] { return rc_anticoll(&serial); }},
        {"rc_select", [] { return rc_select(0); }},
    };
    for (const auto& [name, find] : finds) {
        SCOPED_TRACE(name);
        ASSERT_EQ(find(), ZELQOR_OK);
        // Cleared before each call, so values left by the previous find cannot pass for this
        // one's.
        info = zelqor_card_info{};
        ASSERT_EQ(rc_card_info(&info), ZELQOR_OK);
        EXPECT_EQ(std::vector<std::uint8_t>(info.uid, info.uid + info.uid_size),
                  (std::vector<std::uint8_t>{0x0A, 0x1B, 0x2C, 0x3D}));
        // PC/SC backends report no ATQA and SAK, so has_atqa_sak is 0 there and the bytes are not
        // checked.
        EXPECT_EQ(info.has_atqa_sak, GetParam().atqaAndSak ? 1 : 0);
        if (GetParam().atqaAndSak) {
            EXPECT_EQ(info.atqa[0], 0x00);
            EXPECT_EQ(info.atqa[1], 0x04);
            EXPECT_EQ(info.sak, 0x08);
        }
    }
    ASSERT_EQ(rc_halt(), ZELQOR_OK);
    // Halting keeps the card info. It is the failed request that follows which ends it.
    EXPECT_EQ(rc_card_info(&info), ZELQOR_OK) << "a halted card is still in the field";
    EXPECT_EQ(findCard(0), ZELQOR_ERR_NO_CARD);
    EXPECT_EQ(rc_card_info(&info), ZELQOR_ERR_NO_CARD) << "none answered";
    ASSERT_EQ(resetField(), ZELQOR_OK);
    // The card is still present, but since the reset nothing has been found, so there is no info.
    EXPECT_EQ(rc_card_info(&info), ZELQOR_ERR_NO_CARD) << "the field went off and on";
}

TEST_P(EveryBackend, ReadsAndWritesBlocks)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(openSector(0));
    Bytes16 block{};
    ASSERT_EQ(readBlock(0, &block), ZELQOR_OK);
    // Bytes 0..4 of block 0 are the UID and its BCC: 0A^1B^2C^3D = 00.
    EXPECT_EQ((std::vector(block.begin(), block.begin() + 5)),
              (std::vector<std::uint8_t>{0x0A, 0x1B, 0x2C, 0x3D, 0x0A ^ 0x1B ^ 0x2C ^ 0x3D}));
    ASSERT_EQ(readBlock(1, &block), ZELQOR_OK);
    EXPECT_EQ(block, Bytes16{}) << "data blocks are delivered zeroed";
    ASSERT_EQ(readBlock(3, &block), ZELQOR_OK);
    // The access bytes and the six bytes after them read back as delivered.
    EXPECT_EQ(block, (Bytes16{0, 0, 0, 0, 0, 0, 0xFF, 0x07, 0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF,
                              0xFF, 0xFF}))
        << "Key A reads as zeros";
    EXPECT_EQ(rc_write(0, block.data()), ZELQOR_ERR_ACCESS_DENIED) << "block 0 is read-only";

    ASSERT_NO_FATAL_FAILURE(openSector(1));
    // Blocks 4..6 are sector 1's data blocks; its trailer, block 7, is left alone.
    for (std::uint8_t address : {4, 5, 6}) {
        EXPECT_EQ(rc_write(address, kPattern.data()), ZELQOR_OK) << "block " << int(address);
    }
    ASSERT_EQ(readBlock(5, &block), ZELQOR_OK);
    EXPECT_EQ(block, kPattern);
    EXPECT_EQ(readBlock(8), ZELQOR_ERR_ACCESS_DENIED) << "outside the authenticated sector";
}

// A genuine card takes none of the magic cards' raw frames: the gen1 backdoor's wakeup and RATS
// find nothing and leave it to be found again as it was. A PC/SC reader sends no raw frames and
// says so, the card untouched; an ACS reader's PN532 sends them (Direct Transmit).
TEST_P(EveryBackend, TheMagicProbesFindAGenuineCardAndLeaveItBe)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_EQ(findCard(0), ZELQOR_OK);
    const std::string name = GetParam().name;
    // simulator and emulator give true; among the PC/SC names only pcsc_acs gives true.
    const bool rawFrames = !name.starts_with("pcsc") || name == "pcsc_acs";
    const std::int16_t expected = rawFrames ? ZELQOR_OK : ZELQOR_ERR_NOT_SUPPORTED;
    // Both outputs start at 0xFF, so a call that succeeds without writing them is caught.
    std::uint8_t kind = 0xFF;
    EXPECT_EQ(zelqor_backdoor_open(&kind), expected);
    if (rawFrames) {
        EXPECT_EQ(kind, ZELQOR_BACKDOOR_NONE);
    }
    std::uint8_t ats[32] = {};
    std::uint8_t length = 0xFF;
    EXPECT_EQ(zelqor_rats(ats, sizeof ats, &length), expected);
    if (rawFrames) {
        EXPECT_EQ(length, 0);
    }
    // The sector is authenticated again after the probes, and block 0 then shows the UID
    // unchanged.
    ASSERT_NO_FATAL_FAILURE(openSector(0));
    Bytes16 block{};
    ASSERT_EQ(readBlock(0, &block), ZELQOR_OK);
    EXPECT_EQ(block[0], 0x0A) << "block 0 as it was";
}

TEST_P(EveryBackend, ValueBlocksIncrementAndDecrementOrAreNotSupported)
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::uint8_t kBlock = 8;
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(openSector(kBlock / 4));
    // The block starts as the value block for 100 at address 8.
    const Bytes16 start = valueBlock(100, kBlock);
    ASSERT_EQ(rc_write(kBlock, start.data()), ZELQOR_OK);
    Bytes16 block{};
    // Without the reader's value commands both calls are refused, and the block must be left as
    // written.
    if (!GetParam().valueCommands) {
        EXPECT_EQ(rc_increment(kBlock, 23), ZELQOR_ERR_NOT_SUPPORTED);
        EXPECT_EQ(rc_decrement(kBlock, 23), ZELQOR_ERR_NOT_SUPPORTED);
        ASSERT_EQ(readBlock(kBlock, &block), ZELQOR_OK);
        EXPECT_EQ(block, start) << "no read-modify-write in its place";
        return;
    }

    // A card refuses every bad operation alike; the value read first names the reason.
    const struct
    {
        bool increment;
        std::uint32_t operand;
        std::int16_t status;
        std::int32_t valueAfter;
    } steps[] = {
        {true, 23, ZELQOR_OK, 123},
        {false, 200, ZELQOR_OK, -77},
        {true, 0x80000000U, ZELQOR_OK, 2147483571},
        {true, 77, ZELQOR_ERR_OVERFLOW, 2147483571},
        {true, 76, ZELQOR_OK, kMax},
        {false, 0xFFFFFFFFU, ZELQOR_OK, kMin},
        {false, 1, ZELQOR_ERR_OVERFLOW, kMin},
    };
    // Trace: 100+23 = 123, and 123-200 = -77. Then -77 + 2147483648 = 2147483571. Adding 77 would
    // give 2147483648, one past the int32 maximum, so it is refused and the value stays. Adding 76
    // reaches 2147483647. Then 2147483647 - 4294967295 = -2147483648, the minimum, and one more
    // decrement is refused. The operand is unsigned, so operands above the int32 range are
    // accepted.
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << (step.increment ? "+" : "-") << step.operand);
        // The sector is authenticated again before each operation and each read, because a refusal
        // drops the authentication and the next step must not fail for that reason.
        ASSERT_NO_FATAL_FAILURE(openSector(kBlock / 4));
        EXPECT_EQ(step.increment ? rc_increment(kBlock, step.operand)
                                 : rc_decrement(kBlock, step.operand),
                  step.status);
        ASSERT_NO_FATAL_FAILURE(openSector(kBlock / 4));
        ASSERT_EQ(readBlock(kBlock, &block), ZELQOR_OK);
        EXPECT_EQ(block, valueBlock(step.valueAfter, kBlock));
    }

    ASSERT_NO_FATAL_FAILURE(openSector(kBlock / 4));
    // Block 9 is still zeroed, so it is not a value block. Block 11 is the trailer and is refused
    // as such.
    EXPECT_EQ(rc_increment(kBlock + 1, 1), ZELQOR_ERR_NOT_VALUE_BLOCK) << "a zeroed block";
    ASSERT_NO_FATAL_FAILURE(openSector(kBlock / 4));
    EXPECT_EQ(rc_decrement(kBlock + 3, 1), ZELQOR_ERR_ACCESS_DENIED) << "the trailer";
    ASSERT_NO_FATAL_FAILURE(openSector(kBlock / 4));
    ASSERT_EQ(readBlock(kBlock, &block), ZELQOR_OK);
    EXPECT_EQ(block, valueBlock(kMin, kBlock)) << "unchanged by the refusals";
}

TEST_P(EveryBackend, WrongKeyThenTheRightKey)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_EQ(findCard(), ZELQOR_OK);
    EXPECT_EQ(rc_load_key(2, 5, kOtherKey.data()), ZELQOR_ERR_AUTH_FAILED);
    EXPECT_EQ(rc_authentication(0, 5), ZELQOR_OK) << "selected again by its UID, no rc_card";
    EXPECT_EQ(readBlock(20), ZELQOR_OK);

    // Entry 1 of sector 5 now holds the wrong key while entry 0 keeps the factory key, so the
    // outcome shows which entry rc_authentication uses.
    ASSERT_EQ(rc_download_key(1, 5, kOtherKey.data()), ZELQOR_OK);
    EXPECT_EQ(rc_authentication(1, 5), ZELQOR_ERR_AUTH_FAILED) << "the stored key is used";
    // Block 20 is the first block of sector 5.
    EXPECT_EQ(readBlock(20), ZELQOR_ERR_ACCESS_DENIED) << "selected again, not authenticated";
    // Entry 1 goes back to the factory key, since the key memory outlives rc_exit.
    ASSERT_EQ(rc_download_key(1, 5, kFactoryKey.data()), ZELQOR_OK);
}

// Under the shortest authentication time-out a wrong key still fails and the right one still
// opens, as with the reader's own (the emulator answers with its radio time); a PC/SC reader
// takes only its own.
TEST_P(EveryBackend, AShortAuthenticationTimeOutKeepsTheRightKeyOrIsTheReadersOwn)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_EQ(findCard(), ZELQOR_OK);
    // 52 is refused on every backend, PC/SC included, so the argument is checked before support
    // is.
    EXPECT_EQ(rc_auth_timeout(52), ZELQOR_ERR_BAD_ARGUMENT);
    EXPECT_EQ(rc_auth_timeout(1),
              GetParam().shortAuthenticationTimeout ? ZELQOR_OK : ZELQOR_ERR_NOT_SUPPORTED);
    // The first pass runs at 1 ms; on PC/SC the timeout is unchanged, because that call was
    // refused. The second pass runs after 0, which every backend accepts.
    for (std::uint16_t ms : {1, 0}) {
        if (ms == 0) {
            EXPECT_EQ(rc_auth_timeout(0), ZELQOR_OK);
        }
        for (std::uint8_t sector : {1, 5}) {
            SCOPED_TRACE(testing::Message() << ms << " ms, sector " << int(sector));
            // No request is made between the wrong and the right key. Block sector*4 is the
            // sector's first block, 4 or 20.
            EXPECT_EQ(authenticateA(sector, kOtherKey), ZELQOR_ERR_AUTH_FAILED);
            EXPECT_EQ(authenticateA(sector), ZELQOR_OK);
            EXPECT_EQ(readBlock(std::uint8_t(sector * 4)), ZELQOR_OK);
        }
    }
}

TEST_P(EveryBackend, ChangedTrailerOpensWithTheNewKey)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(openSector(6));
    // A new Key A of 12 34 56 78 9A BC, with the delivered access bytes and last six bytes. The
    // case expects kOtherKey to be this key, and restoreDeliveryState falls back to kOtherKey when
    // it reopens a sector.
    Bytes16 trailer{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0x07,
                    0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Block 27 is sector 6's trailer (6*4+3).
    ASSERT_EQ(rc_write(27, trailer.data()), ZELQOR_OK);
    ASSERT_EQ(findCard(), ZELQOR_OK);
    EXPECT_EQ(rc_load_key(2, 6, kFactoryKey.data()), ZELQOR_ERR_AUTH_FAILED);
    EXPECT_EQ(rc_load_key(2, 6, kOtherKey.data()), ZELQOR_OK);
    EXPECT_EQ(readBlock(24), ZELQOR_OK);
}

TEST_P(EveryBackend, HaltedCardAnswersOnlyModeOneUntilTheFieldIsReset)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    // Before any request there is no active card to halt.
    EXPECT_EQ(rc_halt(), ZELQOR_ERR_NO_CARD) << "no card active";
    ASSERT_EQ(findCard(0), ZELQOR_OK);
    ASSERT_EQ(rc_halt(), ZELQOR_OK);
    EXPECT_EQ(findCard(0), ZELQOR_ERR_NO_CARD);
    // A halted card can be neither selected nor authenticated against until a mode 1 request wakes
    // it.
    EXPECT_EQ(rc_select(0), ZELQOR_ERR_NO_CARD);
    EXPECT_EQ(rc_load_key(2, 1, kFactoryKey.data()), ZELQOR_ERR_NO_CARD);
    EXPECT_EQ(findCard(1), ZELQOR_OK) << "mode 1 wakes it";
    ASSERT_EQ(rc_halt(), ZELQOR_OK);
    // With the field off and on, the halted card answers a plain request again.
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
    // Selects the card the anticollision found; only then does authentication proceed.
    ASSERT_EQ(rc_select(0), ZELQOR_OK);
    ASSERT_EQ(rc_load_key(2, 1, kFactoryKey.data()), ZELQOR_OK);
    EXPECT_EQ(readBlock(4), ZELQOR_OK);
    ASSERT_EQ(rc_select(0), ZELQOR_OK);
    EXPECT_EQ(readBlock(4), ZELQOR_ERR_ACCESS_DENIED) << "select again drops the authentication";
}

TEST_P(EveryBackend, AuthenticationUsesTheKeyMemory)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    constexpr std::uint8_t kSector = 5;
    // Block 23 is sector 5's trailer.
    constexpr std::uint8_t kTrailer = kSector * 4 + 3;
    Bytes16 trailer{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0x07,
                    0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_NO_FATAL_FAILURE(openSector(kSector));
    ASSERT_EQ(rc_write(kTrailer, trailer.data()), ZELQOR_OK) << "the card's Key A is now new";

    ASSERT_EQ(findCard(), ZELQOR_OK);
    // Entry 0 of sector 5 still holds the factory key, which no longer opens the card.
    EXPECT_EQ(rc_authentication(0, kSector), ZELQOR_ERR_AUTH_FAILED) << "old stored key";
    ASSERT_EQ(rc_download_key(0, kSector, kOtherKey.data()), ZELQOR_OK);
    ASSERT_EQ(findCard(), ZELQOR_OK);
    EXPECT_EQ(rc_authentication(0, kSector), ZELQOR_OK) << "new stored key";
    // Sector 4 opens with its own entry, still the factory key, straight after sector 5 and
    // without a new request.
    EXPECT_EQ(rc_authentication(0, kSector - 1), ZELQOR_OK) << "other sectors keep theirs";

    // The factory Key A goes back on the card, while entry 0 of sector 5 keeps kOtherKey.
    trailer = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
               0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Sector 5 is authenticated again before its trailer is written, because sector 4 was the last
    // one opened.
    ASSERT_EQ(rc_authentication(0, kSector), ZELQOR_OK);
    ASSERT_EQ(rc_write(kTrailer, trailer.data()), ZELQOR_OK);
    ASSERT_EQ(findCard(), ZELQOR_OK);
    EXPECT_EQ(rc_authentication(0, kSector), ZELQOR_ERR_AUTH_FAILED) << "the old key is gone";
}

TEST_P(EveryBackend, CardAndKeyMemoryPersistAcrossExitAndInit)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    constexpr std::uint8_t kBlock = 24;
    ASSERT_NO_FATAL_FAILURE(openSector(kBlock / 4));
    ASSERT_EQ(rc_write(kBlock, kPattern.data()), ZELQOR_OK);
    // Entry 0 of sector 6 now differs from the card's key, which is still the factory key, so its
    // failure after the reset shows the entry survived.
    ASSERT_EQ(rc_download_key(0, kBlock / 4, kOtherKey.data()), ZELQOR_OK);

    ASSERT_EQ(resetField(), ZELQOR_OK);
    ASSERT_EQ(findCard(), ZELQOR_OK);
    EXPECT_EQ(rc_authentication(0, kBlock / 4), ZELQOR_ERR_AUTH_FAILED) << "stored key kept";
    ASSERT_EQ(findCard(), ZELQOR_OK);
    // authenticateA passes the key directly, so it opens the sector whatever the stored entry
    // holds.
    ASSERT_EQ(authenticateA(kBlock / 4), ZELQOR_OK);
    Bytes16 block{};
    EXPECT_EQ(readBlock(kBlock, &block), ZELQOR_OK);
    EXPECT_EQ(block, kPattern) << "the card kept it";
}

INSTANTIATE_TEST_SUITE_P(Library, EveryBackend, testing::ValuesIn(everyBackend()), backendCaseName);

// The card's states (idle, ready, active, halted, authenticated) as the calls move it: each
// dialogue on each backend, from a field just switched on.
class CardDialogue : public BackendTest,
                     public testing::WithParamInterface<std::tuple<BackendCase, Sequence>>
{
protected:
    // The backend half of the parameter pair picks the reader that SetUp starts.
    const BackendCase& backendCase() const override { return std::get<0>(GetParam()); }
};

TEST_P(CardDialogue, EachStepGivesItsStatus)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    const Sequence& sequence = std::get<1>(GetParam());
    // EXPECT rather than ASSERT, so every step runs and each mismatch names its 1-based step.
    for (std::size_t index = 0; index < sequence.steps.size(); ++index) {
        const Step& step = sequence.steps[index];
        EXPECT_EQ(step.call(), step.expected) << "step " << index + 1 << ": " << step.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Library, CardDialogue,
                         testing::Combine(testing::ValuesIn(everyBackend()),
                                          testing::ValuesIn(kSequences)),
                         [](const testing::TestParamInfo<CardDialogue::ParamType>& info) {
                             // Names read sequence_on_backend, such as
                             // HaltNeedsAnActiveCard_on_simulator.
                             return std::string(std::get<1>(info.param).name) + "_" +
                                    onBackend(std::get<0>(info.param));
                         });

// A card of the case's own: made by the reader's options, taken away in the middle of the work.
class BackendWithItsOwnCard : public OnEachBackend
{
};

TEST_P(BackendWithItsOwnCard, TheUidOptionGivesTheSerial)
{
    // The card's UID comes from the reader's options, which only the backends with their own card
    // take.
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
    // With no authentication, a read of a present card would be refused with access denied, so no
    // card here shows that the card has left.
    EXPECT_EQ(bounded([] { return readBlock(4); }), ZELQOR_ERR_NO_CARD);
    EXPECT_EQ(rc_card_info(&info), ZELQOR_ERR_NO_CARD) << "the card has gone";
}

TEST_P(BackendWithItsOwnCard, ACardThatIsNoClassic1KHasAStatusOfItsOwn)
{
    // Each card gets a reader of its own. The options are set just before attach in connect, so
    // the previous reader is stopped and detached first.
    for (const OtherCard& card : GetParam().otherCards) {
        SCOPED_TRACE(card.name);
        rc_exit();
        backend().detach();
        ASSERT_NO_FATAL_FAILURE(connect(card.options));
        std::uint32_t serial = 0;
        EXPECT_EQ(rc_card(0, &serial), ZELQOR_ERR_NOT_1K);
        // A refused card leaves the serial at 0 and is not selected for later calls.
        EXPECT_EQ(serial, 0U);
        EXPECT_EQ(rc_load_key(2, 1, kFactoryKey.data()), ZELQOR_ERR_NO_CARD) << "never used";
    }
}

TEST_P(BackendWithItsOwnCard, NoCardIsAPromptFailure)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    // The card leaves the field without any library call reaching it.
    ASSERT_TRUE(backend().takeCardOut());
    EXPECT_EQ(bounded([] { return findCard(); }), ZELQOR_ERR_NO_CARD);
    ASSERT_TRUE(backend().putCardBack());
    EXPECT_EQ(findCard(), ZELQOR_OK);
}

// A card with a 7-byte UID: its NUID as the serial (NXP's 4-byte number for systems made for
// 4-byte UIDs), the whole UID in the card info, and its blocks open, read and write like a
// 4-byte card's, also after it is selected again.
TEST_P(BackendWithItsOwnCard, ASevenByteCardWorksWithItsNuidAsSerial)
{
    // The serial this UID is expected to give.
    constexpr std::uint32_t kNuid = 0x4F505D7D;
    ASSERT_NO_FATAL_FAILURE(connect({"--uid", "04183F09321B85"}));
    for (std::uint8_t mode : {0, 1}) {
        std::uint32_t serial = 0;
        ASSERT_EQ(rc_card(mode, &serial), ZELQOR_OK) << "mode " << int(mode);
        EXPECT_EQ(serial, kNuid);
    }
    zelqor_card_info info{};
    ASSERT_EQ(rc_card_info(&info), ZELQOR_OK);
    EXPECT_EQ(std::vector<std::uint8_t>(info.uid, info.uid + info.uid_size),
              (std::vector<std::uint8_t>{0x04, 0x18, 0x3F, 0x09, 0x32, 0x1B, 0x85}));
    EXPECT_EQ(info.has_atqa_sak, GetParam().atqaAndSak ? 1 : 0);
    if (GetParam().atqaAndSak) {
        EXPECT_EQ(info.atqa[0], 0x00);
        EXPECT_EQ(info.atqa[1], 0x44);
        EXPECT_EQ(info.sak, 0x08);
    } else {
        // When the backend has no ATQA and SAK, those bytes stay zero.
        EXPECT_EQ(info.atqa[0] | info.atqa[1] | info.sak, 0);
    }

    ASSERT_EQ(rc_load_key(2, 0, kFactoryKey.data()), ZELQOR_OK);
    Bytes16 block0{};
    ASSERT_EQ(readBlock(0, &block0), ZELQOR_OK);
    EXPECT_EQ(block0, (Bytes16{0x04, 0x18, 0x3F, 0x09, 0x32, 0x1B, 0x85, 0x08, 0x44, 0x00, 0x5A,
                               0x45, 0x4C, 0x51, 0x4F, 0x52}))
        << "the 7 UID bytes, SAK and ATQA, as on NXP's 7-byte card";
    ASSERT_EQ(rc_load_key(2, 1, kFactoryKey.data()), ZELQOR_OK);
    ASSERT_EQ(rc_write(4, kPattern.data()), ZELQOR_OK);
    std::uint32_t serial = 0;
    // The anticollision also returns the NUID, and rc_select accepts that NUID to select the
    // 7-byte card.
    ASSERT_EQ(rc_anticoll(&serial), ZELQOR_OK);
    EXPECT_EQ(serial, kNuid);
    ASSERT_EQ(rc_select(serial), ZELQOR_OK) << "the same 7-byte card";
    EXPECT_EQ(readBlock(4), ZELQOR_ERR_ACCESS_DENIED) << "selected again, not authenticated";
    ASSERT_EQ(rc_load_key(2, 1, kFactoryKey.data()), ZELQOR_OK);
    Bytes16 read{};
    ASSERT_EQ(readBlock(4, &read), ZELQOR_OK);
    EXPECT_EQ(read, kPattern);
    // A wrong key on sector 2 still fails, as on a 4-byte card.
    EXPECT_EQ(rc_load_key(2, 2, kOtherKey.data()), ZELQOR_ERR_AUTH_FAILED);
}

// Faults in the middle of the work: an error status within the bound, then recovery.
TEST_P(BackendWithItsOwnCard, CardTakenAwayBetweenTwoBlocks)
{
    // The card leaves after exactly the commands of a request, an authentication and one read (3
    // on the emulator, 4 on PC/SC). So block 4 reads, and block 5's read is the first command to
    // find the card gone.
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
    // Only bytes 0..2 are 9 and the rest are zero, so any write that landed would differ from the
    // delivered zeros.
    const Bytes16 pattern{9, 9, 9};
    EXPECT_EQ(bounded([&] { return rc_write(4, pattern.data()); }), ZELQOR_ERR_NO_CARD);
    ASSERT_TRUE(backend().putCardBack());
    ASSERT_NO_FATAL_FAILURE(reconnect());
    Bytes16 block{};
    EXPECT_EQ(readBlock(4, &block), ZELQOR_OK);
    EXPECT_EQ(block, Bytes16{}) << "the write never reached the card";
}

// The simulator is left out, since its card can neither leave the field nor take options.
INSTANTIATE_TEST_SUITE_P(Library, BackendWithItsOwnCard,
                         testing::ValuesIn(backendsWithTheirOwnCard()), backendCaseName);

} // namespace
} // namespace zelqor_test
