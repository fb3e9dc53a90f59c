/*
 * Overrides two QProxyStyle hooks and passes the other hints, the other icon modes and null
 * pixmaps on to the base style.
 */
#include "zkproxystyle.h"

#include <QPainter>

int ZkProxyStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                            QStyleHintReturn *returnData) const
{
    if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
        return Qt::LeftButton | Qt::MiddleButton | Qt::RightButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QPixmap ZkProxyStyle::generatedIconPixmap(QIcon::Mode mode, const QPixmap &pixmap, const QStyleOption *option) const
{
    if (mode != QIcon::Disabled || pixmap.isNull())
        return QProxyStyle::generatedIconPixmap(mode, pixmap, option);
    QPixmap faded(pixmap.size());
    // Must precede the painting: a 64 pixel pixmap with ratio 2 draws as 32 units and would fill
    // only a quarter of a ratio 1 target.
    faded.setDevicePixelRatio(pixmap.devicePixelRatio());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(kDisabledIconOpacity);
    painter.drawPixmap(0, 0, pixmap);
    painter.end();
    return faded;
}
