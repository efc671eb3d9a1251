// A test tool's --log: every message in and out, one a line, "<in|out> <hex bytes>", after the
// seconds since the start where the tool's log has them.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace tools {

class ByteLog
{
public:
    enum class Stamp
    {
        None,
        SecondsSinceStart
    };

    // No log without a path.
    ByteLog(const std::optional<std::string>& path, Stamp stamp);
    ~ByteLog();
    ByteLog(const ByteLog&) = delete;
    ByteLog& operator=(const ByteLog&) = delete;

    // "--log <path>: <why>" when the file asked for cannot be written, else "".
    const std::string& problem() const { return m_problem; }

    void write(const char* direction, std::span<const std::uint8_t> bytes);

private:
    std::FILE* m_file = nullptr;
    Stamp m_stamp;
    std::chrono::steady_clock::time_point m_start;
    std::string m_problem;
};

} // namespace tools
