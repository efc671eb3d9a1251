// The emulator's command line, parsed without side effects so tests can check it.
#pragma once

#include "CardInField.h"
#include "Emulator.h"

#include <string>

namespace pn532 {

struct Options
{
    std::optional<mifare::CardUid> uid;
    std::optional<std::string> dumpPath;
    EmulatedCardIdentity identity;
    // --card: the card's layout, with its own SAK and ATQA unless --sak and --atqa say others;
    // without it, a dump's size tells it, or else a 1K.
    std::optional<mifare::Layout> layout;
    bool sakGiven = false;
    // --atqa; without it the ATQA follows the layout and the UID's length (00 04, or 00 44 for
    // 7 bytes, on a 1K).
    std::optional<std::uint16_t> atqa;
    // 0: no delay per byte.
    unsigned baud = 0;
    // Answers wait for the card's time on the air; --no-radio-time answers at once.
    bool radioTime = true;
    std::optional<std::string> logPath;
    // Serve this path instead of a new pseudo-terminal.
    std::optional<std::string> devicePath;
    FaultPlan faults;
    simcard::MagicKind magic = simcard::MagicKind::Genuine;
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
// dump's block 0 gives the UID unless --uid is given too, which replaces it (and the BCC of a
// 4-byte one). The identity is the options' with the ATQA, and the SAK unless given, those
// of the card's layout.
struct LoadedCard
{
    mifare::Layout layout = mifare::kClassic1K;
    simcard::CardBlocks memory;
    std::size_t uidSize = mifare::kUidSize;
    EmulatedCardIdentity identity;
    std::string error;
};
LoadedCard loadCard(const Options& options);

} // namespace pn532
