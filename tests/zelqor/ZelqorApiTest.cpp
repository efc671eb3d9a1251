// The C interface of libzelqor on its simulated reader: its arguments, ports and key memory, and
// the simulated card's own contents. The simulated card lives as long as the process, so each
// test that changes it keeps to a sector of its own and puts it back. What the card does on
// every backend is in tests/zelqor/backends.
#include "reader/zelqor.h"
#include "tests/support/ZelqorCalls.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace zelqor_test;

constexpr std::int32_t kBaud = 9600;
// Authenticates a sector with mode 2 and a key passed in the call, the factory key unless one is
// given.
std::int16_t authenticateA(std::uint8_t sector, const Key& key = kFactoryKey)
{
    return rc_load_key(2, sector, key.data());
}

class ZelqorApi : public testing::Test
{
protected:
    // Every test starts on the simulator, with ZELQOR_SIM_UID and ZELQOR_SIM_DUMP removed from the
    // environment so that no earlier setting carries over.
    void SetUp() override
    {
        ::setenv("ZELQOR_COM1", "simulator", 1);
        ::unsetenv("ZELQOR_SIM_UID");
        ::unsetenv("ZELQOR_SIM_DUMP");
        ASSERT_EQ(rc_init(1, kBaud), ZELQOR_OK);
        // The key memory outlives rc_exit too: start from the factory keys.
        for (std::uint8_t sector = 0; sector < 16; ++sector) {
            // Types 0 and 1 of each of the 16 sectors are reset, so a key one test downloads
            // carries into no other test.
            ASSERT_EQ(rc_download_key(0, sector, kFactoryKey.data()), ZELQOR_OK);
            ASSERT_EQ(rc_download_key(1, sector, kFactoryKey.data()), ZELQOR_OK);
        }
    }

    // rc_exit after each test, so the next test begins from its own rc_init.
    void TearDown() override { rc_exit(); }

    // Static and void so its ASSERTs may return from it; callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so that a failure stops the test.
    static void open(std::uint8_t sector)
    {
        ASSERT_EQ(findCard(), ZELQOR_OK);
        ASSERT_EQ(authenticateA(sector), ZELQOR_OK);
    }

    // Finds the card and authenticates on every call, so it reads whatever state the session was
    // left in. Address 3, for example, gives sector 0, whose trailer it is.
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

// Needs no fixture: it drops the connection itself, twice, so a second rc_exit with nothing
// connected must return without disturbing the calls after it.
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
    // Each call has valid arguments, so the only reason left to refuse it is the missing
    // connection.
    for (const Call& call : calls) {
        EXPECT_EQ(call.call(), ZELQOR_ERR_NOT_CONNECTED) << call.name;
    }
    // Sixteen bytes, the most _lib_ver writes, as the next test checks.
    char version[16] = {};
    EXPECT_EQ(_lib_ver(version), ZELQOR_OK);
}

TEST(ZelqorApiVersion, IsShortNulTerminatedAndNeedsABuffer)
{
    std::array<char, 64> buffer{};
    // Filled with '#' so that any byte written past the terminator, or past 16, shows.
    buffer.fill('#');
    ASSERT_EQ(_lib_ver(buffer.data()), ZELQOR_OK);
    const std::size_t length = std::strlen(buffer.data());
    EXPECT_GT(length, 0U);
    // At most 15 characters, so with the NUL the text fits in 16 bytes.
    EXPECT_LE(length, 15U);
    EXPECT_EQ(std::string(buffer.data()).rfind("zelqor ", 0), 0U) << buffer.data();
    EXPECT_EQ(buffer[16], '#') << "writes nothing past 16 bytes";
    EXPECT_EQ(_lib_ver(nullptr), ZELQOR_ERR_BAD_ARGUMENT);
}

// Runs without the fixture and keeps its connection across cases, so each rc_init replaces the one
// before, with no rc_exit between.
TEST(ZelqorApiPorts, EnvironmentDecidesWhatStandsBehindThePort)
{
#ifdef ZELQOR_WITH_LIBNFC
    // With libnfc built in, device paths and connstrings reach a backend that finds no device;
    // without it, no backend takes them.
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
        // The port must lie in 1 to 4 and the baud must be positive; a baud of 1 is still accepted
        // for the simulator.
        EXPECT_EQ(rc_init(portCase.port, portCase.baud), portCase.expected);
        // A failed rc_init has still released the connection made before it.
        EXPECT_EQ(rc_beep(), portCase.expected == ZELQOR_OK ? ZELQOR_OK : ZELQOR_ERR_NOT_CONNECTED);
    }
    // ZELQOR_COM1 is left set; the fixture's SetUp sets it again for the tests that follow.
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
    // This failed init drops the fixture's COM1 connection too, so the beep finds nothing
    // connected.
    EXPECT_EQ(rc_beep(), ZELQOR_ERR_NOT_CONNECTED);
}

// The card is opened first, so each refusal comes from argument checks and not from a missing card
// or session.
TEST_F(ZelqorApi, BadArgumentsAreRefused)
{
    std::uint32_t serial = 0;
    Bytes16 data{};
    // Sectors run 0 to 15 and blocks 0 to 63, so 16 and 64 are the first values out of range.
    // rc_load_key refuses modes 0, 1 and 4, while modes 2 and 3 are used elsewhere.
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
    // Block 4 lies in sector 1, the sector open(1) authenticated.
    EXPECT_EQ(readBlock(4), ZELQOR_OK) << "a refused argument never reached the card";
}

TEST_F(ZelqorApi, FreshCardReadsAsDelivered)
{
    // Key A reads as zeros; the access bytes and Key B are the delivered ones.
    EXPECT_EQ(readBack(3), (Bytes16{0, 0, 0, 0, 0, 0, 0xFF, 0x07, 0x80, 0x69, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF}));
    const Bytes16 manufacturer = readBack(0);
    EXPECT_EQ(std::vector(manufacturer.begin(), manufacturer.begin() + 8),
              (std::vector<std::uint8_t>{0x0A, 0x1B, 0x2C, 0x3D, 0x00, 0x08, 0x04, 0x00}));
    EXPECT_EQ(readBack(1), Bytes16{});
}

// The calls for every layout keep the rules of the rc_ calls: a connection first, then their
// arguments, then a card found, then blocks and sectors of its layout (the simulator's 1K).
TEST_F(ZelqorApi, TheCallsForEveryLayoutCheckConnectionArgumentsCardAndLayout)
{
    zelqor_card_layout layout{};
    Bytes16 data{};
    // withoutCard is what each call returns once connected but before any card was found. Only
    // zelqor_download_key, which fills key memory, and zelqor_card_open succeed there.
    const struct
    {
        const char* name;
        std::function<std::int16_t()> call;
        std::int16_t withoutCard;
    } calls[] = {
        {"zelqor_card_layout_of", [&] { return zelqor_card_layout_of(&layout); },
         ZELQOR_ERR_NO_CARD},
        {"zelqor_download_key 39", [] { return zelqor_download_key(1, 39, kFactoryKey.data()); },
         ZELQOR_OK},
        {"zelqor_auth_sector 15", [] { return zelqor_auth_sector(0, 15, nullptr); },
         ZELQOR_ERR_NO_CARD},
        {"zelqor_auth_block 255", [] { return zelqor_auth_block(2, 255, kFactoryKey.data()); },
         ZELQOR_ERR_NO_CARD},
        {"zelqor_read_block 4", [&] { return zelqor_read_block(4, data.data()); },
         ZELQOR_ERR_NO_CARD},
        {"zelqor_write_block 4", [&] { return zelqor_write_block(4, data.data()); },
         ZELQOR_ERR_NO_CARD},
        {"zelqor_increment_block 4", [] { return zelqor_increment_block(4, 1); },
         ZELQOR_ERR_NO_CARD},
        {"zelqor_decrement_block 4", [] { return zelqor_decrement_block(4, 1); },
         ZELQOR_ERR_NO_CARD},
        {"zelqor_card_open", [&] { return zelqor_card_open(0, &layout); }, ZELQOR_OK},
    };
    // Each call is tried first with nothing connected, then right after a new rc_init, before any
    // card has been found on that connection.
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        rc_exit();
        EXPECT_EQ(call.call(), ZELQOR_ERR_NOT_CONNECTED);
        ASSERT_EQ(rc_init(1, kBaud), ZELQOR_OK);
        EXPECT_EQ(call.call(), call.withoutCard) << "connected, no card found since";
    }
    // On an opened 1K, sector 16 and block 64 exceed the layout. Key memory takes sectors up to
    // 39, so 40 is refused while 39 is accepted above.
    const Call badArguments[] = {
        {"open mode 2", [] { return zelqor_card_open(2, nullptr); }},
        {"layout null", [] { return zelqor_card_layout_of(nullptr); }},
        {"key type 2", [] { return zelqor_download_key(2, 1, kFactoryKey.data()); }},
        {"key sector 40", [] { return zelqor_download_key(0, 40, kFactoryKey.data()); }},
        {"key null", [] { return zelqor_download_key(0, 1, nullptr); }},
        {"auth mode 4", [] { return zelqor_auth_sector(4, 1, kFactoryKey.data()); }},
        {"auth key null", [] { return zelqor_auth_block(3, 4, nullptr); }},
        {"sector 16 of a 1K", [] { return zelqor_auth_sector(2, 16, kFactoryKey.data()); }},
        {"sector 40", [] { return zelqor_auth_sector(0, 40, nullptr); }},
        {"block 64 of a 1K", [] { return zelqor_auth_block(0, 64, nullptr); }},
        {"read null", [] { return zelqor_read_block(4, nullptr); }},
        {"read 64", [&] { return zelqor_read_block(64, data.data()); }},
        {"write null", [] { return zelqor_write_block(4, nullptr); }},
        {"write 255", [&] { return zelqor_write_block(255, data.data()); }},
        {"increment 64", [] { return zelqor_increment_block(64, 1); }},
        {"decrement 200", [] { return zelqor_decrement_block(200, 1); }},
    };
    // Finds the card and fills the layout in one call; the simulator's card is a 1K.
    ASSERT_EQ(zelqor_card_open(0, &layout), ZELQOR_OK);
    EXPECT_EQ(layout.type, ZELQOR_CARD_1K);
    for (const Call& call : badArguments) {
        EXPECT_EQ(call.call(), ZELQOR_ERR_BAD_ARGUMENT) << call.name;
    }
    // Mode 0 takes no key pointer, whereas mode 3 refused a null one above; the session still
    // works after all the refusals.
    ASSERT_EQ(zelqor_auth_sector(0, 1, nullptr), ZELQOR_OK) << "the card never saw them";
    EXPECT_EQ(zelqor_read_block(4, data.data()), ZELQOR_OK);
    ASSERT_EQ(zelqor_download_key(1, 39, kFactoryKey.data()), ZELQOR_OK);
    // Status texts come back as fixed strings; this one names the card types the library accepts.
    EXPECT_STREQ(zelqor_status_text(ZELQOR_ERR_NOT_CLASSIC),
                 "not a MIFARE Classic 1K, 4K or Mini card");
}

} // namespace
