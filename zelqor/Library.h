// The state behind the C interface: which backend is connected, the key memory, and what the
// library knows of the card's session. The simulated reader lives as long as the library so
// its card survives rc_exit and rc_init; a device backend lives from rc_init to rc_exit.
#pragma once

#include "Backend.h"
#include "Environment.h"
#include "KeyMemory.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zelqor {

namespace sim {
class SimulatedReader;
}

// Makes the backend for a libnfc connstring; nullptr when no hardware backend is built in.
using DeviceFactory = std::function<std::unique_ptr<Backend>(const std::string& connstring)>;

DeviceFactory defaultDeviceFactory();

// One method per exported call, with the same statuses. Not thread-safe: the C layer serialises.
class Library
{
public:
    explicit Library(Environment environment = processEnvironment(),
                     DeviceFactory devices = defaultDeviceFactory());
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

private:
    // Reads the simulator's settings at the first call; prints their problem at every call.
    Backend* simulatedReader();
    std::int16_t authenticate(KeyType keyType, std::uint8_t sector, const Key& key);
    std::int16_t verifiedWrite(std::uint8_t address, const Block& data);
    std::int16_t verifiedValueChange(std::uint8_t address, std::int64_t delta,
                                     std::int16_t (Backend::*operation)(std::uint8_t,
                                                                        std::uint32_t),
                                     std::uint32_t operand);
    // Why a card refused a value operation on a block that held `before`.
    static std::int16_t refusalOfValueChange(std::uint8_t address, const Block& before,
                                             std::int64_t delta);
    // Reads a block just written; a refusal becomes ZELQOR_ERR_NOT_VERIFIED.
    std::int16_t readBack(std::uint8_t address, Block& stored);
    // Selects the card again if a refusal sent it to idle; a status other than OK ends the call.
    std::int16_t reselectIfDropped();
    // Notes what a card command's status tells of the session, and hands the status on.
    std::int16_t track(std::int16_t status);
    void forgetSession();

    Environment environment_;
    DeviceFactory devices_;
    KeyMemory keyMemory_;
    std::optional<std::string> settingsError_;
    std::unique_ptr<sim::SimulatedReader> simulator_;
    std::unique_ptr<Backend> device_;
    Backend* connected_ = nullptr;
    // The key that opened the current sector, to know what a trailer read-back can show.
    std::optional<KeyType> sessionKey_;
    bool cardDropped_ = false;
};

} // namespace zelqor
