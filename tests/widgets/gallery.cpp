/*
 * Prepares the application for the widget gallery and turns shown widgets into PNG files.
 * prepareGallery() has to run before the first picture is saved, because it creates the folder
 * that saveGalleryPicture() writes to.
 */
#include "gallery.h"

#include "widgettestsupport.h"

#include "common/zkproxystyle.h"

#include <QDir>
#include <QImage>
#include <QTest>

void prepareGallery()
{
    QApplication::setStyle(new ZkProxyStyle); // the console's own style, as main() sets it
    initWidgetTestEnvironment(true);
    QDir().mkpath(galleryFolder());
}

QImage saveGalleryPicture(const GalleryEntry &entry, QWidget *shown)
{
    const QImage image = shown->grab().toImage();
    image.save(galleryFolder() + QLatin1Char('/') + entry.name + QStringLiteral(".png"));
    return image;
}

bool galleryPictureHasContent(const QImage &image)
{
    return pictureHasContent(image, 2);
}
