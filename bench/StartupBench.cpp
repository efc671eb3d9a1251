// Start-up: the program (its own main, the simulated reader behind COM1) from exec to the
// main window shown with its first log line, and its peak memory, against a minimal window
// showing the same texts in the same font, both built alike. The two run in turns in the
// same run; each figure is the median of its runs.

#include "BenchSupport.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kMostRatio = 1.1;
constexpr int kRunsEach = 15;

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

// Runs `program` until it reports its window shown; nothing if it failed to.
std::optional<Launch> launch(const char* program)
{
    int output[2];
    if (pipe(output) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    char* arguments[] = {const_cast<char*>(program), nullptr};
    pid_t child = 0;
    const long long started = monotonicNanoseconds();
    const int spawned = posix_spawn(&child, program, &actions, nullptr, arguments, environ);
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void startUp(benchmark::State& state)
{
    std::vector<double> programSeconds, programKiB, minimalSeconds, minimalKiB;
    for (auto _ : state) {
        for (int run = 0; run < kRunsEach; ++run) {
            const auto program = launch(OSTREL_STARTUP_PROBE);
            const auto minimal = launch(MINIMAL_WINDOW_PROBE);
            if (!program || !minimal) {
                state.SkipWithError("a probe did not report its window shown");
                return;
            }
            programSeconds.push_back(program->secondsToShown);
            programKiB.push_back(program->peakKiB);
            minimalSeconds.push_back(minimal->secondsToShown);
            minimalKiB.push_back(minimal->peakKiB);
        }
    }
    state.counters["program_seconds"] = median(programSeconds);
    state.counters["program_kib"] = median(programKiB);
    state.counters["minimal_seconds"] = median(minimalSeconds);
    state.counters["minimal_kib"] = median(minimalKiB);
}

void printTable(const bench::CollectingReporter& results)
{
    bench::Table table("Start-up: exec to the main window shown with its first log line, against "
                       "a minimal window with the same texts and font (same build, same run)",
                       {"measure", "program", "minimal window", "ratio", "goal", "met"});
    const bench::Result* result = results.find("startup");
    const auto row = [&](const char* label, const char* program, const char* minimal,
                         bool seconds) {
        if (!result) {
            table.addRow({label, "-", "-", "-", "≤ 1.1", "-"});
            return;
        }
        const double ours = result->counters.at(program);
        const double least = result->counters.at(minimal);
        const double ratio = least > 0 ? ours / least : 0;
        const auto show = [&](double value) {
            return seconds ? bench::formatSeconds(value)
                           : bench::formatNumber(value / 1024, 1) + " MiB";
        };
        table.addRow({label, show(ours), show(least), bench::formatNumber(ratio, 2),
                      "≤ " + bench::formatNumber(kMostRatio, 1),
                      bench::verdict(least > 0, ratio <= kMostRatio)});
    };
    row("time to shown", "program_seconds", "minimal_seconds", true);
    row("peak memory (max RSS)", "program_kib", "minimal_kib", false);
    table.addNote("medians of " + std::to_string(kRunsEach) + " runs of each, taken in turns.");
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
