// The frame log of tools/pn532-emulator as the link benchmarks read it: one line per frame,
// "<seconds> <in|out> <hex bytes>".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct LoggedFrame
{
    double seconds = 0;
    bool fromHost = false;
    // On the wire: a host frame's preamble and postamble counted.
    int bytes = 0;
    // A host frame's command code.
    int code = -1;
};

// Reads the frames the emulator logs, from where the last call stopped.
class FrameLogReader
{
public:
    explicit FrameLogReader(std::string path) : m_path(std::move(path)) {}

    // Waits until every host frame since the last call has its ACK and response logged (the
    // emulator logs a reply just after sending it); at most a second.
    std::vector<LoggedFrame> next();

private:
    std::vector<LoggedFrame> parse();

    std::string m_path;
    std::size_t m_offset = 0;
    std::size_t m_parsedBytes = 0;
};

} // namespace bench
