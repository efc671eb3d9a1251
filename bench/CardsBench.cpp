// Whole-card jobs of ostrel-card against the tools operators compare it with, each on its own
// emulated PN532 at 115200 baud with the same card: the key search against mfoc -f with the
// same key file, the dump against nfc-mfclassic r, the restore against nfc-mfclassic w, on a 1K
// and on a 4K. With OSTREL_BENCH_NFC_MFCLASSIC naming another nfc-mfclassic build (upstream's,
// whose write loop restores the whole card), the dump and the restores also run against that
// one.
#include "BenchSupport.h"
#include "FrameLog.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EmulatorProcess.h"

#include "jobs/CardImage.h"
#include "jobs/FileFormats.h"
#include "jobs/WritePlan.h"
#include "mifare/HexText.h"
#include "mifare/ManufacturerBlock.h"
#include "mifare/Trailer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace {

using ostrel::testing::EmulatorProcess;

constexpr int kRunsEach = 3;
constexpr std::size_t kKeyFileSize = 100;
constexpr auto kRunTimeout = std::chrono::minutes(5);

std::string workFolder()
{
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() /
                          ("ostrel-bench-cards-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return folder;
}

jobs::Key keyNumber(std::size_t n)
{
    return {0x4B, 0x45, 0x59, std::uint8_t(n >> 8), std::uint8_t(n), 0x5A};
}

// Every sector with keys of its own: Key A is key 3s of the file, Key B key 3s + 50.
jobs::CardImage spreadKeysCard()
{
    jobs::CardImage card;
    for (std::size_t block = 0; block < mifare::kBlockCount; ++block) {
        jobs::Block data{};
        data.fill(std::uint8_t(block));
        card.setBlock(block, data);
    }
    card.setBlock(0, {0x0A, 0x1B, 0x2C, 0x3D, 0x0A ^ 0x1B ^ 0x2C ^ 0x3D, 0x08, 0x04, 0x00});
    for (std::size_t sector = 0; sector < mifare::kSectorCount; ++sector) {
        card.setKey(sector, jobs::KeyType::A, keyNumber(sector * 3));
        card.setAccessField(sector, {0x7F, 0x07, 0x88, 0x69});
        card.setKey(sector, jobs::KeyType::B, keyNumber(sector * 3 + 50));
    }
    return card;
}

std::string keyFile()
{
    std::string text = "# 100 keys, the card's 32 spread over them\n";
    for (std::size_t n = 0; n < kKeyFileSize; ++n) {
        text += mifare::hexOf(keyNumber(n)) + "\n";
    }
    return text;
}

struct Side
{
    std::string key;
    std::vector<std::string> arguments;
    // What the tool prints only when it did the whole job: nfc-mfclassic exits 0 either way.
    std::string mustPrint;
    std::vector<double> seconds;
    std::vector<double> frames;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The nfc-mfclassic build of OSTREL_BENCH_NFC_MFCLASSIC, or empty when none is given.
std::string secondNfcMfclassic()
{
    const char* path = std::getenv("OSTREL_BENCH_NFC_MFCLASSIC");
    return path ? path : "";
}

// Ours against Debian's nfc-mfclassic with `arguments` ("peer"), which must print `peerPrints`,
// and, when given, against the second build with the same arguments ("second"), whose counts
// differ: it must finish ("Done, ").
std::vector<Side> againstNfcMfclassic(std::vector<std::string> ours,
                                      std::vector<std::string> arguments,
                                      const std::string& peerPrints)
{
    arguments.insert(arguments.begin(), OSTREL_NFC_MFCLASSIC);
    std::vector<Side> sides{{"ours", std::move(ours), "", {}, {}},
                            {"peer", arguments, peerPrints, {}, {}}};
    if (const std::string second = secondNfcMfclassic(); !second.empty()) {
        arguments.front() = second;
        sides.push_back({"second", std::move(arguments), "Done, ", {}, {}});
    }
    return sides;
}

// The card every side starts from, on an emulator of its own; `check`, when set, judges a
// peer's first run against ours (an error text, or empty).
struct Bench
{
    std::string card;
    const char* layout = "1k";
    int runs = kRunsEach;
    std::function<std::string(const Side&)> check;
};

// Host command frames in an emulator's log.
double hostFrames(const std::string& log)
{
    const std::vector<bench::LoggedFrame> frames = bench::FrameLogReader(log).next();
    return double(std::count_if(frames.begin(), frames.end(),
                                [](const bench::LoggedFrame& frame) { return frame.fromHost; }));
}

// One side's run on a fresh emulator; an error text, or empty.
std::string runSide(const Bench& bench, Side& side)
{
    const std::string log = workFolder() + "/frames.log";
    std::filesystem::remove(log);
    EmulatorProcess emulator(
        {"--baud", "115200", "--card", bench.layout, "--dump", bench.card, "--log", log});
    if (!emulator.started()) {
        return "pn532-emulator did not start";
    }
    std::vector<std::string> arguments = side.arguments;
    for (std::string& argument : arguments) {
        if (argument == "@READER@") {
            argument = emulator.devicePath();
        }
    }
    const auto start = std::chrono::steady_clock::now();
    const ostrel::testing::ToolRun result =
        ostrel::testing::runTool(arguments, emulator.libnfcEnvironment(), kRunTimeout);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result.timedOut || result.exitCode != 0 ||
        result.out.find(side.mustPrint) == std::string::npos) {
        return side.key + " failed: " + result.out + result.err;
    }
    side.seconds.push_back(seconds);
    side.frames.push_back(hostFrames(log));
    return {};
}

// Each side runs on a fresh emulator started from the bench's card, the sides in turns.
void compare(benchmark::State& state, const Bench& bench, std::vector<Side> sides)
{
    for (auto _ : state) {
        for (int run = 0; run < bench.runs; ++run) {
            for (Side& side : sides) {
                std::string error = runSide(bench, side);
                if (error.empty() && run == 0 && side.key != "ours" && bench.check) {
                    error = bench.check(side);
                }
                if (!error.empty()) {
                    state.SkipWithError(error.c_str());
                    return;
                }
            }
        }
    }
    for (const Side& side : sides) {
        state.counters[side.key + "_seconds"] = median(side.seconds);
        state.counters[side.key + "_frames"] = median(side.frames);
    }
}

void keySearch(benchmark::State& state)
{
    const std::string card = workFolder() + "/spread.mfd";
    const std::string keys = workFolder() + "/100.keys";
    jobs::saveImage(card, spreadKeysCard());
    jobs::writeWholeFile(keys, keyFile());
    compare(state, {card, "1k", 1, {}},
            {{"ours", {OSTREL_CARD, "--reader", "@READER@", "keys", "-k", keys}, "", {}, {}},
             {"peer", {"mfoc", "-f", keys, "-O", workFolder() + "/mfoc.mfd"}, "", {}, {}}});
}

constexpr mifare::Uid kUid{0x0A, 0x1B, 0x2C, 0x3D};

// The NFC Forum's public Key A, second in nfc-mfclassic's key list.
constexpr mifare::Key kPublicKey{0xD3, 0xF7, 0xD3, 0xF7, 0xD3, 0xF7};

jobs::CardImage blankCard()
{
    jobs::CardImage factory = jobs::factoryImage();
    factory.setBlock(0, {0x0A, 0x1B, 0x2C, 0x3D, 0x0A ^ 0x1B ^ 0x2C ^ 0x3D, 0x08, 0x04, 0x00});
    return factory;
}

// A 4K in delivery state but for one sector opened by the public key. Debian's nfc-mfclassic
// 1.8.0 first writes block 0 of a 4K back to itself, to tell a card that takes it; a genuine card
// refuses and falls back to idle, so the first key the tool tries next meets an idle card and
// fails, and only its second key, the public one, opens the sector it starts with: the last for
// a read, sector 1 for a write. On a card of factory keys alone the tool reads and writes nothing.
jobs::CardImage blank4K(std::size_t publicSector)
{
    jobs::CardImage card = jobs::factoryImage(mifare::kClassic4K);
    card.setBlock(0, mifare::writeManufacturerBlock({}, *mifare::CardUid::of(kUid),
                                                    mifare::sakOf(mifare::kClassic4K),
                                                    mifare::atqaOf(mifare::kClassic4K, 4)));
    card.setKey(publicSector, jobs::KeyType::A, kPublicKey);
    return card;
}

std::vector<char> fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The two dumps hold the same data blocks. Trailers differ by design: nfc-mfclassic fills in
// the key it used, where the card shows Key A as zeros, and zeros for Key B.
std::string sameDataBlocks(const mifare::Layout& layout, const std::string& ours,
                           const std::string& theirs)
{
    const std::vector<char> a = fileBytes(ours);
    const std::vector<char> b = fileBytes(theirs);
    const std::size_t size = layout.blockCount() * mifare::kBlockSize;
    if (a.size() != size || b.size() != size) {
        return "a dump of " + std::to_string(a.size()) + " bytes against one of " +
               std::to_string(b.size());
    }
    for (std::size_t block = 0; block < layout.blockCount(); ++block) {
        const auto at = long(block * mifare::kBlockSize);
        if (!layout.isTrailer(block) &&
            !std::equal(a.begin() + at, a.begin() + at + long(mifare::kBlockSize),
                        b.begin() + at)) {
            return "the two dumps differ in block " + std::to_string(block);
        }
    }
    return {};
}

void dumpCard(benchmark::State& state, const jobs::CardImage& image, const char* layout)
{
    const std::string card = workFolder() + "/card-" + layout + ".mfd";
    const std::string ours = workFolder() + "/o.mfd";
    const std::string theirs = workFolder() + "/n.mfd";
    jobs::saveImage(card, image);
    const std::size_t blocks = image.layout().blockCount();
    const std::string done =
        "Done, " + std::to_string(blocks) + " of " + std::to_string(blocks) + " blocks read.";
    const mifare::Layout cardLayout = image.layout();
    compare(state,
            {card, layout, kRunsEach,
             [=](const Side&) { return sameDataBlocks(cardLayout, ours, theirs); }},
            againstNfcMfclassic({OSTREL_CARD, "--reader", "@READER@", "dump", "-o", ours},
                                {"r", "a", "u", theirs}, done));
}

void dump(benchmark::State& state)
{
    dumpCard(state, blankCard(), "1k");
}

void dump4K(benchmark::State& state)
{
    dumpCard(state, blank4K(mifare::kClassic4K.sectorCount() - 1), "4k");
}

using Changes = bool (*)(const mifare::Layout& layout, std::size_t block);

// Every data block but block 0.
bool everyDataBlock(const mifare::Layout&, std::size_t)
{
    return true;
}

// The first block of each sector but sector 0: what nfc-mfclassic 1.8.0 w writes of a file (its
// loop writes inside the test for a sector's first block), so the same card at the end on both
// sides.
bool firstBlocks(const mifare::Layout& layout, std::size_t block)
{
    return block == layout.firstBlockOf(layout.sectorOf(block));
}

std::size_t changedBlocks(const mifare::Layout& layout, Changes changes)
{
    std::size_t count = 0;
    for (std::size_t block = 1; block < layout.blockCount(); ++block) {
        count += !layout.isTrailer(block) && changes(layout, block) ? 1 : 0;
    }
    return count;
}

// Restores onto `blank` a file whose data blocks `changes` says differ from the card's, each
// on both sides the same; the peer says it has passed every block from 4 on.
void restoreBlocks(benchmark::State& state, const std::string& name, const jobs::CardImage& blank,
                   const char* layout, Changes changes)
{
    const std::string card = workFolder() + "/blank-" + layout + ".mfd";
    jobs::saveImage(card, blank);
    jobs::CardImage target = blank;
    const mifare::Layout& cardLayout = blank.layout();
    for (std::size_t block = 1; block < cardLayout.blockCount(); ++block) {
        if (!cardLayout.isTrailer(block) && changes(cardLayout, block)) {
            jobs::Block data{};
            data.fill(std::uint8_t(block));
            target.setBlock(block, data);
        }
    }
    const std::string file = workFolder() + "/" + name + "-" + layout + ".mfd";
    jobs::saveImage(file, target);
    const std::size_t blocks = cardLayout.blockCount();
    const std::string done = "Done, " + std::to_string(blocks - 4) + " of " +
                             std::to_string(blocks) + " blocks written.";
    compare(state, {card, layout, kRunsEach, {}},
            againstNfcMfclassic({OSTREL_CARD, "--reader", "@READER@", "restore", file},
                                {"w", "a", "u", file}, done));
}

// Every data block but block 0: 47 writes on a 1K, each verified on our side; nfc-mfclassic
// 1.8.0 w writes the first blocks of them only and counts the others as written.
void restore(benchmark::State& state)
{
    restoreBlocks(state, "target", blankCard(), "1k", everyDataBlock);
}

// Only the blocks that nfc-mfclassic 1.8.0 w writes: the same card at the end on both sides.
void restoreFirstBlocks(benchmark::State& state)
{
    restoreBlocks(state, "first-blocks", blankCard(), "1k", firstBlocks);
}

void restore4K(benchmark::State& state)
{
    restoreBlocks(state, "target", blank4K(1), "4k", everyDataBlock);
}

void restoreFirstBlocks4K(benchmark::State& state)
{
    restoreBlocks(state, "first-blocks", blank4K(1), "4k", firstBlocks);
}

void printTable(const bench::CollectingReporter& results)
{
    bench::Table table("Whole-card jobs: ostrel-card against mfoc and nfc-mfclassic, each on its "
                       "own PN532 emulator at 115200 baud, same card, same run",
                       {"job", "ours", "peer", "ratio", "goal", "met"});
    // `peerKey` is the side the row compares ours with, `peer` its column's name for it.
    const auto row = [&](const char* name, const std::string& label, const char* peerKey,
                         const std::string& peer, double goal) {
        const bench::Result* result = results.find(name);
        const std::string goalText = "≤ " + bench::formatNumber(goal, 2) + "×";
        if (!result || result->counters.empty()) {
            table.addRow({label, "-", peer, "-", goalText, "-"});
            return;
        }
        const auto shown = [&](const std::string& side) {
            return bench::formatSeconds(result->counters.at(side + "_seconds")) + ", " +
                   bench::formatNumber(result->counters.at(side + "_frames"), 0) + " frames";
        };
        const double ours = result->counters.at("ours_seconds");
        const double theirs = result->counters.at(std::string(peerKey) + "_seconds");
        table.addRow({label, shown("ours"), peer + " " + shown(peerKey),
                      bench::formatNumber(ours / theirs, 2), goalText,
                      bench::verdict(true, ours / theirs <= goal)});
    };
    const std::string second = secondNfcMfclassic();
    // The same job against the second build, when one is given.
    const auto secondRow = [&](const char* name, const std::string& label, const char* action,
                               double goal) {
        if (!second.empty()) {
            row(name, label, "second",
                std::filesystem::path(second).filename().string() + " " + action +
                    " (OSTREL_BENCH_NFC_MFCLASSIC)",
                goal);
        }
    };
    row("cards/keys", "key search, 100-key file, 32 keys spread", "peer", "mfoc -f", 0.25);
    for (const auto& [suffix, layout] :
         {std::pair{"", mifare::kClassic1K}, std::pair{"_4k", mifare::kClassic4K}}) {
        const std::string card = suffix[0] == '\0' ? "" : "4K ";
        const std::string all = std::to_string(changedBlocks(layout, everyDataBlock));
        const std::string first = std::to_string(changedBlocks(layout, firstBlocks));
        const auto name = [&](const char* job) { return std::string(job) + suffix; };
        row(name("cards/dump").c_str(), card + "whole-card dump, known keys", "peer",
            "nfc-mfclassic r", 0.9);
        secondRow(name("cards/dump").c_str(), card + "whole-card dump, known keys", "r", 0.9);
        row(name("cards/restore").c_str(),
            card + "restore, " + all + " blocks, each verified (peer: " + first + " of them)",
            "peer", "nfc-mfclassic w", 1.3);
        secondRow(name("cards/restore").c_str(),
                  card + "restore, " + all + " blocks, each verified", "w", 1.3);
        row(name("cards/restore_first_blocks").c_str(),
            card + "restore, the " + first + " blocks both write, each verified", "peer",
            "nfc-mfclassic w", 1.3);
        secondRow(name("cards/restore_first_blocks").c_str(),
                  card + "restore, a file changing " + first + " blocks, each verified", "w", 1.3);
    }
    table.addNote("exec to exit, medians; frames: host command frames in the emulator's log. The "
                  "key search once each: a wrong key costs mfoc the chip's 51.2 ms time-out, "
                  "ours 1.6 ms (rc_auth_timeout).");
    table.addNote("nfc-mfclassic 1.8.0 w verifies nothing and writes only the first block of "
                  "sectors 1 on of a whole card; ours reads, plans and writes each sector in one "
                  "session.");
    table.addNote(
        "4K: nfc-mfclassic 1.8.0 first writes block 0 back to tell a card that takes it "
        "(a genuine card refuses and falls idle), then its first key fails on the idle "
        "card; so the sector it opens first (the last for r, sector 1 for w) has the "
        "public key D3F7D3F7D3F7, its second. Ours tries A0A1A2A3A4A5 before it on a dump, "
        "and the file's key after the factory key on a restore.");
    if (!second.empty()) {
        table.addNote("OSTREL_BENCH_NFC_MFCLASSIC: " + second +
                      "; upstream's fixed w writes every block but 0, trailers included, "
                      "unverified.");
    }
    table.print();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("cards/keys", keySearch)->Iterations(1);
    benchmark::RegisterBenchmark("cards/dump", dump)->Iterations(1);
    benchmark::RegisterBenchmark("cards/restore", restore)->Iterations(1);
    benchmark::RegisterBenchmark("cards/restore_first_blocks", restoreFirstBlocks)->Iterations(1);
    benchmark::RegisterBenchmark("cards/dump_4k", dump4K)->Iterations(1);
    benchmark::RegisterBenchmark("cards/restore_4k", restore4K)->Iterations(1);
    benchmark::RegisterBenchmark("cards/restore_first_blocks_4k", restoreFirstBlocks4K)
        ->Iterations(1);
    bench::CollectingReporter reporter;
    const bool ran = bench::runAll(argc, argv, reporter);
    std::filesystem::remove_all(workFolder());
    if (!ran) {
        return 1;
    }
    printTable(reporter);
    return 0;
}
