// The card the simulated reader starts with, from ZELQOR_SIM_UID and ZELQOR_SIM_DUMP.
#pragma once

#include "Environment.h"
#include "MifareTypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace zelqor::sim {

inline constexpr const char* kUidVariable = "ZELQOR_SIM_UID";
inline constexpr const char* kDumpVariable = "ZELQOR_SIM_DUMP";
inline constexpr std::size_t kDumpSize = kBlockCount * kBlockSize;

// Exactly eight hex digits, either case.
std::optional<Uid> parseUid(std::string_view text);

// Fills `memory` from the raw 1024-byte dump at `path`; returns why it cannot, or "" on success.
std::string loadDump(const std::string& path, CardMemory& memory);

class SimulatorSettings
{
public:
    // Without a dump the card is in delivery state; the dump's block 0 gives the UID unless
    // ZELQOR_SIM_UID is set too, which then replaces bytes 0..4 (UID and BCC) of block 0.
    static SimulatorSettings fromEnvironment(const Environment& environment);

    bool valid() const { return m_error.empty(); }
    // One line naming the variable and what is wrong with it.
    const std::string& error() const { return m_error; }
    const CardMemory& memory() const { return m_memory; }

private:
    CardMemory m_memory{};
    std::string m_error;
};

} // namespace zelqor::sim
