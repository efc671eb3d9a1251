// What the process writes on standard error from construction to text(): ostrel-card folds the
// library's line about a reader it could not open into its own one error line, and the window's
// tests read the library's line with it.
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

namespace ostrel {

class StderrCapture
{
public:
    StderrCapture() : m_file(std::tmpfile()), m_saved(::dup(STDERR_FILENO))
    {
        std::fflush(stderr);
        if (m_file != nullptr && m_saved >= 0) {
            ::dup2(::fileno(m_file), STDERR_FILENO);
        }
    }
    ~StderrCapture()
    {
        restore();
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Ends the capture and gives what was written.
    std::string text()
    {
        restore();
        std::string written;
        if (m_file != nullptr) {
            std::rewind(m_file);
            char buffer[4096];
            for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;) {
                written.append(buffer, got);
            }
        }
        return written;
    }

private:
    void restore()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
    }

    std::FILE* m_file;
    int m_saved;
};

} // namespace ostrel
