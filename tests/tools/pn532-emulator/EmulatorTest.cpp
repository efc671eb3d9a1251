// The board on its link: ACK before every response, NACK answered by a resend, and each fault
// of the plan doing what it says and no more.
#include "tools/pn532-emulator/Emulator.h"

#include "simcard/MifareClassicCard.h"

#include <gtest/gtest.h>

namespace pn532 {
namespace {

// Rewrites a chip-to-host information frame into one from the host. Index 5 is the TFI only in a
// normal frame (00 00 FF LEN LCS TFI), so this holds for data up to 254 bytes. The DCS makes TFI
// plus data sum to zero, so the TFI's change must come back out of it. For GetFirmwareVersion, D5
// 02 has DCS 29; with TFI D4 it becomes 2A, which is the kGetFirmwareVersion frame the parser
// tests use.
Bytes hostFrame(Bytes command)
{
    Bytes frame = informationFrame(command);
    frame[5] = kHostToChip;
    frame[frame.size() - 2] = std::uint8_t(frame[frame.size() - 2] + kChipToHost - kHostToChip);
    return frame;
}

const Bytes kFirmware = hostFrame({0x02});
const Bytes kFirmwareReply = informationFrame(Bytes{0x03, 0x32, 0x01, 0x06, 0x07});
const Bytes kFieldOn = hostFrame({0x32, 0x01, 0x01});
const Bytes kFiniteRetries = hostFrame({0x32, 0x05, 0x00, 0x01, 0x02});
const Bytes kList = hostFrame({0x4A, 0x01, 0x00});
// One target numbered 1, then 00 04 and SAK 08, a 4-byte UID length and the UID 0A 1B 2C 3D of the
// delivery-state card.
const Bytes kListed =
    informationFrame(Bytes{0x4B, 0x01, 0x01, 0x00, 0x04, 0x08, 0x04, 0x0A, 0x1B, 0x2C, 0x3D});
const Bytes kNoneListed = informationFrame(Bytes{0x4B, 0x00});
// Only five bytes, shorter than libnfc's preamble; the observer test shows the parser still
// reports them as a wake-up.
const Bytes kWakeUp{0x55, 0x55, 0x00, 0x00, 0x00};

// A delivery-state card in the field of an emulator run under the given fault plan.
struct Board
{
    explicit Board(FaultPlan faults = {})
        : card(simcard::MifareClassicCard::deliveryState(), {}), emulator(card, faults)
    {}

    // Keeps only each transmission's bytes, in the order the emulator sends them; delays and rates
    // are dropped.
    std::vector<Bytes> send(const Bytes& bytes)
    {
        std::vector<Bytes> frames;
        for (const Transmission& transmission : emulator.receive(bytes, Clock::now())) {
            frames.push_back(transmission.bytes);
        }
        return frames;
    }

    CardInField card;
    Emulator emulator;
};

using Frames = std::vector<Bytes>;

TEST(Emulator, acknowledgesEveryCommandBeforeItsResponse)
{
    Board board;
    EXPECT_EQ(board.send(kFirmware), (Frames{ackFrame(), kFirmwareReply}));
}

// Both frames come in one chunk; the second must still be parsed and answered after the first.
TEST(Emulator, answersTwoCommandsArrivingTogether)
{
    Board board;
    Bytes both = kFirmware;
    both.insert(both.end(), kFirmware.begin(), kFirmware.end());
    EXPECT_EQ(board.send(both), (Frames{ackFrame(), kFirmwareReply, ackFrame(), kFirmwareReply}));
}

// The NACK gets the previous response again, with no new ACK in front of it.
TEST(Emulator, resendsTheLastResponseOnANack)
{
    Board board;
    board.send(kFirmware);
    EXPECT_EQ(board.send(nackFrame()), (Frames{kFirmwareReply}));
}

// TFI D5 is the chip's, not the host's, but both checksums are valid, so the frame is ACKed and
// then refused.
TEST(Emulator, refusesABadTfiWithItsErrorFrame)
{
    Board board;
    EXPECT_EQ(board.send({0x00, 0x00, 0xFF, 0x02, 0xFE, 0xD5, 0x02, 0x29, 0x00}),
              (Frames{ackFrame(), applicationErrorFrame()}));
}

// DCS 2B where 2A belongs: no ACK and no error frame.
TEST(Emulator, answersNothingToAFrameWithABadChecksum)
{
    Board board;
    EXPECT_TRUE(board.send({0x00, 0x00, 0xFF, 0x02, 0xFE, 0xD4, 0x02, 0x2B, 0x00}).empty());
}

TEST(Emulator, silentReadsFramesAndAnswersNothing)
{
    // Silent also leaves a NACK without a resend.
    Board board(FaultPlan{.silent = true});
    EXPECT_TRUE(board.send(kFirmware).empty());
    EXPECT_TRUE(board.send(nackFrame()).empty());
}

// Once the limit is passed, frames are ignored until wake-up bytes arrive. The wake-up itself gets
// no answer, and the cut does not come back afterwards.
TEST(Emulator, cutAfterLeavesTheLinkDeadUntilTheNextClientWakesIt)
{
    Board board(FaultPlan{.cutAfterFrames = 2});
    EXPECT_EQ(board.send(kFirmware).size(), 2u);
    EXPECT_EQ(board.send(kFirmware).size(), 2u);
    EXPECT_TRUE(board.send(kFirmware).empty());
    EXPECT_TRUE(board.emulator.linkCut());
    EXPECT_TRUE(board.send(kFirmware).empty());
    EXPECT_TRUE(board.send(kWakeUp).empty());
    EXPECT_FALSE(board.emulator.linkCut());
    // Cut once: the next client is served all along.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(board.send(kFirmware), (Frames{ackFrame(), kFirmwareReply})) << i;
    }
}

// The count runs over responses from 1. Only the second reply's DCS is off by one, and its ACK is
// untouched.
TEST(Emulator, corruptSpoilsTheDataChecksumOfThatResponseOnly)
{
    Board board(FaultPlan{.corruptReply = 2});
    EXPECT_EQ(board.send(kFirmware), (Frames{ackFrame(), kFirmwareReply}));
    Bytes spoiled = kFirmwareReply;
    spoiled[spoiled.size() - 2] = std::uint8_t(spoiled[spoiled.size() - 2] + 1);
    EXPECT_EQ(board.send(kFirmware), (Frames{ackFrame(), spoiled}));
    EXPECT_EQ(board.send(kFirmware), (Frames{ackFrame(), kFirmwareReply}));
}

TEST(Emulator, lateDelaysTheResponseButNotTheAck)
{
    Board board(FaultPlan{.late = std::chrono::milliseconds(250)});
    const std::vector<Transmission> sent = board.emulator.receive(kFirmware, Clock::now());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].delay.count(), 0);
    EXPECT_EQ(sent[1].delay, std::chrono::milliseconds(250));
}

// The field must be on for the RATS (E0 50) to reach the card. The card leaves it unanswered, so
// the reply waits for the chip's 51.2 ms time-out added to late.
TEST(Emulator, holdsAnUnansweredExchangeForTheChipsTimeOutOnTopOfLate)
{
    Board board(FaultPlan{.late = std::chrono::milliseconds(10)});
    board.send(kFieldOn);
    const std::vector<Transmission> sent =
        board.emulator.receive(hostFrame({0x42, 0xE0, 0x50}), Clock::now());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].delay.count(), 0);
    EXPECT_EQ(sent[1].delay, std::chrono::microseconds(10'000 + 51'200));
}

// Finite retries make a search without a card answer 4B 00 at once instead of staying pending.
// GetFirmwareVersion does not count toward the limit; each list does.
TEST(Emulator, removeAfterTakesTheCardOutAfterThatManyCardCommands)
{
    Board board(FaultPlan{.removeAfterCardCommands = 2});
    board.send(kFieldOn);
    board.send(kFiniteRetries);
    board.send(kFirmware); // reaches no card, so it does not count
    EXPECT_EQ(board.send(kList).back(), kListed);
    EXPECT_EQ(board.send(kList).back(), kListed);
    EXPECT_FALSE(board.card.present());
    EXPECT_EQ(board.send(kList).back(), kNoneListed);
    board.emulator.putCardBack(Clock::now());
    EXPECT_EQ(board.send(kList).back(), kListed);
    EXPECT_EQ(board.send(kList).back(), kListed) << "taken out once only";
}

// With the field on but no finite retries, a search with no card yields only the ACK. The listed
// response then comes from putCardBack.
TEST(Emulator, aPendingSearchIsAnsweredWhenTheCardIsPutBack)
{
    Board board;
    board.send(kFieldOn);
    board.emulator.takeCardOut();
    EXPECT_EQ(board.send(kList), (Frames{ackFrame()}));
    const std::vector<Transmission> found = board.emulator.putCardBack(Clock::now());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].bytes, kListed);
}

// The host's ACK cancels the waiting search, so putting the card back sends nothing.
TEST(Emulator, anAckFromTheHostAbortsAPendingSearch)
{
    Board board;
    board.emulator.takeCardOut();
    board.send(kList);
    EXPECT_TRUE(board.send(ackFrame()).empty());
    EXPECT_TRUE(board.emulator.putCardBack(Clock::now()).empty());
}

// Wake-up bytes and the host's ACK reach the observer too, in stream order.
TEST(Emulator, reportsEveryFrameToItsObserver)
{
    Board board;
    std::vector<HostFrame::Kind> seen;
    board.emulator.onHostFrame([&seen](const HostFrame& frame) { seen.push_back(frame.kind); });
    Bytes stream = kWakeUp;
    stream.insert(stream.end(), kFirmware.begin(), kFirmware.end());
    const Bytes ack = ackFrame();
    stream.insert(stream.end(), ack.begin(), ack.end());
    board.send(stream);
    EXPECT_EQ(seen, (std::vector{HostFrame::Kind::WakeUp, HostFrame::Kind::Information,
                                 HostFrame::Kind::Ack}));
}

} // namespace
} // namespace pn532
