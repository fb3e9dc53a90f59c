/*
 * Keeps a transparent pixmap of coloured cells and grid lines and lets the mouse flip cells in the
 * page's own bytes. A left press records a corner, moves stretch the selection, and the release
 * flips the cells through applySelection and repaints the pixmap. The paint event copies the
 * pixmap and adds the selection rectangle, so a drag costs no cell painting. The bound bytes stay
 * the page's property and must outlive the binding. Geometry comes from the resize event; before
 * it there is no pixmap and redraw does nothing.
 */
#include "newdvrscheduleboard.h"

#include "remoteconfig/changetracking.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kHoursPerBoldLine = 4; // columns between bold lines: two hours
constexpr QColor kSelectionPen{0, 85, 225, 255};
constexpr QColor kSelectionFill{0, 85, 255, 85};
} // namespace

NewDVRScheduleBoard::NewDVRScheduleBoard(QWidget *parent, uchar typeSet)
    : QFrame(parent)
    , m_bType0(typeSet & 0x01)
    , m_bType1(typeSet & 0x02)
    , m_bType2(typeSet & 0x04)
    , m_bType3(typeSet & 0x08)
    , m_bType7(typeSet & 0x80)
{
    m_nTypeCount = int(m_bType0) + int(m_bType1) + int(m_bType2) + int(m_bType3) + int(m_bType7);
    setMouseTracking(false);
}

void NewDVRScheduleBoard::setScheduleData(uchar *data, bool analysisBit0)
{
    m_pScheduleData = data;
    m_bAnalysisBit0 = analysisBit0;
    redraw();
}

void NewDVRScheduleBoard::setEmailLayout(bool on)
{
    m_bEmailLayout = on;
    redraw();
}

int NewDVRScheduleBoard::drawBitOf(int type) const
{
    if (type == 7 && m_bEmailLayout)
        return 5;
    // A lone type 3 board flagged with analysisBit0 reads bit 0; once a second type is shown, type
    // 3 goes back to bit 3.
    if (type == 3 && m_bAnalysisBit0 && m_nTypeCount == 1)
        return 0;
    return type;
}

int NewDVRScheduleBoard::bandOf(int type) const
{
    const bool all = m_nTypeCount == 5;
    // The e-mail layout puts type 2 above type 1, unless every type is shown.
    const bool swap = m_bEmailLayout && !all;
    // Both arrays swap together, so position i means the same type in each. With types 0, 1 and 2
    // in the e-mail layout, type 2 gets band 1 and type 1 gets band 2.
    const bool shown[] = {m_bType0, swap ? m_bType2 : m_bType1, swap ? m_bType1 : m_bType2, m_bType3, m_bType7};
    const int types[] = {0, swap ? 2 : 1, swap ? 1 : 2, 3, 7};
    int band = 0;
    for (int i = 0; i < 5; ++i) {
        if (types[i] == type)
            return shown[i] ? band : -1;
        band += shown[i] ? 1 : 0;
    }
    return -1;
}

QColor NewDVRScheduleBoard::typeColour(int type) const
{
    switch (type) {
    case 0: return m_colorType0;
    case 1: return m_colorType1;
    case 2: return m_colorType2;
    case 3: return m_colorType3;
    case 7: return m_colorType7;
    default: return QColor();
    }
}

void NewDVRScheduleBoard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    m_pixmap = QPixmap(size());
    m_nWidth = width();
    m_nHeight = height();
    // One pixel is held back so that the closing grid line stays inside: a width of 481 gives
    // cells of 10 and a last line at 480, the last pixel column.
    m_fCellWidth = float((m_nWidth - 1) / 48.0);
    m_fRowHeight = float((m_nHeight - 1) / 7.0);
    m_fBandHeight = m_nTypeCount > 0 ? float(m_nHeight / (m_nTypeCount * 7.0)) : 0.f;
    redraw();
}

void NewDVRScheduleBoard::redraw()
{
    if (m_pixmap.isNull())
        return;
    m_pixmap.fill(QColor(0, 0, 0, 0));
    QPainter painter(&m_pixmap);
    paintType(painter, 0, m_bType0, m_colorType0);
    paintType(painter, 1, m_bType1, m_colorType1);
    paintType(painter, 2, m_bType2, m_colorType2);
    paintType(painter, 3, m_bType3, m_colorType3);
    paintType(painter, 7, m_bType7, m_colorType7);

    painter.setPen(m_colorGridFine);
    // Bold positions are skipped here because the line colours are translucent and would darken
    // where both were drawn.
    for (int c = 1; c < kColumns; ++c)
        if (c % kHoursPerBoldLine != 0) {
            const int x = int(c * m_fCellWidth);
            painter.drawLine(x, 0, x, m_nHeight);
        }
    painter.setPen(m_colorGridBold);
    for (int k = 0; k <= kColumns / kHoursPerBoldLine; ++k) {
        const int x = int(kHoursPerBoldLine * k * m_fCellWidth);
        painter.drawLine(x, 0, x, m_nHeight);
    }
    for (int r = 0; r <= kRows; ++r) {
        const int y = int(r * m_fRowHeight);
        painter.drawLine(0, y, m_nWidth, y);
    }
    painter.end();
    update();
}

void NewDVRScheduleBoard::paintType(QPainter &painter, int type, bool shown, const QColor &colour)
{
    // This test also keeps the -1 that bandOf gives for a hidden type out of the offset below.
    if (!shown || !m_pScheduleData)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const float offset = float(bandOf(type)) * m_fBandHeight;
    const uchar bit = uchar(1u << drawBitOf(type));
    for (int d = 0; d < kRows; ++d)
        for (int c = 0; c < kColumns; ++c)
            if (m_pScheduleData[d * kColumns + c] & bit)
                painter.drawRect(int(c * m_fCellWidth), int(d * m_fRowHeight + offset), int(m_fCellWidth + 0.5f),
                                 int(m_fBandHeight + 0.5f));
}

void NewDVRScheduleBoard::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_pixmap);
    if (!m_bSelecting)
        return;
    QPen pen(kSelectionPen, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.setBrush(kSelectionFill);
    painter.drawRect(std::min(m_ptPress.x(), m_ptCurrent.x()), std::min(m_ptPress.y(), m_ptCurrent.y()),
                     std::abs(m_ptCurrent.x() - m_ptPress.x()), std::abs(m_ptCurrent.y() - m_ptPress.y()));
}

void NewDVRScheduleBoard::report()
{
    // One report is made until setReported(false). While editArmed is false m_bReported stays
    // clear, so a later edit can still report.
    if (m_bReported || !editArmed)
        return;
    RemoteConfig::reportEdit(this);
    m_bReported = true;
}

void NewDVRScheduleBoard::mousePressEvent(QMouseEvent *event)
{
    if (!m_pScheduleData || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Nothing is flipped yet; the bytes change on release.
    m_ptPress = m_ptCurrent = event->position().toPoint();
    m_bSelecting = true;
    event->accept();
}

void NewDVRScheduleBoard::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pScheduleData || !m_bSelecting) {
        event->ignore();
        return;
    }
    m_ptCurrent = event->position().toPoint();
    report();
    update();
    event->accept();
}

void NewDVRScheduleBoard::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pScheduleData || !m_bSelecting) {
        event->ignore();
        return;
    }
    // A click without movement changes a cell too, so it reports like a drag.
    if (applySelection(m_ptPress, m_ptCurrent))
        report();
    // Cleared before redraw, so the repaint that follows no longer draws the selection rectangle.
    m_bSelecting = false;
    m_ptPress = m_ptCurrent = QPoint();
    redraw();
    event->accept();
}

bool NewDVRScheduleBoard::applySelection(QPoint a, QPoint b)
{
    // A type above 7 has no bit in a cell byte, and a cell size of zero, as before the first
    // resize, would divide by zero.
    if (!m_pScheduleData || m_fCellWidth <= 0 || m_fRowHeight <= 0 || m_nCurType < 0 || m_nCurType > 7)
        return false;
    const int minX = std::min(a.x(), b.x());
    const int maxX = std::max(a.x(), b.x());
    const int minY = std::min(a.y(), b.y());
    const int maxY = std::max(a.y(), b.y());
    const int firstColumn = std::max(0, int(minX / m_fCellWidth));
    const int firstRow = std::max(0, int(minY / m_fRowHeight));
    // The end is exclusive. With cells 10 wide, a drag from x 12 to 35 gives first column 1 and
    // end int(4.5) = 4, so columns 1 to 3 flip; a drag wholly left of the grid gives an end of 0
    // and is rejected.
    const int endColumn = std::min(kColumns, int(maxX / m_fCellWidth + 1));
    const int endRow = std::min(kRows, int(maxY / m_fRowHeight + 1));
    if (firstRow >= endRow || firstColumn >= endColumn)
        return false;
    // The current type is used directly as the bit number, without drawBitOf. XOR inverts cell by
    // cell, so a mixed selection stays mixed and repeating the same drag restores it.
    const uchar bit = uchar(1u << m_nCurType);
    for (int d = firstRow; d < endRow; ++d)
        for (int c = firstColumn; c < endColumn; ++c)
            m_pScheduleData[d * kColumns + c] ^= bit;
    return true;
}
