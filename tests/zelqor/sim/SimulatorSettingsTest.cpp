/*
 * Checks SimulatorSettings::fromEnvironment, which builds the simulated card from the UID, magic
 * and dump variables that a lookup reads from the fixture's map, and reports each bad value in
 * error() with the variable and its text. The tests cover the default card, 4- and 7-byte UIDs,
 * the magic kinds, dumps with and without a UID laid over them, and dumps of the wrong size or of
 * a kind other than a regular file. Dumps are TempFiles, and FifoWriterLater keeps the FIFO case
 * from hanging.
 */
#include "zelqor/sim/SimulatorSettings.h"

#include "simcard/MifareClassicCard.h"
#include "tests/support/TempFile.h"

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

using namespace mifare;
using simcard::MifareClassicCard;
using zelqor::fixtures::TempFile;

class SimulatorSettingsFrom : public ::testing::Test
{
protected:
    // Each call reads m_variables afresh, so a test tries another value by changing the map and
    // calling again.
    SimulatorSettings settings() const
    {
        return SimulatorSettings::fromEnvironment(
            [this](const std::string& name) -> std::optional<std::string> {
                const auto found = m_variables.find(name);
                return found == m_variables.end() ? std::nullopt : std::optional(found->second);
            });
    }

    // A dump whose every byte tells where it sits, with consistent delivery-state trailers.
    static std::vector<std::uint8_t> patternedDump()
    {
        // Byte i holds i*7 modulo 256. For example, byte 40 is 280 - 256 = 24, so most blocks
        // differ from one another.
        std::vector<std::uint8_t> bytes(kMemorySize);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = std::uint8_t(i * 7);
        }
        const CardMemory delivery = MifareClassicCard::deliveryState();
        for (std::size_t sector = 0; sector < kSectorCount; ++sector) {
            // Every sector trailer is then replaced by the delivery-state trailer, so only the
            // data blocks carry the pattern.
            const Block& trailer = delivery[trailerOf(sector)];
            // trailerOf(sector) * 16 is the trailer block's byte offset in the flat dump.
            std::copy(trailer.begin(), trailer.end(), bytes.begin() + long(trailerOf(sector) * 16));
        }
        return bytes;
    }

    // Joins the blocks in order, so a loaded card compares byte for byte with a dump file.
    static std::vector<std::uint8_t> bytesOf(const CardMemory& memory)
    {
        std::vector<std::uint8_t> bytes;
        for (const Block& block : memory) {
            bytes.insert(bytes.end(), block.begin(), block.end());
        }
        return bytes;
    }

    std::map<std::string, std::string> m_variables;
    TempFile m_dump{"settings.mfd"};
};

TEST_F(SimulatorSettingsFrom, NothingSetGivesTheDeliveryCardWithTheDefaultUid)
{
    const SimulatorSettings loaded = settings();
    ASSERT_TRUE(loaded.valid()) << loaded.error();
    EXPECT_EQ(loaded.memory(), MifareClassicCard::deliveryState());
    // With nothing set, block 0 begins with the default UID, 0x0A at byte 0 through 0x3D at byte
    // 3.
    EXPECT_EQ(loaded.memory()[0][0], 0x0A);
    EXPECT_EQ(loaded.memory()[0][3], 0x3D);
}

TEST_F(SimulatorSettingsFrom, UidTakesEightOrFourteenHexDigitsOfEitherCase)
{
    // Mixed case is accepted. Eight digits give a 4-byte UID and fourteen a 7-byte one, and memory
    // is the delivery state for that UID.
    m_variables[kUidVariable] = "deadBEEF";
    SimulatorSettings loaded = settings();
    ASSERT_TRUE(loaded.valid()) << loaded.error();
    EXPECT_EQ(loaded.memory(),
              MifareClassicCard::deliveryState(*CardUid::of(Uid{0xDE, 0xAD, 0xBE, 0xEF})));
    EXPECT_EQ(loaded.uidSize(), 4U);

    m_variables[kUidVariable] = "04a1B2c3D4e5F6";
    loaded = settings();
    ASSERT_TRUE(loaded.valid()) << loaded.error();
    const std::array<std::uint8_t, 7> uid{0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
    EXPECT_EQ(loaded.memory(), MifareClassicCard::deliveryState(*CardUid::of(uid)));
    EXPECT_EQ(loaded.uidSize(), 7U);
}

TEST_F(SimulatorSettingsFrom, MalformedUidIsNamedInTheError)
{
    // Refused here: 6 and 10 digits, a non-hex 'G', a leading or trailing space, a 0x prefix, 13
    // and 16 digits, and a 4-byte UID beginning with 0x88. Each error must contain
    // "ZELQOR_SIM_UID=" followed by the exact text.
    for (const char* text : {"0A1B2C", "0A1B2C3D4E", "0A1B2C3G", " 0A1B2C3", "0x0A1B2C",
                             "0A1B2C3D ", "04A1B2C3D4E5F", "04A1B2C3D4E5F6A7", "04A1B2C3D4E5FG",
                             "880A1B2C"}) { // a 4-byte UID never starts with the cascade tag
        SCOPED_TRACE(text);
        m_variables[kUidVariable] = text;
        const SimulatorSettings loaded = settings();
        EXPECT_FALSE(loaded.valid());
        EXPECT_NE(loaded.error().find(std::string("ZELQOR_SIM_UID=") + text), std::string::npos)
            << loaded.error();
    }
}

TEST_F(SimulatorSettingsFrom, MagicNamesTheKindOfCard)
{
    EXPECT_EQ(settings().magic(), simcard::MagicKind::Genuine);
    // Magic names are matched without regard to case: "Gen1A" gives Gen1a.
    m_variables[kMagicVariable] = "Gen1A";
    EXPECT_EQ(settings().magic(), simcard::MagicKind::Gen1a);
    // An FUID without a UID or dump has its factory UID, so its one write is still there.
    m_variables[kMagicVariable] = "fuid";
    SimulatorSettings loaded = settings();
    ASSERT_TRUE(loaded.valid()) << loaded.error();
    EXPECT_EQ(loaded.magic(), simcard::MagicKind::Fuid);
    EXPECT_EQ(loaded.memory(), MifareClassicCard::deliveryState(*CardUid::of(mifare::kUnfusedUid)));
    m_variables[kUidVariable] = "DEADBEEF";
    // Once a UID is set, the fuid card's block 0 takes it in place of kUnfusedUid.
    EXPECT_EQ(settings().memory()[0][0], 0xDE);

    m_variables[kMagicVariable] = "gen3";
    loaded = settings();
    EXPECT_FALSE(loaded.valid());
    EXPECT_NE(loaded.error().find("ZELQOR_SIM_MAGIC=gen3"), std::string::npos) << loaded.error();
}

TEST_F(SimulatorSettingsFrom, DumpGivesTheWholeCard)
{
    ASSERT_NO_FATAL_FAILURE(m_dump.write(patternedDump()));
    m_variables[kDumpVariable] = m_dump.path();
    const SimulatorSettings loaded = settings();
    ASSERT_TRUE(loaded.valid()) << loaded.error();
    EXPECT_EQ(bytesOf(loaded.memory()), patternedDump());
}

TEST_F(SimulatorSettingsFrom, UidReplacesOnlyUidAndBccOfTheDump)
{
    ASSERT_NO_FATAL_FAILURE(m_dump.write(patternedDump()));
    m_variables[kDumpVariable] = m_dump.path();
    m_variables[kUidVariable] = "CAFEBABE";
    const SimulatorSettings loaded = settings();
    ASSERT_TRUE(loaded.valid()) << loaded.error();
    std::vector<std::uint8_t> expected = patternedDump();
    // Only bytes 0..3 and the BCC in byte 4 change. For CAFEBABE the BCC is 0xCA^0xFE = 0x34, then
    // ^0xBA = 0x8E, then ^0xBE = 0x30.
    const std::uint8_t uidAndBcc[] = {0xCA, 0xFE, 0xBA, 0xBE, 0xCA ^ 0xFE ^ 0xBA ^ 0xBE};
    std::copy(std::begin(uidAndBcc), std::end(uidAndBcc), expected.begin());
    EXPECT_EQ(bytesOf(loaded.memory()), expected);
}

// A dump's block 0 says how long its UID is: a 4-byte card's has the BCC in byte 4.
TEST_F(SimulatorSettingsFrom, SevenByteUidsInTheDumpAndInTheSetting)
{
    std::vector<std::uint8_t> dump = patternedDump();
    // The pattern's first bytes are 0, 7, 14, 21 and 28, and 0^7^14^21 = 28, so byte 4 already
    // holds a valid BCC and the dump reads as a 4-byte card.
    ASSERT_EQ(dump[4], dump[0] ^ dump[1] ^ dump[2] ^ dump[3]) << "the pattern has a BCC";
    ASSERT_NO_FATAL_FAILURE(m_dump.write(dump));
    m_variables[kDumpVariable] = m_dump.path();
    EXPECT_EQ(settings().uidSize(), 4U);

    // Inverting byte 4 breaks the BCC, so the same dump is taken as a 7-byte card's, unchanged.
    dump[4] ^= 0xFF;
    ASSERT_NO_FATAL_FAILURE(m_dump.write(dump));
    SimulatorSettings loaded = settings();
    ASSERT_TRUE(loaded.valid()) << loaded.error();
    EXPECT_EQ(loaded.uidSize(), 7U) << "no BCC: a 7-byte card's block 0";
    EXPECT_EQ(bytesOf(loaded.memory()), dump);

    m_variables[kUidVariable] = "04A1B2C3D4E5F6";
    loaded = settings();
    ASSERT_TRUE(loaded.valid()) << loaded.error();
    EXPECT_EQ(loaded.uidSize(), 7U);
    std::vector<std::uint8_t> expected = dump;
    const std::uint8_t uid[] = {0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
    std::copy(std::begin(uid), std::end(uid), expected.begin());
    EXPECT_EQ(bytesOf(loaded.memory()), expected) << "the UID replaces bytes 0..6, no BCC";

    m_variables[kUidVariable] = "CAFEBABE";
    loaded = settings();
    // A 4-byte UID over a 7-byte dump gives uidSize 4.
    EXPECT_EQ(loaded.uidSize(), 4U) << "the setting's length wins over the dump's";
}

TEST_F(SimulatorSettingsFrom, UnusableDumpIsNamedInTheError)
{
    // One byte either side of 1024 is refused, as are an empty file and no file at all. Each error
    // names the variable with the path, and also the problem.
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
        // The missing case writes nothing, so the path names no file.
        if (dumpCase.size) {
            ASSERT_NO_FATAL_FAILURE(file.write(std::vector<std::uint8_t>(*dumpCase.size)));
        }
        m_variables[kDumpVariable] = file.path();
        const SimulatorSettings loaded = settings();
        EXPECT_FALSE(loaded.valid());
        EXPECT_NE(loaded.error().find("ZELQOR_SIM_DUMP=" + file.path()), std::string::npos)
            << loaded.error();
        EXPECT_NE(loaded.error().find(dumpCase.problem), std::string::npos) << loaded.error();
    }
}

TEST_F(SimulatorSettingsFrom, DirectoryIsNoDump)
{
    m_variables[kDumpVariable] = std::filesystem::temp_directory_path().string();
    const SimulatorSettings loaded = settings();
    EXPECT_FALSE(loaded.valid());
    EXPECT_NE(loaded.error().find("ZELQOR_SIM_DUMP="), std::string::npos) << loaded.error();
}

// Should a read of the FIFO wait for a writer, one comes after a while, so that the test fails
// instead of hanging.
class FifoWriterLater
{
public:
    // The thread waits up to 10 seconds for the destructor's signal. Only on timeout does it open
    // the FIFO read-write and non-blocking, which counts as a writer and releases an open() for
    // reading held on it; it then closes the FIFO at once.
    explicit FifoWriterLater(std::string path)
        : m_thread([this, path = std::move(path)] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::seconds(10), [this] { return m_finished; })) {
                  const int descriptor = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
                  if (descriptor >= 0) {
                      ::close(descriptor);
                  }
              }
          })
    {}
    // m_finished is set under the lock before the notify, so the waiting thread's predicate sees
    // it and it ends without opening the FIFO. The join ensures the thread has ended before the
    // FIFO's TempFile, declared earlier in the test, goes away.
    ~FifoWriterLater()
    {
        {
            const std::scoped_lock lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    FifoWriterLater(const FifoWriterLater&) = delete;
    FifoWriterLater& operator=(const FifoWriterLater&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    // Declared last, so the thread starts only after the mutex, the condition variable and the
    // flag it uses are constructed.
    std::thread m_thread;
};

// Only a regular file is read: a FIFO would hold the caller in open() until a writer comes,
// a terminal until a line is typed, a device like /dev/zero gives bytes for ever.
TEST_F(SimulatorSettingsFrom, WhatIsNoRegularFileIsRefusedAtOnce)
{
    TempFile fifo("settings.fifo");
    ASSERT_EQ(::mkfifo(fifo.path().c_str(), 0600), 0) << fifo.path();
    // Declared after fifo, so it is destroyed first and its thread never opens a path already
    // removed.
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
        m_variables[kDumpVariable] = dumpCase.path;
        const auto start = std::chrono::steady_clock::now();
        const SimulatorSettings loaded = settings();
        // Two seconds is well under the writer's ten, so a settings call that blocked fails here
        // rather than passing once the writer frees it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_FALSE(loaded.valid());
        // The error must read "ZELQOR_SIM_DUMP=<path>: <problem>", path and problem together.
        EXPECT_NE(loaded.error().find("ZELQOR_SIM_DUMP=" + dumpCase.path + ": " + dumpCase.problem),
                  std::string::npos)
            << loaded.error();
    }
}

} // namespace
} // namespace zelqor::sim
