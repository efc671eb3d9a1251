// One exchange of our own with a PN532 on a serial line, before libnfc opens it. libnfc's
// opening is a call that nothing cuts short, a dozen exchanges long with the ones after it: how
// long the chip takes to answer ours tells, with a time-out of our own, whether connecting can
// end within rc_init's deadline.
#pragma once

#include "zelqor/Deadline.h"

#include <optional>
#include <string>

namespace zelqor::nfc {

struct Pn532Answer
{
    // The line took the speed and the frame: false leaves the line to libnfc as it is.
    bool asked = false;
    // The chip acknowledged the frame.
    bool acknowledged = false;
    // From the first byte sent to the last of the chip's answer.
    std::optional<Clock::duration> took;
};

// Wakes the chip on `path` at `baud` as libnfc's opening does first (the wake-up bytes of its
// serial unit, then SAMConfiguration in normal mode, which a chip in its low-battery mode must
// get first) and waits for its whole answer until `until`. The line's settings are put back
// after.
Pn532Answer probePn532(const std::string& path, unsigned baud, Deadline until);

} // namespace zelqor::nfc
