// The card against the reference's two permission tables, written out here independently of the
// card's own tables.
#include "mifare/ValueBlock.h"
#include "tests/simcard/CardFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

namespace simcard {
namespace {

using namespace mifare;
using namespace fixture;

// "A", "B", "AB" or "-" (never).
bool grants(std::string_view keys, KeyType key)
{
    // A key is granted when its letter appears in the table cell, so "AB" grants both keys and "-"
    // grants neither; for example grants("B", KeyType::A) is false.
    return keys.find(key == KeyType::A ? 'A' : 'B') != std::string_view::npos;
}

// One row of the data-block permission table: the three access bits as written, then the keys
// allowed for each operation, with decrement, transfer and restore sharing one column.
struct DataRow
{
    const char* bits;
    const char* read;
    const char* write;
    const char* increment;
    const char* decrementTransferRestore;
};

// Eight rows, one for each bit pattern. For example, "110" lets either key read but only Key B
// write or increment, while either key may decrement, transfer or restore.
const DataRow kDataRows[] = {
    {"000", "AB", "AB", "AB", "AB"}, {"010", "AB", "-", "-", "-"},  {"100", "AB", "B", "-", "-"},
    {"110", "AB", "B", "B", "AB"},   {"001", "AB", "-", "-", "AB"}, {"011", "B", "B", "-", "-"},
    {"101", "B", "-", "-", "-"},     {"111", "-", "-", "-", "-"},
};

// Lets gtest show a row by its bits in failure messages and parameter dumps.
void PrintTo(const DataRow& row, std::ostream* out)
{
    *out << row.bits;
}

// Decrement, Restore and Transfer all reach the default branch, because the table gives them one
// shared column.
const char* keysFor(const DataRow& row, DataOperation operation)
{
    switch (operation) {
    case DataOperation::Read:
        return row.read;
    case DataOperation::Write:
        return row.write;
    case DataOperation::Increment:
        return row.increment;
    default:
        return row.decrementTransferRestore;
    }
}

// Indexes by the enumerator's integer value, so the array must list the names in the order
// DataOperation declares them.
const char* nameOf(DataOperation operation)
{
    constexpr const char* kNames[] = {"Read",      "Write",   "Increment",
                                      "Decrement", "Restore", "Transfer"};
    return kNames[static_cast<int>(operation)];
}

} // namespace

// Gives failure messages the operation's name instead of its integer value.
void PrintTo(DataOperation operation, std::ostream* out)
{
    *out << nameOf(operation);
}

namespace {

// Sector 1: block 4 is an open value block (000) that feeds transfers, block 5 carries the
// condition under test, and the trailer (011) keeps Key B secret so both keys work.
constexpr std::uint8_t kSource = 4;
constexpr std::uint8_t kTarget = 5;
// Block 7 is sector 1's trailer, so authenticating to it opens blocks 4 and 5 as well.
constexpr std::uint8_t kTrailer = 7;

// One case for each combination of table row, key and operation: 8 × 2 × 6 = 96 cases.
class DataBlockAccess : public testing::TestWithParam<std::tuple<DataRow, KeyType, DataOperation>>
{
};

TEST_P(DataBlockAccess, FollowsTheDataBlockTable)
{
    const auto& [row, key, operation] = GetParam();
    // Both data blocks hold value blocks so that increment, decrement and restore have a valid
    // value to work on. In the trailer, group 0 (block 4) is open, group 1 (block 5) takes the
    // row's condition, and group 3 (the trailer) is 011.
    CardMemory memory = MifareClassicCard::deliveryState();
    memory[kSource] = makeValueBlock(100, kSource);
    memory[kTarget] = makeValueBlock(200, kTarget);
    memory[kTrailer] = trailer(kKeyA, {0b000, condition(row.bits), 0b000, 0b011}, kKeyB);
    MifareClassicCard card(memory);
    // Authenticates with the key under test, so the permission check is made against that key.
    ASSERT_NO_FATAL_FAILURE(activateAndAuthenticate(card, key, kTrailer, keyFor(key)));

    // The expectation comes from this file's table, not from the card's own tables.
    const bool allowed = grants(keysFor(row, operation), key);
    // The value 300 differs from the stored 200, so an allowed write shows up in the block.
    const Block written = makeValueBlock(300, kTarget);
    // The block is expected to stay the same unless a write or transfer succeeds. Even an allowed
    // increment, decrement or restore must leave block 5 unchanged.
    Block expectedAfter = memory[kTarget];
    CardResult result = CardResult::Ok;
    Block readBack{};
    switch (operation) {
    case DataOperation::Read:
        result = card.read(kTarget, readBack);
        break;
    case DataOperation::Write:
        result = card.write(kTarget, written);
        expectedAfter = allowed ? written : memory[kTarget];
        break;
    case DataOperation::Increment:
        result = card.increment(kTarget, 1);
        break;
    case DataOperation::Decrement:
        result = card.decrement(kTarget, 1);
        break;
    case DataOperation::Restore:
        result = card.restore(kTarget);
        break;
    case DataOperation::Transfer:
        // Restoring block 4 (open to both keys) first loads a value for the transfer to store.
        // ASSERT keeps a failed restore from looking like a refused transfer.
        ASSERT_EQ(card.restore(kSource), CardResult::Ok);
        result = card.transfer(kTarget);
        // An allowed transfer must leave block 5 byte for byte equal to block 4, including block
        // 4's address bytes.
        expectedAfter = allowed ? memory[kSource] : memory[kTarget];
        break;
    }

    EXPECT_EQ(result, allowed ? CardResult::Ok : CardResult::Refused);
    // A refusal also drops the card to Idle, so only an allowed operation leaves it Authenticated.
    EXPECT_EQ(card.state(), allowed ? CardState::Authenticated : CardState::Idle);
    EXPECT_EQ(card.block(kTarget), expectedAfter);
    if (operation == DataOperation::Read && allowed) {
        // The data is compared only for an allowed read; a refused read leaves readBack unchecked.
        EXPECT_EQ(readBack, memory[kTarget]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryCondition, DataBlockAccess,
    testing::Combine(testing::ValuesIn(kDataRows), testing::Values(KeyType::A, KeyType::B),
                     testing::Values(DataOperation::Read, DataOperation::Write,
                                     DataOperation::Increment, DataOperation::Decrement,
                                     DataOperation::Restore, DataOperation::Transfer)),
    [](const auto& info) {
        // Joins "C", the row's bits, the fixture's key name and the operation name with
        // underscores.
        return std::string("C") + std::get<0>(info.param).bits + "_" +
               fixture::nameOf(std::get<1>(info.param)) + "_" + nameOf(std::get<2>(info.param));
    });

// Index 0 of each array is Key A, index 1 is the access bits and index 2 is Key B. Each cell names
// the keys that may read or write that field.
struct TrailerRow
{
    const char* bits;
    // Key A, access bits, Key B.
    std::array<const char*, 3> read;
    std::array<const char*, 3> write;
};

// In every row Key A is unreadable. For example, "011" lets both keys read the access bits, and
// only Key B may write any of the three fields.
const TrailerRow kTrailerRows[] = {
    {"000", {"-", "A", "A"}, {"A", "-", "A"}},  {"010", {"-", "A", "A"}, {"-", "-", "-"}},
    {"100", {"-", "AB", "-"}, {"B", "-", "B"}}, {"110", {"-", "AB", "-"}, {"-", "-", "-"}},
    {"001", {"-", "A", "A"}, {"A", "A", "A"}},  {"011", {"-", "AB", "-"}, {"B", "B", "B"}},
    {"101", {"-", "AB", "-"}, {"-", "B", "-"}}, {"111", {"-", "AB", "-"}, {"-", "-", "-"}},
};

void PrintTo(const TrailerRow& row, std::ostream* out)
{
    *out << row.bits;
}

// A byte range inside a trailer block, used to compare one field at a time.
struct Field
{
    const char* name;
    std::size_t offset;
    std::size_t length;
};

// Byte 9 follows the access bits.
constexpr Field kFields[] = {{"key A", 0, 6}, {"access bits", 6, 4}, {"key B", 10, 6}};

// Compares only bytes [offset, offset + length). For the access bits this covers bytes 6 to 9.
bool fieldEquals(const Block& block, const Block& expected, const Field& field)
{
    return std::equal(block.begin() + long(field.offset),
                      block.begin() + long(field.offset + field.length),
                      expected.begin() + long(field.offset));
}

// Block 11 is the trailer of sector 2.
constexpr std::uint8_t kTrailerUnderTest = 11;

class TrailerAccess : public testing::TestWithParam<std::tuple<TrailerRow, KeyType>>
{
protected:
    void SetUp() override
    {
        const auto& [row, key] = GetParam();
        // Data groups 0 to 2 get condition 0, and the trailer's own group gets the row's
        // condition.
        m_memory[kTrailerUnderTest] = trailer(kKeyA, {0, 0, 0, condition(row.bits)}, kKeyB);
    }

    // gtest builds a new fixture for each test, so each one starts from a fresh delivery-state
    // memory.
    CardMemory m_memory = MifareClassicCard::deliveryState();
};

TEST_P(TrailerAccess, ReadShowsOnlyReadableFields)
{
    const auto& [row, key] = GetParam();
    MifareClassicCard card(m_memory);
    ASSERT_NO_FATAL_FAILURE(activateAndAuthenticate(card, key, kTrailerUnderTest, keyFor(key)));
    Block data{};
    const CardResult result = card.read(kTrailerUnderTest, data);

    bool anyReadable = false;
    for (std::size_t field = 0; field < 3; ++field) {
        anyReadable = anyReadable || grants(row.read[field], key);
    }
    // The read succeeds if at least one field is readable with this key; otherwise it is refused.
    ASSERT_EQ(result, anyReadable ? CardResult::Ok : CardResult::Refused);
    // When nothing is readable, the loop condition skips every field comparison.
    for (std::size_t field = 0; field < 3 && anyReadable; ++field) {
        SCOPED_TRACE(kFields[field].name);
        // A field the key may not read must come back as zeros, and a readable field as stored.
        // Since Key A is never readable, its six bytes always read as zero.
        const Block expected = grants(row.read[field], key) ? m_memory[kTrailerUnderTest] : Block{};
        EXPECT_TRUE(fieldEquals(data, expected, kFields[field])) << testing::PrintToString(data);
    }
}

TEST_P(TrailerAccess, WriteChangesOnlyWritableFields)
{
    const auto& [row, key] = GetParam();
    MifareClassicCard card(m_memory);
    ASSERT_NO_FATAL_FAILURE(activateAndAuthenticate(card, key, kTrailerUnderTest, keyFor(key)));
    // Different bits for data block 0, the same for the trailer, so the sector stays usable.
    const Key newKeyA{0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5};
    const Key newKeyB{0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5};
    // Only data group 0 and both keys change, so any field that actually changes shows that it was
    // writable.
    const Block written = trailer(newKeyA, {0b100, 0, 0, condition(row.bits)}, newKeyB, 0x42);
    const CardResult result = card.write(kTrailerUnderTest, written);

    bool anyWritable = false;
    for (std::size_t field = 0; field < 3; ++field) {
        anyWritable = anyWritable || grants(row.write[field], key);
    }
    // The write succeeds if any field is writable, even when others are not.
    EXPECT_EQ(result, anyWritable ? CardResult::Ok : CardResult::Refused);
    for (std::size_t field = 0; field < 3; ++field) {
        SCOPED_TRACE(kFields[field].name);
        // Writable fields must take the written bytes, and the rest must keep the old ones,
        // whether or not the write as a whole succeeded.
        const Block& expected =
            grants(row.write[field], key) ? written : m_memory[kTrailerUnderTest];
        EXPECT_TRUE(fieldEquals(card.block(kTrailerUnderTest), expected, kFields[field]));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCondition, TrailerAccess,
                         testing::Combine(testing::ValuesIn(kTrailerRows),
                                          testing::Values(KeyType::A, KeyType::B)),
                         [](const auto& info) {
                             return std::string("C") + std::get<0>(info.param).bits + "_" +
                                    fixture::nameOf(std::get<1>(info.param));
                         });

// These are exactly the conditions whose Key B column in the trailer table is not "-". When Key B
// is readable, it still authenticates but opens no data, even though data group 0 is 000 here.
TEST(KeyBRule, ReadableKeyBAuthenticatesButOpensNothing)
{
    const struct
    {
        const char* bits;
        bool keyBReadable;
    } cases[] = {{"000", true},  {"010", true},  {"001", true},  {"100", false},
                 {"110", false}, {"011", false}, {"101", false}, {"111", false}};
    for (const auto& trailerCase : cases) {
        SCOPED_TRACE(trailerCase.bits);
        CardMemory memory = MifareClassicCard::deliveryState();
        memory[7] = trailer(kKeyA, {0, 0, 0, condition(trailerCase.bits)}, kKeyB);
        MifareClassicCard card(memory);
        ASSERT_NO_FATAL_FAILURE(activateAndAuthenticate(card, KeyType::B, 7, kKeyB));
        Block data{};
        EXPECT_EQ(card.read(4, data),
                  trailerCase.keyBReadable ? CardResult::Refused : CardResult::Ok);

        // Authenticates again because the refused read in the same case drops the card to Idle.
        ASSERT_NO_FATAL_FAILURE(activateAndAuthenticate(card, KeyType::B, 7, kKeyB));
        EXPECT_EQ(card.write(4, Block{1}),
                  trailerCase.keyBReadable ? CardResult::Refused : CardResult::Ok);
    }
}

// Tries every data condition 0 to 7 on block 0, with both keys. Block 1's group is 0 and the
// trailer is 011, so both keys authenticate.
TEST(MemoryGuards, BlockZeroIsNeverWritable)
{
    for (AccessCondition dataCondition = 0; dataCondition < 8; ++dataCondition) {
        for (const KeyType key : {KeyType::A, KeyType::B}) {
            SCOPED_TRACE(testing::Message() << int(dataCondition) << " " << fixture::nameOf(key));
            CardMemory memory = MifareClassicCard::deliveryState();
            memory[1] = makeValueBlock(7, 1);
            memory[3] = trailer(kKeyA, {dataCondition, 0, 0, 0b011}, kKeyB);
            MifareClassicCard card(memory);
            ASSERT_NO_FATAL_FAILURE(activateAndAuthenticate(card, key, 3, keyFor(key)));
            EXPECT_EQ(card.write(0, Block{}), CardResult::Refused);

            // Authenticates again because the refused write left the card Idle.
            ASSERT_NO_FATAL_FAILURE(activateAndAuthenticate(card, key, 3, keyFor(key)));
            // A transfer to block 0 is tried only when block 1's value could be loaded.
            if (card.restore(1) == CardResult::Ok) {
                EXPECT_EQ(card.transfer(0), CardResult::Refused);
            }
            // Block 0 must stay as delivered whatever the command results were.
            EXPECT_EQ(card.block(0), memory[0]);
        }
    }
}

// Authenticated to sector 1, every command on block 8 (sector 2), or on block 64 past a 1K card's
// last block 63, must be refused. Each refusal must drop the card to Idle and leave block 8
// unchanged.
TEST(MemoryGuards, BlocksOutsideTheAuthenticatedSectorAreRefused)
{
    CardMemory memory = MifareClassicCard::deliveryState();
    memory[8] = makeValueBlock(5, 8);
    const struct
    {
        const char* what;
        std::function<CardResult(MifareClassicCard&)> command;
    } commands[] = {
        {"read",
         [](MifareClassicCard& card) {
             Block data{};
             return card.read(8, data);
         }},
        {"read of a block past the card",
         [](MifareClassicCard& card) {
             Block data{};
             return card.read(64, data);
         }},
        {"write", [](MifareClassicCard& card) { return card.write(8, Block{1}); }},
        {"increment", [](MifareClassicCard& card) { return card.increment(8, 1); }},
        {"decrement", [](MifareClassicCard& card) { return card.decrement(8, 1); }},
        {"restore", [](MifareClassicCard& card) { return card.restore(8); }},
        {"transfer",
         [](MifareClassicCard& card) {
             // Loads a value from the authenticated sector first, so that only the target block
             // can cause the refusal.
             card.restore(4);
             return card.transfer(8);
         }},
    };
    // Set after the lambdas are built but before any card is made; the lambdas capture nothing, so
    // each card copies this value.
    memory[4] = makeValueBlock(9, 4);
    for (const auto& command : commands) {
        SCOPED_TRACE(command.what);
        // Each command gets a new card, so one refusal's drop to Idle does not affect the next
        // command.
        MifareClassicCard card(memory);
        ASSERT_NO_FATAL_FAILURE(activateAndAuthenticate(card, KeyType::A, 4, kFactoryKey));
        EXPECT_EQ(command.command(card), CardResult::Refused);
        EXPECT_EQ(card.state(), CardState::Idle);
        EXPECT_EQ(card.block(8), memory[8]);
    }
}

// The write is checked against the trailer's old, consistent bits. After it, sector 1 refuses
// access and both keys fail to authenticate, even after a field reset, while sector 2 still opens.
TEST(BlockedSector, InconsistentTrailerWriteBlocksTheSectorForGood)
{
    MifareClassicCard card(MifareClassicCard::deliveryState());
    ASSERT_NO_FATAL_FAILURE(activateAndAuthenticate(card, KeyType::A, 4, kFactoryKey));
    Block bad = card.block(7);
    bad[8] ^= 0x01; // C2 of block 0 now equals its inverted copy
    ASSERT_EQ(card.write(7, bad), CardResult::Ok);
    EXPECT_EQ(card.block(7), bad) << "the old bits authorised the write";
    Block data{};
    // Refused now because the new, inconsistent bits apply from this point on.
    EXPECT_EQ(card.read(4, data), CardResult::Refused);

    for (const KeyType key : {KeyType::A, KeyType::B}) {
        SCOPED_TRACE(fixture::nameOf(key));
        // The earlier refusal or failed authentication leaves the card Idle, so each try starts
        // from a field reset and activation.
        card.resetField();
        ASSERT_NO_FATAL_FAILURE(activate(card));
        EXPECT_EQ(card.authenticate(key, 4, kFactoryKey), CardResult::AuthFailed);
        EXPECT_EQ(card.state(), CardState::Idle);
    }
    card.resetField();
    ASSERT_NO_FATAL_FAILURE(activate(card));
    EXPECT_EQ(card.authenticate(KeyType::A, 8, kFactoryKey), CardResult::Ok) << "other sectors";
}

TEST(BlockedSector, DumpWithInconsistentBitsStartsBlocked)
{
    // Bytes 6 to 8 hold the access bits together with their inverted copies. Flipping one bit in
    // any of them makes a pair disagree in block 15, sector 3's trailer, so the sector is blocked
    // from the start.
    for (const std::size_t byte : {6U, 7U, 8U}) {
        SCOPED_TRACE(byte);
        CardMemory memory = MifareClassicCard::deliveryState();
        memory[15][byte] ^= 0x10;
        MifareClassicCard card(memory);
        ASSERT_NO_FATAL_FAILURE(activate(card));
        EXPECT_EQ(card.authenticate(KeyType::A, 15, kFactoryKey), CardResult::AuthFailed);
    }
}

} // namespace
} // namespace simcard
