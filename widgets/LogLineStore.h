#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <vector>

namespace ostrel {

// Every line of the log, kept for the whole run in little memory: the characters of all lines
// in fixed-size UTF-16 chunks, and per line only where its text starts. Nothing is ever
// reallocated or moved, so an append costs the same with ten lines as with ten million.
//
// Besides line numbers the store speaks offsets in the log's text as one string, the lines
// joined by newlines, which is how selections and the accessibility interface count.
class LogLineStore
{
public:
    LogLineStore() = default;
    LogLineStore(const LogLineStore&) = delete;
    LogLineStore& operator=(const LogLineStore&) = delete;

    // Adds `text` as the new last line; a text holding newlines adds one line per piece, as a
    // text pane would show it.
    void append(QStringView text);

    qsizetype lineCount() const { return m_lineCount; }
    bool isEmpty() const { return m_lineCount == 0; }

    // The characters of one line, valid until the store is destroyed.
    QStringView line(qsizetype index) const;
    qsizetype lineLength(qsizetype index) const;
    // Copies of lines [first, first + count), or of all lines from `first` when count < 0.
    QStringList lines(qsizetype first = 0, qsizetype count = -1) const;

    // The joined text's length: every character plus one newline between two lines.
    qint64 characterCount() const;
    // The offset in the joined text where line `index` starts.
    qint64 lineStart(qsizetype index) const;
    // The line that holds `offset`; a newline belongs to the line it ends. Clamped to the lines.
    qsizetype lineAt(qint64 offset) const;
    // The joined text in [start, end), clamped to the text.
    QString text(qint64 start, qint64 end) const;

    // Bytes this store holds on the heap, its own bookkeeping included.
    std::size_t allocatedBytes() const;

private:
    // Lines never straddle chunks; a line longer than a chunk gets a chunk of its own size.
    struct Chunk
    {
        std::unique_ptr<char16_t[]> text;
        qint64 capacity = 0;
        qint64 used = 0;
        qsizetype firstLine = 0;
        // Position, counted without newlines, of the chunk's first character.
        qint64 firstPosition = 0;
    };

    static constexpr qint64 kChunkCharacters = 32 * 1024;
    static constexpr qsizetype kIndexBlockLines = 4096;

    void appendLine(QStringView line);
    // Where line `index` starts, counted in characters without newlines.
    qint64 position(qsizetype index) const;
    qint64 endPosition(qsizetype index) const;
    const Chunk& chunkOf(qsizetype index) const;

    std::vector<Chunk> m_chunks;
    std::vector<std::unique_ptr<qint64[]>> m_index;
    qsizetype m_lineCount = 0;
    qint64 m_characters = 0;
};

} // namespace ostrel
