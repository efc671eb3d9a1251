// The sector lists of the data and value pages: a row is always selected, and it is the row
// the commands use, whatever the mouse, the keyboard or code asks.

#include "MainWindowFixture.h"

#include <QItemSelectionModel>
#include <QListWidget>

#include <functional>
#include <map>

using namespace ostrel;

namespace {

// Collects the row of every selected item, so a comparison with a one-element list fails both when
// nothing is selected and when a second row is selected as well.
QList<int> selectedRows(const QListWidget* list)
{
    QList<int> rows;
    for (const QListWidgetItem* item : list->selectedItems()) {
        rows << list->row(item);
    }
    return rows;
}

// Gives the centre of the row's rectangle in viewport coordinates, which is what the mouse clicks
// on the viewport need; the row has to be laid out in view for the point to hit it.
QPoint rowCentre(const QListWidget* list, int row)
{
    return list->visualItemRect(list->item(row)).center();
}

// What a user or the code may do to a sector list that could leave no row selected.
const std::map<QString, std::function<void(QListWidget*)>>& deselections()
{
    // Built once and shared by the data function and the test, and the action names serve as both
    // the data-row labels and the lookup keys, so the two cannot drift apart; std::map also yields
    // them in name order.
    static const std::map<QString, std::function<void(QListWidget*)>> actions{
        {"Ctrl+click on the selected row",
         [](QListWidget* list) {
             // Clicks, with Ctrl held, the very row that is current and selected.
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                               rowCentre(list, list->currentRow()));
         }},
        {"Ctrl+Space",
         [](QListWidget* list) { QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier); }},
        {"Ctrl+Down, Ctrl+Space",
         [](QListWidget* list) {
             // Ctrl+Down can shift the current row without touching the selection, so the
             // Ctrl+Space that follows acts on a row other than the selected one.
             QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
             QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
         }},
        {"clearSelection", [](QListWidget* list) { list->clearSelection(); }},
        {"selection model clear", [](QListWidget* list) { list->selectionModel()->clear(); }},
        {"selection model reset", [](QListWidget* list) { list->selectionModel()->reset(); }},
        {"clearCurrentIndex",
         [](QListWidget* list) { list->selectionModel()->clearCurrentIndex(); }},
        {"deselect the current index",
         [](QListWidget* list) {
             // Goes through the selection model directly, past any handling the view gives to
             // mouse and keys.
             list->selectionModel()->select(list->currentIndex(), QItemSelectionModel::Deselect);
         }},
        {"toggle the current index",
         [](QListWidget* list) {
             list->selectionModel()->select(list->currentIndex(), QItemSelectionModel::Toggle);
         }},
        {"item setSelected(false)",
         [](QListWidget* list) { list->currentItem()->setSelected(false); }},
        {"setCurrentRow(-1)", [](QListWidget* list) { list->setCurrentRow(-1); }},
        {"setCurrentItem(nullptr)", [](QListWidget* list) { list->setCurrentItem(nullptr); }},
        {"select another row without making it current",
         [](QListWidget* list) {
             // Adds row 9 to the selection while the current row stays where it is, so the list
             // needs at least ten rows and the check afterwards demands that row 9 is not left
             // selected.
             list->selectionModel()->select(list->model()->index(9, 0),
                                            QItemSelectionModel::Select);
         }},
    };
    return actions;
}

} // namespace

class SectorSelectionTest : public QObject
{
    Q_OBJECT

    MainWindowFixture f;

    // The list of the named page, shown, with `row` chosen as a user does and every block edit
    // holding text, so a run of the sector handler would show.
    QListWidget* showList(const QString& page, int row)
    {
        // Any page name other than "data" picks the value page.
        const bool data = page == "data";
        f.window->PageControl1->setCurrentWidget(data ? f.window->TabSheetData
                                                      : f.window->TabSheetValue);
        QListWidget* list = data ? f.window->ListBoxDataSector : f.window->ListBoxValueSector;
        // The mouse path is used only when the row has to change; a row that is already current is
        // left as it is.
        if (row != list->currentRow()) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              rowCentre(list, row));
        }
        // The edits are filled after the click, so if the sector handler runs again during the
        // action, the emptied edits show it.
        for (QLineEdit* edit : blockEdits(page)) {
            edit->setText("A0");
        }
        // The mark comes after the setup click and edits, so the later checks on command calls are
        // made against the state after the setup.
        f.markJournal();
        return list;
    }

    // The four block edits of the page in block order 0 to 3; any name other than "data" returns
    // the value page's edits.
    std::array<QLineEdit*, 4> blockEdits(const QString& page) const
    {
        const TMainForm& w = *f.window;
        if (page == "data") {
            return {w.EditDataBlock0, w.EditDataBlock1, w.EditDataBlock2, w.EditDataBlock3};
        }
        return {w.EditValueBlock0, w.EditValueBlock1, w.EditValueBlock2, w.EditValueBlock3};
    }

private slots:
    void init() { f.start(); }
    void cleanup() { f.finish(); }

    // Two pages, rows 0 and 6, and each of the thirteen actions give 52 data rows.
    void theChosenRowStaysSelected_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("action");
        for (const QString page : {"data", "value"}) {
            for (const int row : {0, 6}) {
                for (const auto& [action, unused] : deselections()) {
                    QTest::addRow("%s page, row %d: %s", qPrintable(page), row, qPrintable(action))
                        << page << row << action;
                }
            }
        }
    }
    void theChosenRowStaysSelected()
    {
        QFETCH(QString, page);
        QFETCH(int, row);
        QFETCH(QString, action);
        QListWidget* list = showList(page, row);
        // Confirms the precondition before the action, so a failure afterwards can only come from
        // the action.
        QCOMPARE(selectedRows(list), QList<int>{row});

        // The name always comes from the same map, so at() finds it.
        deselections().at(action)(list);

        // Ctrl+Down may move the current row; the selection goes with it.
        QCOMPARE(selectedRows(list), QList<int>{list->currentRow()});
        // After Ctrl+Down the current row may be row + 1 and the sector handler may have run, so
        // only the other actions must keep the row and the filled edits.
        if (!action.startsWith("Ctrl+Down")) {
            QCOMPARE(list->currentRow(), row);
            for (QLineEdit* edit : blockEdits(page)) {
                QCOMPARE(edit->text(), "A0");
            }
        }
        QVERIFY(f.commandCalls().empty());
    }

    void aClickOnAnotherRowMovesTheSelectionAndRunsTheSectorHandler_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("modifiers");
        for (const QString page : {"data", "value"}) {
            QTest::addRow("%s page, click", qPrintable(page)) << page << int(Qt::NoModifier);
            QTest::addRow("%s page, Ctrl+click", qPrintable(page))
                << page << int(Qt::ControlModifier);
        }
    }
    // Both a plain click and a Ctrl+click on row 11 must make it current, leave it as the only
    // selection and run the sector handler, which empties the edits that showList filled.
    void aClickOnAnotherRowMovesTheSelectionAndRunsTheSectorHandler()
    {
        QFETCH(QString, page);
        QFETCH(int, modifiers);
        QListWidget* list = showList(page, 0);

        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers),
                          rowCentre(list, 11));

        QCOMPARE(list->currentRow(), 11);
        QCOMPARE(selectedRows(list), QList<int>{11});
        for (QLineEdit* edit : blockEdits(page)) {
            QVERIFY(edit->text().isEmpty());
        }
        // Sector 11 is not sector 0, so the block 0 edit stays enabled.
        QVERIFY(blockEdits(page)[0]->isEnabled());
    }

    void keysMoveTheSelectionWithTheCurrentRow_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("data page") << "data";
        QTest::newRow("value page") << "value";
    }
    void keysMoveTheSelectionWithTheCurrentRow()
    {
        QFETCH(QString, page);
        QListWidget* list = showList(page, 3);

        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentRow(), 4);
        QCOMPARE(selectedRows(list), QList<int>{4});
        // Ctrl+Up may or may not move the current row; the check asks only that the selection is
        // on whatever row is current.
        QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(selectedRows(list), QList<int>{list->currentRow()});
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(selectedRows(list), QList<int>{0});
        // Home reaches sector 0, and the disabled block 0 edit shows that the sector handler ran
        // for a keyboard move too.
        QVERIFY(!blockEdits(page)[0]->isEnabled());
    }

    // A read after a refused deselection uses the row shown as selected.
    void aCommandUsesTheSelectedRow()
    {
        QListWidget* list = showList("data", 5);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          rowCentre(list, 5));

        f.window->ButtonDataBlockReadClick();

        QCOMPARE(selectedRows(list), QList<int>{5});
        const auto reads = f.commandCallsNamed("rc_read");
        QCOMPARE(reads.size(), std::size_t{4});
        // 20 is sector 5 times four blocks plus block 0, so the read starts at the first block of
        // the row still selected; there are four reads, one for each block.
        QCOMPARE(reads.front().args.at(0), std::int64_t{20});
    }
};

MAIN_WINDOW_TEST_MAIN(SectorSelectionTest)
#include "SectorSelectionTest.moc"
