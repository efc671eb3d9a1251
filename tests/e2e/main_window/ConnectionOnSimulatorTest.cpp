// Connecting to the simulated reader and activating its card from the device page.

#include "SimulatorWindowFixture.h"

#include "zelqor.h"

class ConnectionOnSimulatorTest : public QObject
{
    Q_OBJECT

    SimulatorWindowFixture f;

private slots:
    void init() { f.start(); }
    void cleanup() { f.finish(); }

    void startUpConnectsAndShowsTheLibraryVersion()
    {
        char version[16] = {};
        _lib_ver(version);
        QVERIFY(version[0] != '\0');
        QCOMPARE(f.logLines(), QStringList{"串口连接成功！"});
        QCOMPARE(f.window->LabelSoftwareValue->text(), QString::fromLatin1(version));
        QVERIFY(f.boxes->shown.isEmpty());
    }

    // COM1 with no mapping is /dev/ttyS0, where no reader can answer yet.
    void startUpWithoutAMappedReaderFails()
    {
        f.finish();
        const QByteArray mapping = qgetenv("ZELQOR_COM1");
        qunsetenv("ZELQOR_COM1");
        f.start();
        qputenv("ZELQOR_COM1", mapping);

        QCOMPARE(f.logLines(), QStringList{"串口连接失败！"});
        QVERIFY(!f.window->ButtonOpen->isEnabled());
        QVERIFY(f.window->ButtonClose->isEnabled());
        QVERIFY(!f.window->LabelSoftwareValue->text().isEmpty());
        f.window->ButtonFindCardClick();
        QCOMPARE(f.lastLines(1), QStringList{"寻卡操作失败！"});
    }

    void otherPortsAreNotTheSimulator()
    {
        f.window->ButtonCloseClick();
        f.window->ComboBoxPort->setCurrentText("COM2");
        f.window->ButtonOpenClick();
        QCOMPARE(f.lastLines(1), QStringList{"串口连接失败！"});
    }

    void findCardShowsTheSerialNumber()
    {
        f.window->ButtonFindCardClick();
        QCOMPARE(f.window->LabelCardSNValue->text(), "A1B2C3D");
        QCOMPARE(f.lastLines(1), QStringList{"寻卡操作成功！"});
    }

    void disconnectThenConnectAgain()
    {
        f.window->ButtonCloseClick();
        f.window->ButtonFindCardClick();
        QCOMPARE(f.lastLines(2), (QStringList{"串口断开成功！", "寻卡操作失败！"}));
        QCOMPARE(f.window->LabelCardSNValue->text(), QString());

        f.window->ButtonOpenClick();
        f.window->ButtonFindCardClick();
        QCOMPARE(f.lastLines(2), (QStringList{"串口连接成功！", "寻卡操作成功！"}));
        QCOMPARE(f.window->LabelCardSNValue->text(), "A1B2C3D");
    }

    void anticollisionThenSelect()
    {
        f.window->ButtonAntiCollisionClick();
        f.window->ButtonSelectCardClick();
        QCOMPARE(f.lastLines(2), (QStringList{"防冲撞操作成功！", "选择卡操作成功！"}));
        QCOMPARE(f.window->LabelCardSNValue->text(), "A1B2C3D");
    }

    void haltedCardIsFoundOnlyAfterReconnecting()
    {
        f.window->ButtonFindCardClick();
        f.window->ButtonHaltCardClick();
        f.window->ButtonFindCardClick();
        QCOMPARE(f.lastLines(3),
                 (QStringList{"寻卡操作成功！", "中止卡操作成功！", "寻卡操作失败！"}));
        f.window->ButtonCloseClick();
        f.window->ButtonOpenClick();
        f.window->ButtonFindCardClick();
        QCOMPARE(f.lastLines(1), QStringList{"寻卡操作成功！"});
    }
};

SIMULATOR_TEST_MAIN(ConnectionOnSimulatorTest)
#include "ConnectionOnSimulatorTest.moc"
