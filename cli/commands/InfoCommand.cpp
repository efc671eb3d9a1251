// info: what the card in the field says of itself.
#include "cli/Command.h"
#include "cli/ExitCode.h"
#include "cli/commands/MagicJob.h"
#include "mifare/HexText.h"

#include <iostream>

namespace cli {
namespace {

using nlohmann::json;

class InfoCommand : public CardCommand
{
public:
    void addOptions(CLI::App& command) override
    {
        command.add_flag("--magic", m_magic,
                         "also tell a magic card's kind, writing nothing: the gen1 backdoor, "
                         "RATS, the UID AA55C396");
        command.add_flag("--test-block0", m_testBlock0,
                         "with --magic, write block 0's own bytes back to tell a gen2 from a "
                         "genuine card (uses up an FUID's one write)");
    }

protected:
    JobResult onCard(Session& session, const SharedOptions&,
                     const jobs::CardFacts& identity) override
    {
        JobResult result;
        // A PC/SC reader shows neither ATQA nor SAK: said so, never shown as zeros.
        const std::string atqa = identity.atqa ? mifare::hexOf(*identity.atqa) : std::string();
        const std::string sak = identity.sak ? mifare::hexOf(&*identity.sak, 1) : std::string();
        const auto shown = [](const std::string& value) {
            return value.empty() ? std::string("not reported") : value;
        };
        const auto field = [](const std::string& value) {
            return value.empty() ? json(nullptr) : json(value);
        };
        const std::string type(jobs::cardLayout(identity).name());
        result.line = "UID " + uidText(identity) + ", ATQA " + shown(atqa) + ", SAK " + shown(sak) +
                      ", " + type;
        result.data["uid"] = uidText(identity);
        result.data["type"] = type;
        result.data["atqa"] = field(atqa);
        result.data["sak"] = field(sak);
        if (m_magic || m_testBlock0) {
            addMagicKind(session, identity, result);
        }
        return result;
    }

private:
    void addMagicKind(Session& session, const jobs::CardFacts& identity, JobResult& result) const
    {
        jobs::MagicProbe probe = probeCard(session, identity);
        if (m_testBlock0 && !jobs::isGen1(probe.kind)) {
            std::cerr << "ostrel-card: info: --test-block0 writes block 0's own bytes back; on an "
                         "FUID this uses up its one write\n";
            jobs::testBlock0(session.reader(), candidateKeys(KeyOptions{}, {}), probe);
            if (probe.lost != 0) {
                throw Failure(kCutOff, std::string("info: the card went away: ") +
                                           jobs::statusText(probe.lost));
            }
        }
        result.line += "; " + probe.describe();
        result.data["magic"] = probeJson(probe);
    }

    bool m_magic = false;
    bool m_testBlock0 = false;
};

} // namespace

CommandRow infoCommand()
{
    return {"info",
            "UID, ATQA, SAK and type of the card in the field",
            {{"info", "the card on the reader COM1 maps to"},
             {"--reader simulator info", "the built-in simulated reader's card"},
             {"--json --each info", "one JSON line for each card presented, until Ctrl-C"}},
            [] { return std::make_unique<InfoCommand>(); }};
}

} // namespace cli
