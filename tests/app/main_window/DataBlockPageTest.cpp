// The data page: reading, writing and clearing the blocks of a sector, and the sector list.

#include "MainWindowFixture.h"

#include "card/HexCodec.h"

using namespace ostrel;
using namespace ostrel::card;

namespace {

// A block whose bytes include zero, a single-digit value and 0xFF. kBlockAText is its 32
// upper-case hex digits, two per byte, so 0x0A appears as "0A". Reads compare edits to the text;
// writes compare the sent buffer to the bytes.
const Block kBlockA = blockOf({0x00, 0x0A, 0xFF, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80,
                               0x90, 0xA0, 0xB0, 0xC0, 0xD0});
const QString kBlockAText = "000AFF102030405060708090A0B0C0D0";

} // namespace

class DataBlockPageTest : public QObject
{
    Q_OBJECT

    MainWindowFixture f;

    // Index n is the edit of block n within the selected sector.
    std::array<QLineEdit*, 4> edits() const
    {
        return {f.window->EditDataBlock0, f.window->EditDataBlock1, f.window->EditDataBlock2,
                f.window->EditDataBlock3};
    }

    // Marks the journal after the row change, so later commandCalls and newLogLines checks see
    // only the command under test.
    void selectSector(int sector)
    {
        f.window->ListBoxDataSector->setCurrentRow(sector);
        f.markJournal();
    }

    // Expects at least four texts, one per block edit.
    void fillEdits(const QStringList& texts)
    {
        for (int n = 0; n < 4; ++n) {
            edits()[n]->setText(texts[n]);
        }
    }

    // The calls of a command after the card request and the verification.
    QStringList blockCallNames() const { return f.commandNames().mid(2); }

private slots:
    void init() { f.start(); }
    void cleanup() { f.finish(); }

    void sectorChangeClearsTheEditsAndKeepsTheBlockZeroRule_data()
    {
        QTest::addColumn<int>("sector");
        QTest::addColumn<bool>("blockZeroEnabled");
        QTest::newRow("sector 3") << 3 << true;
        QTest::newRow("sector 15") << 15 << true;
        QTest::newRow("back to sector 0") << 0 << false;
    }
    void sectorChangeClearsTheEditsAndKeepsTheBlockZeroRule()
    {
        QFETCH(int, sector);
        QFETCH(bool, blockZeroEnabled);
        // Moves to another sector first (7 when the target is 0, otherwise 0), so setting the
        // target row is always a real change.
        f.window->ListBoxDataSector->setCurrentRow(sector == 0 ? 7 : 0);
        fillEdits({"A", "B", "C", "D"});
        f.markJournal();
        f.window->ListBoxDataSector->setCurrentRow(sector);
        for (QLineEdit* edit : edits()) {
            QVERIFY(edit->text().isEmpty());
        }
        // Only sector 0 disables the block 0 edit.
        QCOMPARE(f.window->EditDataBlock0->isEnabled(), blockZeroEnabled);
        // A sector change neither calls the reader nor logs.
        QVERIFY(f.commandCalls().empty());
        QVERIFY(f.newLogLines().isEmpty());
    }

    void readShowsTheFourBlocksOfTheSector_data()
    {
        QTest::addColumn<int>("sector");
        QTest::newRow("sector 0, block 0 shown though disabled") << 0;
        QTest::newRow("sector 5") << 5;
        QTest::newRow("sector 15") << 15;
    }
    void readShowsTheFourBlocksOfTheSector()
    {
        QFETCH(int, sector);
        selectSector(sector);
        // The address is sector*4+2, so for sector 5 the block is stored at 22 and must land in
        // the third edit. The other blocks are expected as all zeros.
        f.reader.setBlock(static_cast<std::uint8_t>(sector * 4 + 2), kBlockA);
        fillEdits({"stale", "stale", "stale", "stale"});
        f.window->ButtonDataBlockReadClick();

        // One request and one verification cover the whole sector, then a read and a beep follow
        // for each of the four blocks.
        QCOMPARE(f.commandNames(),
                 (QStringList{"rc_card", "rc_authentication", "rc_read", "rc_beep", "rc_read",
                              "rc_beep", "rc_read", "rc_beep", "rc_read", "rc_beep"}));
        const auto reads = f.commandCallsNamed("rc_read");
        for (int n = 0; n < 4; ++n) {
            QCOMPARE(reads[n].args[0], sector * 4 + n);
            // Every read, block 2 included, is recorded with a 16-byte all-zero buffer.
            QCOMPARE(reads[n].data, std::vector<std::uint8_t>(16, 0));
        }
        QCOMPARE(f.window->EditDataBlock0->text(), QString(32, QLatin1Char('0')));
        QCOMPARE(f.window->EditDataBlock2->text(), kBlockAText);
        QCOMPARE(f.window->EditDataBlock3->text(), QString(32, QLatin1Char('0')));
        // On sector 0, block 0 is still read and shown; only its edit is disabled.
        QCOMPARE(f.window->EditDataBlock0->isEnabled(), sector != 0);
        // One line for the request and one for the whole read, not one per block.
        QCOMPARE(f.newLogLines(),
                 (QStringList{displayed("寻卡操作成功！"), displayed("读卡操作成功！")}));
    }

    // Modes 0 and 1 verify with a stored key through rc_authentication and ignore the password.
    // Modes 2 and 3 send the typed key through rc_load_key. "  ffeedd\t" is trimmed to FFEEDD and
    // padded with zeros to six bytes. An empty or blank typed password makes no verification call
    // at all.
    void verificationUsesTheChosenModeAndTypedKey_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("call");
        QTest::addColumn<std::vector<std::uint8_t>>("key");
        using Bytes = std::vector<std::uint8_t>;
        QTest::newRow("stored KEYA, password ignored") << 0 << "no key"
                                                       << "rc_authentication" << Bytes{};
        QTest::newRow("stored KEYB") << 1 << ""
                                     << "rc_authentication" << Bytes{};
        QTest::newRow("typed KEYA") << 2 << "A0A1A2A3A4A5"
                                    << "rc_load_key" << Bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
        QTest::newRow("typed KEYB, trimmed") << 3 << "  ffeedd\t"
                                             << "rc_load_key" << Bytes{0xFF, 0xEE, 0xDD, 0, 0, 0};
        QTest::newRow("typed KEYA, empty: no call") << 2 << ""
                                                    << "" << Bytes{};
        QTest::newRow("typed KEYB, blanks only: no call") << 3 << "   "
                                                          << "" << Bytes{};
    }
    void verificationUsesTheChosenModeAndTypedKey()
    {
        QFETCH(int, mode);
        QFETCH(QString, password);
        QFETCH(QString, call);
        QFETCH(std::vector<std::uint8_t>, key);
        selectSector(9);
        f.window->ComboBoxDataOpPwdType->setCurrentIndex(mode);
        f.window->EditDataOpPassword->setText(password);
        f.window->ButtonDataBlockReadClick();

        // The call right after rc_card; when there is no verification it is already the first
        // read.
        const ReaderCall verify = f.commandCalls()[1];
        if (call.isEmpty()) {
            QCOMPARE(verify.name, "rc_read");
        } else {
            QCOMPARE(QString::fromStdString(verify.name), call);
            // The arguments are the mode index and the sector, 9.
            QCOMPARE(verify.args, (std::vector<std::int64_t>{mode, 9}));
            if (!key.empty()) {
                QCOMPARE(verify.data, key);
                // The typed key is passed in HexBuffer, the same buffer the writes use.
                QCOMPARE(verify.pointer, static_cast<const void*>(HexBuffer));
            }
        }
        // Whatever the mode, all four blocks are read and the read reports success.
        QCOMPARE(f.commandCount("rc_read"), 4);
        QCOMPARE(f.newLogLines().last(), displayed("读卡操作成功！"));
    }

    // Only blocks 0 to 2 are written, never block 3, and only those with text; block 0 of sector 0
    // is skipped. Sector 5 gives 20 to 22, and block 1 of sector 7 gives 7*4+1 = 29.
    void writeSendsTheTypedBlocksOfTheSector_data()
    {
        QTest::addColumn<int>("sector");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("addresses");
        const QStringList all{kBlockAText, kBlockAText, kBlockAText, kBlockAText};
        QTest::newRow("sector 5: blocks 0 to 2, never 3") << 5 << all << QList<int>{20, 21, 22};
        QTest::newRow("sector 15") << 15 << all << QList<int>{60, 61, 62};
        QTest::newRow("sector 0: block 0 skipped") << 0 << all << QList<int>{1, 2};
        QTest::newRow("block 1 only")
            << 7 << QStringList{"", kBlockAText, "", ""} << QList<int>{29};
        QTest::newRow("block 3 only: nothing")
            << 7 << QStringList{"", "", "", kBlockAText} << QList<int>{};
        QTest::newRow("all empty: nothing") << 7 << QStringList{"", "", "", ""} << QList<int>{};
    }
    void writeSendsTheTypedBlocksOfTheSector()
    {
        QFETCH(int, sector);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, addresses);
        selectSector(sector);
        fillEdits(texts);
        f.window->ButtonDataBlockWriteClick();

        QStringList expected;
        for (int i = 0; i < addresses.size(); ++i) {
            expected << "rc_write"
                     << "rc_beep";
        }
        QCOMPARE(blockCallNames(), expected);
        const auto writes = f.commandCallsNamed("rc_write");
        for (int i = 0; i < addresses.size(); ++i) {
            QCOMPARE(writes[i].args[0], addresses[i]);
            QCOMPARE(writes[i].data, bytesOf(kBlockA));
            QCOMPARE(writes[i].pointer, static_cast<const void*>(HexBuffer));
        }
        // The write success line is logged even in the rows that write nothing.
        QCOMPARE(f.newLogLines(),
                 (QStringList{displayed("寻卡操作成功！"), displayed("写卡操作成功！")}));
        // Writing leaves the edits' texts as typed.
        for (int n = 0; n < 4; ++n) {
            QCOMPARE(edits()[n]->text(), texts[n]);
        }
    }

    // Text is taken two hex digits per byte into a 16-byte buffer padded with zeros, so "01AB"
    // sends 01 AB then fourteen zeros. A trailing odd character is dropped, lower case is
    // accepted, and a single character sends all zeros.
    void writeConvertsEachTextAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::vector<std::uint8_t>>("sent");
        using Bytes = std::vector<std::uint8_t>;
        Bytes shortBytes(16, 0);
        shortBytes[0] = 0x01;
        shortBytes[1] = 0xAB;
        QTest::newRow("short: zeros after") << "01AB" << shortBytes;
        QTest::newRow("odd: last ignored") << "01ABZ" << shortBytes;
        QTest::newRow("lower case") << "01ab" << shortBytes;
        QTest::newRow("one character: zeros") << "Q" << Bytes(16, 0);
    }
    void writeConvertsEachTextAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(std::vector<std::uint8_t>, sent);
        selectSector(4);
        // A longer conversion first, so leftovers of it would show.
        f.window->EditDataBlock1->setText(kBlockAText);
        f.window->EditDataBlock2->setText(text);
        f.window->ButtonDataBlockWriteClick();
        // Index 1 is block 2's write; block 1's write comes first, at index 0.
        QCOMPARE(f.commandCallsNamed("rc_write")[1].data, sent);
    }

    // The write stops at the first bad pair and shows one error naming it. In row one, blocks 0
    // and 1 are written and block 2 fails on "G1". A leading blank makes block 0's first pair " 0"
    // fail before any write. In row three the empty block 0 is skipped and block 1 fails.
    void malformedBlockTextStopsTheWriteAtThatBlock_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("written");
        QTest::addColumn<QString>("error");
        QTest::newRow("bad pair in block 2") << QStringList{kBlockAText, "0011", "00G1", "ZZ"} << 2
                                             << "'0xG1' is not a valid integer value.";
        QTest::newRow("leading blank in block 0")
            << QStringList{" 0011", "0011", "", ""} << 0 << "'0x 0' is not a valid integer value.";
        QTest::newRow("Chinese in block 1")
            << QStringList{"", "值", "0011", ""} << 0 << "'0x\u503c' is not a valid integer value.";
    }
    void malformedBlockTextStopsTheWriteAtThatBlock()
    {
        QFETCH(QStringList, texts);
        QFETCH(int, written);
        QFETCH(QString, error);
        selectSector(6);
        fillEdits(texts);
        f.run(&TMainForm::ButtonDataBlockWriteClick);

        QCOMPARE(f.boxes->texts(), QStringList{error});
        QCOMPARE(f.commandCount("rc_write"), written);
        // Each completed write has its beep; the failing block gets no write call.
        QCOMPARE(f.commandCount("rc_beep"), written);
        // No write line follows the request line when a conversion fails.
        QCOMPARE(f.newLogLines(), QStringList{displayed("寻卡操作成功！")});
    }

    // Init picks those of blocks 0 to 2 whose edit is not empty, and a blank counts as text. Here
    // that is blocks 1 and 2 of sector 5, addresses 21 and 22.
    void initClearsTheChosenBlocksWithOneZeroBuffer()
    {
        selectSector(5);
        fillEdits({"", "x", " ", "keep"});
        f.window->ButtonDataBlockInitClick();

        QCOMPARE(blockCallNames(), (QStringList{"rc_write", "rc_beep", "rc_write", "rc_beep"}));
        const auto writes = f.commandCallsNamed("rc_write");
        QCOMPARE(writes[0].args[0], 21);
        QCOMPARE(writes[1].args[0], 22);
        QCOMPARE(writes[0].data, std::vector<std::uint8_t>(16, 0));
        QCOMPARE(writes[1].data, std::vector<std::uint8_t>(16, 0));
        // Both writes use one zero buffer, not HexBuffer.
        QCOMPARE(writes[0].pointer, writes[1].pointer);
        QVERIFY(writes[0].pointer != static_cast<const void*>(HexBuffer));
        QCOMPARE(f.newLogLines(),
                 (QStringList{displayed("寻卡操作成功！"), displayed("初始化卡操作成功！")}));
        // Init leaves the edits' texts in place.
        QCOMPARE(f.window->EditDataBlock1->text(), "x");
        QCOMPARE(f.window->EditDataBlock3->text(), "keep");
    }

    // The window starts on sector 0. The read fills all four edits, yet init clears only blocks 1
    // and 2, because block 0 of sector 0 is skipped and block 3 is never taken.
    void initOnSectorZeroSkipsBlockZeroAfterARead()
    {
        f.window->ButtonDataBlockReadClick();
        f.markJournal();
        f.window->ButtonDataBlockInitClick();
        const auto writes = f.commandCallsNamed("rc_write");
        QCOMPARE(writes.size(), std::size_t(2));
        QCOMPARE(writes[0].args[0], 1);
        QCOMPARE(writes[1].args[0], 2);
    }

    void malformedPasswordEndsTheCommandAfterTheRequest_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("read") << "read";
        QTest::newRow("write") << "write";
        QTest::newRow("init") << "init";
    }
    void malformedPasswordEndsTheCommandAfterTheRequest()
    {
        QFETCH(QString, command);
        selectSector(2);
        fillEdits({kBlockAText, kBlockAText, kBlockAText, "old"});
        f.window->ComboBoxDataOpPwdType->setCurrentIndex(3);
        // "FF FF" splits into the pairs "FF", " F" and "F". The second fails after the request and
        // before any verification or block call, whichever command runs.
        f.window->EditDataOpPassword->setText("FF FF");
        f.run(command == "read"    ? &TMainForm::ButtonDataBlockReadClick
              : command == "write" ? &TMainForm::ButtonDataBlockWriteClick
                                   : &TMainForm::ButtonDataBlockInitClick);

        QCOMPARE(f.boxes->texts(), QStringList{"'0x F' is not a valid integer value."});
        QCOMPARE(f.commandNames(), QStringList{"rc_card"});
        QCOMPARE(f.newLogLines(), QStringList{displayed("寻卡操作成功！")});
        // Block 3's edit keeps its text in every row.
        QCOMPARE(f.window->EditDataBlock3->text(), "old");
    }

    // A failed request logs only its failure. A failed verification, with a stored or a typed key,
    // logs the request's success and a line naming sector 11.
    void failedRequestOrVerificationTouchesNoBlock_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("request") << "rc_card" << 0 << QStringList{displayed("寻卡操作失败！")};
        QTest::newRow("stored key") << "rc_authentication" << 1
                                    << QStringList{displayed("寻卡操作成功！"),
                                                   displayed("扇区%1：密码校验失败！").arg(11)};
        QTest::newRow("typed key") << "rc_load_key" << 2
                                   << QStringList{displayed("寻卡操作成功！"),
                                                  displayed("扇区%1：密码校验失败！").arg(11)};
    }
    void failedRequestOrVerificationTouchesNoBlock()
    {
        QFETCH(QString, failing);
        QFETCH(int, mode);
        QFETCH(QStringList, lines);
        selectSector(11);
        f.reader.setDefaultResult(failing.toStdString(), ZELQOR_ERR_AUTH_FAILED);
        f.window->ComboBoxDataOpPwdType->setCurrentIndex(mode);
        f.window->EditDataOpPassword->setText("000000000000");
        fillEdits({"01", "02", "03", "04"});
        for (auto handler :
             {&TMainForm::ButtonDataBlockReadClick, &TMainForm::ButtonDataBlockWriteClick,
              &TMainForm::ButtonDataBlockInitClick}) {
            f.markJournal();
            (f.window.get()->*handler)();
            QCOMPARE(f.newLogLines(), lines);
            // The failing call is the last one made, with no read, write or beep after it.
            QCOMPARE(f.commandNames().last(), failing);
            QCOMPARE(f.commandCount("rc_read") + f.commandCount("rc_write") +
                         f.commandCount("rc_beep"),
                     0);
            QCOMPARE(f.window->EditDataBlock3->text(), "04");
        }
    }

    void failedReadEndsAtThatBlockAndEmptiesTheRest_data()
    {
        QTest::addColumn<int>("failing");
        for (int n = 0; n < 4; ++n) {
            QTest::addRow("block %d", n) << n;
        }
    }
    void failedReadEndsAtThatBlockAndEmptiesTheRest()
    {
        QFETCH(int, failing);
        selectSector(3);
        for (int n = 0; n < 4; ++n) {
            f.reader.setBlock(static_cast<std::uint8_t>(12 + n), kBlockA);
        }
        // results holds `failing` successes, then one access-denied. With failing 2, blocks 12 and
        // 13 are read and beeped, and block 14 fails.
        std::vector<std::int16_t> results(static_cast<std::size_t>(failing), ZELQOR_OK);
        results.push_back(ZELQOR_ERR_ACCESS_DENIED);
        f.reader.queueResults("rc_read", results);
        // What the failed call leaves in the buffer must not be shown.
        f.reader.setFillOutputsOnFailure(true);
        fillEdits({"stale", "stale", "stale", "stale"});
        f.window->ButtonDataBlockReadClick();

        QCOMPARE(f.commandCount("rc_read"), failing + 1);
        QCOMPARE(f.commandCount("rc_beep"), failing);
        QCOMPARE(f.commandNames().last(), "rc_read");
        for (int n = 0; n < 4; ++n) {
            // Blocks before the failing one show their text; the failing block and those after it
            // are emptied, so "stale" is gone.
            QCOMPARE(edits()[n]->text(), n < failing ? kBlockAText : QString());
        }
        // The failure line is prefixed with the block's index within the sector, 2 for address 14,
        // not with the address.
        QCOMPARE(f.newLogLines(),
                 (QStringList{displayed("寻卡操作成功！"),
                              displayed("块%1：").arg(failing) + displayed("读卡操作失败！")}));
    }

    void failedWriteEndsAtThatBlock_data()
    {
        QTest::addColumn<bool>("clearing");
        QTest::addColumn<QString>("line");
        QTest::newRow("write") << false << displayed("块%1：").arg(1) + displayed("写卡操作失败！");
        QTest::newRow("init") << true
                              << displayed("块%1：").arg(1) + displayed("初始化卡操作失败！");
    }
    // Write and init both stop at the second write: block 1 of sector 8, address 8*4+1 = 33. Init
    // also chooses blocks 0 to 2 here, because their edits are not empty.
    void failedWriteEndsAtThatBlock()
    {
        QFETCH(bool, clearing);
        QFETCH(QString, line);
        selectSector(8);
        fillEdits({kBlockAText, kBlockAText, kBlockAText, ""});
        f.reader.queueResults("rc_write", {ZELQOR_OK, ZELQOR_ERR_ACCESS_DENIED});
        if (clearing) {
            f.window->ButtonDataBlockInitClick();
        } else {
            f.window->ButtonDataBlockWriteClick();
        }
        QCOMPARE(blockCallNames(), (QStringList{"rc_write", "rc_beep", "rc_write"}));
        QCOMPARE(f.commandCallsNamed("rc_write")[1].args[0], 33);
        QCOMPARE(f.newLogLines(), (QStringList{displayed("寻卡操作成功！"), line}));
    }
};

MAIN_WINDOW_TEST_MAIN(DataBlockPageTest)
#include "DataBlockPageTest.moc"
