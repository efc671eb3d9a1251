// The card the simulated reader starts with, from ZELQOR_SIM_UID, ZELQOR_SIM_DUMP and
// ZELQOR_SIM_MAGIC.
#pragma once

#include "mifare/Types.h"
#include "simcard/MagicKind.h"
#include "zelqor/Environment.h"

#include <string>

namespace zelqor::sim {

inline constexpr const char* kUidVariable = "ZELQOR_SIM_UID";
inline constexpr const char* kDumpVariable = "ZELQOR_SIM_DUMP";
// The kind of card, simcard::magicKindOf's names; genuine when unset.
inline constexpr const char* kMagicVariable = "ZELQOR_SIM_MAGIC";

class SimulatorSettings
{
public:
    // The card of simcard::cardContentsOf, with ZELQOR_SIM_UID as its UID and ZELQOR_SIM_DUMP
    // as its dump. An FUID given neither starts with its factory UID, AA55C396.
    static SimulatorSettings fromEnvironment(const Environment& environment);

    bool valid() const { return m_error.empty(); }
    // One line naming the variable and what is wrong with it.
    const std::string& error() const { return m_error; }
    const mifare::CardMemory& memory() const { return m_memory; }
    // 4 or 7: how many bytes of block 0 are the card's UID.
    std::size_t uidSize() const { return m_uidSize; }
    simcard::MagicKind magic() const { return m_magic; }

private:
    mifare::CardMemory m_memory{};
    std::size_t m_uidSize = mifare::kUidSize;
    simcard::MagicKind m_magic = simcard::MagicKind::Genuine;
    std::string m_error;
};

} // namespace zelqor::sim
