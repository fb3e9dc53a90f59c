/*
 * Draws the hour and day rulers around a schedule board and passes the page's settings on to it.
 * The board fills the frame except for kRuler pixels at the left and top, and the frame derives
 * its own cell sizes from the same area so that ticks meet grid lines.
 */
#include "newdvrscheduleframe.h"

#include "newdvrscheduleboard.h"

#include "common/uitexttable.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kTextFirstDay = 1532;
} // namespace

NewDVRScheduleFrame::NewDVRScheduleFrame(QWidget *parent, uchar typeSet)
    : QFrame(parent)
{
    // The seven day names are taken from consecutive text numbers starting at kTextFirstDay.
    for (int d = 0; d < NewDVRScheduleBoard::kRows; ++d)
        m_dayNames << uiText(kTextFirstDay + d);
    m_pBoard = new NewDVRScheduleBoard(this, typeSet);
    m_pBoard->setObjectName(QStringLiteral("scheduleBoard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kRuler, kRuler, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pBoard);
}

void NewDVRScheduleFrame::setScheduleData(uchar *data, bool analysisBit0)
{
    m_pBoard->setScheduleData(data, analysisBit0);
}

void NewDVRScheduleFrame::setEmailLayout(bool on)
{
    m_pBoard->setEmailLayout(on);
}

void NewDVRScheduleFrame::setCurType(int type)
{
    m_pBoard->setCurType(type);
}

void NewDVRScheduleFrame::setReported(bool reported)
{
    m_pBoard->setReported(reported);
}

void NewDVRScheduleFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // This matches the board's own sum: a frame 511 wide leaves a board of 481, and both get cells
    // of 10.
    m_fCellWidth = float((width() - kRuler - 1) / 48.0);
    m_fRowHeight = float((height() - kRuler - 1) / 7.0);
}

void NewDVRScheduleFrame::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(m_rulerColor);
    for (int i = 0; i <= NewDVRScheduleBoard::kColumns; ++i) {
        const int x = int(i * m_fCellWidth + kRuler);
        if (i % 4 == 0) {
            // Columns are half hours, so column 4 is labelled 2. The closing tick has no label, as
            // it would run past the right edge.
            if (i != NewDVRScheduleBoard::kColumns)
                painter.drawText(x - 4, 15, QString::number(i / 2));
            painter.drawLine(x, 20, x, kRuler);
        } else {
            painter.drawLine(x, 25, x, kRuler);
        }
    }
    for (int j = 0; j < NewDVRScheduleBoard::kRows && j < m_dayNames.size(); ++j) {
        const int y = int((j + 1) * m_fRowHeight + kRuler);
        painter.drawText(0, y - 5, m_dayNames.at(j));
        painter.drawLine(0, y, kRuler, y);
    }
}
