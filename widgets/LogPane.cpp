/*
 * Shows the log as a read-only view on a scroll area: the vertical bar counts lines and the
 * horizontal one pixels, and only the rows inside the damaged rectangle are drawn. appendLine
 * stores the text, measures each new line through a small cache of prepared shapes, refits the
 * bars and repaints only the new rows. paintEvent draws unselected lines from that cache and
 * builds a full text layout only for lines that carry a selection or the caret. Every keyboard,
 * mouse and accessibility change of caret or selection goes through moveCaret, which clamps,
 * scrolls the caret into sight, repaints and notifies accessibility. The widest line and the line
 * height only grow as lines come, and are recounted from scratch only on a font change.
 */
#include "LogPane.h"

#include "LogPaneAccessible.h"
#include "LogScrollBar.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

// Space between the text and the pane's edges, as a text document leaves.
constexpr int kMargin = 4;
// Width in pixels of the caret bar; it is also added to the widest line, so a caret after the
// longest line still lies inside the horizontal range.
constexpr int kCaretWidth = 1;
// Pixels per arrow click on the horizontal bar; the vertical bar steps by one line instead.
constexpr int kHorizontalStep = 20;

// Lines are drawn straight from the store, without copying their characters.
QString borrowed(QStringView text)
{
    // The QString shares the store's characters instead of owning them, so it must not outlive the
    // store; shaped() uses it only as a lookup key and deep-copies before keeping any text.
    return QString::fromRawData(reinterpret_cast<const QChar*>(text.utf16()), text.size());
}

} // namespace

LogPane::LogPane(QWidget* parent) : QAbstractScrollArea(parent)
{
    installLogPaneAccessibility();
    setHorizontalScrollBar(new LogScrollBar(Qt::Horizontal));
    setVerticalScrollBar(new LogScrollBar(Qt::Vertical));
    // Both bars are always shown, so a change of range never needs the scroll area to lay out
    // its children again, which would redraw both bars for every new line.
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        disconnect(bar, &QScrollBar::rangeChanged, this, nullptr);
    }
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    horizontalScrollBar()->setSingleStep(kHorizontalStep);
    verticalScrollBar()->setSingleStep(1);
    // measure() may raise this later; it is never below 1, so the divisions by m_lineHeight in
    // visibleLineCount and offsetAt stay defined.
    m_lineHeight = std::max(1, fontMetrics().lineSpacing());
    // Gives the bars their empty ranges before any line comes.
    updateScrollBars();
}

LogPane::~LogPane() = default;

void LogPane::appendLine(const QString& text)
{
    // Read before updateScrollBars moves the maximum, so it tells whether the bottom was in sight
    // before this append and hence whether the view jumps to the new lines.
    const bool follow = followsNewestLine();
    const qsizetype first = m_store.lineCount();
    // Where the new text begins in the joined text, for the accessibility event: with lines "ab"
    // and "c" it is 4, the offset of the newline that will join the new line.
    const qint64 insertedAt = m_store.characterCount();

    // One call adds several lines when the text holds newlines, hence the loop from `first` to the
    // new count.
    m_store.append(text);
    // Kept so that a taller line found by measure() repaints the whole viewport, since every row's
    // y position depends on the line height.
    const int lineHeight = m_lineHeight;
    for (qsizetype index = first; index < m_store.lineCount(); ++index) {
        measure(m_store.line(index));
    }
    updateScrollBars(follow);
    if (m_lineHeight != lineHeight) {
        viewport()->update();
    }

    // Only the new lines need drawing; scrolling to them moved what was drawn already.
    const qsizetype row = first - firstVisibleLine();
    if (row <= visibleLineCount()) {
        const qsizetype added = m_store.lineCount() - first;
        viewport()->update(0, kMargin + static_cast<int>(row) * m_lineHeight, viewport()->width(),
                           static_cast<int>(added) * m_lineHeight);
    }

    if (QAccessible::isActive()) {
        // The inserted text carries the newline that joins it to the previous line, except for the
        // very first line, so it matches the joined-text offsets.
        QAccessibleTextInsertEvent inserted(this, static_cast<int>(insertedAt),
                                            first == 0 ? text : QLatin1Char('\n') + text);
        QAccessible::updateAccessibility(&inserted);
    }
}

QString LogPane::selectedText() const
{
    return m_store.text(selectionStart(), selectionEnd());
}

void LogPane::setSelection(qint64 anchor, qint64 caret)
{
    // Only the anchor is clamped here; moveCaret clamps the caret, scrolls it into sight and
    // repaints.
    m_anchor = std::clamp<qint64>(anchor, 0, m_store.characterCount());
    moveCaret(caret, true);
}

void LogPane::selectAll()
{
    m_anchor = 0;
    // The caret goes to the end of the text, so ensureCaretVisible brings the last line into
    // sight.
    moveCaret(m_store.characterCount(), true);
}

void LogPane::copy()
{
    // With nothing selected the clipboard keeps what it held.
    if (hasSelection()) {
        QGuiApplication::clipboard()->setText(selectedText());
    }
}

qsizetype LogPane::firstVisibleLine() const
{
    // The vertical bar's value counts lines, so it is the index of the top row.
    return verticalScrollBar()->value();
}

int LogPane::visibleLineCount() const
{
    // Both margins are subtracted: height 200, margin 4 and line height 16 give (200 - 8) / 16 =
    // 12 rows; the result never drops below 1, even when the viewport is shorter than a line.
    return std::max(1, (viewport()->height() - 2 * kMargin) / m_lineHeight);
}

bool LogPane::followsNewestLine() const
{
    // Also true for an empty or short log, where value and maximum are both 0.
    return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

void LogPane::scrollToLine(qsizetype index)
{
    QScrollBar* lines = verticalScrollBar();
    const qsizetype first = firstVisibleLine();
    if (index < first) {
        lines->setValue(static_cast<int>(index));
    } else if (index >= first + visibleLineCount()) {
        lines->setValue(static_cast<int>(index - visibleLineCount() + 1));
    }
}

QRect LogPane::characterRect(qint64 offset) const
{
    if (m_store.isEmpty()) {
        // With no lines this is the caret's place at the top-left margin, zero wide.
        return QRect(kMargin, kMargin, 0, m_lineHeight);
    }
    const qsizetype index = m_store.lineAt(offset);
    // At a line's end the column equals the line length, which is where that line's newline sits.
    const auto column = static_cast<int>(offset - m_store.lineStart(index));
    const auto layout = layoutOf(index);
    const QTextLine line = layout->lineAt(0);
    const qreal left = line.cursorToX(column);
    // The right edge is the next cursor position, so a cluster of several code units spans its
    // whole width; the newline at a line's end is given the width of a space.
    const qreal right = column < m_store.lineLength(index)
                            ? line.cursorToX(layout->nextCursorPosition(column))
                            : left + fontMetrics().horizontalAdvance(QLatin1Char(' '));
    const int x = kMargin - horizontalScrollBar()->value();
    // Lines out of sight give a y above or below the viewport.
    const int y = kMargin + static_cast<int>(index - firstVisibleLine()) * m_lineHeight;
    return QRect(x + qRound(left), y, qRound(right - left), m_lineHeight);
}

qint64 LogPane::offsetAt(const QPoint& viewportPoint) const
{
    if (m_store.isEmpty()) {
        return 0;
    }
    // floor instead of truncation, so a point above the top margin gives row -1: y = 0 with margin
    // 4 and height 16 gives -0.25, hence -1. The clamp below keeps the index inside the lines, so
    // a drag above the viewport reaches the previous line.
    const auto row =
        static_cast<qsizetype>(std::floor(double(viewportPoint.y() - kMargin) / m_lineHeight));
    const qsizetype index =
        std::clamp<qsizetype>(firstVisibleLine() + row, 0, m_store.lineCount() - 1);
    // Turned into the line's own coordinates by adding back the horizontal scroll in pixels.
    const int x = viewportPoint.x() - kMargin + horizontalScrollBar()->value();
    // xToCursor gives the nearest cursor position, a column from 0 to the line length.
    return m_store.lineStart(index) + layoutOf(index)->lineAt(0).xToCursor(x);
}

QMenu* LogPane::createStandardContextMenu()
{
    // Qt's own texts for a text pane's menu, so the menu reads as any other pane's.
    auto* menu = new QMenu(this);
    QAction* copyAction = menu->addAction(
        QCoreApplication::translate("QWidgetTextControl", "&Copy"), this, &LogPane::copy);
    copyAction->setObjectName(QStringLiteral("edit-copy"));
    copyAction->setShortcut(QKeySequence::Copy);
    // Copy is enabled only with a selection, and Select All only when there is text.
    copyAction->setEnabled(hasSelection());
    menu->addSeparator();
    QAction* selectAllAction = menu->addAction(
        QCoreApplication::translate("QWidgetTextControl", "Select All"), this, &LogPane::selectAll);
    selectAllAction->setObjectName(QStringLiteral("select-all"));
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(!m_store.isEmpty());
    return menu;
}

void LogPane::paintEvent(QPaintEvent* event)
{
    // After a paint the viewport shows what the lines say again, so scrollContentsBy may move
    // pixels again.
    m_movesSincePaint = 0;
    m_repaintAll = false;
    // An empty pane without focus has nothing to show; with focus the caret is still drawn at the
    // end.
    if (m_store.isEmpty() && !hasFocus()) {
        return;
    }
    QPainter painter(viewport());
    // The clip keeps the top margin free of text, including text drawn for a partly shown row.
    painter.setClipRect(textArea());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    const QRect area = event->rect();
    const qsizetype first = firstVisibleLine();
    // The damaged rectangle's top and bottom turned into line indices; bottom is capped at the
    // last line, so a short log draws only the lines it has.
    const qsizetype top = first + std::max(0, (area.top() - kMargin) / m_lineHeight);
    const qsizetype bottom = std::min(m_store.lineCount() - 1,
                                      first + std::max(0, area.bottom() - kMargin) / m_lineHeight);
    const int x = kMargin - horizontalScrollBar()->value();
    const qint64 selectedFrom = selectionStart();
    const qint64 selectedTo = selectionEnd();
    // -1 when unfocused, so no line draws a caret.
    const qsizetype caretLine = hasFocus() ? m_store.lineAt(m_caret) : -1;

    for (qsizetype index = top; index <= bottom; ++index) {
        const int y = kMargin + static_cast<int>(index - first) * m_lineHeight;
        const QStringView text = m_store.line(index);
        const qint64 start = m_store.lineStart(index);
        // The newline after the line counts as one more selectable character.
        const qint64 from = std::clamp<qint64>(selectedFrom - start, 0, text.size() + 1);
        const qint64 to = std::clamp<qint64>(selectedTo - start, 0, text.size() + 1);
        // A line with no selected character and no caret is drawn from the shape cache without
        // building a layout.
        if (from == to && index != caretLine) {
            painter.drawStaticText(QPointF(x, y), shaped(text).text);
            continue;
        }
        const auto layout = layoutOf(index);
        const QTextLine line = layout->lineAt(0);
        QList<QTextLayout::FormatRange> selections;
        if (from < to) {
            QTextLayout::FormatRange selected;
            selected.start = static_cast<int>(from);
            // The format range covers only real characters; a selected newline (to beyond the
            // text) is painted as a space-wide highlight right after the line's natural width.
            selected.length = static_cast<int>(std::min<qint64>(to, text.size()) - from);
            selected.format.setBackground(palette().brush(QPalette::Highlight));
            selected.format.setForeground(palette().brush(QPalette::HighlightedText));
            selections.append(selected);
            if (to > text.size()) {
                const int end = x + qRound(line.naturalTextWidth());
                painter.fillRect(
                    QRect(end, y, fontMetrics().horizontalAdvance(QLatin1Char(' ')), m_lineHeight),
                    palette().brush(QPalette::Highlight));
            }
        }
        layout->draw(&painter, QPointF(x, y), selections);
        if (index == caretLine) {
            // The caret's column within its line; at the line's end it is the line length.
            const auto column = static_cast<int>(m_caret - start);
            painter.fillRect(QRectF(x + line.cursorToX(column), y, kCaretWidth, m_lineHeight),
                             palette().brush(QPalette::Text));
        }
    }
    // Reached for an empty log only with focus, so the caret shows at the top-left.
    if (m_store.isEmpty()) {
        painter.fillRect(QRect(kMargin, kMargin, kCaretWidth, m_lineHeight),
                         palette().brush(QPalette::Text));
    }
}

void LogPane::resizeEvent(QResizeEvent* event)
{
    // Read before updateScrollBars changes the range, so a pane at the bottom stays there after
    // growing or shrinking.
    const bool follow = followsNewestLine();
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars(follow);
}

void LogPane::scrollContentsBy(int dx, int dy)
{
    // Following the newest line moves the pixels drawn already, only as far right as any line
    // reaches, so that only the new line is drawn. After a few moves between two paints, or
    // any larger jump, the whole viewport is drawn anew instead, which costs the same however
    // many lines come. The vertical scroll bar counts lines, the horizontal one pixels.
    constexpr int kMostMovesPerPaint = 4;
    // m_repaintAll stays set until the next paint, so once a full update is queued the later moves
    // of that frame skip pixel scrolling too.
    if (m_repaintAll || dx != 0 || m_movesSincePaint >= kMostMovesPerPaint ||
        std::abs(dy) >= visibleLineCount()) {
        m_repaintAll = true;
        viewport()->update();
        return;
    }
    ++m_movesSincePaint;
    QRect inked = textArea();
    // Only the columns any line's ink can reach, plus the caret and a selected newline's space,
    // are moved; pixels to their right are background either way.
    inked.setRight(std::min(inked.right(), kMargin + m_widestLine + kCaretWidth +
                                               fontMetrics().horizontalAdvance(QLatin1Char(' ')) -
                                               horizontalScrollBar()->value()));
    // dy counts lines, so it is turned into pixels.
    viewport()->scroll(0, dy * m_lineHeight, inked);
}

void LogPane::keyPressEvent(QKeyEvent* event)
{
    // Pairs a moving shortcut with its selecting variant; both step the caret the same way.
    struct Binding
    {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Step step;
    };
    // Start and end of block go where start and end of line go, since each line here is one block.
    static const Binding kBindings[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Step::NextCharacter},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar,
         Step::PreviousCharacter},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Step::NextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Step::PreviousWord},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Step::NextLine},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Step::PreviousLine},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Step::NextPage},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Step::PreviousPage},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Step::StartOfLine},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Step::EndOfLine},
        {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, Step::StartOfLine},
        {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, Step::EndOfLine},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
         Step::StartOfText},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Step::EndOfText},
    };

    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // The first matching row wins; the selecting variant keeps the anchor, the moving one puts the
    // anchor on the new caret.
    for (const Binding& binding : kBindings) {
        if (event->matches(binding.move) || event->matches(binding.select)) {
            moveCaret(stepped(m_caret, binding.step), event->matches(binding.select));
            return;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void LogPane::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_selecting = true;
    // Shift-click extends the selection from the existing anchor; a plain click collapses it onto
    // the clicked offset.
    moveCaret(offsetAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void LogPane::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging beyond the edges scrolls, one line per move, because the caret follows the mouse.
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        moveCaret(offsetAt(event->position().toPoint()), true);
    }
}

void LogPane::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_selecting) {
        m_selecting = false;
        QClipboard* clipboard = QGuiApplication::clipboard();
        // On platforms with a primary selection, as under X11, the selected text also goes there
        // when the drag ends.
        if (hasSelection() && clipboard->supportsSelection()) {
            clipboard->setText(selectedText(), QClipboard::Selection);
        }
    }
}

void LogPane::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_store.isEmpty()) {
        return;
    }
    // Selects the word under the mouse, as text panes do.
    const qint64 offset = offsetAt(event->position().toPoint());
    const qsizetype index = m_store.lineAt(offset);
    const qint64 start = m_store.lineStart(index);
    const QString text = m_store.line(index).toString();
    const auto column = static_cast<qsizetype>(offset - start);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(column);
    qsizetype wordStart = column;
    // Unless the column is already a word's start, the start steps back to the previous boundary;
    // -1 for none becomes 0. Example: "foo bar" with column 5 gives start 4 and end 7.
    if (!words.isAtBoundary() || !(words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) {
        wordStart = std::max<qsizetype>(0, words.toPreviousBoundary());
    }
    words.setPosition(column);
    const qsizetype next = words.toNextBoundary();
    // No boundary after the column means the word runs to the line's end.
    const qsizetype wordEnd = next < 0 ? text.size() : next;
    // Set so that a drag after the double-click extends the selection and the release puts it into
    // the primary selection.
    m_selecting = true;
    // The anchor is set directly, so moveCaret with extension keeps it at the word's start.
    m_anchor = start + wordStart;
    moveCaret(start + wordEnd, true);
}

void LogPane::contextMenuEvent(QContextMenuEvent* event)
{
    // exec blocks until the menu closes; the pointer then deletes the menu.
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    menu->exec(event->globalPos());
}

void LogPane::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Repainted so that the caret appears; paintEvent draws it only with focus.
    viewport()->update();
}

void LogPane::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Repainted so that the caret disappears.
    viewport()->update();
}

void LogPane::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Cached shapes were prepared with the old font, so they are dropped, and every line is
        // measured anew, which can shrink the width and height as well.
        m_shapes.clear();
        measureAllLines();
        updateScrollBars();
        viewport()->update();
    }
}

QRect LogPane::textArea() const
{
    return viewport()->rect().adjusted(0, kMargin, 0, 0);
}

std::unique_ptr<QTextLayout> LogPane::layoutOf(qsizetype index) const
{
    // Built afresh on each call from a copy of the line and laid out as one unwrapped line, so
    // lineAt(0) holds the whole line; the caller owns it.
    auto layout = std::make_unique<QTextLayout>(m_store.line(index).toString(), font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    layout->createLine();
    layout->endLayout();
    return layout;
}

const LogPane::Shape& LogPane::shaped(QStringView text) const
{
    // A log repeats a few messages, so a small cache of their shapes serves nearly every line.
    constexpr qsizetype kMostShapes = 1024;
    // The borrowed key finds a cached shape without copying the line.
    const QString key = borrowed(text);
    auto found = m_shapes.find(key);
    if (found != m_shapes.end()) {
        return *found;
    }
    // When the cache is full it is emptied whole instead of dropping one entry.
    if (m_shapes.size() >= kMostShapes) {
        m_shapes.clear();
    }
    Shape shape;
    // A deep copy, since the key only borrows the store's characters.
    shape.text.setText(QString(key.constData(), key.size()));
    shape.text.setTextFormat(Qt::PlainText);
    shape.text.setTextOption(QTextOption(Qt::AlignLeft | Qt::AlignTop));
    shape.text.prepare(QTransform(), font());
    shape.width = fontMetrics().horizontalAdvance(key);
    // Characters from a fallback font, Chinese ones for instance, may stand taller than the
    // pane's own font.
    shape.height = qCeil(shape.text.size().height());
    // Inserted under the QStaticText's own copy of the text, not the borrowed key, so the hash
    // never points into the store.
    return *m_shapes.insert(shape.text.text(), shape);
}

void LogPane::measure(QStringView text)
{
    // Lines are as tall as the tallest line yet, so that none overlaps its neighbours.
    const Shape& shape = shaped(text);
    // Width and height only grow here; only measureAllLines resets them.
    m_widestLine = std::max(m_widestLine, shape.width);
    m_lineHeight = std::max(m_lineHeight, shape.height);
}

qint64 LogPane::stepped(qint64 offset, Step step) const
{
    if (m_store.isEmpty()) {
        return 0;
    }
    const qsizetype index = m_store.lineAt(offset);
    const qint64 start = m_store.lineStart(index);
    const qint64 length = m_store.lineLength(index);
    const auto column = static_cast<int>(offset - start);
    const qsizetype last = m_store.lineCount() - 1;
    // The same column on another line, or that line's end when it is shorter.
    const auto onLine = [&](qsizetype other) {
        other = std::clamp<qsizetype>(other, 0, last);
        return m_store.lineStart(other) + std::min<qint64>(column, m_store.lineLength(other));
    };

    switch (step) {
    case Step::NextCharacter:
    case Step::NextWord:
        // At a line's end its newline is one character: stepping over it lands on the next line's
        // start, e.g. "ab" at offset 2 goes to 3; on the last line the caret stays.
        if (column >= length) {
            return index < last ? offset + 1 : offset;
        }
        // Cursor positions follow grapheme clusters, or word boundaries for word steps, so a step
        // may cover several code units.
        return start + layoutOf(index)->nextCursorPosition(
                           column, step == Step::NextWord ? QTextLayout::SkipWords
                                                          : QTextLayout::SkipCharacters);
    case Step::PreviousCharacter:
    case Step::PreviousWord:
        if (column == 0) {
            return index > 0 ? offset - 1 : offset;
        }
        return start + layoutOf(index)->previousCursorPosition(
                           column, step == Step::PreviousWord ? QTextLayout::SkipWords
                                                              : QTextLayout::SkipCharacters);
    case Step::NextLine:
        return index < last ? onLine(index + 1) : start + length;
    case Step::PreviousLine:
        return index > 0 ? onLine(index - 1) : start;
    case Step::NextPage:
        // Page steps go through onLine, which clamps to the first or last line.
        return onLine(index + visibleLineCount());
    case Step::PreviousPage:
        return onLine(index - visibleLineCount());
    case Step::StartOfLine:
        return start;
    case Step::EndOfLine:
        return start + length;
    case Step::StartOfText:
        return 0;
    case Step::EndOfText:
        return m_store.characterCount();
    }
    // Reached only with a value outside the enum.
    return offset;
}

void LogPane::moveCaret(qint64 offset, bool extendSelection)
{
    // Every caret change passes here: clamp to [0, characterCount], keep or reset the anchor,
    // scroll the caret into sight, repaint and notify accessibility, in that order.
    m_caret = std::clamp<qint64>(offset, 0, m_store.characterCount());
    if (!extendSelection) {
        m_anchor = m_caret;
    }
    ensureCaretVisible();
    viewport()->update();
    announceCaretAndSelection();
}

void LogPane::ensureCaretVisible()
{
    if (m_store.isEmpty()) {
        return;
    }
    // Vertical first, in lines, so the caret's line is in sight; then horizontal, in pixels from
    // the caret's drawn x.
    scrollToLine(m_store.lineAt(m_caret));
    const QRect caret = characterRect(m_caret);
    QScrollBar* columns = horizontalScrollBar();
    if (caret.left() < kMargin) {
        // Example: caret drawn at x 0 with margin 4 moves the bar's value back by 4 pixels.
        columns->setValue(columns->value() + caret.left() - kMargin);
    } else if (caret.left() + kCaretWidth > viewport()->width() - kMargin) {
        columns->setValue(columns->value() + caret.left() + kCaretWidth + kMargin -
                          viewport()->width());
    }
}

void LogPane::updateScrollBars(bool toNewestLine)
{
    const int rows = visibleLineCount();
    auto* lines = static_cast<LogScrollBar*>(verticalScrollBar());
    lines->setPageStep(rows);
    // The largest top row that keeps the last line at the bottom: 100 lines and 20 rows give 80;
    // fewer lines than rows give 0.
    const auto lastFirstLine = static_cast<int>(std::max<qsizetype>(0, m_store.lineCount() - rows));
    // With toNewestLine the value goes to the new maximum; otherwise the current value is passed
    // on.
    lines->setRangeAndValue(lastFirstLine, toNewestLine ? lastFirstLine : lines->value());
    auto* columns = static_cast<LogScrollBar*>(horizontalScrollBar());
    const int width = viewport()->width();
    columns->setPageStep(width);
    // Widest line plus caret and both margins, less the viewport width: widest 500 and width 300
    // give 209 pixels of scrolling.
    columns->setRangeAndValue(std::max(0, m_widestLine + kCaretWidth + 2 * kMargin - width),
                              columns->value());
}

void LogPane::measureAllLines()
{
    // Only a change of font gets here; between two changes lines only come, so the widest and
    // the tallest line need no other recount.
    m_widestLine = 0;
    // The height starts again from the font, so a shorter font can shrink it.
    m_lineHeight = std::max(1, fontMetrics().lineSpacing());
    for (qsizetype index = 0; index < m_store.lineCount(); ++index) {
        measure(m_store.line(index));
    }
}

void LogPane::announceCaretAndSelection()
{
    // Nothing is built when no assistive client listens.
    if (!QAccessible::isActive()) {
        return;
    }
    // Offsets are cast to int, which is what Qt's accessibility events take.
    QAccessibleTextCursorEvent caret(this, static_cast<int>(m_caret));
    QAccessible::updateAccessibility(&caret);
    QAccessibleTextSelectionEvent selection(this, static_cast<int>(selectionStart()),
                                            static_cast<int>(selectionEnd()));
    QAccessible::updateAccessibility(&selection);
}

} // namespace ostrel
