/*
 * Turns raw device messages into plain result structs, reading multi-byte fields through the
 * bounded ZKRecordView, so a field beyond the end comes back as 0. The remote status function is
 * the one that changes caller data: it merges the items into the per-channel records and reports
 * the video-loss changes and the online mask. The other parsers build their result from the
 * message alone.
 */
#include "zkdevicemessages.h"
#include "common/zklogcategories.h"

#include "zkrecordview.h"

#include <QDebug>

#include <cstring>

uint32_t ZKChannelStatus::word(int offset) const
{
    return ZKRecordView(bytes, sizeof bytes).u32(size_t(offset));
}

void ZKChannelStatus::setWord(int offset, uint32_t value)
{
    // The limit is taken off the size instead of being added to the offset, so a huge offset
    // cannot overflow the check. The last offset accepted is 52.
    if (offset < 0 || offset > int(sizeof bytes) - 4)
        return;
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = uint8_t(value >> (8 * i));
}

namespace {
constexpr int kItemHeader = 8;
constexpr int kKind4StateOffset = 36;
}

ZKRemoteStatusResult applyRemoteChannelStatus(const QByteArray &data, int kind,
                                              QVector<ZKChannelStatus> &records)
{
    ZKRemoteStatusResult result;
    const ZKRecordView view(data);
    if (data.isEmpty())
        return result;

    // Offset 36 is the 8-byte item header plus state offset 28, so this tests the state of the
    // first item. On this path only record 0 changes, while items and onlineMask stay zero.
    if (kind == 4 && view.has(kKind4StateOffset, 1) && view.u8(kKind4StateOffset) == 0) {
        if (!records.isEmpty())
            records[0].setState(ZKChannelStatus::kOnline);
        result.accepted = true;
        result.kind4Shortcut = true;
        return result;
    }

    const uint32_t itemSize = view.u32(0);
    // The lower bound keeps the division below away from zero and stops itemSize - kItemHeader
    // from wrapping around.
    if (!view.ok() || itemSize < kItemHeader || itemSize > uint32_t(data.size())) {
        result.unreadable = true;
        return result;
    }
    const int count = int(qMin<qint64>(data.size() / itemSize, records.size()));
    // An item size of 48 gives a width of 40, so bytes 40 to 55 of each record keep their earlier
    // values.
    const size_t copyWidth = qMin<size_t>(itemSize - kItemHeader, sizeof(ZKChannelStatus::bytes));
    for (int i = 0; i < count; ++i) {
        const size_t base = size_t(i) * itemSize;
        ZKChannelStatus &record = records[i];
        const uint8_t itemState = view.u8(base + kItemHeader + ZKChannelStatus::kStateOffset);
        const uint8_t itemLoss = view.u8(base + kItemHeader + ZKChannelStatus::kVideoLossOffset);
        // With an item size of 41 the width is 33, and the loss offset would already fall on the
        // next item's first byte.
        const bool fieldsPresent = copyWidth > size_t(ZKChannelStatus::kVideoLossOffset);
        // This must run before the copy below, while the record still holds the previous loss
        // value.
        if (fieldsPresent && itemState == ZKChannelStatus::kOnline && itemLoss != record.videoLoss())
            result.videoLossChanges.append({i, itemLoss != 0});
        // Keep what the device did not send; overwrite what it did.
        uint8_t fresh[sizeof record.bytes];
        const size_t n = view.copyTo(fresh, base + kItemHeader, copyWidth);
        std::memcpy(record.bytes, fresh, n);
        qCDebug(lcDevice) << "ZKDevice::customEvent" << 885 << "MsgRemoteCHStatusReq: " << i << "ab:"
                 << record.word(ZKChannelStatus::kAbilityOffset) << "online:" << record.state();
    }
    result.items = count;
    // Covers records the message did not reach as well. Channel 37 sets bit 5 of word 1, and the
    // limit of 256 matches the eight mask words.
    for (int i = 0; i < records.size() && i < 256; ++i) {
        if (records[i].state() == ZKChannelStatus::kOnline)
            result.onlineMask[size_t(i / 32)] |= 1u << (i % 32);
    }
    result.accepted = true;
    return result;
}

ZKChannelStateMessage parseChannelStateMessage(const QByteArray &data, bool longForm)
{
    ZKChannelStateMessage m;
    // A message too short to name the channel and its state says nothing.
    if (data.size() < 5) {
        qWarning() << "channel state message refused: length" << data.size();
        return m;
    }
    uint8_t buffer[104];
    const ZKRecordView source(data);
    // Zero-fills what the message lacks, so five bytes still give a channel and a state, with the
    // later fields 0.
    source.copyTo(buffer, 0, longForm ? 104 : 32);
    const ZKRecordView view(buffer, longForm ? 104 : 32);
    m.valid = true;
    m.channel = view.u32(0);
    m.state = view.u8(4);
    m.word40 = view.u32(longForm ? 20 : 16);
    m.word44 = view.u32(longForm ? 24 : 20);
    m.byte38 = view.u8(longForm ? 92 : 28);
    return m;
}

ZKFtpUpgradeMessage parseFtpUpgradeMessage(const QByteArray &data)
{
    ZKFtpUpgradeMessage m;
    if (data.size() < 2)
        return m;
    m.valid = true;
    m.progress = uint8_t(data.at(0));
    m.state = uint8_t(data.at(1));
    return m;
}

ZKStatusReport ZKStatusReport::from(const QByteArray &data)
{
    ZKStatusReport r;
    r.bytes = data.left(kSize);
    if (r.bytes.size() < kSize)
        r.bytes.append(QByteArray(kSize - r.bytes.size(), '\0'));
    return r;
}

uint32_t ZKStatusReport::word(int offset) const
{
    return ZKRecordView(bytes).u32(size_t(offset));
}

uint8_t ZKStatusReport::byte(int offset) const
{
    return ZKRecordView(bytes).u8(size_t(offset));
}
