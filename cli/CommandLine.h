// The command line of ostrel-card, made from the command table: one subcommand with its own
// options, and the shared ones (--reader, --json, --each) before or after it.
#pragma once

#include "cli/Command.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cli {

class CommandLine
{
public:
    CommandLine();

    // nullopt when a command is to run; else the exit code, after the help or the error.
    std::optional<int> parse(int argc, const char* const* argv);
    // The command parsed, with the shared options; its errors as one line on stderr.
    int run();

private:
    struct Entry
    {
        CLI::App* subcommand;
        std::unique_ptr<Command> command;
    };

    void addSharedOptions(CLI::App& command, bool reader, bool each);
    // What was typed that the command line does not know, as the error that names it.
    void checkLeftOver() const;

    CLI::App m_app;
    SharedOptions m_shared;
    std::vector<Entry> m_commands;
    bool m_version = false;
};

// The end of a command's --help: its worked examples, each under its command line.
std::string examplesText(const std::vector<Example>& examples);
// The program's version and the library's, as --version prints them.
std::string versionText();
// The name in `names` nearest to `typed` by edit distance; empty when none is near.
std::string nearestName(const std::string& typed, const std::vector<std::string>& names);
// The end of the main --help: what the program reads from its environment.
std::string environmentText();

} // namespace cli
