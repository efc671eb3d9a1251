// The reader link: what libzelqor's libnfc backend sends to a PN532 for each command, counted
// in the frame log of tools/pn532-emulator, against the least the PN532 allows for that
// command; and a whole-card read through the library against Debian's nfc-mfclassic on the same
// emulated card at 115200 baud with the radio's time, the two run in turns in the same run,
// beside the physical floor of that read: its least frames on the wire plus their air time.

#include "BenchSupport.h"
#include "FrameLog.h"
#include "ProgramRun.h"
#include "mifare/CardUid.h"
#include "mifare/Frames.h"
#include "mifare/HexText.h"
#include "mifare/ManufacturerBlock.h"
#include "mifare/Trailer.h"
#include "mifare/Types.h"
#include "mifare/ValueBlock.h"
#include "reader/zelqor.h"
#include "simcard/MifareClassicCard.h"
#include "tests/support/EmulatorProcess.h"
#include "tools/pn532-emulator/RadioTime.h"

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
// One request, then per sector one authentication and a read of each of its blocks.
Exchange wholeCardLeast(const mifare::Layout& layout)
{
    Exchange least = kRequest;
    for (std::size_t sector = 0; sector < layout.sectorCount(); ++sector) {
        least = least + kAuthenticate + int(layout.blocksInSector(sector)) * kRead;
    }
    return least;
}

// The physical floor of a whole-card read: its least frames on the serial line (10 bits a
// byte), and the card's air time for one activation and, per sector, one authentication
// (nested after the first) and a read of each block.
struct Floor
{
    double wireSeconds = 0;
    double airSeconds = 0;
};

Floor wholeCardFloor(const mifare::Layout& layout)
{
    using pn532::radio::Reply;
    const mifare::Uid uid{0x0A, 0x1B, 0x2C, 0x3D};
    pn532::radio::Cycles air =
        pn532::radio::activation(*mifare::CardUid::of(uid), mifare::sakOf(layout), true);
    for (std::size_t sector = 0; sector < layout.sectorCount(); ++sector) {
        const auto trailer = std::uint8_t(layout.trailerOf(sector));
        const mifare::Frame authentication =
            mifare::authenticationFrame(mifare::KeyType::A, trailer, mifare::kFactoryKey, uid);
        air += pn532::radio::mifareCommand(authentication, sector > 0, Reply::Done);
        for (std::size_t block = layout.firstBlockOf(sector); block <= trailer; ++block) {
            air += pn532::radio::mifareCommand(mifare::readFrame(std::uint8_t(block)), true,
                                               Reply::Done);
        }
    }
    return {double(wholeCardLeast(layout).bytes) * 10 / kBaud,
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
        {"whole card, 16 sectors", wholeCardLeast(mifare::kClassic1K),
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

// Whether `emulator` came up; then COM1 names it. A benchmark without it is skipped.
bool onCom1(const ostrel::testing::EmulatorProcess& emulator, benchmark::State& state)
{
    if (!emulator.started()) {
        state.SkipWithError("pn532-emulator did not start");
        return false;
    }
    ::setenv("ZELQOR_COM1", emulator.connstring().c_str(), 1);
    return true;
}

void linkFrames(benchmark::State& state)
{
    const std::string log = workFolder() + "/frames.log";
    ostrel::testing::EmulatorProcess emulator({"--log", log}, PN532_EMULATOR_PATH);
    if (!onCom1(emulator, state)) {
        return;
    }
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

// The whole of a 4K read in one session through the calls for every layout, each sector opened
// by the factory Key A: its frames against the least.
void linkFrames4K(benchmark::State& state)
{
    const std::string log = workFolder() + "/frames-4k.log";
    ostrel::testing::EmulatorProcess emulator({"--card", "4k", "--log", log}, PN532_EMULATOR_PATH);
    if (!onCom1(emulator, state)) {
        return;
    }
    FrameLogReader reader(log);
    for (auto _ : state) {
        if (!ok(rc_init(1, kBaud))) {
            state.SkipWithError("rc_init failed on the emulator");
            return;
        }
        reader.next();
        zelqor_card_layout found{};
        bool read = ok(zelqor_card_open(0, &found)) && found.block_count == 256;
        mifare::Block data{};
        for (std::size_t sector = 0; sector < mifare::kClassic4K.sectorCount() && read; ++sector) {
            read = ok(
                zelqor_auth_sector(kTypedKeyA, std::uint8_t(sector), mifare::kFactoryKey.data()));
            for (std::size_t block = mifare::kClassic4K.firstBlockOf(sector);
                 read && block <= mifare::kClassic4K.trailerOf(sector); ++block) {
                read = ok(zelqor_read_block(std::uint8_t(block), data.data()));
            }
        }
        const Exchange sent = counted(reader.next());
        rc_exit();
        if (!read) {
            state.SkipWithError("the 4K read failed");
            return;
        }
        state.counters["frames"] = sent.frames;
        state.counters["bytes"] = sent.bytes;
    }
}

std::vector<char> fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The two dumps hold the same data blocks. Trailers differ by design: nfc-mfclassic fills in
// the key it used, where the card shows Key A as zeros.
bool sameDataBlocks(const mifare::Layout& layout, const std::vector<char>& ours,
                    const std::vector<char>& theirs)
{
    const std::size_t size = layout.blockCount() * mifare::kBlockSize;
    if (ours.size() != size || theirs.size() != size) {
        return false;
    }
    for (std::size_t block = 0; block < layout.blockCount(); ++block) {
        const long at = long(block * mifare::kBlockSize);
        if (!layout.isTrailer(block) &&
            !std::equal(ours.begin() + at, ours.begin() + at + long(mifare::kBlockSize),
                        theirs.begin() + at)) {
            return false;
        }
    }
    return true;
}

// One program of a whole-card read and its figures over the runs.
struct ReadSide
{
    const char* key;
    std::vector<std::string> arguments;
    const char* mustPrint = nullptr;
    std::vector<double> seconds{}, linkSeconds{}, cardSeconds{}, hostSeconds{}, frames{};
};

// The sides read the card of one emulator started with `options`, in turns. The first is ours,
// writing `ourDump`; the second nfc-mfclassic ("mfclassic"), writing `theirDump`; the two
// dumps must hold the same data.
void readInTurns(benchmark::State& state, std::vector<std::string> options,
                 const mifare::Layout& layout, std::vector<ReadSide> sides,
                 const std::string& ourDump, const std::string& theirDump)
{
    if (std::string(OSTREL_NFC_MFCLASSIC).empty()) {
        state.SkipWithError("nfc-mfclassic is not installed (libnfc-examples)");
        return;
    }
    const std::string log = workFolder() + "/whole-card.log";
    std::filesystem::remove(log);
    options.insert(options.end(), {"--baud", std::to_string(kBaud), "--log", log});
    ostrel::testing::EmulatorProcess emulator(options, PN532_EMULATOR_PATH);
    if (!onCom1(emulator, state)) {
        return;
    }
    // Both programs see this emulator and nothing else.
    for (const auto& [name, value] : emulator.libnfcEnvironment()) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    FrameLogReader reader(log);
    for (auto _ : state) {
        for (int run = 0; run < kRunsEach; ++run) {
            for (ReadSide& side : sides) {
                const std::optional<bench::Run> result =
                    bench::runProgram(side.arguments, reader, side.mustPrint);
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
            if (run == 0 && !sameDataBlocks(layout, fileBytes(ourDump), fileBytes(theirDump))) {
                state.SkipWithError("the two dumps hold different data");
                return;
            }
        }
    }
    for (const ReadSide& side : sides) {
        const std::string key = side.key;
        state.counters[key + "_seconds"] = bench::median(side.seconds);
        state.counters[key + "_link_seconds"] = bench::median(side.linkSeconds);
        state.counters[key + "_card_seconds"] = bench::median(side.cardSeconds);
        state.counters[key + "_host_seconds"] = bench::median(side.hostSeconds);
        state.counters[key + "_frames"] = bench::median(side.frames);
    }
}

void wholeCard(benchmark::State& state)
{
    const std::string ours = workFolder() + "/ours.mfd";
    const std::string theirs = workFolder() + "/nfc-mfclassic.mfd";
    readInTurns(
        state, {}, mifare::kClassic1K,
        {{"ours", {OSTREL_LINK_CARD_DUMP, ours}},
         {"mfclassic", {OSTREL_NFC_MFCLASSIC, "r", "a", "u", theirs}, "64 of 64 blocks read"},
         {"pages", {OSTREL_LINK_CARD_DUMP, "--per-sector", ours}}},
        ours, theirs);
}

// The NFC Forum's public Key A, second in nfc-mfclassic's key list.
constexpr mifare::Key kPublicKey{0xD3, 0xF7, 0xD3, 0xF7, 0xD3, 0xF7};

// A 4K in delivery state whose last sector, the first nfc-mfclassic reads, has the public key:
// Debian's 1.8.0 first writes block 0 of a 4K back to itself, to tell a card that takes it; a
// genuine card refuses and falls idle, so the first key it tries next fails, and only its
// second opens the sector.
std::string fourKCard()
{
    const mifare::Layout& layout = mifare::kClassic4K;
    simcard::CardBlocks memory = simcard::MifareClassicCard::deliveryState(
        layout, *mifare::CardUid::of(mifare::Uid{0x0A, 0x1B, 0x2C, 0x3D}));
    mifare::setKey(memory[layout.trailerOf(layout.sectorCount() - 1)], mifare::KeyType::A,
                   kPublicKey);
    const std::string path = workFolder() + "/card-4k.mfd";
    std::ofstream file(path, std::ios::binary);
    for (const mifare::Block& block : memory) {
        file.write(reinterpret_cast<const char*>(block.data()), long(block.size()));
    }
    return path;
}

void wholeCard4K(benchmark::State& state)
{
    const std::string ours = workFolder() + "/ours-4k.mfd";
    const std::string theirs = workFolder() + "/nfc-mfclassic-4k.mfd";
    readInTurns(
        state, {"--card", "4k", "--dump", fourKCard()}, mifare::kClassic4K,
        {{"ours",
          {OSTREL_LINK_CARD_DUMP, "--any-layout", "--last-key", mifare::hexOf(kPublicKey), ours}},
         {"mfclassic", {OSTREL_NFC_MFCLASSIC, "r", "a", "u", theirs}, "256 of 256 blocks read"}},
        ours, theirs);
}

std::string framesAndBytes(double frames, double bytes)
{
    return bench::formatNumber(frames, 0) + " (" + bench::formatNumber(bytes, 0) + " B)";
}

// A row of a whole-card read's figure `kind` for our side `ours` against nfc-mfclassic.
void timeRow(bench::Table& table, const bench::Result* whole, const std::string& label,
             const char* ours, const char* kind, bool withGoal)
{
    const std::string goal = withGoal ? "≤ " + bench::formatNumber(kMostRatio, 1) : "-";
    if (!whole || whole->counters.empty()) {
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
}

// A whole-card read's times against nfc-mfclassic's, and its card span against the floor.
void wholeCardRows(bench::Table& table, const bench::Result* whole, const mifare::Layout& layout,
                   const std::string& card)
{
    timeRow(table, whole, card + "whole-card read, exec to exit", "ours", "seconds", true);
    timeRow(table, whole, "  the same, first frame to last", "ours", "link_seconds", false);
    timeRow(table, whole, "  the same, first card request to last answer", "ours", "card_seconds",
            false);
    timeRow(table, whole, "    the host's share, answer to next command (median)", "ours",
            "host_seconds", false);
    const Floor floor = wholeCardFloor(layout);
    const double floorSeconds = floor.wireSeconds + floor.airSeconds;
    const std::string floorCell = bench::formatSeconds(floorSeconds) + " (wire " +
                                  bench::formatSeconds(floor.wireSeconds) + " + air " +
                                  bench::formatSeconds(floor.airSeconds) + ", " +
                                  std::to_string(wholeCardLeast(layout).frames) + " frames)";
    if (whole && !whole->counters.empty()) {
        const double cardSeconds = whole->counters.at("ours_card_seconds");
        table.addRow({"  the same against the physical floor", bench::formatSeconds(cardSeconds),
                      floorCell, bench::formatNumber(cardSeconds / floorSeconds, 2), "-", "-"});
    } else {
        table.addRow({"  the same against the physical floor", "-", floorCell, "-", "-", "-"});
    }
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
    const bench::Result* frames4K = results.find("link/frames_4k");
    const Exchange least4K = wholeCardLeast(mifare::kClassic4K);
    const std::string goal4K = "≤ " + std::to_string(least4K.frames) + " frames";
    const char* name4K = "whole 4K, 40 sectors (calls for every layout)";
    if (frames4K && !frames4K->counters.empty()) {
        const double sent = frames4K->counters.at("frames");
        table.addRow({name4K, framesAndBytes(sent, frames4K->counters.at("bytes")),
                      framesAndBytes(least4K.frames, least4K.bytes),
                      bench::formatNumber(sent / least4K.frames, 2), goal4K,
                      bench::verdict(true, sent <= least4K.frames)});
    } else {
        table.addRow(
            {name4K, "-", framesAndBytes(least4K.frames, least4K.bytes), "-", goal4K, "-"});
    }
    wholeCardRows(table, results.find("link/whole_card"), mifare::kClassic1K, "");
    timeRow(table, results.find("link/whole_card"), "16 sector reads as the data page", "pages",
            "seconds", false);
    wholeCardRows(table, results.find("link/whole_card_4k"), mifare::kClassic4K, "4K ");
    if (frames) {
        table.addNote("frames: host command frames, each answered by an ACK and a response; "
                      "bytes: all three. rc_init sends " +
                      bench::formatNumber(frames->counters.at("connect_frames"), 0) +
                      " (libnfc's open and initiator set-up, as nfc-mfclassic's).");
    }
    table.addNote("whole card: medians of " + std::to_string(kRunsEach) +
                  " runs of each program, taken in turns; frames include libnfc's open and "
                  "close. Both share that and the 16 authentications and 64 reads; "
                  "nfc-mfclassic adds a RATS probe, which a Classic card leaves unanswered for the "
                  "chip's 51.2 ms time-out, and a second select. The emulator paces both ways of "
                  "the line and holds each answer for its air time at 106 kbit/s (about 2 ms an "
                  "authentication or a read). The floor is the least frames of the read on the "
                  "line plus their air time, computed; the card span runs from the emulator's "
                  "receipt of the first InListPassiveTarget to its last InDataExchange answer.");
    table.addNote("4K: ours by the calls for every layout, the last sector with its key known. "
                  "nfc-mfclassic 1.8.0 also writes block 0 back to itself first (a probe a "
                  "genuine card refuses, falling idle), so its first key fails on the last "
                  "sector, which therefore holds the public key D3F7D3F7D3F7, its second.");
    table.print();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("link/frames", linkFrames)->Iterations(1);
    benchmark::RegisterBenchmark("link/whole_card", wholeCard)->Iterations(1);
    benchmark::RegisterBenchmark("link/frames_4k", linkFrames4K)->Iterations(1);
    benchmark::RegisterBenchmark("link/whole_card_4k", wholeCard4K)->Iterations(1);
    bench::CollectingReporter reporter;
    const bool ran = bench::runAll(argc, argv, reporter);
    if (!workFolder().empty()) {
        std::filesystem::remove_all(workFolder());
    }
    if (!ran) {
        return 1;
    }
    printTable(reporter);
    return 0;
}
