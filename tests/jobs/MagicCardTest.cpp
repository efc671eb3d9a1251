// The jobs for magic cards on a reader whose card is simcard's, of each kind: the probe writes
// nothing, no block 0 goes out unchecked, a UID change is reported only when the card selected
// again shows it, and nothing seals a card without --allow-permanent.
#include "jobs/MagicCard.h"

#include "mifare/CrcA.h"
#include "mifare/ManufacturerBlock.h"
#include "simcard/MagicFrames.h"
#include "simcard/MifareClassicCard.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace jobs {
namespace {

using simcard::CardResult;
using simcard::MagicKind;
using simcard::MifareClassicCard;

Status statusOf(CardResult result)
{
    switch (result) {
    case CardResult::Ok:
        return ZELQOR_OK;
    case CardResult::Silent:
        return ZELQOR_ERR_NO_CARD;
    case CardResult::AuthFailed:
        return ZELQOR_ERR_AUTH_FAILED;
    default:
        return ZELQOR_ERR_ACCESS_DENIED;
    }
}

// The jobs' reader over a simulated card of one kind, counting every write that reaches block 0
// and every seal. `staleUid` makes it report, after a new block 0, the UID from before: a reader
// whose card did not take the change.
class MagicCardReader : public CardReader
{
public:
    explicit MagicCardReader(MagicKind kind, const mifare::CardUid& uid = simcard::kDefaultUid)
        : card(MifareClassicCard::deliveryState(uid))
    {
        card.setMagic(kind);
    }

    MifareClassicCard card;
    std::size_t block0Writes = 0;
    std::size_t writes = 0;
    std::size_t seals = 0;
    bool backdoorSupported = true;
    std::optional<std::vector<std::uint8_t>> staleUid;

    Status connect() override { return ZELQOR_OK; }
    void disconnect() override {}
    Status activate(bool, CardFacts& facts) override
    {
        card.resetField();
        card.request(mifare::RequestType::Wupa);
        const mifare::CardUid uid = card.uid();
        for (std::size_t level = 1; level <= uid.cascadeLevels(); ++level) {
            mifare::Uid part{};
            bool complete = false;
            card.anticollision(level, part);
            card.select(level, part, complete);
        }
        facts.uid.assign(uid.bytes().begin(), uid.bytes().end());
        if (staleUid) {
            facts.uid = *staleUid;
        }
        return ZELQOR_OK;
    }
    Status halt() override { return statusOf(card.halt()); }
    Status setAuthenticationTimeout(std::uint16_t) override { return ZELQOR_OK; }
    Status authenticate(std::size_t sector, KeyType type, const Key& key) override
    {
        if (card.state() != simcard::CardState::Active &&
            card.state() != simcard::CardState::Authenticated) {
            CardFacts facts;
            activate(true, facts);
        }
        return statusOf(card.authenticate(type, std::uint8_t(mifare::trailerOf(sector)), key));
    }
    Status read(std::size_t block, Block& data) override
    {
        return statusOf(card.read(std::uint8_t(block), data));
    }
    Status write(std::size_t block, const Block& data) override
    {
        count(block);
        return statusOf(card.write(std::uint8_t(block), data));
    }
    Status backdoorOpen(std::uint8_t& kind) override
    {
        if (!backdoorSupported) {
            return CardReader::backdoorOpen(kind);
        }
        card.halt();
        kind = ZELQOR_BACKDOOR_NONE;
        if (card.backdoorWakeup() != CardResult::Ok) {
            CardFacts facts;
            return activate(true, facts);
        }
        kind =
            card.backdoorUnlock() == CardResult::Ok ? ZELQOR_BACKDOOR_GEN1A : ZELQOR_BACKDOOR_GEN1B;
        return ZELQOR_OK;
    }
    Status backdoorRead(std::size_t block, Block& data) override
    {
        return statusOf(card.read(std::uint8_t(block), data));
    }
    Status backdoorWrite(std::size_t block, const Block& data) override
    {
        count(block);
        return statusOf(card.write(std::uint8_t(block), data));
    }
    Status backdoorWipe() override
    {
        card.resetField();
        card.backdoorWakeup();
        return statusOf(card.backdoorWipe());
    }
    Status backdoorSeal() override
    {
        ++seals;
        const Block sealing{0x85, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08};
        if (card.announceConfigurationWrite() != CardResult::Ok) {
            return ZELQOR_ERR_ACCESS_DENIED;
        }
        return statusOf(card.writeAnnounced(sealing));
    }
    Status rats(std::vector<std::uint8_t>& ats) override
    {
        return card.rats(ats) == CardResult::Ok ? ZELQOR_OK : (ats.clear(), ZELQOR_OK);
    }

private:
    void count(std::size_t block)
    {
        ++writes;
        block0Writes += block == 0 ? 1 : 0;
    }
};

CardFacts factsOf(MagicCardReader& reader)
{
    CardFacts facts;
    reader.activate(true, facts);
    return facts;
}

const mifare::CardUid kNewUid = *mifare::CardUid::of(mifare::Uid{0x01, 0x23, 0x45, 0x67});

Block block0Of(const mifare::CardUid& uid)
{
    return MifareClassicCard::deliveryState(uid)[0];
}

TEST(MagicProbe, TellsEachKindAndWritesNothing)
{
    const std::pair<MagicKind, jobs::MagicKind> kinds[] = {
        {MagicKind::Genuine, jobs::MagicKind::NotTested},
        {MagicKind::Gen1a, jobs::MagicKind::Gen1a},
        {MagicKind::Gen1b, jobs::MagicKind::Gen1b},
        {MagicKind::Gen2, jobs::MagicKind::Gen2},
        {MagicKind::Fuid, jobs::MagicKind::Fuid},
        {MagicKind::Ufuid, jobs::MagicKind::Gen1a}};
    for (const auto& [simulated, told] : kinds) {
        SCOPED_TRACE(simcard::nameOf(simulated));
        MagicCardReader reader(simulated, simulated == MagicKind::Fuid
                                              ? *mifare::CardUid::of(mifare::kUnfusedUid)
                                              : simcard::kDefaultUid);
        const mifare::CardMemory before = MifareClassicCard::deliveryState(reader.card.uid());
        const MagicProbe probe = probeMagic(reader, factsOf(reader));
        EXPECT_EQ(probe.kind, told) << probe.describe();
        EXPECT_EQ(probe.lost, 0);
        EXPECT_EQ(reader.writes, 0U);
        for (std::size_t block = 0; block < mifare::kBlockCount; ++block) {
            EXPECT_EQ(reader.card.block(std::uint8_t(block)), before[block]) << block;
        }
    }
}

TEST(MagicProbe, AReaderWithoutTheBackdoorSaysSo)
{
    MagicCardReader reader(MagicKind::Gen1a);
    reader.backdoorSupported = false;
    const MagicProbe probe = probeMagic(reader, factsOf(reader));
    EXPECT_TRUE(probe.backdoorUnsupported);
    EXPECT_NE(probe.describe().find(kNoBackdoorOnReader), std::string::npos) << probe.describe();
}

TEST(MagicProbe, TestingBlockZeroTellsAGen2FromAGenuineCard)
{
    for (const MagicKind kind : {MagicKind::Genuine, MagicKind::Gen2}) {
        MagicCardReader reader(kind);
        // A gen2 that does not answer RATS: only the write tells it.
        MagicProbe probe;
        testBlock0(reader, {mifare::kFactoryKey}, probe);
        EXPECT_TRUE(probe.block0Tested);
        EXPECT_EQ(probe.kind,
                  kind == MagicKind::Gen2 ? jobs::MagicKind::Gen2 : jobs::MagicKind::Genuine);
        EXPECT_EQ(reader.card.block(0), block0Of(simcard::kDefaultUid)) << "its own bytes";
    }
}

// Each of these bricks many gen2 cards or cannot be a card's block 0: refused before any write,
// by every job that writes block 0.
struct BadBlock0
{
    const char* name;
    std::size_t offset;
    std::uint8_t value;
    const char* problem;
};

const BadBlock0 kBadBlocks0[] = {
    {"WrongBcc", 4, 0xFF, "BCC"},
    {"SakOfA4K", 5, 0x18, "SAK"},
    {"SakOfNoClassic", 5, 0x20, "SAK"},
    {"AtqaOfA7ByteCard", 6, 0x44, "ATQA"},
    {"CascadeTagAsUid", 0, 0x88, "cascade tag"},
};

class EveryBadBlock0 : public ::testing::TestWithParam<BadBlock0>
{
protected:
    static Block bad()
    {
        Block block = block0Of(kNewUid);
        block[GetParam().offset] = GetParam().value;
        return block;
    }
};

TEST_P(EveryBadBlock0, IsNamedByTheCheck)
{
    const std::string problem = block0Problem(bad(), mifare::kClassic1K);
    EXPECT_NE(problem.find(GetParam().problem), std::string::npos) << problem;
    EXPECT_EQ(block0Problem(block0Of(kNewUid), mifare::kClassic1K), "");
}

TEST_P(EveryBadBlock0, IsNeverWrittenThroughTheBackdoor)
{
    MagicCardReader reader(MagicKind::Gen1a);
    CardImage target = factoryImage();
    target.setBlock(0, bad());
    const BackdoorRun run = writeThroughBackdoor(reader, target, {});
    EXPECT_FALSE(run.refusals.empty());
    EXPECT_EQ(reader.writes, 0U) << "nothing at all, refused before the first write";
    EXPECT_EQ(reader.card.block(0), block0Of(simcard::kDefaultUid));
}

TEST_P(EveryBadBlock0, IsNeverWrittenByAnOrdinaryWrite)
{
    MagicCardReader reader(MagicKind::Gen2);
    factsOf(reader);
    Status status = ZELQOR_OK;
    EXPECT_EQ(writeBlock0(reader, bad(), mifare::kClassic1K, {mifare::kFactoryKey}, status),
              Block0Outcome::Unchecked);
    EXPECT_EQ(reader.block0Writes, 0U);
    EXPECT_EQ(reader.card.block(0), block0Of(simcard::kDefaultUid));
}

INSTANTIATE_TEST_SUITE_P(Cases, EveryBadBlock0, ::testing::ValuesIn(kBadBlocks0),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MagicJobs, AGen1CardIsWrittenThroughItsBackdoorAndEveryBlockReadBack)
{
    MagicCardReader reader(MagicKind::Gen1a);
    CardImage target = factoryImage();
    target.setBlock(0, block0Of(kNewUid));
    target.setBlock(5, Block{0x42});
    const BackdoorRun run = writeThroughBackdoor(reader, target, {});
    EXPECT_TRUE(run.refusals.empty());
    EXPECT_EQ(run.count(BackdoorBlock::Outcome::Written), mifare::kBlockCount);
    EXPECT_EQ(run.verified(), mifare::kBlockCount);
    EXPECT_EQ(reader.card.uid(), kNewUid);
    EXPECT_TRUE(seeUid(reader, {0x01, 0x23, 0x45, 0x67}).matches);
}

// Stopped after ten writes: those ten are read back and verified, the rest not reached, and each
// step's progress counted the blocks it went over, the unknown block not among them.
TEST(MagicJobs, ABackdoorWriteStoppedHalfWayChecksWhatItWroteAndCountsEachStep)
{
    MagicCardReader reader(MagicKind::Gen1a);
    CardImage target = factoryImage();
    target.setBlock(0, block0Of(kNewUid));
    for (std::size_t block = 1; block < 10; ++block) {
        if (!mifare::isTrailer(block)) {
            target.setBlock(block, Block{std::uint8_t(block)});
        }
    }
    target.forgetByte(4 * mifare::kBlockSize); // block 4 unknown: not written, not counted
    std::vector<std::pair<std::size_t, std::size_t>> writing;
    std::vector<std::pair<std::size_t, std::size_t>> checking;
    const BackdoorProgress progress{
        [&](std::size_t done, std::size_t total) { writing.emplace_back(done, total); },
        [&](std::size_t done, std::size_t total) { checking.emplace_back(done, total); }};
    JobOptions options;
    options.stop = [&reader] { return reader.writes >= 10; };
    const BackdoorRun run = writeThroughBackdoor(reader, target, {}, options, progress);
    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.lost, 0);
    ASSERT_EQ(run.blocks.size(), std::size_t(11));
    EXPECT_EQ(run.count(BackdoorBlock::Outcome::Written), std::size_t(10));
    EXPECT_EQ(run.verified(), std::size_t(10));
    EXPECT_EQ(run.blocks[4].outcome, BackdoorBlock::Outcome::Unchanged);
    ASSERT_FALSE(writing.empty());
    EXPECT_EQ(writing.front(), std::make_pair(std::size_t(0), mifare::kBlockCount - 1));
    EXPECT_EQ(writing.back(), std::make_pair(std::size_t(10), mifare::kBlockCount - 1));
    EXPECT_EQ(writing.size(), std::size_t(11));
    ASSERT_FALSE(checking.empty());
    EXPECT_EQ(checking.back(), std::make_pair(std::size_t(10), std::size_t(10)));
    EXPECT_EQ(checking.size(), std::size_t(11));
    // The card: the ten blocks written hold the file's bytes, the one after its own.
    EXPECT_EQ(reader.card.uid(), kNewUid);
    std::uint8_t kind = ZELQOR_BACKDOOR_NONE;
    ASSERT_EQ(reader.backdoorOpen(kind), ZELQOR_OK);
    Block stored{};
    ASSERT_EQ(reader.backdoorRead(9, stored), ZELQOR_OK);
    EXPECT_EQ(stored, Block{9});
    ASSERT_EQ(reader.backdoorRead(12, stored), ZELQOR_OK);
    EXPECT_EQ(stored, MifareClassicCard::deliveryState(simcard::kDefaultUid)[12]);
}

TEST(MagicJobs, AGenuineCardRefusesBlockZeroAndItIsNotReportedWritten)
{
    MagicCardReader reader(MagicKind::Genuine);
    factsOf(reader);
    Status status = ZELQOR_OK;
    EXPECT_EQ(
        writeBlock0(reader, block0Of(kNewUid), mifare::kClassic1K, {mifare::kFactoryKey}, status),
        Block0Outcome::Refused);
    EXPECT_EQ(reader.card.uid(), simcard::kDefaultUid);
}

TEST(MagicJobs, ANewUidIsReportedOnlyWhenTheCardSelectedAgainShowsIt)
{
    for (const MagicKind kind : {MagicKind::Gen1a, MagicKind::Gen2}) {
        SCOPED_TRACE(simcard::nameOf(kind));
        MagicCardReader reader(kind);
        MagicProbe probe = probeMagic(reader, factsOf(reader));
        UidChange change = changeUid(reader, probe, kNewUid, {mifare::kFactoryKey});
        EXPECT_EQ(change.refusal, "");
        EXPECT_EQ(change.outcome, Block0Outcome::Written);
        EXPECT_TRUE(change.changed);
        EXPECT_EQ(reader.card.uid(), kNewUid);

        // The card acknowledges a new block 0, and the reader still finds the old UID.
        MagicCardReader stale(kind);
        stale.staleUid = std::vector<std::uint8_t>{0x0A, 0x1B, 0x2C, 0x3D};
        probe = probeMagic(stale, factsOf(stale));
        change = changeUid(stale, probe, kNewUid, {mifare::kFactoryKey});
        EXPECT_EQ(change.outcome, Block0Outcome::Written);
        EXPECT_FALSE(change.changed);
        EXPECT_EQ(change.seen.uid, *stale.staleUid);
    }
}

TEST(MagicJobs, NothingIsSealedWithoutAllowPermanent)
{
    MagicCardReader reader(MagicKind::Ufuid);
    const LockRun refused = lockUfuid(reader, factsOf(reader), false);
    EXPECT_NE(refused.refusal.find("--allow-permanent"), std::string::npos) << refused.refusal;
    EXPECT_EQ(reader.seals, 0U);
    EXPECT_FALSE(reader.card.fused());

    const LockRun locked = lockUfuid(reader, factsOf(reader), true);
    EXPECT_EQ(locked.refusal, "");
    EXPECT_TRUE(locked.locked);
    EXPECT_EQ(reader.seals, 1U);
    EXPECT_TRUE(reader.card.fused());
}

TEST(MagicJobs, AGen1aThatTakesNoSealIsNotReportedLocked)
{
    MagicCardReader reader(MagicKind::Gen1a);
    const LockRun run = lockUfuid(reader, factsOf(reader), true);
    EXPECT_FALSE(run.locked);
    MagicCardReader genuine(MagicKind::Genuine);
    const LockRun refused = lockUfuid(genuine, factsOf(genuine), true);
    EXPECT_FALSE(refused.refusal.empty());
    EXPECT_EQ(genuine.seals, 0U);
}

TEST(MagicJobs, TheWipeOfAGen1aKeepsBlockZeroAndLeavesFactoryTrailers)
{
    MagicCardReader reader(MagicKind::Gen1a, kNewUid);
    factsOf(reader);
    reader.authenticate(1, KeyType::A, mifare::kFactoryKey);
    reader.write(4, Block{0x77});
    const BackdoorRun run = wipeThroughBackdoor(reader);
    EXPECT_EQ(run.lost, 0);
    EXPECT_EQ(reader.card.block(4), Block{});
    EXPECT_EQ(reader.card.block(7), mifare::kFactoryTrailer);
    EXPECT_EQ(reader.card.uid(), kNewUid);
}

} // namespace
} // namespace jobs
