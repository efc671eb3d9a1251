/*
 * Converts QString text to and from code page 936 bytes, going through the UTF-8 std::string that
 * Qt's conversions give and take.
 */
#include "Cp936Text.h"

#include "card/Cp936.h"

namespace ostrel {

std::string toCp936Bytes(const QString& text)
{
    return card::toCp936(text.toStdString());
}

QString fromCp936Bytes(const std::string& bytes)
{
    return QString::fromStdString(card::fromCp936(bytes));
}

int cp936Length(const QString& text)
{
    return static_cast<int>(toCp936Bytes(text).size());
}

} // namespace ostrel
