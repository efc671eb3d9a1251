// What kind of card answered, from what its activation shows: ATQA, SAK and the UID's length,
// after NXP's type identification procedure (AN10833). Cards that answer alike are one type
// here: a MIFARE Plus in security level 1 answers as the Classic of its size and is used as one.
#pragma once

#include "Layout.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace mifare {

enum class CardType
{
    // Classic 1K (EV1 too) with a 4- or 7-byte UID, Plus 2K in security level 1.
    Classic1K,
    // Classic 4K, Plus 4K in security level 1.
    Classic4K,
    ClassicMini,
    // Plus in security level 2: Crypto1 only after an AES authentication.
    PlusSecurityLevel2,
    // Ultralight, Ultralight C and EV1, NTAG: no sectors, no keys of this kind.
    Ultralight,
    // SAK bit 5: speaks ISO/IEC 14443-4 (DESFire, Plus in security level 3, smart cards with a
    // Classic emulation); what it is, only its ATS or its GetVersion tells.
    Iso14443_4,
    // Any other answer, a SAK with the Classic bit among them.
    Unknown
};

// `atqa` as nfc-list prints it, first byte high: 0x0004 for a Classic 1K with a 4-byte UID.
CardType cardTypeOf(std::uint16_t atqa, std::uint8_t sak, std::size_t uidSize);

// The type a reader names for a card whose ATQA and SAK it keeps to itself (a PC/SC reader, in
// the ATR it builds), kept only if the UID has a length that type has: 4 or 7 bytes for the
// Classics and the Plus, 7 for an Ultralight. cardTypeOf ends with the same rule.
CardType cardTypeNamed(CardType named, std::size_t uidSize);

// Whether a card of this type answers MIFARE Classic's own authentication and commands.
bool speaksCrypto1(CardType type);

// The blocks of a card of this type; none for a type that has no Classic sectors.
std::optional<Layout> layoutOf(CardType type);

} // namespace mifare
