// The vocabulary of a MIFARE Classic 1K card: blocks, keys, UIDs and where a sector's trailer is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mifare {

inline constexpr std::size_t kBlockSize = 16;
inline constexpr std::size_t kBlockCount = 64;
inline constexpr std::size_t kSectorCount = 16;
inline constexpr std::size_t kBlocksPerSector = 4;
inline constexpr std::size_t kKeySize = 6;
// A single-size UID; the double-size one has 7 bytes, the most a card of this family sends.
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
    return block / kBlocksPerSector;
}

constexpr std::size_t trailerOf(std::size_t sector)
{
    return sector * kBlocksPerSector + kBlocksPerSector - 1;
}

constexpr bool isTrailer(std::size_t block)
{
    return block % kBlocksPerSector == kBlocksPerSector - 1;
}

} // namespace mifare
