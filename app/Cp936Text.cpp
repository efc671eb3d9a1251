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

Cp936LengthValidator::Cp936LengthValidator(int maxBytes, QObject* parent)
    : QValidator(parent), m_maxBytes(maxBytes)
{}

QValidator::State Cp936LengthValidator::validate(QString& input, int& /*position*/) const
{
    return static_cast<int>(toCp936Bytes(input).size()) <= m_maxBytes ? Acceptable : Invalid;
}
