// The emulator's command line, parsed without side effects so tests can check it.
#pragma once

#include "CardInField.h"
#include "Emulator.h"

#include <string>

namespace pn532 {

struct Options
{
    std::optional<zelqor::Uid> uid;
    std::optional<std::string> dumpPath;
    CardIdentity identity;
    // 0: no delay per byte.
    unsigned baud = 0;
    // Answers wait for the card's time on the air; --no-radio-time answers at once.
    bool radioTime = true;
    std::optional<std::string> logPath;
    // Serve this path instead of a new pseudo-terminal.
    std::optional<std::string> devicePath;
    FaultPlan faults;
    bool help = false;
};

struct ParsedOptions
{
    Options options;
    // Empty when the command line is good; otherwise one line saying what is wrong.
    std::string error;
};

ParsedOptions parseOptions(int argc, char* const argv[]);
std::string usageText(const std::string& program);

// The card memory the options ask for, loaded as the simulator loads ZELQOR_SIM_DUMP: the
// dump's block 0 gives the UID unless --uid is given too, which replaces bytes 0..4.
struct LoadedCard
{
    zelqor::CardMemory memory{};
    std::string error;
};
LoadedCard loadCard(const Options& options);

} // namespace pn532
