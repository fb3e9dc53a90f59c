#pragma once

#include <QHash>
#include <QModelIndex>
#include <QPoint>
#include <QTreeView>

#include <functional>

class QAction;
class QActionGroup;
class QDrag;
class QMenu;
class ZKDevice;
class ZKGroup;
class ZKGroupChannel;
class ZKGroupDevice;

// The group, device and channel tree on the left of the live page. Groups, devices and channels
// are dragged from it onto the grid of live panes, and each kind of row has a context menu. The
// tree only decides which actions a menu offers and which are enabled; the live page connects
// every action, found by its text id, to its own slot:
//
//   group menu    285 kMainStreamAll     -> mainStreamAll()       main stream, every device of the group
//                 286 kSubStreamAll      -> subStreamAll()        sub stream, every device of the group
//                 1783 kSetDevTimeAll    -> setDevTimeAll()       PC time to every device of the group
//   device menu   287 kOpenAllChannels   -> openAllChannel()      opens every channel of the device
//                 288 kCloseAllChannels  -> closeAllChannel()     closes every pane of the device
//                 285 kMainStreamAll     -> mainStreamAll1()      (device action, see deviceAction())
//                 286 kSubStreamAll      -> subStreamAll1()       (device action)
//                 1787 kMobileStreamAll  -> mobileStreamAll1()    kind-3 devices only
//                 292 kSubscribeAlarm    -> subscribeAlarm(bool)  checkable: alarm subscription
//                 289 kRemoteConfig      -> remoteConfig()
//                 290 kDualTalk          -> devDualTalk(bool)     checkable: two-way talk
//   channel menu  293 kMainStream        -> mainStream()
//                 294 kSubStream         -> subStream()
//                 1788 kMobileStream     -> mobileStream()
//   in no menu    291 kTwowayAudio       -> twowayAudio()         checkable, hidden
//
// 285 and 286 exist twice (group and device menu): action(id) gives the group menu's,
// deviceAction(id) the device menu's. Checkable actions send their state with triggered(bool).
// The stream choices (285, 286, 1787, 293, 294, 1788) are checkable too: the stream every channel
// of the row plays carries the check mark, none does while the streams are mixed.
//
// A dragged row carries the grid's "grouptree-drag" data (ZKVideoScreen::makeTreeDragData: item
// kind and ID with this process's mark, never a pointer), which only this process reads back.
class MainViewTree : public QTreeView
{
    Q_OBJECT
public:
    static constexpr int kMainStreamAll = 285;
    static constexpr int kSubStreamAll = 286;
    static constexpr int kOpenAllChannels = 287;
    static constexpr int kCloseAllChannels = 288;
    static constexpr int kRemoteConfig = 289;
    static constexpr int kDualTalk = 290;
    static constexpr int kTwowayAudio = 291;
    static constexpr int kSubscribeAlarm = 292;
    static constexpr int kMainStream = 293;
    static constexpr int kSubStream = 294;
    static constexpr int kSetDevTimeAll = 1783;
    static constexpr int kMobileStreamAll = 1787;
    static constexpr int kMobileStream = 1788;

    // Edition flags read when the menus are built.
    static constexpr int kDeviceTimeFlag = 9;
    static constexpr int kNoStreamChoiceFlag = 18;

    static constexpr int kDragIconWidth = 30;

    // What the live page knows and the tree asks before a menu opens. Unset answers fall back to
    // the tree records themselves (a channel previews in live state 2 or 3; no pane is known to
    // show a device).
    struct LiveFacts
    {
        std::function<bool(const ZKGroupChannel *)> isChannelPreviewing;
        std::function<bool(const ZKGroupDevice *)> isDeviceShown;
    };

    explicit MainViewTree(QWidget *parent = nullptr);

    void setLiveFacts(LiveFacts facts) { m_facts = std::move(facts); }

    // The action with this text id, or null for an unknown id; for 285 and 286 the group menu's.
    QAction *action(int textId) const;
    // The device menu's action with this text id (287, 288, 285, 286, 1787, 292, 289, 290).
    QAction *deviceAction(int textId) const;

    QMenu *groupMenu() const { return m_groupMenu; }
    QMenu *deviceMenu() const { return m_deviceMenu; }
    QMenu *channelMenu() const { return m_channelMenu; }
    // The row the last context menu was opened for.
    QModelIndex menuIndex() const { return m_menuIndex; }

    // Set the actions' states for a row of that kind, as right before its menu pops up.
    void prepareGroupMenu(const ZKGroup *group);
    void prepareDeviceMenu(const ZKGroupDevice *groupDevice);
    void prepareChannelMenu(const ZKGroupChannel *channel);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Runs the drag until the drop has ended.
    virtual void execDrag(QDrag *drag);
    // Shows the menu at the point; replaced by tests, where no menu may block.
    virtual void popupMenu(QMenu *menu, const QPoint &globalPos);

private:
    QAction *makeAction(QMenu *menu, int textId, QActionGroup *group = nullptr);
    bool isPreviewing(const ZKGroupChannel *channel) const;

    QPoint m_pressPoint;
    QModelIndex m_menuIndex;
    LiveFacts m_facts;

    QMenu *m_groupMenu;
    QMenu *m_deviceMenu;
    QMenu *m_channelMenu;
    QActionGroup *m_groupStreams;
    QActionGroup *m_deviceOpenClose;
    QActionGroup *m_deviceStreams;
    QActionGroup *m_channelStreams;

    QHash<int, QAction *> m_actions;       // group and channel menus, and 291
    QHash<int, QAction *> m_deviceActions; // device menu
};
