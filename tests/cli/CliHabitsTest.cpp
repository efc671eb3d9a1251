// ostrel-card as users of other card tools type it: options in any order, a mistyped word named
// with the nearest one, errors a script can read on stdout under --json, and a completion that
// offers what each command takes.
#include "CliFixture.h"

#include "cli/Command.h"

#include <nlohmann/json.hpp>

#include <regex>
#include <sstream>

namespace ostrel::cli {
namespace {

using nlohmann::json;

// Runs the program against one card file without adding --reader, so each test places that option
// itself.
class HabitsTest : public CliTest
{
protected:
    // The program on the simulator's card, with --reader where `arguments` put it.
    ToolRun withCard(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), OSTREL_CARD_PATH);
        return run(std::move(arguments), {{"ZELQOR_SIM_DUMP", m_card}});
    }
    void SetUp() override
    {
        // The base SetUp must run first, because it creates the folder that save() writes into.
        CliTest::SetUp();
        m_card = save("card.mfd", openCard());
    }

    std::string m_card;
};

TEST_F(HabitsTest, SharedOptionsGoBeforeOrAfterTheCommand)
{
    // Each group lists argument orders that must give the same exit code and stdout. The first
    // entry of each group is the reference.
    const std::vector<std::vector<std::vector<std::string>>> sameRuns{
        {{"--reader", "simulator", "--json", "info"},
         {"info", "--json", "--reader", "simulator"},
         {"--json", "info", "--reader", "simulator"}},
        {{"--json", "acl", "decode", "7F078869"}, {"acl", "decode", "7F078869", "--json"}},
        {{"--reader", "simulator", "--json", "dump", "-o", path("a.mct")},
         {"dump", "--json", "-o", path("a.mct"), "--reader", "simulator"}},
    };
    for (const auto& runs : sameRuns) {
        const ToolRun first = withCard(runs.front());
        ASSERT_EQ(first.exitCode, 0) << shown(first);
        // Under --json, the first output line must itself be a complete JSON value.
        EXPECT_TRUE(json::accept(first.out.substr(0, first.out.find('\n')))) << first.out;
        for (const auto& arguments : runs) {
            const ToolRun again = withCard(arguments);
            EXPECT_EQ(again.exitCode, first.exitCode) << arguments.front() << shown(again);
            EXPECT_EQ(again.out, first.out) << arguments.front();
        }
    }
}

TEST_F(HabitsTest, EveryCommandsHelpListsTheSharedOptionsThatApplyToIt)
{
    struct Case
    {
        std::vector<std::string> command;
        bool reader;
        bool each;
    };
    // For each command, the two flags say whether its help must mention --reader and --each.
    const std::vector<Case> cases{
        {{"readers"}, true, false},
        {{"info"}, true, true},
        {{"keys"}, true, true},
        {{"dump"}, true, true},
        {{"restore"}, true, true},
        {{"format"}, true, true},
        {{"acl", "decode"}, false, false},
        {{"acl", "encode"}, false, false},
        {{"diff"}, false, false},
        {{"convert"}, false, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.command;
        arguments.push_back("--help");
        const ToolRun help = offline(arguments);
        ASSERT_EQ(help.exitCode, 0) << shown(help);
        EXPECT_NE(help.out.find("--json"), std::string::npos) << help.out;
        // The expectation is both ways: the commands marked false must not list --reader.
        EXPECT_EQ(help.out.find("--reader") != std::string::npos, c.reader) << help.out;
        EXPECT_EQ(help.out.find("--each") != std::string::npos, c.each) << help.out;
    }
}

TEST_F(HabitsTest, AWordTheProgramDoesNotKnowIsNamedWithTheNearestAndTheHelp)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"dumpp"}, "unknown command 'dumpp'; did you mean 'dump'? (ostrel-card --help)"},
        {{"--json", "rstore", "x.mfd"},
         "unknown command 'rstore'; did you mean 'restore'? (ostrel-card --help)"},
        {{"frobnicate"}, "unknown command 'frobnicate' (ostrel-card --help)"},
        {{"acl", "decod", "FF078069"},
         "unknown command 'decod'; did you mean 'decode'? (ostrel-card acl --help)"},
        {{"dump", "-o", "x.mct", "--fil", "00"},
         "unknown option '--fil'; did you mean '--fill'? (ostrel-card dump --help)"},
        {{"info", "--jsno"},
         "unknown option '--jsno'; did you mean '--json'? (ostrel-card info "
         "--help)"},
        {{"info", "extra"}, "unexpected argument 'extra' (ostrel-card info --help)"},
        {{}, "no command given (ostrel-card --help)"},
        {{"acl"}, "no command given (ostrel-card acl --help)"},
    };
    for (const auto& [arguments, message] : cases) {
        const ToolRun run = withCard(arguments);
        // All usage errors share exit code 5, and stderr must match exactly, including the
        // "ostrel-card: " prefix and the hint about which help to read.
        EXPECT_EQ(run.exitCode, 5) << shown(run);
        EXPECT_EQ(run.err, "ostrel-card: " + message + "\n") << shown(run);
    }
}

// Nothing is opened: the reader named does not exist, and the version is still printed.
TEST_F(HabitsTest, VersionNamesTheProgramAndTheLibraryWithoutAReader)
{
    // The reader path does not exist, so a zero exit shows that --version returns before any
    // reader is opened.
    const ToolRun run = offline({"--reader", path("no-such-device"), "--version"});
    ASSERT_EQ(run.exitCode, 0) << shown(run);
    EXPECT_TRUE(std::regex_match(run.out, std::regex("ostrel-card [0-9.]+\nlibrary: zelqor .+\n")))
        << run.out;
    EXPECT_EQ(run.err, "");
}

TEST_F(HabitsTest, UnderJsonAnErrorIsAlsoOneObjectOnStdout)
{
    // At 1000 bytes, this file is shorter than the 1024 bytes of a 1K dump.
    write("short.mfd", std::string(1000, '\0'));
    std::vector<std::pair<std::vector<std::string>, int>> cases{
        {{"--json", "dumpp"}, 5},
        {{"restore", path("short.mfd"), "--json", "--reader", "simulator"}, 5},
        {{"--json", "restore"}, 5}, // a parse error of the library's, before anything runs
    };
#ifdef ZELQOR_WITH_LIBNFC
    // Exit code 4 is used for a reader that cannot be opened, and is tested only when the libnfc
    // backend is built.
    cases.push_back({{"info", "--json", "--reader", path("no-such-device")}, 4});
#endif
    for (const auto& [arguments, code] : cases) {
        const ToolRun run = withCard(arguments);
        EXPECT_EQ(run.exitCode, code) << shown(run);
        // Exactly one newline means the error is a single JSON line with nothing else printed.
        ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << shown(run);
        const json error = json::parse(run.out);
        EXPECT_EQ(error["exit"], code) << run.out;
        // The "error" field holds the same text as stderr, minus the prefix and newline.
        EXPECT_EQ("ostrel-card: " + error["error"].get<std::string>() + "\n", run.err) << run.out;
    }
}

TEST_F(HabitsTest, ReadersUnderJsonIsOneObjectALine)
{
    const ToolRun run = withCard({"--reader", "simulator", "readers", "--json"});
    ASSERT_EQ(run.exitCode, 0) << shown(run);
    std::istringstream lines(run.out);
    std::string first;
    ASSERT_TRUE(std::getline(lines, first)) << run.out;
    // The simulator must come first. Every later line must also be a JSON object on its own.
    const json simulator = json::parse(first);
    EXPECT_TRUE(simulator.is_object()) << first;
    EXPECT_EQ(simulator["reader"], "simulator");
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(json::parse(line).is_object()) << line;
    }
}

TEST_F(HabitsTest, AReaderErrorSaysHowToNameAnotherOne)
{
#ifndef ZELQOR_WITH_LIBNFC
    // Without libnfc, a device path is not a reader name, so the test has nothing to check.
    GTEST_SKIP() << "a device path is the libnfc backend's";
#endif
    const ToolRun run = offline({"info", "--reader", path("no-such-device")});
    EXPECT_EQ(run.exitCode, 4) << shown(run);
    EXPECT_NE(run.err.find("--reader"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("ostrel-card readers"), std::string::npos) << run.err;
}

// The completion with the few bash-completion functions it calls stood in for.
class CompletionTest : public CliTest
{
protected:
    std::vector<std::string> offered(const std::vector<std::string>& words)
    {
        std::string script = "source " + std::string(OSTREL_SOURCE_DIR) +
                             "/cli/ostrel-card.bash-completion\n"
                             "_init_completion() { words=(\"${COMP_WORDS[@]}\"); "
                             "cword=$COMP_CWORD; cur=${words[cword]}; prev=${words[cword-1]}; }\n"
                             "_filedir() { COMPREPLY=(FILE); }\n"
                             "__ltrim_colon_completions() { :; }\n"
                             "compopt() { :; }\n"
                             "COMP_WORDS=(";
        // Each word goes in single quotes, so blanks and dashes reach COMP_WORDS as one word.
        for (const std::string& word : words) {
            script += "'" + word + "' ";
        }
        // The completed word is always the last one. The script then prints whatever COMPREPLY
        // holds, one entry per line.
        script += ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
                  "\n_ostrel_card\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
        // A short PATH keeps the test from depending on the user's own environment.
        const ToolRun run = this->run({"bash", "-c", script}, {{"PATH", "/usr/bin:/bin"}});
        EXPECT_EQ(run.exitCode, 0) << shown(run);
        std::vector<std::string> listed;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            listed.push_back(line);
        }
        return listed;
    }
    static bool has(const std::vector<std::string>& list, const std::string& word)
    {
        return std::find(list.begin(), list.end(), word) != list.end();
    }
};

// Every option a command's --help lists is offered after it, and no command a second time.
TEST_F(CompletionTest, OffersEachCommandsOwnOptionsAndTheCommandsOnce)
{
    for (const ::cli::CommandRow& row : ::cli::commandTable()) {
        // Only rows with a make function are runnable commands whose help can be asked for.
        if (!row.make) {
            continue;
        }
        std::vector<std::string> words{"ostrel-card"};
        // Splits a name such as "acl decode" into separate words, just as a user would type them.
        std::istringstream name(row.name);
        for (std::string word; name >> word;) {
            words.push_back(word);
        }
        std::vector<std::string> help(words.begin() + 1, words.end());
        help.push_back("--help");
        const std::string whole = offline(help).out;
        // Cuts the help before Examples:, so the options used in examples are not read as the
        // command's own option list.
        const std::string text = whole.substr(0, whole.find("Examples:"));
        // A lone "-" as the current word asks the completion for options.
        words.push_back("-");
        const std::vector<std::string> options = offered(words);
        // The option lines: "  -k,--key-file TEXT ...", "  --json ...".
        const std::regex option("^ +(-[a-zA-Z])?,?(--[a-z][a-z0-9-]*)?");
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::smatch names;
            if (std::regex_search(line, names, option)) {
                for (const std::string& name : {names.str(1), names.str(2)}) {
                    EXPECT_TRUE(name.empty() || has(options, name)) << row.name << " " << name;
                }
            }
        }
        // With an empty current word after the command, no command name may be offered a second
        // time.
        words.back() = "";
        for (const char* again : {"info", "dump", "decode"}) {
            EXPECT_FALSE(has(offered(words), again)) << row.name;
        }
    }
    EXPECT_TRUE(has(offered({"ostrel-card", "du"}), "dump"));
    EXPECT_TRUE(has(offered({"ostrel-card", "acl", ""}), "decode"));
}

TEST_F(CompletionTest, OffersReaderNamesAfterReader)
{
    const std::vector<std::string> readers = offered({"ostrel-card", "info", "--reader", ""});
    for (const char* reader : {"simulator", "pcsc", "pcsc:"}) {
        EXPECT_TRUE(has(readers, reader)) << reader;
    }
    EXPECT_EQ(offered({"ostrel-card", "--reader", "/dev/tt"}), std::vector<std::string>{"FILE"});
}

} // namespace
} // namespace ostrel::cli
