/*
 * Builds the CLI11 command line from commandTable, parses it and runs the chosen command. The
 * constructor adds each row as a subcommand, nests "group command" rows under their group, and
 * binds each subcommand's shared options to the same SharedOptions fields as the top level.
 * parse() turns every error into one line, JSON with --json, and checks that a known command was
 * reached with nothing left over. run(), which comes after parse(), exports --reader as
 * ZELQOR_COM1 and hands SharedOptions to the parsed command.
 */
#include "CommandLine.h"

#include "jobs/SafeFile.h"

#include "cli/Environment.h"
#include "cli/ExitCode.h"
#include "cli/ReaderAdvice.h"
#include "jobs/FileFormats.h"
#include "reader/zelqor.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string_view>

namespace cli {
namespace {

// `text` in lines of at most `width` columns, each after `indent` spaces.
std::string wrapped(const std::string& text, std::size_t indent, std::size_t width)
{
    // Splitting on whitespace collapses runs of spaces and line breaks in the source text.
    std::istringstream words(text);
    std::string out;
    std::string line;
    for (std::string word; words >> word;) {
        // With indent 6 and width 80, a 70-character line plus a 4-character word gives 6 + 70 + 1
        // + 4 = 81, so the word starts a new line; a word alone is never moved, even if longer
        // than the width.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) {
        out += std::string(indent, ' ') + line + "\n";
    }
    return out;
}

constexpr std::size_t kHelpWidth = 80;
constexpr const char* kSharedGroup = "Shared options (before or after the command)";
constexpr const char* kReaderHelp =
    "the reader, as ZELQOR_COM1 takes it: simulator, pcsc, pcsc:TEXT, a libnfc connstring or a "
    "device path (default: what COM1 maps to; ostrel-card readers lists them)";
constexpr const char* kJsonHelp =
    "JSON lines on stdout, for scripts; an error as {\"error\", \"exit\"}";
constexpr const char* kEachHelp =
    "wait for each next card, do the job, one line per card, until interrupted";

std::size_t editDistance(const std::string& a, const std::string& b)
{
    // Levenshtein distance kept in one row: `diagonal` holds the previous row's value at j - 1;
    // "dmup" against "dump" gives 2.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "ostrel-card acl decode --help" for the command `app` is.
std::string helpHint(const CLI::App* app)
{
    std::string path;
    // Stops below the root, so the program's own name is not added twice; prepending keeps outer
    // names first, giving " acl decode".
    for (; app != nullptr && app->get_parent() != nullptr; app = app->get_parent()) {
        path = " " + app->get_name() + path;
    }
    return "(ostrel-card" + path + " --help)";
}

const CLI::App* deepestParsed(const CLI::App& root)
{
    const CLI::App* deepest = &root;
    // get_subcommands() lists only parsed subcommands, so this follows the path the user typed
    // down to its last command or group.
    while (!deepest->get_subcommands().empty()) {
        deepest = deepest->get_subcommands().front();
    }
    return deepest;
}

std::vector<std::string> optionNames(const CLI::App& app)
{
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        // CLI11 stores names without dashes, so they are added back to match what was typed.
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
        for (const std::string& name : option->get_snames()) {
            names.push_back("-" + name);
        }
    }
    return names;
}

std::string suggestion(const std::string& typed, const std::vector<std::string>& names)
{
    const std::string nearest = nearestName(typed, names);
    // Either branch ends in a space, which separates the hint that follows.
    return nearest.empty() ? " " : "; did you mean '" + nearest + "'? ";
}

} // namespace

std::string examplesText(const std::vector<Example>& examples)
{
    std::string text = "Examples:\n";
    for (const Example& example : examples) {
        text += "  ostrel-card " + example.arguments + "\n" + wrapped(example.what, 6, kHelpWidth);
    }
    // If `examples` is empty, this removes the newline after "Examples:".
    text.pop_back(); // the help adds the last line's end
    return text;
}

std::string versionText()
{
    char library[16] = {};
    _lib_ver(library);
    return std::string("ostrel-card ") + OSTREL_VERSION + "\nlibrary: " + library + "\n";
}

std::string nearestName(const std::string& typed, const std::vector<std::string>& names)
{
    std::string nearest;
    // "jsno" (4 characters) gives max(2, 1) + 1 = 3, so names up to distance 2 qualify; a
    // 12-character word allows 4. On a tie the first name wins, since the test is strict.
    std::size_t best = std::max<std::size_t>(2, typed.size() / 3) + 1;
    for (const std::string& name : names) {
        if (const std::size_t distance = editDistance(typed, name); distance < best) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

std::string environmentText()
{
    std::string text = "Environment:\n";
    for (const EnvironmentVariable& variable : environmentVariables()) {
        text += "  " + variable.name + "\n" + wrapped(variable.text, 6, kHelpWidth);
    }
    text.pop_back();
    return text;
}

CommandLine::CommandLine()
    : m_app("Whole-card jobs for MIFARE Classic 1K, 4K and Mini cards on any reader Ostrel drives")
{
    // At most one command; none, or a word the table does not know, is said by checkLeftOver.
    m_app.require_subcommand(0, 1);
    // Unknown words stay in remaining() and do not become a CLI11 error, so checkLeftOver can name
    // them and suggest a near name.
    m_app.allow_extras();
    m_app.add_option("--reader", m_shared.reader, kReaderHelp);
    m_app.add_flag("--json", m_shared.json, kJsonHelp);
    m_app.add_flag("--each", m_shared.each, kEachHelp);
    m_app.add_flag("--version", m_version, "the program's version and the library's");
    m_app.footer(environmentText());

    // A group's --help ends with the examples of its commands.
    std::map<std::string, std::pair<CLI::App*, std::vector<Example>>> groups;
    for (const CommandRow& row : commandTable()) {
        // Group rows have no make(); commands of the group are found by the group's name.
        if (!row.make) {
            CLI::App* group = m_app.add_subcommand(row.name, row.summary);
            group->require_subcommand(0, 1);
            group->fallthrough();
            groups[row.name] = {group, {}};
            continue;
        }
        const std::size_t space = row.name.find(' ');
        CLI::App* parent = &m_app;
        if (space != std::string::npos) {
            // The group's row must come before its commands in the table; at() throws otherwise.
            // The group's --help collects its commands' examples.
            auto& [group, examples] = groups.at(row.name.substr(0, space));
            parent = group;
            examples.insert(examples.end(), row.examples.begin(), row.examples.end());
        }
        CLI::App* subcommand = parent->add_subcommand(
            row.name.substr(space == std::string::npos ? 0 : space + 1), row.summary);
        // The command object is made once and kept in m_commands, because addOptions binds CLI11
        // options to its members.
        std::unique_ptr<Command> command = row.make();
        command->addOptions(*subcommand);
        const bool onCard = dynamic_cast<CardCommand*>(command.get()) != nullptr;
        // --reader is shown for card jobs and for "readers"; --each only for card jobs.
        addSharedOptions(*subcommand, onCard || row.name == "readers", onCard);
        subcommand->footer(examplesText(row.examples));
        m_commands.push_back({subcommand, std::move(command)});
    }
    // Written only after every row has been seen, so each group's footer holds all its commands'
    // examples.
    for (auto& [name, group] : groups) {
        group.first->footer(examplesText(group.second));
    }
}

// Bound to the same options as the main command line's, so either place sets them; listed in
// the command's --help only where they apply.
void CommandLine::addSharedOptions(CLI::App& command, bool reader, bool each)
{
    // Options a subcommand does not know pass up to its parent, so shared options typed after the
    // command still reach the top level.
    command.fallthrough();
    if (reader) {
        command.add_option("--reader", m_shared.reader, kReaderHelp)->group(kSharedGroup);
    }
    command.add_flag("--json", m_shared.json, kJsonHelp)->group(kSharedGroup);
    if (each) {
        command.add_flag("--each", m_shared.each, kEachHelp)->group(kSharedGroup);
    }
}

void CommandLine::checkLeftOver() const
{
    const CLI::App* deepest = deepestParsed(m_app);
    const bool isCommand = std::any_of(m_commands.begin(), m_commands.end(),
                                       [&](const Entry& e) { return e.subcommand == deepest; });
    // remaining(true) also includes words left over by the subcommands.
    const std::vector<std::string> left = m_app.remaining(true);
    if (left.empty() && isCommand) {
        return;
    }
    std::vector<std::string> commands;
    // All subcommands, parsed or not, are candidates for the suggestion.
    for (const CLI::App* sub : deepest->get_subcommands([](const CLI::App*) { return true; })) {
        commands.push_back(sub->get_name());
    }
    if (left.empty()) {
        // Reached when parsing stopped at the top or at a group, for example "ostrel-card acl"
        // gives "no command given (ostrel-card acl --help)".
        throw Failure(kBadInput, "no command given " + helpHint(deepest));
    }
    const std::string word = left.front();
    if (word.starts_with('-')) {
        // "--reader=x" is reported as "--reader".
        const std::string name = word.substr(0, word.find('='));
        std::vector<std::string> names = optionNames(*deepest);
        // Top-level options count as candidates too, since fallthrough accepts them after any
        // command.
        const std::vector<std::string> shared = optionNames(m_app);
        names.insert(names.end(), shared.begin(), shared.end());
        throw Failure(kBadInput, "unknown option '" + name + "'" + suggestion(name, names) +
                                     helpHint(deepest));
    }
    if (!isCommand) {
        throw Failure(kBadInput, "unknown command '" + word + "'" + suggestion(word, commands) +
                                     helpHint(deepest));
    }
    // The command is known; only an extra positional word is left.
    throw Failure(kBadInput, "unexpected argument '" + word + "' " + helpHint(deepest));
}

std::optional<int> CommandLine::parse(int argc, const char* const* argv)
{
    try {
        m_app.parse(argc, argv);
        if (m_version) {
            std::cout << versionText();
            return kSuccess;
        }
        checkLeftOver();
    } catch (const CLI::ParseError& error) {
        // --help ends parsing with exit code 0; m_app.exit prints the help and returns that code.
        if (error.get_exit_code() == 0) {
            return m_app.exit(error);
        }
        // Parsing may have stopped before --json was reached.
        const bool json = m_shared.json || std::any_of(argv + 1, argv + argc, [](const char* a) {
                              return std::string_view(a) == "--json";
                          });
        emitError(json, std::string(error.what()) + " " + helpHint(deepestParsed(m_app)),
                  kBadInput);
        return kBadInput;
    } catch (const Failure& failure) {
        emitError(m_shared.json, failure.what(), failure.code());
        return failure.code();
    }
    // A known command was reached with nothing left over, so run() may follow.
    return std::nullopt;
}

int CommandLine::run()
{
    try {
        // Checked before setenv, so a bad --reader never reaches the library.
        if (const std::string why = readerValueProblem(m_shared.reader); !why.empty()) {
            throw Failure(kBadInput, why);
        }
        // The library reads the port's mapping at rc_init; set it before any thread exists.
        if (!m_shared.reader.empty()) {
            ::setenv("ZELQOR_COM1", m_shared.reader.c_str(), 1);
        }
        for (const Entry& entry : m_commands) {
            // parse() left at most one command parsed, so the first one found is the one given.
            if (entry.subcommand->parsed()) {
                return entry.command->run(m_shared);
            }
        }
        // Reached only if no subcommand was parsed.
        throw Failure(kBadInput, "no command given (ostrel-card --help)");
    } catch (const Failure& failure) {
        emitError(m_shared.json, failure.what(), failure.code());
        return failure.code();
    } catch (const jobs::FileError& error) {
        emitError(m_shared.json, error.what(), kBadInput);
        return kBadInput;
    } catch (const jobs::FileAccessError& error) {
        // Reading or writing a file counts as bad input, with the same exit code as a FileError.
        emitError(m_shared.json, error.what(), kBadInput);
        return kBadInput;
    }
}

} // namespace cli
