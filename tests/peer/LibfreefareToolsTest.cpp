// libfreefare's MIFARE Classic tools, unmodified, on the emulated board.
#include "PeerFixture.h"

namespace ostrel::peer {
namespace {

// A short well-known URI record: "https://example.com".
const std::vector<std::uint8_t> kNdefMessage{0xD1, 0x01, 0x0C, 0x55, 0x04, 'e', 'x', 'a',
                                             'm',  'p',  'l',  'e', '.',  'c', 'o', 'm'};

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

} // namespace
} // namespace ostrel::peer
