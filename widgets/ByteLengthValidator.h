#pragma once

#include <QString>
#include <QValidator>

namespace ostrel {

// The number of bytes `text` takes in the encoding an edit is limited in.
using ByteLength = int (*)(const QString& text);

// The longest start of `text` that takes at most `maxBytes` bytes as `length` counts them; a
// character is kept whole or not at all.
QString bytePrefix(const QString& text, int maxBytes, ByteLength length);

// Limits an edit to `maxBytes` bytes as `length` counts them, so a double-byte character counts
// twice. A key that does not fit is refused; a longer paste or drop keeps the first characters
// that fit.
class ByteLengthValidator : public QValidator
{
public:
    ByteLengthValidator(int maxBytes, ByteLength length, QObject* parent);

    State validate(QString& input, int& position) const override;

private:
    int m_maxBytes;
    ByteLength m_length;
    // The last text accepted, to tell an insertion of which nothing fits: that one is refused
    // outright, so the edit keeps its undo history as it does for any refused key.
    mutable QString m_lastAccepted;
};

} // namespace ostrel
