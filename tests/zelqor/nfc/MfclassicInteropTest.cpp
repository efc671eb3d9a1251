// Our library and libnfc's own MIFARE Classic tool on the same emulated card: each reads what
// the other wrote.
#include "FrameLog.h"
#include "reader/zelqor.h"
#include "tests/support/EmulatorProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Block = std::array<std::uint8_t, 16>;
using Dump = std::vector<std::uint8_t>;

constexpr std::uint8_t kFactoryKey[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

Block blockOf(const Dump& dump, int address)
{
    Block block{};
    std::copy_n(dump.begin() + address * 16, 16, block.begin());
    return block;
}

class MfclassicInterop : public testing::Test
{
protected:
    void SetUp() override
    {
        if (std::string(OSTREL_NFC_MFCLASSIC).empty()) {
            GTEST_SKIP() << "nfc-mfclassic (libnfc-examples) is not installed";
        }
        m_emulator = std::make_unique<ostrel::testing::EmulatorProcess>();
        ASSERT_TRUE(m_emulator->started()) << "pn532-emulator did not start";
        ::setenv("ZELQOR_COM1", m_emulator->connstring().c_str(), 1);
    }

    void TearDown() override { rc_exit(); }

    // Runs nfc-mfclassic on the emulator; our library must not hold the line meanwhile.
    int mfclassic(const std::string& action, const std::string& dump) const
    {
        const ostrel::testing::ToolRun run =
            ostrel::testing::runTool({OSTREL_NFC_MFCLASSIC, action, "a", "u", dump},
                                     m_emulator->libnfcEnvironment(), std::chrono::seconds(20));
        EXPECT_FALSE(run.timedOut) << run.err;
        return run.exitCode;
    }

    static Block readThroughLibrary(int address)
    {
        Block block{};
        std::uint32_t serial = 0;
        EXPECT_EQ(rc_card(0, &serial), ZELQOR_OK);
        EXPECT_EQ(rc_load_key(2, std::uint8_t(address / 4), kFactoryKey), ZELQOR_OK);
        EXPECT_EQ(rc_read(std::uint8_t(address), block.data()), ZELQOR_OK) << "block " << address;
        return block;
    }

    std::unique_ptr<ostrel::testing::EmulatorProcess> m_emulator;
};

TEST_F(MfclassicInterop, ADumpWrittenByNfcMfclassicReadsBackThroughTheLibrary)
{
    Dump dump(1024);
    // Block 0 as the card has it; data blocks a pattern; trailers in delivery state.
    const std::uint8_t manufacturer[16] = {
        0x0A, 0x1B, 0x2C, 0x3D, 0x0A ^ 0x1B ^ 0x2C ^ 0x3D, 0x08, 0x04, 0x00, 'Z', 'E', 'L', 'Q',
        'O',  'R',  '1',  'K'};
    std::copy(std::begin(manufacturer), std::end(manufacturer), dump.begin());
    for (int address = 1; address < 64; ++address) {
        for (int i = 0; i < 16; ++i) {
            dump[std::size_t(address * 16 + i)] =
                address % 4 == 3
                    ? (i < 6 || i > 9 ? 0xFF : std::array{0xFF, 0x07, 0x80, 0x69}[i - 6])
                    : std::uint8_t(address * 7 + i);
        }
    }
    const std::string written =
        testing::TempDir() + "ostrel-written-" + std::to_string(::getpid()) + ".mfd";
    const std::string read =
        testing::TempDir() + "ostrel-read-" + std::to_string(::getpid()) + ".mfd";
    std::ofstream(written, std::ios::binary)
        .write(reinterpret_cast<const char*>(dump.data()), 1024);
    ASSERT_EQ(mfclassic("w", written), 0);
    ASSERT_EQ(mfclassic("r", read), 0);
    std::ifstream readFile(read, std::ios::binary);
    const Dump readBack((std::istreambuf_iterator<char>(readFile)),
                        std::istreambuf_iterator<char>());
    ASSERT_EQ(readBack.size(), 1024U);

    ASSERT_EQ(rc_init(1, 115200), ZELQOR_OK);
    for (int address = 0; address < 64; ++address) {
        SCOPED_TRACE(address);
        const Block ours = readThroughLibrary(address);
        if (address % 4 == 3) {
            // The tool shows the key it used as Key A; a read shows zeros there. Both show the
            // access bytes.
            EXPECT_EQ(std::vector(ours.begin() + 6, ours.begin() + 10),
                      std::vector(readBack.begin() + address * 16 + 6,
                                  readBack.begin() + address * 16 + 10));
            continue;
        }
        EXPECT_EQ(ours, blockOf(readBack, address)) << "both readers agree";
        // nfc-mfclassic 1.8.0 writes only the first data block of each sector, though it reports
        // "60 of 64 blocks written"; that block, and block 0, must hold the dump.
        if (address % 4 == 0) {
            EXPECT_EQ(ours, blockOf(dump, address));
        }
    }
}

TEST_F(MfclassicInterop, ASectorWrittenByTheLibraryReadsBackThroughNfcMfclassic)
{
    ASSERT_EQ(rc_init(1, 115200), ZELQOR_OK);
    std::uint32_t serial = 0;
    ASSERT_EQ(rc_card(0, &serial), ZELQOR_OK);
    ASSERT_EQ(rc_load_key(2, 3, kFactoryKey), ZELQOR_OK);
    std::vector<Block> written;
    for (int block = 0; block < 3; ++block) {
        Block data{};
        for (int i = 0; i < 16; ++i) {
            data[std::size_t(i)] = std::uint8_t(0xC0 + block * 16 + i);
        }
        ASSERT_EQ(rc_write(std::uint8_t(12 + block), data.data()), ZELQOR_OK);
        written.push_back(data);
    }
    rc_exit();

    const std::string read =
        testing::TempDir() + "ostrel-sector-" + std::to_string(::getpid()) + ".mfd";
    ASSERT_EQ(mfclassic("r", read), 0);
    std::ifstream readFile(read, std::ios::binary);
    const Dump dump((std::istreambuf_iterator<char>(readFile)), std::istreambuf_iterator<char>());
    ASSERT_EQ(dump.size(), 1024U);
    for (int block = 0; block < 3; ++block) {
        EXPECT_EQ(blockOf(dump, 12 + block), written[std::size_t(block)]) << "block " << 12 + block;
    }
}

} // namespace
