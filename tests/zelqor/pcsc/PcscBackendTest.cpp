// libzelqor's PC/SC backend through the C interface, each test with a private pcscd and the
// virtual reader of tools/pcsc-card in one reader family's dialect: every call, the statuses,
// and the faults a real reader brings (card taken away, late answers, pcscd stopped).
#include "PcscdProcess.h"
#include "ZelqorCalls.h"
#include "zelqor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

namespace {

using namespace zelqor_test;
using Clock = std::chrono::steady_clock;
using ostrel::testing::PcscdProcess;

constexpr std::int32_t kBaud = 115200;
constexpr auto kBound = std::chrono::seconds(2);

std::int16_t bounded(const std::function<std::int16_t()>& call)
{
    const auto start = Clock::now();
    const std::int16_t status = call();
    EXPECT_LT(Clock::now() - start, kBound) << "status " << zelqor_status_text(status);
    return status;
}

struct Family
{
    const char* dialect;
    const char* readerName;
    // Whether the family has its own increment and decrement.
    bool valueCommands;
    // The first bytes of the family's value command, and of other families' ones it must never get.
    std::string valueCommand;

    friend void PrintTo(const Family& family, std::ostream* out) { *out << family.readerName; }
};

const Family kFamilies[] = {
    {"acs", "ACS ACR122U PICC Interface", true, "ff d7"},
    {"hid", "HID Global OMNIKEY 5022 Smart Card Reader", true, "ff d4"},
    {"hid", "HID Global OMNIKEY 5023 Smart Card Reader", true, "ff c2"},
    {"identiv", "Identiv uTrust 3700 F CL Reader", true, "ff f0"},
    {"generic", "Virtual PCD", false, "ff c2"},
};

std::string familyTestName(const testing::TestParamInfo<Family>& info)
{
    std::string name = info.param.readerName;
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }),
               name.end());
    return name;
}

class PcscBackend : public testing::TestWithParam<Family>
{
protected:
    void TearDown() override
    {
        rc_exit();
        m_pcscd.reset();
    }

    void startReader(std::vector<std::string> cardOptions = {})
    {
        cardOptions.insert(cardOptions.begin(), {"--dialect", GetParam().dialect});
        m_pcscd = std::make_unique<PcscdProcess>(GetParam().readerName, std::move(cardOptions));
        if (!m_pcscd->started()) {
            GTEST_SKIP() << m_pcscd->problem();
        }
        ::setenv("ZELQOR_COM1", "pcsc", 1);
    }

    void connect(std::vector<std::string> cardOptions = {})
    {
        ASSERT_NO_FATAL_FAILURE(startReader(std::move(cardOptions)));
        if (IsSkipped()) {
            return;
        }
        ASSERT_EQ(rc_init(1, kBaud), ZELQOR_OK);
    }

    static void open(std::uint8_t sector, const Key& key = kFactoryKey)
    {
        ASSERT_EQ(findCard(), ZELQOR_OK);
        ASSERT_EQ(rc_load_key(2, sector, key.data()), ZELQOR_OK);
    }

    // Recovery as the window does it: "断开" then "连接".
    static void reconnect()
    {
        bounded([] {
            rc_exit();
            return std::int16_t{ZELQOR_OK};
        });
        ASSERT_EQ(bounded([] { return rc_init(1, kBaud); }), ZELQOR_OK);
        ASSERT_NO_FATAL_FAILURE(open(1));
        EXPECT_EQ(readBlock(4), ZELQOR_OK);
    }

    std::unique_ptr<PcscdProcess> m_pcscd;
};

#define SKIP_IF_NO_PCSCD()                                                                         \
    if (IsSkipped()) {                                                                             \
        return;                                                                                    \
    }

TEST_P(PcscBackend, FindsTheCardWithItsSerialInBothModes)
{
    ASSERT_NO_FATAL_FAILURE(connect({"--uid", "F1E2D3C4"}));
    SKIP_IF_NO_PCSCD();
    for (std::uint8_t mode : {0, 1, 0}) {
        std::uint32_t serial = 0;
        EXPECT_EQ(rc_card(mode, &serial), ZELQOR_OK) << "mode " << int(mode);
        EXPECT_EQ(serial, 0xF1E2D3C4U);
    }
    EXPECT_EQ(rc_beep(), ZELQOR_OK);
    // The ACR122U's buzzer command; the other families have none and stay silent.
    const std::vector<std::string> apdus = m_pcscd->apdusReceived();
    const bool buzzed = std::any_of(apdus.begin(), apdus.end(), [](const std::string& apdu) {
        return apdu == "ff 00 40 00 04 01 00 01 01";
    });
    EXPECT_EQ(buzzed, std::string(GetParam().dialect) == "acs");
}

TEST_P(PcscBackend, ReadsAndWritesBlocks)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    SKIP_IF_NO_PCSCD();
    ASSERT_NO_FATAL_FAILURE(open(0));
    Bytes16 block{};
    ASSERT_EQ(readBlock(0, &block), ZELQOR_OK);
    EXPECT_EQ((std::vector(block.begin(), block.begin() + 5)),
              (std::vector<std::uint8_t>{0x0A, 0x1B, 0x2C, 0x3D, 0x0A ^ 0x1B ^ 0x2C ^ 0x3D}));
    ASSERT_EQ(readBlock(3, &block), ZELQOR_OK);
    EXPECT_EQ(block, (Bytes16{0, 0, 0, 0, 0, 0, 0xFF, 0x07, 0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF,
                              0xFF, 0xFF}))
        << "Key A reads as zeros";
    EXPECT_EQ(rc_write(0, block.data()), ZELQOR_ERR_ACCESS_DENIED) << "block 0 is read-only";

    ASSERT_NO_FATAL_FAILURE(open(1));
    const Bytes16 pattern{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (std::uint8_t address : {4, 5, 6}) {
        EXPECT_EQ(rc_write(address, pattern.data()), ZELQOR_OK) << "block " << int(address);
    }
    ASSERT_EQ(readBlock(5, &block), ZELQOR_OK);
    EXPECT_EQ(block, pattern);
    EXPECT_EQ(readBlock(8), ZELQOR_ERR_ACCESS_DENIED) << "outside the authenticated sector";
}

TEST_P(PcscBackend, ValueBlocksByTheFamilysOwnCommandOrNotAtAll)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    SKIP_IF_NO_PCSCD();
    ASSERT_NO_FATAL_FAILURE(open(2));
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

    ASSERT_NO_FATAL_FAILURE(open(2));
    const Bytes16 top = valueBlock(std::numeric_limits<std::int32_t>::max(), 8);
    ASSERT_EQ(rc_write(8, top.data()), ZELQOR_OK);
    EXPECT_EQ(rc_increment(8, 1), ZELQOR_ERR_OVERFLOW);
    ASSERT_NO_FATAL_FAILURE(open(2));
    EXPECT_EQ(rc_decrement(11, 1), ZELQOR_ERR_ACCESS_DENIED) << "the trailer";
    ASSERT_NO_FATAL_FAILURE(open(2));
    ASSERT_EQ(readBlock(8, &block), ZELQOR_OK);
    EXPECT_EQ(block, top);

    // Only the family's own value command went out (another family's could write a sector).
    for (const std::string& apdu : m_pcscd->apdusReceived()) {
        for (const char* foreign : {"ff d7", "ff b1", "ff d4", "ff d8", "ff f0", "ff c2"}) {
            if (GetParam().valueCommand == foreign ||
                (GetParam().valueCommand == "ff d4" && std::string(foreign) == "ff d8")) {
                continue;
            }
            EXPECT_NE(apdu.rfind(foreign, 0), 0U) << apdu;
        }
    }
}

TEST_P(PcscBackend, WrongKeyThenTheRightKey)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    SKIP_IF_NO_PCSCD();
    ASSERT_EQ(findCard(), ZELQOR_OK);
    EXPECT_EQ(rc_load_key(2, 5, kOtherKey.data()), ZELQOR_ERR_AUTH_FAILED);
    EXPECT_EQ(rc_authentication(0, 5), ZELQOR_OK) << "selected again, no rc_card";
    EXPECT_EQ(readBlock(20), ZELQOR_OK);

    ASSERT_EQ(rc_download_key(1, 5, kOtherKey.data()), ZELQOR_OK);
    EXPECT_EQ(rc_authentication(1, 5), ZELQOR_ERR_AUTH_FAILED) << "the stored key is used";
    EXPECT_EQ(readBlock(20), ZELQOR_ERR_ACCESS_DENIED) << "selected again, not authenticated";
    ASSERT_EQ(rc_download_key(1, 5, kFactoryKey.data()), ZELQOR_OK);
}

TEST_P(PcscBackend, ChangedTrailerOpensWithTheNewKey)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    SKIP_IF_NO_PCSCD();
    ASSERT_NO_FATAL_FAILURE(open(6));
    Bytes16 trailer{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0x07,
                    0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(rc_write(27, trailer.data()), ZELQOR_OK);
    ASSERT_EQ(findCard(), ZELQOR_OK);
    EXPECT_EQ(rc_load_key(2, 6, kFactoryKey.data()), ZELQOR_ERR_AUTH_FAILED);
    EXPECT_EQ(rc_load_key(2, 6, kOtherKey.data()), ZELQOR_OK);
    EXPECT_EQ(readBlock(24), ZELQOR_OK);
}

TEST_P(PcscBackend, HaltedCardAnswersOnlyModeOneUntilTheFieldIsReset)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    SKIP_IF_NO_PCSCD();
    EXPECT_EQ(rc_halt(), ZELQOR_ERR_NO_CARD) << "no card active";
    ASSERT_EQ(findCard(0), ZELQOR_OK);
    ASSERT_EQ(rc_halt(), ZELQOR_OK);
    EXPECT_EQ(findCard(0), ZELQOR_ERR_NO_CARD);
    EXPECT_EQ(rc_select(0), ZELQOR_ERR_NO_CARD);
    EXPECT_EQ(rc_load_key(2, 1, kFactoryKey.data()), ZELQOR_ERR_NO_CARD);
    EXPECT_EQ(findCard(1), ZELQOR_OK) << "mode 1 wakes it";
    ASSERT_EQ(rc_halt(), ZELQOR_OK);
    rc_exit();
    ASSERT_EQ(rc_init(1, kBaud), ZELQOR_OK);
    EXPECT_EQ(findCard(0), ZELQOR_OK) << "the field went off and on";
}

TEST_P(PcscBackend, AnticollisionAndSelect)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    SKIP_IF_NO_PCSCD();
    EXPECT_EQ(rc_select(0), ZELQOR_ERR_NO_CARD) << "nothing found yet";
    std::uint32_t serial = 0;
    ASSERT_EQ(rc_anticoll(&serial), ZELQOR_OK);
    EXPECT_EQ(serial, 0x0A1B2C3DU);
    EXPECT_EQ(rc_load_key(2, 1, kFactoryKey.data()), ZELQOR_ERR_NO_CARD) << "waits for select";
    ASSERT_EQ(rc_select(0), ZELQOR_OK);
    ASSERT_EQ(rc_load_key(2, 1, kFactoryKey.data()), ZELQOR_OK);
    EXPECT_EQ(readBlock(4), ZELQOR_OK);
    ASSERT_EQ(rc_select(0), ZELQOR_OK);
    EXPECT_EQ(readBlock(4), ZELQOR_ERR_ACCESS_DENIED) << "select again drops the authentication";
}

TEST_P(PcscBackend, ACardThatIsNoClassic1KHasAStatusOfItsOwn)
{
    for (const char* card : {"ultralight", "4k", "mini"}) {
        SCOPED_TRACE(card);
        rc_exit();
        ASSERT_NO_FATAL_FAILURE(connect({"--card", card}));
        SKIP_IF_NO_PCSCD();
        std::uint32_t serial = 0;
        EXPECT_EQ(rc_card(0, &serial), ZELQOR_ERR_NOT_1K);
        EXPECT_EQ(serial, 0U);
        EXPECT_EQ(rc_load_key(2, 1, kFactoryKey.data()), ZELQOR_ERR_NO_CARD) << "never used";
        rc_exit();
        m_pcscd.reset();
    }
}

TEST_P(PcscBackend, NoCardIsAPromptFailure)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    SKIP_IF_NO_PCSCD();
    ASSERT_TRUE(m_pcscd->takeCardOut());
    EXPECT_EQ(bounded([] { return findCard(); }), ZELQOR_ERR_NO_CARD);
    ASSERT_TRUE(m_pcscd->putCardBack());
    EXPECT_EQ(findCard(), ZELQOR_OK);
}

// Faults in the middle of the work: an error status within the bound, a line, then recovery.
TEST_P(PcscBackend, CardTakenAwayBetweenTwoBlocks)
{
    // GET DATA, LOAD KEYS, GENERAL AUTHENTICATE, the first READ BINARY.
    ASSERT_NO_FATAL_FAILURE(connect({"--remove-after", "4"}));
    SKIP_IF_NO_PCSCD();
    ASSERT_NO_FATAL_FAILURE(open(1));
    EXPECT_EQ(readBlock(4), ZELQOR_OK);
    EXPECT_EQ(bounded([] { return readBlock(5); }), ZELQOR_ERR_NO_CARD);
    EXPECT_EQ(bounded([] { return findCard(); }), ZELQOR_ERR_NO_CARD);
    ASSERT_TRUE(m_pcscd->putCardBack());
    ASSERT_NO_FATAL_FAILURE(reconnect());
}

TEST_P(PcscBackend, CardTakenAwayBeforeAWrite)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    SKIP_IF_NO_PCSCD();
    ASSERT_NO_FATAL_FAILURE(open(1));
    ASSERT_TRUE(m_pcscd->takeCardOut());
    const Bytes16 pattern{9, 9, 9};
    EXPECT_EQ(bounded([&] { return rc_write(4, pattern.data()); }), ZELQOR_ERR_NO_CARD);
    ASSERT_TRUE(m_pcscd->putCardBack());
    ASSERT_NO_FATAL_FAILURE(reconnect());
}

TEST_P(PcscBackend, AnswersLaterThanTheTimeOut)
{
    ASSERT_NO_FATAL_FAILURE(connect({"--late", "1500"}));
    SKIP_IF_NO_PCSCD();
    testing::internal::CaptureStderr();
    EXPECT_EQ(bounded([] { return findCard(); }), ZELQOR_ERR_TIMEOUT);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("no answer"), std::string::npos) << printed;
    EXPECT_EQ(bounded([] { return findCard(); }), ZELQOR_ERR_TIMEOUT) << "still late";
    ASSERT_TRUE(m_pcscd->restartCard({"--dialect", GetParam().dialect}));
    ASSERT_NO_FATAL_FAILURE(reconnect());
}

TEST_P(PcscBackend, PcscdStoppedInTheMiddle)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    SKIP_IF_NO_PCSCD();
    ASSERT_NO_FATAL_FAILURE(open(1));
    m_pcscd->stopDaemon();
    testing::internal::CaptureStderr();
    EXPECT_EQ(bounded([] { return readBlock(4); }), ZELQOR_ERR_IO);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("pcscd"), std::string::npos) << printed;
    EXPECT_NE(bounded([] { return findCard(); }), ZELQOR_OK);
    ASSERT_TRUE(m_pcscd->restartDaemon());
    ASSERT_NO_FATAL_FAILURE(reconnect());
}

INSTANTIATE_TEST_SUITE_P(Families, PcscBackend, testing::ValuesIn(kFamilies), familyTestName);

// What the operator reads when connecting fails: one line, within the bound.
class PcscConnection : public testing::Test
{
protected:
    void TearDown() override { rc_exit(); }

    static std::string failureLine(const std::string& mapping)
    {
        ::setenv("ZELQOR_COM1", mapping.c_str(), 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(bounded([] { return rc_init(1, kBaud); }), ZELQOR_ERR_NO_DEVICE);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_EQ(rc_beep(), ZELQOR_ERR_NOT_CONNECTED);
        return printed;
    }
};

TEST_F(PcscConnection, PcscdNotRunningSaysHowToStartIt)
{
    const std::string socket =
        testing::TempDir() + "ostrel-no-pcscd-" + std::to_string(::getpid()) + "/pcscd.comm";
    ::setenv("PCSCLITE_CSOCK_NAME", socket.c_str(), 1);
    const std::string line = failureLine("pcsc");
    EXPECT_NE(line.find("pcscd is not running"), std::string::npos) << line;
    EXPECT_NE(line.find("systemctl start pcscd"), std::string::npos) << line;
}

TEST_F(PcscConnection, NoSuchReaderListsTheReadersThere)
{
    PcscdProcess pcscd("ACS ACR122U PICC Interface");
    if (!pcscd.started()) {
        GTEST_SKIP() << pcscd.problem();
    }
    const std::string line = failureLine("pcsc:OMNIKEY");
    EXPECT_NE(line.find("no reader named like \"OMNIKEY\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"ACS ACR122U PICC Interface 00 00\""), std::string::npos) << line;
    ::setenv("ZELQOR_COM1", "pcsc:ACR122U", 1);
    EXPECT_EQ(rc_init(1, kBaud), ZELQOR_OK) << "a part of the name picks it";
    EXPECT_EQ(findCard(), ZELQOR_OK);
}

TEST_F(PcscConnection, AReaderInExclusiveUseSaysSo)
{
    PcscdProcess pcscd("ACS ACR122U PICC Interface");
    if (!pcscd.started()) {
        GTEST_SKIP() << pcscd.problem();
    }
    SCARDCONTEXT context = 0;
    ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context),
              SCARD_S_SUCCESS);
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    ASSERT_EQ(SCardConnect(context, pcscd.readerName().c_str(), SCARD_SHARE_EXCLUSIVE,
                           SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol),
              SCARD_S_SUCCESS);
    const std::string line = failureLine("pcsc");
    EXPECT_NE(line.find("exclusive use by another program"), std::string::npos) << line;
    SCardDisconnect(card, SCARD_LEAVE_CARD);
    SCardReleaseContext(context);
    EXPECT_EQ(rc_init(1, kBaud), ZELQOR_OK) << "free again";
    EXPECT_EQ(findCard(), ZELQOR_OK);
}

// pcscd's own word on a reader held exclusively, in the listing and for an unset COM1, which
// passes over it to vpcd's second, empty reader. The machine's USB devices and serial lines are
// kept out by empty trees.
TEST_F(PcscConnection, TheListingAndAnUnsetCom1SeeAReaderHeldExclusively)
{
    PcscdProcess pcscd("ACS ACR122U PICC Interface");
    if (!pcscd.started()) {
        GTEST_SKIP() << pcscd.problem();
    }
    const std::string nowhere =
        testing::TempDir() + "ostrel-no-devices-" + std::to_string(::getpid());
    std::filesystem::create_directories(nowhere);
    ::setenv("ZELQOR_SYSFS_ROOT", nowhere.c_str(), 1);
    ::setenv("ZELQOR_DEV_ROOT", nowhere.c_str(), 1);
    ::setenv("ZELQOR_COM1", "", 1);
    const std::string withCard = "pcsc:" + pcscd.readerName();
    const std::string empty = "pcsc:ACS ACR122U PICC Interface 00 01";
    const auto listed = [] {
        std::vector<zelqor_reader> readers(4);
        std::uint16_t count = 0;
        EXPECT_EQ(rc_list_readers(readers.data(), 4, &count), ZELQOR_OK);
        readers.resize(std::min<std::size_t>(count, 4));
        return readers;
    };
    SCARDCONTEXT context = 0;
    ASSERT_EQ(SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context),
              SCARD_S_SUCCESS);
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    ASSERT_EQ(SCardConnect(context, pcscd.readerName().c_str(), SCARD_SHARE_EXCLUSIVE,
                           SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol),
              SCARD_S_SUCCESS);
    std::vector<zelqor_reader> readers = listed();
    ASSERT_EQ(readers.size(), 2U);
    EXPECT_STREQ(readers[0].mapping, withCard.c_str());
    EXPECT_EQ(readers[0].status, ZELQOR_ERR_NO_DEVICE);
    EXPECT_NE(std::string(readers[0].problem).find("exclusive use by another program"),
              std::string::npos)
        << readers[0].problem;
    EXPECT_STREQ(readers[1].mapping, empty.c_str());
    EXPECT_EQ(readers[1].status, ZELQOR_OK);
    ASSERT_EQ(rc_init(1, kBaud), ZELQOR_OK) << "the free reader";
    EXPECT_EQ(findCard(), ZELQOR_ERR_NO_CARD) << "the one without the card";

    SCardDisconnect(card, SCARD_LEAVE_CARD);
    SCardReleaseContext(context);
    readers = listed();
    ASSERT_EQ(readers.size(), 2U);
    EXPECT_EQ(readers[0].status, ZELQOR_OK);
    ASSERT_EQ(rc_init(1, kBaud), ZELQOR_OK);
    EXPECT_EQ(findCard(), ZELQOR_OK) << "free again, the first reader with the card";
    EXPECT_EQ(listed()[0].status, ZELQOR_OK) << "this program's own connection is shared";
    ::unsetenv("ZELQOR_SYSFS_ROOT");
    ::unsetenv("ZELQOR_DEV_ROOT");
    std::filesystem::remove_all(nowhere);
}

} // namespace
