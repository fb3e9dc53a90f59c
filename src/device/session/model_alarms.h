#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QVector>

#include <memory>

class QStandardItemModel;
class ZKSubsystemHooks;
class QTimer;
class SoundOutput;
class Model_Alarm;
class ZKAlarmConfig;
class ZKDevice;
class ZKGroupChannel;
class ZKGroupDevice;
struct CaptureRequest;
struct LocalRecordRequest;
struct PlayContext;
struct PreviewRequest;

// The running reactions of one channel.
struct ALARM_PROCESS_S
{
    int capturing = 0;
    QList<QPointer<ZKAlarmConfig>> configs; // owned by the strategy manager
    QString capturePath;
    QString recordPath;
    QTimer *recordTimer = nullptr;
    PlayContext *recordContext = nullptr;
    QTimer *popupTimer = nullptr;
    QPointer<QObject> popup;
};

// What the alarm reactions do with devices, files and the speaker. The default reaches the
// device-access functions and the sound output; tests put a recorder in its place.
class ZKAlarmMedia
{
public:
    virtual ~ZKAlarmMedia() = default;
    virtual PlayContext *startPreview(ZKDevice *device, const PreviewRequest &request);
    virtual void stopPreview(ZKDevice *device, PlayContext *context);
    // 0 on success.
    virtual int startRecordFile(ZKDevice *device, PlayContext *context, const LocalRecordRequest &request);
    virtual int stopRecordFile(ZKDevice *device, PlayContext *context);
    // 0 on success; the picture is taken on the device.
    virtual int capture(ZKDevice *device, const CaptureRequest &request);
    virtual void playSound(const QString &file);

private:
    SoundOutput *m_sound = nullptr;
};

// The windows side of the live pop-up, supplied by the GUI (the alarm list itself holds no
// widgets). Pop-ups are QObjects with a sendCloseReq() signal, raised when the user closes them.
class ZKAlarmPopupHost
{
public:
    virtual ~ZKAlarmPopupHost() = default;
    // Counted dialogs open right now: pop-ups stay away while there are any.
    virtual int openDialogCount() const = 0;
    // Geometry of the screen that shows the main window.
    virtual QRect screenGeometry(QObject *mainWindow) const = 0;
    // The frame of the dialog the operator works in (the modal one, else the active dialog),
    // which pop-ups keep clear of; empty when there is none.
    virtual QRect workingDialogGeometry() const { return {}; }
    // A new live pop-up of the channel; it deletes itself when closed. Null when none can be made.
    virtual QObject *createPopup(ZKGroupChannel *channel, const QString &title) = 0;
    virtual void activate(QObject *popup) = 0;
    virtual bool isVisible(QObject *popup) const = 0;
    virtual QRect rect(QObject *popup) const = 0;
    virtual void setGeometry(QObject *popup, const QRect &geometry) = 0;
    virtual void move(QObject *popup, const QPoint &position) = 0;
    virtual void show(QObject *popup) = 0;
    virtual void close(QObject *popup) = 0;
};

// The client's alarm list: the last 500 alarms that subscribed group devices forwarded, their
// rows for the status area (newest on top), and the reactions of each channel's linkage
// strategy: recording on the PC, a picture on the device, a live pop-up and a sound.
class Model_Alarms : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxAlarms = 500;
    static constexpr int kMaxPopups = 32;
    static constexpr int kPopupStep = 30;
    static constexpr int kMessageMs = 3000;
    static constexpr int kRecordFileKind = 129;
    static constexpr int kCaptureFileKind = 262144;

    explicit Model_Alarms(QObject *parent = nullptr);
    ~Model_Alarms() override;

    // The instance the service locator created, or null.
    static Model_Alarms *instance();

    // Reaction times are in minutes; tests shorten the minute.
    static void setMinuteMs(int milliseconds);
    static int minuteMs();

    void addAlarm(ZKGroupDevice *groupDevice, const QByteArray &block, int type);
    void setMainWindow(QObject *window);
    void setAlarmTypeFilter(const QVector<int> &types);
    void resetAlarmTypeFilter();
    void refreshRows();
    void clearAlarms();
    void stopAllAlarmActions();
    void stopDeviceAlarmActions(ZKDevice *device);
    void stopChannelAlarmActions(ZKGroupChannel *channel);
    void stopVirtualChannelAlarmActions(qint64 virtualChannelId);

    // Takes ownership; null restores the default.
    void setMedia(ZKAlarmMedia *media);
    ZKAlarmMedia *media() const { return m_media.get(); }
    // The caller keeps ownership; null turns pop-ups off.
    void setPopupHost(ZKAlarmPopupHost *host) { m_popupHost = host; }
    ZKAlarmPopupHost *popupHost() const { return m_popupHost; }

    QList<Model_Alarm *> alarms() const { return m_alarms; }
    QStandardItemModel *rows() const { return m_rows; }
    QVector<int> typeFilter() const { return m_typeFilter; }
    const ALARM_PROCESS_S *actionOf(ZKGroupChannel *channel) const { return m_actions.value(channel); }
    int actionCount() const { return int(m_actions.size()); }
    int openPopups() const { return m_openPopups; }
    QPoint nextPopupPos() const { return m_nextPopupPos; }

    static QString alarmCapturePath(ZKGroupChannel *channel);

signals:
    void sendAlarmInfoForEmap(Model_Alarm *alarm, ZKGroupChannel *channel);
    void clearAllAlarmForEmap();
    void processAlarmCaptureSignal(ZKGroupChannel *channel, ALARM_PROCESS_S *entry);
    // A record leaves the list for good (the 500 limit): drop every pointer to it now.
    void alarmRemoved(Model_Alarm *alarm);

public slots:
    void stopRecord();
    void onTimeoutPopup();
    void onClosePopupWindow();
    void uncountPopup(QObject *popup);
    void processAlarmCapture(ZKGroupChannel *channel, ALARM_PROCESS_S *entry);

protected:
    void customEvent(QEvent *event) override;

private:
    void recordFileFailed(PlayContext *context, const QString &reason);
    ZKAlarmConfig *configOfType(ALARM_PROCESS_S *entry, int type) const;
    void startAlarmRecord(ZKGroupChannel *channel, ZKAlarmConfig *config, ALARM_PROCESS_S *entry,
                          Model_Alarm *alarm);
    PlayContext *startRecordPreview(ZKGroupChannel *channel);
    QString startAlarmRecordFile(ZKGroupChannel *channel, PlayContext *context);
    void stopAlarmRecordFile(ZKGroupChannel *channel, PlayContext *context);
    bool captureAlarmPicture(ZKGroupChannel *channel, const QString &path);
    void showAlarmPopup(ZKGroupChannel *channel, ZKAlarmConfig *config, ALARM_PROCESS_S *entry);
    // Asks the entry's pop-up to close; false when it is still open (its close was refused).
    bool closePopup(ALARM_PROCESS_S *entry);
    bool hasOpenDialog() const;
    void playLinkedSound(ZKAlarmConfig *config, Model_Alarm *alarm);
    void stopAlarmAction(ZKGroupChannel *channel, ALARM_PROCESS_S *entry);
    void insertHeaders();
    void dropOldest();

    int m_openPopups = 0;
    QSet<QObject *> m_countedPopups; // the windows m_openPopups counts; only compared, never used
    QPoint m_nextPopupPos;
    QRect m_screenRect;
    QRect m_popupRect;
    QPointer<QObject> m_mainWindow;
    QList<Model_Alarm *> m_alarms; // oldest first
    QStandardItemModel *m_rows;
    QVector<int> m_typeFilter;
    QHash<ZKGroupChannel *, ALARM_PROCESS_S *> m_actions;
    std::unique_ptr<ZKAlarmMedia> m_media;
    ZKAlarmPopupHost *m_popupHost = nullptr;
    std::unique_ptr<ZKSubsystemHooks> m_hooks; // installed while the list lives
};

Q_DECLARE_METATYPE(ALARM_PROCESS_S *)
