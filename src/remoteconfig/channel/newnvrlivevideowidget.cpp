#include "newnvrlivevideowidget.h"

#include "remoteconfig/changetracking.h"

#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "localrecord/filesearch.h"
#include "protocol/imageparams.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kDefaultNameText = 1489;
const char kLabelStyle[] = "background-color:rgb(100, 100, 100);border:1px solid red;color:white";
constexpr int kLabelFontPixels = 10;
} // namespace

NewNVRLiveVideoWidget::NewNVRLiveVideoWidget(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    m_area = new QWidget(this);
    // Sized before the player's surface is laid into it.
    m_area->setFixedSize(kWidth, kHeight);
    m_area->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_area);

    m_name = new QLabel(uiText(kDefaultNameText), this);
    m_name->setFixedHeight(kLabelHeight);
    m_name->setStyleSheet(QString::fromLatin1(kLabelStyle));
    m_name->adjustSize();
    m_time = new QLabel(this);
    m_time->setFixedSize(kTimeLabelWidth, kLabelHeight);
    m_time->setStyleSheet(QString::fromLatin1(kLabelStyle));
    QFont small = m_time->font();
    small.setPixelSize(kLabelFontPixels);
    m_time->setFont(small);
    m_name->setFont(small);
    fitTimeLabel();
    RefreshTime();
    m_name->installEventFilter(this);
    m_time->installEventFilter(this);
    m_name->move(0, 0);
    m_time->move(0, 0);

    m_timer = new QTimer(this);
    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, &NewNVRLiveVideoWidget::RefreshTime);
    m_timer->start();
}

void NewNVRLiveVideoWidget::setNameText(const QString &text)
{
    m_name->setText(text.isEmpty() ? uiText(kDefaultNameText) : text);
    m_name->adjustSize();
}

QPoint NewNVRLiveVideoWidget::clampToArea(QPoint point, int w, int h) const
{
    int x = qMax(point.x(), 0);
    int y = qMax(point.y(), 0);
    x = qMin(x, width() - w);
    y = qMin(y, height() - h);
    return {x, y};
}

bool NewNVRLiveVideoWidget::setNamePos(QPoint point)
{
    const QPoint kept = clampToArea(point, m_name->width(), m_name->height());
    m_name->move(kept);
    m_namePos = kept;
    m_nameDragged = false;
    return kept != point;
}

bool NewNVRLiveVideoWidget::setTimePos(QPoint point)
{
    const QPoint kept = clampToArea(point, m_time->width(), m_time->height());
    m_time->move(kept);
    m_timePos = kept;
    m_timeDragged = false;
    return kept != point;
}

void NewNVRLiveVideoWidget::setDateFormat(int index)
{
    m_dateIndex = index;
    fitTimeLabel();
    RefreshTime();
}

void NewNVRLiveVideoWidget::setTimeFormat(int timeIndex, int dateIndex)
{
    m_timeIndex = timeIndex;
    m_dateIndex = dateIndex;
    fitTimeLabel();
    RefreshTime();
}

void NewNVRLiveVideoWidget::fitTimeLabel()
{
    const QString pattern = timePattern(m_timeIndex, m_dateIndex);
    if (pattern.isEmpty())
        return;
    // Wide enough for any time in the form: a morning and an evening one (AM and PM differ in
    // width), every digit the font's widest.
    const QFontMetrics metrics(m_time->font());
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit)
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    const QString shown = m_time->text();
    int width = kTimeLabelWidth;
    for (const QTime &time : {QTime(8, 0), QTime(20, 0)}) {
        QString sample = QLocale::c().toString(QDateTime(QDate(2000, 1, 1), time), pattern);
        for (QChar &c : sample)
            if (c.isDigit())
                c = widest;
        m_time->setText(sample);
        width = qMax(width, m_time->sizeHint().width());
    }
    m_time->setText(shown);
    if (width == m_time->width())
        return;
    m_time->setFixedWidth(width);
    // Grown at the picture's right edge, it moves in as the device keeps its labels on screen;
    // the point it was given stays for the device unless the operator drags it.
    const QPoint kept = clampToArea(m_time->pos(), m_time->width(), m_time->height());
    m_time->move(kept);
    if (!m_dragging)
        m_timePos = kept;
}

void NewNVRLiveVideoWidget::setPlayContext(QZKFactory *handle, PlayContext *context)
{
    m_handle = handle;
    m_context = context;
}

QString NewNVRLiveVideoWidget::timePattern(int timeIndex, int dateIndex)
{
    namespace LiveParam = orvadex::rec::NvrLiveParam;
    if (timeIndex < 0 || timeIndex >= LiveParam::kTimeFormCount || dateIndex < 0 || dateIndex >= LiveParam::kDateFormCount)
        return QString();
    // As the device draws it: the date with the separator its form's name carries.
    return QString::fromLatin1(LiveParam::kDatePatterns[dateIndex]) + QLatin1Char(' ')
           + QString::fromLatin1(LiveParam::kTimePatterns[timeIndex]);
}

void NewNVRLiveVideoWidget::RefreshTime()
{
    const QString pattern = timePattern(m_timeIndex, m_dateIndex);
    if (pattern.isEmpty())
        return;
    const qint64 played = m_handle && m_context ? QZKAdapterGetCurPlayedTime(m_handle, m_context->instance, 0, 0) : 0;
    // Until a picture plays, the clock stands in for the time the device stamps on it: the
    // label previews the time as the device will show it, never the start of 1970.
    const QDateTime at = played > 0 ? FileSearch::microsecondsToDateTime(quint64(played)) : QDateTime::currentDateTime();
    m_time->setText(QLocale::c().toString(at, pattern));
}

bool NewNVRLiveVideoWidget::eventFilter(QObject *watched, QEvent *event)
{
    auto *label = qobject_cast<QLabel *>(watched);
    if (label != m_name && label != m_time)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_press = static_cast<QMouseEvent *>(event)->position().toPoint();
        label->raise();
        m_dragging = true;
        break;
    case QEvent::MouseMove:
        if (m_dragging) {
            const QPoint at = label->pos() + (static_cast<QMouseEvent *>(event)->position().toPoint() - m_press);
            m_dragPos = clampToArea(at, label->width(), label->height());
            label->move(m_dragPos);
            if (m_handle && m_context)
                QZKAdapterNSynchroRePaint(m_handle, m_context->instance);
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            // Only a label that really moved takes new device coordinates on the next save.
            if (label == m_name) {
                m_nameDragged = m_nameDragged || label->pos() != m_namePos;
                m_namePos = label->pos();
            } else {
                m_timeDragged = m_timeDragged || label->pos() != m_timePos;
                m_timePos = label->pos();
            }
            m_dragging = false;
        }
        // Even a press without a move counts as an edit of the page.
        if (parentWidget())
            QCoreApplication::postEvent(parentWidget(), new QEvent(PAGE_MODIFIED_EVENT));
        break;
    default:
        break;
    }
    return false;
}
