// What a simulated card holds when it starts: from a UID, a raw dump, both or neither, as the
// library's simulator and the test benches take them, so block 0 is laid out the same way
// everywhere (a 7-byte UID as NXP's 7-byte cards have it).
#pragma once

#include "mifare/CardUid.h"
#include "mifare/Types.h"

#include <optional>
#include <string>
#include <string_view>

namespace simcard {

// Exactly 8 or 14 hex digits, either case: a 4- or 7-byte UID (a 4-byte one never starting
// with the cascade tag 88).
std::optional<mifare::CardUid> parseUid(std::string_view text);
// What parseUid wants, for the line that names a UID it refused.
inline constexpr const char* kUidExpected = "8 or 14 hex digits such as 0A1B2C3D or 04A1B2C3D4E5F6";

// Fills `memory` from the raw dump of a 1K at `path`; returns why it cannot, or "" on success.
std::string loadDump(const std::string& path, mifare::CardMemory& memory);

struct CardContents
{
    mifare::CardMemory memory{};
    // 4 or 7: how many bytes of block 0 are the card's UID.
    std::size_t uidSize = mifare::kUidSize;
    // Why the dump cannot be loaded, or "".
    std::string error;
};

// Without a dump the card is in delivery state; the dump's block 0 gives the UID (its length by
// uidSizeOf) unless a UID is given too, which then replaces the UID (and for a 4-byte one its
// BCC) in block 0.
CardContents cardContentsOf(const std::optional<mifare::CardUid>& uid,
                            const std::optional<std::string>& dumpPath);

} // namespace simcard
