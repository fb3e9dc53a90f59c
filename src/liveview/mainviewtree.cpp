#include "mainviewtree.h"
#include "mainview_actions.h"
#include "zkvideoscreen.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "device/session/zkdevice.h"
#include "device/session/zkdevinforecord.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>

namespace {
constexpr int kMainType = 0;
constexpr int kSubType = 1;

// The streams the channels under a tree row play.
struct StreamCount
{
    int channels = 0;
    int mains = 0;
    int subs = 0;

    void add(const ZKGroupChannel *channel)
    {
        ++channels;
        if (channel->StreamType == kMainType)
            ++mains;
        else if (channel->StreamType == kSubType)
            ++subs;
    }
    void add(const QList<ZKGroupChannel *> &list)
    {
        for (const ZKGroupChannel *channel : list)
            add(channel);
    }
    // 0 main, 1 sub, 2 mobile (neither main nor sub) when every channel plays it; else -1.
    int common() const
    {
        if (channels == 0)
            return -1;
        if (mains == channels)
            return 0;
        if (subs == channels)
            return 1;
        return mains == 0 && subs == 0 ? 2 : -1;
    }
};

// The stream every channel plays carries the check mark; with mixed streams none does. Every
// choice stays enabled (choosing the current one changes nothing), unless there is no channel
// to switch at all.
void markStreams(const QList<QAction *> &streams, const StreamCount &count)
{
    const int current = count.common();
    for (int i = 0; i < streams.size(); ++i) {
        streams.at(i)->setEnabled(count.channels > 0);
        streams.at(i)->setChecked(i == current);
    }
}

ZKDevice *channelDevice(const ZKGroupChannel *channel)
{
    if (ZKDevice *device = channel->device())
        return device;
    const ZKGroupDevice *groupDevice = channel->groupDevice();
    return groupDevice ? groupDevice->device() : nullptr;
}
} // namespace

MainViewTree::MainViewTree(QWidget *parent)
    : QTreeView(parent)
    , m_groupMenu(new QMenu(this))
    , m_deviceMenu(new QMenu(this))
    , m_channelMenu(new QMenu(this))
    , m_groupStreams(new QActionGroup(this))
    , m_deviceOpenClose(new QActionGroup(this))
    , m_deviceStreams(new QActionGroup(this))
    , m_channelStreams(new QActionGroup(this))
{
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    for (QActionGroup *group : {m_groupStreams, m_deviceOpenClose, m_deviceStreams, m_channelStreams})
        group->setExclusive(true);

    // Editions without stream choice keep the stream actions out of every menu; the actions
    // still exist so the page can connect them the same way in every edition.
    const bool streams = !AppConfig::editionFlag(kNoStreamChoiceFlag);
    auto place = [](QMenu *menu, QAction *action, bool shown) {
        if (shown)
            menu->addAction(action);
    };

    // Group menu.
    for (int id : {kMainStreamAll, kSubStreamAll, kSetDevTimeAll}) {
        QAction *a = makeAction(nullptr, id, m_groupStreams);
        m_actions.insert(id, a);
    }
    place(m_groupMenu, m_actions.value(kMainStreamAll), streams);
    place(m_groupMenu, m_actions.value(kSubStreamAll), streams);
    place(m_groupMenu, m_actions.value(kSetDevTimeAll), AppConfig::editionFlag(kDeviceTimeFlag));

    // Device menu.
    for (int id : {kOpenAllChannels, kCloseAllChannels})
        m_deviceActions.insert(id, makeAction(m_deviceMenu, id, m_deviceOpenClose));
    if (streams) {
        m_deviceMenu->addSeparator();
        for (int id : {kMainStreamAll, kSubStreamAll, kMobileStreamAll})
            m_deviceActions.insert(id, makeAction(m_deviceMenu, id, m_deviceStreams));
    } else {
        for (int id : {kMainStreamAll, kSubStreamAll, kMobileStreamAll})
            m_deviceActions.insert(id, makeAction(nullptr, id, m_deviceStreams));
    }
    m_deviceMenu->addSeparator();
    for (int id : {kSubscribeAlarm, kRemoteConfig, kDualTalk})
        m_deviceActions.insert(id, makeAction(m_deviceMenu, id));
    for (int id : {kSubscribeAlarm, kDualTalk}) {
        m_deviceActions.value(id)->setCheckable(true);
        m_deviceActions.value(id)->setChecked(true);
    }
    m_deviceActions.value(kDualTalk)->setVisible(false);

    // Channel menu.
    for (int id : {kMainStream, kSubStream, kMobileStream})
        m_actions.insert(id, makeAction(streams ? m_channelMenu : nullptr, id, m_channelStreams));

    // Stream choices show the current stream with a check mark.
    for (QActionGroup *group : {m_groupStreams, m_deviceStreams, m_channelStreams})
        for (QAction *a : group->actions())
            a->setCheckable(a != m_actions.value(kSetDevTimeAll));

    // Connected by the page but offered by no menu.
    QAction *audio = makeAction(nullptr, kTwowayAudio);
    audio->setCheckable(true);
    audio->setVisible(false);
    m_actions.insert(kTwowayAudio, audio);
}

QAction *MainViewTree::makeAction(QMenu *menu, int textId, QActionGroup *group)
{
    // Parented to the tree, so an action outside any menu lives as long as the tree.
    auto *action = new QAction(uiText(textId), this);
    if (group)
        group->addAction(action);
    if (menu)
        menu->addAction(action);
    return action;
}

QAction *MainViewTree::action(int textId) const
{
    if (QAction *a = m_actions.value(textId))
        return a;
    return m_deviceActions.value(textId);
}

QAction *MainViewTree::deviceAction(int textId) const
{
    return m_deviceActions.value(textId);
}

bool MainViewTree::isPreviewing(const ZKGroupChannel *channel) const
{
    if (m_facts.isChannelPreviewing)
        return m_facts.isChannelPreviewing(channel);
    const int state = channel->liveState();
    return state == ZKGroupChannel::StateStreaming || state == ZKGroupChannel::StateOfflineStreaming;
}

void MainViewTree::prepareGroupMenu(const ZKGroup *group)
{
    StreamCount count;
    if (group)
        for (const ZKGroupDevice *groupDevice : group->devices())
            count.add(groupDevice->channels());
    markStreams({m_actions.value(kMainStreamAll), m_actions.value(kSubStreamAll)}, count);
}

void MainViewTree::prepareDeviceMenu(const ZKGroupDevice *groupDevice)
{
    if (!groupDevice)
        return;
    const int status = groupDevice->deviceStatus();
    const bool online = status == ZKDevice::Online;
    const ZKDevice *device = groupDevice->device();
    const int kind = device ? device->kind : -1;
    const bool talkFlag = device && device->infoFlag185;

    QAction *alarm = m_deviceActions.value(kSubscribeAlarm);
    QAction *config = m_deviceActions.value(kRemoteConfig);
    QAction *talk = m_deviceActions.value(kDualTalk);
    QAction *audio = m_actions.value(kTwowayAudio);

    m_deviceActions.value(kMobileStreamAll)->setVisible(kind == 3);

    alarm->setEnabled(online);
    alarm->setChecked(groupDevice->active);
    audio->setEnabled(online);
    // The rights are told when it is taken, not by a grey entry.
    config->setEnabled(online && !groupDevice->isVirtual);
    // Not offered at all for a device that has no configuration pages, as talk is not.
    config->setVisible(MainViewActions::hasRemoteConfigRunner() && device && device->offersRemoteConfig());
    talk->setVisible(talkFlag);
    if (online && talkFlag) {
        talk->setEnabled(true);
        talk->setChecked(device->talk != nullptr);
    } else {
        talk->setEnabled(false);
        talk->setChecked(false);
    }

    int channels = 0;
    int previewing = 0;
    for (const ZKGroupChannel *channel : groupDevice->channels()) {
        ++channels;
        if (isPreviewing(channel))
            ++previewing;
    }

    QAction *open = m_deviceActions.value(kOpenAllChannels);
    QAction *close = m_deviceActions.value(kCloseAllChannels);
    const bool shown = previewing > 0 || (m_facts.isDeviceShown && m_facts.isDeviceShown(groupDevice));
    open->setEnabled(online && (previewing == 0 || previewing < channels));
    close->setEnabled(shown);

    StreamCount count;
    count.add(groupDevice->channels());
    QList<QAction *> streams{m_deviceActions.value(kMainStreamAll), m_deviceActions.value(kSubStreamAll)};
    if (kind == 3)
        streams << m_deviceActions.value(kMobileStreamAll);
    else
        m_deviceActions.value(kMobileStreamAll)->setChecked(false);
    markStreams(streams, count);
}

void MainViewTree::prepareChannelMenu(const ZKGroupChannel *channel)
{
    if (!channel)
        return;
    QAction *main = m_actions.value(kMainStream);
    QAction *sub = m_actions.value(kSubStream);
    QAction *mobile = m_actions.value(kMobileStream);

    const ZKDevice *device = channelDevice(channel);
    const int kind = device ? device->kind : -1;
    bool mobileShown = kind == 3 || kind == 4;
    if (kind == 6)
        mobileShown = channel->NO >= device->devInfo.byte(ZKDevInfoRecord::kAnalogChannels);
    mobile->setVisible(mobileShown);

    // Any stream type but main and sub is the mobile stream.
    StreamCount count;
    count.add(channel);
    QList<QAction *> streams{main, sub};
    if (mobileShown)
        streams << mobile;
    else
        mobile->setChecked(false);
    markStreams(streams, count);
}

// ---------------------------------------------------------------------------------------------
// Dragging

void MainViewTree::mousePressEvent(QMouseEvent *event)
{
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_pressPoint = event->position().toPoint();
}

void MainViewTree::mouseMoveEvent(QMouseEvent *event)
{
    QTreeView::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    // The pressed row travels, wherever the cursor is by now.
    const QModelIndex index = indexAt(m_pressPoint);
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !index.model())
        return;
    // The grid reads this data back: one encoding for both ends.
    QMimeData *mime = ZKVideoScreen::makeTreeDragData(index);
    if (!mime)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    QString icon;
    const auto *groups = qobject_cast<const ZKGroupsModel *>(index.model());
    switch (groups ? groups->itemType(index) : ZKGroupsModel::NoItem) {
    case ZKGroupsModel::GroupItem:
        icon = QStringLiteral("addgroup");
        break;
    case ZKGroupsModel::GroupDeviceItem:
        icon = QStringLiteral("device");
        break;
    case ZKGroupsModel::ChannelItem:
        icon = QStringLiteral("channel");
        break;
    default:
        break;
    }
    if (!icon.isEmpty()) {
        const QPixmap picture(Model_ServiceLocator::iconPath(icon));
        if (!picture.isNull())
            drag->setPixmap(picture.scaledToWidth(kDragIconWidth, Qt::SmoothTransformation));
    }
    execDrag(drag);
    setState(QAbstractItemView::NoState);
}

void MainViewTree::execDrag(QDrag *drag)
{
    drag->exec(Qt::MoveAction);
    // One drag object per drag, not one more child of the view each time.
    drag->deleteLater();
}

// ---------------------------------------------------------------------------------------------
// Context menus

void MainViewTree::popupMenu(QMenu *menu, const QPoint &globalPos)
{
    menu->popup(globalPos);
}

void MainViewTree::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    const auto *groups = qobject_cast<const ZKGroupsModel *>(model());
    if (!index.isValid() || !groups)
        return;
    event->accept();
    m_menuIndex = index;
    // The page's actions work on the current row: make it the row whose menu is shown.
    if (currentIndex() != index)
        setCurrentIndex(index);
    QMenu *menu = nullptr;
    switch (groups->itemType(index)) {
    case ZKGroupsModel::GroupItem:
        prepareGroupMenu(static_cast<const ZKGroup *>(index.internalPointer()));
        menu = m_groupMenu;
        break;
    case ZKGroupsModel::GroupDeviceItem:
        prepareDeviceMenu(static_cast<const ZKGroupDevice *>(index.internalPointer()));
        menu = m_deviceMenu;
        break;
    case ZKGroupsModel::ChannelItem:
        prepareChannelMenu(static_cast<const ZKGroupChannel *>(index.internalPointer()));
        menu = m_channelMenu;
        break;
    default:
        return;
    }
    // An edition without stream choice leaves the channel menu empty: nothing to show then.
    if (!menu->actions().isEmpty())
        popupMenu(menu, event->globalPos());
}
