#pragma once
// Request records that callers hand to the device-access functions. Records that only live in
// the process and carry pointers or receivers keep their documented field order with native
// pointer widths; the parts handed to a device keep their sizes.
#include "net/zknet.h"

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>
#include <cstdint>
#include <functional>

class QObject;
class QWidget;
class QZKosAdapter;

// Extended login block; its first eight fields are the basic block of ConnectionStart.
struct ZKLoginParam
{
    const char *address = nullptr;
    int32_t port = 0;
    const char *user = nullptr;
    const char *password = nullptr;
    int32_t flag16 = 1;
    int32_t flag20 = 1;
    qintptr userValue = 0;
    QObject *receiver = nullptr;
    int32_t idType = 0;
    const char *serverName = nullptr; // Latin-1, only for devices reached by ID
    uint8_t relay = 0;
    uint8_t loginMode = 0;
    uint16_t reserved = 0;
    const char *certificate = nullptr; // fingerprint of the pinned device certificate; null: none yet
};

struct PreviewRequest
{
    int32_t channel = 0;
    uint8_t stream = 0; // 0 main, 1 sub, 2 mobile, 4 zero channel
    uint8_t reserved5 = 0;
    uint8_t alarmPopup = 0;
    uint8_t reserved7 = 0;
    int32_t word8 = 0;
    int32_t word12 = 1;
    QObject *frameReceiver = nullptr;
    QObject *statusReceiver = nullptr;
    int32_t buffering = 3;
    // The start returns once the request is sent, not after the device's answer; a refusal
    // reaches the status receiver as status 208. Only the network family's live streams.
    bool answerLater = false;
};

struct PlayWindow
{
    QWidget *widget = nullptr;
    int32_t master = 0;
    int32_t flags = 0; // 0x40 start at once, 0x80 join the master's group
    int32_t reserved = 0;
};

// Made and freed by the adapter.
struct PlayContext
{
    intptr_t stream = 0;
    int32_t instance = 0;
    int32_t flags = 0;
    QObject *statusReceiver = nullptr;
    qintptr userValue = 0;
    QZKosAdapter *adapter = nullptr;
    int32_t channel = 0;
    uint8_t flagByte = 0;
    int32_t clearOnReposition = 0;
    int32_t secondWord = 0;
    int32_t login = 0;
};

struct FilePlayRequest
{
    int32_t instance = 0; // out
    QObject *statusReceiver = nullptr;
    qintptr userValue = 0;
    const char *path = nullptr;
    const char *const *files = nullptr;
    int32_t fileCount = 0;
    // With a list: each file's times moved by this many microseconds (null: none).
    const int64_t *fileShiftsUs = nullptr;
};

struct RecordTime
{
    uint16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0, zero = 0;
};
static_assert(sizeof(RecordTime) == 8, "record time is 8 bytes");

struct RecordPlayRequest
{
    int32_t channel = 0;
    int32_t word4 = 0;
    RecordTime start;
    RecordTime end;
    qintptr userValue = 0;
    QObject *statusReceiver = nullptr;
    uint8_t flag = 0;
};

struct MasterRequest
{
    QObject *statusReceiver = nullptr;
    qintptr userValue = 0;
};

struct RecordQueryRequest
{
    int32_t word0 = 0;
    uint8_t query[64] = {};
    qintptr userValue = 0;
    QObject *receiver = nullptr;
    uint8_t flag = 0;
};

// Download of the recording that holds one record-search entry's span (second family).
struct DownloadRequest
{
    int32_t channel = 0;
    const uint8_t *entry = nullptr; // 28-byte record-search entry: its start and end times
    const char *path = nullptr;     // local file (8-bit text)
    qintptr userValue = 0;
    QObject *receiver = nullptr;
};

// Download of record files (flag 0, one entry per file) or of a time span (flag 1): entries are
// 28-byte record-file entries as record search gives them, with one target each.
struct DownloadRequestEx
{
    int32_t channel = 0;
    const uint8_t *entries = nullptr;
    const ZKNetDownloadTarget *targets = nullptr;
    int32_t count = 0;
    uint8_t flag = 0;
    qintptr userValue = 0;
    QObject *receiver = nullptr;
    uint8_t flag2 = 0; // stream type
};

struct DownloadContext
{
    intptr_t handle = 0;
    QObject *receiver = nullptr;
    qintptr userValue = 0;
};

struct UpgradeRequest
{
    const char *path = nullptr;
    int32_t kind = 0;
    qintptr userValue = 0;
    QObject *receiver = nullptr;
    int32_t channelMask = 0; // IP cameras of a camera image (kinds 4 and 5), bit i = channel i + 1
    int32_t transfer = 0;    // 0 or 50
};

// What was wrong with a device's answer when a call failed: none came in time (or it stopped
// half-way), it carried less or more than its record, or it was not of this protocol.
enum class CallFailure { Other, TimedOut, ShortAnswer, LongAnswer, ForeignBytes };

struct TalkRequest
{
    QObject *receiver = nullptr;
    qintptr userValue = 0;
    int32_t word8 = 0;
};

struct TalkContext
{
    intptr_t handle = 0;
    int32_t instance = 0;
    QObject *receiver = nullptr;
    qintptr userValue = 0;
    int32_t word8 = 0;
};

struct RemoteTestRequest
{
    uint16_t commandId = 0;
    const void *data = nullptr;
    int32_t length = 0;
    int32_t timeoutMs = 30000;
    qintptr userValue = 0;
    QObject *receiver = nullptr;
    // Send and return without waiting for the device's acceptance (notices whose answer nobody
    // reads, sent from the GUI thread).
    bool noWait = false;
};

struct CaptureRequest
{
    int32_t channel = 0;
    int32_t reserved4 = 0;
    char path[260] = {};
    int32_t word268 = 0;
    uint16_t word272 = 0;
    uint16_t word274 = 0;
    int32_t reserved276[2] = {};
};

// LocalRecordRequest::word12: the file takes no picture of a new device day or after the
// device's clock was set; the cross-day event tells the caller, who ends it and starts the next.
constexpr int32_t kRecordHoldsAtDayChange = 1;

struct LocalRecordRequest
{
    int32_t word0 = 0;
    int32_t reserved4 = 0;
    int32_t word8 = 0;
    int32_t word12 = 0;
    char path[260] = {};
    char secondPath[260] = {};
};

// The answer of a parameter query that does not wait: ok and the record (header and items one
// after the other), or false and nothing when the query failed.
using ZKParamAnswerHandler = std::function<void(bool ok, const QByteArray &record)>;

struct LogQueryRequest
{
    const LogQueryCondition *query = nullptr;
    int32_t reserved = 0;
    QObject *receiver = nullptr;
};

struct SearchRequest
{
    QObject *receiver = nullptr;
    qintptr userValue = 0;
    uint8_t flags = 0;
};

// Context of one record search, kept by the adapter until logout.
struct RecordQueryContext
{
    QObject *receiver = nullptr;
    qintptr userValue = 0;
};
