// The device page's "寻卡", "防撞", "选择" and "终止": calls, beeps, log lines, the serial label.

#include "MainWindowFixture.h"

using namespace ostrel;

using Handler = void (TMainForm::*)();
// Registering the member-function pointer type lets a QTest data column hold it, so each row names
// the handler to call.
Q_DECLARE_METATYPE(Handler)

class CardActivationTest : public QObject
{
    Q_OBJECT

    MainWindowFixture f;

private slots:
    // Runs before each test function and each data row, so every row starts with a new fixture;
    // cleanup ends it afterwards.
    void init() { f.start(); }
    void cleanup() { f.finish(); }

    // Each row gives the handler, the reader call it must make, that call's integer arguments, the
    // one log line expected, and whether that line comes before the beep. Only 寻卡 logs before
    // beeping.
    void commandsCallBeepAndLogInOrder_data()
    {
        QTest::addColumn<Handler>("handler");
        QTest::addColumn<QString>("call");
        QTest::addColumn<std::vector<std::int64_t>>("args");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("lineBeforeBeep");
        QTest::newRow("寻卡") << &TMainForm::ButtonFindCardClick << "rc_card"
                              << std::vector<std::int64_t>{0, 0} << displayed("寻卡操作成功！")
                              << true;
        QTest::newRow("防撞") << &TMainForm::ButtonAntiCollisionClick << "rc_anticoll"
                              << std::vector<std::int64_t>{0} << displayed("防冲撞操作成功！")
                              << false;
        QTest::newRow("选择") << &TMainForm::ButtonSelectCardClick << "rc_select"
                              << std::vector<std::int64_t>{0} << displayed("选择卡操作成功！")
                              << false;
        QTest::newRow("终止") << &TMainForm::ButtonHaltCardClick << "rc_halt"
                              << std::vector<std::int64_t>{} << displayed("中止卡操作成功！")
                              << false;
    }
    void commandsCallBeepAndLogInOrder()
    {
        QFETCH(Handler, handler);
        QFETCH(QString, call);
        QFETCH(std::vector<std::int64_t>, args);
        QFETCH(QString, line);
        QFETCH(bool, lineBeforeBeep);
        f.reader.setSerialNumber(0x12345678);
        (f.window.get()->*handler)();
        // A successful command makes exactly two calls: its own, then the beep.
        QCOMPARE(f.commandNames(), (QStringList{call, "rc_beep"}));
        QCOMPARE(f.commandCalls()[0].args, args);
        QCOMPARE(f.newLogLines(), QStringList{line});
        // The beep call's recorded log-line count tells the order apart: 2 for 寻卡 and 1 for the
        // rest, while every row adds the same single line.
        QCOMPARE(f.commandCalls()[1].logLines, lineBeforeBeep ? 2 : 1);
    }

    // The label shows the anti-collision serial, 0xCAFE as "CAFE", yet select is still passed 0.
    void selectPassesZeroNotTheSerialShown()
    {
        f.reader.setSerialNumber(0xCAFE);
        f.window->ButtonAntiCollisionClick();
        f.window->ButtonSelectCardClick();
        QCOMPARE(f.commandCallsNamed("rc_select")[0].args, std::vector<std::int64_t>{0});
        QCOMPARE(f.window->LabelCardSNValue->text(), "CAFE");
    }

    // Neither select nor halt writes the serial label, so text set by hand survives both.
    void selectAndHaltLeaveTheSerialLabel()
    {
        f.window->LabelCardSNValue->setText("BEEF");
        f.window->ButtonSelectCardClick();
        f.window->ButtonHaltCardClick();
        QCOMPARE(f.window->LabelCardSNValue->text(), "BEEF");
    }

    // Choosing index 1 of the mode box does not change the first argument of rc_card.
    void requestModeIsAlwaysZero()
    {
        f.window->ComboBoxFindMode->setCurrentIndex(1);
        f.window->ButtonFindCardClick();
        QCOMPARE(f.commandCallsNamed("rc_card")[0].args[0], 0);
    }

    void serialNumberIsUpperCaseHexWithoutLeadingZeros_data()
    {
        QTest::addColumn<quint32>("serial");
        QTest::addColumn<QString>("shown");
        QTest::newRow("leading zero digit") << quint32(0x0A1B2C3D) << "A1B2C3D";
        QTest::newRow("zero") << quint32(0) << "0";
        QTest::newRow("largest") << quint32(0xFFFFFFFF) << "FFFFFFFF";
        QTest::newRow("top bit set") << quint32(0x80000000) << "80000000";
        QTest::newRow("small") << quint32(0xB) << "B";
    }
    void serialNumberIsUpperCaseHexWithoutLeadingZeros()
    {
        QFETCH(quint32, serial);
        QFETCH(QString, shown);
        f.reader.setSerialNumber(serial);
        // Both find and anti-collision write the label. It is reset to "stale" before each, so a
        // value left by the first cannot make the second pass.
        for (Handler handler :
             {&TMainForm::ButtonFindCardClick, &TMainForm::ButtonAntiCollisionClick}) {
            f.window->LabelCardSNValue->setText("stale");
            (f.window.get()->*handler)();
            QCOMPARE(f.window->LabelCardSNValue->text(), shown);
        }
    }

    // On failure, find and anti-collision empty the label, while select and halt leave "BEEF" in
    // place.
    void aFailedCallEndsTheCommandWithAFailureLine_data()
    {
        QTest::addColumn<Handler>("handler");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("label");
        QTest::newRow("寻卡") << &TMainForm::ButtonFindCardClick << "rc_card"
                              << displayed("寻卡操作失败！") << "";
        QTest::newRow("防撞") << &TMainForm::ButtonAntiCollisionClick << "rc_anticoll"
                              << displayed("防冲撞操作失败！") << "";
        QTest::newRow("选择") << &TMainForm::ButtonSelectCardClick << "rc_select"
                              << displayed("选择卡操作失败！") << "BEEF";
        QTest::newRow("终止") << &TMainForm::ButtonHaltCardClick << "rc_halt"
                              << displayed("中止卡操作失败！") << "BEEF";
    }
    void aFailedCallEndsTheCommandWithAFailureLine()
    {
        QFETCH(Handler, handler);
        QFETCH(QString, call);
        QFETCH(QString, line);
        QFETCH(QString, label);
        // Only this row's call fails with no-card, and no beep follows it.
        f.reader.setDefaultResult(call.toStdString(), ZELQOR_ERR_NO_CARD);
        // The fake still stores a serial number, which must not be shown.
        f.reader.setFillOutputsOnFailure(true);
        f.reader.setSerialNumber(0x1234);
        f.window->LabelCardSNValue->setText("BEEF");
        (f.window.get()->*handler)();
        QCOMPARE(f.commandNames(), QStringList{call});
        QCOMPARE(f.newLogLines(), QStringList{line});
        QCOMPARE(f.window->LabelCardSNValue->text(), label);
    }
};

MAIN_WINDOW_TEST_MAIN(CardActivationTest)
#include "CardActivationTest.moc"
