#include "ByteLengthValidator.h"

namespace ostrel {

QString bytePrefix(const QString& text, int maxBytes, ByteLength length)
{
    int bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() &&
                          text.at(end + 1).isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        const int characterBytes = length(text.mid(end, units));
        if (bytes + characterBytes > maxBytes) {
            break;
        }
        bytes += characterBytes;
        end += units;
    }
    return text.left(end);
}

ByteLengthValidator::ByteLengthValidator(int maxBytes, ByteLength length, QObject* parent)
    : QValidator(parent), m_maxBytes(maxBytes), m_length(length)
{}

QValidator::State ByteLengthValidator::validate(QString& input, int& position) const
{
    if (m_length(input) <= m_maxBytes) {
        m_lastAccepted = input;
        return Acceptable;
    }
    // The cursor stands right after what was just inserted: the text after it was there before
    // and stays, and of the text before it the longest start that still fits is kept.
    QString tail = input.mid(position);
    int tailBytes = m_length(tail);
    if (tailBytes > m_maxBytes) {
        tail.clear();
        tailBytes = 0;
        position = static_cast<int>(input.size());
    }
    const QString head = bytePrefix(input.left(position), m_maxBytes - tailBytes, m_length);
    const QString cut = head + tail;
    if (cut == m_lastAccepted) {
        return Invalid;
    }
    input = cut;
    position = static_cast<int>(head.size());
    m_lastAccepted = cut;
    return Acceptable;
}

} // namespace ostrel
