/*
 * Formats the rows of a record list and works out which files, or parts of files, a time span asks
 * for. Each comparison first passes its times through asUtc(), so entries and editor values meet
 * as plain wall-clock seconds whatever time zone they carry. checkSpan() judges the span as a
 * whole; countSpan() then walks the segments, using overlaps() to select and bytesInSpan() to size
 * the cut pieces.
 */
#include "recorddownload.h"

#include <QTimeZone>

namespace RecordDownload {

namespace {

constexpr double kMiB = 1048576.0;

// Times to the second, as the device's entries carry them.
QDateTime whole(const QDateTime &t)
{
    return QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch(), Qt::UTC);
}

// The editors and the entries hold wall-clock times of the device's day; compare them as such.
QDateTime asUtc(const QDateTime &t)
{
    // Relabels the date and time as UTC without converting them: 10:00 in a local zone stays
    // 10:00. Applying it twice changes nothing, so already converted values may be passed on.
    return whole(QDateTime(t.date(), t.time(), Qt::UTC));
}

} // namespace

QString sizeText(quint64 bytes)
{
    return QString::asprintf("%0.2fM", double(bytes) / kMiB);
}

QString startText(const RecordFileEntry &entry)
{
    const QDate d = entry.start.date();
    const QTime t = entry.start.time();
    const char *marker = entry.startFlag == 1 ? "DST1-" : entry.startFlag == 2 ? "DST2-" : "";
    return QString::asprintf("%04d-%02d-%02d %s%02d:%02d:%02d", d.year(), d.month(), d.day(), marker, t.hour(),
                             t.minute(), t.second());
}

QString endText(const RecordFileEntry &entry)
{
    const QDate d = entry.end.date();
    const QTime t = entry.end.time();
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                             t.second());
}

int percentOf(qint64 value)
{
    // The clamp runs on 64 bits, before the cast, so a huge value becomes 100 instead of wrapping
    // in int.
    return int(qBound(qint64(0), value, qint64(100)));
}

int formatFlag(int recordType)
{
    switch (recordType) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    default: return 0;
    }
}

bool overlaps(const RecordFileEntry &e, const QDateTime &start, const QDateTime &end)
{
    const QDateTime b = asUtc(e.start), en = asUtc(e.end), s = asUtc(start), f = asUtc(end);
    return !(f < b) && !(en < s);
}

quint64 bytesInSpan(const RecordFileEntry &e, const QDateTime &start, const QDateTime &end)
{
    const QDateTime b = asUtc(e.start), en = asUtc(e.end), s = asUtc(start), f = asUtc(end);
    // A file wholly inside the span returns its exact size. Otherwise the size is shared out by
    // time: 1000 bytes over 600 seconds with 60 covered gives 100.
    if (!(b < s) && !(f < en))
        return e.size;
    const qint64 length = b.secsTo(en);
    if (length <= 0)
        return 0;
    const qint64 covered = qMax(b, s).secsTo(qMin(en, f));
    if (covered <= 0)
        return 0;
    return quint64(double(e.size) * double(covered) / double(length));
}

SpanCount countSpan(const QList<RecordSegment> &segments, const QDateTime &start, const QDateTime &end)
{
    SpanCount c;
    const QDateTime s = asUtc(start), f = asUtc(end);
    for (int i = 0; i < segments.size(); ++i) {
        const RecordSegment &seg = segments.at(i);
        const QDateTime b = asUtc(seg.entry.start), en = asUtc(seg.entry.end);
        // Set before the overlap test, so first can name a segment that begins after the span has
        // ended.
        if (c.first < 0 && (s < b || s < en))
            c.first = i;
        if (!overlaps(seg.entry, s, f))
            continue;
        // A span that meets a file only at its first or last second holds nothing of it: a
        // piece of no time would be asked of the device and never come.
        if (b < en && !(qMax(b, s) < qMin(en, f)))
            continue;
        ++c.count;
        SpanPiece piece;
        piece.segment = i;
        piece.entry = seg.entry;
        piece.cutFront = b < s;
        piece.cutBack = f < en;
        const bool cut = piece.cutFront || piece.cutBack;
        // A finished file is left out only when uncut; a cut piece of it is still requested. It
        // has been added to count already.
        if (!cut && seg.downloadState == Done) {
            ++c.doneLeftOut;
            continue;
        }
        if (cut) {
            const quint64 bytes = bytesInSpan(seg.entry, s, f);
            // The entry's size field is 32 bits wide, so the piece is capped there while the total
            // keeps the full value.
            piece.entry.size = quint32(qMin<quint64>(bytes, 0xFFFFFFFFu));
            if (piece.cutFront)
                piece.entry.start = s;
            if (piece.cutBack)
                piece.entry.end = f;
            c.bytes += bytes;
        } else {
            c.bytes += seg.entry.size;
        }
        c.pieces << piece;
    }
    return c;
}

SpanCheck checkSpan(const QList<RecordSegment> &segments, const QDateTime &start, const QDateTime &end)
{
    const QDateTime s = asUtc(start), f = asUtc(end);
    if (!(s < f))
        return SpanReversed;
    if (segments.isEmpty())
        return SpanOutsideRecords;
    // Relies on the segments being in time order. Gaps between files are not looked at, so SpanOk
    // can still lead to an empty piece list in countSpan().
    const QDateTime dayStart = asUtc(segments.first().entry.start);
    const QDateTime dayEnd = asUtc(segments.last().entry.end);
    return (s < dayEnd && dayStart < f) ? SpanOk : SpanOutsideRecords;
}

} // namespace RecordDownload
