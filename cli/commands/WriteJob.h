// The write of restore and format: the plan, checked; then, unless --dry-run, the writes and
// their report, a block a line.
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
};

// `what` ("restore", "format") names the job in the progress bar and in its refusals.
JobResult writeJob(Session& session, const SharedOptions& shared, const WriteOptions& options,
                   const jobs::CardFacts& identity, const jobs::CardImage& target,
                   const char* what);

} // namespace cli
