#include "sim/SimulatedReader.h"

#include "zelqor.h"

#include <algorithm>

namespace zelqor::sim {
namespace {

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

// The simulated card answers its request with ATQA 00 04 and its select with SAK 08.
CardIdentity identityOf(const Uid& uid)
{
    CardIdentity identity;
    std::copy(uid.begin(), uid.end(), identity.uid.begin());
    identity.uidSize = std::uint8_t(uid.size());
    identity.hasAtqaSak = true;
    identity.atqa = kAtqa;
    identity.sak = kSak;
    return identity;
}

} // namespace

SimulatedReader::SimulatedReader(const CardMemory& memory) : m_card(memory) {}

std::int16_t SimulatedReader::connect(std::int32_t /*baud*/)
{
    m_card.resetField();
    return ZELQOR_OK;
}

void SimulatedReader::disconnect()
{
    m_card.resetField();
}

std::int16_t SimulatedReader::request(RequestType type, CardIdentity& found)
{
    return activate(type, found) ? ZELQOR_OK : ZELQOR_ERR_NO_CARD;
}

std::int16_t SimulatedReader::anticollision(CardIdentity& found)
{
    Uid uid{};
    if (m_card.anticollision(uid) != CardResult::Ok) {
        if (!requestWithRetry(RequestType::Reqa) || m_card.anticollision(uid) != CardResult::Ok) {
            return ZELQOR_ERR_NO_CARD;
        }
    }
    found = identityOf(uid);
    return ZELQOR_OK;
}

std::int16_t SimulatedReader::select(CardIdentity& card)
{
    // A card that is not ready for the select (active, or idle after a NAK) is woken first.
    const Uid uid{card.uid[0], card.uid[1], card.uid[2], card.uid[3]};
    const bool selected = m_card.select(uid) == CardResult::Ok || activate(RequestType::Reqa, card);
    return selected ? ZELQOR_OK : ZELQOR_ERR_NO_CARD;
}

std::int16_t SimulatedReader::halt()
{
    return m_card.halt() == CardResult::Ok ? ZELQOR_OK : ZELQOR_ERR_NO_CARD;
}

std::int16_t SimulatedReader::beep()
{
    ++m_beepCount;
    return ZELQOR_OK;
}

std::int16_t SimulatedReader::authenticate(KeyType keyType, std::uint8_t sector, const Key& key,
                                           const CardIdentity& /*card*/)
{
    return statusOf(m_card.authenticate(keyType, std::uint8_t(trailerOf(sector)), key));
}
std::int16_t SimulatedReader::read(std::uint8_t address, Block& data)
{
    return statusOf(m_card.read(address, data));
}

std::int16_t SimulatedReader::write(std::uint8_t address, const Block& data)
{
    return statusOf(m_card.write(address, data));
}

std::int16_t SimulatedReader::increment(std::uint8_t address, std::uint32_t value)
{
    const CardResult result = m_card.increment(address, value);
    return statusOf(result == CardResult::Ok ? m_card.transfer(address) : result);
}

std::int16_t SimulatedReader::decrement(std::uint8_t address, std::uint32_t value)
{
    const CardResult result = m_card.decrement(address, value);
    return statusOf(result == CardResult::Ok ? m_card.transfer(address) : result);
}

bool SimulatedReader::requestWithRetry(RequestType type)
{
    // A card left active by an earlier command drops to idle at the first request, which it did
    // not expect, and answers the second.
    return m_card.request(type) == CardResult::Ok || m_card.request(type) == CardResult::Ok;
}

bool SimulatedReader::activate(RequestType type, CardIdentity& found)
{
    Uid uid{};
    if (!requestWithRetry(type) || m_card.anticollision(uid) != CardResult::Ok ||
        m_card.select(uid) != CardResult::Ok) {
        return false;
    }
    found = identityOf(uid);
    return true;
}

} // namespace zelqor::sim
