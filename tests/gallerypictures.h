#pragma once
// Pictures tests write for people to look at, and the check that something was drawn.
#include <QDir>
#include <QImage>
#include <QString>

#include "programdir.h"

// "gallery" in the build folder.
inline QString galleryFolder()
{
    return QDir::cleanPath((orvadexProgramDir() + QStringLiteral("/../gallery")));
}

// True when the picture is not one flat colour, sampled every `step` pixels each way.
inline bool pictureHasContent(const QImage &image, int step)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += step)
        for (int x = 0; x < image.width(); x += step)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}
