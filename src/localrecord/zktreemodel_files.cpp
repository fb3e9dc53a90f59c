// The record files of the playback selection for one day, kept per playback window, and the
// start and end of files read through the play SDK. GUI thread only.
#include "zktreemodel.h"
#include "localrecordhelpers.h"

#include "filesearch.h"
#include "wallclock.h"
#include "zklocalrecordfileinfosmng.h"

#include "common/model_servicelocator.h"
#include "db/zkgroupchannel.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkrequests.h"
#include "device/session/zkdevice.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kPlayListStride = 296;
constexpr int kPlayListBlock = 300;
constexpr int kPathBytes = 260;
// The second device family reports a file's times in seconds.
constexpr int kSecondsFamily = 1;

} // namespace

bool ZKTreeModel::probeWithPlaySdk(const ZKDevice *device, const QString &path, QDateTime *start, QDateTime *end)
{
    if (!device)
        return false;
    const QByteArray bytes = path.toUtf8();
    if (bytes.size() >= kPathBytes)
        return false; // the play SDK takes 259 bytes; a cut path would name another file
    PlayWindow window; // no window: opened to be read, not played
    window.flags = 0;
    FilePlayRequest request;
    request.path = bytes.constData();
    QZKFactory *handle = QZKAdapterOpenPlayFile(device->FactoryType, &window, &request);
    if (!handle)
        return false;
    qint64 first = 0;
    qint64 last = 0;
    const int result = QZKAdapterGetPlayFileTimeRange(handle, request.instance, &first, &last);
    QZKAdapterClosePlayFile(handle);
    if (result != 0 || first == 0 || last == 0 || last < first)
        return false;
    const qint64 scale = device->FactoryType == kSecondsFamily ? 1000000 : 1;
    *start = FileSearch::microsecondsToDateTime(quint64(first * scale));
    *end = FileSearch::microsecondsToDateTime(quint64(last * scale));
    return true;
}

bool ZKTreeModel::probeFileTimes(LocalRecordFile &file, const ZKGroupChannel *channel)
{
    ZKLocalRecordFileInfosMng *index = Model_ServiceLocator::localRecordFileInfosMng();
    QDateTime start;
    QDateTime end;
    // A file whose recording ended since it reached the tree has its times in the index.
    if (index && file.ID != 0 && index->closedTimes(file.ID, &start, &end)) {
        file.StartTime = start;
        file.EndTime = end;
        file.timesKnown = true;
        return true;
    }
    if (!channel || !channel->device() || !m_timeProbe)
        return false;
    if (!m_timeProbe(channel->device(), file.filePath, &start, &end))
        return false;
    file.StartTime = start;
    file.EndTime = end;
    // Remembered, so the file is not opened again at every search; a file still being recorded
    // is read again next time, as it grows.
    if (index && file.ID != 0 && index->setProbedTimes(file.ID, start, end))
        file.timesKnown = true;
    return true;
}

QList<QDate> ZKTreeModel::recordDaysOfChannel(ZKGroupChannel *channel)
{
    QList<QDate> days;
    if (!channel)
        return days;
    auto it = m_channelId2Path.find(key32(channel->ID));
    if (it == m_channelId2Path.end())
        return days;
    for (LocalRecordFile &file : *it) {
        if (file.ChannelId != channel->ID || !QFileInfo::exists(file.filePath))
            continue;
        if (file.timesKnown || probeFileTimes(file, channel))
            days.append(file.StartTime.date());
    }
    return days;
}

void ZKTreeModel::loadWindowFiles(ZKGroupChannel *channel, QDate day, int window)
{
    if (!channel || window < 0 || window >= kWindowCount)
        return;
    if (day != m_day) {
        clearWindowFiles();
        m_day = day;
    }
    // Each window loads into its own list, so a channel dropped on a pane never takes or
    // overwrites the list of another pane, whatever its place in the selection.
    ChannelFileList *entry = m_channelFileLists.at(window);
    const int id = key32(channel->ID);
    m_windowToFileList.insert(window, window);
    if (entry->files) {
        if (entry->channelId == id)
            return;
        qDeleteAll(*entry->files);
        delete entry->files;
        entry->files = nullptr;
    }
    entry->channelId = id;
    auto it = m_channelId2Path.find(id);
    if (it == m_channelId2Path.end()) {
        m_windowToFileList.remove(window);
        return;
    }
    entry->files = new QList<RecordFileItem *>;
    // The channel's files come in writing order: a recording of an hour the clock repeated is
    // placed after the one written before it.
    qint64 previousEnd = 0;
    // A recording copied to another save path (a folder restored elsewhere, and the old one
    // back) is listed once.
    QSet<QString> recordings;
    for (LocalRecordFile &file : *it) {
        const QFileInfo info(file.filePath);
        if (file.ChannelId != channel->ID || !info.exists())
            continue;
        if (!file.timesKnown) {
            // Never read: no start to match the day with (the month search reads it first).
            if (!file.StartTime.isValid() || file.StartTime.date() != day)
                continue;
            if (!probeFileTimes(file, channel))
                continue;
        }
        if (file.StartTime.date() != day)
            continue;
        const QString recording = info.dir().dirName() + QLatin1Char('/') + info.fileName() + QLatin1Char('/')
                                  + file.StartTime.toString(Qt::ISODate) + QLatin1Char('/') + file.EndTime.toString(Qt::ISODate);
        if (recordings.contains(recording))
            continue;
        recordings.insert(recording);
        const WallClock::RealSpan span =
            WallClock::placeRecording(file.StartTime, file.EndTime, info.lastModified(), previousEnd);
        previousEnd = span.end;
        auto *item = new RecordFileItem{file.filePath, file.StartTime, file.EndTime, span.start, span.end};
        if (!insertFileItemSorted(entry->files, item))
            delete item;
    }
}

void ZKTreeModel::loadAllWindowFiles(QDate day)
{
    clearWindowFiles();
    for (qsizetype i = 0; i < m_checkedChannels.size() && i < kWindowCount; ++i)
        if (ZKGroupChannel *channel = m_checkedChannels.at(i))
            loadWindowFiles(channel, day, int(i));
}

void ZKTreeModel::clearWindowFiles()
{
    for (ChannelFileList *entry : std::as_const(m_channelFileLists)) {
        if (!entry->files)
            continue;
        qDeleteAll(*entry->files);
        delete entry->files;
        entry->files = nullptr;
    }
    m_windowToFileList.clear();
}

void ZKTreeModel::setWindowFileList(int window, int index)
{
    if (window < 0 || index < 0 || window >= kWindowCount || index >= kWindowCount)
        return;
    m_windowToFileList.insert(window, index);
}

void ZKTreeModel::moveWindowFileList(ZKGroupChannel *channel, int window)
{
    if (!channel || window < 0 || window >= kWindowCount || !m_windowToFileList.contains(window))
        return;
    // The list loaded for that channel, found by the channel and not by its place in the selection.
    const int id = key32(channel->ID);
    for (int i = 0; i < kWindowCount; ++i) {
        const ChannelFileList *entry = m_channelFileLists.at(i);
        if (entry->files && entry->channelId == id) {
            m_windowToFileList.insert(window, i);
            return;
        }
    }
}

QList<RecordFileItem *> *ZKTreeModel::windowFiles(int window) const
{
    if (window < 0 || window >= kWindowCount)
        return nullptr;
    auto it = m_windowToFileList.constFind(window);
    if (it == m_windowToFileList.constEnd() || *it < 0 || *it >= kWindowCount)
        return nullptr;
    return m_channelFileLists.at(*it)->files;
}

int ZKTreeModel::windowFileListIndex(int window) const
{
    if (window < 0 || window >= kWindowCount)
        return -1;
    const int index = m_windowToFileList.value(window, -1);
    return (index >= 0 && index < kWindowCount) ? index : -1;
}

QList<RecordFileItem *> *ZKTreeModel::fileListFiles(int index) const
{
    return (index >= 0 && index < m_channelFileLists.size()) ? m_channelFileLists.at(index)->files : nullptr;
}

ChannelFileList *ZKTreeModel::windowFileList(int window) const
{
    const int index = windowFileListIndex(window);
    return index >= 0 ? m_channelFileLists.at(index) : nullptr;
}

qint64 ZKTreeModel::startInstant(const RecordFileItem *item)
{
    if (item->startAt != 0)
        return item->startAt;
    return WallClock::placeRecording(item->start, item->end, {}, 0).start;
}

qint64 ZKTreeModel::endInstant(const RecordFileItem *item)
{
    if (item->endAt != 0)
        return item->endAt;
    return WallClock::placeRecording(item->start, item->end, {}, 0).end;
}

bool ZKTreeModel::insertFileItemSorted(QList<RecordFileItem *> *list, RecordFileItem *item)
{
    if (!list || !item)
        return false;
    const qint64 start = startInstant(item);
    const qint64 end = endInstant(item);
    for (qsizetype i = 0; i < list->size(); ++i) {
        const RecordFileItem *listed = list->at(i);
        const qint64 listedStart = startInstant(listed);
        if (listedStart < start && end < endInstant(listed))
            return false; // lies inside a listed file
        if (start < listedStart) {
            list->insert(i, item);
            return true;
        }
    }
    list->append(item);
    return true;
}

char *ZKTreeModel::playFileArray(const ChannelFileList *list, int *count, QList<qint64> *shiftsUs)
{
    if (count)
        *count = 0;
    if (shiftsUs)
        shiftsUs->clear();
    if (!list || !list->files || list->files->isEmpty())
        return nullptr;
    const qsizetype n = list->files->size();
    // A list holds the recordings of one day (that of their wall starts).
    const WallClock::LocalDay day(list->files->first()->start.date());
    char *block = static_cast<char *>(std::calloc(size_t(n), kPlayListBlock));
    if (!block)
        return nullptr;
    int written = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const RecordFileItem *item = list->files->at(i);
        PlayListRecord record{};
        // A cut path names another file (or none): such a file is left out, as one the player
        // cannot open.
        if (!FileSearch::copyToBuffer(record.path, item->path, kPathBytes)) {
            qWarning() << "record file path too long to play:" << item->path;
            continue;
        }
        record.start = FileSearch::dateTimeToMicroseconds(
            day.isValid() ? day.playTimeAt(day.positionOf(startInstant(item))) : item->start);
        record.end = FileSearch::dateTimeToMicroseconds(
            day.isValid() ? day.playTimeAt(day.positionOf(endInstant(item))) : item->end);
        if (shiftsUs)
            shiftsUs->append(record.start - FileSearch::dateTimeToMicroseconds(item->start));
        std::memcpy(block + written * kPlayListStride, &record, sizeof record);
        ++written;
    }
    if (written == 0) {
        if (shiftsUs)
            shiftsUs->clear();
        std::free(block);
        return nullptr;
    }
    if (count)
        *count = written;
    return block;
}

void ZKTreeModel::computeTimeSpan()
{
    m_minStartTime = QTime(23, 59, 59);
    m_maxEndTime = QTime(0, 0, 0);
    const WallClock::LocalDay day(m_day);
    const int length = day.isValid() ? day.length() : 24 * 3600;
    m_minStartPosition = length - 1;
    m_maxEndPosition = 0;
    for (const ChannelFileList *entry : std::as_const(m_channelFileLists)) {
        if (!entry->files)
            continue;
        for (const RecordFileItem *item : std::as_const(*entry->files)) {
            if (item->start.time() < m_minStartTime)
                m_minStartTime = item->start.time();
            if (item->end.time() > m_maxEndTime)
                m_maxEndTime = item->end.time();
            const qint64 start = day.isValid() ? day.positionOf(startInstant(item)) : item->start.time().msecsSinceStartOfDay() / 1000;
            qint64 end = day.isValid() ? day.positionOf(endInstant(item)) : item->end.time().msecsSinceStartOfDay() / 1000;
            if (end >= length)
                end -= length; // its end lies in the next day, as its wall time says
            m_minStartPosition = int(std::clamp<qint64>(std::min<qint64>(m_minStartPosition, start), 0, length - 1));
            m_maxEndPosition = int(std::clamp<qint64>(std::max<qint64>(m_maxEndPosition, end), 0, length - 1));
        }
    }
}

int ZKTreeModel::countRecordFiles(const QStringList &paths) const
{
    int count = 0;
    for (const ChannelFileList *entry : m_channelFileLists) {
        if (!entry->files)
            continue;
        for (const RecordFileItem *item : std::as_const(*entry->files))
            for (const QString &path : paths)
                if (item->path == path)
                    ++count;
    }
    return count;
}

void ZKTreeModel::moveListedFiles(const QString &from, const QString &to)
{
    const QString oldFolder = folderPrefix(from);
    const QString newFolder = folderPrefix(to);
    const auto moved = [&](QString &path) {
        const QString own = QDir::fromNativeSeparators(path);
        if (own.startsWith(oldFolder))
            path = QDir::toNativeSeparators(newFolder + own.mid(oldFolder.size()));
    };
    for (QList<LocalRecordFile> &files : m_channelId2Path)
        for (LocalRecordFile &file : files)
            moved(file.filePath);
    for (ChannelFileList *list : std::as_const(m_channelFileLists))
        if (list->files)
            for (RecordFileItem *item : std::as_const(*list->files))
                moved(item->path);
    // The calendar marks the days of the files found there again.
    emit LocalRecordChannleCheckBoxChange();
}
