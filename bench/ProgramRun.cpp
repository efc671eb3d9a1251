/*
 * Runs a program to its exit with its standard output collected, and takes from the emulator's
 * frame log the frames logged meanwhile: runProgram calls reader.next() once to discard earlier
 * frames and again after the exit for the new ones. Their count of host commands, the time from
 * first to last frame, and cardSpan's two figures fill the Run. cardSpan walks the frames in
 * order, from the first InListPassiveTarget to the answer of the last InDataExchange, and takes
 * the median of the gaps between an answer and the host's next command.
 */
#include "ProgramRun.h"

#include "BenchSupport.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

extern char** environ;

namespace bench {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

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
    // Each gap is kept with its command's time, so gaps after the span's end can be dropped.
    std::vector<std::pair<double, double>> gaps; // (next command's time, gap)
    for (const LoggedFrame& frame : frames) {
        if (frame.fromHost) {
            // A gap counts only once the span has begun and the previous command was answered;
            // e.g. an answer at 1.00 s and the next command at 1.02 s give 0.02 s.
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
    if (!first) {
        return span;
    }
    span.seconds = last - *first;
    std::vector<double> inSpan;
    for (const auto& [at, gap] : gaps) {
        // Only gaps leading to a command before the last exchange's answer lie inside the span.
        if (at < last) {
            inSpan.push_back(gap);
        }
    }
    span.hostSeconds = median(inSpan);
    return span;
}

std::optional<Run> runProgram(std::vector<std::string> arguments, FrameLogReader& reader,
                              const char* mustPrint)
{
    // Discards frames logged before this run.
    reader.next();
    int output[2];
    if (::pipe(output) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // The child closes the read end and the parent closes the write end below, so the read loop
    // ends when the child exits.
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const double started = bench::monotonicSeconds();
    // posix_spawn does not search PATH, so the first argument must be a path.
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (spawned != 0) {
        ::close(output[0]);
        return std::nullopt;
    }
    std::string printed;
    char buffer[512];
    for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;) {
        printed.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Run run;
    run.seconds = bench::monotonicSeconds() - started;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        (mustPrint != nullptr && printed.find(mustPrint) == std::string::npos)) {
        return std::nullopt;
    }
    const std::vector<LoggedFrame> frames = reader.next();
    // Only the host's commands count as frames.
    run.frames = int(std::count_if(frames.begin(), frames.end(),
                                   [](const LoggedFrame& frame) { return frame.fromHost; }));
    if (!frames.empty()) {
        run.linkSeconds = frames.back().seconds - frames.front().seconds;
    }
    const CardSpan span = cardSpan(frames);
    run.cardSeconds = span.seconds;
    run.hostSeconds = span.hostSeconds;
    return run;
}

} // namespace bench
