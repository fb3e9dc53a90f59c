/*
 * Draws the time line of local playback: a ruler above a scrolled stack of record strips, all
 * measured in seconds from the start of the listed day. The ruler label owns the visible window,
 * meaning its begin, seconds per step and pixels per step, and signals each change so that the
 * strips compute with the same scale. Pointer positions travel back from a strip through the
 * stack, which names the strip's slot, to the ruler or out of the time control as a seek. Played
 * times enter at the time control, which remembers one per window for the ruler to show.
 */
#include "widget_localplayback_timectrl.h"
#include "localplaybackhelpers.h"

#include "common/appconfig.h"
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "localplaybacklog.h"
#include "localrecord/zktreemodel.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kSecondsPerDay = 24 * 3600;
constexpr int kTealSkinFlag = 48;
constexpr int kTextEarlier = 1378;
constexpr int kTextLater = 1379;
constexpr int kTextZoomOut = 1380;
constexpr int kTextZoomIn = 1381;
constexpr int kTextWindow = 1143;
constexpr int kRulerHeight = 30;
constexpr int kNameWidth = 80;
// The selector names the bar's object name, since a QLabel is a QFrame too and the labels inside
// the bar would otherwise get the border as well.
const QString kBarBorder = QStringLiteral("QFrame#progressBar {border: 1px solid rgb(0,0,0);}");
const QString kBarSelectedBorder = QStringLiteral("QFrame#progressBar {border: 1px solid rgba(255,255, 0, 150);}");

// Drops the milliseconds; an invalid time counts as midnight.
int secondsOfDay(const QTime &t)
{
    return t.isValid() ? t.msecsSinceStartOfDay() / 1000 : 0;
}

} // namespace

// --- scale -----------------------------------------------------------------------------------

int LocalTimeScale::offsetToX(int step, int stepWidth, int margin, int d)
{
    // Guards the divisions below: without a usable scale everything lies at the margin.
    if (stepWidth < 1 || step < 1)
        return margin;
    // Whole steps and the rest are scaled apart. With step 3600, width 50 and margin 10, an offset
    // of 5400 gives 10 + 50 + 25 = 85. Division and remainder both keep the sign, so a negative
    // offset falls left of the margin by the same rule: -5400 gives -65.
    const double x = margin + double(d / step) * stepWidth + double(d % step) / step * stepWidth;
    return int(std::lround(x));
}

// Asked of the record tree on each call and not kept, so a newly chosen day takes effect at the
// next computation or repaint.
WallClock::LocalDay LocalTimeScale::listedDay()
{
    const ZKTreeModel *tree = ZKTreeModel::instance();
    return tree ? WallClock::LocalDay(tree->day()) : WallClock::LocalDay();
}

// Wrapping goes by the length the day itself reports, not by a fixed 24 hours; 86400 stands in
// when no valid day is listed.
int LocalTimeScale::dayLength(const WallClock::LocalDay &day)
{
    return day.isValid() ? day.length() : kSecondsPerDay;
}

QString LocalTimeScale::wallText(const WallClock::LocalDay &day, qint64 position, const QString &format)
{
    if (day.isValid())
        return day.wallTimeAt(position).toString(format);
    // Without a day the position is read as plain seconds after midnight: 5400 gives 01:30.
    // addSecs wraps at 24 hours.
    return QTime(0, 0).addSecs(int(position)).toString(format);
}

// Does not wrap: a position earlier than begin lands left of the margin. Use wrappedPositionX
// where the window may cross midnight.
int LocalTimeScale::positionToX(int begin, int step, int stepWidth, int margin, int position)
{
    return offsetToX(step, stepWidth, margin, position - begin);
}

// The inverse of offsetToX, brought back into the day. With begin 82800, step 3600, width 50,
// margin 10 and a day of 86400, x 110 is two steps on: 82800 + 7200 = 90000, which wraps to 3600.
// Without a usable scale the result is begin.
int LocalTimeScale::xToPosition(int begin, int step, int stepWidth, int margin, int x, int dayLength)
{
    int position = begin;
    if (stepWidth >= 1 && step >= 1) {
        const int a = x - margin;
        const double seconds = double(a / stepWidth) * step + double(a % stepWidth) / stepWidth * step;
        position += int(std::lround(seconds));
    }
    // The remainder of a negative number is negative, so the length is added and the remainder
    // taken again, giving 0 to dayLength - 1.
    return dayLength > 0 ? ((position % dayLength) + dayLength) % dayLength : position;
}

// Measures forward from begin, across midnight if need be: begin 82800 and position 3600 are 7200
// seconds apart in a day of 86400. One day is added at most, so both values must lie within the
// day. A position just before the window comes out far to the right, for the caller to clip or
// clamp.
int LocalTimeScale::wrappedPositionX(int begin, int step, int stepWidth, int margin, int position, int dayLength)
{
    int d = position - begin;
    if (d < 0)
        d += dayLength;
    return offsetToX(step, stepWidth, margin, d);
}

// --- ruler label -----------------------------------------------------------------------------

int LocalTimeRuler_label::stepOfLevel(int level)
{
    // Seconds per step. A higher level means shorter steps and so a shorter stretch of the day on
    // screen; a level outside the table is clamped to its ends.
    static const int steps[kLevelCount] = {7200, 3600, 1800, 900, 600, 300};
    return steps[qBound(0, level, kLevelCount - 1)];
}

int LocalTimeRuler_label::fittedStepOfPositions(int start, int end)
{
    // Counts the hours touched, both ends included, not the time elapsed: 09:50 to 12:10 touches
    // hours 9, 10, 11 and 12, so h is 4 and the step is 600.
    const int h = end / 3600 - start / 3600 + 1;
    if (h > 10)
        return 7200;
    if (h > 8)
        return 3600;
    if (h > 6)
        return 1800;
    if (h > 4)
        return 900;
    if (h > 2)
        return 600;
    return 300;
}

LocalTimeRuler_label::LocalTimeRuler_label(QWidget *parent)
    : QLabel(parent)
{
    // Without tracking, moves would arrive just while a button is held, and the hover time could
    // not follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::OpenHandCursor);
}

int LocalTimeRuler_label::dayLength() const
{
    return LocalTimeScale::dayLength(LocalTimeScale::listedDay());
}

// Brings any position into 0 to length - 1, negative ones included: -1800 becomes 84600 in a day
// of 86400.
int LocalTimeRuler_label::wrap(int position) const
{
    const int length = dayLength();
    return ((position % length) + length) % length;
}

int LocalTimeRuler_label::positionToX(int position) const
{
    return LocalTimeScale::positionToX(m_begin, m_step, m_stepWidth, m_margin, position);
}

int LocalTimeRuler_label::xToPosition(int x) const
{
    return LocalTimeScale::xToPosition(m_begin, m_step, m_stepWidth, m_margin, x, dayLength());
}

void LocalTimeRuler_label::windowChanged()
{
    // The signal carries the step first and the begin second, the order zoomChangeRes expects.
    // Both are plain int, so a swap would compile.
    emit ZoomChangeSignal(m_step, m_begin);
    update();
}

void LocalTimeRuler_label::setWindow(int begin, int step)
{
    // A step that is not in the level table is still drawn, but leaves the zoom level as it was.
    m_step = step;
    // The zoom buttons step from the span shown.
    for (int level = 0; level < kLevelCount; ++level)
        if (stepOfLevel(level) == step)
            m_zoomLevel = level;
    m_begin = wrap(begin);
    // The centre is kept beside the begin because zooming holds it fixed.
    m_centre = wrap(m_begin + 6 * m_step);
    windowChanged();
}

// Moves the window one step towards earlier times; the left button is connected here and the right
// one to back(). Both wrap through midnight, whereas a drag towards earlier times stops there.
void LocalTimeRuler_label::forward()
{
    m_begin = wrap(m_begin - m_step);
    m_centre = wrap(m_centre - m_step);
    windowChanged();
}

void LocalTimeRuler_label::back()
{
    m_begin = wrap(m_begin + m_step);
    m_centre = wrap(m_centre + m_step);
    windowChanged();
}

// Goes up one level, to shorter steps, and zoomin goes down one, to longer ones. At either end of
// the table nothing changes and no signal is sent.
void LocalTimeRuler_label::zoomout()
{
    if (m_zoomLevel >= kLevelCount - 1)
        return;
    ++m_zoomLevel;
    ZoomChange();
}

void LocalTimeRuler_label::zoomin()
{
    if (m_zoomLevel <= 0)
        return;
    --m_zoomLevel;
    ZoomChange();
}

// The begin is derived from the centre, which stays untouched, so zooming there and back restores
// the window. With centre 43200, going from step 3600 to 1800 moves the begin from 21600 to 32400.
// Near midnight it falls into the evening: centre 3600 with step 3600 gives -18000, wrapped to
// 68400.
void LocalTimeRuler_label::ZoomChange()
{
    m_step = stepOfLevel(m_zoomLevel);
    m_begin = wrap(m_centre - 6 * m_step);
    windowChanged();
}

void LocalTimeRuler_label::setPlayPosition(int position)
{
    // Every negative value is folded into -1, the mark for no playing time, so the comparison
    // below also catches a repeated clear and spares the repaint.
    if (position < 0)
        position = -1;
    if (position == m_play)
        return;
    m_play = position;
    update();
}

// While nothing plays, the marker names the middle of the window instead.
QString LocalTimeRuler_label::markerText() const
{
    return LocalTimeScale::wallText(LocalTimeScale::listedDay(), m_play >= 0 ? m_play : m_centre,
                                    QStringLiteral("hh:mm:ss"));
}

QRect LocalTimeRuler_label::markerRect() const
{
    if (m_play < 0)
        return QRect(QPoint(m_rulerWidth / 2 - 43, 0), QPoint(m_rulerWidth / 2 + 76, 11));
    // Centred over the playing position, kept inside the label when it nears an end.
    constexpr int kHalf = 30;
    // A playing time outside the window yields an x beyond the label, and the clamp then pins the
    // text to the right end.
    const int at = LocalTimeScale::wrappedPositionX(m_begin, m_step, m_stepWidth, m_margin, m_play, dayLength());
    // std::clamp needs its lower bound not above the upper one, which a label narrower than 61
    // pixels would break; the inner max prevents that. At width 640 a position at x 5 is moved to
    // 30, so the text box covers 0 to 59.
    const int x = std::clamp(at, kHalf, std::max(kHalf, width() - kHalf - 1));
    return QRect(QPoint(x - kHalf, 0), QPoint(x + kHalf - 1, 11));
}

void LocalTimeRuler_label::mouseMoveRes(int position)
{
    m_hover = position < 0 ? -1 : position;
    update();
}

// The tree computes its time span before the ends are read; keep that order. The step depends on
// how many hours the records touch, and setWindow passes the result on to the strips.
void LocalTimeRuler_label::fitRulerToRecords()
{
    ZKTreeModel *tree = ZKTreeModel::instance();
    if (!tree)
        return;
    tree->computeTimeSpan();
    setWindow(tree->minStartPosition(), fittedStepOfPositions(tree->minStartPosition(), tree->maxEndPosition()));
}

QList<int> LocalTimeRuler_label::tickPositions() const
{
    QList<int> ticks;
    if (m_stepWidth < 1)
        return ticks;
    const int s = m_begin;
    // Seconds from the window's begin to the first full multiple of the step. Begin 5400 with step
    // 3600 gives 1800, so the first tick stands half a step in; a begin already on a multiple
    // gives 0 through the outer remainder.
    const int off = (m_step - s % m_step) % m_step;
    const int x0 = m_margin + int(double(off) / m_step * m_stepWidth);
    const int last = (s % m_step == 0) ? 13 : 12;
    for (int i = 0; i <= last; ++i)
        ticks << x0 + i * m_stepWidth;
    return ticks;
}

// Uses the same offset as tickPositions, so label i belongs to tick i; a change to one needs the
// same change in the other. Begin 5400 with step 3600 makes position 7200 the first label, and
// positions past the end of the day wrap to its start.
QStringList LocalTimeRuler_label::tickLabels() const
{
    QStringList labels;
    const WallClock::LocalDay day = LocalTimeScale::listedDay();
    const int off = (m_step - m_begin % m_step) % m_step;
    const int count = int(tickPositions().size());
    for (int i = 0; i < count; ++i)
        labels << LocalTimeScale::wallText(day, wrap(m_begin + off + i * m_step), QStringLiteral("hh:mm"));
    return labels;
}

void LocalTimeRuler_label::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // Whole pixels per step keep the ticks evenly spaced; what the division leaves over stays
    // unused at the right.
    m_stepWidth = qMax(0, (width() - 2 * m_margin) / kSteps); // narrower than the margins: no scale
    m_rulerWidth = kSteps * m_stepWidth;
    // The strips take their scale from this signal, zero included, at which they stop drawing.
    emit RulerWidthChange(m_stepWidth);
}

void LocalTimeRuler_label::paintEvent(QPaintEvent *)
{
    if (m_stepWidth < 1)
        return; // no scale to draw on
    QPainter p(this);
    const int bottom = height() - 1;
    p.setPen(QPen(QColor(0, 174, 151), 1));
    QFont small = font();
    small.setPixelSize(10);
    p.setFont(small);
    const QList<int> ticks = tickPositions();
    const QStringList labels = tickLabels();
    for (int i = 0; i < ticks.size() && i < labels.size(); ++i) {
        const int x = ticks.at(i);
        p.drawLine(x, bottom, x, bottom - 6);
        const QRect box(QPoint(x - 18, bottom - 18), QPoint(x + 17, bottom - 9));
        p.drawText(box, Qt::AlignCenter, labels.at(i));
    }
    p.setPen(QPen(m_markerColour, 1));
    QFont big = font();
    big.setPixelSize(12);
    p.setFont(big);
    p.drawText(markerRect(), Qt::AlignCenter, markerText());
    if (m_hover >= 0) {
        p.setFont(small);
        // The hover time is placed with the wrapping conversion, so it stays under the pointer in
        // a window that crosses midnight.
        const int x = LocalTimeScale::wrappedPositionX(m_begin, m_step, m_stepWidth, m_margin, m_hover, dayLength());
        p.drawText(QRect(QPoint(x - 30, bottom - 18), QPoint(x + 29, bottom - 9)), Qt::AlignCenter,
                   LocalTimeScale::wallText(LocalTimeScale::listedDay(), m_hover, QStringLiteral("hh:mm:ss")));
    }
}

void LocalTimeRuler_label::mousePressEvent(QMouseEvent *event)
{
    // A drag moves the window under a still pointer: a hover time would be left behind, a
    // second red time over the hour labels.
    m_hover = -1;
    m_pressed = true;
    // The first move is measured from here; a stale value would make the window jump.
    m_lastX = event->position().toPoint().x();
    QLabel::mousePressEvent(event);
}

void LocalTimeRuler_label::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
}

void LocalTimeRuler_label::mouseMoveEvent(QMouseEvent *event)
{
    const int x = event->position().toPoint().x();
    // Guards the division by m_stepWidth; the pointer is still followed, so the next usable move
    // starts from the right place.
    if (m_stepWidth < 1) {
        m_lastX = x;
        return;
    }
    const int dx = x - m_lastX;
    if (m_pressed) {
        // The pixels moved since the last event, as seconds without sign; the direction is handled
        // below. At step 3600 and width 50, ten pixels to the left move the begin 720 seconds
        // later.
        const int n = std::abs(int(std::lround(double(dx) * m_step / m_stepWidth)));
        if (dx < 0)
            m_begin = wrap(m_begin + n);
        else if (m_begin - n < 0)
            m_begin = 0; // the window stops at midnight going back
        else
            m_begin -= n;
        // Recomputed from the begin, which may have been stopped at midnight, so that a later zoom
        // holds the middle now shown.
        m_centre = wrap(m_begin + 6 * m_step);
        qCDebug(lcLocalPlayback) << "ruler window begins at" << m_begin;
        // Sent on each move of a drag, so the strips slide along with the ruler.
        emit ZoomChangeSignal(m_step, m_begin);
    }
    m_lastX = x;
    // No hover time during a drag, for the reason given in mousePressEvent.
    if (!m_pressed && x >= m_margin && x <= m_margin + m_rulerWidth)
        m_hover = xToPosition(x);
    update();
}

void LocalTimeRuler_label::leaveEvent(QEvent *event)
{
    m_hover = -1;
    update();
    QLabel::leaveEvent(event);
}

// --- ruler row -------------------------------------------------------------------------------

widget_Localplayback_TimeRuler::widget_Localplayback_TimeRuler(QWidget *parent)
    : QWidget(parent)
{
    auto makeButton = [this](const char *icon, int tip) {
        auto *b = new QToolButton(this);
        b->setIcon(QIcon(Model_ServiceLocator::iconPath(QString::fromLatin1(icon))));
        b->setIconSize(QSize(16, 16));
        b->setToolTip(uiText(tip));
        b->setAutoRaise(true);
        return b;
    };
    m_pLeft = makeButton("playback-ruler-left", kTextEarlier);
    m_pLeft->setObjectName(QStringLiteral("rulerLeft"));
    m_pRight = makeButton("playback-ruler-right", kTextLater);
    m_pRight->setObjectName(QStringLiteral("rulerRight"));
    m_pZoomOut = makeButton("playback-ruler-zoomout", kTextZoomOut);
    m_pZoomOut->setObjectName(QStringLiteral("rulerZoomOut"));
    m_pZoomIn = makeButton("playback-ruler-zoomin", kTextZoomIn);
    m_pZoomIn->setObjectName(QStringLiteral("rulerZoomIn"));
    m_pLabel = new LocalTimeRuler_label(this);
    // The strips are not connected here: the ruler label tells them of each new window through its
    // own signal.
    connect(m_pLeft, &QToolButton::clicked, m_pLabel, &LocalTimeRuler_label::forward);
    connect(m_pRight, &QToolButton::clicked, m_pLabel, &LocalTimeRuler_label::back);
    connect(m_pZoomOut, &QToolButton::clicked, m_pLabel, &LocalTimeRuler_label::zoomout);
    connect(m_pZoomIn, &QToolButton::clicked, m_pLabel, &LocalTimeRuler_label::zoomin);
    m_pLayout = new QHBoxLayout(this);
    m_pLayout->setContentsMargins(45, 0, 10, 0);
    m_pLayout->setSpacing(0);
    m_pLayout->addWidget(m_pLeft, 0, Qt::AlignRight);
    m_pLayout->addWidget(m_pLabel, 1);
    m_pLayout->addWidget(m_pRight);
    m_pLayout->addSpacing(6);
    m_pLayout->addWidget(m_pZoomOut);
    m_pLayout->addSpacing(6);
    m_pLayout->addWidget(m_pZoomIn);
    // The buttons sit at the ruler's right end, low on the page: where notices stand in the
    // corner of the screen. A notice standing there (one shown at start, before the page) steps
    // aside once they are in view, and a later one is placed clear of them.
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        for (QToolButton *button : {m_pLeft, m_pRight, m_pZoomOut, m_pZoomIn})
            helper->keepClear(button);
}

void widget_Localplayback_TimeRuler::fitRulerToRecords()
{
    m_pLabel->fitRulerToRecords();
}

void widget_Localplayback_TimeRuler::paintEvent(QPaintEvent *)
{
    // In this edition the row paints no background of its own.
    if (editionFlag(kTealSkinFlag))
        return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0));
}

// --- record strip ----------------------------------------------------------------------------

LocalRecTimeLabel::LocalRecTimeLabel(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("ProgressBarLable"));
    // The pointer's time is shown on the ruler without a button held, which needs tracking.
    setMouseTracking(true);
}

int LocalRecTimeLabel::xToPosition(int x) const
{
    return LocalTimeScale::xToPosition(m_begin, m_step, m_stepWidth, m_margin, x,
                                       LocalTimeScale::dayLength(LocalTimeScale::listedDay()));
}

// The list is fetched from the tree anew each time and only its index is kept, so no pointer to
// the tree's list outlives a call. Null means there is no tree or no list for this strip.
const QList<RecordFileItem *> *LocalRecTimeLabel::records() const
{
    const ZKTreeModel *tree = ZKTreeModel::instance();
    return (tree && m_fileList >= 0) ? tree->fileListFiles(m_fileList) : nullptr;
}

// Turns a window index into the index of the tree's file list. That is a snapshot: once the tree
// assigns its lists anew, this has to run again.
void LocalRecTimeLabel::reloadRecords(int windowIndex)
{
    const ZKTreeModel *tree = ZKTreeModel::instance();
    m_fileList = tree ? tree->windowFileListIndex(windowIndex) : -1;
    update();
}

void LocalRecTimeLabel::dropRecords()
{
    m_fileList = -1;
    m_playing = false;
}

int LocalRecTimeLabel::recordCount() const
{
    const QList<RecordFileItem *> *list = records();
    return list ? int(list->size()) : 0;
}

// Computes one rectangle per record that touches the window, clipped to the drawable area. The
// result depends on the tree's list, the listed day and the current scale, and is worked out
// afresh at every paint.
QList<QRect> LocalRecTimeLabel::recordRects() const
{
    QList<QRect> rects;
    const QList<RecordFileItem *> *list = records();
    if (!list || m_stepWidth < 1 || !m_drawable.isValid())
        return rects;
    const WallClock::LocalDay day = LocalTimeScale::listedDay();
    const int length = LocalTimeScale::dayLength(day);
    const int top = 0;
    const int bottom = height() - 1;
    for (const RecordFileItem *item : *list) {
        // Placed at its real instants: the two passes of an hour the clock repeated lie apart.
        qint64 start = 0;
        qint64 end = 0;
        if (day.isValid()) {
            start = day.positionOf(ZKTreeModel::startInstant(item));
            end = day.positionOf(ZKTreeModel::endInstant(item));
        } else {
            // The end is the start plus the duration rather than its own time of day, so a record
            // from 23:50 to 00:10 runs from 85800 to 87000 and does not end before it starts.
            start = secondsOfDay(item->start.time());
            end = start + item->start.secsTo(item->end);
        }
        // A record running past midnight is drawn to the end of its day.
        if (start > 63 && start < length && end >= length && end < length + 60)
            end = length - 1;
        // The window may start the evening before (a zoom around midnight): a record is placed
        // by its offset from the window's begin within one day, so it lies where the ruler
        // names its time, and one outside the window is not drawn at all.
        const int span = LocalTimeRuler_label::kSteps * m_step;
        // A record whose end precedes its start gets duration 0 and is still drawn, at the minimum
        // width set below. The upper bound keeps the value within one day.
        const int duration = int(std::clamp<qint64>(end - start, 0, length));
        int offset = int(start) - m_begin;
        if (offset < 0)
            offset += length;
        // Example in a day of 86400 with the window beginning at 79200 and spanning less than
        // 84600: a record from 77400 to 81000 first gets offset 84600, and 84600 + 3600 passes the
        // day's length, so the offset becomes -1800. Its first half is clipped at the left edge
        // and the rest is drawn.
        if (offset > span && offset + duration > length)
            offset -= length; // begun before the window, still running into it
        const int x1 = LocalTimeScale::offsetToX(m_step, m_stepWidth, m_margin, offset);
        const int x2 = LocalTimeScale::offsetToX(m_step, m_stepWidth, m_margin, offset + duration);
        if (x2 < x1 || x2 < m_drawable.left() || x1 > m_drawable.right())
            continue;
        // QRect corners are inclusive, so the right one is x2 - 1: a record ending at x 120 fills
        // up to 119 and one starting there begins at 120 without overlap.
        QRect r(QPoint(x1, top + 1), QPoint(x2 - 1, bottom - 1));
        r.setLeft(qMax(r.left(), m_drawable.left()));
        r.setRight(qMin(r.right(), m_drawable.right()));
        r.setTop(qMax(r.top(), m_drawable.top()));
        r.setBottom(qMin(r.bottom(), m_drawable.bottom()));
        // A record shorter than a pixel would vanish at a wide scale; it is kept two pixels wide.
        if (r.right() <= r.left())
            r.setRight(r.left() + 1);
        rects << r;
    }
    return rects;
}

void LocalRecTimeLabel::setTimeSpan(int step, int begin)
{
    m_step = step;
    m_begin = begin;
    // The marker is stored in pixels, so it must be recomputed whenever the window or the step
    // width changes. With no playing time, -1 is taken as position 0.
    m_playX = LocalTimeScale::wrappedPositionX(m_begin, m_step, m_stepWidth, m_margin, std::max(m_play, 0),
                                               LocalTimeScale::dayLength(LocalTimeScale::listedDay()));
    update();
}

void LocalRecTimeLabel::setStepWidth(int width)
{
    m_stepWidth = width;
    // This area both clips the drawing and decides which mouse positions count as being on the
    // time line.
    m_drawable = QRect(QPoint(m_margin, 0), QPoint(m_margin + LocalTimeRuler_label::kSteps * width, 24));
    m_playX = LocalTimeScale::wrappedPositionX(m_begin, m_step, m_stepWidth, m_margin, std::max(m_play, 0),
                                               LocalTimeScale::dayLength(LocalTimeScale::listedDay()));
    update();
}

// Puts both markers back at the left end until the first setPlayPosition arrives, so a new start
// does not show the place where the last one stopped.
void LocalRecTimeLabel::setPlayState(bool playing, bool sysPlay)
{
    m_playing = playing;
    m_synchronous = sysPlay;
    m_playX = m_margin;
    m_pointerX = m_margin;
    m_play = m_begin;
    update();
}

void LocalRecTimeLabel::setPlayPosition(int position)
{
    m_play = position < 0 ? -1 : position;
    m_playX = LocalTimeScale::wrappedPositionX(m_begin, m_step, m_stepWidth, m_margin, std::max(m_play, 0),
                                               LocalTimeScale::dayLength(LocalTimeScale::listedDay()));
    update();
}

// Takes a pixel, not a time: the strips share one margin and step width, so the same x means the
// same moment on each of them.
void LocalRecTimeLabel::showSyncPointer(int x, bool show)
{
    m_pointerX = x;
    m_pointerVisible = show;
    update();
}

void LocalRecTimeLabel::paintEvent(QPaintEvent *)
{
    if (m_stepWidth < 1)
        return;
    QPainter p(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor(0, 255, 0));
    fill.setColorAt(1, QColor(0, 0, 0));
    for (const QRect &r : recordRects())
        p.fillRect(r, fill);
    const int top = 0;
    const int bottom = height() - 1;
    // Draws a vertical line at x, or nothing when x lies outside the time line, which is how a
    // playing time beyond the window stays hidden. Synchronous strips omit the arrow head, so the
    // line runs on from strip to strip.
    auto marker = [&](int x, const QColor &colour, int from) {
        p.setPen(QPen(colour, 1));
        if (!m_drawable.contains(x, top))
            return;
        p.drawLine(x, from, x, bottom + 1);
        if (!m_synchronous) {
            p.drawLine(x - 3, top + 3, x, top);
            p.drawLine(x + 3, top + 3, x, top);
        }
    };
    if (m_playing) {
        marker(m_playX, editionFlag(kTealSkinFlag) ? QColor(0, 0, 0) : QColor(255, 255, 255), top - 1);
        // Drawn after the playing marker, so the red line lies on top where the two meet.
        if (m_pointerVisible)
            marker(m_pointerX, QColor(255, 0, 0), top);
    }
}

// Just reports the press, which the stack turns into a slot number; seeking begins with a double
// click.
void LocalRecTimeLabel::mousePressEvent(QMouseEvent *event)
{
    if (m_drawable.contains(event->position().toPoint()))
        emit progressBarPress();
    update();
    QLabel::mousePressEvent(event);
}

void LocalRecTimeLabel::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_stepWidth < 1)
        return;
    if (m_drawable.contains(pos))
        emit mouseMove(xToPosition(pos.x()));
    // Followed even outside the time line, since the marker drawing does its own clipping.
    m_pointerX = pos.x();
    // During a synchronous seek the pointer line is sent to all the strips shown, through the
    // stack.
    if (m_seeking && m_synchronous)
        emit showSynMouseSignal(pos.x(), m_pointerVisible);
    update();
}

void LocalRecTimeLabel::leaveEvent(QEvent *event)
{
    // The ruler forgets the time it showed for the pointer.
    emit mouseMove(-1);
    QLabel::leaveEvent(event);
}

// Seeks at once and opens a drag: the second press may be held and moved, and mouseReleaseEvent
// then seeks again to where it ends. The base handler is not called, since it would run
// mousePressEvent and report the press twice.
void LocalRecTimeLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_stepWidth >= 1 && m_drawable.contains(pos)) {
        m_seeking = true;
        m_pointerVisible = true;
        emit SendChangePos(xToPosition(pos.x()), m_windowIndex);
    }
    update();
}

void LocalRecTimeLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // The release of a plain click finds m_seeking false and seeks nowhere. Letting go outside the
    // time line ends the drag without a second seek, leaving the position of the double click in
    // force.
    if (m_seeking && m_drawable.contains(pos)) {
        qCDebug(lcLocalPlayback) << "seek to position" << xToPosition(pos.x());
        emit SendChangePos(xToPosition(pos.x()), m_windowIndex);
    }
    m_seeking = false;
    m_pointerVisible = false;
    // Takes the pointer line off the other strips as well.
    if (m_synchronous)
        emit showSynMouseSignal(pos.x(), false);
    update();
    QLabel::mouseReleaseEvent(event);
}

// --- one bar ---------------------------------------------------------------------------------

widget_Localplayback_ProgressBar::widget_Localplayback_ProgressBar(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("progressBar"));
    setMouseTracking(true);
    setFixedHeight(widget_Localplayback_AllBars::kBarHeight);
    m_pName = new QLabel(this);
    m_pName->setFixedWidth(kNameWidth);
    m_pTime = new LocalRecTimeLabel(this);
    m_pLayout = new QHBoxLayout(this);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(0);
    m_pLayout->addWidget(m_pName);
    m_pLayout->addWidget(m_pTime);
}

void widget_Localplayback_ProgressBar::setSelected(bool selected)
{
    setStyleSheet(selected ? kBarSelectedBorder : kBarBorder);
}

void widget_Localplayback_ProgressBar::setName(const QString &name)
{
    m_pName->setText(name);
}

QString widget_Localplayback_ProgressBar::name() const
{
    return m_pName->text();
}

// Binding a bar to a window also fetches that window's records, so no separate reload is needed
// after it.
void widget_Localplayback_ProgressBar::setWindowIndex(int index)
{
    m_windowIndex = index;
    m_pTime->setWindowIndex(index);
    m_pTime->reloadRecords(index);
}

void widget_Localplayback_ProgressBar::clearRecords()
{
    m_pTime->dropRecords();
}

int widget_Localplayback_ProgressBar::recordCount() const
{
    return m_pTime->recordCount();
}

void widget_Localplayback_ProgressBar::setPlayState(bool playing, bool sysPlay)
{
    m_pTime->setPlayState(playing, sysPlay);
}

void widget_Localplayback_ProgressBar::setPlayPosition(int position)
{
    m_pTime->setPlayPosition(position);
}

void widget_Localplayback_ProgressBar::setTimeSpan(int step, int begin)
{
    m_pTime->setTimeSpan(step, begin);
}

void widget_Localplayback_ProgressBar::setStepWidth(int width)
{
    m_pTime->setStepWidth(width);
}

void widget_Localplayback_ProgressBar::showSyncPointer(int x, bool show)
{
    m_pTime->showSyncPointer(x, show);
}

// --- the strip of bars -----------------------------------------------------------------------

widget_Localplayback_AllBars::widget_Localplayback_AllBars(QWidget *parent, int count)
    : QWidget(parent), m_count(qBound(0, count, kMaxBars))
{
    m_pLayout = new QVBoxLayout;
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(0);
    // All kMaxBars strips are made at once, whatever the count; m_count limits the height and the
    // loops that hand out scale and play state.
    for (int i = 0; i < kMaxBars; ++i) {
        auto *bar = new widget_Localplayback_ProgressBar(this);
        LocalRecTimeLabel *label = bar->timeLabel();
        connect(label, &LocalRecTimeLabel::mouseMove, this, &widget_Localplayback_AllBars::mouseMoveRes);
        connect(label, &LocalRecTimeLabel::SendChangePos, this, &widget_Localplayback_AllBars::SendChangePosRes);
        connect(label, &LocalRecTimeLabel::showSynMouseSignal, this, &widget_Localplayback_AllBars::ShowSynMousePointer);
        connect(label, &LocalRecTimeLabel::progressBarPress, this, &widget_Localplayback_AllBars::progressBarPressRes);
        bar->setWindowIndex(i);
        bar->setSelected(false);
        bar->setName(QStringLiteral("%1%2").arg(uiText(kTextWindow), QString::asprintf("%02d", i + 1)));
        m_pLayout->addWidget(bar);
        m_bars[size_t(i)] = bar;
        // Entry i holds the slot where the bar made as number i now stands; at first each stands
        // in its own.
        m_slotOrder[size_t(i)] = static_cast<unsigned char>(i);
    }
    setFixedHeight(m_count * kBarHeight);
    m_pLayout->addStretch();
    setLayout(m_pLayout);
}

widget_Localplayback_ProgressBar *widget_Localplayback_AllBars::bar(int slot) const
{
    return (slot >= 0 && slot < kMaxBars) ? m_bars[size_t(slot)] : nullptr;
}

void widget_Localplayback_AllBars::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Places the strips shown by hand at fixed heights, with strip i at i * kBarHeight.
    for (int i = 0; i < m_count; ++i)
        m_bars[size_t(i)]->setGeometry(0, kBarHeight * i, width(), kBarHeight);
}

void widget_Localplayback_AllBars::zoomChangeRes(int timeWidth, int beginPosition)
{
    for (int i = 0; i < m_count; ++i)
        m_bars[size_t(i)]->setTimeSpan(timeWidth, beginPosition);
}

void widget_Localplayback_AllBars::rulerWidthChange(int width)
{
    for (int i = 0; i < m_count; ++i)
        m_bars[size_t(i)]->setStepWidth(width);
}

void widget_Localplayback_AllBars::mouseMoveRes(int position)
{
    emit mouseMoveSignal(position);
}

// Finds the slot by the address of the bar that owns the signalling label, because swapBars moves
// bars and a number noted at construction would go stale. sender() is set just while a directly
// connected slot runs, so call this from such slots alone; otherwise the result is -1.
int widget_Localplayback_AllBars::slotOfSender() const
{
    const QObject *label = sender();
    const QObject *barObject = label ? label->parent() : nullptr;
    for (int i = 0; i < kMaxBars; ++i)
        if (m_bars[size_t(i)] == barObject)
            return i;
    return -1;
}

// The window index the strip sends is dropped in favour of the slot where it now stands.
void widget_Localplayback_AllBars::SendChangePosRes(int position, int)
{
    const int slot = slotOfSender();
    if (slot >= 0)
        emit SendChangePos(position, slot);
}

void widget_Localplayback_AllBars::progressBarPressRes()
{
    const int slot = slotOfSender();
    if (slot >= 0)
        emit MousePressSignal(slot);
}

void widget_Localplayback_AllBars::ShowSynMousePointer(int x, bool show)
{
    if (!m_synchronous)
        return;
    for (int i = 0; i < m_count; ++i)
        m_bars[size_t(i)]->showSyncPointer(x, show);
}

void widget_Localplayback_AllBars::clearBarRecords(int index)
{
    if (index >= 0 && index < m_count)
        m_bars[size_t(index)]->clearRecords();
}

void widget_Localplayback_AllBars::bindBar(int index, int window)
{
    if (index < 0 || index >= kMaxBars)
        return;
    // A negative window means the bar's own number.
    m_bars[size_t(index)]->setWindowIndex(window < 0 ? index : window);
}

void widget_Localplayback_AllBars::reloadBarRecords(int index)
{
    if (index < 0 || index >= kMaxBars)
        return;
    widget_Localplayback_ProgressBar *bar = m_bars[size_t(index)];
    // Reloads by the window the bar is bound to, which can differ from its slot after bindBar or
    // swapBars.
    bar->timeLabel()->reloadRecords(bar->windowIndex());
}

// Exactly one bar is marked when the index is valid; an index outside the range, such as -1,
// clears the mark everywhere.
void widget_Localplayback_AllBars::selectBar(int index)
{
    for (int i = 0; i < kMaxBars; ++i)
        m_bars[size_t(i)]->setSelected(i == index);
}

// In synchronous playback there is one common time, so the index is ignored and each strip shown
// gets the position.
void widget_Localplayback_AllBars::setBarPlayTime(int index, int position)
{
    if (m_synchronous) {
        for (int i = 0; i < m_count; ++i)
            m_bars[size_t(i)]->setPlayPosition(position);
    } else if (index >= 0 && index < m_count) {
        m_bars[size_t(index)]->setPlayPosition(position);
    }
}

int widget_Localplayback_AllBars::barRecordCount(int index) const
{
    if (index < 0 || index >= m_count)
        return 0;
    return m_bars[size_t(index)]->recordCount();
}

void widget_Localplayback_AllBars::setBarPlaying(int index, bool playing, bool sysPlay)
{
    // Follows sysPlay alone, so it remains set after a synchronous stop until a call for a single
    // window clears it.
    m_synchronous = sysPlay;
    if (sysPlay) {
        for (int i = 0; i < m_count; ++i)
            m_bars[size_t(i)]->setPlayState(playing, true);
    } else if (index >= 0 && index < m_count) {
        m_bars[size_t(m_slotOrder[size_t(index)])]->setPlayState(playing, false);
    }
}

void widget_Localplayback_AllBars::swapBars(int a, int b)
{
    if (a < 0 || b < 0 || a >= kMaxBars || b >= kMaxBars || a == b)
        return;
    std::swap(m_bars[size_t(a)], m_bars[size_t(b)]);
    // Keeps m_slotOrder in step with the exchange by looking for the entries that hold a and b.
    // Swapping 1 and 3 and then 3 and 5 leaves entry 1 at 5, which is where the bar made as number
    // 1 then stands.
    int p = -1;
    int q = -1;
    for (int i = 0; i < kMaxBars; ++i) {
        if (m_slotOrder[size_t(i)] == a)
            p = i;
        if (m_slotOrder[size_t(i)] == b)
            q = i;
    }
    if (p >= 0 && q >= 0)
        std::swap(m_slotOrder[size_t(p)], m_slotOrder[size_t(q)]);
    // A widget refuses a second layout while it has one, so the old one goes first. The bars are
    // children of this widget, not of the layout, and survive.
    delete m_pLayout;
    m_pLayout = new QVBoxLayout;
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(0);
    for (int k = 0; k < kMaxBars; ++k) {
        m_bars[size_t(k)]->hide();
        m_pLayout->addWidget(m_bars[size_t(k)]);
        // Names go by slot and so stay in place while the bars move. The window binding travels
        // with the bar; bindBar is what changes it.
        m_bars[size_t(k)]->setName(QStringLiteral("window%1").arg(k + 1));
    }
    for (int k = 0; k < kMaxBars; ++k)
        m_bars[size_t(k)]->show();
    m_pLayout->addStretch();
    setLayout(m_pLayout);
    // Sets the final places right away instead of waiting for the next resize.
    for (int k = 0; k < m_count; ++k)
        m_bars[size_t(k)]->setGeometry(0, kBarHeight * k, width(), kBarHeight);
}

// --- time control ----------------------------------------------------------------------------

widget_Localplayback_timectrl::widget_Localplayback_timectrl(QWidget *parent)
    : QWidget(parent)
{
    m_pRuler = new widget_Localplayback_TimeRuler(this);
    m_pRuler->setFixedHeight(kRulerHeight);
    m_pBars = new widget_Localplayback_AllBars(this, m_nCount);
    m_pBars->setFixedHeight(m_nCount * widget_Localplayback_AllBars::kBarHeight);
    m_pScroll = new QScrollArea(this);
    m_pScroll->setWidget(m_pBars);
    // Lets the strips follow the width of the view, while their fixed height makes the view scroll
    // vertically.
    m_pScroll->setWidgetResizable(true);
    m_pScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pScroll->setFrameShape(QFrame::NoFrame);
    m_pLayout = new QVBoxLayout(this);
    m_pLayout->setSpacing(0);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->addWidget(m_pRuler, 1);
    m_pLayout->addWidget(m_pScroll);
    LocalTimeRuler_label *label = m_pRuler->label();
    // Scale goes from the ruler down to the strips, the pointer's time comes back up, and seeks
    // and presses leave through this widget's own signals.
    connect(label, &LocalTimeRuler_label::ZoomChangeSignal, m_pBars, &widget_Localplayback_AllBars::zoomChangeRes);
    connect(label, &LocalTimeRuler_label::RulerWidthChange, m_pBars, &widget_Localplayback_AllBars::rulerWidthChange);
    connect(m_pBars, &widget_Localplayback_AllBars::mouseMoveSignal, label, &LocalTimeRuler_label::mouseMoveRes);
    connect(m_pBars, &widget_Localplayback_AllBars::SendChangePos, this, &widget_Localplayback_timectrl::SendChangePosRes);
    connect(m_pBars, &widget_Localplayback_AllBars::MousePressSignal, this, &widget_Localplayback_timectrl::sendProgressbarPress);
}

void widget_Localplayback_timectrl::SendChangePosRes(int position, int index)
{
    emit SendChangePos(position, index);
}

void widget_Localplayback_timectrl::fitRulerToRecords() { m_pRuler->fitRulerToRecords(); }
void widget_Localplayback_timectrl::clearBarRecords(int index) { m_pBars->clearBarRecords(index); }
void widget_Localplayback_timectrl::bindBar(int index, int window) { m_pBars->bindBar(index, window); }
void widget_Localplayback_timectrl::swapBars(int a, int b) { m_pBars->swapBars(a, b); }
void widget_Localplayback_timectrl::selectBar(int index)
{
    m_pBars->selectBar(index);
    m_nRulerWindow = index;
    // Brings up the time last remembered for the chosen window, or -1 if it has none, in which
    // case the ruler names its centre. In synchronous playback the common time stays.
    if (!m_bSynchronous)
        m_pRuler->label()->setPlayPosition(m_playPositions.value(index, -1));
}
void widget_Localplayback_timectrl::reloadBarRecords(int index) { m_pBars->reloadBarRecords(index); }
void widget_Localplayback_timectrl::setBarPlayTime(int index, int position)
{
    m_pBars->setBarPlayTime(index, position);
    // Remembered even for a window the ruler is not showing, so that selectBar can display it at
    // once.
    m_playPositions.insert(index, position);
    if (m_bSynchronous || index == m_nRulerWindow)
        m_pRuler->label()->setPlayPosition(position);
}
int widget_Localplayback_timectrl::barRecordCount(int index) const { return m_pBars->barRecordCount(index); }
void widget_Localplayback_timectrl::setBarPlaying(int index, bool playing, bool sysPlay)
{
    m_pBars->setBarPlaying(index, playing, sysPlay);
    // True just while synchronous playback runs; a stop makes the ruler follow the selected window
    // again.
    m_bSynchronous = sysPlay && playing;
    // A synchronous start or stop concerns every window, so all remembered times go, not merely
    // the one at index.
    if (sysPlay)
        m_playPositions.clear();
    else
        m_playPositions.remove(index); // a start begins without a time; a stop has none
    if (sysPlay || index == m_nRulerWindow)
        m_pRuler->label()->setPlayPosition(-1);
}
