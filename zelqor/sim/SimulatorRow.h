// The simulator's row of the backend table. The row keeps the card: read from the settings at
// the first rc_init on the simulator, it stays in the field through rc_exit and the next
// rc_init, as a card left on a reader does, for as long as the library lives.
#pragma once

#include "zelqor/Backends.h"
#include "zelqor/Environment.h"

namespace zelqor::sim {

// Settings that describe no card fail every rc_init on the simulator with their one line.
BackendRow simulatorRow(Environment environment);

} // namespace zelqor::sim
