/*
 * Writes one line per message to the file opened at construction, flushed at once: seconds since
 * construction with six decimals when stamped, the direction, then each byte as lowercase hex. For
 * example, "out" with bytes 0A FF at 1.5 s gives "1.500000 out 0a ff". Without a path, or after
 * fopen fails, write does nothing, and the failure's reason is kept in m_problem.
 */
#include "ByteLog.h"

#include <cerrno>
#include <cstring>

namespace tools {

ByteLog::ByteLog(const std::optional<std::string>& path, Stamp stamp)
    : m_stamp(stamp), m_start(std::chrono::steady_clock::now())
{
    if (!path) {
        return;
    }
    m_file = std::fopen(path->c_str(), "w");
    if (!m_file) {
        m_problem = "--log " + *path + ": " + std::strerror(errno);
    }
}

ByteLog::~ByteLog()
{
    if (m_file) {
        std::fclose(m_file);
    }
}

void ByteLog::write(const char* direction, std::span<const std::uint8_t> bytes)
{
    if (!m_file) {
        return;
    }
    if (m_stamp == Stamp::SecondsSinceStart) {
        const std::chrono::duration<double> since = std::chrono::steady_clock::now() - m_start;
        std::fprintf(m_file, "%.6f ", since.count());
    }
    std::fputs(direction, m_file);
    for (const std::uint8_t byte : bytes) {
        std::fprintf(m_file, " %02x", byte);
    }
    std::fputc('\n', m_file);
    std::fflush(m_file);
}

} // namespace tools
