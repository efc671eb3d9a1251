// How the main window's menu opens the key settings dialog and destroys it again.

#include "app/Application.h"
#include "app/Main.h"
#include "tests/fakes/ModalWindows.h"
#include "tests/keys/KeyDialogFixture.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <optional>

using namespace ostrel;

class KeySettingsMenuTest : public QObject
{
    Q_OBJECT

private slots:
    // A fresh fixture is emplaced before each data row and destroyed after it, so nothing from the
    // first row's openings carries into the second row.
    void init() { f.emplace(); }
    void cleanup() { f.reset(); }

    void menuItemsOpenTheDialogModallyAndDestroyIt_data();
    void menuItemsOpenTheDialogModallyAndDestroyIt();

private:
    std::optional<KeyDialogFixture> f;
};

void KeySettingsMenuTest::menuItemsOpenTheDialogModallyAndDestroyIt_data()
{
    QTest::addColumn<bool>("changeItem");
    QTest::newRow("下载密码(&L)") << false;
    QTest::newRow("修改卡密码(&C)") << true;
}

void KeySettingsMenuTest::menuItemsOpenTheDialogModallyAndDestroyIt()
{
    QFETCH(bool, changeItem);
    // Drops the fixture's own dialog before the window is built, so a TKeyOptionForm seen below
    // can only come from the menu item.
    f->dialog.reset();
    TMainForm mainForm;
    mainForm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainForm));
    QAction* item = changeItem ? mainForm.Menu_Password_Change : mainForm.Menu_Password_Download;

    // Two openings: the second one only starts from defaults if the first dialog, whose fields the
    // callback changed, was destroyed and not reused.
    for (int opening = 0; opening < 2; ++opening) {
        QPointer<TKeyOptionForm> opened;
        bool startedFromDefaults = false;
        // A modal that is not a TKeyOptionForm leaves opened null and startedFromDefaults false,
        // so the check after the trigger fails.
        whenModalShown([&](QWidget* modal) {
            opened = qobject_cast<TKeyOptionForm*>(modal);
            if (opened == nullptr) {
                return;
            }
            startedFromDefaults =
                opened->PageControl1->currentWidget() == opened->TabSheetDownloadKey &&
                opened->ValueListEditorDownloadKey->item(5, 1)->text().isEmpty() &&
                opened->ComboBoxKeyType->currentIndex() == 0;
            QCOMPARE(opened->parentWidget(), &mainForm);
            QVERIFY(qAbs(opened->frameGeometry().center().x() -
                         mainForm.frameGeometry().center().x()) <= 2);
            // What this opening leaves behind must not reach the next one.
            KeyDialogFixture::fillRow(opened->ValueListEditorDownloadKey, 5, "A0A1A2A3A4A5");
            opened->ComboBoxKeyType->setCurrentIndex(1);
            opened->PageControl1->setCurrentWidget(opened->TabSheet2);
        });

        // The checks after this expect the dialog to have been closed and deleted by the time
        // trigger returns.
        item->trigger();

        QVERIFY2(startedFromDefaults, "the dialog did not open on 下载密码 with its defaults");
        QVERIFY(opened.isNull());
        QVERIFY(mainForm.findChildren<TKeyOptionForm*>().isEmpty());
    }
    // The main window appears exactly once among the top-level widgets, and the loop then confirms
    // that no key dialog survived as a top-level window.
    QCOMPARE(QApplication::topLevelWidgets().count(&mainForm), 1);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QVERIFY(qobject_cast<TKeyOptionForm*>(window) == nullptr);
    }
}

int main(int argc, char** argv)
{
    Application app(argc, argv);
    KeySettingsMenuTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "KeySettingsMenuTest.moc"
