// The state behind the C interface: which backend is connected, the key memory, and the card's
// session. A backend lives from rc_init to rc_exit; the simulator's card, which survives them,
// is kept by its row of the table (zelqor/sim/SimulatorRow.h).
#pragma once

#include "Backends.h"
#include "CardSession.h"
#include "Environment.h"
#include "KeyMemory.h"
#include "reader/zelqor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelqor {

// One method per exported call, with the same statuses. Not thread-safe: the C layer serialises.
class Library
{
public:
    // The backends built in, the simulator's settings read from `environment`.
    explicit Library(Environment environment = processEnvironment());
    Library(Environment environment, BackendTable backends);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    static std::int16_t version(char* text);

    std::int16_t init(std::uint16_t port, std::int32_t baud);
    void exit();
    std::int16_t card(std::uint8_t mode, std::uint32_t* serial);
    std::int16_t anticollision(std::uint32_t* serial);
    std::int16_t select();
    std::int16_t halt();
    std::int16_t beep();
    std::int16_t authentication(std::uint8_t mode, std::uint8_t sector);
    std::int16_t loadKey(std::uint8_t mode, std::uint8_t sector, const std::uint8_t* key);
    std::int16_t downloadKey(std::uint8_t type, std::uint8_t sector, const std::uint8_t* key);
    std::int16_t read(std::uint8_t address, std::uint8_t* data);
    std::int16_t write(std::uint8_t address, const std::uint8_t* data);
    std::int16_t increment(std::uint8_t address, std::uint32_t value);
    std::int16_t decrement(std::uint8_t address, std::uint32_t value);
    std::int16_t cardInfo(zelqor_card_info* info) const;
    std::int16_t authenticationTimeout(std::uint16_t ms);
    std::int16_t listReaders(zelqor_reader* readers, std::uint16_t capacity,
                             std::uint16_t* count) const;
    // Magic cards (MagicCalls.cpp): the backdoor of gen1 cards and RATS, on raw frames.
    std::int16_t backdoorOpen(std::uint8_t* kind);
    std::int16_t backdoorRead(std::uint8_t address, std::uint8_t* data);
    std::int16_t backdoorWrite(std::uint8_t address, const std::uint8_t* data);
    std::int16_t backdoorWipe();
    std::int16_t backdoorSeal();
    std::int16_t rats(std::uint8_t* ats, std::uint8_t capacity, std::uint8_t* length);
    // What every backend's listing finds by `deadline`, in the table's order.
    std::vector<FoundReader> foundReaders(Deadline deadline) const;

private:
    // The first usable reader found, for an unset ZELQOR_COM1, with time left before
    // `deadline` to connect it; else the one line on stderr and the status to return.
    std::optional<PortTarget> firstUsableReader(std::uint16_t port, Deadline deadline,
                                                std::int16_t& status) const;
    std::int16_t authenticate(KeyType keyType, std::uint8_t sector, const Key& key);
    std::int16_t verifiedWrite(std::uint8_t address, const Block& data);
    std::int16_t verifiedValueChange(std::uint8_t address, std::int64_t delta,
                                     std::int16_t (CardSession::*operation)(std::uint8_t,
                                                                            std::uint32_t),
                                     std::uint32_t operand);
    // Why a card refused a value operation on a block that held `before`.
    static std::int16_t refusalOfValueChange(std::uint8_t address, const Block& before,
                                             std::int64_t delta);
    // Reads a block just written; a refusal becomes ZELQOR_ERR_NOT_VERIFIED.
    std::int16_t readBack(std::uint8_t address, Block& stored);
    bool connected() const { return m_session.backend() != nullptr; }
    // The card found last, selected and not authenticated, for a raw sequence; the session
    // then leaves it to be selected again.
    std::int16_t cardForRawFrames();
    void wakeAfterRawFrames();

    Environment m_environment;
    BackendTable m_backends;
    KeyMemory m_keyMemory;
    std::unique_ptr<Backend> m_backend;
    CardSession m_session;
};

} // namespace zelqor
