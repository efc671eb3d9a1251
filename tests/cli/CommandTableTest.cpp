// The command table against what the program and its documents make of it: every worked
// example is a command line the program takes, each command's --help ends with its examples,
// the manual page and the completion name every command, and the manual page and the prose page
// every option a --help lists.
#include "CliFixture.h"

#include "cli/CommandLine.h"

#include <fstream>
#include <regex>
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

// The long options a --help lists, before its examples: "  -k,--key-file FILE ...".
std::vector<std::string> helpOptions(const std::string& help)
{
    const std::string text = help.substr(0, help.find("Examples:"));
    const std::regex option("^ +(-[a-zA-Z],)?(--[a-z][a-z-]*)");
    std::vector<std::string> names;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch found;
        if (std::regex_search(line, found, option) && found.str(2) != "--help") {
            names.push_back(found.str(2));
        }
    }
    return names;
}

// `option` in `text` as a whole word: \-\-key in \-\-key\-file is not it.
bool namesWhole(const std::string& text, const std::string& option)
{
    for (std::size_t at = text.find(option); at != std::string::npos;
         at = text.find(option, at + 1)) {
        const std::size_t end = at + option.size();
        if (end == text.size() ||
            !(std::islower(static_cast<unsigned char>(text[end])) || text[end] == '\\')) {
            return true;
        }
    }
    return false;
}

// The manual page and the prose page are written by hand beside the options.
TEST_F(CliTest, EveryOptionAHelpListsIsInTheManualPageAndTheProsePage)
{
    const std::string manual = sourceFile("cli/ostrel-card.1.in");
    const std::string prose = sourceFile("docs/ostrel-card.md");
    std::vector<std::vector<std::string>> helps{{"--help"}};
    for (const ::cli::CommandRow& row : ::cli::commandTable()) {
        if (row.make) {
            helps.push_back(wordsOf(row.name));
            helps.back().push_back("--help");
        }
    }
    for (const std::vector<std::string>& arguments : helps) {
        const ToolRun help = offline(arguments);
        ASSERT_EQ(help.exitCode, 0) << shown(help);
        const std::vector<std::string> options = helpOptions(help.out);
        EXPECT_FALSE(options.empty()) << arguments.front();
        for (const std::string& option : options) {
            // roff writes each hyphen as \-.
            std::string roff;
            for (const char c : option) {
                roff += c == '-' ? std::string("\\-") : std::string(1, c);
            }
            EXPECT_TRUE(namesWhole(manual, roff))
                << arguments.front() << " " << option << " is not in the manual page";
            EXPECT_NE(prose.find("`" + option), std::string::npos)
                << arguments.front() << " " << option << " is not in docs/ostrel-card.md";
        }
    }
}

// The command lines the README and the prose page show, in their sh blocks, are ones the
// program takes: an option renamed or gone fails here.
TEST_F(CliTest, EveryCommandLineTheReadmeAndTheProsePageShowIsOneTheProgramTakes)
{
    for (const char* document : {"README.md", "docs/ostrel-card.md"}) {
        std::istringstream lines(sourceFile(document));
        bool inBlock = false;
        std::size_t shown = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("```")) {
                inBlock = !inBlock;
                continue;
            }
            if (!inBlock || !line.starts_with("ostrel-card ")) {
                continue;
            }
            ++shown;
            const std::string command = line.substr(0, std::min(line.find(" #"), line.find(" &&")));
            std::vector<std::string> arguments;
            for (const std::string& word : wordsOf(command)) {
                const bool file = word.find('.') != std::string::npos && !word.starts_with('-') &&
                                  word.find('/') == std::string::npos;
                arguments.push_back(file ? write(word, "") : word);
            }
            std::vector<const char*> argv;
            for (const std::string& argument : arguments) {
                argv.push_back(argument.c_str());
            }
            ::cli::CommandLine commandLine;
            EXPECT_EQ(commandLine.parse(int(argv.size()), argv.data()), std::nullopt)
                << document << ": " << line;
        }
        EXPECT_GT(shown, 0U) << document;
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
