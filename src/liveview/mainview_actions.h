#pragma once
// The live page's stream choice (per channel, device, group and the stream button, with the
// processor-load guard) and its tree device actions (stop a device's panes, remote
// configuration, alarm subscription, two-way talk, device time). The page owns one and forwards
// its slots here.
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "platform/processortimes.h"

#include <QHash>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QDateTime>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class PreviewVideo;
struct TalkContext;
class QWidget;
class ZKDevice;
class ZKGroup;
class ZKVideoScreen;

class MainViewActions : public QObject
{
    Q_OBJECT
public:
    // Device time parameter: the current and the older form, and the date-time block.
    static constexpr int kDeviceTimeParam = 524;
    static constexpr int kTimeRecordSize = 160;
    static constexpr int kOldTimeRecordSize = 72;
    static constexpr int kTimeBlockOffset = 4;
    static constexpr int kTimeBlockSize = 44;
    // Talk status code that tells the talk has ended.
    static constexpr int kTalkEndedCode = 350;
    // Main stream refused from this processor load (percent) on.
    static constexpr int kMainStreamLoadLimit = 91;
    // Bits of byte 44 of a channel status record.
    static constexpr uint8_t kHasSubStream = 2;
    static constexpr uint8_t kHasMobileStream = 4;

    // Sources the page and the tests replace.
    using TreeItemSource = std::function<QObject *()>;
    using SampleSource = std::function<bool(Platform::ProcessorTimes &)>;
    using ChannelStore = std::function<bool(ZKGroupChannel *)>;
    using GroupsSource = std::function<QList<ZKGroup *>()>;
    using Clock = std::function<QDateTime()>;
    // Switches a pane that shows a chosen channel to a stream (0 main, 1 sub, 2 mobile).
    using PaneSwitch = std::function<void(PreviewVideo *, int)>;
    // Forced password change of a device (runs the dialog and tells the outcome itself).
    using PasswordChange = std::function<void(ZKDevice *)>;
    // Remote configuration of an online device, modal with the page as parent.
    using RemoteConfigRunner = std::function<void(ZKDevice *, QWidget *parent)>;

    MainViewActions(QWidget *page, ZKVideoScreen *grid, QObject *parent = nullptr);
    ~MainViewActions() override;

    // The tree record (ZKGroup, ZKGroupDevice or ZKGroupChannel) of an index of the groups
    // model; null for anything else.
    static QObject *recordOfIndex(const QModelIndex &index);

    void setTreeItemSource(TreeItemSource source) { m_treeItem = std::move(source); }
    // Convenience for the page: the tree's current index.
    void setCurrentIndexSource(std::function<QModelIndex()> source);
    void setSampleSource(SampleSource source);
    void setChannelStore(ChannelStore store) { m_store = std::move(store); }
    void setGroupsSource(GroupsSource source) { m_groups = std::move(source); }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setPaneSwitch(PaneSwitch paneSwitch) { m_paneSwitch = std::move(paneSwitch); }
    void setPasswordChange(PasswordChange change) { m_passwordChange = std::move(change); }
    // Process-wide: installed by remote configuration when it exists; without it the tree
    // offers no remote configuration.
    static void setRemoteConfigRunner(RemoteConfigRunner runner);
    static bool hasRemoteConfigRunner();
    // The runner installed now (empty when none); other pages run remote configuration through it.
    static RemoteConfigRunner currentRemoteConfigRunner();

    // Writes the date and time into the date-time block of a device time record (year - 2000
    // at bytes 8-9 little-endian, month, day, hour, minute, second at bytes 10 to 14); every
    // other byte stays. False when the record is shorter than the block.
    static bool stampDeviceTime(uint8_t *record, int size, const QDateTime &time);

    // Talk that this page started for the group device, by its ID (null when none).
    bool isTalking(qint64 groupDeviceId) const;

    // Members read and written by the stream choice.
    int shownStreamCode = 1;
    quint64 lastIdleTime = 0;
    quint64 lastKernelTime = 0;
    quint64 lastUserTime = 0;
    // Buffers of the device time setting.
    std::array<uint8_t, kTimeRecordSize> timeRecord{};
    std::array<uint8_t, kTimeBlockSize> timeBlock{};
    std::array<uint8_t, kOldTimeRecordSize> oldTimeRecord{};

signals:
    // The stream button's icon ("mainview_HD" or "mainview_SD").
    void streamIconRequest(const QString &iconName);
    // Every pane of the grid is empty after closeAllChannel: volume button off and disabled.
    void soundButtonResetRequest();

public slots:
    // Stream choice.
    void mainStream(ZKGroupChannel *channel);
    void mainStream();
    void subStream(ZKGroupChannel *channel);
    void subStream();
    void mobileStream(ZKGroupChannel *channel);
    void mobileStream();
    void mainStreamAll1(ZKGroupDevice *groupDevice);
    void mainStreamAll1();
    void subStreamAll1(ZKGroupDevice *groupDevice);
    void subStreamAll1();
    void mobileStreamAll1(ZKGroupDevice *groupDevice);
    void mobileStreamAll1();
    void mainStreamAll();
    void subStreamAll();
    void allChannelsToLowStream();
    void doSwitchAllStreamMode();

    // Device actions.
    void setDevTimeAll();
    void closeAllChannel();
    void remoteConfig();
    // Starts or stops the talk with the current device; true when talk runs afterwards.
    bool devDualTalk(bool checked);
    void twowayAudio();
    void subscribeAlarm(bool checked);
    // Talk status events posted to the page; true when the event was one of them.
    bool handleTalkEvent(QEvent *event);

protected:
    void customEvent(QEvent *event) override;

private:
    class ActionScope;
    enum class Verdict { Allow, Refuse, Unknown };

    ZKGroupChannel *currentChannel() const;
    ZKGroupDevice *currentGroupDevice() const;
    ZKGroup *currentGroup() const;
    bool brandEdition() const;
    bool hasStreamAbility(ZKGroupChannel *channel, uint8_t bit) const;
    void storeStreamType(ZKGroupChannel *channel);
    Verdict mainStreamVerdict();
    Verdict measureLoad();
    void mainStreamOne(ZKGroupChannel *channel);
    void subStreamOne(ZKGroupChannel *channel);
    void mobileStreamOne(ZKGroupChannel *channel);
    void mainStreamDevice(ZKGroupDevice *groupDevice);
    void subStreamDevice(ZKGroupDevice *groupDevice);
    bool setDeviceTime(ZKGroupDevice *groupDevice);
    void stopTalk(qint64 groupDeviceId);
    // After a switch of user: talks the new user holds no right to end.
    void stopTalksWithoutRight();
    void runPasswordChange(ZKDevice *device);

    QPointer<QWidget> m_page;
    QPointer<ZKVideoScreen> m_grid;
    TreeItemSource m_treeItem;
    SampleSource m_samples;
    ChannelStore m_store;
    GroupsSource m_groups;
    Clock m_clock;
    PaneSwitch m_paneSwitch;
    PasswordChange m_passwordChange;

    // One user action: the load is measured once and its verdict serves every channel.
    int m_actionDepth = 0;
    std::optional<Verdict> m_actionVerdict;
    bool m_refusalShown = false;

    // Talks started here: group-device ID -> the device holding the handle.
    struct Talk
    {
        QPointer<ZKGroupDevice> groupDevice;
        QPointer<ZKDevice> device;
        // Only compared: the device's handle is still this talk's, not one started since.
        const TalkContext *context = nullptr;
    };
    QHash<qint64, Talk> m_talks;
    QSet<const QObject *> m_watched; // group devices whose deletion stops their talk
};
