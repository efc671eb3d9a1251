// The command line of ostrel-card, made from the command table: the shared options, then one
// subcommand with its own.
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

    CLI::App m_app;
    SharedOptions m_shared;
    std::vector<Entry> m_commands;
};

// The end of a command's --help: its worked examples, each under its command line.
std::string examplesText(const std::vector<Example>& examples);
// The end of the main --help: what the program reads from its environment.
std::string environmentText();

} // namespace cli
