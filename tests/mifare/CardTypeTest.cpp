#include "mifare/CardType.h"

#include <gtest/gtest.h>

namespace mifare {
namespace {

// The cards of NXP's type identification procedure (AN10833) by what their activation shows,
// and answers no card of that table gives.
TEST(CardType, AtqaSakAndUidLengthTellA1KFromOtherCards)
{
    const struct
    {
        const char* card;
        std::uint16_t atqa;
        std::uint8_t sak;
        std::size_t uidSize;
        CardType expected;
    } cases[] = {
        {"Classic 1K, 4-byte UID", 0x0004, 0x08, 4, CardType::Classic1K},
        {"Infineon 1K, SAK 88", 0x0004, 0x88, 4, CardType::Classic1K},
        {"Classic 1K, 7-byte UID", 0x0044, 0x08, 7, CardType::Classic1K},
        {"Classic 1K, 7-byte UID answering with its NUID", 0x0044, 0x08, 4, CardType::Classic1K},
        {"Plus 2K in SL1, 4-byte UID", 0x0004, 0x08, 4, CardType::Classic1K},
        {"Plus 2K in SL1, 7-byte UID", 0x0044, 0x08, 7, CardType::Classic1K},
        {"Classic 4K, 4-byte UID", 0x0002, 0x18, 4, CardType::Classic4K},
        {"Classic 4K, 7-byte UID", 0x0042, 0x18, 7, CardType::Classic4K},
        {"Plus 4K in SL1", 0x0002, 0x18, 4, CardType::Classic4K},
        {"Mini", 0x0004, 0x09, 4, CardType::ClassicMini},
        {"Plus 2K in SL2", 0x0004, 0x10, 4, CardType::PlusSecurityLevel2},
        {"Plus 4K in SL2", 0x0042, 0x11, 7, CardType::PlusSecurityLevel2},
        {"Plus 2K in SL3", 0x0044, 0x20, 7, CardType::Iso14443_4},
        {"Plus 4K in SL3", 0x0002, 0x20, 4, CardType::Iso14443_4},
        {"Ultralight", 0x0044, 0x00, 7, CardType::Ultralight},
        {"DESFire", 0x0344, 0x20, 7, CardType::Iso14443_4},
        {"SmartMX with a Classic 1K emulation", 0x0004, 0x28, 4, CardType::Iso14443_4},
        // The Classic bit set, but no SAK of the table.
        {"SAK 0A, RFU bit 1 beside the Classic bit", 0x0004, 0x0A, 4, CardType::Unknown},
        {"SAK 98 (Gemplus MPCOS)", 0x0002, 0x98, 4, CardType::Unknown},
        // A 1K's SAK with an answer no 1K gives.
        {"4K's ATQA", 0x0002, 0x08, 4, CardType::Unknown},
        {"proprietary ATQA bits", 0x0304, 0x08, 4, CardType::Unknown},
        {"7-byte UID under a single-size ATQA", 0x0004, 0x08, 7, CardType::Unknown},
        {"10-byte UID", 0x0084, 0x08, 10, CardType::Unknown},
        {"10-byte UID, double-size ATQA", 0x0044, 0x08, 10, CardType::Unknown},
        {"Ultralight's SAK with a 4-byte UID", 0x0044, 0x00, 4, CardType::Unknown},
    };
    for (const auto& card : cases) {
        SCOPED_TRACE(testing::Message()
                     << card.card << std::hex << ": ATQA " << card.atqa << " SAK " << int(card.sak)
                     << " UID of " << std::dec << card.uidSize);
        EXPECT_EQ(cardTypeOf(card.atqa, card.sak, card.uidSize), card.expected);
    }
}

// A reader that names the card instead of showing ATQA and SAK (PC/SC): the name stands only with
// a UID of a length that card type has.
TEST(CardType, ANamedTypeNeedsAUidOfItsLength)
{
    const struct
    {
        CardType named;
        std::size_t uidSize;
        CardType expected;
    } cases[] = {
        {CardType::Classic1K, 4, CardType::Classic1K},
        {CardType::Classic1K, 7, CardType::Classic1K},
        {CardType::Classic1K, 10, CardType::Unknown},
        {CardType::Classic1K, 0, CardType::Unknown},
        {CardType::Classic4K, 7, CardType::Classic4K},
        {CardType::Classic4K, 10, CardType::Unknown},
        {CardType::ClassicMini, 4, CardType::ClassicMini},
        {CardType::PlusSecurityLevel2, 10, CardType::Unknown},
        {CardType::Ultralight, 7, CardType::Ultralight},
        {CardType::Ultralight, 4, CardType::Unknown},
        {CardType::Iso14443_4, 10, CardType::Iso14443_4},
        {CardType::Unknown, 4, CardType::Unknown},
    };
    for (const auto& card : cases) {
        EXPECT_EQ(cardTypeNamed(card.named, card.uidSize), card.expected)
            << int(card.named) << " with a UID of " << card.uidSize;
    }
}

TEST(CardType, OnlyTheClassicsSpeakCrypto1)
{
    for (const CardType type : {CardType::Classic1K, CardType::Classic4K, CardType::ClassicMini}) {
        EXPECT_TRUE(speaksCrypto1(type)) << int(type);
    }
    for (const CardType type : {CardType::PlusSecurityLevel2, CardType::Ultralight,
                                CardType::Iso14443_4, CardType::Unknown}) {
        EXPECT_FALSE(speaksCrypto1(type)) << int(type);
    }
}

TEST(CardType, EachClassicHasItsOwnLayoutAndNoOtherTypeHasOne)
{
    EXPECT_EQ(layoutOf(CardType::Classic1K).value().blockCount(), 64U);
    EXPECT_EQ(layoutOf(CardType::Classic4K).value().blockCount(), 256U);
    EXPECT_EQ(layoutOf(CardType::ClassicMini).value().blockCount(), 20U);
    for (const CardType type : {CardType::PlusSecurityLevel2, CardType::Ultralight,
                                CardType::Iso14443_4, CardType::Unknown}) {
        EXPECT_FALSE(layoutOf(type).has_value()) << int(type);
    }
}

} // namespace
} // namespace mifare
