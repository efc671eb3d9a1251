// Where a sector trailer keeps its keys and access bits, and the trailer a card leaves the
// factory with: both keys FFFFFFFFFFFF, access bits FF 07 80 (transport configuration), user
// byte 69.
#pragma once

#include "mifare/Types.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace mifare {

inline constexpr std::size_t kKeyAOffset = 0;
// Bytes 6..8 are the access bits; byte 9 is the user byte that travels with them.
inline constexpr std::size_t kAccessBitsOffset = 6;
inline constexpr std::size_t kAccessBitsSize = 3;
inline constexpr std::size_t kUserByteOffset = 9;
inline constexpr std::size_t kKeyBOffset = 10;

inline constexpr std::size_t keyOffset(KeyType type)
{
    return type == KeyType::A ? kKeyAOffset : kKeyBOffset;
}

inline constexpr Key kFactoryKey{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// The access bits and user byte of the factory trailer.
inline constexpr std::array<std::uint8_t, 4> kFactoryAccessAndUserByte{0xFF, 0x07, 0x80, 0x69};
inline constexpr Block kFactoryTrailer{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
                                       0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline Key keyOf(const Block& trailer, KeyType type)
{
    Key key{};
    for (std::size_t i = 0; i < kKeySize; ++i) {
        key[i] = trailer[keyOffset(type) + i];
    }
    return key;
}

inline void setKey(Block& trailer, KeyType type, const Key& key)
{
    for (std::size_t i = 0; i < kKeySize; ++i) {
        trailer[keyOffset(type) + i] = key[i];
    }
}

} // namespace mifare
