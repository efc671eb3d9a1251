#pragma once

// Access bytes 6 to 8 of a sector trailer hold each access bit twice, plain and inverted. A
// card blocks a sector for ever once the two copies disagree, so nothing inconsistent may be
// written to a trailer.

#include <cstdint>
#include <string_view>

namespace ostrel::card {

bool accessBytesConsistent(std::uint8_t byte6, std::uint8_t byte7, std::uint8_t byte8);

// A control string is a trailer typed as 32 hexadecimal digits (code page 936 bytes); its
// access bytes 6 to 8 are characters 12 to 17. True unless those six characters are
// hexadecimal digits that spell inconsistent access bytes: text that is not hexadecimal there
// is left to the conversion that comes later.
bool controlStringAccessBitsConsistent(std::string_view controlString);

} // namespace ostrel::card
