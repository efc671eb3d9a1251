#include "LogScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

namespace ostrel {

LogScrollBar::LogScrollBar(Qt::Orientation orientation) : QScrollBar(orientation) {}

void LogScrollBar::setRangeAndValue(int maximum, int value)
{
    m_changing = true;
    setRange(0, maximum);
    setValue(value);
    m_changing = false;
    if (looks() != m_drawn) {
        update();
    }
}

void LogScrollBar::sliderChange(SliderChange change)
{
    const bool moved = change == SliderRangeChange || change == SliderValueChange;
    if (moved && (m_changing || looks() == m_drawn)) {
        return;
    }
    QScrollBar::sliderChange(change);
}

void LogScrollBar::paintEvent(QPaintEvent* event)
{
    m_drawn = looks();
    QScrollBar::paintEvent(event);
}

LogScrollBar::Looks LogScrollBar::looks() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
}

} // namespace ostrel
