#pragma once
// The log of an IP camera (or of a recorder of the camera family) as the device answers a log
// query: the 24-byte condition the page sends, the answer's entries with the details each main
// type carries, and the report file kept of every answer. The answer is outside input: counts
// and sizes are never trusted and nothing is read past an entry or the answer.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

namespace IpcLog {

constexpr int kConditionSize = 24;
constexpr quint32 kAllMainTypes = 255;
constexpr quint16 kAllSubTypes = 255;
// Entries shown of one answer; the status line says when an answer reaches it.
constexpr int kMaxShownEntries = 4000;
// The common part of an entry: time, main type and log code.
constexpr int kMinEntrySize = 16;
constexpr int kLogCodeCount = 82;
constexpr int kCameraKind = 4;

QByteArray condition(const QDate &startDate, const QTime &startTime, const QDate &endDate, const QTime &endTime,
                     quint32 mainType, quint16 subType);
// True when the start is not later than the end (equal is accepted).
bool rangeAccepted(const QByteArray &condition);

// The 82 texts of the log codes, in code order.
QStringList logCodeTexts();

struct Entry
{
    int number = 0;      // 1-based
    QString time;        // "yyyy-MM-dd hh:mm:ss" as the device wrote it
    int code = 0;        // 0 to 81; larger codes are shown as 81
    int mainType = 0;
    QString details;     // the detail lines, each ending with a line feed; empty: none
};

struct LogQueryReply
{
    bool hasPayload = false;
    qint32 declaredCount = 0;  // as the device wrote it
    QList<Entry> entries;      // those that lie wholly inside the answer, at most kMaxShownEntries
    bool damaged = false;      // the header promises more than the answer holds, or a bad entry size
};

// deviceKind decides the channel line of main type 1 (cameras only).
LogQueryReply parseReply(const QByteArray &payload, int deviceKind);
// The details of one entry (the bytes of that entry only).
QString entryDetails(const QByteArray &entry, int deviceKind);

// The tooltip of an entry: its details without the last line feed, or "No Info"; rich text that
// shows the device's words literally, whatever markup they hold.
QString tooltipText(const QString &details);
QString tooltipHtml(const QString &details);

// One report line: "1 : 2024-01-31 09:30:05--text" with CR LF, in UTF-8.
QByteArray reportLine(const Entry &entry, const QStringList &codeTexts);
// A report file name in the folder that no file has yet: prefix, local date and time, and a
// counter when an answer of the same second left its file already.
QString reportFilePath(const QString &folder, const QString &prefix, const QDateTime &now);
// Writes the report of the entries. Empty on success, else why not.
QString writeReport(const QString &path, const QList<Entry> &entries, const QStringList &codeTexts);

} // namespace IpcLog
