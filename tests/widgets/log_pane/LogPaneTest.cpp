// The log pane as a user meets it: it follows the newest line until scrolled away, selects by
// keyboard and mouse across lines, copies exactly the selection, draws the lines in sight where
// they belong, and shows a screen reader one read-only text of the lines joined by newlines.

#include "widgets/LogPane.h"
#include "widgets/LogPaneAccessible.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <vector>

using namespace ostrel;

namespace {

// Offsets in the tests follow from these lines. "alpha beta" spans offsets 0–9 and its newline is
// at 10. The seven CJK characters span 11–17, with their newline at 18. The 18-character markup
// line spans 19–36, so the text ends at 37.
const QStringList kLines{QStringLiteral("alpha beta"), QStringLiteral("寻卡操作成功！"),
                         QStringLiteral("<b>plain</b> &amp;")};

struct KeyPress
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
using KeyPresses = std::vector<KeyPress>;

} // namespace

// Registering the type lets a QTest data column carry a whole sequence of key presses.
Q_DECLARE_METATYPE(KeyPresses)

class LogPaneTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<LogPane> pane;

    void fill(const QStringList& lines)
    {
        for (const QString& line : lines) {
            pane->appendLine(line);
        }
    }

    // Numbering restarts at 0 on each call, so labels repeat across calls; the tests depend only
    // on how many lines there are.
    void fillNumbered(int count)
    {
        for (int index = 0; index < count; ++index) {
            pane->appendLine(QStringLiteral("line %1").arg(index));
        }
    }

    // Where a mouse would point at the character at `offset`.
    QPoint pointAt(qint64 offset) const
    {
        // The point sits one pixel inside the character's left edge and at its vertical centre.
        // This keeps the hit test off the boundary shared with the previous character.
        const QRect character = pane->characterRect(offset);
        return {character.left() + 1, character.center().y()};
    }

    void sendMouse(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The button that acts is always the left one, while `buttons` is the state after the
        // event, so a release passes NoButton. Sending straight to the viewport handles the event
        // synchronously.
        QMouseEvent event(type, at, pane->viewport()->mapToGlobal(at), Qt::LeftButton, buttons,
                          modifiers);
        QApplication::sendEvent(pane->viewport(), &event);
    }

    // Rows of the viewport that hold any pixel besides the background.
    QList<bool> inkedRows(const QImage& image) const
    {
        // Any pixel that differs from the palette's Base colour counts as ink.
        const QRgb background = pane->palette().color(QPalette::Base).rgb();
        QList<bool> rows;
        const int rowCount = pane->visibleLineCount();
        for (int row = 0; row < rowCount; ++row) {
            bool inked = false;
            // Rows are taken to start 4 pixels below the viewport's top, and each is lineHeight
            // pixels tall.
            const int top = 4 + row * pane->lineHeight();
            for (int y = top; y < top + pane->lineHeight() && !inked; ++y) {
                for (int x = 0; x < image.width() && !inked; ++x) {
                    inked = image.pixel(x, y) != background;
                }
            }
            rows << inked;
        }
        return rows;
    }

private slots:
    void init()
    {
        // Each test gets a fresh pane, shown and exposed, so geometry, scrolling and painting are
        // real.
        pane = std::make_unique<LogPane>();
        pane->resize(320, 120);
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
    }

    void cleanup()
    {
        // Clearing the clipboard keeps a copy in one test from being seen by the next.
        pane.reset();
        QGuiApplication::clipboard()->clear();
    }

    void theNewestLineStaysInSightUntilTheUserScrollsUp()
    {
        fillNumbered(3);
        QCOMPARE(pane->firstVisibleLine(), 0);
        fillNumbered(97);
        const int rows = pane->visibleLineCount();
        // With 100 lines the newest stays at the bottom, so the first visible line is 100 - rows.
        // Once scrolled to 10, appends leave the view where it is; scrolling back to the maximum
        // resumes following, so 110 lines give 110 - rows.
        QCOMPARE(pane->firstVisibleLine(), 100 - rows);

        pane->verticalScrollBar()->setValue(10);
        fillNumbered(5);
        QCOMPARE(pane->firstVisibleLine(), 10);
        QVERIFY(!pane->followsNewestLine());

        pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
        fillNumbered(5);
        QCOMPARE(pane->firstVisibleLine(), 110 - rows);
        QCOMPARE(pane->store().lineCount(), 110);
    }

    void aResizedPaneKeepsFollowing()
    {
        fillNumbered(100);
        pane->resize(320, 60);
        // After shrinking, the first visible line is recomputed from the new visibleLineCount, so
        // the newest line is still the last one in sight.
        QCOMPARE(pane->firstVisibleLine(), 100 - pane->visibleLineCount());
        pane->appendLine(QStringLiteral("newest"));
        QCOMPARE(pane->firstVisibleLine(), 101 - pane->visibleLineCount());
    }

    void keyboardSelectsAcrossLines_data()
    {
        QTest::addColumn<KeyPresses>("keys");
        QTest::addColumn<QString>("selected");
        const auto shift = Qt::ShiftModifier;
        QTest::newRow("characters")
            << KeyPresses{{Qt::Key_Right, shift}, {Qt::Key_Right, shift}} << "al";
        // Down from offset 0 lands on offset 11, so the selection is the first line with its
        // newline.
        QTest::newRow("down a line") << KeyPresses{{Qt::Key_Down, shift}} << "alpha beta\n";
        QTest::newRow("down and to the line's end")
            << KeyPresses{{Qt::Key_Down, shift}, {Qt::Key_End, shift}}
            << "alpha beta\n寻卡操作成功！";
        QTest::newRow("across the newline")
            << KeyPresses{{Qt::Key_End}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}} << "\n寻";
        QTest::newRow("up from the end")
            << KeyPresses{{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Up, shift}}
            << "\n<b>plain</b> &amp;";
        // Ctrl+Right stops at the start of the next word, so the space after "alpha" is included.
        QTest::newRow("a word") << KeyPresses{{Qt::Key_Right, shift | Qt::ControlModifier}}
                                << "alpha ";
        QTest::newRow("back to the start")
            << KeyPresses{{Qt::Key_Down},
                          {Qt::Key_Right},
                          {Qt::Key_Home, shift | Qt::ControlModifier}}
            << "alpha beta\n寻";
        QTest::newRow("a move without shift drops the selection")
            << KeyPresses{{Qt::Key_Right, shift}, {Qt::Key_Right}} << "";
        QTest::newRow("select all")
            << KeyPresses{{Qt::Key_Down}, {Qt::Key_A, Qt::ControlModifier}} << kLines.join(u'\n');
    }

    void keyboardSelectsAcrossLines()
    {
        QFETCH(KeyPresses, keys);
        QFETCH(QString, selected);
        fill(kLines);
        pane->setFocus();
        // Every row starts from offset 0 with nothing selected.
        pane->setCaretOffset(0);
        for (const KeyPress& press : keys) {
            QTest::keyClick(pane.get(), press.key, press.modifiers);
        }
        QCOMPARE(pane->selectedText(), selected);
    }

    void copyPutsExactlyTheSelectionOnTheClipboard()
    {
        fill(kLines);
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("before"));
        QTest::keyClick(pane.get(), Qt::Key_C, Qt::ControlModifier);
        // Copying with no selection leaves the clipboard as it was.
        QCOMPARE(clipboard->text(), "before");

        pane->setSelection(6, 13);
        QTest::keyClick(pane.get(), Qt::Key_C, Qt::ControlModifier);
        // The range 6–13 is "beta", the newline at 10, and the first two CJK characters.
        QCOMPARE(clipboard->text(), "beta\n寻卡");

        pane->selectAll();
        pane->copy();
        QCOMPARE(clipboard->text(), kLines.join(u'\n'));
        // The store keeps what was appended: markup stays text.
        QCOMPARE(pane->store().line(2), u"<b>plain</b> &amp;");
    }

    void contextMenuCopiesAndSelectsAll()
    {
        fill(kLines);
        {
            // Actions are found by object name. The block scope destroys this first menu before
            // the second one is built.
            const std::unique_ptr<QMenu> menu(pane->createStandardContextMenu());
            auto* copy = menu->findChild<QAction*>(QStringLiteral("edit-copy"));
            auto* selectAll = menu->findChild<QAction*>(QStringLiteral("select-all"));
            QVERIFY(copy && selectAll);
            // With nothing selected, Copy is disabled while Select All is enabled.
            QVERIFY(!copy->isEnabled());
            QVERIFY(selectAll->isEnabled());
            selectAll->trigger();
            QCOMPARE(pane->selectedText(), kLines.join(u'\n'));
        }
        // Offsets 11–15 are the first four characters of the middle line.
        pane->setSelection(11, 15);
        const std::unique_ptr<QMenu> menu(pane->createStandardContextMenu());
        auto* copy = menu->findChild<QAction*>(QStringLiteral("edit-copy"));
        QVERIFY(copy->isEnabled());
        copy->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), "寻卡操作");
    }

    void mouseSelectsByDragAndShiftClick()
    {
        fill(kLines);
        // Drag from inside the first line into the second.
        sendMouse(QEvent::MouseButtonPress, pointAt(2), Qt::LeftButton);
        sendMouse(QEvent::MouseMove, pointAt(14), Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, pointAt(14), Qt::NoButton);
        // A drag from 2 to 14 selects offsets 2–13: "pha beta", the newline and three CJK
        // characters.
        QCOMPARE(pane->selectedText(), "pha beta\n寻卡操");

        // A shift-click extends from the same anchor.
        sendMouse(QEvent::MouseButtonPress, pointAt(21), Qt::LeftButton, Qt::ShiftModifier);
        sendMouse(QEvent::MouseButtonRelease, pointAt(21), Qt::NoButton, Qt::ShiftModifier);
        // The anchor stays at 2 and the end moves to 21, taking in the whole middle line and "<b"
        // of the last.
        QCOMPARE(pane->selectedText(), "pha beta\n寻卡操作成功！\n<b");

        // A plain click drops it.
        sendMouse(QEvent::MouseButtonPress, pointAt(3), Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, pointAt(3), Qt::NoButton);
        QVERIFY(!pane->hasSelection());
        // The plain click drops the selection and leaves the caret where it landed.
        QCOMPARE(pane->caretOffset(), 3);
    }

    void doubleClickSelectsAWord()
    {
        fill(kLines);
        sendMouse(QEvent::MouseButtonDblClick, pointAt(7), Qt::LeftButton);
        // Offset 7 falls inside "beta" (6–9); the double click selects the word without the space
        // before it.
        QCOMPARE(pane->selectedText(), "beta");
    }

    void draggingPastTheBottomScrollsDown()
    {
        fillNumbered(100);
        pane->verticalScrollBar()->setValue(0);
        sendMouse(QEvent::MouseButtonPress, pointAt(0), Qt::LeftButton);
        const QPoint below(10, pane->viewport()->height() + 5);
        for (int move = 0; move < 5; ++move) {
            sendMouse(QEvent::MouseMove, below, Qt::LeftButton);
        }
        sendMouse(QEvent::MouseButtonRelease, below, Qt::NoButton);
        QVERIFY(pane->firstVisibleLine() > 0);
        // Each move below the viewport may scroll. The test only requires that the view moved down
        // and that the selection, anchored at offset 0, now spans several lines.
        QVERIFY(pane->selectedText().startsWith(u"line 0\nline 1\n"));
    }

    void charactersSitWhereTheFontPutsThem()
    {
        fill(kLines);
        const QFontMetrics metrics = pane->fontMetrics();
        // Chinese characters come from a fallback font and may make lines taller.
        QVERIFY(pane->lineHeight() >= metrics.lineSpacing());
        const QString line = kLines[1];
        const qint64 start = pane->store().lineStart(1);
        for (int column = 0; column + 1 < line.size(); ++column) {
            const QRect here = pane->characterRect(start + column);
            const QRect next = pane->characterRect(start + column + 1);
            // Each character of the middle line must lie one lineHeight below offset 0 and be a
            // full line tall. Its left edge must be within one pixel of the font's advance from
            // the previous character. offsetAt must map a point just inside it back to the same
            // offset.
            QCOMPARE(here.top(), pane->characterRect(0).top() + pane->lineHeight());
            QCOMPARE(here.height(), pane->lineHeight());
            QVERIFY(qAbs(next.left() - here.left() - metrics.horizontalAdvance(line[column])) <= 1);
            QCOMPARE(pane->offsetAt(QPoint(here.left() + 1, here.center().y())), start + column);
        }
    }

    void wideLinesWidenTheHorizontalScrollBar()
    {
        // With both bars always on, content growth never changes the viewport's size.
        QCOMPARE(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(pane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        fill(kLines);
        // Three short lines fit, so there is nothing to scroll sideways.
        QCOMPARE(pane->horizontalScrollBar()->maximum(), 0);
        const QString wide(200, u'宽');
        pane->appendLine(wide);
        QVERIFY(pane->horizontalScrollBar()->maximum() >=
                pane->fontMetrics().horizontalAdvance(wide) - pane->viewport()->width());
        // The caret at the wide line's end pulls the view along.
        pane->setFocus();
        QTest::keyClick(pane.get(), Qt::Key_End, Qt::ControlModifier);
        QVERIFY(pane->horizontalScrollBar()->value() > 0);
        const QRect caret = pane->characterRect(pane->caretOffset());
        // After the horizontal scroll, the caret's rectangle lies inside the viewport.
        QVERIFY(caret.left() > 0 && caret.left() < pane->viewport()->width());
    }

    void onlyTheLinesInSightAreDrawnWhereTheyBelong()
    {
        // No caret: the drawings compared hold only text.
        pane->setFocusPolicy(Qt::NoFocus);
        pane->clearFocus();
        // Every third line is empty, so the pattern of inked rows shows which lines are drawn.
        for (int index = 0; index < 1000; ++index) {
            // Lines hold 0, 1 or 2 letters in turn, so line i is empty exactly when i % 3 == 0.
            // The expected pattern below is therefore (first + row) % 3 != 0.
            pane->appendLine(QString(index % 3, u'M'));
        }
        for (const qsizetype target : {0, 500, 998}) {
            pane->scrollToLine(target);
            const QImage image = pane->viewport()->grab().toImage();
            const qsizetype first = pane->firstVisibleLine();
            // Whatever line scrollToLine puts at the top, the target must be in sight.
            QVERIFY(first <= target && target < first + pane->visibleLineCount());
            QList<bool> expected;
            for (qsizetype row = 0; row < pane->visibleLineCount(); ++row) {
                expected << ((first + row) % 3 != 0);
            }
            QCOMPARE(inkedRows(image), expected);
        }
    }

    void appendsDrawnBitByBitMatchAFullRepaint_data()
    {
        QTest::addColumn<int>("linesPerTurn");
        QTest::newRow("one line a turn") << 1;
        QTest::newRow("several lines a turn") << 3;
        QTest::newRow("more lines a turn than are moved") << 7;
    }

    void appendsDrawnBitByBitMatchAFullRepaint()
    {
        // What the pane drew line by line, scrolling and skipping scroll bar redraws, is what
        // it draws from scratch: text, scroll bars and all.
        QFETCH(int, linesPerTurn);
        // No caret: the drawings compared hold only text.
        pane->setFocusPolicy(Qt::NoFocus);
        pane->clearFocus();
        for (int index = 0; index < 60; ++index) {
            pane->appendLine(QString(index % 5 + 1, u'寻'));
            if (index % linesPerTurn == 0) {
                QCoreApplication::processEvents();
            }
        }
        QCoreApplication::processEvents();
        const QPoint origin = pane->mapTo(pane->window(), QPoint(0, 0));
        // grabWindow reads the pixels the incremental paints left on screen, while grab() renders
        // the pane again from scratch. Both images are converted to RGB32 so their pixels compare
        // directly.
        const QImage onScreen = pane->screen()
                                    ->grabWindow(pane->window()->winId(), origin.x(), origin.y(),
                                                 pane->width(), pane->height())
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB32);
        const QImage repainted = pane->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The screen grab is in device pixels, so its size is the pane's size scaled by the device
        // pixel ratio.
        QCOMPARE(onScreen.size(), (QSize(pane->size() * pane->devicePixelRatioF())));
        QCOMPARE(onScreen, repainted);
    }

    void screenReadersSeeOneReadOnlyTextOfTheLines()
    {
        fill(kLines);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(pane.get());
        QVERIFY(accessible);
        // The role is editable text, but the state is read-only and not editable, and no editable
        // text interface is offered.
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QVERIFY(accessible->state().readOnly);
        QVERIFY(accessible->state().multiLine);
        QVERIFY(!accessible->state().editable);
        QAccessibleTextInterface* text = accessible->textInterface();
        QVERIFY(text);
        QVERIFY(!accessible->editableTextInterface());

        const QString joined = kLines.join(u'\n');
        QCOMPARE(text->characterCount(), joined.size());
        QCOMPARE(text->text(0, text->characterCount()), joined);
        QCOMPARE(accessible->text(QAccessible::Value), joined);
        // Accessible offsets are the same as offsets in the joined text: 8–13 span the newline at
        // 10.
        QCOMPARE(text->text(8, 13), "ta\n寻卡");
    }

    void screenReadersShareTheCaretAndSelection()
    {
        fill(kLines);
        QAccessibleTextInterface* text =
            QAccessible::queryAccessibleInterface(pane.get())->textInterface();
        int start = -1;
        int end = -1;

        // setSelection takes the anchor first, so (13, 3) leaves the caret at 3. The accessible
        // interface still reports the range in order as 3–13.
        pane->setSelection(13, 3);
        QCOMPARE(text->selectionCount(), 1);
        text->selection(0, &start, &end);
        QCOMPARE(start, 3);
        QCOMPARE(end, 13);
        QCOMPARE(text->cursorPosition(), 3);

        // Offsets 11–18 are exactly the middle line.
        text->setSelection(0, 11, 18);
        QCOMPARE(pane->selectedText(), "寻卡操作成功！");
        text->addSelection(0, 5);
        // addSelection replaces the existing selection rather than adding a second one, since the
        // pane keeps only one.
        QCOMPARE(pane->selectedText(), "alpha");
        text->removeSelection(0);
        QCOMPARE(text->selectionCount(), 0);
        text->setCursorPosition(12);
        QCOMPARE(pane->caretOffset(), 12);
        // Setting the cursor position drops the selection.
        QVERIFY(!pane->hasSelection());

        const QRect character = text->characterRect(12);
        // The accessible character rectangle is in global coordinates, so it is mapped back into
        // the viewport before the check.
        QVERIFY(
            pane->viewport()->rect().contains(pane->viewport()->mapFromGlobal(character.center())));
        QCOMPARE(text->offsetAtPoint(QPoint(character.left() + 1, character.center().y())), 12);
    }

    void boundariesFollowQtsRulesForTheWholeText()
    {
        // Runs of empty lines make the answers reach beyond the lines around an offset.
        QStringList lines{"first words here.",   "",        "", "",         "", "", "", "", "", "",
                          "寻卡操作成功！ next", "a. b? c", "", "last line"};
        fill(lines);
        QAccessibleTextInterface* text =
            QAccessible::queryAccessibleInterface(pane.get())->textInterface();
        // The reference is a plain accessible text over the joined string. The pane must give the
        // same text and bounds at every offset, including one past the end, for every boundary
        // type.
        const StringAccessibleText whole(lines.join(u'\n'));
        using Boundary = QAccessible::TextBoundaryType;
        for (const Boundary type :
             {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
              QAccessible::LineBoundary, QAccessible::ParagraphBoundary, QAccessible::NoBoundary}) {
            for (int offset = 0; offset <= whole.characterCount(); ++offset) {
                int start = 0, end = 0, wholeStart = 0, wholeEnd = 0;
                const QString where = QStringLiteral("type %1 offset %2").arg(type).arg(offset);
                // Qt's own rules hang on the word or sentence at the very end; the pane
                // answers there with nothing.
                const bool hangsInQt =
                    offset == whole.characterCount() &&
                    (type == QAccessible::WordBoundary || type == QAccessible::SentenceBoundary);
                if (hangsInQt) {
                    QCOMPARE(text->textAtOffset(offset, type, &start, &end), QString());
                    // At that end position the pane gives empty text and a start of -1.
                    QCOMPARE(start, -1);
                } else {
                    QCOMPARE(text->textAtOffset(offset, type, &start, &end),
                             whole.textAtOffset(offset, type, &wholeStart, &wholeEnd));
                    QVERIFY2(start == wholeStart && end == wholeEnd, qPrintable(where));
                }
                // Text before and after an offset is compared at every offset, including the end.
                QCOMPARE(text->textBeforeOffset(offset, type, &start, &end),
                         whole.textBeforeOffset(offset, type, &wholeStart, &wholeEnd));
                QVERIFY2(start == wholeStart && end == wholeEnd, qPrintable(where));
                QCOMPARE(text->textAfterOffset(offset, type, &start, &end),
                         whole.textAfterOffset(offset, type, &wholeStart, &wholeEnd));
                QVERIFY2(start == wholeStart && end == wholeEnd, qPrintable(where));
            }
        }
    }
};

// A full application is built, since the tests need widgets, the clipboard and screen grabs.
QTEST_MAIN(LogPaneTest)
#include "LogPaneTest.moc"
