// The value page: reading blocks, increment and decrement, initialising value blocks.

#include "MainWindowFixture.h"

#include "card/ValueBlockImage.h"

using namespace ostrel;
using namespace ostrel::card;

using Handler = void (TMainForm::*)();
// Registers the pointer-to-member type so it can be a QTest data column and be fetched with
// QFETCH.
Q_DECLARE_METATYPE(Handler)

namespace {

// The image the fake reader holds for a block under test; kValueImageText spells the same sixteen
// bytes as 32 upper-case hex digits, the form the read handler writes into an edit.
const Block kValueImage =
    blockOf({0x10, 0, 0, 0, 0xEF, 0xFF, 0xFF, 0xFF, 0x10, 0, 0, 0, 0x09, 0xF6, 0x09, 0xF6});
const QString kValueImageText = "10000000EFFFFFFF1000000009F609F6";

// Sixteen bytes: four zero, four 0xFF, four zero, then the address, its inverse, the address and
// its inverse again; for address 14 the last four are 0x0E, 0xF1, 0x0E, 0xF1. The address is cut
// to its low byte.
std::vector<std::uint8_t> zeroValueImage(int address)
{
    const auto a = static_cast<std::uint8_t>(address);
    const auto inverse = static_cast<std::uint8_t>(a ^ 0xFF);
    return {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, a, inverse, a, inverse};
}

} // namespace

class ValueBlockPageTest : public QObject
{
    Q_OBJECT

    MainWindowFixture f;

    std::array<QLineEdit*, 4> edits() const
    {
        return {f.window->EditValueBlock0, f.window->EditValueBlock1, f.window->EditValueBlock2,
                f.window->EditValueBlock3};
    }

    void selectSector(int sector)
    {
        f.window->ListBoxValueSector->setCurrentRow(sector);
        // The journal is marked after the sector change, so later checks on commands and log lines
        // are made against the state after it.
        f.markJournal();
    }

    // Needs at least four texts, one for each block edit in block order.
    void fillEdits(const QStringList& texts)
    {
        for (int n = 0; n < 4; ++n) {
            edits()[n]->setText(texts[n]);
        }
    }

private slots:
    void init() { f.start(); }
    void cleanup() { f.finish(); }

    // Sector 4 enables the block 0 edit; going back to sector 0 empties all four edits and
    // disables it again, with no reader call.
    void sectorChangeClearsTheEditsAndKeepsTheBlockZeroRule()
    {
        selectSector(4);
        QVERIFY(f.window->EditValueBlock0->isEnabled());
        fillEdits({"A", "B", "C", "D"});
        f.window->ListBoxValueSector->setCurrentRow(0);
        for (QLineEdit* edit : edits()) {
            QVERIFY(edit->text().isEmpty());
        }
        QVERIFY(!f.window->EditValueBlock0->isEnabled());
        QVERIFY(f.commandCalls().empty());
    }

    void readOnSectorZeroFillsAllFourEdits()
    {
        f.reader.setBlock(2, kValueImage);
        // With index 1 chosen, the authentication call on sector 0 is recorded with the arguments
        // {1, 0}.
        f.window->ComboBoxValueOpPwdType->setCurrentIndex(1);
        f.window->ButtonValueBlockReadClick();

        // The card is found and authenticated once, then each of the four blocks is read and
        // followed by a beep.
        QCOMPARE(f.commandNames(),
                 (QStringList{"rc_card", "rc_authentication", "rc_read", "rc_beep", "rc_read",
                              "rc_beep", "rc_read", "rc_beep", "rc_read", "rc_beep"}));
        QCOMPARE(f.commandCalls()[1].args, (std::vector<std::int64_t>{1, 0}));
        const auto reads = f.commandCallsNamed("rc_read");
        for (int n = 0; n < 4; ++n) {
            QCOMPARE(reads[n].args[0], n);
            QCOMPARE(reads[n].data, std::vector<std::uint8_t>(16, 0));
        }
        // Block 0 is read and shown like the others, yet its edit stays disabled on sector 0.
        QCOMPARE(f.window->EditValueBlock0->text(), QString(32, QLatin1Char('0')));
        QVERIFY(!f.window->EditValueBlock0->isEnabled());
        QCOMPARE(f.window->EditValueBlock2->text(), kValueImageText);
        QCOMPARE(f.newLogLines(),
                 (QStringList{displayed("寻卡操作成功！"), displayed("块值读出操作成功！")}));
    }

    // The sector 0 row shows that increment and decrement include block 0, which init skips, and
    // none of the three reaches block 3.
    void incrementAndDecrementActOnBlocksZeroToTwo_data()
    {
        QTest::addColumn<Handler>("handler");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("sector");
        QTest::addColumn<QString>("line");
        QTest::newRow("increment sector 2") << &TMainForm::ButtonValueBlockIncClick
                                            << "rc_increment" << 2 << displayed("加值操作成功！");
        QTest::newRow("increment sector 0, block 0 included")
            << &TMainForm::ButtonValueBlockIncClick << "rc_increment" << 0
            << displayed("加值操作成功！");
        QTest::newRow("decrement sector 15") << &TMainForm::ButtonValueBlockDecClick
                                             << "rc_decrement" << 15 << displayed("减值操作成功！");
    }
    void incrementAndDecrementActOnBlocksZeroToTwo()
    {
        QFETCH(Handler, handler);
        QFETCH(QString, call);
        QFETCH(int, sector);
        QFETCH(QString, line);
        selectSector(sector);
        (f.window.get()->*handler)();

        QCOMPARE(f.commandNames(),
                 (QStringList{call, "rc_beep", call, "rc_beep", call, "rc_beep"}));
        const auto operations = f.commandCallsNamed(call.toStdString());
        for (int n = 0; n < 3; ++n) {
            // The address is sector * 4 + n, so sector 15 gives 60, 61 and 62; the second argument
            // is 1 in every row, as the operation value edit is left as the fixture starts it.
            QCOMPARE(operations[n].args, (std::vector<std::int64_t>{sector * 4 + n, 1}));
        }
        QCOMPARE(f.newLogLines(), QStringList{line});
    }

    // The text is read as hexadecimal with no 0x written, so "10" gives 16; leading zeros do not
    // count towards the length, so "000000001" passes where a nine-digit value fails.
    void operationValueIsHexadecimalWithoutPrefix_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::newRow("10 is sixteen") << "10" << qint64(16);
        QTest::newRow("ff") << "ff" << qint64(255);
        QTest::newRow("FF") << "FF" << qint64(255);
        QTest::newRow("leading zeros") << "000000001" << qint64(1);
        QTest::newRow("zero") << "0" << qint64(0);
        QTest::newRow("all bits") << "FFFFFFFF" << qint64(0xFFFFFFFF);
    }
    void operationValueIsHexadecimalWithoutPrefix()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        f.window->EditValueOpValue->setText(text);
        f.window->ButtonValueBlockDecClick();
        const auto operations = f.commandCallsNamed("rc_decrement");
        // Decrement runs on three blocks, and each carries the same value, so the last one is
        // enough to check.
        QCOMPARE(operations.size(), std::size_t(3));
        QCOMPARE(operations[2].args[1], value);
    }

    // Every text here is refused by both handlers before any reader call; the notice quotes the
    // text with 0x in front, so " 1" gives "'0x 1' is not a valid integer value.".
    void malformedOperationValueSendsNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("nine significant digits") << "123456789";
        QTest::newRow("blank before") << " 1";
        QTest::newRow("blank after") << "1 ";
        QTest::newRow("blank only") << " ";
        QTest::newRow("sign") << "-1";
        QTest::newRow("prefix") << "0x1";
        QTest::newRow("letter") << "1g";
        QTest::newRow("Chinese") << "值";
    }
    void malformedOperationValueSendsNothing()
    {
        QFETCH(QString, text);
        f.window->EditValueOpValue->setText(text);
        for (auto handler :
             {&TMainForm::ButtonValueBlockIncClick, &TMainForm::ButtonValueBlockDecClick}) {
            // The boxes are cleared for each handler, so each one must raise exactly one box of
            // its own.
            f.boxes->shown.clear();
            f.run(handler);
            QCOMPARE(f.boxes->texts(),
                     QStringList{QString("'0x%1' is not a valid integer value.").arg(text)});
            QCOMPARE(f.boxes->shown[0].caption, displayed(kApplicationTitle));
        }
        QVERIFY(f.commandCalls().empty());
        QVERIFY(f.newLogLines().isEmpty());
    }

    // An empty value gets a separate information notice instead of the conversion error, and
    // nothing is sent for either handler.
    void emptyOperationValueIsRefusedWithANotice()
    {
        f.window->EditValueOpValue->clear();
        for (auto handler :
             {&TMainForm::ButtonValueBlockIncClick, &TMainForm::ButtonValueBlockDecClick}) {
            (f.window.get()->*handler)();
        }
        QCOMPARE(f.boxes->shown.size(), 2);
        for (const auto& box : f.boxes->shown) {
            QCOMPARE(box.text, displayed("请输入正确的操作值！"));
            QCOMPARE(box.caption, displayed("提示"));
            QCOMPARE(box.icon, Dialogs::Icon::Information);
        }
        QVERIFY(f.commandCalls().empty());
        QVERIFY(f.newLogLines().isEmpty());
    }

    // An edit marks its block when it holds any text, even a single blank, and the written address
    // is sector * 4 + block: sector 6 gives 24, 25 and 26, and 27 is never written. On sector 0
    // block 0 is skipped as well, and with no text nothing is written.
    void initWritesTheZeroValueImageOfTheMarkedBlocks_data()
    {
        QTest::addColumn<int>("sector");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("addresses");
        QTest::newRow("sector 3, block 2 only")
            << 3 << QStringList{"", "", "x", ""} << QList<int>{14};
        QTest::newRow("sector 6, any text marks")
            << 6 << QStringList{" ", "a", "b", "c"} << QList<int>{24, 25, 26};
        QTest::newRow("sector 0, block 0 skipped")
            << 0 << QStringList{"x", "x", "x", "x"} << QList<int>{1, 2};
        QTest::newRow("empty edits: nothing") << 9 << QStringList{"", "", "", ""} << QList<int>{};
    }
    void initWritesTheZeroValueImageOfTheMarkedBlocks()
    {
        QFETCH(int, sector);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, addresses);
        selectSector(sector);
        fillEdits(texts);
        f.window->ButtonValueBlockInitClick();

        // Card search and authentication always come first, then one write and one beep for each
        // marked address, in ascending order.
        QStringList expected{"rc_card", "rc_authentication"};
        for (int i = 0; i < addresses.size(); ++i) {
            expected << "rc_write"
                     << "rc_beep";
        }
        QCOMPARE(f.commandNames(), expected);
        const auto writes = f.commandCallsNamed("rc_write");
        for (int i = 0; i < addresses.size(); ++i) {
            QCOMPARE(writes[i].args[0], addresses[i]);
            QCOMPARE(writes[i].data, zeroValueImage(addresses[i]));
            // Each write hands over ValueBlockBuffer itself, whatever the bytes recorded for it.
            QCOMPARE(writes[i].pointer, static_cast<const void*>(ValueBlockBuffer));
        }
        QCOMPARE(f.newLogLines(),
                 (QStringList{displayed("寻卡操作成功！"), displayed("初始化值操作成功！")}));
        // Init leaves the edit texts exactly as they were.
        for (int n = 0; n < 4; ++n) {
            QCOMPARE(edits()[n]->text(), texts[n]);
        }
    }

    // With password type 2 the text "12 4" is refused on its second pair of characters, " 4",
    // after the card search has already succeeded; neither read nor init goes on to authenticate,
    // and the read does not empty the edits.
    void malformedPasswordEndsReadAndInitAfterTheRequest()
    {
        selectSector(1);
        fillEdits({"x", "x", "x", "x"});
        f.window->ComboBoxValueOpPwdType->setCurrentIndex(2);
        f.window->EditValueOpPassword->setText("12 4");
        for (auto handler :
             {&TMainForm::ButtonValueBlockReadClick, &TMainForm::ButtonValueBlockInitClick}) {
            f.markJournal();
            f.boxes->shown.clear();
            f.run(handler);
            QCOMPARE(f.boxes->texts(), QStringList{"'0x 4' is not a valid integer value."});
            QCOMPARE(f.commandNames(), QStringList{"rc_card"});
            QCOMPARE(f.newLogLines(), QStringList{displayed("寻卡操作成功！")});
        }
        QCOMPARE(f.window->EditValueBlock3->text(), "x");
    }

    // The two queued failures make the first two card searches fail, then searches succeed while
    // authentication on sector 12 always fails; in all four runs no block is read, written or
    // beeped, and the edits keep their text.
    void failedRequestOrVerificationTouchesNoBlock()
    {
        selectSector(12);
        fillEdits({"x", "x", "x", "x"});
        f.reader.queueResults("rc_card", {ZELQOR_ERR_NO_CARD, ZELQOR_ERR_NO_CARD});
        f.reader.setDefaultResult("rc_authentication", ZELQOR_ERR_AUTH_FAILED);
        const QList<QStringList> lines{
            {displayed("寻卡操作失败！")},
            {displayed("寻卡操作失败！")},
            {displayed("寻卡操作成功！"), displayed("扇区%1：密码校验失败！").arg(12)},
            {displayed("寻卡操作成功！"), displayed("扇区%1：密码校验失败！").arg(12)}};
        const QList<Handler> handlers{
            &TMainForm::ButtonValueBlockReadClick, &TMainForm::ButtonValueBlockInitClick,
            &TMainForm::ButtonValueBlockReadClick, &TMainForm::ButtonValueBlockInitClick};
        for (int i = 0; i < handlers.size(); ++i) {
            f.markJournal();
            (f.window.get()->*handlers[i])();
            QCOMPARE(f.newLogLines(), lines[i]);
            QCOMPARE(f.commandCount("rc_read") + f.commandCount("rc_write") +
                         f.commandCount("rc_beep"),
                     0);
        }
        QCOMPARE(f.window->EditValueBlock1->text(), "x");
    }

    // Each row makes the call at one block fail and expects the log line to name that block.
    void failedBlockCallEndsTheCommandAtThatBlock_data()
    {
        QTest::addColumn<Handler>("handler");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("failing");
        QTest::addColumn<QString>("line");
        QTest::newRow("increment at block 0")
            << &TMainForm::ButtonValueBlockIncClick << "rc_increment" << 0
            << displayed("块%1：").arg(0) + displayed("加值操作失败！");
        QTest::newRow("decrement at block 1")
            << &TMainForm::ButtonValueBlockDecClick << "rc_decrement" << 1
            << displayed("块%1：").arg(1) + displayed("减值操作失败！");
        QTest::newRow("read at block 3")
            << &TMainForm::ButtonValueBlockReadClick << "rc_read" << 3
            << displayed("块%1：").arg(3) + displayed("块值读出操作失败！");
        QTest::newRow("read at block 1")
            << &TMainForm::ButtonValueBlockReadClick << "rc_read" << 1
            << displayed("块%1：").arg(1) + displayed("块值读出操作失败！");
        QTest::newRow("init at block 2")
            << &TMainForm::ButtonValueBlockInitClick << "rc_write" << 2
            << displayed("块%1：").arg(2) + displayed("初始化值操作失败！");
    }
    void failedBlockCallEndsTheCommandAtThatBlock()
    {
        QFETCH(Handler, handler);
        QFETCH(QString, call);
        QFETCH(int, failing);
        QFETCH(QString, line);
        selectSector(5);
        fillEdits({"stale", "stale", "stale", "stale"});
        for (int n = 0; n < 4; ++n) {
            f.reader.setBlock(static_cast<std::uint8_t>(20 + n), kValueImage);
        }
        // For failing = 3 the queue is OK, OK, OK and then an error, so the call is made four
        // times with three beeps, and it is the last call of the command.
        std::vector<std::int16_t> results(static_cast<std::size_t>(failing), ZELQOR_OK);
        results.push_back(ZELQOR_ERR_NOT_VALUE_BLOCK);
        f.reader.queueResults(call.toStdString(), results);
        // The failed read still gets data back, so the empty edit at the failing block shows that
        // failed output is not displayed.
        f.reader.setFillOutputsOnFailure(true);
        (f.window.get()->*handler)();

        QCOMPARE(f.commandCount(call.toStdString()), failing + 1);
        QCOMPARE(f.commandCount("rc_beep"), failing);
        QCOMPARE(QString::fromStdString(f.commandCalls().back().name), call);
        QCOMPARE(f.newLogLines().last(), line);
        if (call == "rc_read") {
            for (int n = 0; n < 4; ++n) {
                // Read empties the stale texts: blocks before the failure show the image, and the
                // failing block and any after it stay empty.
                QCOMPARE(edits()[n]->text(), n < failing ? kValueImageText : QString());
            }
        }
    }
};

MAIN_WINDOW_TEST_MAIN(ValueBlockPageTest)
#include "ValueBlockPageTest.moc"
