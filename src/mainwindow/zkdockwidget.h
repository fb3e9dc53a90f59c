#pragma once

#include <QFrame>

class QVBoxLayout;

// The bottom area's frame: the button row on top, the alarm and event lists below; reports
// the mouse entering (hide(false)) and leaving (hide(true)) for auto-hide.
class ZkDockWidget : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kCollapsedHeight = 30;
    static constexpr int kExpandedHeight = 230;

    explicit ZkDockWidget(QWidget *parent = nullptr);

    void setTopWidget(QWidget *widget);
    void setBodyWidget(QWidget *widget);
    QWidget *topWidget() const { return m_pTop; }
    QWidget *bodyWidget() const { return m_pBody; }

    // Where the area sits over the bottom of a window of this size: collapsed from
    // (0, h - 31) to (w - 1, h - 2), expanded from (0, h - 230) to (w - 1, h - 1).
    static QRect dockRect(const QSize &windowSize, bool collapsed);

signals:
    void hide(bool h);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QVBoxLayout *m_pColumn;
    QWidget *m_pBody = nullptr;
    QWidget *m_pTop = nullptr;
};
