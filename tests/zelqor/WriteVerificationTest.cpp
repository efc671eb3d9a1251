// Verified writes and value operations, the key memory and re-selection: the library's common
// layer over a card that can be told to acknowledge what it does not keep.
#include "mifare/AccessConditions.h"
#include "mifare/ValueBlock.h"
#include "reader/zelqor.h"
#include "zelqor/Library.h"
#include "zelqor/sim/SimulatedReader.h"

#include <gtest/gtest.h>

#include <memory>

namespace zelqor {
namespace {

using namespace mifare;

// The key the library's key memory holds before anything is downloaded, as the key-memory fixture
// test shows through keysTried.
constexpr Key kFactoryKey{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr Key kNewKey{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
// With four blocks to a sector, as address / 4 reckons in the API test, sector 2 holds blocks 8 to
// 11, and 11, its last, is the trailer.
constexpr std::uint8_t kSector = 2;
constexpr std::uint8_t kDataBlock = 8;
constexpr std::uint8_t kTrailer = 11;

// How the card misbehaves while it acknowledges every command.
enum class Fault
{
    None,
    KeepsOldBytes,   // acknowledges a write and keeps what was there
    KeepsOldKeyB,    // writes a trailer but for its Key B
    ValueOffByOne,   // adds one more than it was told
    WrapsOnOverflow, // accepts a value result outside 32 bits and wraps it
};

// The fixture owns it and each FaultyReader holds it by reference, so a test can change the fault
// between calls and can see every key tried across reconnections.
struct CardFaults
{
    Fault fault = Fault::None;
    std::vector<Key> keysTried;
};

// A simulated reader that does what CardFaults says instead of the right thing.
class FaultyReader final : public Backend
{
public:
    // Each instance starts its own simulated card in the delivery state, so every new connection
    // faces a fresh card.
    explicit FaultyReader(CardFaults& faults)
        : m_faults(faults), m_reader(simcard::MifareClassicCard::deliveryState())
    {}

    std::int16_t connect(std::int32_t baud, Deadline deadline) override
    {
        return m_reader.connect(baud, deadline);
    }
    void disconnect() override { m_reader.disconnect(); }
    std::int16_t request(RequestType type, ActivatedCard& found) override
    {
        return m_reader.request(type, found);
    }
    std::int16_t anticollision(ActivatedCard& found) override
    {
        return m_reader.anticollision(found);
    }
    std::int16_t select(ActivatedCard& card) override { return m_reader.select(card); }
    std::int16_t halt() override { return m_reader.halt(); }
    std::int16_t beep() override { return m_reader.beep(); }
    std::int16_t setAuthenticationTimeout(std::uint16_t ms) override
    {
        return m_reader.setAuthenticationTimeout(ms);
    }
    std::int16_t authenticate(KeyType keyType, std::uint8_t sector, const Key& key,
                              const ActivatedCard& card) override
    {
        // Recorded before forwarding, so keys the card refuses are counted too.
        m_faults.keysTried.push_back(key);
        return m_reader.authenticate(keyType, sector, key, card);
    }
    std::int16_t read(std::uint8_t address, Block& data) override
    {
        return m_reader.read(address, data);
    }
    std::int16_t write(std::uint8_t address, const Block& data) override
    {
        switch (m_faults.fault) {
        case Fault::KeepsOldBytes:
            // Reports success without touching the card, so the old bytes stay.
            return ZELQOR_OK;
        case Fault::KeepsOldKeyB: {
            Block kept = data;
            const Block& old = m_reader.card().block(address);
            // Bytes 10 to 15 are where trailerWith puts Key B. Copying the old ones in writes
            // everything except the new Key B.
            std::copy(old.begin() + 10, old.end(), kept.begin() + 10);
            return m_reader.write(address, kept);
        }
        default:
            return m_reader.write(address, data);
        }
    }
    std::int16_t increment(std::uint8_t address, std::uint32_t value) override
    {
        return change(address, std::int64_t{value}, [&] {
            // Only increments are skewed: incrementing 100 by 5 leaves 106.
            const std::uint32_t amount = m_faults.fault == Fault::ValueOffByOne ? value + 1 : value;
            return m_reader.increment(address, amount);
        });
    }
    std::int16_t decrement(std::uint8_t address, std::uint32_t value) override
    {
        return change(address, -std::int64_t{value},
                      [&] { return m_reader.decrement(address, value); });
    }

private:
    // Without WrapsOnOverflow this just runs the card's own operation. With it, the card's
    // increment or decrement is bypassed: the value plus delta is taken in 64 bits, cut to 32 and
    // written back as a plain value block. For example, INT32_MAX - 1 plus 2 gives 0x80000000,
    // which reads as INT32_MIN.
    template <typename Operation>
    std::int16_t change(std::uint8_t address, std::int64_t delta, Operation operation)
    {
        if (m_faults.fault != Fault::WrapsOnOverflow) {
            return operation();
        }
        const Block& block = m_reader.card().block(address);
        const auto wrapped =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(*valueOf(block) + delta));
        return m_reader.write(address, makeValueBlock(wrapped, block[12]));
    }

    CardFaults& m_faults;
    sim::SimulatedReader m_reader;
};

class WriteVerification : public testing::Test
{
protected:
    // ZELQOR_COM1 maps to "faulty", the scheme of the table's one row. The row checks that the
    // address is that same text and builds a FaultyReader over m_faults.
    WriteVerification()
        : m_library(
              [](const std::string& name) -> std::optional<std::string> {
                  return name == "ZELQOR_COM1" ? std::optional<std::string>("faulty")
                                               : std::nullopt;
              },
              {{"faulty", [this](const PortTarget& target) -> std::unique_ptr<Backend> {
                    EXPECT_EQ(target.address, "faulty");
                    return std::make_unique<FaultyReader>(m_faults);
                }}})
    {}

    // Each test starts connected, with the card found and sector 2 authenticated with the factory
    // key.
    void SetUp() override
    {
        ASSERT_EQ(m_library.init(1, 115200), ZELQOR_OK);
        ASSERT_NO_FATAL_FAILURE(open());
    }

    // Mode 2 goes with Key A here, as mode 3 goes with Key B in the trailer test; in both, the key
    // is passed in the call.
    void open(std::uint8_t mode = 2)
    {
        std::uint32_t serial = 0;
        ASSERT_EQ(m_library.card(0, &serial), ZELQOR_OK);
        ASSERT_EQ(m_library.loadKey(mode, kSector, kFactoryKey.data()), ZELQOR_OK);
    }

    // Uses EXPECT, so after a failed read the test goes on and gets back whatever the buffer then
    // holds.
    Block readBlock(std::uint8_t address)
    {
        Block data{};
        EXPECT_EQ(m_library.read(address, data.data()), ZELQOR_OK);
        return data;
    }

    // Key A goes in bytes 0 to 5, the access bytes in 6 to 8, and Key B in 10 to 15; byte 9 is set
    // to 0x69, the value the delivered trailer shows there.
    static Block trailerWith(const Key& keyA, const AccessBytes& access, const Key& keyB)
    {
        Block trailer{};
        std::copy(keyA.begin(), keyA.end(), trailer.begin());
        std::copy(access.begin(), access.end(), trailer.begin() + 6);
        trailer[9] = 0x69;
        std::copy(keyB.begin(), keyB.end(), trailer.begin() + 10);
        return trailer;
    }

    // Declared before m_library, so it is built first and destroyed last, outliving the library
    // and the FaultyReader it holds.
    CardFaults m_faults;
    Library m_library;
};

TEST_F(WriteVerification, AWriteTheCardDidNotKeepIsNeverASuccess)
{
    const Block pattern{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    m_faults.fault = Fault::KeepsOldBytes;
    EXPECT_EQ(m_library.write(kDataBlock, pattern.data()), ZELQOR_ERR_NOT_VERIFIED);
    // The block still reads as zeros, and the read succeeding shows that the failed verification
    // kept the session authenticated.
    EXPECT_EQ(readBlock(kDataBlock), Block{}) << "the same session goes on";

    m_faults.fault = Fault::None;
    EXPECT_EQ(m_library.write(kDataBlock, pattern.data()), ZELQOR_OK);
    EXPECT_EQ(readBlock(kDataBlock), pattern);
}

TEST_F(WriteVerification, TrailerComparesWhatAReadCanShow)
{
    const AccessBytes transport{0xFF, 0x07, 0x80};
    // Data 000, trailer 011: Key B secret, written by Key B only.
    const AccessBytes keyBSecret{0x7F, 0x07, 0x88};
    const struct
    {
        const char* what;
        Fault fault;
        AccessBytes access;
        std::int16_t expected;
    } cases[] = {
        {"all kept; Key A reads as zeros and is not compared", Fault::None, transport, ZELQOR_OK},
        {"nothing kept", Fault::KeepsOldBytes, {0x7F, 0x07, 0x88}, ZELQOR_ERR_NOT_VERIFIED},
        {"readable Key B not kept", Fault::KeepsOldKeyB, transport, ZELQOR_ERR_NOT_VERIFIED},
        {"secret Key B cannot be compared", Fault::KeepsOldKeyB, keyBSecret, ZELQOR_OK},
    };
    for (const auto& trailerCase : cases) {
        SCOPED_TRACE(trailerCase.what);
        ASSERT_NO_FATAL_FAILURE(open());
        m_faults.fault = trailerCase.fault;
        // Key A stays the factory key while Key B becomes kNewKey, so an old Key B the card kept
        // shows in the read-back whenever Key B is readable.
        const Block trailer = trailerWith(kFactoryKey, trailerCase.access, kNewKey);
        EXPECT_EQ(m_library.write(kTrailer, trailer.data()), trailerCase.expected);
        // Put the transport trailer back, through Key B where the new bits want it.
        m_faults.fault = Fault::None;
        // Restoring needs Key B only when the secret-Key-B bits really took effect; every other
        // case left transport bits, through which Key A may write.
        const bool keyBWrites =
            trailerCase.expected == ZELQOR_OK && trailerCase.access == keyBSecret;
        std::uint32_t serial = 0;
        ASSERT_EQ(m_library.card(0, &serial), ZELQOR_OK);
        // Under KeepsOldKeyB the card kept the factory Key B, so the factory key is the one that
        // authenticates.
        const Key& keyB = trailerCase.fault == Fault::KeepsOldKeyB ? kFactoryKey : kNewKey;
        ASSERT_EQ(keyBWrites ? m_library.loadKey(3, kSector, keyB.data())
                             : m_library.loadKey(2, kSector, kFactoryKey.data()),
                  ZELQOR_OK);
        // Back to transport bits through Key B makes Key B readable, so data: the card then
        // refuses Key B the read-back, and the write stays unproven in that session.
        const Block delivery = trailerWith(kFactoryKey, transport, kFactoryKey);
        EXPECT_EQ(m_library.write(kTrailer, delivery.data()),
                  keyBWrites ? ZELQOR_ERR_NOT_VERIFIED : ZELQOR_OK);
        ASSERT_NO_FATAL_FAILURE(open());
        // Key A reads as zeros, so every case must end with the delivered trailer, whatever it
        // wrote.
        EXPECT_EQ(readBlock(kTrailer), (Block{0, 0, 0, 0, 0, 0, 0xFF, 0x07, 0x80, 0x69, 0xFF, 0xFF,
                                              0xFF, 0xFF, 0xFF, 0xFF}));
    }
}

TEST_F(WriteVerification, ATrailerWriteTheAccessBitsForbidIsNotVerified)
{
    // Trailer 000: Key A writes both keys but never the access bits, so the card keeps its own.
    const Block locked =
        trailerWith(kFactoryKey, AccessConditions::encode({0, 0, 0, 0}), kFactoryKey);
    // From transport bits Key A may write the access bits, so this change is kept and verifies.
    ASSERT_EQ(m_library.write(kTrailer, locked.data()), ZELQOR_OK);
    ASSERT_NO_FATAL_FAILURE(open());
    const Block transport = trailerWith(kFactoryKey, {0xFF, 0x07, 0x80}, kFactoryKey);
    // The card keeps the locked bits, so the read-back differs from what was sent.
    EXPECT_EQ(m_library.write(kTrailer, transport.data()), ZELQOR_ERR_NOT_VERIFIED);
}

TEST_F(WriteVerification, ValueOperationsMustMoveTheValueByTheOperand)
{
    const Block start = makeValueBlock(100, kDataBlock);
    ASSERT_EQ(m_library.write(kDataBlock, start.data()), ZELQOR_OK);

    m_faults.fault = Fault::ValueOffByOne;
    // The card adds 6, so 100 becomes 106 instead of 105 and the check fails.
    EXPECT_EQ(m_library.increment(kDataBlock, 5), ZELQOR_ERR_NOT_VERIFIED);
    m_faults.fault = Fault::None;
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(valueOf(readBlock(kDataBlock)), 106) << "the card did change it, wrongly";
    EXPECT_EQ(m_library.increment(kDataBlock, 4), ZELQOR_OK);
    EXPECT_EQ(m_library.decrement(kDataBlock, 10), ZELQOR_OK);
    EXPECT_EQ(valueOf(readBlock(kDataBlock)), 100);

    // INT32_MAX - 1 plus 2 would be 2^31, outside 32 signed bits, so the faulty card wraps it to
    // INT32_MIN.
    const Block nearTop = makeValueBlock(std::numeric_limits<std::int32_t>::max() - 1, kDataBlock);
    ASSERT_EQ(m_library.write(kDataBlock, nearTop.data()), ZELQOR_OK);
    m_faults.fault = Fault::WrapsOnOverflow;
    EXPECT_EQ(m_library.increment(kDataBlock, 2), ZELQOR_ERR_NOT_VERIFIED) << "wrapped around";
    m_faults.fault = Fault::None;
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(valueOf(readBlock(kDataBlock)), std::numeric_limits<std::int32_t>::min());
}

TEST_F(WriteVerification, TheSimulatedCardsOverflowRefusalIsItsOwnStatus)
{
    const Block top = makeValueBlock(std::numeric_limits<std::int32_t>::max(), kDataBlock);
    ASSERT_EQ(m_library.write(kDataBlock, top.data()), ZELQOR_OK);
    // Without any fault the simulated card refuses to go past INT32_MAX with its own status, and
    // the block keeps its value.
    EXPECT_EQ(m_library.increment(kDataBlock, 1), ZELQOR_ERR_OVERFLOW);
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(readBlock(kDataBlock), top);
}

TEST_F(WriteVerification, KeyMemoryLivesInTheLibraryAndStartsAtTheFactoryKey)
{
    m_faults.keysTried.clear();
    // Type 0 uses the stored key, still the factory key. downloadKey then stores kNewKey under
    // type 1, and the card's factory Key B refuses it.
    ASSERT_EQ(m_library.authentication(0, kSector), ZELQOR_OK);
    ASSERT_EQ(m_library.downloadKey(1, kSector, kNewKey.data()), ZELQOR_OK);
    EXPECT_EQ(m_library.authentication(1, kSector), ZELQOR_ERR_AUTH_FAILED);
    ASSERT_EQ(m_faults.keysTried.size(), 2U);
    EXPECT_EQ(m_faults.keysTried[0], kFactoryKey);
    EXPECT_EQ(m_faults.keysTried[1], kNewKey) << "the backend gets the stored key";

    // A new connection, even through a new backend object, keeps the memory.
    m_library.exit();
    // The new connection builds a new FaultyReader, and with it a fresh card, yet authentication
    // still hands the backend kNewKey.
    ASSERT_EQ(m_library.init(1, 115200), ZELQOR_OK);
    ASSERT_NO_FATAL_FAILURE(open());
    m_faults.keysTried.clear();
    EXPECT_EQ(m_library.authentication(1, kSector), ZELQOR_ERR_AUTH_FAILED);
    EXPECT_EQ(m_faults.keysTried.at(0), kNewKey);
    EXPECT_EQ(m_library.authentication(0, kSector), ZELQOR_OK) << "re-selected after the failure";
}

// The read-back never needs another key: whoever may change a block may read it.
TEST(AccessConditionsForVerification, AKeyThatMayChangeABlockMayReadIt)
{
    // Eight conditions by two keys by three operations; reading is checked only where the change
    // is allowed.
    const DataOperation changes[] = {DataOperation::Write, DataOperation::Increment,
                                     DataOperation::Decrement};
    for (AccessCondition condition = 0; condition < 8; ++condition) {
        for (const KeyType key : {KeyType::A, KeyType::B}) {
            SCOPED_TRACE(testing::Message() << "condition " << int(condition) << ", key "
                                            << (key == KeyType::A ? "A" : "B"));
            for (const DataOperation change : changes) {
                if (dataAccessAllowed(condition, change, key)) {
                    EXPECT_TRUE(dataAccessAllowed(condition, DataOperation::Read, key));
                }
            }
        }
    }
}

TEST(AccessConditionsForVerification, AKeyThatMayWriteATrailerMayReadItsAccessBitsAfterwards)
{
    const TrailerField fields[] = {TrailerField::KeyA, TrailerField::AccessBits,
                                   TrailerField::KeyB};
    for (AccessCondition before = 0; before < 8; ++before) {
        for (const KeyType key : {KeyType::A, KeyType::B}) {
            // A key counts as writing the trailer if it may write any one of its three fields.
            const bool writes = std::any_of(std::begin(fields), std::end(fields), [&](auto field) {
                return trailerWriteAllowed(before, field, key);
            });
            if (!writes) {
                continue;
            }
            // Every condition the write could leave behind, since the read-back comes after the
            // new bits apply.
            for (AccessCondition after = 0; after < 8; ++after) {
                SCOPED_TRACE(testing::Message() << "trailer " << int(before) << " -> " << int(after)
                                                << ", key " << (key == KeyType::A ? "A" : "B"));
                // A Key B that becomes readable is data: the card then refuses it everything.
                const bool keyIsData = key == KeyType::B && keyBReadable(after);
                // Otherwise the access bits must be readable with the same key that wrote them.
                EXPECT_TRUE(keyIsData || trailerReadAllowed(after, TrailerField::AccessBits, key));
            }
        }
    }
}

} // namespace
} // namespace zelqor
