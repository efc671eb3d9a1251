#include "mifare/CrcA.h"

namespace mifare {

std::uint16_t crcA(std::span<const std::uint8_t> bytes, std::uint16_t preset)
{
    std::uint16_t crc = preset;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0x8408) : std::uint16_t(crc >> 1);
        }
    }
    return crc;
}

} // namespace mifare
