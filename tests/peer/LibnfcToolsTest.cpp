// Debian's libnfc tools, unmodified, on the emulated board: what they print and what they read
// and write must be what the card holds.
#include "PeerFixture.h"

#include "simcard/MifareClassicCard.h"

#include <csignal>

#include <ostream>

namespace ostrel::peer {
namespace {

using mifare::CardMemory;
using simcard::MifareClassicCard;

struct ListedCard
{
    const char* name;
    std::vector<std::string> options;
    const char* atqa;
    const char* uid;
    const char* sak;

    friend std::ostream& operator<<(std::ostream& out, const ListedCard& item)
    {
        return out << item.name;
    }
};

class NfcListTest : public PeerTest, public ::testing::WithParamInterface<ListedCard>
{
};

TEST_P(NfcListTest, showsTheCardAsTheEmulatorPresentsIt)
{
    const ListedCard& card = GetParam();
    const auto emulator = startEmulator(card.options);
    const ToolRun list = run(*emulator, {"nfc-list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("1 ISO14443A passive target(s) found"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(std::string("ATQA (SENS_RES): ") + card.atqa), std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find(std::string("UID (NFCID1): ") + card.uid), std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find(std::string("SAK (SEL_RES): ") + card.sak), std::string::npos)
        << list.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cards, NfcListTest,
    ::testing::Values(ListedCard{"defaultCard", {}, "00  04", "0a  1b  2c  3d", "08"},
                      ListedCard{
                          "uidGiven", {"--uid", "DEADBEEF"}, "00  04", "de  ad  be  ef", "08"},
                      ListedCard{"ultralightIdentity",
                                 {"--atqa", "0044", "--sak", "00"},
                                 "00  44",
                                 "0a  1b  2c  3d",
                                 "00"}),
    [](const auto& info) { return info.param.name; });

TEST_F(PeerTest, nfcAnticolWalksRequestAnticollisionAndSelectWithRawFrames)
{
    const auto emulator = startEmulator({"--uid", "11223344"});
    const ToolRun anticol = run(*emulator, {"nfc-anticol"});
    EXPECT_EQ(anticol.exitCode, 0) << anticol.err;
    // ATQA to the 7-bit REQA, UID and BCC to the anticollision, SAK and its CRC to the select.
    EXPECT_NE(anticol.out.find("Received bits: 04  00"), std::string::npos) << anticol.out;
    EXPECT_NE(anticol.out.find("Received bits: 11  22  33  44  44"), std::string::npos)
        << anticol.out;
    EXPECT_NE(anticol.out.find("UID: 11223344"), std::string::npos) << anticol.out;
    EXPECT_NE(anticol.out.find("ATQA: 0004"), std::string::npos) << anticol.out;
    EXPECT_NE(anticol.out.find("SAK: 08"), std::string::npos) << anticol.out;
    EXPECT_EQ(anticol.out.find("WARNING"), std::string::npos) << anticol.out;
}

TEST_F(PeerTest, aCardHaltedByOneClientIsFoundByTheNextAfterItsFieldReset)
{
    const auto emulator = startEmulator();
    ASSERT_EQ(run(*emulator, {"nfc-anticol"}).exitCode, 0);
    const ToolRun list = run(*emulator, {"nfc-list"});
    EXPECT_NE(list.out.find("UID (NFCID1): 0a  1b  2c  3d"), std::string::npos) << list.out;
}

// A card whose data blocks all differ, so a block read from the wrong place shows.
CardMemory patternedCard()
{
    CardMemory memory =
        MifareClassicCard::deliveryState(*mifare::CardUid::of(mifare::Uid{0x5A, 0x11, 0x7E, 0x03}));
    for (std::size_t block = 1; block < mifare::kBlockCount; ++block) {
        if (!mifare::isTrailer(block)) {
            for (std::size_t i = 0; i < mifare::kBlockSize; ++i) {
                memory[block][i] = std::uint8_t(block * 16 + i);
            }
        }
    }
    return memory;
}

// What nfc-mfclassic writes for a card read with Key A: the key it used as Key A, the access
// bytes as read, and zeros for the Key B it did not look for.
CardMemory asReadWithKeyA(CardMemory memory)
{
    for (std::size_t sector = 0; sector < mifare::kSectorCount; ++sector) {
        mifare::Block& trailer = memory[mifare::trailerOf(sector)];
        std::fill_n(trailer.begin(), 6, 0xFF);
        std::fill_n(trailer.begin() + 10, 6, 0x00);
    }
    return memory;
}

TEST_F(PeerTest, nfcMfclassicReadsAllSixtyFourBlocksOfTheCardImage)
{
    const CardMemory card = patternedCard();
    writeFile(path("card.mfd"), flatten(card));
    const auto emulator = startEmulator({"--dump", path("card.mfd")});
    const ToolRun read = run(*emulator, {"nfc-mfclassic", "r", "a", "u", path("read.mfd")});
    EXPECT_NE(read.out.find("Done, 64 of 64 blocks read."), std::string::npos) << read.out;
    EXPECT_EQ(readFile(path("read.mfd")), flatten(asReadWithKeyA(card)));
}

TEST_F(PeerTest, nfcMfclassicWritesAChangedDumpThatALaterReadGivesBack)
{
    const auto emulator = startEmulator();
    run(*emulator, {"nfc-mfclassic", "r", "a", "u", path("before.mfd")});
    std::vector<std::uint8_t> changed = readFile(path("before.mfd"));
    ASSERT_EQ(changed.size(), 1024u);
    // libnfc 1.8.0's nfc-mfclassic writes the first block of sectors 1 to 15 only.
    for (std::size_t sector = 1; sector < mifare::kSectorCount; ++sector) {
        for (std::size_t i = 0; i < mifare::kBlockSize; ++i) {
            changed[sector * 64 + i] = std::uint8_t(0xA0 + sector + i);
        }
    }
    writeFile(path("changed.mfd"), changed);

    const ToolRun write = run(*emulator, {"nfc-mfclassic", "w", "a", "u", path("changed.mfd")});
    EXPECT_NE(write.out.find("Done, 60 of 64 blocks written."), std::string::npos) << write.out;
    run(*emulator, {"nfc-mfclassic", "r", "a", "u", path("after.mfd")});
    EXPECT_EQ(readFile(path("after.mfd")), changed);
}

TEST_F(PeerTest, nfcPollFindsTheCardAndSeesItLeaveTheField)
{
    // The poll and each presence check reach the card; the tenth takes it away.
    const auto emulator = startEmulator({"--remove-after", "10"});
    const ToolRun poll = run(*emulator, {"nfc-poll"});
    EXPECT_EQ(poll.exitCode, 0) << poll.err;
    EXPECT_NE(poll.out.find("UID (NFCID1): 0a  1b  2c  3d"), std::string::npos) << poll.out;
    EXPECT_NE(poll.out.find("Waiting for card removing...done."), std::string::npos) << poll.out;

    const ToolRun empty = run(*emulator, {"nfc-list"});
    EXPECT_EQ(empty.out.find("UID (NFCID1)"), std::string::npos) << empty.out;
    emulator->signal(SIGUSR1);
    const ToolRun back = run(*emulator, {"nfc-list"});
    EXPECT_NE(back.out.find("UID (NFCID1): 0a  1b  2c  3d"), std::string::npos) << back.out;
}

TEST_F(PeerTest, signalsTakeTheCardOutAndPutItBack)
{
    const auto emulator = startEmulator();
    emulator->signal(SIGUSR2);
    const ToolRun empty = run(*emulator, {"nfc-list"});
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_EQ(empty.out.find("UID (NFCID1)"), std::string::npos) << empty.out;
    emulator->signal(SIGUSR1);
    const ToolRun back = run(*emulator, {"nfc-list"});
    EXPECT_NE(back.out.find("UID (NFCID1): 0a  1b  2c  3d"), std::string::npos) << back.out;
}

TEST_F(PeerTest, emulatorEndsWithZeroOnSigterm)
{
    auto emulator = startEmulator();
    run(*emulator, {"nfc-list"});
    EXPECT_EQ(emulator->stop(), 0);
}

} // namespace
} // namespace ostrel::peer
