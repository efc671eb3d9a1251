// The table of backends: which one drives a port, chosen by the scheme its mapping names, as
// libnfc picks a driver by a connstring's prefix; and what each finds of its readers, in the
// order an unset ZELQOR_COM1 tries them.
#pragma once

#include "zelqor/Backend.h"
#include "zelqor/Environment.h"
#include "zelqor/Ports.h"
#include "zelqor/ReaderList.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelqor {

// Makes the backend for a port's target; connect() comes later, with the window's baud.
using BackendFactory = std::function<std::unique_ptr<Backend>(const PortTarget& target)>;

// The scheme a row serves for every scheme no other row names (libnfc knows its drivers itself).
inline constexpr const char* kAnyScheme = "*";

struct BackendRow
{
    std::string scheme;
    BackendFactory make;
    // What the backend finds of its readers, sending nothing; one row per backend has it.
    ReaderLister list = nullptr;
    // What the listing looks for, for the line of an unset ZELQOR_COM1 that finds nothing.
    std::string sought = {};
};

using BackendTable = std::vector<BackendRow>;

// The backends built in: the simulator, whose settings are read from `environment`, and each
// hardware backend the library is built with.
BackendTable builtInBackends(const Environment& environment);

// The row that serves `scheme`: its own, else the kAnyScheme row; nullptr for none.
const BackendRow* backendFor(const BackendTable& table, const std::string& scheme);

} // namespace zelqor
