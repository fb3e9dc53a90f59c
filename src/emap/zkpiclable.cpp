/*
 * Shows the image file of a map record and turns a left double click into a request to open that
 * map. The opened flag lives in the shared ZKEmap record, so it holds for every label built on the
 * same record.
 */
#include "zkpiclable.h"

#include "zkemap.h"

#include "common/uitexttable.h"
#include "device/session/zksubsystemhooks.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPixmap>

namespace {
constexpr int kUnreadableImageText = 473;
constexpr int kMissingImageText = 474;
constexpr int kMapAlreadyOpenText = 530;
} // namespace

ZKPicLable::ZKPicLable(ZKEmap *map, QWidget *parent)
    : QLabel(parent), m_emap(map)
{
    setObjectName(QStringLiteral("ZKPicLable"));
}

bool ZKPicLable::showPicture(int width, int height)
{
    if (height == 0)
        height = width;
    const QString path = m_emap ? m_emap->Path : QString();
    // Each failure returns before setPixmap, so the label still has its earlier picture.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        subsystemHooks()->toast(uiText(kMissingImageText));
        return false;
    }
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        subsystemHooks()->toast(uiText(kUnreadableImageText));
        return false;
    }
    setPixmap(QPixmap::fromImage(image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    return true;
}

void ZKPicLable::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QLabel::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    if (!m_emap)
        return;
    if (m_emap->opened) {
        subsystemHooks()->toast(uiText(kMapAlreadyOpenText));
        return;
    }
    // Set before the signal, so a further double click handled while the receiver is still opening
    // the map is turned away above.
    m_emap->opened = true;
    emit editPiclableRequest(this, false);
}
