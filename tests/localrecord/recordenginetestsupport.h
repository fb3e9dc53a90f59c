#pragma once
// A fake device behind the recording engine, a clock the test moves, and save paths on folders
// of a temporary directory.
#include "localrecordtestsupport.h"

#include "device/sdk/zkrequests.h"
#include "localrecord/filesearch.h"
#include "localrecord/zklocaldiskinfo.h"
#include "localrecord/zklocalrecordoperator.h"
#include "localrecord/zktreemodel.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <functional>
#include <utility>

// Streams that deliver whatever time the test sets; files that are only named.
class FakeRecordDevice : public ZKRecordDeviceAccess
{
public:
    std::atomic<bool> session{true};
    std::atomic<qint64> played{0};
    std::atomic<bool> failFile{false};
    std::atomic<bool> failStop{false}; // a file closed without pictures
    std::atomic<int> previewsStarted{0}, previewsStopped{0}, filesStarted{0}, filesStopped{0};

    // A device slow to answer a stream request: what goes on meanwhile, before it answers.
    std::function<void()> whileAnswering;
    // Once, when the engine next reads a stream's time: a start held before it names its file.
    std::function<void()> whileReadingTime;
    // A player slow to open a record file: what goes on meanwhile, before the file is there.
    std::function<void()> whileOpening;

    bool hasSession(ZKDevice *) override { return session; }
    PlayContext *startPreview(ZKDevice *, const PreviewRequest &request) override
    {
        if (whileAnswering)
            whileAnswering();
        auto *context = new PlayContext;
        context->channel = request.channel;
        context->instance = ++m_nextInstance;
        QMutexLocker lock(&m_mutex);
        m_open.insert(context);
        m_streams.append(request.stream);
        ++previewsStarted;
        return context;
    }
    void stopPreview(ZKDevice *, PlayContext *context) override
    {
        QMutexLocker lock(&m_mutex);
        if (m_recording.contains(context))
            m_leftOpen = true; // a stream stopped under a running file
        m_open.remove(context);
        delete context;
        ++previewsStopped;
    }
    qint64 playedTime(ZKDevice *, PlayContext *) override
    {
        if (whileReadingTime)
            std::exchange(whileReadingTime, nullptr)();
        return played;
    }
    int startFile(ZKDevice *, PlayContext *context, const LocalRecordRequest &request) override
    {
        if (whileOpening)
            whileOpening();
        if (failFile)
            return 1;
        QMutexLocker lock(&m_mutex);
        m_recording.insert(context, played);
        m_paths.append(QString::fromUtf8(request.path));
        ++filesStarted;
        return 0;
    }
    int stopFile(ZKDevice *, PlayContext *context, quint64 *start, quint64 *end) override
    {
        QMutexLocker lock(&m_mutex);
        if (!m_recording.contains(context))
            return 1;
        *start = quint64(m_recording.take(context));
        *end = quint64(played.load());
        ++filesStopped;
        if (m_failed.contains(context)) {
            // As the player after a record error: the span that plays, none when nothing does.
            if (!m_failed.take(context))
                *start = *end = 0;
            return 1;
        }
        if (failStop) {
            *start = *end = 0;
            return 1;
        }
        return 0;
    }

    // The player gave up on the stream's file; its stop tells what of it plays.
    void failRecord(PlayContext *context, bool plays)
    {
        QMutexLocker lock(&m_mutex);
        m_failed.insert(context, plays);
    }

    QStringList paths() const
    {
        QMutexLocker lock(&m_mutex);
        return m_paths;
    }
    QList<int> streams() const
    {
        QMutexLocker lock(&m_mutex);
        return m_streams;
    }
    int openStreams() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_open.size());
    }
    bool leftFileOpen() const { return m_leftOpen; }

private:
    mutable QMutex m_mutex;
    std::atomic<int> m_nextInstance{0};
    QSet<PlayContext *> m_open;
    QHash<PlayContext *, qint64> m_recording;
    QHash<PlayContext *, bool> m_failed;
    QStringList m_paths;
    QList<int> m_streams;
    bool m_leftOpen = false;
};

// Collects the engine's reports (on the thread it emits them).
struct ReportLog
{
    struct Entry
    {
        ZKGroupChannel *channel;
        int state;
        int status;
    };
    QList<Entry> entries;

    void attach(ZKLocalRecordOperator *engine)
    {
        QObject::connect(engine, &ZKLocalRecordOperator::localRecordStatusChanegeReq, engine,
                         [this](ZKGroupChannel *c, LocalRecordResults *r) {
                             entries.append({c, r->scheduleState, r->status});
                             delete r;
                         }, Qt::DirectConnection);
    }
    QList<int> statuses(ZKGroupChannel *channel) const
    {
        QList<int> list;
        for (const Entry &e : entries)
            if (e.channel == channel)
                list.append(e.status);
        return list;
    }
    int last(ZKGroupChannel *channel) const
    {
        const QList<int> s = statuses(channel);
        return s.isEmpty() ? -100 : s.last();
    }
};

// Two volumes with room, in a folder of the test's own.
struct TestSavePaths
{
    QTemporaryDir dir;
    QList<Platform::DiskVolume> volumes;

    TestSavePaths()
    {
        for (char v : {'a', 'b'}) {
            Platform::DiskVolume volume;
            volume.rootPath = dir.filePath(QString(QLatin1Char(v)));
            QDir().mkpath(volume.rootPath);
            volumes.append(volume);
        }
        ZKTreeModel::setVolumeSource([this] { return volumes; });
        // Proposed anew from these volumes, not read back from an earlier test's list.
        AppConfig::settings()->remove(QStringLiteral("LocalRecordSaveMng"));
        ZKLocalDiskInfo::setMeasurement([](const QString &) {
            return std::optional<Platform::DiskSpace>(
                Platform::DiskSpace{QStringLiteral("/"), quint64(100000) << 20, quint64(90000) << 20});
        });
        delete ZKTreeModel::instance();
        ZKTreeModel::getInstance()->refreshSavePaths();
    }
    ~TestSavePaths()
    {
        delete ZKTreeModel::instance();
        ZKTreeModel::setVolumeSource({});
        if (QSettings *settings = AppConfig::settings())
            settings->remove(QStringLiteral("LocalRecordSaveMng"));
    }
};
