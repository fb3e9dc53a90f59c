#pragma once

#include <QRect>
#include <QSize>

class QPainter;

// The digital zoom of a playback pane: a rectangle dragged over the picture narrows the part of
// it that is shown.
namespace PlaybackZoom {

// Draws the dragged rectangle (in surface pixels) over a picture of width x height, on the play
// library's thread.
void drawBand(QPainter *painter, int width, int height, const QRect &band, const QSize &surface);

// The part of the picture shown after a drag over a zoomed view: the selection (surface pixels)
// taken inside view; view itself when the result would be smaller than minSize either way.
QRect narrowed(const QRect &view, const QRect &selection, const QSize &surface, int minSize);

// The band between the two corners the mouse gave, whichever way it was dragged. QRect::normalized
// would move both edges of a band dragged up or left inwards by a pixel.
QRect spanned(const QRect &band);

// The part shown after a drag that ended with band (surface pixels, as dragged: its corners may
// come in any order). A band dragged up or left is the same band. An invalid result (a click, or
// a band of no area) means the whole picture.
QRect afterDrag(const QRect &view, const QRect &band, bool moved, const QSize &surface, int minSize);

} // namespace PlaybackZoom
