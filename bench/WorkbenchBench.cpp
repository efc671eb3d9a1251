// The card workbench: a whole-card read through its window against ostrel-card dump, each on its
// own PN532 emulator at 115200 baud with radio time, the GUI thread's longest stall during the
// read, and a 4K dump opened and its map drawn.
#include "BenchSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EmulatorProcess.h"

#include "app/Application.h"
#include "jobs/CardReader.h"
#include "jobs/FileFormats.h"
#include "jobs/WritePlan.h"
#include "reader/zelqor.h"
#include "workbench/CardMapModel.h"
#include "workbench/JobRunner.h"
#include "workbench/WorkbenchWindow.h"

#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using ostrel::testing::EmulatorProcess;

constexpr int kRuns = 3;
constexpr auto kRunTimeout = std::chrono::minutes(5);

std::string workFolder()
{
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() /
                          ("ostrel-bench-workbench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return folder;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::string blankCard()
{
    const std::string path = workFolder() + "/factory.mfd";
    jobs::CardImage factory = jobs::factoryImage();
    factory.setBlock(0, {0x0A, 0x1B, 0x2C, 0x3D, 0x0A ^ 0x1B ^ 0x2C ^ 0x3D, 0x08, 0x04, 0x00});
    jobs::saveImage(path, factory);
    return path;
}

void settle()
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

ostrel::ReaderHost libraryHost()
{
    ostrel::ReaderHost host;
    host.connected = [] { return true; };
    host.makeReader = [] { return std::make_unique<jobs::ZelqorReader>(); };
    return host;
}

// One read through the window; its seconds and the longest gap between two turns of the event
// loop while it ran.
bool readThroughWindow(const std::string& card, double& seconds, double& longestGap)
{
    EmulatorProcess emulator({"--baud", "115200", "--dump", card});
    if (!emulator.started() || ::setenv("ZELQOR_COM1", emulator.connstring().c_str(), 1) != 0 ||
        rc_init(1, 115200) != ZELQOR_OK) {
        return false;
    }
    ostrel::WorkbenchWindow window(libraryHost());
    window.show();
    // The first drawing of the window is not the read's.
    settle();
    QElapsedTimer sinceLast;
    double gap = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        gap = std::max(gap, double(sinceLast.nsecsElapsed()) / 1e6);
        sinceLast.restart();
    });
    const auto start = std::chrono::steady_clock::now();
    sinceLast.start();
    tick.start();
    window.readCard();
    while (window.runner().running()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    tick.stop();
    longestGap = std::max(longestGap, gap);
    const bool complete = window.model().image().complete();
    rc_exit();
    return complete;
}

void readAgainstDump(benchmark::State& state)
{
    const std::string card = blankCard();
    std::vector<double> ours;
    std::vector<double> theirs;
    double longestGap = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            double seconds = 0;
            if (!readThroughWindow(card, seconds, longestGap)) {
                state.SkipWithError("the workbench's read failed");
                return;
            }
            ours.push_back(seconds);
            EmulatorProcess emulator({"--baud", "115200", "--dump", card});
            const auto start = std::chrono::steady_clock::now();
            const ostrel::testing::ToolRun result =
                ostrel::testing::runTool({OSTREL_CARD, "--reader", emulator.devicePath(), "dump",
                                          "-o", workFolder() + "/o.mfd"},
                                         emulator.libnfcEnvironment(), kRunTimeout);
            if (result.timedOut || result.exitCode != 0) {
                state.SkipWithError(("ostrel-card dump failed: " + result.err).c_str());
                return;
            }
            theirs.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    state.counters["ours_seconds"] = median(ours);
    state.counters["peer_seconds"] = median(theirs);
    state.counters["gap_ms"] = longestGap;
}

jobs::CardImage fourKImage()
{
    jobs::CardImage image(mifare::kClassic4K);
    for (std::size_t block = 0; block < mifare::kClassic4K.blockCount(); ++block) {
        jobs::Block data{};
        data.fill(std::uint8_t(block));
        image.setBlock(block, mifare::kClassic4K.isTrailer(block) ? mifare::kFactoryTrailer : data);
    }
    return image;
}

// The 4K image in the first format that holds it; empty while none does.
std::string fourKDump()
{
    const jobs::CardImage image = fourKImage();
    for (const jobs::DumpFormat* format : jobs::dumpFormats()) {
        const std::string path = workFolder() + "/card4k." + std::string(format->names.front());
        try {
            jobs::saveImage(path, image, format);
            if (jobs::loadImage(path, format) == image) {
                return path;
            }
        } catch (const std::exception&) {
        }
    }
    return {};
}

// Opens the 4K dump, or while no format holds a 4K, loads the image itself; then draws the map.
void open4K(benchmark::State& state)
{
    const std::string path = fourKDump();
    const jobs::CardImage image = fourKImage();
    ostrel::WorkbenchWindow window(libraryHost());
    window.show();
    settle();
    for (auto _ : state) {
        window.model().load(jobs::CardImage(), jobs::CardImage());
        if (path.empty()) {
            window.model().load(image, image);
        } else if (!window.openFile(QString::fromStdString(path), false)) {
            state.SkipWithError("the 4K dump did not open");
            return;
        }
        window.map()->viewport()->repaint();
    }
    state.counters["from_file"] = path.empty() ? 0 : 1;
}

void printTable(const bench::CollectingReporter& results)
{
    bench::Table table("Card workbench: PN532 emulator at 115200 baud with radio time, same card",
                       {"figure", "workbench", "against", "goal", "met"});
    const bench::Result* read = results.find("workbench/read");
    if (read && !read->counters.empty()) {
        const double ours = read->counters.at("ours_seconds");
        const double theirs = read->counters.at("peer_seconds");
        table.addRow({"whole-card read", bench::formatSeconds(ours),
                      "ostrel-card dump " + bench::formatSeconds(theirs) + " (" +
                          bench::formatNumber(ours / theirs, 2) + "×)",
                      "≤ 1.05×", bench::verdict(true, ours / theirs <= 1.05)});
        const double gap = read->counters.at("gap_ms");
        table.addRow({"longest event-loop gap during it", bench::formatNumber(gap, 1) + " ms", "",
                      "≤ 16 ms", bench::verdict(true, gap <= 16)});
    } else {
        table.addRow({"whole-card read", "-", "ostrel-card dump", "≤ 1.05×", "-"});
    }
    const bench::Result* open = results.find("workbench/open4k");
    const bool opened = open && open->error.empty();
    const bool fromFile =
        opened && open->counters.count("from_file") && open->counters.at("from_file") > 0;
    table.addRow({fromFile ? "4K dump opened and its map drawn"
                           : "4K image loaded and its map drawn (no 4K file format yet)",
                  opened ? bench::formatSeconds(open->secondsPerIteration) : "-", "", "< 50 ms",
                  bench::verdict(opened, opened && open->secondsPerIteration < 0.05)});
    table.addNote("medians of 3; the workbench's read is in-process on a connection made before, "
                  "ostrel-card's from exec to exit.");
    table.print();
}

} // namespace

int main(int argc, char** argv)
{
    ostrel::Application application(argc, argv);
    benchmark::RegisterBenchmark("workbench/read", readAgainstDump)->Iterations(1);
    benchmark::RegisterBenchmark("workbench/open4k", open4K)->Unit(benchmark::kMillisecond);
    bench::CollectingReporter reporter;
    const bool ran = bench::runAll(argc, argv, reporter);
    std::filesystem::remove_all(workFolder());
    if (!ran) {
        return 1;
    }
    printTable(reporter);
    return 0;
}
