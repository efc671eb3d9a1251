// libfreefare's MIFARE Classic tools, unmodified, on the emulated board.
#include "PeerFixture.h"

namespace ostrel::peer {
namespace {

// A short well-known URI record: "https://example.com".
const std::vector<std::uint8_t> kNdefMessage{0xD1, 0x01, 0x0C, 0x55, 0x04, 'e', 'x', 'a',
                                             'm',  'p',  'l',  'e',  '.',  'c', 'o', 'm'};

TEST_F(PeerTest, formatWriteNdefAndReadNdefGiveTheMessageBack)
{
    const auto emulator = startEmulator();
    const ToolRun format = run(*emulator, {"mifare-classic-format", "-y"});
    EXPECT_EQ(format.exitCode, 0) << format.out << format.err;
    EXPECT_NE(format.out.find("Found Mifare Classic 1k with UID 0a1b2c3d"), std::string::npos)
        << format.out;
    EXPECT_NE(format.out.find("done."), std::string::npos) << format.out;

    writeFile(path("message.ndef"), kNdefMessage);
    const ToolRun write =
        run(*emulator, {"mifare-classic-write-ndef", "-y", "-i", path("message.ndef")});
    EXPECT_EQ(write.exitCode, 0) << write.out << write.err;

    const ToolRun read =
        run(*emulator, {"mifare-classic-read-ndef", "-y", "-o", path("read.ndef")});
    EXPECT_EQ(read.exitCode, 0) << read.out << read.err;
    EXPECT_EQ(readFile(path("read.ndef")), kNdefMessage) << read.out << read.err;
}

TEST_F(PeerTest, formatErasesAMessageWrittenBefore)
{
    const auto emulator = startEmulator();
    writeFile(path("message.ndef"), kNdefMessage);
    run(*emulator, {"mifare-classic-format", "-y"});
    run(*emulator, {"mifare-classic-write-ndef", "-y", "-i", path("message.ndef")});
    // The NDEF sectors now have the NFC Forum keys; format must find and reset them.
    const ToolRun format = run(*emulator, {"mifare-classic-format", "-y"});
    EXPECT_EQ(format.exitCode, 0) << format.out << format.err;

    const ToolRun read =
        run(*emulator, {"mifare-classic-read-ndef", "-y", "-o", path("read.ndef")});
    EXPECT_NE(read.err.find("No MAD detected"), std::string::npos) << read.out << read.err;
}

TEST_F(PeerTest, nfcMfclassicFindsTheKeysThatWriteNdefSet)
{
    const auto emulator = startEmulator();
    writeFile(path("message.ndef"), kNdefMessage);
    run(*emulator, {"mifare-classic-format", "-y"});
    run(*emulator, {"mifare-classic-write-ndef", "-y", "-i", path("message.ndef")});
    // Each key that fails costs a failed authentication and a new select of the card by UID.
    const ToolRun read = run(*emulator, {"nfc-mfclassic", "r", "a", "u", path("card.mfd")});
    EXPECT_NE(read.out.find("Done, 64 of 64 blocks read."), std::string::npos) << read.out;
    const std::vector<std::uint8_t> dump = readFile(path("card.mfd"));
    ASSERT_EQ(dump.size(), 1024u);
    const std::vector<std::uint8_t> madKey{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    const std::vector<std::uint8_t> nfcForumKey{0xD3, 0xF7, 0xD3, 0xF7, 0xD3, 0xF7};
    EXPECT_EQ(std::vector<std::uint8_t>(dump.begin() + 48, dump.begin() + 54), madKey);
    EXPECT_EQ(std::vector<std::uint8_t>(dump.begin() + 112, dump.begin() + 118), nfcForumKey);
    // The message's TLV starts sector 1.
    EXPECT_EQ(dump[64], 0x03);
    EXPECT_EQ(dump[65], kNdefMessage.size());
}

} // namespace
} // namespace ostrel::peer
