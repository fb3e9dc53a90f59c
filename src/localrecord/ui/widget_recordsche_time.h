#pragma once

#include <QBitArray>
#include <QColor>
#include <QFrame>
#include <QStringList>

class RecScheduleBoard;

// A day bar's board with its hour scale drawn in the 25-pixel band above it.
class RecScheduleWidget : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kScaleBand = 25;
    static constexpr int kBoardLeft = 4;
    // Room for the closing midnight number, drawn just past the board's right end.
    static constexpr int kBoardRight = 8;

    explicit RecScheduleWidget(QWidget *parent = nullptr);

    void setSchedule(const QBitArray &cells);
    QBitArray schedule() const;
    RecScheduleBoard *board() const { return m_board; }
    // The numbers of the scale, left to right: every two hours, midnight at both ends.
    static QStringList hourLabels();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RecScheduleBoard *m_board;
    QColor m_textColor{0, 0, 0};
};

// One day bar of the strategy editor: the page fills it with a day mask and reads it back on
// save. A disabled bar still shows its cells but takes no mouse input, and is not saved.
class Widget_RecordSche_time : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kMinimumHeight = 43;

    explicit Widget_RecordSche_time(QWidget *parent = nullptr);

    void setDisabled(bool disabled);
    bool isDayDisabled() const { return m_dayDisabled; }
    void setSchedule(const QBitArray &cells);
    void clearSchedule();
    QBitArray schedule() const;
    RecScheduleBoard *board() const;

private:
    RecScheduleWidget *m_scale;
    bool m_dayDisabled = false;
};
