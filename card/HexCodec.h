#pragma once

// Hexadecimal text for card bytes. Texts are code page 936 byte strings: lengths and positions
// count bytes, so a double-byte character counts as two characters.

#include "mifare/Types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel::card {

// The one result buffer of HexStringToBytes, shared by both windows. Each result is handed
// straight to one reader library call before the next conversion overwrites it.
extern std::uint8_t HexBuffer[mifare::kBlockSize];

// Zeroes HexBuffer so that no key or trailer outlives the library call it was converted for;
// explicit_bzero, which the compiler keeps although nothing reads the buffer next.
void ClearHexBuffer();

// Two upper-case digits per byte, first byte first; empty for a count of 0 or less.
std::string BytesToHexString(const std::uint8_t* bytes, int count);

// Converts up to 16 pairs of hexadecimal digits from the start of `text` into HexBuffer, which
// is zero-filled first: an odd last character and everything after the 32nd are ignored.
// Returns HexBuffer, or nullptr for the empty text (HexBuffer then stays as it was).
// Throws ConversionError at the first pair that is not two hexadecimal digits.
std::uint8_t* HexStringToBytes(std::string text);

// The integer conversion of a "0x"-prefixed text: one or more hexadecimal digits after the
// prefix, nothing trimmed, at most eight significant digits. Returns the 32-bit pattern.
// Throws ConversionError "'<text>' is not a valid integer value" otherwise.
std::uint32_t HexTextToInteger(std::string_view prefixedText);

} // namespace ostrel::card
