#include "zkrecordfilerepair.h"

#include "filesearch.h"
#include "zklocalrecordfileinfo.h"

#include "common/zklogcategories.h"

#include <play/zkplay.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
        if (!m_instance)
            m_instance = ZKPlayCreatePlayInstance(ZKPLAY_KIND_FILE);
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

private:
    int m_instance = 0;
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
    if (FileSearch::parseName(QDir::fromNativeSeparators(path), &parts) && parts.stamp.isValid())
        return parts.stamp;
    return saveTime;
}

Outcome completeOpenRows()
{
    Outcome outcome;
    ZKLocalRecordFileInfoTable table;
    const QList<ZKLocalRecordFileInfo *> rows = table.selectOpen();
    FileReader reader;
    for (ZKLocalRecordFileInfo *row : rows) {
        const QString path = QDir::fromNativeSeparators(row->filePath);
        const QFileInfo file(path);
        if (!file.isFile()) {
            // Gone, or on a volume not mounted now: the index's load decides.
            ++outcome.absent;
            continue;
        }
        if (file.size() == 0) {
            // Cut before its first frame reached the disk: a row would list a file with nothing to play.
            if (ZKLocalRecordFileInfoTable().deleteById(row->ID)) {
                ++outcome.removed;
                qCInfo(lcLocalRecord) << "record file cut before its first frame, no longer indexed:" << path;
            }
            continue;
        }
        QString error;
        const QDateTime known = knownStart(path, row->SaveTime);
        if (readTimes(reader, path, known, &row->StartTime, &row->EndTime, &error)) {
            ++outcome.completed;
        } else {
            // Still found by its day and start: the operator can copy it or try it in a player.
            qCWarning(lcLocalRecord).noquote() << "record file cut short cannot be read:" << path << "-" << error
                                               << "- indexed at its start" << known.toString(ZKLocalRecordFileInfo::kTimeFormat);
            if (!known.isValid())
                continue;
            row->StartTime = known;
            row->EndTime = known;
            ++outcome.unreadable;
        }
        if (!ZKLocalRecordFileInfoTable().updateTimes(row))
            qCWarning(lcLocalRecord) << "record file times not stored:" << path;
    }
    qDeleteAll(rows);
    if (outcome.completed + outcome.unreadable + outcome.removed > 0)
        qCInfo(lcLocalRecord, "record files cut short: %d completed from the file, %d unreadable kept at their start, "
                              "%d empty removed", outcome.completed, outcome.unreadable, outcome.removed);
    return outcome;
}

} // namespace ZKRecordFileRepair
