// The state behind the C interface: which backend is connected, and the simulated reader, which
// lives as long as the library so its card and key memory survive rc_exit and rc_init.
#pragma once

#include "Backend.h"
#include "Environment.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zelqor {

namespace sim {
class SimulatedReader;
}

// One method per exported call, with the same statuses. Not thread-safe: the C layer serialises.
class Library
{
public:
    explicit Library(Environment environment = processEnvironment());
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

    Environment environment_;
    std::optional<std::string> settingsError_;
    std::unique_ptr<sim::SimulatedReader> simulator_;
    Backend* connected_ = nullptr;
};

} // namespace zelqor
