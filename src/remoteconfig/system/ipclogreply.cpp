/*
 * Packs a log query into bytes and turns the answer into entries, detail lines, tooltips and a
 * report file. condition() builds the query and rangeAccepted() checks that packed form;
 * parseReply() cuts the answer into entries and has entryDetails() write the lines of each.
 * Numbers of several bytes are little-endian and put together byte by byte, so the host's byte
 * order and alignment do not matter. word(), half() and timeAt() check no bounds: their callers
 * must make sure of the length first. No state is kept between calls.
 */
#include "ipclogreply.h"

#include "common/uitexttable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace IpcLog {

namespace {

// Two 32-bit words: the declared number of entries, then the size of one entry.
constexpr int kHeaderSize = 8;
// Room for the widest fixed fields of any main type (up to offset 48); shorter entries read
// zeros there, which leaves the lines of missing fields out.
constexpr int kDetailsSpan = 48;

constexpr int kTextUser = 717;
constexpr int kTextAddress = 997;
constexpr int kTextChannels = 529;
constexpr int kTextStartTime = 1016;
constexpr int kTextEndTime = 1017;
constexpr int kTextResult = 4340;

// A stretch of log codes whose texts have consecutive numbers in the text table.
struct CodeRun
{
    int firstText;
    int count;
};
// The counts add up to kLogCodeCount: 74 + 2 + 6 = 82. Code 73 is text 2081, code 74 jumps to
// 2165, and code 76 to 2214. A changed run needs that constant changed with it.
constexpr CodeRun kCodeRuns[] = {{2008, 74}, {2165, 2}, {2214, 6}};

// Writes eight bytes from the smallest unit to the largest, which lets rangeAccepted() compare
// them as words. 2024-01-31 09:30:05 becomes 0, 5, 30, 9, 31, 1, 0xE8, 0x07.
void putTime(QByteArray &out, int offset, const QDate &date, const QTime &time)
{
    out[offset] = 0;
    out[offset + 1] = char(time.second());
    out[offset + 2] = char(time.minute());
    out[offset + 3] = char(time.hour());
    out[offset + 4] = char(date.day());
    out[offset + 5] = char(date.month());
    // A year that does not fit 16 bits, or that of an invalid date, is written as 0.
    const quint16 year = date.year() > 0 && date.year() <= 0xFFFF ? quint16(date.year()) : 0;
    out[offset + 6] = char(year & 0xFF);
    out[offset + 7] = char(year >> 8);
}

quint32 word(const QByteArray &b, int offset)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(b.at(offset + i));
    return v;
}

quint16 half(const QByteArray &b, int offset)
{
    return quint16(quint8(b.at(offset)) | (quint8(b.at(offset + 1)) << 8));
}

// Reads the layout putTime() writes and leaves out its first byte. The values are not checked
// against a calendar, so eight zero bytes give 0000-00-00 00:00:00.
QString timeAt(const QByteArray &b, int offset)
{
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", half(b, offset + 6), quint8(b.at(offset + 5)),
                             quint8(b.at(offset + 4)), quint8(b.at(offset + 3)), quint8(b.at(offset + 2)),
                             quint8(b.at(offset + 1)));
}

// A text from offset up to its NUL, never past the given end (the entry's end or the next field).
QString textAt(const QByteArray &b, int offset, int end)
{
    end = std::min<int>(end, int(b.size()));
    // Must come before the subtraction below, where an end ahead of the offset would turn into a
    // huge size_t. A 16-byte entry has its user text at offset 16 with end 16, and gets an empty
    // string.
    if (offset >= end)
        return QString();
    const char *p = b.constData() + offset;
    // A text may fill its field completely and have no NUL; the length then stops at the field's
    // end.
    const size_t length = strnlen(p, size_t(end - offset));
    return QString::fromUtf8(p, qsizetype(length));
}

void addLabelled(QString &out, int text, const QString &value)
{
    if (!value.isEmpty())
        out += uiText(text) + QLatin1Char(':') + value + QLatin1Char('\n');
}

// Like addLabelled(), but puts no colon between caption and value.
void addJoined(QString &out, int text, const QString &value)
{
    if (!value.isEmpty())
        out += uiText(text) + value + QLatin1Char('\n');
}

} // namespace

QByteArray condition(const QDate &startDate, const QTime &startTime, const QDate &endDate, const QTime &endTime,
                     quint32 mainType, quint16 subType)
{
    // Start time at 0, end time at 8, main type at 16 and subtype at 20; the last two bytes stay
    // zero.
    QByteArray out(kConditionSize, '\0');
    putTime(out, 0, startDate, startTime);
    putTime(out, 8, endDate, endTime);
    for (int i = 0; i < 4; ++i)
        out[16 + i] = char((mainType >> (8 * i)) & 0xFF);
    out[20] = char(subType & 0xFF);
    out[21] = char(subType >> 8);
    return out;
}

bool rangeAccepted(const QByteArray &c)
{
    if (c.size() < kConditionSize)
        return false;
    // The date word orders dates and the time word orders times of day.
    const quint32 startDate = word(c, 4), endDate = word(c, 12);
    // The year sits in the high bytes, then month, then day: 2024-01-31 is 0x07E8011F, below
    // 0x07E80201 for 2024-02-01. Times of day matter only when the dates are equal.
    if (startDate != endDate)
        return startDate < endDate;
    return word(c, 0) <= word(c, 8);
}

QStringList logCodeTexts()
{
    QStringList texts;
    texts.reserve(kLogCodeCount);
    // The position in the list is the log code, so the order of the runs must stay as it is.
    for (const CodeRun &run : kCodeRuns)
        for (int i = 0; i < run.count; ++i)
            texts << uiText(run.firstText + i);
    return texts;
}

QString entryDetails(const QByteArray &entry, int deviceKind)
{
    // Taken before the padding below. Texts are bounded by this true size, while the fixed fields
    // are read from the padded copy.
    const int size = int(entry.size());
    QByteArray b = entry;
    if (b.size() < kDetailsSpan)
        b.append(QByteArray(kDetailsSpan - b.size(), '\0'));
    if (size < kMinEntrySize)
        return QString();
    const int mainType = quint8(b.at(9));
    QString out;
    switch (mainType) {
    case 0:
        addLabelled(out, kTextUser, textAt(b, 16, std::min(28, size)));
        addJoined(out, kTextAddress, textAt(b, 44, size));
        // Offset 6 of a time is its year. A zero year leaves the line out, which also covers
        // entries too short to hold the time.
        if (half(b, 28 + 6) != 0)
            out += QStringLiteral("Sourced Time:") + timeAt(b, 28) + QLatin1Char('\n');
        if (half(b, 36 + 6) != 0)
            out += QStringLiteral("Destined Time:") + timeAt(b, 36) + QLatin1Char('\n');
        break;
    case 1:
        addLabelled(out, kTextUser, textAt(b, 16, std::min(28, size)));
        addJoined(out, kTextAddress, textAt(b, 32, size));
        // Channels are stored from 0 and shown from 1. The sum is done in 64 bits, so 0xFFFFFFFF
        // shows as 4294967296 and does not wrap to 0.
        if (deviceKind == kCameraKind)
            out += uiText(kTextChannels) + QLatin1Char(':') + QString::number(qint64(word(b, 28)) + 1)
                   + QLatin1Char('\n');
        break;
    case 2:
        // Only the value 1 counts as yes. This main type gets neither a user nor an address line.
        out += QStringLiteral("Has record:%1\n").arg(quint8(b.at(20)) == 1 ? QStringLiteral("Yes") : QStringLiteral("No"));
        out += uiText(kTextChannels) + QLatin1Char(':') + QString::number(qint64(word(b, 16)) + 1) + QLatin1Char('\n');
        break;
    case 3: {
        addLabelled(out, kTextUser, textAt(b, 16, std::min(28, size)));
        // The target name ends at 40 at the latest, where the address begins.
        const QString target = textAt(b, 28, std::min(40, size));
        if (!target.isEmpty())
            out += QStringLiteral("Target Name:") + target + QLatin1Char('\n');
        addJoined(out, kTextAddress, textAt(b, 40, size));
        break;
    }
    case 4: {
        addLabelled(out, kTextUser, textAt(b, 16, std::min(28, size)));
        addJoined(out, kTextAddress, textAt(b, 48, size));
        out += uiText(kTextChannels) + QLatin1Char(':') + QString::number(qint64(word(b, 28)) + 1) + QLatin1Char('\n');
        if (half(b, 32 + 6) != 0) {
            out += uiText(kTextStartTime) + timeAt(b, 32) + QLatin1Char('\n');
            // The end time has a shorter form than the start: six signed bytes from year to
            // second, the year counted from 2000. 24, 1, 31, 9, 30, 5 reads 2024-01-31 09:30:05.
            // Both lines depend on the start's year being set.
            const auto s8 = [&b](int offset) { return int(qint8(b.at(offset))); };
            out += uiText(kTextEndTime)
                   + QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", s8(40) + 2000, s8(41), s8(42), s8(43), s8(44),
                                       s8(45))
                   + QLatin1Char('\n');
        }
        if (const quint16 megabytes = half(b, 46); megabytes > 0)
            out += QString::asprintf("Size = %d (M)", int(megabytes)) + QLatin1Char('\n');
        break;
    }
    case 5: {
        addLabelled(out, kTextUser, textAt(b, 16, std::min(28, size)));
        addJoined(out, kTextAddress, textAt(b, 48, size));
        if (const quint32 disk = word(b, 28); disk != 0)
            out += QStringLiteral("HDD ID:") + QString::number(disk) + QLatin1Char('\n');
        // Stops before byte 47, which holds the result read below; a serial without a NUL would
        // otherwise run into it.
        const QString serial = textAt(b, 32, std::min(47, size));
        if (!serial.isEmpty())
            out += QStringLiteral("Serior No:") + serial + QLatin1Char('\n');
        out += uiText(kTextResult) + QLatin1Char(':')
               + (quint8(b.at(47)) == 0 ? QStringLiteral("Success") : QStringLiteral("Failed")) + QLatin1Char('\n');
        break;
    }
    case 6:
        // The user text has 32 bytes here, up to the address at 48, not the 12 bytes it has in the
        // other types.
        addLabelled(out, kTextUser, textAt(b, 16, std::min(48, size)));
        addJoined(out, kTextAddress, textAt(b, 48, size));
        break;
    // An unknown main type gets no detail lines, and its tooltip then reads "No Info".
    default:
        break;
    }
    return out;
}

LogQueryReply parseReply(const QByteArray &payload, int deviceKind)
{
    LogQueryReply reply;
    reply.hasPayload = !payload.isEmpty();
    // An empty answer is not damaged, merely without payload; one of 1 to 7 bytes is damaged, as
    // its header is incomplete.
    if (payload.size() < kHeaderSize) {
        reply.damaged = reply.hasPayload;
        return reply;
    }
    reply.declaredCount = qint32(word(payload, 0));
    const quint32 entrySize = word(payload, 4);
    // A count of zero or below ends here undamaged, before the entry size is looked at.
    if (reply.declaredCount <= 0)
        return reply;
    // Keeps the division below from dividing by zero, and guarantees the bytes up to 15 that the
    // loop reads from each entry.
    if (entrySize < quint32(kMinEntrySize)) {
        reply.damaged = true;
        return reply;
    }
    // Only entries that lie wholly inside the answer, and never more than are shown.
    const qint64 room = (qint64(payload.size()) - kHeaderSize) / qint64(entrySize);
    // With 5 entries of 100 bytes declared and 358 bytes received, room is (358 - 8) / 100 = 3, so
    // three entries are read and the reply is marked damaged.
    const qint64 n = std::min<qint64>({qint64(reply.declaredCount), room, qint64(kMaxShownEntries)});
    // Reaching the display limit is not damage: 5000 declared entries that all arrived give 4000
    // entries and no mark.
    reply.damaged = room < std::min<qint64>(reply.declaredCount, kMaxShownEntries);
    reply.entries.reserve(qsizetype(n));
    for (qint64 i = 0; i < n; ++i) {
        // Each entry is cut out on its own, so a text without a NUL cannot run on into the next
        // entry.
        const QByteArray entry = payload.mid(qsizetype(kHeaderSize + i * qint64(entrySize)), qsizetype(entrySize));
        Entry e;
        e.number = int(i) + 1;
        e.time = timeAt(entry, 0);
        e.mainType = quint8(entry.at(9));
        e.code = std::min<int>(half(entry, 12), kLogCodeCount - 1);
        e.details = entryDetails(entry, deviceKind);
        reply.entries << e;
    }
    return reply;
}

QString tooltipText(const QString &details)
{
    // Every detail line ends with a line feed, so dropping one character removes exactly the last
    // of them.
    return details.isEmpty() ? QStringLiteral("No Info") : details.chopped(1);
}

QString tooltipHtml(const QString &details)
{
    // Escaped inside a preformatted block: Qt would render a text that looks like markup.
    return QStringLiteral("<pre style=\"font-family:inherit\">") + tooltipText(details).toHtmlEscaped()
           + QStringLiteral("</pre>");
}

QByteArray reportLine(const Entry &entry, const QStringList &codeTexts)
{
    // value() gives an empty text for a code outside the list, so a shorter list shortens the line
    // and does not stop the program.
    const QString line = QString::number(entry.number) + QStringLiteral(" : ") + entry.time + QStringLiteral("--")
                         + codeTexts.value(entry.code) + QStringLiteral("\r\n");
    return line.toUtf8();
}

QString reportFilePath(const QString &folder, const QString &prefix, const QDateTime &now)
{
    const QString base = QDir(folder).filePath(prefix + now.toString(QStringLiteral("yyyyMMdd"))
                                               + now.toString(QStringLiteral("hhmmss")));
    QString path = base + QStringLiteral(".txt");
    // Tries the plain name, then _1 up to _9999. If all are taken, the last one is returned
    // although it exists, and writeReport() then refuses to open it.
    for (int n = 1; QFileInfo::exists(path) && n < 10000; ++n)
        path = base + QStringLiteral("_%1.txt").arg(n);
    return path;
}

QString writeReport(const QString &path, const QList<Entry> &entries, const QStringList &codeTexts)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot create the folder %1").arg(QFileInfo(path).absolutePath());
    QFile file(path);
    // NewOnly: an earlier report is never overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return file.errorString();
    for (const Entry &e : entries)
        if (file.write(reportLine(e, codeTexts)) < 0)
            return file.errorString();
    // Writes are buffered, so an error such as a full disk may show up only here. It has to be
    // checked before success is reported.
    if (!file.flush())
        return file.errorString();
    file.close();
    return QString();
}

} // namespace IpcLog
