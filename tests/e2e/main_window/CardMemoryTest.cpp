// The data and value pages on the card, on every backend. Each test works in a sector of its
// own and clears what it wrote, since the simulated card lives as long as the process.

#include "tests/e2e/ReaderWindowFixture.h"

using namespace ostrel;

namespace {

const QString kZeros = QString(32, QLatin1Char('0'));
// The delivery-state trailer as Key A reads it: Key A hidden, access bytes, readable Key B.
const QString kDeliveryTrailer = "000000000000FF078069FFFFFFFFFFFF";
// Upper bound, in milliseconds, on how long a read with a wrong typed key may take before the
// failure is reported.
constexpr qint64 kBoundMs = 2000;

} // namespace

// Each slot runs on a fresh window: init attaches the backend and shows the window, and cleanup
// closes it and detaches. Every case uses its own sector (1 to 4) and clears it at the end,
// because the simulated card keeps its contents across cases.
class CardMemoryTest : public QObject
{
    Q_OBJECT

    ReaderWindowFixture f;

    void selectDataSector(int sector)
    {
        // Through another row, so the sector handler runs even for the row already selected.
        f.window->ListBoxDataSector->setCurrentRow(sector == 15 ? 14 : 15);
        f.window->ListBoxDataSector->setCurrentRow(sector);
    }

    void selectValueSector(int sector)
    {
        // The same detour through row 14 or 15 as on the data page, so the value page's sector
        // handler fires even when the sector is already selected.
        f.window->ListBoxValueSector->setCurrentRow(sector == 15 ? 14 : 15);
        f.window->ListBoxValueSector->setCurrentRow(sector);
    }

    QStringList valueEdits() const
    {
        return {f.window->EditValueBlock0->text(), f.window->EditValueBlock1->text(),
                f.window->EditValueBlock2->text(), f.window->EditValueBlock3->text()};
    }

    // Clears blocks 0 to 2 of `sector` with the stored Key A and checks they read as zeros.
    void clearSector(int sector)
    {
        // Mode 0 uses the stored Key A. It is set here because an earlier step may have left a
        // typed-key mode selected.
        f.window->ComboBoxDataOpPwdType->setCurrentIndex(0);
        selectDataSector(sector);
        for (QLineEdit* edit :
             {f.window->EditDataBlock0, f.window->EditDataBlock1, f.window->EditDataBlock2}) {
            // Every block to clear gets text before the init button is clicked; the read-back
            // below then checks that all three blocks read as zeros.
            edit->setText("x");
        }
        f.window->ButtonDataBlockInitClick();
        QCOMPARE(f.lastLines(1), QStringList{"初始化卡操作成功！"});
        f.window->ButtonDataBlockReadClick();
        // Block 3 is the trailer. It reads as kDeliveryTrailer, which shows that clearing left the
        // trailer untouched.
        QCOMPARE(f.dataEdits(), (QStringList{kZeros, kZeros, kZeros, kDeliveryTrailer}));
    }

public:
    explicit CardMemoryTest(ReaderBackend& backend) : f(backend) {}

private slots:
    void init() { f.start(); }
    void cleanup() { f.finish(); }

    void writtenBlocksReadBack_data()
    {
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QStringList>("read");
        // A short entry is padded on the right with zeros: "CAFE" plus 28 zeros reads back as 32
        // hex digits.
        const QString cafe = "CAFE" + QString(28, QLatin1Char('0'));
        QTest::newRow("lower case, short last block")
            << QStringList{"00112233445566778899AABBCCDDEEFF", "0123456789abcdef0123456789abcdef",
                           "CAFE"}
            << QStringList{"00112233445566778899AABBCCDDEEFF", "0123456789ABCDEF0123456789ABCDEF",
                           cafe, kDeliveryTrailer};
        QTest::newRow("short middle block")
            << QStringList{"00112233445566778899AABBCCDDEEFF", "CAFE",
                           "0123456789ABCDEF0123456789ABCDEF"}
            << QStringList{"00112233445566778899AABBCCDDEEFF", cafe,
                           "0123456789ABCDEF0123456789ABCDEF", kDeliveryTrailer};
    }

    void writtenBlocksReadBack()
    {
        QFETCH(QStringList, written);
        QFETCH(QStringList, read);
        selectDataSector(1);
        f.window->EditDataBlock0->setText(written[0]);
        f.window->EditDataBlock1->setText(written[1]);
        f.window->EditDataBlock2->setText(written[2]);
        f.window->ButtonDataBlockWriteClick();
        // Writing starts with its own card request, so two log lines end the command.
        QCOMPARE(f.lastLines(2), (QStringList{"寻卡操作成功！", "写卡操作成功！"}));

        selectDataSector(1);
        f.window->ButtonDataBlockReadClick();
        QCOMPARE(f.lastLines(2), (QStringList{"寻卡操作成功！", "读卡操作成功！"}));
        QCOMPARE(f.dataEdits(), read);
        clearSector(1);
    }

    // A value block holds the value, its inverse and the value again, then the address, its
    // complement, the address and its complement. With 10 typed, the first byte is 0x10 and the
    // inverse begins EF. Block 0 of sector 2 is block 8, hence 08F708F7; blocks 1 and 2 give 09F6
    // and 0AF5.
    void incrementedValueBlockReadsBackAsItsImage()
    {
        selectValueSector(2);
        for (QLineEdit* edit :
             {f.window->EditValueBlock0, f.window->EditValueBlock1, f.window->EditValueBlock2}) {
            edit->setText("x");
        }
        f.window->ButtonValueBlockInitClick();
        QCOMPARE(f.lastLines(1), QStringList{"初始化值操作成功！"});

        f.window->EditValueOpValue->setText("10");
        f.window->ButtonValueBlockIncClick();
        // When this branch is taken, the increment is refused and the blocks keep the zero value
        // written by init.
        if (!f.backend().hasValueCommands()) {
            // Never a read, change and write in its place: that is not atomic.
            QCOMPARE(f.lastLines(1), QStringList{"块0：加值操作失败！"});
            f.window->ButtonValueBlockReadClick();
            QCOMPARE(f.lastLines(1), QStringList{"块值读出操作成功！"});
            QCOMPARE(
                valueEdits(),
                (QStringList{"00000000FFFFFFFF0000000008F708F7", "00000000FFFFFFFF0000000009F609F6",
                             "00000000FFFFFFFF000000000AF50AF5", kDeliveryTrailer}));
            // Cleared before the early return, so sector 2 is left as the other cases expect it.
            clearSector(2);
            return;
        }
        QCOMPARE(f.lastLines(1), QStringList{"加值操作成功！"});

        f.window->ButtonValueBlockReadClick();
        QCOMPARE(f.lastLines(1), QStringList{"块值读出操作成功！"});
        QCOMPARE(valueEdits(), (QStringList{"10000000EFFFFFFF1000000008F708F7",
                                            "10000000EFFFFFFF1000000009F609F6",
                                            "10000000EFFFFFFF100000000AF50AF5", kDeliveryTrailer}));
        clearSector(2);
    }

    void wrongTypedKeyIsReportedAndLeavesTheBlock()
    {
        const QString kept = "5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A";
        selectDataSector(3);
        f.window->EditDataBlock1->setText(kept);
        f.window->ButtonDataBlockWriteClick();
        QCOMPARE(f.lastLines(1), QStringList{"写卡操作成功！"});

        // Verifies with the typed key 000000000000 instead of the stored one. The wrong key makes
        // the write fail, so block 1 must still hold `kept`.
        f.window->ComboBoxDataOpPwdType->setCurrentText("直接校验KEYA");
        f.window->EditDataOpPassword->setText("000000000000");
        f.window->EditDataBlock1->setText(kZeros);
        f.window->ButtonDataBlockWriteClick();
        QCOMPARE(f.lastLines(2), (QStringList{"寻卡操作成功！", "扇区3：密码校验失败！"}));

        f.window->ComboBoxDataOpPwdType->setCurrentText("用KEYA校验");
        f.window->ButtonDataBlockReadClick();
        QCOMPARE(f.lastLines(1), QStringList{"读卡操作成功！"});
        QCOMPARE(f.window->EditDataBlock1->text(), kept);
        clearSector(3);
    }

    void wrongKeyIsReportedAndTheRightKeyWorksNext()
    {
        // Mode 2 verifies with the typed key. readSector returns the elapsed time, so a failed
        // verification must end within kBoundMs.
        QVERIFY(f.readSector(3, 2, "000000000000") < kBoundMs);
        QCOMPARE(f.lastLines(2), (QStringList{"寻卡操作成功！", "扇区3：密码校验失败！"}));
        // The right key must succeed straight after the failed verification, with no reconnect in
        // between.
        f.readSector(3, 2, "FFFFFFFFFFFF");
        QCOMPARE(f.lastLines(2), (QStringList{"寻卡操作成功！", "读卡操作成功！"}));
    }

    void decrementPastTheSignedRangeIsRefused()
    {
        // The zero value stored in block 0 of sector 4, which is block 16: 0x10, then its
        // complement EF.
        const QString zeroValueBlock16 = "00000000FFFFFFFF0000000010EF10EF";
        selectValueSector(4);
        f.window->EditValueBlock0->setText("x");
        f.window->ButtonValueBlockInitClick();
        QCOMPARE(f.lastLines(1), QStringList{"初始化值操作成功！"});

        // The value is taken as hex, like the 10 in the increment case. 0 minus 0x80000001 is
        // -2147483649, one below the smallest signed 32-bit value, so the decrement is refused and
        // the block stays at zero.
        f.window->EditValueOpValue->setText("80000001");
        f.window->ButtonValueBlockDecClick();
        QCOMPARE(f.lastLines(1), QStringList{"块0：减值操作失败！"});

        f.window->ButtonValueBlockReadClick();
        QCOMPARE(f.lastLines(1), QStringList{"块值读出操作成功！"});
        QCOMPARE(f.window->EditValueBlock0->text(), zeroValueBlock16);
        clearSector(4);
    }
};

// The macro defines main; it takes the backend from --backend and passes the remaining arguments
// to Qt Test.
READER_TEST_MAIN(CardMemoryTest)
#include "CardMemoryTest.moc"
