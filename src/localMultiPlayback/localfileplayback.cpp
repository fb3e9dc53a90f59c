/*
 * Turns play states, times and drag rectangles into the next state, control flags, labels, slider
 * positions and zoom areas. The functions share no state and keep nothing between calls: the
 * caller holds the current state or area and passes it in. sliderValue and seekPosition run in
 * opposite directions, but only seekPosition adds the file's start.
 */
#include "localfileplayback.h"

#include <cmath>

namespace LocalFilePlayback {

// Fast2 goes straight to Slow2 without passing Normal, and Slow16 is the floor. States not listed,
// such as Stopped and Fast32, come back unchanged.
int slower(int state)
{
    switch (state) {
    case Normal: case Paused: case SingleFrame: return Slow2;
    case Slow2: return Slow4;
    case Slow4: return Slow8;
    case Slow8: case Slow16: return Slow16;
    case Fast2: return Slow2;
    case Fast4: return Fast2;
    case Fast8: return Fast4;
    case Fast16: return Fast8;
    default: return state;
    }
}

// Slow2 goes straight to Fast2, again passing over Normal. Fast16 is the ceiling, so Fast32 is not
// reached from here although speedText has a label for it.
int faster(int state)
{
    switch (state) {
    case Normal: case Paused: case SingleFrame: return Fast2;
    case Slow2: return Fast2;
    case Slow4: return Slow2;
    case Slow8: return Slow4;
    case Slow16: return Slow8;
    case Fast2: return Fast4;
    case Fast4: return Fast8;
    case Fast8: case Fast16: return Fast16;
    default: return state;
    }
}

Controls controlsFor(int state)
{
    switch (state) {
    case Normal: return {true, false, true, true};
    case Stopped: return {true, true, false, false};
    case Paused: return {true, true, false, true};
    case Slow2: case Slow4: case Slow8: case Slow16:
    case Fast2: case Fast4: case Fast8: case Fast16:
    case SingleFrame:
        return {true, true, true, true};
    default:
        return {};
    }
}

QString speedText(int state)
{
    switch (state) {
    case Slow2: return QStringLiteral("1/2");
    case Slow4: return QStringLiteral("1/4");
    case Slow8: return QStringLiteral("1/8");
    case Slow16: return QStringLiteral("1/16");
    case Fast2: return QStringLiteral("x 2");
    case Fast4: return QStringLiteral("x 4");
    case Fast8: return QStringLiteral("x 8");
    case Fast16: return QStringLiteral("x 16");
    case Fast32: return QStringLiteral("x 32");
    default: return {};
    }
}

QString timeText(qint64 elapsed, quint64 duration)
{
    // Hours are not wrapped at a day: 90,000 seconds give 25:00:00.
    const auto split = [](quint64 us, int *h, int *m, int *s) {
        const quint64 seconds = us / 1000000;
        *h = int(seconds / 3600);
        *m = int(seconds % 3600 / 60);
        *s = int(seconds % 60);
    };
    int eh, em, es, dh, dm, ds;
    // Clamped before the cast, since a negative time would turn into a huge unsigned one.
    split(quint64(qMax<qint64>(0, elapsed)), &eh, &em, &es);
    split(duration, &dh, &dm, &ds);
    return QString::asprintf("%02d:%02d:%02d/%02d:%02d:%02d", eh, em, es, dh, dm, ds);
}

int sliderValue(qint64 elapsed, quint64 duration)
{
    if (duration == 0)
        return 0;
    const double fraction = double(qMax<qint64>(0, elapsed)) / double(duration);
    // Cut, not rounded: 59.9 s of 60 s gives 99, so 100 appears only once the elapsed time reaches
    // the duration.
    return int(std::trunc(qMin(fraction, 1.0) * kSliderMaximum));
}

quint64 seekPosition(int value, quint64 duration, quint64 start)
{
    return quint64(std::trunc(double(value) / kSliderMaximum * double(duration))) + start;
}

int fileFamily(const QString &path)
{
    for (const char *marker : {".rm.rf.mp4", ".rm.avi.mp4", ".rm.264.mp4"}) {
        if (path.contains(QLatin1String(marker), Qt::CaseSensitive))
            return 1;
    }
    return 0;
}

Area composeZoom(const Area &area, const Area &band, bool moved, int surfaceWidth, int surfaceHeight, bool *whole)
{
    Area zoom = band;
    Area bandNow = band;
    // With a shown part 200 x 100 at (0, 0) on a 400 x 200 surface, both scales are 0.5, and a
    // band from (100, 50) to (299, 149) becomes (50, 25) to (149, 74).
    if (area.isValid() && moved && surfaceWidth > 0 && surfaceHeight > 0) {
        // The dragged rectangle lies on the part shown now: map it into that part.
        const float sx = float(area.width()) / float(surfaceWidth);
        const float sy = float(area.height()) / float(surfaceHeight);
        Area next;
        next.left = area.left + int(sx * float(band.left));
        next.top = area.top + int(sy * float(band.top));
        const int width = int(float(band.width()) * sx);
        const int height = int(float(band.height()) * sy);
        next.right = next.left + width - 1;
        next.bottom = next.top + height - 1;
        zoom = (width < kMinZoomSize || height < kMinZoomSize) ? area : next;
        // A valid area is at least one pixel wide, so whole stays false after mapping; without
        // mapping, an empty band sets it.
        bandNow = area;
    }
    *whole = bandNow.width() == 0 && bandNow.height() == 0;
    return zoom;
}

} // namespace LocalFilePlayback
