#include "mifare/CardType.h"

namespace mifare {

CardType cardTypeOf(std::uint16_t atqa, std::uint8_t sak, std::size_t uidSize)
{
    // SAK bit 3 says MIFARE Classic; bit 4 would make it a 4K, bit 0 a Mini. ATQA's low bits
    // give the anticollision frame of a 1K.
    if ((sak & 0x08) == 0) {
        return CardType::NotClassic;
    }
    const bool size1K = (sak & 0x11) == 0;
    const bool atqa1K = (atqa & 0x1F) == 0x04;
    const bool uidOfClassic = uidSize == 4 || uidSize == 7;
    return size1K && atqa1K && uidOfClassic ? CardType::Classic1K : CardType::OtherClassic;
}

} // namespace mifare
