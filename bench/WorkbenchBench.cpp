// The card workbench: a whole-card read of a 1K and of a 4K through its window against
// ostrel-card dump, each on its own PN532 emulator at 115200 baud with radio time, the GUI
// thread's longest stall during the reads, and a 4K dump opened and its map drawn.
#include "BenchSupport.h"
#include "FrameLog.h"
#include "ProgramRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EmulatorProcess.h"

#include "app/Application.h"
#include "jobs/CardReader.h"
#include "jobs/FileFormats.h"
#include "jobs/WritePlan.h"
#include "mifare/ManufacturerBlock.h"
#include "reader/zelqor.h"
#include "workbench/CardMapModel.h"
#include "workbench/JobRunner.h"
#include "workbench/WorkbenchWindow.h"

#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <ctime>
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

using bench::median;

// The frame log of the next emulator, empty.
std::string freshLog()
{
    const std::string path = workFolder() + "/frames.log";
    std::filesystem::remove(path);
    return path;
}

// A card of `layout` in delivery state, its name for the emulator's --card.
struct BlankCard
{
    std::string path;
    const char* layout;
};

BlankCard blankCard(const mifare::Layout& layout, const char* name)
{
    const std::string path = workFolder() + "/factory-" + name + ".mfd";
    jobs::CardImage factory = jobs::factoryImage(layout);
    factory.setBlock(0, mifare::writeManufacturerBlock(
                            {}, *mifare::CardUid::of(mifare::Uid{0x0A, 0x1B, 0x2C, 0x3D}),
                            mifare::sakOf(layout), mifare::atqaOf(layout, 4)));
    jobs::saveImage(path, factory);
    return {path, name};
}

// An emulator with the card, logging its frames to a file of its own.
class LoggedEmulator
{
public:
    explicit LoggedEmulator(const BlankCard& card)
        : m_log(freshLog()), m_emulator({"--baud", "115200", "--card", card.layout, "--dump",
                                         card.path, "--log", m_log})
    {}
    EmulatorProcess& process() { return m_emulator; }
    // From the first card request to the last answer, in the emulator's log.
    double cardSeconds() const
    {
        return bench::cardSpan(bench::FrameLogReader(m_log).next()).seconds;
    }

private:
    std::string m_log;
    EmulatorProcess m_emulator;
};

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

// What a read took: from start to end, and on the card.
struct ReadTimes
{
    double seconds = 0;
    double cardSeconds = 0;
};

// The longest gaps between two turns of the event loop: in time, and in the GUI thread's own
// CPU time, which the machine's load does not stretch (a thread the kernel has put aside is
// late, not busy).
struct Gaps
{
    double wallMs = 0;
    double threadMs = 0;
};

double threadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One read through the window; its times and the longest gaps between two turns of the event
// loop while it ran.
bool readThroughWindow(const BlankCard& card, ReadTimes& times, Gaps& longest)
{
    LoggedEmulator logged(card);
    EmulatorProcess& emulator = logged.process();
    if (!emulator.started() || ::setenv("ZELQOR_COM1", emulator.connstring().c_str(), 1) != 0 ||
        rc_init(1, 115200) != ZELQOR_OK) {
        return false;
    }
    ostrel::WorkbenchWindow window(libraryHost());
    window.show();
    // The first drawing of the window is not the read's.
    settle();
    QElapsedTimer sinceLast;
    Gaps gaps;
    double cpuAtLast = threadCpuMs();
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double cpu = threadCpuMs();
        gaps.wallMs = std::max(gaps.wallMs, double(sinceLast.nsecsElapsed()) / 1e6);
        gaps.threadMs = std::max(gaps.threadMs, cpu - cpuAtLast);
        cpuAtLast = cpu;
        sinceLast.restart();
    });
    const auto start = std::chrono::steady_clock::now();
    sinceLast.start();
    cpuAtLast = threadCpuMs();
    tick.start();
    window.readCard();
    while (window.runner().running()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    times.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    tick.stop();
    longest.wallMs = std::max(longest.wallMs, gaps.wallMs);
    longest.threadMs = std::max(longest.threadMs, gaps.threadMs);
    const bool complete = window.model().image().complete();
    rc_exit();
    times.cardSeconds = logged.cardSeconds();
    return complete;
}

// One ostrel-card dump from exec to exit; an error text, or empty.
std::string dumpByProgram(const BlankCard& card, ReadTimes& times)
{
    LoggedEmulator logged(card);
    const auto start = std::chrono::steady_clock::now();
    const ostrel::testing::ToolRun result =
        ostrel::testing::runTool({OSTREL_CARD, "--reader", logged.process().devicePath(), "dump",
                                  "-o", workFolder() + "/o.mfd"},
                                 logged.process().libnfcEnvironment(), kRunTimeout);
    if (result.timedOut || result.exitCode != 0) {
        return "ostrel-card dump failed: " + result.err;
    }
    times.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    times.cardSeconds = logged.cardSeconds();
    return {};
}

void readAgainstDump(benchmark::State& state, const BlankCard& card)
{
    std::vector<double> ours, oursOnCard, theirs, theirsOnCard;
    Gaps longest;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            ReadTimes times;
            if (!readThroughWindow(card, times, longest)) {
                state.SkipWithError("the workbench's read failed");
                return;
            }
            ours.push_back(times.seconds);
            oursOnCard.push_back(times.cardSeconds);
            if (const std::string error = dumpByProgram(card, times); !error.empty()) {
                state.SkipWithError(error.c_str());
                return;
            }
            theirs.push_back(times.seconds);
            theirsOnCard.push_back(times.cardSeconds);
        }
    }
    state.counters["ours_seconds"] = median(ours);
    state.counters["peer_seconds"] = median(theirs);
    state.counters["ours_card_seconds"] = median(oursOnCard);
    state.counters["peer_card_seconds"] = median(theirsOnCard);
    state.counters["gap_ms"] = longest.wallMs;
    state.counters["busy_ms"] = longest.threadMs;
}

void read1K(benchmark::State& state)
{
    readAgainstDump(state, blankCard(mifare::kClassic1K, "1k"));
}

void read4K(benchmark::State& state)
{
    readAgainstDump(state, blankCard(mifare::kClassic4K, "4k"));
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

// A read's rows: its time against ostrel-card dump's, the same on the card, the longest stall.
void readRows(bench::Table& table, const bench::Result* read, const std::string& card)
{
    if (!read || read->counters.empty()) {
        table.addRow({card + "whole-card read", "-", "ostrel-card dump", "≤ 1.05×", "-"});
        return;
    }
    const auto against = [&](const char* kind) {
        const double ours = read->counters.at(std::string("ours_") + kind);
        const double theirs = read->counters.at(std::string("peer_") + kind);
        return std::pair{bench::formatSeconds(ours),
                         "ostrel-card dump " + bench::formatSeconds(theirs) + " (" +
                             bench::formatNumber(ours / theirs, 2) + "×)"};
    };
    const double ratio = read->counters.at("ours_seconds") / read->counters.at("peer_seconds");
    const auto [ours, theirs] = against("seconds");
    table.addRow(
        {card + "whole-card read", ours, theirs, "≤ 1.05×", bench::verdict(true, ratio <= 1.05)});
    const auto [oursOnCard, theirsOnCard] = against("card_seconds");
    table.addRow(
        {"  the same, first card request to last answer", oursOnCard, theirsOnCard, "-", "-"});
    const double gap = read->counters.at("gap_ms");
    table.addRow({"  longest event-loop gap during it", bench::formatNumber(gap, 1) + " ms", "",
                  "≤ 16 ms", bench::verdict(true, gap <= 16)});
    const double busy = read->counters.at("busy_ms");
    table.addRow({"    the same in the GUI thread's CPU time", bench::formatNumber(busy, 1) + " ms",
                  "", "-", "-"});
}

void printTable(const bench::CollectingReporter& results)
{
    bench::Table table("Card workbench: PN532 emulator at 115200 baud with radio time, same card",
                       {"figure", "workbench", "against", "goal", "met"});
    for (const auto& [name, card] :
         {std::pair{"workbench/read", ""}, std::pair{"workbench/read_4k", "4K "}}) {
        readRows(table, results.find(name), card);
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
                  "ostrel-card's from exec to exit (libnfc's open, 50 ms of it, and the durable "
                  "save). The card span, in the emulator's log, is the same read on both sides.");
    table.print();
}

} // namespace

int main(int argc, char** argv)
{
    ostrel::Application application(argc, argv);
    benchmark::RegisterBenchmark("workbench/read", read1K)->Iterations(1);
    benchmark::RegisterBenchmark("workbench/read_4k", read4K)->Iterations(1);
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
