// Fuzz target: everything the SDK reads from a device, from frame headers to the records
// inside replies and unsolicited messages.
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
    static const QByteArray secret(32, '\x5A');
    SessionCipher cipher(secret, true);
    while (auto f = decoder.next()) {
        if (f->header.flags & FlagSealed)
            cipher.open(*f);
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
