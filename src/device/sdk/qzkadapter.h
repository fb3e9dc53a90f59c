#pragma once
// Device-access functions: the only way the rest of the console reaches a device SDK. They
// hide which SDK family serves a device behind the device handle (QZKFactory).
#include "qzkfactory.h"
#include "zkrequests.h"

#include <QtCore/QtGlobal>

class QObject;
class QWidget;

enum ZKSdkType { ZKSdkBoth = -1, ZKSdkNet = 0, ZKSdkJson = 1 };

// Process-wide lifetime and search.
int QZKAdapterPreInit();
int QZKAdapterInit(int sdkType, int encryptionMode);
int QZKAdapterLoadSdk(int sdkType);
void QZKAdapterRelease();
QZKFactory *QZKAdapterCreate(int sdkType);
int QZKAdapterSearchDev(int sdkType, const SearchRequest *request);
int QZKAdapterStopSearchDev(int sdkType);
int QZKAdapterSetNewDevInfo(const DevNetModifyRequest *request);

// LAN discovery of the JSON-command family plugs in here (null: the family's own UDP discovery);
// with empty hooks a search of that family cannot run. start returns false when the discovery
// could not be started.
struct ZKJsonDiscoveryHooks
{
    bool (*start)(const SearchRequest *request) = nullptr;
    void (*stop)() = nullptr;
};
void QZKAdapterSetJsonDiscovery(const ZKJsonDiscoveryHooks *hooks);

// Helpers over the device-information record.
int QZKAdapterGetChannelCount(const ZKDeviceInfo *info, int *total, int *analog);
int QZKAdapterHasIpChannels(const ZKDeviceInfo *info);
int QZKAdapterIsIpChannel(const ZKDeviceInfo *info, int channel);

// Functions that make a handle.
QZKFactory *QZKAdapterConnectionStart(int sdkType, const ZKLoginParam *block);
QZKFactory *QZKAdapterConnectionStartEx(int sdkType, const ZKLoginParam *block);
QZKFactory *QZKAdapterOpenPlayFile(int sdkType, const PlayWindow *window, FilePlayRequest *request);
QZKFactory *QZKAdapterOpenPlayFileListEx(int sdkType, const PlayWindow *window, FilePlayRequest *request);
PlayContext *QZKAdapterCreatePlayInstance(int sdkType, QZKFactory **handle, const MasterRequest *request, int mode);

// Per-handle functions.
// Ends the connection's waits at once without waiting for it (the exit aborts every device's
// before it stops the first); QZKAdapterConnectionStop still follows.
void QZKAdapterConnectionAbort(QZKFactory *handle);
void QZKAdapterConnectionStop(QZKFactory *handle);
int QZKAdapterGetDevInfo(QZKFactory *handle, void *buffer, int size);
// After a failed call on this thread: true when the device did not answer within the time-out,
// false when it answered with something unreadable or the connection was lost.
bool QZKAdapterLastCallTimedOut(QZKFactory *handle);
// The device refused the last remote command it answered on this session.
bool QZKAdapterRemoteTestRefused(QZKFactory *handle);
// After a failed call on this thread: what was wrong with the device's answer.
CallFailure QZKAdapterLastCallFailure(QZKFactory *handle);
// The fingerprint ("SHA256:...") of the certificate the device showed at the handle's last login
// attempt; empty when no TLS session was reached.
QByteArray QZKAdapterPeerCertificate(QZKFactory *handle);
PlayContext *QZKAdapterStartPreview(QZKFactory *handle, const PreviewRequest *request, const PlayWindow *window);
void QZKAdapterStopPreview(QZKFactory *handle, PlayContext *context);
// A preview whose session already ended (its handle is gone with it): its stream, player and
// context are freed all the same.
void QZKAdapterReleaseEndedPreview(int t, PlayContext *context);
int QZKAdapterPTZControl(QZKFactory *handle, int command, void *request);
int QZKAdapterQueryParam(QZKFactory *handle, void *request);
int QZKAdapterQueryParamEx(QZKFactory *handle, void *request);
// Current parameters of a type without waiting for the device: done runs once on the GUI
// thread with the record (header and items one after the other), or with false when the query
// failed, unless receiver is gone by then. False when the query was not sent (done never runs).
bool QZKAdapterQueryParamAsync(QZKFactory *handle, int type, const ParamCondition *condition, QObject *receiver,
                               ZKParamAnswerHandler done);
int QZKAdapterQueryTemporaryParam(QZKFactory *handle, void *request);
int QZKAdapterQueryDefaultParam(QZKFactory *handle, void *request);
int QZKAdapterQueryDefaultParamEx(QZKFactory *handle, void *request);
int QZKAdapterSetParam(QZKFactory *handle, void *request);
int QZKAdapterSetParamEx(QZKFactory *handle, void *request);
int QZKAdapterRemoteTest(QZKFactory *handle, const RemoteTestRequest *request);
void QZKAdapterClearRemoteTestReceiver(QZKFactory *handle, int commandId);
bool QZKAdapterSetRemoteTestReceiver(QZKFactory *handle, qintptr userValue, QObject *receiver, int commandId);
int QZKAdapterStartRemoteUpgradeEx(QZKFactory *handle, const UpgradeRequest *request);
void QZKAdapterStopRemoteUpgrade(QZKFactory *handle, int upgradeHandle);
DownloadContext *QZKAdapterStartDownloadRecord(QZKFactory *handle, const DownloadRequest *request);
DownloadContext *QZKAdapterStartDownloadRecordEx(QZKFactory *handle, const DownloadRequestEx *request);
void QZKAdapterStopDownloadRecord(QZKFactory *handle, DownloadContext *context);
void QZKAdapterAlarmSubscribe(QZKFactory *handle, int on);
int QZKAdapterCapture(QZKFactory *handle, const CaptureRequest *request, int kind, PlayContext *context);
int QZKAdapterStartlocalrecord(QZKFactory *handle, int instance, void *request);
int QZKAdapterStartlocalrecordFile(QZKFactory *handle, int instance, const LocalRecordRequest *request);
int QZKAdapterStoplocalrecord(QZKFactory *handle, int instance, void *outStart, void *outEnd, int spare1, int spare2);
int QZKAdapterSwitchRecordFile(QZKFactory *handle, int instance, void *request);
int QZKAdapterQueryRecordEx(QZKFactory *handle, const RecordQueryRequest *request, int reserved);
PlayContext *QZKAdapterStartRecordPlayEx(QZKFactory *handle, const RecordPlayRequest *request, const PlayWindow *window);
void QZKAdapterStopRecordPlay(QZKFactory *handle, PlayContext *context, int value);
int QZKAdapterStartPlay(QZKFactory *handle, PlayContext *context, int mode);
void QZKAdapterStopPlay(QZKFactory *handle, PlayContext *context, int value);
int QZKAdapterDestroyPlayInstance(QZKFactory **handle, PlayContext *context, int mode);
void QZKAdapterReposRecordData(QZKFactory *handle, PlayContext *context, qint64 time);
void QZKAdapterReqRecordPlayCtrol(QZKFactory *handle, PlayContext *context, int control);
qint64 QZKAdapterGetCurPlayedTime(QZKFactory *handle, int instance, int v1, int v2);
int QZKAdapterSetPlayMode(QZKFactory *handle, int instance, int mode, int v1, int v2, int v3);
int QZKAdapterGetPlayMode(QZKFactory *handle, int instance, int v1, int v2);
int QZKAdapterRePaint(QZKFactory *handle, int instance);
int QZKAdapterNSynchroRePaint(QZKFactory *handle, int instance);
int QZKAdapterConvertPicture(QZKFactory *handle, int instance, uchar *pixels, int stride, int width, int height);
int QZKAdapterRegisterDrawFun(QZKFactory *handle, int instance, void *drawFunction, qintptr userValue, QWidget *widget);
TalkContext *QZKAdapterStartDualtalk(QZKFactory *handle, const TalkRequest *request);
// Why the last QZKAdapterStartDualtalk on this thread gave no talk.
enum class TalkFailure { None, Refused, NoMicrophone };
TalkFailure QZKAdapterLastTalkFailure();
void QZKAdapterStopDualtalk(QZKFactory *handle, TalkContext *context);
int QZKAdapterOpenSound(QZKFactory *handle, int instance, int v1, int v2);
int QZKAdapterCloseSound(QZKFactory *handle, int instance, int v1, int v2);
int QZKAdapterSetPlayVolume(QZKFactory *handle, int instance, int volume, int v1, int v2);
int QZKAdapterGetPlayVolume(QZKFactory *handle, int instance, int v1, int v2);
int QZKAdapterSetMute(QZKFactory *handle, int instance, int mute, int v1, int v2);
int QZKAdapterGetMute(QZKFactory *handle, int instance, int v1, int v2);
int QZKAdapterSetMicPlayVolume(QZKFactory *handle, int volume);
int QZKAdapterGetMicPlayVolume(QZKFactory *handle);
int QZKAdapterSetMicMute(QZKFactory *handle, int mute);
int QZKAdapterGetMicMute(QZKFactory *handle);
int QZKAdapterGetPlayFileTimeRange(QZKFactory *handle, int instance, void *outStart, void *outEnd);
int QZKAdapterSetCurPlayedTime(QZKFactory *handle, int instance, int v1, int v2);
int QZKAdapterSetCurPlayedTimeEX(QZKFactory *handle, int instance, int v1, int v2);
void QZKAdapterClosePlayFile(QZKFactory *handle);
int QZKAdapterAdjustViewArea(QZKFactory *handle, int instance, const void *rect, int width, int height);
int QZKAdapterGetPlayPicSize(QZKFactory *handle, int instance, int *width, int *height, int *bitsPerPixel);
int QZKAdapterGetPosImage(QZKFactory *handle, int instance, int v1, int v2, int v3, int v4, int v5);
int QZKAdapterRenderActualProportion(QZKFactory *handle, int instance, int on);
int QZKAdapterSetOsdString(QZKFactory *handle, int instance, int index, const void *text);
int QZKAdapterRemoveOsdstring(QZKFactory *handle, int instance, int index);
int QZKAdapterSimpleCmd(QZKFactory *handle, int messageCode, int command, qintptr value1, qintptr value2);
int QZKAdapterQueryLog(QZKFactory *handle, const LogQueryRequest *request);

// Load state of the network/play pair (0 loaded, 1 not), for diagnostics and tests.
int QZKAdapterNetLoadState();
