// libzelqor's libnfc backend through the C interface, each test against a PN532 emulator of its
// own: what only this backend shows (the frames it costs, connstrings and devices, the cards a
// PN532 lists by ATQA and SAK) and the faults only the emulator injects in the link. What every
// backend shows is in tests/zelqor/backends.
#include "FrameLog.h"
#include "reader/zelqor.h"
#include "tests/support/EmulatorProcess.h"
#include "tests/support/ZelqorCalls.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using namespace zelqor_test;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kBaud = kReaderBaud;

class NfcBackend : public testing::Test
{
protected:
    void TearDown() override
    {
        rc_exit();
        m_emulator.reset();
    }

    void startEmulator(std::vector<std::string> options = {})
    {
        m_emulator = std::make_unique<ostrel::testing::EmulatorProcess>(std::move(options));
        ASSERT_TRUE(m_emulator->started()) << "pn532-emulator did not start";
        ::setenv("ZELQOR_COM1", m_emulator->connstring().c_str(), 1);
    }

    void connect(std::vector<std::string> options = {})
    {
        startEmulator(std::move(options));
        ASSERT_EQ(rc_init(1, kBaud), ZELQOR_OK);
    }

    std::unique_ptr<ostrel::testing::EmulatorProcess> m_emulator;
};

TEST_F(NfcBackend, ADevicePathAloneMeansAPn532AtTheWindowsBaud)
{
    startEmulator();
    ::setenv("ZELQOR_COM2", m_emulator->devicePath().c_str(), 1);
    EXPECT_EQ(rc_init(2, kBaud), ZELQOR_OK);
    EXPECT_EQ(findCard(), ZELQOR_OK);
    ::unsetenv("ZELQOR_COM2");
}

// A NAK is told from a lost card by selecting the card again at once; that select is the one
// the refusal needs, so the next call sends none of its own. A failed authentication is not
// followed by a select, so the next call still makes it.
TEST_F(NfcBackend, ARefusedCommandCostsOneSelectAgainNotTwo)
{
    constexpr std::uint8_t kExchange = 0x40;
    constexpr std::uint8_t kListTarget = 0x4A;
    const std::string log =
        testing::TempDir() + "ostrel-reselect-" + std::to_string(::getpid()) + ".log";
    ASSERT_NO_FATAL_FAILURE(connect({"--log", log}));
    ASSERT_NO_FATAL_FAILURE(openSector(1));
    const std::size_t opened = commandCodesLogged(log).size();
    EXPECT_EQ(readBlock(8), ZELQOR_ERR_ACCESS_DENIED) << "outside the sector";
    EXPECT_EQ(readBlock(4), ZELQOR_ERR_ACCESS_DENIED) << "selected again, not authenticated";
    EXPECT_EQ(rc_load_key(2, 1, kFactoryKey.data()), ZELQOR_OK);
    EXPECT_EQ(readBlock(4), ZELQOR_OK);
    EXPECT_EQ(rc_load_key(2, 1, kOtherKey.data()), ZELQOR_ERR_AUTH_FAILED);
    EXPECT_EQ(rc_load_key(2, 1, kFactoryKey.data()), ZELQOR_OK);
    EXPECT_EQ(readBlock(4), ZELQOR_OK);
    EXPECT_EQ(readBlock(8), ZELQOR_ERR_ACCESS_DENIED);
    EXPECT_EQ(rc_select(0), ZELQOR_OK) << "asked for, a select always reaches the card";
    const std::vector<std::uint8_t> codes = commandCodesLogged(log);
    ASSERT_GE(codes.size(), opened);
    EXPECT_EQ(std::vector(codes.begin() + long(opened), codes.end()),
              (std::vector<std::uint8_t>{kExchange, kListTarget, kExchange, kListTarget, kExchange,
                                         kExchange, kExchange, kListTarget, kExchange, kExchange,
                                         kExchange, kListTarget, kListTarget}));
}

// Cards that answer as a 1K are used as one; every other type of NXP's table is refused.
// The fRetryTimeout byte of every RFConfiguration item 2 the host sent (D4 32 02 RFU fATR
// fRetry), in order.
std::vector<std::string> retryTimeoutsLogged(const std::string& logPath)
{
    std::vector<std::string> timeouts;
    std::ifstream log(logPath);
    std::string line;
    while (std::getline(log, line)) {
        const std::size_t at =
            line.find(" in ") != std::string::npos ? line.find("d4 32 02 ") : std::string::npos;
        if (at != std::string::npos && line.size() >= at + 17) {
            timeouts.push_back(line.substr(at + 15, 2));
        }
    }
    return timeouts;
}

// With the chip's shortest time-out (1.6 ms) the card, answering with its radio time, still
// opens to the right key of every sector; the time-out goes to the chip once before the first
// authentication of a run and back to 51.2 ms (0A) before a read and at rc_exit.
TEST_F(NfcBackend, TheRightKeyOpensUnderTheShortestAuthenticationTimeOut)
{
    constexpr std::uint8_t kExchange = 0x40;
    constexpr std::uint8_t kListTarget = 0x4A;
    constexpr std::uint8_t kRfConfiguration = 0x32;
    const std::string log =
        testing::TempDir() + "ostrel-auth-timeout-" + std::to_string(::getpid()) + ".log";
    ASSERT_NO_FATAL_FAILURE(connect({"--log", log}));
    ASSERT_EQ(findCard(), ZELQOR_OK);
    const std::size_t opened = commandCodesLogged(log).size();
    ASSERT_EQ(rc_auth_timeout(1), ZELQOR_OK);
    for (std::uint8_t sector = 0; sector < 16; ++sector) {
        EXPECT_EQ(rc_load_key(2, sector, kOtherKey.data()), ZELQOR_ERR_AUTH_FAILED) << int(sector);
        EXPECT_EQ(rc_load_key(2, sector, kFactoryKey.data()), ZELQOR_OK) << int(sector);
    }
    EXPECT_EQ(readBlock(60), ZELQOR_OK);
    EXPECT_EQ(rc_load_key(2, 1, kFactoryKey.data()), ZELQOR_OK);
    rc_exit();
    std::vector<std::uint8_t> expected{kRfConfiguration};
    for (int sector = 0; sector < 16; ++sector) {
        expected.insert(expected.end(), {kExchange, kListTarget, kExchange});
    }
    expected.insert(expected.end(), {kRfConfiguration, kExchange, kRfConfiguration, kExchange});
    const std::vector<std::uint8_t> codes = commandCodesLogged(log);
    ASSERT_GE(codes.size(), opened + expected.size());
    EXPECT_EQ(
        std::vector(codes.begin() + long(opened), codes.begin() + long(opened + expected.size())),
        expected);
    EXPECT_EQ(retryTimeoutsLogged(log), (std::vector<std::string>{"0a", "05", "0a", "05", "0a"}))
        << "the first one at connecting, whatever an earlier program left; the last at rc_exit";
}

TEST_F(NfcBackend, CardsAnsweringAsA1KAreUsed)
{
    const struct
    {
        const char* name;
        const char* uid;
        const char* atqa;
        const char* sak;
    } cards[] = {{"Plus 2K in SL1", "0A1B2C3D", "0004", "08"},
                 {"Plus 2K in SL1, 7-byte UID", "04A1B2C3D4E5F6", "0044", "08"}};
    for (const auto& card : cards) {
        SCOPED_TRACE(card.name);
        rc_exit();
        ASSERT_NO_FATAL_FAILURE(
            connect({"--uid", card.uid, "--atqa", card.atqa, "--sak", card.sak}));
        ASSERT_NO_FATAL_FAILURE(openSector(1));
        EXPECT_EQ(readBlock(4), ZELQOR_OK);
    }
}

// Connection failures: within the bound, one stderr line naming the device and the reason.
class NfcConnection : public NfcBackend
{
protected:
    static std::string failureLine(const std::string& mapping)
    {
        ::setenv("ZELQOR_COM1", mapping.c_str(), 1);
        testing::internal::CaptureStderr();
        EXPECT_NE(bounded([] { return rc_init(1, kBaud); }), ZELQOR_OK);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_EQ(rc_beep(), ZELQOR_ERR_NOT_CONNECTED);
        return printed;
    }
};

TEST_F(NfcConnection, MissingDevice)
{
    const std::string line = failureLine("/dev/ttyUSB-ostrel-missing");
    EXPECT_NE(line.find("pn532_uart:/dev/ttyUSB-ostrel-missing"), std::string::npos) << line;
    EXPECT_NE(line.find("missing"), std::string::npos) << line;
}

TEST_F(NfcConnection, NotASerialDevice)
{
    const std::string line = failureLine("/dev/null");
    EXPECT_NE(line.find("not a serial device"), std::string::npos) << line;
}

TEST_F(NfcConnection, PermissionDeniedHintsAtTheDialoutGroup)
{
    startEmulator();
    ASSERT_EQ(::chmod(m_emulator->devicePath().c_str(), 0), 0);
    if (::geteuid() != 0) {
        const std::string line = failureLine(m_emulator->connstring());
        EXPECT_NE(line.find("permission denied"), std::string::npos) << line;
        EXPECT_NE(line.find("dialout"), std::string::npos) << line;
        return;
    }
    // Root opens any device, so the connection is tried by a child that has become "nobody".
    constexpr uid_t kNobody = 65534;
    ::setenv("ZELQOR_COM1", m_emulator->connstring().c_str(), 1);
    EXPECT_EXIT(
        {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                ::setresuid(kNobody, kNobody, kNobody) != 0) {
                std::_Exit(2);
            }
            std::_Exit(rc_init(1, kBaud) == ZELQOR_OK ? 1 : 0);
        },
        testing::ExitedWithCode(0), "permission denied.*dialout");
}

TEST_F(NfcConnection, BusyDevice)
{
    startEmulator();
    const int holder = ::open(m_emulator->devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const std::string line = failureLine(m_emulator->connstring());
    EXPECT_NE(line.find("busy"), std::string::npos) << line;
    ::close(holder);
    EXPECT_EQ(rc_init(1, kBaud), ZELQOR_OK) << "free again";
}

TEST_F(NfcConnection, SilentReader)
{
    startEmulator({"--silent"});
    const std::string line = failureLine(m_emulator->connstring());
    EXPECT_NE(line.find("no answer at 115200 baud"), std::string::npos) << line;
}

TEST_F(NfcConnection, RepliesLaterThanTheTimeOut)
{
    startEmulator({"--late", "600"});
    const std::string line = failureLine(m_emulator->connstring());
    EXPECT_NE(line.find("answers too slowly"), std::string::npos) << line;
    // The reader is back: a normal one on a new line.
    rc_exit();
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_EQ(findCard(), ZELQOR_OK);
}

TEST_F(NfcConnection, TheConnstringsSpeedIsNamed)
{
    startEmulator({"--silent"});
    const std::string line = failureLine(m_emulator->connstring() + ":9600");
    EXPECT_NE(line.find("no answer at 9600 baud"), std::string::npos) << line;
}

// One deadline for the whole connection: a reader that answers every frame late either
// connects in time with room for the card commands, or fails with a line that says so, and
// rc_init ends within its 2 s however late the answers (libnfc's opening, which nothing cuts
// short, is never begun on a reader whose first answer shows it too slow). The margin is for a
// loaded machine's scheduling, far less than one late exchange.
TEST_F(NfcConnection, ASlowReaderConnectsInTimeOrIsTooSlow)
{
    constexpr auto kDeadline = std::chrono::milliseconds(2000);
    constexpr auto kMargin = std::chrono::milliseconds(250);
    const struct
    {
        int lateMs;
        const char* expected; // nullptr: connects
    } cases[] = {
        {0, nullptr},
        {60, nullptr},
        {150, "answers too slowly"},
        {200, "answers too slowly"},
        {300, "answers too slowly"},
        {340, "answers too slowly"},
        {349, "answers too slowly"},
        {350, "answers too slowly"},
        {450, "answers too slowly"},
        {600, "answers too slowly"},
        {900, "answers too slowly"},
    };
    for (const auto& slow : cases) {
        SCOPED_TRACE(testing::Message() << "--late " << slow.lateMs);
        rc_exit();
        startEmulator({"--late", std::to_string(slow.lateMs)});
        testing::internal::CaptureStderr();
        const auto start = Clock::now();
        const std::int16_t status = rc_init(1, kBaud);
        const auto taken = Clock::now() - start;
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_LT(taken, kDeadline + kMargin);
        if (slow.expected == nullptr) {
            EXPECT_EQ(status, ZELQOR_OK) << printed;
            EXPECT_EQ(findCard(), ZELQOR_OK) << "the card commands have room";
            continue;
        }
        EXPECT_EQ(status, ZELQOR_ERR_TIMEOUT);
        EXPECT_NE(printed.find(slow.expected), std::string::npos) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_EQ(rc_beep(), ZELQOR_ERR_NOT_CONNECTED);
    }
}

// /dev/serial/by-path names hold colons, which a connstring cannot: the device they name is
// what libnfc gets.
TEST_F(NfcConnection, ADevicePathWithColonsNamesItsDevice)
{
    startEmulator();
    const std::string directory =
        testing::TempDir() + "ostrel-by-path-" + std::to_string(::getpid());
    ASSERT_TRUE(std::filesystem::create_directories(directory));
    const std::string link = directory + "/pci-0000:00:14.0-usb-0:2:1.0-port0";
    std::filesystem::create_symlink(m_emulator->devicePath(), link);
    for (const std::string& mapping :
         {link, "pn532_uart:" + link, "pn532_uart:" + link + ":115200"}) {
        SCOPED_TRACE(mapping);
        ::setenv("ZELQOR_COM1", mapping.c_str(), 1);
        EXPECT_EQ(rc_init(1, kBaud), ZELQOR_OK);
        EXPECT_EQ(findCard(), ZELQOR_OK);
        rc_exit();
    }
    std::filesystem::remove_all(directory);
}

// What is no reader's device is refused before anything opens it for writing, for every
// driver that names a device; a pseudo-terminal that is not the program's own is a line.
TEST_F(NfcConnection, OnlyASerialLineOrAReadersBusIsOpened)
{
    const std::string directory = testing::TempDir() + "ostrel-nodes-" + std::to_string(::getpid());
    ASSERT_TRUE(std::filesystem::create_directories(directory));
    const std::string fifo = directory + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string file = directory + "/file";
    std::ofstream(file) << "no reader\n";
    const std::string nullLink = directory + "/ttyUSB0";
    std::filesystem::create_symlink("/dev/null", nullLink);
    const struct
    {
        std::string mapping;
        const char* expected;
    } cases[] = {
        {"/dev/null", "not a serial device"},
        {nullLink, "not a serial device"},
        {fifo, "not a serial device"},
        {file, "not a serial device"},
        {"arygon:/dev/null", "not a serial device"},
        {"acr122s:" + fifo, "not a serial device"},
        {"pn532_uart:" + file + ":9600", "not a serial device"},
        {"pn532_i2c:/dev/null", "not an I2C bus device"},
        {"pn532_i2c:" + fifo, "not an I2C bus device"},
        {"pn532_spi:/dev/null", "not an SPI device"},
        {"pn532_spi:" + file, "not an SPI device"},
        {"arygon:/dev/ttyUSB-ostrel-missing", "missing"},
        {"pn532_i2c:/dev/i2c-ostrel-missing", "missing"},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.mapping);
        const std::string line = failureLine(refused.mapping);
        EXPECT_NE(line.find(refused.expected), std::string::npos) << line;
    }
    std::ifstream kept(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "no reader\n");
    std::filesystem::remove_all(directory);
}

// Terminals are told by their device numbers, so a symlink or a node of another name is
// refused as well.
TEST_F(NfcConnection, TerminalsAreNeverReaders)
{
    const std::string directory =
        testing::TempDir() + "ostrel-terminals-" + std::to_string(::getpid());
    ASSERT_TRUE(std::filesystem::create_directories(directory));
    const std::string ttyLink = directory + "/ttyUSB0";
    std::filesystem::create_symlink("/dev/tty", ttyLink);
    struct Refused
    {
        std::string mapping;
        const char* expected;
    };
    std::vector<Refused> cases{
        {"/dev/tty", "own terminal"},
        {ttyLink, "own terminal"},
        {"arygon:" + ttyLink, "own terminal"},
    };
    if (std::filesystem::exists("/dev/console")) {
        cases.push_back({"/dev/console", "console"});
    }
    // Nodes of the numbers under other names, where this process may make them.
    const struct
    {
        const char* name;
        unsigned major, minor;
        const char* expected;
    } nodes[] = {
        {"ttyUSB1", 4, 1, "virtual console"},
        {"ttyUSB2", 4, 63, "virtual console"},
        {"ttyUSB3", 5, 1, "console"},
        {"ttyUSB4", 7, 0, "not a serial device"}, // /dev/vcs
    };
    for (const auto& node : nodes) {
        const std::string path = directory + "/" + node.name;
        if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(node.major, node.minor)) == 0) {
            cases.push_back({path, node.expected});
        }
    }
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.mapping);
        const std::string line = failureLine(refused.mapping);
        EXPECT_NE(line.find(refused.expected), std::string::npos) << line;
    }
    std::filesystem::remove_all(directory);
}

// The program's own controlling terminal, here a fresh pseudo-terminal a child takes as its
// own: refused under a name of no terminal, and not one byte reaches it.
TEST_F(NfcConnection, TheProgramsOwnTerminalIsNeverAReader)
{
    const std::string link = testing::TempDir() + "ostrel-own-tty-" + std::to_string(::getpid());
    EXPECT_EXIT(
        {
            const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
            if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::setsid() < 0) {
                std::_Exit(2);
            }
            // Opened without O_NOCTTY by a session leader: it becomes the controlling terminal.
            const int slave = ::open(::ptsname(master), O_RDWR);
            if (slave < 0 || ::symlink(::ptsname(master), link.c_str()) != 0) {
                std::_Exit(3);
            }
            ::setenv("ZELQOR_COM1", link.c_str(), 1);
            const bool refused = rc_init(1, kBaud) == ZELQOR_ERR_NO_DEVICE;
            char byte = 0;
            const bool silent = ::read(master, &byte, 1) < 0 && errno == EAGAIN;
            ::unlink(link.c_str());
            std::_Exit(refused && silent ? 0 : 1);
        },
        testing::ExitedWithCode(0), "own terminal, never a reader");
}

// libnfc's log level is set once at load; a connection leaves the environment as it was, so
// no other thread's getenv races with it.
TEST_F(NfcConnection, ConnectingLeavesTheEnvironmentAlone)
{
    startEmulator();
    ::unsetenv("LIBNFC_LOG_LEVEL");
    char** const before = environ;
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    ASSERT_EQ(rc_init(1, kBaud), ZELQOR_OK);
    EXPECT_EQ(environ, before);
    std::vector<std::string> after;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        after.emplace_back(*entry);
    }
    EXPECT_EQ(after, entries);
    ::setenv("LIBNFC_LOG_LEVEL", "0", 1);
}

// The fault hits the first frame after the ones these commands cost.
struct MidCommandFault
{
    const char* option;
    std::int16_t expected;
};

class NfcLinkFault : public NfcBackend, public testing::WithParamInterface<MidCommandFault>
{
};

TEST_P(NfcLinkFault, EndsInAnErrorWithinTheBoundAndRecovers)
{
    // Find how many frames a connection, a request and an authentication take, then let the
    // fault strike during the reads that follow.
    std::string log = testing::TempDir() + "ostrel-frames-" + std::to_string(::getpid()) + ".log";
    {
        startEmulator({"--log", log});
        ASSERT_EQ(rc_init(1, kBaud), ZELQOR_OK);
        ASSERT_NO_FATAL_FAILURE(openSector(1));
        rc_exit();
        m_emulator.reset();
    }
    const int commands = commandFramesLogged(log);
    ASSERT_GT(commands, 0);
    // The close sends three more; the fault then strikes at the second read.
    startEmulator({GetParam().option, std::to_string(commands - 3 + 2)});
    ASSERT_EQ(rc_init(1, kBaud), ZELQOR_OK);
    ASSERT_NO_FATAL_FAILURE(openSector(1));
    std::int16_t status = ZELQOR_OK;
    int reads = 0;
    for (; reads < 6 && status == ZELQOR_OK; ++reads) {
        status = bounded([] { return readBlock(4); });
    }
    EXPECT_EQ(status, GetParam().expected) << zelqor_status_text(status) << " after " << reads;
    ASSERT_NO_FATAL_FAILURE(reconnect());
}

INSTANTIATE_TEST_SUITE_P(Faults, NfcLinkFault,
                         testing::Values(MidCommandFault{"--cut-after", ZELQOR_ERR_TIMEOUT},
                                         MidCommandFault{"--corrupt", ZELQOR_ERR_IO}),
                         [](const auto& info) {
                             return std::string(info.param.option + 2) == "cut-after"
                                        ? std::string("LinkCut")
                                        : std::string("CorruptFrame");
                         });

} // namespace
