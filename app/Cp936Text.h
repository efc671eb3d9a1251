#pragma once

// The boundary between the controls' QString texts and the code page 936 byte strings in which
// the card memory module counts and converts.

#include <QString>
#include <QValidator>

#include <string>

std::string toCp936Bytes(const QString& text);
QString fromCp936Bytes(const std::string& bytes);

// The longest start of `text` whose code page 936 form takes at most `maxBytes` bytes; a
// character is kept whole or not at all.
QString cp936Prefix(const QString& text, int maxBytes);

// Limits an edit to `maxBytes` bytes of code page 936, so a double-byte character counts twice.
// A key that does not fit is refused; a longer paste or drop keeps the first characters that fit.
class Cp936LengthValidator : public QValidator
{
public:
    Cp936LengthValidator(int maxBytes, QObject* parent);

    State validate(QString& input, int& position) const override;

private:
    int m_maxBytes;
    // The last text accepted, to tell an insertion of which nothing fits: that one is refused
    // outright, so the edit keeps its undo history as it does for any refused key.
    mutable QString m_lastAccepted;
};
