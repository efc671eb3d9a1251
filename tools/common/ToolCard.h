// The card both test tools start with: --uid with 8 or 14 hex digits and --dump with a raw card
// image, loaded as the simulator loads ZELQOR_SIM_UID and ZELQOR_SIM_DUMP, so block 0 is laid
// out the same way everywhere (a 7-byte UID as NXP's 7-byte cards have it).
#pragma once

#include "zelqor/sim/SimulatorSettings.h"

#include <optional>
#include <string>
#include <string_view>

namespace tools {

// What --uid wants, as its --help and its error line say it.
inline constexpr const char* kUidExpected = "8 or 14 hex digits such as 0A1B2C3D or 04A1B2C3D4E5F6";

// Takes --uid's value into `uid`: "" when it is one, else the line that says what is wrong.
std::string takeUid(std::optional<mifare::CardUid>& uid, std::string_view value);

// The card's memory and UID length; the error names --dump and its file.
zelqor::sim::CardImage loadCard(const std::optional<mifare::CardUid>& uid,
                                const std::optional<std::string>& dumpPath);

} // namespace tools
