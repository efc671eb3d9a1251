#include "zelqor/nfc/Connstring.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace zelqor::nfc {
namespace {

struct PathDriver
{
    const char* name;
    Bus bus;
    bool takesSpeed;
};

// libnfc's drivers whose connstring names a device node.
constexpr std::array kPathDrivers{
    PathDriver{kPn532UartDriver, Bus::Serial, true}, PathDriver{"arygon", Bus::Serial, true},
    PathDriver{"acr122s", Bus::Serial, true},        PathDriver{"pn532_spi", Bus::Spi, true},
    PathDriver{"pn532_i2c", Bus::I2c, false},
};

bool allDigits(const std::string& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

std::string connstringOf(const PortTarget& target, std::int32_t baud)
{
    const std::string connstring = target.scheme == kSerialScheme
                                       ? std::string(kPn532UartDriver) + ":" + target.address
                                       : target.address;
    const std::optional<NamedDevice> device = namedDeviceOf(connstring);
    if (!device || device->driver != kPn532UartDriver || !device->speed.empty()) {
        return connstring;
    }
    return connstring + ":" + std::to_string(baud);
}

std::optional<NamedDevice> namedDeviceOf(const std::string& connstring)
{
    const std::size_t colon = connstring.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    const std::string driver = connstring.substr(0, colon);
    const auto* row = std::find_if(kPathDrivers.begin(), kPathDrivers.end(),
                                   [&](const PathDriver& known) { return driver == known.name; });
    if (row == kPathDrivers.end()) {
        return std::nullopt;
    }
    NamedDevice device{driver, connstring.substr(colon + 1), {}, row->bus};
    const std::size_t last = device.path.rfind(':');
    if (row->takesSpeed && last != std::string::npos && allDigits(device.path.substr(last + 1))) {
        device.speed = device.path.substr(last + 1);
        device.path.resize(last);
    }
    return device;
}

std::string NamedDevice::connstringFor(const std::string& devicePath) const
{
    return driver + ":" + devicePath + (speed.empty() ? "" : ":" + speed);
}

} // namespace zelqor::nfc
