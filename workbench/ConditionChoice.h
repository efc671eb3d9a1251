// A choice among the eight access conditions of a block group or a trailer. The open list names
// each condition in words; the closed box shows only its digits and whether it is permanent,
// since the words of the one chosen stand beside it and would not fit a side panel's width.
#pragma once

#include <QComboBox>

namespace ostrel {

class ConditionChoice : public QComboBox
{
    Q_OBJECT

public:
    explicit ConditionChoice(QWidget* parent = nullptr);

    // `permanent`: the mark of a condition that makes something permanent, or empty.
    void addCondition(const QString& digits, const QString& words, const QString& permanent);
    // What the closed box shows for the item at `index`.
    QString fieldText(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void initStyleOption(QStyleOptionComboBox* option) const override;

private:
    int m_widest;
};

} // namespace ostrel
