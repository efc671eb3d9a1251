// Whole-card jobs of ostrel-card against the tools operators compare it with, each on its own
// emulated PN532 at 115200 baud with the same card: the key search against mfoc -f with the
// same key file, the dump against nfc-mfclassic r, the restore against nfc-mfclassic w. With
// OSTREL_BENCH_NFC_MFCLASSIC naming another nfc-mfclassic build (upstream's, whose write loop
// restores the whole card), the dump and the restores also run against that one.
#include "BenchSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EmulatorProcess.h"

#include "jobs/CardImage.h"
#include "jobs/FileFormats.h"
#include "jobs/WritePlan.h"
#include "mifare/HexText.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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
    std::vector<double> seconds;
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

// Ours against Debian's nfc-mfclassic with `arguments` ("peer") and, when given, against the
// second build with the same arguments ("second").
std::vector<Side> againstNfcMfclassic(std::vector<std::string> ours,
                                      std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), OSTREL_NFC_MFCLASSIC);
    std::vector<Side> sides{{"ours", std::move(ours), {}}, {"peer", arguments, {}}};
    if (const std::string second = secondNfcMfclassic(); !second.empty()) {
        arguments.front() = second;
        sides.push_back({"second", std::move(arguments), {}});
    }
    return sides;
}

// Each side runs on a fresh emulator started from `card`, the sides in turns.
void compare(benchmark::State& state, const std::string& card, std::vector<Side> sides, int runs)
{
    for (auto _ : state) {
        for (int run = 0; run < runs; ++run) {
            for (Side& side : sides) {
                EmulatorProcess emulator({"--baud", "115200", "--dump", card});
                if (!emulator.started()) {
                    state.SkipWithError("pn532-emulator did not start");
                    return;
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
                if (result.timedOut || result.exitCode != 0) {
                    state.SkipWithError((side.key + " failed: " + result.err).c_str());
                    return;
                }
                side.seconds.push_back(seconds);
            }
        }
    }
    for (const Side& side : sides) {
        state.counters[side.key + "_seconds"] = median(side.seconds);
    }
}

void keySearch(benchmark::State& state)
{
    const std::string card = workFolder() + "/spread.mfd";
    const std::string keys = workFolder() + "/100.keys";
    jobs::saveImage(card, spreadKeysCard());
    jobs::writeWholeFile(keys, keyFile());
    compare(state, card,
            {{"ours", {OSTREL_CARD, "--reader", "@READER@", "keys", "-k", keys}, {}},
             {"peer", {"mfoc", "-f", keys, "-O", workFolder() + "/mfoc.mfd"}, {}}},
            1);
}

jobs::CardImage blankCard()
{
    jobs::CardImage factory = jobs::factoryImage();
    factory.setBlock(0, {0x0A, 0x1B, 0x2C, 0x3D, 0x0A ^ 0x1B ^ 0x2C ^ 0x3D, 0x08, 0x04, 0x00});
    return factory;
}

void dump(benchmark::State& state)
{
    const std::string card = workFolder() + "/factory.mfd";
    jobs::saveImage(card, blankCard());
    compare(state, card,
            againstNfcMfclassic(
                {OSTREL_CARD, "--reader", "@READER@", "dump", "-o", workFolder() + "/o.mfd"},
                {"r", "a", "u", workFolder() + "/n.mfd"}),
            kRunsEach);
}

// Restores onto a blank card a file whose data blocks `changes` says differ from the card's,
// each on both sides the same.
void restoreBlocks(benchmark::State& state, const std::string& name,
                   bool (*changes)(std::size_t block))
{
    const std::string card = workFolder() + "/blank.mfd";
    const jobs::CardImage blank = blankCard();
    jobs::saveImage(card, blank);
    jobs::CardImage target = blank;
    for (std::size_t block = 1; block < mifare::kBlockCount; ++block) {
        if (!mifare::isTrailer(block) && changes(block)) {
            jobs::Block data{};
            data.fill(std::uint8_t(block));
            target.setBlock(block, data);
        }
    }
    const std::string file = workFolder() + "/" + name + ".mfd";
    jobs::saveImage(file, target);
    compare(state, card,
            againstNfcMfclassic({OSTREL_CARD, "--reader", "@READER@", "restore", file},
                                {"w", "a", "u", file}),
            kRunsEach);
}

// Every data block but block 0: 47 writes, each verified on our side. nfc-mfclassic 1.8.0 w
// writes only the first block of sectors 1 to 15 of them (its loop writes inside the test for
// a sector's first block) and counts the other 45 as written.
void restore(benchmark::State& state)
{
    restoreBlocks(state, "target", [](std::size_t) { return true; });
}

// Only the blocks that nfc-mfclassic 1.8.0 w writes: the same card at the end on both sides.
void restoreFirstBlocks(benchmark::State& state)
{
    restoreBlocks(state, "first-blocks",
                  [](std::size_t block) { return block % mifare::kBlocksPerSector == 0; });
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
        const double ours = result->counters.at("ours_seconds");
        const double theirs = result->counters.at(std::string(peerKey) + "_seconds");
        table.addRow({label, bench::formatSeconds(ours), peer + " " + bench::formatSeconds(theirs),
                      bench::formatNumber(ours / theirs, 2), goalText,
                      bench::verdict(true, ours / theirs <= goal)});
    };
    const std::string second = secondNfcMfclassic();
    // The same job against the second build, when one is given.
    const auto secondRow = [&](const char* name, const char* label, const char* action,
                               double goal) {
        if (!second.empty()) {
            row(name, label, "second",
                std::filesystem::path(second).filename().string() + " " + action +
                    " (OSTREL_BENCH_NFC_MFCLASSIC)",
                goal);
        }
    };
    row("cards/keys", "key search, 100-key file, 32 keys spread", "peer", "mfoc -f", 0.25);
    row("cards/dump", "whole-card dump, known keys", "peer", "nfc-mfclassic r", 0.9);
    secondRow("cards/dump", "whole-card dump, known keys", "r", 0.9);
    row("cards/restore", "restore, 47 blocks, each verified (peer: 15 of them)", "peer",
        "nfc-mfclassic w", 1.3);
    secondRow("cards/restore", "restore, 47 blocks, each verified", "w", 1.3);
    row("cards/restore_first_blocks", "restore, the 15 blocks both write, each verified", "peer",
        "nfc-mfclassic w", 1.3);
    secondRow("cards/restore_first_blocks", "restore, a file changing 15 blocks, each verified",
              "w", 1.3);
    table.addNote("exec to exit, medians; the key search once each: a wrong key costs mfoc the "
                  "chip's 51.2 ms time-out, ours 1.6 ms (rc_auth_timeout).");
    table.addNote("nfc-mfclassic 1.8.0 w verifies nothing and writes only blocks 4, 8, ... 60 "
                  "of a whole card; ours reads, plans and writes each sector in one session.");
    if (!second.empty()) {
        table.addNote("OSTREL_BENCH_NFC_MFCLASSIC: " + second +
                      "; upstream's fixed w writes all 63 blocks, trailers included, unverified.");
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
    bench::CollectingReporter reporter;
    const bool ran = bench::runAll(argc, argv, reporter);
    std::filesystem::remove_all(workFolder());
    if (!ran) {
        return 1;
    }
    printTable(reporter);
    return 0;
}
