// The log's line store: every line comes back as appended, however many there are and however
// they fall on the store's chunks, and offsets in the joined text map to lines and back.

#include "widgets/LogLineStore.h"

#include <QTest>

using namespace ostrel;

namespace {

// Enough lines of mixed length to fill several chunks of the store.
QStringList manyLines(int count)
{
    // The samples mix CJK text, an empty string, markup that must stay literal text, and
    // characters beyond the Basic Multilingual Plane that take two UTF-16 units each. The number
    // appended to each line makes every line distinct, so a line returned in the wrong place fails
    // the comparison. For example, index 7 gives sample 2 followed by "7".
    static const QStringList kSamples{
        QStringLiteral("串口连接成功！"), QString(), QStringLiteral("块2：读卡操作失败！"),
        QStringLiteral("plain ASCII <b>not bold</b> &amp;"), QStringLiteral("𠀋𠀌 beyond the BMP")};
    QStringList lines;
    for (int index = 0; index < count; ++index) {
        lines << kSamples[index % kSamples.size()] + QString::number(index);
    }
    return lines;
}

} // namespace

class LogLineStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void linesComeBackAsAppended_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("one empty line") << QStringList{QString()};
        QTest::newRow("empty lines around text")
            << QStringList{QString(), QStringLiteral("寻卡操作成功！"), QString()};
        QTest::newRow("surrogate pairs")
            << QStringList{QStringLiteral("𠀋"), QStringLiteral("a𠀌b")};
        // One line of 100 000 identical characters sits between two short lines; it must come back
        // whole and with its neighbours in order.
        QTest::newRow("a line longer than a chunk")
            << QStringList{QStringLiteral("a"), QString(100'000, u'长'), QStringLiteral("b")};
        QTest::newRow("lines over many chunks") << manyLines(20'000);
    }

    void linesComeBackAsAppended()
    {
        QFETCH(QStringList, lines);
        LogLineStore store;
        for (const QString& line : lines) {
            store.append(line);
        }

        // The store is checked four ways: the count, the whole list, each line's view and length,
        // and the joined text. The joined text has '\n' between lines but none after the last
        // line. A store holding one empty line therefore has lineCount 1 but characterCount 0.
        QCOMPARE(store.lineCount(), lines.size());
        QCOMPARE(store.lines(), lines);
        for (qsizetype index = 0; index < lines.size(); ++index) {
            QCOMPARE(store.line(index), QStringView(lines[index]));
            QCOMPARE(store.lineLength(index), lines[index].size());
        }
        // For {"", X, ""} the joined text is "\nX\n", so characterCount is X.size() + 2. Only the
        // separators are counted, and there is no trailing newline.
        const QString joined = lines.join(u'\n');
        QCOMPARE(store.characterCount(), joined.size());
        QCOMPARE(store.text(0, store.characterCount()), joined);
    }

    void aTextWithNewlinesBecomesOneLinePerPiece()
    {
        LogLineStore store;
        store.append(u"first\nsecond\n\nfourth");
        store.append(u"\n");
        // Appending splits the text at each '\n', so k newlines give k+1 lines. Appending "\n"
        // alone adds two empty lines, one for each side of the newline.
        QCOMPARE(store.lines(), (QStringList{"first", "second", "", "fourth", "", ""}));
    }

    void linesCopiesARange()
    {
        LogLineStore store;
        for (const QStringView line : {u"a", u"b", u"c", u"d"}) {
            store.append(line);
        }
        // The second argument is a count, not an end: lines(1, 2) gives b and c. A count past the
        // end is cut at the last line, no count means the rest, and a start at the end gives an
        // empty list.
        QCOMPARE(store.lines(1, 2), (QStringList{"b", "c"}));
        QCOMPARE(store.lines(3), QStringList{"d"});
        QCOMPARE(store.lines(2, 10), (QStringList{"c", "d"}));
        QCOMPARE(store.lines(4), QStringList{});
    }

    void everyOffsetMapsToItsLine()
    {
        const QStringList lines = manyLines(3000);
        LogLineStore store;
        for (const QString& line : lines) {
            store.append(line);
        }

        qint64 offset = 0;
        for (qsizetype index = 0; index < lines.size(); ++index) {
            // lineStart of each line is the sum of the earlier lines' lengths plus one newline for
            // each of them.
            QCOMPARE(store.lineStart(index), offset);
            // Each character and the newline that ends the line belong to it.
            for (qint64 column = 0; column <= lines[index].size(); ++column) {
                QCOMPARE(store.lineAt(offset + column), index);
            }
            offset += lines[index].size() + 1;
        }
        // One past the last line, lineStart is the end of the text rather than a position after a
        // newline that does not exist.
        QCOMPARE(store.lineStart(lines.size()), store.characterCount());
        // Offsets below zero map to the first line, and offsets past the end map to the last line.
        QCOMPARE(store.lineAt(-5), 0);
        QCOMPARE(store.lineAt(store.characterCount() + 5), lines.size() - 1);
    }

    void textOfARangeIsThatPartOfTheJoinedLines()
    {
        const QStringList lines = manyLines(20'000);
        LogLineStore store;
        for (const QString& line : lines) {
            store.append(line);
        }
        const QString joined = lines.join(u'\n');
        const qint64 count = joined.size();
        // Ranges inside a line, across lines and chunks, at both ends and beyond them.
        const QList<QPair<qint64, qint64>> ranges{{0, 0},
                                                  {0, 1},
                                                  {3, 9},
                                                  {0, 40},
                                                  {5, 5000},
                                                  {17'000, 140'000},
                                                  {count - 3, count},
                                                  {count - 1, count + 9},
                                                  {-4, 2},
                                                  {count, count},
                                                  {100, 50}};
        for (const auto& [start, end] : ranges) {
            // The expected text clamps start to [0, count] and end to [start, count]. {100, 50}
            // thus gives nothing, {-4, 2} the first two characters, and {count - 1, count + 9} the
            // last character.
            const qint64 from = std::clamp<qint64>(start, 0, count);
            const qint64 to = std::clamp<qint64>(end, from, count);
            QCOMPARE(store.text(start, end), joined.mid(from, to - from));
        }
    }

    void outOfRangeLinesAreEmpty()
    {
        LogLineStore store;
        QVERIFY(store.isEmpty());
        QCOMPARE(store.characterCount(), 0);
        QVERIFY(store.line(0).isEmpty());
        QCOMPARE(store.lineAt(3), 0);
        store.append(u"x");
        QVERIFY(store.line(-1).isEmpty());
        QVERIFY(store.line(1).isEmpty());
        QCOMPARE(store.lineLength(7), 0);
    }

    void storedTextIsNotReallocatedByLaterLines()
    {
        // Views of earlier lines stay valid while lines are added: the pane draws straight
        // from them.
        LogLineStore store;
        store.append(u"the first line");
        const QStringView first = store.line(0);
        for (const QString& line : manyLines(50'000)) {
            store.append(line);
        }
        // An equal utf16 pointer shows that the first line's characters were not moved while 50
        // 000 more lines went in.
        QCOMPARE(first.utf16(), store.line(0).utf16());
        QCOMPARE(first, u"the first line");
    }
};

// No GUI application is built: the store needs no widgets.
QTEST_GUILESS_MAIN(LogLineStoreTest)
#include "LogLineStoreTest.moc"
