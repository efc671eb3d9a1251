// Cards with chosen access conditions and keys, for the card-model tests.
#pragma once

#include "mifare/AccessConditions.h"
#include "mifare/Trailer.h"
#include "simcard/MifareClassicCard.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

namespace mifare {

inline void PrintTo(KeyType type, std::ostream* out)
{
    *out << (type == KeyType::A ? "Key A" : "Key B");
}

} // namespace mifare

namespace simcard::fixture {

using namespace mifare;

inline constexpr Key kKeyA{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
inline constexpr Key kKeyB{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
inline constexpr std::uint8_t kGeneralPurposeByte = kFactoryAccessAndUserByte[3];

// "C1C2C3" as the tables print it, e.g. "011".
constexpr AccessCondition condition(std::string_view bits)
{
    return AccessCondition((bits[0] - '0') << 2 | (bits[1] - '0') << 1 | (bits[2] - '0'));
}

inline Block trailer(const Key& keyA, const std::array<AccessCondition, 4>& conditions,
                     const Key& keyB, std::uint8_t generalPurpose = kGeneralPurposeByte)
{
    Block block{};
    setKey(block, KeyType::A, keyA);
    const AccessBytes access = AccessConditions::encode(conditions);
    std::copy(access.begin(), access.end(), block.begin() + kAccessBitsOffset);
    block[kUserByteOffset] = generalPurpose;
    setKey(block, KeyType::B, keyB);
    return block;
}

inline const Key& keyFor(KeyType type)
{
    return type == KeyType::A ? kKeyA : kKeyB;
}

inline const char* nameOf(KeyType type)
{
    return type == KeyType::A ? "KeyA" : "KeyB";
}

// Request, anticollision and select from idle.
inline void activate(MifareClassicCard& card)
{
    ASSERT_EQ(card.request(RequestType::Reqa), CardResult::Ok);
    const CardUid uid = card.uid();
    for (std::size_t level = 1; level <= uid.cascadeLevels(); ++level) {
        Uid part{};
        bool complete = false;
        ASSERT_EQ(card.anticollision(level, part), CardResult::Ok);
        ASSERT_EQ(part, uid.cascadeLevel(level));
        ASSERT_EQ(card.select(level, part, complete), CardResult::Ok);
        ASSERT_EQ(complete, level == uid.cascadeLevels());
    }
}

inline void activateAndAuthenticate(MifareClassicCard& card, KeyType type, std::uint8_t block,
                                    const Key& key)
{
    card.resetField();
    ASSERT_NO_FATAL_FAILURE(activate(card));
    ASSERT_EQ(card.authenticate(type, block, key), CardResult::Ok);
}

} // namespace simcard::fixture
