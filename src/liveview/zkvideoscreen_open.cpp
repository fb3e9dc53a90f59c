// Opening channels, devices and groups into the grid: by call, by drops from the channel tree and
// by replaying a saved page; pane swaps with the channel tree's order; remembered channels; the
// relay time limit.
#include "zkvideoscreen.h"
#include "common/zklogcategories.h"

#include "liveforcedpassword.h"
#include "livesupport.h"
#include "mainviewstatus.h"
#include "previewregistry.h"
#include "previewvideo.h"
#include "previewvideoframe.h"
#include "zkvideoscreenlayout.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkcuruserright.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkrightactions.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPersistentModelIndex>

#include <algorithm>

namespace {

constexpr int kTextOneChannelFailed = 576;
constexpr int kTextChannelsFailed = 577;
constexpr int kTextNoChannelOpened = 8011;
constexpr int kTextChannelOffline = 578;
constexpr int kTextDeviceOffline = 579;
constexpr int kTextNoRightReason = 2975; // follows the failed-channel text
constexpr int kTextChannelsLeftOut = 8911; // "%1 channels were not opened: all %2 panes ..."
constexpr int kTextChannelLeftOut = 8912;
const char kChannelOfflineText[] = "Channel offline!";
const char kOrChannelOfflineText[] = " or Channel offline!";
const char kRelayTimeUpText[] = "Connection time's up.Please reconnect.";

// liveStreamCode() returns one of these two codes and writeStreamCode() stores it as the channel's
// StreamType.
constexpr int kVideoScreenOpenSubStream = 1;
constexpr int kMobileStream = 2;
// Compared with channelStatusState() in openGroupRequest(), where a channel in another
// non-negative state is reported as offline.
constexpr int kConnectedIpChannel = 2;

// The model registered with the service locator wins over the class's own instance. Code that goes
// on to use the result tests it for null first.
ZKGroupsModel *groupsModel()
{
    if (ZKGroupsModel *model = Model_ServiceLocator::groupsModel())
        return model;
    return ZKGroupsModel::instance();
}

// A channel may carry its device itself or reach it through its group device, so both ways are
// tried. Null comes back when neither leads to a device, and callers must be ready for that.
ZKDevice *deviceOf(const ZKGroupChannel *channel)
{
    if (!channel)
        return nullptr;
    if (ZKDevice *d = channel->device())
        return d;
    const ZKGroupDevice *gd = channel->groupDevice();
    return gd ? gd->device() : nullptr;
}

// A null device counts as not relayed, so the result of deviceOf() can be passed straight in.
bool relayConnected(const ZKDevice *device)
{
    return device && device->relayMode != 0;
}

// The channel must not be null: callers check first. Streaming counts as live too, so a channel
// that is already playing somewhere is not reported as offline.
bool isLive(const ZKGroupChannel *channel)
{
    const int state = channel->liveState();
    return state == ZKGroupChannel::StateOnline || state == ZKGroupChannel::StateStreaming;
}

// A channel already shown keeps the stream its pane plays: opening it again (its group or device
// dropped once more) leaves that pane as it is, and the menus show the channel's stream type.
void writeStreamCode(ZKGroupChannel *channel)
{
    if (getPreviewVideoByChannel(channel))
        return;
    channel->StreamType = ushort(ZKVideoScreen::liveStreamCode(deviceOf(channel)));
}

// Matches by ID and not by pointer. The result is the position in the device's own channel list,
// which reorderTreeAfterSwap() uses as the row under the device's index; -1 means a null argument
// or a channel the device does not hold.
int rowAmong(const ZKGroupDevice *device, const ZKGroupChannel *channel)
{
    if (!device || !channel)
        return -1;
    const QList<ZKGroupChannel *> &channels = device->channels();
    for (int i = 0; i < channels.size(); ++i)
        if (channels.at(i)->ID == channel->ID)
            return i;
    return -1;
}

// Walks groups, then their devices, then their channels, and compares the ID only with items of
// the wanted kind, so a group and a channel with equal IDs are not confused. Callers cast the
// result statically, which is right only while they cast to the class belonging to the kind they
// asked for.
QObject *treeItem(ZKGroupsModel *model, int kind, qint64 id)
{
    if (!model)
        return nullptr;
    const QList<ZKGroup *> groups = model->groups();
    for (ZKGroup *group : groups) {
        if (kind == ZKGroupsModel::GroupItem && group->ID == id)
            return group;
        for (ZKGroupDevice *gd : std::as_const(group->devices())) {
            if (kind == ZKGroupsModel::GroupDeviceItem && gd->ID == id)
                return gd;
            if (kind == ZKGroupsModel::ChannelItem)
                for (ZKGroupChannel *c : std::as_const(gd->channels()))
                    if (c->ID == id)
                        return c;
        }
    }
    return nullptr;
}

ZKGroupChannel *channelById(qint64 id)
{
    return static_cast<ZKGroupChannel *>(treeItem(groupsModel(), ZKGroupsModel::ChannelItem, id));
}

} // namespace

// --- rights, stream codes and texts ----------------------------------------------------------

int ZKVideoScreen::liveStreamCode(const ZKDevice *device)
{
    return device && (device->kind == 3 || device->kind == 4) ? kMobileStream : kVideoScreenOpenSubStream;
}

// Both the user's right and the device's own permission must allow it. With no user right object
// the answer is no, while a channel without a group device is judged by the user's right alone.
bool ZKVideoScreen::mayViewLive(ZKGroupChannel *channel)
{
    if (!channel)
        return false;
    const ZKCurUserRight *right = Model_ServiceLocator::curUserRight();
    if (!right || !right->canLiveView(channel))
        return false;
    const ZKGroupDevice *gd = channel->groupDevice();
    return !gd || gd->deviceAllows(ZKGroupDevice::LiveRight, channel);
}

// Builds one notice for a whole batch from the number of failures and the reasons met. For
// example, 3 failures out of 8, some offline and some without the right, give the "channels
// failed" text, then the missing-right reason, then " or Channel offline!". With exactly 1 failure
// the channel's name is put in; the name is not used for larger counts.
QString ZKVideoScreen::openFailureText(int failedCount, const QString &channelName, bool someOffline,
                                       bool someWithoutRight, bool devicesOffline, bool noneOpened)
{
    // Nothing opened, and only for want of the right: the refusal a single channel's opening
    // shows, so that a drop and a double click say the same.
    if (noneOpened && someWithoutRight && !someOffline && !devicesOffline)
        return ZKRights::refusalText(ZKRights::LiveView);
    // "Some" would be untrue when every channel was refused.
    QString text = failedCount == 1 ? uiText(kTextOneChannelFailed) + channelName + QLatin1Char(' ')
                   : noneOpened     ? uiText(kTextNoChannelOpened)
                                    : uiText(kTextChannelsFailed);
    // The three branches cover one reason, the other, or both. With neither flag set no reason is
    // added.
    if (someWithoutRight && !someOffline)
        text += uiText(kTextNoRightReason);
    else if (someOffline && !someWithoutRight)
        text += QLatin1String(kChannelOfflineText);
    else if (someOffline && someWithoutRight)
        text += uiText(kTextNoRightReason) + QLatin1String(kOrChannelOfflineText);
    if (devicesOffline)
        text += uiText(kTextChannelOffline);
    return text;
}

// The upper bound on panes for both openChannels() and the check of saved pane indexes. It is read
// afresh on each call because it depends on flag 8.
int ZKVideoScreen::paneLimit() const
{
    return flag(8) ? kWidePaneLimit : kPaneLimit;
}

bool ZKVideoScreen::stopRemotePlaybackForPreview()
{
    // The playback page stops only what plays; nothing playing leaves it untouched.
    subsystemHooks()->stopAllPlayback();
    return true;
}

// --- one channel -----------------------------------------------------------------------------

void ZKVideoScreen::openChannel(ZKGroupChannel *channel)
{
    if (!channel)
        return;
    if (relayConnected(deviceOf(channel)))
        startRelayLimit();
    if (flag(18))
        stopRemotePlaybackForPreview();
    // The mode and the stream code are set before the checks and before a pane takes the channel,
    // so that setChannel() finds the StreamType already written.
    m_openMode = OpenChannel;
    writeStreamCode(channel);
    // State is checked before the right: an offline channel the user may not view is reported as
    // offline.
    if (!isLive(channel)) {
        const ZKDevice *device = deviceOf(channel);
        LiveNotice::text(device ? device->refusalText(uiText(kTextChannelOffline), channel->Name)
                                : uiText(kTextChannelOffline));
        return;
    }
    if (!mayViewLive(channel)) {
        // The user's right or the device's own account: to the operator the same lacking right.
        ZKRights::refuse(ZKRights::LiveView);
        return;
    }
    if (m_panes.isEmpty())
        return;
    // A selected pane takes the channel even if it already shows another one. Callers that want a
    // particular pane therefore select it first, as dropEvent() does.
    if (m_selected) {
        m_selected->setChannel(channel);
        const AppConfig *c = AppConfig::instance();
        if (c && c->autoOpenSound.value())
            m_selected->setSound(true);
    } else {
        // Without a selection the first empty pane is used, and when none is empty the last pane
        // is overwritten. With four panes of which 0 and 1 are busy, pane 2 is taken; with all
        // four busy, pane 3 loses its channel. The pane used becomes the selected one.
        PreviewVideoFrame *target = nullptr;
        for (PreviewVideoFrame *pane : std::as_const(m_panes)) {
            if (!pane->channel()) {
                target = pane;
                break;
            }
        }
        if (!target)
            target = m_panes.last();
        target->setChannel(channel);
        setSelectedVideo(target);
    }
    syncGroupTree();
    updatePageInfo();
}

// --- many channels ---------------------------------------------------------------------------

void ZKVideoScreen::openChannels(QList<ZKGroupChannel *> channels, int num, int bsend)
{
    if (!channels.isEmpty() && relayConnected(deviceOf(channels.first())))
        startRelayLimit();
    // Remembered and restored channels come back long after they were checked: state and rights
    // are those of this moment.
    QList<ZKGroupChannel *> list;
    // Refusals are gathered and shown once after the loop, so ten channels without the right cause
    // one message and not ten. Null, repeated and non-live channels are left out without a message
    // here.
    bool refused = false;
    for (ZKGroupChannel *channel : std::as_const(channels)) {
        if (!channel || list.contains(channel) || !isLive(channel))
            continue;
        if (!mayViewLive(channel)) {
            refused = true;
            continue;
        }
        list.append(channel);
    }
    if (refused)
        ZKRights::refuse(ZKRights::LiveView);

    const int limit = paneLimit();
    const AppConfig *c = AppConfig::instance();
    const bool sound = c && c->autoOpenSound.value() && c->enableMultiSound.value();
    // A restored channel goes back to its saved pane while that pane is free; the others take
    // the first free panes.
    for (ZKGroupChannel *channel : std::as_const(list)) {
        // Restored channels are placed before the general filling below; otherwise an ordinary
        // channel could take a saved pane first.
        const auto saved = m_savedPanes.constFind(channel->ID);
        if (saved == m_savedPanes.cend())
            continue;
        PreviewVideoFrame *pane = paneAt(saved.value());
        // The saved position is used up by this attempt, whether or not the pane was free. The
        // value has been read by then, since erasing ends the iterator's validity. A channel whose
        // pane is busy stays in the list and takes a free pane in the loop below.
        m_savedPanes.erase(saved);
        if (!pane || pane->channel() || getPreviewVideoByChannel(channel))
            continue;
        pane->setChannel(channel);
        if (sound)
            pane->setSound(true);
    }
    // k walks the panes and j the channels, both only forwards. With four panes, 0 and 2 busy, and
    // three new channels, the first goes to pane 1 and the second to pane 3; then k reaches n, a
    // fifth pane is created and takes the third channel, provided the limit allows five.
    int k = 0;
    int j = 0;
    int n = int(m_panes.size());
    while (k < n) {
        // Channels that already have a pane are passed over, which covers both those shown earlier
        // and those just put back into their saved panes.
        while (j < list.size() && getPreviewVideoByChannel(list.at(j)))
            ++j;
        if (j >= list.size())
            break;
        // k is not advanced after a placement: the pane just filled now has a channel, so this
        // loop steps past it on the next round.
        while (k < n && m_panes.at(k)->channel())
            ++k;
        if (k >= limit)
            break;
        // k == n means that every existing pane is busy. n has to grow with the new pane, or the
        // outer loop would end before the remaining channels are placed.
        if (k == n) {
            createPane();
            ++n;
        }
        m_panes.at(k)->setChannel(list.at(j));
        if (sound)
            m_panes.at(k)->setSound(true);
        ++j;
    }
    // The channels past the last pane the grid may have are said, not dropped in silence.
    const auto leftOut = std::count_if(list.cbegin(), list.cend(),
                                       [](ZKGroupChannel *channel) { return !getPreviewVideoByChannel(channel); });
    if (leftOut == 1)
        LiveNotice::text(uiText(kTextChannelLeftOut).arg(limit));
    else if (leftOut > 1)
        LiveNotice::text(uiText(kTextChannelsLeftOut).arg(leftOut).arg(limit));
    updatePageInfo();
    // openChannelInVideo() leaves the selection here when the saved selected channel could not be
    // shown at once. It is cleared on first use, so later openings of the same channel do not move
    // the selection again.
    if (m_restoreSelection && list.contains(m_restoreSelection.data())) {
        ZKGroupChannel *channel = m_restoreSelection.data();
        m_restoreSelection = nullptr;
        for (PreviewVideoFrame *pane : std::as_const(m_panes)) {
            if (pane->channel() == channel) {
                setSelectedVideo(pane);
                break;
            }
        }
    }
    // A valid layout number asks for that layout's full pane count, even if fewer channels are
    // open. Any other num, such as the -1 passed by the device and group openings, asks for the
    // number of opened videos.
    int count = getOpenedVideoCount();
    ZKVideoScreenLayoutManager *layouts = ZKVideoScreenLayoutManager::instance();
    if (num >= 0 && num < layouts->layoutCount())
        count = layouts->layout(num)->videoCount();
    if (bsend)
        emit ChangeScreenLayoutRequest(count);
}

// Sorts the device's channels into openable and failed, gives one notice for all failures and
// passes the rest to openChannels(). Offline is tested before the right, so each failed channel
// counts under one reason only.
void ZKVideoScreen::openDeviceRequest(ZKGroupDevice *device, QModelIndex)
{
    if (!device)
        return;
    if (flag(18))
        stopRemotePlaybackForPreview();
    if (device->deviceStatus() != ZKDevice::Online) {
        LiveNotice::text(device->device() ? device->device()->refusalText(uiText(kTextDeviceOffline))
                                          : uiText(kTextDeviceOffline));
        return;
    }
    QList<ZKGroupChannel *> open;
    QList<ZKGroupChannel *> failed;
    bool offline = false;
    bool withoutRight = false;
    for (ZKGroupChannel *channel : std::as_const(device->channels())) {
        writeStreamCode(channel);
        if (!isLive(channel)) {
            failed.append(channel);
            offline = true;
        } else if (mayViewLive(channel)) {
            open.append(channel);
        } else {
            failed.append(channel);
            withoutRight = true;
        }
    }
    if (!failed.isEmpty())
        LiveNotice::text(openFailureText(int(failed.size()), failed.first()->Name, offline, withoutRight, false,
                                         open.isEmpty()));
    // bsend is true so that the layout is asked to follow the new number of open videos.
    openChannels(open, -1, true);
}

void ZKVideoScreen::openGroupRequest(ZKGroup *group, QModelIndex)
{
    if (!group)
        return;
    if (flag(18))
        stopRemotePlaybackForPreview();
    // A password dialog runs a nested event loop: devices and channels may go meanwhile.
    QList<QPointer<ZKGroupDevice>> devices;
    for (ZKGroupDevice *gd : std::as_const(group->devices()))
        devices.append(gd);
    QList<QPointer<ZKGroupChannel>> open;
    // These raw pointers are only counted and never followed, because the channels may be gone by
    // the time the notice is built. That is also why the first failed channel's name is copied at
    // once.
    QList<ZKGroupChannel *> failed;
    QString firstFailedName;
    int offlineDevices = 0;
    bool offline = false;
    bool withoutRight = false;
    auto fail = [&](ZKGroupChannel *channel, bool isOffline) {
        if (failed.isEmpty())
            firstFailedName = channel->Name;
        failed.append(channel);
        (isOffline ? offline : withoutRight) = true;
    };
    // Each pointer is tested again on its turn, since a dialog run for an earlier device may have
    // removed this one.
    for (const QPointer<ZKGroupDevice> &gd : std::as_const(devices)) {
        if (!gd)
            continue;
        if (gd->deviceStatus() == ZKDevice::Offline) {
            ++offlineDevices;
            continue;
        }
        ZKDevice *device = gd->device();
        if (!device)
            continue;
        // The device's channels are not opened in this pass. After the dialog the loop goes
        // straight to the next entry without touching gd or device again, as either may have gone
        // meanwhile.
        if (deviceMustChangePassword(device)) {
            runForcedPasswordChange(device, kPasswordTitleText, kPasswordDoneText, kPasswordFailText);
            continue;
        }
        // For these devices the device's status for each channel number decides. For the others,
        // kind 4 included, the channel's own live state does.
        const bool perChannel = device->hasIpChannels() && device->kind != 4;
        for (ZKGroupChannel *channel : std::as_const(gd->channels())) {
            if (!mayViewLive(channel)) {
                fail(channel, false);
                continue;
            }
            if (!perChannel) {
                // A device that is not connected has no live channels: say so, not silence.
                if (isLive(channel))
                    open.append(channel);
                else
                    fail(channel, true);
                continue;
            }
            // A negative state or a number at or beyond ChannelNum means the device has no such
            // channel to report on: it is skipped and not counted as a failure. With ChannelNum 8
            // the numbers 0 to 7 are looked at.
            const int state = device->channelStatusState(channel->NO);
            if (state < 0 || channel->NO >= device->ChannelNum)
                continue;
            if (state == kConnectedIpChannel)
                open.append(channel);
            else
                fail(channel, true);
        }
    }
    if (!failed.isEmpty())
        LiveNotice::text(openFailureText(int(failed.size()), firstFailedName, offline, withoutRight, offlineDevices > 0,
                                         open.isEmpty()));
    // Only channels that outlived the dialogs are passed on. Their stream codes are written now,
    // before openChannels() gives them to panes.
    QList<ZKGroupChannel *> list;
    for (const QPointer<ZKGroupChannel> &channel : std::as_const(open)) {
        if (!channel)
            continue;
        writeStreamCode(channel);
        list.append(channel);
    }
    openChannels(list, -1, true);
}

// Every group goes through the full group path in turn, with its own notice. Panes filled by one
// group are busy for the next, so the groups add up in the grid instead of replacing one another.
void ZKVideoScreen::openAllGroups()
{
    ZKGroupsModel *model = groupsModel();
    if (!model)
        return;
    const QList<ZKGroup *> groups = model->groups();
    for (ZKGroup *group : groups)
        openGroupRequest(group, QModelIndex());
}

// --- drops from the channel tree -------------------------------------------------------------

QMimeData *ZKVideoScreen::makeTreeDragData(const QModelIndex &index)
{
    const auto *model = qobject_cast<const ZKGroupsModel *>(index.model());
    if (!model || model->itemType(index) == ZKGroupsModel::NoItem)
        return nullptr;
    QMimeData *mime = model->mimeData({index});
    if (!mime)
        return nullptr;
    // The model's own payload is stored a second time under the grid's format, the one
    // readTreeDragData() looks for. Without this copy the grid would refuse the drag.
    mime->setData(QString::fromLatin1(kTreeDragFormat), mime->data(QString::fromLatin1(ZKGroupsModel::kItemMimeType)));
    return mime;
}

// Expects exactly a 64-bit process ID, a 32-bit kind and a 64-bit item ID, 20 bytes in all;
// shorter or longer data is refused. The process must be this one, because an ID from another
// running instance could name a different item here. kind and id are written only on success.
bool ZKVideoScreen::readTreeDragData(const QMimeData *data, int &kind, qint64 &id)
{
    if (!data || !data->hasFormat(QString::fromLatin1(kTreeDragFormat)))
        return false;
    const QByteArray bytes = data->data(QString::fromLatin1(kTreeDragFormat));
    QDataStream in(bytes);
    qint64 process = 0;
    qint32 k = 0;
    qint64 i = -1;
    in >> process >> k >> i;
    // The range test relies on the item kinds lying together in the enum, from GroupItem to
    // ChannelItem.
    if (in.status() != QDataStream::Ok || !in.atEnd() || process != QCoreApplication::applicationPid()
        || k < ZKGroupsModel::GroupItem || k > ZKGroupsModel::ChannelItem)
        return false;
    kind = k;
    id = i;
    return true;
}

QObject *ZKVideoScreen::dropSource(const QDropEvent *event) const
{
    return event->source();
}

// The one test shared by enter, move and drop, so that the cursor never promises a drop that
// dropEvent() would refuse. kind and id may be null when the caller wants only the answer.
bool ZKVideoScreen::acceptsTreeDrag(const QDropEvent *event, int *kind, qint64 *id) const
{
    if (!event->mimeData() || !(event->possibleActions() & Qt::MoveAction))
        return false;
    // Another application's drag has no source in this process.
    if (!dropSource(event))
        return false;
    int k = 0;
    qint64 i = -1;
    if (!readTreeDragData(event->mimeData(), k, i))
        return false;
    if (kind)
        *kind = k;
    if (id)
        *id = i;
    return true;
}

void ZKVideoScreen::dragEnterEvent(QDragEnterEvent *event)
{
    if (!acceptsTreeDrag(event)) {
        event->ignore();
        return;
    }
    // The action is set explicitly and accept() is used instead of acceptProposedAction(), so the
    // drag stays a move whatever action the held keys propose.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ZKVideoScreen::dragMoveEvent(QDragMoveEvent *event)
{
    if (!acceptsTreeDrag(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// The position is in this grid's coordinates, which are those of geometry() for panes that are its
// direct children. Hidden panes keep their old geometry and must be passed over, or a drop could
// land in a pane nobody sees.
PreviewVideoFrame *ZKVideoScreen::visiblePaneAt(const QPoint &position) const
{
    for (PreviewVideoFrame *pane : m_panes)
        if (!pane->isHidden() && pane->geometry().contains(position))
            return pane;
    return nullptr;
}

void ZKVideoScreen::dropEvent(QDropEvent *event)
{
    int kind = 0;
    qint64 id = -1;
    if (!acceptsTreeDrag(event, &kind, &id)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    ZKGroupsModel *model = groupsModel();
    // The drag carries only a kind and an ID, so the item is looked up again here; one deleted
    // during the drag is not found and the drop does nothing. A found object also proves that
    // model is not null, as treeItem() returns null without a model.
    QObject *object = treeItem(model, kind, id);
    if (!object)
        return;
    const QModelIndex index = model->indexOfObject(object);
    m_lastDropped = object;
    const QPoint position = event->position().toPoint();
    switch (kind) {
    case ZKGroupsModel::GroupItem:
        m_openMode = OpenAll;
        openGroupRequest(static_cast<ZKGroup *>(object), index);
        // Clearing the selection afterwards matters for the next single channel: openChannel()
        // then looks for an empty pane instead of overwriting the selected one.
        setSelectedVideo(nullptr);
        break;
    case ZKGroupsModel::GroupDeviceItem: {
        m_openMode = OpenDevice;
        auto *gd = static_cast<ZKGroupDevice *>(object);
        ZKDevice *device = gd->device();
        if (!device)
            return;
        if (deviceMustChangePassword(device)) {
            runForcedPasswordChange(device, kPasswordTitleText, kPasswordDoneText, kPasswordFailText);
            return;
        }
        if (PreviewVideoFrame *pane = visiblePaneAt(position))
            setSelectedVideo(pane);
        openDeviceRequest(gd, index);
        setSelectedVideo(nullptr);
        break;
    }
    case ZKGroupsModel::ChannelItem: {
        auto *channel = static_cast<ZKGroupChannel *>(object);
        ZKGroupDevice *gd = channel->groupDevice();
        ZKDevice *device = gd ? gd->device() : nullptr;
        if (!device)
            return;
        m_openMode = OpenChannel;
        // The drop ends with the password dialog and the channel is not opened by it. Going on
        // would use pointers that may not have survived the dialog's event loop.
        if (deviceMustChangePassword(device)) {
            runForcedPasswordChange(device, kPasswordTitleText, kPasswordDoneText, kPasswordFailText);
            return;
        }
        // openChannel() puts the channel into the selected pane, so selecting the pane under the
        // cursor is what makes the drop land there. A drop outside the visible panes keeps the
        // present selection.
        if (PreviewVideoFrame *pane = visiblePaneAt(position))
            setSelectedVideo(pane);
        openChannel(channel);
        emit curVideoStatusChanged(m_selected);
        break;
    }
    default:
        break;
    }
}

// --- swapping panes --------------------------------------------------------------------------

void ZKVideoScreen::doSwitchVideoFrame(PreviewVideoFrame *source, PreviewVideoFrame *target)
{
    if (!source || !target || source == target)
        return;
    if (source->parentWidget() != target->parentWidget()) {
        ZKGroupChannel *moving = source->channel();
        ZKGroupChannel *replaced = target->channel();
        // The source is emptied first so that the moving channel is not held by two panes at once.
        // The replaced channel may be null, which leaves the source empty.
        source->setChannel(nullptr);
        target->setChannel(moving);
        source->setChannel(replaced);
        if (auto *sourceGrid = qobject_cast<ZKVideoScreen *>(source->parentWidget()))
            if (sourceGrid->controlBars())
                sourceGrid->controlBars()->hideControlBar();
        return;
    }
    const int s = int(m_panes.indexOf(source));
    const int t = int(m_panes.indexOf(target));
    if (s < 0 || t < 0)
        return;
    ZKGroupChannel *a = source->channel();
    ZKGroupChannel *b = target->channel();
    ZKGroupDevice *d = a ? a->groupDevice() : nullptr;
    ZKGroupDevice *e = b ? b->groupDevice() : nullptr;
    // The tree is touched only if the target is empty or both channels belong to one device.
    // Channels of different devices just swap panes. An empty source dragged onto a channel that
    // has a device also swaps without a tree change, while two empty panes return here and nothing
    // moves.
    if (!(e && e != d)) {
        if (!d)
            return;
        reorderTreeAfterSwap(t, a, b, d);
    }
    // The order of m_panes is the order of the grid, so exchanging the two entries and laying out
    // again from the current page start is the whole swap. reorderTreeAfterSwap() has run by now
    // and has seen the old order.
    m_panes[s] = target;
    m_panes[t] = source;
    restoreLayout(m_pageStart);
}

// The channel tree follows the panes: two channels of one device exchange their rows, and a
// channel moved onto an empty pane goes next to the channel of the nearest open pane.
void ZKVideoScreen::reorderTreeAfterSwap(int t, ZKGroupChannel *a, ZKGroupChannel *b, ZKGroupDevice *d)
{
    ZKGroupsModel *model = groupsModel();
    if (!model)
        return;
    const int rowA = rowAmong(d, a);
    const QModelIndex devIndex = model->indexOfGroupDevice(d);
    if (rowA < 0 || !devIndex.isValid())
        return;
    // Persistent indexes are needed because the first moveItem() shifts rows; plain indexes would
    // then point at other channels.
    const QPersistentModelIndex idxA = model->childIndex(devIndex, rowA);
    if (b) {
        const int rowB = rowAmong(d, b);
        const QPersistentModelIndex idxB = model->childIndex(devIndex, rowB);
        // The reference marks a's old place by a neighbour: the row above it or, when a is first,
        // the first row that is not b. With a in row 2 and b in row 5, a goes in front of b, then
        // b goes behind the item from row 1, giving 0, 1, b, 3, 4, a. With a in row 0, b goes in
        // front of the reference instead.
        const QPersistentModelIndex reference = model->childIndex(devIndex, rowA > 0 ? rowA - 1 : (rowB == 1 ? 0 : 1));
        if (!idxA.isValid() || !idxB.isValid())
            return;
        model->moveItem(idxA, idxB, true);
        if (reference.isValid())
            model->moveItem(idxB, reference, rowA == 0);
        return;
    }
    int found = -1;
    bool before = true;
    // The nearest open pane before the target is preferred, and the panes after it are searched
    // only when there is none. The panes are not swapped yet, so the search can find a's own pane;
    // idxK then equals idxA and the tree stays as it is.
    for (int i = t - 1; i >= 0 && found < 0; --i)
        if (m_panes.at(i)->channel())
            found = i;
    if (found < 0) {
        before = false;
        for (int i = t; i < m_panes.size() && found < 0; ++i)
            if (m_panes.at(i)->channel())
                found = i;
    }
    if (found < 0)
        return;
    ZKGroupChannel *k = m_panes.at(found)->channel();
    // A neighbour from another device has no row under d, so d's first row is used in its place. A
    // channel thus never leaves its own device in the tree.
    const int rowK = k->groupDevice() == d ? rowAmong(d, k) : 0;
    const QModelIndex idxK = model->childIndex(devIndex, std::max(0, rowK));
    if (idxK.isValid() && idxK != QModelIndex(idxA))
        model->moveItem(idxA, idxK, !before);
}

// --- relay time limit ------------------------------------------------------------------------

qint64 ZKVideoScreen::relayNow() const
{
    // Milliseconds, from the clock function if one is set, else from the elapsed timer. Only
    // differences between two readings are used, so the starting point does not matter.
    return m_relayClock ? m_relayClock() : m_relayElapsed.elapsed();
}

// Every further relayed opening starts the full limit again, so the time counts from the latest
// opening and not from the first.
void ZKVideoScreen::startRelayLimit()
{
    m_lastRelayOpen = relayNow();
    m_relayOpened = true;
    m_relayTimer.start(kRelayLimitMs);
}

void ZKVideoScreen::doStopRelayPreview()
{
    if (m_relayOpened) {
        // If the timer ends early by this clock, it is set again for the rest. For an opening at
        // 5000 and a reading of 8000, 3000 ms are used up and the timer runs for kRelayLimitMs
        // minus 3000.
        const qint64 remaining = kRelayLimitMs - (relayNow() - m_lastRelayOpen);
        if (remaining > 0) {
            m_relayTimer.start(int(remaining));
            return;
        }
    }
    m_relayTimer.stop();
    m_relayOpened = false;
    // The loop runs over its own copy of the list, so a change to m_panes during stop() cannot
    // disturb it. Panes without a relayed channel keep playing.
    const QVector<PreviewVideoFrame *> panes = m_panes;
    for (PreviewVideoFrame *pane : panes) {
        ZKGroupChannel *channel = pane->channel();
        if (!channel || !relayConnected(deviceOf(channel)))
            continue;
        pane->stop();
        LiveNotice::text(QLatin1String(kRelayTimeUpText));
    }
}

// --- remembered channels ---------------------------------------------------------------------

void ZKVideoScreen::MutexStopAllPreview()
{
    // One entry per channel; a second stop with nothing open keeps what the first remembered.
    QList<ZKGroupChannel *> open;
    for (PreviewVideoFrame *pane : std::as_const(m_panes)) {
        // The channel is read before stop(), so remembering it does not depend on what stop()
        // leaves in the pane.
        if (ZKGroupChannel *channel = pane->channel()) {
            if (!open.contains(channel))
                open.append(channel);
            pane->stop();
        }
    }
    if (!open.isEmpty())
        m_remembered = open;
    if (m_controlBars)
        m_controlBars->hideControlBar();
    updatePageInfo();
    syncGroupTree();
}

// openChannels() checks state and rights anew, so a remembered channel that is no longer live is
// left out and, the list being cleared, is not tried again by a later call. num picks the layout
// to ask for.
void ZKVideoScreen::restoreOpenChannels(int num)
{
    if (flag(18))
        stopRemotePlaybackForPreview();
    // Reopened once: a pane closed by hand afterwards stays closed.
    const QList<ZKGroupChannel *> channels = m_remembered;
    m_remembered.clear();
    openChannels(channels, num, true);
}

// Removes the three ways by which the channel could come back by itself: the remembered list, its
// saved pane and the LoginSuccess connection made by openChannelInVideo(). Leaving one in place
// could reopen what the operator stopped.
void ZKVideoScreen::forgetOperatorStopped(ZKGroupChannel *channel)
{
    if (!channel)
        return;
    m_remembered.removeAll(channel);
    m_savedPanes.remove(channel->ID);
    disconnect(channel, &ZKGroupChannel::LoginSuccess, this, nullptr);
}

// --- replaying a saved page ------------------------------------------------------------------

void ZKVideoScreen::setPendingRestore(const MainViewStatus &status)
{
    const AppConfig *c = AppConfig::instance();
    if (!c || !c->liveViewStatus.value())
        return;
    // The status is copied, so the caller's object need not outlive the call. A second call before
    // the delay ends replaces the first page and starts the delay again.
    delete m_pendingStatus;
    m_pendingStatus = new MainViewStatus(status);
    m_restoreTimer.start(kRestoreDelayMs);
}

void ZKVideoScreen::openChannelInVideo(const VideoStatus &status)
{
    ZKGroupChannel *channel = channelById(status.groupChannelID);
    if (!channel) {
        qCDebug(lcLiveView) << "ZKVideoScreen:openChannelInVideo: ch == NULL";
        return;
    }
    ZKGroupDevice *gd = channel->groupDevice();
    ZKDevice *device = gd ? gd->device() : nullptr;
    if (!device || deviceMustChangePassword(device))
        return;
    // A saved index comes from a settings file: it stays within the panes a grid may open.
    if (status.videoIndex < 0 || status.videoIndex >= paneLimit()) {
        qWarning() << "ZKVideoScreen: saved pane index out of range:" << status.videoIndex;
        return;
    }
    PreviewVideoFrame *pane = paneAt(status.videoIndex);
    // Connected before the state is checked, so a later login opens the channel through
    // openChannels(). Qt::UniqueConnection keeps repeated restores from opening it several times
    // per login.
    connect(channel, &ZKGroupChannel::LoginSuccess, this,
            qOverload<QList<ZKGroupChannel *>, int, int>(&ZKVideoScreen::openChannels), Qt::UniqueConnection);
    // Only StateOffline or a missing right postpones the channel. Its pane index and, if it was
    // selected, the selection are kept for openChannels() to apply when the channel can be shown.
    if (channel->liveState() == ZKGroupChannel::StateOffline || !mayViewLive(channel)) {
        m_savedPanes.insert(channel->ID, status.videoIndex);
        if (status.isCurSelected)
            m_restoreSelection = channel;
        return;
    }
    pane->setChannel(channel);
    if (status.isSoundOn)
        pane->setSound(true);
    if (status.isCurSelected)
        setSelectedVideo(pane);
}

void ZKVideoScreen::doRestorePreview()
{
    m_restoreTimer.stop();
    if (!m_pendingStatus)
        return;
    const MainViewStatus status = *m_pendingStatus;
    // Positions left over from an earlier restore would otherwise send channels to panes of the
    // old page.
    m_savedPanes.clear();
    for (const VideoStatus &video : status.videos)
        openChannelInVideo(video);
    // The saved start is brought into the range of existing panes: with 9 panes, 16 becomes 8 and
    // -1 becomes 0. This comes after the channels are placed, when the number of panes is settled.
    // Without panes there is no upper bound, hence the size check before at() below.
    m_pageStart = std::max(0, status.screenBeginIndex);
    if (!m_panes.isEmpty())
        m_pageStart = std::min(m_pageStart, int(m_panes.size()) - 1);
    restoreLayout(m_pageStart);
    if (status.isScreenEnlarge && m_pageStart < m_panes.size()) {
        setSelectedVideo(m_panes.at(m_pageStart));
        maxmizeOrRestoreVideo(true);
    }
    // Null marks that nothing is pending, so another call returns early instead of replaying the
    // page again.
    delete m_pendingStatus;
    m_pendingStatus = nullptr;
    // A selected pane off the visible page would receive the next opened channel out of sight, so
    // the selection moves to the first pane.
    if (!m_panes.isEmpty() && m_selected && m_selected->isHidden())
        setSelectedVideo(m_panes.first());
}
