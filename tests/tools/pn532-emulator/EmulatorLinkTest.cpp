// The board's serial link as the chip runs it: extended frames both ways, sleep after
// PowerDown until the wake-up preamble, a rate change after the host's ACK, frames paced in
// and out, and answers held for their air time.
#include "tools/pn532-emulator/Emulator.h"
#include "tools/pn532-emulator/Options.h"
#include "tools/pn532-emulator/RadioTime.h"

#include "simcard/MifareClassicCard.h"

#include <gtest/gtest.h>

namespace pn532 {
namespace {

using namespace std::chrono_literals;
using Frames = std::vector<Bytes>;

// A frame from the host: normal up to 254 bytes of data after TFI, extended beyond or when
// asked for.
Bytes hostFrame(const Bytes& command, bool extended = false)
{
    Bytes body{kHostToChip};
    body.insert(body.end(), command.begin(), command.end());
    Bytes frame{0x00, 0x00, 0xFF};
    if (extended || body.size() > 0xFF) {
        const auto high = std::uint8_t(body.size() >> 8);
        const auto low = std::uint8_t(body.size());
        frame.insert(frame.end(), {0xFF, 0xFF, high, low, std::uint8_t(-(high + low))});
    } else {
        frame.insert(frame.end(), {std::uint8_t(body.size()), std::uint8_t(-body.size())});
    }
    frame.insert(frame.end(), body.begin(), body.end());
    unsigned sum = 0;
    for (const std::uint8_t byte : body) {
        sum += byte;
    }
    frame.push_back(std::uint8_t(-sum));
    frame.push_back(0x00);
    return frame;
}

const Bytes kWakeUp{0x55, 0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes kFirmwareReply = informationFrame(Bytes{0x03, 0x32, 0x01, 0x06, 0x07});

struct Board
{
    explicit Board(LinkSettings link = {})
        : card(simcard::MifareClassicCard::deliveryState(), {}), emulator(card, {}, link)
    {}

    std::vector<Transmission> transmit(const Bytes& bytes)
    {
        return emulator.receive(bytes, Clock::now());
    }
    Frames send(const Bytes& bytes)
    {
        Frames frames;
        for (const Transmission& transmission : transmit(bytes)) {
            frames.push_back(transmission.bytes);
        }
        return frames;
    }

    CardInField card;
    Emulator emulator;
};

TEST(EmulatorLink, takesAnExtendedFrameAndAnswersInTheFrameTheLengthNeeds)
{
    Board board;
    EXPECT_EQ(board.send(hostFrame({0x02}, true)), (Frames{ackFrame(), kFirmwareReply}));
}

// A line test of 262 bytes, the most the chip's buffer holds: the echo needs an extended frame.
TEST(EmulatorLink, echoesALongDiagnoseLineTestInAnExtendedFrame)
{
    Board board;
    Bytes test{0x00, 0x00};
    for (int i = 0; i < 262; ++i) {
        test.push_back(std::uint8_t(i));
    }
    const Frames frames = board.send(hostFrame(test));
    ASSERT_EQ(frames.size(), 2u);
    Bytes echo{0x01};
    echo.insert(echo.end(), test.begin() + 1, test.end());
    EXPECT_EQ(frames[1], informationFrame(echo));
    EXPECT_EQ(Bytes(frames[1].begin(), frames[1].begin() + 8),
              (Bytes{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x01, 0x09, 0xF6}))
        << "extended, 265 bytes of TFI and data";

    test.push_back(0xAA);
    EXPECT_EQ(board.send(hostFrame(test)), (Frames{ackFrame(), applicationErrorFrame()}))
        << "one byte more than the chip holds";
}

// libnfc closes with D4 16 F0 and wakes the chip with 55 55 00 ... at its next open.
TEST(EmulatorLink, sleepsAfterPowerDownUntilTheWakeUpPreamble)
{
    Board board;
    EXPECT_EQ(board.send(hostFrame({0x16, 0xF0})).back(), informationFrame(Bytes{0x17, 0x00}));
    EXPECT_TRUE(board.emulator.chip().poweredDown());
    // Without the preamble the first byte wakes the chip, which misses the frame.
    EXPECT_TRUE(board.send(hostFrame({0x02})).empty());
    EXPECT_FALSE(board.emulator.chip().poweredDown());
    EXPECT_EQ(board.send(hostFrame({0x02})), (Frames{ackFrame(), kFirmwareReply}));

    board.send(hostFrame({0x16, 0xF0}));
    Bytes woken = kWakeUp;
    const Bytes firmware = hostFrame({0x02});
    woken.insert(woken.end(), firmware.begin(), firmware.end());
    EXPECT_EQ(board.send(woken), (Frames{ackFrame(), kFirmwareReply}));

    // The preamble alone, the command after it.
    board.send(hostFrame({0x16, 0xF0}));
    EXPECT_TRUE(board.send(kWakeUp).empty());
    EXPECT_EQ(board.send(firmware), (Frames{ackFrame(), kFirmwareReply}));
}

TEST(EmulatorLink, aChipNotWokenByTheSerialLineStaysAsleep)
{
    Board board;
    board.send(hostFrame({0x16, 0x20})); // SPI only
    for (int i = 0; i < 3; ++i) {
        Bytes woken = kWakeUp;
        const Bytes firmware = hostFrame({0x02});
        woken.insert(woken.end(), firmware.begin(), firmware.end());
        EXPECT_TRUE(board.send(woken).empty()) << i;
    }
    EXPECT_TRUE(board.emulator.chip().poweredDown());
}

// At 115200 baud a byte takes 10 bits of 8.68 µs.
std::chrono::nanoseconds at115200(std::size_t bytes)
{
    return std::chrono::nanoseconds(bytes * 10 * 1'000'000'000L / 115200);
}

TEST(EmulatorLink, acknowledgesAFrameOnceItWouldHaveArrived)
{
    Board board(LinkSettings{115200, false});
    const Bytes firmware = hostFrame({0x02});
    const std::vector<Transmission> sent = board.transmit(firmware);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].delay, at115200(firmware.size()));
    EXPECT_EQ(sent[0].baud, 115200u);
    EXPECT_EQ(sent[1].delay.count(), 0);
    EXPECT_EQ(sent[1].baud, 115200u);
}

TEST(EmulatorLink, changesItsRateOnceTheHostAcknowledgesSetSerialBaudRate)
{
    Board board(LinkSettings{115200, false});
    const std::vector<Transmission> answer = board.transmit(hostFrame({0x10, 0x02}));
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[1].bytes, informationFrame(Bytes{0x11}));
    EXPECT_EQ(answer[1].baud, 115200u) << "the answer goes at the old rate";
    EXPECT_EQ(board.emulator.baud(), 115200u);
    board.transmit(ackFrame());
    EXPECT_EQ(board.emulator.baud(), 38400u);
    const std::vector<Transmission> next = board.transmit(hostFrame({0x02}));
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0].baud, 38400u);
    EXPECT_EQ(next[1].baud, 38400u);

    // Without the host's ACK the rate stays.
    board.transmit(hostFrame({0x10, 0x04}));
    board.transmit(hostFrame({0x02}));
    board.transmit(ackFrame());
    EXPECT_EQ(board.emulator.baud(), 38400u);
}

TEST(EmulatorLink, anUnpacedLinkStaysUnpaced)
{
    Board board;
    board.transmit(hostFrame({0x10, 0x00}));
    board.transmit(ackFrame());
    EXPECT_EQ(board.emulator.baud(), 0u);
    EXPECT_EQ(board.transmit(hostFrame({0x02}))[0].delay.count(), 0);
}

TEST(EmulatorLink, holdsEachAnswerForItsAirTimeWhenRadioTimeIsOn)
{
    for (const bool radioTime : {true, false}) {
        Board board(LinkSettings{0, radioTime});
        board.send(hostFrame({0x32, 0x01, 0x01}));
        board.send(hostFrame({0x32, 0x05, 0x00, 0x01, 0x02}));
        const std::vector<Transmission> listed = board.transmit(hostFrame({0x4A, 0x01, 0x00}));
        ASSERT_EQ(listed.size(), 2u);
        const auto air = radio::durationOf(radio::activation(simcard::kDefaultUid, 0x08, true));
        EXPECT_EQ(listed[1].delay, radioTime ? air : 0ns) << radioTime;
        // A RATS the card leaves unanswered: its frame on the air, then the chip's time-out.
        const std::vector<Transmission> rats = board.transmit(hostFrame({0x42, 0xE0, 0x50}));
        ASSERT_EQ(rats.size(), 2u);
        radio::AirTime sent;
        sent.send(AirFrame{{0xE0, 0x50, 0xBC, 0xA5}, 8});
        EXPECT_EQ(rats[1].delay, 51'200us + (radioTime ? radio::durationOf(sent.cycles()) : 0ns))
            << radioTime;
    }
}

TEST(EmulatorLink, radioTimeIsOnUnlessTheCommandLineTurnsItOff)
{
    const char* plain[] = {"pn532-emulator"};
    EXPECT_TRUE(parseOptions(1, const_cast<char* const*>(plain)).options.radioTime);
    const char* off[] = {"pn532-emulator", "--no-radio-time"};
    const ParsedOptions parsed = parseOptions(2, const_cast<char* const*>(off));
    EXPECT_TRUE(parsed.error.empty()) << parsed.error;
    EXPECT_FALSE(parsed.options.radioTime);
    EXPECT_NE(usageText("x").find("Not emulated: target mode"), std::string::npos);
}

} // namespace
} // namespace pn532
