// What the commands for magic cards (info --magic, clone, uid, wipe, lock) share: the probe
// that tells the kind without a write, and the report of writes through the backdoor.
#pragma once

#include "cli/KeyOptions.h"
#include "cli/Output.h"
#include "cli/Session.h"
#include "jobs/MagicCard.h"

#include <string>
#include <vector>

namespace cli {

// The kind of the card in the field; a card that goes away ends the command as cut off.
jobs::MagicProbe probeCard(Session& session, const jobs::CardFacts& identity);
nlohmann::json probeJson(const jobs::MagicProbe& probe);

std::string hexText(const std::vector<std::uint8_t>& bytes);

// A block a line (unless JSON or --each), and the summary: blocks written, failed and
// verified. Sets the exit code: success only if every block written was verified.
void reportBackdoorRun(const SharedOptions& shared, const jobs::BackdoorRun& run,
                       JobResult& result);

// The refusals of a job before anything was written, on stderr, and the result for them.
JobResult refusedBeforeWriting(const std::vector<std::string>& refusals, const char* what);

// The UID the reader sees after a new block 0: said only when it is the one written.
void reportUidSeen(const jobs::UidSeen& seen, const std::vector<std::uint8_t>& wanted,
                   JobResult& result);

} // namespace cli
