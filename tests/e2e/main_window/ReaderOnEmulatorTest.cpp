// The real main window and key dialog over the libnfc backend over an emulated PN532: the
// whole program as an operator runs it on a real reader, faults included. Each case has an
// emulator of its own, so its card starts in delivery state.

#include "EmulatorProcess.h"
#include "FrameLog.h"
#include "KeyOption.h"
#include "SimulatorWindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <optional>

namespace {

const QString kDeliveryTrailer = "000000000000FF078069FFFFFFFFFFFF";
const QString kZeros = QString(32, QLatin1Char('0'));
constexpr qint64 kBoundMs = 2000;

void fillRow(QTableWidget* grid, int sector, const QString& value)
{
    const auto found = grid->findItems(QStringLiteral("扇区%1").arg(sector), Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    grid->item(found.front()->row(), 1)->setText(value);
}

} // namespace

class ReaderOnEmulatorTest : public QObject
{
    Q_OBJECT

    SimulatorWindowFixture f;
    std::optional<ostrel::testing::EmulatorProcess> emulator;

    // The window connects while it is created, as at start-up, on COM1 mapped to the emulator.
    void startWith(std::vector<std::string> options = {})
    {
        emulator.emplace(std::move(options));
        QVERIFY(emulator->started());
        ::setenv("ZELQOR_COM1", emulator->connstring().c_str(), 1);
        f.start();
    }

    void selectBaud(const QString& baud)
    {
        const int index = f.window->ComboBoxBaud->findText(baud);
        QVERIFY(index >= 0);
        f.window->ComboBoxBaud->setCurrentIndex(index);
    }

    // "断开" then "连接", as an operator recovers.
    void reconnect()
    {
        QTest::mouseClick(f.window->ButtonClose, Qt::LeftButton);
        QTest::mouseClick(f.window->ButtonOpen, Qt::LeftButton);
        QCOMPARE(f.lastLines(2), (QStringList{"串口断开成功！", "串口连接成功！"}));
    }

    // Reads `sector` on the data page; the time the command took.
    qint64 readSector(int sector, int mode = 0, const QString& password = {})
    {
        f.window->ListBoxDataSector->setCurrentRow(sector == 15 ? 14 : 15);
        f.window->ListBoxDataSector->setCurrentRow(sector);
        f.window->ComboBoxDataOpPwdType->setCurrentIndex(mode);
        f.window->EditDataOpPassword->setText(password);
        QElapsedTimer timer;
        timer.start();
        f.window->ButtonDataBlockReadClick();
        return timer.elapsed();
    }

    QStringList dataEdits() const
    {
        return {f.window->EditDataBlock0->text(), f.window->EditDataBlock1->text(),
                f.window->EditDataBlock2->text(), f.window->EditDataBlock3->text()};
    }

    // Nothing more reaches the reader once the failed command has ended.
    void expectSilenceAfter(const std::string& log)
    {
        const int before = commandFramesLogged(log);
        QTest::qWait(300);
        QCOMPARE(commandFramesLogged(log), before);
    }

private slots:
    void cleanup()
    {
        f.finish();
        emulator.reset();
        ::setenv("ZELQOR_COM1", "simulator", 1);
    }

    void connectsAt115200AndWorksOnTheCard()
    {
        startWith();
        QCOMPARE(f.logLines(), QStringList{"串口连接成功！"});
        selectBaud("115200");
        reconnect();

        QTest::mouseClick(f.window->ButtonFindCard, Qt::LeftButton);
        QCOMPARE(f.lastLines(1), QStringList{"寻卡操作成功！"});
        QCOMPARE(f.window->LabelCardSNValue->text(), QStringLiteral("A1B2C3D"));

        // Data page: write a sector and read it back.
        f.window->ListBoxDataSector->setCurrentRow(1);
        f.window->EditDataBlock0->setText("00112233445566778899AABBCCDDEEFF");
        f.window->EditDataBlock1->setText("CAFE");
        f.window->EditDataBlock2->setText("0123456789ABCDEF0123456789ABCDEF");
        f.window->ButtonDataBlockWriteClick();
        QCOMPARE(f.lastLines(2), (QStringList{"寻卡操作成功！", "写卡操作成功！"}));
        readSector(1);
        QCOMPARE(f.lastLines(2), (QStringList{"寻卡操作成功！", "读卡操作成功！"}));
        QCOMPARE(dataEdits(), (QStringList{"00112233445566778899AABBCCDDEEFF",
                                           "CAFE" + QString(28, QLatin1Char('0')),
                                           "0123456789ABCDEF0123456789ABCDEF", kDeliveryTrailer}));

        // Value page: initialise, increment, read.
        f.window->ListBoxValueSector->setCurrentRow(2);
        for (QLineEdit* edit :
             {f.window->EditValueBlock0, f.window->EditValueBlock1, f.window->EditValueBlock2})
            edit->setText("x");
        f.window->ButtonValueBlockInitClick();
        QCOMPARE(f.lastLines(1), QStringList{"初始化值操作成功！"});
        f.window->EditValueOpValue->setText("10");
        f.window->ButtonValueBlockIncClick();
        QCOMPARE(f.lastLines(1), QStringList{"加值操作成功！"});
        f.window->ButtonValueBlockReadClick();
        QCOMPARE(f.lastLines(1), QStringList{"块值读出操作成功！"});
        QCOMPARE(f.window->EditValueBlock0->text(),
                 QStringLiteral("10000000EFFFFFFF1000000008F708F7"));
    }

    void keyDialogChangesATrailerAndTheNewKeyOpensTheSector()
    {
        startWith();
        QTest::mouseClick(f.window->ButtonFindCard, Qt::LeftButton);
        bool used = false;
        QTimer::singleShot(50, [&] {
            auto* dialog = qobject_cast<TKeyOptionForm*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            used = true;
            dialog->PageControl1->setCurrentWidget(dialog->TabSheet2);
            fillRow(dialog->ValueListEditor1, 5, "A0A1A2A3A4A5FF078069FFFFFFFFFFFF");
            dialog->ComboBoxPwdType->setCurrentIndex(2);
            dialog->EditPassword->setText("FFFFFFFFFFFF");
            QTest::mouseClick(dialog->ButtonChange, Qt::LeftButton);
            dialog->close();
        });
        f.window->Menu_Password_Change->trigger();
        QVERIFY(used);
        QCOMPARE(f.boxes->texts(), QStringList());

        readSector(5, 2, "FFFFFFFFFFFF");
        QCOMPARE(f.lastLines(1), QStringList{"扇区5：密码校验失败！"});
        readSector(5, 2, "A0A1A2A3A4A5");
        QCOMPARE(f.lastLines(1), QStringList{"读卡操作成功！"});
        QCOMPARE(f.window->EditDataBlock3->text(), kDeliveryTrailer);
    }

    void aTrailerTheCardDidNotKeepIsReportedAsAFailure()
    {
        startWith();
        QTest::mouseClick(f.window->ButtonFindCard, Qt::LeftButton);
        TKeyOptionForm dialog(f.window.get());
        dialog.ComboBoxPwdType->setCurrentIndex(2);
        dialog.EditPassword->setText("FFFFFFFFFFFF");
        // Access bytes FF 0F 00 make the trailer 000: Key A then writes the keys, never the bits.
        fillRow(dialog.ValueListEditor1, 4, "FFFFFFFFFFFFFF0F0069FFFFFFFFFFFF");
        dialog.ButtonChangeClick();
        QCOMPARE(f.boxes->texts(), QStringList());

        fillRow(dialog.ValueListEditor1, 4, "FFFFFFFFFFFFFF078069FFFFFFFFFFFF");
        dialog.ButtonChangeClick();
        QCOMPARE(f.boxes->texts(), QStringList{"扇区4：控制字符串写入失败！"});
        readSector(4);
        QCOMPARE(f.window->EditDataBlock3->text(),
                 QStringLiteral("000000000000FF0F0069FFFFFFFFFFFF"));
    }

    void wrongKeyIsReportedAndTheRightKeyWorksNext()
    {
        startWith();
        QVERIFY(readSector(3, 2, "000000000000") < kBoundMs);
        QCOMPARE(f.lastLines(2), (QStringList{"寻卡操作成功！", "扇区3：密码校验失败！"}));
        readSector(3, 2, "FFFFFFFFFFFF");
        QCOMPARE(f.lastLines(2), (QStringList{"寻卡操作成功！", "读卡操作成功！"}));
    }

    void cardTakenAwayBetweenTwoBlocks()
    {
        const std::string log = QDir::tempPath().toStdString() + "/ostrel-removed.log";
        // The request, the authentication and the first block reach the card; the second not.
        startWith({"--remove-after", "3", "--log", log});
        QVERIFY(readSector(1) < kBoundMs);
        QCOMPARE(f.lastLines(2), (QStringList{"寻卡操作成功！", "块1：读卡操作失败！"}));
        QCOMPARE(f.window->EditDataBlock0->text().size(), 32);
        QCOMPARE(f.window->EditDataBlock1->text(), QString());
        expectSilenceAfter(log);

        emulator->signal(SIGUSR1);
        reconnect();
        readSector(1);
        QCOMPARE(f.lastLines(1), QStringList{"读卡操作成功！"});
    }

    void linkFaultMidCommand_data()
    {
        QTest::addColumn<QString>("option");
        // Counted from the frames start-up and a card request cost: the link dies after the
        // request and authentication of the read, or the read's own answer comes back spoilt.
        QTest::addColumn<int>("framesAfterRequest");
        QTest::newRow("link cut") << "--cut-after" << 2;
        QTest::newRow("corrupt frame") << "--corrupt" << 3;
    }

    void linkFaultMidCommand()
    {
        QFETCH(QString, option);
        QFETCH(int, framesAfterRequest);
        const std::string probe = QDir::tempPath().toStdString() + "/ostrel-probe.log";
        startWith({"--log", probe});
        f.window->ButtonFindCard->click();
        const int untilRead = commandFramesLogged(probe);
        cleanup();

        const std::string log = QDir::tempPath().toStdString() + "/ostrel-fault.log";
        startWith(
            {option.toStdString(), std::to_string(untilRead + framesAfterRequest), "--log", log});
        f.window->ButtonFindCard->click();
        QVERIFY(readSector(1) < kBoundMs);
        QCOMPARE(f.lastLines(2), (QStringList{"寻卡操作成功！", "块0：读卡操作失败！"}));
        expectSilenceAfter(log);

        reconnect();
        readSector(1);
        QCOMPARE(f.lastLines(2), (QStringList{"寻卡操作成功！", "读卡操作成功！"}));
    }

    void lateRepliesFailTheConnectionPromptly()
    {
        QElapsedTimer timer;
        timer.start();
        startWith({"--late", "600"});
        QVERIFY(timer.elapsed() < kBoundMs);
        QCOMPARE(f.logLines(), QStringList{"串口连接失败！"});

        // The reader is back, answering in time.
        ostrel::testing::EmulatorProcess punctual;
        QVERIFY(punctual.started());
        ::setenv("ZELQOR_COM1", punctual.connstring().c_str(), 1);
        reconnect();
        readSector(0);
        QCOMPARE(f.lastLines(1), QStringList{"读卡操作成功！"});
        f.finish();
    }

    void silentReaderFailsTheConnectionPromptly()
    {
        QElapsedTimer timer;
        timer.start();
        startWith({"--silent"});
        QVERIFY(timer.elapsed() < kBoundMs);
        QCOMPARE(f.logLines(), QStringList{"串口连接失败！"});
        QVERIFY(f.window->ButtonClose->isEnabled());
    }
};

int main(int argc, char** argv)
{
    Application application(argc, argv);
    ReaderOnEmulatorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ReaderOnEmulatorTest.moc"
