/*
 * Turns pcsc-card's argv into CardOptions without opening files, ports or signals.
 * parseCardOptions gives the shared command-line parser the names that take a value and a
 * callback, and applyOption stores each option it is handed into the options being built. The
 * callback returns an empty string for an accepted value and a one-line complaint otherwise, and
 * the parser's result becomes ParsedCardOptions::error. cardUsageText builds the --help text,
 * which the caller prints.
 */
#include "CardOptions.h"

#include "tools/common/CommandLine.h"
#include "tools/common/ToolCard.h"

#include <array>
#include <string_view>

namespace pcsccard {
namespace {

// The options that take an argument, passed to the parser; applyOption matches every one of them,
// --late in its final branch.
constexpr std::array<std::string_view, 9> kValueOptions{"--uid",          "--dump", "--log",
                                                        "--dialect",      "--card", "--port",
                                                        "--remove-after", "--late", "--magic"};

// Stores one option and returns an empty string, or badValue's line when the value does not parse.
// A rejected value still overwrites its field with a fallback (Acs, 1k, genuine, port 0, no
// removal), so the options are only to be used when the parse reports no error.
std::string applyOption(CardOptions& options, std::string_view name, std::string_view value)
{
    const auto bad = [&](const char* expected) { return tools::badValue(name, value, expected); };
    if (name == "--help" || name == "-h") {
        options.help = true;
        return "";
    }
    // takeUid fills options.uid itself, and its complaint, if any, is passed straight back.
    if (name == "--uid") {
        return tools::takeUid(options.uid, value);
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
        return cardName ? "" : bad("1k, 4k, mini, ultralight, plus2k or plus4k");
    }
    if (name == "--magic") {
        const auto kind = simcard::magicKindOf(value);
        options.magic = kind.value_or(simcard::MagicKind::Genuine);
        return kind ? "" : bad(simcard::kMagicKindsExpected);
    }
    // The bounds given to parseNumber are the ones the complaint names; a bad port leaves 0 in the
    // field, not kDefaultPort.
    if (name == "--port") {
        const auto port = tools::parseNumber(value, 1, 65534);
        options.port = port.value_or(0);
        return port ? "" : bad("a TCP port, 1..65534");
    }
    if (name == "--remove-after") {
        // Zero is outside the range because removeAfter 0 means the card never leaves the field.
        const auto count = tools::parseNumber(value, 1, 1'000'000'000);
        options.removeAfter = count.value_or(0);
        return count ? "" : bad("a positive number");
    }
    // Reached by --late and by any name not matched above; 0 is accepted and adds no delay.
    const auto delay = tools::parseNumber(value, 0, 600'000);
    options.late = std::chrono::milliseconds(delay.value_or(0));
    return delay ? "" : bad("a number of milliseconds");
}

} // namespace

ParsedCardOptions parseCardOptions(int argc, char* const argv[])
{
    ParsedCardOptions parsed;
    // The lambda captures parsed by reference, so each option the parser hands it lands in
    // parsed.options while parsed.error takes the parser's result.
    parsed.error = tools::parseCommandLine(argc, argv, {{}, kValueOptions},
                                           [&](std::string_view name, std::string_view value) {
                                               return applyOption(parsed.options, name, value);
                                           });
    return parsed;
}

// Puts the program name on the first line; the raw string keeps the layout and quotes verbatim.
// Its options, defaults and signals have to agree with applyOption and CardOptions' defaults.
std::string cardUsageText(const std::string& program)
{
    return "Usage: " + program +
           " [OPTION]...\n"
           R"(A contactless reader's firmware with a MIFARE Classic card in its field, behind the
virtual reader of vsmartcard-vpcd: it connects to vpcd on 127.0.0.1, prints "ready" once
connected, and answers the reader's pseudo-APDUs until SIGTERM or SIGINT.

The card:
  --uid HEX          UID, 8 or 14 hex digits (default 0A1B2C3D); a 7-byte UID goes into
                     block 0 without a BCC, and GET DATA answers all 7 bytes; with --dump
                     it replaces the UID (and a 4-byte one's BCC) in the dump's block 0,
                     whose UID is 7 bytes long when byte 4 is no BCC
  --dump FILE        start from a raw card image (.mfd) of --card's size: 1024 bytes
                     for a 1K, 4096 for a 4K, 320 for a Mini, loaded as the simulator
                     loads ZELQOR_SIM_DUMP (default: a card in delivery state)
  --card NAME        the card the ATR names: 1k (default), 4k, mini, ultralight, or
                     plus2k, plus4k for a MIFARE Plus in security level 1; its memory
                     has that card's layout (4k and plus4k a 4K's 40 sectors, the
                     last 8 of 16 blocks; mini a Mini's 5)
  --magic KIND       a card made to be copied onto: gen1a, gen1b, gen2, fuid or ufuid,
                     as the PN532 emulator's --magic; the gen1 backdoor's raw frames
                     reach it only through the ACS dialect's direct transmit
                     (FF 00 00 00 Lc D4 42 ...), gen2's block 0 through UPDATE BINARY

The reader:
  --dialect NAME     acs (default), hid, identiv or generic: the family whose key
                     slots, status words and value-block commands the reader speaks
  --port N           vpcd's port (default 35963, Debian's first virtual slot)
  --log FILE         every APDU in and out, one a line: "<in|out> <hex bytes>"
  In the ACS dialect FF 00 00 00 Lc hands a PN532 command (D4 ...) to the ACR122U's
  PN532, which answers ReadRegister, WriteRegister and InCommunicateThru (D5 ... 90 00;
  63 7F for any other)

Faults:
  --remove-after N   take the card out of the field after answering N APDUs
  --late MS          answer every APDU MS milliseconds late

Signals: SIGUSR1 puts the card back into the field, SIGUSR2 takes it out.
  -h, --help         show this text
)";
}

} // namespace pcsccard
