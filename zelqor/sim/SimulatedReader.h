// The built-in reader: a field with one MIFARE Classic 1K card in it and a beeper.
#pragma once

#include "Backend.h"
#include "sim/MifareClassicCard.h"

namespace zelqor::sim {

class SimulatedReader final : public Backend
{
public:
    explicit SimulatedReader(const CardMemory& memory);

    std::int16_t connect(std::int32_t baud) override;
    void disconnect() override;

    std::int16_t request(RequestType type, CardIdentity& found) override;
    std::int16_t anticollision(CardIdentity& found) override;
    std::int16_t select(CardIdentity& card) override;
    std::int16_t halt() override;
    std::int16_t beep() override;

    std::int16_t authenticate(KeyType keyType, std::uint8_t sector, const Key& key,
                              const CardIdentity& card) override;

    std::int16_t read(std::uint8_t address, Block& data) override;
    std::int16_t write(std::uint8_t address, const Block& data) override;
    std::int16_t increment(std::uint8_t address, std::uint32_t value) override;
    std::int16_t decrement(std::uint8_t address, std::uint32_t value) override;

    std::uint32_t beepCount() const { return m_beepCount; }
    const MifareClassicCard& card() const { return m_card; }

private:
    bool requestWithRetry(RequestType type);
    // Request, anticollision and select.
    bool activate(RequestType type, CardIdentity& found);

    MifareClassicCard m_card;
    std::uint32_t m_beepCount = 0;
};

} // namespace zelqor::sim
