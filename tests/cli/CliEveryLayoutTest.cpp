// The files of a Mini and a 4K through the program: convert and diff take them as what they are,
// --uid-length says what a raw dump's block 0 cannot, and acl decode names a large sector's groups.
#include "CliFixture.h"

#include "mifare/Layout.h"
#include "mifare/ManufacturerBlock.h"

namespace ostrel::cli {
namespace {

// A factory card of the layout with a 4-byte UID, its BCC and the layout's SAK.
CardImage factoryCardOf(const mifare::Layout& layout)
{
    CardImage image(layout);
    for (std::size_t block = 0; block < layout.blockCount(); ++block) {
        image.setBlock(block, layout.isTrailer(block) ? mifare::kFactoryTrailer
                                                      : jobs::Block{std::uint8_t(block)});
    }
    constexpr std::array<std::uint8_t, 4> kUid{0x0A, 0x1B, 0x2C, 0x3D};
    image.setBlock(0, mifare::writeManufacturerBlock(*image.block(0), *mifare::CardUid::of(kUid),
                                                     mifare::sakOf(layout),
                                                     mifare::atqaOf(layout, mifare::kUidSize)));
    return image;
}

TEST_F(CliTest, ConvertAndDiffTakeAMiniAndA4KAsWhatTheyAre)
{
    struct Case
    {
        mifare::Layout layout;
        std::string type;
    };
    for (const Case& each : {Case{mifare::kClassicMini, "MINI"}, Case{mifare::kClassic4K, "4K"}}) {
        SCOPED_TRACE(each.type);
        const std::string raw = save(each.type + ".mfd", factoryCardOf(each.layout));
        for (const char* to : {".mct", ".eml", ".json", ".nfc"}) {
            const std::string out = path(each.type + to);
            const ToolRun run = offline({"convert", raw, out});
            ASSERT_EQ(run.exitCode, 0) << shown(run);
            EXPECT_EQ(jobs::loadImage(out).layout(), each.layout) << to;
            const ToolRun same = offline({"diff", raw, out});
            EXPECT_EQ(same.out, "the same card\n") << shown(same);
        }
        EXPECT_NE(jobs::readWholeFile(path(each.type + ".nfc"))
                      .find("\nMifare Classic type: " + each.type + "\n"),
                  std::string::npos);
    }
    const ToolRun differs =
        offline({"diff", path("4K.mfd"), save("1K.mfd", factoryCardOf(mifare::kClassic1K))});
    EXPECT_EQ(differs.exitCode, 1) << shown(differs);
    EXPECT_EQ(differs.out.rfind("card: MIFARE Classic 4K / MIFARE Classic 1K\n", 0), 0U)
        << differs.out.substr(0, 200);
    EXPECT_NE(differs.out.find("block 255: FFFFFFFFFFFFFF078069FFFFFFFFFFFF\n"
                               "          (no such block)\n"),
              std::string::npos)
        << differs.out.substr(differs.out.size() - 200);
}

// The simulated card is a 1K: a 4K's file is neither written onto it nor merged with its read.
TEST_F(CliTest, AFileOfAnotherCardIsRefusedBeforeTheCardIsWritten)
{
    const std::string card = save("card.mfd", openCard());
    const std::string big = save("big.mct", factoryCardOf(mifare::kClassic4K));
    const std::string bigBefore = jobs::readWholeFile(big);
    const std::string mismatch =
        "the file holds a MIFARE Classic 4K, the card is a MIFARE Classic 1K";
    for (const bool dryRun : {false, true}) {
        std::vector<std::string> arguments{"restore", big};
        if (dryRun) {
            arguments.push_back("--dry-run");
        }
        const ToolRun run = onSimulator(arguments, card);
        EXPECT_EQ(run.exitCode, 2) << shown(run);
        EXPECT_NE(run.err.find("refused: " + mismatch), std::string::npos) << shown(run);
    }
    const ToolRun merge = onSimulator({"dump", "-o", big, "--merge"}, card);
    EXPECT_EQ(merge.exitCode, 5) << shown(merge);
    EXPECT_NE(merge.err.find(mismatch + ": not merged"), std::string::npos) << shown(merge);
    EXPECT_EQ(jobs::readWholeFile(big), bigBefore);
}

// A simulated Mini and 4K, each started from a raw dump of its size: info names the card, a dump
// reads every block of it, and a restore of a changed file writes the change back to the card.
TEST_F(CliTest, AMiniAndA4KOnTheSimulatorAreToldDumpedAndRestored)
{
    for (const mifare::Layout& layout : {mifare::kClassicMini, mifare::kClassic4K}) {
        SCOPED_TRACE(std::string(layout.name()));
        const std::string card = save("start.mfd", factoryCardOf(layout));
        const ToolRun info = onSimulator({"info"}, card);
        ASSERT_EQ(info.exitCode, 0) << shown(info);
        EXPECT_NE(info.out.find(", " + std::string(layout.name()) + "\n"), std::string::npos)
            << shown(info);

        const std::string read = path("read.mct");
        const ToolRun dump = onSimulator({"dump", "-o", read}, card);
        ASSERT_EQ(dump.exitCode, 0) << shown(dump);
        CardImage changed = jobs::loadImage(read);
        EXPECT_EQ(changed, jobs::loadImage(card));

        // The last data block before the last trailer: block 18 of a Mini, 254 of a 4K.
        const std::size_t last = layout.blockCount() - 2;
        changed.setBlock(last, jobs::Block{0xC0, 0xFF, 0xEE});
        const std::string wanted = save("wanted.mct", changed);
        const ToolRun restore = onSimulator({"restore", wanted}, card);
        ASSERT_EQ(restore.exitCode, 0) << shown(restore);
        EXPECT_NE(restore.out.find("block " + std::to_string(last)), std::string::npos)
            << shown(restore);
    }
}

TEST_F(CliTest, UidLengthSaysWhatABlockZeroOfARawDumpCannot)
{
    // A 7-byte card whose SAK and ATQA are no Classic's as block 0 holds them: a clone's, say.
    CardImage seven = openCard();
    seven.setBlock(0, {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x88, 0x44, 0x00, 0x62, 0x63});
    const std::string raw = save("seven.mfd", seven);
    const ToolRun unknown = offline({"convert", raw, path("seven.nfc")});
    EXPECT_EQ(unknown.exitCode, 5) << shown(unknown);
    EXPECT_NE(unknown.err.find("the card's UID is unknown"), std::string::npos) << shown(unknown);

    const ToolRun told = offline({"convert", raw, path("seven.nfc"), "--uid-length", "7"});
    ASSERT_EQ(told.exitCode, 0) << shown(told);
    const std::string nfc = jobs::readWholeFile(path("seven.nfc"));
    EXPECT_NE(nfc.find("\nUID: 04 11 22 33 44 55 66\n"), std::string::npos) << nfc.substr(0, 400);
    EXPECT_NE(nfc.find("\nATQA: 00 44\nSAK: 88\n"), std::string::npos) << nfc.substr(0, 400);

    const ToolRun four = offline({"convert", raw, path("four.nfc"), "--uid-length", "4"});
    EXPECT_EQ(four.exitCode, 5) << shown(four);
    EXPECT_NE(four.err.find("--uid-length 4: block 0 holds no 4-byte UID (its BCC does not hold)"),
              std::string::npos)
        << shown(four);
    EXPECT_FALSE(std::filesystem::exists(path("four.nfc")));
    const ToolRun other = offline({"convert", raw, path("x.nfc"), "--uid-length", "5"});
    EXPECT_EQ(other.exitCode, 5) << shown(other);
}

TEST_F(CliTest, AclDecodeNamesTheGroupsOfALargeSector)
{
    const ToolRun large = offline({"acl", "decode", "7F078869", "--sector-size", "16"});
    ASSERT_EQ(large.exitCode, 0) << shown(large);
    EXPECT_EQ(large.out,
              "blocks 0-4 (000): read A|B, write A|B, increment A|B, decrement/transfer/restore "
              "A|B\n"
              "blocks 5-9 (000): read A|B, write A|B, increment A|B, decrement/transfer/restore "
              "A|B\n"
              "blocks 10-14 (000): read A|B, write A|B, increment A|B, decrement/transfer/restore "
              "A|B\n"
              "trailer (block 15) (011): Key A: read never, write B; access bits: read A|B, write "
              "B; Key B: read never, write B\n");
    const ToolRun json = offline({"--json", "acl", "decode", "7F078869", "--sector-size", "16"});
    EXPECT_NE(json.out.find("\"blocks\":\"5-9\""), std::string::npos) << shown(json);
    EXPECT_EQ(offline({"acl", "decode", "7F078869", "--sector-size", "8"}).exitCode, 5);
}

} // namespace
} // namespace ostrel::cli
