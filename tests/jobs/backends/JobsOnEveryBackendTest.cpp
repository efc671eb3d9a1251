// What every whole-card job must do on any reader the library drives, written once and run on
// each backend of BackendCase.h: the simulator, the libnfc backend on the emulated PN532 and the
// PC/SC backend on a virtual reader of each family. Each case starts from the used card of
// CardFixture.h; ctest runs each case in a process of its own, so the simulator's card, which
// lives as long as the process, starts from it too.
#include "jobs/CardRead.h"
#include "jobs/KeySearch.h"
#include "jobs/PlanRun.h"
#include "tests/jobs/CardFixture.h"
#include "tests/support/WriteCommands.h"
#include "tests/zelqor/backends/BackendCase.h"

namespace jobs {
namespace {

using namespace jobs::testing;
using zelqor_test::BackendCase;

constexpr Key kNewKeyA{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
constexpr Key kNewKeyB{0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B};
// The value 100 in block 21, as a card's value commands write it: the generic PC/SC reader has
// none, but a restore writes a value block as the 16 bytes it is.
constexpr Block kValueBlock{100, 0, 0, 0, 0x9B, 0xFF, 0xFF, 0xFF, 100, 0, 0, 0, 21, 0xEA, 21, 0xEA};

std::vector<Key> dictionary()
{
    std::vector<Key> keys;
    for (const KnownKey& known : wellKnownKeys()) {
        keys.push_back(known.key);
    }
    keys.push_back(kFileKeyA);
    keys.push_back(kFileKeyB);
    return keys;
}

// The keys a restore of intendedCard tries, the file's first: only those the card needs, as
// each wrong key costs the chip's time-out on the emulator.
std::vector<Key> restoreKeys()
{
    return {kNewKeyA, kNewKeyB, mifare::kFactoryKey, kMadKeyA, kMadKeyB, kFileKeyA, kFileKeyB};
}

// The used card with new data in sector 5, a value block, new keys for sector 5 and a new block
// 0, which is never written.
CardImage intendedCard()
{
    CardImage target = usedCard();
    target.setBlock(0, Block{0xDE, 0xAD, 0xBE, 0xEF});
    target.setBlock(5, Block{5, 5, 5});
    target.setBlock(20, Block{0x20, 0x20});
    target.setBlock(21, kValueBlock);
    setTrailer(target, 5, kNewKeyA, kKeyBWrites, kNewKeyB);
    target.setBlock(24, Block{0x24});
    return target;
}
constexpr std::size_t kIntendedWrites = 5;

bool readable(std::size_t block)
{
    return mifare::sectorOf(block) != kSecretSector && block != kUnreadableBlock;
}

// What a whole restore run did, as ostrel-card runs it: keys, the card, the plan, the writes.
struct RestoreAttempt
{
    Status lost = 0;
    WriteReport report;
};

class JobsTest : public ::testing::Test
{
protected:
    virtual const BackendCase& backendCase() const = 0;

    void SetUp() override
    {
        m_backend = readerBackendNamed(backendCase().name);
        ASSERT_NE(m_backend, nullptr) << backendCase().name;
        if (const std::string why = m_backend->unavailable(); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    void TearDown() override
    {
        m_reader.disconnect();
        if (m_backend) {
            m_backend->detach();
        }
    }

    // The reader with `card` in its field behind COM1, its card made with `options` (faults).
    void present(const CardImage& card, std::vector<std::string> options = {})
    {
        saveImage(m_dump.path(), card, formatNamed("mfd"));
        if (backendCase().cardOutlivesTheCase) {
            ::setenv("ZELQOR_SIM_DUMP", m_dump.string().c_str(), 1);
        } else {
            options.insert(options.end(), {"--dump", m_dump.string()});
        }
        if (onEmulator()) {
            // Radio time adds nothing these tests judge.
            options.push_back("--no-radio-time");
        }
        m_backend->setOptions(std::move(options));
        ASSERT_TRUE(m_backend->attach()) << backendCase().name << ": the reader did not start";
    }

    // Connected, with the card in the field active.
    void connect()
    {
        ASSERT_EQ(m_reader.connect(), ZELQOR_OK);
        ASSERT_EQ(m_reader.activate(true, m_identity), ZELQOR_OK);
    }

    // The card as the library reads it back, with the keys given.
    CardImage cardWith(const KeyMap& keys)
    {
        CardRead read = readCard(m_reader, keys, m_identity);
        EXPECT_EQ(read.lost, 0) << statusText(read.lost);
        return read.image;
    }

    // A connection of its own, and the restore of `target` as ostrel-card runs it.
    RestoreAttempt restore(const CardImage& target)
    {
        RestoreAttempt run;
        ZelqorReader reader;
        CardFacts identity;
        run.lost = reader.connect();
        if (run.lost == 0) {
            run.lost = reader.activate(true, identity);
        }
        if (run.lost == 0) {
            run.report = restoreCard(reader, target, restoreKeys(), {}).report;
            run.lost = run.report.lost;
        }
        reader.disconnect();
        return run;
    }

    // The card read on a connection of its own with every key the cases give.
    CardImage cardNow()
    {
        ZelqorReader reader;
        CardFacts identity;
        EXPECT_EQ(reader.connect(), ZELQOR_OK);
        EXPECT_EQ(reader.activate(true, identity), ZELQOR_OK);
        const KeySearch search = findKeys(reader, restoreKeys());
        EXPECT_EQ(search.lost, 0) << statusText(search.lost);
        CardRead read = readCard(reader, search.keys, identity);
        EXPECT_EQ(read.lost, 0) << statusText(read.lost);
        reader.disconnect();
        return read.image;
    }

    void expectIntendedCard(const CardImage& card)
    {
        const CardImage target = intendedCard();
        for (std::size_t block = 1; block < mifare::kBlockCount; ++block) {
            if (readable(block)) {
                EXPECT_EQ(card.block(block), target.block(block)) << "block " << block;
            }
        }
        EXPECT_EQ(card.block(0), usedCard().block(0)) << "block 0 is never written";
    }

    ReaderBackend& backend() { return *m_backend; }
    bool onEmulator() const { return std::string(backendCase().name) == "emulator"; }

    TemporaryFile m_dump{"card.mfd"};
    ZelqorReader m_reader;
    CardFacts m_identity;

private:
    std::unique_ptr<ReaderBackend> m_backend;
};

class EveryBackend : public JobsTest, public ::testing::WithParamInterface<BackendCase>
{
protected:
    const BackendCase& backendCase() const override { return GetParam(); }
};

TEST_P(EveryBackend, InfoHasTheUidAndAtqaAndSakWhereTheReaderShowsThem)
{
    ASSERT_NO_FATAL_FAILURE(present(usedCard()));
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_EQ(m_identity.uid, (std::vector<std::uint8_t>{0x0A, 0x1B, 0x2C, 0x3D}));
    if (GetParam().atqaAndSak) {
        EXPECT_EQ(m_identity.atqa, (std::array<std::uint8_t, 2>{0x00, 0x04}));
        EXPECT_EQ(m_identity.sak, std::uint8_t{0x08});
    } else {
        // Never made up: unknown stays unknown.
        EXPECT_FALSE(m_identity.atqa);
        EXPECT_FALSE(m_identity.sak);
    }
}

TEST_P(EveryBackend, KeySearchFindsEveryKeyOfTheDictionaryAndNoOther)
{
    ASSERT_NO_FATAL_FAILURE(present(usedCard()));
    ASSERT_NO_FATAL_FAILURE(connect());
    std::size_t lastDone = 0;
    const KeySearch search =
        findKeys(m_reader, dictionary(), [&](std::size_t done, std::size_t) { lastDone = done; });
    EXPECT_EQ(search.lost, 0) << statusText(search.lost);
    EXPECT_EQ(lastDone, 32U);
    const KeyMap expected = keysOfImage(usedCard());
    for (std::size_t sector = 0; sector < mifare::kSectorCount; ++sector) {
        if (sector == kSecretSector) {
            EXPECT_FALSE(search.keys.a[sector]);
            EXPECT_FALSE(search.keys.b[sector]);
            continue;
        }
        EXPECT_EQ(search.keys.a[sector], expected.a[sector]) << "sector " << sector;
        EXPECT_EQ(search.keys.b[sector], expected.b[sector]) << "sector " << sector;
    }
}

TEST_P(EveryBackend, ReadLeavesUnknownWhatNoKeyReadsAndCarriesTheKeysFound)
{
    ASSERT_NO_FATAL_FAILURE(present(usedCard()));
    ASSERT_NO_FATAL_FAILURE(connect());
    const KeySearch search = findKeys(m_reader, dictionary());
    const CardImage card = cardWith(search.keys);
    const CardImage expected = usedCard();
    for (std::size_t block = 0; block < mifare::kBlockCount; ++block) {
        if (!readable(block)) {
            EXPECT_FALSE(card.blockPartlyKnown(block) || card.blockKnown(block)) << block;
            continue;
        }
        EXPECT_EQ(card.block(block), expected.block(block)) << "block " << block;
    }
    EXPECT_EQ(card.identity.uid, (std::vector<std::uint8_t>{0x0A, 0x1B, 0x2C, 0x3D}));
    // The search that reads in its own sessions sees the same card.
    CardImage together;
    together.identity = m_identity;
    const KeySearch reading = findKeys(m_reader, dictionary(), {}, &together);
    EXPECT_EQ(reading.lost, 0) << statusText(reading.lost);
    EXPECT_EQ(reading.keys, search.keys);
    for (std::size_t i = 0; i < mifare::kMemorySize; ++i) {
        ASSERT_EQ(together.byte(i), card.byte(i)) << "byte " << i;
    }
    EXPECT_EQ(together.identity, card.identity);
}

TEST_P(EveryBackend, RestoreWritesTheFileVerifiedAndNewKeysOpenTheSector)
{
    ASSERT_NO_FATAL_FAILURE(present(usedCard()));
    ASSERT_NO_FATAL_FAILURE(connect());
    const KeySearch search = findKeys(m_reader, dictionary());
    const CardImage before = cardWith(search.keys);
    const CardImage target = intendedCard();
    const WritePlan plan = planWrite(target, before, search.keys, {});
    ASSERT_FALSE(plan.refused());
    EXPECT_EQ(plan.writes(), kIntendedWrites);
    const WriteReport report = carryOut(m_reader, plan, search.keys);
    EXPECT_EQ(report.lost, 0) << statusText(report.lost);
    EXPECT_EQ(report.count(Outcome::Written), kIntendedWrites);
    EXPECT_EQ(report.count(Outcome::Failed), 0U);
    EXPECT_EQ(report.blocks[0].outcome, Outcome::Skipped);
    EXPECT_EQ(report.keysNow.a[5], kNewKeyA);
    EXPECT_EQ(report.keysNow.b[5], kNewKeyB);
    for (const BlockReport& block : report.blocks) {
        EXPECT_NE(block.outcome, Outcome::Failed)
            << "block " << block.block << ": " << block.detail;
    }

    ASSERT_NO_FATAL_FAILURE(expectIntendedCard(cardWith(report.keysNow)));
    EXPECT_NE(m_reader.authenticate(5, KeyType::A, mifare::kFactoryKey), ZELQOR_OK);
    // The refusal costs the session, not the card: the new key opens the sector.
    EXPECT_EQ(m_reader.authenticate(5, KeyType::A, kNewKeyA), ZELQOR_OK);
}

TEST_P(EveryBackend, FormatResetsEverySectorWhoseKeysAreKnown)
{
    ASSERT_NO_FATAL_FAILURE(present(usedCard()));
    ASSERT_NO_FATAL_FAILURE(connect());
    const KeySearch search = findKeys(m_reader, dictionary());
    const CardImage before = cardWith(search.keys);
    const WritePlan plan = planWrite(factoryImage(), before, search.keys, {});
    ASSERT_FALSE(plan.refused());
    const WriteReport report = carryOut(m_reader, plan, search.keys);
    EXPECT_EQ(report.lost, 0) << statusText(report.lost);
    EXPECT_EQ(report.count(Outcome::Failed), 0U);
    // The secret sector is skipped: its four blocks.
    EXPECT_EQ(report.count(Outcome::Skipped), 4U);
    const KeySearch again = findKeys(m_reader, {mifare::kFactoryKey});
    const CardImage after = cardWith(again.keys);
    const CardImage factory = factoryImage();
    for (std::size_t block = 1; block < mifare::kBlockCount; ++block) {
        if (mifare::sectorOf(block) == kSecretSector) {
            EXPECT_FALSE(after.blockKnown(block));
            continue;
        }
        EXPECT_EQ(after.block(block), factory.block(block)) << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, EveryBackend, ::testing::ValuesIn(zelqor_test::everyBackend()),
                         zelqor_test::backendCaseName);

// A card that can leave the field: the restore cut off at every write, once before the card got
// it and once after, then run again, ends in the intended card.
class BackendWithItsOwnCard : public EveryBackend
{
};

TEST_P(BackendWithItsOwnCard, RestoreCutOffAtEveryWriteEndsInTheIntendedCardWhenRunAgain)
{
    const CardImage target = intendedCard();
    TemporaryFile log("frames.log");
    std::vector<std::size_t> writes;
    {
        // pcsc-card logs its APDUs anyway.
        std::vector<std::string> logging;
        if (onEmulator()) {
            logging = {"--log", log.string()};
        }
        ASSERT_NO_FATAL_FAILURE(present(usedCard(), logging));
        const RestoreAttempt whole = restore(target);
        ASSERT_EQ(whole.lost, 0) << statusText(whole.lost);
        ASSERT_EQ(whole.report.count(Outcome::Written), kIntendedWrites);
        writes = ostrel::testing::writeCommands(backend(), log.string());
        backend().detach();
    }
    // Each write, and the library's read-back after it.
    ASSERT_EQ(writes.size(), kIntendedWrites);
    for (std::size_t command : writes) {
        for (std::size_t removeAfter : {command - 1, command}) {
            SCOPED_TRACE("card removed after command " + std::to_string(removeAfter));
            ASSERT_NO_FATAL_FAILURE(
                present(usedCard(), {"--remove-after", std::to_string(removeAfter)}));
            const RestoreAttempt cut = restore(target);
            EXPECT_TRUE(cardLost(cut.lost)) << "the card was taken away during the run";
            EXPECT_LT(cut.report.count(Outcome::Written), kIntendedWrites);
            ASSERT_TRUE(backend().putCardBack());
            // What the cut-off run calls written, the card holds.
            const CardImage between = cardNow();
            for (const BlockReport& block : cut.report.blocks) {
                if (block.outcome == Outcome::Written) {
                    EXPECT_EQ(between.block(block.block), target.block(block.block))
                        << "block " << block.block;
                }
            }
            const RestoreAttempt resumed = restore(target);
            EXPECT_EQ(resumed.lost, 0) << statusText(resumed.lost);
            EXPECT_EQ(resumed.report.count(Outcome::Failed), 0U);
            expectIntendedCard(cardNow());
            backend().detach();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, BackendWithItsOwnCard,
                         ::testing::ValuesIn(zelqor_test::backendsWithTheirOwnCard()),
                         zelqor_test::backendCaseName);

} // namespace
} // namespace jobs
