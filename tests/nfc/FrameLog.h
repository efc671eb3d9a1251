// Reading the frame log that pn532-emulator writes with --log.
#pragma once

#include <cstdio>
#include <string>

// How many command frames (TFI D4) the host has sent so far.
inline int commandFramesLogged(const std::string& logPath)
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
