// The command table against what the program and its documents make of it: every worked
// example is a command line the program takes, each command's --help ends with its examples,
// and the manual page and the completion name every command.
#include "CliFixture.h"

#include "cli/CommandLine.h"

#include <fstream>
#include <sstream>

namespace ostrel::cli {
namespace {

std::vector<std::string> wordsOf(const std::string& text)
{
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

std::string sourceFile(const std::string& path)
{
    std::ifstream in(std::string(OSTREL_SOURCE_DIR) + "/" + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Parsed in the program's own command line, files named in it present, run on nothing.
TEST_F(CliTest, EveryExampleIsACommandLineTheProgramTakes)
{
    for (const ::cli::CommandRow& row : ::cli::commandTable()) {
        const std::size_t count = row.examples.size();
        EXPECT_TRUE(row.make ? count == 2 || count == 3 : count == 0) << row.name;
        for (const ::cli::Example& example : row.examples) {
            std::vector<std::string> arguments{"ostrel-card"};
            for (const std::string& word : wordsOf(example.arguments)) {
                const bool file = word.find('.') != std::string::npos && !word.starts_with('-');
                arguments.push_back(file ? write(word, "") : word);
            }
            std::vector<const char*> argv;
            for (const std::string& argument : arguments) {
                argv.push_back(argument.c_str());
            }
            ::cli::CommandLine commandLine;
            EXPECT_EQ(commandLine.parse(int(argv.size()), argv.data()), std::nullopt)
                << example.arguments;
        }
    }
}

TEST_F(CliTest, EveryCommandsHelpEndsWithItsExamples)
{
    for (const ::cli::CommandRow& row : ::cli::commandTable()) {
        if (!row.make) {
            continue;
        }
        std::vector<std::string> arguments = wordsOf(row.name);
        arguments.push_back("--help");
        const ToolRun help = offline(arguments);
        EXPECT_EQ(help.exitCode, 0) << shown(help);
        const std::string end = ::cli::examplesText(row.examples) + "\n";
        EXPECT_TRUE(help.out.ends_with(end)) << row.name << ":\n" << help.out;
    }
    const ToolRun main = offline({"--help"});
    EXPECT_TRUE(main.out.ends_with(::cli::environmentText() + "\n")) << main.out;
}

// Both are written by hand: a command that one of them leaves out is a fault.
TEST_F(CliTest, ManualPageAndCompletionNameEveryCommand)
{
    const std::string manual = sourceFile("cli/ostrel-card.1.in");
    const std::string completion = sourceFile("cli/ostrel-card.bash-completion");
    const std::size_t listStart = completion.find("local commands=\"");
    ASSERT_NE(listStart, std::string::npos);
    const std::vector<std::string> listed = wordsOf(
        completion.substr(listStart + 16, completion.find('"', listStart + 16) - listStart - 16));
    for (const ::cli::CommandRow& row : ::cli::commandTable()) {
        EXPECT_NE(manual.find("\n.B " + row.name), std::string::npos) << row.name;
        const std::vector<std::string> words = wordsOf(row.name);
        if (words.size() == 1) {
            EXPECT_NE(std::find(listed.begin(), listed.end(), words[0]), listed.end()) << row.name;
        } else {
            EXPECT_NE(completion.find(words[1]), std::string::npos) << row.name;
        }
    }
}

TEST_F(CliTest, ManualPageHasNoRoffWarnings)
{
    const ToolRun man =
        run({"man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", OSTREL_CARD_MANUAL},
            {{"LC_ALL", "C.UTF-8"}, {"MANROFFSEQ", ""}, {"MANWIDTH", "80"}});
    EXPECT_EQ(man.exitCode, 0) << shown(man);
    EXPECT_EQ(man.err, "");
    EXPECT_NE(man.out.find("EXAMPLES"), std::string::npos);
    EXPECT_NE(man.out.find("ENVIRONMENT"), std::string::npos);
}

} // namespace
} // namespace ostrel::cli
