#pragma once

// The boundary between the controls' QString texts and the code page 936 byte strings in which
// the card memory module counts and converts.

#include <QString>

#include <string>

namespace ostrel {

std::string toCp936Bytes(const QString& text);
QString fromCp936Bytes(const std::string& bytes);

// The bytes `text` takes in code page 936, as an edit's length limit counts them.
int cp936Length(const QString& text);

} // namespace ostrel
