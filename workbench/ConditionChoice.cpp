#include "ConditionChoice.h"

#include <QStyleOptionComboBox>

namespace ostrel {
namespace {

constexpr int kFieldTextRole = Qt::UserRole + 1;

} // namespace

ConditionChoice::ConditionChoice(QWidget* parent)
    : QComboBox(parent), m_widest(fontMetrics().horizontalAdvance(QStringLiteral("000")))
{}

void ConditionChoice::addCondition(const QString& digits, const QString& words,
                                   const QString& permanent)
{
    addItem(digits + QStringLiteral("  ") + words + permanent);
    setItemData(count() - 1, digits + permanent, kFieldTextRole);
    // The box keeps the widest it has shown, so it does not change width from sector to sector.
    const int width = fontMetrics().horizontalAdvance(fieldText(count() - 1));
    if (width > m_widest) {
        m_widest = width;
        updateGeometry();
    }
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

// As wide as the widest closed text yet, as the style frames a box.
QSize ConditionChoice::sizeHint() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QSize contents(m_widest, std::max(fontMetrics().height(), 14) + 2);
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, this);
}

QSize ConditionChoice::minimumSizeHint() const
{
    return sizeHint();
}

} // namespace ostrel
