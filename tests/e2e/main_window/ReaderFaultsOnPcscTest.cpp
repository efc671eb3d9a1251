// The real main window over the PC/SC backend on a virtual ACS reader behind a private pcscd,
// with the faults of a real one: a card taken away, answers later than the time-out, pcscd
// stopped. Each case has a pcscd and a card of its own. The operator's scenario without faults
// runs on every backend in the other end-to-end tests.

#include "tests/e2e/ReaderWindowFixture.h"

#include <QElapsedTimer>

using namespace ostrel;

namespace {

constexpr qint64 kBoundMs = 2000;

} // namespace

class ReaderFaultsOnPcscTest : public QObject
{
    Q_OBJECT

    PcscBackend pcsc{"ACS ACR122U PICC Interface", "acs"};
    ReaderWindowFixture f{pcsc};

    // The window connects while it is created, as at start-up, on COM1 mapped to "pcsc".
    void startWith(std::vector<std::string> options = {})
    {
        pcsc.setOptions(std::move(options));
        f.start();
    }

private slots:
    void cleanup() { f.finish(); }

    void cardTakenAwayBetweenTwoBlocks()
    {
        // GET DATA, LOAD KEYS, GENERAL AUTHENTICATE and the first READ BINARY reach the card.
        startWith({"--remove-after", "4"});
        QVERIFY(f.readSector(1) < kBoundMs);
        QCOMPARE(f.lastLines(2), (QStringList{"寻卡操作成功！", "块1：读卡操作失败！"}));
        QCOMPARE(f.window->EditDataBlock0->text().size(), 32);
        QCOMPARE(f.window->EditDataBlock1->text(), QString());

        QVERIFY(f.readSector(1) < kBoundMs);
        QCOMPARE(f.lastLines(1), QStringList{"寻卡操作失败！"});
        QVERIFY(pcsc.pcscd().putCardBack());
        f.reconnect();
        f.readSector(1);
        QCOMPARE(f.lastLines(1), QStringList{"读卡操作成功！"});
    }

    void lateAnswersFailPromptlyAndTheReaderRecovers()
    {
        startWith({"--late", "1500"});
        QVERIFY(f.readSector(1) < kBoundMs);
        QCOMPARE(f.lastLines(1), QStringList{"寻卡操作失败！"});

        // The card answers in time again.
        QVERIFY(pcsc.pcscd().restartCard({"--dialect", "acs"}));
        f.reconnect();
        f.readSector(1);
        QCOMPARE(f.lastLines(2), (QStringList{"寻卡操作成功！", "读卡操作成功！"}));
    }

    void pcscdStoppedFailsPromptlyAndComesBack()
    {
        startWith();
        f.readSector(1);
        QCOMPARE(f.lastLines(1), QStringList{"读卡操作成功！"});
        pcsc.pcscd().stopDaemon();
        QVERIFY(f.readSector(1) < kBoundMs);
        QCOMPARE(f.lastLines(1), QStringList{"寻卡操作失败！"});

        QVERIFY(pcsc.pcscd().restartDaemon());
        f.reconnect();
        f.readSector(1);
        QCOMPARE(f.lastLines(2), (QStringList{"寻卡操作成功！", "读卡操作成功！"}));
    }
};

int main(int argc, char** argv)
{
    Application application(argc, argv);
    ReaderFaultsOnPcscTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ReaderFaultsOnPcscTest.moc"
