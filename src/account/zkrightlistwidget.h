#pragma once

#include <QListWidget>

// The privilege list of the user editor: a click on a row toggles its check box (while mouse
// toggling is on) and reports the row through itemStateChanged. States set by code report
// nothing.
class ZkRightListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit ZkRightListWidget(QWidget *parent = nullptr);

    void setMouseCheckable(bool on) { m_mouseCheckable = on; }
    bool mouseCheckable() const { return m_mouseCheckable; }

signals:
    void itemStateChanged(QListWidgetItem *item);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_mouseCheckable = true;
};
