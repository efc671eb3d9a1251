// libzelqor's PC/SC backend through the C interface, each test with a private pcscd and the
// virtual reader of tools/pcsc-card in one reader family's dialect: what only this backend
// shows (each family's own APDUs, the lines it prints when connecting fails) and the faults only
// pcsc-card and pcscd bring (late answers, pcscd stopped). What every backend shows is in
// tests/zelqor/backends.
#include "reader/zelqor.h"
#include "tests/support/ReaderBackend.h"
#include "tests/support/ZelqorCalls.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <vector>

namespace {

using namespace zelqor_test;
using ostrel::testing::PcscdProcess;

constexpr std::int32_t kBaud = kReaderBaud;

// The first bytes of the value command each family's reader gets; a reader of the PC/SC form
// without one gets none at all.
const std::map<std::string, std::string> kValueCommandOf{
    {"pcsc_acs", "ff d7"},     {"pcsc_hid", "ff d4"},     {"pcsc_hid_5023", "ff c2"},
    {"pcsc_identiv", "ff f0"}, {"pcsc_generic", "ff c2"},
};
// Every family's value commands (the HID readers' increment and decrement are FF D4 and FF D8).
const char* const kValueCommands[] = {"ff d7", "ff b1", "ff d4", "ff d8", "ff f0", "ff c2"};

class PcscFamilyReader : public testing::TestWithParam<PcscReaderFamily>
{
protected:
    void SetUp() override
    {
        if (const std::string why = PcscdProcess::missingTools(); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }

    void TearDown() override
    {
        rc_exit();
        m_reader.detach();
    }

    void connect(std::vector<std::string> cardOptions = {})
    {
        m_reader.setOptions(std::move(cardOptions));
        ASSERT_TRUE(m_reader.attach()) << m_reader.pcscd().problem();
        ASSERT_EQ(rc_init(1, kBaud), ZELQOR_OK);
    }

    bool dialectIs(const char* dialect) const { return m_reader.dialect() == dialect; }
    PcscdProcess& pcscd() { return m_reader.pcscd(); }

private:
    PcscBackend m_reader{GetParam().readerName, GetParam().dialect};
};

// The ACR122U's buzzer command; the other families have none and stay silent.
TEST_P(PcscFamilyReader, OnlyTheAcsReaderGetsTheBuzzerCommand)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_EQ(findCard(), ZELQOR_OK);
    EXPECT_EQ(rc_beep(), ZELQOR_OK);
    const std::vector<std::string> apdus = pcscd().apdusReceived();
    const bool buzzed = std::any_of(apdus.begin(), apdus.end(), [](const std::string& apdu) {
        return apdu == "ff 00 40 00 04 01 00 01 01";
    });
    EXPECT_EQ(buzzed, dialectIs("acs"));
}

// Another family's value command could write a whole sector: only the reader's own goes out.
TEST_P(PcscFamilyReader, OnlyTheFamilysOwnValueCommandGoesOut)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(openSector(2));
    const Bytes16 start = valueBlock(100, 8);
    ASSERT_EQ(rc_write(8, start.data()), ZELQOR_OK);
    rc_increment(8, 23);
    rc_decrement(8, 200);
    ASSERT_NO_FATAL_FAILURE(openSector(2));
    rc_increment(8, 1);
    rc_decrement(11, 1);
    const std::string& own = kValueCommandOf.at(GetParam().backend);
    for (const std::string& apdu : pcscd().apdusReceived()) {
        for (const std::string foreign : kValueCommands) {
            if (foreign == own || (own == "ff d4" && foreign == "ff d8")) {
                continue;
            }
            EXPECT_NE(apdu.rfind(foreign, 0), 0U) << apdu;
        }
    }
}

TEST_P(PcscFamilyReader, AnswersLaterThanTheTimeOut)
{
    ASSERT_NO_FATAL_FAILURE(connect({"--late", "1500"}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(bounded([] { return findCard(); }), ZELQOR_ERR_TIMEOUT);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("no answer"), std::string::npos) << printed;
    EXPECT_EQ(bounded([] { return findCard(); }), ZELQOR_ERR_TIMEOUT) << "still late";
    ASSERT_TRUE(pcscd().restartCard({"--dialect", GetParam().dialect}));
    ASSERT_NO_FATAL_FAILURE(reconnect());
}

TEST_P(PcscFamilyReader, PcscdStoppedInTheMiddle)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(openSector(1));
    pcscd().stopDaemon();
    testing::internal::CaptureStderr();
    EXPECT_EQ(bounded([] { return readBlock(4); }), ZELQOR_ERR_IO);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("pcscd"), std::string::npos) << printed;
    EXPECT_NE(bounded([] { return findCard(); }), ZELQOR_OK);
    ASSERT_TRUE(pcscd().restartDaemon());
    ASSERT_NO_FATAL_FAILURE(reconnect());
}

INSTANTIATE_TEST_SUITE_P(Families, PcscFamilyReader, testing::ValuesIn(kPcscReaderFamilies),
                         [](const testing::TestParamInfo<PcscReaderFamily>& info) {
                             return std::string("on_") + info.param.backend;
                         });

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

// Another program's exclusive hold on a reader, through pcsc-lite as any program takes it.
class ExclusiveUse
{
public:
    ExclusiveUse() = default;
    ExclusiveUse(const ExclusiveUse&) = delete;
    ExclusiveUse& operator=(const ExclusiveUse&) = delete;
    ~ExclusiveUse() { release(); }

    bool take(const std::string& reader)
    {
        DWORD protocol = 0;
        return SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &m_context) ==
                   SCARD_S_SUCCESS &&
               SCardConnect(m_context, reader.c_str(), SCARD_SHARE_EXCLUSIVE,
                            SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &m_card,
                            &protocol) == SCARD_S_SUCCESS;
    }

    void release()
    {
        if (m_card != 0) {
            SCardDisconnect(m_card, SCARD_LEAVE_CARD);
            m_card = 0;
        }
        if (m_context != 0) {
            SCardReleaseContext(m_context);
            m_context = 0;
        }
    }

private:
    SCARDCONTEXT m_context = 0;
    SCARDHANDLE m_card = 0;
};

TEST_F(PcscConnection, AReaderInExclusiveUseSaysSo)
{
    PcscdProcess pcscd("ACS ACR122U PICC Interface");
    if (!pcscd.started()) {
        GTEST_SKIP() << pcscd.problem();
    }
    ExclusiveUse other;
    ASSERT_TRUE(other.take(pcscd.readerName()));
    const std::string line = failureLine("pcsc");
    EXPECT_NE(line.find("exclusive use by another program"), std::string::npos) << line;
    other.release();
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
    ExclusiveUse other;
    ASSERT_TRUE(other.take(pcscd.readerName()));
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

    other.release();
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
