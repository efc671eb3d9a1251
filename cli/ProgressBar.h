// A bar on stderr while a job runs, only where a person watches.
#pragma once

#include "jobs/Job.h"

#include <cstdio>
#include <string>

namespace cli {

class ProgressBar
{
public:
    ProgressBar(const char* what, bool shown) : m_what(what), m_shown(shown) {}
    ~ProgressBar() { finish(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    jobs::Progress callback()
    {
        if (!m_shown) {
            return {};
        }
        return [this](std::size_t done, std::size_t total) { draw(done, total); };
    }
    void finish()
    {
        if (m_drawn) {
            std::fputs("\r\033[K", stderr);
            m_drawn = false;
        }
    }

private:
    void draw(std::size_t done, std::size_t total)
    {
        constexpr std::size_t kWidth = 32;
        const std::size_t filled = total == 0 ? kWidth : done * kWidth / total;
        std::fprintf(stderr, "\r%s [%s%s] %zu/%zu", m_what, std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, '.').c_str(), done, total);
        std::fflush(stderr);
        m_drawn = true;
    }
    const char* m_what;
    bool m_shown;
    bool m_drawn = false;
};

} // namespace cli
