/*
 * Turns payloads received from a device into typed values, reading the fields in wire order
 * through one ByteReader per call. parseReplyStatus splits the leading status word from a reply,
 * and the answer parsers take a body, such as the rest it leaves. The reader's ok state is checked
 * after a run of reads, not after each one.
 */
#include "replies.h"

namespace orvadex::proto {

bool parseReplyStatus(const QByteArray &payload, uint32_t *status, QByteArray *rest)
{
    ByteReader r(payload);
    *status = r.u32();
    // Four bytes give a status with an empty rest, which still counts as success.
    if (!r.ok())
        return false;
    *rest = payload.mid(4);
    return true;
}

bool parseParamAnswer(const QByteArray &body, ParamAnswer *out)
{
    ByteReader r(body);
    ParamAnswer a;
    a.header = r.blob(kMaxParamRecord);
    const uint32_t count = r.u32();
    if (!r.ok() || count > kMaxParamItems)
        return false;
    // The count is already bounded here, and the loop ends at the first item that fails to read.
    for (uint32_t i = 0; i < count && r.ok(); ++i)
        a.items.push_back(r.blob(kMaxParamRecord));
    if (!r.ok() || !r.atEnd())
        return false;
    *out = std::move(a);
    return true;
}

bool parseDeviceInfoAnswer(const QByteArray &body, QByteArray *record)
{
    ByteReader r(body);
    const QByteArray info = r.blob(kDeviceInfoSize);
    // The exact size matters because the record is read at fixed offsets within 1232 bytes.
    if (!r.ok() || !r.atEnd() || info.size() != kDeviceInfoSize)
        return false;
    *record = info;
    return true;
}

bool parseLogAnswer(const QByteArray &body, QByteArray *log)
{
    ByteReader r(body);
    const QByteArray data = r.blob(kMaxPayload);
    if (!r.ok() || !r.atEnd())
        return false;
    *log = data;
    return true;
}

bool parseUpgradeStarted(const QByteArray &body, uint32_t *upgradeId)
{
    ByteReader r(body);
    *upgradeId = r.u32();
    return r.ok();
}

bool parseDeviceMessage(const QByteArray &payload, DeviceMessage *out)
{
    ByteReader r(payload);
    out->code = r.u32();
    out->data = r.blob(kMaxPayload);
    return r.ok() && r.atEnd();
}

bool parseRemoteTestReply(const QByteArray &payload, RemoteTestReply *out)
{
    ByteReader r(payload);
    out->commandId = r.u16();
    out->data = r.blob(kMaxPayload);
    return r.ok() && r.atEnd();
}

bool parseUpgradeProgress(const QByteArray &payload, UpgradeProgress *out)
{
    ByteReader r(payload);
    out->upgradeId = r.u32();
    out->code = r.i32();
    out->value = r.i32();
    out->percent = r.u8();
    // The byte is reinterpreted as signed, so 0xFF becomes -1.
    out->state = int8_t(r.u8());
    return r.ok() && r.atEnd();
}

} // namespace orvadex::proto
