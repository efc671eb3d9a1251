// The error guard without a window: what a raised error shows, and that nothing else is shown.

#include "gui/ErrorGuard.h"
#include "tests/fakes/BoxRecorder.h"

#include <QTest>

#include <stdexcept>

using namespace ostrel;

class ErrorDisplayTest : public QObject
{
    Q_OBJECT

private slots:
    void errorDisplayAppendsAFullStopAfterCharactersSortingAfterIt_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "'0xG1' is not a valid integer value"
                                << "'0xG1' is not a valid integer value.";
        QTest::newRow("digit") << "code 7"
                               << "code 7.";
        QTest::newRow("Chinese") << "错误"
                                 << "错误.";
        QTest::newRow("full stop") << "done."
                                   << "done.";
        QTest::newRow("exclamation mark sorts before") << "done!"
                                                       << "done!";
        QTest::newRow("closing parenthesis sorts before") << "(x)"
                                                          << "(x)";
        QTest::newRow("slash sorts after") << "a/"
                                           << "a/.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorDisplayAppendsAFullStopAfterCharactersSortingAfterIt()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(errorDisplayText(message), shown);
    }

    void guardShowsWhatTheCommandRaisedAndEndsIt_data()
    {
        QTest::addColumn<int>("raised");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("nothing") << 0 << QStringList();
        // The message is code page 936 text, here "错误".
        QTest::newRow("code page 936 message") << 1 << QStringList{"错误."};
        QTest::newRow("not a std::exception") << 2 << QStringList{""};
    }
    void guardShowsWhatTheCommandRaisedAndEndsIt()
    {
        QFETCH(int, raised);
        QFETCH(QStringList, shown);
        BoxRecorder boxes;
        bool ranToItsEnd = false;
        runGuarded([&] {
            if (raised == 1) {
                throw std::runtime_error("\xB4\xED\xCE\xF3");
            }
            if (raised == 2) {
                throw 7;
            }
            ranToItsEnd = true;
        });
        QCOMPARE(boxes.texts(), shown);
        QCOMPARE(ranToItsEnd, raised == 0);
        for (const Dialogs::Box& box : boxes.shown) {
            QCOMPARE(box.caption, QString::fromUtf8(kApplicationTitle));
            QCOMPARE(box.icon, Dialogs::Icon::Error);
        }
    }
};

QTEST_MAIN(ErrorDisplayTest)
#include "ErrorDisplayTest.moc"
