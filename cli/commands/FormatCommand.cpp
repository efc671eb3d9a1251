// format: back to the factory state, in every sector whose keys are known.
#include "cli/Command.h"
#include "cli/commands/WriteJob.h"

namespace cli {
namespace {

class FormatCommand : public CardCommand
{
public:
    void addOptions(CLI::App& command) override
    {
        addKeyOptions(command, m_options.keys);
        command.add_flag("--dry-run", m_options.dryRun, "print the plan only");
        command.add_flag("--verbose", m_options.verbose,
                         "list every block, the unchanged ones too");
    }

protected:
    JobResult onCard(Session& session, const SharedOptions& shared,
                     const jobs::CardFacts& identity) override
    {
        return writeJob(session, shared, m_options, identity,
                        jobs::factoryImage(jobs::cardLayout(identity)), "format");
    }

private:
    WriteOptions m_options; // no --allow-permanent: the factory trailer needs none
};

} // namespace

CommandRow formatCommand()
{
    return {"format",
            "back to the factory state where keys are known",
            {{"format --dry-run", "which blocks would go back to the factory state"},
             {"format -k extra.keys",
              "zeros and factory trailers in every sector a key of the dictionary or a built-in "
              "one opens"}},
            [] { return std::make_unique<FormatCommand>(); }};
}

} // namespace cli
