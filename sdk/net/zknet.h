#pragma once
// Network SDK of the first device family: a C-style surface over the project's own device
// protocol. Records that only live in the process and carry pointers keep the field order of
// their documented layouts with native pointer widths; records that travel to a device keep
// their exact sizes (protocol/records.h). Callbacks run on the SDK's own threads.
#include "protocol/netsettings.h"
#include "protocol/records.h"

#include <cstdint>

#if defined(ZKNET_BUILD)
#define ZKNET_API extern "C" __attribute__((visibility("default")))
#else
#define ZKNET_API extern "C"
#endif

extern "C" {

typedef int (*ZKNetStatusCallback)(int code, void *context);
typedef void (*ZKNetMessageCallback)(int code, const char *data, int length, void *context);
typedef void (*ZKNetRemoteTestCallback)(int commandId, const char *data, int length, void *context);
typedef void (*ZKNetLogCallback)(const char *data, int length, void *receiver);
typedef void (*ZKNetUpgradeCallback)(int code, intptr_t data, void *context);
typedef int (*ZKNetSearchCallback)(const DevSearchRecord *record, void *context);
typedef void (*ZKNetParamCallback)(const char *data, int length, intptr_t userValue);

// Connection record (basic form; the extended form adds the last three fields).
struct ZKNetConnectRecord
{
    const char *address;
    int32_t port;
    const char *user;
    const char *password;
    int32_t reserved16;
    int32_t reserved20;
    void *context;
    int32_t flag28;
    ZKNetMessageCallback messageCallback;
    int32_t flag36;
    ZKNetStatusCallback statusCallback;
};

struct ZKNetConnectRecordEx
{
    ZKNetConnectRecord basic;
    int32_t idType;
    const char *serverName;
    uint8_t reserved52[2];
    uint8_t loginMode;
};

// PTZ request: the channel number first; the rest belongs to the caller.
struct ZKNetPTZRequest
{
    int32_t channel;
    int32_t values[7];
};
static_assert(sizeof(ZKNetPTZRequest) == 32, "PTZ request is 32 bytes on the wire");

// Parameter request, callback form.
struct ParamQueryRequest
{
    int32_t type;
    const ParamCondition *condition;
    int32_t headerSize;
    ZKNetParamCallback headerCallback;
    int32_t itemSize;
    ZKNetParamCallback itemCallback;
    intptr_t userValue;
    int32_t reserved;
};

// Parameter request, buffer form (also the request of ZKNetSetParamEx). For a per-item list
// the SDK writes the number of items received back into itemCount.
struct ParamQueryExRequest
{
    int32_t type;
    const ParamCondition *condition;
    void *buffer;
    int32_t size;
    void *listBuffer;
    int32_t itemSize;
    int32_t itemCount;
    int32_t reserved;
};

// Parameter write: records follow each other, each starting with its own size word.
struct ParamSetRequest
{
    int32_t type;
    const ParamCondition *condition;
    const void *records;
    int32_t count;
    int32_t reserved;
};

// Temporary parameter query (the IP cameras a recorder found on its network): the condition is
// one 32-bit value; each delivered item of itemSize bytes reaches the item callback on the
// calling thread before the call returns. An answer with an item of another size is refused
// whole (no callback, failure).
struct ZKNetTemporaryParamRequest
{
    int32_t type;
    int32_t reserved4;
    const void *condition;
    int32_t reserved12;
    int32_t conditionSize;
    int32_t reserved20;
    int32_t reserved24;
    int32_t itemSize;
    ZKNetParamCallback itemCallback;
    intptr_t userValue;
};

struct ZKNetRemoteTestRecord
{
    uint16_t commandId;
    const void *data;
    int32_t length;
    void *context;
    ZKNetRemoteTestCallback callback;
    int32_t timeoutMs;
    int32_t noWait; /* non-zero: queued for sending, 1 returned without waiting for the device */
};

struct ZKNetSimpleCmdRecord
{
    int32_t command;
    int32_t messageCode;
    intptr_t value1;
    intptr_t value2;
};

struct ZKNetQueryLogRecord
{
    const LogQueryCondition *query;
    void *receiver;
    ZKNetLogCallback callback;
};

struct ZKNetUpgradeRecord
{
    const char *path;
    ZKNetUpgradeCallback callback;
    void *context;
    int32_t kind;
    int32_t reserved16;
    int32_t transfer;
    int32_t channelMask;
};

// Progress record of upgrade code 402 (IP-camera upgrades): word 4 the value, byte 8 the
// code, byte 9 the percentage.
struct ZKNetUpgradeProgress
{
    int32_t handle;
    int32_t value;
    int8_t code;
    int8_t percent;
    uint8_t reserved[2];
};
static_assert(sizeof(ZKNetUpgradeProgress) == 12, "upgrade progress record is 12 bytes");

// Media streams: each wire frame of the stream (media/FORMAT.md) is handed to the data
// callback; the status callback gets the ZKNET_STREAM_ codes.
typedef void (*ZKNetStreamDataCallback)(const char *data, int length, void *context);
typedef void (*ZKNetStreamStatusCallback)(int status, void *context);

// Live preview request: the stream word holds the stream code in its low byte (0 main, 1 sub,
// 2 mobile, 4 zero channel) and flag bytes above it.
struct ZKNetPreviewRecord
{
    int32_t channel;
    int32_t streamWord;
    int32_t word8;
    int32_t word12;
    ZKNetStreamDataCallback dataCallback;
    void *context;
    int32_t reserved24;
    int32_t reserved28;
    ZKNetStreamStatusCallback statusCallback;
};

// Record search: word 0 the query type (101 day, 102 month), then the 64-byte query; entries
// (28 bytes) and day summaries (12 bytes) reach the callbacks before the call returns.
typedef void (*ZKNetRecordResultCallback)(const char *data, int length, void *context);
struct ZKNetRecordQueryRecord
{
    int32_t type;
    uint8_t query[64];
    ZKNetRecordResultCallback entryCallback;
    ZKNetRecordResultCallback summaryCallback;
    void *context;
    uint8_t flag;
};
// Remote playback of recordings: times are the 8-byte time records {u16 year, u8 month, day,
// hour, minute, second, 0}, read as UTC. The data callback answers 0 when it could not take
// the frame.
typedef int (*ZKNetRecordDataCallback)(const char *data, int length, void *context);
struct ZKNetRecordPlayRecord
{
    int32_t channel;
    int32_t word4;
    uint8_t start[8];
    uint8_t end[8];
    ZKNetRecordDataCallback dataCallback;
    int32_t reserved28;
    void *context;
    int32_t reserved36;
    int32_t reserved40;
    uint8_t flag;
};
constexpr int ZKNET_RECORD_ENTRY_SIZE = 28;

// Download of recordings: one 28-byte record-file entry (as record search gives them; for a
// download by time only its start and end times count) and one target per piece.
struct ZKNetDownloadTarget
{
    char path[260];
    int32_t format; // 2 AVI, 4 MP4; 1 and any other value the project's own ".rf"
};
static_assert(sizeof(ZKNetDownloadTarget) == 264, "download target is 264 bytes");

typedef void (*ZKNetDownloadCallback)(int code, intptr_t value, int index, void *context);
struct ZKNetDownloadRecordEx
{
    int32_t channel;
    const uint8_t *entries;              // count entries of 28 bytes
    const ZKNetDownloadTarget *targets;  // count targets
    int32_t count;
    uint8_t kind;                        // 0 by files, 1 by time
    uint8_t streamType;
    ZKNetDownloadCallback callback;
    void *context;
};
// Download by time: the recording of one record-file entry's start-to-end span into one
// local file (its suffix picks the container: ".avi", ".mp4", else ".rf").
typedef void (*ZKNetDownloadTimeCallback)(int code, intptr_t value, void *context);
struct ZKNetDownloadRecord
{
    int32_t channel;
    const uint8_t *entry;                // one 28-byte entry
    const char *path;                    // UTF-8, zero-terminated
    ZKNetDownloadTimeCallback callback;
    void *context;
};
constexpr int ZKNET_RECORD_SUMMARY_SIZE = 12;

// Picture taken on the device: the channel's picture is saved as JPEG to the path.
struct ZKNetCaptureRecord
{
    int32_t channel;
    int32_t reserved4;
    char path[260];
    int32_t word268;
    uint16_t word272;
    uint16_t word274;
};
static_assert(sizeof(ZKNetCaptureRecord) == 276, "capture record is 276 bytes");

// Two-way talk: the device's audio frames reach the callback; a call with no data (null, 0)
// says the talk stream ended.
struct ZKNetTalkRecord
{
    ZKNetStreamDataCallback dataCallback;
    void *context;
    int32_t reserved8;
    int32_t reserved12;
};

struct ZKNetSearchRecord
{
    ZKNetSearchCallback callback;
    void *context;
    uint8_t flags;
};

} // extern "C"

// Connection status codes reported through the status callback.
enum ZKNetConnectionCode {
    ZKNET_LOGGED_IN = 101,
    ZKNET_WRONG_PASSWORD = 103,
    ZKNET_LOGIN_REFUSED = 104,
    ZKNET_CONNECTION_LOST = 105,
    ZKNET_CONNECT_FAILED = 106,
    ZKNET_TOO_MANY_USERS = 109,
    ZKNET_NO_SUCH_USER = 110,
    ZKNET_CERTIFICATE_CHANGED = 111, // the device's certificate is not the pinned one: no login tried
};

// Status codes of media streams.
enum ZKNetStreamCode {
    ZKNET_STREAM_RUNNING = 202,     // the first frames of the stream arrived
    ZKNET_STREAM_REFUSED = 208,     // the device cannot serve the stream (any more)
    ZKNET_STREAM_LOST = 306,        // the connection carrying the stream was lost
    ZKNET_STREAM_ENDED = 308,       // the device ended the stream
};

// Download callback codes: progress (value = percent of the piece, index = the piece), the
// whole request finished, the download failed (value = the piece).
enum ZKNetDownloadCode {
    ZKNET_DOWNLOAD_DONE = 290,
    ZKNET_DOWNLOAD_FAILED = 293,
    ZKNET_DOWNLOAD_PROGRESS = 295,
};

// Firmware-upgrade callback codes.
enum ZKNetUpgradeCode {
    ZKNET_UPGRADE_DONE = 390,
    ZKNET_UPGRADE_FAILED = 391,
    ZKNET_UPGRADE_FILE_ERROR = 392,
    ZKNET_UPGRADE_PROGRESS = 394,
    ZKNET_UPGRADE_STOPPED = 395,
    ZKNET_UPGRADE_RECORD = 402,
};

ZKNET_API int ZKNetInit();
ZKNET_API void ZKNetRelease();
ZKNET_API void ZKNetSetEncription(unsigned char mode);
ZKNET_API int ZKNetConnectionStart(ZKNetConnectRecord *record);
ZKNET_API int ZKNetConnectionStartEx(ZKNetConnectRecordEx *record);
// As ZKNetConnectionStartEx, with the fingerprint of the device certificate pinned for this
// device (as ZKNetGetPeerCertificate gives it; null or empty: none pinned yet). A device that
// shows another certificate gets no login proof and the status ZKNET_CERTIFICATE_CHANGED.
ZKNET_API int ZKNetConnectionStartPinned(ZKNetConnectRecordEx *record, const char *fingerprint);
// The fingerprint ("SHA256:" and 64 hex digits) of the certificate the device showed on this
// login's connection, once the TLS handshake is over: its length, or 0 when not known yet.
ZKNET_API int ZKNetGetPeerCertificate(int login, char *buffer, int size);
// Ends the login's connection at once without waiting for its thread: many logins aborted one
// after the other end side by side, and their ZKNetConnectionStop (still needed) waits for none
// of them in turn. Nothing is reported after it.
ZKNET_API void ZKNetConnectionAbort(int login);
ZKNET_API void ZKNetConnectionStop(int *login);
ZKNET_API int ZKNetGetDevInfo(int login, void *buffer, int size);
ZKNET_API int ZKNetPTZControl(int login, int command, const ZKNetPTZRequest *request);
ZKNET_API int ZKNetQueryParam(int login, const ParamQueryRequest *request);
ZKNET_API int ZKNetQueryParamEx(int login, ParamQueryExRequest *request);
// Parameter query that does not wait for the device: the record (header and items one after
// the other, as the buffer form gives it) reaches the callback once, on the SDK's thread, or
// null and -1 when the device refused the query, its answer could not be read or the
// connection ended first. 1 when the query was sent (the callback comes exactly once), else 0.
typedef void (*ZKNetParamAnswerCallback)(const char *data, int length, void *context);
ZKNET_API int ZKNetQueryParamAsync(int login, int32_t type, const ParamCondition *condition,
                                   ZKNetParamAnswerCallback callback, void *context);
ZKNET_API int ZKNetQueryTemporaryParam(int login, ZKNetTemporaryParamRequest *request);
ZKNET_API int ZKNetQueryDefaultParam(int login, const ParamQueryRequest *request, int reserved);
ZKNET_API int ZKNetQueryDefaultParamEx(int login, ParamQueryExRequest *request, int reserved);
ZKNET_API int ZKNetSetParam(int login, const ParamSetRequest *request);
ZKNET_API int ZKNetSetParamEx(int login, const ParamQueryExRequest *request);
// 1 when the device accepted the command, 0 when it refused or could not be reached; the
// replies come through the record's callback.
ZKNET_API int ZKNetRemoteTest(int login, const ZKNetRemoteTestRecord *record);
// 1 when the device refused the last remote command it answered on this login (one that was
// awaited or posted without waiting), else 0.
ZKNET_API int ZKNetRemoteTestRefused(int login);
ZKNET_API void ZKNetSimpleCmd(int login, const ZKNetSimpleCmdRecord *record);
// The answer comes once through the callback: the log bytes (null and 0 for an empty log), or
// null and -1 when the device refused the query or its answer could not be read.
ZKNET_API int ZKNetQueryLog(int login, const ZKNetQueryLogRecord *record);
ZKNET_API int ZKNetStartRemoteUpgradeEx(int login, const ZKNetUpgradeRecord *record);
ZKNET_API void ZKNetStopRemoteUpgrade(int handle);
// A device sends its alarms to every login unasked; 0 stops them for this login, 1 starts them
// again and asks for the current ones at once.
ZKNET_API void ZKNetAlarmSubscribe(int login, int on);
// Live preview: a stream handle (0 on failure). The callbacks run until ZKNetStopPreview,
// given the record's context, returns.
ZKNET_API int ZKNetStartPreview(int login, const ZKNetPreviewRecord *record);
// The same without waiting for the device's answer: the handle once the request is sent; a
// start the device refuses reaches the status callback as ZKNET_STREAM_REFUSED (the stream
// stays the caller's to stop), a connection lost meanwhile as ZKNET_STREAM_LOST.
ZKNET_API int ZKNetStartPreviewNoWait(int login, const ZKNetPreviewRecord *record);
ZKNET_API void ZKNetStopPreview(int login, void *context);
// 1 when the device answered the search (results already handed to the callbacks), else 0.
ZKNET_API int ZKNetQueryRecordEx(int login, const ZKNetRecordQueryRecord *record);
// Remote playback: a stream handle (0 on failure). The device sends a few seconds ahead and
// more on ZKNetReqRecordData; ZKNetReposRecordData moves the stream to a time (microseconds
// since 1970, UTC) and ZKNetReplayRecordData resumes sending from there. After
// ZKNetStopRecordPlay returns no callback of the stream runs.
ZKNET_API int ZKNetStartRecordPlayEx(int login, const ZKNetRecordPlayRecord *record);
ZKNET_API void ZKNetStopRecordPlay(int stream);
ZKNET_API int ZKNetReqRecordData(int stream);
ZKNET_API int ZKNetReposRecordData(int stream, int64_t timeUs);
ZKNET_API int ZKNetReplayRecordData(int stream);
ZKNET_API int ZKNetReqRecordPlayCtrol(int stream, int control);
// Download: a handle (0 on failure). Pieces are written one after the other; progress and the
// end reach the callback until ZKNetStopDownloadRecord returns. That function takes the
// caller's download context, whose first word holds the handle.
constexpr int ZKNET_MAX_DOWNLOAD_PIECES = 64;
ZKNET_API int ZKNetStartDownloadRecordEx(int login, const ZKNetDownloadRecordEx *record);
ZKNET_API int ZKNetStartDownloadRecord(int login, const ZKNetDownloadRecord *record);
ZKNET_API void ZKNetStopDownloadRecord(void *context);
// 1 when the picture was saved, else 0.
constexpr uint32_t ZKNET_MAX_CAPTURE_BYTES = 4u * 1024 * 1024 - 64;
ZKNET_API int ZKNetCapture(int login, const ZKNetCaptureRecord *record);
// Two-way talk: a handle (0 on failure); ZKNetSendDualtalkData sends one audio wire frame;
// ZKNetStopDualtalk takes the caller's talk context, whose first word holds the handle.
ZKNET_API int ZKNetStartDualtalk(int login, const ZKNetTalkRecord *record);
ZKNET_API int ZKNetSendDualtalkData(int talk, const char *data, int length);
ZKNET_API void ZKNetStopDualtalk(void *context);
ZKNET_API int ZKNetSearchDev(const ZKNetSearchRecord *record);
// Asks the device with the request's MAC, at its previous address, to take new network
// settings. The change is authorised by the user name and password in the request: the device
// sends a one-time challenge and the SDK answers with an HMAC keyed with the password, which
// itself never leaves the machine. 1 when the device took the settings.
ZKNET_API int ZKNetSetNewDevInfo(const DevNetModifyRequest *request);

// Where LAN search sends its probe (default 255.255.255.255, port ZKNET_SEARCH_PORT) and how
// long it listens for answers. Tests point it at a loopback emulator.
constexpr int ZKNET_SEARCH_PORT = 34567;
ZKNET_API void ZKNetSetSearchTarget(const char *address, int port, int durationMs);
// Timeout of every request to a device (default 5000 ms).
ZKNET_API void ZKNetSetTimeout(int milliseconds);
// Text of the last failure on this thread, for diagnostics.
ZKNET_API const char *ZKNetLastError();
// 1 when the last failure on this thread was a device that did not answer within the timeout
// (rather than an answer that could not be read or a lost connection), else 0.
ZKNET_API int ZKNetLastErrorTimedOut();
// Kinds of the last failure on this thread, as ZKNetLastErrorKind tells them.
#define ZKNET_FAILURE_OTHER 0         /* refused, connection lost, bad arguments */
#define ZKNET_FAILURE_TIMED_OUT 1     /* no whole answer in time: none came, or it stopped half-way */
#define ZKNET_FAILURE_SHORT_ANSWER 2  /* the answer carries less than its record */
#define ZKNET_FAILURE_LONG_ANSWER 3   /* the answer carries more than its record */
#define ZKNET_FAILURE_FOREIGN_BYTES 4 /* the device sent bytes that are not of this protocol */
ZKNET_API int ZKNetLastErrorKind();
