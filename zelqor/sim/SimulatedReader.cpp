#include "sim/SimulatedReader.h"

#include "zelqor.h"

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

} // namespace

SimulatedReader::SimulatedReader(const CardMemory& memory) : card_(memory) {}

std::int16_t SimulatedReader::connect(std::int32_t /*baud*/)
{
    card_.resetField();
    found_.reset();
    return ZELQOR_OK;
}

void SimulatedReader::disconnect()
{
    card_.resetField();
    found_.reset();
}

std::int16_t SimulatedReader::findCard(RequestType type, std::uint32_t& serial)
{
    if (!activate(type)) {
        return ZELQOR_ERR_NO_CARD;
    }
    serial = serialOf(*found_);
    return ZELQOR_OK;
}

std::int16_t SimulatedReader::anticollision(std::uint32_t& serial)
{
    Uid uid{};
    if (card_.anticollision(uid) != CardResult::Ok) {
        if (!requestWithRetry(RequestType::Reqa) || card_.anticollision(uid) != CardResult::Ok) {
            return ZELQOR_ERR_NO_CARD;
        }
    }
    found_ = uid;
    serial = serialOf(uid);
    return ZELQOR_OK;
}

std::int16_t SimulatedReader::select()
{
    if (!found_) {
        return ZELQOR_ERR_NO_CARD;
    }
    // A card that is not ready for the select (active, or idle after a NAK) is woken first.
    const bool selected = card_.select(*found_) == CardResult::Ok || activate(RequestType::Reqa);
    return selected ? ZELQOR_OK : ZELQOR_ERR_NO_CARD;
}

std::int16_t SimulatedReader::halt()
{
    return card_.halt() == CardResult::Ok ? ZELQOR_OK : ZELQOR_ERR_NO_CARD;
}

std::int16_t SimulatedReader::beep()
{
    ++beepCount_;
    return ZELQOR_OK;
}

std::int16_t SimulatedReader::authenticate(KeyType keyType, std::uint8_t sector, const Key& key)
{
    return statusOf(card_.authenticate(keyType, std::uint8_t(trailerOf(sector)), key));
}

std::int16_t SimulatedReader::read(std::uint8_t address, Block& data)
{
    return statusOf(card_.read(address, data));
}

std::int16_t SimulatedReader::write(std::uint8_t address, const Block& data)
{
    return statusOf(card_.write(address, data));
}

std::int16_t SimulatedReader::increment(std::uint8_t address, std::uint32_t value)
{
    const CardResult result = card_.increment(address, value);
    return statusOf(result == CardResult::Ok ? card_.transfer(address) : result);
}

std::int16_t SimulatedReader::decrement(std::uint8_t address, std::uint32_t value)
{
    const CardResult result = card_.decrement(address, value);
    return statusOf(result == CardResult::Ok ? card_.transfer(address) : result);
}

bool SimulatedReader::requestWithRetry(RequestType type)
{
    // A card left active by an earlier command drops to idle at the first request, which it did
    // not expect, and answers the second.
    return card_.request(type) == CardResult::Ok || card_.request(type) == CardResult::Ok;
}

bool SimulatedReader::activate(RequestType type)
{
    Uid uid{};
    if (!requestWithRetry(type) || card_.anticollision(uid) != CardResult::Ok ||
        card_.select(uid) != CardResult::Ok) {
        return false;
    }
    found_ = uid;
    return true;
}

} // namespace zelqor::sim
