/*
 * Builds one list of readable texts from a widget tree. The window title comes first. Then each
 * descendant that findChildren returns adds the texts of the first widget kind it matches. Each
 * widget is handled by one branch only, and every text except the title passes through a filter
 * that drops empty strings. Tests can therefore compare whole lists without blank entries.
 */
#pragma once

// Every text a person reads in a window, in the order its widgets were built: its title, the
// texts and titles of its labels, buttons, check boxes and group boxes, tabs, list, drop-down
// and grid items, menus and their items.

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

inline QStringList windowTexts(const QWidget& window)
{
    // The title is added directly, not through add, so it is kept even when empty and the list
    // never starts empty.
    QStringList texts{window.windowTitle()};
    const auto add = [&texts](const QString& text) {
        if (!text.isEmpty()) {
            texts << text;
        }
    };
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            add(label->text());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            add(button->text());
        } else if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
            add(box->title());
        } else if (const auto* pages = qobject_cast<const QTabWidget*>(widget)) {
            for (int i = 0; i < pages->count(); ++i) {
                add(pages->tabText(i));
            }
        } else if (const auto* list = qobject_cast<const QListWidget*>(widget)) {
            for (int i = 0; i < list->count(); ++i) {
                add(list->item(i)->text());
            }
        } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i) {
                add(combo->itemText(i));
            }
        } else if (const auto* grid = qobject_cast<const QTableWidget*>(widget)) {
            // Tables are walked column by column: the column's header text, then the cell of each
            // row in that column, skipping cells with no item. A 2×2 grid gives header 0, (0,0),
            // (1,0), header 1, (0,1), (1,1).
            for (int column = 0; column < grid->columnCount(); ++column) {
                add(grid->horizontalHeaderItem(column)->text());
                for (int row = 0; row < grid->rowCount(); ++row) {
                    if (const QTableWidgetItem* item = grid->item(row, column)) {
                        add(item->text());
                    }
                }
            }
        } else if (const auto* bar = qobject_cast<const QMenuBar*>(widget)) {
            // Only the bar's own entries and the items one level below them are read; items of
            // deeper submenus are not.
            for (const QAction* menu : bar->actions()) {
                add(menu->text());
                if (menu->menu()) {
                    for (const QAction* item : menu->menu()->actions()) {
                        add(item->text());
                    }
                }
            }
        }
    }
    return texts;
}
