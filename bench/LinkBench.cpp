// The reader link: what libzelqor's libnfc backend sends to a PN532 for each command, counted
// in the frame log of tools/pn532-emulator, against the least the PN532 allows for that
// command; and a whole-card read through the library against Debian's nfc-mfclassic on the same
// emulated card at 115200 baud with the radio's time, the two run in turns in the same run,
// beside the physical floor of that read: its least frames on the wire plus their air time.

#include "BenchSupport.h"
#include "FrameLog.h"
#include "mifare/Frames.h"
#include "mifare/ManufacturerBlock.h"
#include "mifare/Trailer.h"
#include "mifare/Types.h"
#include "mifare/ValueBlock.h"
#include "reader/zelqor.h"
#include "tests/support/EmulatorProcess.h"
#include "tools/pn532-emulator/RadioTime.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using bench::FrameLogReader;
using bench::LoggedFrame;

constexpr std::int32_t kBaud = 115200;
constexpr double kMostRatio = 0.9;
constexpr int kRunsEach = 9;
constexpr std::uint8_t kTypedKeyA = 2;

// The least a PN532 allows. Every command is one host frame (00 00 FF LEN LCS TFI code data DCS
// 00, 9 bytes around the data), answered by an ACK (6 bytes) and a response frame built alike.
// The chip runs REQA, anticollision and select for one InListPassiveTarget, and Crypto1 and the
// card's two-part commands inside InDataExchange, so each card operation is one exchange; only
// increment needs two (C1 then the transfer B0), and a card held halted needs the field off
// and on (two RFConfiguration) before the request. Verification adds the reads that prove a
// write: one after a block write, one before and one after a value change.
struct Exchange
{
    int frames = 0;
    int bytes = 0;
};

constexpr Exchange operator+(Exchange left, Exchange right)
{
    return {left.frames + right.frames, left.bytes + right.bytes};
}
constexpr Exchange operator*(int times, Exchange exchange)
{
    return {times * exchange.frames, times * exchange.bytes};
}

// One command with `requestData` bytes after its code, answered by `responseData` bytes.
constexpr Exchange command(int requestData, int responseData)
{
    // Preamble, start code (2), LEN, LCS, TFI, the code, DCS, postamble.
    constexpr int kAroundData = 9;
    constexpr int kAck = 6;
    return {1, kAroundData + requestData + kAck + kAroundData + responseData};
}

// MaxTg BrTy → NbTg Tg ATQA(2) SAK UID length UID(4).
constexpr Exchange kRequest = command(2, 10);
// Field off or on: item 01, one byte → nothing.
constexpr Exchange kField = command(2, 0);
// Tg 60 block key(6) UID(4) → status.
constexpr Exchange kAuthenticate = command(13, 1);
// Tg 30 block → status, 16 bytes.
constexpr Exchange kRead = command(3, 17);
// Tg A0 block, 16 bytes → status.
constexpr Exchange kWrite = command(19, 1);
// Tg C1 block, 4 bytes → status; Tg B0 block → status.
constexpr Exchange kIncrement = command(7, 1) + command(3, 1);
constexpr Exchange kWholeCard =
    kRequest + int(mifare::kSectorCount) * (kAuthenticate + int(mifare::kBlocksPerSector) * kRead);

// The physical floor of a whole-card read: the least frames of kWholeCard on the serial line
// (10 bits a byte), and the card's air time for one activation and, per sector, one
// authentication (nested after the first) and four reads.
struct Floor
{
    double wireSeconds = 0;
    double airSeconds = 0;
};

Floor wholeCardFloor()
{
    using pn532::radio::Reply;
    const mifare::Uid uid{0x0A, 0x1B, 0x2C, 0x3D};
    pn532::radio::Cycles air = pn532::radio::activation(*mifare::CardUid::of(uid),
                                                        mifare::sakOf(mifare::kClassic1K), true);
    for (std::size_t sector = 0; sector < mifare::kSectorCount; ++sector) {
        const auto trailer = std::uint8_t(mifare::trailerOf(sector));
        const mifare::Frame authentication =
            mifare::authenticationFrame(mifare::KeyType::A, trailer, mifare::kFactoryKey, uid);
        air += pn532::radio::mifareCommand(authentication, sector > 0, Reply::Done);
        for (std::size_t block = 0; block < mifare::kBlocksPerSector; ++block) {
            const mifare::Frame read =
                mifare::readFrame(std::uint8_t(mifare::kClassic1K.firstBlockOf(sector) + block));
            air += pn532::radio::mifareCommand(read, true, Reply::Done);
        }
    }
    return {double(kWholeCard.bytes) * 10 / kBaud,
            std::chrono::duration<double>(pn532::radio::durationOf(air)).count()};
}

struct LinkCommand
{
    const char* name;
    Exchange least;
    // Runs the command; whether it succeeded.
    std::function<bool()> run;
    // Sets the card up for the command, outside the count.
    std::function<bool()> prepare = [] { return true; };
};

bool ok(std::int16_t status)
{
    return status == ZELQOR_OK;
}

bool requestCard(std::uint8_t mode)
{
    std::uint32_t serial = 0;
    return ok(rc_card(mode, &serial));
}

bool openSector(int sector)
{
    return ok(rc_load_key(kTypedKeyA, std::uint8_t(sector), mifare::kFactoryKey.data()));
}

bool readBlocks(int sector)
{
    mifare::Block data{};
    bool read = true;
    const std::size_t first = mifare::kClassic1K.firstBlockOf(std::size_t(sector));
    for (std::size_t block = first; block <= mifare::trailerOf(std::size_t(sector)); ++block) {
        read = read && ok(rc_read(std::uint8_t(block), data.data()));
    }
    return read;
}

const std::vector<LinkCommand>& linkCommands()
{
    static const std::vector<LinkCommand> kCommands{
        {"card request (rc_card mode 0)", kRequest, [] { return requestCard(0); }},
        {"card request, halted card (mode 1)", 2 * kField + kRequest,
         [] { return requestCard(1); }},
        {"authentication (rc_load_key)", kAuthenticate, [] { return openSector(1); }},
        {"block read", kRead,
         [] {
             mifare::Block data{};
             return ok(rc_read(4, data.data()));
         }},
        {"block write + read-back", kWrite + kRead,
         [] {
             const mifare::Block data{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                      0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
             return ok(rc_write(5, data.data()));
         }},
        {"increment + reads before, after", kIncrement + 2 * kRead,
         [] { return ok(rc_increment(6, 1)); },
         [] { return ok(rc_write(6, mifare::makeValueBlock(100, 6).data())); }},
        {"sector read as the data page", kRequest + kAuthenticate + 4 * kRead,
         [] { return requestCard(0) && openSector(1) && readBlocks(1); }},
        {"whole card, 16 sectors", kWholeCard,
         [] {
             bool read = requestCard(0);
             for (int sector = 0; sector < int(mifare::kSectorCount) && read; ++sector) {
                 read = openSector(sector) && readBlocks(sector);
             }
             return read;
         }},
    };
    return kCommands;
}

Exchange counted(const std::vector<LoggedFrame>& frames)
{
    Exchange exchange;
    for (const LoggedFrame& frame : frames) {
        exchange.frames += frame.fromHost ? 1 : 0;
        exchange.bytes += frame.bytes;
    }
    return exchange;
}

std::string temporaryFolder()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ostrel-bench-link-XXXXXX").string();
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

const std::string& workFolder()
{
    static const std::string kFolder = temporaryFolder();
    return kFolder;
}

void linkFrames(benchmark::State& state)
{
    const std::string log = workFolder() + "/frames.log";
    ostrel::testing::EmulatorProcess emulator({"--log", log}, PN532_EMULATOR_PATH);
    if (!emulator.started()) {
        state.SkipWithError("pn532-emulator did not start");
        return;
    }
    ::setenv("ZELQOR_COM1", emulator.connstring().c_str(), 1);
    FrameLogReader reader(log);
    for (auto _ : state) {
        if (!ok(rc_init(1, kBaud))) {
            state.SkipWithError("rc_init failed on the emulator");
            return;
        }
        const Exchange connect = counted(reader.next());
        state.counters["connect_frames"] = connect.frames;
        // Each command starts from an authenticated sector 1, as after the data page's read.
        for (std::size_t index = 0; index < linkCommands().size(); ++index) {
            const LinkCommand& command = linkCommands()[index];
            const bool ready = requestCard(0) && openSector(1) && command.prepare();
            reader.next();
            const bool ran = ready && command.run();
            const Exchange sent = counted(reader.next());
            if (!ran) {
                state.SkipWithError((std::string(command.name) + " failed").c_str());
                rc_exit();
                return;
            }
            state.counters["frames" + std::to_string(index)] = sent.frames;
            state.counters["bytes" + std::to_string(index)] = sent.bytes;
        }
        rc_exit();
    }
}

// A program run to its end: exec to exit, and what the link carried meanwhile.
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct CardSpan
{
    double seconds = 0;
    double hostSeconds = 0;
};

CardSpan cardSpan(const std::vector<LoggedFrame>& frames)
{
    constexpr int kInListPassiveTarget = 0x4A;
    constexpr int kInDataExchange = 0x40;
    std::optional<double> first;
    double last = 0;
    int lastCommand = -1;
    // When the last answer came; negative while the command waits for one. (GCC 12 takes an
    // optional here for one read before it is set.)
    double lastAnswer = -1;
    std::vector<std::pair<double, double>> gaps; // (next command's time, gap)
    for (const LoggedFrame& frame : frames) {
        if (frame.fromHost) {
            if (first && lastAnswer >= 0) {
                gaps.emplace_back(frame.seconds, frame.seconds - lastAnswer);
            }
            lastAnswer = -1;
            lastCommand = frame.code;
            if (!first && frame.code == kInListPassiveTarget) {
                first = frame.seconds;
            }
        } else {
            lastAnswer = frame.seconds;
            if (lastCommand == kInDataExchange) {
                last = frame.seconds;
            }
        }
    }
    CardSpan span;
    if (!first)
        return span;
    span.seconds = last - *first;
    std::vector<double> inSpan;
    for (const auto& [at, gap] : gaps)
        if (at < last)
            inSpan.push_back(gap);
    span.hostSeconds = median(inSpan);
    return span;
}

std::optional<Run> runProgram(std::vector<std::string> arguments, FrameLogReader& reader,
                              const char* mustPrint)
{
    reader.next();
    int output[2];
    if (::pipe(output) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const double started = bench::monotonicSeconds();
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(output[0]);
        return std::nullopt;
    }
    std::string printed;
    char buffer[512];
    for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<std::size_t>(got));
    ::close(output[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Run run;
    run.seconds = bench::monotonicSeconds() - started;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        (mustPrint != nullptr && printed.find(mustPrint) == std::string::npos))
        return std::nullopt;
    const std::vector<LoggedFrame> frames = reader.next();
    run.frames = counted(frames).frames;
    if (!frames.empty())
        run.linkSeconds = frames.back().seconds - frames.front().seconds;
    const CardSpan span = cardSpan(frames);
    run.cardSeconds = span.seconds;
    run.hostSeconds = span.hostSeconds;
    return run;
}

std::vector<char> fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The two dumps hold the same data blocks. Trailers differ by design: nfc-mfclassic fills in
// the key it used, where the card shows Key A as zeros.
bool sameDataBlocks(const std::vector<char>& ours, const std::vector<char>& theirs)
{
    if (ours.size() != mifare::kMemorySize || theirs.size() != mifare::kMemorySize) {
        return false;
    }
    for (std::size_t block = 0; block < mifare::kBlockCount; ++block) {
        const long at = long(block * mifare::kBlockSize);
        if (!mifare::isTrailer(block) &&
            !std::equal(ours.begin() + at, ours.begin() + at + long(mifare::kBlockSize),
                        theirs.begin() + at)) {
            return false;
        }
    }
    return true;
}

void wholeCard(benchmark::State& state)
{
    if (std::string(OSTREL_NFC_MFCLASSIC).empty()) {
        state.SkipWithError("nfc-mfclassic is not installed (libnfc-examples)");
        return;
    }
    const std::string log = workFolder() + "/whole-card.log";
    ostrel::testing::EmulatorProcess emulator({"--baud", std::to_string(kBaud), "--log", log},
                                              PN532_EMULATOR_PATH);
    if (!emulator.started()) {
        state.SkipWithError("pn532-emulator did not start");
        return;
    }
    // Both programs see this emulator and nothing else.
    for (const auto& [name, value] : emulator.libnfcEnvironment())
        ::setenv(name.c_str(), value.c_str(), 1);
    ::setenv("ZELQOR_COM1", emulator.connstring().c_str(), 1);
    FrameLogReader reader(log);
    const std::string ourDump = workFolder() + "/ours.mfd";
    const std::string theirDump = workFolder() + "/nfc-mfclassic.mfd";
    struct Side
    {
        const char* key;
        std::vector<std::string> arguments;
        const char* mustPrint;
        std::vector<double> seconds, linkSeconds, cardSeconds, hostSeconds, frames;
    };
    std::vector<Side> sides{
        {"ours", {OSTREL_LINK_CARD_DUMP, ourDump}, nullptr, {}, {}, {}, {}, {}},
        {"mfclassic",
         {OSTREL_NFC_MFCLASSIC, "r", "a", "u", theirDump},
         "64 of 64 blocks read",
         {},
         {},
         {},
         {},
         {}},
        {"pages", {OSTREL_LINK_CARD_DUMP, "--per-sector", ourDump}, nullptr, {}, {}, {}, {}, {}},
    };
    for (auto _ : state) {
        for (int run = 0; run < kRunsEach; ++run) {
            for (Side& side : sides) {
                const std::optional<Run> result =
                    runProgram(side.arguments, reader, side.mustPrint);
                if (!result) {
                    state.SkipWithError((side.arguments[0] + " did not read the card").c_str());
                    return;
                }
                side.seconds.push_back(result->seconds);
                side.linkSeconds.push_back(result->linkSeconds);
                side.cardSeconds.push_back(result->cardSeconds);
                side.hostSeconds.push_back(result->hostSeconds);
                side.frames.push_back(result->frames);
            }
            if (run == 0 && !sameDataBlocks(fileBytes(ourDump), fileBytes(theirDump))) {
                state.SkipWithError("the two dumps hold different data");
                return;
            }
        }
    }
    for (const Side& side : sides) {
        state.counters[std::string(side.key) + "_seconds"] = median(side.seconds);
        state.counters[std::string(side.key) + "_link_seconds"] = median(side.linkSeconds);
        state.counters[std::string(side.key) + "_card_seconds"] = median(side.cardSeconds);
        state.counters[std::string(side.key) + "_host_seconds"] = median(side.hostSeconds);
        state.counters[std::string(side.key) + "_frames"] = median(side.frames);
    }
}

std::string framesAndBytes(double frames, double bytes)
{
    return bench::formatNumber(frames, 0) + " (" + bench::formatNumber(bytes, 0) + " B)";
}

void printTable(const bench::CollectingReporter& results)
{
    bench::Table table("Reader link: libzelqor through libnfc on the PN532 emulator, frames "
                       "against the protocol's least, and a whole-card read against "
                       "nfc-mfclassic (--baud 115200, same run)",
                       {"measure", "ours", "least / nfc-mfclassic", "ratio", "goal", "met"});
    const bench::Result* frames = results.find("link/frames");
    for (std::size_t index = 0; index < linkCommands().size(); ++index) {
        const LinkCommand& command = linkCommands()[index];
        const std::string goal = "≤ " + std::to_string(command.least.frames) +
                                 (command.least.frames == 1 ? " frame" : " frames");
        if (!frames) {
            table.addRow({command.name, "-",
                          framesAndBytes(command.least.frames, command.least.bytes), "-", goal,
                          "-"});
            continue;
        }
        const double sent = frames->counters.at("frames" + std::to_string(index));
        const double bytes = frames->counters.at("bytes" + std::to_string(index));
        table.addRow({command.name, framesAndBytes(sent, bytes),
                      framesAndBytes(command.least.frames, command.least.bytes),
                      bench::formatNumber(sent / command.least.frames, 2), goal,
                      bench::verdict(true, sent <= command.least.frames)});
    }
    const bench::Result* whole = results.find("link/whole_card");
    const auto timeRow = [&](const std::string& label, const char* ours, const char* kind,
                             bool withGoal) {
        const std::string goal = withGoal ? "≤ " + bench::formatNumber(kMostRatio, 1) : "-";
        if (!whole) {
            table.addRow({label, "-", "-", "-", goal, "-"});
            return;
        }
        const auto figure = [&](const std::string& side) {
            return whole->counters.at(side + "_" + kind);
        };
        const double ratio = figure(ours) / figure("mfclassic");
        const auto show = [&](const std::string& side) {
            return bench::formatSeconds(figure(side)) + ", " +
                   bench::formatNumber(whole->counters.at(side + "_frames"), 0) + " frames";
        };
        table.addRow({label, show(ours), show("mfclassic"), bench::formatNumber(ratio, 2), goal,
                      withGoal ? bench::verdict(true, ratio <= kMostRatio) : "-"});
    };
    timeRow("whole-card read, exec to exit", "ours", "seconds", true);
    timeRow("  the same, first frame to last", "ours", "link_seconds", false);
    timeRow("  the same, first card request to last answer", "ours", "card_seconds", false);
    timeRow("    the host's share, answer to next command (median)", "ours", "host_seconds", false);
    const Floor floor = wholeCardFloor();
    const double floorSeconds = floor.wireSeconds + floor.airSeconds;
    const std::string floorCell = bench::formatSeconds(floorSeconds) + " (wire " +
                                  bench::formatSeconds(floor.wireSeconds) + " + air " +
                                  bench::formatSeconds(floor.airSeconds) + ", " +
                                  std::to_string(kWholeCard.frames) + " frames)";
    if (whole) {
        const double cardSeconds = whole->counters.at("ours_card_seconds");
        table.addRow({"  the same against the physical floor", bench::formatSeconds(cardSeconds),
                      floorCell, bench::formatNumber(cardSeconds / floorSeconds, 2), "-", "-"});
    } else {
        table.addRow({"  the same against the physical floor", "-", floorCell, "-", "-", "-"});
    }
    timeRow("16 sector reads as the data page", "pages", "seconds", false);
    if (frames)
        table.addNote("frames: host command frames, each answered by an ACK and a response; "
                      "bytes: all three. rc_init sends " +
                      bench::formatNumber(frames->counters.at("connect_frames"), 0) +
                      " (libnfc's open and initiator set-up, as nfc-mfclassic's).");
    table.addNote("whole card: medians of " + std::to_string(kRunsEach) +
                  " runs of each program, taken in turns; frames include libnfc's open and "
                  "close. Both share that and the 16 authentications and 64 reads; "
                  "nfc-mfclassic adds a RATS probe, which a Classic card leaves unanswered for the "
                  "chip's 51.2 ms time-out, and a second select. The emulator paces both ways of "
                  "the line and holds each answer for its air time at 106 kbit/s (about 2 ms an "
                  "authentication or a read). The floor is the least frames of the read on the "
                  "line plus their air time, computed; the card span runs from the emulator's "
                  "receipt of the first InListPassiveTarget to its last InDataExchange answer.");
    table.print();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("link/frames", linkFrames)->Iterations(1);
    benchmark::RegisterBenchmark("link/whole_card", wholeCard)->Iterations(1);
    bench::CollectingReporter reporter;
    const bool ran = bench::runAll(argc, argv, reporter);
    if (!workFolder().empty())
        std::filesystem::remove_all(workFolder());
    if (!ran)
        return 1;
    printTable(reporter);
    return 0;
}
