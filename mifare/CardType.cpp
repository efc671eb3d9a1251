#include "mifare/CardType.h"

#include "mifare/CardUid.h"

namespace mifare {
namespace {

// ATQA bits 7-8: the UID's size; bits 1-5: the bit frame anticollision; the rest is RFU for
// these cards.
constexpr std::uint16_t kAtqaDoubleUid = 0x0040;
constexpr std::uint16_t kAtqaTripleUid = 0x0080;
constexpr std::uint16_t kAtqaSizeBits = 0x00C0;
constexpr std::size_t kTripleUidSize = 10;

// Whether the ATQA is `expected` with size bits that fit the UID. A 7-byte card may be
// personalised to answer with a 4-byte NUID or random ID; its ATQA still says double size. A
// 7-byte UID under a single-size ATQA comes from no card.
bool atqaFits(std::uint16_t atqa, std::uint16_t expected, std::size_t uidSize)
{
    const std::uint16_t size = atqa & kAtqaSizeBits;
    if ((atqa & ~kAtqaSizeBits) != expected) {
        return false;
    }
    switch (uidSize) {
    case kUidSize:
        return size == 0 || size == kAtqaDoubleUid;
    case kDoubleUidSize:
        return size == kAtqaDoubleUid;
    case kTripleUidSize:
        return size == kAtqaTripleUid;
    default:
        return false;
    }
}

CardType typeByAtqaAndSak(std::uint16_t atqa, std::uint8_t sak, std::size_t uidSize)
{
    if ((sak & 0x20) != 0) {
        return CardType::Iso14443_4;
    }
    switch (sak) {
    case 0x08:
    case 0x88: // Infineon's MIFARE Classic 1K, in NXP's own table
        return atqaFits(atqa, 0x0004, uidSize) ? CardType::Classic1K : CardType::Unknown;
    case 0x18:
        return atqaFits(atqa, 0x0002, uidSize) ? CardType::Classic4K : CardType::Unknown;
    case 0x09:
        return atqaFits(atqa, 0x0004, uidSize) ? CardType::ClassicMini : CardType::Unknown;
    case 0x10:
    case 0x11:
        return atqaFits(atqa, sak == 0x10 ? 0x0004 : 0x0002, uidSize) ? CardType::PlusSecurityLevel2
                                                                      : CardType::Unknown;
    case 0x00:
        return atqa == 0x0044 ? CardType::Ultralight : CardType::Unknown;
    default:
        return CardType::Unknown;
    }
}

} // namespace

CardType cardTypeOf(std::uint16_t atqa, std::uint8_t sak, std::size_t uidSize)
{
    return cardTypeNamed(typeByAtqaAndSak(atqa, sak, uidSize), uidSize);
}

CardType cardTypeNamed(CardType named, std::size_t uidSize)
{
    switch (named) {
    case CardType::Classic1K:
    case CardType::Classic4K:
    case CardType::ClassicMini:
    case CardType::PlusSecurityLevel2:
        return uidSize == kUidSize || uidSize == kDoubleUidSize ? named : CardType::Unknown;
    case CardType::Ultralight:
        return uidSize == kDoubleUidSize ? named : CardType::Unknown;
    case CardType::Iso14443_4:
    case CardType::Unknown:
        break;
    }
    return named;
}

bool speaksCrypto1(CardType type)
{
    return type == CardType::Classic1K || type == CardType::Classic4K ||
           type == CardType::ClassicMini;
}

std::optional<Layout> layoutOf(CardType type)
{
    switch (type) {
    case CardType::Classic1K:
        return kClassic1K;
    case CardType::Classic4K:
        return kClassic4K;
    case CardType::ClassicMini:
        return kClassicMini;
    case CardType::PlusSecurityLevel2:
    case CardType::Ultralight:
    case CardType::Iso14443_4:
    case CardType::Unknown:
        break;
    }
    return std::nullopt;
}

} // namespace mifare
