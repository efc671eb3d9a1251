// The magic commands and RATS as raw frames on the air, for a front end that passes frames to
// the card (the PN532 emulator's raw path, the library's simulated reader): a frame in with its
// bit count, the card's answer out. Frames carry their CRC_A where the command has one, as on
// the air: the backdoor's 40 (7 bits), 43 and 41 have none; 30, A0, E1, the 16 data bytes and
// E0 (RATS) do (Proxmark3's magic_cards_notes.md, nfc-mfsetuid.c).
#pragma once

#include "mifare/BitFrame.h"
#include "simcard/MifareClassicCard.h"

#include <optional>

namespace simcard {

using RawFrame = mifare::BitFrame;

struct MagicReply
{
    // False for a frame that is none of these commands: the front end handles it as an
    // ordinary frame (REQA, select, HALT, authentication and the rest).
    bool taken = false;
    // The card's answer, CRC_A included where it has one; nothing if it stays silent.
    std::optional<RawFrame> answer;
};

// Takes the backdoor's frames (40, 43, 41, and while it is open 30, A0, E1 and the 16 data
// bytes after them) and RATS. A genuine card stays silent to each, as to any frame it cannot
// take, and falls back to idle if it was selected.
MagicReply magicExchange(MifareClassicCard& card, const RawFrame& frame);

} // namespace simcard
