#pragma once

#include <QFont>
#include <QPixmap>
#include <QProxyStyle>

namespace ostrel {

// The font both windows are designed in, MS Sans Serif of 8 points (a stand-in where it is
// missing), as the forms set it on themselves.
QFont designFont();

// Where the design font is missing, a condensed face keeps a block's 32 digits inside its edit
// as MS Sans Serif did; without one the desktop's font and its fallbacks are used. Call once
// at start-up, before the first window is built.
void provideDesignFontStandIns();

// The style both windows are drawn in: the application's style as chosen (Fusion unless the
// desktop or -style says otherwise), except that it opens no image plug-in to start. Qt reads
// every PNG of its own resources through a reader that first loads each installed image
// plug-in (gif, ico, jpeg and their libraries), and the window would do that twice at start
// for nothing: for the menu bar's extension icon, shown only when the menus do not fit, and
// for Fusion's group box frame. The icon is fetched when it is first drawn; the frame's PNG
// is decoded by Qt's built-in PNG reader.
class FormStyle : public QProxyStyle
{
public:
    // `key` names the style to build on, as QStyleFactory knows it.
    explicit FormStyle(const QString& key);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    bool drawsFusionFrames() const;

    mutable QPixmap m_groupBoxFrame;
    mutable bool m_groupBoxFrameRead = false;
};

} // namespace ostrel
