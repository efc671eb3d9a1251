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
        pid_ = ::fork();
        if (pid_ == 0) {
            // Its diagnostics go to the test's own stderr, where ctest shows them.
            detail::execChild(std::move(arguments), {}, -1, outPipe[1], -1);
        }
        ::close(outPipe[1]);
        out_ = outPipe[0];
        if (pid_ > 0) {
            devicePath_ = readFirstLine(std::chrono::seconds(5));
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
    bool started() const { return !devicePath_.empty(); }
    const std::string& devicePath() const { return devicePath_; }
    std::string connstring() const { return "pn532_uart:" + devicePath_; }
    // What libnfc needs to open this emulator and nothing else.
    Environment libnfcEnvironment() const
    {
        return {{"LIBNFC_DEVICE", connstring()}, {"LIBNFC_AUTO_SCAN", "false"},
                {"LIBNFC_INTRUSIVE_SCAN", "false"}};
    }

    // SIGUSR1 puts the card back into the field, SIGUSR2 takes it out. Give the emulator a
    // moment to act on it before the next client comes.
    void signal(int number)
    {
        if (pid_ > 0) {
            ::kill(pid_, number);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // SIGTERM, then up to five seconds to end; the exit code, or -1 if it had to be killed.
    int stop()
    {
        if (pid_ <= 0) {
            return exitCode_;
        }
        ::kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                status = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        exitCode_ = status == -1 ? -1 : detail::exitCodeOf(status);
        pid_ = -1;
        if (out_ >= 0) {
            ::close(out_);
            out_ = -1;
        }
        return exitCode_;
    }

private:
    std::string readFirstLine(std::chrono::milliseconds timeout)
    {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (line.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd waiting{out_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&waiting, 1, int(left.count())) <= 0) {
                return {};
            }
            char byte = 0;
            if (::read(out_, &byte, 1) != 1) {
                return {};
            }
            line.push_back(byte);
        }
        line.pop_back();
        return line;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int exitCode_ = -1;
    std::string devicePath_;
};

} // namespace ostrel::testing
