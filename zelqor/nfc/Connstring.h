// libnfc's names for what stands behind a port: a serial line is a PN532 on it
// ("pn532_uart:<path>"), any other scheme is a libnfc driver and the mapping its connstring.
#pragma once

#include "zelqor/Ports.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zelqor::nfc {

inline constexpr const char* kPn532UartDriver = "pn532_uart";

// A pn532_uart connstring that names no speed gets `baud`, so the window's baud list means
// what it says; one that names a speed keeps it.
std::string connstringOf(const PortTarget& target, std::int32_t baud);

// What kind of device a driver's path names, which decides how it is checked before use.
enum class Bus
{
    Serial,
    I2c,
    Spi
};

// A connstring of a driver that takes a device path (pn532_uart, arygon, acr122s, pn532_i2c,
// pn532_spi): "<driver>:<path>[:<speed>]". The path may hold colons, as every
// /dev/serial/by-path name does; a last part of digits only is the speed.
struct NamedDevice
{
    std::string driver;
    std::string path;
    std::string speed; // empty when the connstring names none
    Bus bus = Bus::Serial;

    // The connstring again, naming `devicePath` instead of the path.
    std::string connstringFor(const std::string& devicePath) const;
};

// nullopt for a driver that takes no device path (acr122_usb, pn53x_usb:001:004, ...).
std::optional<NamedDevice> namedDeviceOf(const std::string& connstring);

} // namespace zelqor::nfc
