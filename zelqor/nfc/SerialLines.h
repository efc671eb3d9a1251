// The serial lines a PN532 may sit on: listed, never opened, since a line nobody named may be a
// modem or a console.
#pragma once

#include "zelqor/ReaderList.h"

#include <vector>

namespace zelqor::nfc {

// /dev/ttyUSB*, /dev/ttyACM* and what /dev/serial/by-id/ names, each device once, by its
// stable by-id name where it has one. Never probed; a line the user may not open says so.
std::vector<FoundReader> serialLines(const DeviceRoots& roots);

} // namespace zelqor::nfc
