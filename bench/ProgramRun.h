// A program run to its end beside the PN532 emulator's frame log: its time from exec to exit
// and what the link carried meanwhile, for the benchmarks' whole-card reads.
#pragma once

#include "FrameLog.h"

#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Run
{
    double seconds = 0;
    double linkSeconds = 0;
    // From the first InListPassiveTarget received to the answer of the last InDataExchange sent.
    double cardSeconds = 0;
    // Within that span, from an answer to the host's next command, the median: the host's share
    // of an exchange (a median, since the machine's load puts a long tail on the gaps).
    double hostSeconds = 0;
    int frames = 0;
};

double median(std::vector<double> values);

// From the first InListPassiveTarget received to the answer of the last InDataExchange sent, and
// within it the median gap from an answer to the host's next command.
struct CardSpan
{
    double seconds = 0;
    double hostSeconds = 0;
};

CardSpan cardSpan(const std::vector<LoggedFrame>& frames);

// Runs `arguments` with its output collected; nothing when it fails or does not print
// `mustPrint` (when given).
std::optional<Run> runProgram(std::vector<std::string> arguments, FrameLogReader& reader,
                              const char* mustPrint);

} // namespace bench
