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
    return pictureHasContent(image, 2);
}
