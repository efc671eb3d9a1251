#pragma once

#include "LogLineStore.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QStaticText>

#include <algorithm>
#include <memory>

class QMenu;
class QTextLayout;

namespace ostrel {

// The log pane: a read-only plain-text view of every line of the run. The lines live in a
// compact store and only the lines in sight are drawn, so the pane costs the same with a
// million lines as with ten. The text can be selected by mouse and keyboard and copied, never
// edited. It follows the newest line unless the user has scrolled away from the bottom.
//
// Offsets (caret, selection) count characters in the lines joined by newlines.
class LogPane : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit LogPane(QWidget* parent = nullptr);
    ~LogPane() override;

    // Adds `text` as the new last line.
    void appendLine(const QString& text);
    const LogLineStore& store() const { return m_store; }

    qint64 caretOffset() const { return m_caret; }
    qint64 anchorOffset() const { return m_anchor; }
    bool hasSelection() const { return m_anchor != m_caret; }
    qint64 selectionStart() const { return std::min(m_anchor, m_caret); }
    qint64 selectionEnd() const { return std::max(m_anchor, m_caret); }
    QString selectedText() const;
    // Selects from `anchor` to `caret` (clamped to the text) and brings the caret in sight.
    void setSelection(qint64 anchor, qint64 caret);
    void setCaretOffset(qint64 offset) { setSelection(offset, offset); }
    void selectAll();
    void copy();

    int lineHeight() const { return m_lineHeight; }
    qsizetype firstVisibleLine() const;
    // Lines that fit wholly in the viewport.
    int visibleLineCount() const;
    // Whether the newest line is in sight, so that new lines keep it there.
    bool followsNewestLine() const;
    // Scrolls as little as needed for line `index` to be wholly in sight.
    void scrollToLine(qsizetype index);

    // Where the character at `offset` is drawn, in viewport coordinates; and the offset nearest
    // to a viewport point.
    QRect characterRect(qint64 offset) const;
    qint64 offsetAt(const QPoint& viewportPoint) const;

    // "Copy" and "Select All", as a text pane offers them; the caller owns the menu.
    QMenu* createStandardContextMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class Step
    {
        NextCharacter,
        PreviousCharacter,
        NextWord,
        PreviousWord,
        NextLine,
        PreviousLine,
        NextPage,
        PreviousPage,
        StartOfLine,
        EndOfLine,
        StartOfText,
        EndOfText
    };

    // The viewport below its top margin: where lines are drawn.
    QRect textArea() const;
    std::unique_ptr<QTextLayout> layoutOf(qsizetype index) const;
    struct Shape
    {
        QStaticText text;
        int width = 0;
        int height = 0;
    };
    const Shape& shaped(QStringView text) const;
    void measure(QStringView text);
    qint64 stepped(qint64 offset, Step step) const;
    void moveCaret(qint64 offset, bool extendSelection);
    void ensureCaretVisible();
    // Fits the scroll bars to the lines; with `toNewestLine` the last line comes in sight.
    void updateScrollBars(bool toNewestLine = false);
    void measureAllLines();
    void announceCaretAndSelection();

    LogLineStore m_store;
    qint64 m_anchor = 0;
    qint64 m_caret = 0;
    int m_lineHeight = 1;
    int m_widestLine = 0;
    bool m_selecting = false;
    int m_movesSincePaint = 0;
    bool m_repaintAll = false;
    mutable QHash<QString, Shape> m_shapes;
};

} // namespace ostrel
