/*
 * Converts QString text to and from code page 936 bytes through a UTF-8 std::string, and limits
 * edits by the byte count of that form. The validator cuts an overflowing insertion down to the
 * longest start, measured by cp936Prefix, that fits beside the unchanged text after the cursor.
 */
#include "Cp936Text.h"

#include "Cp936.h"

std::string toCp936Bytes(const QString& text)
{
    return toCp936(text.toStdString());
}

QString fromCp936Bytes(const std::string& bytes)
{
    return QString::fromStdString(fromCp936(bytes));
}

namespace {

int cp936Length(const QString& text)
{
    return static_cast<int>(toCp936Bytes(text).size());
}

} // namespace

QString cp936Prefix(const QString& text, int maxBytes)
{
    int bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A high surrogate followed by its low one is one character; an unpaired one is measured
        // alone.
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() &&
                          text.at(end + 1).isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        // Example: "a中" with maxBytes 2 keeps "a", since 1 + 2 exceeds 2.
        const int characterBytes = cp936Length(text.mid(end, units));
        if (bytes + characterBytes > maxBytes)
            break;
        bytes += characterBytes;
        end += units;
    }
    return text.left(end);
}

Cp936LengthValidator::Cp936LengthValidator(int maxBytes, QObject* parent)
    : QValidator(parent), m_maxBytes(maxBytes)
{}

QValidator::State Cp936LengthValidator::validate(QString& input, int& position) const
{
    if (cp936Length(input) <= m_maxBytes) {
        m_lastAccepted = input;
        return Acceptable;
    }
    // The cursor stands right after what was just inserted: the text after it was there before
    // and stays, and of the text before it the longest start that still fits is kept.
    QString tail = input.mid(position);
    int tailBytes = cp936Length(tail);
    // A tail that alone exceeds the limit is dropped, and the whole input is cut as if it had all
    // been inserted.
    if (tailBytes > m_maxBytes) {
        tail.clear();
        tailBytes = 0;
        position = static_cast<int>(input.size());
    }
    const QString head = cp936Prefix(input.left(position), m_maxBytes - tailBytes);
    const QString cut = head + tail;
    if (cut == m_lastAccepted)
        return Invalid;
    input = cut;
    position = static_cast<int>(head.size());
    m_lastAccepted = cut;
    return Acceptable;
}
