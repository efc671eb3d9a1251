// The calls for magic cards (zelqor.h's last group): the gen1 backdoor and RATS, on the raw
// frames of Backdoor.h, with the card session told that raw frames took the card.
#include "zelqor/Backdoor.h"
#include "zelqor/Library.h"
#include "zelqor/Wipe.h"

#include <algorithm>

namespace zelqor {

// Fails with NO_CARD when the session holds none; otherwise the select's own status is returned.
std::int16_t Library::cardForRawFrames()
{
    if (m_session.card() == nullptr) {
        return ZELQOR_ERR_NO_CARD;
    }
    // Selected again by its UID: active, and no Crypto1 left from an authentication.
    return m_session.select();
}

// If the wake-up fails, leftByRawFrames is called so the session stops counting on the card as it
// was.
void Library::wakeAfterRawFrames()
{
    // A card the raw frames left in a state of their own (a backdoor, ISO 14443-4 after an
    // ATS) answers no REQA: woken as rc_card(1) wakes a halted card.
    std::uint32_t serial = 0;
    if (m_session.request(RequestType::Wupa, serial) != ZELQOR_OK) {
        m_session.leftByRawFrames();
    }
}

// Opens the gen1 backdoor from a freshly selected card. A failed sequence is reported to the
// session as raw frames having taken the card. When no backdoor answers, the card is woken with
// WUPA and kind is NONE with OK. Otherwise the session records the open backdoor, which
// backdoorRead, backdoorWrite and backdoorSeal require.
std::int16_t Library::backdoorOpen(std::uint8_t* kind)
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (kind == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    if (const std::int16_t status = cardForRawFrames(); status != ZELQOR_OK) {
        return status;
    }
    backdoor::Wakeup found = backdoor::Wakeup::None;
    const std::int16_t status = backdoor::open(*m_session.backend(), found);
    if (status != ZELQOR_OK) {
        m_session.leftByRawFrames();
        return status;
    }
    if (found == backdoor::Wakeup::None) {
        // The HALT of the sequence halted it: woken as rc_card(1) would.
        std::uint32_t serial = 0;
        const std::int16_t woken = m_session.request(RequestType::Wupa, serial);
        // A failed wake-up is returned in place of OK, and kind is left unwritten.
        if (woken != ZELQOR_OK) {
            return woken;
        }
        *kind = ZELQOR_BACKDOOR_NONE;
        return ZELQOR_OK;
    }
    m_session.openBackdoor();
    *kind = found == backdoor::Wakeup::Gen1a ? ZELQOR_BACKDOOR_GEN1A : ZELQOR_BACKDOOR_GEN1B;
    return ZELQOR_OK;
}

std::int16_t Library::backdoorRead(std::uint8_t address, std::uint8_t* data)
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (data == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    // Without a backdoor opened by backdoorOpen there is nothing to read through, reported as
    // NO_CARD.
    if (!m_session.backdoorOpen()) {
        return ZELQOR_ERR_NO_CARD;
    }
    Block block{};
    const std::int16_t status = backdoor::read(*m_session.backend(), address, block);
    if (status == ZELQOR_OK) {
        std::copy(block.begin(), block.end(), data);
    } else if (status != ZELQOR_ERR_ACCESS_DENIED) {
        m_session.leftByRawFrames();
    }
    wipe(block);
    return status;
}

std::int16_t Library::backdoorWrite(std::uint8_t address, const std::uint8_t* data)
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (data == nullptr) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    if (!m_session.backdoorOpen()) {
        return ZELQOR_ERR_NO_CARD;
    }
    Block block{};
    std::copy_n(data, block.size(), block.begin());
    Backend& backend = *m_session.backend();
    // Worked case: a write that succeeds but reads back different bytes is NOT_VERIFIED, and so is
    // one whose read-back is refused, since the write cannot be confirmed.
    std::int16_t status = backdoor::write(backend, address, block);
    Block stored{};
    if (status == ZELQOR_OK) {
        status = backdoor::read(backend, address, stored);
        if (status == ZELQOR_OK && stored != block) {
            status = ZELQOR_ERR_NOT_VERIFIED;
        } else if (status == ZELQOR_ERR_ACCESS_DENIED) {
            status = ZELQOR_ERR_NOT_VERIFIED;
        }
    }
    // A mismatch or refusal keeps the backdoor open for another try; any other failure gives it
    // up.
    if (status != ZELQOR_OK && status != ZELQOR_ERR_NOT_VERIFIED &&
        status != ZELQOR_ERR_ACCESS_DENIED) {
        m_session.leftByRawFrames();
    }
    wipe(block);
    wipe(stored);
    return status;
}

// Needs a selected card rather than an open backdoor; the card is woken after the sequence
// whatever its status.
std::int16_t Library::backdoorWipe()
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (const std::int16_t status = cardForRawFrames(); status != ZELQOR_OK) {
        return status;
    }
    const std::int16_t status = backdoor::wipe(*m_session.backend());
    wakeAfterRawFrames();
    return status;
}

std::int16_t Library::backdoorSeal()
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    // Unlike backdoorWipe, sealing requires a backdoor opened first.
    if (!m_session.backdoorOpen()) {
        return ZELQOR_ERR_NO_CARD;
    }
    const std::int16_t status = backdoor::seal(*m_session.backend());
    wakeAfterRawFrames();
    return status;
}

std::int16_t Library::rats(std::uint8_t* ats, std::uint8_t capacity, std::uint8_t* length)
{
    if (!connected()) {
        return ZELQOR_ERR_NOT_CONNECTED;
    }
    if (length == nullptr || (ats == nullptr && capacity > 0)) {
        return ZELQOR_ERR_BAD_ARGUMENT;
    }
    if (const std::int16_t status = cardForRawFrames(); status != ZELQOR_OK) {
        return status;
    }
    std::vector<std::uint8_t> answer;
    std::int16_t status = backdoor::rats(*m_session.backend(), answer);
    // The card is woken before the answer is judged, so a failed RATS also leaves the session
    // handled.
    wakeAfterRawFrames();
    // An ATS longer than capacity becomes IO and nothing is copied; length is written only on
    // success, so with capacity 0 only an empty ATS succeeds.
    if (status == ZELQOR_OK && answer.size() > capacity) {
        status = ZELQOR_ERR_IO;
    }
    if (status == ZELQOR_OK) {
        std::copy(answer.begin(), answer.end(), ats);
        *length = std::uint8_t(answer.size());
    }
    return status;
}

} // namespace zelqor
