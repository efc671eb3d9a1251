#include "Options.h"

#include "tools/common/CommandLine.h"
#include "tools/common/ToolCard.h"

#include <array>
#include <charconv>

namespace pn532 {
namespace {

std::optional<unsigned> parseHex(std::string_view text, std::size_t digits)
{
    unsigned value = 0;
    if (text.size() != digits) {
        return std::nullopt;
    }
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (problem != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

constexpr std::array<std::string_view, 2> kSwitches{"--silent", "--no-radio-time"};
constexpr std::array<std::string_view, 13> kValueOptions{
    "--uid",    "--dump",      "--card",    "--atqa",         "--sak",  "--baud", "--log",
    "--device", "--cut-after", "--corrupt", "--remove-after", "--late", "--magic"};

std::string applyOption(Options& options, std::string_view name, std::string_view value)
{
    const auto bad = [&](const char* expected) { return tools::badValue(name, value, expected); };
    if (name == "--help" || name == "-h") {
        options.help = true;
        return "";
    }
    if (name == "--silent") {
        options.faults.silent = true;
        return "";
    }
    if (name == "--no-radio-time") {
        options.radioTime = false;
        return "";
    }
    if (name == "--uid") {
        return tools::takeUid(options.uid, value);
    }
    if (name == "--dump") {
        options.dumpPath = std::string(value);
        return "";
    }
    if (name == "--card") {
        options.layout = simcard::parseLayout(value);
        return options.layout ? "" : bad(simcard::kLayoutExpected);
    }
    if (name == "--magic") {
        const auto kind = simcard::magicKindOf(value);
        options.magic = kind.value_or(simcard::MagicKind::Genuine);
        return kind ? "" : bad(simcard::kMagicKindsExpected);
    }
    if (name == "--atqa") {
        const auto atqa = parseHex(value, 4);
        options.atqa = std::uint16_t(atqa.value_or(0));
        return atqa ? "" : bad("4 hex digits such as 0004");
    }
    if (name == "--sak") {
        const auto sak = parseHex(value, 2);
        options.identity.sak = std::uint8_t(sak.value_or(0));
        options.sakGiven = true;
        return sak ? "" : bad("2 hex digits such as 08");
    }
    if (name == "--log") {
        options.logPath = std::string(value);
        return "";
    }
    if (name == "--device") {
        options.devicePath = std::string(value);
        return "";
    }
    const bool countsFrames = name != "--baud" && name != "--late";
    const auto number = tools::parseNumber(value, countsFrames || name == "--baud" ? 1 : 0);
    if (!number) {
        return bad(name == "--late" ? "a number of milliseconds" : "a positive number");
    }
    if (name == "--baud") {
        options.baud = *number;
    } else if (name == "--late") {
        options.faults.late = std::chrono::milliseconds(*number);
    } else if (name == "--cut-after") {
        options.faults.cutAfterFrames = *number;
    } else if (name == "--corrupt") {
        options.faults.corruptReply = *number;
    } else {
        options.faults.removeAfterCardCommands = *number;
    }
    return "";
}

} // namespace

ParsedOptions parseOptions(int argc, char* const argv[])
{
    ParsedOptions parsed;
    parsed.error = tools::parseCommandLine(argc, argv, {kSwitches, kValueOptions},
                                           [&](std::string_view name, std::string_view value) {
                                               return applyOption(parsed.options, name, value);
                                           });
    return parsed;
}

std::string usageText(const std::string& program)
{
    return "Usage: " + program +
           " [OPTION]...\n"
           R"(A PN532 board on its serial (HSU) link, with a MIFARE Classic card in its field.
Prints the path of the port to open (/dev/pts/N) as the first line of its output, then
serves the PN532 frame protocol until SIGTERM or SIGINT, and exits 0.
Point libnfc at it with LIBNFC_DEVICE=pn532_uart:/dev/pts/N and LIBNFC_AUTO_SCAN=false.

The card:
  --uid HEX          UID, 8 or 14 hex digits (default 0A1B2C3D); a 7-byte UID takes
                     cascade level 2 and goes into block 0 without a BCC; with --dump
                     it replaces the UID (and a 4-byte one's BCC) in the dump's block 0,
                     whose UID is 7 bytes long when byte 4 is no BCC
  --card NAME        1k, 4k or mini: the card's layout (a 4K's 40 sectors, the last 8
                     of 16 blocks; a Mini's 5), with its own SAK (08, 18, 09) and ATQA
                     (0004, 0002, 0004; 0044, 0042, 0044 with a 7-byte UID); default
                     the dump's layout, or 1k
  --dump FILE        start from a raw card image (.mfd) of 1024 (1K), 4096 (4K) or 320
                     (Mini) bytes, of --card's size when given, loaded as the simulator
                     loads ZELQOR_SIM_DUMP (default: a card in delivery state)
  --atqa HEX4        ATQA the card reports, as the chip lists it (default the card's)
  --sak HEX2         SAK the card reports (default the card's); a card whose ATQA and
                     SAK are no MIFARE Classic's refuses its authentication (Ultralight:
                     0044, 00)
  --magic KIND       a card made to be copied onto: gen1a (after a HALT, 40 of 7 bits
                     then 43 open a backdoor that reads and writes every block, block 0
                     too, without keys; 41 wipes), gen1b (40 alone), gen2 (block 0 takes
                     an ordinary write; answers RATS), fuid (block 0 takes one write;
                     its UID is AA55C396 unless --uid or --dump says otherwise), ufuid
                     (a gen1a until its configuration seals it); default genuine

The link:
  --device PATH      serve PATH (a serial port or pty slave) instead of a new pty
  --baud N           send every byte no sooner than a link at N baud would, and answer
                     a frame only once it would have arrived (default: no delay);
                     SetSerialBaudRate changes that rate once the host has acknowledged
                     its answer, as on the chip
  --no-radio-time    answer at once; by default every answer waits for the time the
                     exchanges with the card take on the air at 106 kbit/s (frames with
                     their parity, the card's answer delays, its authentication steps,
                     the EEPROM write of a write or transfer, the wait after a value
                     operation)
  --log FILE         write every frame in and out, one a line:
                     "<seconds since start> <in|out> <hex bytes>"; frames in are
                     logged from their start code (00 FF) to their last checksum

Faults (each happens once, counted from the start):
  --cut-after N      after N command frames the link goes dead; the next client's
                     wake-up bytes bring it back
  --corrupt N        spoil the data checksum of the Nth response frame
  --remove-after N   take the card out of the field after N commands that reach it
                     (InListPassiveTarget, InAutoPoll, InSelect, InDataExchange,
                     InCommunicateThru); SIGUSR1 puts it back
  --late MS          send every response frame MS milliseconds late (the ACK on time)
  --silent           read frames and answer nothing, not even an ACK

Signals: SIGUSR1 puts the card back into the field, SIGUSR2 takes it out.

Not emulated: target mode (TgInitAsTarget and the other Tg commands), DEP and the
other ISO/IEC 18092 and 14443-4 exchanges (InJumpForDEP, InATR, InPSL, ...), and
Crypto1 on the raw path (InCommunicateThru): a raw authentication gets no answer, and
a raw frame while the chip holds an authenticated session reaches the card (an HLTA
halts it) but its answer is reported as none. They get the chip's error frame, or no
answer from the card.
After PowerDown the chip sleeps; with the serial link among its wake-up sources the
first byte wakes it, and the frame that byte belongs to is lost unless it was the
wake-up preamble (55 55 00 ...).
  -h, --help         show this text
)";
}

LoadedCard loadCard(const Options& options)
{
    const auto uid = startingUid(options.magic, options.uid, options.dumpPath.has_value());
    const simcard::CardContents image = tools::loadCard(uid, options.dumpPath, options.layout);
    LoadedCard loaded{image.layout, image.memory, image.uidSize, options.identity, image.error};
    loaded.identity.atqa = options.atqa.value_or(mifare::atqaOf(loaded.layout, loaded.uidSize));
    if (!options.sakGiven) {
        loaded.identity.sak = mifare::sakOf(loaded.layout);
    }
    return loaded;
}

} // namespace pn532
