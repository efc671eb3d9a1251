#include "LogLineStore.h"

#include <algorithm>
#include <cstring>

namespace ostrel {

void LogLineStore::append(QStringView text)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype newline = text.indexOf(u'\n', start);
        if (newline < 0) {
            appendLine(text.mid(start));
            return;
        }
        appendLine(text.mid(start, newline - start));
        start = newline + 1;
    }
}

void LogLineStore::appendLine(QStringView line)
{
    const qint64 length = line.size();
    if (m_chunks.empty() || m_chunks.back().capacity - m_chunks.back().used < length) {
        Chunk chunk;
        chunk.capacity = std::max(kChunkCharacters, length);
        chunk.text = std::make_unique_for_overwrite<char16_t[]>(chunk.capacity);
        chunk.firstLine = m_lineCount;
        chunk.firstPosition = m_characters;
        m_chunks.push_back(std::move(chunk));
    }
    Chunk& chunk = m_chunks.back();
    // An empty line's view may hold no data at all, which memcpy must never be given.
    if (length > 0) {
        std::memcpy(chunk.text.get() + chunk.used, line.utf16(),
                    static_cast<std::size_t>(length) * sizeof(char16_t));
    }
    chunk.used += length;

    if (m_lineCount % kIndexBlockLines == 0) {
        m_index.push_back(std::make_unique_for_overwrite<qint64[]>(kIndexBlockLines));
    }
    m_index.back()[m_lineCount % kIndexBlockLines] = m_characters;
    m_characters += length;
    ++m_lineCount;
}

qint64 LogLineStore::position(qsizetype index) const
{
    return m_index[static_cast<std::size_t>(index / kIndexBlockLines)][index % kIndexBlockLines];
}

qint64 LogLineStore::endPosition(qsizetype index) const
{
    return index + 1 < m_lineCount ? position(index + 1) : m_characters;
}

const LogLineStore::Chunk& LogLineStore::chunkOf(qsizetype index) const
{
    const auto after =
        std::upper_bound(m_chunks.begin(), m_chunks.end(), index,
                         [](qsizetype line, const Chunk& chunk) { return line < chunk.firstLine; });
    return *(after - 1);
}

QStringView LogLineStore::line(qsizetype index) const
{
    if (index < 0 || index >= m_lineCount) {
        return {};
    }
    const Chunk& chunk = chunkOf(index);
    const qint64 start = position(index);
    return QStringView(chunk.text.get() + (start - chunk.firstPosition),
                       endPosition(index) - start);
}

qsizetype LogLineStore::lineLength(qsizetype index) const
{
    if (index < 0 || index >= m_lineCount) {
        return 0;
    }
    return endPosition(index) - position(index);
}

QStringList LogLineStore::lines(qsizetype first, qsizetype count) const
{
    first = std::clamp<qsizetype>(first, 0, m_lineCount);
    const qsizetype last = count < 0 ? m_lineCount : std::min(m_lineCount, first + count);
    QStringList copies;
    copies.reserve(last - first);
    for (qsizetype index = first; index < last; ++index) {
        copies.append(line(index).toString());
    }
    return copies;
}

qint64 LogLineStore::characterCount() const
{
    return m_lineCount == 0 ? 0 : m_characters + m_lineCount - 1;
}

qint64 LogLineStore::lineStart(qsizetype index) const
{
    index = std::clamp<qsizetype>(index, 0, m_lineCount);
    // One newline ends each line before this one.
    return index == m_lineCount ? characterCount() : position(index) + index;
}

qsizetype LogLineStore::lineAt(qint64 offset) const
{
    // The last line whose start is at or before `offset`; starts grow with the line number.
    qsizetype low = 0;
    qsizetype high = m_lineCount - 1;
    while (low < high) {
        const qsizetype middle = low + (high - low + 1) / 2;
        if (position(middle) + middle <= offset) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return std::max<qsizetype>(low, 0);
}

QString LogLineStore::text(qint64 start, qint64 end) const
{
    start = std::clamp<qint64>(start, 0, characterCount());
    end = std::clamp<qint64>(end, start, characterCount());
    QString joined;
    if (start == end) {
        return joined;
    }
    joined.reserve(end - start);
    for (qsizetype index = lineAt(start); index < m_lineCount; ++index) {
        const qint64 lineBegin = lineStart(index);
        if (lineBegin >= end) {
            break;
        }
        const QStringView characters = line(index);
        const qint64 from = std::max<qint64>(start - lineBegin, 0);
        const qint64 to = std::min<qint64>(end - lineBegin, characters.size());
        if (to > from) {
            joined.append(characters.mid(from, to - from));
        }
        if (lineBegin + characters.size() < end) {
            joined.append(u'\n');
        }
    }
    return joined;
}

std::size_t LogLineStore::allocatedBytes() const
{
    std::size_t bytes = m_chunks.capacity() * sizeof(Chunk) +
                        m_index.capacity() * sizeof(std::unique_ptr<qint64[]>) +
                        m_index.size() * kIndexBlockLines * sizeof(qint64);
    for (const Chunk& chunk : m_chunks) {
        bytes += static_cast<std::size_t>(chunk.capacity) * sizeof(char16_t);
    }
    return bytes;
}

} // namespace ostrel
