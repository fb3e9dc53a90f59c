/*
 * Shows one day's schedule as a bar of half-hour cells under a scale of hours.
 * Widget_RecordSche_time is the outer bar and wraps a RecScheduleWidget, which in turn holds the
 * RecScheduleBoard. Schedules pass down this chain and are read back up it, and neither wrapper
 * keeps a copy of the cells. The middle widget paints the scale itself, working out its positions
 * from the board's geometry at each paint.
 */
#include "widget_recordsche_time.h"
#include "recscheduleboard.h"

#include <QPainter>
#include <QVBoxLayout>

RecScheduleWidget::RecScheduleWidget(QWidget *parent)
    : QFrame(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("RecScheduleWidget"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    // The top margin keeps the band free for paintEvent: the board is a child and would cover
    // whatever is painted beneath it.
    layout->setContentsMargins(kBoardLeft, kScaleBand, kBoardRight, 0);
    m_board = new RecScheduleBoard(this);
    m_board->setObjectName(QStringLiteral("mScheduleBoard"));
    m_board->setStyleSheet(QString());
    m_board->setFrameShape(QFrame::StyledPanel);
    m_board->setFrameShadow(QFrame::Raised);
    layout->addWidget(m_board);
}

void RecScheduleWidget::setSchedule(const QBitArray &cells)
{
    m_board->setSchedule(cells);
}

QBitArray RecScheduleWidget::schedule() const
{
    return m_board->schedule();
}

QStringList RecScheduleWidget::hourLabels()
{
    QStringList labels;
    // The loop includes kCells so that the right end gets a number too. Cells are half hours,
    // hence k / 2: cell 4 reads 2, and cell 48 gives 24, which % 24 turns into 0.
    for (int k = 0; k <= RecScheduleBoard::kCells; k += RecScheduleBoard::kCellsPerMark)
        labels << QString::number((k / 2) % 24);
    return labels;
}

void RecScheduleWidget::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const int bx = m_board->x();
    const int by = m_board->y();
    const double w = m_board->cellWidth();
    // Multiplies before truncating, so a fractional cell width does not add up to a drift along
    // the scale.
    auto scaleX = [bx, w](int k) { return int(k * w + bx); };
    const QColor tickColor(100, 100, 100);
    painter.setPen(QPen(tickColor, 1));
    for (int i = 1; i < RecScheduleBoard::kCells; ++i)
        painter.drawLine(scaleX(i), by - 3, scaleX(i), by);
    painter.setPen(QPen(tickColor, 1));
    for (int k = 0; k <= RecScheduleBoard::kCells; k += RecScheduleBoard::kCellsPerMark)
        painter.drawLine(scaleX(k), by - 8, scaleX(k), by);
    painter.setPen(m_textColor);
    painter.setBrush(m_textColor);
    painter.setFont(font());
    const QStringList labels = hourLabels();
    for (int n = 0; n < labels.size(); ++n)
        painter.drawText(QPoint(scaleX(n * RecScheduleBoard::kCellsPerMark) - 4, by - 13), labels.at(n));
}

Widget_RecordSche_time::Widget_RecordSche_time(QWidget *parent)
    : QFrame(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_RecordSche_time"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setMinimumHeight(kMinimumHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scale = new RecScheduleWidget(this);
    m_scale->setObjectName(QStringLiteral("frame"));
    m_scale->setFrameShape(QFrame::StyledPanel);
    m_scale->setFrameShadow(QFrame::Raised);
    layout->addWidget(m_scale);
}

void Widget_RecordSche_time::setDisabled(bool disabled)
{
    // The base method is not virtual, so the flag follows only calls made through this class.
    // Unlike isEnabled(), it does not change when a parent is disabled.
    QFrame::setDisabled(disabled);
    m_dayDisabled = disabled;
}

void Widget_RecordSche_time::setSchedule(const QBitArray &cells)
{
    m_scale->setSchedule(cells);
}

void Widget_RecordSche_time::clearSchedule()
{
    // A bit array built from a size alone has all bits clear, so the board gets a full-length
    // mask.
    setSchedule(QBitArray(RecScheduleBoard::kCells));
}

QBitArray Widget_RecordSche_time::schedule() const
{
    return m_scale->schedule();
}

RecScheduleBoard *Widget_RecordSche_time::board() const
{
    return m_scale->board();
}
