// restore: a dump written back to the card, by a plan checked before the first write.
#include "cli/Command.h"
#include "cli/FileOptions.h"
#include "cli/commands/WriteJob.h"

namespace cli {
namespace {

struct RestoreOptions
{
    WriteOptions write;
    std::string input;
    std::string format;
};

class RestoreCommand : public CardCommand
{
public:
    void addOptions(CLI::App& command) override
    {
        addKeyOptions(command, m_options.write.keys);
        command.add_option("file", m_options.input, "the dump")
            ->required()
            ->check(CLI::ExistingFile);
        command.add_option("--format", m_options.format, "the dump's format, if not by its name");
        command.add_flag("--dry-run", m_options.write.dryRun, "print the plan only");
        command.add_flag("--verbose", m_options.write.verbose,
                         "list every block, the unchanged ones too");
        command.add_flag("--allow-permanent", m_options.write.allowPermanent,
                         "write trailers that make keys or access bits unchangeable for good");
    }

protected:
    JobResult onCard(Session& session, const SharedOptions& shared,
                     const jobs::CardFacts& identity) override
    {
        const jobs::CardImage target =
            jobs::loadImage(m_options.input, chosenFormat(m_options.format));
        return writeJob(session, shared, m_options.write, identity, target, "restore");
    }

private:
    RestoreOptions m_options;
};

} // namespace

CommandRow restoreCommand()
{
    return {"restore",
            "write a dump back to the card",
            {{"restore card.mct --dry-run", "the plan: which blocks would be written, and "
                                            "whether a trailer is refused; nothing is written"},
             {"restore card.mct", "write the blocks that differ, each read back, and report "
                                  "every block"},
             {"restore card.mfd --keys card.keys",
              "with the key map 'keys --save' wrote of this card, tried first"}},
            [] { return std::make_unique<RestoreCommand>(); }};
}

} // namespace cli
