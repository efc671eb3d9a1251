// How a test tool starts and talks to the test that runs it: exit codes and one line on
// stderr for what stops it, the signals it answers read from a descriptor it polls, and the
// line on stdout that says it is ready.
#pragma once

#include <optional>
#include <string>

namespace tools {

// A command line, card or log the tool cannot use.
inline constexpr int kBadUsage = 2;
// The system refused what the tool needs (a descriptor, a port).
inline constexpr int kNoResources = 1;

// Prints "<program>: <problem>" on stderr and returns `code`, for main to return.
int fail(const char* program, const std::string& problem, int code = kBadUsage);

// The exit code when the command line ends the run before it starts: kBadUsage after the line
// for a bad one, 0 after the usage text for --help; nothing when the run goes on.
std::optional<int> endsAtCommandLine(const char* program, const std::string& error, bool help,
                                     const std::string& usage);

// The line a test waits for before it uses the tool, on stdout at once.
void announce(const std::string& line);

// SIGTERM and SIGINT (stop), SIGUSR1 and SIGUSR2 (the card back into the field and out of it),
// blocked for the process and delivered on a descriptor to poll.
class ToolSignals
{
public:
    ToolSignals();
    ~ToolSignals();
    ToolSignals(const ToolSignals&) = delete;
    ToolSignals& operator=(const ToolSignals&) = delete;

    // Negative when the descriptor could not be made; errno says why.
    int fd() const { return m_fd; }
    // The signal waiting on the descriptor, once poll has said it is readable; 0 for none.
    int take();

private:
    int m_fd = -1;
};

} // namespace tools
