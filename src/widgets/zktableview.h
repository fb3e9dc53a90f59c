#pragma once

#include <QTableView>

class ZkTableModel;

// Follows the pointer and tells its ZkTableModel which row to highlight, repainting only the
// row that loses and the row that gains the highlight.
class ZkTableView : public QTableView
{
    Q_OBJECT
public:
    explicit ZkTableView(QWidget *parent = nullptr);
    int hoverRow() const { return m_hoverRow; }

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ZkTableModel *tableModel() const;
    void setHoverRow(int row);
    void updateRow(int row);
    void clearHover();

    int m_hoverRow = -1;
};
