#pragma once
// The week schedule board: seven day rows of 48 half-hour cells painted with the mouse. It
// paints a page's schedule bytes (row-major, 48 per day) in place; each cell byte holds one bit
// per schedule type, and every shown type has its own colour and band inside a day row.
#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QPoint>

#include <cstdint>

class NewDVRScheduleBoard : public QFrame
{
public:
    static constexpr int kColumns = 48;
    static constexpr int kRows = 7;
    static constexpr int kCells = kColumns * kRows;

    NewDVRScheduleBoard(QWidget *parent, uchar typeSet);

    // The page's 336 schedule bytes (null unbinds); the board never copies them. With
    // analysisBit0 a board that shows the analysis type alone draws it from bit 0.
    void setScheduleData(uchar *data, bool analysisBit0 = false);
    // The e-mail layout: type 2 above type 1 and type 7 drawn from bit 5.
    void setEmailLayout(bool on);
    bool emailLayout() const { return m_bEmailLayout; }
    // The bit a shown type is drawn from.
    int drawBitOf(int type) const;
    void setCurType(int type) { m_nCurType = type; }
    // False re-arms the modification report.
    void setReported(bool reported) { m_bReported = reported; }
    bool reported() const { return m_bReported; }

    int typeCount() const { return m_nTypeCount; }
    // The band of a type inside a day row (0 = top), or -1 when the type is not shown.
    int bandOf(int type) const;
    float cellWidth() const { return m_fCellWidth; }
    float rowHeight() const { return m_fRowHeight; }
    float bandHeight() const { return m_fBandHeight; }
    QColor typeColour(int type) const;

    // Flips bit `type` of every cell of the rectangle the two corners span (board pixels);
    // the rectangle is clamped to the grid. False when it holds no cell or nothing is bound.
    bool applySelection(QPoint first, QPoint second);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();
    void paintType(QPainter &painter, int type, bool shown, const QColor &colour);
    void report();

    QPixmap m_pixmap;
    float m_fCellWidth = 0;
    float m_fRowHeight = 0;
    float m_fBandHeight = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bReported = false;
    QPoint m_ptPress;
    QPoint m_ptCurrent;
    // A left press started a selection: a press on pixel (0, 0) is a selection too.
    bool m_bSelecting = false;
    QColor m_colorType0{0, 150, 30, 255};
    QColor m_colorType1{180, 150, 0, 255};
    QColor m_colorType2{200, 0, 0, 255};
    QColor m_colorType3{50, 160, 225, 255};
    QColor m_colorType7{153, 51, 255, 255};
    QColor m_colorGridBold{100, 100, 100, 200};
    QColor m_colorGridFine{100, 100, 100, 80};
    int m_nCurType = 0;
    uchar *m_pScheduleData = nullptr;
    int m_nTypeCount = 0;
    bool m_bType0 = false;
    bool m_bType1 = false;
    bool m_bType2 = false;
    bool m_bType3 = false;
    bool m_bType7 = false;
    bool m_bEmailLayout = false;
    bool m_bAnalysisBit0 = false;
};
