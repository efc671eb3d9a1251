// Starts tools/pn532-emulator with options, learns its port from the first line it prints and
// stops it with SIGTERM. The binary is PN532_EMULATOR from the environment if set, else the
// path the build gave as PN532_EMULATOR_PATH.
#pragma once

#include "ChildProcess.h"

#include <thread>

namespace ostrel::testing {

class EmulatorProcess
{
public:
    explicit EmulatorProcess(std::vector<std::string> options = {},
                             std::string binary = defaultBinary())
    {
        std::array<int, 2> outPipe{};
        if (binary.empty() || ::pipe2(outPipe.data(), O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> arguments{binary};
        arguments.insert(arguments.end(), options.begin(), options.end());
        m_pid = ::fork();
        if (m_pid == 0) {
            // Its diagnostics go to the test's own stderr, where ctest shows them.
            detail::execChild(std::move(arguments), {}, -1, outPipe[1], -1);
        }
        ::close(outPipe[1]);
        m_out = outPipe[0];
        if (m_pid > 0) {
            m_devicePath = readFirstLine(std::chrono::seconds(5));
        }
    }
    ~EmulatorProcess() { stop(); }
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    static std::string defaultBinary()
    {
        if (const char* fromEnvironment = std::getenv("PN532_EMULATOR")) {
            return fromEnvironment;
        }
#ifdef PN532_EMULATOR_PATH
        return PN532_EMULATOR_PATH;
#else
        return {};
#endif
    }

    // True once the emulator has printed its port.
    bool started() const
    {
        return !m_devicePath.empty();
    }
    const std::string& devicePath() const
    {
        return m_devicePath;
    }
    std::string connstring() const
    {
        return "pn532_uart:" + m_devicePath;
    }
    // What libnfc needs to open this emulator and nothing else.
    Environment libnfcEnvironment() const
    {
        return {{"LIBNFC_DEVICE", connstring()},
                {"LIBNFC_AUTO_SCAN", "false"},
                {"LIBNFC_INTRUSIVE_SCAN", "false"}};
    }

    // SIGUSR1 puts the card back into the field, SIGUSR2 takes it out. Give the emulator a
    // moment to act on it before the next client comes.
    void signal(int number)
    {
        if (m_pid > 0) {
            ::kill(m_pid, number);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // SIGTERM, then up to five seconds to end; the exit code, or -1 if it had to be killed.
    int stop()
    {
        if (m_pid <= 0) {
            return m_exitCode;
        }
        ::kill(m_pid, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                status = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_exitCode = status == -1 ? -1 : detail::exitCodeOf(status);
        m_pid = -1;
        if (m_out >= 0) {
            ::close(m_out);
            m_out = -1;
        }
        return m_exitCode;
    }

private:
    std::string readFirstLine(std::chrono::milliseconds timeout)
    {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (line.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd waiting{m_out, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&waiting, 1, int(left.count())) <= 0) {
                return {};
            }
            char byte = 0;
            if (::read(m_out, &byte, 1) != 1) {
                return {};
            }
            line.push_back(byte);
        }
        line.pop_back();
        return line;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_exitCode = -1;
    std::string m_devicePath;
};

} // namespace ostrel::testing
