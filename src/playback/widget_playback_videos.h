#pragma once

#include <QWidget>

class QMimeData;
class QStackedWidget;
class ZKGroupChannel;

// The grid host of the remote playback page: the page lays its cells out in it, channels dragged
// from the device tree land on it, and it goes full screen on the monitor under the cursor.
class Widget_Playback_Videos : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_Playback_Videos(QWidget *parent = nullptr);

    void toggleFullScreen();
    // The channel a drag from this process's device tree carries; null for anything else (other
    // programs, groups, devices, channels no longer in the tree).
    static ZKGroupChannel *droppedChannel(const QMimeData *data, QObject *source);
    // Where a drop at the position lands: the deepest child there, or null.
    QWidget *dropTarget(const QPoint &pos) const;

signals:
    void searhRequest(ZKGroupChannel *channel, QWidget *widget);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStackedWidget *m_pStackedWidget = nullptr;
};
