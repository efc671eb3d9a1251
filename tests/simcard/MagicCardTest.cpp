// The magic kinds of the simulated card, driven by raw frames as a front end passes them: the
// backdoor of gen1a, gen1b and an unsealed UFUID, block 0 by an ordinary write on gen2 and
// (once) on an FUID, RATS, and a genuine card that takes none of it.
#include "tests/simcard/CardFixture.h"

#include "mifare/Commands.h"
#include "mifare/CrcA.h"
#include "mifare/ManufacturerBlock.h"
#include "simcard/MagicFrames.h"

#include <gtest/gtest.h>

namespace simcard {
namespace {

using namespace mifare;
using namespace fixture;
using namespace mifare::command;

const RawFrame kWakeup{{kBackdoorWakeup}, kBackdoorWakeupBits};
const RawFrame kUnlock{{kBackdoorUnlock}, 8};
const RawFrame kWipe{{kBackdoorWipe}, 8};
const RawFrame kAckFrame{{kAck}, kAckBits};

RawFrame withCrc(std::vector<std::uint8_t> bytes)
{
    const std::uint16_t crc = crcA(bytes);
    bytes.push_back(std::uint8_t(crc & 0xFF));
    bytes.push_back(std::uint8_t(crc >> 8));
    return {bytes, 8};
}

RawFrame blockFrame(const Block& data)
{
    return withCrc(std::vector<std::uint8_t>(data.begin(), data.end()));
}

MifareClassicCard cardOf(MagicKind kind, const CardUid& uid = kDefaultUid)
{
    MifareClassicCard card(MifareClassicCard::deliveryState(uid));
    card.setMagic(kind);
    return card;
}

// Selected, then halted: where nfc-mfsetuid and nfc-mfclassic send the wakeup.
void halted(MifareClassicCard& card)
{
    card.resetField();
    activate(card);
    ASSERT_EQ(card.halt(), CardResult::Ok);
}

std::optional<RawFrame> send(MifareClassicCard& card, const RawFrame& frame)
{
    const MagicReply reply = magicExchange(card, frame);
    EXPECT_TRUE(reply.taken);
    return reply.answer;
}

Block blockZeroFor(const CardUid& uid)
{
    CardMemory memory = MifareClassicCard::deliveryState(uid);
    return memory[kManufacturerBlock];
}

const CardUid kNewUid = *CardUid::of(Uid{0x01, 0x23, 0x45, 0x67});

struct KindCase
{
    MagicKind kind;
    bool wakes;          // answers 40 (7 bits)
    bool unlocks;        // answers 43 after it
    bool backdoor;       // reads and writes through it
    bool wipes;          // answers 41 after the wakeup
    int ordinaryWrites0; // ordinary writes of block 0 it takes in a row (0, 1 or 2 tried)
    bool answersRats;
};

const KindCase kKinds[] = {
    {MagicKind::Genuine, false, false, false, false, 0, false},
    {MagicKind::Gen1a, true, true, true, true, 0, false},
    {MagicKind::Gen1b, true, false, true, false, 0, false},
    {MagicKind::Gen2, false, false, false, false, 2, true},
    {MagicKind::Fuid, false, false, false, false, 1, false},
    {MagicKind::Ufuid, true, true, true, true, 0, false},
};

class EachKind : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(EachKind, AnswersTheBackdoorOnlyIfItHasOne)
{
    const KindCase& kind = GetParam();
    // FUID's factory UID, so that its one write is still there to take.
    MifareClassicCard card = cardOf(kind.kind, *CardUid::of(kUnfusedUid));
    halted(card);
    EXPECT_EQ(send(card, kWakeup), kind.wakes ? std::optional(kAckFrame) : std::nullopt);
    EXPECT_EQ(send(card, kUnlock), kind.unlocks ? std::optional(kAckFrame) : std::nullopt);

    const MagicReply read = magicExchange(card, withCrc({kRead, 3}));
    EXPECT_EQ(read.taken, kind.backdoor);
    if (kind.backdoor) {
        // The trailer whole, keys included.
        EXPECT_EQ(read.answer, blockFrame(kFactoryTrailer));
        EXPECT_EQ(send(card, withCrc({kWrite, 0})), kAckFrame);
        EXPECT_EQ(send(card, blockFrame(blockZeroFor(kNewUid))), kAckFrame);
        ASSERT_EQ(card.halt(), CardResult::Ok);
        card.resetField();
        activate(card);
        EXPECT_EQ(card.uid(), kNewUid);
    } else {
        EXPECT_EQ(card.block(kManufacturerBlock), blockZeroFor(*CardUid::of(kUnfusedUid)));
    }
}

TEST_P(EachKind, TakesOrdinaryWritesOfBlockZeroAsItsKindDoes)
{
    const KindCase& kind = GetParam();
    MifareClassicCard card = cardOf(kind.kind, *CardUid::of(kUnfusedUid));
    const std::array<CardUid, 2> uids{kNewUid, *CardUid::of(Uid{0x0B, 0xAD, 0xF0, 0x0D})};
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        activateAndAuthenticate(card, KeyType::A, 0, kFactoryKey);
        const bool takes = attempt < kind.ordinaryWrites0;
        const Block before = card.block(kManufacturerBlock);
        EXPECT_EQ(card.write(0, blockZeroFor(uids[attempt])),
                  takes ? CardResult::Ok : CardResult::Refused);
        EXPECT_EQ(card.block(kManufacturerBlock), takes ? blockZeroFor(uids[attempt]) : before);
    }
    EXPECT_EQ(card.fused(), kind.kind == MagicKind::Fuid);
}

TEST_P(EachKind, WipesOnlyAfterTheWakeupOfAGen1a)
{
    const KindCase& kind = GetParam();
    MifareClassicCard card = cardOf(kind.kind);
    activateAndAuthenticate(card, KeyType::A, 4, kFactoryKey);
    ASSERT_EQ(card.write(4, Block{0x55}), CardResult::Ok);
    ASSERT_EQ(card.halt(), CardResult::Ok);
    const Block blockZero = card.block(kManufacturerBlock);
    send(card, kWakeup);
    EXPECT_EQ(send(card, kWipe), kind.wipes ? std::optional(kAckFrame) : std::nullopt);
    EXPECT_EQ(card.block(4), kind.wipes ? Block{} : Block{0x55});
    EXPECT_EQ(card.block(kManufacturerBlock), blockZero);
}

TEST_P(EachKind, AnswersRatsOnlyAsAGen2)
{
    const KindCase& kind = GetParam();
    MifareClassicCard card = cardOf(kind.kind);
    activate(card);
    const std::optional<RawFrame> ats = send(card, withCrc({kRats, 0x50}));
    if (kind.answersRats) {
        EXPECT_EQ(ats, withCrc(std::vector<std::uint8_t>(kGen2Ats.begin(), kGen2Ats.end())));
    } else {
        EXPECT_EQ(ats, std::nullopt);
    }
    // Either way the reader selects again.
    EXPECT_EQ(card.state(), CardState::Idle);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EachKind, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(nameOf(info.param.kind)); });

TEST(MagicCard, AnFuidWithAnotherUidThanTheFactorysIsFusedAlready)
{
    MifareClassicCard card = cardOf(MagicKind::Fuid, kNewUid);
    EXPECT_TRUE(card.fused());
    activateAndAuthenticate(card, KeyType::A, 0, kFactoryKey);
    EXPECT_EQ(card.write(0, blockZeroFor(kDefaultUid)), CardResult::Refused);
}

TEST(MagicCard, ASealedUfuidIsAGenuineCard)
{
    MifareClassicCard card = cardOf(MagicKind::Ufuid);
    halted(card);
    send(card, kWakeup);
    send(card, kUnlock);
    EXPECT_EQ(send(card, withCrc({kWriteConfiguration, 0x00})), kAckFrame);
    Block sealing{};
    sealing[0] = 0x85;
    sealing[15] = 0x08;
    EXPECT_EQ(send(card, blockFrame(sealing)), kAckFrame);
    EXPECT_TRUE(card.fused());
    halted(card);
    EXPECT_EQ(send(card, kWakeup), std::nullopt);
    activateAndAuthenticate(card, KeyType::A, 0, kFactoryKey);
    EXPECT_EQ(card.write(0, blockZeroFor(kNewUid)), CardResult::Refused);
}

TEST(MagicCard, AnOpenBackdoorStillRefusesWhatCouldNotBeAUid)
{
    MifareClassicCard card = cardOf(MagicKind::Gen1a);
    halted(card);
    send(card, kWakeup);
    send(card, kUnlock);
    Block cascadeTag{};
    cascadeTag[0] = kCascadeTag;
    EXPECT_EQ(send(card, withCrc({kWrite, 0})), kAckFrame);
    EXPECT_EQ(send(card, blockFrame(cascadeTag)), (RawFrame{{kNak}, kAckBits}));
    EXPECT_EQ(card.uid(), kDefaultUid);
}

TEST(MagicCard, FramesThatAreNoMagicCommandAreLeftToTheFrontEnd)
{
    MifareClassicCard card = cardOf(MagicKind::Gen1a);
    halted(card);
    send(card, kWakeup);
    send(card, kUnlock);
    RawFrame badCrc = withCrc({kRead, 3});
    badCrc.bytes.back() ^= 1;
    for (const RawFrame& frame : {withCrc({kHalt, 0}), badCrc, RawFrame{{0x26}, 7}}) {
        EXPECT_FALSE(magicExchange(card, frame).taken);
    }
}

TEST(MagicCard, KindsGoByTheirNames)
{
    for (const MagicKind kind : kMagicKinds) {
        EXPECT_EQ(magicKindOf(nameOf(kind)), kind);
    }
    EXPECT_EQ(magicKindOf("CUID"), MagicKind::Gen2);
    EXPECT_EQ(magicKindOf("GEN1A"), MagicKind::Gen1a);
    EXPECT_EQ(magicKindOf("gen3"), std::nullopt);
}

} // namespace
} // namespace simcard
