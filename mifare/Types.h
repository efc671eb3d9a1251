// The vocabulary of a MIFARE Classic card: blocks, keys, UIDs; and the 1K's geometry, which the
// window and the rc_ calls keep to (Layout.h has every layout).
#pragma once

#include "mifare/Layout.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace mifare {

inline constexpr std::size_t kBlockSize = 16;
// A block as the tools print it: two hex digits a byte.
inline constexpr std::size_t kBlockHexDigits = 2 * kBlockSize;
inline constexpr std::size_t kBlockCount = kClassic1K.blockCount();
inline constexpr std::size_t kSectorCount = kClassic1K.sectorCount();
inline constexpr std::size_t kBlocksPerSector = kSmallSectorBlocks;
inline constexpr std::size_t kKeySize = 6;
// The whole memory, as a raw dump (.mfd) holds it.
inline constexpr std::size_t kMemorySize = kBlockCount * kBlockSize;
// The most any layout holds, for fixed-size storage.
inline constexpr std::size_t kMostBytes = kMostBlocks * kBlockSize;
// A single-size UID, and what one cascade level carries; CardUid.h has the double-size one.
inline constexpr std::size_t kUidSize = 4;
inline constexpr std::size_t kLongestUidSize = 10;

using Block = std::array<std::uint8_t, kBlockSize>;
using Key = std::array<std::uint8_t, kKeySize>;
using Uid = std::array<std::uint8_t, kUidSize>;
using CardMemory = std::array<Block, kBlockCount>;

enum class KeyType
{
    A,
    B
};

// REQA wakes idle cards only, WUPA halted ones too.
enum class RequestType
{
    Reqa,
    Wupa
};

constexpr std::size_t sectorOf(std::size_t block)
{
    return kClassic1K.sectorOf(block);
}

constexpr std::size_t trailerOf(std::size_t sector)
{
    return kClassic1K.trailerOf(sector);
}

constexpr bool isTrailer(std::size_t block)
{
    return kClassic1K.isTrailer(block);
}

} // namespace mifare
