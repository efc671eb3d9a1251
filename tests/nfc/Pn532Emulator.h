// A pn532-emulator process of its own for one test: started with the test's options, its pty
// read from the first line it prints, stopped (SIGTERM) when the object goes. Free of any test
// framework, so GoogleTest and Qt Test cases both use it; error() says what went wrong.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class Pn532Emulator
{
public:
    explicit Pn532Emulator(std::vector<std::string> options = {})
    {
        std::vector<std::string> arguments{OSTREL_PN532_EMULATOR};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);

        int output[2] = {-1, -1};
        if (::pipe(output) != 0) {
            error_ = "pipe failed";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        if (spawned != 0) {
            error_ = std::string("cannot start ") + argv[0];
            ::close(output[0]);
            pid_ = -1;
            return;
        }
        path_ = firstLine(output[0]);
        ::close(output[0]);
        if (path_.rfind("/dev/", 0) != 0) {
            error_ = "the emulator printed no port: " + path_;
        }
    }

    ~Pn532Emulator() { stop(); }
    Pn532Emulator(const Pn532Emulator&) = delete;
    Pn532Emulator& operator=(const Pn532Emulator&) = delete;

    // How many command frames (TFI D4) the host sent, from a log written with --log.
    static int commandFrames(const std::string& logPath)
    {
        int commands = 0;
        if (FILE* file = std::fopen(logPath.c_str(), "r")) {
            char line[4096];
            while (std::fgets(line, sizeof line, file) != nullptr) {
                const std::string text(line);
                if (text.find(" in ") != std::string::npos && text.find("d4") != std::string::npos) {
                    ++commands;
                }
            }
            std::fclose(file);
        }
        return commands;
    }

    // Empty when the emulator runs and printed its port.
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }
    std::string connstring() const { return "pn532_uart:" + path_; }

    // SIGUSR1 puts the card back into the field, SIGUSR2 takes it out.
    void putCardBack() const { signal(SIGUSR1); }
    void takeCardAway() const { signal(SIGUSR2); }

    void stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    void signal(int number) const
    {
        if (pid_ > 0) {
            ::kill(pid_, number);
            // The emulator handles signals between frames; give it a moment.
            ::usleep(50 * 1000);
        }
    }

    static std::string firstLine(int descriptor)
    {
        std::string line;
        pollfd ready{descriptor, POLLIN, 0};
        char c = 0;
        while (::poll(&ready, 1, 5000) > 0 && ::read(descriptor, &c, 1) == 1 && c != '\n') {
            line.push_back(c);
        }
        return line;
    }

    pid_t pid_ = -1;
    std::string path_;
    std::string error_;
};
