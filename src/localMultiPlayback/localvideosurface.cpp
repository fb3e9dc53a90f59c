/*
 * Keeps the last picture and the rubber band it was given and repaints from them, so the setters
 * only store a value and schedule a paint.
 */
#include "localvideosurface.h"

#include <QPainter>

LocalVideoSurface::LocalVideoSurface(QWidget *parent)
    : QWidget(parent)
{
    // Qt then skips erasing the background, so paintEvent must cover the whole widget itself; the
    // black fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LocalVideoSurface::showPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void LocalVideoSurface::unbind()
{
    m_picture = QImage();
    m_band = QRect();
    update();
}

void LocalVideoSurface::setBand(int left, int top, int right, int bottom)
{
    // Both corners belong to the rectangle. Reversed edges become a null QRect, which paintEvent
    // leaves out.
    m_band = (left <= right && top <= bottom) ? QRect(QPoint(left, top), QPoint(right, bottom)) : QRect();
    update();
}

void LocalVideoSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_picture.isNull())
        painter.drawImage(rect(), m_picture);
    if (m_band.isValid()) {
        painter.setPen(QPen(QColor(255, 0, 0), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_band);
    }
}
