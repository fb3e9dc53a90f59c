/*
 * Declares the adapter that carries calls of the abstract device interface to the SDKs, and the
 * static callbacks through which the SDKs answer. A static function has no object, so the context
 * pointer given to the SDK leads it back to the adapter or to the context of a single query. What
 * outlasts a call is kept in the protected members: pending commands, record queries, and the
 * receivers for connection and upgrade events. The command map has its own mutex; the other
 * members have none.
 */
#pragma once
// Adapter over the project's network SDK (and, for the media operations, its play SDK).
#include "qzkosadapter.h"
#include "play/zkplay.h"

#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QVector>

// One instance serves one connection, since it has room for a single connection receiver. The SDK
// is given the object's address as callback context, so the adapter must stay alive until
// ConnectionStop has ended the connection.
class QZKWin : public QZKosAdapter
{
public:
    // Who listens to a pending remote command. That the entry exists says the command is pending;
    // an entry with null receiver and zero user value is pending with nobody listening.
    struct CommandReceiver
    {
        // Not owned and not cleared when the object dies, so a receiver must detach with
        // ClearRemoteTestReceiver before it is destroyed.
        QObject *receiver = nullptr;
        // Zero counts as no listener: a reply is posted only when both this and the receiver are
        // set.
        qintptr userValue = 0;
        qintptr spare = 0;
    };

    QZKWin() = default;
    ~QZKWin() override;

    int ConnectionStart(const ZKLoginParam *block) override;
    int ConnectionStartEx(const ZKLoginParam *block) override;
    // The base version does nothing; this one passes the abort to the SDK and leaves receivers and
    // entries to ConnectionStop.
    void ConnectionAbort(int login) override;
    void ConnectionStop(int *login) override;
    // Gives 0 on success and 1 on failure, the same convention as PTZControl.
    int GetDevInfo(int login, void *buffer, int size) override;
    bool LastCallTimedOut() const override;
    // The base version knows only TimedOut and Other; this one also tells short, long and foreign
    // answers apart.
    CallFailure LastCallFailure() const override;
    bool RemoteTestRefused(int login) const override;
    QByteArray PeerCertificate(int login) override;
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
    // The request must not be null, as its fields are read unchecked. Gives 0 when the SDK took
    // the command.
    int RemoteTest(int login, const RemoteTestRequest *request) override;
    void ClearRemoteTestReceiver(int login, int commandId) override;
    // The login is ignored: pending commands belong to the adapter, which has one connection.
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
    bool LastTalkLackedMicrophone() const override;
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
    // Names the values that the base declares as w1 to w5, in the same order.
    int GetPosImage(int instance, int x, int y, int surfaceWidth, int surfaceHeight, int spare) override;
    void RenderActualProportion(int instance, int on) override;
    int SetOsdString(int instance, int index, const void *text) override;
    int RemoveOsdstring(int instance, int index) override;
    void SimpleCmd(int login, int messageCode, int command, qintptr value1, qintptr value2) override;
    bool QueryLog(int login, const LogQueryRequest *request) override;
    // The base version refuses each query by returning false, so callers must be ready for false
    // from an adapter without this override.
    bool QueryParamAsync(int login, int type, const ParamCondition *condition, QObject *receiver,
                         ZKParamAnswerHandler done) override;

    // A preview whose session ended (the adapter went with it): its stream and player go here.
    static void releaseEndedPreview(PlayContext *context);

    // SDK callbacks; public so that tests can drive them as the SDK would.
    static int connectionStatusCallback(int code, void *context);
    // The context must be the adapter. A null context, or an adapter without a connection
    // receiver, drops the message.
    static void deviceMessageCallback(int code, const char *data, int length, void *context);
    // Locks m_commandMutex, which is not recursive, so it must not be called with that mutex held.
    static void remoteTestCallback(int commandId, const char *data, int length, void *context);
    // The context is the adapter, as StartRemoteUpgradeEx passes it; progress is dropped while no
    // upgrade receiver is set.
    static void upgradeCallback(int code, intptr_t data, void *context);
    // Here the context is not the adapter but the heap object made by QueryLog, which this
    // callback frees.
    static void logQueryCallback(const char *data, int length, void *context);
    // Also takes over a heap context, the one from QueryParamAsync. Its type is local to the
    // source file, so it can only be made by a query.
    static void paramAnswerCallback(const char *data, int length, void *context);
    // Play and stream callbacks of live preview and the frame events of every bound player.
    static void streamDataCallback(const char *data, int length, void *context);
    static void previewStatusCallback(int status, void *context);
    static int playMessageCallback(int code, void *context);
    static int crossDayCallback(int code, void *context);
    static int frameAllocCallback(int width, int height, void *frameReceiver, ZKPlayFrameBuffer *buffer);
    static void frameDoneCallback(void *token, unsigned int flags, int unused, void *userValue);
    // Range given to the play SDK for a buffering code; false: leave the SDK's default.
    static int recordDataCallback(const char *data, int length, void *context);
    static int recordPlayMessageCallback(int code, void *context);
    static void talkDataCallback(const char *data, int length, void *context);
    static int microphoneCallback(int length, const char *data, void *context);
    static void downloadCallback(int code, intptr_t value, int index, void *context);
    static void downloadTimeCallback(int code, intptr_t value, void *context);
    static void recordEntryCallback(const char *data, int length, void *context);
    static void recordSummaryCallback(const char *data, int length, void *context);
    static bool cushionForCode(int code, int *enabled, int *milliseconds);

    // True only for the moment of the call; a final reply may remove the entry as soon as the lock
    // is released.
    bool hasCommandEntry(int commandId) const;
    // The entry a command the device took leaves, as RemoteTest registers it (tests of the
    // answer callbacks, which have no device to take a command).
    void addCommandEntry(uint16_t commandId, QObject *receiver, qintptr userValue);

protected:
    // Owned here; ConnectionStop and the destructor delete the contexts.
    QVector<RecordQueryContext *> m_recordQueries;
    // One entry per 16-bit id, so sending a command again while it is pending replaces its
    // listener. Read and change it only under m_commandMutex.
    QMap<quint16, CommandReceiver> m_commands;
    // Mutable so that the const hasCommandEntry can lock it. Do not hold it across an SDK call
    // that may bring a reply.
    mutable QMutex m_commandMutex;
    // Handed back with each connection event; while it is 0, status codes 200 to 207 are not
    // posted.
    qintptr m_connectionUserValue = 0;
    // Not owned. Null, as before the first start and after ConnectionStop, makes the connection
    // callbacks drop what they get.
    QObject *m_connectionReceiver = nullptr;
    qintptr m_upgradeUserValue = 0;
    // Not owned, and kept apart from the connection receiver so that upgrade progress can go to a
    // different object.
    QObject *m_upgradeReceiver = nullptr;
};
