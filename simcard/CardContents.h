// What a simulated card holds when it starts: from a UID, a raw dump, both or neither, as the
// library's simulator and the test benches take them, so block 0 is laid out the same way
// everywhere (a 7-byte UID as NXP's 7-byte cards have it).
#pragma once

#include "mifare/CardUid.h"
#include "mifare/Layout.h"
#include "mifare/Types.h"
#include "simcard/MifareClassicCard.h"

#include <optional>
#include <string>
#include <string_view>

namespace simcard {

// Exactly 8 or 14 hex digits, either case: a 4- or 7-byte UID (a 4-byte one never starting
// with the cascade tag 88).
std::optional<mifare::CardUid> parseUid(std::string_view text);
// What parseUid wants, for the line that names a UID it refused.
inline constexpr const char* kUidExpected = "8 or 14 hex digits such as 0A1B2C3D or 04A1B2C3D4E5F6";

// The card a test bench or the simulator is told to hold: "1k", "4k" or "mini", either case.
std::optional<mifare::Layout> parseLayout(std::string_view text);
inline constexpr const char* kLayoutExpected = "1k, 4k or mini";

// Fills `memory` from the raw dump at `path`, of 1024 (1K), 4096 (4K) or 320 (Mini) bytes, and
// `layout` with the card's it holds; or only of `expected`'s size when one is given. Returns
// why it cannot, or "" on success.
std::string loadDump(const std::string& path, CardBlocks& memory, mifare::Layout& layout,
                     const std::optional<mifare::Layout>& expected = std::nullopt);

struct CardContents
{
    mifare::Layout layout = mifare::kClassic1K;
    // layout.blockCount() blocks.
    CardBlocks memory = CardBlocks(mifare::kClassic1K.blockCount());
    // 4 or 7: how many bytes of block 0 are the card's UID.
    std::size_t uidSize = mifare::kUidSize;
    // Why the dump cannot be loaded, or "".
    std::string error;
};

// Without a dump the card is in delivery state, a card of `layout` (a 1K unless given); the
// dump's size gives the layout, which must then be `layout` where one is given, and its block 0
// gives the UID (its length by uidSizeOf) unless a UID is given too, which then replaces the
// UID (and for a 4-byte one its BCC) in block 0.
CardContents cardContentsOf(const std::optional<mifare::CardUid>& uid,
                            const std::optional<std::string>& dumpPath,
                            const std::optional<mifare::Layout>& layout = std::nullopt);

} // namespace simcard
