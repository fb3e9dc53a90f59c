#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QRgb>
#include <QTime>

// One entry of a day's record search: a 28-byte record-file entry (i32 channel, start and end
// time records {u16 year, u8 month, day, hour, minute, second, 0}, i32 record type, u32 size).
struct RecordFileEntry
{
    static constexpr int kSize = 28;

    int channel = 0;
    QDateTime start;
    QDateTime end;
    int recordType = 0;
    quint32 size = 0;
    // Daylight-saving flags of the two times (0 none, 1 or 2), handed back to the device as read.
    quint8 startFlag = 0;
    quint8 endFlag = 0;

    // False, and nothing changed, when the bytes are not one whole entry with valid times.
    static bool fromBytes(const QByteArray &bytes, RecordFileEntry *entry);
    QByteArray toBytes() const;
};

// One record file found by a day search, as the time line keeps it per cell and the download
// dialog marks it.
struct RecordSegment
{
    QRgb colour = 0xff10aa10;
    int downloadState = 0;
    RecordFileEntry entry;
    quint32 reserved = 0;

    QTime startTime() const { return entry.start.time(); }
    QTime endTime() const { return entry.end.time(); }
};
