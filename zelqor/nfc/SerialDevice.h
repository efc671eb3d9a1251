// The serial line a PN532 sits on, checked by us before libnfc opens it: libnfc reports every
// failure to open alike, and we want to tell the operator which one it was.
#pragma once

#include <optional>
#include <string>

namespace zelqor::nfc {

// Holds the line for as long as the connection lasts, so a second program gets "busy".
class SerialDevice
{
public:
    SerialDevice() = default;
    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Empty on success, else why the device cannot be a reader's line (one short phrase).
    std::string claim(const std::string& path);
    void release();

private:
    int m_descriptor = -1;
};

} // namespace zelqor::nfc
