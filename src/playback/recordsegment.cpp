/*
 * Converts a record-file entry between its 28-byte form and RecordFileEntry. Both directions use
 * the same offsets: channel at 0, start at 4, end at 12, record type at 20 and size at 24, with
 * each time's flag in its eighth byte.
 */
#include "recordsegment.h"

#include "protocol/bytes.h"

#include <QTimeZone>

namespace {

bool readTime(const uint8_t *p, QDateTime *out)
{
    // The year is little-endian: bytes E8 07 give 2024. Out-of-range values, such as month 13 or
    // hour 24, make the date or time invalid and are refused below.
    const QDate date(int(p[0] | p[1] << 8), p[2], p[3]);
    const QTime time(p[4], p[5], p[6]);
    if (!date.isValid() || !time.isValid())
        return false;
    *out = QDateTime(date, time, Qt::UTC);
    return true;
}

void writeTime(uint8_t *p, const QDateTime &t)
{
    const QDate d = t.date();
    const QTime tm = t.time();
    p[0] = uint8_t(d.year() & 0xFF);
    p[1] = uint8_t(d.year() >> 8);
    p[2] = uint8_t(d.month());
    p[3] = uint8_t(d.day());
    p[4] = uint8_t(tm.hour());
    p[5] = uint8_t(tm.minute());
    p[6] = uint8_t(tm.second());
    p[7] = 0;
}

} // namespace

bool RecordFileEntry::fromBytes(const QByteArray &bytes, RecordFileEntry *entry)
{
    if (!entry || bytes.size() != kSize)
        return false;
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData());
    // Filled as a local copy, so a bad end time cannot leave the caller's entry half written.
    RecordFileEntry e;
    e.channel = int32_t(orvadex::proto::getU32(p));
    if (!readTime(p + 4, &e.start) || !readTime(p + 12, &e.end))
        return false;
    e.startFlag = p[11];
    e.endFlag = p[19];
    e.recordType = int32_t(orvadex::proto::getU32(p + 20));
    e.size = orvadex::proto::getU32(p + 24);
    *entry = e;
    return true;
}

QByteArray RecordFileEntry::toBytes() const
{
    QByteArray out(kSize, '\0');
    auto *p = reinterpret_cast<uint8_t *>(out.data());
    orvadex::proto::putU32(p, uint32_t(channel));
    writeTime(p + 4, start);
    writeTime(p + 12, end);
    // Must follow writeTime(), which clears the eighth byte of each time record.
    p[11] = startFlag;
    p[19] = endFlag;
    orvadex::proto::putU32(p + 20, uint32_t(recordType));
    orvadex::proto::putU32(p + 24, size);
    return out;
}
