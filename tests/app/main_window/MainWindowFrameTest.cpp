// The main window as it starts, its frame, menu, boxes, edit lengths and the error display.

#include "MainWindowFixture.h"

#include "card/ConversionError.h"
#include "keys/KeyOption.h"
#include "tests/fakes/UserInput.h"

#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

using namespace ostrel;
using namespace ostrel::card;

namespace {

// Raises the conversion error from inside Qt's event delivery, as no handler of ours may.
class ThrowingObject : public QObject
{
public:
    // Every event sent to this object throws, so the error leaves through
    // QCoreApplication::sendEvent itself instead of through a handler run by the fixture's run().
    bool event(QEvent*) override { throw ConversionError::notAnInteger("0xG"); }
};

} // namespace

// init builds and shows a fresh window on the reset recording reader, with the journal marked
// after start-up; cleanup destroys it, clears the global MainForm and drops the box recorder, so
// no test sees another's calls, lines or boxes.
class MainWindowFrameTest : public QObject
{
    Q_OBJECT

    MainWindowFixture f;

private slots:
    void init() { f.start(); }
    void cleanup() { f.finish(); }

    void startsWithOneLogLineAndTheButtonsSwitched()
    {
        // logLines() counts from the start, so the start-up connect's success line is included
        // even though markJournal() ran after it.
        QCOMPARE(f.logLines(), QStringList{displayed("串口连接成功！")});
        // The connected state: open is disabled, while close and all four card buttons are
        // enabled.
        QVERIFY(!f.window->ButtonOpen->isEnabled());
        QVERIFY(f.window->ButtonClose->isEnabled());
        for (QWidget* button : {f.window->ButtonFindCard, f.window->ButtonAntiCollision,
                                f.window->ButtonSelectCard, f.window->ButtonHaltCard}) {
            QVERIFY(button->isEnabled());
        }
    }

    void startsOnTheDevicePageWithSectorZeroSelected()
    {
        QCOMPARE(f.window->PageControl1->currentWidget(), f.window->TabSheetDevice);
        for (QListWidget* list : {f.window->ListBoxDataSector, f.window->ListBoxValueSector}) {
            // Sixteen rows, 0 to 15, in both sector lists, with row 0 both current and selected.
            QCOMPARE(list->count(), 16);
            QCOMPARE(list->item(15)->text(), displayed("扇区15"));
            QCOMPARE(list->currentRow(), 0);
            QVERIFY(list->item(0)->isSelected());
        }
        // In sector 0 the block 0 edits stay disabled while blocks 1 to 3 can be edited.
        QVERIFY(!f.window->EditDataBlock0->isEnabled());
        QVERIFY(!f.window->EditValueBlock0->isEnabled());
        for (QLineEdit* edit :
             {f.window->EditDataBlock1, f.window->EditDataBlock2, f.window->EditDataBlock3,
              f.window->EditValueBlock1, f.window->EditValueBlock2, f.window->EditValueBlock3}) {
            QVERIFY(edit->isEnabled());
        }
    }

    void pagesInOrderWithTheLastTwoTabsHidden()
    {
        QTabWidget* pages = f.window->PageControl1;
        const QList<QWidget*> expected{f.window->TabSheetDevice, f.window->TabSheetData,
                                       f.window->TabSheetValue, f.window->TabSheet4,
                                       f.window->TabSheet5};
        const QStringList titles{displayed("设备操作"), displayed("数据操作"),
                                 displayed("块值操作"), displayed("读写测试"),
                                 displayed("函数测试")};
        QCOMPARE(pages->count(), 5);
        for (int i = 0; i < pages->count(); ++i) {
            QCOMPARE(pages->widget(i), expected[i]);
            QCOMPARE(pages->tabText(i), titles[i]);
            // Only the first three tabs show; TabSheet4 and TabSheet5 stay at indices 3 and 4 with
            // their tabs hidden.
            QCOMPARE(pages->isTabVisible(i), i < 3);
        }
    }

    void designValuesOfTheControls()
    {
        TMainForm& w = *f.window;
        // "fake 1.0" is the version text the recording reader answers at start-up, so this label
        // reflects the library call and is not a design value.
        QCOMPARE(w.LabelHardwareValue->text(), "1.0.0.0");
        QCOMPARE(w.LabelSoftwareValue->text(), "fake 1.0");
        QCOMPARE(w.LabelCardSNValue->text(), QString());
        QCOMPARE(w.ComboBoxPort->currentText(), "COM1");
        // Four ports, COM1 to COM4; index 6 of the baud list is 115200.
        QCOMPARE(w.ComboBoxPort->count(), 4);
        QCOMPARE(w.ComboBoxBaud->currentText(), "9600");
        QCOMPARE(w.ComboBoxBaud->itemText(6), "115200");
        QCOMPARE(w.ComboBoxFindMode->currentText(), displayed("空闲卡"));
        QCOMPARE(w.EditTimeOut->text(), "500");
        QCOMPARE(w.EditValueOpValue->text(), "1");
        QCOMPARE(w.EditDataOpPassword->text(), QString());
        QCOMPARE(w.EditValueOpPassword->text(), QString());
        QVERIFY(w.CheckBox1->isHidden());
        QVERIFY(!w.CheckBox1->isChecked());
        for (QComboBox* modes : {w.ComboBoxDataOpPwdType, w.ComboBoxValueOpPwdType}) {
            QCOMPARE(modes->currentIndex(), 0);
            QCOMPARE(modes->itemText(3), displayed("直接校验KEYB"));
        }
        for (QComboBox* list : {w.ComboBoxPort, w.ComboBoxBaud, w.ComboBoxFindMode,
                                w.ComboBoxDataOpPwdType, w.ComboBoxValueOpPwdType}) {
            QVERIFY(!list->isEditable());
        }
        for (QLabel* value : {w.LabelSoftwareValue, w.LabelHardwareValue, w.LabelCardSNValue}) {
            // All three value labels share a width of 105 pixels and blue text.
            QCOMPARE(value->width(), 105);
            QCOMPARE(value->palette().color(QPalette::WindowText), QColor(Qt::blue));
        }
    }

    void frameIsFixedWithoutMaximiseAndTitled()
    {
        TMainForm& w = *f.window;
        QCOMPARE(w.windowTitle(), displayed(kApplicationTitle));
        // The height is measured without the menu bar, so the check holds whatever height the
        // platform gives it: 250 for the pages, 277 for the log and 19 for the status bar add up
        // to 546.
        QCOMPARE(w.size().height() - w.menuBar()->height(), 546);
        QCOMPARE(w.width(), 792);
        // Equal minimum and maximum sizes fix the frame so it cannot be resized.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QCOMPARE(w.PageControl1->geometry(), QRect(0, 0, 792, 250));
        QCOMPARE(w.MainRichEdit->geometry(), QRect(0, 250, 792, 277));
        QCOMPARE(w.StatusBar1->height(), 19);
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(w.font().family(), "MS Sans Serif");
        QCOMPARE(w.font().pointSize(), 8);
        // The client area is centred before the frame exists; the frame may shift it a little.
        const QPoint offCentre = w.geometry().center() - w.screen()->availableGeometry().center();
        // Up to 8 pixels of combined x and y offset are allowed; only the x offset is printed on
        // failure.
        QVERIFY2(offCentre.manhattanLength() <= 8, qPrintable(QString::number(offCentre.x())));
    }

    void statusBarKeepsItsFixedTextThroughCommandsAndMenus()
    {
        TMainForm& w = *f.window;
        const QList<QLabel*> labels = w.StatusBar1->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 1);
        const QString text = displayed("Ostrel(QZ)读卡器程序：通过 libzelqor 连接读卡器");
        QCOMPARE(labels[0]->text(), text);

        // Qt writes over the status bar only with an item's status tip, shown on hover; none
        // has one, so hovering every menu item leaves the text standing.
        for (QWidget* widget : w.findChildren<QWidget*>()) {
            // Checked on every widget, because a non-empty tip on any of them would replace the
            // label's text while the mouse is over it.
            QVERIFY2(widget->statusTip().isEmpty(), qPrintable(widget->objectName()));
        }
        for (QAction* action : w.findChildren<QAction*>()) {
            QVERIFY2(action->statusTip().isEmpty(), qPrintable(action->objectName()));
            // Does what hovering the item does: it asks the window to show the action's status
            // tip, which is empty here.
            action->showStatusText(&w);
        }
        // A find, a disconnect and a reconnect run, so a status message set by any of these
        // commands would show up in currentMessage().
        w.ButtonFindCardClick();
        w.ButtonCloseClick();
        w.ButtonOpenClick();
        QVERIFY(w.StatusBar1->currentMessage().isEmpty());
        QVERIFY(labels[0]->isVisible());
        QCOMPARE(labels[0]->text(), text);
    }

    void logPaneHasBothScrollBarsAndTheWindowsFont()
    {
        LogPane* pane = f.window->MainRichEdit;
        QCOMPARE(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(pane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(pane->font(), f.window->font());
        QCOMPARE(pane->focusPolicy(), Qt::StrongFocus);
    }

    void menuItemsWithAccessKeysAndNoShortcuts()
    {
        TMainForm& w = *f.window;
        const QList<QPair<QAction*, QString>> items{
            {w.Menu_File->menuAction(), displayed("文件(&F)")},
            {w.Menu_File_Exit, displayed("退出(&X)")},
            {w.Menu_Password->menuAction(), displayed("密码(&P)")},
            {w.Menu_Password_Download, displayed("下载密码(&L)")},
            {w.Menu_Password_Change, displayed("修改卡密码(&C)")},
            {w.Menu_Card->menuAction(), displayed("整卡(&C)")},
            {w.Menu_Card_Workbench, displayed("整卡工作台(&W)…")},
            {w.Menu_Help->menuAction(), displayed("帮助(&H)")},
            {w.Menu_Help_About, displayed("关于(&A)")},
        };
        for (const auto& [action, text] : items) {
            QCOMPARE(action->text(), text);
            QVERIFY(action->shortcut().isEmpty());
        }
        // The menu bar holds exactly four menus: file, password, card and help.
        QCOMPARE(w.MainMenu1->actions().size(), 4);
    }

    void aboutBoxOwnedByTheWindow()
    {
        f.window->Menu_Help_About->trigger();
        // The box goes through the recorder instead of a real modal; showing it issues no reader
        // command.
        QCOMPARE(f.boxes->shown.size(), 1);
        QCOMPARE(f.boxes->shown[0].text, displayed("Ostrel(QZ)读卡器程序 V1.0"));
        QCOMPARE(f.boxes->shown[0].caption, displayed("关于"));
        QCOMPARE(f.boxes->shown[0].icon, Dialogs::Icon::None);
        QVERIFY(f.commandCalls().empty());
    }

    void exitClosesTheWindowAndDisconnects()
    {
        f.window->Menu_File_Exit->trigger();
        QVERIFY(!f.window->isVisible());
        // commandNames() starts at the journal mark, so the only call seen is the single rc_exit
        // of the exit item.
        QCOMPARE(f.commandNames(), QStringList{"rc_exit"});
        QCOMPARE(f.newLogLines(), QStringList{displayed("串口断开成功！")});
    }

    void passwordMenusOpenTheKeyDialogModallyAndDestroyIt_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("下载密码") << "Menu_Password_Download";
        QTest::newRow("修改卡密码") << "Menu_Password_Change";
    }
    void passwordMenusOpenTheKeyDialogModallyAndDestroyIt()
    {
        QFETCH(QString, item);
        QAction* action = f.window->findChild<QAction*>(item);
        QVERIFY(action);
        bool shownModally = false;
        QObject* seenParent = nullptr;
        // The zero-delay timer fires inside the modal loop started by trigger(), so it sees the
        // dialog while it is shown; rejecting it lets trigger() return. If no dialog is found,
        // shownModally stays false and the test fails.
        QTimer::singleShot(0, f.window.get(), [&] {
            auto* dialog = f.window->findChild<TKeyOptionForm*>();
            if (!dialog) {
                return;
            }
            shownModally = QApplication::activeModalWidget() == dialog;
            seenParent = dialog->parent();
            dialog->reject();
        });
        action->trigger();
        QVERIFY(shownModally);
        QCOMPARE(seenParent, f.window.get());
        // After the reject, the dialog must be gone from the window's children, not just hidden.
        QVERIFY(f.window->findChildren<TKeyOptionForm*>().isEmpty());
    }

    void limitedEditsCountCodePage936Bytes_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // Lengths are counted in code page 936 bytes: a Chinese character takes two and an ASCII
        // character one. The limit is 12 bytes for passwords and 32 for blocks, so six Chinese
        // characters fill a password and a seventh is refused, and 10 digits plus one Chinese also
        // make 12.
        const QString six = "密码密码密码";
        const QString sixteen = "块值块值块值块值块值块值块值块值";
        const QString digits32 = "00112233445566778899AABBCCDDEEFF";
        QTest::newRow("data password: six Chinese fill 12 bytes")
            << "EditDataOpPassword" << six + "码" << six;
        QTest::newRow("value password: twelve digits fill it") << "EditValueOpPassword"
                                                               << "A0A1A2A3A4A5F"
                                                               << "A0A1A2A3A4A5";
        QTest::newRow("mixed: 10 digits and one Chinese") << "EditDataOpPassword"
                                                          << "0123456789码A"
                                                          << "0123456789码";
        QTest::newRow("data block: 32 digits") << "EditDataBlock3" << digits32 + "0" << digits32;
        QTest::newRow("data block: sixteen Chinese")
            << "EditDataBlock1" << sixteen + "值" << sixteen;
        QTest::newRow("value block: 32 digits") << "EditValueBlock2" << digits32 + "1" << digits32;
        const QString forty(40, QLatin1Char('7'));
        // These two edits have no limit, so forty sevens are appended after their design texts
        // "500" and "1".
        QTest::newRow("time-out: no limit") << "EditTimeOut" << forty << "500" + forty;
        QTest::newRow("operation value: no limit") << "EditValueOpValue" << forty << "1" + forty;
    }
    void limitedEditsCountCodePage936Bytes()
    {
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        auto* line = f.window->findChild<QLineEdit*>(edit);
        QVERIFY(line);
        // Enabling the edit makes it take keys even if its page state disabled it. end(false) puts
        // the cursor after the design text without selecting, so the typed text is appended and
        // replaces nothing.
        line->setEnabled(true);
        line->end(false);
        MainWindowFixture::type(line, typed);
        QCOMPARE(line->text(), kept);
    }

    // A key refused at the limit is refused as before: what was typed can still be undone.
    void keyRefusedAtTheLimitLeavesTheUndoHistory()
    {
        f.window->PageControl1->setCurrentWidget(f.window->TabSheetData);
        QLineEdit* edit = f.window->EditDataOpPassword;
        MainWindowFixture::type(edit, "0123456789ABC");
        // The thirteenth key, C, is refused because the 12 bytes are already used.
        QCOMPARE(edit->text(), "0123456789AB");
        QVERIFY(edit->isUndoAvailable());
        // One undo removes the whole typed run, so refusing the last key did not clear the
        // history.
        QTest::keySequence(edit, QKeySequence::Undo);
        QCOMPARE(edit->text(), QString());
    }

    void overLongPasteAndDropAreCutAtTheLimit_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("after");
        // The string is 42 characters long: 32 digits and then 0 to 9.
        const QString digits40 = "00112233445566778899AABBCCDDEEFF0123456789";
        const QString digits31 = digits40.left(31);
        const QString seventeen = "块值块值块值块值块值块值块值块值块";
        QTest::newRow("data block: 40 digits keep 32") << "EditDataBlock1"
                                                       << "" << 0 << digits40 << digits40.left(32);
        QTest::newRow("value block: 17 double-byte keep 16")
            << "EditValueBlock3"
            << "" << 0 << seventeen << seventeen.left(16);
        QTest::newRow("data block: after 4 digits, 28 more fit")
            << "EditDataBlock2"
            << "0011" << 4 << digits40 << "0011" + digits40.left(28);
        // 31 bytes are used and one is left, but each Chinese character needs two, so none of them
        // goes in.
        QTest::newRow("value block: one byte left holds no double-byte character")
            << "EditValueBlock1" << digits31 << 31 << "码码" << digits31;
        // After "A" the edit holds 31 bytes; the Chinese character would need 2, so insertion
        // stops there, and the "B" after it is not taken either.
        QTest::newRow("data block: a double-byte character is not split, nor skipped")
            << "EditDataBlock3" << digits31.left(30) << 30 << "A码B" << digits31.left(30) + "A";
        QTest::newRow("data password: 13 digits keep 12") << "EditDataOpPassword"
                                                          << "" << 0 << "0123456789ABC"
                                                          << "0123456789AB";
        QTest::newRow("value password: 7 double-byte keep 6") << "EditValueOpPassword"
                                                              << "" << 0 << "密码密码密码密"
                                                              << "密码密码密码";
        // "A" uses one byte, which leaves 11: five Chinese characters take 10, and a sixth would
        // need 12.
        QTest::newRow("value password: 11 bytes after one digit") << "EditValueOpPassword"
                                                                  << "A" << 1 << "密码密码密码"
                                                                  << "A密码密码密";
        // "AB" uses two bytes, which leaves room for ten digits; they go between A and B, and "B"
        // keeps its place after the cursor.
        QTest::newRow("data password: into the middle, the text after the cursor stays")
            << "EditDataOpPassword"
            << "AB" << 1 << "0123456789XYZ"
            << "A0123456789B";
        // The edit holds 30 bytes, which leaves 2, so only the first "块" fits, at position 1.
        QTest::newRow("value block: into the middle, double-byte")
            << "EditValueBlock2"
            << "0" + digits31.left(28) + "F" << 1 << "块值块"
            << "0块" + digits31.left(28) + "F";
    }
    void overLongPasteAndDropAreCutAtTheLimit()
    {
        QFETCH(QString, edit);
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, inserted);
        QFETCH(QString, after);
        auto* line = f.window->findChild<QLineEdit*>(edit);
        QVERIFY(line);
        // The page holding the edit is made current, so the edit is on the visible page before the
        // insertion.
        for (QWidget* page : {f.window->TabSheetData, f.window->TabSheetValue}) {
            if (page->isAncestorOf(line)) {
                f.window->PageControl1->setCurrentWidget(page);
            }
        }

        verifyPasteAndDrop(line, before, cursor, inserted, after);
    }

    // The last net behind the guards: the same display. The error crosses Qt's frames on its
    // way there, which leaves them unsound, so a child process takes it.
    void errorReachingEventDeliveryIsShownByTheSameDisplay()
    {
        // The child throws and reports the result only through its exit status; _exit ends it
        // without running exit handlers or flushing stdio buffers inherited from the parent.
        const pid_t child = fork();
        if (child == 0) {
            ThrowingObject thrower;
            QEvent event(QEvent::User);
            QCoreApplication::sendEvent(&thrower, &event);
            // It passes only if exactly one box was shown, with the conversion message, the
            // application title as caption and the error icon.
            const bool shown = f.boxes->shown.size() == 1 &&
                               f.boxes->shown[0].text == "'0xG' is not a valid integer value." &&
                               f.boxes->shown[0].caption == displayed(kApplicationTitle) &&
                               f.boxes->shown[0].icon == Dialogs::Icon::Error;
            _exit(shown ? 0 : 1);
        }
        // fork() returns -1 on failure, which this check catches; the parent waits and expects a
        // normal exit with status 0.
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void errorRaisedInAClickIsShownAndEndsTheCommand()
    {
        f.window->PageControl1->setCurrentWidget(f.window->TabSheetData);
        // Mode index 2 with the password "G1": the error text shows the password read as "0xG1",
        // which is not an integer.
        f.window->ComboBoxDataOpPwdType->setCurrentIndex(2);
        f.window->EditDataOpPassword->setText("G1");
        QTest::mouseClick(f.window->ButtonDataBlockRead, Qt::LeftButton);
        QCOMPARE(f.boxes->shown.size(), 1);
        QCOMPARE(f.boxes->shown[0].text, "'0xG1' is not a valid integer value.");
        QCOMPARE(f.boxes->shown[0].caption, displayed(kApplicationTitle));
        QCOMPARE(f.boxes->shown[0].icon, Dialogs::Icon::Error);
        // Only rc_card ran, and its success line is the only new log line, so the error ends the
        // command after the find step and before any reader access.
        QCOMPARE(f.commandNames(), QStringList{"rc_card"});
        QCOMPARE(f.newLogLines(), QStringList{displayed("寻卡操作成功！")});
        // The window stays open after the error box.
        QVERIFY(f.window->isVisible());
    }
};

MAIN_WINDOW_TEST_MAIN(MainWindowFrameTest)
#include "MainWindowFrameTest.moc"
