// A subcommand of ostrel-card, and the table that registers them all (CommandTable.cpp): the
// command line, each command's --help and the manual page's EXAMPLES are made from its rows.
//
// A new subcommand is one file and one table row:
//  1. cli/commands/FooCommand.cpp (CMake takes every file of cli/commands/): a class deriving
//     from Command (a job on files, or on no card) or from CardCommand (a job on the card in the
//     field, which --each then repeats on every next card). Its options are a struct of its own,
//     a member that addOptions() binds; the shared ones (--reader, --json, --each) come in
//     SharedOptions, and the key options are KeyOptions. Then the function that makes its row:
//         CommandRow fooCommand()
//         {
//             return {"foo", "what it does, in one line",
//                     {{"foo --bar card.mct", "what this example does"},
//                      {"--json foo card.mct", "the same as JSON"}},
//                     [] { return std::make_unique<FooCommand>(); }};
//         }
//  2. cli/CommandTable.cpp: its row, `fooCommand(),` where --help is to list it, and its
//     declaration among those above the table.
// The manual page's COMMANDS section (cli/ostrel-card.1.in) describes it in full, and the
// completion (cli/ostrel-card.bash-completion) offers it; tests/cli checks that both name it.
// A command of a group ("acl decode") has the group's name before its own, and the group has a
// row of its own with no make().
#pragma once

#include "cli/Output.h"
#include "cli/Session.h"
#include "cli/SharedOptions.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cli {

class Command
{
public:
    virtual ~Command() = default;
    // Its options and arguments, on its own subcommand, in the order its --help lists them.
    virtual void addOptions(CLI::App& command) = 0;
    // Once the whole command line is parsed: the exit code. A Failure or a jobs::FileError
    // thrown ends the program with one line on stderr.
    virtual int run(const SharedOptions& shared) = 0;
};

// A job on the card in the field: connects, waits for the card (every next one with --each)
// and does onCard() on it; the summary line, or JSON, is printed for each card. SIGINT and
// SIGTERM stop the job at its next key or block: a result of kStopped ends --each too.
class CardCommand : public Command
{
public:
    int run(const SharedOptions& shared) final;

protected:
    virtual JobResult onCard(Session& session, const SharedOptions& shared,
                             const jobs::CardFacts& identity) = 0;
    // The file the job writes, if any: checked before the card is touched, so a path that
    // cannot be written is said at once, not after the whole card was read.
    virtual std::string outputPath() const { return {}; }
    // --follow: a symlink given as the output is written through, not refused.
    virtual bool followSymlinks() const { return false; }
};

struct Example
{
    std::string arguments; // what follows "ostrel-card "
    std::string what;      // what it does, a line or two
};

struct CommandRow
{
    std::string name;              // "dump"; "acl decode" for a command of a group
    std::string summary;           // its line in the list of commands
    std::vector<Example> examples; // two or three: the end of its --help, the manual's EXAMPLES
    std::function<std::unique_ptr<Command>()> make; // empty for a group such as "acl"
};

// Every command, in the order --help lists them.
const std::vector<CommandRow>& commandTable();

} // namespace cli
