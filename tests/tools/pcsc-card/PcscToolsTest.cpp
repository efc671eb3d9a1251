// The virtual card as programs that are not ours see it, through a private pcscd: pcsc_scan
// names it from its ATR, and scriptor sends each reader family's documented APDUs.
#include "tests/support/PcscdProcess.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using ostrel::testing::PcscdProcess;
using ostrel::testing::runTool;

constexpr auto kToolTime = std::chrono::seconds(10);

ostrel::testing::Environment clientEnvironment()
{
    return {{"PCSCLITE_CSOCK_NAME", std::getenv("PCSCLITE_CSOCK_NAME")}};
}

TEST(PcscScan, NamesTheCardAMifareClassic1K)
{
    PcscdProcess pcscd("ACS ACR122U PICC Interface");
    if (!pcscd.started()) {
        GTEST_SKIP() << pcscd.problem();
    }
    const auto run = runTool({"pcsc_scan", "-t", "2"}, clientEnvironment(), kToolTime);
    EXPECT_NE(run.out.find("3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 01 00 00 00 00 6A"),
              std::string::npos)
        << run.out << run.err;
    EXPECT_NE(run.out.find("MIFARE Classic 1K"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Reader 0: ACS ACR122U PICC Interface 00 00"), std::string::npos);
}

struct FamilyScript
{
    const char* dialect;
    const char* readerName;
    // scriptor's input; every command is checked against the answer after it.
    std::vector<std::pair<std::string, std::string>> exchanges;
    const char* uid = "DEADBEEF";
    std::vector<std::string> options{};

    friend void PrintTo(const FamilyScript& family, std::ostream* out) { *out << family.dialect; }
};

class ScriptorScript : public ::testing::TestWithParam<FamilyScript>
{
};

TEST_P(ScriptorScript, AnswersEachCommandAsTheFamilysManualSays)
{
    const FamilyScript& family = GetParam();
    std::vector<std::string> options{"--dialect", family.dialect, "--uid", family.uid};
    options.insert(options.end(), family.options.begin(), family.options.end());
    PcscdProcess pcscd(family.readerName, options);
    if (!pcscd.started()) {
        GTEST_SKIP() << pcscd.problem();
    }
    std::string script = "reset\n";
    for (const auto& [command, answer] : family.exchanges) {
        script += command + "\n";
    }
    const auto run =
        runTool({"scriptor", "-r", pcscd.readerName()}, clientEnvironment(), kToolTime, script);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // scriptor prints "< <response>" after each command, the SW spelled out after a colon.
    std::vector<std::string> answers;
    const std::regex answerLine(R"(< ([0-9A-F ]+?)\s*(?::.*)?$)");
    std::string pending;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, answerLine)) {
            pending = match[1];
        } else if (!pending.empty() && std::regex_match(line, std::regex(R"(([0-9A-F ]+?) :.*)"))) {
            pending += " " + line.substr(0, line.find(" :"));
        }
        if (!pending.empty() && (line.find(':') != std::string::npos)) {
            answers.push_back(pending);
            pending.clear();
        }
    }
    ASSERT_EQ(answers.size(), family.exchanges.size()) << run.out;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i], family.exchanges[i].second) << family.exchanges[i].first;
    }
}

const std::string kFactoryKey = "FF FF FF FF FF FF";
const std::string kData = "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF";

INSTANTIATE_TEST_SUITE_P(
    Families, ScriptorScript,
    ::testing::Values(
        FamilyScript{"acs",
                     "ACS ACR122U PICC Interface",
                     {{"FF CA 00 00 00", "DE AD BE EF 90 00"},
                      {"FF B0 00 04 10", "63 00"},
                      {"FF 82 00 00 06 " + kFactoryKey, "90 00"},
                      {"FF 86 00 00 05 01 00 04 60 00", "90 00"},
                      {"FF D6 00 04 10 " + kData, "90 00"},
                      {"FF B0 00 04 10", kData + " 90 00"},
                      {"FF D7 00 05 05 00 00 00 00 64", "90 00"},
                      {"FF D7 00 05 05 01 00 00 00 05", "90 00"},
                      {"FF D7 00 05 05 02 00 00 00 03", "90 00"},
                      {"FF B1 00 05 04", "00 00 00 66 90 00"},
                      {"FF B0 00 05 10", "66 00 00 00 99 FF FF FF 66 00 00 00 05 FA 05 FA 90 00"},
                      {"FF 88 00 08 60 00", "90 00"},
                      {"FF 82 00 01 06 A0 A1 A2 A3 A4 A5", "90 00"},
                      {"FF 86 00 00 05 01 00 0C 60 01", "63 00"},
                      {"FF 82 00 02 06 " + kFactoryKey, "63 00"}}},
        FamilyScript{"hid",
                     "HID Global OMNIKEY 5022 Smart Card Reader",
                     {{"FF CA 00 00 00", "DE AD BE EF 90 00"},
                      {"FF 82 00 20 06 " + kFactoryKey, "90 00"},
                      {"FF 82 00 00 06 " + kFactoryKey, "69 88"},
                      {"FF 86 00 00 05 01 00 04 60 20", "90 00"},
                      {"FF D6 00 05 10 64 00 00 00 9B FF FF FF 64 00 00 00 05 FA 05 FA", "90 00"},
                      {"FF D4 00 05 04 05 00 00 00", "90 00"},
                      {"FF D8 00 05 04 03 00 00 00", "90 00"},
                      {"FF C2 00 03 0B A0 09 80 01 05 81 04 01 00 00 00", "C0 03 00 90 00 90 00"},
                      {"FF B0 00 05 00", "67 00 00 00 98 FF FF FF 67 00 00 00 05 FA 05 FA 90 00"},
                      {"FF B0 00 08 10", "69 82"},
                      {"FF D7 00 05 05 01 00 00 00 05", "6D 00"}}},
        FamilyScript{"identiv",
                     "Identiv uTrust 3700 F CL Reader",
                     {{"FF CA 00 00 00", "DE AD BE EF 90 00"},
                      {"FF 82 00 00 06 " + kFactoryKey, "69 88"},
                      {"FF 82 00 60 06 " + kFactoryKey, "90 00"},
                      {"FF 86 00 00 05 01 00 06 60 01", "90 00"},
                      {"FF D6 00 05 10 64 00 00 00 9B FF FF FF 64 00 00 00 05 FA 05 FA", "90 00"},
                      {"FF F0 00 05 06 C1 05 05 00 00 00", "90 00"},
                      {"FF F0 00 05 06 C0 05 03 00 00 00", "90 00"},
                      {"FF B0 00 05 00", "66 00 00 00 99 FF FF FF 66 00 00 00 05 FA 05 FA 90 00"},
                      {"FF 86 00 00 05 01 00 08 61 01", "69 88"}}},
        FamilyScript{"generic",
                     "Virtual PCD",
                     {{"FF CA 00 00 00", "DE AD BE EF 90 00"},
                      {"FF 82 00 00 06 " + kFactoryKey, "90 00"},
                      {"FF 86 00 00 05 01 00 04 61 00", "90 00"},
                      {"FF B0 00 04 10", "69 82"},
                      {"FF 86 00 00 05 01 00 04 60 00", "90 00"},
                      {"FF B0 00 04 10", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 90 00"},
                      {"FF C2 00 03 0B A0 09 80 01 05 81 04 01 00 00 00", "6A 81"},
                      {"FF D7 00 05 05 01 00 00 00 05", "6D 00"},
                      {"FF 86 00 00 05 01 00 40 60 00", "6A 82"}}}),
    [](const auto& info) { return std::string(info.param.dialect); });

// A card with a 7-byte UID: GET DATA gives all 7 bytes (a shorter Le gets the family's answer
// for a wrong length) and block 0 holds them as NXP's 7-byte cards do, SAK and ATQA after them.
const std::string kSevenByteUid = "04 18 3F 09 32 1B 85";
const std::string kSevenByteBlock0 = kSevenByteUid + " 08 44 00 5A 45 4C 51 4F 52 90 00";

INSTANTIATE_TEST_SUITE_P(
    SevenByteUid, ScriptorScript,
    ::testing::Values(FamilyScript{"acs",
                                   "ACS ACR122U PICC Interface",
                                   {{"FF CA 00 00 00", kSevenByteUid + " 90 00"},
                                    {"FF CA 00 00 04", "63 00"},
                                    {"FF 82 00 00 06 " + kFactoryKey, "90 00"},
                                    {"FF 86 00 00 05 01 00 00 60 00", "90 00"},
                                    {"FF B0 00 00 10", kSevenByteBlock0},
                                    {"FF D6 00 01 10 " + kData, "90 00"},
                                    {"FF B0 00 01 10", kData + " 90 00"}},
                                   "04183F09321B85"},
                      FamilyScript{"hid",
                                   "HID Global OMNIKEY 5022 Smart Card Reader",
                                   {{"FF CA 00 00 00", kSevenByteUid + " 90 00"},
                                    {"FF CA 00 00 04", "6C 07"},
                                    {"FF 82 00 20 06 " + kFactoryKey, "90 00"},
                                    {"FF 86 00 00 05 01 00 00 60 20", "90 00"},
                                    {"FF B0 00 00 00", kSevenByteBlock0}},
                                   "04183F09321B85"},
                      FamilyScript{"identiv",
                                   "Identiv uTrust 3700 F CL Reader",
                                   {{"FF CA 00 00 00", kSevenByteUid + " 90 00"},
                                    {"FF CA 00 00 04", "6C 07"},
                                    {"FF 82 00 60 06 " + kFactoryKey, "90 00"},
                                    {"FF 86 00 00 05 01 00 00 60 01", "90 00"},
                                    {"FF B0 00 00 00", kSevenByteBlock0}},
                                   "04183F09321B85"},
                      FamilyScript{"generic",
                                   "Virtual PCD",
                                   {{"FF CA 00 00 00", kSevenByteUid + " 90 00"},
                                    {"FF CA 00 00 07", kSevenByteUid + " 90 00"},
                                    {"FF 82 00 00 06 " + kFactoryKey, "90 00"},
                                    {"FF 86 00 00 05 01 00 00 60 00", "90 00"},
                                    {"FF B0 00 00 10", kSevenByteBlock0}},
                                   "04183F09321B85"}),
    [](const auto& info) { return std::string(info.param.dialect); });

// A gen1a on an ACR122U: the backdoor's raw frames go to the reader's PN532 by direct transmit,
// CRC off both ways and the host's own CRC on the frames that have one; then block 0 takes a
// new UID without a key.
const std::string kNewBlock0 = "11 22 33 44 44 08 04 00 46 59 25 58 49 10 23 02 AA D5";

INSTANTIATE_TEST_SUITE_P(
    MagicCard, ScriptorScript,
    ::testing::Values(FamilyScript{
        "acs",
        "ACS ACR122U PICC Interface",
        {{"FF 00 00 00 08 D4 08 63 02 00 63 03 00", "D5 09 90 00"},
         {"FF 00 00 00 06 D4 42 50 00 57 CD", "D5 43 01 90 00"},
         {"FF 00 00 00 05 D4 08 63 3D 07", "D5 09 90 00"},
         {"FF 00 00 00 03 D4 42 40", "D5 43 00 0A 90 00"},
         {"FF 00 00 00 05 D4 08 63 3D 00", "D5 09 90 00"},
         {"FF 00 00 00 03 D4 42 43", "D5 43 00 0A 90 00"},
         {"FF 00 00 00 06 D4 42 A0 00 5F B1", "D5 43 00 0A 90 00"},
         {"FF 00 00 00 14 D4 42 " + kNewBlock0, "D5 43 00 0A 90 00"},
         {"FF 00 00 00 06 D4 42 30 00 02 A8", "D5 43 00 " + kNewBlock0 + " 90 00"}},
        "DEADBEEF",
        {"--magic", "gen1a"}}),
    [](const auto& info) { return std::string(info.param.dialect) + "_gen1a"; });

} // namespace

namespace {

TEST(PcscCardOptions, ABadOptionGetsOneLineAndNoCard)
{
    const struct
    {
        std::vector<std::string> options;
        const char* says;
    } cases[] = {
        {{"--dialect", "feitian"}, "--dialect feitian: expected acs, hid, identiv or generic"},
        {{"--card", "desfire"},
         "--card desfire: expected 1k, 4k, mini, ultralight, plus2k or plus4k"},
        {{"--uid", "0A1B2C"}, "--uid 0A1B2C: expected 8 or 14 hex digits"},
        {{"--uid", "04183F09321B8"}, "--uid 04183F09321B8: expected 8 or 14 hex digits"},
        {{"--port", "0"}, "--port 0: expected a TCP port"},
        {{"--remove-after", "0"}, "--remove-after 0: expected a positive number"},
        {{"--late"}, "--late: a value is missing"},
        {{"--magic", "gen3"}, "--magic gen3: expected genuine, gen1a, gen1b, gen2, fuid or ufuid"},
        {{"--dump", "/nonexistent/card.mfd"}, "--dump /nonexistent/card.mfd:"},
        {{"--colour"}, "--colour: unknown option"},
    };
    for (const auto& bad : cases) {
        std::vector<std::string> arguments{PCSC_CARD_PATH};
        arguments.insert(arguments.end(), bad.options.begin(), bad.options.end());
        const auto run = runTool(arguments, {}, std::chrono::seconds(5));
        EXPECT_EQ(run.exitCode, 2) << bad.says;
        EXPECT_EQ(run.err.rfind(std::string("pcsc-card: ") + bad.says, 0), 0U) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

} // namespace
