#pragma once

// A private X server for one test process: Xvfb picks a free display number itself and tells it
// through a pipe once it accepts connections, so tests running side by side never collide.

#include <QString>

#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class XvfbDisplay
{
public:
    XvfbDisplay()
    {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The write end keeps its number in the server; only the copy without O_CLOEXEC is its.
        posix_spawn_file_actions_adddup2(&actions, ready[1], kReadyFd);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::string fd = std::to_string(kReadyFd);
        char* argv[] = {const_cast<char*>("Xvfb"),
                        const_cast<char*>("-displayfd"),
                        fd.data(),
                        const_cast<char*>("-nolisten"),
                        const_cast<char*>("tcp"),
                        const_cast<char*>("-screen"),
                        const_cast<char*>("0"),
                        const_cast<char*>("1280x1024x24"),
                        nullptr};
        const int spawned = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        if (spawned != 0) {
            m_pid = -1;
            close(ready[0]);
            return;
        }
        m_name = readDisplayNumber(ready[0]);
        close(ready[0]);
    }

    ~XvfbDisplay()
    {
        if (m_pid <= 0) {
            return;
        }
        kill(m_pid, SIGTERM);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }

    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":N", or empty when no server could be started.
    QString name() const { return m_name; }

private:
    static constexpr int kReadyFd = 9;
    // A server that has not answered by then is not going to.
    static constexpr int kStartTimeoutMs = 20000;

    static QString readDisplayNumber(int fd)
    {
        std::string number;
        pollfd wait{fd, POLLIN, 0};
        while (poll(&wait, 1, kStartTimeoutMs) > 0) {
            char c = 0;
            if (read(fd, &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
        return number.empty() ? QString() : QStringLiteral(":") + QString::fromStdString(number);
    }

    pid_t m_pid = -1;
    QString m_name;
};
