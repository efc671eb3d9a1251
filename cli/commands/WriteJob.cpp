#include "WriteJob.h"

#include "cli/ExitCode.h"
#include "cli/ProgressBar.h"
#include "mifare/ManufacturerBlock.h"

#include <algorithm>
#include <iostream>

namespace cli {
namespace {

using nlohmann::json;

std::string blockLine(const jobs::BlockReport& block)
{
    return "block " + std::string(block.block < 10 ? " " : "") + std::to_string(block.block) +
           ": " + jobs::outcomeName(block.outcome) +
           (block.detail.empty() ? "" : " (" + block.detail + ")");
}

// Block 0 differs from the card's: it holds the UID and a genuine card never takes a write, so
// leaving it out is no fault of the run.
constexpr const char* kBlock0Note = "; the manufacturer block (block 0) was left out, as a "
                                    "genuine card takes no write there";

bool manufacturerLeftOut(const jobs::PlannedBlock& planned)
{
    return planned.block == mifare::kManufacturerBlock && planned.step == jobs::Step::Skip;
}

bool manufacturerLeftOutOf(const jobs::BlockReport& block)
{
    return block.block == mifare::kManufacturerBlock && block.outcome == jobs::Outcome::Skipped;
}

// The first sector of the run's untouched end, whose keys it never looked for; the sector count
// if the run reached every sector.
std::size_t firstSectorNotReached(const jobs::WriteReport& report, const mifare::Layout& layout)
{
    std::size_t first = layout.sectorCount();
    while (first > 0 &&
           std::all_of(report.blocks.begin(), report.blocks.end(),
                       [&](const jobs::BlockReport& block) {
                           return layout.sectorOf(block.block) != first - 1 ||
                                  block.outcome == jobs::Outcome::NotReached;
                       }) &&
           !report.keysNow.a[first - 1] && !report.keysNow.b[first - 1]) {
        --first;
    }
    return first;
}

// The refusals of a plan, on stderr, and the job's result for them.
JobResult refusal(const jobs::WritePlan& plan, const char* what)
{
    for (const std::string& refusal : plan.refusals) {
        std::cerr << "ostrel-card: " << what << ": refused: " << refusal << "\n";
    }
    JobResult result;
    result.code = kRefused;
    result.line = std::string("refused, nothing written: ") + plan.refusals.front();
    result.data["refusals"] = plan.refusals;
    return result;
}

// The plan a line for each block it writes or skips (every block with --verbose); its exit the
// one its run would give.
JobResult planOf(const SharedOptions& shared, const WriteOptions& options,
                 const jobs::WritePlan& plan)
{
    JobResult result;
    json blocks = json::array();
    std::size_t skipped = 0;
    std::size_t unchanged = 0;
    for (const jobs::PlannedBlock& planned : plan.blocks) {
        const char* step = planned.step == jobs::Step::Write       ? "write"
                           : planned.step == jobs::Step::Unchanged ? "unchanged"
                                                                   : "skip";
        skipped += planned.step == jobs::Step::Skip ? 1 : 0;
        unchanged += planned.step == jobs::Step::Unchanged ? 1 : 0;
        const bool shown = options.verbose || planned.step != jobs::Step::Unchanged;
        if (shown && !shared.json && !shared.each) {
            std::cout << "block " << (planned.block < 10 ? " " : "") << planned.block << ": "
                      << step << (planned.note.empty() ? "" : " (" + planned.note + ")") << "\n";
        }
        blocks.push_back({{"block", planned.block}, {"step", step}, {"note", planned.note}});
    }
    const bool leftOutBlock0 =
        std::any_of(plan.blocks.begin(), plan.blocks.end(), manufacturerLeftOut);
    const std::size_t missed = skipped - (leftOutBlock0 ? 1 : 0);
    result.code = missed == 0 ? kSuccess : kPartial;
    result.line = "plan: " + std::to_string(plan.writes()) + " blocks to write, " +
                  std::to_string(skipped) + " skipped, " + std::to_string(unchanged) +
                  " unchanged" + (leftOutBlock0 ? kBlock0Note : "");
    result.data["plan"] = blocks;
    result.data["unchanged"] = unchanged;
    return result;
}

// --dry-run: the plan, checked, and nothing written. The jobs read and plan the card as a real
// run does, so both give the same plan.
JobResult dryRun(Session& session, const SharedOptions& shared, const WriteOptions& options,
                 const jobs::CardFacts& identity, const jobs::CardImage& target,
                 const std::vector<jobs::Key>& first, const char* what)
{
    jobs::RestoreOptions dryRunOptions;
    static_cast<jobs::JobOptions&>(dryRunOptions) = stopOnSignal();
    dryRunOptions.dryRun = true;
    dryRunOptions.uid = identity.uid;
    dryRunOptions.layout = identity.layout;
    ProgressBar bar("read", terminalProgress(shared));
    const jobs::RestoreRun run =
        jobs::restoreCard(session.reader(), target, candidateKeys(options.keys, first),
                          jobs::PlanOptions{options.allowPermanent}, bar.callback(), dryRunOptions);
    bar.finish();
    if (run.report.lost != 0) {
        throw Failure(kCutOff, std::string("keys: the card went away: ") +
                                   jobs::statusText(run.report.lost));
    }
    const jobs::WritePlan& plan = run.plan;
    if (plan.refused()) {
        return refusal(plan, what);
    }
    JobResult result;
    if (run.report.stopped) {
        // A plan of part of the card would pass for the whole one's.
        result.code = kStopped;
        result.line = "plan: stopped before the whole card was read";
        return result;
    }
    return planOf(shared, options, plan);
}

// Where the run was cut off: which keys open each sector now, and which sectors it never reached.
void showCutOff(const jobs::WriteReport& report, const mifare::Layout& layout)
{
    std::cout << "Keys that open each sector now:\n"
              << jobs::renderKeyMapText(report.keysNow, layout);
    const std::size_t sectors = layout.sectorCount();
    if (const std::size_t first = firstSectorNotReached(report, layout); first < sectors) {
        const std::string last = std::to_string(sectors - 1);
        const std::string which =
            first + 1 == sectors ? "Sector " + last + " was"
                                 : "Sectors " + std::to_string(first) + " to " + last + " were";
        std::cout << which << " not reached: they keep the keys they had.\n";
    }
}

JobResult reportOf(const SharedOptions& shared, const WriteOptions& options,
                   const jobs::WriteReport& report, const mifare::Layout& layout)
{
    JobResult result;
    json blocks = json::array();
    for (const jobs::BlockReport& block : report.blocks) {
        // Unchanged blocks, and those of a cut-off run that were never meant to be written,
        // are counted; --verbose lists them too.
        const bool quiet = block.outcome == jobs::Outcome::Unchanged ||
                           (block.outcome == jobs::Outcome::NotReached && block.detail.empty());
        if ((options.verbose || !quiet) && !shared.json && !shared.each) {
            std::cout << blockLine(block) << "\n";
        }
        blocks.push_back({{"block", block.block},
                          {"outcome", jobs::outcomeName(block.outcome)},
                          {"detail", block.detail}});
    }
    result.data["blocks"] = blocks;
    result.data["keysNow"] = keyMapJson(report.keysNow, layout);
    const std::size_t written = report.count(jobs::Outcome::Written);
    const std::size_t failed = report.count(jobs::Outcome::Failed);
    const std::size_t skipped = report.count(jobs::Outcome::Skipped);
    const std::size_t unchanged = report.count(jobs::Outcome::Unchanged);
    const bool leftOutBlock0 =
        std::any_of(report.blocks.begin(), report.blocks.end(), manufacturerLeftOutOf);
    result.data["unchanged"] = unchanged;
    result.line = std::to_string(written) + " blocks written, " + std::to_string(failed) +
                  " failed, " + std::to_string(skipped) + " skipped, " + std::to_string(unchanged) +
                  " unchanged" + (leftOutBlock0 ? kBlock0Note : "");
    if (report.lost != 0 || report.stopped) {
        result.code = report.stopped ? kStopped : kCutOff;
        result.line += report.stopped ? std::string("; stopped: run it again to finish")
                                      : std::string("; cut off (") + jobs::statusText(report.lost) +
                                            "): run it again to finish";
        if (!shared.json) {
            showCutOff(report, layout);
        }
    } else {
        // Partial: a block the plan meant to write is not as the file has it.
        const std::size_t missed = failed + skipped - (leftOutBlock0 ? 1 : 0);
        result.code = missed == 0 ? kSuccess : kPartial;
    }
    return result;
}

} // namespace

JobResult writeJob(Session& session, const SharedOptions& shared, const WriteOptions& options,
                   const jobs::CardFacts& identity, const jobs::CardImage& target, const char* what)
{
    std::vector<jobs::Key> first;
    const jobs::KeyMap targetKeys = jobs::keysOfImage(target);
    for (std::size_t sector = 0; sector < target.layout().sectorCount(); ++sector) {
        for (const auto& key : {targetKeys.a[sector], targetKeys.b[sector]}) {
            if (key) {
                first.push_back(*key);
            }
        }
    }
    if (options.dryRun) {
        return dryRun(session, shared, options, identity, target, first, what);
    }
    jobs::RestoreOptions runOptions;
    static_cast<jobs::JobOptions&>(runOptions) = stopOnSignal();
    runOptions.uid = identity.uid;
    runOptions.layout = identity.layout;
    ProgressBar bar(what, terminalProgress(shared));
    const jobs::RestoreRun run =
        jobs::restoreCard(session.reader(), target, candidateKeys(options.keys, first),
                          jobs::PlanOptions{options.allowPermanent}, bar.callback(), runOptions);
    bar.finish();
    if (run.plan.refused()) {
        return refusal(run.plan, what);
    }
    return reportOf(shared, options, run.report, target.layout());
}

} // namespace cli
