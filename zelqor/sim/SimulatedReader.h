// The built-in reader: a field with one MIFARE Classic 1K card in it and a beeper.
#pragma once

#include "Backend.h"
#include "sim/MifareClassicCard.h"

#include <optional>

namespace zelqor::sim {

class SimulatedReader final : public Backend
{
public:
    explicit SimulatedReader(const CardMemory& memory);

    std::int16_t connect(std::int32_t baud) override;
    void disconnect() override;

    std::int16_t findCard(RequestType type, std::uint32_t& serial) override;
    std::int16_t anticollision(std::uint32_t& serial) override;
    std::int16_t select() override;
    std::int16_t halt() override;
    std::int16_t beep() override;

    std::int16_t authenticate(KeyType keyType, std::uint8_t sector, const Key& key) override;

    std::int16_t read(std::uint8_t address, Block& data) override;
    std::int16_t write(std::uint8_t address, const Block& data) override;
    std::int16_t increment(std::uint8_t address, std::uint32_t value) override;
    std::int16_t decrement(std::uint8_t address, std::uint32_t value) override;

    std::uint32_t beepCount() const { return beepCount_; }
    const MifareClassicCard& card() const { return card_; }

private:
    bool requestWithRetry(RequestType type);
    // Request, anticollision and select; remembers the card found.
    bool activate(RequestType type);

    MifareClassicCard card_;
    // The card the last rc_card or rc_anticoll found since the field came on.
    std::optional<Uid> found_;
    std::uint32_t beepCount_ = 0;
};

} // namespace zelqor::sim
