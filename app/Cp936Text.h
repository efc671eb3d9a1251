#pragma once

// The boundary between the controls' QString texts and the code page 936 byte strings in which
// the card memory module counts and converts.

#include <QString>
#include <QValidator>

#include <string>

std::string toCp936Bytes(const QString& text);
QString fromCp936Bytes(const std::string& bytes);

// Limits an edit to `maxBytes` bytes of code page 936, so a double-byte character counts twice.
class Cp936LengthValidator : public QValidator
{
public:
    Cp936LengthValidator(int maxBytes, QObject* parent);

    State validate(QString& input, int& position) const override;

private:
    int m_maxBytes;
};
