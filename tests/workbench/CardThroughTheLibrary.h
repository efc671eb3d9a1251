// The card itself, as the library finds and reads it, for the end-to-end tests to check what a
// workbench job left on it rather than what the window says.
#pragma once

#include "jobs/CardRead.h"
#include "jobs/CardReader.h"
#include "mifare/Trailer.h"
#include "reader/zelqor.h"

#include <vector>

namespace ostrel {

struct CardSeen
{
    jobs::Status status = ZELQOR_ERR_NO_CARD;
    std::vector<std::uint8_t> uid;
    jobs::CardImage image;
};

// Found again (halted first, so a card the job left selected is found anew) and read with the
// factory keys.
inline CardSeen cardAsTheLibraryReadsIt()
{
    jobs::ZelqorReader reader;
    CardSeen seen;
    jobs::CardFacts facts;
    reader.halt();
    if (seen.status = reader.activate(true, facts); seen.status != ZELQOR_OK) {
        return seen;
    }
    seen.uid = facts.uid;
    jobs::KeyMap keys;
    keys.a.fill(mifare::kFactoryKey);
    keys.b.fill(mifare::kFactoryKey);
    const jobs::CardRead read = jobs::readCard(reader, keys, facts);
    seen.status = read.lost;
    seen.image = read.image;
    return seen;
}

} // namespace ostrel
