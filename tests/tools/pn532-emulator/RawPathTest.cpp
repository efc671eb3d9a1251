// The raw path as nfc-mfsetuid and nfc-mfclassic drive it: frames of a few bits, CRC by the host,
// the two parts of a WRITE, and a session the chip ciphers for the host.
#include "ChipFixture.h"

#include "tools/pn532-emulator/AirFrame.h"

namespace pn532::bench {
namespace {

Bytes withCrc(Bytes frame)
{
    appendCrcA(frame);
    return frame;
}

// Request, anticollision and select on the raw path, as nfc-mfsetuid walks them.
void selectRaw(ChipFixture& bench)
{
    bench.thru({0x26}, 7);
    bench.thru({0x93, 0x20});
    bench.thru(withCrc({0x93, 0x70, 0x0A, 0x1B, 0x2C, 0x3D, 0x00}));
}

TEST(RawPath, aGenuineCardRefusesAnUnauthenticatedWriteWithAFourBitNak)
{
    ChipFixture bench;
    bench.initiator();
    bench.rawFrames();
    selectRaw(bench);
    EXPECT_EQ(bench.thru(withCrc({0xA0, 0x00})), (Bytes{0x43, 0x00, 0x04}));
    EXPECT_EQ(bench.chip.readRegister(reg::kControl) & 0x07, 4) << "four bits received";
    EXPECT_EQ(bench.card.card().state(), simcard::CardState::Idle);
    // The data that would follow is a frame the idle card ignores.
    EXPECT_EQ(bench.thru(withCrc(Bytes(16, 0x11))), (Bytes{0x43, 0x01}));
    EXPECT_EQ(bench.card.card().block(0)[0], 0x0A);
}

TEST(RawPath, aFrameInTheChipsCipheredSessionGetsNoAnswerAndKeepsTheSession)
{
    ChipFixture bench;
    bench.initiator();
    ASSERT_EQ(bench.list(), kListedCard);
    ASSERT_EQ(bench.authenticate(4), (Bytes{0x41, 0x00}));
    bench.rawFrames();
    EXPECT_EQ(bench.thru(withCrc({0x30, 0x04})), (Bytes{0x43, 0x01}));
    EXPECT_EQ(bench.card.card().state(), simcard::CardState::Authenticated);
}

} // namespace
} // namespace pn532::bench
