// What kind of card answered, from what its activation shows: ATQA, SAK and the UID's length.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mifare {

enum class CardType
{
    Classic1K,
    // A MIFARE Classic of another size (Mini, 4K) or with an ATQA a 1K never sends.
    OtherClassic,
    NotClassic
};

// `atqa` as nfc-list prints it, first byte high: 0x0004 for a Classic 1K.
CardType cardTypeOf(std::uint16_t atqa, std::uint8_t sak, std::size_t uidSize);

} // namespace mifare
