// uid: a new UID for a magic card, its BCC computed, SAK and ATQA kept, as nfc-mfsetuid sets one.
#include "cli/Command.h"
#include "cli/ExitCode.h"
#include "cli/commands/MagicJob.h"
#include "mifare/HexText.h"

#include <iostream>

namespace cli {
namespace {

struct UidOptions
{
    KeyOptions keys;
    std::string uid;
};

class UidCommand : public CardCommand
{
public:
    void addOptions(CLI::App& command) override
    {
        addKeyOptions(command, m_options.keys);
        command.add_option("uid", m_options.uid, "the new UID, 8 or 14 hex digits")->required();
    }

protected:
    JobResult onCard(Session& session, const SharedOptions&,
                     const jobs::CardFacts& identity) override
    {
        const std::optional<std::vector<std::uint8_t>> bytes = mifare::bytesOfHex(m_options.uid);
        const std::optional<mifare::CardUid> uid =
            bytes ? mifare::CardUid::of(*bytes) : std::nullopt;
        if (!uid) {
            throw Failure(kBadInput, "uid: " + m_options.uid +
                                         ": not a UID, expected 8 or 14 hex digits such as "
                                         "01234567 (a 4-byte one not starting with 88)");
        }
        const jobs::MagicProbe probe = probeCard(session, identity);
        if (probe.backdoorUnsupported && !jobs::isGen1(probe.kind)) {
            std::cerr << "ostrel-card: uid: " << jobs::kNoBackdoorOnReader << "\n";
        }
        const jobs::UidChange change =
            jobs::changeUid(session.reader(), probe, *uid, candidateKeys(m_options.keys, {}));
        if (!change.refusal.empty()) {
            if (jobs::cardLost(change.status)) {
                throw Failure(kCutOff, "uid: " + change.refusal);
            }
            return refusedBeforeWriting({change.refusal}, "uid");
        }
        return reportOf(change, *bytes);
    }

private:
    static JobResult reportOf(const jobs::UidChange& change, const std::vector<std::uint8_t>& uid)
    {
        JobResult result;
        using jobs::Block0Outcome;
        switch (change.outcome) {
        case Block0Outcome::Written:
            result.line = "block 0 written";
            reportUidSeen(change.seen, uid, result);
            return result;
        case Block0Outcome::Refused:
            result.code = kRefused;
            result.line = std::string(jobs::kGenuineBlock0) + ": UID not changed";
            return result;
        case Block0Outcome::Lost:
            result.code = kCutOff;
            result.line = std::string("the card went away: ") + jobs::statusText(change.status);
            return result;
        default:
            result.code = kPartial;
            result.line = std::string("UID not changed: ") + jobs::statusText(change.status);
            return result;
        }
    }

    UidOptions m_options;
};

} // namespace

CommandRow uidCommand()
{
    return {
        "uid",
        "give a magic card a new UID, its BCC computed, SAK and ATQA kept",
        {{"uid 01234567", "a gen1 card through its backdoor, a gen2 by an ordinary write; "
                          "the card selected again shows the new UID"},
         {"uid 01234567 --keys card.keys", "a gen2 whose sector 0 opens with a key of the map"}},
        [] { return std::make_unique<UidCommand>(); }};
}

} // namespace cli
