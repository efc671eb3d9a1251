// Reading the frame log that pn532-emulator writes with --log.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The command codes (the byte after TFI D4) of the host's frames, in order. A logged frame
// starts at 00 FF; the TFI follows LEN LCS, or FF FF LENM LENL LCS in an extended frame.
inline std::vector<std::uint8_t> commandCodesLogged(const std::string& logPath)
{
    std::vector<std::uint8_t> codes;
    std::ifstream log(logPath);
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream fields(line);
        std::string seconds, direction, byte;
        std::vector<std::string> bytes;
        fields >> seconds >> direction;
        while (fields >> byte) {
            bytes.push_back(byte);
        }
        const bool extended = bytes.size() > 3 && bytes[2] == "ff" && bytes[3] == "ff";
        const std::size_t tfi = extended ? 7 : 4;
        if (direction == "in" && bytes.size() > tfi + 1 && bytes[tfi] == "d4") {
            codes.push_back(std::uint8_t(std::stoul(bytes[tfi + 1], nullptr, 16)));
        }
    }
    return codes;
}
