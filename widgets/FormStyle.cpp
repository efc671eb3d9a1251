#include "FormStyle.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QStringList>
#include <QStyleFactory>
#include <QStyleOption>
#include <qdrawutil.h>

#include <optional>

namespace ostrel {

namespace {

const QString kDesignFontFamily = QStringLiteral("MS Sans Serif");
constexpr int kDesignFontPointSize = 8;
const QStringList kDesignFontStandIns{QStringLiteral("DejaVu Sans Condensed"),
                                      QStringLiteral("Liberation Sans Narrow")};

// Fusion's group box frame: a PNG of Qt's own resources drawn as a nine-patch with 6-pixel
// edges, from this far below the top of the title line.
const QString kFusionGroupBoxFrame =
    QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png");
constexpr int kFusionFrameEdge = 6;
constexpr int kFusionGroupBoxTopMargin = 3;

// A style's standard icon, asked of the style only when it is first needed.
class DeferredIconEngine : public QIconEngine
{
public:
    DeferredIconEngine(const QStyle* style, QStyle::StandardPixmap icon,
                       Qt::LayoutDirection direction, const QWidget* widget)
        : m_style(style), m_icon(icon), m_direction(direction), m_widget(widget)
    {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("ostrel.deferred"); }
    QIconEngine* clone() const override
    {
        auto* copy = new DeferredIconEngine(m_style, m_icon, m_direction, m_widget);
        copy->m_loaded = m_loaded;
        return copy;
    }

private:
    const QIcon& icon()
    {
        if (!m_loaded) {
            QStyleOption option;
            option.direction = m_direction;
            m_loaded = m_style ? m_style->standardIcon(m_icon, &option, m_widget) : QIcon();
        }
        return *m_loaded;
    }

    QPointer<const QStyle> m_style;
    QStyle::StandardPixmap m_icon;
    Qt::LayoutDirection m_direction;
    // The widget the icon was asked for, while it lives.
    QPointer<const QWidget> m_widget;
    std::optional<QIcon> m_loaded;
};

} // namespace

QFont designFont()
{
    return QFont(kDesignFontFamily, kDesignFontPointSize);
}

void provideDesignFontStandIns()
{
    if (QFont::substitutes(kDesignFontFamily).isEmpty()) {
        QFont::insertSubstitutions(kDesignFontFamily, kDesignFontStandIns);
    }
}

FormStyle::FormStyle(const QString& key) : QProxyStyle(QStyleFactory::create(key)) {}

QIcon FormStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                              const QWidget* widget) const
{
    const Qt::LayoutDirection direction = option   ? option->direction
                                          : widget ? widget->layoutDirection()
                                                   : QGuiApplication::layoutDirection();
    return QIcon(new DeferredIconEngine(baseStyle(), icon, direction, widget));
}

bool FormStyle::drawsFusionFrames() const
{
    return baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

void FormStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                              QPainter* painter, const QWidget* widget) const
{
    if (element != PE_FrameGroupBox || !drawsFusionFrames()) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    if (!m_groupBoxFrameRead) {
        m_groupBoxFrameRead = true;
        // With the format given and detection off, the reader asks no plug-in.
        QImageReader reader(kFusionGroupBoxFrame, "png");
        reader.setAutoDetectImageFormat(false);
        m_groupBoxFrame = QPixmap::fromImage(reader.read());
    }
    if (m_groupBoxFrame.isNull()) {
        // Not where this Qt keeps it: Fusion draws its frame itself.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Fusion's geometry: the frame starts below the title line, or near the top without one.
    int topMargin = kFusionGroupBoxTopMargin;
    const auto* box = qobject_cast<const QGroupBox*>(widget);
    if (!box || box->isCheckable() || !box->title().isEmpty()) {
        topMargin += qMax(baseStyle()->pixelMetric(PM_ExclusiveIndicatorHeight),
                          option->fontMetrics.height());
    }
    const QRect frame = option->rect.adjusted(0, topMargin, 0, 0);
    const QMargins edges(kFusionFrameEdge, kFusionFrameEdge, kFusionFrameEdge, kFusionFrameEdge);
    qDrawBorderPixmap(painter, frame, edges, m_groupBoxFrame);
}

} // namespace ostrel
