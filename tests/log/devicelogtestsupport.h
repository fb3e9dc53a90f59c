/*
 * Builds the binary answer to a device log query for tests. Each DeviceLogEntry becomes one
 * fixed-size little-endian item, and deviceLogReply joins the items behind an eight-byte header of
 * count and item size. deviceLogReplyBytes writes the header values as given, so a test can make
 * them disagree with the bytes that follow.
 */
#pragma once
// Device log answers built byte by byte, as a device sends them.
#include <QByteArray>
#include <QList>
#include <QtEndian>

struct DeviceLogEntry {
    int year = 2026, month = 3, day = 14, hour = 9, minute = 30, second = 5;
    int mainType = 0;
    int subType = 0;
    quint32 channel = 0;
    QByteArray text;
};

inline QByteArray deviceLogEntryBytes(const DeviceLogEntry &e, int size = 64)
{
    QByteArray b(size, '\0');
    // Writes stop at the item's end, so a small size cuts the text short: at size 29 only bytes 21
    // to 28 hold text.
    auto put = [&b](int offset, const void *data, int n) {
        for (int i = 0; i < n && offset + i < b.size(); ++i)
            b[offset + i] = static_cast<const char *>(data)[i];
    };
    const quint8 time[] = {0, quint8(e.second), quint8(e.minute), quint8(e.hour), quint8(e.day), quint8(e.month)};
    put(0, time, 6);
    const quint16 year = qToLittleEndian(quint16(e.year));
    put(6, &year, 2);
    const quint8 mainType = quint8(e.mainType);
    put(9, &mainType, 1);
    const quint16 subType = qToLittleEndian(quint16(e.subType));
    put(12, &subType, 2);
    const quint32 channel = qToLittleEndian(e.channel);
    put(16, &channel, 4);
    // No terminator is copied; a shorter text ends at the zero fill.
    put(21, e.text.constData(), int(e.text.size()));
    return b;
}

inline QByteArray deviceLogReplyBytes(qint32 count, quint32 itemSize, const QByteArray &items)
{
    QByteArray out(8, '\0');
    const qint32 c = qToLittleEndian(count);
    const quint32 s = qToLittleEndian(itemSize);
    memcpy(out.data(), &c, 4);
    memcpy(out.data() + 4, &s, 4);
    return out + items;
}

inline QByteArray deviceLogReply(const QList<DeviceLogEntry> &entries, int itemSize = 64)
{
    QByteArray items;
    for (const DeviceLogEntry &e : entries)
        items += deviceLogEntryBytes(e, itemSize);
    return deviceLogReplyBytes(qint32(entries.size()), quint32(itemSize), items);
}
