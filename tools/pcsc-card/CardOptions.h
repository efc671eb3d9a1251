// pcsc-card's command line, parsed without side effects so tests can check it.
#pragma once

#include "ReaderFirmware.h"

#include <chrono>
#include <optional>
#include <string>

namespace pcsccard {

// vpcd's first slot listens here unless its reader.conf names another port.
inline constexpr unsigned kDefaultPort = 0x8C7B;

struct CardOptions
{
    std::optional<mifare::CardUid> uid;
    std::optional<std::string> dumpPath;
    Dialect dialect = Dialect::Acs;
    CardName cardName = CardName::Classic1K;
    unsigned port = kDefaultPort;
    std::optional<std::string> logPath;
    // Leave the field after answering this many APDUs; 0 never.
    unsigned removeAfter = 0;
    std::chrono::milliseconds late{0};
    simcard::MagicKind magic = simcard::MagicKind::Genuine;
    bool help = false;
};

struct ParsedCardOptions
{
    CardOptions options;
    // Empty when the command line is good; otherwise one line saying what is wrong.
    std::string error;
};

ParsedCardOptions parseCardOptions(int argc, char* const argv[]);
std::string cardUsageText(const std::string& program);

} // namespace pcsccard
