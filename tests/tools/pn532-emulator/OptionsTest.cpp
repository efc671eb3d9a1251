// The command line as the issue names it, and the card it loads.
#include "tools/pn532-emulator/Options.h"

#include "mifare/ManufacturerBlock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace pn532 {
namespace {

// Builds a real argv from the strings: "pn532-emulator" goes first as argv[0], and argc is taken
// from the vector's size. The strings live in the by-value parameter, so the char pointers stay
// valid until parseOptions returns.
ParsedOptions parse(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "pn532-emulator");
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        // The non-const data() hands back a writable char*. The vector is not grown after the loop
        // starts, so these pointers keep pointing at live strings.
        argv.push_back(argument.data());
    }
    return parseOptions(int(argv.size()), argv.data());
}

TEST(Options, parsesEveryOption)
{
    // Mixes the separate-value form with the "--sak=00" form, and gives the UID in mixed case, so
    // both spellings have to parse.
    const ParsedOptions parsed =
        parse({"--uid",      "deadBEEF",    "--dump", "card.mfd",  "--atqa",     "0044",
               "--sak=00",   "--baud",      "9600",   "--log",     "frames.log", "--device",
               "/dev/ttyS9", "--cut-after", "3",      "--corrupt", "4",          "--remove-after",
               "5",          "--late",      "200",    "--silent"});
    ASSERT_EQ(parsed.error, "");
    const Options& options = parsed.options;
    EXPECT_EQ(options.uid, mifare::CardUid::of(mifare::Uid{0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_EQ(options.dumpPath, "card.mfd");
    EXPECT_EQ(options.atqa, 0x0044);
    EXPECT_EQ(options.identity.sak, 0x00);
    // A SAK of 0x00 is enough to make the identity stop counting as a MIFARE Classic card.
    EXPECT_FALSE(options.identity.isMifareClassic(4));
    EXPECT_EQ(options.baud, 9600u);
    EXPECT_EQ(options.logPath, "frames.log");
    EXPECT_EQ(options.devicePath, "/dev/ttyS9");
    EXPECT_EQ(options.faults.cutAfterFrames, 3u);
    EXPECT_EQ(options.faults.corruptReply, 4u);
    EXPECT_EQ(options.faults.removeAfterCardCommands, 5u);
    EXPECT_EQ(options.faults.late, std::chrono::milliseconds(200));
    EXPECT_TRUE(options.faults.silent);
}

TEST(Options, defaultsToAClassicCardAndNoFaults)
{
    const ParsedOptions parsed = parse({});
    ASSERT_EQ(parsed.error, "");
    // With no options, the ATQA 0x0004 only shows up on the card that loadCard builds, while the
    // default SAK 0x08 is already on the parsed options.
    EXPECT_EQ(loadCard(parsed.options).identity.atqa, 0x0004);
    EXPECT_EQ(parsed.options.identity.sak, 0x08);
    EXPECT_FALSE(parsed.options.faults.cutAfterFrames || parsed.options.faults.corruptReply ||
                 parsed.options.faults.removeAfterCardCommands || parsed.options.faults.silent);
}

TEST(Options, aFourteenDigitUidMakesASevenByteCardWithItsAtqa)
{
    // Fourteen hex digits make seven bytes. Block 0 then holds the UID, SAK 0x08 and the ATQA
    // 0x0044 written low byte first as 44 00.
    ParsedOptions parsed = parse({"--uid", "04a1B2C3D4E5F6"});
    ASSERT_EQ(parsed.error, "");
    LoadedCard loaded = loadCard(parsed.options);
    EXPECT_EQ(loaded.uidSize, 7U);
    EXPECT_EQ(loaded.identity.atqa, 0x0044);
    EXPECT_EQ((Bytes(loaded.memory[0].begin(), loaded.memory[0].begin() + 10)),
              (Bytes{0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x08, 0x44, 0x00}));
    parsed = parse({"--uid", "04A1B2C3D4E5F6", "--atqa", "0004"});
    EXPECT_EQ(loadCard(parsed.options).identity.atqa, 0x0004) << "--atqa is taken as given";
}

// --card gives the layout and that card's own SAK and ATQA; --sak and --atqa still win.
TEST(Options, theCardNamesItsLayoutSakAndAtqa)
{
    // Each row gives the arguments and the layout, SAK and ATQA the loaded card must end up with.
    // The layout is compared with == because the row holds a Layout value.
    const struct
    {
        std::vector<std::string> arguments;
        mifare::Layout layout;
        std::uint8_t sak;
        std::uint16_t atqa;
    } cases[] = {
        {{"--card", "4k"}, mifare::kClassic4K, 0x18, 0x0002},
        {{"--card", "4K", "--uid", "04A1B2C3D4E5F6"}, mifare::kClassic4K, 0x18, 0x0042},
        {{"--card", "mini"}, mifare::kClassicMini, 0x09, 0x0004},
        {{"--card", "1k"}, mifare::kClassic1K, 0x08, 0x0004},
        {{"--card", "4k", "--sak", "08", "--atqa", "0004"}, mifare::kClassic4K, 0x08, 0x0004},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.arguments[1]);
        const ParsedOptions parsed = parse(each.arguments);
        ASSERT_EQ(parsed.error, "");
        const LoadedCard loaded = loadCard(parsed.options);
        ASSERT_EQ(loaded.error, "");
        EXPECT_TRUE(loaded.layout == each.layout);
        EXPECT_EQ(loaded.memory.size(), each.layout.blockCount());
        EXPECT_EQ(loaded.identity.sak, each.sak);
        EXPECT_EQ(loaded.identity.atqa, each.atqa);
        // In the last row the identity's SAK is 0x08 from --sak, yet block 0 is still compared
        // against sakOf(kClassic4K).
        EXPECT_EQ(loaded.memory[0][mifare::sakOffset(loaded.uidSize)], mifare::sakOf(each.layout))
            << "block 0 holds the layout's own SAK";
    }
    // An unknown card name is refused while parsing, before any card is loaded.
    EXPECT_NE(parse({"--card", "2k"}).error, "");
    EXPECT_NE(usageText("pn532-emulator").find("--card"), std::string::npos);
}

TEST(Options, refusesWhatItCannotUse)
{
    // Each entry fails for its own reason: too few or non-hex or odd-count UID digits, a UID whose
    // first byte is 0x88, a two-digit ATQA, a SAK over one byte, a zero or non-numeric baud, a
    // negative delay, a zero count, trailing junk, a missing value, an unknown magic kind or
    // option, or a bare argument.
    const std::vector<std::vector<std::string>> bad{
        {"--uid", "0A1B2C"},   {"--uid", "0A1B2C3G"}, {"--uid", "04A1B2C3D4E5F"},
        {"--uid", "88010203"}, {"--atqa", "04"},      {"--sak", "108"},
        {"--baud", "0"},       {"--baud", "fast"},    {"--late", "-1"},
        {"--cut-after", "0"},  {"--corrupt", "1x"},   {"--remove-after"},
        {"--magic", "gen3"},   {"--frobnicate"},      {"extra"}};
    for (const auto& arguments : bad) {
        EXPECT_NE(parse(arguments).error, "") << arguments.front();
    }
}

TEST(Options, helpNamesEveryOption)
{
    const std::string help = usageText("pn532-emulator");
    for (const char* option : {"--uid", "--dump", "--atqa", "--sak", "--baud", "--log", "--device",
                               "--cut-after", "--corrupt", "--remove-after", "--late", "--silent",
                               "--magic", "SIGUSR1", "LIBNFC_DEVICE"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

TEST(Options, aMagicKindIsTakenByNameAndAnFuidStartsUnfused)
{
    // Magic kinds are matched without regard to case: "GEN1A" here, "fuid" below.
    ParsedOptions parsed = parse({"--magic", "GEN1A"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.magic, simcard::MagicKind::Gen1a);
    EXPECT_EQ(parse({}).options.magic, simcard::MagicKind::Genuine);

    parsed = parse({"--magic", "fuid"});
    ASSERT_EQ(parsed.error, "");
    LoadedCard loaded = loadCard(parsed.options);
    // With no --uid, an FUID card's block 0 starts with a fixed four-byte UID followed by the XOR
    // of those bytes.
    EXPECT_EQ((Bytes(loaded.memory[0].begin(), loaded.memory[0].begin() + 5)),
              (Bytes{0xAA, 0x55, 0xC3, 0x96, 0xAA ^ 0x55 ^ 0xC3 ^ 0x96}));
    parsed = parse({"--magic", "fuid", "--uid", "01020304"});
    loaded = loadCard(parsed.options);
    EXPECT_EQ(loaded.memory[0][0], 0x01) << "--uid is taken as given";
}

// Writes a dump of a chosen size filled with one byte value. The process id in the name keeps
// parallel test runs apart, and TearDown deletes the file after each test.
class DumpFile : public ::testing::Test
{
protected:
    void TearDown() override { std::filesystem::remove(m_path); }
    void write(std::size_t size, std::uint8_t fill)
    {
        // The temporary stream is flushed and closed at the end of this statement, before any
        // loadCard call reads the file.
        std::ofstream(m_path, std::ios::binary) << std::string(size, char(fill));
    }
    std::string m_path = (std::filesystem::temp_directory_path() /
                          ("pn532-dump-" + std::to_string(::getpid()) + ".mfd"))
                             .string();
};

TEST_F(DumpFile, isLoadedAsItIsAndTheUidReplacesItsFirstFiveBytes)
{
    // 1024 bytes is 64 blocks of 16, so memory[63][15] is the very last byte of the dump.
    write(1024, 0x5A);
    Options options;
    options.dumpPath = m_path;
    LoadedCard loaded = loadCard(options);
    ASSERT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.memory[0][0], 0x5A);
    EXPECT_EQ(loaded.memory[63][15], 0x5A);

    options.uid = mifare::CardUid::of(mifare::Uid{0x01, 0x02, 0x03, 0x04});
    loaded = loadCard(options);
    // Bytes 0 to 3 become the UID, and byte 4 its check byte 01^02^03^04 = 0x04. Byte 5 keeps the
    // dump's 0x5A.
    EXPECT_EQ((mifare::Block{0x01, 0x02, 0x03, 0x04, 0x04, 0x5A}),
              (mifare::Block{loaded.memory[0][0], loaded.memory[0][1], loaded.memory[0][2],
                             loaded.memory[0][3], loaded.memory[0][4], loaded.memory[0][5]}));
}

TEST_F(DumpFile, ofAFourKIsAFourKUnlessTheCardSaysOtherwise)
{
    // 4096 bytes with no layout given is read as a 4K card with SAK 0x18. Naming the 1K layout
    // makes the same file a size mismatch instead.
    write(4096, 0x00);
    Options options;
    options.dumpPath = m_path;
    LoadedCard loaded = loadCard(options);
    ASSERT_EQ(loaded.error, "");
    EXPECT_TRUE(loaded.layout == mifare::kClassic4K);
    EXPECT_EQ(loaded.identity.sak, 0x18);
    options.layout = mifare::kClassic1K;
    loaded = loadCard(options);
    EXPECT_NE(loaded.error.find("a dump of a MIFARE Classic 1K holds exactly 1024"),
              std::string::npos)
        << loaded.error;
}

TEST_F(DumpFile, ofTheWrongSizeIsRefusedWithItsPath)
{
    // 1000 bytes fits no layout. The error must name both the "--dump <path>" it came from and the
    // size that was read.
    write(1000, 0x00);
    Options options;
    options.dumpPath = m_path;
    const LoadedCard loaded = loadCard(options);
    EXPECT_NE(loaded.error.find("--dump " + m_path), std::string::npos) << loaded.error;
    EXPECT_NE(loaded.error.find("1000"), std::string::npos) << loaded.error;
    // A file that does not exist is refused as well.
    options.dumpPath = m_path + ".missing";
    EXPECT_NE(loadCard(options).error, "");
}

} // namespace
} // namespace pn532
