// A conversion error raised by a handler is shown and ends the command inside our own code:
// none reaches Qt's event delivery, and the control that started the command works again.

#include "MainWindowFixture.h"

#include "keys/KeyOption.h"
#include "tests/fakes/ModalWindows.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

using namespace ostrel;

namespace {

// The program's application object without its last net. An error that gets here has crossed
// Qt's own frames, whose clean-ups it skipped; it is counted instead of shown.
class NetlessApplication : public Application
{
public:
    using Application::Application;

    // Catches whatever leaves QApplication::notify, counts it and reports the event as not
    // handled. The run goes on, and the tests can check that the count stayed 0.
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            ++escapedErrors;
            return false;
        }
    }

    // Static, so the free functions and the tests read it without the instance; init sets it to 0
    // before each test.
    static inline int escapedErrors = 0;
};

// "mouse" clicks the button; any other route focuses it and presses Space, the keyboard way of
// clicking.
void press(QPushButton* button, const QString& route)
{
    if (route == "mouse") {
        QTest::mouseClick(button, Qt::LeftButton);
    } else {
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
    }
}

// Nothing of the interrupted command may hold the mouse, the keyboard or the button down.
void verifyBackToNormal(const QPushButton* button)
{
    QCOMPARE(NetlessApplication::escapedErrors, 0);
    QVERIFY(!button->isDown());
    // No widget may keep the mouse or keyboard grab, and Qt must not report a mouse button as
    // still held.
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
    QCOMPARE(QWidget::keyboardGrabber(), nullptr);
    QCOMPARE(QApplication::mouseButtons(), Qt::NoButton);
}

} // namespace

class ErrorGuardTest : public QObject
{
    Q_OBJECT

    MainWindowFixture f;

private slots:
    void init()
    {
        f.start();
        // Set after start, so each test counts only its own escapes.
        NetlessApplication::escapedErrors = 0;
    }
    void cleanup() { f.finish(); }

    // Each row pairs one button with one input. A malformed value must raise the conversion error,
    // then a valid value must let the same button finish. The malformed forms include a bad digit,
    // a blank inside and a trailing blank.
    void anErrorEndsItsCommandAndTheNextCommandRuns_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("malformed");
        QTest::addColumn<QString>("valid");
        QTest::addColumn<QString>("successLine");
        QTest::newRow("data read, mouse") << "ButtonDataBlockRead"
                                          << "mouse"
                                          << "EditDataOpPassword"
                                          << "G1"
                                          << "A0A1A2A3A4A5" << displayed("读卡操作成功！");
        QTest::newRow("data write, Space") << "ButtonDataBlockWrite"
                                           << "Space"
                                           << "EditDataBlock1"
                                           << "0G"
                                           << "00" << displayed("写卡操作成功！");
        QTest::newRow("value read, Space") << "ButtonValueBlockRead"
                                           << "Space"
                                           << "EditValueOpPassword"
                                           << "A0 1"
                                           << "B0B1B2B3B4B5" << displayed("块值读出操作成功！");
        QTest::newRow("value increment, mouse") << "ButtonValueBlockInc"
                                                << "mouse"
                                                << "EditValueOpValue"
                                                << "G"
                                                << "1" << displayed("加值操作成功！");
        QTest::newRow("value decrement, Space") << "ButtonValueBlockDec"
                                                << "Space"
                                                << "EditValueOpValue"
                                                << "1 "
                                                << "FF" << displayed("减值操作成功！");
    }
    void anErrorEndsItsCommandAndTheNextCommandRuns()
    {
        QFETCH(QString, button);
        QFETCH(QString, route);
        QFETCH(QString, input);
        QFETCH(QString, malformed);
        QFETCH(QString, valid);
        QFETCH(QString, successLine);
        TMainForm& w = *f.window;
        auto* command = w.findChild<QPushButton*>(button);
        auto* edit = w.findChild<QLineEdit*>(input);
        QVERIFY(command && edit);
        // Makes the page holding the button current, so the button is shown when pressed.
        w.PageControl1->setCurrentWidget(w.TabSheetData->isAncestorOf(command) ? w.TabSheetData
                                                                               : w.TabSheetValue);
        // On the data page, index 2 is the typed KEYA mode, so the password edit is converted.
        w.ComboBoxDataOpPwdType->setCurrentIndex(2);
        w.ComboBoxValueOpPwdType->setCurrentIndex(3);

        edit->setText(malformed);
        press(command, route);

        // One error box whose text ends with the conversion message, and no success line.
        QCOMPARE(f.boxes->shown.size(), 1);
        QCOMPARE(f.boxes->shown[0].icon, Dialogs::Icon::Error);
        QVERIFY(f.boxes->shown[0].text.endsWith("' is not a valid integer value."));
        QVERIFY(!f.newLogLines().contains(successLine));
        verifyBackToNormal(command);

        edit->setText(valid);
        f.markJournal();
        press(command, route);

        // Still one box: the valid run shows none, and its last log line is the success line.
        QCOMPARE(f.boxes->shown.size(), 1);
        QCOMPARE(f.newLogLines().constLast(), successLine);
        verifyBackToNormal(command);
    }

    // The key dialog is modal, so every check runs in the callback given to whenModalShown while
    // the dialog is open; inspected proves the callback ran.
    void errorsOfTheKeyDialogStayInsideIt()
    {
        bool inspected = false;
        whenModalShown([&](QWidget* modal) {
            auto* dialog = qobject_cast<TKeyOptionForm*>(modal);
            QVERIFY(dialog);
            QTableWidget* grid = dialog->ValueListEditorDownloadKey;
            QTableWidgetItem* cell = grid->item(6, 1);

            // A malformed key still being typed in its cell, taken by a click on "下载".
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            // A click, then a double-click on the cell opens its line editor, so the malformed key
            // is still in the editor when 下载 is pressed.
            const QPoint centre = grid->visualItemRect(cell).center();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
            auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->indexFromItem(cell)));
            QVERIFY(editor);
            MainWindowFixture::type(editor, "啊啊啊啊啊啊");
            press(dialog->ButtonDownload, "mouse");

            // Pressing download takes the typed text into the cell and closes the editor. It then
            // fails with one box and no rc_download_key call.
            QCOMPARE(f.boxes->texts(), QStringList{"'0x啊' is not a valid integer value."});
            QCOMPARE(f.commandCount("rc_download_key"), 0);
            QCOMPARE(cell->text(), "啊啊啊啊啊啊");
            QCOMPARE(grid->indexWidget(grid->indexFromItem(cell)), nullptr);
            verifyBackToNormal(dialog->ButtonDownload);

            cell->setText("A0A1A2A3A4A5");
            press(dialog->ButtonDownload, "Space");
            QCOMPARE(f.commandCount("rc_download_key"), 1);
            verifyBackToNormal(dialog->ButtonDownload);

            dialog->PageControl1->setCurrentWidget(dialog->TabSheet2);
            dialog->ValueListEditor1->item(4, 1)->setText("A0A1A2A3A4A5FF078069B0B1B2B3B4B5");
            dialog->ComboBoxPwdType->setCurrentIndex(2);
            // "FFFFFFFFFF G" is malformed, so the change fails before rc_load_key or rc_write and
            // adds the second box.
            dialog->EditPassword->setText("FFFFFFFFFF G");
            press(dialog->ButtonChange, "Space");

            QCOMPARE(f.boxes->shown.size(), 2);
            QCOMPARE(f.commandCount("rc_load_key"), 0);
            QCOMPARE(f.commandCount("rc_write"), 0);
            verifyBackToNormal(dialog->ButtonChange);

            dialog->EditPassword->setText("FFFFFFFFFFFF");
            press(dialog->ButtonChange, "mouse");
            QCOMPARE(f.boxes->shown.size(), 2);
            // With a valid password the change writes once and shows no new box.
            QCOMPARE(f.commandCount("rc_write"), 1);
            verifyBackToNormal(dialog->ButtonChange);
            inspected = true;
        });

        f.window->Menu_Password_Download->trigger();

        QVERIFY(inspected);
        // Once trigger returns the dialog is gone, and the main window still runs a command and
        // logs it.
        QVERIFY(f.window->findChildren<TKeyOptionForm*>().isEmpty());
        f.markJournal();
        QTest::mouseClick(f.window->ButtonFindCard, Qt::LeftButton);
        QCOMPARE(f.newLogLines(), QStringList{displayed("寻卡操作成功！")});
        QCOMPARE(NetlessApplication::escapedErrors, 0);
    }
};

int main(int argc, char** argv)
{
    // Its own main, so the NetlessApplication with its notify override serves the whole run.
    NetlessApplication application(argc, argv, builtTranslations());
    ErrorGuardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ErrorGuardTest.moc"
