/*
 * Turns a drag over the pane into the part of the picture to show, and paints the band.
 * afterDrag() orders the corners with spanned(), then maps the band into an already zoomed view
 * with narrowed(). No state is kept, so the caller holds the view between drags.
 */
#include "playbackzoom.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace PlaybackZoom {

void drawBand(QPainter *painter, int width, int height, const QRect &band, const QSize &surface)
{
    if (!painter || surface.width() <= 0 || surface.height() <= 0)
        return;
    // Multiplies before dividing, or the integer quotient would lose its fraction: left 100 on a
    // 400-pixel surface over a 1000-pixel picture gives 250, not 200.
    const QRect box(QPoint(band.left() * width / surface.width(), band.top() * height / surface.height()),
                    QPoint(band.right() * width / surface.width(), band.bottom() * height / surface.height()));
    painter->setPen(QPen(QColor(255, 0, 0), 1, Qt::SolidLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(box);
}

QRect narrowed(const QRect &view, const QRect &selection, const QSize &surface, int minSize)
{
    const double sx = double(view.width()) / std::max(1, surface.width());
    const double sy = double(view.height()) / std::max(1, surface.height());
    // With a view 800 wide starting at 400 and a 400-pixel surface, sx is 2: a selection at 100,
    // 50 wide, becomes 600, 100 wide.
    const QRect mapped(view.left() + int(selection.left() * sx), view.top() + int(selection.top() * sy),
                       int(selection.width() * sx), int(selection.height() * sy));
    return (mapped.width() >= minSize && mapped.height() >= minSize) ? mapped : view;
}

QRect spanned(const QRect &band)
{
    return QRect(QPoint(std::min(band.left(), band.right()), std::min(band.top(), band.bottom())),
                 QPoint(std::max(band.left(), band.right()), std::max(band.top(), band.bottom())));
}

QRect afterDrag(const QRect &view, const QRect &band, bool moved, const QSize &surface, int minSize)
{
    const QRect whole(0, 0, -1, -1);
    if (!moved || band.isNull())
        return whole;
    const QRect r = spanned(band);
    // Both corner pixels count, so a band from x 10 to x 10 is 1 wide and is dropped.
    if (r.width() < 2 || r.height() < 2)
        return whole;
    return view.isValid() ? narrowed(view, r, surface, minSize) : r;
}

} // namespace PlaybackZoom
