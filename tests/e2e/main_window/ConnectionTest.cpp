// Connecting to the reader and activating its card from the device page, on every backend.

#include "ReaderWindowFixture.h"

#include "zelqor.h"

class ConnectionTest : public QObject
{
    Q_OBJECT

    ReaderWindowFixture f;

public:
    explicit ConnectionTest(ReaderBackend& backend) : f(backend) {}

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
        f.closeWindow();
        const QByteArray mapping = qgetenv("ZELQOR_COM1");
        qunsetenv("ZELQOR_COM1");
        f.showWindow();
        qputenv("ZELQOR_COM1", mapping);

        QCOMPARE(f.logLines(), QStringList{"串口连接失败！"});
        QVERIFY(!f.window->ButtonOpen->isEnabled());
        QVERIFY(f.window->ButtonClose->isEnabled());
        QVERIFY(!f.window->LabelSoftwareValue->text().isEmpty());
        f.window->ButtonFindCardClick();
        QCOMPARE(f.lastLines(1), QStringList{"寻卡操作失败！"});
    }

    void otherPortsAreNotTheReader()
    {
        f.window->ButtonCloseClick();
        f.window->ComboBoxPort->setCurrentText("COM2");
        f.window->ButtonOpenClick();
        QCOMPARE(f.lastLines(1), QStringList{"串口连接失败！"});
    }

    void findCardShowsTheSerialNumber_data()
    {
        QTest::addColumn<QString>("baud");
        QTest::newRow("at the baud of start-up") << QString();
        // The speed a PN532 talks at, chosen in the window before connecting again.
        QTest::newRow("at 115200 after reconnecting") << "115200";
    }

    void findCardShowsTheSerialNumber()
    {
        QFETCH(QString, baud);
        if (!baud.isEmpty()) {
            f.selectBaud(baud);
            f.reconnect();
        }
        QTest::mouseClick(f.window->ButtonFindCard, Qt::LeftButton);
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

READER_TEST_MAIN(ConnectionTest)
#include "ConnectionTest.moc"
