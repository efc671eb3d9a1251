// The write of restore and format: the plan, checked; then, unless --dry-run, the writes and
// their report: a line for each block written, failed, skipped or not reached (every block with
// --verbose) and a count of the unchanged ones. The exit is the same for a plan and its run:
// success when every block the plan means to write is written, block 0 aside.
#pragma once

#include "cli/KeyOptions.h"
#include "cli/Output.h"
#include "cli/Session.h"
#include "jobs/PlanRun.h"

namespace cli {

struct WriteOptions
{
    KeyOptions keys;
    bool dryRun = false;
    bool allowPermanent = false;
    bool verbose = false; // every block listed, the unchanged ones too
};

// `what` ("restore", "format") names the job in the progress bar and in its refusals.
JobResult writeJob(Session& session, const SharedOptions& shared, const WriteOptions& options,
                   const jobs::CardFacts& identity, const jobs::CardImage& target,
                   const char* what);

} // namespace cli
