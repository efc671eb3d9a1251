// The options given before the subcommand, which every command reads.
#pragma once

#include <string>

namespace cli {

struct SharedOptions
{
    std::string reader; // set as ZELQOR_COM1 before the command runs; empty keeps the mapping
    bool json = false;  // JSON on stdout, for scripts
    bool each = false;  // the card commands: every next card until interrupted
};

} // namespace cli
