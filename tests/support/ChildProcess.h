// Runs a program as a child process with a bounded time, for tests that judge by other
// programs' output. A run that overstays its time is killed and reported as timed out.
#pragma once

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ostrel::testing {

using Environment = std::vector<std::pair<std::string, std::string>>;

struct ToolRun
{
    // The exit code, or 128 + signal for a run ended by a signal; -1 if it could not start.
    int exitCode = -1;
    bool timedOut = false;
    std::string out;
    std::string err;
    std::chrono::milliseconds took{0};
};

namespace detail {

inline std::vector<char*> argumentVector(std::vector<std::string>& arguments)
{
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// In the child: the extra environment, the pipes on 0/1/2, then the program (looked up in PATH).
[[noreturn]] inline void execChild(std::vector<std::string> arguments, const Environment& environment,
                                   int in, int out, int err)
{
    for (const auto& [name, value] : environment) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    if (in >= 0) {
        ::dup2(in, STDIN_FILENO);
    }
    ::dup2(out, STDOUT_FILENO);
    if (err >= 0) {
        ::dup2(err, STDERR_FILENO);
    }
    std::vector<char*> argv = argumentVector(arguments);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

inline int exitCodeOf(int status)
{
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

} // namespace detail

// Runs `arguments` with `environment` added, feeding `input` on its standard input.
inline ToolRun runTool(std::vector<std::string> arguments, const Environment& environment,
                       std::chrono::milliseconds timeout, const std::string& input = {})
{
    ToolRun run;
    std::array<int, 2> inPipe{}, outPipe{}, errPipe{};
    if (::pipe2(inPipe.data(), O_CLOEXEC) != 0 || ::pipe2(outPipe.data(), O_CLOEXEC) != 0 ||
        ::pipe2(errPipe.data(), O_CLOEXEC) != 0) {
        return run;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        detail::execChild(std::move(arguments), environment, inPipe[0], outPipe[1], errPipe[1]);
    }
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (child < 0) {
        ::close(inPipe[1]);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return run;
    }
    // Tools that ask for confirmation read it here; small inputs fit the pipe at once.
    if (!input.empty()) {
        [[maybe_unused]] const ssize_t written = ::write(inPipe[1], input.data(), input.size());
    }
    ::close(inPipe[1]);

    const auto deadline = start + timeout;
    std::array<pollfd, 2> streams{pollfd{outPipe[0], POLLIN, 0}, pollfd{errPipe[0], POLLIN, 0}};
    std::array<std::string*, 2> sinks{&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            ::kill(child, SIGKILL);
            break;
        }
        if (::poll(streams.data(), streams.size(), int(left.count())) < 0 && errno != EINTR) {
            break;
        }
        for (std::size_t i = 0; i < streams.size(); ++i) {
            if (streams[i].fd < 0 || !(streams[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            std::array<char, 4096> buffer{};
            const ssize_t count = ::read(streams[i].fd, buffer.data(), buffer.size());
            if (count > 0) {
                sinks[i]->append(buffer.data(), std::size_t(count));
            } else if (count == 0 || errno != EINTR) {
                ::close(streams[i].fd);
                streams[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& stream : streams) {
        if (stream.fd >= 0) {
            ::close(stream.fd);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    run.exitCode = detail::exitCodeOf(status);
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return run;
}

} // namespace ostrel::testing
