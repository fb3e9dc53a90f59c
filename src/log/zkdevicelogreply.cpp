/*
 * Builds the binary condition for a device log query and turns the device's binary answer into log
 * rows. deviceLogCondition packs the time span and main type, and deviceLogConditionStart and
 * deviceLogConditionEnd read the two times back so a caller can compare them. parseDeviceLogReply
 * checks the header against the reply's real length before it touches an item, then decodes the
 * items into DeviceLogItem values. deviceLogRows makes displayable rows of these, using content
 * texts the caller has fetched beforehand. Nothing is remembered between calls.
 */
#include "zkdevicelogreply.h"
#include "zklogstruct.h"
#include "zklogtypetables.h"

#include "common/uitexttable.h"
#include "protocol/bytes.h"

using orvadex::proto::ByteReader;

namespace {

constexpr int kHeaderSize = 8;
constexpr int kChannelText = 1487;

// Runs of content texts: first code, first text, count.
struct ContentRun {
    int firstCode;
    int firstText;
    int count;
};
// The runs follow each other without gaps and add up to kDeviceLogContentCount, so a text's
// position in the built list is its sub-type code. Code 90, for example, is the second of the run
// at 89 and gets text 2239. Reordering the runs or changing a count shifts the texts of all later
// codes.
constexpr ContentRun kContentRuns[] = {
    {0, 2008, 74}, {74, 2165, 2}, {76, 2214, 6}, {82, 2222, 7},
    {89, 2238, 3}, {92, 2229, 3}, {95, 2241, 6}, {101, 2232, 3},
};

// Goes from the smallest unit to the largest, with the year's low byte first, so that the eight
// bytes read as one low-byte-first number order as the times do. The year 2024 (0x07E8) is stored
// as E8 07; a year that doesn't fit 16 bits becomes 0.
void putTime(QByteArray &out, int offset, const QDateTime &time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    out[offset] = 0;
    out[offset + 1] = char(t.second());
    out[offset + 2] = char(t.minute());
    out[offset + 3] = char(t.hour());
    out[offset + 4] = char(d.day());
    out[offset + 5] = char(d.month());
    const quint16 year = d.year() > 0 && d.year() <= 0xFFFF ? quint16(d.year()) : 0;
    out[offset + 6] = char(year & 0xFF);
    out[offset + 7] = char(year >> 8);
}

quint64 timeAt(const QByteArray &condition, int offset)
{
    ByteReader r(condition.constData() + offset, condition.size() >= offset + 8 ? 8 : 0);
    return r.u64();
}

// Ends at the first zero byte or at the given size, so a text without a terminator can't run into
// the next item. Other unprintable bytes are dropped, not replaced: "A", tab, "B" gives "AB".
QString readText(const char *begin, qsizetype size)
{
    QString text;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = begin[i];
        if (c == '\0')
            break;
        if (c >= 0x20 && c <= 0x7E)
            text.append(QLatin1Char(c));
    }
    return text;
}

} // namespace

DeviceLogReplyError parseDeviceLogReply(const QByteArray &reply, QList<DeviceLogItem> *items)
{
    // Cleared before any check, so each error return leaves the caller with an empty list.
    items->clear();
    if (reply.isEmpty())
        return DeviceLogReplyError::None;
    if (reply.size() > kMaxDeviceLogReply)
        return DeviceLogReplyError::TooLarge;
    ByteReader header(reply);
    const qint32 count = header.i32();
    const quint32 itemSize = header.u32();
    if (!header.ok())
        return DeviceLogReplyError::ShortHeader;
    if (count < 0)
        return DeviceLogReplyError::BadCount;
    // Tested before the item size: an empty log is valid whatever size its header states.
    if (count == 0)
        return DeviceLogReplyError::None;
    if (itemSize < quint32(kMinDeviceLogItemSize))
        return DeviceLogReplyError::BadItemSize;
    // Both factors are below 2^32: the product fits in 64 bits.
    if (quint64(count) * itemSize > quint64(reply.size() - kHeaderSize))
        return DeviceLogReplyError::CutShort;

    QList<DeviceLogItem> out;
    // The checks above bound the count: a reply of the full 10 MiB with 22-byte items holds at
    // most 476625.
    out.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        // Steps by the size the device states, so items longer than the fields read here still
        // line up. With 64-byte items, item 2 starts at 8 + 2 * 64 = 136.
        const qsizetype offset = kHeaderSize + qsizetype(i) * qsizetype(itemSize);
        const char *begin = reply.constData() + offset;
        ByteReader r(begin, itemSize);
        DeviceLogItem item;
        // The reads whose result is dropped keep the offsets right: main type at 9, sub-type at
        // 12, channel at 16 to 19.
        r.u8();
        item.second = r.u8();
        item.minute = r.u8();
        item.hour = r.u8();
        item.day = r.u8();
        item.month = r.u8();
        item.year = r.u16();
        r.u8();
        item.mainType = r.u8();
        r.u16();
        item.subType = r.u16();
        r.u16();
        item.channel = r.u32();
        if (!r.ok())
            return DeviceLogReplyError::BadItemSize;
        item.text = readText(begin + kDeviceLogItemTextOffset, qsizetype(itemSize) - kDeviceLogItemTextOffset);
        out.append(item);
    }
    *items = std::move(out);
    return DeviceLogReplyError::None;
}

QByteArray deviceLogCondition(const QDateTime &start, const QDateTime &end, quint32 mainType)
{
    QByteArray out(kDeviceLogConditionSize, '\0');
    putTime(out, 0, start);
    putTime(out, 8, end);
    // Low byte first: 255 is stored as FF 00 00 00. The last four bytes stay zero from the fill
    // above.
    for (int i = 0; i < 4; ++i)
        out[16 + i] = char((mainType >> (8 * i)) & 0xFF);
    return out;
}

quint64 deviceLogConditionStart(const QByteArray &condition) { return timeAt(condition, 0); }
quint64 deviceLogConditionEnd(const QByteArray &condition) { return timeAt(condition, 8); }

QStringList deviceLogContentTexts()
{
    QStringList texts;
    texts.reserve(kDeviceLogContentCount);
    for (const ContentRun &run : kContentRuns)
        for (int i = 0; i < run.count; ++i)
            texts.append(uiText(run.firstText + i));
    return texts;
}

QString deviceLogChannelText(const DeviceLogItem &item)
{
    const quint32 c = item.channel;
    switch (item.subType) {
    case DeviceLogIllegalLogin:
    case DeviceLogNetworkDisconnected:
        return QString();
    case DeviceLogIoAlarmBegin:
    case DeviceLogIoAlarmEnd: {
        // The second-lowest byte selects the form of the text. For 0 the low byte counts from 0,
        // so a channel value of 3 shows as "Local<-4".
        const int group = int((c >> 8) & 0xFF);
        if (group == 0)
            return QStringLiteral("Local<-") + QString::number((c & 0xFF) + 1);
        if (group == 1 || group == 2)
            return uiText(kChannelText) + QString::number(qint64(c) - 255) + QStringLiteral("<-")
                + QString::number(group);
        return QString();
    }
    default:
        // Widened before adding, so the largest 32-bit channel value doesn't wrap round to 0.
        return uiText(kChannelText) + QString::number(qint64(c) + 1);
    }
}

QList<ZKLogStruct *> deviceLogRows(const QList<DeviceLogItem> &items, const QString &deviceName,
                                   const QStringList &contentTexts)
{
    QList<ZKLogStruct *> rows;
    rows.reserve(items.size());
    for (const DeviceLogItem &item : items) {
        auto *row = new ZKLogStruct;
        row->HappenTime = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", item.year, item.month, item.day,
                                            item.hour, item.minute, item.second);
        // Codes without a text leave the content empty, and so does a text list shorter than
        // expected, because value() returns an empty string out of range.
        row->Content = item.subType < kDeviceLogContentCount ? contentTexts.value(item.subType) : QString();
        row->GroupDeviceName = deviceName;
        row->Type = LogTexts::deviceLogTypeText(item.mainType);
        if (item.mainType == kDeviceLogOperationType) {
            row->GroupChannelName = deviceLogChannelText(item);
            // The item's own text goes in front of the content; without one the prefix is "Local".
            if (item.subType == DeviceLogIllegalLogin)
                row->Content = (item.text.isEmpty() ? QStringLiteral("Local") : item.text) + QStringLiteral(": ")
                    + row->Content;
        }
        rows.append(row);
    }
    return rows;
}
