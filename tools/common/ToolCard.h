// The card both test benches start with: --card with its layout, --uid with 8 or 14 hex digits
// and --dump with a raw card image, loaded as the simulator loads ZELQOR_SIM_CARD,
// ZELQOR_SIM_UID and ZELQOR_SIM_DUMP (simcard/CardContents.h).
#pragma once

#include "mifare/CardUid.h"
#include "simcard/CardContents.h"

#include <optional>
#include <string>
#include <string_view>

namespace tools {

// Takes --uid's value into `uid`: "" when it is one, else the line that says what is wrong.
std::string takeUid(std::optional<mifare::CardUid>& uid, std::string_view value);

// The card's layout, memory and UID length; the error names --dump and its file. A dump must
// be one of `layout` where one is given.
simcard::CardContents loadCard(const std::optional<mifare::CardUid>& uid,
                               const std::optional<std::string>& dumpPath,
                               const std::optional<mifare::Layout>& layout = std::nullopt);

} // namespace tools
