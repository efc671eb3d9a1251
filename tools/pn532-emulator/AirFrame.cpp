#include "AirFrame.h"

#include "mifare/CrcA.h"

#include <bit>

namespace pn532 {
namespace {

bool bitAt(std::span<const std::uint8_t> stream, std::size_t index)
{
    return (stream[index / 8] >> (index % 8)) & 1;
}

void putBit(Bytes& stream, std::size_t index, bool value)
{
    if (index / 8 >= stream.size()) {
        stream.push_back(0);
    }
    if (value) {
        stream[index / 8] = std::uint8_t(stream[index / 8] | 1 << (index % 8));
    }
}

bool oddParityBit(std::uint8_t byte)
{
    return std::popcount(byte) % 2 == 0;
}

} // namespace

std::array<std::uint8_t, 2> crcA(std::span<const std::uint8_t> bytes)
{
    const std::uint16_t crc = mifare::crcA(bytes);
    return {std::uint8_t(crc & 0xFF), std::uint8_t(crc >> 8)};
}

void appendCrcA(Bytes& bytes)
{
    const auto crc = crcA(bytes);
    bytes.insert(bytes.end(), crc.begin(), crc.end());
}

bool stripCrcA(Bytes& bytes)
{
    if (bytes.size() < 3) {
        return false;
    }
    const auto crc = crcA(std::span(bytes).first(bytes.size() - 2));
    if (crc[0] != bytes[bytes.size() - 2] || crc[1] != bytes.back()) {
        return false;
    }
    bytes.resize(bytes.size() - 2);
    return true;
}

std::optional<AirFrame> unpackParity(std::span<const std::uint8_t> stream, std::size_t bitCount)
{
    if (bitCount > stream.size() * 8) {
        return std::nullopt;
    }
    if (bitCount < 9) {
        if (bitCount == 0) {
            return AirFrame{{}, 8};
        }
        return AirFrame{{stream[0]}, unsigned(bitCount)};
    }
    if (bitCount % 9 != 0) {
        return std::nullopt;
    }
    AirFrame frame;
    for (std::size_t start = 0; start < bitCount; start += 9) {
        std::uint8_t byte = 0;
        for (std::size_t bit = 0; bit < 8; ++bit) {
            byte = std::uint8_t(byte | bitAt(stream, start + bit) << bit);
        }
        if (bitAt(stream, start + 8) != oddParityBit(byte)) {
            return std::nullopt;
        }
        frame.bytes.push_back(byte);
    }
    return frame;
}

AirFrame packParity(const AirFrame& frame)
{
    if (frame.bitCount() < 9) {
        return frame;
    }
    Bytes stream;
    std::size_t index = 0;
    for (const std::uint8_t byte : frame.bytes) {
        for (std::size_t bit = 0; bit < 8; ++bit) {
            putBit(stream, index++, (byte >> bit) & 1);
        }
        putBit(stream, index++, oddParityBit(byte));
    }
    const unsigned lastBits = index % 8 == 0 ? 8 : unsigned(index % 8);
    return {stream, lastBits};
}

} // namespace pn532
