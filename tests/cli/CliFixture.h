// Runs the ostrel-card program with files of its own in a folder of its own, on the simulated
// reader or an emulated PN532.
#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/EmulatorProcess.h"

#include "jobs/CardImage.h"
#include "jobs/FileFormats.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ostrel::cli {

using jobs::CardImage;
using testing::Environment;
using testing::ToolRun;

// Far beyond any job's own time-outs, far below ctest's.
inline constexpr std::chrono::seconds kRunTimeout{60};

// A card every one of whose keys is well known: factory sectors, a MAD sector, a data pattern.
inline CardImage openCard()
{
    CardImage image;
    // Gives every block a distinct pattern of block * 5 + i, cut to eight bits. For example, block
    // 3 starts 0x0F, 0x10, and so on.
    for (std::size_t block = 0; block < mifare::kBlockCount; ++block) {
        jobs::Block data{};
        for (std::size_t i = 0; i < mifare::kBlockSize; ++i) {
            data[i] = std::uint8_t(block * 5 + i);
        }
        image.setBlock(block, data);
        // The trailer's keys and access bits overwrite the pattern in those positions, so every
        // sector except those changed below opens with the all-0xFF keys.
        if (mifare::isTrailer(block)) {
            image.setKey(mifare::sectorOf(block), jobs::KeyType::A,
                         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
            image.setAccessField(mifare::sectorOf(block), {0xFF, 0x07, 0x80, 0x69});
            image.setKey(mifare::sectorOf(block), jobs::KeyType::B,
                         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        }
    }
    // Block 0 holds the UID 0A 1B 2C 3D followed by its BCC. The XOR of those four bytes is 0x00,
    // so a manufacturer-block check accepts it.
    image.setBlock(0, {0x0A, 0x1B, 0x2C, 0x3D, 0x0A ^ 0x1B ^ 0x2C ^ 0x3D, 0x08, 0x04, 0x00, 0x5A,
                       0x45, 0x4C, 0x51, 0x4F, 0x52, 0x31, 0x4B});
    // Sector 1 alone gets keys and access bits that differ from the other sectors.
    image.setKey(1, jobs::KeyType::A, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5});
    image.setAccessField(1, {0x7F, 0x07, 0x88, 0x69});
    image.setKey(1, jobs::KeyType::B, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5});
    return image;
}

// The open card with one sector whose keys are in no list: a read of it knows 960 bytes.
CardImage cardWithSecretSector()
{
    CardImage image = openCard();
    image.setKey(4, jobs::KeyType::A, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
    image.setKey(4, jobs::KeyType::B, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
    // Sector 4 gets the same access bits as sector 1, but with keys that no other sector uses.
    image.setAccessField(4, {0x7F, 0x07, 0x88, 0x69});
    return image;
}

class CliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder name combines the process id and the test name, so tests running in parallel
        // never share files.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_directory = std::filesystem::temp_directory_path() /
                      ("ostrel-cli-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::create_directories(m_directory);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(m_directory, ignored);
    }

    std::string path(const std::string& name) const { return (m_directory / name).string(); }

    // Returns the full path, so callers can pass it straight to the program's arguments.
    std::string save(const std::string& name, const CardImage& image)
    {
        jobs::saveImage(path(name), image);
        return path(name);
    }
    std::string write(const std::string& name, const std::string& content)
    {
        jobs::writeWholeFile(path(name), content);
        return path(name);
    }

    // The program with `arguments`, on the simulator started from `card` when given.
    ToolRun onSimulator(std::vector<std::string> arguments, const std::string& card = {})
    {
        Environment environment;
        if (!card.empty()) {
            // The simulator loads its card from the file named here. Without a card, nothing is
            // set and the simulator's own default applies.
            environment.push_back({"ZELQOR_SIM_DUMP", card});
        }
        // Puts the program path and the reader choice in front, leaving the caller's arguments in
        // their own order.
        arguments.insert(arguments.begin(), {OSTREL_CARD_PATH, "--reader", "simulator"});
        return run(std::move(arguments), environment);
    }
    ToolRun onEmulator(const testing::EmulatorProcess& emulator, std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {OSTREL_CARD_PATH, "--reader", emulator.devicePath()});
        return run(std::move(arguments), {});
    }
    ToolRun offline(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), OSTREL_CARD_PATH);
        return run(std::move(arguments), {});
    }
    ToolRun run(std::vector<std::string> arguments, const Environment& environment)
    {
        // Every run is bounded by kRunTimeout. A run that times out is still returned but also
        // fails the test, with its output shown.
        ToolRun result = testing::runTool(std::move(arguments), environment, kRunTimeout);
        EXPECT_FALSE(result.timedOut) << result.out << result.err;
        return result;
    }

    std::filesystem::path m_directory;
};

// The program in the background with its output read line by line.
class RunningProgram
{
public:
    explicit RunningProgram(std::vector<std::string> arguments, const Environment& environment = {})
    {
        std::array<int, 2> out{};
        // If the pipe cannot be made, the object keeps m_pid at -1 and m_out at -1, so the
        // destructor kills nothing.
        if (::pipe2(out.data(), O_CLOEXEC) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            // In the child, the pipe's write end is handed to execChild; the -1 arguments pass no
            // descriptor for the other two slots.
            testing::detail::execChild(std::move(arguments), environment, -1, out[1], -1);
        }
        ::close(out[1]);
        // The write end was closed in the parent, so a read returns end of file once the child has
        // exited.
        m_out = out[0];
    }
    ~RunningProgram()
    {
        // Kills and reaps only a child that interrupt() has not already waited for.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_out);
    }
    // The next line, or empty after `timeout`.
    std::string line(std::chrono::milliseconds timeout)
    {
        // A single deadline covers all the reads, so several partial chunks cannot stretch the
        // wait beyond the timeout.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_buffer.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd waiting{m_out, POLLIN, 0};
            // Time already used up, a poll timeout and a poll error all give the empty result.
            if (left.count() <= 0 || ::poll(&waiting, 1, int(left.count())) <= 0) {
                return {};
            }
            char chunk[256];
            const ssize_t count = ::read(m_out, chunk, sizeof chunk);
            // At end of file or on a read error, any partial line stays in m_buffer unreturned.
            if (count <= 0) {
                return {};
            }
            m_buffer.append(chunk, std::size_t(count));
        }
        const std::size_t end = m_buffer.find('\n');
        std::string first = m_buffer.substr(0, end);
        // Removes the line together with its newline. Bytes after it stay for the next call.
        m_buffer.erase(0, end + 1);
        return first;
    }
    // Sends SIGINT and waits for the child to exit. It then clears m_pid so the destructor sends
    // no SIGKILL, and returns the exit code decoded from the wait status.
    int interrupt()
    {
        ::kill(m_pid, SIGINT);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return testing::detail::exitCodeOf(status);
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffer;
};

inline std::string shown(const ToolRun& run)
{
    // Bundles the exit code with both output streams, for use as an assertion message.
    return "exit " + std::to_string(run.exitCode) + "\nstdout:\n" + run.out + "\nstderr:\n" +
           run.err;
}

} // namespace ostrel::cli
