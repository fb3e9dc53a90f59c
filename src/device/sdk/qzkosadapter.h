#pragma once
// The one abstract device interface: every operation is named after the network-SDK operation
// it reaches. QZKWin implements it over the network and play SDKs; the JSON-command family
// gets its own implementation beside it.
#include "zkrequests.h"

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

class QObject;
class QWidget;

class QZKosAdapter
{
public:
    virtual ~QZKosAdapter() = default;

    virtual int ConnectionStart(const ZKLoginParam *block) = 0;
    virtual int ConnectionStartEx(const ZKLoginParam *block) = 0;
    // Ends the connection's waits without waiting for it; ConnectionStop still follows.
    virtual void ConnectionAbort(int /*login*/) {}
    virtual void ConnectionStop(int *login) = 0;
    virtual int GetDevInfo(int login, void *buffer, int size) = 0;
    // Whether the last failed call on this thread failed because the device did not answer
    // within the time-out (rather than answering with something that cannot be read).
    virtual bool LastCallTimedOut() const { return false; }
    // The device refused the last remote command it answered on this login.
    virtual bool RemoteTestRefused(int /*login*/) const { return false; }
    virtual CallFailure LastCallFailure() const { return LastCallTimedOut() ? CallFailure::TimedOut : CallFailure::Other; }
    // The fingerprint of the certificate the device showed at the last login attempt.
    virtual QByteArray PeerCertificate(int /*login*/) { return {}; }
    virtual PlayContext *StartPreview(int login, const PreviewRequest *request, const PlayWindow *window) = 0;
    virtual void StopPreview(int login, PlayContext *context) = 0;
    virtual int PTZControl(int login, int command, void *request) = 0;
    virtual int QueryParam(int login, void *request) = 0;
    virtual int QueryParamEx(int login, void *request) = 0;
    // Current parameters of a type without waiting: done runs once, later, on the GUI thread,
    // unless receiver is gone by then. False when the query could not be sent (done never runs).
    virtual bool QueryParamAsync(int /*login*/, int /*type*/, const ParamCondition * /*condition*/,
                                 QObject * /*receiver*/, ZKParamAnswerHandler /*done*/)
    {
        return false;
    }
    virtual int QueryDefaultParam(int login, void *request) = 0;
    virtual int QueryDefaultParamEx(int login, void *request) = 0;
    virtual int QueryTemporaryParam(int login, void *request) = 0;
    virtual int SetParam(int login, void *request) = 0;
    virtual int SetParamEx(int login, void *request) = 0;
    virtual int RemoteTest(int login, const RemoteTestRequest *request) = 0;
    virtual void ClearRemoteTestReceiver(int login, int commandId) = 0;
    virtual bool SetRemoteTestReceiver(int login, qintptr userValue, QObject *receiver, int commandId) = 0;
    virtual int StartRemoteUpgradeEx(int login, const UpgradeRequest *request) = 0;
    virtual void StopRemoteUpgrade(int handle) = 0;
    virtual DownloadContext *StartDownloadRecord(int login, const DownloadRequest *request) = 0;
    virtual DownloadContext *StartDownloadRecordEx(int login, const DownloadRequestEx *request) = 0;
    virtual void StopDownloadRecord(DownloadContext *context) = 0;
    virtual void AlarmSubscribe(int login, int on) = 0;
    virtual int Capture(int login, const CaptureRequest *request) = 0;
    virtual int CapturePicture(int instance, const CaptureRequest *request) = 0;
    virtual int Startlocalrecord(int instance, void *request) = 0;
    virtual int StartlocalrecordFile(int instance, const LocalRecordRequest *request, int login) = 0;
    virtual int Stoplocalrecord(int instance, void *outStart, void *outEnd, int spare1, int spare2) = 0;
    virtual int SwitchRecordFile(int instance, void *request) = 0;
    virtual int QueryRecordEx(int login, const RecordQueryRequest *request) = 0;
    virtual PlayContext *StartRecordPlayEx(int login, const RecordPlayRequest *request, const PlayWindow *window) = 0;
    virtual void StopRecordPlay(PlayContext *context, int spare) = 0;
    virtual PlayContext *CreatePlayInstance(const MasterRequest *request, int mode) = 0;
    virtual int StartPlay(int login, PlayContext *context, int mode) = 0;
    virtual void StopPlay(PlayContext *context, int spare) = 0;
    virtual int DestroyPlayInstance(PlayContext *context, int mode) = 0;
    virtual void ReposRecordData(PlayContext *context, qint64 time) = 0;
    virtual void ReqRecordPlayCtrol(PlayContext *context, int control) = 0;
    virtual qint64 GetCurPlayedTime(int login, int instance, int spare1, int spare2) = 0;
    virtual int SetPlayMode(int instance, int mode, int word1, int word2, int value) = 0;
    virtual int GetPlayMode(int instance, int spare1, int spare2) = 0;
    virtual int RePaint(int instance) = 0;
    virtual int NSynchroRePaint(int instance) = 0;
    // The last picture converted into the caller's pixels (rows stride bytes apart); 0 on success.
    virtual int ConvertPicture(int instance, uchar *pixels, int stride, int width, int height) = 0;
    virtual int RegisterDrawFun(int instance, void *drawFunction, qintptr userValue, QWidget *widget) = 0;
    virtual TalkContext *StartDualtalk(int login, const TalkRequest *request) = 0;
    // After a StartDualtalk that gave null on this thread: the PC had no microphone to talk with.
    virtual bool LastTalkLackedMicrophone() const { return false; }
    virtual void StopDualtalk(int login, TalkContext *context) = 0;
    virtual int OpenSound(int instance, int spare1, int spare2) = 0;
    virtual int CloseSound(int instance, int spare1, int spare2) = 0;
    virtual int SetPlayVolume(int instance, int volume, int spare1, int spare2) = 0;
    virtual int GetPlayVolume(int instance, int spare1, int spare2) = 0;
    virtual int SetMute(int instance, int mute, int spare1, int spare2) = 0;
    virtual int GetMute(int instance, int spare1, int spare2) = 0;
    virtual int SetMicPlayVolume(int volume) = 0;
    virtual int GetMicPlayVolume() = 0;
    virtual int SetMicMute(int mute) = 0;
    virtual int GetMicMute() = 0;
    virtual PlayContext *OpenPlayFile(const PlayWindow *window, FilePlayRequest *request) = 0;
    virtual PlayContext *OpenPlayFileListEx(const PlayWindow *window, FilePlayRequest *request) = 0;
    virtual int GetPlayFileTimeRange(int instance, void *outStart, void *outEnd) = 0;
    virtual int SetCurPlayedTime(int instance, int time1, int time2) = 0;
    virtual int SetCurPlayedTimeEX(int instance, int time1, int time2) = 0;
    virtual void ClosePlayFile(PlayContext *context) = 0;
    virtual int AdjustViewArea(int instance, const void *rect, int width, int height, int spare) = 0;
    virtual int GetPlayPicSize(int instance, int *width, int *height, int *bitsPerPixel, int spare) = 0;
    virtual int GetPosImage(int instance, int w1, int w2, int w3, int w4, int w5) { return 0; }
    virtual void RenderActualProportion(int instance, int on) = 0;
    virtual int SetOsdString(int instance, int index, const void *text) = 0;
    virtual int RemoveOsdstring(int instance, int index) = 0;
    virtual void SimpleCmd(int login, int messageCode, int command, qintptr value1, qintptr value2) = 0;
    virtual bool QueryLog(int login, const LogQueryRequest *request) = 0;
};
