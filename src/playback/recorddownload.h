#pragma once

#include "recordsegment.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The rules of record downloads that need no widget: row texts, the selected size, the
// progress percentage and the cutting of a day's record files to a time span.
namespace RecordDownload {

// Download state of a segment, kept in the segment and shown in the file table.
enum State { Idle = 0, Queued = 1, Downloading = 2, Done = 3, Failed = 4 };

// "%0.2fM" of the bytes in MiB.
QString sizeText(quint64 bytes);
// The start text of a row: "yyyy-MM-dd " then "DST1-"/"DST2-" for flags 1 and 2, then the time.
QString startText(const RecordFileEntry &entry);
QString endText(const RecordFileEntry &entry);
// A progress value as a percentage: cut to 100, and an error value (negative) is no progress.
int percentOf(qint64 value);
// Format flag of a download target for the "file/RecordType" setting: 0 -> 1 (".rf"),
// 1 -> 2 (".avi"), 2 -> 4 (".mp4"), anything else 0.
int formatFlag(int recordType);

// One piece of a span request: a segment cut to the span where it reaches beyond it.
struct SpanPiece
{
    int segment = -1;
    RecordFileEntry entry; // the segment's entry with the cut times and size
    bool cutFront = false;
    bool cutBack = false;
};

// What a span covers of a day's segments (times compared to the second, flags ignored).
struct SpanCount
{
    int first = -1;      // first segment that starts or ends after the span start
    int count = 0;       // segments overlapping the span
    int doneLeftOut = 0; // overlapping segments wholly inside the span already done
    quint64 bytes = 0;   // bytes of the queued pieces that fall into the span
    QList<SpanPiece> pieces;
};

bool overlaps(const RecordFileEntry &e, const QDateTime &start, const QDateTime &end);
// The segment's bytes that fall into the span: size x covered / whole, truncated.
quint64 bytesInSpan(const RecordFileEntry &e, const QDateTime &start, const QDateTime &end);
// The pieces a span request would carry; done segments wholly inside the span are left out.
SpanCount countSpan(const QList<RecordSegment> &segments, const QDateTime &start, const QDateTime &end);

// Why a span cannot be downloaded, or Ok.
enum SpanCheck { SpanOk, SpanReversed, SpanOutsideRecords };
SpanCheck checkSpan(const QList<RecordSegment> &segments, const QDateTime &start, const QDateTime &end);

} // namespace RecordDownload
