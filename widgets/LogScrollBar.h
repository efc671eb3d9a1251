#pragma once

#include <QScrollBar>

#include <optional>

namespace ostrel {

// A scroll bar that redraws only when it would look different. Every new line changes the
// range, but while the log pane follows the newest line the handle stays where it was drawn.
class LogScrollBar : public QScrollBar
{
public:
    explicit LogScrollBar(Qt::Orientation orientation);

    // Changes range and value together; redraws only if the end state looks different.
    void setRangeAndValue(int maximum, int value);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Looks
    {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Looks&) const = default;
    };

    Looks looks() const;

    std::optional<Looks> m_drawn;
    bool m_changing = false;
};

} // namespace ostrel
