// The emulator as a program: its port, its log, --device and --baud, and its command line.
#include "PeerFixture.h"

#include <fcntl.h>
#include <regex>
#include <sstream>
#include <stdlib.h>

namespace ostrel::peer {
namespace {

const std::vector<std::uint8_t> kGetFirmwareVersion{0x00, 0x00, 0xFF, 0x02, 0xFE,
                                                    0xD4, 0x02, 0x2A, 0x00};
// ACK, then D5 03 32 01 06 07.
const std::vector<std::uint8_t> kFirmwareAnswer{0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00,
                                                0x00, 0xFF, 0x06, 0xFA, 0xD5, 0x03, 0x32,
                                                0x01, 0x06, 0x07, 0xE8, 0x00};

// A pty of the test's own; the emulator is given its slave with --device.
class OwnPty
{
public:
    OwnPty() : m_master(::posix_openpt(O_RDWR | O_NOCTTY))
    {
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0) {
            m_slavePath = ::ptsname(m_master);
        }
    }
    ~OwnPty()
    {
        if (m_master >= 0) {
            ::close(m_master);
        }
    }
    OwnPty(const OwnPty&) = delete;
    OwnPty& operator=(const OwnPty&) = delete;

    const std::string& slavePath() const { return m_slavePath; }

    // Sends `bytes` and collects `expected` bytes of answer, or what came in `timeout`.
    std::vector<std::uint8_t> exchange(const std::vector<std::uint8_t>& bytes, std::size_t expected,
                                       std::chrono::milliseconds timeout)
    {
        [[maybe_unused]] const ssize_t written = ::write(m_master, bytes.data(), bytes.size());
        std::vector<std::uint8_t> answer;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (answer.size() < expected) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd waiting{m_master, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&waiting, 1, int(left.count())) <= 0) {
                break;
            }
            std::array<std::uint8_t, 64> buffer{};
            const ssize_t count = ::read(m_master, buffer.data(), buffer.size());
            if (count <= 0) {
                break;
            }
            answer.insert(answer.end(), buffer.begin(), buffer.begin() + count);
        }
        return answer;
    }

private:
    int m_master;
    std::string m_slavePath;
};

TEST_F(PeerTest, printsAPtyPathFirst)
{
    const auto emulator = startEmulator();
    EXPECT_TRUE(std::regex_match(emulator->devicePath(), std::regex("/dev/pts/[0-9]+")))
        << emulator->devicePath();
}

TEST_F(PeerTest, servesThePortGivenWithDevice)
{
    OwnPty pty;
    ASSERT_FALSE(pty.slavePath().empty());
    const auto emulator = startEmulator({"--device", pty.slavePath()});
    EXPECT_EQ(emulator->devicePath(), pty.slavePath());
    EXPECT_EQ(pty.exchange(kGetFirmwareVersion, kFirmwareAnswer.size(), std::chrono::seconds(5)),
              kFirmwareAnswer);
}

TEST_F(PeerTest, baudSendsNoFasterThanTheLinkWould)
{
    OwnPty pty;
    const auto emulator = startEmulator({"--device", pty.slavePath(), "--baud", "1200"});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pty.exchange(kGetFirmwareVersion, kFirmwareAnswer.size(), std::chrono::seconds(5)),
              kFirmwareAnswer);
    // 19 bytes of 10 bits at 1200 baud take 158 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
}

// libnfc's closing PowerDown, then a host that forgets the wake-up preamble: the byte wakes the
// chip, which misses that frame and answers the next; with the preamble nothing is missed.
TEST_F(PeerTest, sleepsAfterPowerDownUntilTheLineWakesIt)
{
    OwnPty pty;
    const auto emulator = startEmulator({"--device", pty.slavePath()});
    const std::vector<std::uint8_t> powerDown{0x00, 0x00, 0xFF, 0x03, 0xFD,
                                              0xD4, 0x16, 0xF0, 0x26, 0x00};
    // ACK, then D5 17 00.
    const std::vector<std::uint8_t> asleep{0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00,
                                           0xFF, 0x03, 0xFD, 0xD5, 0x17, 0x00, 0x14, 0x00};
    ASSERT_EQ(pty.exchange(powerDown, asleep.size(), std::chrono::seconds(5)), asleep);
    EXPECT_TRUE(pty.exchange(kGetFirmwareVersion, 1, std::chrono::milliseconds(300)).empty());
    EXPECT_EQ(pty.exchange(kGetFirmwareVersion, kFirmwareAnswer.size(), std::chrono::seconds(5)),
              kFirmwareAnswer);

    ASSERT_EQ(pty.exchange(powerDown, asleep.size(), std::chrono::seconds(5)), asleep);
    std::vector<std::uint8_t> woken{0x55, 0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    woken.insert(woken.end(), kGetFirmwareVersion.begin(), kGetFirmwareVersion.end());
    EXPECT_EQ(pty.exchange(woken, kFirmwareAnswer.size(), std::chrono::seconds(5)),
              kFirmwareAnswer);
}

TEST_F(PeerTest, logsEveryFrameInAndOutOneALineWithItsTime)
{
    const auto emulator = startEmulator({"--log", path("frames.log")});
    run(*emulator, {"nfc-list"});
    emulator->stop();

    std::ifstream log(path("frames.log"));
    const std::regex line("([0-9]+\\.[0-9]{6}) (in|out)( [0-9a-f]{2})+");
    std::string text;
    std::vector<std::string> directions;
    double previous = 0;
    while (std::getline(log, text)) {
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(text, parts, line)) << text;
        const double seconds = std::stod(parts[1]);
        EXPECT_GE(seconds, previous) << text;
        previous = seconds;
        directions.push_back(parts[2]);
        if (directions.size() == 1) {
            EXPECT_EQ(text.substr(text.find(" in")), " in 00 ff 03 fd d4 14 01 17")
                << "SAMConfiguration first";
        }
    }
    // Every command is answered by an ACK and a response.
    const auto in = std::count(directions.begin(), directions.end(), "in");
    EXPECT_GT(in, 10);
    EXPECT_EQ(std::count(directions.begin(), directions.end(), "out"), 2 * in);
}

TEST_F(PeerTest, refusesABadCommandLineWithExitCodeTwo)
{
    const std::string binary = EmulatorProcess::defaultBinary();
    const ToolRun badUid = testing::runTool({binary, "--uid", "xyz"}, {}, kToolTimeout);
    EXPECT_EQ(badUid.exitCode, 2);
    EXPECT_NE(badUid.err.find("--uid xyz"), std::string::npos) << badUid.err;
    writeFile(path("short.mfd"), std::vector<std::uint8_t>(100));
    const ToolRun badDump =
        testing::runTool({binary, "--dump", path("short.mfd")}, {}, kToolTimeout);
    EXPECT_EQ(badDump.exitCode, 2);
    EXPECT_NE(badDump.err.find("holds 100 bytes"), std::string::npos) << badDump.err;
    const ToolRun help = testing::runTool({binary, "--help"}, {}, kToolTimeout);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--remove-after N"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--no-radio-time"), std::string::npos) << help.out;
}

} // namespace
} // namespace ostrel::peer
