// Connecting at start-up, "连接" and "断开", closing the window, and the library's version text.

#include "MainWindowFixture.h"

using namespace ostrel;

// init only resets, so each test can script the reader's results and version before create()
// builds the window and makes its start-up calls.
class ReaderConnectionTest : public QObject
{
    Q_OBJECT

    MainWindowFixture f;

private slots:
    void init() { f.reset(); }
    void cleanup() { f.finish(); }

    void startUpConnectsWithTheDesignPortAndBaud()
    {
        f.create();
        const auto& calls = f.reader.calls();
        // At start-up the library version is fetched before the port is opened; rc_init gets 1 for
        // COM1 and 9600 as the baud.
        QCOMPARE(f.reader.callNames(), (std::vector<std::string>{"_lib_ver", "rc_init"}));
        QCOMPARE(calls[1].args, (std::vector<std::int64_t>{1, 9600}));
        QCOMPARE(f.logLines(), QStringList{displayed("串口连接成功！")});
    }

    void failedStartUpIsOnlyALogLine()
    {
        // A failed connect is only logged: the buttons still switch as they would after success,
        // the version is still shown and no box appears.
        f.reader.setDefaultResult("rc_init", ZELQOR_ERR_NO_BACKEND);
        f.reader.setVersion("lib 2.5");
        f.create();
        QCOMPARE(f.logLines(), QStringList{displayed("串口连接失败！")});
        QVERIFY(!f.window->ButtonOpen->isEnabled());
        QVERIFY(f.window->ButtonClose->isEnabled());
        QCOMPARE(f.window->LabelSoftwareValue->text(), "lib 2.5");
        QVERIFY(f.boxes->shown.isEmpty());
    }

    void reconnectPassesTheChosenPortAndBaud_data()
    {
        QTest::addColumn<int>("portRow");
        QTest::addColumn<QString>("baud");
        QTest::addColumn<int>("port");
        // The port number passed is the row plus one: row 0, COM1, gives 1, and row 3 gives 4.
        QTest::newRow("COM1 9600") << 0 << "9600" << 1;
        QTest::newRow("COM2 14400") << 1 << "14400" << 2;
        QTest::newRow("COM3 115200") << 2 << "115200" << 3;
        QTest::newRow("COM4 57600") << 3 << "57600" << 4;
    }
    void reconnectPassesTheChosenPortAndBaud()
    {
        QFETCH(int, portRow);
        QFETCH(QString, baud);
        QFETCH(int, port);
        f.create();
        QTest::mouseClick(f.window->ButtonClose, Qt::LeftButton);
        QVERIFY(f.window->ButtonOpen->isEnabled());
        QVERIFY(!f.window->ButtonClose->isEnabled());
        f.window->ComboBoxPort->setCurrentIndex(portRow);
        f.window->ComboBoxBaud->setCurrentText(baud);
        QTest::mouseClick(f.window->ButtonOpen, Qt::LeftButton);

        // Counted from create()'s mark: the disconnect, then the reconnect's version fetch and
        // init.
        QCOMPARE(f.commandNames(), (QStringList{"rc_exit", "_lib_ver", "rc_init"}));
        QCOMPARE(f.commandCallsNamed("rc_init")[0].args,
                 (std::vector<std::int64_t>{port, baud.toInt()}));
        QCOMPARE(f.newLogLines(),
                 (QStringList{displayed("串口断开成功！"), displayed("串口连接成功！")}));
        QVERIFY(!f.window->ButtonOpen->isEnabled());
        QVERIFY(f.window->ButtonClose->isEnabled());
    }

    void reconnectAfterAFailureReportsTheNewOutcome()
    {
        // One queued failure makes the start-up rc_init fail; the reconnect afterwards is expected
        // to succeed.
        f.reader.queueResults("rc_init", {ZELQOR_ERR_IO});
        f.create();
        f.window->ButtonCloseClick();
        f.window->ButtonOpenClick();
        QCOMPARE(f.logLines(),
                 (QStringList{displayed("串口连接失败！"), displayed("串口断开成功！"),
                              displayed("串口连接成功！")}));
    }

    void closingDisconnectsInEveryState_data()
    {
        QTest::addColumn<bool>("connectFails");
        QTest::addColumn<bool>("disconnectFirst");
        QTest::addColumn<int>("exitCalls");
        // Closing always calls rc_exit and logs the disconnect line, even after a failed connect
        // or an earlier disconnect; the last row therefore counts two of each.
        QTest::newRow("connected") << false << false << 1;
        QTest::newRow("connection failed") << true << false << 1;
        QTest::newRow("already disconnected") << false << true << 2;
    }
    void closingDisconnectsInEveryState()
    {
        QFETCH(bool, connectFails);
        QFETCH(bool, disconnectFirst);
        QFETCH(int, exitCalls);
        if (connectFails) {
            f.reader.setDefaultResult("rc_init", ZELQOR_ERR_IO);
        }
        f.create();
        if (disconnectFirst) {
            f.window->ButtonCloseClick();
        }
        QVERIFY(f.window->close());
        QVERIFY(!f.window->isVisible());
        QCOMPARE(f.commandCount("rc_exit"), exitCalls);
        QCOMPARE(f.commandNames().last(), "rc_exit");
        QCOMPARE(f.logLines().last(), displayed("串口断开成功！"));
        QCOMPARE(f.logLines().count(displayed("串口断开成功！")), exitCalls);
    }

    void versionBufferIsClearedAndReadToAtMostFifteenBytes_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<bool>("callFails");
        QTest::addColumn<QString>("shown");
        // Each row gives the bytes placed in the 16-byte version buffer. With 16 letters and no
        // terminator only 15 are shown, so at most 15 bytes are read. A failing call shows an
        // empty label.
        QTest::newRow("terminated") << QByteArray("zelqor 1.0", 11) << false << "zelqor 1.0";
        QTest::newRow("fifteen characters")
            << QByteArray("ABCDEFGHIJKLMNO", 16) << false << "ABCDEFGHIJKLMNO";
        QTest::newRow("sixteen without terminator")
            << QByteArray("ABCDEFGHIJKLMNOP", 16) << false << "ABCDEFGHIJKLMNO";
        QTest::newRow("nothing written") << QByteArray() << true << "";
        QTest::newRow("markup stays text") << QByteArray("<b>v1</b>", 10) << false << "<b>v1</b>";
    }
    void versionBufferIsClearedAndReadToAtMostFifteenBytes()
    {
        QFETCH(QByteArray, written);
        QFETCH(bool, callFails);
        QFETCH(QString, shown);
        std::array<char, 16> bytes{};
        std::copy(written.begin(), written.end(), bytes.begin());
        f.reader.setVersionBytes(bytes);
        if (callFails) {
            f.reader.setDefaultResult("_lib_ver", ZELQOR_ERR_NOT_SUPPORTED);
        }
        f.create();
        const ReaderCall version = f.reader.callsNamed("_lib_ver")[0];
        // The buffer handed to _lib_ver is recorded as 16 zero bytes, so it is cleared before the
        // call fills it.
        QCOMPARE(version.data, std::vector<std::uint8_t>(16, 0));
        QCOMPARE(f.window->LabelSoftwareValue->text(), shown);
        // Plain text format keeps the markup row from being rendered as bold.
        QCOMPARE(f.window->LabelSoftwareValue->textFormat(), Qt::PlainText);
    }

    void everyConnectFetchesTheVersionAgain()
    {
        f.create();
        f.reader.setVersion("second 2.0");
        f.window->ButtonCloseClick();
        // The disconnect leaves the label alone; only the connect after it fetches the new
        // version.
        QCOMPARE(f.window->LabelSoftwareValue->text(), "fake 1.0");
        f.window->ButtonOpenClick();
        QCOMPARE(f.window->LabelSoftwareValue->text(), "second 2.0");
    }

    void unreadableBaudStopsAfterTheVersion()
    {
        f.create();
        f.window->ButtonCloseClick();
        // A baud text that is not an integer, added to the list so the combo box can select it.
        f.window->ComboBoxBaud->addItem("96OO");
        f.window->ComboBoxBaud->setCurrentText("96OO");
        // The mark is moved past the disconnect, so only the click's calls and lines are counted.
        f.markJournal();
        // run() goes through the error guard, so the conversion error reaches the recorded box
        // instead of escaping the test.
        f.run(&TMainForm::ButtonOpenClick);
        QCOMPARE(f.boxes->texts(), QStringList{"'96OO' is not a valid integer value."});
        // The version is fetched before the baud is converted, so rc_init is never called and no
        // line is logged.
        QCOMPARE(f.commandNames(), QStringList{"_lib_ver"});
        QVERIFY(f.newLogLines().isEmpty());
        QVERIFY(!f.window->ButtonOpen->isEnabled());
        QVERIFY(f.window->ButtonClose->isEnabled());
    }
};

MAIN_WINDOW_TEST_MAIN(ReaderConnectionTest)
#include "ReaderConnectionTest.moc"
