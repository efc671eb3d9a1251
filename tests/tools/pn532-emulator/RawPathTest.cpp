// The raw path as nfc-mfsetuid and nfc-mfclassic drive it: frames of a few bits, CRC by the host,
// the two parts of a WRITE, and a session the chip ciphers for the host.
#include "ChipFixture.h"

#include "tools/pn532-emulator/AirFrame.h"

#include <ostream>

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

TEST(RawPath, aFrameInTheChipsCipheredSessionReachesTheCardButItsAnswerDoesNotComeBack)
{
    ChipFixture bench;
    bench.initiator();
    ASSERT_EQ(bench.list(), kListedCard);
    ASSERT_EQ(bench.authenticate(4), (Bytes{0x41, 0x00}));
    bench.rawFrames();
    EXPECT_EQ(bench.thru(withCrc({0x30, 0x04})), (Bytes{0x43, 0x01}));
    EXPECT_EQ(bench.card.card().state(), simcard::CardState::Authenticated);
    // The card takes what the chip ciphers for it: an HLTA halts it, as the library halts.
    EXPECT_EQ(bench.thru(withCrc({0x50, 0x00})), (Bytes{0x43, 0x01}));
    EXPECT_EQ(bench.card.card().state(), simcard::CardState::Halt);
}

const Bytes kAck{0x43, 0x00, 0x0A};
const Bytes kSilence{0x43, 0x01};
const Bytes kBlock0{0x11, 0x22, 0x33, 0x44, 0x44, 0x08, 0x04, 0x00,
                    0x46, 0x59, 0x25, 0x58, 0x49, 0x10, 0x23, 0x02};

struct BackdoorCase
{
    const char* name;
    simcard::MagicKind kind;
    // 40 of 7 bits after a HALT, then 43, as nfc-mfsetuid sends them.
    Bytes wakeup;
    Bytes unlock;
    bool opens;

    friend std::ostream& operator<<(std::ostream& out, const BackdoorCase& item)
    {
        return out << item.name;
    }
};

class Backdoor : public ::testing::TestWithParam<BackdoorCase>
{
};

TEST_P(Backdoor, opensOnlyOnTheKindsThatHaveOneAndThenTakesBlockZero)
{
    const BackdoorCase& item = GetParam();
    ChipFixture bench;
    bench.card.setMagic(item.kind);
    bench.initiator();
    bench.rawFrames();
    selectRaw(bench);
    EXPECT_EQ(bench.thru(withCrc({0x50, 0x00})), kSilence);
    EXPECT_EQ(bench.thru({0x40}, 7), item.wakeup);
    if (item.wakeup == kAck) {
        EXPECT_EQ(bench.chip.readRegister(reg::kControl) & 0x07, 4) << "a 4-bit ACK";
    }
    EXPECT_EQ(bench.thru({0x43}), item.unlock);
    const Bytes written = item.opens ? kAck : kSilence;
    EXPECT_EQ(bench.thru(withCrc({0xA0, 0x00})), written);
    EXPECT_EQ(bench.thru(withCrc(kBlock0)), written);
    const mifare::Block& block0 = bench.card.card().block(0);
    EXPECT_EQ(Bytes(block0.begin(), block0.end()) == kBlock0, item.opens);
    if (item.opens) {
        Bytes read{0x43, 0x00};
        const Bytes framed = withCrc(kBlock0);
        read.insert(read.end(), framed.begin(), framed.end());
        EXPECT_EQ(bench.thru(withCrc({0x30, 0x00})), read);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Backdoor,
    ::testing::Values(BackdoorCase{"gen1a", simcard::MagicKind::Gen1a, kAck, kAck, true},
                      BackdoorCase{"ufuid", simcard::MagicKind::Ufuid, kAck, kAck, true},
                      // 40 alone opens a gen1b, which stays silent to 43 and stays open.
                      BackdoorCase{"gen1b", simcard::MagicKind::Gen1b, kAck, kSilence, true},
                      BackdoorCase{"gen2", simcard::MagicKind::Gen2, kSilence, kSilence, false},
                      BackdoorCase{"fuid", simcard::MagicKind::Fuid, kSilence, kSilence, false},
                      BackdoorCase{"genuine", simcard::MagicKind::Genuine, kSilence, kSilence,
                                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// A UFUID sealed through the backdoor (E1 00, then a configuration without its wakeup) is a
// genuine card from then on.
TEST(RawPath, aSealedUfuidAnswersTheBackdoorNoMore)
{
    ChipFixture bench;
    bench.card.setMagic(simcard::MagicKind::Ufuid);
    bench.initiator();
    bench.rawFrames();
    selectRaw(bench);
    bench.thru(withCrc({0x50, 0x00}));
    ASSERT_EQ(bench.thru({0x40}, 7), kAck);
    ASSERT_EQ(bench.thru({0x43}), kAck);
    EXPECT_EQ(bench.thru(withCrc({0xE1, 0x00})), kAck);
    EXPECT_EQ(bench.thru(withCrc(Bytes(16, 0x00))), kAck);
    bench.answer({0x32, 0x01, 0x00});
    bench.answer({0x32, 0x01, 0x01});
    selectRaw(bench);
    bench.thru(withCrc({0x50, 0x00}));
    EXPECT_EQ(bench.thru({0x40}, 7), kSilence);
}

// nfc-mfclassic's R: the backdoor on the raw path, then its reads through InDataExchange, which
// give a trailer whole, keys included.
TEST(RawPath, anOpenBackdoorLetsInDataExchangeReadATrailerWithItsKeys)
{
    ChipFixture bench;
    bench.card.setMagic(simcard::MagicKind::Gen1a);
    bench.initiator();
    ASSERT_EQ(bench.list(), kListedCard);
    bench.rawFrames();
    bench.thru(withCrc({0x50, 0x00}));
    ASSERT_EQ(bench.thru({0x40}, 7), kAck);
    ASSERT_EQ(bench.thru({0x43}), kAck);
    bench.writeRegister(reg::kTxMode, 0x80);
    bench.writeRegister(reg::kRxMode, 0x80);
    const Bytes trailer = bench.exchange({0x30, 0x03});
    ASSERT_EQ(trailer.size(), 18u);
    EXPECT_EQ(Bytes(trailer.begin() + 2, trailer.begin() + 8), kFactoryKey) << "key A";
    EXPECT_EQ(Bytes(trailer.begin() + 12, trailer.end()), kFactoryKey) << "key B";
}

// nfc-mfclassic's RATS, sent with the chip's CRC: a gen2 answers the ATS it tells gen2 cards by.
TEST(RawPath, aGen2AnswersRatsWithTheAtsNfcMfclassicKnowsItBy)
{
    ChipFixture bench;
    bench.card.setMagic(simcard::MagicKind::Gen2);
    bench.initiator();
    ASSERT_EQ(bench.list(), kListedCard);
    bench.writeRegister(reg::kBitFraming, 0x00);
    EXPECT_EQ(bench.answer({0x42, 0xE0, 0x50}),
              (Bytes{0x43, 0x00, 0x09, 0x78, 0x00, 0x91, 0x02, 0xDA, 0xBC, 0x19, 0x10}));
}

} // namespace
} // namespace pn532::bench
