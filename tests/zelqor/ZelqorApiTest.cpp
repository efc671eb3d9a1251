// The C interface of libzelqor on its simulated reader. The simulated card lives as long as the
// process, so each test that changes it keeps to a sector of its own and puts it back.
#include "ZelqorCalls.h"
#include "zelqor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace zelqor_test;

constexpr std::int32_t kBaud = 9600;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

std::int16_t anticollision()
{
    std::uint32_t serial = 0;
    return rc_anticoll(&serial);
}

std::int16_t authenticateA(std::uint8_t sector, const Key& key = kFactoryKey)
{
    return rc_load_key(2, sector, key.data());
}

std::int16_t resetField()
{
    rc_exit();
    return rc_init(1, kBaud);
}

class ZelqorApi : public testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("ZELQOR_COM1", "simulator", 1);
        ::unsetenv("ZELQOR_SIM_UID");
        ::unsetenv("ZELQOR_SIM_DUMP");
        ASSERT_EQ(rc_init(1, kBaud), ZELQOR_OK);
        // The key memory outlives rc_exit too: start from the factory keys.
        for (std::uint8_t sector = 0; sector < 16; ++sector) {
            ASSERT_EQ(rc_download_key(0, sector, kFactoryKey.data()), ZELQOR_OK);
            ASSERT_EQ(rc_download_key(1, sector, kFactoryKey.data()), ZELQOR_OK);
        }
    }

    void TearDown() override { rc_exit(); }

    static void open(std::uint8_t sector)
    {
        ASSERT_EQ(findCard(), ZELQOR_OK);
        ASSERT_EQ(authenticateA(sector), ZELQOR_OK);
    }

    static Bytes16 readBack(std::uint8_t address)
    {
        Bytes16 data{};
        EXPECT_EQ(findCard(), ZELQOR_OK);
        EXPECT_EQ(authenticateA(std::uint8_t(address / 4)), ZELQOR_OK);
        EXPECT_EQ(rc_read(address, data.data()), ZELQOR_OK);
        return data;
    }
};

struct Call
{
    const char* name;
    std::function<std::int16_t()> call;
};

TEST(ZelqorApiDisconnected, EveryCallButLibVerNeedsAConnection)
{
    rc_exit();
    rc_exit();
    std::uint32_t serial = 0;
    Bytes16 data{};
    const Call calls[] = {
        {"rc_card", [&] { return rc_card(0, &serial); }},
        {"rc_anticoll", [&] { return rc_anticoll(&serial); }},
        {"rc_select", [] { return rc_select(0); }},
        {"rc_halt", [] { return rc_halt(); }},
        {"rc_beep", [] { return rc_beep(); }},
        {"rc_authentication", [] { return rc_authentication(0, 1); }},
        {"rc_load_key", [] { return rc_load_key(2, 1, kFactoryKey.data()); }},
        {"rc_download_key", [] { return rc_download_key(0, 1, kFactoryKey.data()); }},
        {"rc_read", [&] { return rc_read(4, data.data()); }},
        {"rc_write", [&] { return rc_write(4, data.data()); }},
        {"rc_increment", [] { return rc_increment(4, 1); }},
        {"rc_decrement", [] { return rc_decrement(4, 1); }},
        {"rc_card_info",
         [] {
             zelqor_card_info info{};
             return rc_card_info(&info);
         }},
        {"rc_auth_timeout", [] { return rc_auth_timeout(2); }},
    };
    for (const Call& call : calls) {
        EXPECT_EQ(call.call(), ZELQOR_ERR_NOT_CONNECTED) << call.name;
    }
    char version[16] = {};
    EXPECT_EQ(_lib_ver(version), ZELQOR_OK);
}

TEST(ZelqorApiVersion, IsShortNulTerminatedAndNeedsABuffer)
{
    std::array<char, 64> buffer{};
    buffer.fill('#');
    ASSERT_EQ(_lib_ver(buffer.data()), ZELQOR_OK);
    const std::size_t length = std::strlen(buffer.data());
    EXPECT_GT(length, 0U);
    EXPECT_LE(length, 15U);
    EXPECT_EQ(std::string(buffer.data()).rfind("zelqor ", 0), 0U) << buffer.data();
    EXPECT_EQ(buffer[16], '#') << "writes nothing past 16 bytes";
    EXPECT_EQ(_lib_ver(nullptr), ZELQOR_ERR_BAD_ARGUMENT);
}

TEST(ZelqorApiPorts, EnvironmentDecidesWhatStandsBehindThePort)
{
#ifdef ZELQOR_WITH_LIBNFC
    constexpr std::int16_t kNoDevice = ZELQOR_ERR_NO_DEVICE;
#else
    constexpr std::int16_t kNoDevice = ZELQOR_ERR_NO_BACKEND;
#endif
    const struct
    {
        std::uint16_t port;
        const char* mapping; // nullptr: unset
        std::int32_t baud;
        std::int16_t expected;
    } cases[] = {
        {1, "simulator", 9600, ZELQOR_OK},
        {2, "/nonexistent/ttyUSB7", 9600, kNoDevice},
        {4, "simulator", 115200, ZELQOR_OK},
        {3, "pn532_uart:/nonexistent/ttyUSB7", 9600, kNoDevice},
        {1, "simulator", 9600, ZELQOR_OK},
        {4, "/nonexistent/ttyS3", 9600, kNoDevice},
        {2, "simulator", 1, ZELQOR_OK},
        {3, nullptr, 9600, ZELQOR_ERR_NO_DEVICE},
        {4, "", 9600, ZELQOR_ERR_NO_DEVICE},
        {1, "simulator", 0, ZELQOR_ERR_BAD_ARGUMENT},
        {1, "simulator", -9600, ZELQOR_ERR_BAD_ARGUMENT},
        {0, "simulator", 9600, ZELQOR_ERR_BAD_ARGUMENT},
        {5, "simulator", 9600, ZELQOR_ERR_BAD_ARGUMENT},
    };
    for (const auto& portCase : cases) {
        const std::string variable = "ZELQOR_COM" + std::to_string(portCase.port);
        SCOPED_TRACE(variable + "=" + (portCase.mapping ? portCase.mapping : "(unset)") +
                     ", baud " + std::to_string(portCase.baud));
        if (portCase.mapping != nullptr) {
            ::setenv(variable.c_str(), portCase.mapping, 1);
        } else {
            ::unsetenv(variable.c_str());
        }
        EXPECT_EQ(rc_init(portCase.port, portCase.baud), portCase.expected);
        // A failed rc_init has still released the connection made before it.
        EXPECT_EQ(rc_beep(), portCase.expected == ZELQOR_OK ? ZELQOR_OK : ZELQOR_ERR_NOT_CONNECTED);
    }
    for (const char* variable : {"ZELQOR_COM2", "ZELQOR_COM3", "ZELQOR_COM4"}) {
        ::unsetenv(variable);
    }
    rc_exit();
}

TEST_F(ZelqorApi, AnUnsetPortPastCom1MapsToNothingAndSaysHowToNameOne)
{
    ::unsetenv("ZELQOR_COM3");
    testing::internal::CaptureStderr();
    EXPECT_EQ(rc_init(3, kBaud), ZELQOR_ERR_NO_DEVICE);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "zelqor: COM3: ZELQOR_COM3 is not set, so no reader stands behind it (set "
                       "it to simulator, pcsc, pcsc:<name>, a device path or a libnfc "
                       "connstring)\n");
    EXPECT_EQ(rc_beep(), ZELQOR_ERR_NOT_CONNECTED);
}

TEST_F(ZelqorApi, BadArgumentsAreRefused)
{
    std::uint32_t serial = 0;
    Bytes16 data{};
    const Call calls[] = {
        {"rc_card mode 2", [&] { return rc_card(2, &serial); }},
        {"rc_card without serial", [] { return rc_card(0, nullptr); }},
        {"rc_anticoll without serial", [] { return rc_anticoll(nullptr); }},
        {"rc_authentication mode 2", [] { return rc_authentication(2, 1); }},
        {"rc_authentication sector 16", [] { return rc_authentication(0, 16); }},
        {"rc_load_key mode 0", [] { return rc_load_key(0, 1, kFactoryKey.data()); }},
        {"rc_load_key mode 1", [] { return rc_load_key(1, 1, kFactoryKey.data()); }},
        {"rc_load_key mode 4", [] { return rc_load_key(4, 1, kFactoryKey.data()); }},
        {"rc_load_key sector 16", [] { return rc_load_key(2, 16, kFactoryKey.data()); }},
        {"rc_load_key without key", [] { return rc_load_key(3, 1, nullptr); }},
        {"rc_download_key type 2", [] { return rc_download_key(2, 1, kFactoryKey.data()); }},
        {"rc_download_key sector 16", [] { return rc_download_key(1, 16, kFactoryKey.data()); }},
        {"rc_download_key without key", [] { return rc_download_key(0, 1, nullptr); }},
        {"rc_read block 64", [&] { return rc_read(64, data.data()); }},
        {"rc_read without buffer", [] { return rc_read(4, nullptr); }},
        {"rc_write block 255", [&] { return rc_write(255, data.data()); }},
        {"rc_write without data", [] { return rc_write(4, nullptr); }},
        {"rc_increment block 64", [] { return rc_increment(64, 1); }},
        {"rc_decrement block 200", [] { return rc_decrement(200, 1); }},
        {"rc_auth_timeout 52 ms", [] { return rc_auth_timeout(52); }},
    };
    ASSERT_NO_FATAL_FAILURE(open(1));
    for (const Call& call : calls) {
        EXPECT_EQ(call.call(), ZELQOR_ERR_BAD_ARGUMENT) << call.name;
    }
    EXPECT_EQ(readBlock(4), ZELQOR_OK) << "a refused argument never reached the card";
}

TEST_F(ZelqorApi, SerialNumberPutsTheFirstUidByteFirst)
{
    std::uint32_t serial = 0;
    ASSERT_EQ(rc_card(0, &serial), ZELQOR_OK);
    EXPECT_EQ(serial, 0x0A1B2C3DU);
    serial = 0;
    ASSERT_EQ(rc_anticoll(&serial), ZELQOR_OK);
    EXPECT_EQ(serial, 0x0A1B2C3DU);
}

TEST_F(ZelqorApi, FreshCardReadsAsDelivered)
{
    EXPECT_EQ(readBack(3), (Bytes16{0, 0, 0, 0, 0, 0, 0xFF, 0x07, 0x80, 0x69, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF}));
    const Bytes16 manufacturer = readBack(0);
    EXPECT_EQ(std::vector(manufacturer.begin(), manufacturer.begin() + 8),
              (std::vector<std::uint8_t>{0x0A, 0x1B, 0x2C, 0x3D, 0x00, 0x08, 0x04, 0x00}));
    EXPECT_EQ(readBack(1), Bytes16{});
}

TEST_F(ZelqorApi, CardInfoNamesTheCardFoundLastWhileItIsThere)
{
    zelqor_card_info info{};
    EXPECT_EQ(rc_card_info(nullptr), ZELQOR_ERR_BAD_ARGUMENT);
    EXPECT_EQ(rc_card_info(&info), ZELQOR_ERR_NO_CARD) << "nothing found since the field came on";
    std::uint32_t serial = 0;
    for (const auto& find : std::vector<std::function<std::int16_t()>>{
             [&] { return rc_card(0, &serial); },
             [&] { return rc_anticoll(&serial); },
             [] { return rc_select(0); },
         }) {
        ASSERT_EQ(find(), ZELQOR_OK);
        info = zelqor_card_info{};
        ASSERT_EQ(rc_card_info(&info), ZELQOR_OK);
        EXPECT_EQ(info.uid_size, 4);
        EXPECT_EQ(std::vector<std::uint8_t>(info.uid, info.uid + 4),
                  (std::vector<std::uint8_t>{0x0A, 0x1B, 0x2C, 0x3D}));
        EXPECT_EQ(info.has_atqa_sak, 1);
        EXPECT_EQ(info.atqa[0], 0x00);
        EXPECT_EQ(info.atqa[1], 0x04);
        EXPECT_EQ(info.sak, 0x08);
    }
    ASSERT_EQ(rc_halt(), ZELQOR_OK);
    EXPECT_EQ(rc_card_info(&info), ZELQOR_OK) << "a halted card is still in the field";
    EXPECT_EQ(findCard(0), ZELQOR_ERR_NO_CARD);
    EXPECT_EQ(rc_card_info(&info), ZELQOR_ERR_NO_CARD) << "none answered";
    rc_exit();
    ASSERT_EQ(rc_init(1, kBaud), ZELQOR_OK);
    EXPECT_EQ(rc_card_info(&info), ZELQOR_ERR_NO_CARD) << "the field went off and on";
}

// The simulated card answers at once: a short authentication time-out is taken and changes
// nothing, a wrong key still fails and the right one still opens.
TEST_F(ZelqorApi, AShortAuthenticationTimeOutIsAcceptedAndChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(open(1));
    for (std::uint16_t ms : {1, 51, 0}) {
        EXPECT_EQ(rc_auth_timeout(ms), ZELQOR_OK) << ms;
        EXPECT_EQ(rc_load_key(2, 1, kOtherKey.data()), ZELQOR_ERR_AUTH_FAILED);
        EXPECT_EQ(rc_load_key(2, 1, kFactoryKey.data()), ZELQOR_OK);
        EXPECT_EQ(readBlock(4), ZELQOR_OK);
    }
}

TEST_F(ZelqorApi, BeepSucceeds)
{
    EXPECT_EQ(rc_beep(), ZELQOR_OK);
}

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

const Step kFind{"rc_card(0)", [] { return findCard(0); }, ZELQOR_OK};
const Step kWake{"rc_card(1)", [] { return findCard(1); }, ZELQOR_OK};
const Step kNotFound{"rc_card(0)", [] { return findCard(0); }, ZELQOR_ERR_NO_CARD};
const Step kHalt{"rc_halt", rc_halt, ZELQOR_OK};
const Step kSelect{"rc_select", [] { return rc_select(0); }, ZELQOR_OK};
const Step kAnticoll{"rc_anticoll", anticollision, ZELQOR_OK};
const Step kOpen1{"rc_load_key sector 1", [] { return authenticateA(1); }, ZELQOR_OK};
const Step kRead4{"rc_read 4", [] { return readBlock(4); }, ZELQOR_OK};
const Step kResetField{"rc_exit + rc_init", resetField, ZELQOR_OK};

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
     {kFind, kHalt, {"rc_init", [] { return rc_init(1, kBaud); }, ZELQOR_OK}, kFind}},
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

void PrintTo(const Sequence& sequence, std::ostream* out)
{
    *out << sequence.name;
}

class ZelqorApiSequence : public ZelqorApi, public testing::WithParamInterface<Sequence>
{
};

TEST_P(ZelqorApiSequence, EachStepGivesItsStatus)
{
    for (std::size_t index = 0; index < GetParam().steps.size(); ++index) {
        const Step& step = GetParam().steps[index];
        EXPECT_EQ(step.call(), step.expected) << "step " << index + 1 << ": " << step.what;
    }
}

INSTANTIATE_TEST_SUITE_P(CardDialogue, ZelqorApiSequence, testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZelqorApi, AuthenticationUsesTheKeyMemory)
{
    constexpr std::uint8_t kSector = 5;
    constexpr std::uint8_t kTrailer = kSector * 4 + 3;
    Bytes16 trailer{};
    std::copy(kOtherKey.begin(), kOtherKey.end(), trailer.begin());
    const std::uint8_t access[] = {0xFF, 0x07, 0x80, 0x69};
    std::copy(std::begin(access), std::end(access), trailer.begin() + 6);
    std::fill(trailer.begin() + 10, trailer.end(), 0xFF);
    ASSERT_NO_FATAL_FAILURE(open(kSector));
    ASSERT_EQ(rc_write(kTrailer, trailer.data()), ZELQOR_OK) << "the card's Key A is now new";

    ASSERT_EQ(findCard(), ZELQOR_OK);
    EXPECT_EQ(rc_authentication(0, kSector), ZELQOR_ERR_AUTH_FAILED) << "old stored key";
    ASSERT_EQ(rc_download_key(0, kSector, kOtherKey.data()), ZELQOR_OK);
    ASSERT_EQ(findCard(), ZELQOR_OK);
    EXPECT_EQ(rc_authentication(0, kSector), ZELQOR_OK) << "new stored key";
    EXPECT_EQ(rc_authentication(0, kSector - 1), ZELQOR_OK) << "other sectors keep theirs";

    trailer = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
               0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(rc_authentication(0, kSector), ZELQOR_OK);
    ASSERT_EQ(rc_write(kTrailer, trailer.data()), ZELQOR_OK);
    ASSERT_EQ(findCard(), ZELQOR_OK);
    EXPECT_EQ(rc_authentication(0, kSector), ZELQOR_ERR_AUTH_FAILED) << "the old key is gone";
}

TEST_F(ZelqorApi, CardAndKeyMemoryPersistAcrossExitAndInit)
{
    constexpr std::uint8_t kBlock = 24;
    const Bytes16 pattern{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_NO_FATAL_FAILURE(open(kBlock / 4));
    ASSERT_EQ(rc_write(kBlock, pattern.data()), ZELQOR_OK);
    ASSERT_EQ(rc_download_key(0, kBlock / 4, kOtherKey.data()), ZELQOR_OK);

    ASSERT_EQ(resetField(), ZELQOR_OK);
    ASSERT_EQ(findCard(), ZELQOR_OK);
    EXPECT_EQ(rc_authentication(0, kBlock / 4), ZELQOR_ERR_AUTH_FAILED) << "stored key kept";
    EXPECT_EQ(readBack(kBlock), pattern);

    const Bytes16 zeros{};
    EXPECT_EQ(rc_write(kBlock, zeros.data()), ZELQOR_OK);
}

TEST_F(ZelqorApi, IncrementAndDecrementReachTheBlock)
{
    constexpr std::uint8_t kBlock = 28;
    const Bytes16 start = valueBlock(100, kBlock);
    ASSERT_NO_FATAL_FAILURE(open(kBlock / 4));
    ASSERT_EQ(rc_write(kBlock, start.data()), ZELQOR_OK);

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
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << (step.increment ? "+" : "-") << step.operand);
        ASSERT_NO_FATAL_FAILURE(open(kBlock / 4));
        EXPECT_EQ(step.increment ? rc_increment(kBlock, step.operand)
                                 : rc_decrement(kBlock, step.operand),
                  step.status);
        EXPECT_EQ(readBack(kBlock), valueBlock(step.valueAfter, kBlock));
    }

    ASSERT_NO_FATAL_FAILURE(open(kBlock / 4));
    EXPECT_EQ(rc_increment(kBlock + 1, 1), ZELQOR_ERR_NOT_VALUE_BLOCK) << "a zeroed block";
    ASSERT_NO_FATAL_FAILURE(open(kBlock / 4));
    EXPECT_EQ(rc_decrement(kBlock + 3, 1), ZELQOR_ERR_ACCESS_DENIED) << "the trailer";
    ASSERT_NO_FATAL_FAILURE(open(kBlock / 4));
    const Bytes16 zeros{};
    EXPECT_EQ(rc_write(kBlock, zeros.data()), ZELQOR_OK);
}

} // namespace
