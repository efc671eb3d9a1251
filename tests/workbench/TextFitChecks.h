#pragma once

// Whether each text of a window fits the room its widget gives it, measured with the widget's
// own font and style: buttons, labels (one line or wrapped), group box titles, tabs, header
// sections, the cells of tables and lists, drop-down items (closed and in the open list),
// progress texts, menu bar and menu items, and the window's title; and laid-out widgets that
// overlap a neighbour or reach past their parent. Each misfit names the widget, the text, and
// what it needs against what it has.

#include "workbench/ConditionChoice.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>

namespace ostrel::textfit {

using Misfits = QStringList;

// The text as drawn: an access key's ampersand is not, a doubled one is one.
inline QString shown(const QString& text)
{
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        }
        plain += text[i];
    }
    return plain;
}

inline int widthOf(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(u'\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

// The class, the accessible or object name, and the window, so a failure says where to look.
inline QString nameOf(const QWidget& widget)
{
    QString name = QString::fromUtf8(widget.metaObject()->className());
    const QString label =
        widget.accessibleName().isEmpty() ? widget.objectName() : widget.accessibleName();
    if (!label.isEmpty()) {
        name += QStringLiteral(" \"%1\"").arg(label);
    }
    const QWidget* window = widget.window();
    if (window != &widget && !window->windowTitle().isEmpty()) {
        name += QStringLiteral(" in \"%1\"").arg(window->windowTitle());
    }
    return name;
}

inline void add(Misfits& misfits, const QWidget& widget, const QString& text, const QSize& needed,
                const QSize& room)
{
    misfits << QStringLiteral("%1: \"%2\" needs %3x%4 px, has %5x%6")
                   .arg(nameOf(widget), text)
                   .arg(needed.width())
                   .arg(needed.height())
                   .arg(room.width())
                   .arg(room.height());
}

inline void addUnless(bool fits, Misfits& misfits, const QWidget& widget, const QString& text,
                      const QSize& needed, const QSize& room)
{
    if (!fits) {
        add(misfits, widget, text, needed, room);
    }
}

inline bool within(const QSize& needed, const QSize& room)
{
    return needed.width() <= room.width() && needed.height() <= room.height();
}

// A label draws its text in its contents less its margin, wrapped at words when it wraps.
inline void checkLabel(const QLabel& label, Misfits& misfits)
{
    const QString text = label.text();
    if (text.isEmpty()) {
        return;
    }
    const int margin = label.margin();
    QRect room = label.contentsRect().adjusted(margin, margin, -margin, -margin);
    if (label.indent() > 0) {
        room.setWidth(room.width() - label.indent());
    }
    QSize needed;
    const bool rich = label.textFormat() == Qt::RichText ||
                      (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument document;
        document.setDefaultFont(label.font());
        document.setDocumentMargin(0);
        document.setHtml(text);
        document.setTextWidth(label.wordWrap() ? room.width() : -1);
        needed = document.size().toSize();
        needed.setWidth(int(document.idealWidth()));
    } else {
        const int flags = Qt::TextExpandTabs | (label.wordWrap() ? Qt::TextWordWrap : 0);
        needed = label.fontMetrics()
                     .boundingRect(QRect(0, 0, room.width(), 1 << 20), flags, text)
                     .size();
    }
    addUnless(within(needed, room.size()), misfits, label, text, needed, room.size());
}

// A push button draws its text, beside its icon, within the style's contents rectangle.
inline void checkPushButton(const QPushButton& button, Misfits& misfits)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    const QRect room =
        button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    const QString text = shown(button.text());
    QSize needed(widthOf(button.fontMetrics(), text), button.fontMetrics().height());
    if (!button.icon().isNull()) {
        needed.rwidth() += button.iconSize().width() + 4;
    }
    addUnless(within(needed, room.size()), misfits, button, text, needed, room.size());
}

inline void checkIndicatorButton(const QAbstractButton& button, QStyle::SubElement contents,
                                 Misfits& misfits)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const QRect room = button.style()->subElementRect(contents, &option, &button);
    const QString text = shown(button.text());
    const QSize needed(widthOf(button.fontMetrics(), text), button.fontMetrics().height());
    addUnless(within(needed, room.size()), misfits, button, text, needed, room.size());
}

inline void checkButton(const QAbstractButton& button, Misfits& misfits)
{
    if (button.text().isEmpty()) {
        return;
    }
    if (const auto* push = qobject_cast<const QPushButton*>(&button)) {
        checkPushButton(*push, misfits);
    } else if (qobject_cast<const QCheckBox*>(&button)) {
        checkIndicatorButton(button, QStyle::SE_CheckBoxContents, misfits);
    } else if (qobject_cast<const QRadioButton*>(&button)) {
        checkIndicatorButton(button, QStyle::SE_RadioButtonContents, misfits);
    } else {
        const QString text = shown(button.text());
        const QSize needed(widthOf(button.fontMetrics(), text), button.fontMetrics().height());
        addUnless(within(needed, button.contentsRect().size()), misfits, button, text, needed,
                  button.contentsRect().size());
    }
}

// The title's rectangle, as the style lays it out, lies within the box and holds the text.
inline void checkGroupBox(const QGroupBox& box, Misfits& misfits)
{
    if (box.title().isEmpty()) {
        return;
    }
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    option.text = box.title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect title =
        box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
    const QString text = shown(box.title());
    const QSize needed(box.fontMetrics().horizontalAdvance(text), box.fontMetrics().height());
    const QRect room = box.rect().intersected(title);
    addUnless(within(needed, room.size()), misfits, box, text, needed, room.size());
}

// Every tab takes the width its text asks for and lies within the bar's parent: none is elided
// or scrolled out of sight.
inline void checkTabBar(const QTabBar& bar, Misfits& misfits)
{
    const int space = bar.style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &bar);
    const QRect parent = bar.parentWidget() ? bar.parentWidget()->rect() : bar.rect();
    for (int i = 0; i < bar.count(); ++i) {
        if (!bar.isTabVisible(i)) {
            continue;
        }
        const QRect tab = bar.tabRect(i).translated(bar.pos());
        const QString text = shown(bar.tabText(i));
        const QSize needed(widthOf(bar.fontMetrics(), text) + space, bar.fontMetrics().height());
        const QRect room = tab.intersected(parent).intersected(bar.geometry());
        addUnless(within(needed, room.size()), misfits, bar, text, needed, room.size());
    }
}

// A section's text and the header's margins on both sides, as the style sizes a section.
inline void checkHeader(const QHeaderView& header, Misfits& misfits)
{
    const QAbstractItemModel* model = header.model();
    if (!model || !header.isVisible()) {
        return;
    }
    const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    for (int section = 0; section < header.count(); ++section) {
        if (header.isSectionHidden(section)) {
            continue;
        }
        const QString text =
            model->headerData(section, header.orientation(), Qt::DisplayRole).toString();
        if (text.isEmpty()) {
            continue;
        }
        const QSize needed(widthOf(header.fontMetrics(), text) + 2 * margin,
                           header.fontMetrics().height() * int(text.count(u'\n') + 1));
        const QSize room = header.orientation() == Qt::Horizontal
                               ? QSize(header.sectionSize(section), header.height())
                               : QSize(header.width(), header.sectionSize(section));
        addUnless(within(needed, room), misfits, header, text, needed, room);
    }
}

inline bool wrapsText(const QAbstractItemView& view)
{
    if (const auto* table = qobject_cast<const QTableView*>(&view)) {
        return table->wordWrap();
    }
    if (const auto* list = qobject_cast<const QListView*>(&view)) {
        return list->wordWrap();
    }
    return false;
}

// Each cell's text, as its delegate sizes it within the cell's own rectangle (wrapped there if
// the view wraps), against that rectangle. A list's items fit the list's width besides: a
// sentence that scrolls sideways is not read.
inline void checkCells(const QAbstractItemView& view, Misfits& misfits)
{
    const QAbstractItemModel* model = view.model();
    if (!model) {
        return;
    }
    const auto* table = qobject_cast<const QTableView*>(&view);
    const auto* list = qobject_cast<const QListView*>(&view);
    for (int row = 0; row < model->rowCount(view.rootIndex()); ++row) {
        if ((table && table->isRowHidden(row)) || (list && list->isRowHidden(row))) {
            continue;
        }
        for (int column = 0; column < model->columnCount(view.rootIndex()); ++column) {
            if (table && table->isColumnHidden(column)) {
                continue;
            }
            const QModelIndex index = model->index(row, column, view.rootIndex());
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty()) {
                continue;
            }
            QStyleOptionViewItem option;
            option.initFrom(&view);
            option.widget = &view;
            option.font = view.font();
            option.rect = view.visualRect(index);
            option.textElideMode = view.textElideMode();
            option.features =
                wrapsText(view) ? QStyleOptionViewItem::WrapText : QStyleOptionViewItem::None;
            const QSize needed = view.itemDelegateForIndex(index)->sizeHint(option, index);
            QSize room = option.rect.size();
            if (list) {
                room.setWidth(std::min(room.width(), view.viewport()->width() - option.rect.x()));
            }
            addUnless(within(needed, room), misfits, view, text, needed, room);
        }
    }
}

// Any item may be chosen, so each fits the closed box's field, as the box shows it (a condition
// by its digits). The open list is as wide as its widest item.
inline void checkComboBox(const QComboBox& combo, Misfits& misfits)
{
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.frame = combo.hasFrame();
    const QRect room = combo.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, &combo);
    for (int i = 0; i < combo.count(); ++i) {
        const auto* choice = qobject_cast<const ConditionChoice*>(&combo);
        const QString text = choice ? choice->fieldText(i) : combo.itemText(i);
        const QSize needed(widthOf(combo.fontMetrics(), text), combo.fontMetrics().height());
        addUnless(within(needed, room.size()), misfits, combo, text, needed, room.size());
    }
}

inline void checkProgressBar(const QProgressBar& bar, Misfits& misfits)
{
    if (!bar.isTextVisible() || bar.text().isEmpty()) {
        return;
    }
    QStyleOptionProgressBar option;
    option.initFrom(&bar);
    option.text = bar.text();
    option.textVisible = true;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.progress = bar.value();
    const QRect room = bar.style()->subElementRect(QStyle::SE_ProgressBarLabel, &option, &bar);
    const QSize needed(bar.fontMetrics().horizontalAdvance(bar.text()), bar.fontMetrics().height());
    addUnless(within(needed, room.size()), misfits, bar, bar.text(), needed, room.size());
}

// The letter after the ampersand, lower case; empty without one.
inline QString accessKey(const QString& text)
{
    const QString plain = QString(text).remove(QStringLiteral("&&"));
    const qsizetype at = plain.indexOf(u'&');
    return at < 0 || at + 1 >= plain.size() ? QString() : plain.mid(at + 1, 1).toLower();
}

// No two items of one menu, or of the menu bar, share an access key.
inline void checkAccessKeys(const QWidget& owner, const QList<QAction*>& actions, Misfits& misfits)
{
    QStringList keys;
    for (const QAction* action : actions) {
        if (action->isSeparator() || !action->isVisible()) {
            continue;
        }
        const QString key = accessKey(action->text());
        if (!key.isEmpty() && keys.contains(key)) {
            misfits << QStringLiteral("%1: \"%2\" takes an access key another item has")
                           .arg(nameOf(owner), action->text());
        }
        keys << key;
    }
}

// Each item's text and shortcut within the item's rectangle, and the menu within the screen;
// then each submenu.
inline void checkMenu(QMenu& menu, Misfits& misfits)
{
    menu.ensurePolished();
    const int margin = menu.style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, &menu);
    const QRect screen = menu.screen()->availableGeometry();
    if (menu.sizeHint().width() > screen.width()) {
        add(misfits, menu, menu.title(), menu.sizeHint(), screen.size());
    }
    for (QAction* action : menu.actions()) {
        if (action->isSeparator() || !action->isVisible()) {
            continue;
        }
        const QString text = shown(action->text());
        const QString shortcut = action->shortcut().toString(QKeySequence::NativeText);
        const QRect item = menu.actionGeometry(action);
        const QSize needed(menu.fontMetrics().horizontalAdvance(text + shortcut) + 2 * margin,
                           menu.fontMetrics().height());
        addUnless(within(needed, item.size()), misfits, menu, text, needed, item.size());
        if (action->menu()) {
            checkMenu(*action->menu(), misfits);
        }
    }
    checkAccessKeys(menu, menu.actions(), misfits);
}

// Every item of the bar shows, none pushed into the bar's overflow, each holding its text.
inline void checkMenuBar(QMenuBar& bar, Misfits& misfits)
{
    const int spacing = bar.style()->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, &bar);
    for (QAction* action : bar.actions()) {
        if (action->isSeparator() || !action->isVisible()) {
            continue;
        }
        const QString text = shown(action->text());
        const QRect item = bar.actionGeometry(action).intersected(bar.rect());
        const QSize needed(bar.fontMetrics().horizontalAdvance(text) + spacing,
                           bar.fontMetrics().height());
        addUnless(within(needed, item.size()), misfits, bar, text, needed, item.size());
        if (action->menu()) {
            checkMenu(*action->menu(), misfits);
        }
    }
    checkAccessKeys(bar, bar.actions(), misfits);
}

// The title, in the application's font, beside room for three title bar buttons.
inline void checkTitle(const QWidget& window, Misfits& misfits)
{
    const QString title = QString(window.windowTitle()).remove(QStringLiteral("[*]"));
    if (title.isEmpty()) {
        return;
    }
    const int buttons =
        3 * window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    const QFontMetrics metrics(QApplication::font());
    const QSize needed(metrics.horizontalAdvance(title) + buttons, metrics.height());
    addUnless(needed.width() <= window.width(), misfits, window, title, needed, window.size());
}

inline void collectLaidOut(const QLayout& layout, const QWidget& parent, QList<QWidget*>& widgets)
{
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        if (QWidget* widget = item->widget();
            widget && widget->parentWidget() == &parent && widget->isVisibleTo(&parent)) {
            widgets << widget;
        } else if (const QLayout* inner = item->layout()) {
            collectLaidOut(*inner, parent, widgets);
        }
    }
}

// The widgets a layout places lie within their parent and none on another: a layout squeezed
// below what its widgets need puts them so.
inline void checkNeighbours(const QWidget& parent, Misfits& misfits)
{
    if (!parent.layout()) {
        return;
    }
    QList<QWidget*> widgets;
    collectLaidOut(*parent.layout(), parent, widgets);
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        const QRect place = widgets[i]->geometry();
        if (!parent.rect().contains(place)) {
            misfits
                << QStringLiteral("%1 reaches past %2").arg(nameOf(*widgets[i]), nameOf(parent));
        }
        for (qsizetype j = i + 1; j < widgets.size(); ++j) {
            if (place.intersects(widgets[j]->geometry())) {
                misfits << QStringLiteral("%1 overlaps %2")
                               .arg(nameOf(*widgets[i]), nameOf(*widgets[j]));
            }
        }
    }
}

inline void checkWidget(QWidget& widget, Misfits& misfits)
{
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        checkLabel(*label, misfits);
    } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
        checkButton(*button, misfits);
    } else if (auto* box = qobject_cast<QGroupBox*>(&widget)) {
        checkGroupBox(*box, misfits);
    } else if (auto* bar = qobject_cast<QTabBar*>(&widget)) {
        checkTabBar(*bar, misfits);
    } else if (auto* header = qobject_cast<QHeaderView*>(&widget)) {
        checkHeader(*header, misfits);
    } else if (auto* view = qobject_cast<QAbstractItemView*>(&widget)) {
        checkCells(*view, misfits);
    } else if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
        checkComboBox(*combo, misfits);
    } else if (auto* progress = qobject_cast<QProgressBar*>(&widget)) {
        checkProgressBar(*progress, misfits);
    } else if (auto* menuBar = qobject_cast<QMenuBar*>(&widget)) {
        checkMenuBar(*menuBar, misfits);
    }
    checkNeighbours(widget, misfits);
}

// Every shown widget of the window, the window's title and its menus.
inline Misfits misfitsIn(QWidget& window)
{
    Misfits misfits;
    checkTitle(window, misfits);
    checkNeighbours(window, misfits);
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->isVisible() && widget->window() == &window) {
            checkWidget(*widget, misfits);
        }
    }
    misfits.removeDuplicates();
    return misfits;
}

} // namespace ostrel::textfit
