// The calls for every layout (zelqor_ in zelqor.h): the same session, key memory and
// verification as the rc_ calls, with blocks and sectors of the card's own layout.
#include "Library.h"

#include "Wipe.h"
#include "reader/zelqor.h"

#include <algorithm>

namespace zelqor {
namespace {

// Highest sector and block numbers of the 1K layout, the bound admit applies to the rc_ calls.
constexpr std::size_t kLastSector = mifare::kSectorCount - 1;
constexpr std::size_t kLastBlock = mifare::kBlockCount - 1;

} // namespace

// Decides before any frame is sent whether an index may be used. For the rc_ calls the bound is
// the 1K layout's, a missing card passes so the session reports it, and a card of another layout
// gives ZELQOR_ERR_NOT_1K. For the zelqor_ calls a sector number is first held to the key memory's
// size, then a card is required and the index must fall below its own layout's sector or block
// count.
std::int16_t Library::admit(Family family, std::size_t index, Unit unit) const
{
    const ActivatedCard* card = m_session.card();
    if (family == Family::OneK) {
        if (index > (unit == Unit::Sector ? kLastSector : kLastBlock)) {
            return ZELQOR_ERR_BAD_ARGUMENT;
        }
        return card != nullptr && card->type != mifare::CardType::Classic1K ? ZELQOR_ERR_NOT_1K
                                                                            : ZELQOR_OK;
    }
    if (unit == Unit::Sector && index >= mifare::kMostSectors) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    if (card == nullptr) {
        return ZELQOR_ERR_NO_CARD;
    }
    const mifare::Layout layout = card->layout();
    return index < (unit == Unit::Sector ? layout.sectorCount() : layout.blockCount())
               ? ZELQOR_OK
               : ZELQOR_ERR_BAD_ARGUMENT;
}

// The rc_ calls always work on the 1K layout; the zelqor_ calls take the found card's, falling
// back to 1K when there is none.
mifare::Layout Library::layoutFor(Family family) const
{
    const ActivatedCard* card = m_session.card();
    return family == Family::OneK || card == nullptr ? mifare::kClassic1K : card->layout();
}

// Finds a card of any Classic layout, REQA for mode 0 or WUPA for mode 1, discards its serial, and
// fills `layout` only when one is given.
std::int16_t Library::openCard(std::uint8_t mode, zelqor_card_layout* layout)
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (mode > 1) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    std::uint32_t serial = 0;
    if (const std::int16_t status = find(Family::AnyLayout, mode, serial); status != ZELQOR_OK) {
        return status;
    }
    return layout == nullptr ? ZELQOR_OK : cardLayout(layout);
}

std::int16_t Library::cardLayout(zelqor_card_layout* layout) const
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (layout == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    const ActivatedCard* card = m_session.card();
    if (card == nullptr) {
        return ZELQOR_ERR_NO_CARD;
    }
    const mifare::Layout found = card->layout();
    *layout = zelqor_card_layout{};
    // The struct was zeroed just above; any card type other than 4K and Mini is reported as 1K.
    layout->type = card->type == mifare::CardType::Classic4K     ? ZELQOR_CARD_4K
                   : card->type == mifare::CardType::ClassicMini ? ZELQOR_CARD_MINI
                                                                 : ZELQOR_CARD_1K;
    layout->sector_count = std::uint8_t(found.sectorCount());
    layout->block_count = std::uint16_t(found.blockCount());
    return ZELQOR_OK;
}

// Stores a key for any sector the key memory holds, not only the 1K sectors rc_download_key
// admits. Nothing is sent to the reader, and the local copy is wiped once stored.
std::int16_t Library::downloadAnyKey(std::uint8_t type, std::uint8_t sector,
                                     const std::uint8_t* key)
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (type > 1 || sector >= mifare::kMostSectors || key == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    Key downloaded{};
    std::copy_n(key, downloaded.size(), downloaded.begin());
    m_keyMemory.store(type == 0 ? KeyType::A : KeyType::B, sector, downloaded);
    wipe(downloaded);
    return ZELQOR_OK;
}

// Modes 0 and 1 use the stored A or B key, modes 2 and 3 the A or B key at `key`; the sector is
// bounded by the card's own layout in admit.
std::int16_t Library::authenticateSector(std::uint8_t mode, std::uint8_t sector,
                                         const std::uint8_t* key)
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (mode > 3 || (mode >= 2 && key == nullptr)) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    return authenticateWith(Family::AnyLayout, mode, sector, key);
}

// The block is checked against the card's layout, then mapped to its sector by that same layout,
// so the authentication of authenticateSector runs on the sector holding the block.
std::int16_t Library::authenticateBlock(std::uint8_t mode, std::uint8_t block,
                                        const std::uint8_t* key)
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (mode > 3 || (mode >= 2 && key == nullptr)) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    if (const std::int16_t status = admit(Family::AnyLayout, block, Unit::Block);
        status != ZELQOR_OK) {
        return status;
    }
    return authenticateWith(Family::AnyLayout, mode,
                            std::uint8_t(layoutFor(Family::AnyLayout).sectorOf(block)), key);
}

std::int16_t Library::readBlock(std::uint8_t block, std::uint8_t* data)
{
    return readIn(Family::AnyLayout, block, data);
}

std::int16_t Library::writeBlock(std::uint8_t block, const std::uint8_t* data)
{
    return writeIn(Family::AnyLayout, block, data);
}

std::int16_t Library::incrementBlock(std::uint8_t block, std::uint32_t value)
{
    return changeValue(Family::AnyLayout, block, value, true);
}

std::int16_t Library::decrementBlock(std::uint8_t block, std::uint32_t value)
{
    return changeValue(Family::AnyLayout, block, value, false);
}

} // namespace zelqor
