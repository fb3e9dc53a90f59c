#pragma once

#include <QList>
#include <QModelIndex>
#include <QTreeView>

#include <functional>

class QAction;
class QMenu;
#include "device/session/zkdevice.h"
class ZKGroup;
class ZKGroupChannel;
class ZKGroupDevice;
class ZKGroupsModel;

// The editable tree of device groups: add a group, rename and delete any row after asking, expand
// and collapse, and reorder by dragging inside the tree with a line where the row will land.
class GroupView : public QTreeView
{
    Q_OBJECT
public:
    // Which arrangement the running drag has applied to the tree.
    enum Arrangement { NoArrangement = -1, DeviceArrangement = 1, GroupArrangement = 2 };
    static constexpr int kNoItemText = 155;
    static constexpr int kOpenGroupQuestion = 156;
    static constexpr int kOpenChannelQuestion = 157;
    static constexpr int kDeleteQuestion = 158;
    static constexpr int kAddGroupTitle = 159;
    static constexpr int kExpandText = 1625;
    static constexpr int kCollapseText = 1626;
    static constexpr int kModifyText = 1628;
    static constexpr int kDeleteText = 1629;
    static constexpr int kConfirmTitle = 1630;
    static constexpr int kDeviceNotSaved = 2462;
    static constexpr int kRefreshRenamed = -2;

    // What is open in the live view and the playback pages, and closing it. The device message
    // distributor installs its answers; until then nothing counts as open.
    struct OpenChannels
    {
        std::function<bool(ZKGroup *)> isGroupOpen;
        std::function<bool(ZKGroupDevice *)> isGroupDeviceOpen;
        std::function<bool(ZKGroupChannel *)> isChannelOpen;
        std::function<void(ZKGroup *)> closeGroup;
        std::function<void(ZKGroupDevice *)> closeGroupDevice;
        std::function<void(ZKGroupChannel *)> closeChannel;
    };
    static void setOpenChannels(const OpenChannels &channels);

    // The model is the service locator's groups model unless one is given.
    explicit GroupView(QWidget *parent = nullptr, ZKGroupsModel *model = nullptr);

    ZKGroupsModel *groupsModel() const { return m_groupsModel; }
    QMenu *contextMenu() const { return m_menu; }
    int dragArrangement() const { return m_dragArrangement; }

    // Sorts groups and devices by name and shows the new order.
    void refreshView();

public slots:
    void modifyItem();
    void deleteItem();
    void addGroup();
    void modifyItem(const QModelIndex &index);

signals:
    void refresh(QList<ZKDevice *> devices, int flag);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // The widget the drag started in; drops are taken only from this view.
    virtual QObject *dragSource(const QDropEvent *event) const;

private slots:
    void slotCustomContextMenu(const QPoint &point);
    void expandGroup();
    void collapseGroup();

private:
    struct DropPlace
    {
        QModelIndex reference;
        bool above = false;
        bool valid = false;
    };

    bool acceptsDrag(const QDropEvent *event, QModelIndex &source, QModelIndex &target) const;
    void applyArrangement(int kind);
    void applyDeviceArrangement();
    DropPlace dropPlace(const QModelIndex &source, const QModelIndex &target, int y) const;
    QModelIndex referenceRow(const QModelIndex &source, const QModelIndex &target, int y) const;
    void clearDropIndicator();
    void setDropIndicator(const QModelIndex &reference, bool above);
    bool confirm(const QString &message);
    void renameDevice(const QModelIndex &index, const QString &oldName, const QString &newName);

    ZKGroupsModel *m_groupsModel;
    QMenu *m_menu;
    QAction *m_expandAction;
    QAction *m_collapseAction;
    QAction *m_modifyAction;
    QAction *m_deleteAction;
    int m_dragArrangement = NoArrangement;
};
