// Start-up: the program (its own main, the simulated reader behind COM1) from exec to the
// main window shown with its first log line, and its peak memory, against a minimal window
// showing the same texts in the same font, and against the main window's bare form (uic's
// controls and nothing of ours), all built alike. The three run in rounds, in turns of which
// goes first; each ratio is the median of the rounds' ratios, so a load that comes and goes on
// a shared machine touches every side of a round alike. Where valgrind is installed, the
// instructions each executes to its shown window (callgrind) give a third figure that the
// machine's load does not move.

#include "BenchSupport.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kMostRatio = 1.1;
constexpr int kRunsEach = 41;
// Instruction counts vary only by a few in ten thousand between runs.
constexpr int kCountedRunsEach = 3;

struct Launch
{
    double secondsToShown = 0;
    double peakKiB = 0;
};

long long monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Runs `command` (a program and its arguments) until it reports its window shown; nothing if
// it failed to. The program's own warnings, such as the offscreen platform's, are dropped.
std::optional<Launch> launch(const std::vector<std::string>& command)
{
    int output[2];
    if (pipe(output) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> arguments;
    for (const std::string& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t child = 0;
    const long long started = monotonicNanoseconds();
    const int spawned =
        posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        return std::nullopt;
    }
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(output[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    long long shown = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "shown %lld", &shown) != 1)
        return std::nullopt;
    return Launch{static_cast<double>(shown - started) * 1e-9,
                  static_cast<double>(usage.ru_maxrss)};
}

// The instructions `program` executes from exec to its shown window, as callgrind counts them
// (the dynamic loader included); nothing without valgrind or if the run failed.
std::optional<double> countInstructions(const char* program)
{
    char logName[] = "/tmp/ostrel-bench-callgrind-XXXXXX";
    const int log = mkstemp(logName);
    if (log < 0)
        return std::nullopt;
    close(log);
    const auto run = launch({"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                             std::string("--log-file=") + logName, program});
    std::ifstream file(logName);
    std::stringstream text;
    text << file.rdbuf();
    unlink(logName);
    const std::string marker = "Collected : ";
    const std::size_t at = text.str().find(marker);
    if (!run || at == std::string::npos)
        return std::nullopt;
    return std::strtod(text.str().c_str() + at + marker.size(), nullptr);
}

bool haveValgrind()
{
    return std::system("valgrind --version >/dev/null 2>&1") == 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[static_cast<std::size_t>(q * (values.size() - 1) + 0.5)];
}

std::vector<double> ratios(const std::vector<double>& ours, const std::vector<double>& least)
{
    std::vector<double> result;
    for (std::size_t i = 0; i < ours.size() && i < least.size(); ++i)
        result.push_back(least[i] > 0 ? ours[i] / least[i] : 0);
    return result;
}

struct Probe
{
    const char* name;
    const char* path;
};

// The program first; the others are what it is measured against.
const Probe kProbes[] = {{"program", OSTREL_STARTUP_PROBE},
                         {"minimal", MINIMAL_WINDOW_PROBE},
                         {"bare", BARE_FORM_PROBE}};
constexpr std::size_t kProgram = 0;
constexpr std::size_t kProbeCount = std::size(kProbes);

using Samples = std::array<std::vector<double>, kProbeCount>;

// Medians of each side, and the program's ratio to each other side: median of the rounds'
// ratios, with their middle half.
void count(benchmark::State& state, const std::string& measure, const Samples& samples)
{
    for (std::size_t probe = 0; probe < kProbeCount; ++probe) {
        const std::string side = std::string(kProbes[probe].name) + "_" + measure;
        state.counters[side] = median(samples[probe]);
        if (probe == kProgram)
            continue;
        const std::vector<double> paired = ratios(samples[kProgram], samples[probe]);
        state.counters["ratio_" + side] = median(paired);
        state.counters["ratio_low_" + side] = quantile(paired, 0.25);
        state.counters["ratio_high_" + side] = quantile(paired, 0.75);
    }
}

void startUp(benchmark::State& state)
{
    Samples seconds, kib, instructions;
    for (auto _ : state) {
        // Untimed, so that all start from libraries and fonts already in the page cache.
        for (const Probe& probe : kProbes) {
            if (!launch({probe.path})) {
                state.SkipWithError("a probe did not report its window shown");
                return;
            }
        }
        for (int run = 0; run < kRunsEach; ++run) {
            for (std::size_t turn = 0; turn < kProbeCount; ++turn) {
                const std::size_t probe = (turn + std::size_t(run)) % kProbeCount;
                const std::optional<Launch> launched = launch({kProbes[probe].path});
                if (!launched) {
                    state.SkipWithError("a probe did not report its window shown");
                    return;
                }
                seconds[probe].push_back(launched->secondsToShown);
                kib[probe].push_back(launched->peakKiB);
            }
        }
        for (int run = 0; haveValgrind() && run < kCountedRunsEach; ++run) {
            for (std::size_t probe = 0; probe < kProbeCount; ++probe) {
                const auto counted = countInstructions(kProbes[probe].path);
                if (!counted) {
                    state.SkipWithError("a probe did not report its window shown under callgrind");
                    return;
                }
                instructions[probe].push_back(*counted);
            }
        }
    }
    count(state, "seconds", seconds);
    count(state, "kib", kib);
    if (!instructions[kProgram].empty())
        count(state, "instructions", instructions);
}

void printTable(const bench::CollectingReporter& results)
{
    bench::Table table("Start-up: exec to the main window shown with its first log line, against "
                       "a minimal window with the same texts and font, and against the bare form "
                       "(same build, same run)",
                       {"measure", "program", "minimal window", "ratio", "middle half", "goal",
                        "met", "bare form", "ratio to it"});
    const bench::Result* result = results.find("startup");
    const std::string goal = "≤ " + bench::formatNumber(kMostRatio, 1);
    const auto row = [&](const char* label, const std::string& measure, auto show) {
        if (!result || !result->counters.count("ratio_minimal_" + measure)) {
            table.addRow({label, "-", "-", "-", "-", goal, "-", "-", "-"});
            return;
        }
        const auto figure = [&](const std::string& key) { return result->counters.at(key); };
        const double ratio = figure("ratio_minimal_" + measure);
        table.addRow({label, show(figure("program_" + measure)), show(figure("minimal_" + measure)),
                      bench::formatNumber(ratio, 2),
                      bench::formatNumber(figure("ratio_low_minimal_" + measure), 2) + "–" +
                          bench::formatNumber(figure("ratio_high_minimal_" + measure), 2),
                      goal, bench::verdict(ratio > 0, ratio <= kMostRatio),
                      show(figure("bare_" + measure)),
                      bench::formatNumber(figure("ratio_bare_" + measure), 2)});
    };
    row("time to shown", "seconds", [](double value) { return bench::formatSeconds(value); });
    row("peak memory (max RSS)", "kib",
        [](double value) { return bench::formatNumber(value / 1024, 1) + " MiB"; });
    row("instructions to shown (callgrind)", "instructions",
        [](double value) { return bench::formatNumber(value / 1e6, 1) + " M"; });
    table.addNote("time and memory: " + std::to_string(kRunsEach) +
                  " rounds, taken in turns of which starts first; instructions: " +
                  std::to_string(kCountedRunsEach) +
                  " rounds under valgrind's callgrind (\"-\" without valgrind). Each ratio is "
                  "the program's, the median of the rounds' ratios; the middle half is their "
                  "interquartile range.");
    table.addNote("bare form: the main window's controls as uic builds them, with Qt's own "
                  "style and default font and nothing of the program's; what is left between "
                  "the program and the minimal window is what those controls cost Qt.");
    table.print();
}

} // namespace

int main(int argc, char** argv)
{
    setenv("ZELQOR_COM1", "simulator", 1);
    benchmark::RegisterBenchmark("startup", startUp)->Iterations(1);
    bench::CollectingReporter reporter;
    if (!bench::runAll(argc, argv, reporter))
        return 1;
    printTable(reporter);
    return 0;
}
