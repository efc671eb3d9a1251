// The real main window over the libnfc backend over an emulated PN532, with the faults of a
// real reader: a card taken away, a cut or spoilt link, late and silent replies. Each case has
// an emulator of its own, so its card starts in delivery state. The operator's scenario
// without faults runs on every backend in the other end-to-end tests.

#include "tests/e2e/ReaderWindowFixture.h"
#include "tests/zelqor/nfc/FrameLog.h"

#include <QDir>
#include <QElapsedTimer>

#include <csignal>

using namespace ostrel;

namespace {

constexpr qint64 kBoundMs = 2000;

} // namespace

class ReaderFaultsOnEmulatorTest : public QObject
{
    Q_OBJECT

    EmulatorBackend emulator;
    ReaderWindowFixture f{emulator};

    // The window connects while it is created, as at start-up, on COM1 mapped to an emulator
    // started with `options`.
    void startWith(std::vector<std::string> options = {})
    {
        emulator.setOptions(std::move(options));
        f.start();
    }

    // Nothing more reaches the reader once the failed command has ended.
    void expectSilenceAfter(const std::string& log)
    {
        const int before = commandFramesLogged(log);
        QTest::qWait(300);
        QCOMPARE(commandFramesLogged(log), before);
    }

private slots:
    void cleanup() { f.finish(); }

    void cardTakenAwayBetweenTwoBlocks()
    {
        const std::string log = QDir::tempPath().toStdString() + "/ostrel-removed.log";
        // The request, the authentication and the first block reach the card; the second not.
        startWith({"--remove-after", "3", "--log", log});
        QVERIFY(f.readSector(1) < kBoundMs);
        QCOMPARE(f.lastLines(2), (QStringList{"寻卡操作成功！", "块1：读卡操作失败！"}));
        QCOMPARE(f.window->EditDataBlock0->text().size(), 32);
        QCOMPARE(f.window->EditDataBlock1->text(), QString());
        expectSilenceAfter(log);

        emulator.emulator().signal(SIGUSR1);
        f.reconnect();
        f.readSector(1);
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
        QVERIFY(f.readSector(1) < kBoundMs);
        QCOMPARE(f.lastLines(2), (QStringList{"寻卡操作成功！", "块0：读卡操作失败！"}));
        expectSilenceAfter(log);

        f.reconnect();
        f.readSector(1);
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
        QVERIFY(ostrel::testing::setVariable("ZELQOR_COM1", punctual.connstring()));
        f.reconnect();
        f.readSector(0);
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
    ReaderFaultsOnEmulatorTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ReaderFaultsOnEmulatorTest.moc"
