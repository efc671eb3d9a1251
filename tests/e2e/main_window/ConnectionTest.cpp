// Connecting to the reader and activating its card from the device page, on every backend.

#include "cli/StderrCapture.h"
#include "tests/e2e/ReaderWindowFixture.h"

#include "reader/zelqor.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <string>

using namespace ostrel;

class ConnectionTest : public QObject
{
    Q_OBJECT

    ReaderBackend& m_backend;
    ReaderWindowFixture f;

public:
    explicit ConnectionTest(ReaderBackend& backend) : m_backend(backend), f(backend) {}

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

    // Unset, COM1 is the first usable reader found without a byte sent. On the PC/SC backends
    // that is the virtual reader; elsewhere no reader is anywhere (no pcscd at the socket
    // libpcsclite is told of, empty sysfs and /dev trees), and one line says so.
    void startUpWithCom1UnsetTakesTheReaderFound()
    {
        f.closeWindow();
        const QTemporaryDir nowhere;
        QVERIFY(nowhere.isValid());
        QVERIFY(QDir(nowhere.path()).mkpath("sys") && QDir(nowhere.path()).mkpath("dev"));
        const QByteArray mapping = qgetenv("ZELQOR_COM1");
        qunsetenv("ZELQOR_COM1");
        qputenv("ZELQOR_SYSFS_ROOT", (nowhere.path() + "/sys").toLocal8Bit());
        qputenv("ZELQOR_DEV_ROOT", (nowhere.path() + "/dev").toLocal8Bit());
        const bool pcscdNamed = qEnvironmentVariableIsSet("PCSCLITE_CSOCK_NAME");
        if (!m_backend.foundUnnamed()) {
            qputenv("PCSCLITE_CSOCK_NAME", (nowhere.path() + "/pcscd.comm").toLocal8Bit());
        }
        std::string printed;
        {
            ostrel::StderrCapture stderrLines;
            f.showWindow();
            printed = stderrLines.text();
        }
        qputenv("ZELQOR_COM1", mapping);
        qunsetenv("ZELQOR_SYSFS_ROOT");
        qunsetenv("ZELQOR_DEV_ROOT");
        if (!pcscdNamed) {
            qunsetenv("PCSCLITE_CSOCK_NAME");
        }

        if (m_backend.foundUnnamed()) {
            QCOMPARE(f.logLines(), QStringList{"串口连接成功！"});
            f.window->ButtonFindCardClick();
            QCOMPARE(f.lastLines(1), QStringList{"寻卡操作成功！"});
            QCOMPARE(f.window->LabelCardSNValue->text(), "A1B2C3D");
            return;
        }
        QCOMPARE(f.logLines(), QStringList{"串口连接失败！"});
        // One line: what was looked for, what was found (pcscd, where the library has PC/SC),
        // and how to name a reader.
        QCOMPARE(std::count(printed.begin(), printed.end(), '\n'), 1);
        QVERIFY2(printed.rfind("zelqor: COM1: ZELQOR_COM1 is not set, and no usable reader was "
                               "found (looked for ",
                               0) == 0,
                 printed.c_str());
        QVERIFY2(printed.find("found none") != std::string::npos ||
                     printed.find("found pcsc (pcscd): pcscd is not running") != std::string::npos,
                 printed.c_str());
        QVERIFY2(printed.find("name one with ZELQOR_COM1=pcsc, pcsc:<name>, a libnfc connstring, a "
                              "device path or simulator\n") != std::string::npos,
                 printed.c_str());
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
