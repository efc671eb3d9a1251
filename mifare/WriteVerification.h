// Whether a block read back after a write or a value operation shows what the card was told.
#pragma once

#include "mifare/Types.h"

#include <cstdint>

namespace mifare {

// A data block must read back as written. A trailer can show only part of itself: its access
// bytes (6..9) always, Key B where its new access bits let `key` read it, Key A never.
bool writeKept(std::uint8_t address, const Block& written, const Block& stored, KeyType key);
// The same on a card of `layout`, whose trailers it knows.
bool writeKept(const Layout& layout, std::size_t address, const Block& written, const Block& stored,
               KeyType key);

// `after` must be the value block `before` with its value moved by `delta` and its address
// bytes kept; a result outside the signed 32-bit range can never be right.
bool valueChangeKept(const Block& before, std::int64_t delta, const Block& after);

} // namespace mifare
