/*
 * Exposes the log pane to assistive technology: a factory, installed once, gives each LogPane a
 * LogPaneAccessible whose text interface forwards caret, selection, geometry and text queries to
 * the pane and its store. Offsets are the pane's joined-text offsets, cut to int where Qt's
 * interface takes int. Word, sentence and other boundary queries are answered by
 * StringAccessibleText over a copy of a window of lines around the offset, widened until the
 * answer no longer touches a cut edge, so such a query does not copy the whole log.
 */
#include "LogPaneAccessible.h"

#include "LogPane.h"

#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace ostrel {

namespace {

int clampedOffset(qint64 offset)
{
    // Offsets here are never negative, so only the upper end is cut, at INT_MAX.
    return static_cast<int>(std::min<qint64>(offset, INT_MAX));
}

// Which of Qt's three boundary questions textAround answers.
enum class Side
{
    Before,
    At,
    After
};

// Answers a boundary question from the lines around `offset`, widening the piece until the
// answer no longer touches a cut edge of it.
QString textAround(const LogLineStore& store, int offset, QAccessible::TextBoundaryType type,
                   Side side, int* startOffset, int* endOffset)
{
    // Caps the widening: at 1024 lines on each side the answer is returned as the piece gives it,
    // even if it touches a cut edge.
    constexpr qsizetype kMostContextLines = 1024;
    offset = static_cast<int>(std::clamp<qint64>(offset, 0, store.characterCount()));
    // Qt's rules never return from the word or sentence at the very end of a text.
    const bool atWordOrSentence =
        type == QAccessible::WordBoundary || type == QAccessible::SentenceBoundary;
    if (side == Side::At && atWordOrSentence && offset == store.characterCount()) {
        *startOffset = *endOffset = -1;
        return {};
    }
    const qsizetype line = store.lineAt(offset);
    // The context doubles each round: 2, 4, 8 and so on up to 1024 lines on each side of the
    // offset's line.
    for (qsizetype context = 2;; context *= 2) {
        const qsizetype first = std::max<qsizetype>(0, line - context);
        const qsizetype last = std::min<qsizetype>(store.lineCount(), line + context + 1);
        const qint64 pieceStart = store.lineStart(first);
        const qint64 pieceEnd =
            last == store.lineCount() ? store.characterCount() : store.lineStart(last) - 1;
        const StringAccessibleText piece(store.text(pieceStart, pieceEnd));
        // The offset within the piece, which is what StringAccessibleText counts.
        const int local = static_cast<int>(offset - pieceStart);
        QString answer;
        switch (side) {
        case Side::Before:
            answer = piece.textBeforeOffset(local, type, startOffset, endOffset);
            break;
        case Side::At:
            answer = piece.textAtOffset(local, type, startOffset, endOffset);
            break;
        case Side::After:
            answer = piece.textAfterOffset(local, type, startOffset, endOffset);
            break;
        }
        // Nothing found may only mean that the answer lies beyond the piece.
        const bool found = *startOffset >= 0;
        // An answer touching the piece's start or end may go on in lines outside it; this counts
        // only where the piece really was cut.
        const bool cutAtStart = first > 0 && (!found || *startOffset == 0);
        const bool cutAtEnd =
            last < store.lineCount() && (!found || *endOffset >= piece.characterCount());
        if ((cutAtStart || cutAtEnd) && context < kMostContextLines) {
            continue;
        }
        // Offsets are moved back into the whole log; a -1 from an answer not found stays -1.
        if (found) {
            *startOffset += static_cast<int>(pieceStart);
            *endOffset += static_cast<int>(pieceStart);
        }
        return answer;
    }
}

QAccessibleInterface* logPaneAccessibleFactory(const QString& className, QObject* object)
{
    // Qt asks by class name for each object; only LogPane widgets get this interface, and for the
    // rest nullptr lets other factories answer.
    if (className == QLatin1String(LogPane::staticMetaObject.className()) && object &&
        object->isWidgetType()) {
        return new LogPaneAccessible(static_cast<LogPane*>(object));
    }
    return nullptr;
}

} // namespace

// Holds its own copy of the text, so its answers do not depend on the store afterwards.
StringAccessibleText::StringAccessibleText(QString text) : m_text(std::move(text)) {}

void StringAccessibleText::selection(int, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
}

QString StringAccessibleText::text(int startOffset, int endOffset) const
{
    return m_text.mid(startOffset, endOffset - startOffset);
}

int StringAccessibleText::characterCount() const
{
    return static_cast<int>(m_text.size());
}

QString StringAccessibleText::attributes(int, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    return {};
}

void installLogPaneAccessibility()
{
    // A function-local static runs the install only once, however many panes are built.
    static const bool installed = [] {
        QAccessible::installFactory(logPaneAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

LogPaneAccessible::LogPaneAccessible(LogPane* pane)
    : QAccessibleWidget(pane, QAccessible::EditableText)
{}

LogPane* LogPaneAccessible::pane() const
{
    return static_cast<LogPane*>(widget());
}

void* LogPaneAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface) {
        // Hands out the text interface this class implements; all other interfaces come from
        // QAccessibleWidget.
        return static_cast<QAccessibleTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State LogPaneAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // The role says editable text, but the state marks it read-only and multi-line with selectable
    // text.
    state.readOnly = true;
    state.editable = false;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString LogPaneAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Value) {
        // The value is the whole joined text, up to int range.
        return text(0, characterCount());
    }
    return QAccessibleWidget::text(kind);
}

void LogPaneAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    // Only selection 0 exists; any other index reports 0 to 0.
    if (selectionIndex != 0 || !pane()->hasSelection()) {
        return;
    }
    *startOffset = clampedOffset(pane()->selectionStart());
    *endOffset = clampedOffset(pane()->selectionEnd());
}

int LogPaneAccessible::selectionCount() const
{
    return pane()->hasSelection() ? 1 : 0;
}

void LogPaneAccessible::addSelection(int startOffset, int endOffset)
{
    // The pane holds one selection; a new one replaces it.
    setSelection(0, startOffset, endOffset);
}

void LogPaneAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0) {
        // Collapses the selection onto the caret, which stays where it was.
        pane()->setCaretOffset(pane()->caretOffset());
    }
}

void LogPaneAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex == 0) {
        // startOffset becomes the anchor and endOffset the caret, which the pane then scrolls into
        // sight.
        pane()->setSelection(startOffset, endOffset);
    }
}

int LogPaneAccessible::cursorPosition() const
{
    return clampedOffset(pane()->caretOffset());
}

void LogPaneAccessible::setCursorPosition(int position)
{
    pane()->setCaretOffset(position);
}

QString LogPaneAccessible::text(int startOffset, int endOffset) const
{
    // The store clamps the range to the text.
    return pane()->store().text(startOffset, endOffset);
}

QString LogPaneAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const
{
    // NoBoundary is left to the base implementation; every other boundary goes through textAround.
    if (boundaryType == QAccessible::NoBoundary) {
        return QAccessibleTextInterface::textBeforeOffset(offset, boundaryType, startOffset,
                                                          endOffset);
    }
    return textAround(pane()->store(), offset, boundaryType, Side::Before, startOffset, endOffset);
}

QString LogPaneAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                           int* startOffset, int* endOffset) const
{
    if (boundaryType == QAccessible::NoBoundary) {
        return QAccessibleTextInterface::textAfterOffset(offset, boundaryType, startOffset,
                                                         endOffset);
    }
    return textAround(pane()->store(), offset, boundaryType, Side::After, startOffset, endOffset);
}

QString LogPaneAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int* startOffset, int* endOffset) const
{
    if (boundaryType == QAccessible::NoBoundary) {
        return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    }
    return textAround(pane()->store(), offset, boundaryType, Side::At, startOffset, endOffset);
}

int LogPaneAccessible::characterCount() const
{
    return clampedOffset(pane()->store().characterCount());
}

QRect LogPaneAccessible::characterRect(int offset) const
{
    const QRect inViewport = pane()->characterRect(offset);
    // Qt expects screen coordinates, so the rectangle's corner is mapped from the viewport.
    return QRect(pane()->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
}

int LogPaneAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint inViewport = pane()->viewport()->mapFromGlobal(point);
    // Points outside the viewport give -1 instead of the nearest offset.
    if (!pane()->viewport()->rect().contains(inViewport)) {
        return -1;
    }
    return clampedOffset(pane()->offsetAt(inViewport));
}

void LogPaneAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    const LogLineStore& store = pane()->store();
    // The end's line first, then the start's, so the start wins when both cannot be in sight at
    // once.
    pane()->scrollToLine(store.lineAt(endIndex));
    pane()->scrollToLine(store.lineAt(startIndex));
}

QString LogPaneAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // Plain text: one run of the pane's font from the first character to the last.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

} // namespace ostrel
