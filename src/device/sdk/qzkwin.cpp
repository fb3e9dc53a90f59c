/*
 * Translates device-interface calls into network SDK records and turns the SDK's answers into Qt
 * events or queued handler calls. Connections, remote commands and upgrades store their receiver
 * in the adapter before the SDK call and pass the adapter as context, so the static callbacks can
 * find it again. Log and parameter queries give each query a heap context of its own, which the
 * callback takes over. Pending remote commands sit in a map keyed by 16-bit command id, and a
 * mutex guards it because callers and reply callbacks both change it.
 */
#include "qzkwin.h"

#include "zkevents.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMutexLocker>
#include <QtCore/QPointer>

#include <memory>

namespace {

constexpr int kFinalReplyPendingCommand = 309; // long-running test: byte 2 == 1 means "more to come"

// Both ends belong to the range: 122 is inside 0 to 122, 123 is not.
bool inRange(int code, int low, int high)
{
    return code >= low && code <= high;
}

} // namespace

// Frees the queries still listed when ConnectionStop did not run; after it the list is empty, so
// nothing is deleted twice.
QZKWin::~QZKWin()
{
    qDeleteAll(m_recordQueries);
}

// --- login and connection ---------------------------------------------------------------

int QZKWin::ConnectionStart(const ZKLoginParam *block)
{
    // A null block returns 0 and leaves the receiver of an earlier start in place.
    if (!block)
        return 0;
    ZKNetConnectRecord rec{};
    rec.address = block->address;
    rec.port = block->port;
    rec.user = block->user;
    rec.password = block->password;
    // Stored before the SDK call, so a status or message that arrives while the call is still
    // running already finds its receiver.
    m_connectionUserValue = block->userValue;
    m_connectionReceiver = block->receiver;
    rec.context = this;
    rec.flag28 = block->flag16;
    rec.messageCallback = &QZKWin::deviceMessageCallback;
    rec.flag36 = block->flag20;
    rec.statusCallback = &QZKWin::connectionStatusCallback;
    return ZKNetConnectionStart(&rec);
}

// Takes the same steps as ConnectionStart, with the common fields one level down in rec.basic. A
// field added to the common part must be filled in both methods.
int QZKWin::ConnectionStartEx(const ZKLoginParam *block)
{
    if (!block)
        return 0;
    ZKNetConnectRecordEx rec{};
    rec.basic.address = block->address;
    rec.basic.port = block->port;
    rec.basic.user = block->user;
    rec.basic.password = block->password;
    m_connectionUserValue = block->userValue;
    m_connectionReceiver = block->receiver;
    rec.basic.context = this;
    rec.basic.flag28 = block->flag16;
    rec.basic.messageCallback = &QZKWin::deviceMessageCallback;
    rec.basic.flag36 = block->flag20;
    rec.basic.statusCallback = &QZKWin::connectionStatusCallback;
    rec.idType = block->idType;
    rec.serverName = block->serverName;
    rec.loginMode = block->loginMode; // the relay flag byte is not passed on
    // The certificate travels as an argument beside the record, not as a field of it.
    return ZKNetConnectionStartPinned(&rec, block->certificate);
}

QByteArray QZKWin::PeerCertificate(int login)
{
    // Zero-filled because the result is read as text up to the first zero byte. A return of zero
    // or less gives an empty array.
    char buffer[128] = {};
    return ZKNetGetPeerCertificate(login, buffer, sizeof buffer) > 0 ? QByteArray(buffer) : QByteArray();
}

void QZKWin::ConnectionAbort(int login)
{
    ZKNetConnectionAbort(login);
}

void QZKWin::ConnectionStop(int *login)
{
    // The SDK connection ends first; the query contexts and the receiver that its callbacks may
    // use are given up only afterwards.
    ZKNetConnectionStop(login);
    qDeleteAll(m_recordQueries);
    m_recordQueries.clear();
    m_connectionUserValue = 0;
    m_connectionReceiver = nullptr;
    // Only the command map needs this lock. Emptying it makes a later SetRemoteTestReceiver return
    // false instead of attaching to a command of the ended connection.
    QMutexLocker lock(&m_commandMutex);
    m_commands = {};
}

int QZKWin::GetDevInfo(int login, void *buffer, int size)
{
    // The SDK reports success as 1 while callers of this method get 0 for success, so the result
    // is mapped: 1 gives 0, anything else gives 1.
    return ZKNetGetDevInfo(login, buffer, size) == 1 ? 0 : 1;
}

bool QZKWin::LastCallTimedOut() const
{
    return ZKNetLastErrorTimedOut() != 0;
}

bool QZKWin::RemoteTestRefused(int login) const
{
    return ZKNetRemoteTestRefused(login) != 0;
}

CallFailure QZKWin::LastCallFailure() const
{
    // Finer than LastCallTimedOut, which tells only a time-out from the rest. A kind not listed
    // here falls to Other, so a new SDK kind needs its own case to be told apart.
    switch (ZKNetLastErrorKind()) {
    case ZKNET_FAILURE_TIMED_OUT:
        return CallFailure::TimedOut;
    case ZKNET_FAILURE_SHORT_ANSWER:
        return CallFailure::ShortAnswer;
    case ZKNET_FAILURE_LONG_ANSWER:
        return CallFailure::LongAnswer;
    case ZKNET_FAILURE_FOREIGN_BYTES:
        return CallFailure::ForeignBytes;
    default:
        return CallFailure::Other;
    }
}

int QZKWin::connectionStatusCallback(int code, void *context)
{
    auto *self = static_cast<QZKWin *>(context);
    if (!self || !self->m_connectionReceiver)
        return 0;
    QObject *receiver = self->m_connectionReceiver;
    const qintptr user = self->m_connectionUserValue;
    // Codes 0 to 122 become Connect events, 200 to 207 become ConnectExtra only with a nonzero
    // user value, and 303, 304, 306 and 307 become PlayStatus. Other codes, such as 123 or 305,
    // post nothing.
    if (inRange(code, 0, 122))
        QCoreApplication::postEvent(receiver, new QConnectEvent(ZKEvent::Connect, code, user));
    else if (inRange(code, 200, 207) && user)
        QCoreApplication::postEvent(receiver, new QConnectEvent(ZKEvent::ConnectExtra, code, user));
    else if (code == 303 || code == 304 || code == 306 || code == 307)
        QCoreApplication::postEvent(receiver, new QPlayEvent(ZKEvent::PlayStatus, code, user));
    return 0;
}

void QZKWin::deviceMessageCallback(int code, const char *data, int length, void *context)
{
    auto *self = static_cast<QZKWin *>(context);
    if (!self || !self->m_connectionReceiver)
        return;
    // Only the low 16 bits choose the event type, but the event carries the whole code. For
    // example 66102 is 65536 + 566, so it goes out as an Analysis event with code 66102.
    const int low = code & 0xFFFF;
    if (low == 566 || low == 568)
        QCoreApplication::postEvent(self->m_connectionReceiver,
                                    new QInAnalysisEvent(ZKEvent::Analysis, code, self->m_connectionUserValue, data, length));
    else
        QCoreApplication::postEvent(self->m_connectionReceiver,
                                    new QAlaramEvent(ZKEvent::DeviceMessage, code, self->m_connectionUserValue, data, length));
}

// --- parameters, PTZ and commands ----------------------------------------------------------

int QZKWin::PTZControl(int login, int command, void *request)
{
    return ZKNetPTZControl(login, command, static_cast<const ZKNetPTZRequest *>(request)) == 1 ? 0 : 1;
}

// The parameter calls receive an untyped request and cast it unchecked, so the caller must pass
// exactly the struct named in the cast, for instance ParamQueryRequest here but ParamSetRequest
// for SetParam.
int QZKWin::QueryParam(int login, void *request)
{
    return ZKNetQueryParam(login, static_cast<const ParamQueryRequest *>(request));
}

int QZKWin::QueryParamEx(int login, void *request)
{
    return ZKNetQueryParamEx(login, static_cast<ParamQueryExRequest *>(request));
}

int QZKWin::QueryDefaultParam(int login, void *request)
{
    return ZKNetQueryDefaultParam(login, static_cast<const ParamQueryRequest *>(request), 217);
}

int QZKWin::QueryDefaultParamEx(int login, void *request)
{
    return ZKNetQueryDefaultParamEx(login, static_cast<ParamQueryExRequest *>(request), 217);
}

int QZKWin::QueryTemporaryParam(int login, void *request)
{
    return ZKNetQueryTemporaryParam(login, static_cast<ZKNetTemporaryParamRequest *>(request));
}

int QZKWin::SetParam(int login, void *request)
{
    return ZKNetSetParam(login, static_cast<const ParamSetRequest *>(request));
}

int QZKWin::SetParamEx(int login, void *request)
{
    return ZKNetSetParamEx(login, static_cast<const ParamQueryExRequest *>(request));
}

void QZKWin::AlarmSubscribe(int login, int on)
{
    ZKNetAlarmSubscribe(login, on);
}

int QZKWin::RemoteTest(int login, const RemoteTestRequest *request)
{
    ZKNetRemoteTestRecord rec{};
    rec.commandId = request->commandId;
    rec.data = request->data;
    rec.length = request->length;
    rec.context = this;
    rec.callback = &QZKWin::remoteTestCallback;
    rec.timeoutMs = request->timeoutMs;
    rec.noWait = request->noWait ? 1 : 0;
    {
        // The entry must exist before the command is sent, or a quick reply would find none and be
        // dropped. The lock ends before the SDK call because remoteTestCallback takes the same
        // mutex and would block if a reply came during the call.
        QMutexLocker lock(&m_commandMutex);
        m_commands.remove(request->commandId);
        m_commands.insert(request->commandId, CommandReceiver{request->receiver, request->userValue, 0});
    }
    const int result = ZKNetRemoteTest(login, &rec);
    if (result == 1)
        return 0;
    {
        // A command the device never took answers nothing: a page opened later must not
        // attach to it and wait for ever.
        QMutexLocker lock(&m_commandMutex);
        // Receiver and user value are compared because the lock was free during the call: another
        // RemoteTest with the same id may have replaced the entry, and that one must stay.
        auto it = m_commands.find(request->commandId);
        if (it != m_commands.end() && it->receiver == request->receiver && it->userValue == request->userValue)
            m_commands.erase(it);
    }
    // An SDK result of 0 would read as success to the caller, so it becomes 1; other failure codes
    // pass unchanged.
    return result == 0 ? 1 : result;
}

void QZKWin::remoteTestCallback(int commandId, const char *data, int length, void *context)
{
    auto *self = static_cast<QZKWin *>(context);
    if (!self)
        return;
    // The map is keyed by the low 16 bits, so a reply with code 65845 (65536 + 309) finds the
    // entry of command 309. The event still gets the full code.
    const quint16 id = quint16(commandId & 0xFFFF);
    QMutexLocker lock(&self->m_commandMutex);
    auto it = self->m_commands.find(id);
    if (it == self->m_commands.end())
        return;
    // Posting under the lock is fine since postEvent only queues. It also means that once
    // ClearRemoteTestReceiver has returned, no further reply is posted to the detached receiver.
    if (it->receiver && it->userValue)
        QCoreApplication::postEvent(it->receiver, new QAlaramEvent(ZKEvent::RemoteReply, commandId, it->userValue, data, length));
    // A 309 reply of three or more bytes whose byte 2 is 1 keeps the entry for the next reply. A
    // two-byte reply, or one with byte 2 at 0, counts as final, as does a reply to another
    // command.
    const bool intermediate = id == kFinalReplyPendingCommand && data && length > 2 && data[2] == 1;
    if (!intermediate)
        self->m_commands.erase(it);
}

bool QZKWin::SetRemoteTestReceiver(int, qintptr userValue, QObject *receiver, int commandId)
{
    QMutexLocker lock(&m_commandMutex);
    auto it = m_commands.find(quint16(commandId));
    // Attaches only to a command that is still pending and has no listener; one that is finished,
    // or already taken by another page, gives false.
    if (it == m_commands.end() || it->receiver || it->userValue)
        return false;
    it->receiver = receiver;
    it->userValue = userValue;
    return true;
}

// Blanks the entry instead of erasing it: the command is still running, and a page opened later
// can take it over through SetRemoteTestReceiver.
void QZKWin::ClearRemoteTestReceiver(int, int commandId)
{
    QMutexLocker lock(&m_commandMutex);
    auto it = m_commands.find(quint16(commandId));
    if (it != m_commands.end())
        *it = CommandReceiver{};
}

void QZKWin::addCommandEntry(uint16_t commandId, QObject *receiver, qintptr userValue)
{
    QMutexLocker lock(&m_commandMutex);
    m_commands.insert(commandId, CommandReceiver{receiver, userValue, 0});
}

bool QZKWin::hasCommandEntry(int commandId) const
{
    QMutexLocker lock(&m_commandMutex);
    return m_commands.contains(quint16(commandId));
}

void QZKWin::SimpleCmd(int login, int messageCode, int command, qintptr value1, qintptr value2)
{
    // The record starts with command and then messageCode, the reverse of the parameter order.
    ZKNetSimpleCmdRecord rec{command, messageCode, value1, value2};
    ZKNetSimpleCmd(login, &rec);
}

namespace {

// A log answer may come long after its query, when the page that asked is gone; the answer
// is therefore handed over on the GUI thread, and only to a receiver that still exists.
struct LogQueryContext
{
    QPointer<QObject> receiver;
};

// Likewise for a parameter answer, which comes on the session's thread.
struct ParamQueryContext
{
    QPointer<QObject> receiver;
    ZKParamAnswerHandler done;
};

} // namespace

bool QZKWin::QueryLog(int login, const LogQueryRequest *request)
{
    if (!request || !request->receiver || !QCoreApplication::instance())
        return false;
    auto *ctx = new LogQueryContext{request->receiver};
    ZKNetQueryLogRecord rec{request->query, ctx, &QZKWin::logQueryCallback};
    // A nonzero result means the SDK accepted the query, and from then on logQueryCallback owns
    // ctx. Only a refused query is freed here.
    if (ZKNetQueryLog(login, &rec) != 0)
        return true;
    delete ctx; // no answer will come
    return false;
}

// Takes ownership of the context, so it may run only once for each accepted query.
void QZKWin::logQueryCallback(const char *data, int length, void *context)
{
    auto *ctx = static_cast<LogQueryContext *>(context);
    if (!ctx)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        delete ctx;
        return;
    }
    // Owned by the queued call, so that an answer never delivered is still freed.
    std::shared_ptr<LogQueryContext> owned(ctx);
    // Built without a receiver, because the QPointer is not read on this thread; the lambda makes
    // the event that is really delivered.
    auto answer = std::make_shared<QQueryLogEvent>(nullptr, data, length);
    // Queued on the application object, so the lambda runs from the GUI thread's event loop even
    // if the callback is already on that thread.
    QMetaObject::invokeMethod(app, [owned, answer] {
        if (QObject *receiver = owned->receiver.data()) {
            // sendEvent delivers at once and does not take ownership, so the event can live on the
            // stack.
            QQueryLogEvent delivered(receiver, answer->payload(), answer->status());
            QCoreApplication::sendEvent(receiver, &delivered);
        }
    }, Qt::QueuedConnection);
}

bool QZKWin::QueryParamAsync(int login, int type, const ParamCondition *condition, QObject *receiver,
                             ZKParamAnswerHandler done)
{
    if (!receiver || !done || !QCoreApplication::instance())
        return false;
    // The handler moves into the context and lives there until the answer is delivered or dropped,
    // so the caller need not keep it.
    auto *ctx = new ParamQueryContext{receiver, std::move(done)};
    if (ZKNetQueryParamAsync(login, type, condition, &QZKWin::paramAnswerCallback, ctx) != 0)
        return true;
    delete ctx; // no answer will come
    return false;
}

void QZKWin::paramAnswerCallback(const char *data, int length, void *context)
{
    auto *ctx = static_cast<ParamQueryContext *>(context);
    if (!ctx)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        delete ctx;
        return;
    }
    std::shared_ptr<ParamQueryContext> owned(ctx);
    // Null data or a length of zero or less counts as failure: the handler then runs with false
    // and an empty record.
    const bool ok = data && length > 0;
    // Copied here because the lambda runs after this callback has returned and cannot count on the
    // SDK's buffer.
    const QByteArray record = ok ? QByteArray(data, length) : QByteArray();
    QMetaObject::invokeMethod(app, [owned, ok, record] {
        if (owned->receiver)
            owned->done(ok, record);
    }, Qt::QueuedConnection);
}

int QZKWin::StartRemoteUpgradeEx(int login, const UpgradeRequest *request)
{
    ZKNetUpgradeRecord rec{};
    rec.path = request->path;
    rec.callback = &QZKWin::upgradeCallback;
    rec.context = this;
    rec.kind = request->kind;
    rec.transfer = request->transfer;
    rec.channelMask = request->channelMask; // the IP cameras of a camera image
    // Set before the start, so the first progress report already has its receiver. There is one
    // pair per adapter, so a later start redirects the progress events.
    m_upgradeUserValue = request->userValue;
    m_upgradeReceiver = request->receiver;
    // The SDK's result goes back unchanged; it is the handle that StopRemoteUpgrade expects.
    return ZKNetStartRemoteUpgradeEx(login, &rec);
}

void QZKWin::StopRemoteUpgrade(int handle)
{
    ZKNetStopRemoteUpgrade(handle);
}

void QZKWin::upgradeCallback(int code, intptr_t data, void *context)
{
    auto *self = static_cast<QZKWin *>(context);
    if (self && self->m_upgradeReceiver)
        QCoreApplication::postEvent(self->m_upgradeReceiver, new QFileEvent(ZKEvent::UpgradeProgress, code, data, self->m_upgradeUserValue, 0));
}

// --- media plane: playback, download, capture, talk and files ------------------------------
// Live preview is in qzkwinmedia.cpp; the operations below report failure and touch nothing.

