#include "CommandLine.h"

#include "jobs/SafeFile.h"

#include "cli/Environment.h"
#include "cli/ExitCode.h"
#include "jobs/FileFormats.h"

#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>

namespace cli {
namespace {

// `text` in lines of at most `width` columns, each after `indent` spaces.
std::string wrapped(const std::string& text, std::size_t indent, std::size_t width)
{
    std::istringstream words(text);
    std::string out;
    std::string line;
    for (std::string word; words >> word;) {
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

} // namespace

std::string examplesText(const std::vector<Example>& examples)
{
    std::string text = "Examples:\n";
    for (const Example& example : examples) {
        text += "  ostrel-card " + example.arguments + "\n" + wrapped(example.what, 6, kHelpWidth);
    }
    text.pop_back(); // the help adds the last line's end
    return text;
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
    : m_app("Whole-card jobs for MIFARE Classic 1K cards on any reader Ostrel drives")
{
    m_app.require_subcommand(1);
    m_app.add_option("--reader", m_shared.reader,
                     "the reader, as ZELQOR_COM1 takes it: simulator, pcsc, a libnfc connstring "
                     "or a device path (default: what COM1 maps to)");
    m_app.add_flag("--json", m_shared.json, "JSON lines on stdout, for scripts");
    m_app.add_flag("--each", m_shared.each,
                   "wait for each next card, do the job, one line per card, until interrupted");
    m_app.footer(environmentText());

    // A group's --help ends with the examples of its commands.
    std::map<std::string, std::pair<CLI::App*, std::vector<Example>>> groups;
    for (const CommandRow& row : commandTable()) {
        if (!row.make) {
            CLI::App* group = m_app.add_subcommand(row.name, row.summary);
            group->require_subcommand(1);
            groups[row.name] = {group, {}};
            continue;
        }
        const std::size_t space = row.name.find(' ');
        CLI::App* parent = &m_app;
        if (space != std::string::npos) {
            auto& [group, examples] = groups.at(row.name.substr(0, space));
            parent = group;
            examples.insert(examples.end(), row.examples.begin(), row.examples.end());
        }
        CLI::App* subcommand = parent->add_subcommand(
            row.name.substr(space == std::string::npos ? 0 : space + 1), row.summary);
        std::unique_ptr<Command> command = row.make();
        command->addOptions(*subcommand);
        subcommand->footer(examplesText(row.examples));
        m_commands.push_back({subcommand, std::move(command)});
    }
    for (auto& [name, group] : groups) {
        group.first->footer(examplesText(group.second));
    }
}

std::optional<int> CommandLine::parse(int argc, const char* const* argv)
{
    try {
        m_app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            return m_app.exit(error);
        }
        std::cerr << "ostrel-card: " << error.what() << "\n";
        return kBadInput;
    }
    return std::nullopt;
}

int CommandLine::run()
{
    // The library reads the port's mapping at rc_init; set it before any thread exists.
    if (!m_shared.reader.empty()) {
        ::setenv("ZELQOR_COM1", m_shared.reader.c_str(), 1);
    }
    try {
        for (const Entry& entry : m_commands) {
            if (entry.subcommand->parsed()) {
                return entry.command->run(m_shared);
            }
        }
        throw Failure(kBadInput, "no command given");
    } catch (const Failure& failure) {
        std::cerr << "ostrel-card: " << failure.what() << "\n";
        return failure.code();
    } catch (const jobs::FileError& error) {
        std::cerr << "ostrel-card: " << error.what() << "\n";
        return kBadInput;
    } catch (const jobs::FileAccessError& error) {
        std::cerr << "ostrel-card: " << error.what() << "\n";
        return kBadInput;
    }
}

} // namespace cli
