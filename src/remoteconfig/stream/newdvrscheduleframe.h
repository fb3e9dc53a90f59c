#pragma once
// Hosts the week schedule board inside 30-pixel rulers: hour labels and ticks above the grid,
// day names and separators to its left.
#include <QColor>
#include <QFrame>
#include <QStringList>

class NewDVRScheduleBoard;

class NewDVRScheduleFrame : public QFrame
{
public:
    static constexpr int kRuler = 30;

    NewDVRScheduleFrame(QWidget *parent, uchar typeSet);

    void setScheduleData(uchar *data, bool analysisBit0 = false);
    void setEmailLayout(bool on);
    void setCurType(int type);
    void setReported(bool reported);
    NewDVRScheduleBoard *board() const { return m_pBoard; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    float m_fCellWidth = 0;
    float m_fRowHeight = 0;
    QStringList m_dayNames;
    QColor m_rulerColor{72, 72, 72, 200};
    NewDVRScheduleBoard *m_pBoard = nullptr;
};
