#include "gallery.h"

#include "widgettestsupport.h"

#include <QDir>
#include <QImage>
#include <QTest>

QString galleryFolder()
{
    return QDir::cleanPath(QStringLiteral(ORVADEX_PROGRAM_DIR "/../gallery"));
}

void prepareGallery()
{
    initWidgetTestEnvironment(true);
    QDir().mkpath(galleryFolder());
}

QImage renderGalleryEntry(const GalleryEntry &entry)
{
    QWidget *widget = entry.make ? entry.make() : nullptr;
    if (!widget)
        return {};
    if (!widget->isWindow())
        widget->setWindowFlags(Qt::Window);
    widget->show();
    (void)QTest::qWaitForWindowExposed(widget);
    QTest::qWait(50);
    if (entry.afterShow) {
        entry.afterShow(widget);
        QTest::qWait(20);
    }
    const QImage image = widget->grab().toImage();
    image.save(galleryFolder() + QLatin1Char('/') + entry.name + QStringLiteral(".png"));
    widget->setAttribute(Qt::WA_DeleteOnClose, false);
    delete widget;
    return image;
}

bool galleryPictureHasContent(const QImage &image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}
