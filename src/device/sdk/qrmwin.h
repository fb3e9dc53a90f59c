#pragma once
// Adapter of the second device family: every operation is a JSON command message to the
// JSON-command SDK; pictures and sound go through the family's file player.
#include "qzkosadapter.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QWaitCondition>

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class QFile;
class QThreadWorker;
class QRMWin;
struct JsonLogin;

// One per login and per started stream; its address is the "USERDATA" of the command and comes
// back as the callback's context.
struct JsonStreamContext
{
    uint32_t handle = 0;
    uint32_t decoderHandle = 0;
    QRMWin *adapter = nullptr;
    qintptr userValue = 0;
    std::atomic<qint64> playTimeUs{0}; // written by the SDK's callback, read by the operations
    QObject *receiver = nullptr;
    QFile *recordFiles[16] = {};
    int kind = 0; // 0 login, 1 live preview, 2 remote playback, 3 synchronised playback, 4 local file
    std::atomic<uint32_t> totalSeconds{0};
    std::atomic<uint32_t> currentSeconds{0};
    // Guards recordFiles: the callback appends on SDK threads while the operations open and
    // close the files.
    QMutex fileMutex;
    std::vector<uint32_t> windows; // windows registered with the file player for this stream
    JsonLogin *login = nullptr;    // the login this context belongs to (kind 0)
    // The live preview's play record (kind 1), named by its record errors; set once it exists.
    std::atomic<PlayContext *> record{nullptr};
    ~JsonStreamContext();
};

// One login, shared by its adapter and the thread that reaches the device: the console goes on
// while a device answers slowly or not at all, and the adapter may be stopped (and freed) before
// the device has answered.
struct JsonLogin
{
    static constexpr int kCountUnread = -2;
    QMutex mutex;
    QWaitCondition settled;
    bool done = false;          // the login has its outcome
    bool closed = false;        // stopped: nothing more reaches the receiver
    bool connectedSeen = false; // the SDK reported the connection before the outcome was kept
    uint32_t handle = 0;
    int channelCount = -1;      // read with the login; kCountUnread when that read failed, -1 once taken
    QByteArray certificate;
    JsonStreamContext context;  // "USERDATA" of the login's callbacks
    // The panes of the live streams on this login: their streams share its connection, and
    // each hears of the loss while the login (and its handle) still stands.
    std::vector<QObject *> liveReceivers;
};

struct DrawCallbackContext
{
    QObject *receiver = nullptr;
    void *function = nullptr; // the caller's drawing function: kept, not called
};

struct SyncMemberSlot
{
    PlayContext *record = nullptr;
    QWidget *widget = nullptr;
    qintptr frameReceiver = 0;
    int windowIndex = 0;
    char startTime[16] = {};
};

// A window of the file player whose pictures reach receiver as frame events (0 without one).
uint32_t rmRegisterWindow(QObject *receiver, QObject *statusReceiver, unsigned flags);

// Start and stop of the family's SDK for the device-access functions.
int jsonSdkInit();
void jsonSdkUninit();
void jsonSdkSetEncryption(int mode);

class QRMWin : public QZKosAdapter
{
public:
    QRMWin() = default;
    ~QRMWin() override;

    int ConnectionStart(const ZKLoginParam *block) override;
    int ConnectionStartEx(const ZKLoginParam *block) override;
    void ConnectionStop(int *login) override;
    int GetDevInfo(int login, void *buffer, int size) override;
    QByteArray PeerCertificate(int) override;
    PlayContext *StartPreview(int login, const PreviewRequest *request, const PlayWindow *window) override;
    void StopPreview(int login, PlayContext *context) override;
    int PTZControl(int login, int command, void *request) override;
    int QueryParam(int login, void *request) override;
    int QueryParamEx(int login, void *request) override;
    int QueryDefaultParam(int login, void *request) override;
    int QueryDefaultParamEx(int login, void *request) override;
    int QueryTemporaryParam(int login, void *request) override;
    int SetParam(int login, void *request) override;
    int SetParamEx(int login, void *request) override;
    int RemoteTest(int login, const RemoteTestRequest *request) override;
    void ClearRemoteTestReceiver(int login, int commandId) override;
    bool SetRemoteTestReceiver(int login, qintptr userValue, QObject *receiver, int commandId) override;
    int StartRemoteUpgradeEx(int login, const UpgradeRequest *request) override;
    void StopRemoteUpgrade(int handle) override;
    DownloadContext *StartDownloadRecord(int login, const DownloadRequest *request) override;
    DownloadContext *StartDownloadRecordEx(int login, const DownloadRequestEx *request) override;
    void StopDownloadRecord(DownloadContext *context) override;
    void AlarmSubscribe(int login, int on) override;
    int Capture(int login, const CaptureRequest *request) override;
    int CapturePicture(int instance, const CaptureRequest *request) override;
    int Startlocalrecord(int instance, void *request) override;
    int StartlocalrecordFile(int instance, const LocalRecordRequest *request, int login) override;
    int Stoplocalrecord(int instance, void *outStart, void *outEnd, int spare1, int spare2) override;
    int SwitchRecordFile(int instance, void *request) override;
    int QueryRecordEx(int login, const RecordQueryRequest *request) override;
    PlayContext *StartRecordPlayEx(int login, const RecordPlayRequest *request, const PlayWindow *window) override;
    void StopRecordPlay(PlayContext *context, int spare) override;
    PlayContext *CreatePlayInstance(const MasterRequest *request, int mode) override;
    int StartPlay(int login, PlayContext *context, int mode) override;
    void StopPlay(PlayContext *context, int spare) override;
    int DestroyPlayInstance(PlayContext *context, int mode) override;
    void ReposRecordData(PlayContext *context, qint64 time) override;
    void ReqRecordPlayCtrol(PlayContext *context, int control) override;
    qint64 GetCurPlayedTime(int login, int instance, int spare1, int spare2) override;
    int SetPlayMode(int instance, int mode, int word1, int word2, int value) override;
    int GetPlayMode(int instance, int spare1, int spare2) override;
    int RePaint(int instance) override;
    int NSynchroRePaint(int instance) override;
    int ConvertPicture(int instance, uchar *pixels, int stride, int width, int height) override;
    int RegisterDrawFun(int instance, void *drawFunction, qintptr userValue, QWidget *widget) override;
    TalkContext *StartDualtalk(int login, const TalkRequest *request) override;
    void StopDualtalk(int login, TalkContext *context) override;
    int OpenSound(int instance, int spare1, int spare2) override;
    int CloseSound(int instance, int spare1, int spare2) override;
    int SetPlayVolume(int instance, int volume, int spare1, int spare2) override;
    int GetPlayVolume(int instance, int spare1, int spare2) override;
    int SetMute(int instance, int mute, int spare1, int spare2) override;
    int GetMute(int instance, int spare1, int spare2) override;
    int SetMicPlayVolume(int volume) override;
    int GetMicPlayVolume() override;
    int SetMicMute(int mute) override;
    int GetMicMute() override;
    PlayContext *OpenPlayFile(const PlayWindow *window, FilePlayRequest *request) override;
    PlayContext *OpenPlayFileListEx(const PlayWindow *window, FilePlayRequest *request) override;
    int GetPlayFileTimeRange(int instance, void *outStart, void *outEnd) override;
    int SetCurPlayedTime(int instance, int time1, int time2) override;
    int SetCurPlayedTimeEX(int instance, int time1, int time2) override;
    void ClosePlayFile(PlayContext *context) override;
    int AdjustViewArea(int instance, const void *rect, int width, int height, int spare) override;
    int GetPlayPicSize(int instance, int *width, int *height, int *bitsPerPixel, int spare) override;
    void RenderActualProportion(int instance, int on) override;
    int SetOsdString(int instance, int index, const void *text) override;
    int RemoveOsdstring(int instance, int index) override;
    void SimpleCmd(int login, int messageCode, int command, qintptr value1, qintptr value2) override;
    bool QueryLog(int login, const LogQueryRequest *request) override;

    // The SDK's callback and the file player's overlay hook (public so that tests can drive them).
    static int jsonSdkCallback(int type, void *context, const char *data, int length, int index);
    static void postDrawRequest(void *context, void *painter, int width, int height);

    // Sends one command; the reply (when a buffer size is given) is parsed into *reply.
    // Returns the SDK's result, or -1 when the reply does not parse.
    static int command(const char *key, const Json::Value &param, uint32_t *handleOut = nullptr,
                       Json::Value *reply = nullptr, int replySize = 0, int *statusOut = nullptr,
                       std::string *plainReply = nullptr);
    // Translation of the device-access PTZ codes; 0 for codes outside the table.
    static int ptzCode(int command);
    // Bits 0..count-1 set; 32 or more sets all.
    static uint32_t channelMask(int count);
    // Progress reply to event code and data; false when no event is due.
    static bool progressEvent(int state, uint32_t total, uint32_t got, int *code, qintptr *data);
    static QString timeText(const RecordTime &time);

    uint32_t decoderHandle(uint32_t stream);
    uint32_t queryDecoder(uint32_t stream);
    void releaseStreams();
    static void postConnectionEvent(int code, QObject *receiver, qintptr userValue);
    bool syncMode() const { return m_syncMode; }
    JsonStreamContext *loginContext() const { return m_login ? &m_login->context : nullptr; }
    // The device's handle for the handle the console holds, waiting for a login still running;
    // 0 without a login.
    uint32_t hdev(int login) const;
    // The handle the console holds while a login runs.
    static constexpr int kPendingLogin = -1;

private:
    bool windowIndex(int handle, int *index) const;
    // The play library instance showing a stream's (or sync member's) window; 0 when none.
    int playInstance(int handle);
    // Sound on or off for a file player or a stream's window; 0 done, 1 failed.
    int setSound(int handle, int target, int on);
    JsonStreamContext *streamContext(uint32_t handle) const; // call with m_streamMutex held
    void sendSearchResult(QObject *receiver, int type, const QByteArray &entry, qintptr userValue);

    QMap<uint32_t, DrawCallbackContext *> m_drawContexts;
    QMutex m_drawMutex;
    QMap<uint32_t, JsonStreamContext *> m_streams;
    mutable QMutex m_streamMutex;
    std::shared_ptr<JsonLogin> m_login;
    QThreadWorker *m_downloadPoller = nullptr;
    PlayContext *m_syncMaster = nullptr;
    SyncMemberSlot *m_syncSlots[17] = {};
    bool m_syncMode = false;
    DrawCallbackContext *m_syncDrawContexts[17] = {};
    QMutex m_syncDrawMutex;
};
