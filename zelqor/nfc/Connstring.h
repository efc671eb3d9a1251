// libnfc's names for what stands behind a port: a serial line is a PN532 on it
// ("pn532_uart:<path>"), any other scheme is a libnfc driver and the mapping its connstring.
#pragma once

#include "Ports.h"

#include <cstdint>
#include <string>

namespace zelqor::nfc {

inline constexpr const char* kPn532UartDriver = "pn532_uart";

// A pn532_uart connstring that names no speed gets `baud`, so the window's baud list means
// what it says; one that names a speed keeps it.
std::string connstringOf(const PortTarget& target, std::int32_t baud);

// The device path of a pn532_uart connstring, or empty for any other driver.
std::string serialDeviceOf(const std::string& connstring);

// The speed a pn532_uart connstring runs at.
std::string speedOf(const std::string& connstring);

} // namespace zelqor::nfc
