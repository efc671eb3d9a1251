// A frame on the air as a raw path sends it: whole bytes, and how many bits of the last are
// used, with the CRC_A in the bytes where the command has one. The gen1 backdoor's wakeup is one
// byte of 7 bits; a card's ACK or NAK is 4 bits.
#pragma once

#include <cstdint>
#include <vector>

namespace mifare {

struct BitFrame
{
    std::vector<std::uint8_t> bytes;
    // Bits used in the last byte, 1..8.
    unsigned lastBits = 8;

    std::size_t bitCount() const { return bytes.empty() ? 0 : (bytes.size() - 1) * 8 + lastBits; }
    friend bool operator==(const BitFrame&, const BitFrame&) = default;
};

} // namespace mifare
