// Which commands a reader's card got carried a MIFARE write, numbered as the card's
// --remove-after counts them, so a test can take the card away just before or just after one:
// the emulator counts the PN532 commands that reach the card (from its --log), pcsc-card the
// APDUs.
#pragma once

#include "ReaderBackend.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace ostrel::testing {

inline std::vector<std::size_t> emulatorWriteCommands(const std::string& logFile)
{
    std::vector<std::size_t> writes;
    std::ifstream log(logFile);
    std::size_t reaching = 0;
    for (std::string line; std::getline(log, line);) {
        std::istringstream words(line);
        std::string time, direction;
        words >> time >> direction;
        std::vector<unsigned> bytes;
        for (std::string hex; words >> hex;) {
            bytes.push_back(unsigned(std::stoul(hex, nullptr, 16)));
        }
        if (direction != "in" || bytes.size() < 8 || bytes[4] != 0xD4) {
            continue;
        }
        // InListPassiveTarget, InATR, InPSL, InDataExchange, InCommunicateThru.
        const unsigned command = bytes[5];
        if (command == 0x4A || command == 0x60 || command == 0x54 || command == 0x40 ||
            command == 0x42) {
            ++reaching;
            if (command == 0x40 && bytes[7] == 0xA0) {
                writes.push_back(reaching);
            }
        }
    }
    return writes;
}

// UPDATE BINARY, in every family's dialect.
inline std::vector<std::size_t> apduWriteCommands(const std::vector<std::string>& apdus)
{
    std::vector<std::size_t> writes;
    for (std::size_t i = 0; i < apdus.size(); ++i) {
        std::string hex;
        for (char c : apdus[i]) {
            if (c != ' ') {
                hex += char(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        if (hex.rfind("FFD6", 0) == 0) {
            writes.push_back(i + 1);
        }
    }
    return writes;
}

// The writes of the card behind `backend` since it started; the emulator's from `emulatorLog`,
// the log its --log option was given.
inline std::vector<std::size_t> writeCommands(ReaderBackend& backend,
                                              const std::string& emulatorLog)
{
#ifdef OSTREL_TEST_PCSC
    if (auto* pcsc = dynamic_cast<PcscBackend*>(&backend)) {
        return apduWriteCommands(pcsc->pcscd().apdusReceived());
    }
#endif
    (void)backend;
    return emulatorWriteCommands(emulatorLog);
}

} // namespace ostrel::testing
