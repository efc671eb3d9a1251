// The card the simulated reader starts with, from ZELQOR_SIM_UID and ZELQOR_SIM_DUMP.
#pragma once

#include "mifare/CardUid.h"
#include "zelqor/Environment.h"
#include "zelqor/MifareTypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace zelqor::sim {

inline constexpr const char* kUidVariable = "ZELQOR_SIM_UID";
inline constexpr const char* kDumpVariable = "ZELQOR_SIM_DUMP";
inline constexpr std::size_t kDumpSize = kBlockCount * kBlockSize;

// Exactly 8 or 14 hex digits, either case: a 4- or 7-byte UID (a 4-byte one never starting
// with the cascade tag 88).
std::optional<CardUid> parseUid(std::string_view text);
// What parseUid wants, for the message that names a setting it refused.
inline constexpr const char* kUidProblem =
    "not a UID, expected 8 or 14 hex digits such as 0A1B2C3D or 04A1B2C3D4E5F6";

// Fills `memory` from the raw 1024-byte dump at `path`; returns why it cannot, or "" on success.
std::string loadDump(const std::string& path, CardMemory& memory);

// A card's memory from a UID, a dump, both or neither, as the simulator and the test tools
// take them: without a dump the card is in delivery state; the dump's block 0 gives the UID
// (its length by uidSizeOf) unless a UID is given too, which then replaces the UID (and for a
// 4-byte one its BCC) in block 0.
struct CardImage
{
    CardMemory memory{};
    // 4 or 7: how many bytes of block 0 are the card's UID.
    std::size_t uidSize = kUidSize;
    // Why the dump cannot be loaded, or "".
    std::string error;
};
CardImage cardImageOf(const std::optional<CardUid>& uid,
                      const std::optional<std::string>& dumpPath);

class SimulatorSettings
{
public:
    // The card of cardImageOf, with ZELQOR_SIM_UID as its UID and ZELQOR_SIM_DUMP as its dump.
    static SimulatorSettings fromEnvironment(const Environment& environment);

    bool valid() const { return m_error.empty(); }
    // One line naming the variable and what is wrong with it.
    const std::string& error() const { return m_error; }
    const CardMemory& memory() const { return m_memory; }
    // 4 or 7: how many bytes of block 0 are the card's UID.
    std::size_t uidSize() const { return m_uidSize; }

private:
    CardMemory m_memory{};
    std::size_t m_uidSize = kUidSize;
    std::string m_error;
};

} // namespace zelqor::sim
