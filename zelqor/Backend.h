// One reader and the card in its field, as the C interface sees them. The library checks the
// connection and every argument before it calls a backend, so a backend sees valid ones only.
// Key memory, write verification and re-selection after a refusal live in the library, above
// every backend.
#pragma once

#include "MifareTypes.h"

#include <cstdint>

namespace zelqor {

// Every call returns a status of zelqor.h.
class Backend
{
public:
    virtual ~Backend() = default;

    // Switches the field on; every card in it starts idle.
    virtual std::int16_t connect(std::int32_t baud) = 0;
    virtual void disconnect() = 0;

    virtual std::int16_t findCard(RequestType type, std::uint32_t& serial) = 0;
    virtual std::int16_t anticollision(std::uint32_t& serial) = 0;
    // Selects the card found last again by its UID, waking it from idle if need be.
    virtual std::int16_t select() = 0;
    // Brings the card back after it refused a command. A backend that has already selected it
    // again, to learn why it refused, need not do so twice.
    virtual std::int16_t reselect() { return select(); }
    virtual std::int16_t halt() = 0;
    virtual std::int16_t beep() = 0;

    virtual std::int16_t authenticate(KeyType keyType, std::uint8_t sector, const Key& key) = 0;

    virtual std::int16_t read(std::uint8_t address, Block& data) = 0;
    virtual std::int16_t write(std::uint8_t address, const Block& data) = 0;
    // Both end with the transfer to the same block.
    virtual std::int16_t increment(std::uint8_t address, std::uint32_t value) = 0;
    virtual std::int16_t decrement(std::uint8_t address, std::uint32_t value) = 0;
};

} // namespace zelqor
