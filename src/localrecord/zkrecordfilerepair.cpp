#include "zkrecordfilerepair.h"

#include "filesearch.h"
#include "localrecordhelpers.h"
#include "zklocalrecordfileinfo.h"
#include "zktreemodel.h"

#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "log/zklog.h"

#include <play/zkplay.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDate>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace ZKRecordFileRepair {

namespace {

// One file instance of the play library reads every file in turn; it is made only when a file
// is to be read.
class FileReader
{
public:
    ~FileReader()
    {
        if (m_instance)
            ZKPlayDestroyPlayInstance(m_instance);
    }

    bool range(const QString &path, quint64 *first, quint64 *last, QString *error)
    {
        if (!m_instance && !m_unavailable) {
            m_instance = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
            m_unavailable = !m_instance;
        }
        if (!m_instance) {
            *error = QStringLiteral("the play library cannot read files");
            return false;
        }
        if (ZKPlayOpenPlayFile(m_instance, QFile::encodeName(path).constData()) != ZKPLAY_OK) {
            *error = QString::fromUtf8(ZKPlayGetLastError(m_instance));
            return false;
        }
        uint64_t start = 0;
        uint64_t end = 0;
        const int result = ZKPlayGetPlayFileTimeRange(m_instance, &start, &end);
        ZKPlayClosePlayFile(m_instance);
        if (result != ZKPLAY_OK) {
            *error = QStringLiteral("its times cannot be read");
            return false;
        }
        *first = start;
        *last = end;
        return true;
    }

    // False once the play library refused to make its file instance: no file could be tried.
    bool available() const { return !m_unavailable; }

private:
    int m_instance = 0;
    bool m_unavailable = false;
};

// Frame times are signed microseconds since 1970; a file claims no more than this.
constexpr quint64 kLatestUs = quint64(253402300799) * 1000000; // 9999-12-31 23:59:59

bool readTimes(FileReader &reader, const QString &path, const QDateTime &fallbackStart, QDateTime *start,
               QDateTime *end, QString *error)
{
    quint64 first = 0;
    quint64 last = 0;
    if (!reader.range(path, &first, &last, error))
        return false;
    if (last < first || last > kLatestUs) {
        *error = QStringLiteral("its frame times are out of order");
        return false;
    }
    if (first == 0) {
        // A file that does not carry its start plays from 0: only its length is known.
        if (!fallbackStart.isValid()) {
            *error = QStringLiteral("it does not carry its start");
            return false;
        }
        const QDateTime from(fallbackStart.date(), fallbackStart.time(), Qt::UTC);
        *start = from;
        *end = from.addSecs(qint64((last + 500000) / 1000000));
        return true;
    }
    *start = FileSearch::microsecondsToDateTime(first);
    *end = FileSearch::microsecondsToDateTime(last);
    return true;
}

// The record container's own header: a file no longer than it holds no picture (a recording
// begun as the console closed, cut before its first frame).
constexpr qint64 kRecordHeaderBytes = 16;
constexpr char kRecordMagic[] = "OVRF";

bool holdsNoPicture(const QString &path, qint64 size)
{
    if (size == 0)
        return true;
    if (size > kRecordHeaderBytes)
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray(kRecordMagic);
}

// Removes an empty record file and the pictures beside it; false (and a warning) when the file
// stays, whatever the reason.
bool removeEmptyFile(const QString &path)
{
    QFile file(path);
    if (!file.remove()) {
        qCWarning(lcLocalRecord).noquote() << "empty record file cannot be removed, its row is kept for the next start:"
                                           << path << "-" << file.errorString();
        return false;
    }
    const QFileInfo info(path);
    for (const QString &suffix : FileSearch::pictureSuffixes()) {
        const QString picture = info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + suffix);
        if (QFileInfo::exists(picture) && !QFile::remove(picture))
            qCWarning(lcLocalRecord) << "picture of an empty record file cannot be removed:" << picture;
    }
    return true;
}

} // namespace

bool readFileTimes(const QString &path, QDateTime *start, QDateTime *end, QString *error)
{
    FileReader reader;
    QString ignored;
    return readTimes(reader, path, knownStart(path, QDateTime()), start, end, error ? error : &ignored);
}

QDateTime knownStart(const QString &path, const QDateTime &saveTime)
{
    FileSearch::NameParts parts;
    // Held as the device's times are, which the stamp was made of.
    if (FileSearch::parseName(QDir::fromNativeSeparators(path), &parts) && parts.stamp.isValid())
        return FileSearch::asDeviceTime(parts.stamp);
    return FileSearch::asDeviceTime(saveTime);
}

Outcome completeOpenRows()
{
    Outcome outcome;
    ZKLocalRecordFileInfoTable table;
    // Without the column (an older file that could not be upgraded) every open row is tried.
    const bool marks = table.upgradeUnreadableColumn();
    const QList<ZKLocalRecordFileInfo *> rows = table.selectOpen(marks);
    FileReader reader;
    for (ZKLocalRecordFileInfo *row : rows) {
        const QString path = QDir::fromNativeSeparators(row->filePath);
        const QFileInfo file(path);
        if (!file.isFile()) {
            // Gone, or on a volume not mounted now: the index's load decides.
            ++outcome.absent;
            continue;
        }
        if (holdsNoPicture(path, file.size())) {
            // Cut before its first frame reached the disk: a row would list a file with nothing to
            // play. The file and its pictures go first: a file left without its row is found by
            // nothing, a row left without its file goes at the next start.
            if (!removeEmptyFile(path)) {
                ++outcome.kept;
                continue;
            }
            if (ZKLocalRecordFileInfoTable().deleteById(row->ID)) {
                ++outcome.removed;
                qCInfo(lcLocalRecord) << "record file cut before its first frame removed with its pictures and its row:"
                                      << path;
            }
            continue;
        }
        QString error;
        const QDateTime known = knownStart(path, row->SaveTime);
        if (readTimes(reader, path, known, &row->StartTime, &row->EndTime, &error)) {
            ++outcome.completed;
        } else {
            // Still found by its day and start: the operator can copy it or try it in a player.
            // A file refused for its bytes is told once: the mark keeps later starts from reading
            // it again. One that could not be tried at all is tried again next time.
            ++outcome.unreadable;
            const bool refused = reader.available() && file.isReadable();
            if (marks && refused && !ZKLocalRecordFileInfoTable().markUnreadable(row->ID))
                qCWarning(lcLocalRecord) << "record file not marked unreadable:" << path;
            const QString kept = known.isValid()
                ? QStringLiteral("indexed at its start %1").arg(known.toString(ZKLocalRecordFileInfo::kTimeFormat))
                : QStringLiteral("kept without times");
            qCWarning(lcLocalRecord).noquote() << "record file cut short cannot be read:" << path << "-" << error
                                               << "-" << kept;
            if (!known.isValid())
                continue;
            row->StartTime = known;
            row->EndTime = known;
        }
        if (!ZKLocalRecordFileInfoTable().updateTimes(row))
            qCWarning(lcLocalRecord) << "record file times not stored:" << path;
    }
    qDeleteAll(rows);
    if (outcome.completed + outcome.unreadable + outcome.removed + outcome.kept > 0)
        qCInfo(lcLocalRecord, "record files cut short: %d completed from the file, %d unreadable kept in the index, "
                              "%d empty (no picture) removed from the disk and the index, %d empty that could not be "
                              "removed kept in the index", outcome.completed, outcome.unreadable, outcome.removed, outcome.kept);
    return outcome;
}

QString outcomeText(const Outcome &outcome)
{
    constexpr int kTextRepaired = 9000;
    constexpr int kTextCompleted = 9001;
    constexpr int kTextUnreadable = 9002;
    constexpr int kTextRemoved = 9003;
    constexpr int kTextNotRemoved = 9004;
    QStringList facts;
    for (const auto &[count, text] : {std::pair{outcome.completed, kTextCompleted}, std::pair{outcome.unreadable, kTextUnreadable},
                                      std::pair{outcome.removed, kTextRemoved}, std::pair{outcome.kept, kTextNotRemoved}})
        if (count > 0)
            facts << uiText(text).arg(count);
    return facts.isEmpty() ? QString() : uiText(kTextRepaired).arg(facts.join(QStringLiteral(", ")));
}

void tellOutcome(const Outcome &outcome)
{
    const QString text = outcomeText(outcome);
    if (text.isEmpty())
        return;
    logLoopRecording(text);
    notify(text);
}

namespace {

// A day folder that cannot be listed says nothing about its files.
bool folderPresent(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

} // namespace

Pruned removeGoneFiles()
{
    Pruned pruned;
    ZKLocalRecordFileInfoTable table;
    const QList<std::pair<qint64, QString>> rows = table.selectPaths();
    // Thousands of rows share a few day folders.
    QHash<QString, bool> folders;
    QList<qint64> gone;
    // A save path whose disk is away may leave an empty mount point, or the disk beneath, where
    // its day folders were: nothing below it is judged until it is there.
    QStringList away;
    for (const QString &folder : ZKTreeModel::storedSavePathsAway())
        away.append(QDir::cleanPath(folder) + QLatin1Char('/'));
    for (const auto &[id, stored] : rows) {
        const QString path = QDir::fromNativeSeparators(stored);
        const QFileInfo file(path);
        if (path.isEmpty() || file.isRelative())
            continue; // names no place to look
        if (file.exists())
            continue;
        if (std::any_of(away.cbegin(), away.cend(), [&path](const QString &folder) { return path.startsWith(folder); })) {
            ++pruned.away;
            continue;
        }
        const QString folder = file.absolutePath();
        auto present = folders.constFind(folder);
        if (present == folders.cend())
            present = folders.insert(folder, folderPresent(folder));
        if (*present)
            gone.append(id);
        else
            ++pruned.away;
    }
    if (!gone.isEmpty()) {
        ZKDbTransaction transaction;
        if (transaction.begun() && table.deleteByIds(gone) && transaction.commit())
            pruned.removed = int(gone.size());
        else
            qCWarning(lcLocalRecord, "rows of %lld record files no longer on disk not removed; tried again at the next start",
                      qint64(gone.size()));
    }
    if (pruned.removed + pruned.away > 0)
        qCInfo(lcLocalRecord, "record files not on disk: %d no longer indexed, %d kept while their folder is not there",
               pruned.removed, pruned.away);
    return pruned;
}

namespace {

// Where a recording lies below its save path: its day folder and its name.
QString dayAndName(const QString &path)
{
    const QStringList parts = QDir::cleanPath(QDir::fromNativeSeparators(path)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.size() < 2 ? QString() : parts.at(parts.size() - 2) + QLatin1Char('/') + parts.last();
}

// What the index lists: every row's file, and the closed rows by day folder and name, for a
// recording found at another place (its folder copied or restored elsewhere).
struct Listing
{
    QSet<QString> paths;
    QHash<QString, ZKLocalRecordFileEntry> closedByName;

    static Listing read(ZKLocalRecordFileInfoTable &table)
    {
        Listing listing;
        const QList<ZKLocalRecordFileInfo *> rows = table.selectAll();
        for (const ZKLocalRecordFileInfo *row : rows) {
            listing.paths.insert(QDir::cleanPath(QDir::fromNativeSeparators(row->filePath)));
            if (row->closed)
                listing.closedByName.insert(dayAndName(row->filePath), ZKLocalRecordFileEntry::of(*row));
        }
        qDeleteAll(rows);
        return listing;
    }
};

void indexFolder(const QString &savePath, Listing &listing, FileReader &reader, const FoundFileSink &enter,
                 bool removeEmpty, Reindexed &outcome)
{
    const QStringList pictures = FileSearch::pictureSuffixes();
    const QDir root(savePath);
    for (const QFileInfo &day : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!QDate::fromString(day.fileName(), QStringLiteral("yyyyMMdd")).isValid())
            continue;
        for (const QFileInfo &file : QDir(day.absoluteFilePath()).entryInfoList(QDir::Files, QDir::Name)) {
            const QString path = QDir::cleanPath(file.absoluteFilePath());
            if (listing.paths.contains(path) || pictures.contains(file.suffix(), Qt::CaseInsensitive))
                continue;
            ZKLocalRecordFileInfo info;
            info.filePath = QDir::toNativeSeparators(path);
            // The same recording listed at another place: its row tells channel and times, and
            // that row stays for its own place.
            const auto same = listing.closedByName.constFind(dayAndName(path));
            if (same != listing.closedByName.cend()) {
                info.GroupDevId = same->GroupDevId;
                info.ChannelId = same->ChannelId;
                info.SaveTime = same->SaveTime;
                info.StartTime = same->StartTime;
                info.EndTime = same->EndTime;
                info.closed = true;
            } else {
                // Only the names scheduled recording gives: "CH{n}-{kind}_{group device}_{channel}_{stamp}".
                FileSearch::NameParts parts;
                if (!FileSearch::parseName(path, &parts) || !parts.prefix.startsWith(QLatin1String("CH"))
                    || !parts.prefix.contains(QLatin1Char('-')) || !parts.stamp.isValid())
                    continue;
                if (holdsNoPicture(path, file.size())) {
                    if (removeEmpty && removeEmptyFile(path)) {
                        ++outcome.empty;
                        qCInfo(lcLocalRecord) << "record file without a row holding no picture removed:" << path;
                    }
                    continue;
                }
                QString error;
                if (!readTimes(reader, path, parts.stamp, &info.StartTime, &info.EndTime, &error)) {
                    ++outcome.unreadable;
                    qCWarning(lcLocalRecord).noquote() << "record file without a row cannot be read, left as it is:" << path
                                                       << "-" << error;
                    continue;
                }
                info.GroupDevId = parts.groupDeviceId;
                info.ChannelId = parts.channelId;
                info.SaveTime = parts.stamp;
                info.closed = true;
            }
            if (enter(info)) {
                ++outcome.indexed;
                listing.paths.insert(path);
            } else {
                qCWarning(lcLocalRecord) << "record file without a row not indexed:" << path;
            }
        }
    }
}

} // namespace

Reindexed indexUnlistedFiles()
{
    Reindexed outcome;
    ZKLocalRecordFileInfoTable table;
    Listing listing = Listing::read(table);
    FileReader reader;
    const FoundFileSink insert = [&table](ZKLocalRecordFileInfo &info) { return table.insert(&info); };
    for (const QString &savePath : ZKTreeModel::storedSavePathsPresent())
        indexFolder(savePath, listing, reader, insert, true, outcome);
    if (outcome.indexed + outcome.unreadable + outcome.empty > 0)
        qCInfo(lcLocalRecord, "record files without a row on the save paths: %d indexed again, %d unreadable left as they "
                              "are, %d holding no picture removed", outcome.indexed, outcome.unreadable, outcome.empty);
    return outcome;
}

Reindexed indexUnlistedFilesIn(const QString &savePath, const FoundFileSink &enter)
{
    Reindexed outcome;
    if (savePath.isEmpty() || !enter)
        return outcome;
    ZKLocalRecordFileInfoTable table;
    Listing listing = Listing::read(table);
    FileReader reader;
    indexFolder(savePath, listing, reader, enter, false, outcome);
    if (outcome.indexed + outcome.unreadable > 0)
        qCInfo(lcLocalRecord).noquote() << QStringLiteral("record files found in %1 without a row: %2 indexed, %3 unreadable "
                                                          "left as they are")
                                               .arg(savePath)
                                               .arg(outcome.indexed)
                                               .arg(outcome.unreadable);
    return outcome;
}

} // namespace ZKRecordFileRepair
