// The built-in reader: a field with one MIFARE Classic 1K card of simcard/ in it (a 4- or
// 7-byte UID) and a beeper.
#pragma once

#include "simcard/MifareClassicCard.h"
#include "zelqor/Backend.h"

#include <memory>
#include <optional>
#include <string>

namespace zelqor::sim {

class SimulatedReader final : public Backend
{
public:
    // A card of its own, whose UID is the first `uidSize` bytes (4 or 7) of the memory's block 0.
    explicit SimulatedReader(const CardMemory& memory, std::size_t uidSize = mifare::kUidSize);
    // A card that outlives the reader, as the simulator's row keeps it. Without one, connect()
    // fails with ZELQOR_ERR_SETTINGS and `problem` on stderr: the settings describe no card.
    explicit SimulatedReader(std::shared_ptr<simcard::MifareClassicCard> card,
                             std::string problem = {});

    std::int16_t connect(std::int32_t baud, Deadline deadline) override;
    void disconnect() override;

    std::int16_t request(RequestType type, ActivatedCard& found) override;
    std::int16_t anticollision(ActivatedCard& found) override;
    std::int16_t select(ActivatedCard& card) override;
    std::int16_t halt() override;
    std::int16_t beep() override;

    std::int16_t authenticate(KeyType keyType, std::uint8_t sector, const Key& key,
                              const ActivatedCard& card) override;

    std::int16_t read(std::uint8_t address, Block& data) override;
    std::int16_t write(std::uint8_t address, const Block& data) override;
    std::int16_t increment(std::uint8_t address, std::uint32_t value) override;
    std::int16_t decrement(std::uint8_t address, std::uint32_t value) override;
    // The simulated card answers at once: accepted, nothing changes.
    std::int16_t setAuthenticationTimeout(std::uint16_t ms) override;
    // Raw frames go to the card as they are: its magic commands and RATS (simcard's
    // MagicFrames.h), and the HLTA that comes before the backdoor's wakeup; the card ignores
    // any other.
    std::int16_t transceiveRaw(const mifare::BitFrame& frame, mifare::BitFrame& answer) override;

    std::uint32_t beepCount() const { return m_beepCount; }
    const simcard::MifareClassicCard& card() const { return *m_card; }

private:
    bool requestWithRetry(RequestType type);
    // Request, anticollision and select, each cascade level in turn.
    bool activate(RequestType type, ActivatedCard& found);
    // The anticollision of each cascade level, with the selects that lead to the next; the
    // last level's select only if `selectLast`. The UID found, or nothing.
    std::optional<CardUid> cascade(bool selectLast);

    std::shared_ptr<simcard::MifareClassicCard> m_card;
    std::string m_problem;
    std::uint32_t m_beepCount = 0;
};

} // namespace zelqor::sim
