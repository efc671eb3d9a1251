// Every text of both windows fits its control in the design font, at the window's fixed
// geometry: labels, buttons, check boxes, group box titles, tabs, drop-down, list and grid items
// and the status bar; and no two items of one menu share an access key.

#include "tests/app/main_window/MainWindowFixture.h"

#include "keys/KeyOption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

using namespace ostrel;

namespace {

// What keeps a text from fitting, or nothing.
using Misfits = QStringList;

// Every '&' is dropped before measuring because it only marks the access key and is not drawn. For
// example, "文件(&F)" is measured as "文件(F)".
int textWidth(const QWidget& widget, const QString& text)
{
    return widget.fontMetrics().horizontalAdvance(QString(text).remove(QLatin1Char('&')));
}

// Produces lines such as "labelName \"text\": needs 120 px, has 96".
QString misfit(const QWidget& widget, const QString& text, int needed, int room)
{
    return QStringLiteral("%1 \"%2\": needs %3 px, has %4")
        .arg(widget.objectName(), text)
        .arg(needed)
        .arg(room);
}

void checkLabel(const QLabel& label, Misfits& misfits)
{
    if (label.text().isEmpty()) {
        return;
    }
    const int margin = label.margin();
    // The frame and contents margins are already outside contentsRect; the label's own margin is
    // taken off each side as well, so margin 2 on a 100 px contents width leaves 96 px.
    const QRect room = label.contentsRect().adjusted(margin, margin, -margin, -margin);
    const int needed = textWidth(label, label.text());
    // The text is measured as a single line: it must fit both the width and the height of one line
    // of the label's font.
    if (needed > room.width() || label.fontMetrics().height() > room.height()) {
        misfits << misfit(label, label.text(), needed, room.width());
    }
}

// A button's text is drawn inside the style's contents rectangle, clipped at its edges.
void checkButton(const QPushButton& button, Misfits& misfits)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const QRect room =
        button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    // The style's button margin is added to the text width, so a 40 px text with margin 6 needs 46
    // px of the contents rectangle.
    const int needed =
        textWidth(button, button.text()) +
        2 * button.style()->pixelMetric(QStyle::PM_ButtonMargin, &option, &button) / 2;
    if (needed > room.width()) {
        misfits << misfit(button, button.text(), needed, room.width());
    }
}

void checkCheckBox(const QCheckBox& box, Misfits& misfits)
{
    QStyleOptionButton option;
    option.initFrom(&box);
    option.text = box.text();
    // SE_CheckBoxContents is the area beside the indicator, so the box itself does not count as
    // room for the text.
    const QRect room = box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box);
    const int needed = textWidth(box, box.text());
    if (needed > room.width()) {
        misfits << misfit(box, box.text(), needed, room.width());
    }
}

// The title's rectangle, as the style lays it out, lies within the box and holds the text.
void checkGroupBox(const QGroupBox& box, Misfits& misfits)
{
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    option.text = box.title();
    // Asking for the frame and the label makes the style lay out the title's rectangle as it would
    // for painting.
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect title =
        box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
    const int needed = textWidth(box, box.title());
    // A title that fits its rectangle still fails if that rectangle pokes out of the box; the room
    // reported is only the part inside the box.
    if (needed > title.width() || !box.rect().contains(title)) {
        misfits << misfit(box, box.title(), needed, box.rect().intersected(title).width());
    }
}

// Every visible tab takes the width its text asks for, within the tab bar; none is elided.
void checkTabs(const QTabWidget& pages, Misfits& misfits)
{
    const QTabBar& bar = *pages.tabBar();
    // The horizontal padding that the style adds around each tab's text is counted as part of the
    // width the tab needs.
    const int space = bar.style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &bar);
    for (int i = 0; i < bar.count(); ++i) {
        // Hidden tabs are skipped because they take no space in the bar.
        if (!bar.isTabVisible(i)) {
            continue;
        }
        const QRect tab = bar.tabRect(i);
        const int needed = textWidth(bar, bar.tabText(i)) + space;
        // right() is inclusive (x + width − 1), so in a 300 px wide tab widget any tab ending past
        // column 299 is cut off.
        if (needed > tab.width() || tab.right() > pages.width() - 1) {
            misfits << misfit(pages, bar.tabText(i), needed, tab.width());
        }
    }
}

void checkComboBox(const QComboBox& combo, Misfits& misfits)
{
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    // Editability and frame change the edit field's rectangle, so the option must match the combo
    // for every item to be measured against the field shown when the combo is closed.
    option.editable = combo.isEditable();
    option.frame = combo.hasFrame();
    const QRect room = combo.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, &combo);
    for (int i = 0; i < combo.count(); ++i) {
        const int needed = textWidth(combo, combo.itemText(i));
        if (needed > room.width()) {
            misfits << misfit(combo, combo.itemText(i), needed, room.width());
        }
    }
}

void checkList(const QListWidget& list, Misfits& misfits)
{
    // The focus frame margin plus one pixel on each side is counted as padding around an item's
    // text.
    const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
    for (int i = 0; i < list.count(); ++i) {
        const int needed = textWidth(list, list.item(i)->text()) + 2 * margin;
        // The viewport's width excludes the frame and any vertical scroll bar.
        const int room = list.viewport()->width();
        if (needed > room) {
            misfits << misfit(list, list.item(i)->text(), needed, room);
        }
    }
}

void checkGrid(const QTableWidget& grid, Misfits& misfits)
{
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    const int headerMargin = grid.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &grid);
    for (int column = 0; column < grid.columnCount(); ++column) {
        const int room = grid.columnWidth(column);
        const QString title = grid.horizontalHeaderItem(column)->text();
        // Column titles are measured in the header's font and with the header's own margin,
        // against the same column width as the cells.
        const int neededTitle = textWidth(*grid.horizontalHeader(), title) + 2 * headerMargin;
        if (neededTitle > room) {
            misfits << misfit(grid, title, neededTitle, room);
        }
        for (int row = 0; row < grid.rowCount(); ++row) {
            const QTableWidgetItem* item = grid.item(row, column);
            // Cells that were never set have no item, and empty cells have nothing to fit.
            if (item == nullptr || item->text().isEmpty()) {
                continue;
            }
            const int needed = textWidth(grid, item->text()) + 2 * margin;
            if (needed > room) {
                misfits << misfit(grid, item->text(), needed, room);
            }
        }
    }
}

Misfits misfitsIn(const QWidget& window)
{
    Misfits misfits;
    // findChildren searches all descendants, not just direct children. Each widget gets at most
    // the first check whose type matches, and widgets of any other type are not checked.
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            checkLabel(*label, misfits);
        } else if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
            checkButton(*button, misfits);
        } else if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
            checkCheckBox(*box, misfits);
        } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
            checkGroupBox(*group, misfits);
        } else if (const auto* pages = qobject_cast<const QTabWidget*>(widget)) {
            checkTabs(*pages, misfits);
        } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            checkComboBox(*combo, misfits);
        } else if (const auto* list = qobject_cast<const QListWidget*>(widget)) {
            checkList(*list, misfits);
        } else if (const auto* grid = qobject_cast<const QTableWidget*>(widget)) {
            checkGrid(*grid, misfits);
        }
    }
    return misfits;
}

// The letter after the ampersand, lower case; empty without one.
QString accessKey(const QString& text)
{
    // Only the first '&' counts, and a text ending in '&' has no access key.
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    // The key is lowered so that "&F" and "&f" count as the same key.
    return at < 0 || at + 1 >= text.size() ? QString() : text.mid(at + 1, 1).toLower();
}

QStringList repeatedAccessKeys(const QList<QAction*>& items)
{
    QStringList keys;
    QStringList problems;
    for (const QAction* item : items) {
        const QString key = accessKey(item->text());
        // An item without a key reports only that, even if an earlier item also had none.
        if (key.isEmpty()) {
            problems << item->text() + QStringLiteral(": no access key");
        } else if (keys.contains(key)) {
            problems << item->text() + QStringLiteral(": access key taken");
        }
        // Every item's key is recorded, so the third item with "&C" is reported just as the second
        // is.
        keys << key;
    }
    return problems;
}

} // namespace

class TextFitTest : public QObject
{
    Q_OBJECT

    MainWindowFixture f;

private slots:
    // Each test gets a freshly started window and releases it afterwards, so one test cannot leave
    // pages switched or dialogs open for the next.
    void init() { f.start(); }
    void cleanup() { f.finish(); }

    // Each page is shown once, so every control has its laid-out size.
    void mainWindowTextsFit()
    {
        Misfits misfits;
        for (QWidget* page :
             {f.window->TabSheetDevice, f.window->TabSheetData, f.window->TabSheetValue}) {
            // Switching to the page and processing events lets its layout run, so its controls
            // have their real sizes before they are measured.
            f.window->PageControl1->setCurrentWidget(page);
            QApplication::processEvents();
            misfits << misfitsIn(*page);
        }
        // The tab widget's parent covers the tabs and the controls outside the pages; the pages
        // are seen again there, and the repeated misfits are removed below.
        misfits << misfitsIn(*f.window->PageControl1->parentWidget());
        // The status bar's labels are checked on their own, with the same rule as every other
        // label.
        for (const QLabel* label : f.window->StatusBar1->findChildren<QLabel*>()) {
            checkLabel(*label, misfits);
        }
        misfits.removeDuplicates();
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(u'\n')));
    }

    void keyDialogTextsFit()
    {
        TKeyOptionForm dialog(f.window.get());
        // Showing the dialog gives it and its controls their laid-out geometry.
        dialog.show();
        Misfits misfits;
        for (QWidget* page : {dialog.TabSheetDownloadKey, dialog.TabSheet2}) {
            dialog.PageControl1->setCurrentWidget(page);
            QApplication::processEvents();
            // The whole dialog is checked once per page, so each page is measured while it is
            // current; misfits found twice are removed below.
            misfits << misfitsIn(dialog);
        }
        misfits.removeDuplicates();
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(u'\n')));
    }

    void noTwoItemsOfAMenuShareAnAccessKey()
    {
        // The menu titles in the menu bar must not share a key with one another, and neither may
        // the items within each menu; keys may repeat across different menus.
        QStringList problems = repeatedAccessKeys(f.window->MainMenu1->actions());
        for (const QAction* menu : f.window->MainMenu1->actions()) {
            problems << repeatedAccessKeys(menu->menu()->actions());
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }
};

MAIN_WINDOW_TEST_MAIN(TextFitTest)
#include "TextFitTest.moc"
