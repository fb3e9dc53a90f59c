/*
 * Paints the newest picture of a bound playback stretched over the whole surface, or black or the
 * idle logo when there is none, with the zoom band on top. The owner calls bind(), feeds
 * showPicture() and ends with unbind(); these store the state that paintEvent() draws from.
 */
#include "widget_video.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "device/sdk/qzkadapter.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr int kLogoFlags[] = {20, 24, 55};

} // namespace

bool Widget_Video::idleLogoEdition()
{
    const AppConfig *c = AppConfig::instance();
    if (!c)
        return false;
    for (int flag : kLogoFlags)
        if (c->flag(flag))
            return true;
    return false;
}

Widget_Video::Widget_Video(QWidget *parent) : QWidget(parent), m_showIdleLogo(idleLogoEdition())
{
    // Qt no longer clears the background, so paintEvent() must cover every pixel; that is why the
    // logo gets a black fill beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Widget_Video::bind(QZKFactory *session, int playHandle)
{
    m_session = session;
    m_playHandle = playHandle;
    m_playing = true;
    update();
}

void Widget_Video::unbind()
{
    m_playing = false;
    m_playHandle = 0;
    m_session = nullptr;
    m_picture = QImage();
    m_band = QRect();
    update();
}

void Widget_Video::showPicture(const QImage &picture)
{
    if (!m_playing)
        return;
    m_picture = picture;
    // A hidden surface still keeps the picture and paints it when it is next shown.
    if (isVisible())
        update();
}

void Widget_Video::setBand(const QRect &band)
{
    m_band = band;
    update();
}

void Widget_Video::setBand(int left, int top, int right, int bottom)
{
    // Both corners are inclusive: 10, 10, 10, 10 makes a band of one pixel. Reversed corners clear
    // the band.
    setBand((left <= right && top <= bottom) ? QRect(QPoint(left, top), QPoint(right, bottom)) : QRect());
}

void Widget_Video::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (m_playing && m_playHandle && m_picture.isNull())
        QZKAdapterNSynchroRePaint(m_session, m_playHandle); // the player hands its last picture again
    if (m_playing && !m_picture.isNull()) {
        painter.drawImage(rect(), m_picture);
    } else if (m_showIdleLogo && !m_playing) {
        painter.fillRect(rect(), Qt::black);
        painter.drawPixmap(rect(), QPixmap(Model_ServiceLocator::iconPath(QStringLiteral("logo"))));
    } else {
        painter.fillRect(rect(), Qt::black);
    }
    if (!m_band.isNull()) {
        painter.setPen(QPen(QColor(255, 0, 0), 1, Qt::SolidLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_band.normalized());
    }
    event->accept();
}
