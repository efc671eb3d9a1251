#include "ConditionChoice.h"

#include <QStyleOptionComboBox>

namespace ostrel {
namespace {

constexpr int kFieldTextRole = Qt::UserRole + 1;

} // namespace

ConditionChoice::ConditionChoice(QWidget* parent) : QComboBox(parent) {}

void ConditionChoice::addCondition(const QString& digits, const QString& words,
                                   const QString& permanent)
{
    addItem(digits + QStringLiteral("  ") + words + permanent);
    setItemData(count() - 1, digits + permanent, kFieldTextRole);
}

QString ConditionChoice::fieldText(int index) const
{
    return itemData(index, kFieldTextRole).toString();
}

void ConditionChoice::initStyleOption(QStyleOptionComboBox* option) const
{
    QComboBox::initStyleOption(option);
    option->currentText = fieldText(currentIndex());
}

// As wide as the widest closed text, as the style frames a box.
QSize ConditionChoice::sizeHint() const
{
    int widest = fontMetrics().horizontalAdvance(QStringLiteral("000"));
    for (int i = 0; i < count(); ++i) {
        widest = std::max(widest, fontMetrics().horizontalAdvance(fieldText(i)));
    }
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QSize contents(widest, std::max(fontMetrics().height(), 14) + 2);
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, this);
}

QSize ConditionChoice::minimumSizeHint() const
{
    return sizeHint();
}

} // namespace ostrel
