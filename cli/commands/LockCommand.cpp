// lock: closes a UFUID for good, so it answers the backdoor no more and its block 0 stays.
#include "cli/Command.h"
#include "cli/ExitCode.h"
#include "cli/commands/MagicJob.h"

namespace cli {
namespace {

class LockCommand : public CardCommand
{
public:
    void addOptions(CLI::App& command) override
    {
        command.add_flag("--allow-permanent", m_allowPermanent,
                         "seal the card for good; without it, only the plan is said");
    }

protected:
    JobResult onCard(Session& session, const SharedOptions&,
                     const jobs::CardFacts& identity) override
    {
        const jobs::LockRun run = jobs::lockUfuid(session.reader(), identity, m_allowPermanent);
        JobResult result;
        if (!run.refusal.empty()) {
            if (jobs::cardLost(run.status)) {
                throw Failure(kCutOff, "lock: " + run.refusal);
            }
            return refusedBeforeWriting({run.refusal}, "lock");
        }
        if (run.status == ZELQOR_ERR_ACCESS_DENIED) {
            result.code = kPartial;
            result.line = "not locked: the card refused the sealing (a gen1a, which has nothing "
                          "to seal)";
        } else if (run.status != ZELQOR_OK) {
            result.code = jobs::cardLost(run.status) ? kCutOff : kPartial;
            result.line = std::string("not locked: ") + jobs::statusText(run.status);
        } else if (!run.locked) {
            result.code = kPartial;
            result.line = "not locked: the card took the sealing but still answers the gen1 "
                          "backdoor (a gen1a, which has nothing to seal)";
        } else {
            result.line = "locked: the card answers the gen1 backdoor no more, block 0 is fixed "
                          "for good";
        }
        result.data["locked"] = run.locked;
        return result;
    }

private:
    bool m_allowPermanent = false;
};

} // namespace

CommandRow lockCommand()
{
    return {"lock",
            "seal a UFUID for good: it becomes a card whose block 0 never changes",
            {{"lock", "the plan only: what sealing would do, nothing sent"},
             {"lock --allow-permanent", "seal it, then probe it again to see it is sealed"}},
            [] { return std::make_unique<LockCommand>(); }};
}

} // namespace cli
