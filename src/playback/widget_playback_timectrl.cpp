/*
 * Draws a day ruler with one band of recording bars per playback window, and turns clicks on the
 * bands into seek requests. The page fills the rows with segments and play times; painting
 * converts seconds to pixels with xOfSeconds, and the mouse code goes back with timeAt. Both rest
 * on the view state: start time, minutes per unit, unit width and a pixel offset of at most one
 * unit. Zooming, the arrow buttons and dragging the head change that state, and resizeEvent
 * derives the unit width. In synchronous mode one common time and pointer replace those of the
 * single rows.
 */
#include "widget_playback_timectrl.h"

#include "common/appconfig.h"
#include "common/appidentity.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "liveview/livesupport.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSecondsPerDay = 24 * 3600;
constexpr int kMinutesPerDay = 24 * 60;
constexpr int kButtonSize = 20;
constexpr int kButtonTop = 5;
constexpr int kEditionPlainRuler = 48;
constexpr int kTextZoomOut = 1139;
constexpr int kTextZoomIn = 1140;
constexpr int kTextLeft = 1141;
constexpr int kTextRight = 1142;
constexpr int kTextNoRecordingThere = 8007;
constexpr int kTextRowLabel = 1143;

// Indexed by zoom level. With twelve units in view, level 0 shows all 24 hours and level 5 shows
// one hour.
constexpr int kUnitMinutesByLevel[] = {120, 60, 30, 15, 10, 5};

const QColor kHeadBackground(0, 0, 0);
const QColor kBodyBackground(31, 29, 30);
const QColor kLineColour(0, 0, 0);
const QColor kLabelColour(114, 114, 114);
const QColor kTickColour(114, 114, 114);
const QColor kHoverColour(255, 0, 0);
const QColor kCentreColour(177, 59, 38);

bool plainRuler()
{
    const AppConfig *c = AppConfig::instance();
    return c && c->flag(kEditionPlainRuler);
}

int secondsOf(const QTime &t)
{
    // An invalid time counts as midnight, and milliseconds are cut off.
    return t.isValid() ? t.msecsSinceStartOfDay() / 1000 : 0;
}

// Drawing order of overlapping bars: a later bar of lower rank does not cover an earlier one.
int priorityOf(int recordType)
{
    // Types not listed share rank 1, which is also the rank barsOfRow starts with.
    switch (recordType) {
    case 2: return 8;
    case 4: return 7;
    case 8: return 6;
    case 256: return 5;
    case 16: return 4;
    case 32: return 3;
    case 64: return 2;
    default: return 1;
    }
}

// End of a segment in seconds of its day; a recording that runs past midnight ends at 24:00.
int endSecondsOf(const RecordSegment &s)
{
    // A recording from 23:50 to 00:10 yields 86400; the bare end time would yield 600, which lies
    // before its start.
    if (s.entry.end.date() > s.entry.start.date())
        return kSecondsPerDay;
    return secondsOf(s.endTime());
}

// Whether one of the row's recordings covers the second of the day.
bool coversSecond(const QList<RecordSegment> &segments, int second)
{
    for (const RecordSegment &s : segments)
        if (secondsOf(s.startTime()) <= second && second < endSecondsOf(s))
            return true;
    return false;
}

QToolButton *rulerButton(QWidget *parent, const char *icon, int tip)
{
    auto *b = new QToolButton(parent);
    b->setIcon(QIcon(Model_ServiceLocator::iconPath(QString::fromLatin1(icon))));
    b->setIconSize(QSize(kButtonSize, kButtonSize));
    b->setToolTip(uiText(tip));
    b->setAutoRaise(true);
    return b;
}

} // namespace

Widget_Playback_TimeCtrl::Widget_Playback_TimeCtrl(QWidget *parent, int rowCount)
    : QWidget(parent), m_nRowCount(rowCount > 0 ? rowCount : maxPlaybackChannels())
{
    // Without tracking, Qt reports moves only while a button is held, and the hover time and
    // cursor shapes would not follow the pointer.
    setMouseTracking(true);
    m_pFont = std::make_unique<QFont>(QStringLiteral("Arial"), 10);
    m_pRows.resize(size_t(m_nRowCount));
    // Runs parallel to the rows, so validRow guards both; -1 means that no type has been set.
    m_pRecTypes.assign(size_t(m_nRowCount), -1);
    m_pBtnZoomOut = rulerButton(this, "playback-ruler-zoomout", kTextZoomOut);
    m_pBtnZoomIn = rulerButton(this, "playback-ruler-zoomin", kTextZoomIn);
    m_pBtnLeft = rulerButton(this, "playback-ruler-left", kTextLeft);
    m_pBtnRight = rulerButton(this, "playback-ruler-right", kTextRight);
    connect(m_pBtnZoomOut, &QToolButton::clicked, this, &Widget_Playback_TimeCtrl::btnZoomOut);
    connect(m_pBtnZoomIn, &QToolButton::clicked, this, &Widget_Playback_TimeCtrl::btnZoomIn);
    // Going by the code, btnNext moves the view towards earlier times and btnForward towards later
    // ones, as the left and right buttons suggest.
    connect(m_pBtnLeft, &QToolButton::clicked, this, &Widget_Playback_TimeCtrl::btnNext);
    connect(m_pBtnRight, &QToolButton::clicked, this, &Widget_Playback_TimeCtrl::btnForward);
    setWindowCount(0);
}

Widget_Playback_TimeCtrl::~Widget_Playback_TimeCtrl() = default;

// --- what the page and the cells call --------------------------------------------------------

void Widget_Playback_TimeCtrl::setWindowCount(int count)
{
    m_nWindowCount = count;
    setFixedHeight(fourRows() ? kFourRowHeight : kOneRowHeight);
    update();
}

void Widget_Playback_TimeCtrl::setCurrentWindow(int row)
{
    m_nCurWindow = row;
}

void Widget_Playback_TimeCtrl::addRecord(int row, const RecordSegment &segment)
{
    if (!validRow(row))
        return;
    m_pRows[size_t(row)].segments.append(segment);
    update(); // one repaint for a whole search, not one per entry
}

void Widget_Playback_TimeCtrl::clearRecords(int row)
{
    if (!validRow(row))
        return;
    m_pRows[size_t(row)].segments.clear();
    update();
}

int Widget_Playback_TimeCtrl::recordCount(int row) const
{
    return validRow(row) ? int(m_pRows[size_t(row)].segments.size()) : 0;
}

// Hands out the live list, so changes made through it are not followed by a repaint. For a row out
// of range the caller gets one shared spare list, emptied on each such call so that nothing
// written to it earlier shows up.
QList<RecordSegment> &Widget_Playback_TimeCtrl::segments(int row)
{
    static QList<RecordSegment> none;
    if (!validRow(row)) {
        none.clear();
        return none;
    }
    return m_pRows[size_t(row)].segments;
}

void Widget_Playback_TimeCtrl::setPlayTime(int row, int hour, int minute, int second, bool sync)
{
    // The check also applies to the common time, where the row is otherwise unused; callers pass
    // 0.
    if (!validRow(row))
        return;
    const QTime t(hour, minute, second);
    if (sync)
        m_tmSync = t;
    else
        m_pRows[size_t(row)].playTime = t;
    update();
}

void Widget_Playback_TimeCtrl::setPlaying(int row, bool on, bool sync)
{
    // Here the row is ignored in synchronous mode, unlike in setPlayTime.
    if (sync) {
        m_bSync = on;
    } else {
        if (!validRow(row))
            return;
        m_pRows[size_t(row)].playing = on;
    }
    update();
}

QTime Widget_Playback_TimeCtrl::playTime(int row) const
{
    return validRow(row) ? m_pRows[size_t(row)].playTime : QTime();
}

bool Widget_Playback_TimeCtrl::isPlaying(int row) const
{
    return validRow(row) && m_pRows[size_t(row)].playing;
}

int Widget_Playback_TimeCtrl::recordType(int row) const
{
    return validRow(row) ? m_pRecTypes[size_t(row)] : -1;
}

void Widget_Playback_TimeCtrl::setRectType(int index, int type)
{
    if (!validRow(index))
        return;
    m_pRecTypes[size_t(index)] = type;
    update();
}

// --- geometry --------------------------------------------------------------------------------

int Widget_Playback_TimeCtrl::viewStartSeconds() const
{
    if (m_nUnitWidth <= 0)
        return secondsOf(m_tmViewStart);
    // The start time belongs to the first tick, which sits m_nOffset pixels right of the edge, so
    // the edge is that much earlier. With 60-minute units of 60 pixels, an offset of 15 and a
    // start of 06:00, the edge is at 05:45.
    const double s = m_tmViewStart.isValid() ? m_tmViewStart.hour() * 3600.0 + m_tmViewStart.minute() * 60.0 : 0.0;
    return int(s - double(m_nOffset) / m_nUnitWidth * m_nUnitMinutes * 60.0 + 0.5);
}

// Gives pixels from the left edge of the scale, without the label column. The result may be
// negative or lie past the right end, so callers add kLabelWidth and clip.
int Widget_Playback_TimeCtrl::xOfSeconds(int seconds) const
{
    if (m_nUnitWidth <= 0)
        return 0;
    const int d = seconds - viewStartSeconds();
    const int s = m_nUnitMinutes * 60;
    // Whole units and the rest are converted apart, which puts unit borders exactly on multiples
    // of the unit width. From 06:00 to 07:30 with 60-minute units of 50 pixels this is 25 + 50 =
    // 75.
    return int(double(m_nUnitWidth) * (d % s) / s + (d / s) * m_nUnitWidth + 0.5);
}

// The reverse of xOfSeconds, except that x counts from the widget's edge. Positions off the scale
// give an invalid time, which callers take as no time at all.
QTime Widget_Playback_TimeCtrl::timeAt(int x) const
{
    if (m_nUnitWidth <= 0 || x < kLabelWidth || x > kLabelWidth - 1 + kUnitsShown * m_nUnitWidth)
        return QTime();
    // Multiplying before dividing keeps the fraction of a unit. With twelve units of 50 pixels and
    // 60 minutes each, 75 pixels give 75 * 60 * 720 / 600 = 5400 seconds.
    const int seconds = viewStartSeconds() + (x - kLabelWidth) * m_nUnitMinutes * 720 / (kUnitsShown * m_nUnitWidth);
    // The double modulo also brings negative seconds into the day: -60 becomes 23:59, and 86400
    // becomes 00:00.
    return QTime(0, 0).addSecs(((seconds % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay);
}

int Widget_Playback_TimeCtrl::scaleRight() const
{
    return width() - 1 - m_nRightMargin;
}

// Gives the band on screen counted from the top, not the data row; rowAtPosition makes that step.
int Widget_Playback_TimeCtrl::rowAt(const QPoint &point) const
{
    for (int r = 0; r < m_nRowCount; ++r) {
        const QRect band(QPoint(kLabelWidth, kHeadHeight + kRowHeight * r),
                         QPoint(scaleRight(), kHeadHeight + kRowHeight * r + kRowHeight - 1));
        if (band.contains(point))
            return r;
    }
    return -1;
}

bool Widget_Playback_TimeCtrl::inHead(const QPoint &p) const
{
    // The second argument excludes the border pixels, so the lines where head and rows meet belong
    // to neither area.
    return QRect(QPoint(kLabelWidth, 0), QPoint(scaleRight(), kHeadHeight - 1)).contains(p, true);
}

bool Widget_Playback_TimeCtrl::inRows(const QPoint &p) const
{
    return QRect(QPoint(kLabelWidth, kHeadHeight), QPoint(scaleRight(), kHeadHeight + kRowHeight * m_nRowCount - 1))
        .contains(p, true);
}

int Widget_Playback_TimeCtrl::rowAtPosition(int position) const
{
    if (fourRows())
        return validRow(position) ? position : -1;
    // With a single band on screen, that band shows the current window, whatever its number.
    return (position == 0 && validRow(m_nCurWindow)) ? m_nCurWindow : -1;
}

QTime Widget_Playback_TimeCtrl::centreTime() const
{
    return timeAt(kLabelWidth + (width() - kLabelWidth - m_nRightMargin) / 2);
}

QStringList Widget_Playback_TimeCtrl::tickLabels() const
{
    QStringList out;
    const int start = m_tmViewStart.isValid() ? m_tmViewStart.hour() * 60 + m_tmViewStart.minute() : 0;
    // Without an offset the tick at the right end is still on the scale; with one it would be
    // pushed past it.
    const int ticks = m_nOffset == 0 ? kUnitsShown + 1 : kUnitsShown;
    for (int j = 0; j < ticks; ++j) {
        const int minutes = start + j * m_nUnitMinutes;
        // The hour wraps, so the tick at 24:00 reads 00:00.
        out << QString::asprintf("%02d:%02d", (minutes / 60) % 24, minutes % 60);
    }
    return out;
}

// Turns a row's segments into pixel bars in list order. Time already covered by an earlier segment
// is cut away first, then the rest is clipped to the visible scale; x2 is the first pixel after
// the bar.
QList<Widget_Playback_TimeCtrl::Bar> Widget_Playback_TimeCtrl::barsOfRow(int row) const
{
    QList<Bar> bars;
    if (!validRow(row) || m_nUnitWidth <= 0)
        return bars;
    const auto &list = m_pRows[size_t(row)].segments;
    int lastRight = 0;
    int lastPriority = 1;
    bool havePrevious = false;
    QDateTime previousEnd;
    for (const RecordSegment &s : list) {
        int startSeconds = secondsOf(s.startTime());
        if (havePrevious) {
            // After a recording from 10:00 to 10:30, one from 10:05 to 10:20 adds nothing and is
            // skipped, while one from 10:20 to 10:40 is drawn from 10:30.
            if (!(s.entry.end > previousEnd))
                continue;
            if (s.entry.start < previousEnd)
                startSeconds = previousEnd.date() > s.entry.start.date() ? kSecondsPerDay : secondsOf(previousEnd.time());
        }
        previousEnd = s.entry.end;
        havePrevious = true;
        const int priority = priorityOf(s.entry.recordType);
        int x1 = kLabelWidth + xOfSeconds(startSeconds);
        // Clipped to the right end of the scale, so a segment beyond it ends up with x2 left of x1
        // and is dropped below.
        int x2 = kLabelWidth + std::min(xOfSeconds(endSecondsOf(s)), kUnitsShown * m_nUnitWidth);
        if (x1 == x2)
            x2 = x1 + 1; // a recording shorter than a pixel still shows
        x1 = std::max(x1, kLabelWidth);
        // Bars can still collide in pixels, for instance after the widening above: a bar squeezed
        // into pixel 100 ends at 101, and a lower-ranked one starting at 100 is moved to 101.
        // Equal or higher rank paints over it.
        if (x1 < lastRight && priority < lastPriority)
            x1 = lastRight;
        if (x1 < x2) {
            bars.append({x1, x2, s.colour});
            lastPriority = priority;
            lastRight = x2;
        }
    }
    return bars;
}

// --- zoom and scroll -------------------------------------------------------------------------

void Widget_Playback_TimeCtrl::btnZoomOut()
{
    // A higher level means fewer minutes per unit: going from level 1 to 2 changes a unit from 60
    // to 30 minutes.
    if (m_nZoomLevel >= kMaxZoomLevel)
        return;
    ++m_nZoomLevel;
    applyZoomLevel();
    update();
}

void Widget_Playback_TimeCtrl::btnZoomIn()
{
    if (m_nZoomLevel <= 0)
        return;
    --m_nZoomLevel;
    applyZoomLevel();
    update();
}

// Brings all view fields in line with the new level. It needs m_nZoomLevel within the table and
// drops the pixel offset, so the view starts on a unit border again.
void Widget_Playback_TimeCtrl::applyZoomLevel()
{
    m_nUnitMinutes = kUnitMinutesByLevel[m_nZoomLevel];
    m_nUnitCount = kMinutesPerDay / m_nUnitMinutes;
    const int m = m_tmViewStart.isValid() ? m_tmViewStart.hour() * 60 + m_tmViewStart.minute() : 0;
    m_nOffset = 0;
    // The start is kept if the whole view still fits before 24:00, rounded down to a unit: 06:45
    // with 30-minute units becomes 06:30, which is unit 13.
    if (m + kUnitsShown * m_nUnitMinutes <= kMinutesPerDay) {
        m_nFirstUnit = m / m_nUnitMinutes;
        m_nLastUnit = m_nFirstUnit + kUnitsShown;
        const int minute = m % 60;
        m_tmViewStart = QTime(m / 60, minute - minute % std::min(m_nUnitMinutes, 60));
    } else {
        // Otherwise the view is moved back to end at 24:00. With twelve 30-minute units a start at
        // 19:00 would reach 01:00, so it becomes 18:00, with units 36 to 48.
        m_nLastUnit = m_nUnitCount;
        m_nFirstUnit = m_nLastUnit - kUnitsShown;
        const int start = kMinutesPerDay - kUnitsShown * m_nUnitMinutes;
        m_tmViewStart = QTime(start / 60, start % 60);
    }
}

void Widget_Playback_TimeCtrl::moveViewByUnits(int units)
{
    const int start = (m_tmViewStart.isValid() ? m_tmViewStart.hour() * 60 + m_tmViewStart.minute() : 0)
        + units * m_nUnitMinutes;
    // Only the time is clamped, not the unit counters below, so callers first check that there is
    // a unit left in the direction of the move.
    const int clamped = std::clamp(start, 0, kMinutesPerDay - m_nUnitMinutes);
    m_tmViewStart = QTime(clamped / 60, clamped % 60);
    m_nFirstUnit += units;
    m_nLastUnit += units;
}

void Widget_Playback_TimeCtrl::btnNext()
{
    if (m_nUnitWidth <= 0 || m_nFirstUnit <= 0)
        return;
    moveViewByUnits(-1);
    // Dragging can leave the offset at exactly one unit width, which becomes 0 here.
    m_nOffset %= m_nUnitWidth;
    update();
}

void Widget_Playback_TimeCtrl::btnForward()
{
    // The view is already at the end of the day once its last unit is the day's last.
    if (m_nUnitWidth <= 0 || m_nLastUnit >= m_nUnitCount)
        return;
    moveViewByUnits(1);
    m_nOffset %= m_nUnitWidth;
    update();
}

// --- painting --------------------------------------------------------------------------------

void Widget_Playback_TimeCtrl::drawPointer(QPainter &painter, int x, int position, const QColor &colour) const
{
    // The line spans the same height as the bars in paintEvent; position is a band on screen, not
    // a data row.
    const int top = kHeadHeight + 2 + kRowHeight * position;
    const int bottom = kHeadHeight + 23 + kRowHeight * position;
    painter.setPen(QPen(colour, 1));
    painter.drawLine(x, top, x, bottom);
    painter.drawLine(x - 3, top + 3, x, top);
    painter.drawLine(x + 3, top + 3, x, top);
}

void Widget_Playback_TimeCtrl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const bool plain = plainRuler();
    // The plain ruler leaves the widget's own background visible, which is why its pointers below
    // are black and not white.
    if (!plain) {
        painter.fillRect(QRect(0, 0, w, kHeadHeight), kHeadBackground);
        painter.fillRect(QRect(0, kHeadHeight, w, h - kHeadHeight), kBodyBackground);
    }
    painter.setPen(QPen(kLineColour, 1));
    painter.drawLine(kLabelWidth, kHeadHeight, kLabelWidth, h);

    // Ticks and their labels.
    QFont small = font();
    small.setPixelSize(10);
    painter.setFont(small);
    const QStringList labels = tickLabels();
    for (int j = 0; j < labels.size(); ++j) {
        const int x = kLabelWidth + m_nOffset + j * m_nUnitWidth;
        painter.setPen(QPen(kTickColour, 2));
        painter.drawLine(x, 24, x, kHeadHeight);
        painter.setPen(kTickColour);
        painter.drawText(QRect(QPoint(x - 15, 12), QPoint(x + 14, 21)), Qt::AlignCenter, labels[j]);
    }
    // The hover text follows the pointer's x position and shares the strip of the hour labels.
    painter.setPen(kHoverColour);
    painter.drawText(QRect(QPoint(m_ptMouse.x() - 30, 12), QPoint(m_ptMouse.x() + 29, 21)), Qt::AlignCenter, m_strHover);

    QFont centreFont = font();
    centreFont.setPixelSize(12);
    painter.setFont(centreFont);
    painter.setPen(kCentreColour);
    const int centre = kLabelWidth + (w - kLabelWidth - m_nRightMargin) / 2;
    const QTime ct = centreTime();
    painter.drawText(QRect(centre - 60, 0, 120, 12), Qt::AlignCenter,
                     ct.isValid() ? ct.toString(QStringLiteral("HH:mm:ss")) : QString());

    // Rows: lines and labels, then bars and pointers.
    const int shown = displayedRows();
    painter.setFont(*m_pFont);
    // Runs once more than there are bands, to draw the line that closes the last one.
    for (int j = 0; j <= shown; ++j) {
        const int y = kHeadHeight + kRowHeight * j;
        painter.setPen(QPen(kLineColour, 1));
        painter.drawLine(0, y, w, y);
        if (j == shown)
            break;
        // With a single band the number is that of the current window. If no window is chosen and
        // m_nCurWindow is -1, the number is 0 and the label goes without it.
        const int number = fourRows() ? j + 1 : m_nCurWindow + j + 1;
        painter.setPen(kLabelColour);
        const QString label = number > 0 ? QStringLiteral("%1 %2").arg(uiText(kTextRowLabel)).arg(number, 2, 10, QLatin1Char('0'))
                                         : uiText(kTextRowLabel);
        painter.drawText(QRect(0, y, kLabelWidth, kRowHeight), Qt::AlignCenter, label);
    }
    for (int j = 0; j < shown; ++j) {
        const int row = rowAtPosition(j);
        if (row < 0)
            continue;
        const int top = kHeadHeight + 2 + kRowHeight * j;
        const int bottom = kHeadHeight + 23 + kRowHeight * j;
        for (const Bar &bar : barsOfRow(row)) {
            QLinearGradient gradient(0, top, 0, bottom);
            gradient.setColorAt(0, QColor::fromRgba(bar.colour));
            gradient.setColorAt(1, Qt::black);
            // QRect built from two points includes both, and x2 is exclusive, hence the minus one.
            painter.fillRect(QRect(QPoint(bar.x1, top), QPoint(bar.x2 - 1, bottom)), gradient);
        }
    }

    // Pointers.
    const QColor pointer = plain ? QColor(Qt::black) : QColor(Qt::white);
    const QColor dragged = plain ? QColor(Qt::black) : kHoverColour;
    const int right = scaleRight();
    // Pointers come after the bars so that they stay visible on top of them.
    if (!m_bSync) {
        for (int j = 0; j < shown; ++j) {
            const int row = rowAtPosition(j);
            if (row < 0 || !m_pRows[size_t(row)].playing)
                continue;
            const int x = kLabelWidth + xOfSeconds(secondsOf(m_pRows[size_t(row)].playTime));
            // A play time outside the zoomed view gives an x off the scale and is not drawn; the
            // view does not scroll after it.
            if (x >= kLabelWidth && x < right)
                drawPointer(painter, x, j, pointer);
        }
        if (m_bDragging && m_nPressRow >= 0)
            drawPointer(painter, kLabelWidth + m_nDragX, m_nPressRow, dragged);
    } else {
        // The common pointer is one line through all bands, because the windows share one
        // position.
        const int x = kLabelWidth + xOfSeconds(secondsOf(m_tmSync));
        if (x >= kLabelWidth && x < right) {
            painter.setPen(QPen(pointer, 1));
            painter.drawLine(x, kHeadHeight + 2, x, h);
        }
        if (m_bDragging) {
            painter.setPen(QPen(dragged, 1));
            painter.drawLine(kLabelWidth + m_nDragX, kHeadHeight, kLabelWidth + m_nDragX, h);
        }
    }
}

// --- mouse -----------------------------------------------------------------------------------

void Widget_Playback_TimeCtrl::setCursorShape(Qt::CursorShape shape)
{
    // Moves arrive in quick succession, so the cursor is set only when its shape really changes.
    if (m_nCursorShape == int(shape))
        return;
    m_nCursorShape = int(shape);
    setCursor(shape);
}

void Widget_Playback_TimeCtrl::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    m_ptMouse = m_ptLastMouse = p;
    if (inHead(p))
        m_bPressHead = true;
    if (inRows(p)) {
        m_bPressRows = true;
        if (!m_bSync) {
            // The pressed band is remembered so that moving and releasing can tell whether the
            // pointer is still in it. The common pointer belongs to no band, so synchronous mode
            // skips this.
            m_nPressRow = rowAt(p);
            if (m_nPressRow == -1)
                return;
        }
        m_bDragging = true;
        m_nDragX = p.x() - kLabelWidth;
        update();
    }
}

void Widget_Playback_TimeCtrl::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    m_ptMouse = p;
    if (inHead(p)) {
        setCursorShape(Qt::OpenHandCursor);
        // Level 0 is excluded from dragging, and a unit width of 0 would make the modulo
        // operations below divide by zero.
        if (m_bPressHead && m_nZoomLevel > 0 && m_nUnitWidth > 0) {
            const int dx = m_ptMouse.x() - m_ptLastMouse.x();
            const int sum = m_nOffset + dx;
            if (dx > 0) {
                // Dragging right uncovers earlier times. With a width of 50, an offset of 45 and a
                // move of 10, the view goes back one unit and the offset becomes 5, so the scale
                // stays under the pointer.
                if (sum > m_nUnitWidth && m_nFirstUnit > 0) {
                    moveViewByUnits(-1);
                    m_nOffset = sum % m_nUnitWidth;
                } else {
                    // At the first unit the offset is held at 0, which keeps the view from sliding
                    // ahead of midnight.
                    m_nOffset = m_nFirstUnit == 0 ? 0 : sum;
                }
            } else {
                if (sum >= 0) {
                    m_nOffset = sum;
                } else if (m_nLastUnit < m_nUnitCount) {
                    moveViewByUnits(1);
                    // Mirrors the case above: an offset of 5 and a move of -10 give one unit later
                    // and an offset of 45. The second modulo keeps the result from going negative
                    // when a single move is wider than a unit.
                    m_nOffset = ((m_nUnitWidth + sum) % m_nUnitWidth + m_nUnitWidth) % m_nUnitWidth;
                }
            }
        }
    } else if (inRows(p)) {
        setCursorShape(Qt::PointingHandCursor);
        if (m_bPressRows) {
            m_nDragX = p.x() - kLabelWidth;
            if (!m_bSync)
                m_bDragging = rowAt(p) == m_nPressRow;
        }
    } else {
        setCursorShape(Qt::ArrowCursor);
        // Leaving both areas cancels a pending seek for good, while a press on the head survives
        // and goes on once the pointer returns there.
        m_bPressRows = false;
        m_bDragging = false;
    }
    if (m_bPressHead) {
        // Dragging the head moves the scale under the pointer: a hover time kept from before
        // would be a second red time over the hour labels.
        m_strHover.clear();
    } else {
        const QTime t = timeAt(p.x());
        m_strHover = t.isValid() ? QString::asprintf("%02d:%02d:%02d", t.hour(), t.minute(), t.second()) : QString();
    }
    // Updated on each move, also outside the head, so a head drag that comes back does not jump by
    // the distance covered elsewhere.
    m_ptLastMouse = m_ptMouse;
    update();
}

void Widget_Playback_TimeCtrl::mouseReleaseEvent(QMouseEvent *)
{
    // The position is that of the last press or move. A seek needs both a press that began in the
    // rows and a release inside them.
    if (m_bPressRows && inRows(m_ptMouse)) {
        const QTime t = timeAt(m_ptMouse.x());
        if (t.isValid() && m_bSync) {
            // In synchronous mode any time before the end of the latest recording is accepted,
            // even one in a gap of some rows, since another row may have recordings there. The end
            // is taken from each row's last segment, so it relies on the segments being in time
            // order.
            int latest = 0;
            for (const TimeCtrlRow &row : m_pRows)
                if (!row.segments.isEmpty())
                    latest = std::max(latest, endSecondsOf(row.segments.last()));
            if (secondsOf(t) < latest)
                emit SendChangePos(t, -1);
        } else if (t.isValid() && rowAt(m_ptMouse) == m_nPressRow) {
            int row = -1;
            if (fourRows())
                row = m_nPressRow;
            else if (m_nPressRow == 0)
                row = m_nCurWindow;
            if (validRow(row) && !m_pRows[size_t(row)].segments.isEmpty()
                && secondsOf(t) < endSecondsOf(m_pRows[size_t(row)].segments.last())) {
                // A seek into a gap would end the play without a word: say so and stay.
                if (coversSecond(m_pRows[size_t(row)].segments, secondsOf(t)))
                    emit SendChangePos(t, row);
                else
                    LiveNotice::text(uiText(kTextNoRecordingThere).arg(t.toString(QStringLiteral("HH:mm:ss"))));
            }
        }
    }
    // Each release ends all drag states, whether or not a seek was sent.
    setCursorShape(Qt::ArrowCursor);
    m_bPressHead = false;
    m_bPressRows = false;
    m_bDragging = false;
    update();
}

void Widget_Playback_TimeCtrl::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Once the pointer is outside, no more moves arrive that could refresh or clear the hover
    // time.
    m_strHover.clear();
    update();
}

void Widget_Playback_TimeCtrl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    // A label column's width is kept free on the right as well, so the label of the last tick has
    // room. If the widget is narrower than both, the room is 0, and so is the unit width, which
    // the geometry methods test for.
    const int room = std::max(0, w - 2 * kLabelWidth);
    m_nUnitWidth = room / kUnitsShown;
    // Whole pixels per unit keep the ticks evenly spaced, and the remainder goes to the margin. A
    // room of 1003 pixels with twelve units gives 83 each and 7 left over.
    m_nRightMargin = room % kUnitsShown + kLabelWidth;
    if (m_nUnitWidth > 0)
        m_nOffset %= m_nUnitWidth;
    else
        m_nOffset = 0;
    m_pBtnLeft->setGeometry(48, kButtonTop, kButtonSize, kButtonSize);
    m_pBtnRight->setGeometry(w - 72, kButtonTop, kButtonSize, kButtonSize);
    m_pBtnZoomOut->setGeometry(w - 48, kButtonTop, kButtonSize, kButtonSize);
    m_pBtnZoomIn->setGeometry(w - 24, kButtonTop, kButtonSize, kButtonSize);
}
