#pragma once

// Text put into an edit the ways a user does besides typing: pasted from the clipboard with the
// keyboard, or dropped from another program.

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

inline void pasteInto(QLineEdit* edit, const QString& text)
{
    QApplication::clipboard()->setText(text);
    QTest::keySequence(edit, QKeySequence::Paste);
}

// Drags `text` in from another program and drops it where the edit puts its cursor for
// position `cursor` of its text.
inline void dropInto(QLineEdit* edit, const QString& text, int cursor)
{
    const int y = edit->height() / 2;
    int x = 0;
    while (x < edit->width() && edit->cursorPositionAt(QPoint(x, y)) < cursor) {
        ++x;
    }
    QMimeData data;
    data.setText(text);
    QDragEnterEvent enter(QPoint(x, y), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    QDragMoveEvent move(QPoint(x, y), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &move);
    QDropEvent drop(QPointF(x, y), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &drop);
}

// Pastes `inserted` at `cursor` into an edit holding `before`, then drops it there on the same
// text; each must leave `after`.
inline void verifyPasteAndDrop(QLineEdit* edit, const QString& before, int cursor,
                               const QString& inserted, const QString& after)
{
    edit->setText(before);
    edit->setCursorPosition(cursor);
    pasteInto(edit, inserted);
    QCOMPARE(edit->text(), after);

    edit->setText(before);
    dropInto(edit, inserted, cursor);
    QCOMPARE(edit->text(), after);
}
