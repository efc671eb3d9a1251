/*
 * Plays a MIFARE Classic 1K in a reader's field by handing each Backend call to a
 * simcard::MifareClassicCard and turning its CardResult into the library's status codes.
 * Activation is built in layers: requestWithRetry wakes the card, cascade runs the anticollision
 * and select of each cascade level, and activate joins the two. request, anticollision and select
 * choose among these layers by how far the caller has already taken the card. The card keeps its
 * state between calls and may be shared with whoever built it, so the order of the calls here is
 * the order the card sees.
 */
#include "zelqor/sim/SimulatedReader.h"

#include "mifare/CrcA.h"
#include "mifare/ManufacturerBlock.h"
#include "reader/zelqor.h"
#include "simcard/MagicFrames.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace zelqor::sim {
namespace {

using simcard::CardResult;

// Silent means the card gave no answer, so the caller sees no card. A value outside the listed
// cases falls through to ZELQOR_ERR_IO.
std::int16_t statusOf(CardResult result)
{
    switch (result) {
    case CardResult::Ok:
        return ZELQOR_OK;
    case CardResult::Silent:
        return ZELQOR_ERR_NO_CARD;
    case CardResult::Refused:
        return ZELQOR_ERR_ACCESS_DENIED;
    case CardResult::AuthFailed:
        return ZELQOR_ERR_AUTH_FAILED;
    case CardResult::NotValueBlock:
        return ZELQOR_ERR_NOT_VALUE_BLOCK;
    case CardResult::Overflow:
        return ZELQOR_ERR_OVERFLOW;
    }
    return ZELQOR_ERR_IO;
}

// The simulated card answers its request and its last select as a genuine 1K does.
ActivatedCard activatedCardOf(const CardUid& uid)
{
    ActivatedCard identity;
    std::copy(uid.bytes().begin(), uid.bytes().end(), identity.uid.begin());
    identity.uidSize = std::uint8_t(uid.size());
    identity.hasAtqaSak = true;
    // ATQA is derived from both the card type and the UID size, SAK from the type alone.
    identity.atqa = mifare::atqaOf(mifare::kClassic1K, uid.size());
    identity.sak = mifare::sakOf(mifare::kClassic1K);
    return identity;
}

} // namespace

SimulatedReader::SimulatedReader(const CardMemory& memory, std::size_t uidSize)
    : m_card(std::make_shared<simcard::MifareClassicCard>(memory, uidSize))
{}

// card may be null; every connect then fails and prints problem.
SimulatedReader::SimulatedReader(std::shared_ptr<simcard::MifareClassicCard> card,
                                 std::string problem)
    : m_card(std::move(card)), m_problem(std::move(problem))
{}

std::int16_t SimulatedReader::connect(std::int32_t /*baud*/, Deadline /*deadline*/)
{
    if (!m_card) {
        std::fprintf(stderr, "zelqor: %s\n", m_problem.c_str());
        return ZELQOR_ERR_SETTINGS;
    }
    // Each successful connect starts the card over through resetField, whatever an earlier session
    // left it in.
    m_card->resetField();
    return ZELQOR_OK;
}

void SimulatedReader::disconnect()
{
    m_card->resetField();
}

std::int16_t SimulatedReader::request(RequestType type, ActivatedCard& found)
{
    return activate(type, found) ? ZELQOR_OK : ZELQOR_ERR_NO_CARD;
}

std::int16_t SimulatedReader::anticollision(ActivatedCard& found)
{
    // First the cascade runs on the card as it stands, as after a separate request. Only if that
    // fails is the card woken with REQA and the cascade run again. The last level stays
    // unselected, for select to finish.
    std::optional<CardUid> uid = cascade(false);
    if (!uid && requestWithRetry(RequestType::Reqa)) {
        uid = cascade(false);
    }
    if (!uid) {
        return ZELQOR_ERR_NO_CARD;
    }
    found = activatedCardOf(*uid);
    return ZELQOR_OK;
}

std::int16_t SimulatedReader::select(ActivatedCard& card)
{
    // After the anticollision the card waits for the select of its last cascade level; a card
    // that does not (active, or idle after a NAK) is woken first.
    const std::optional<CardUid> uid = CardUid::of(card.uidBytes());
    bool complete = false;
    // The UID found earlier is finished by selecting its last cascade level directly; for a 7-byte
    // UID with two levels, that is level 2. If the bytes form no UID or that select fails,
    // activate starts over with REQA and overwrites card with what the card reports.
    const bool selected =
        (uid && m_card->select(uid->cascadeLevels(), uid->cascadeLevel(uid->cascadeLevels()),
                               complete) == CardResult::Ok) ||
        activate(RequestType::Reqa, card);
    return selected ? ZELQOR_OK : ZELQOR_ERR_NO_CARD;
}

std::int16_t SimulatedReader::halt()
{
    return m_card->halt() == CardResult::Ok ? ZELQOR_OK : ZELQOR_ERR_NO_CARD;
}

std::int16_t SimulatedReader::beep()
{
    ++m_beepCount;
    return ZELQOR_OK;
}

std::int16_t SimulatedReader::setAuthenticationTimeout(std::uint16_t)
{
    return ZELQOR_OK;
}

std::int16_t SimulatedReader::transceiveRaw(const mifare::BitFrame& frame, mifare::BitFrame& answer)
{
    const simcard::MagicReply reply = simcard::magicExchange(*m_card, frame);
    if (reply.taken) {
        if (!reply.answer) {
            return ZELQOR_ERR_NO_CARD;
        }
        answer = *reply.answer;
        return ZELQOR_OK;
    }
    // A frame the magic exchange does not take gets no answer. Only an exact HLTA, built with the
    // same CRC_A a reader appends, halts the card; any other frame garbles it.
    const std::uint16_t crc = mifare::crcA(std::array<std::uint8_t, 2>{mifare::command::kHalt, 0});
    const mifare::BitFrame hlta{
        {mifare::command::kHalt, 0x00, std::uint8_t(crc & 0xFF), std::uint8_t(crc >> 8)}, 8};
    if (frame == hlta) {
        m_card->halt();
    } else {
        m_card->garbled();
    }
    return ZELQOR_ERR_NO_CARD;
}

std::int16_t SimulatedReader::authenticate(KeyType keyType, std::uint8_t sector, const Key& key,
                                           const ActivatedCard& /*card*/)
{
    // The card authenticates against the trailer block of the sector, from mifare::trailerOf. The
    // ActivatedCard is not used, since the field holds the one card.
    return statusOf(m_card->authenticate(keyType, std::uint8_t(mifare::trailerOf(sector)), key));
}
std::int16_t SimulatedReader::read(std::uint8_t address, Block& data)
{
    return statusOf(m_card->read(address, data));
}

std::int16_t SimulatedReader::write(std::uint8_t address, const Block& data)
{
    return statusOf(m_card->write(address, data));
}

std::int16_t SimulatedReader::increment(std::uint8_t address, std::uint32_t value)
{
    // The transfer into the same address runs only after the increment succeeds. Otherwise the
    // increment's own result, such as NotValueBlock or Overflow, is returned.
    const CardResult result = m_card->increment(address, value);
    return statusOf(result == CardResult::Ok ? m_card->transfer(address) : result);
}

std::int16_t SimulatedReader::decrement(std::uint8_t address, std::uint32_t value)
{
    const CardResult result = m_card->decrement(address, value);
    return statusOf(result == CardResult::Ok ? m_card->transfer(address) : result);
}

bool SimulatedReader::requestWithRetry(RequestType type)
{
    // A card left active by an earlier command drops to idle at the first request, which it did
    // not expect, and answers the second.
    return m_card->request(type) == CardResult::Ok || m_card->request(type) == CardResult::Ok;
}

std::optional<CardUid> SimulatedReader::cascade(bool selectLast)
{
    std::array<std::uint8_t, mifare::kLongestUidSize> bytes{};
    std::size_t size = 0;
    // For a 7-byte UID, level 1 gives the cascade tag and three UID bytes; the three are kept
    // (size 3) and the level is selected. Level 2 gives the last four (size 7). A 4-byte UID ends
    // at level 1 with size 4.
    for (std::size_t level = 1;; ++level) {
        Uid part{};
        if (m_card->anticollision(level, part) != CardResult::Ok) {
            return std::nullopt;
        }
        // The cascade tag says that another level follows.
        const bool last = part[0] != mifare::kCascadeTag || level == 2;
        const bool tagged = !last;
        std::copy(part.begin() + (tagged ? 1 : 0), part.end(), bytes.begin() + long(size));
        size += tagged ? 3 : 4;
        if (last && !selectLast) {
            break;
        }
        bool complete = false;
        if (m_card->select(level, part, complete) != CardResult::Ok) {
            return std::nullopt;
        }
        // A select the card reports as complete ends the cascade.
        if (complete) {
            break;
        }
    }
    return CardUid::of(std::span(bytes).first(size));
}

bool SimulatedReader::activate(RequestType type, ActivatedCard& found)
{
    // found is replaced only when every step succeeds; on failure it keeps what it held.
    if (!requestWithRetry(type)) {
        return false;
    }
    const std::optional<CardUid> uid = cascade(true);
    if (!uid) {
        return false;
    }
    found = activatedCardOf(*uid);
    return true;
}

} // namespace zelqor::sim
