#include "sim/SimulatorSettings.h"

#include "TempFile.h"
#include "sim/MifareClassicCard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelqor::sim {
namespace {

using zelqor::fixtures::TempFile;

class SimulatorSettingsFrom : public ::testing::Test
{
protected:
    SimulatorSettings settings() const
    {
        return SimulatorSettings::fromEnvironment(
            [this](const std::string& name) -> std::optional<std::string> {
                const auto found = variables_.find(name);
                return found == variables_.end() ? std::nullopt : std::optional(found->second);
            });
    }

    // A dump whose every byte tells where it sits, with consistent delivery-state trailers.
    static std::vector<std::uint8_t> patternedDump()
    {
        std::vector<std::uint8_t> bytes(kDumpSize);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = std::uint8_t(i * 7);
        }
        const CardMemory delivery = MifareClassicCard::deliveryState();
        for (std::size_t sector = 0; sector < kSectorCount; ++sector) {
            const Block& trailer = delivery[trailerOf(sector)];
            std::copy(trailer.begin(), trailer.end(), bytes.begin() + long(trailerOf(sector) * 16));
        }
        return bytes;
    }

    static std::vector<std::uint8_t> bytesOf(const CardMemory& memory)
    {
        std::vector<std::uint8_t> bytes;
        for (const Block& block : memory) {
            bytes.insert(bytes.end(), block.begin(), block.end());
        }
        return bytes;
    }

    std::map<std::string, std::string> variables_;
    TempFile dump_{"settings.mfd"};
};

TEST_F(SimulatorSettingsFrom, NothingSetGivesTheDeliveryCardWithTheDefaultUid)
{
    const SimulatorSettings loaded = settings();
    ASSERT_TRUE(loaded.valid()) << loaded.error();
    EXPECT_EQ(loaded.memory(), MifareClassicCard::deliveryState());
    EXPECT_EQ(loaded.memory()[0][0], 0x0A);
    EXPECT_EQ(loaded.memory()[0][3], 0x3D);
}

TEST_F(SimulatorSettingsFrom, UidTakesEightHexDigitsOfEitherCase)
{
    variables_[kUidVariable] = "deadBEEF";
    const SimulatorSettings loaded = settings();
    ASSERT_TRUE(loaded.valid()) << loaded.error();
    EXPECT_EQ(loaded.memory(), MifareClassicCard::deliveryState({0xDE, 0xAD, 0xBE, 0xEF}));
}

TEST_F(SimulatorSettingsFrom, MalformedUidIsNamedInTheError)
{
    for (const char* text :
         {"0A1B2C", "0A1B2C3D4E", "0A1B2C3G", " 0A1B2C3", "0x0A1B2C", "0A1B2C3D "}) {
        SCOPED_TRACE(text);
        variables_[kUidVariable] = text;
        const SimulatorSettings loaded = settings();
        EXPECT_FALSE(loaded.valid());
        EXPECT_NE(loaded.error().find(std::string("ZELQOR_SIM_UID=") + text), std::string::npos)
            << loaded.error();
    }
}

TEST_F(SimulatorSettingsFrom, DumpGivesTheWholeCard)
{
    ASSERT_NO_FATAL_FAILURE(dump_.write(patternedDump()));
    variables_[kDumpVariable] = dump_.path();
    const SimulatorSettings loaded = settings();
    ASSERT_TRUE(loaded.valid()) << loaded.error();
    EXPECT_EQ(bytesOf(loaded.memory()), patternedDump());
}

TEST_F(SimulatorSettingsFrom, UidReplacesOnlyUidAndBccOfTheDump)
{
    ASSERT_NO_FATAL_FAILURE(dump_.write(patternedDump()));
    variables_[kDumpVariable] = dump_.path();
    variables_[kUidVariable] = "CAFEBABE";
    const SimulatorSettings loaded = settings();
    ASSERT_TRUE(loaded.valid()) << loaded.error();
    std::vector<std::uint8_t> expected = patternedDump();
    const std::uint8_t uidAndBcc[] = {0xCA, 0xFE, 0xBA, 0xBE, 0xCA ^ 0xFE ^ 0xBA ^ 0xBE};
    std::copy(std::begin(uidAndBcc), std::end(uidAndBcc), expected.begin());
    EXPECT_EQ(bytesOf(loaded.memory()), expected);
}

TEST_F(SimulatorSettingsFrom, UnusableDumpIsNamedInTheError)
{
    const struct
    {
        const char* what;
        std::optional<std::size_t> size; // nullopt: no file at all
        const char* problem;
    } cases[] = {
        {"missing", std::nullopt, "No such file"},
        {"empty", 0, "holds 0 bytes"},
        {"one byte short", 1023, "holds 1023 bytes"},
        {"one byte long", 1025, "more than 1024"},
    };
    for (const auto& dumpCase : cases) {
        SCOPED_TRACE(dumpCase.what);
        TempFile file(std::string(dumpCase.what) + ".mfd");
        if (dumpCase.size) {
            ASSERT_NO_FATAL_FAILURE(file.write(std::vector<std::uint8_t>(*dumpCase.size)));
        }
        variables_[kDumpVariable] = file.path();
        const SimulatorSettings loaded = settings();
        EXPECT_FALSE(loaded.valid());
        EXPECT_NE(loaded.error().find("ZELQOR_SIM_DUMP=" + file.path()), std::string::npos)
            << loaded.error();
        EXPECT_NE(loaded.error().find(dumpCase.problem), std::string::npos) << loaded.error();
    }
}

TEST_F(SimulatorSettingsFrom, DirectoryIsNoDump)
{
    variables_[kDumpVariable] = std::filesystem::temp_directory_path().string();
    const SimulatorSettings loaded = settings();
    EXPECT_FALSE(loaded.valid());
    EXPECT_NE(loaded.error().find("ZELQOR_SIM_DUMP="), std::string::npos) << loaded.error();
}

// Should a read of the FIFO wait for a writer, one comes after a while, so that the test fails
// instead of hanging.
class FifoWriterLater
{
public:
    explicit FifoWriterLater(std::string path)
        : thread_([this, path = std::move(path)] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::seconds(10), [this] { return finished_; })) {
                  const int descriptor = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
                  if (descriptor >= 0) {
                      ::close(descriptor);
                  }
              }
          })
    {}
    ~FifoWriterLater()
    {
        {
            const std::scoped_lock lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }
    FifoWriterLater(const FifoWriterLater&) = delete;
    FifoWriterLater& operator=(const FifoWriterLater&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// Only a regular file is read: a FIFO would hold the caller in open() until a writer comes,
// a terminal until a line is typed, a device like /dev/zero gives bytes for ever.
TEST_F(SimulatorSettingsFrom, WhatIsNoRegularFileIsRefusedAtOnce)
{
    TempFile fifo("settings.fifo");
    ASSERT_EQ(::mkfifo(fifo.path().c_str(), 0600), 0) << fifo.path();
    const FifoWriterLater unblocker(fifo.path());
    const struct
    {
        const char* what;
        std::string path;
        const char* problem;
    } cases[] = {
        {"FIFO", fifo.path(), "is a FIFO"},
        {"directory", std::filesystem::temp_directory_path().string(), "is a directory"},
        {"character device", "/dev/null", "is a device"},
        {"endless device", "/dev/zero", "is a device"},
    };
    for (const auto& dumpCase : cases) {
        SCOPED_TRACE(dumpCase.what);
        variables_[kDumpVariable] = dumpCase.path;
        const auto start = std::chrono::steady_clock::now();
        const SimulatorSettings loaded = settings();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_FALSE(loaded.valid());
        EXPECT_NE(loaded.error().find("ZELQOR_SIM_DUMP=" + dumpCase.path + ": " + dumpCase.problem),
                  std::string::npos)
            << loaded.error();
    }
}

} // namespace
} // namespace zelqor::sim
