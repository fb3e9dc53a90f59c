/*
 * Carries out the live page's user actions on the item selected in the tree or on one passed in:
 * choosing streams, closing panes, remote configuration, alarms, two-way talk and setting device
 * clocks. Public stream calls open an ActionScope and pass down from group to device to a
 * per-channel method, which stores the choice and then switches the channel's pane if it has one.
 * The scope lets all channels of one action share a single load verdict and a single refusal
 * notice. Talks are kept in m_talks by group device ID, so that late events, deleted objects and a
 * change of user can end them through stopTalk. Without an index source the selection is empty and
 * the actions that depend on it do nothing.
 */
#include "mainview_actions.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkrightactions.h"
#include "db/zkgrouptables.h"
#include "db/zkusersmodel.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/session/zkdevice.h"
#include "liveforcedpassword.h"
#include "livesupport.h"
#include "previewregistry.h"
#include "previewvideo.h"
#include "previewvideoframe.h"
#include "zkvideoscreen.h"

#include <QEvent>
#include <QWidget>

#include <cstring>

namespace {

constexpr int kMainViewActionsBrandEditionFlag = 18;
constexpr int kTextStoreFailed = 1044;
constexpr int kTextNoMobileStream = 1789;
constexpr int kTextNoSubStream = 1790;
constexpr int kTextTimeSet = 649;
constexpr int kTextTimeNotSet = 1778;
constexpr int kMainViewActionsTextDeviceOffline = 1043;
constexpr int kTextTalkNoMicrophone = 8420;
constexpr int kTextTalkRefused = 8421;
const char *const kLoadRefused = "Computer resources shortage,unable to set the main stream!";
// No time elapsed since the last measure: the load is not known, so the main stream waits.
constexpr int kTextLoadUnknown = 8005;
const char *const kIconHD = "mainview_HD";
const char *const kIconSD = "mainview_SD";

// Offsets inside the device time record.
constexpr int kYearOffset = 8;
// The year before it fills two bytes, 8 and 9, low byte first; the fields from here on take one
// byte each.
constexpr int kMonthOffset = 10;
constexpr int kDayOffset = 11;
constexpr int kHourOffset = 12;
constexpr int kMinuteOffset = 13;
constexpr int kSecondOffset = 14;

// One runner for the whole process, shared by all instances, and created on first use.
MainViewActions::RemoteConfigRunner &remoteConfigRunner()
{
    static MainViewActions::RemoteConfigRunner runner;
    return runner;
}

void toast(int textId) { LiveNotice::text(uiText(textId)); }

// Reads the low byte first by shifting, so neither the host's byte order nor the alignment of p
// matters: the bytes 0x10, 0x01, 0, 0 give 0x110, which is 272.
uint32_t readU32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void writeU32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

constexpr int kTextPasswordTitle = 1040;
constexpr int kTextPasswordChanged = 1041;
constexpr int kTextPasswordNotChanged = 1042;

// The result is dropped because the notice has already told the user, and the callers here end
// their action either way.
void forcedPasswordChange(ZKDevice *device)
{
    runForcedPasswordChange(device, kTextPasswordTitle, kTextPasswordChanged, kTextPasswordNotChanged);
}

} // namespace

// Marks one user action: the outermost slot call opens it, nested calls join it.
class MainViewActions::ActionScope
{
public:
    explicit ActionScope(MainViewActions *a) : m_a(a) { ++m_a->m_actionDepth; }
    ~ActionScope()
    {
        // Only the outermost scope clears the verdict and the notice mark. If a nested one did,
        // the rest of the action would measure the load again and could show the refusal a second
        // time.
        if (--m_a->m_actionDepth == 0) {
            m_a->m_actionVerdict.reset();
            m_a->m_refusalShown = false;
        }
    }
    ActionScope(const ActionScope &) = delete;
    ActionScope &operator=(const ActionScope &) = delete;

private:
    MainViewActions *m_a;
};

// The store, group list, clock, pane switch and password change are held as function members, and
// the methods below reach the outside through them. Without a parent the page owns this object.
MainViewActions::MainViewActions(QWidget *page, ZKVideoScreen *grid, QObject *parent)
    : QObject(parent ? parent : page)
    , m_page(page)
    , m_grid(grid)
{
    m_store = [](ZKGroupChannel *channel) { return ZKGroupChannelTable().updateGroupChannel(channel); };
    m_groups = [] {
        ZKGroupsModel *model = ZKGroupsModel::instance();
        return model ? model->groups() : QList<ZKGroup *>();
    };
    m_clock = [] { return QDateTime::currentDateTime(); };
    m_paneSwitch = [](PreviewVideo *pane, int code) { pane->setMainStream(code); };
    m_passwordChange = &forcedPasswordChange;
    // Takes the load baseline at construction, so the first switch to the main stream already has
    // a span to measure over.
    setSampleSource(&Platform::readProcessorTimes);
    // The next user may lack the talk right, so running talks are checked again at each change of
    // user.
    if (ZKUsersModel *users = Model_ServiceLocator::usersModel())
        connect(users, &ZKUsersModel::curUserChangeSingal, this, &MainViewActions::stopTalksWithoutRight);
}

MainViewActions::~MainViewActions()
{
    // Talks started here post their status to this object: stop them before it goes.
    const QList<qint64> ids = m_talks.keys();
    // keys() returned a copy, so stopTalk may take entries out of m_talks while this loop runs.
    for (qint64 id : ids)
        stopTalk(id);
}

// Turns a tree index into its record, or null. An invalid index, or one from a model that is not a
// ZKGroupsModel, fails the cast below.
QObject *MainViewActions::recordOfIndex(const QModelIndex &index)
{
    const auto *model = qobject_cast<const ZKGroupsModel *>(index.model());
    if (!model)
        return nullptr;
    // The model checks the pointer against the items it holds before it names a kind.
    switch (model->itemType(index)) {
    // internalPointer is a void pointer, so it has to be cast to the kind that was stored before
    // it becomes a QObject. A direct cast to QObject would skip the pointer adjustment that a
    // class with several bases may need.
    case ZKGroupsModel::GroupItem:
        return static_cast<ZKGroup *>(index.internalPointer());
    case ZKGroupsModel::GroupDeviceItem:
        return static_cast<ZKGroupDevice *>(index.internalPointer());
    case ZKGroupsModel::ChannelItem:
        return static_cast<ZKGroupChannel *>(index.internalPointer());
    default:
        return nullptr;
    }
}

void MainViewActions::setCurrentIndexSource(std::function<QModelIndex()> source)
{
    // An empty source has to clear m_treeItem. Wrapped in the lambda below it would look set, and
    // the first call would throw std::bad_function_call.
    if (!source) {
        m_treeItem = nullptr;
        return;
    }
    // The index is asked for at each call and not kept, so the current... getters follow the
    // selection.
    m_treeItem = [source = std::move(source)] { return recordOfIndex(source()); };
}

void MainViewActions::setSampleSource(SampleSource source)
{
    m_samples = std::move(source);
    // The first measurement runs over the time since this baseline.
    Platform::ProcessorTimes t;
    // When the source is empty or fails, the earlier baseline stays as it was.
    if (m_samples && m_samples(t)) {
        lastIdleTime = t.idle;
        lastKernelTime = t.kernel;
        lastUserTime = t.user;
    }
}

void MainViewActions::setRemoteConfigRunner(RemoteConfigRunner runner)
{
    remoteConfigRunner() = std::move(runner);
}

bool MainViewActions::hasRemoteConfigRunner()
{
    return bool(remoteConfigRunner());
}

// Returns a copy, so a caller can hold on to it while another runner is installed.
MainViewActions::RemoteConfigRunner MainViewActions::currentRemoteConfigRunner()
{
    return remoteConfigRunner();
}

// An entry in m_talks does not prove a running talk. When the same device's talk is ended through
// another group device, this entry stays behind, so the device must still hold the very context
// that was stored.
bool MainViewActions::isTalking(qint64 groupDeviceId) const
{
    const auto it = m_talks.constFind(groupDeviceId);
    return it != m_talks.cend() && it->device && it->device->talk && it->device->talk == it->context;
}

// --- tree items -------------------------------------------------------------------------------

ZKGroupChannel *MainViewActions::currentChannel() const
{
    // A selected device or group fails the cast and gives null, which the single-channel stream
    // methods take as nothing to do.
    return m_treeItem ? qobject_cast<ZKGroupChannel *>(m_treeItem()) : nullptr;
}

ZKGroupDevice *MainViewActions::currentGroupDevice() const
{
    return m_treeItem ? qobject_cast<ZKGroupDevice *>(m_treeItem()) : nullptr;
}

ZKGroup *MainViewActions::currentGroup() const
{
    return m_treeItem ? qobject_cast<ZKGroup *>(m_treeItem()) : nullptr;
}

bool MainViewActions::brandEdition() const
{
    const AppConfig *c = AppConfig::instance();
    return c && c->flag(kMainViewActionsBrandEditionFlag);
}

// --- stream choice ----------------------------------------------------------------------------

bool MainViewActions::hasStreamAbility(ZKGroupChannel *channel, uint8_t bit) const
{
    const ZKDevice *device = channel->device();
    // The ability bit is asked only for kind 3 devices whose channel status is known. In the other
    // cases the answer is yes, so missing knowledge does not block a switch.
    if (!device || device->kind != 3 || !device->hasChannelStatus())
        return true;
    const auto &records = device->channelStatus();
    // Keeps at() inside the list: with 16 records, channels 0 to 15 are looked up and channel 16
    // counts as able.
    if (channel->NO >= records.size())
        return true;
    return (records.at(channel->NO).bytes[ZKChannelStatus::kAbilityOffset] & bit) != 0;
}

// A missing or failing store is only told to the user. The callers carry on, so the choice then
// holds in memory and in the pane but was not saved.
void MainViewActions::storeStreamType(ZKGroupChannel *channel)
{
    if (!m_store || !m_store(channel))
        toast(kTextStoreFailed);
}

MainViewActions::Verdict MainViewActions::measureLoad()
{
    Platform::ProcessorTimes now;
    if (!m_samples || !m_samples(now))
        return Verdict::Allow; // no measure on this system: nothing to guard with
    // The counters are running totals, so the load is worked out from their growth since the last
    // sample taken over.
    const quint64 idle = now.idle - lastIdleTime;
    const quint64 kernel = now.kernel - lastKernelTime;
    const quint64 user = now.user - lastUserTime;
    // Returns before the last times are replaced, so the next measurement covers a longer span. It
    // also keeps the division below from dividing by zero.
    if (kernel == 0 && user == 0)
        return Verdict::Unknown;
    const quint64 total = kernel + user;
    // Idle time is counted inside the total, so what remains is busy time. With idle 600, kernel
    // 700 and user 300 the total is 1000, busy is 400 and the load is 40 percent. Idle above the
    // total gives 0 instead of wrapping around.
    const quint64 busy = total > idle ? total - idle : 0;
    const int load = int(busy * 100 / total);
    lastIdleTime = now.idle;
    lastKernelTime = now.kernel;
    lastUserTime = now.user;
    // The limit itself already refuses.
    return load >= kMainStreamLoadLimit ? Verdict::Refuse : Verdict::Allow;
}

MainViewActions::Verdict MainViewActions::mainStreamVerdict()
{
    // Measured on the first request of an action and reused until its scope closes. A second
    // sample taken right after the first would span almost no time and could come back as Unknown.
    // Called outside a scope, the verdict would stay and decide a later action too.
    if (!m_actionVerdict)
        m_actionVerdict = measureLoad();
    return *m_actionVerdict;
}

// StreamType 0 is the main stream here, 1 the sub stream and 2 the mobile stream. A channel
// already on 0 is left alone: nothing is measured, stored or switched.
void MainViewActions::mainStreamOne(ZKGroupChannel *channel)
{
    if (!channel || channel->StreamType == 0)
        return;
    const bool brand = brandEdition();
    if (brand && m_grid)
        m_grid->setAllStreamCode(2);
    // Null when no pane shows the channel. Its choice is then stored without measuring the load,
    // because no stream is switched now.
    PreviewVideo *pane = getPreviewVideoByChannel(channel);
    // The verdict comes before the choice is stored: a refused switch leaves the channel on the
    // stream its pane really plays, so the menu never says "main" over a sub-stream picture.
    if (pane) {
        const Verdict verdict = mainStreamVerdict();
        if (verdict != Verdict::Allow) {
            // Once per action (a group action refuses many channels at once), every action.
            if (!m_refusalShown) {
                m_refusalShown = true;
                LiveNotice::text(verdict == Verdict::Refuse ? QString::fromLatin1(kLoadRefused)
                                                            : uiText(kTextLoadUnknown));
            }
            return;
        }
    }
    // A channel without a device counts as kind 0.
    const int kind = channel->device() ? channel->device()->kind : 0;
    // The value written to the store can differ from the one used at run time. Without the brand
    // flag it is 0; with it, kinds 0 and 4 store 2 and the other kinds store 1.
    channel->StreamType = !brand ? 0 : (kind == 0 || kind == 4) ? 2 : 1;
    storeStreamType(channel);
    // Has to follow the store, which is handed the channel itself and so sees the value set above.
    // From here on memory agrees with the code given to the pane.
    channel->StreamType = 0;
    if (pane)
        m_paneSwitch(pane, 0);
}

void MainViewActions::subStreamOne(ZKGroupChannel *channel)
{
    if (!channel || channel->StreamType == 1)
        return;
    // Checked before anything is changed, so a channel without a sub stream keeps its choice and
    // its picture. The load is not asked, as only the main stream is guarded by it.
    if (!hasStreamAbility(channel, kHasSubStream)) {
        toast(kTextNoSubStream);
        return;
    }
    const int kind = channel->device() ? channel->device()->kind : 0;
    // As in mainStreamOne, this value is for the store only: with the brand flag, kinds 3 and 4
    // store 2, while the channel goes back to 1 afterwards.
    channel->StreamType = brandEdition() && (kind == 3 || kind == 4) ? 2 : 1;
    storeStreamType(channel);
    channel->StreamType = 1;
    if (PreviewVideo *pane = getPreviewVideoByChannel(channel))
        m_paneSwitch(pane, 1);
}

void MainViewActions::mobileStreamOne(ZKGroupChannel *channel)
{
    if (!channel || channel->StreamType == 2)
        return;
    if (!hasStreamAbility(channel, kHasMobileStream)) {
        toast(kTextNoMobileStream);
        return;
    }
    // Stored as it is, with no separate value for the brand flag, so nothing has to be put back
    // after the store.
    channel->StreamType = 2;
    storeStreamType(channel);
    if (PreviewVideo *pane = getPreviewVideoByChannel(channel))
        m_paneSwitch(pane, 2);
}

void MainViewActions::mainStream(ZKGroupChannel *channel)
{
    // Even a single channel needs the scope, because closing it is what clears the verdict before
    // the next action.
    ActionScope scope(this);
    mainStreamOne(channel);
}

void MainViewActions::mainStream()
{
    mainStream(currentChannel());
}

void MainViewActions::subStream(ZKGroupChannel *channel)
{
    ActionScope scope(this);
    subStreamOne(channel);
}

void MainViewActions::subStream()
{
    subStream(currentChannel());
}

void MainViewActions::mobileStream(ZKGroupChannel *channel)
{
    ActionScope scope(this);
    mobileStreamOne(channel);
}

void MainViewActions::mobileStream()
{
    mobileStream(currentChannel());
}

// Opens no scope itself and needs a device that is not null; its callers take care of both. That
// way a whole group shares one verdict.
void MainViewActions::mainStreamDevice(ZKGroupDevice *groupDevice)
{
    const QList<ZKGroupChannel *> channels = groupDevice->channels();
    for (ZKGroupChannel *channel : channels)
        mainStreamOne(channel);
    emit streamIconRequest(QString::fromLatin1(kIconSD));
}

void MainViewActions::subStreamDevice(ZKGroupDevice *groupDevice)
{
    const QList<ZKGroupChannel *> channels = groupDevice->channels();
    for (ZKGroupChannel *channel : channels)
        subStreamOne(channel);
    emit streamIconRequest(QString::fromLatin1(kIconHD));
}

void MainViewActions::mainStreamAll1(ZKGroupDevice *groupDevice)
{
    ActionScope scope(this);
    // Null stands for the device selected in the tree, which is how the overload without arguments
    // arrives here.
    if (!groupDevice)
        groupDevice = currentGroupDevice();
    if (groupDevice)
        mainStreamDevice(groupDevice);
}

void MainViewActions::mainStreamAll1()
{
    mainStreamAll1(nullptr);
}

void MainViewActions::subStreamAll1(ZKGroupDevice *groupDevice)
{
    ActionScope scope(this);
    if (!groupDevice)
        groupDevice = currentGroupDevice();
    if (groupDevice)
        subStreamDevice(groupDevice);
}

void MainViewActions::subStreamAll1()
{
    subStreamAll1(nullptr);
}

void MainViewActions::mobileStreamAll1(ZKGroupDevice *groupDevice)
{
    ActionScope scope(this);
    if (!groupDevice)
        groupDevice = currentGroupDevice();
    if (!groupDevice)
        return;
    // Unlike the main and sub stream passes, this one asks for no icon change.
    const QList<ZKGroupChannel *> channels = groupDevice->channels();
    for (ZKGroupChannel *channel : channels)
        mobileStreamOne(channel);
}

void MainViewActions::mobileStreamAll1()
{
    mobileStreamAll1(nullptr);
}

void MainViewActions::mainStreamAll()
{
    // Held over all devices of the group: with 3 devices of 8 channels, up to 24 channels ask for
    // the verdict, yet the load is measured at most once and a refusal is shown once.
    ActionScope scope(this);
    ZKGroup *group = currentGroup();
    if (!group)
        return;
    const QList<ZKGroupDevice *> devices = group->devices();
    for (ZKGroupDevice *groupDevice : devices)
        mainStreamDevice(groupDevice);
}

void MainViewActions::subStreamAll()
{
    ActionScope scope(this);
    ZKGroup *group = currentGroup();
    if (!group)
        return;
    const QList<ZKGroupDevice *> devices = group->devices();
    for (ZKGroupDevice *groupDevice : devices)
        subStreamDevice(groupDevice);
}

// Works on all groups that m_groups returns, whatever is selected in the tree.
void MainViewActions::allChannelsToLowStream()
{
    ActionScope scope(this);
    const QList<ZKGroup *> groups = m_groups ? m_groups() : QList<ZKGroup *>();
    for (ZKGroup *group : groups) {
        const QList<ZKGroupDevice *> devices = group->devices();
        for (ZKGroupDevice *groupDevice : devices) {
            const QList<ZKGroupChannel *> channels = groupDevice->channels();
            for (ZKGroupChannel *channel : channels) {
                const ZKDevice *device = channel->device();
                const bool ipChannel = device && device->isIpChannel(channel->NO);
                // An IP channel that is streaming goes to the mobile stream, 2. An idle one, like
                // a channel that is not an IP channel, goes to the sub stream, 1.
                if (ipChannel && channel->liveState() == ZKGroupChannel::StateStreaming)
                    mobileStreamOne(channel);
                else
                    subStreamOne(channel);
            }
        }
    }
}

// Flips shownStreamCode and gives the new code to the selected pane. From 1, all channels first go
// to a low stream and the selected pane then gets 0; from any other value only the selected pane
// is switched, to 1. Nothing happens unless the selected pane is playing.
void MainViewActions::doSwitchAllStreamMode()
{
    ActionScope scope(this);
    if (!m_grid)
        return;
    PreviewVideoFrame *selected = m_grid->selectedVideo();
    if (!selected || !selected->previewVideo() || !selected->previewVideo()->isPlaying())
        return;
    if (shownStreamCode == 1) {
        // Has to run before the pane switch at the end, which would otherwise be undone for the
        // selected channel by this pass.
        allChannelsToLowStream();
        shownStreamCode = 0;
        emit streamIconRequest(QString::fromLatin1(kIconHD));
    } else {
        shownStreamCode = 1;
        emit streamIconRequest(QString::fromLatin1(kIconSD));
    }
    m_grid->setOpenMode(ZKVideoScreen::OpenChannel);
    // The low-stream pass may have stopped or replaced the selection.
    if (PreviewVideoFrame *now = m_grid->selectedVideo(); now && now->previewVideo())
        m_paneSwitch(now->previewVideo(), shownStreamCode);
}

// --- device actions ---------------------------------------------------------------------------

void MainViewActions::runPasswordChange(ZKDevice *device)
{
    if (m_passwordChange)
        m_passwordChange(device);
}

void MainViewActions::closeAllChannel()
{
    ActionScope scope(this);
    ZKGroupDevice *groupDevice = currentGroupDevice();
    if (!groupDevice)
        return;
    const QList<ZKGroupChannel *> channels = groupDevice->channels();
    for (ZKGroupChannel *channel : channels) {
        PreviewVideo *pane = getPreviewVideoByChannel(channel);
        // A channel without a pane, or whose pane does not sit in a PreviewVideoFrame, is skipped.
        auto *cell = pane ? qobject_cast<PreviewVideoFrame *>(pane->ownerFrame()) : nullptr;
        if (!cell)
            continue;
        // The pane's own grid is asked, which need not be m_grid.
        if (ZKVideoScreen *grid = pane->grid())
            grid->forgetOperatorStopped(channel);
        cell->stop();
    }
    if (!m_grid)
        return;
    if (ZKVideoControlBars *bars = m_grid->controlBars())
        bars->hideControlBar();
    // The button is reset only when no video is left open in this grid, since panes of other
    // devices may still be playing.
    if (m_grid->hasNoOpenedVideo())
        emit soundButtonResetRequest();
}

void MainViewActions::remoteConfig()
{
    ActionScope scope(this);
    ZKGroupDevice *groupDevice = currentGroupDevice();
    ZKDevice *device = groupDevice ? groupDevice->device() : nullptr;
    // The right is checked before the state, so a user without it does not get as far as the
    // offline notice or the password dialog.
    if (!device || groupDevice->isVirtual || !ZKRights::check(ZKRights::DeviceRemoteConfigLive, device->ID))
        return;
    if (device->status() != ZKDevice::Online) {
        LiveNotice::text(device->refusalText(uiText(kMainViewActionsTextDeviceOffline)));
        return;
    }
    // The action ends after the password change even when it succeeded, so the user has to choose
    // remote configuration again.
    if (deviceMustChangePassword(device)) {
        runPasswordChange(device);
        return;
    }
    if (remoteConfigRunner())
        remoteConfigRunner()(device, m_page);
}

void MainViewActions::subscribeAlarm(bool checked)
{
    ActionScope scope(this);
    ZKGroupDevice *groupDevice = currentGroupDevice();
    ZKDevice *device = groupDevice ? groupDevice->device() : nullptr;
    // An offline device is passed over without a notice, unlike in remoteConfig.
    if (!device || device->status() != ZKDevice::Online)
        return;
    if (deviceMustChangePassword(device)) {
        runPasswordChange(device);
        return;
    }
    groupDevice->setActive(checked);
}

void MainViewActions::twowayAudio() {}

// Works as a toggle. The passed flag is ignored and device->talk decides, so a talk started
// through another group device of the same device is ended here too. Returns true only when this
// call started a talk.
bool MainViewActions::devDualTalk(bool)
{
    ActionScope scope(this);
    ZKGroupDevice *groupDevice = currentGroupDevice();
    ZKDevice *device = groupDevice ? groupDevice->device() : nullptr;
    if (!device || groupDevice->isVirtual || device->IsVirtualDevice)
        return false;
    if (device->talk) {
        // Ending a talk needs no right.
        QZKAdapterStopDualtalk(device->session(), device->talk);
        // Cleared once the adapter has been given the context, so that the next call starts a new
        // talk and isTalking answers false.
        device->talk = nullptr;
        m_talks.remove(groupDevice->ID);
        return false;
    }
    if (!ZKRights::check(ZKRights::DeviceTwoWayTalk, device->ID))
        return false;
    if (device->status() != ZKDevice::Online) {
        LiveNotice::text(device->refusalText(uiText(kMainViewActionsTextDeviceOffline)));
        return false;
    }
    TalkRequest request;
    // Status events come to this object, which is why the destructor has to stop the talks it
    // still has.
    request.receiver = this;
    // The talk status comes back by ID: the group device may be gone by then.
    request.userValue = qintptr(groupDevice->ID);
    device->talk = QZKAdapterStartDualtalk(device->session(), &request);
    if (!device->talk) {
        const bool noMicrophone = QZKAdapterLastTalkFailure() == TalkFailure::NoMicrophone;
        LiveNotice::text(uiText(noMicrophone ? kTextTalkNoMicrophone : kTextTalkRefused).arg(groupDevice->Name));
        return false;
    }
    const qint64 id = groupDevice->ID;
    // The context is kept next to the device so that stopTalk can tell this talk from a later one
    // on the same device.
    m_talks.insert(id, Talk{groupDevice, device, device->talk});
    // Each object is connected only once. Without this set, every new talk on the same group
    // device would add one more handler.
    if (!m_watched.contains(groupDevice)) {
        m_watched.insert(groupDevice);
        const QObject *watched = groupDevice;
        // The ID is captured by value because the group device can no longer be read once
        // destroyed is emitted. The watched pointer serves only as a key and is not dereferenced.
        connect(groupDevice, &QObject::destroyed, this, [this, id, watched] {
            m_watched.remove(watched);
            stopTalk(id);
        });
    }
    if (!m_watched.contains(device)) {
        // A device about to be deleted announces it while its session still exists.
        m_watched.insert(device);
        const QObject *watched = device;
        connect(device, &ZKModel_Base::destroyedRequest, this, [this, device] {
            for (auto it = m_talks.cbegin(); it != m_talks.cend(); ++it)
                if (it->device == device) {
                    // stopTalk takes the entry out of m_talks, after which the iterator must not
                    // be advanced, so the loop is left at once.
                    stopTalk(it.key());
                    break;
                }
        });
        // A later object may get the same address. Were the old key kept, that object would be
        // taken as watched and never connected.
        connect(device, &QObject::destroyed, this, [this, watched] { m_watched.remove(watched); });
    }
    return true;
}

void MainViewActions::stopTalksWithoutRight()
{
    // Collected first and stopped afterwards, because stopTalk changes the map being walked.
    QList<qint64> ended;
    for (auto it = m_talks.cbegin(); it != m_talks.cend(); ++it)
        if (!it->device || !ZKRights::allows(ZKRights::DeviceTwoWayTalk, it->device->ID))
            ended << it.key();
    for (qint64 id : ended)
        stopTalk(id);
}

void MainViewActions::stopTalk(qint64 groupDeviceId)
{
    // The entry is removed in any case, but the adapter is called only while the device still
    // holds this same context. Otherwise the talk has already ended or another has taken its
    // place, and that one must not be cut off.
    const Talk talk = m_talks.take(groupDeviceId);
    ZKDevice *device = talk.device;
    if (!device || !device->talk || device->talk != talk.context)
        return;
    QZKAdapterStopDualtalk(device->session(), device->talk);
    device->talk = nullptr;
}

// Returns true when the event was a talk event, even if it ended nothing; false tells customEvent
// to pass it on to QObject.
bool MainViewActions::handleTalkEvent(QEvent *event)
{
    if (!event || int(event->type()) != ZKEvent::TalkNoData)
        return false;
    const auto *talkEvent = static_cast<QTalkEvent *>(event);
    if (talkEvent->code() != kTalkEndedCode)
        return true;
    const qint64 id = qint64(talkEvent->userValue());
    const auto it = m_talks.constFind(id);
    // The event may arrive after its talk was stopped or its objects were deleted, so the entry
    // has to be complete and its context still the device's own.
    if (it == m_talks.cend() || !it->groupDevice || !it->device || !it->device->talk || it->device->talk != it->context)
        return true;
    stopTalk(id);
    return true;
}

void MainViewActions::customEvent(QEvent *event)
{
    if (!handleTalkEvent(event))
        QObject::customEvent(event);
}

// --- device time ------------------------------------------------------------------------------

bool MainViewActions::stampDeviceTime(uint8_t *record, int size, const QDateTime &time)
{
    // The buffer has to reach the end of the time block, or nothing is written.
    if (!record || size < kTimeBlockOffset + kTimeBlockSize)
        return false;
    const QDate d = time.date();
    const QTime t = time.time();
    // The year is sent as its distance from 2000 in two bytes: 2025 gives 25 and 0, and 2300 would
    // give 300, stored as 44 and 1.
    const int year = d.year() - 2000;
    record[kYearOffset] = uint8_t(year & 0xFF);
    record[kYearOffset + 1] = uint8_t((year >> 8) & 0xFF);
    record[kMonthOffset] = uint8_t(d.month());
    record[kDayOffset] = uint8_t(d.day());
    record[kHourOffset] = uint8_t(t.hour());
    record[kMinuteOffset] = uint8_t(t.minute());
    record[kSecondOffset] = uint8_t(t.second());
    return true;
}

// Reads the device's time record, replaces the date and time in it and writes it back. True means
// a write was tried, and the notice tells whether it worked. Without a session or an answer it
// returns false and shows nothing. The group device must not be null.
bool MainViewActions::setDeviceTime(ZKGroupDevice *groupDevice)
{
    // Both buffers are members used again for each device, so they are cleared to keep one
    // device's bytes out of the next one's record.
    timeRecord.fill(0);
    oldTimeRecord.fill(0);
    ZKDevice *device = groupDevice->device();
    QZKFactory *session = device ? device->session() : nullptr;
    if (!session)
        return false;
    ParamQueryExRequest query{};
    query.type = kDeviceTimeParam;
    query.buffer = timeRecord.data();
    query.size = kTimeRecordSize;
    if (QZKAdapterQueryParamEx(session, &query) != 0)
        return false;
    uint8_t *record = timeRecord.data();
    int size = kTimeRecordSize;
    // The first four bytes carry the record's size. Any value other than the full size is handled
    // as the older layout: its bytes move to the other buffer and the older size is written in
    // front.
    if (readU32(record) != uint32_t(kTimeRecordSize)) {
        std::memcpy(oldTimeRecord.data(), record, kOldTimeRecordSize);
        writeU32(oldTimeRecord.data(), kOldTimeRecordSize);
        record = oldTimeRecord.data();
        size = kOldTimeRecordSize;
    }
    // Work on the date-time block alone so that the other bytes go back as the device sent them.
    std::memcpy(timeBlock.data(), record + kTimeBlockOffset, kTimeBlockSize);
    // stampDeviceTime writes at offsets counted from the start of a record, so the block is laid
    // at its usual offset in a scratch record. The zeros in front of it are not copied back.
    uint8_t scratch[kTimeBlockOffset + kTimeBlockSize] = {};
    std::memcpy(scratch + kTimeBlockOffset, timeBlock.data(), kTimeBlockSize);
    // The clock is read after the query and anew for each device, so time spent on earlier devices
    // does not make later clocks run late.
    stampDeviceTime(scratch, int(sizeof scratch), m_clock ? m_clock() : QDateTime::currentDateTime());
    std::memcpy(timeBlock.data(), scratch + kTimeBlockOffset, kTimeBlockSize);
    std::memcpy(record + kTimeBlockOffset, timeBlock.data(), kTimeBlockSize);
    // Stamping must leave the size field as it was. This is checked only in builds with assertions
    // on.
    Q_ASSERT(int(readU32(record)) == size);

    ParamSetRequest write{};
    write.type = kDeviceTimeParam;
    write.records = record;
    write.count = 1;
    toast(QZKAdapterSetParam(session, &write) == 0 ? kTextTimeSet : kTextTimeNotSet);
    return true;
}

void MainViewActions::setDevTimeAll()
{
    ActionScope scope(this);
    ZKGroup *group = currentGroup();
    if (!group)
        return;
    const QList<ZKGroupDevice *> devices = group->devices();
    // Each device's clock is its configuration: the devices the user may not configure keep
    // theirs, and he is told once.
    bool refused = false;
    for (ZKGroupDevice *groupDevice : devices) {
        const ZKDevice *device = groupDevice->device();
        // A group device without a device passes this test and is then turned away by
        // setDeviceTime for lack of a session.
        if (device && !ZKRights::allows(ZKRights::DeviceSetTime, device->ID)) {
            refused = true;
            continue;
        }
        setDeviceTime(groupDevice);
    }
    // Told after the loop: with five devices of which two are refused, three are set and the user
    // sees one refusal.
    if (refused)
        ZKRights::refuse(ZKRights::entry(ZKRights::DeviceSetTime).rights.first());
}
