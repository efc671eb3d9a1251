// ZELQOR_SIM_UID and ZELQOR_SIM_DUMP through the C interface. The library reads them once per
// process, at the first rc_init on the simulator, so every case runs in a forked child of a
// parent that never calls the library; the child reports on stderr what the calls answered.
#include "reader/zelqor.h"
#include "tests/support/TempFile.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using zelqor::fixtures::TempFile;
using Key = std::array<std::uint8_t, 6>;

// The key the delivered card opens with. Every case that loads no good dump authenticates with it,
// including the failing ones, whose blocks are never read.
constexpr Key kFactoryKey{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Key A of every sector in goodDump(), so the cases that load that dump authenticate with it.
constexpr Key kDumpKey{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};

// UID 11 22 33 44, Key A A0..A5 everywhere, block 4 holding 40..4F.
std::vector<std::uint8_t> goodDump()
{
    // 1024 bytes are 64 blocks of 16, with block n at offset n*16; every byte not set below stays
    // zero.
    std::vector<std::uint8_t> dump(1024);
    // Block 0 begins with the UID and then its BCC, the XOR of the four UID bytes: 11^22^33^44 =
    // 44, at index 4.
    const std::uint8_t block0[] = {0x11, 0x22, 0x33, 0x44, 0x44, 0x08, 0x04, 0x00,
                                   0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7};
    std::copy(std::begin(block0), std::end(block0), dump.begin());
    for (std::size_t i = 0; i < 16; ++i) {
        // Block 4 starts at byte 64, so bytes 64..79 hold 40..4F, the pattern the dump cases
        // expect to read back.
        dump[4 * 16 + i] = std::uint8_t(0x40 + i);
    }
    for (std::size_t sector = 0; sector < 16; ++sector) {
        // A sector's trailer is its last block, sector*4+3. For sector 1 that is block 7, at bytes
        // 112..127.
        const std::size_t trailer = (sector * 4 + 3) * 16;
        // Trailer bytes 0..5 hold Key A.
        std::copy(kDumpKey.begin(), kDumpKey.end(), dump.begin() + long(trailer));
        const std::uint8_t access[] = {0xFF, 0x07, 0x80, 0x69};
        // Trailer bytes 6..9 are the access bytes, the same four the delivered card's trailers
        // read back with in the backend suite. Bytes 10..15 then get 0xFF.
        std::copy(std::begin(access), std::end(access), dump.begin() + long(trailer + 6));
        std::fill_n(dump.begin() + long(trailer + 10), 6, 0xFF);
    }
    return dump;
}

// Prints one block of the card as hex after authenticating its sector with the given key; block 0
// is in sector 0 and block 4 in sector 1. The card is requested again before each block, but
// rc_card's status is not checked, so only rc_load_key and rc_read decide what is printed. On
// failure the printed status is rc_load_key's, so a read that fails after a good load prints 0.
void printBlock(std::uint8_t address, const Key& key)
{
    std::array<std::uint8_t, 16> data{};
    std::uint32_t serial = 0;
    rc_card(0, &serial);
    const std::int16_t status = rc_load_key(2, std::uint8_t(address / 4), key.data());
    if (status != ZELQOR_OK || rc_read(address, data.data()) != ZELQOR_OK) {
        std::fprintf(stderr, "block %d unreadable: %d\n", address, status);
        return;
    }
    std::fprintf(stderr, "block %d ", address);
    for (const std::uint8_t byte : data) {
        std::fprintf(stderr, "%02X", byte);
    }
    std::fprintf(stderr, "\n");
}

void printCardInfo()
{
    zelqor_card_info info{};
    // When this fails nothing is printed. The missing uid line then makes the anchored report fail
    // to match.
    if (rc_card_info(&info) != ZELQOR_OK) {
        return;
    }
    std::fprintf(stderr, "uid ");
    // Only uid_size bytes are printed, so a 7-byte UID gives 14 hex digits and a 4-byte one gives
    // 8.
    for (std::size_t i = 0; i < info.uid_size; ++i) {
        std::fprintf(stderr, "%02X", info.uid[i]);
    }
    std::fprintf(stderr, " atqa %02X%02X sak %02X\n", info.atqa[0], info.atqa[1], info.sak);
}

// An empty value unsets the variable instead of setting it to an empty string, so a case's ""
// means the setting is absent.
void setOrUnset(const char* variable, const std::string& value)
{
    if (value.empty()) {
        ::unsetenv(variable);
    } else {
        ::setenv(variable, value.c_str(), 1);
    }
}

// Called only inside EXPECT_EXIT, so it runs in the forked child. It sets the environment, then
// calls rc_init up to twice and prints each status. A successful init prints the card and stops. A
// failing one is tried again, so the report shows that a bad setting fails every init, not only
// the first. Every path ends in exit(0), so a case is judged by its stderr alone.
[[noreturn]] void probe(const std::string& uid, const std::string& dump, const Key& key)
{
    // A call that hangs ends the child, so the case fails instead of holding the suite.
    ::alarm(20);
    ::setenv("ZELQOR_COM1", "simulator", 1);
    // Both are set before the first rc_init, the moment the library reads them.
    setOrUnset("ZELQOR_SIM_UID", uid);
    setOrUnset("ZELQOR_SIM_DUMP", dump);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto start = std::chrono::steady_clock::now();
        const std::int16_t status = rc_init(1, 9600);
        // A blocking open, such as reading the FIFO with no writer, shows up here. The extra line
        // breaks the anchored report, while the alarm only catches a hang past 20 s.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(2)) {
            std::fprintf(stderr, "rc_init blocked for more than 2 s\n");
        }
        std::fprintf(stderr, "rc_init %d\n", status);
        if (status == ZELQOR_OK) {
            std::uint32_t serial = 0;
            const std::int16_t found = rc_card(0, &serial);
            std::fprintf(stderr, "rc_card %d serial %08X\n", found, serial);
            printCardInfo();
            // Blocks 0 and 4 lie in sectors 0 and 1, which the UID and the dump both fill.
            printBlock(0, key);
            printBlock(4, key);
            break;
        }
    }
    std::exit(0);
}

// Which ZELQOR_SIM_DUMP the test builds for a case; None leaves the variable unset.
enum class Dump
{
    None,
    Good,
    Short,
    Missing,
    Fifo,
    Directory,
    Terminal
};

struct SettingsCase
{
    const char* name;
    const char* uid;
    Dump dump;
    Key key;
    // What the child prints on stderr, start to end.
    const char* report;
};

// Each report is a regular expression matched against the child's stderr. Most are anchored at
// both ends. The two UID-only cases have no closing $, so they check the report only up to block
// 0. Failing cases repeat their two lines {2} times, once for each rc_init in probe. With both a
// UID and a dump, the UID replaces bytes 0..4: CA^FE^BA^BE = 30 is the new BCC, while the rest of
// block 0 and all of block 4 still come from the dump.
const SettingsCase kCases[] = {
    {"NothingSetGivesTheDefaultCard", "", Dump::None, kFactoryKey,
     "^rc_init 0\nrc_card 0 serial 0A1B2C3D\nuid 0A1B2C3D atqa 0004 sak 08\nblock 0 "
     "0A1B2C3D000804005A454C514F52314B\n"
     "block 4 00000000000000000000000000000000\n$"},
    {"UidAloneNamesTheCard", "deadBEEF", Dump::None, kFactoryKey,
     "^rc_init 0\nrc_card 0 serial DEADBEEF\nuid DEADBEEF atqa 0004 sak 08\nblock 0 "
     "DEADBEEF220804005A454C514F52314B\n"},
    {"DumpGivesTheCard", "", Dump::Good, kDumpKey,
     "^rc_init 0\nrc_card 0 serial 11223344\nuid 11223344 atqa 0004 sak 08\nblock 0 "
     "1122334444080400E0E1E2E3E4E5E6E7\n"
     "block 4 404142434445464748494A4B4C4D4E4F\n$"},
    {"UidWinsOverTheDumpForUidAndBcc", "CAFEBABE", Dump::Good, kDumpKey,
     "^rc_init 0\nrc_card 0 serial CAFEBABE\nuid CAFEBABE atqa 0004 sak 08\nblock 0 "
     "CAFEBABE30080400E0E1E2E3E4E5E6E7\n"
     "block 4 404142434445464748494A4B4C4D4E4F\n$"},
    {"WrongSizedDumpFailsEveryInit", "", Dump::Short, kFactoryKey,
     "^(zelqor: ZELQOR_SIM_DUMP=[^\n]*short.mfd: holds 1000 bytes[^\n]*1024\nrc_init -11\n){2}$"},
    {"MissingDumpFailsEveryInit", "", Dump::Missing, kFactoryKey,
     "^(zelqor: ZELQOR_SIM_DUMP=[^\n]*missing.mfd: No such file or directory\nrc_init -11\n){2}$"},
    {"FifoFailsEveryInitAtOnce", "", Dump::Fifo, kFactoryKey,
     "^(zelqor: ZELQOR_SIM_DUMP=[^\n]*dump.fifo: is a FIFO, a dump is a regular file\n"
     "rc_init -11\n){2}$"},
    {"DirectoryFailsEveryInit", "", Dump::Directory, kFactoryKey,
     "^(zelqor: ZELQOR_SIM_DUMP=[^\n]*: is a directory, a dump is a regular file\n"
     "rc_init -11\n){2}$"},
    {"TerminalFailsEveryInitAtOnce", "", Dump::Terminal, kFactoryKey,
     "^(zelqor: ZELQOR_SIM_DUMP=/dev/tty: is a device, a dump is a regular file\n"
     "rc_init -11\n){2}$"},
    {"SevenByteUidNamesTheCardByItsNuid", "04183F09321B85", Dump::None, kFactoryKey,
     "^rc_init 0\nrc_card 0 serial 4F505D7D\nuid 04183F09321B85 atqa 0044 sak 08\n"
     "block 0 04183F09321B850844005A454C514F52\n"},
    {"MalformedUidFailsEveryInit", "0A1B2C3", Dump::None, kFactoryKey,
     "^(zelqor: ZELQOR_SIM_UID=0A1B2C3: [^\n]*8 or 14 hex digits[^\n]*\nrc_init -11\n){2}$"},
    {"MalformedUidFailsEvenWithAGoodDump", "0A1B2C3D5", Dump::Good, kDumpKey,
     "^(zelqor: ZELQOR_SIM_UID=0A1B2C3D5: [^\n]*\nrc_init -11\n){2}$"},
};

// Lets gtest print a parameter by its name instead of its bytes.
void PrintTo(const SettingsCase& settingsCase, std::ostream* out)
{
    *out << settingsCase.name;
}

class SimulatorSettings : public testing::TestWithParam<SettingsCase>
{
};

TEST_P(SimulatorSettings, ReadAtTheFirstInit)
{
    const SettingsCase& settingsCase = GetParam();
    // A file object is made for every kind of dump although at most one is used. missing is never
    // written, and its case expects no file at that path.
    TempFile good("good.mfd");
    TempFile tooShort("short.mfd");
    TempFile missing("missing.mfd");
    TempFile fifo("dump.fifo");
    std::string dump;
    switch (settingsCase.dump) {
    case Dump::None:
        break;
    case Dump::Good:
        ASSERT_NO_FATAL_FAILURE(good.write(goodDump()));
        dump = good.path();
        break;
    case Dump::Short:
        ASSERT_NO_FATAL_FAILURE(tooShort.write(std::vector<std::uint8_t>(1000)));
        dump = tooShort.path();
        break;
    case Dump::Missing:
        dump = missing.path();
        break;
    case Dump::Fifo:
        // The FIFO has no writer, so opening it to read would block; the case expects the library
        // to refuse it at once instead.
        ASSERT_EQ(::mkfifo(fifo.path().c_str(), 0600), 0) << fifo.path();
        dump = fifo.path();
        break;
    case Dump::Directory:
        // The temporary directory itself: an existing path that is not a regular file.
        dump = std::filesystem::temp_directory_path().string();
        break;
    case Dump::Terminal:
        dump = "/dev/tty";
        break;
    }
    // The library is first loaded inside the forked child, so its once-per-process reading of the
    // settings starts fresh in each case.
    EXPECT_EXIT(probe(settingsCase.uid, dump, settingsCase.key), testing::ExitedWithCode(0),
                settingsCase.report);
}

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Environment, SimulatorSettings, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
