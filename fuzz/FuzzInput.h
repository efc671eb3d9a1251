// What every fuzzer here shares: a failed check aborts, so libFuzzer keeps the input, and the
// input is read as a stream of small decisions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Hands out the input's bytes in order; zeros once they run out.
class Input
{
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_position >= m_size; }
    std::uint8_t byte() { return m_position < m_size ? m_data[m_position++] : 0; }
    template <std::size_t N> std::array<std::uint8_t, N> bytes()
    {
        std::array<std::uint8_t, N> out{};
        for (auto& b : out)
            b = byte();
        return out;
    }
    // Least significant byte first.
    std::uint32_t word()
    {
        const auto b = bytes<4>();
        return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
               std::uint32_t(b[3]) << 24;
    }
    // Below `bound` most of the time, any byte now and then: addresses, sectors.
    std::uint8_t mostlyBelow(std::uint8_t bound)
    {
        const std::uint8_t b = byte();
        return b < 0xE0 ? std::uint8_t(b % bound) : b;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

} // namespace fuzz
