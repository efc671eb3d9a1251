/*
 * fail prints "program: problem" to stderr and returns the exit code, and endsAtCommandLine turns
 * a parse error or --help into an exit code, or nullopt to carry on. announce flushes each line so
 * stdout's reader sees it at once. ToolSignals blocks SIGTERM, SIGINT, SIGUSR1 and SIGUSR2 and
 * delivers them through a signalfd; take returns the signal's number, or 0 on a short or failed
 * read.
 */
#include "ToolProcess.h"

#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>
#include <unistd.h>

namespace tools {

int fail(const char* program, const std::string& problem, int code)
{
    std::fprintf(stderr, "%s: %s\n", program, problem.c_str());
    return code;
}

std::optional<int> endsAtCommandLine(const char* program, const std::string& error, bool help,
                                     const std::string& usage)
{
    if (!error.empty()) {
        return fail(program, error);
    }
    if (help) {
        std::fputs(usage.c_str(), stdout);
        return 0;
    }
    return std::nullopt;
}

void announce(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

ToolSignals::ToolSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) {
        sigaddset(&signals, signal);
    }
    ::sigprocmask(SIG_BLOCK, &signals, nullptr);
    m_fd = ::signalfd(-1, &signals, SFD_CLOEXEC);
}

ToolSignals::~ToolSignals()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

int ToolSignals::take()
{
    signalfd_siginfo info{};
    if (::read(m_fd, &info, sizeof info) != ssize_t(sizeof info)) {
        return 0;
    }
    return int(info.ssi_signo);
}

} // namespace tools
