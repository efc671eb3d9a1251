// wipe: a magic card back to the factory state, the gen1 backdoor's wipe or an ordinary format.
#include "cli/Command.h"
#include "cli/commands/MagicJob.h"
#include "cli/commands/WriteJob.h"
#include "jobs/WritePlan.h"

namespace cli {
namespace {

class WipeCommand : public CardCommand
{
public:
    void addOptions(CLI::App& command) override { addKeyOptions(command, m_options.keys); }

protected:
    JobResult onCard(Session& session, const SharedOptions& shared,
                     const jobs::CardFacts& identity) override
    {
        const jobs::MagicProbe probe = probeCard(session, identity);
        if (!jobs::isGen1(probe.kind)) {
            // Keys needed, block 0 kept: what format does.
            return writeJob(session, shared, m_options, identity, jobs::factoryImage(), "wipe");
        }
        JobResult result;
        if (probe.kind == jobs::MagicKind::Gen1a) {
            reportBackdoorRun(shared, jobs::wipeThroughBackdoor(session.reader(), stopOnSignal()),
                              result);
            result.line = "gen1a wiped: " + result.line;
            return result;
        }
        // A gen1b has no wipe of its own: the factory state through its backdoor, block 0 kept.
        jobs::CardImage factory = jobs::factoryImage();
        for (std::size_t offset = 0; offset < mifare::kBlockSize; ++offset) {
            factory.forgetByte(offset);
        }
        reportBackdoorRun(shared,
                          jobs::writeThroughBackdoor(session.reader(), factory, {}, stopOnSignal()),
                          result);
        result.line = "gen1b wiped: " + result.line;
        return result;
    }

private:
    WriteOptions m_options;
};

} // namespace

CommandRow wipeCommand()
{
    return {"wipe",
            "a magic card back to the factory state, block 0 kept",
            {{"wipe", "a gen1a by its own wipe, then factory trailers through the backdoor; "
                      "any other card as format does, where keys are known"},
             {"wipe -k extra.keys", "a gen2 whose keys are in the dictionary"}},
            [] { return std::make_unique<WipeCommand>(); }};
}

} // namespace cli
