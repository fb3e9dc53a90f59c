// Media functions of the network SDK: live preview streams carried on the device connection,
// each under its own stream id.
#include "zknet.h"

#include "netsession.h"
#include "protocol/bytes.h"

#include <map>
#include <mutex>

using namespace orvadex::proto;
using orvadex::net::NetSession;

namespace {

enum StreamKind : uint8_t { KindLive = 0 };

struct StreamEntry
{
    int login = 0;
    std::weak_ptr<NetSession> session;
    uint32_t streamId = 0;
    void *context = nullptr;
};

struct Streams
{
    std::mutex mutex;
    int nextHandle = 1;
    std::map<int, StreamEntry> entries;
};

Streams &streams()
{
    static Streams s;
    return s;
}

void endStream(const StreamEntry &e)
{
    auto ns = e.session.lock();
    if (!ns)
        return;
    ns->removeStream(e.streamId);
    ByteWriter w;
    w.u32(e.streamId);
    ns->post(Msg::StreamStop, w.data());
}

} // namespace

ZKNET_API int ZKNetStartPreview(int login, const ZKNetPreviewRecord *record)
{
    if (!record || !record->dataCallback)
        return 0;
    auto ns = orvadex::net::sessionForLogin(login);
    if (!ns || !ns->loggedIn())
        return 0;
    const uint32_t id = ns->newStreamId();
    const ZKNetStreamDataCallback onData = record->dataCallback;
    const ZKNetStreamStatusCallback onStatus = record->statusCallback;
    void *context = record->context;
    // Registered before the request goes out: the first frames may overtake the reply.
    ns->addStream(id,
                  [onData, context](const QByteArray &frame) { onData(frame.constData(), int(frame.size()), context); },
                  [onStatus, context](int status) {
                      if (onStatus)
                          onStatus(status, context);
                  });
    ByteWriter w;
    w.u32(id).u8(KindLive).i32(record->channel).i32(record->streamWord).i32(record->word8).i32(record->word12);
    const auto reply = ns->request(Msg::StreamStart, w.data());
    if (!reply.ok || reply.status != StatusOk) {
        ns->removeStream(id);
        return 0;
    }
    auto &s = streams();
    std::lock_guard lock(s.mutex);
    const int handle = s.nextHandle++;
    s.entries[handle] = StreamEntry{login, ns, id, context};
    return handle;
}

ZKNET_API void ZKNetStopPreview(int login, void *context)
{
    std::vector<StreamEntry> ending;
    {
        auto &s = streams();
        std::lock_guard lock(s.mutex);
        for (auto it = s.entries.begin(); it != s.entries.end();) {
            if (it->second.login == login && it->second.context == context) {
                ending.push_back(it->second);
                it = s.entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto &e : ending)
        endStream(e);
}
