// Start-up: the program (its own main, the simulated reader behind COM1) from exec to the
// main window shown with its first log line, and its peak memory, against a minimal window
// showing the same texts in the same font, both built alike. The two run in pairs, in turns
// of which goes first; each ratio is the median of the pairs' ratios, so a load that comes
// and goes on a shared machine touches both sides of a pair alike. Where valgrind is
// installed, the instructions each executes to its shown window (callgrind) give a third
// figure that the machine's load does not move.

#include "BenchSupport.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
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
    const int spawned = posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(),
                                     environ);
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
    return Launch{static_cast<double>(shown - started) * 1e-9, static_cast<double>(usage.ru_maxrss)};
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

// Medians of each side and of the pairs' ratios, with the middle half of those ratios.
void count(benchmark::State& state, const std::string& name, const std::vector<double>& ours,
           const std::vector<double>& least)
{
    const std::vector<double> paired = ratios(ours, least);
    state.counters["program_" + name] = median(ours);
    state.counters["minimal_" + name] = median(least);
    state.counters["ratio_" + name] = median(paired);
    state.counters["ratio_low_" + name] = quantile(paired, 0.25);
    state.counters["ratio_high_" + name] = quantile(paired, 0.75);
}

void startUp(benchmark::State& state)
{
    std::vector<double> programSeconds, programKiB, minimalSeconds, minimalKiB;
    std::vector<double> programInstructions, minimalInstructions;
    for (auto _ : state) {
        // Untimed, so that both start from libraries and fonts already in the page cache.
        if (!launch({OSTREL_STARTUP_PROBE}) || !launch({MINIMAL_WINDOW_PROBE})) {
            state.SkipWithError("a probe did not report its window shown");
            return;
        }
        for (int run = 0; run < kRunsEach; ++run) {
            std::optional<Launch> program, minimal;
            if (run % 2 == 0) {
                program = launch({OSTREL_STARTUP_PROBE});
                minimal = launch({MINIMAL_WINDOW_PROBE});
            } else {
                minimal = launch({MINIMAL_WINDOW_PROBE});
                program = launch({OSTREL_STARTUP_PROBE});
            }
            if (!program || !minimal) {
                state.SkipWithError("a probe did not report its window shown");
                return;
            }
            programSeconds.push_back(program->secondsToShown);
            programKiB.push_back(program->peakKiB);
            minimalSeconds.push_back(minimal->secondsToShown);
            minimalKiB.push_back(minimal->peakKiB);
        }
        for (int run = 0; haveValgrind() && run < kCountedRunsEach; ++run) {
            const auto program = countInstructions(OSTREL_STARTUP_PROBE);
            const auto minimal = countInstructions(MINIMAL_WINDOW_PROBE);
            if (!program || !minimal) {
                state.SkipWithError("a probe did not report its window shown under callgrind");
                return;
            }
            programInstructions.push_back(*program);
            minimalInstructions.push_back(*minimal);
        }
    }
    count(state, "seconds", programSeconds, minimalSeconds);
    count(state, "kib", programKiB, minimalKiB);
    if (!programInstructions.empty())
        count(state, "instructions", programInstructions, minimalInstructions);
}

void printTable(const bench::CollectingReporter& results)
{
    bench::Table table("Start-up: exec to the main window shown with its first log line, against "
                       "a minimal window with the same texts and font (same build, same run)",
                       {"measure", "program", "minimal window", "ratio", "middle half", "goal",
                        "met"});
    const bench::Result* result = results.find("startup");
    const std::string goal = "≤ " + bench::formatNumber(kMostRatio, 1);
    const auto row = [&](const char* label, const std::string& name, auto show) {
        if (!result || !result->counters.count("ratio_" + name)) {
            table.addRow({label, "-", "-", "-", "-", goal, "-"});
            return;
        }
        const auto figure = [&](const std::string& key) { return result->counters.at(key); };
        const double ratio = figure("ratio_" + name);
        table.addRow({label, show(figure("program_" + name)), show(figure("minimal_" + name)),
                      bench::formatNumber(ratio, 2),
                      bench::formatNumber(figure("ratio_low_" + name), 2) + "–" +
                          bench::formatNumber(figure("ratio_high_" + name), 2),
                      goal, bench::verdict(ratio > 0, ratio <= kMostRatio)});
    };
    row("time to shown", "seconds", [](double value) { return bench::formatSeconds(value); });
    row("peak memory (max RSS)", "kib",
        [](double value) { return bench::formatNumber(value / 1024, 1) + " MiB"; });
    row("instructions to shown (callgrind)", "instructions",
        [](double value) { return bench::formatNumber(value / 1e6, 1) + " M"; });
    table.addNote("time and memory: " + std::to_string(kRunsEach) +
                  " pairs, taken in turns of which starts first; instructions: " +
                  std::to_string(kCountedRunsEach) +
                  " pairs under valgrind's callgrind (\"-\" without valgrind). Each ratio is "
                  "the median of the pairs' ratios; the middle half is their interquartile "
                  "range.");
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
