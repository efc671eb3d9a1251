// The command line both test tools parse, and the card their --uid and --dump give.
#include "tools/common/CommandLine.h"
#include "tools/common/ToolCard.h"

#include <gtest/gtest.h>

#include <array>

namespace tools {
namespace {

constexpr std::array<std::string_view, 1> kSwitches{"--silent"};
constexpr std::array<std::string_view, 2> kValued{"--uid", "--late"};

// What the parser handed over, one "name=value" each, and its verdict.
struct Parsed
{
    std::vector<std::string> taken;
    std::string error;
};

Parsed parse(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "tool");
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    Parsed parsed;
    parsed.error =
        parseCommandLine(int(argv.size()), argv.data(), {kSwitches, kValued},
                         [&](std::string_view name, std::string_view value) {
                             if (value == "refused") {
                                 return std::string(name) + ": refused";
                             }
                             parsed.taken.push_back(std::string(name) + "=" + std::string(value));
                             return std::string();
                         });
    return parsed;
}

TEST(CommandLine, TakesValuesEitherWayAndSwitchesAlone)
{
    const Parsed parsed = parse({"--uid", "0A1B2C3D", "--late=5", "--silent", "-h", "--help"});
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.taken, (std::vector<std::string>{"--uid=0A1B2C3D", "--late=5",
                                                      "--silent=", "-h=", "--help="}));
}

TEST(CommandLine, StopsAtTheFirstProblemWithOneLine)
{
    const struct
    {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"--colour"}, "--colour: unknown option (see --help)"},
        {{"--colour=red"}, "--colour=red: unknown option (see --help)"},
        {{"extra"}, "extra: unknown option (see --help)"},
        {{"--late"}, "--late: a value is missing"},
        {{"--silent=yes"}, "--silent: takes no value"},
        {{"--uid", "refused", "--colour"}, "--uid: refused"},
    };
    for (const auto& bad : cases) {
        EXPECT_EQ(parse(bad.arguments).error, bad.error) << bad.arguments.front();
    }
}

TEST(CommandLine, NumbersWithinTheirBoundsOnly)
{
    EXPECT_EQ(parseNumber("42", 1, 100), 42U);
    EXPECT_EQ(parseNumber("0", 0), 0U);
    for (const char* bad : {"", "0", "101", "-1", "1x", " 1"}) {
        EXPECT_EQ(parseNumber(bad, 1, 100), std::nullopt) << '"' << bad << '"';
    }
}

TEST(ToolCard, ASevenByteUidIsLaidOutAsNxpsSevenByteCards)
{
    std::optional<mifare::CardUid> uid;
    EXPECT_EQ(takeUid(uid, "04183F09321B85"), "");
    const simcard::CardContents card = loadCard(uid, std::nullopt);
    ASSERT_EQ(card.error, "");
    EXPECT_EQ(card.uidSize, 7U);
    // The 7 UID bytes, no BCC, then SAK and ATQA as NXP's 7-byte cards have them.
    EXPECT_EQ(
        (std::vector(card.memory[0].begin(), card.memory[0].begin() + 10)),
        (std::vector<std::uint8_t>{0x04, 0x18, 0x3F, 0x09, 0x32, 0x1B, 0x85, 0x08, 0x44, 0x00}));
    EXPECT_EQ(takeUid(uid, "04183F09321B8"),
              "--uid 04183F09321B8: expected 8 or 14 hex digits such as 0A1B2C3D or "
              "04A1B2C3D4E5F6");
    EXPECT_EQ(loadCard(std::nullopt, "/nonexistent/card.mfd")
                  .error.rfind("--dump /nonexistent/card.mfd: ", 0),
              0U);
}

} // namespace
} // namespace tools
