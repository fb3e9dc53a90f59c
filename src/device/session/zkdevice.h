#pragma once

#include "db/zkmodel_base.h"
#include "zkdevicemessages.h"
#include "zkdevinforecord.h"
#include "zkinanalysis.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <atomic>
#include <cstdint>

class QEvent;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QZKFactory;
class ZKVirtualChannel;
struct TalkContext;

// What a device reported, at login, about its user's permission of one kind (live view,
// playback, PTZ, a fourth kind): a mask for channels 0 to 31 and words for higher numbers.
struct ZKChannelPermission
{
    bool reported = false;
    uint32_t mask = 0;
    QVector<uint32_t> words; // word NO / 32 holds bit NO % 32, for NO 32 and above
};

// A stored device (a row of TDevice) and its live session: login, status, device information,
// per-channel state and the device's messages, received on the GUI thread as custom events.
class ZKDevice : public ZKModel_Base
{
    Q_OBJECT
public:
    enum STATUS { Online = 0, NotConnected = 1, Offline = 2 };

    static constexpr int kMaxVirtualChannels = 64;
    static constexpr int kMaxChannels = 256; // 255 from the record plus the zero channel
    static constexpr int kAlarmSoundWords = 256;
    static constexpr int kLoginRefreshMs = 1000;
    static constexpr int kRecordReportSize = 32;
    static constexpr int kDefaultReconnectMs = 3000;
    // Text colour of a device row whose login failed: readable on the dark and the light skins.
    static constexpr QRgb kLoginFailedColour = 0xffe0604a;
    // Characters of a device name in a toast, the ellipsis included: one line of the toast.
    static constexpr int kToastNameLength = 20;
    // The factory-default device password: only ever compared, to ask for a change.
    static const char *const kFactoryDevicePassword;
    // FactoryType of the JSON-command family.
    static constexpr int kJsonFamily = 1;

    explicit ZKDevice(QObject *parent = nullptr);
    ZKDevice(const ZKDevice &other);
    ZKDevice &operator=(const ZKDevice &other);
    ~ZKDevice() override;

    // Session.
    void login();
    void logout(int refreshHint);
    // Ends what the session waits on at once, without waiting for it: the devices logged out
    // together are aborted first, so that none waits for another's session to end.
    void abortSession();
    // True while the session logs itself out to log in again (a failed reconnect, an unreadable
    // login): the views of the device may wait for it instead of closing.
    bool loggingOutToRetry() const { return m_logoutToRetry; }
    // Trusts the certificate the device showed when it was refused for a changed one (the
    // operator confirmed the device) and stores it as the device's pin; the caller logs in.
    bool confirmCertificate();
    // The device's certificate state for its tool tip: the pinned fingerprint, or the changed one
    // waiting for the operator.
    QString certificateText() const;
    // Why the last login or connection failed, as a phrase of its own ("login failed, wrong
    // password."); empty while online. The stored message follows the device name in toasts.
    QString loginResultText() const;
    // The tool tip of the device's rows in the trees: the name, then what the operator needs
    // to know about its login (the failure, the certificate) and about a device online that
    // misbehaves (unreadable status messages, refused remote commands), one line each.
    QString toolTipText(const QString &name) const;
    // Why a device online is not quite well, one phrase each; empty when nothing is known.
    QStringList troubleTexts() const;
    // Whether the device's rows stand out in the trees and lists, in kLoginFailedColour: its
    // last login or connection failed; toolTipText says why.
    bool loginFailed() const { return !loginResultText().isEmpty(); }
    // The device name as toasts and refusals give it: a long name is cut short, so that the
    // reason after it stays whole in the toast's small box.
    QString toastName() const;
    // What an action refused because the device is not online tells: the refusal, then the
    // reason of its failed login as its toast gave it, so the operator need not find the tree.
    // With no failed login the channel named stands in for the reason (an offline channel of a
    // device that is online).
    QString refusalText(const QString &refusal, const QString &channelName = QString()) const;
    QZKFactory *loginParams(qintptr userValue, QObject *receiver);
    int status() const { return m_status; }
    void setStatus(int status);
    QZKFactory *session() const { return m_session; }
    // 0 when the record was read; kInfoUnreadable when the answer could not be read or the
    // connection went, kInfoTimedOut when the device did not answer within the time-out (or
    // stopped half-way), kInfoShort and kInfoLong when its answer carried less or more than a
    // record, kInfoForeign when it answered with bytes of another protocol.
    enum InfoFailure { kInfoUnreadable = 1, kInfoTimedOut = 2, kInfoShort = 3, kInfoLong = 4, kInfoForeign = 5 };
    int queryDeviceInfo(QZKFactory *handle, ZKDevInfoRecord &record);
    const std::array<uint8_t, 40> &channelAbilities() const { return m_channelAbilities; }
    void requestStatusReport();
    void requestChannelStatus();
    void initAfterLogin();
    void setOffline();
    bool saveChannelNum();
    bool applyDeviceName();
    void setChannelVideoLoss(int channel, uint8_t value);
    void closeChannelViews(qint64 virtualChannelId);
    void resetSession();
    void queryMediaPort();
    // Pause before a device whose connection failed or was lost is logged in again.
    static void setReconnectInterval(int milliseconds);
    static int reconnectInterval();

    // Handlers of the connection codes, device messages and play events.
    void handleConnectionCode(int code);
    void handleDeviceMessage(int code, const QByteArray &data);
    void handlePlayEvent(int code);

    // Whether the console has configuration pages for the device: the JSON-command family's
    // adapter answers none of their parameter requests.
    bool offersRemoteConfig() const { return FactoryType != kJsonFamily; }

    // Per-channel state.
    bool hasIpChannels() const;
    bool isIpChannel(int channel) const;
    bool hasChannelStatus() const { return !m_channelStatus.isEmpty(); }
    bool hasPerChannelStatus() const { return hasIpChannels() && hasChannelStatus(); }
    // The state byte of the channel's status record, or -1 when there is none.
    int channelStatusState(int channel) const;
    const QVector<ZKChannelStatus> &channelStatus() const { return m_channelStatus; }
    bool channelPermission(int kind, int channel) const;
    uint32_t alarmSoundBits(int channelNo) const;
    void setAlarmSoundBits(int channelNo, uint32_t bits);

    // Analytics rules.
    void parsePeaRules(const QByteArray &data);
    void parseOscRules(const QByteArray &data);
    bool peaRules(int channel, QVector<ZKLineRule> &lines, QVector<ZKAreaRule> &areas) const;
    bool oscRules(int channel, QVector<ZKObjectRegion> &regions) const;
    bool hasAnalyticsHolder(int channel) const;
    void clearAnalytics();

    // Virtual channels.
    void loadVirtualChannels();
    QList<ZKVirtualChannel *> getVirtualChannels() const { return m_virtualChannels; }
    ZKVirtualChannel *virtualChannelAt(int index) const;
    ZKVirtualChannel *virtualChannelById(qint64 id) const;
    int addVirtualChannels(ZKDevice *realDevice, int channel, quint64 &mask);
    ZKVirtualChannel *removeVirtualChannelAt(int index);
    void markVirtualChannel(int index, bool flag);
    void removeMarkedVirtualChannels();
    void renumberVirtualChannels();
    bool saveVirtualChannels(ZKDevice *edited);

    qint64 ID = -1;
    QString Name;
    QString Address;
    QString DeviceID;
    int IDType = 0;
    quint16 Port = 0;
    QString User;
    QString Password;
    QString searchText;
    unsigned ChannelNum = 0;
    TalkContext *talk = nullptr;
    QString serverName;
    bool infoFlag185 = false;
    int needsPasswordChange = 0;
    int kind = 0;
    int FactoryType = 0;
    int encode = 1;
    uint8_t capA = 0;
    uint8_t capB = 0;
    uint8_t capReports = 0;
    uint8_t capFtpUpgrade = 0;
    uint8_t hasZeroChannel = 0;
    uint8_t relayMode = 0;
    QString lastMessage;
    int sdcardPageShow = -1;
    bool chineseUi = false;
    ZKDevInfoRecord devInfo;
    QByteArray recordReports;
    int kind4Functions = 0;
    std::array<uint32_t, 32> channelFunctions{};
    QObject *autoUpgradePage = nullptr;
    uint8_t loginPending = 0;
    bool IsVirtualDevice = false;
    bool pendingDelete = false;
    bool pendingRename = false;
    int maxVirtualChannels = kMaxVirtualChannels;
    int ftpUpgradeState = -1;
    QString pendingName;
    QString certificate;        // fingerprint pinned at the first login ("SHA256:..."), empty: none yet
    QString pendingCertificate; // a changed certificate the device showed, until the operator confirms it
    std::array<ZKChannelPermission, 4> channelPermissions;

signals:
    void updataChannelNum(int channleNum);
    void loginSuccessful(bool ok);
    void devVideolossState(int channel, bool lost);

public slots:
    void replyFinished(QNetworkReply *reply);
    void mediaPortAnswered(bool ok, const QByteArray &record);
    void LoginTimeOut();

protected:
    void customEvent(QEvent *event) override;

private:
    void copyFrom(const ZKDevice &other);
    void handleStatusReport(const QByteArray &data);
    void handleRemoteChannelStatus(const QByteArray &data);
    void handleChannelState(const QByteArray &data);
    void handleFtpUpgrade(const QByteArray &data);
    void connectionLost(int failureText, bool onlyWhilePending);
    void ensureChannelStatus();
    void scheduleReconnect();
    void reconnect();

    std::array<uint32_t, kAlarmSoundWords> m_alarmSoundMask{};
    QVector<ZKChannelStatus> m_channelStatus;
    // Changed as the device logs in and drops; read by the recording engine's thread too.
    std::atomic<int> m_status{NotConnected};
    QZKFactory *m_session = nullptr;
    std::array<uint8_t, 40> m_channelAbilities{};
    QList<ZKVirtualChannel *> m_virtualChannels;
    QHash<int, ZKInAnalysis *> m_analytics;
    mutable QMutex m_analyticsMutex;
    QTimer *m_loginTimer = nullptr;
    QTimer *m_reconnectTimer = nullptr;
    bool m_retrying = false;
    bool m_logoutToRetry = false;
    // Set once an unreadable device information was warned of; cleared when it is read again.
    bool m_infoUnreadableWarned = false;
    // The device's channel status messages cannot be read (warned once); cleared by a good one.
    bool m_statusUnreadable = false;
    QNetworkAccessManager *m_network = nullptr;
    quint64 m_mediaPortQuery = 0; // the latest query: answers to older ones are not used
};
