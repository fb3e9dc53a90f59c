// Fuzz target: everything the SDK reads from a device inside the TLS session, from frame
// headers and the login answers to the records inside replies and unsolicited messages.
#include "protocol/login.h"
#include "protocol/replies.h"
#include "protocol/wire.h"

#include <cstddef>
#include <cstdint>

using namespace orvadex::proto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    FrameDecoder decoder;
    decoder.feed(input);
    while (auto f = decoder.next()) {
        Challenge challenge;
        parseChallenge(f->payload, &challenge);
        uint32_t outcome = 0;
        QByteArray proof;
        parseLoginResult(f->payload, &outcome, &proof);
        uint32_t status = 0;
        QByteArray body;
        if (parseReplyStatus(f->payload, &status, &body)) {
            ParamAnswer params;
            parseParamAnswer(body, &params);
            QByteArray record;
            parseDeviceInfoAnswer(body, &record);
            parseLogAnswer(body, &record);
            uint32_t id = 0;
            parseUpgradeStarted(body, &id);
        }
        DeviceMessage message;
        parseDeviceMessage(f->payload, &message);
        RemoteTestReply reply;
        parseRemoteTestReply(f->payload, &reply);
        UpgradeProgress progress;
        parseUpgradeProgress(f->payload, &progress);
    }
    return 0;
}
