#include "mifare/CardType.h"

#include <gtest/gtest.h>

namespace mifare {
namespace {

TEST(CardType, AtqaSakAndUidLengthTellA1KFromOtherCards)
{
    const struct
    {
        std::uint16_t atqa;
        std::uint8_t sak;
        std::size_t uidSize;
        CardType expected;
    } cases[] = {
        {0x0004, 0x08, 4, CardType::Classic1K},
        {0x0044, 0x08, 7, CardType::Classic1K},
        {0x0004, 0x88, 4, CardType::Classic1K},    // a 1K of another maker keeps bit 3
        {0x0002, 0x18, 4, CardType::OtherClassic}, // 4K
        {0x0004, 0x09, 4, CardType::OtherClassic}, // Mini
        {0x0002, 0x08, 4, CardType::OtherClassic}, // an ATQA no 1K sends
        {0x0004, 0x08, 10, CardType::OtherClassic},
        {0x0044, 0x00, 7, CardType::NotClassic}, // Ultralight
        {0x0344, 0x20, 7, CardType::NotClassic}, // DESFire
    };
    for (const auto& card : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "ATQA " << card.atqa << " SAK "
                                        << int(card.sak) << " UID of " << card.uidSize);
        EXPECT_EQ(cardTypeOf(card.atqa, card.sak, card.uidSize), card.expected);
    }
}

} // namespace
} // namespace mifare
