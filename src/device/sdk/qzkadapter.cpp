/*
 * Gives the rest of the program one set of functions over two device SDK families. A handle
 * carries the adapter for its family, and the per-handle functions check their arguments and then
 * pass the call to that adapter. Process-wide flags record which SDK is up, and searches, logins
 * and file playback load what they need first. A login handle ends in QZKAdapterConnectionStop, a
 * file handle in QZKAdapterClosePlayFile, and a handle made by QZKAdapterCreatePlayInstance in
 * mode 1 in QZKAdapterDestroyPlayInstance with mode 1. Success is 0 in some functions and non-zero
 * in others, so callers must go by the function at hand.
 */
#include "qzkadapter.h"
#include "qzkadapterconvert.h"

#include "devsearch.h"
#include "heldrecordfiles.h"
#include "qzkosadapter.h"
#include "qrmwin.h"
#include "qzkwin.h"
#include "rmsearch.h"

#include "protocol/records.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <map>

namespace {

// Process-wide states, touched only from the GUI thread.
int g_netLoaded = 1;  // network/play pair: 0 loaded, 1 not
int g_jsonLoaded = 1; // JSON-command SDK: 0 loaded, 1 not
// Non-null exactly while a network search is held; this is what blocks a second one.
DevSearchContext *g_netSearch = nullptr;
// Turns the pointer that the thread start returns into the bool that the hook type asks for.
bool startJsonDiscovery(const SearchRequest *request) { return startDiscoveryThread(request) != nullptr; }
ZKJsonDiscoveryHooks g_jsonDiscovery{&startJsonDiscovery, &stopDiscoveryThread};
bool g_jsonDiscoveryRunning = false;

// The sources of the conversions under way, held until each is stopped.
QMutex g_conversionsMutex;
// Keyed by the play library's instance number, which is also the handle that callers get.
// Conversions may start and stop on different threads, hence the mutex.
std::map<qintptr, HeldRecordFiles::Hold> g_conversions;

// ZKSdkBoth satisfies this test and the next one, so a combined request runs through both branches
// of its caller.
bool wantsNet(int t) { return t == ZKSdkNet || t == ZKSdkBoth; }
bool wantsJson(int t) { return t == ZKSdkJson || t == ZKSdkBoth; }

// A handle with its adapter and, for L, a non-zero login.
QZKosAdapter *adapterOf(QZKFactory *h) { return h ? h->adapter : nullptr; }
// For calls that need a live session. Cleanup and player calls use adapterOf instead, because they
// must also work when the login is 0.
QZKosAdapter *loggedIn(QZKFactory *h) { return (h && h->adapter && h->login) ? h->adapter : nullptr; }

// True when the record describes a device without IP channels: kind 0, and either the analog count
// equals the channel count, or the analog count is 0 and the low nibble is 0 too. With 16
// channels, analog counts of 16, or of 0 with nibble 0, give true; 8 analog channels, or 0 with
// nibble 1, give false.
bool allAnalog(const ZKDeviceInfo *info)
{
    const int kind = orvadex::rec::deviceKind(*info);
    const int n = info->bytes[orvadex::rec::devinfo::ChannelCount];
    const int a = info->bytes[orvadex::rec::devinfo::AnalogChannels];
    const int nibble = info->bytes[orvadex::rec::devinfo::IpNibble] & 0x0F;
    return kind == 0 && (a == n || (a == 0 && nibble == 0));
}

// Never returns a handle without an adapter: if the factory cannot create one, the handle is
// deleted again. ZKSdkBoth gives null, since a handle belongs to one family.
QZKFactory *makeHandle(int t)
{
    QZKFactory *h = nullptr;
    if (t == ZKSdkNet)
        h = new QZKwinFactory;
    else if (t == ZKSdkJson)
        h = new QRMwinFactory;
    else
        return nullptr;
    h->adapter = h->createAdapter();
    if (!h->adapter) {
        delete h;
        return nullptr;
    }
    return h;
}

// Turns the adapter's "non-zero is good" into the "0 is good" of the public functions: 1 becomes
// 0, and 0 becomes 1. Callers can then use 1 for a missing login or request as well.
int paramResult(int adapterResult)
{
    return adapterResult != 0 ? 0 : 1;
}

} // namespace

int QZKAdapterPreInit()
{
    return 0;
}

// Can be called before every operation, because an SDK that is already up is skipped. The network
// pair is tried whatever type is asked for, so a JSON request brings it up too. A play library
// that fails to start is only logged and leaves the network state at loaded.
int QZKAdapterLoadSdk(int t)
{
    if (g_netLoaded == 1) {
        g_netLoaded = ZKNetInit() == 1 ? 0 : 1;
        // The play SDK comes with the network SDK: every preview and playback needs both.
        if (g_netLoaded == 0 && ZKPlayInitPlayLib(0, 0, 0) != ZKPLAY_OK)
            qWarning("play library could not be initialised: %s", ZKPlayGetLastError(0));
    }
    // The JSON-command SDK comes up on the first request that names its family; a failed
    // start is tried again next time.
    if (wantsJson(t) && g_jsonLoaded == 1)
        g_jsonLoaded = jsonSdkInit();
    // For ZKSdkBoth the answer is the network state alone; a JSON start that failed does not show
    // in it.
    return t == ZKSdkJson ? g_jsonLoaded : g_netLoaded;
}

int QZKAdapterInit(int t, int mode)
{
    QZKAdapterLoadSdk(t);
    if (g_netLoaded == 1)
        return 1;
    // Only the low byte of the mode reaches the network SDK, so 0x102 arrives as 2, while the JSON
    // family gets the whole value.
    if (wantsNet(t))
        ZKNetSetEncription(static_cast<unsigned char>(mode & 0xFF));
    if (wantsJson(t))
        jsonSdkSetEncryption(mode);
    return 0;
}

// Running searches are ended before the SDK they use is shut down. The flags go back to 1, so that
// a later load starts from the beginning and a second release does nothing. Open handles and
// conversions are not touched here; their owners have to end them first.
void QZKAdapterRelease()
{
    if (g_netSearch) {
        releaseNetSearch(g_netSearch);
        g_netSearch = nullptr;
    }
    if (g_netLoaded == 0) {
        ZKNetRelease();
        ZKPlayDeinitPlayLib();
        g_netLoaded = 1;
    }
    if (g_jsonLoaded == 0) {
        stopDiscoveryThread();
        g_jsonDiscoveryRunning = false;
        jsonSdkUninit();
        g_jsonLoaded = 1;
    }
}

int QZKAdapterNetLoadState()
{
    return g_netLoaded;
}

QZKFactory *QZKAdapterCreate(int t)
{
    return (t == ZKSdkNet || t == ZKSdkJson) ? makeHandle(t) : nullptr;
}

void QZKAdapterSetJsonDiscovery(const ZKJsonDiscoveryHooks *hooks)
{
    // The struct is copied, so the caller's hooks object need not outlive the call, but the
    // functions it points to must. Null brings back the built-in discovery, whereas a struct with
    // null members switches discovery off.
    g_jsonDiscovery = hooks ? *hooks : ZKJsonDiscoveryHooks{&startJsonDiscovery, &stopDiscoveryThread};
}

// Allows one search per family at a time; a second request gets 1 until QZKAdapterStopSearchDev
// has run. In a combined request the network part comes first, so a network search under way ends
// the call before the JSON part is looked at.
int QZKAdapterSearchDev(int t, const SearchRequest *request)
{
    if (QZKAdapterLoadSdk(t) == 1)
        return 1;
    if (wantsNet(t)) {
        if (g_netSearch)
            return 1;
        g_netSearch = startNetSearch(request);
    }
    if (wantsJson(t)) {
        if (g_jsonDiscoveryRunning)
            return 1;
        // Without a start hook, a combined search carries on with the network part alone and still
        // answers 0; only a request for this family by itself fails.
        if (g_jsonDiscovery.start)
            g_jsonDiscoveryRunning = g_jsonDiscovery.start(request);
        else if (t == ZKSdkJson)
            return 1; // that family cannot search in this build
    }
    return 0;
}

int QZKAdapterStopSearchDev(int t)
{
    if (QZKAdapterLoadSdk(t) == 1)
        return 1;
    // Stopping a search that is not running is no error: the branch is skipped and the answer is
    // 0.
    if (wantsNet(t) && g_netSearch) {
        releaseNetSearch(g_netSearch);
        g_netSearch = nullptr;
    }
    if (wantsJson(t) && g_jsonDiscoveryRunning) {
        if (g_jsonDiscovery.stop)
            g_jsonDiscovery.stop();
        // Cleared even when there is no stop hook, as otherwise no later search of this family
        // could start.
        g_jsonDiscoveryRunning = false;
    }
    return 0;
}

int QZKAdapterSetNewDevInfo(const DevNetModifyRequest *request)
{
    if (!request)
        return 0;
    // Here 1 is the good answer: the SDK's non-zero becomes 1, and 0 stands for a refusal as well
    // as for a null request.
    return ZKNetSetNewDevInfo(request) != 0 ? 1 : 0;
}

// Returns 0 only for an all-analog device and 1 otherwise, including for a null record, which
// leaves both outputs unwritten. Either output pointer may be null. With 16 channels of which 8
// are analog, total is 16, analog is 8 and the result is 1.
int QZKAdapterGetChannelCount(const ZKDeviceInfo *info, int *total, int *analog)
{
    if (!info)
        return 1;
    const int kind = orvadex::rec::deviceKind(*info);
    const int n = info->bytes[orvadex::rec::devinfo::ChannelCount];
    if (total)
        *total = n;
    // These two kinds report no analog channels, whatever the analog byte of the record holds.
    if (kind == 3 || kind == 4) {
        if (analog)
            *analog = 0;
        return 1;
    }
    // Reports the full channel count and not the analog byte, because an all-analog record may
    // carry 0 there: 16 channels with analog byte 0 and nibble 0 give an analog count of 16.
    if (allAnalog(info)) {
        if (analog)
            *analog = n;
        return 0;
    }
    if (analog)
        *analog = info->bytes[orvadex::rec::devinfo::AnalogChannels];
    return 1;
}

int QZKAdapterHasIpChannels(const ZKDeviceInfo *info)
{
    return (!info || allAnalog(info)) ? 0 : 1;
}

int QZKAdapterIsIpChannel(const ZKDeviceInfo *info, int channel)
{
    if (!info || allAnalog(info))
        return 0;
    // Channels count from 0 with the analog ones first. With 8 analog channels, channel 7 gives 0
    // and channel 8 gives 1. The channel is not compared with the device's total, so the caller
    // must pass one that exists.
    return channel >= int(info->bytes[orvadex::rec::devinfo::AnalogChannels]) ? 1 : 0;
}

// --- handles -------------------------------------------------------------------------------

static QZKFactory *connect(int t, const ZKLoginParam *block, bool extended)
{
    if (!block || t == ZKSdkBoth)
        return nullptr;
    // The load call is skipped when the family is already up. For a JSON login it would otherwise
    // try a failed network start again on each connection.
    if ((t == ZKSdkJson ? g_jsonLoaded : g_netLoaded) == 1 && QZKAdapterLoadSdk(t) == 1)
        return nullptr;
    QZKFactory *h = QZKAdapterCreate(t);
    if (!h)
        return nullptr;
    // The handle is returned even when the login failed and is 0, so a non-null result does not
    // mean connected. The caller can still ask it for the peer certificate, and must still pass it
    // to QZKAdapterConnectionStop to free it.
    h->login = extended ? h->adapter->ConnectionStartEx(block) : h->adapter->ConnectionStart(block);
    return h;
}

QZKFactory *QZKAdapterConnectionStart(int t, const ZKLoginParam *block)
{
    return connect(t, block, false);
}

QZKFactory *QZKAdapterConnectionStartEx(int t, const ZKLoginParam *block)
{
    return connect(t, block, true);
}

static QZKFactory *openFile(int t, const PlayWindow *window, FilePlayRequest *request, bool list)
{
    if (!window || !request || t == ZKSdkBoth || QZKAdapterLoadSdk(t) != 0)
        return nullptr;
    QZKFactory *h = QZKAdapterCreate(t);
    if (!h)
        return nullptr;
    // Held from before they are opened: Loop Recording must not delete them in between.
    QStringList files;
    if (list) {
        // A null list gives no files, and null entries within it are skipped.
        for (int i = 0; request->files && i < request->fileCount; ++i)
            if (request->files[i])
                files << QFile::decodeName(request->files[i]);
    } else if (request->path) {
        files << QFile::decodeName(request->path);
    }
    // The hold lives in the handle, so it lasts until the handle is deleted, whether after a
    // failed open or in QZKAdapterClosePlayFile.
    h->heldFiles = HeldRecordFiles::Hold(files);
    h->filePlay = list ? h->adapter->OpenPlayFileListEx(window, request) : h->adapter->OpenPlayFile(window, request);
    if (!h->filePlay) {
        delete h;
        return nullptr;
    }
    return h;
}

QZKFactory *QZKAdapterOpenPlayFile(int t, const PlayWindow *window, FilePlayRequest *request)
{
    return openFile(t, window, request, false);
}

QZKFactory *QZKAdapterOpenPlayFileListEx(int t, const PlayWindow *window, FilePlayRequest *request)
{
    return openFile(t, window, request, true);
}

// Mode 0 creates the player on the caller's existing handle. Mode 1 makes a new handle for it,
// which the caller then owns, and overwrites the old pointer without freeing what it pointed to.
// From that point a failure leaves the caller's pointer null. Other modes return null and leave
// the pointer alone.
PlayContext *QZKAdapterCreatePlayInstance(int t, QZKFactory **handle, const MasterRequest *request, int mode)
{
    if (!handle)
        return nullptr;
    if (mode == 0) {
        QZKosAdapter *a = adapterOf(*handle);
        return a ? a->CreatePlayInstance(request, 0) : nullptr;
    }
    if (mode != 1)
        return nullptr;
    *handle = nullptr;
    if (t == ZKSdkBoth || QZKAdapterLoadSdk(t) != 0)
        return nullptr;
    QZKFactory *h = QZKAdapterCreate(t);
    if (!h)
        return nullptr;
    PlayContext *ctx = h->adapter->CreatePlayInstance(request, 1);
    if (!ctx) {
        delete h;
        return nullptr;
    }
    *handle = h;
    return ctx;
}

void QZKAdapterConnectionAbort(QZKFactory *h)
{
    // The login is passed by value and stays in the handle, because the stop that follows still
    // needs it.
    if (h && h->adapter && h->login)
        h->adapter->ConnectionAbort(h->login);
}

// Deletes the handle, so the caller's pointer is dead afterwards. A handle whose login failed
// skips the adapter's stop and is just deleted.
void QZKAdapterConnectionStop(QZKFactory *h)
{
    if (!h || !h->adapter)
        return;
    if (h->login)
        h->adapter->ConnectionStop(&h->login);
    delete h;
}

QByteArray QZKAdapterPeerCertificate(QZKFactory *h)
{
    // Needs no login on purpose: the certificate is also wanted after an attempt that ended with
    // login 0.
    return (h && h->adapter) ? h->adapter->PeerCertificate(h->login) : QByteArray();
}

int QZKAdapterGetDevInfo(QZKFactory *h, void *buffer, int size)
{
    QZKosAdapter *a = loggedIn(h);
    return a ? a->GetDevInfo(h->login, buffer, size) : 1;
}

bool QZKAdapterLastCallTimedOut(QZKFactory *h)
{
    QZKosAdapter *a = loggedIn(h);
    return a && a->LastCallTimedOut();
}

bool QZKAdapterRemoteTestRefused(QZKFactory *h)
{
    QZKosAdapter *a = loggedIn(h);
    return a && a->RemoteTestRefused(h->login);
}

CallFailure QZKAdapterLastCallFailure(QZKFactory *h)
{
    QZKosAdapter *a = loggedIn(h);
    // Without a login there is no answer to judge, so the result is Other.
    return a ? a->LastCallFailure() : CallFailure::Other;
}

PlayContext *QZKAdapterStartPreview(QZKFactory *h, const PreviewRequest *request, const PlayWindow *window)
{
    QZKosAdapter *a = loggedIn(h);
    return (a && window) ? a->StartPreview(h->login, request, window) : nullptr;
}

void QZKAdapterStopPreview(QZKFactory *h, PlayContext *context)
{
    // A session between logins still owns the player it started: it is freed all the same.
    if (QZKosAdapter *a = adapterOf(h); a && context)
        a->StopPreview(h->login, context);
}

// The handle is already gone, so there is no adapter to ask and the caller has to name the family
// itself.
void QZKAdapterReleaseEndedPreview(int t, PlayContext *context)
{
    if (context && t == ZKSdkNet)
        QZKWin::releaseEndedPreview(context);
}

// The adapter's own result is passed on unchanged, unlike in the parameter functions below; 1 also
// stands for a missing login or request.
int QZKAdapterPTZControl(QZKFactory *h, int command, void *request)
{
    QZKosAdapter *a = loggedIn(h);
    return (a && request) ? a->PTZControl(h->login, command, request) : 1;
}

// Defines one public function per name: QueryParam becomes QZKAdapterQueryParam, which calls the
// adapter's QueryParam. The adapter method must bear exactly this name. Each result goes through
// paramResult, so 0 means success, and 1 means that the adapter failed or that the login or
// request was missing.
#define ORVADEX_PARAM_FUNCTION(name)                                   \
    int QZKAdapter##name(QZKFactory *h, void *request)                 \
    {                                                                  \
        QZKosAdapter *a = loggedIn(h);                                 \
        return (a && request) ? paramResult(a->name(h->login, request)) : 1; \
    }
ORVADEX_PARAM_FUNCTION(QueryParam)
ORVADEX_PARAM_FUNCTION(QueryParamEx)
ORVADEX_PARAM_FUNCTION(QueryTemporaryParam)
ORVADEX_PARAM_FUNCTION(QueryDefaultParam)
ORVADEX_PARAM_FUNCTION(QueryDefaultParamEx)
ORVADEX_PARAM_FUNCTION(SetParam)
ORVADEX_PARAM_FUNCTION(SetParamEx)
#undef ORVADEX_PARAM_FUNCTION

bool QZKAdapterQueryParamAsync(QZKFactory *h, int type, const ParamCondition *condition, QObject *receiver,
                               ZKParamAnswerHandler done)
{
    QZKosAdapter *a = loggedIn(h);
    // The chain stops at the first missing piece, so done is moved away only when the adapter is
    // really asked.
    return a && receiver && done && a->QueryParamAsync(h->login, type, condition, receiver, std::move(done));
}

int QZKAdapterRemoteTest(QZKFactory *h, const RemoteTestRequest *request)
{
    QZKosAdapter *a = loggedIn(h);
    return (a && request) ? a->RemoteTest(h->login, request) : 1;
}

void QZKAdapterClearRemoteTestReceiver(QZKFactory *h, int commandId)
{
    if (QZKosAdapter *a = loggedIn(h))
        a->ClearRemoteTestReceiver(h->login, commandId);
}

bool QZKAdapterSetRemoteTestReceiver(QZKFactory *h, qintptr userValue, QObject *receiver, int commandId)
{
    QZKosAdapter *a = loggedIn(h);
    return (a && receiver) ? a->SetRemoteTestReceiver(h->login, userValue, receiver, commandId) : false;
}

int QZKAdapterStartRemoteUpgradeEx(QZKFactory *h, const UpgradeRequest *request)
{
    QZKosAdapter *a = loggedIn(h);
    // The result is the upgrade handle for QZKAdapterStopRemoteUpgrade, so 0 means that nothing
    // was started.
    return (a && request) ? a->StartRemoteUpgradeEx(h->login, request) : 0;
}

void QZKAdapterStopRemoteUpgrade(QZKFactory *h, int upgradeHandle)
{
    // Asks only for the adapter, so an upgrade can still be stopped once the login is 0.
    if (QZKosAdapter *a = adapterOf(h); a && upgradeHandle)
        a->StopRemoteUpgrade(upgradeHandle);
}

DownloadContext *QZKAdapterStartDownloadRecord(QZKFactory *h, const DownloadRequest *request)
{
    QZKosAdapter *a = loggedIn(h);
    return (a && request) ? a->StartDownloadRecord(h->login, request) : nullptr;
}

DownloadContext *QZKAdapterStartDownloadRecordEx(QZKFactory *h, const DownloadRequestEx *request)
{
    QZKosAdapter *a = loggedIn(h);
    return (a && request) ? a->StartDownloadRecordEx(h->login, request) : nullptr;
}

void QZKAdapterStopDownloadRecord(QZKFactory *h, DownloadContext *context)
{
    if (QZKosAdapter *a = loggedIn(h); a && context)
        a->StopDownloadRecord(context);
}

void QZKAdapterAlarmSubscribe(QZKFactory *h, int on)
{
    if (QZKosAdapter *a = adapterOf(h))
        a->AlarmSubscribe(h->login, on);
}

// Kind 0 goes to the device through the login, ignores the context and has its result flipped by
// paramResult. Kind 1 takes the picture from the context's player, needs no login and passes the
// adapter's result on as it is. Other kinds give 1.
int QZKAdapterCapture(QZKFactory *h, const CaptureRequest *request, int kind, PlayContext *context)
{
    if (kind == 0) {
        QZKosAdapter *a = loggedIn(h);
        return a ? paramResult(a->Capture(h->login, request)) : 1;
    }
    if (kind == 1) {
        QZKosAdapter *a = adapterOf(h);
        return (a && context) ? a->CapturePicture(context->instance, request) : 1;
    }
    return 1;
}

int QZKAdapterStartlocalrecord(QZKFactory *h, int instance, void *request)
{
    QZKosAdapter *a = adapterOf(h);
    return (a && request) ? a->Startlocalrecord(instance, request) : 1;
}

int QZKAdapterStartlocalrecordFile(QZKFactory *h, int instance, const LocalRecordRequest *request)
{
    QZKosAdapter *a = adapterOf(h);
    // The login goes along with the player instance and may be 0 here, since only the adapter and
    // the request are checked.
    return (a && request) ? a->StartlocalrecordFile(instance, request, h->login) : 1;
}

int QZKAdapterStoplocalrecord(QZKFactory *h, int instance, void *outStart, void *outEnd, int spare1, int spare2)
{
    QZKosAdapter *a = adapterOf(h);
    return (a && instance) ? a->Stoplocalrecord(instance, outStart, outEnd, spare1, spare2) : 1;
}

int QZKAdapterSwitchRecordFile(QZKFactory *h, int instance, void *request)
{
    QZKosAdapter *a = adapterOf(h);
    return (a && instance) ? a->SwitchRecordFile(instance, request) : 1;
}

int QZKAdapterQueryRecordEx(QZKFactory *h, const RecordQueryRequest *request, int reserved)
{
    QZKosAdapter *a = loggedIn(h);
    // A reserved value other than 0 is turned down before the device is asked.
    if (!a || reserved != 0)
        return 1;
    return paramResult(a->QueryRecordEx(h->login, request));
}

PlayContext *QZKAdapterStartRecordPlayEx(QZKFactory *h, const RecordPlayRequest *request, const PlayWindow *window)
{
    QZKosAdapter *a = loggedIn(h);
    return a ? a->StartRecordPlayEx(h->login, request, window) : nullptr;
}

void QZKAdapterStopRecordPlay(QZKFactory *h, PlayContext *context, int value)
{
    if (QZKosAdapter *a = adapterOf(h); a && context)
        a->StopRecordPlay(context, value);
}

int QZKAdapterStartPlay(QZKFactory *h, PlayContext *context, int mode)
{
    QZKosAdapter *a = adapterOf(h);
    // Mode 1 works on an existing player, so the context must already have an instance; in other
    // modes the adapter is called without one. The login is not checked and may be 0.
    if (!a || !context || (mode == 1 && !context->instance))
        return 1;
    return a->StartPlay(h->login, context, mode);
}

void QZKAdapterStopPlay(QZKFactory *h, PlayContext *context, int value)
{
    if (QZKosAdapter *a = adapterOf(h); a && context && context->instance)
        a->StopPlay(context, value);
}

// The counterpart of QZKAdapterCreatePlayInstance, to be called with the same mode. Mode 1 also
// deletes the handle and clears the caller's pointer; other modes leave the handle to its owner.
// When a check fails, the result is 1 and nothing is freed.
int QZKAdapterDestroyPlayInstance(QZKFactory **handle, PlayContext *context, int mode)
{
    QZKFactory *h = handle ? *handle : nullptr;
    QZKosAdapter *a = adapterOf(h);
    if (!a || !context || !context->instance)
        return 1;
    // Has to come before the delete below, because the adapter is reached through the handle.
    const int result = a->DestroyPlayInstance(context, mode);
    if (mode == 1) {
        delete h;
        *handle = nullptr;
    }
    return result;
}

void QZKAdapterReposRecordData(QZKFactory *h, PlayContext *context, qint64 time)
{
    if (QZKosAdapter *a = adapterOf(h); a && context && context->instance)
        a->ReposRecordData(context, time);
}

void QZKAdapterReqRecordPlayCtrol(QZKFactory *h, PlayContext *context, int control)
{
    if (QZKosAdapter *a = adapterOf(h); a && context && context->instance)
        a->ReqRecordPlayCtrol(context, control);
}

qint64 QZKAdapterGetCurPlayedTime(QZKFactory *h, int instance, int v1, int v2)
{
    QZKosAdapter *a = adapterOf(h);
    return (a && instance) ? a->GetCurPlayedTime(h->login, instance, v1, v2) : 0;
}

// Declares the adapter variable in the function that uses it, so it cannot be wrapped in a block
// of its own, and it relies on parameters called h and instance. The argument is what the function
// returns when either is missing. It differs between functions: 1 in SetPlayMode, 0 in RePaint, -1
// in GetPlayMode.
#define ORVADEX_INSTANCE_CHECK(failure)   \
    QZKosAdapter *a = adapterOf(h);       \
    if (!a || !instance)                  \
        return failure;

int QZKAdapterSetPlayMode(QZKFactory *h, int instance, int mode, int v1, int v2, int v3)
{
    ORVADEX_INSTANCE_CHECK(1)
    return a->SetPlayMode(instance, mode, v1, v2, v3);
}

int QZKAdapterGetPlayMode(QZKFactory *h, int instance, int v1, int v2)
{
    // A missing handle or instance gives -1 here, where the neighbouring functions use 0 or 1.
    ORVADEX_INSTANCE_CHECK(-1)
    return a->GetPlayMode(instance, v1, v2);
}

int QZKAdapterRePaint(QZKFactory *h, int instance)
{
    ORVADEX_INSTANCE_CHECK(0)
    return a->RePaint(instance);
}

int QZKAdapterNSynchroRePaint(QZKFactory *h, int instance)
{
    ORVADEX_INSTANCE_CHECK(0)
    return a->NSynchroRePaint(instance);
}

int QZKAdapterConvertPicture(QZKFactory *h, int instance, uchar *pixels, int stride, int width, int height)
{
    ORVADEX_INSTANCE_CHECK(1)
    return a->ConvertPicture(instance, pixels, stride, width, height);
}

int QZKAdapterRegisterDrawFun(QZKFactory *h, int instance, void *drawFunction, qintptr userValue, QWidget *widget)
{
    ORVADEX_INSTANCE_CHECK(1)
    return a->RegisterDrawFun(instance, drawFunction, userValue, widget);
}

int QZKAdapterOpenSound(QZKFactory *h, int instance, int v1, int v2)
{
    ORVADEX_INSTANCE_CHECK(1)
    return a->OpenSound(instance, v1, v2);
}

int QZKAdapterCloseSound(QZKFactory *h, int instance, int v1, int v2)
{
    ORVADEX_INSTANCE_CHECK(1)
    return a->CloseSound(instance, v1, v2);
}

int QZKAdapterSetPlayVolume(QZKFactory *h, int instance, int volume, int v1, int v2)
{
    ORVADEX_INSTANCE_CHECK(1)
    return a->SetPlayVolume(instance, volume, v1, v2);
}

int QZKAdapterGetPlayVolume(QZKFactory *h, int instance, int v1, int v2)
{
    ORVADEX_INSTANCE_CHECK(0)
    return a->GetPlayVolume(instance, v1, v2);
}

int QZKAdapterSetMute(QZKFactory *h, int instance, int mute, int v1, int v2)
{
    ORVADEX_INSTANCE_CHECK(1)
    return a->SetMute(instance, mute, v1, v2);
}

int QZKAdapterGetMute(QZKFactory *h, int instance, int v1, int v2)
{
    ORVADEX_INSTANCE_CHECK(0)
    return a->GetMute(instance, v1, v2);
}

int QZKAdapterGetPlayFileTimeRange(QZKFactory *h, int instance, void *outStart, void *outEnd)
{
    ORVADEX_INSTANCE_CHECK(1)
    return a->GetPlayFileTimeRange(instance, outStart, outEnd);
}

int QZKAdapterSetCurPlayedTime(QZKFactory *h, int instance, int v1, int v2)
{
    ORVADEX_INSTANCE_CHECK(1)
    return a->SetCurPlayedTime(instance, v1, v2);
}

int QZKAdapterSetCurPlayedTimeEX(QZKFactory *h, int instance, int v1, int v2)
{
    ORVADEX_INSTANCE_CHECK(1)
    return a->SetCurPlayedTimeEX(instance, v1, v2);
}

int QZKAdapterAdjustViewArea(QZKFactory *h, int instance, const void *rect, int width, int height)
{
    ORVADEX_INSTANCE_CHECK(1)
    return a->AdjustViewArea(instance, rect, width, height, 0);
}

int QZKAdapterGetPlayPicSize(QZKFactory *h, int instance, int *width, int *height, int *bitsPerPixel)
{
    ORVADEX_INSTANCE_CHECK(1)
    return a->GetPlayPicSize(instance, width, height, bitsPerPixel, 0);
}

int QZKAdapterGetPosImage(QZKFactory *h, int instance, int v1, int v2, int v3, int v4, int v5)
{
    ORVADEX_INSTANCE_CHECK(1)
    return a->GetPosImage(instance, v1, v2, v3, v4, v5);
}

int QZKAdapterRenderActualProportion(QZKFactory *h, int instance, int on)
{
    ORVADEX_INSTANCE_CHECK(1)
    a->RenderActualProportion(instance, on);
    // The adapter's call gives no result to pass on, so 0 says only that it was made.
    return 0;
}

int QZKAdapterSetOsdString(QZKFactory *h, int instance, int index, const void *text)
{
    ORVADEX_INSTANCE_CHECK(1)
    return a->SetOsdString(instance, index, text);
}

int QZKAdapterRemoveOsdstring(QZKFactory *h, int instance, int index)
{
    ORVADEX_INSTANCE_CHECK(1)
    return a->RemoveOsdstring(instance, index);
}
#undef ORVADEX_INSTANCE_CHECK

namespace {
// One value per thread, so talks started on different threads do not overwrite each other's
// reason. It must be read on the thread that made the attempt.
thread_local TalkFailure t_talkFailure = TalkFailure::None;
}

TalkContext *QZKAdapterStartDualtalk(QZKFactory *h, const TalkRequest *request)
{
    QZKosAdapter *a = loggedIn(h);
    TalkContext *talk = a ? a->StartDualtalk(h->login, request) : nullptr;
    // Set on every attempt, so a success wipes an earlier failure. A missing login counts as
    // Refused: the adapter pointer is null, and the microphone question is never asked.
    t_talkFailure = talk ? TalkFailure::None : a && a->LastTalkLackedMicrophone() ? TalkFailure::NoMicrophone
                                                                                  : TalkFailure::Refused;
    return talk;
}

TalkFailure QZKAdapterLastTalkFailure()
{
    return t_talkFailure;
}

void QZKAdapterStopDualtalk(QZKFactory *h, TalkContext *context)
{
    if (QZKosAdapter *a = loggedIn(h); a && context)
        a->StopDualtalk(h->login, context);
}

int QZKAdapterSetMicPlayVolume(QZKFactory *h, int volume)
{
    QZKosAdapter *a = adapterOf(h);
    // The microphone calls take no player instance and need no login; they act on the handle's
    // adapter as a whole.
    return a ? a->SetMicPlayVolume(volume) : 1;
}

int QZKAdapterGetMicPlayVolume(QZKFactory *h)
{
    QZKosAdapter *a = adapterOf(h);
    return a ? a->GetMicPlayVolume() : 0;
}

int QZKAdapterSetMicMute(QZKFactory *h, int mute)
{
    QZKosAdapter *a = adapterOf(h);
    return a ? a->SetMicMute(mute) : 1;
}

int QZKAdapterGetMicMute(QZKFactory *h)
{
    QZKosAdapter *a = adapterOf(h);
    return a ? a->GetMicMute() : 0;
}

void QZKAdapterClosePlayFile(QZKFactory *h)
{
    // Handles without an open file are ignored, so a login handle passed here is not freed; that
    // one belongs to QZKAdapterConnectionStop.
    if (!h || !h->filePlay)
        return;
    if (h->adapter)
        h->adapter->ClosePlayFile(h->filePlay); // releases the record
    h->filePlay = nullptr;
    // Comes after the close, because deleting the handle also drops the hold on the record files,
    // which must last until the player has let go of them.
    delete h;
}

int QZKAdapterSimpleCmd(QZKFactory *h, int messageCode, int command, qintptr value1, qintptr value2)
{
    QZKosAdapter *a = adapterOf(h);
    if (!a)
        return 1;
    a->SimpleCmd(h->login, messageCode, command, value1, value2);
    // Says only that the command was handed to the adapter; without one the result is 1.
    return 0;
}

int QZKAdapterQueryLog(QZKFactory *h, const LogQueryRequest *request)
{
    QZKosAdapter *a = adapterOf(h);
    // The reverse of the record query: 1 is the good answer, and 0 means a failed query or no
    // adapter.
    return a ? (a->QueryLog(h->login, request) ? 1 : 0) : 0;
}

// Makes a file player of its own, starts the conversion on it and returns the instance number as
// the handle for QZKAdapterConvertFileStop. 0 means that nothing is running and nothing needs to
// be stopped.
qintptr QZKAdapterConvertFileStart(const char *source, const char *target, void *user, ZKConvertProgress progress)
{
    if (!source || !target)
        return 0;
    const int instance = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
    if (instance <= 0)
        return 0;
    // Taken before the start, so the source is protected from the first read on. If the start
    // fails, this local hold ends with the function.
    HeldRecordFiles::Hold held(QStringList{QFile::decodeName(source)});
    if (ZKPlayConvertFileStart(instance, source, target, user, progress) != ZKPLAY_OK) {
        qWarning("conversion not started: %s", ZKPlayGetLastError(instance));
        ZKPlayDestroyPlayInstance(instance);
        return 0;
    }
    QMutexLocker lock(&g_conversionsMutex);
    // Moves the hold into the map, where it outlives this call. An entry left under the same
    // instance number would be replaced.
    g_conversions.insert_or_assign(qintptr(instance), std::move(held));
    return instance;
}

void QZKAdapterConvertFileStop(qintptr handle)
{
    // Lets a caller pass on the 0 of a failed start without checking it first.
    if (handle <= 0)
        return;
    // Joins the conversion thread: its callback has returned for the last time.
    ZKPlayConvertFileStop(int(handle));
    ZKPlayDestroyPlayInstance(int(handle));
    QMutexLocker lock(&g_conversionsMutex);
    // The hold goes last, when the conversion has ended and its player is destroyed; dropped
    // earlier, it would let the source be deleted while it is still being read.
    g_conversions.erase(handle);
}
