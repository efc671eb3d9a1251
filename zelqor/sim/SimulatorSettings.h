// The card the simulated reader starts with, from ZELQOR_SIM_UID and ZELQOR_SIM_DUMP.
#pragma once

#include "mifare/Types.h"
#include "zelqor/Environment.h"

#include <string>

namespace zelqor::sim {

inline constexpr const char* kUidVariable = "ZELQOR_SIM_UID";
inline constexpr const char* kDumpVariable = "ZELQOR_SIM_DUMP";

class SimulatorSettings
{
public:
    // The card of simcard::cardContentsOf, with ZELQOR_SIM_UID as its UID and ZELQOR_SIM_DUMP
    // as its dump.
    static SimulatorSettings fromEnvironment(const Environment& environment);

    bool valid() const { return m_error.empty(); }
    // One line naming the variable and what is wrong with it.
    const std::string& error() const { return m_error; }
    const mifare::CardMemory& memory() const { return m_memory; }
    // 4 or 7: how many bytes of block 0 are the card's UID.
    std::size_t uidSize() const { return m_uidSize; }

private:
    mifare::CardMemory m_memory{};
    std::size_t m_uidSize = mifare::kUidSize;
    std::string m_error;
};

} // namespace zelqor::sim
