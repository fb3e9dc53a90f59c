/*
 * Hosts the playback cells in a grid without gaps, turns channels dragged from the device tree
 * into search requests, and moves itself between a page of a stacked widget and a full-screen
 * window. The enter and move handlers look at the drag's source alone; the drop then reads the row
 * ID, finds the channel in the groups model and emits searhRequest with it and the child widget
 * under the cursor. Going full screen takes the widget out of its stack, so the stack is
 * remembered for the way back.
 */
#include "widget_playback_videos.h"
#include "playbackhelpers.h"

#include "common/model_servicelocator.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "widgets/zktreeview.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QStackedWidget>
#include <QWindow>

namespace {

// The enter and move events derive from QDropEvent, so one test serves all three handlers. The
// source is null when the drag began in another program, and the cast then fails.
bool fromDeviceTree(const QDropEvent *event)
{
    return event && qobject_cast<const ZkTreeView *>(event->source()) != nullptr;
}

} // namespace

Widget_Playback_Videos::Widget_Playback_Videos(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Widget_Playback_Videos"));
    setAcceptDrops(true);
    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
}

ZKGroupChannel *Widget_Playback_Videos::droppedChannel(const QMimeData *data, QObject *source)
{
    if (!qobject_cast<ZkTreeView *>(source))
        return nullptr;
    qint32 kind = 0;
    qint64 id = -1;
    // Only this process's own drag data names a row, and only by ID: nothing in it is an address.
    if (!ZkTreeView::readDragData(data, kind, id) || kind != ZKGroupsModel::ChannelItem || id < 0)
        return nullptr;
    ZKGroupsModel *model = groupsModel();
    if (!model)
        return nullptr;
    for (ZKGroup *group : model->groups())
        for (ZKGroupDevice *groupDevice : group->devices())
            for (ZKGroupChannel *channel : groupDevice->channels())
                if (channel->ID == id)
                    return channel;
    return nullptr;
}

QWidget *Widget_Playback_Videos::dropTarget(const QPoint &pos) const
{
    return childAt(pos);
}

void Widget_Playback_Videos::dragEnterEvent(QDragEnterEvent *event)
{
    if (!fromDeviceTree(event))
        return;
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void Widget_Playback_Videos::dragMoveEvent(QDragMoveEvent *event)
{
    if (!fromDeviceTree(event))
        return;
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void Widget_Playback_Videos::dropEvent(QDropEvent *event)
{
    if (!fromDeviceTree(event))
        return;
    event->setDropAction(Qt::MoveAction);
    event->accept();
    ZKGroupChannel *channel = droppedChannel(event->mimeData(), event->source());
    // The drop is accepted by now, but a row that names no channel, or a channel without a device,
    // sends no request.
    if (!channel || !channel->device())
        return;
    if (QWidget *child = dropTarget(event->position().toPoint()))
        emit searhRequest(channel, child);
}

void Widget_Playback_Videos::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        toggleFullScreen();
        event->accept();
        return;
    }
    event->ignore();
}

void Widget_Playback_Videos::toggleFullScreen()
{
    // The parent is the stack only while the widget is docked, so the pointer has to be kept
    // before the first reparenting.
    if (!m_pStackedWidget)
        m_pStackedWidget = qobject_cast<QStackedWidget *>(parentWidget());
    if (!m_pStackedWidget)
        return;
    QWidget *mainWindow = m_pStackedWidget->window();
    if (isFullScreen()) {
        showNormal();
        // Changing the flags or the parent hides a widget, which is why show() follows at the end.
        setWindowFlags(Qt::WindowFlags());
        setParent(m_pStackedWidget);
        m_pStackedWidget->addWidget(this);
        m_pStackedWidget->setCurrentWidget(this);
        show();
        if (mainWindow)
            mainWindow->show();
        return;
    }
    // removeWidget() leaves the stack as the parent; only setParent(nullptr) makes this a window
    // of its own.
    m_pStackedWidget->removeWidget(this);
    setParent(nullptr);
    setWindowFlags(Qt::SubWindow);
    if (mainWindow)
        mainWindow->hide();
    // Full screen on the monitor under the cursor: a window system that does not let windows
    // move still takes the screen.
    const QPoint cursor = QCursor::pos();
    move(cursor);
    // Forces the native window to exist, since windowHandle() may be null before; the screen must
    // be set before showFullScreen().
    winId();
    if (QWindow *handle = windowHandle())
        if (QScreen *screen = QGuiApplication::screenAt(cursor))
            handle->setScreen(screen);
    showFullScreen();
    setFocus(Qt::OtherFocusReason);
}
