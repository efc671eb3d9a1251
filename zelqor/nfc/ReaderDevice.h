// The device node a reader sits on, checked by us before libnfc opens it: libnfc reports every
// failure to open alike, opens whatever it is given for writing, and we want to tell the
// operator which failure it was.
#pragma once

#include "zelqor/nfc/Connstring.h"

#include <string>

namespace zelqor::nfc {

// Terminals that are never a reader's line, by device number, so no other name for them
// (a symlink, a node made elsewhere) gets past: the virtual consoles /dev/tty0../dev/tty63
// (major 4, minors 0-63), /dev/tty and /dev/console (major 5, minors 0 and 1), and the
// program's own controlling terminal.
inline constexpr unsigned kVirtualConsoleMajor = 4;
inline constexpr unsigned kLastVirtualConsoleMinor = 63;
inline constexpr unsigned kTerminalAliasMajor = 5;
inline constexpr unsigned kCurrentTerminalMinor = 0;
inline constexpr unsigned kConsoleMinor = 1;

// Holds the device for as long as the connection lasts, so a second program gets "busy".
class ReaderDevice
{
public:
    ReaderDevice() = default;
    ~ReaderDevice();
    ReaderDevice(const ReaderDevice&) = delete;
    ReaderDevice& operator=(const ReaderDevice&) = delete;

    // Empty on success, else why the device cannot be a reader's (one short phrase). Opens
    // nothing before the device number says it is of `bus`'s class, and then read-only.
    std::string claim(const std::string& path, Bus bus);
    void release();

private:
    int m_descriptor = -1;
};

} // namespace zelqor::nfc
