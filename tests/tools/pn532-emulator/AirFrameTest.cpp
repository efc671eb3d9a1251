// CRC_A and parity packing, against frames seen on the air and libnfc's packing.
#include "tools/pn532-emulator/AirFrame.h"

#include <gtest/gtest.h>

namespace pn532 {
namespace {

TEST(CrcA, matchesKnownFrames)
{
    const std::vector<std::pair<Bytes, std::array<std::uint8_t, 2>>> cases{
        {{0x50, 0x00}, {0x57, 0xCD}},                               // HLTA
        {{0xE0, 0x50}, {0xBC, 0xA5}},                               // RATS
        {{0x93, 0x70, 0x0A, 0x1B, 0x2C, 0x3D, 0x00}, {0xC2, 0x36}}, // select
        {{0x08}, {0xB6, 0xDD}}};                                    // SAK
    for (const auto& [bytes, crc] : cases) {
        EXPECT_EQ(crcA(bytes), crc) << int(bytes[0]);
    }
}

TEST(CrcA, stripAcceptsOnlyAMatchingCrc)
{
    Bytes good{0x50, 0x00, 0x57, 0xCD};
    EXPECT_TRUE(stripCrcA(good));
    EXPECT_EQ(good, (Bytes{0x50, 0x00}));
    Bytes bad{0x50, 0x00, 0x57, 0xCE};
    EXPECT_FALSE(stripCrcA(bad));
    EXPECT_EQ(bad.size(), 4u);
    Bytes tooShort{0x57, 0xCD};
    EXPECT_FALSE(stripCrcA(tooShort));
}

TEST(Parity, packsEachByteWithItsOddParityBitLeastSignificantFirst)
{
    // 01 has one bit set: parity 0; 00 has none: parity 1, the tenth bit of the stream.
    EXPECT_EQ(packParity({{0x01, 0x00}, 8}), (AirFrame{{0x01, 0x00, 0x02}, 2}));
    // A short frame carries no parity.
    EXPECT_EQ(packParity({{0x26}, 7}), (AirFrame{{0x26}, 7}));
}

TEST(Parity, unpackReversesPackAndRefusesAWrongParityBit)
{
    const AirFrame frame{{0x93, 0x70, 0x0A, 0x1B, 0x2C, 0x3D, 0x00, 0xC2, 0x36}, 8};
    const AirFrame packed = packParity(frame);
    EXPECT_EQ(packed.bitCount(), frame.bytes.size() * 9);
    EXPECT_EQ(unpackParity(packed.bytes, packed.bitCount()), frame);

    AirFrame spoiled = packed;
    spoiled.bytes[1] ^= 0x01; // the parity bit of the first byte
    EXPECT_FALSE(unpackParity(spoiled.bytes, spoiled.bitCount()));
    EXPECT_FALSE(unpackParity(packed.bytes, packed.bitCount() - 1));
}

} // namespace
} // namespace pn532
