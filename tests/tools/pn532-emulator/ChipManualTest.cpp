// Commands a reader-mode host may send that the chip answers with a status or data of its own
// rather than its error frame, and the air time each exchange with the card reports.
#include "ChipFixture.h"
#include "tools/pn532-emulator/RadioTime.h"

#include <ostream>

namespace pn532 {
namespace {

using namespace bench;

struct ManualExchange
{
    const char* name;
    Bytes command;
    Bytes response;

    friend std::ostream& operator<<(std::ostream& out, const ManualExchange& item)
    {
        return out << item.name;
    }
};

class ManualReplies : public ::testing::TestWithParam<ManualExchange>
{
};

TEST_P(ManualReplies, followTheUserManual)
{
    ChipFixture bench;
    bench.initiator();
    EXPECT_EQ(bench.answer(GetParam().command), GetParam().response);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ManualReplies,
    ::testing::Values(
        // P30..P35 and P71, P72 pulled up; I0 and I1 low on the serial link.
        ManualExchange{"readGpio", {0x0C}, {0x0D, 0x3F, 0x06, 0x00}},
        ManualExchange{"writeGpio", {0x0E, 0x80, 0x80}, {0x0F}},
        ManualExchange{"polling212NoFelica", {0x00, 0x04, 0x01}, {0x01, 0x80}},
        ManualExchange{"polling424NoFelica", {0x00, 0x04, 0x02}, {0x01, 0x80}},
        ManualExchange{"antennaSelfTest", {0x00, 0x07, 0x1C}, {0x01, 0x00}},
        ManualExchange{"setSerialBaudRate115200", {0x10, 0x04}, {0x11}},
        ManualExchange{"powerDownWithIrq", {0x16, 0x10, 0x01}, {0x17, 0x00}},
        ManualExchange{"listJewel", {0x4A, 0x01, 0x04}, {0x4B, 0x00}},
        // What the manual does not allow gets the error frame, marked EE 01.
        ManualExchange{"readGpioWithParameters", {0x0C, 0x00}, {0xEE, 0x01}},
        ManualExchange{"writeGpioOnePort", {0x0E, 0x80}, {0xEE, 0x01}},
        ManualExchange{"pollingAt106", {0x00, 0x04, 0x00}, {0xEE, 0x01}},
        ManualExchange{"pollingWithoutRate", {0x00, 0x04}, {0xEE, 0x01}},
        ManualExchange{"antennaSelfTestWithoutThreshold", {0x00, 0x07}, {0xEE, 0x01}},
        ManualExchange{"setSerialBaudRateUnknown", {0x10, 0x09}, {0xEE, 0x01}},
        ManualExchange{"powerDownWithoutSources", {0x16}, {0xEE, 0x01}},
        ManualExchange{"powerDownTooLong", {0x16, 0x10, 0x00, 0x00}, {0xEE, 0x01}},
        ManualExchange{"listUnknownBaudType", {0x4A, 0x01, 0x05}, {0xEE, 0x01}},
        ManualExchange{"listBaudTypeFF", {0x4A, 0x01, 0xFF}, {0xEE, 0x01}}),
    [](const auto& info) { return info.param.name; });

TEST(ChipManual, gpioReadsBackThePinsWrittenWithTheirValidationBit)
{
    ChipFixture bench;
    EXPECT_EQ(bench.answer({0x0E, 0x80 | 0x15, 0x80 | 0x02}), (Bytes{0x0F}));
    EXPECT_EQ(bench.answer({0x0C}), (Bytes{0x0D, 0x15, 0x02, 0x00}));
    // Without bit 7 a port keeps its pins; bits beyond the port's pins are not kept.
    EXPECT_EQ(bench.answer({0x0E, 0x3F, 0x80 | 0x7F}), (Bytes{0x0F}));
    EXPECT_EQ(bench.answer({0x0C}), (Bytes{0x0D, 0x15, 0x06, 0x00}));
}

TEST(ChipManual, setSerialBaudRateNamesTheNewRateForAfterItsAnswer)
{
    ChipFixture bench;
    const std::vector<std::pair<std::uint8_t, unsigned>> rates{
        {0x00, 9600},   {0x01, 19200},  {0x02, 38400},  {0x03, 57600},  {0x04, 115200},
        {0x05, 230400}, {0x06, 460800}, {0x07, 921600}, {0x08, 1288000}};
    for (const auto& [code, baud] : rates) {
        const ChipAnswer answer = bench.run({0x10, code});
        EXPECT_EQ(answer.data, (Bytes{0x11})) << int(code);
        EXPECT_EQ(answer.nextBaud, baud) << int(code);
    }
    EXPECT_FALSE(bench.run({0x02}).nextBaud);
}

TEST(ChipManual, powerDownKeepsItsWakeUpSources)
{
    ChipFixture bench;
    bench.answer({0x16, 0xF0}); // I2C, GPIO, SPI and HSU, as libnfc sends it
    EXPECT_TRUE(bench.chip.poweredDown());
    EXPECT_TRUE(bench.chip.wakesOnSerialLine());
    bench.answer({0x16, 0x20}); // SPI only
    EXPECT_FALSE(bench.chip.wakesOnSerialLine());
}

// MIFARE Ultralight's 4-byte write: the Classic card NAKs it, which ends its authentication.
TEST(ChipManual, aClassicCardNaksTheFourByteWrite)
{
    ChipFixture bench;
    bench.initiator();
    ASSERT_EQ(bench.list(), kListedCard);
    ASSERT_EQ(bench.authenticate(4), (Bytes{0x41, 0x00}));
    EXPECT_EQ(bench.exchange({0xA2, 0x05, 0x01, 0x02, 0x03, 0x04}),
              (Bytes{0x41, status::kInvalidFrame}));
    EXPECT_EQ(bench.card.card().state(), simcard::CardState::Idle);
    EXPECT_EQ(bench.chip.readRegister(reg::kStatus2) & 0x08, 0) << "Crypto1 off";
    EXPECT_EQ(bench.exchange({0x30, 0x04}), (Bytes{0x41, status::kTimeout})) << "card idle";
    // Idle, the card ignores it; a short one is no command the chip knows.
    EXPECT_EQ(bench.exchange({0xA2, 0x05, 0x01, 0x02, 0x03, 0x04}),
              (Bytes{0x41, status::kTimeout}));
    EXPECT_EQ(bench.exchange({0xA2, 0x05, 0x01}), (Bytes{0xEE, 0x01}));
}

// Each answer reports the air time of the exchanges the command made with the card.
TEST(ChipManual, reportsTheAirTimeOfEachExchangeWithTheCard)
{
    using radio::durationOf;
    using radio::Reply;
    ChipFixture bench;
    bench.initiator();
    EXPECT_EQ(bench.run({0x02}).air.count(), 0) << "no card involved";
    EXPECT_EQ(bench.run({0x4A, 0x01, 0x00}).air,
              durationOf(radio::activation(*mifare::CardUid::of(kUid), 0x08, true)));
    const Bytes auth{0x60, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0A, 0x1B, 0x2C, 0x3D};
    Bytes command{0x40, 0x01};
    command.insert(command.end(), auth.begin(), auth.end());
    EXPECT_EQ(bench.run(command).air, durationOf(radio::mifareCommand(auth, false, Reply::Done)));
    EXPECT_EQ(bench.run({0x40, 0x01, 0x30, 0x04}).air,
              durationOf(radio::mifareCommand(Bytes{0x30, 0x04}, true, Reply::Done)));
    EXPECT_EQ(bench.run({0x40, 0x01, 0x30, 0x08}).air,
              durationOf(radio::mifareCommand(Bytes{0x30, 0x08}, true, Reply::Nak)))
        << "another sector: a NAK";
    // The NAK ended the authentication; listed again, a wrong key gets a nonce, then silence.
    ASSERT_EQ(bench.list(), kListedCard);
    Bytes wrongKey = command;
    wrongKey[4] = 0x00;
    EXPECT_EQ(bench.run(wrongKey).air, durationOf(radio::mifareCommand(
                                           std::span(wrongKey).subspan(2), false, Reply::NoProof)));
    bench.card.remove();
    EXPECT_EQ(bench.run({0x40, 0x01, 0x30, 0x04}).air,
              durationOf(radio::mifareCommand(Bytes{0x30, 0x04}, false, Reply::Silent)));
}

TEST(ChipManual, rawFramesReportTheirAirTime)
{
    ChipFixture bench;
    bench.initiator();
    bench.rawFrames();
    bench.writeRegister(reg::kBitFraming, 7);
    const ChipAnswer answer = bench.run({0x42, 0x26});
    ASSERT_EQ(answer.data, (Bytes{0x43, 0x00, 0x04, 0x00}));
    radio::AirTime expected;
    expected.send(AirFrame{{0x26}, 7});
    expected.receiveBytes(2);
    EXPECT_EQ(answer.air, radio::durationOf(expected.cycles()));
}

} // namespace
} // namespace pn532
