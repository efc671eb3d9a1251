// The air time of each exchange with the card, in carrier cycles, against the frame lengths NXP
// draws for MIFARE Classic and against the sum of frames, delays and card times it is made of.
#include "tools/pn532-emulator/RadioTime.h"

#include <gtest/gtest.h>

#include <ostream>

namespace pn532::radio {
namespace {

constexpr mifare::Uid kUid{0x0A, 0x1B, 0x2C, 0x3D};

// Frames of n bytes as NXP's MF1S50yyX/V1 data sheet draws them, in µs rounded to 1 µs.
TEST(RadioTime, framesLastAsTheDataSheetDrawsThem)
{
    const auto microseconds = [](Cycles cycles) {
        return double(durationOf(cycles).count()) / 1000.0;
    };
    EXPECT_NEAR(microseconds(readerFrame(AirFrame{Bytes(4), 8})), 368, 0.5);   // command + CRC
    EXPECT_NEAR(microseconds(readerFrame(AirFrame{Bytes(6), 8})), 538, 0.5);   // operand + CRC
    EXPECT_NEAR(microseconds(readerFrame(AirFrame{Bytes(8), 8})), 708, 0.5);   // reader's token
    EXPECT_NEAR(microseconds(readerFrame(AirFrame{Bytes(18), 8})), 1558, 0.5); // write data
    EXPECT_NEAR(microseconds(cardFrame(AirFrame{Bytes(4), 8})), 359, 0.5);     // card's nonce
    EXPECT_NEAR(microseconds(cardFrame(AirFrame{Bytes(18), 8})), 1548, 0.5);   // read data
}

TEST(RadioTime, countsParityBitsAndKnowsTheLastBit)
{
    // REQA 26 ends with a 0, WUPA 52 with a 1: 7 bits, no parity.
    EXPECT_EQ(bitsOnAir(AirFrame{{0x26}, 7}), 7u);
    EXPECT_FALSE(lastBitIsOne(AirFrame{{0x26}, 7}));
    EXPECT_TRUE(lastBitIsOne(AirFrame{{0x52}, 7}));
    // 93 20: 18 bits; 20 has one bit set, so its odd parity bit is 0.
    EXPECT_EQ(bitsOnAir(AirFrame{{0x93, 0x20}, 8}), 18u);
    EXPECT_FALSE(lastBitIsOne(AirFrame{{0x93, 0x20}, 8}));
    EXPECT_TRUE(lastBitIsOne(AirFrame{{0x93, 0x00}, 8}));
    EXPECT_EQ(bitsOnAir(AirFrame{{0x0A}, 4}), 4u);
    EXPECT_EQ(bitsOnAir(AirFrame{}), 0u);
    EXPECT_EQ(durationOf(kBit).count(), 9440); // 128 / 13.56 MHz = 9439.5 ns
    EXPECT_EQ(durationOf(kCarrierHz).count(), 1'000'000'000);
}

constexpr Cycles reader(Cycles bits)
{
    return (1 + bits + 2) * kBit;
}
constexpr Cycles card(Cycles bits)
{
    return (1 + bits + 1) * kBit;
}
// The card's answer delay after a reader frame whose last bit is 1 or 0; it runs from the last
// data bit and so covers the reader's two end bits.
constexpr Cycles kAfterOne = 9 * 128 + 84 - 2 * kBit;
constexpr Cycles kAfterZero = 9 * 128 + 20 - 2 * kBit;
// From the card's last data bit to the reader's next frame.
constexpr Cycles kTurn = 1172 - kBit;

struct Timed
{
    const char* name;
    Cycles computed;
    Cycles expected;

    friend std::ostream& operator<<(std::ostream& out, const Timed& item)
    {
        return out << item.name;
    }
};

class CommandAirTime : public ::testing::TestWithParam<Timed>
{
};

TEST_P(CommandAirTime, isTheSumOfItsFramesAndDelays)
{
    EXPECT_EQ(GetParam().computed, GetParam().expected);
}

Bytes withCrc(Bytes bytes)
{
    const auto crc = crcA(bytes);
    bytes.push_back(crc[0]);
    bytes.push_back(crc[1]);
    return bytes;
}

Bytes authentication(std::uint8_t code, std::uint8_t block)
{
    Bytes command{code, block, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (const std::uint8_t byte : kUid) {
        command.push_back(byte);
    }
    return command;
}

// Plain frames end on their last byte's parity; ciphered ones are taken as ending on a 1.
const bool kReadZeroEndsOnOne = lastBitIsOne(AirFrame{withCrc({0x30, 0x00}), 8});
const bool kAuthEndsOnOne = lastBitIsOne(AirFrame{withCrc({0x60, 0x04}), 8});
const bool kSelectEndsOnOne =
    lastBitIsOne(AirFrame{withCrc({0x93, 0x70, 0x0A, 0x1B, 0x2C, 0x3D, 0x00}), 8});

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandAirTime,
    ::testing::Values(
        Timed{"activationWithAnticollision", activation(*mifare::CardUid::of(kUid), 0x08, true),
              reader(7) + kAfterZero + card(18) + kTurn + reader(18) + kAfterZero + card(45) +
                  kTurn + reader(81) + (kSelectEndsOnOne ? kAfterOne : kAfterZero) + card(27)},
        Timed{"activationByUid", activation(*mifare::CardUid::of(kUid), 0x08, false),
              reader(7) + kAfterZero + card(18) + kTurn + reader(81) +
                  (kSelectEndsOnOne ? kAfterOne : kAfterZero) + card(27)},
        Timed{"firstAuthentication", mifareCommand(authentication(0x60, 4), false, Reply::Done),
              reader(36) + (kAuthEndsOnOne ? kAfterOne : kAfterZero) + card(36) + kTurn +
                  reader(72) + kAfterOne + card(36)},
        Timed{"nestedAuthentication", mifareCommand(authentication(0x61, 8), true, Reply::Done),
              reader(36) + kAfterOne + card(36) + kTurn + reader(72) + kAfterOne + card(36)},
        Timed{"authenticationWithTheWrongKey",
              mifareCommand(authentication(0x60, 4), true, Reply::NoProof),
              reader(36) + kAfterOne + card(36) + kTurn + reader(72)},
        Timed{"plainRead", mifareCommand(Bytes{0x30, 0x00}, false, Reply::Done),
              reader(36) + (kReadZeroEndsOnOne ? kAfterOne : kAfterZero) + card(162)},
        Timed{"read", mifareCommand(Bytes{0x30, 0x04}, true, Reply::Done),
              reader(36) + kAfterOne + card(162)},
        Timed{"readRefused", mifareCommand(Bytes{0x30, 0x08}, true, Reply::Nak),
              reader(36) + kAfterOne + card(4)},
        Timed{"readOfAGoneCard", mifareCommand(Bytes{0x30, 0x04}, true, Reply::Silent), reader(36)},
        Timed{"write", mifareCommand(Bytes(18, 0xA0), true, Reply::Done),
              reader(36) + kAfterOne + card(4) + kTurn + reader(162) + kEepromWrite - 2 * kBit +
                  card(4)},
        Timed{"increment", mifareCommand(Bytes{0xC1, 0x05, 1, 0, 0, 0}, true, Reply::Done),
              reader(36) + kAfterOne + card(4) + kTurn + reader(54) + kValuePart2TimeOut},
        Timed{"restore", mifareCommand(Bytes{0xC2, 0x05}, true, Reply::Done),
              reader(36) + kAfterOne + card(4) + kTurn + reader(54) + kValuePart2TimeOut},
        Timed{"transfer", mifareCommand(Bytes{0xB0, 0x05}, true, Reply::Done),
              reader(36) + kEepromWrite - 2 * kBit + card(4)},
        Timed{"ultralightWriteNaked",
              mifareCommand(Bytes{0xA2, 0x05, 1, 2, 3, 4}, true, Reply::Nak),
              reader(72) + kAfterOne + card(4)}),
    [](const auto& info) { return info.param.name; });

// An exchange through InCommunicateThru: what the host gave, then the card's answer.
TEST(RadioTime, rawFramesAlternateWithTheirDelays)
{
    AirTime air;
    air.send(AirFrame{{0x26}, 7});
    air.receiveBytes(2);
    air.send(AirFrame{{0x93, 0x20}, 8});
    EXPECT_EQ(air.cycles(), reader(7) + kAfterZero + card(18) + kTurn + reader(18));
    air.listen(1000);
    EXPECT_EQ(air.cycles(), reader(7) + kAfterZero + card(18) + kTurn + reader(18) + 1000);
}

// A whole-card read: one activation, then per sector an authentication and four reads, about
// 160 ms on the air.
TEST(RadioTime, aWholeCardReadTakesAboutASixthOfASecond)
{
    Cycles total = activation(*mifare::CardUid::of(kUid), 0x08, true);
    for (std::uint8_t sector = 0; sector < 16; ++sector) {
        total +=
            mifareCommand(authentication(0x60, std::uint8_t(sector * 4)), sector > 0, Reply::Done);
        for (std::uint8_t block = 0; block < 4; ++block) {
            total +=
                mifareCommand(Bytes{0x30, std::uint8_t(sector * 4 + block)}, true, Reply::Done);
        }
    }
    const auto milliseconds = double(durationOf(total).count()) / 1e6;
    EXPECT_GT(milliseconds, 155);
    EXPECT_LT(milliseconds, 165);
}

} // namespace
} // namespace pn532::radio
