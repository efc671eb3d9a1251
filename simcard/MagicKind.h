// The kinds of magic card, made to be copied onto, that the simulated card can be. Each kind's
// behaviour follows the public descriptions in Proxmark3's doc/magic_cards_notes.md and libnfc's
// examples/nfc-mfsetuid.c and utils/nfc-mfclassic.c.
#pragma once

#include "mifare/CardUid.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace simcard {

enum class MagicKind
{
    // A genuine card: block 0 is read-only, no backdoor.
    Genuine,
    // "Gen1A aka UID": after a HALT, 40 (7 bits) then 43 opens the backdoor, in which 30/A0
    // read and write any block without authentication; 40 then 41 wipes the card.
    Gen1a,
    // "Gen1B": 40 alone opens the backdoor; 43 and 41 go unanswered.
    Gen1b,
    // "DirectWrite aka Gen2 aka CUID": block 0 takes an ordinary authenticated write.
    Gen2,
    // "FUID": block 0 takes one ordinary write while the UID is still AA55C396, then never.
    Fuid,
    // "UFUID": a gen1a until its configuration is written (40, 43, E1 00, 16 bytes) with the
    // backdoor disabled; sealed, it is a genuine card.
    Ufuid
};

inline constexpr std::array<MagicKind, 6> kMagicKinds{MagicKind::Genuine, MagicKind::Gen1a,
                                                      MagicKind::Gen1b,   MagicKind::Gen2,
                                                      MagicKind::Fuid,    MagicKind::Ufuid};

// "genuine", "gen1a", "gen1b", "gen2", "fuid", "ufuid": the names the test benches and the
// simulator's setting take.
std::string_view nameOf(MagicKind kind);
// Any of those names, either case; "cuid" is gen2's other name.
std::optional<MagicKind> magicKindOf(std::string_view name);
// What magicKindOf takes, for the line that names a kind it refused.
inline constexpr const char* kMagicKindsExpected = "genuine, gen1a, gen1b, gen2, fuid or ufuid";

// The ATS that gen2 cards of Proxmark3's "DirectWrite flavour 2" and "flavour 4" answer a RATS
// with (TL first, without CRC: the F0 05 that the notes print after it is its CRC_A), the one
// nfc-mfclassic tells a gen2 by; a genuine Classic does not answer RATS at all.
inline constexpr std::array<std::uint8_t, 9> kGen2Ats{0x09, 0x78, 0x00, 0x91, 0x02,
                                                      0xDA, 0xBC, 0x19, 0x10};

} // namespace simcard
