#include "CardOptions.h"

#include "Options.h"
#include "sim/SimulatorSettings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace pcsccard {
namespace {

std::optional<unsigned> parseNumber(std::string_view text, unsigned minimum, unsigned maximum)
{
    unsigned value = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || problem != std::errc() || end != text.data() + text.size() ||
        value < minimum || value > maximum) {
        return std::nullopt;
    }
    return value;
}

constexpr std::array<std::string_view, 8> kValueOptions{
    "--uid", "--dump", "--log", "--dialect", "--card", "--port", "--remove-after", "--late"};

std::string applyOption(CardOptions& options, std::string_view name, std::string_view value)
{
    const auto bad = [&](const char* expected) {
        return std::string(name) + " " + std::string(value) + ": expected " + expected;
    };
    if (name == "--uid") {
        options.uid = zelqor::sim::parseUid(value);
        return options.uid ? "" : bad("8 hex digits such as 0A1B2C3D");
    }
    if (name == "--dump") {
        options.dumpPath = std::string(value);
        return "";
    }
    if (name == "--log") {
        options.logPath = std::string(value);
        return "";
    }
    if (name == "--dialect") {
        const auto dialect = parseDialect(value);
        options.dialect = dialect.value_or(Dialect::Acs);
        return dialect ? "" : bad("acs, hid, identiv or generic");
    }
    if (name == "--card") {
        const auto cardName = parseCardName(value);
        options.cardName = cardName.value_or(CardName::Classic1K);
        return cardName ? "" : bad("1k, 4k, mini or ultralight");
    }
    if (name == "--port") {
        const auto port = parseNumber(value, 1, 65534);
        options.port = port.value_or(0);
        return port ? "" : bad("a TCP port, 1..65534");
    }
    if (name == "--remove-after") {
        const auto count = parseNumber(value, 1, 1'000'000'000);
        options.removeAfter = count.value_or(0);
        return count ? "" : bad("a positive number");
    }
    if (name == "--late") {
        const auto delay = parseNumber(value, 0, 600'000);
        options.late = std::chrono::milliseconds(delay.value_or(0));
        return delay ? "" : bad("a number of milliseconds");
    }
    return std::string(name) + ": unknown option (see --help)";
}

} // namespace

ParsedCardOptions parseCardOptions(int argc, char* const argv[])
{
    ParsedCardOptions parsed;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            parsed.options.help = true;
            continue;
        }
        std::string_view value;
        if (const auto equals = argument.find('=');
            argument.starts_with("--") && equals != argument.npos) {
            value = argument.substr(equals + 1);
            argument = argument.substr(0, equals);
        } else if (std::find(kValueOptions.begin(), kValueOptions.end(), argument) ==
                   kValueOptions.end()) {
            parsed.error = std::string(argument) + ": unknown option (see --help)";
            return parsed;
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            parsed.error = std::string(argument) + ": a value is missing";
            return parsed;
        }
        if (std::string problem = applyOption(parsed.options, argument, value); !problem.empty()) {
            parsed.error = problem;
            return parsed;
        }
    }
    return parsed;
}

std::string cardUsageText(const std::string& program)
{
    return "Usage: " + program +
           " [OPTION]...\n"
           R"(A contactless reader's firmware with a MIFARE Classic card in its field, behind the
virtual reader of vsmartcard-vpcd: it connects to vpcd on 127.0.0.1, prints "ready" once
connected, and answers the reader's pseudo-APDUs until SIGTERM or SIGINT.

The card:
  --uid HEX          UID, 8 hex digits (default 0A1B2C3D); with --dump it replaces the
                     UID and BCC in the dump's block 0
  --dump FILE        start from a raw 1024-byte card image (.mfd) (default: a card in
                     delivery state)
  --card NAME        the card the ATR names: 1k (default), 4k, mini or ultralight

The reader:
  --dialect NAME     acs (default), hid, identiv or generic: the family whose key
                     slots, status words and value-block commands the reader speaks
  --port N           vpcd's port (default 35963, Debian's first virtual slot)
  --log FILE         every APDU in and out, one a line: "<in|out> <hex bytes>"

Faults:
  --remove-after N   take the card out of the field after answering N APDUs
  --late MS          answer every APDU MS milliseconds late

Signals: SIGUSR1 puts the card back into the field, SIGUSR2 takes it out.
  -h, --help         show this text
)";
}

LoadedMemory loadMemory(const CardOptions& options)
{
    pn532::Options card;
    card.uid = options.uid;
    card.dumpPath = options.dumpPath;
    const pn532::LoadedCard loaded = pn532::loadCard(card);
    return {loaded.memory, loaded.error};
}

} // namespace pcsccard
