// Record files whose console was killed while writing them: their index rows have no times, and
// the next start reads the times from the files (cut short as a kill leaves them) so that the
// playback's search by day lists them. The start also drops the rows of files deleted from a
// folder that is there, in one transaction, keeps those of a volume away, and reads a file it
// found unreadable only once.
#include "recordconsoletestsupport.h"
#include "recordnotices.h"
#include "common/uitexttable.h"
#include "deadport.h"

#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "localrecord/filesearch.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zkrecordfilerepair.h"
#include "localrecord/zktreemodel.h"
#include "play/mediasource.h"
#include "../smalldisk.h"
#include "../testframes.h"

#include <media/mediaframe.h>

#include <QMutex>
#include <QScopeGuard>
#include <QSqlError>
#include <QThread>
#include <QtTest>

#include <functional>

#include <sys/mount.h>

using namespace orvadex;

namespace {
// 2026-03-14 10:00:00 UTC: the first frame of every file.
const QDateTime kFirstFrame(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC);
constexpr int kFps = 25;
constexpr int kGop = kFps; // a key frame every second

std::vector<media::Frame> makeFrames(int count)
{
    return makeTestFrames(count, kFirstFrame.toMSecsSinceEpoch() * 1000, kFps, kGop);
}

// How a file is left on disk.
enum class Cut {
    InsideLastFrame,    // own container: the last frame's payload is cut
    InsideLastFragment, // MP4: the fragment being written is cut, its index and the file's are lost
    Empty,              // killed before anything reached the disk
    HeaderOnly,         // own container with no frame
    Garbage,            // not a record file at all
};

// Writes the frames as the recorder does and cuts the file as a kill leaves it.
bool writeCutFile(const QString &path, Cut cut, const std::vector<media::Frame> &frames)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    switch (cut) {
    case Cut::Empty:
        return file.open(QIODevice::WriteOnly);
    case Cut::Garbage: {
        if (!file.open(QIODevice::WriteOnly))
            return false;
        QByteArray bytes(20000, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919) >> 3);
        return file.write(bytes) == bytes.size();
    }
    default:
        break;
    }
    std::string error;
    auto writer = play::createRecordWriter(path.toStdString(), play::RecordKind::ByName, &error);
    if (!writer)
        return false;
    if (cut != Cut::HeaderOnly)
        for (const media::Frame &frame : frames)
            if (!writer->write(frame))
                return false;
    if (!writer->close())
        return false;
    if (cut == Cut::InsideLastFrame)
        return file.resize(file.size() - qint64(frames.back().payload.size()) / 2);
    if (cut == Cut::InsideLastFragment) {
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        file.close();
        // Cut in the middle of the last fragment's data.
        const qsizetype lastFragment = bytes.lastIndexOf("moof");
        const qsizetype data = bytes.indexOf("mdat", lastFragment);
        return lastFragment > 0 && data > 0 && file.resize(data + (bytes.size() - data) / 3);
    }
    return true;
}

QString timeText(const QDateTime &time)
{
    return ZKLocalRecordFileInfoTable::timeText(time);
}

// Counts the warnings (of any thread) that name a text, passing every message on.
class WarningCounter
{
public:
    explicit WarningCounter(const QString &text)
    {
        QMutexLocker lock(&s_mutex);
        s_text = text;
        s_count = 0;
        s_previous = qInstallMessageHandler(&WarningCounter::handle);
    }
    ~WarningCounter()
    {
        qInstallMessageHandler(s_previous);
        QMutexLocker lock(&s_mutex);
        s_text.clear();
    }
    int count() const
    {
        QMutexLocker lock(&s_mutex);
        return s_count;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            QMutexLocker lock(&s_mutex);
            if (type == QtWarningMsg && !s_text.isEmpty() && message.contains(s_text))
                ++s_count;
        }
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline QMutex s_mutex;
    static inline QString s_text;
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

// Where a row's file is at the next start.
enum class Place {
    Present,          // in its day folder
    GoneFromDay,      // deleted from a day folder that is there
    DayFolderAway,    // its day folder is missing, other days of the save path are there
    SavePathAway,     // the save path itself is missing
    EmptyMountPoint,  // the save path is an empty folder (a volume's mount point, not mounted)
    Garbage,          // there, not a record file, a time in its name
    GarbageNoTime,    // there, not a record file, neither its name nor its row has a time
};
} // namespace

Q_DECLARE_METATYPE(Cut)
Q_DECLARE_METATYPE(Place)

class tst_RecordFileRepair : public QObject
{
    Q_OBJECT

    std::unique_ptr<RecordConsole> m_console;
    ZKGroup *m_group = nullptr;
    ZKGroupChannel *m_channel = nullptr;
    std::vector<media::Frame> m_frames;

    ZKGroupsModel *groups() const { return Model_ServiceLocator::groupsModel(); }
    ZKLocalRecordFileInfosMng *index() const { return Model_ServiceLocator::localRecordFileInfosMng(); }
    ZKTreeModel *tree() const { return ZKTreeModel::getInstance(); }

    ZKGroupChannel *channelCopy(qint64 id) const
    {
        for (ZKGroup *g : tree()->groups())
            for (ZKGroupDevice *d : std::as_const(g->devices()))
                for (ZKGroupChannel *c : std::as_const(d->channels()))
                    if (c->ID == id)
                        return c;
        return nullptr;
    }

    // The start-up step as the console runs it: on a thread of its own.
    static ZKRecordFileRepair::Outcome repairAsAtStart()
    {
        ZKRecordFileRepair::Outcome outcome;
        std::unique_ptr<QThread> thread(QThread::create([&] { outcome = ZKRecordFileRepair::completeOpenRows(); }));
        thread->start();
        thread->wait();
        return outcome;
    }

    // The next start as the console runs it: its two steps on a thread of their own, then the
    // index's load on this one, the window's.
    void startAgain()
    {
        std::unique_ptr<QThread> thread(QThread::create([] {
            ZKRecordFileRepair::removeGoneFiles();
            ZKRecordFileRepair::completeOpenRows();
        }));
        thread->start();
        thread->wait();
        index()->load();
    }

    static bool rowStored(qint64 id)
    {
        ZKDatabase db(false);
        QSqlQuery q = db.freshQuery();
        q.prepare(QStringLiteral("SELECT count(*) FROM TLocalRecordFileInfo WHERE ID = ?"));
        q.addBindValue(id);
        return q.exec() && q.next() && q.value(0).toInt() == 1;
    }

    static int storedRows()
    {
        ZKDatabase db(false);
        QSqlQuery q = db.freshQuery();
        return q.exec(QStringLiteral("SELECT count(*) FROM TLocalRecordFileInfo")) && q.next() ? q.value(0).toInt() : -1;
    }

    static bool runSql(const QString &sql)
    {
        ZKDatabase db(false);
        QSqlQuery q = db.freshQuery();
        if (!q.exec(sql)) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return false;
        }
        return true;
    }

    // Rows of one channel in a single transaction through one prepared statement: closed ones of
    // paths made by name(i), SaveTime one second apart.
    static bool insertClosedRows(int count, const std::function<QString(int)> &name)
    {
        ZKDatabase db(false);
        QSqlQuery q = db.freshQuery();
        if (!db.beginTransaction())
            return false;
        if (!q.prepare(QStringLiteral("INSERT INTO TLocalRecordFileInfo(GroupDevId, ChannelId, filePath, SaveTime, "
                                      "StartTime, EndTime) VALUES(1, 1, ?, ?, ?, ?)"))) {
            db.rollbackTransaction();
            return false;
        }
        for (int i = 0; i < count; ++i) {
            const QString at = timeText(kFirstFrame.addSecs(i));
            q.bindValue(0, name(i));
            q.bindValue(1, at);
            q.bindValue(2, at);
            q.bindValue(3, at);
            if (!q.exec()) {
                db.rollbackTransaction();
                return false;
            }
        }
        return db.endTransaction();
    }

    // A row entered straight into the table, as an earlier run left it.
    static qint64 storeRow(const QString &path, const QDateTime &saveTime, bool open)
    {
        ZKLocalRecordFileInfo row;
        row.GroupDevId = 1;
        row.ChannelId = 1;
        row.filePath = path;
        row.SaveTime = saveTime;
        if (!open) {
            row.StartTime = kFirstFrame;
            row.EndTime = kFirstFrame.addSecs(3);
        }
        return ZKLocalRecordFileInfoTable().insert(&row) ? row.ID : 0;
    }

    // A file entered by the recording engine and never closed, in the save path's day folder.
    ZKLocalRecordFileInfo *enterOpenFile(const QString &suffix)
    {
        // The name's stamp is the stream time when the file began, a second before its first frame.
        const QString folder = FileSearch::localRecordDayFolder(kFirstFrame);
        const QString base = FileSearch::localRecordBaseName(kFirstFrame.addSecs(-1), m_channel,
                                                             FileSearch::KindScheduledRecord);
        if (folder.isEmpty() || base.isEmpty())
            return nullptr;
        return index()->createFileInfo(m_channel, QDir::toNativeSeparators(base + suffix));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(initTestConfig());
        loadEnglishTexts();
        m_console = std::make_unique<RecordConsole>();
        m_group = groups()->addGroup(QStringLiteral("Gate"));
        QVERIFY(m_group);
        auto *device = new ZKDevice;
        device->Name = QStringLiteral("Door");
        device->Address = QStringLiteral("127.0.0.1");
        device->Port = deadPort(); // the session stays offline
        device->User = QStringLiteral("admin");
        device->ChannelNum = 1;
        device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, 1);
        QCOMPARE(Model_ServiceLocator::devicesModel()->addDevice(device), 0);
        groups()->addDeviceToGroup(device, groups()->indexOfGroup(m_group));
        m_channel = m_group->devices().last()->channels().first();
        // Three whole seconds and a cut-off part of the fourth.
        m_frames = makeFrames(3 * kGop + 10);
        QCOMPARE(int(m_frames.size()), 3 * kGop + 10);
    }

    void cleanupTestCase()
    {
        m_console.reset();
    }

    void init()
    {
        QVERIFY(ZKLocalRecordFileInfoTable().deleteAll());
        index()->load();
    }

    void cutFilesAreFoundByTheirDayAfterTheNextStart_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<Cut>("cut");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        const QDateTime nameStamp = kFirstFrame.addSecs(-1);
        // The last frame kept is 3.32 s (own file) or 2.96 s (MP4, whole fragments) after the first:
        // 3 s, as a close rounds it.
        QTest::newRow("own file, last frame cut") << ".rf" << Cut::InsideLastFrame << true << kFirstFrame
                                                  << kFirstFrame.addSecs(3);
        QTest::newRow("MP4, last fragment cut") << ".mp4" << Cut::InsideLastFragment << true << kFirstFrame
                                                << kFirstFrame.addSecs(3);
        // Begun as the console closed: no picture, nothing to play.
        QTest::newRow("own file without a frame: no longer indexed")
            << ".rf" << Cut::HeaderOnly << false << QDateTime() << QDateTime();
        QTest::newRow("not a record file: kept at its name's time") << ".mp4" << Cut::Garbage << true << nameStamp
                                                                   << nameStamp;
        QTest::newRow("empty file: no longer indexed") << ".mp4" << Cut::Empty << false << QDateTime() << QDateTime();
    }

    void cutFilesAreFoundByTheirDayAfterTheNextStart()
    {
        QFETCH(QString, suffix);
        QFETCH(Cut, cut);
        QFETCH(bool, listed);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        ZKLocalRecordFileInfo *entered = enterOpenFile(suffix);
        QVERIFY(entered);
        const qint64 id = entered->ID;
        const QString path = QDir::fromNativeSeparators(entered->filePath);
        QVERIFY(writeCutFile(path, cut, m_frames));

        // The console is killed here; the next start completes the rows, then loads the index.
        const ZKRecordFileRepair::Outcome outcome = repairAsAtStart();
        QCOMPARE(outcome.removed, listed ? 0 : 1);
        index()->load();
        tree()->loadRecordFiles();

        const QList<ZKLocalRecordFileEntry> entries = index()->entries();
        if (!listed) {
            QVERIFY(entries.isEmpty());
            QVERIFY2(!QFileInfo::exists(path), "a file without its row is found by nothing");
        } else {
            QCOMPARE(entries.size(), 1);
            QCOMPARE(entries.first().ID, id);
            QVERIFY(entries.first().closed);
            QCOMPARE(timeText(entries.first().StartTime), timeText(start));
            QCOMPARE(timeText(entries.first().EndTime), timeText(end));
        }

        // The local playback's search of the day; a channel without files is not in its tree.
        ZKGroupChannel *copy = channelCopy(m_channel->ID);
        if (listed) {
            QVERIFY(copy);
            QCOMPARE(tree()->recordDaysOfChannel(copy), QList<QDate>{kFirstFrame.date()});
            tree()->loadWindowFiles(copy, kFirstFrame.date(), 0);
            const QList<RecordFileItem *> *files = tree()->windowFiles(0);
            QVERIFY(files);
            QCOMPARE(files->size(), 1);
            QCOMPARE(QDir::fromNativeSeparators(files->first()->path), path);
            QCOMPARE(timeText(files->first()->start), timeText(start));
            QCOMPARE(timeText(files->first()->end), timeText(end));
            tree()->clearWindowFiles();
        } else {
            QVERIFY(!copy || tree()->recordDaysOfChannel(copy).isEmpty());
        }
        QFile::remove(path);
    }

    // Recording files of this console on a save path with no row (lost to a crash, an older
    // version, a disk taken for another) are indexed again at the start, with the channel and
    // times read from the name and the file, and list in local playback; one that cannot be read
    // is named in the log and left as it is, one holding no picture is removed as empty; other
    // files are not touched, and a second start indexes nothing twice.
    void filesWithoutARowAreIndexedAgain()
    {
        tree()->saveSavePaths();
        const QString folder = FileSearch::localRecordDayFolder(kFirstFrame);
        QVERIFY(!folder.isEmpty());
        const QString good = FileSearch::localRecordBaseName(kFirstFrame.addSecs(-1), m_channel, FileSearch::KindScheduledRecord)
                             + QStringLiteral(".rf");
        const QString bad = FileSearch::localRecordBaseName(kFirstFrame.addSecs(7), m_channel, FileSearch::KindScheduledRecord)
                            + QStringLiteral(".mp4");
        const QString headerOnly = FileSearch::localRecordBaseName(kFirstFrame.addSecs(9), m_channel,
                                                                   FileSearch::KindScheduledRecord) + QStringLiteral(".rf");
        const QString other = folder + QStringLiteral("/notes.txt");
        QVERIFY(writeCutFile(good, Cut::InsideLastFrame, m_frames));
        QVERIFY(writeCutFile(bad, Cut::Garbage, m_frames));
        QVERIFY(writeCutFile(headerOnly, Cut::HeaderOnly, m_frames));
        {
            QFile f(other);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("notes") == 5);
        }
        const auto cleanup = qScopeGuard([&] {
            for (const QString &f : {good, bad, headerOnly, other})
                QFile::remove(f);
        });
        const auto startStep = [] {
            ZKRecordFileRepair::Reindexed outcome;
            std::unique_ptr<QThread> thread(QThread::create([&] { outcome = ZKRecordFileRepair::indexUnlistedFiles(); }));
            thread->start();
            thread->wait();
            return outcome;
        };
        ZKRecordFileRepair::Reindexed outcome;
        int named = 0;
        {
            const WarningCounter told(QFileInfo(bad).fileName());
            outcome = startStep();
            named = told.count();
        }
        QCOMPARE(outcome.indexed, 1);
        QCOMPARE(outcome.unreadable, 1);
        QCOMPARE(outcome.empty, 1);
        QCOMPARE(named, 1);
        for (const QString &f : {good, bad, other})
            QVERIFY2(QFileInfo::exists(f), qPrintable(f));
        QVERIFY2(!QFileInfo::exists(headerOnly), "a recording without a picture is removed as empty");
        index()->load();
        const QList<ZKLocalRecordFileEntry> entries = index()->entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(QDir::fromNativeSeparators(entries.first().filePath), good);
        QCOMPARE(entries.first().ChannelId, m_channel->ID);
        QCOMPARE(entries.first().GroupDevId, m_channel->groupDevice()->ID);
        QVERIFY(entries.first().closed);
        QCOMPARE(timeText(entries.first().StartTime), timeText(kFirstFrame));
        QCOMPARE(timeText(entries.first().EndTime), timeText(kFirstFrame.addSecs(3)));
        QCOMPARE(startStep().indexed, 0);

        tree()->loadRecordFiles();
        ZKGroupChannel *copy = channelCopy(m_channel->ID);
        QVERIFY(copy);
        QCOMPARE(tree()->recordDaysOfChannel(copy), QList<QDate>{kFirstFrame.date()});
    }

    // Files a kill left empty (it came just after the disk rule cut every running file): the start
    // removes each with its picture and its row, and says so. A file the disk will not let go
    // keeps its row, and the start after removes both.
    void emptyFilesLeaveTheDiskWithTheirRows_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("folder takes the deletion") << false;
        QTest::newRow("folder read-only until the start after") << true;
    }

    void emptyFilesLeaveTheDiskWithTheirRows()
    {
        QFETCH(bool, readOnly);
        constexpr int kFiles = 3;
        const QString folder = FileSearch::localRecordDayFolder(kFirstFrame);
        QVERIFY(!folder.isEmpty());
        std::unique_ptr<SmallDisk> disk;
        if (readOnly) {
            disk = std::make_unique<SmallDisk>(folder, "4m");
            if (!disk->mounted())
                QSKIP(qPrintable(QStringLiteral("no file system of the test's own: ") + disk->error()));
        }
        QList<qint64> ids;
        QStringList files;
        for (int i = 0; i < kFiles; ++i) {
            const QString base = FileSearch::localRecordBaseName(kFirstFrame.addSecs(i), m_channel,
                                                                 FileSearch::KindScheduledRecord);
            ZKLocalRecordFileInfo *entered = index()->createFileInfo(m_channel, QDir::toNativeSeparators(base + ".rf"));
            QVERIFY(entered);
            ids << entered->ID;
            files << QDir::fromNativeSeparators(entered->filePath);
            QVERIFY(writeCutFile(files.last(), Cut::Empty, m_frames));
            QFile picture(FileSearch::snapshotNameOfVideo(files.last()));
            QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write(QByteArray(4096, 'p')) == 4096);
        }
        const auto remount = [&folder](unsigned long flags) {
            return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs",
                           MS_REMOUNT | MS_NOSUID | MS_NODEV | MS_NOEXEC | flags, nullptr) == 0;
        };
        if (readOnly)
            QVERIFY(remount(MS_RDONLY));

        ZKRecordFileRepair::Outcome outcome;
        int warned = 0;
        {
            const WarningCounter told(QStringLiteral("kept for the next start"));
            outcome = repairAsAtStart();
            warned = told.count();
        }
        QCOMPARE(warned, readOnly ? kFiles : 0);
        QCOMPARE(outcome.removed, readOnly ? 0 : kFiles);
        QCOMPARE(outcome.kept, readOnly ? kFiles : 0);
        for (int i = 0; i < kFiles; ++i) {
            QCOMPARE(rowStored(ids.at(i)), readOnly);
            QCOMPARE(QFileInfo::exists(files.at(i)), readOnly);
            QCOMPARE(QFileInfo::exists(FileSearch::snapshotNameOfVideo(files.at(i))), readOnly);
        }
        if (!readOnly)
            return;

        QVERIFY(remount(0));
        outcome = repairAsAtStart();
        QCOMPARE(outcome.removed, kFiles);
        QCOMPARE(outcome.kept, 0);
        for (int i = 0; i < kFiles; ++i) {
            QVERIFY(!rowStored(ids.at(i)));
            QVERIFY(!QFileInfo::exists(files.at(i)));
            QVERIFY(!QFileInfo::exists(FileSearch::snapshotNameOfVideo(files.at(i))));
        }
    }

    // Each row alone in a save path of its own, as the next start finds it; then a start after
    // that one, which must not read an unreadable file again.
    void theStartKeepsRowsOfVolumesAwayAndDropsFilesGone_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<bool>("olderTable");
        QTest::addColumn<bool>("kept");
        QTest::newRow("file present") << Place::Present << false << true;
        QTest::newRow("file gone from its day folder") << Place::GoneFromDay << false << false;
        QTest::newRow("day folder away") << Place::DayFolderAway << false << true;
        QTest::newRow("save path away") << Place::SavePathAway << false << true;
        QTest::newRow("save path an empty mount point") << Place::EmptyMountPoint << false << true;
        QTest::newRow("garbage with a time in its name") << Place::Garbage << false << true;
        QTest::newRow("garbage without any time") << Place::GarbageNoTime << false << true;
        QTest::newRow("garbage without any time, older table") << Place::GarbageNoTime << true << true;
    }

    void theStartKeepsRowsOfVolumesAwayAndDropsFilesGone()
    {
        QFETCH(Place, place);
        QFETCH(bool, olderTable);
        QFETCH(bool, kept);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString savePath = root.filePath(QStringLiteral("localRecordFile"));
        const QString day = savePath + QStringLiteral("/20260314");
        const bool garbage = place == Place::Garbage || place == Place::GarbageNoTime;
        const QString path = day + (place == Place::GarbageNoTime ? QStringLiteral("/clip.mp4")
                                                                  : QStringLiteral("/CH1-131073_1_1_20260314095959.rf"));
        switch (place) {
        case Place::Present:
            QVERIFY(writeCutFile(path, Cut::InsideLastFrame, m_frames));
            break;
        case Place::GoneFromDay:
            QVERIFY(QDir().mkpath(day));
            break;
        case Place::DayFolderAway:
            QVERIFY(writeCutFile(savePath + QStringLiteral("/20260315/other.rf"), Cut::Garbage, m_frames));
            break;
        case Place::SavePathAway:
            break;
        case Place::EmptyMountPoint:
            QVERIFY(QDir().mkpath(savePath));
            break;
        case Place::Garbage:
        case Place::GarbageNoTime:
            QVERIFY(writeCutFile(path, Cut::Garbage, m_frames));
            break;
        }
        if (olderTable)
            QVERIFY(runSql(QStringLiteral("ALTER TABLE TLocalRecordFileInfo DROP COLUMN Unreadable")));
        // Garbage is a file a killed console left open; the others were closed by their recording.
        const QDateTime saveTime = place == Place::GarbageNoTime ? QDateTime() : kFirstFrame;
        const qint64 id = storeRow(QDir::toNativeSeparators(path), saveTime, garbage);
        QVERIFY(id > 0);

        int firstReads = 0;
        {
            const WarningCounter lines(path);
            startAgain();
            firstReads = lines.count();
        }
        QCOMPARE(firstReads, garbage ? 1 : 0);
        QCOMPARE(rowStored(id), kept);
        QCOMPARE(index()->count(), kept ? 1 : 0);

        // The start after: nothing is read again and nothing more leaves.
        int secondReads = 0;
        {
            const WarningCounter lines(path);
            startAgain();
            secondReads = lines.count();
        }
        QCOMPARE(secondReads, 0);
        QCOMPARE(rowStored(id), kept);
        QCOMPARE(index()->count(), kept ? 1 : 0);
    }

    // A month of recordings deleted outside the console leaves the index at once or not at all:
    // one refused deletion keeps every row for the next start.
    void filesGoneLeaveTheIndexInOneTransaction()
    {
        constexpr int kGone = 20000;
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString day = root.filePath(QStringLiteral("localRecordFile/20260314"));
        const QString present = day + QStringLiteral("/present.rf");
        QVERIFY(writeCutFile(present, Cut::InsideLastFrame, m_frames));
        const QString refused = day + QStringLiteral("/refused.rf");
        QVERIFY(insertClosedRows(kGone, [&](int i) { return day + QStringLiteral("/gone%1.rf").arg(i); }));
        QVERIFY(insertClosedRows(1, [&](int) { return present; }));
        QVERIFY(insertClosedRows(1, [&](int) { return refused; }));
        QVERIFY(runSql(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON TLocalRecordFileInfo "
                                      "WHEN OLD.filePath LIKE '%refused.rf' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        // The tests after this one delete rows too.
        auto dropTrigger = qScopeGuard([] { runSql(QStringLiteral("DROP TRIGGER IF EXISTS refuse")); });

        startAgain();
        QCOMPARE(storedRows(), kGone + 2);
        QCOMPARE(index()->count(), kGone + 2);

        dropTrigger.dismiss();
        QVERIFY(runSql(QStringLiteral("DROP TRIGGER refuse")));
        startAgain();
        QCOMPARE(storedRows(), 1);
        QCOMPARE(index()->count(), 1);
        QCOMPARE(index()->entries().first().filePath, present);
    }

    // What a repair tells: the counts that are not 0, nothing when nothing was repaired.
    void repairTellsOnlyWhatHappened_data()
    {
        QTest::addColumn<int>("completed");
        QTest::addColumn<int>("unreadable");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("absent");
        QTest::addColumn<QString>("facts"); // empty: nothing is told
        QTest::newRow("nothing open") << 0 << 0 << 0 << 0 << 0 << QString();
        QTest::newRow("only files not there now") << 0 << 0 << 0 << 0 << 4 << QString();
        QTest::newRow("completed") << 70 << 0 << 0 << 0 << 0 << QStringLiteral("70 recording(s) completed from their files");
        QTest::newRow("unreadable") << 0 << 3 << 0 << 0 << 1 << QStringLiteral("3 unreadable");
        QTest::newRow("empty removed") << 0 << 0 << 2 << 0 << 0 << QStringLiteral("2 empty file(s) removed");
        QTest::newRow("everything")
            << 70 << 1 << 2 << 1 << 0
            << QStringLiteral("70 recording(s) completed from their files, 1 unreadable, 2 empty file(s) removed, "
                              "1 empty file(s) that could not be removed, tried again at the next start");
    }

    void repairTellsOnlyWhatHappened()
    {
        QFETCH(int, completed);
        QFETCH(int, unreadable);
        QFETCH(int, removed);
        QFETCH(int, kept);
        QFETCH(int, absent);
        QFETCH(QString, facts);
        ZKRecordFileRepair::Outcome outcome;
        outcome.completed = completed;
        outcome.unreadable = unreadable;
        outcome.removed = removed;
        outcome.kept = kept;
        outcome.absent = absent;
        QCOMPARE(ZKRecordFileRepair::outcomeText(outcome), facts.isEmpty() ? QString() : uiText(9000).arg(facts));
    }

    // After an unclean end the start tells its repair once: one System Log row and one notice.
    // The start after, with nothing left open, tells nothing.
    void repairIsToldInTheSystemLogAndToTheOperator()
    {
        const QList<Cut> cuts{Cut::InsideLastFrame, Cut::InsideLastFrame, Cut::Garbage, Cut::Empty};
        for (int i = 0; i < cuts.size(); ++i) {
            const QString base = FileSearch::localRecordBaseName(kFirstFrame.addSecs(i - 1), m_channel,
                                                                 FileSearch::KindScheduledRecord);
            ZKLocalRecordFileInfo *entered = index()->createFileInfo(m_channel, QDir::toNativeSeparators(base + ".rf"));
            QVERIFY(entered);
            QVERIFY(writeCutFile(QDir::fromNativeSeparators(entered->filePath), cuts.at(i), m_frames));
        }
        const ZKRecordFileRepair::Outcome outcome = repairAsAtStart();
        RecordNotices notices;
        // Told from the window's thread once it shows, as the console does.
        ZKRecordFileRepair::tellOutcome(outcome);
        const QString told = uiText(9000).arg(
            QStringLiteral("2 recording(s) completed from their files, 1 unreadable, 1 empty file(s) removed"));
        QTRY_COMPARE(notices.toasts, QStringList{told});
        QTRY_COMPARE(notices.loopRows, QStringList{told});

        const ZKRecordFileRepair::Outcome next = repairAsAtStart();
        QCOMPARE(next.completed + next.unreadable + next.removed + next.kept, 0);
        ZKRecordFileRepair::tellOutcome(next);
        QCoreApplication::processEvents();
        QCOMPARE(notices.toasts.size(), 1);
        QCOMPARE(notices.loopRows.size(), 1);
    }

    // Rows the step cannot judge now stay as they are: the index's own load decides about them.
    void rowsOfAbsentOrClosedFilesAreLeftAlone()
    {
        ZKLocalRecordFileInfo *closed = enterOpenFile(QStringLiteral(".rf"));
        QVERIFY(closed);
        const QString closedPath = QDir::fromNativeSeparators(closed->filePath);
        QVERIFY(writeCutFile(closedPath, Cut::InsideLastFrame, m_frames));
        // Closed by its recording with other times than the file's.
        index()->finishFileInfo(m_channel, 5000000, 6000000);
        QVERIFY(closed->closed);
        ZKLocalRecordFileInfo *absent = enterOpenFile(QStringLiteral(".mp4"));
        QVERIFY(absent);
        QVERIFY(!QFileInfo::exists(QDir::fromNativeSeparators(absent->filePath)));
        const ZKRecordFileRepair::Outcome outcome = repairAsAtStart();
        QCOMPARE(outcome.completed + outcome.unreadable + outcome.removed, 0);
        QCOMPARE(outcome.absent, 1);
        // Read back from the table: the row of the absent file stays open, the closed one keeps its times.
        const QList<ZKLocalRecordFileInfo *> rows = ZKLocalRecordFileInfoTable().selectAll();
        QCOMPARE(rows.size(), 2);
        for (const ZKLocalRecordFileInfo *row : rows) {
            if (row->ID == absent->ID) {
                QVERIFY(!row->closed);
            } else {
                QCOMPARE(row->ID, closed->ID);
                QCOMPARE(timeText(row->StartTime), QStringLiteral("19700101 00:00:05"));
                QCOMPARE(timeText(row->EndTime), QStringLiteral("19700101 00:00:06"));
            }
        }
        qDeleteAll(rows);
        QFile::remove(closedPath);
    }
};

QTEST_MAIN(tst_RecordFileRepair)
#include "tst_recordfilerepair.moc"
