#include "localrecordtestsupport.h"
#include "loopdisk.h"
#include "../testframes.h"
#include "programdir.h"
#include "recordenginetestsupport.h"
#include "recordnotices.h"
#include "testwait.h"

#include "common/uitexttable.h"
#include "device/session/zksubsystemhooks.h"
#include "localrecord/zklocalrecordstrategy.h"
#include "localrecord/zkrecordschemodelmanager.h"
#include "log/zklog.h"
#include "log/zklogstruct.h"

#include "localrecord/filesearch.h"
#include "localrecord/localrecordhelpers.h"
#include "localrecord/zklocaldiskinfo.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zklocalrecordfilemng.h"
#include "localrecord/zkrecordfilerepair.h"
#include "localrecord/zktreemodel.h"
#include "localrecord/savepathidentity.h"
#include "device/sdk/qzkadapter.h"
#include "play/mediasource.h"
#include "platform/diskvolumes.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <map>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

// A recording device that writes its files, as the play library does: held open until they are
// closed, or (holdOpen false) written and closed at once, so that the disk may be unmounted.
class WritingRecordDevice : public FakeRecordDevice
{
public:
    explicit WritingRecordDevice(bool holdOpen) : m_holdOpen(holdOpen) {}

    int startFile(ZKDevice *device, PlayContext *context, const LocalRecordRequest &request) override
    {
        auto file = std::make_unique<QFile>(QString::fromUtf8(request.path));
        if (!file->open(QIODevice::WriteOnly) || file->write(QByteArray(4096, 'v')) != 4096 || !file->flush())
            return 1;
        const int r = FakeRecordDevice::startFile(device, context, request);
        if (r == 0 && m_holdOpen) {
            QMutexLocker lock(&m_filesMutex);
            m_files[context] = std::move(file);
        }
        return r;
    }
    int stopFile(ZKDevice *device, PlayContext *context, quint64 *start, quint64 *end) override
    {
        {
            QMutexLocker lock(&m_filesMutex);
            m_files.erase(context);
        }
        return FakeRecordDevice::stopFile(device, context, start, end);
    }

private:
    const bool m_holdOpen;
    QMutex m_filesMutex;
    std::map<PlayContext *, std::unique_ptr<QFile>> m_files;
};

// On leaving: the model goes, the volumes offered are the machine's again and no save path is
// stored.
struct SavePathsPutBack
{
    SavePathsPutBack() = default;
    SavePathsPutBack(const SavePathsPutBack &) = delete;
    SavePathsPutBack &operator=(const SavePathsPutBack &) = delete;
    ~SavePathsPutBack()
    {
        delete ZKTreeModel::instance();
        ZKTreeModel::setVolumeSource({});
        AppConfig::settings()->remove(QStringLiteral("LocalRecordSaveMng"));
    }
};

// Loop recording and automatic deletion on, no save path stored and no volume of the
// machine's own offered; the model and the disk rule's sources are put back when it goes.
struct LoopRecordingScene : SavePathsPutBack
{
    LoopRecordingScene()
    {
        AppConfig *config = AppConfig::instance();
        config->localRecordSaveIsCover.setValue(true);
        config->localRecordAutoCover.setValue(true);
        AppConfig::settings()->remove(QStringLiteral("LocalRecordSaveMng"));
        ZKTreeModel::setVolumeSource([] { return QList<Platform::DiskVolume>{}; });
        delete ZKTreeModel::instance();
    }
    ~LoopRecordingScene() { ZKLocalRecordFileMng::getInstance()->setSources(nullptr, nullptr); }
};

// Save paths on real volumes the test mounts itself (in-memory, bind mounts), measured through the
// platform layer; the list is the operator's whatever the machine mounts.
class tst_SavePathVolumes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_mounts;

    QString mountVolume(const QString &name, int sizeMB, QString *why)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(path);
        const QByteArray options = "size=" + QByteArray::number(sizeMB) + "m";
        if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options.constData()) != 0) {
            *why = QString::fromLocal8Bit(std::strerror(errno));
            return {};
        }
        m_mounts.append(path);
        return path;
    }

    // Every volume named, in order, or none when one cannot be mounted.
    QStringList mountVolumes(const QList<QPair<QString, int>> &volumes, QString *why)
    {
        QStringList paths;
        for (const auto &[name, sizeMB] : volumes) {
            const QString path = mountVolume(name, sizeMB, why);
            if (path.isEmpty())
                return {};
            paths << path;
        }
        return paths;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(initTestConfig());
        loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
    }

    void cleanupTestCase()
    {
        delete ZKTreeModel::instance();
        ZKTreeModel::setVolumeSource({});
        for (const QString &path : std::as_const(m_mounts))
            ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
    }

    // --- the list is the operator's -------------------------------------------------------------

    static QSettings *settings() { return AppConfig::settings(); }

    static QStringList storedPaths()
    {
        QStringList paths;
        const int n = settings()->beginReadArray(QStringLiteral("LocalRecordSaveMng"));
        for (int i = 0; i < n; ++i) {
            settings()->setArrayIndex(i);
            paths << settings()->value(QStringLiteral("Filepath")).toString();
        }
        settings()->endArray();
        return paths;
    }

    static QStringList listedPaths()
    {
        QStringList paths;
        for (const SavePathInfo &entry : ZKTreeModel::getInstance()->savePaths())
            paths << entry.path;
        return paths;
    }

    static Platform::DiskVolume volumeAt(const QString &root)
    {
        Platform::DiskVolume v;
        v.rootPath = root;
        return v;
    }

    // Stored by this version (withIdentity): a folder that is there carries the path's identity;
    // else as an older version stored them, without one.
    static void storeSavePaths(const QList<QPair<QString, int>> &stored, int current, bool withIdentity = true)
    {
        settings()->remove(QStringLiteral("LocalRecordSaveMng"));
        settings()->beginWriteArray(QStringLiteral("LocalRecordSaveMng"), int(stored.size()));
        for (int i = 0; i < stored.size(); ++i) {
            settings()->setArrayIndex(i);
            settings()->setValue(QStringLiteral("Filepath"), stored.at(i).first);
            settings()->setValue(QStringLiteral("flag"), stored.at(i).second);
            if (withIdentity && !stored.at(i).first.isEmpty() && QFileInfo(stored.at(i).first).isDir())
                settings()->setValue(QStringLiteral("Identity"), SavePathIdentity::mark(stored.at(i).first));
        }
        settings()->endArray();
        settings()->setValue(QStringLiteral("LocalRecordSaveMng/curSavePathInfoIndex"), current);
    }

    // Two online channels on an every-day, all-day schedule, started and checked, as the
    // engine finds them once it runs.
    static bool addAllDayChannels(ZKRecordScheModelManager &registry, ZKLocalRecordStrategy **strategy,
                                  std::vector<std::unique_ptr<TestChannel>> &channels)
    {
        *strategy = registry.newStrategy(QStringLiteral("All day"));
        auto *times = new ZKLocalRecordStrategyTime;
        times->weekDay = ZKLocalRecordStrategyTime::kEveryDay;
        times->NomalRecord = QBitArray(ZKLocalRecordStrategyTime::kHalfHours, true);
        times->StrategyID = (*strategy)->ID;
        if (!registry.addTime(times))
            return false;
        for (ushort no = 0; no < 2; ++no) {
            channels.push_back(std::make_unique<TestChannel>(QStringLiteral("Dev%1").arg(no), 20 + no, 200 + no, no, 0));
            ZKGroupChannel *c = channels.back()->channel;
            channels.back()->device->setStatus(ZKDevice::Online);
            c->recordStrategy = *strategy;
            c->scheduleStarted = c->scheduleChecked = true;
            (*strategy)->appendChannel(c);
        }
        return true;
    }

    // The first start proposes and stores; a disk that appears or goes before the next start
    // neither adds, drops nor re-flags a save path, and nothing is made on the new one.
    void theFirstStartsProposalIsReadBackByPath()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b")), c = dir.filePath(QStringLiteral("c"));
        for (const QString &v : {a, b, c})
            QVERIFY(QDir().mkpath(v));
        settings()->remove(QStringLiteral("LocalRecordSaveMng"));
        QList<Platform::DiskVolume> volumes{volumeAt(a), volumeAt(b)};
        ZKTreeModel::setVolumeSource([&volumes] { return volumes; });
        const SavePathsPutBack reset;
        delete ZKTreeModel::instance();
        const QStringList proposed{a + QStringLiteral("/localRecordFile/"), b + QStringLiteral("/localRecordFile/")};
        QCOMPARE(listedPaths(), proposed);
        QCOMPARE(storedPaths(), proposed); // stored at once, before any save on the settings page
        ZKTreeModel::getInstance()->setSavePathChecked(1, Qt::Unchecked);
        ZKTreeModel::getInstance()->saveSavePaths();

        // Before the next start a has gone and c has come.
        volumes = {volumeAt(c)};
        delete ZKTreeModel::instance();
        QCOMPARE(listedPaths(), proposed);
        QCOMPARE(ZKTreeModel::getInstance()->savePaths().at(0).flag, int(ZKTreeModel::SavePathUsable));
        QCOMPARE(ZKTreeModel::getInstance()->savePaths().at(1).flag, int(ZKTreeModel::SavePathUnchecked));
        QVERIFY(!QFileInfo::exists(c + QStringLiteral("/localRecordFile")));
        QCOMPARE(ZKTreeModel::getInstance()->currentSavePath(), proposed.at(0));
    }

    // Stored folders come back in their order with their flags and current entry, a folder
    // stored twice once; one whose folder is not there is listed missing, not made again, and
    // is not chosen.
    void storedFoldersAreReadBackWhateverIsMounted()
    {
        QTemporaryDir dir;
        const QString kept = dir.filePath(QStringLiteral("kept/")), full = dir.filePath(QStringLiteral("full/"));
        const QString gone = dir.filePath(QStringLiteral("gone/localRecordFile/"));
        const QString other = dir.filePath(QStringLiteral("other"));
        for (const QString &f : {kept, full, other})
            QVERIFY(QDir().mkpath(f));
        storeSavePaths({{gone, 1}, {full, 0}, {QString(), 1}, {kept, 1}, {kept, 2}}, 3);
        ZKTreeModel::setVolumeSource([other] { return QList<Platform::DiskVolume>{volumeAt(other)}; });
        RecordNotices notices;
        const SavePathsPutBack reset;
        delete ZKTreeModel::instance();
        ZKTreeModel *model = ZKTreeModel::getInstance();
        QCOMPARE(listedPaths(), (QStringList{gone, full, kept}));
        const QList<SavePathInfo> paths = model->savePaths();
        QCOMPARE(paths.at(0).flag, int(ZKTreeModel::SavePathMissing));
        QCOMPARE(paths.at(1).flag, int(ZKTreeModel::SavePathFull));
        QCOMPARE(paths.at(2).flag, int(ZKTreeModel::SavePathUsable));
        QCOMPARE(model->currentSavePathIndex(), 2);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("gone"))));
        QVERIFY(!QFileInfo::exists(other + QStringLiteral("/localRecordFile")));
        QTRY_COMPARE_WITH_TIMEOUT(notices.toasts.size(), 1, kEventWaitMs);
        QVERIFY2(notices.toasts.first().contains(gone), qPrintable(notices.toasts.first()));
        // Not there, it is stored as the operator left it: whether it is there is seen anew.
        model->saveSavePaths();
        QCOMPARE(storedPaths(), (QStringList{gone, full, kept}));
        QCOMPARE(settings()->value(QStringLiteral("LocalRecordSaveMng/1/flag")).toInt(), 1);
        QCOMPARE(settings()->value(QStringLiteral("LocalRecordSaveMng/curSavePathInfoIndex")).toInt(), 2);
    }

    // Where the console is deployed (and under the test runner) the disks the first start
    // proposes can be named; none named leaves the client's data folder.
    void theDisksToProposeCanBeNamed_data()
    {
        QTest::addColumn<QStringList>("named");
        QTest::newRow("two") << QStringList{QStringLiteral("p"), QStringLiteral("q")};
        QTest::newRow("none") << QStringList{};
    }

    void theDisksToProposeCanBeNamed()
    {
        QFETCH(QStringList, named);
        QTemporaryDir dir;
        QStringList roots, expected;
        for (const QString &name : std::as_const(named)) {
            roots << dir.filePath(name);
            QVERIFY(QDir().mkpath(roots.last()));
            expected << roots.last() + QStringLiteral("/localRecordFile/");
        }
        if (expected.isEmpty())
            expected << AppConfig::instance()->dataFolder + QStringLiteral("/localRecordFile/");
        const QByteArray before = qgetenv("ORVADEX_FIXED_DISKS");
        const bool wasSet = qEnvironmentVariableIsSet("ORVADEX_FIXED_DISKS");
        qputenv("ORVADEX_FIXED_DISKS", roots.join(QLatin1Char(':')).toLocal8Bit());
        const auto reset = qScopeGuard([before, wasSet] {
            delete ZKTreeModel::instance();
            if (wasSet)
                qputenv("ORVADEX_FIXED_DISKS", before);
            else
                qunsetenv("ORVADEX_FIXED_DISKS");
            settings()->remove(QStringLiteral("LocalRecordSaveMng"));
        });
        settings()->remove(QStringLiteral("LocalRecordSaveMng"));
        ZKTreeModel::setVolumeSource({});
        delete ZKTreeModel::instance();
        QCOMPARE(listedPaths(), expected);
    }

    void fillingTheFirstVolumeMovesNewNamesToTheSecond()
    {
        if (::geteuid() != 0)
            QSKIP("mounting test volumes needs root; the scripted disk-rule tests cover the rule");
        QString why;
        // Just above the 3000 MB reserve; tmpfs takes memory only for what is written.
        const QStringList volumes = mountVolumes({{QStringLiteral("first"), 3010}, {QStringLiteral("second"), 3100}}, &why);
        if (volumes.isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs test volume here: ") + why));
        const QString first = volumes.at(0), second = volumes.at(1);

        RecordTestDatabase db;
        QVERIFY(db.create());
        AppConfig::settings()->remove(QStringLiteral("LocalRecordSaveMng"));
        // In-memory file systems are no disks for the scan; offer the two mounts as the volumes.
        ZKTreeModel::setVolumeSource([first, second] { return QList<Platform::DiskVolume>{volumeAt(first), volumeAt(second)}; });
        delete ZKTreeModel::instance();
        ZKTreeModel *model = ZKTreeModel::getInstance();
        const QList<SavePathInfo> paths = model->savePaths();
        QCOMPARE(paths.size(), 2);
        QCOMPARE(paths.at(0).path, first + QStringLiteral("/localRecordFile/"));
        QCOMPARE(paths.at(0).totalMB, quint64(3010));
        QCOMPARE(paths.at(1).totalMB, quint64(3100));

        TestChannel gate(QStringLiteral("Gate"), 12, 345, 0);
        const QDateTime now = QDateTime::currentDateTime();
        const QString before = FileSearch::makeLocalRecordFileName(now, gate.channel, FileSearch::KindScheduledRecord);
        QVERIFY2(before.startsWith(first + QStringLiteral("/localRecordFile/")), qPrintable(before));

        ZKLocalRecordFileInfosMng index;
        ZKLocalRecordFileMng rule;
        rule.setSources(&index, model);
        QSignalSpy switched(&rule, &ZKLocalRecordFileMng::switchLocalRecordFilepath);
        rule.checkDisk(false);
        QCOMPARE(switched.count(), 0);

        // Fill the first volume past its reserve.
        QFile filler(first + QStringLiteral("/filler.bin"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray mb(1 << 20, '\x5a');
        for (int i = 0; i < 16; ++i)
            QCOMPARE(filler.write(mb), qint64(mb.size()));
        filler.close();
        const std::optional<quint64> free = ZKLocalDiskInfo::freeSpaceMB(first);
        QVERIFY(free);
        QVERIFY2(*free < 3000 && *free > 2900, qPrintable(QString::number(*free)));

        rule.checkDisk(false);
        QCOMPARE(switched.count(), 1);
        QCOMPARE(model->savePaths().at(0).flag, int(ZKTreeModel::SavePathFull));
        QCOMPARE(model->currentSavePathIndex(), 1);
        const QString after = FileSearch::makeLocalRecordFileName(now, gate.channel, FileSearch::KindScheduledRecord);
        QVERIFY2(after.startsWith(second + QStringLiteral("/localRecordFile/")), qPrintable(after));
        QVERIFY(QFileInfo(QFileInfo(after).absolutePath()).isDir());
    }

    // Loop recording on a real volume just short of the limit: closed recordings leave it with
    // their pictures, oldest first and only until it has room, never the file being written nor
    // a recording on another volume, and recording goes on without a stop. A second shortfall
    // within the minute is told with the next notice. With nothing closed left recording stops
    // once and resumes only when room was made, not in turns.
    void loopRecordingFreesOnlyWhatTheFullVolumeLacks()
    {
        if (::geteuid() != 0)
            QSKIP("mounting test volumes needs root; the scripted disk-rule tests cover the rule");
        QString why;
        const QStringList volumes = mountVolumes({{QStringLiteral("loop"), 3010}, {QStringLiteral("loop-other"), 3010}}, &why);
        if (volumes.isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs test volume here: ") + why));
        const QString first = volumes.at(0), other = volumes.at(1);
        RecordTestDatabase db;
        QVERIFY(db.create());
        AppConfig *config = AppConfig::instance();
        config->localRecordSaveIsCover.setValue(true);
        config->localRecordAutoCover.setValue(true);
        AppConfig::settings()->remove(QStringLiteral("LocalRecordSaveMng"));
        ZKTreeModel::setVolumeSource([first, other] { return QList<Platform::DiskVolume>{volumeAt(first), volumeAt(other)}; });
        delete ZKTreeModel::instance();
        ZKTreeModel *model = ZKTreeModel::getInstance();
        QCOMPARE(model->savePaths().size(), 2);
        model->setSavePathFlag(1, ZKTreeModel::SavePathUnchecked); // not recorded to, short or not
        const QString savePath = model->savePaths().at(0).path;

        constexpr qint64 kMB = 1 << 20;
        const auto grow = [](const QString &path, qint64 bytes) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            if (!f.open(QIODevice::Append))
                return false;
            const QByteArray chunk(int(kMB / 2), '\x5a');
            for (qint64 written = 0; written < bytes; written += chunk.size())
                if (f.write(chunk) != chunk.size())
                    return false;
            return true;
        };
        ZKLocalRecordFileInfosMng index;
        TestChannel gate(QStringLiteral("Gate"), 12, 345, 0);
        TestChannel yard(QStringLiteral("Yard"), 13, 346, 1);
        // The rule runs on a clock of its own, so the hour the test runs at changes nothing.
        QDateTime clock(QDate(2026, 3, 14), QTime(12, 0));
        const QDate today = clock.date();
        // A recording of `mb` saved `daysAgo` days ago; closed unless told otherwise.
        const auto record = [&](const TestChannel &ch, const QString &root, int daysAgo, const QString &name, qint64 mb,
                                bool closed = true) {
            const QDateTime saved = clock.addDays(-daysAgo).addSecs(-4 * 3600);
            const QString path = root + saved.toString(QStringLiteral("yyyyMMdd/")) + name;
            if (!grow(path, mb * kMB))
                return QString();
            ZKLocalRecordFileInfo *info = index.createFileInfo(ch.channel, path);
            info->SaveTime = saved;
            if (closed)
                index.finishFileInfo(ch.channel, 0, 0);
            return path;
        };
        // 16.5 MB taken: 2993.5 MB free, 6.5 MB short.
        QVERIFY(grow(first + QStringLiteral("/filler.bin"), 11 * kMB / 2));
        const QString r1 = record(gate, savePath, 3, QStringLiteral("r1.rf"), 2);
        const QString r1Picture = FileSearch::snapshotNameOfVideo(r1);
        QVERIFY(grow(r1Picture, kMB));
        const QString r2 = record(gate, savePath, 2, QStringLiteral("r2.rf"), 2);
        const QString r3 = record(gate, savePath, 1, QStringLiteral("r3.rf"), 2);
        const QString r4 = record(gate, savePath, 0, QStringLiteral("r4.rf"), 2);
        const QString r5 = record(gate, savePath, 0, QStringLiteral("r5.rf"), 2, false);
        const QString elsewhere = record(yard, other + QStringLiteral("/localRecordFile/"), 9, QStringLiteral("old.rf"), 1);
        for (const QString &path : {r1, r2, r3, r4, r5, elsewhere})
            QVERIFY(!path.isEmpty());
        QCOMPARE(ZKLocalDiskInfo::freeSpaceMB(first), std::optional<quint64>(2993));

        RecordNotices notices;
        ZKLocalRecordFileMng rule;
        rule.setSources(&index, model);
        rule.setClock([&clock] { return clock; });
        QSignalSpy switched(&rule, &ZKLocalRecordFileMng::switchLocalRecordFilepath);
        QSignalSpy full(&rule, &ZKLocalRecordFileMng::DirFullSignal);
        rule.checkDisk(false);
        for (const QString &path : {r1, r1Picture, r2, r3})
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        for (const QString &path : {r4, r5, elsewhere})
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        for (const QString &path : {r1, r2, r3})
            QVERIFY2(!QFileInfo::exists(QFileInfo(path).absolutePath()), qPrintable(path)); // emptied day folders
        QCOMPARE(index.count(), 3);
        QCOMPARE(ZKLocalDiskInfo::freeSpaceMB(first), std::optional<quint64>(3000));
        QCOMPARE(model->savePaths().at(0).flag, int(ZKTreeModel::SavePathUsable));
        QCOMPARE(model->currentSavePathIndex(), 0);
        QCOMPARE(switched.count(), 0);
        QCOMPARE(full.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(notices.toasts.size(), 1, kEventWaitMs);
        for (int daysAgo : {3, 2, 1})
            QVERIFY2(notices.toasts.first().contains(uiText(8474).arg(1).arg(today.addDays(-daysAgo).toString(Qt::ISODate),
                                                                                noticePath(savePath))),
                     qPrintable(notices.toasts.first()));
        // The System Log has a row of the pass per day: path, count, day.
        QStringList rows;
        for (int daysAgo : {3, 2, 1})
            rows << uiText(8474).arg(1).arg(today.addDays(-daysAgo).toString(Qt::ISODate), QDir::toNativeSeparators(savePath));
        QCOMPARE(notices.loopRows, rows);
        // Nothing changed: nothing more goes.
        for (int i = 0; i < 3; ++i)
            rule.checkDisk(false);
        QCOMPARE(index.count(), 3);

        // The file being written grows past the limit: nothing goes while the room of the last
        // pass may still show; then today's closed recording makes the room, and is told.
        QVERIFY(grow(r5, kMB));
        clock = clock.addSecs(ZKLocalRecordFileMng::kRoomWaitSecs - 1);
        rule.checkDisk(false);
        QVERIFY(QFileInfo::exists(r4));
        QCOMPARE(model->savePaths().at(0).flag, int(ZKTreeModel::SavePathUsable));
        clock = clock.addSecs(1);
        rule.checkDisk(false);
        QVERIFY(!QFileInfo::exists(r4));
        QVERIFY(QFileInfo::exists(r5));
        QCOMPARE(model->savePaths().at(0).flag, int(ZKTreeModel::SavePathUsable));
        QCOMPARE(full.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(notices.toasts.size(), 2, kEventWaitMs);
        QVERIFY2(notices.toasts.last().contains(uiText(8474).arg(1).arg(today.toString(Qt::ISODate), noticePath(savePath))),
                 qPrintable(notices.toasts.last()));

        // Nothing closed is left on it: the file being written is cut, as the engine does on
        // the rule's request, and makes the room at the next check (never the one that cut it),
        // without a stop.
        QVERIFY(grow(r5, 3 * kMB));
        clock = clock.addSecs(ZKLocalRecordFileMng::kRoomWaitSecs);
        QSignalSpy cut(&rule, &ZKLocalRecordFileMng::cutRecordFilesReq);
        const QMetaObject::Connection closing = connect(&rule, &ZKLocalRecordFileMng::cutRecordFilesReq, &rule,
                                                        [&index, &gate] { index.finishFileInfo(gate.channel, 0, 0); });
        rule.checkDisk(false);
        disconnect(closing);
        QCOMPARE(cut.count(), 1);
        QVERIFY(QFileInfo::exists(r5));
        QCOMPARE(full.count(), 0);
        QCOMPARE(model->savePaths().at(0).flag, int(ZKTreeModel::SavePathUsable));
        rule.checkDisk(false);
        QVERIFY(!QFileInfo::exists(r5));
        QCOMPARE(cut.count(), 1);
        QCOMPARE(full.count(), 0);
        QCOMPARE(model->savePaths().at(0).flag, int(ZKTreeModel::SavePathUsable));

        // Room taken by what the rule may not delete: recording stops once, and starts again
        // only once the path has room, not in turns.
        clock = clock.addSecs(ZKLocalRecordFileMng::kRoomWaitSecs);
        rule.checkDisk(false); // the room of the last pass showed
        QVERIFY(grow(first + QStringLiteral("/filler.bin"), 6 * kMB));
        rule.checkDisk(false);
        QCOMPARE(full.count(), 1);
        QCOMPARE(full.first().first().toBool(), false);
        for (int i = 0; i < 3; ++i)
            rule.checkDisk(true);
        QCOMPARE(full.count(), 1);
        QCOMPARE(cut.count(), 1);
        QVERIFY(QFileInfo::exists(elsewhere));
        QVERIFY(QFile::resize(first + QStringLiteral("/filler.bin"), 0));
        rule.checkDisk(true);
        QCOMPARE(full.count(), 2);
        QCOMPARE(full.last().first().toBool(), true);
        QVERIFY(QFileInfo::exists(elsewhere));
        QCOMPARE(model->currentSavePathIndex(), 0);
    }

    // Loop Recording on a real volume: the oldest recordings, open in a pane's player as Local
    // Playback opens them, are left and the next oldest go; one another program holds open is
    // deleted but its room does not come back, so it does not count; the deleting stops once the
    // volume has room, and never takes a file being written. With only the played recordings
    // left recording stops and the operator is told once; closing the player lets the room be
    // made and the notice go.
    void loopRecordingLeavesWhatLocalPlaybackHolds()
    {
        if (::geteuid() != 0)
            QSKIP("mounting test volumes needs root; the scripted disk-rule tests cover the rule");
        QString why;
        const QString volume = mountVolume(QStringLiteral("held"), 3010, &why);
        if (volume.isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs test volume here: ") + why));
        RecordTestDatabase db;
        QVERIFY(db.create());
        LoopRecordingScene scene;
        ZKTreeModel::setVolumeSource([volume] { return QList<Platform::DiskVolume>{volumeAt(volume)}; });
        ZKTreeModel *model = ZKTreeModel::getInstance();
        QCOMPARE(model->savePaths().size(), 1);
        const QString savePath = model->savePaths().at(0).path;
        QMap<QString, QString> standing;
        int told = 0;
        setStandingNoticeHandlers(
            [&standing, &told](const QString &key, const QString &text) {
                standing.insert(key, text);
                ++told;
            },
            [&standing](const QString &key) { standing.remove(key); });
        const auto unhook = qScopeGuard([] { setStandingNoticeHandlers({}, {}); });

        constexpr qint64 kMB = 1 << 20;
        ZKLocalRecordFileInfosMng index;
        TestChannel gate(QStringLiteral("Gate"), 12, 345, 0);
        TestChannel yard(QStringLiteral("Yard"), 13, 346, 1);
        const QDateTime now = QDateTime::currentDateTime();
        // Entered oldest first; `frames` makes a recording the player opens, else `mb` of bytes.
        const auto record = [&](const TestChannel &ch, int daysAgo, const QString &name, int frames, qint64 mb, bool closed) {
            const QDateTime saved = now.addDays(-daysAgo);
            const QString path = savePath + saved.toString(QStringLiteral("yyyyMMdd/")) + name;
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (frames > 0) {
                std::string error;
                auto writer = orvadex::play::createRecordWriter(path.toStdString(), orvadex::play::RecordKind::ByName, &error);
                if (!writer)
                    return QString();
                for (const orvadex::media::Frame &frame : recordstream::makeFrames(frames))
                    if (!writer->write(frame))
                        return QString();
                if (!writer->close())
                    return QString();
            } else {
                QFile f(path);
                if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(int(mb * kMB), '\x5a')) != mb * kMB)
                    return QString();
            }
            ZKLocalRecordFileInfo *info = index.createFileInfo(ch.channel, path);
            info->SaveTime = saved;
            if (closed)
                index.finishFileInfo(ch.channel, 0, 0);
            return path;
        };
        const QString played1 = record(gate, 3, QStringLiteral("played1.rf"), 2 * recordstream::kGop, 0, true);
        const QString played2 = record(yard, 3, QStringLiteral("played2.rf"), 2 * recordstream::kGop, 0, true);
        const QString elsewhere = record(gate, 2, QStringLiteral("elsewhere.rf"), 0, 1, true);
        const QString free4 = record(yard, 2, QStringLiteral("free4.rf"), 0, 1, true);
        const QString free5 = record(gate, 1, QStringLiteral("free5.rf"), 0, 1, true);
        const QString free6 = record(yard, 1, QStringLiteral("free6.rf"), 0, 1, true);
        const QString gateWriting = record(gate, 0, QStringLiteral("gate.rf"), 0, 1, false);
        const QString yardWriting = record(yard, 0, QStringLiteral("yard.rf"), 0, 1, false);
        for (const QString &path : {played1, played2, elsewhere, free4, free5, free6, gateWriting, yardWriting})
            QVERIFY(!path.isEmpty());

        // A pane plays the two oldest, as Local Playback opens a channel's files of a day.
        QWidget surface;
        const QByteArray first = QFile::encodeName(played1), second = QFile::encodeName(played2);
        const char *files[] = {first.constData(), second.constData()};
        FilePlayRequest request;
        request.files = files;
        request.fileCount = 2;
        PlayWindow window;
        window.widget = &surface;
        QZKFactory *player = QZKAdapterOpenPlayFileListEx(0, &window, &request);
        QVERIFY(player);
        auto closePlayer = qScopeGuard([&player] {
            if (player)
                QZKAdapterClosePlayFile(player);
            player = nullptr;
        });
        // Another program holds one more open.
        const QString sleeper = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        if (sleeper.isEmpty())
            QSKIP("no sleep program to hold a file open");
        QProcess other;
        other.setStandardInputFile(elsewhere);
        other.start(sleeper, {QStringLiteral("600")});
        QVERIFY(other.waitForStarted(kEventWaitMs));
        const auto endOther = qScopeGuard([&other] {
            other.kill();
            other.waitForFinished(kEventWaitMs);
        });

        // Short by one and a half megabytes.
        const QString filler = volume + QStringLiteral("/filler.bin");
        const auto shortBy = [&](qint64 bytes) {
            const std::optional<Platform::DiskSpace> space = ZKLocalDiskInfo::diskSpace(savePath);
            if (!space)
                return false;
            QFile f(filler);
            const qint64 target = f.size() + qint64(space->freeBytes) - ((qint64(ZKLocalRecordFileMng::kUsableMB) << 20) - bytes);
            if (!f.open(QIODevice::ReadWrite) || target < 0)
                return false;
            // Written, not only sized: a sparse file takes no room.
            if (target > f.size()) {
                f.seek(f.size());
                const QByteArray chunk(int(target - f.size()), '\x5a');
                return f.write(chunk) == chunk.size();
            }
            return f.resize(target);
        };
        QVERIFY(shortBy(3 * kMB / 2));
        ZKLocalRecordFileMng rule;
        rule.setSources(&index, model);
        QDateTime clock = now.addSecs(2 * ZKLocalRecordFileMng::kMinKeepSecs);
        rule.setClock([&clock] { return clock; });
        const auto roomShown = [&] { clock = clock.addSecs(ZKLocalRecordFileMng::kRoomWaitSecs); };
        QSignalSpy full(&rule, &ZKLocalRecordFileMng::DirFullSignal);
        QSignalSpy cut(&rule, &ZKLocalRecordFileMng::cutRecordFilesReq);
        rule.checkDisk(false);
        // No more than the lack, oldest first, passing over what Local Playback and the other
        // program hold: deleted, those would keep their room until closed.
        for (const QString &path : {played1, played2, elsewhere, free6, gateWriting, yardWriting})
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        for (const QString &path : {free4, free5})
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        QCOMPARE(model->savePaths().at(0).flag, int(ZKTreeModel::SavePathUsable));
        // Nothing more goes while the room may still show, nor once it did, and recording goes on.
        for (int i = 0; i < 3; ++i)
            rule.checkDisk(false);
        roomShown();
        rule.checkDisk(false);
        QVERIFY(QFileInfo::exists(free6));
        QCOMPARE(model->savePaths().at(0).flag, int(ZKTreeModel::SavePathUsable));
        QCOMPARE(full.count(), 0);
        QCOMPARE(cut.count(), 0);

        // Short by more than all that may go, held or not: nothing goes, recording stops, and the
        // operator hears once what takes the room.
        roomShown();
        QVERIFY(shortBy(64 * kMB));
        rule.checkDisk(false);
        for (const QString &path : {played1, played2, elsewhere, free6, gateWriting, yardWriting})
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QCOMPARE(cut.count(), 0);
        QCOMPARE(full.count(), 1);
        QCOMPARE(full.last().first().toBool(), false);
        QCOMPARE(rule.loopStateOf(savePath), int(ZKLocalRecordFileMng::LoopTooSmall));
        QTRY_COMPARE_WITH_TIMEOUT(standing.size(), 1, kEventWaitMs);
        QVERIFY2(standing.first().startsWith(uiText(ZKLocalRecordFileMng::kTextTooSmall).section(QLatin1Char('%'), 0, 0)
                                             + QDir::toNativeSeparators(savePath)),
                 qPrintable(standing.first()));
        for (int i = 0; i < 3; ++i)
            rule.checkDisk(true);
        QCoreApplication::processEvents();
        QCOMPARE(told, 1);
    }

    // A save path on a real btrfs volume, in a subvolume of its own, while a channel writes. With
    // a read-only snapshot of it (as a desktop's snapshot tool takes every hour) the recordings
    // share their extents with it: nothing is deleted, Loop Recording stops there at once and
    // says so, across a restart too; deleting the snapshot lets it delete again. Without the
    // snapshot no more than the lack goes, and the writing does not pass for room not given back.
    void loopRecordingOnBtrfsLosesNoMoreThanTheLack_data()
    {
        QTest::addColumn<bool>("snapshot");
        QTest::newRow("with a read-only snapshot") << true;
        QTest::newRow("without") << false;
    }
    void loopRecordingOnBtrfsLosesNoMoreThanTheLack()
    {
        QFETCH(bool, snapshot);
        if (::geteuid() != 0)
            QSKIP("attaching a loop device needs root; the scripted disk-rule tests cover the rule");
        const QString btrfs = QStandardPaths::findExecutable(QStringLiteral("btrfs"));
        if (btrfs.isEmpty())
            QSKIP("btrfs-progs is not installed");
        const QString root = m_dir.filePath(QStringLiteral("btrfs-%1").arg(snapshot));
        QVERIFY(QDir().mkpath(root));
        LoopDisk disk(m_dir.filePath(QStringLiteral("btrfs-%1.img").arg(snapshot)), root, 3800, "btrfs");
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a btrfs test volume here: ") + disk.error()));
        const auto run = [&btrfs](const QStringList &args) {
            QProcess p;
            p.start(btrfs, args);
            return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        };
        // The save path is a subvolume, as the first start proposes it on the volume.
        QVERIFY(run({QStringLiteral("subvolume"), QStringLiteral("create"), root + QStringLiteral("/localRecordFile")}));
        RecordTestDatabase db;
        QVERIFY(db.create());
        LoopRecordingScene scene;
        ZKTreeModel::setVolumeSource([root] { return QList<Platform::DiskVolume>{volumeAt(root)}; });
        ZKTreeModel *model = ZKTreeModel::getInstance();
        QCOMPARE(model->savePaths().size(), 1);
        const QString savePath = model->savePaths().at(0).path;

        constexpr qint64 kMB = 1 << 20;
        constexpr qint64 kFileMB = 8;
        ZKLocalRecordFileInfosMng index;
        TestChannel gate(QStringLiteral("Gate"), 12, 345, 0);
        QDateTime clock(QDate(2026, 3, 14), QTime(12, 0));
        QStringList files;
        for (int i = 0; i < 12; ++i) {
            const QDateTime saved = clock.addDays(-12 + i);
            const QString path = savePath + saved.toString(QStringLiteral("yyyyMMdd/")) + QStringLiteral("r%1.rf").arg(i);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            for (int mb = 0; mb < kFileMB; ++mb)
                QCOMPARE(f.write(QByteArray(int(kMB), char('a' + i))), kMB);
            f.close();
            ZKLocalRecordFileInfo *info = index.createFileInfo(gate.channel, path);
            info->SaveTime = saved;
            index.finishFileInfo(gate.channel, 0, 0);
            files << path;
        }
        ::sync();
        if (snapshot)
            QVERIFY(run({QStringLiteral("subvolume"), QStringLiteral("snapshot"), QStringLiteral("-r"),
                         root + QStringLiteral("/localRecordFile"), root + QStringLiteral("/snapshot")}));
        // Filled to about 20 MB below the reserve, beside the save path.
        const std::optional<Platform::DiskSpace> empty = ZKLocalDiskInfo::diskSpace(savePath);
        QVERIFY(empty);
        const qint64 fill = qint64(empty->freeBytes) - ((qint64(ZKLocalRecordFileMng::kUsableMB) - 20) << 20);
        QVERIFY2(fill > 0, qPrintable(QString::number(empty->freeBytes)));
        {
            QFile filler(root + QStringLiteral("/filler.bin"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray chunk(int(kMB), 'f');
            for (qint64 written = 0; written < fill; written += chunk.size())
                QCOMPARE(filler.write(chunk.left(int(std::min<qint64>(chunk.size(), fill - written)))),
                         std::min<qint64>(chunk.size(), fill - written));
        }
        ::sync();
        const std::optional<Platform::DiskSpace> before = ZKLocalDiskInfo::diskSpace(savePath);
        QVERIFY(before && (before->freeBytes >> 20) < ZKLocalRecordFileMng::kUsableMB);
        const qint64 lack = (qint64(ZKLocalRecordFileMng::kUsableMB) << 20) - qint64(before->freeBytes);
        // At most what the lack asks by the files' sizes, and a file more for what the volume's
        // own figure moved by meanwhile.
        const int bound = int((lack + kFileMB * kMB - 1) / (kFileMB * kMB)) + 1;
        const auto left = [&files] {
            return int(std::count_if(files.cbegin(), files.cend(), [](const QString &f) { return QFileInfo::exists(f); }));
        };

        StandingNotices standingNotices;
        const QMap<QString, QString> &standing = standingNotices.standing;
        RecordNotices notices;
        auto rule = std::make_unique<ZKLocalRecordFileMng>();
        rule->setSources(&index, model);
        rule->setClock([&clock] { return clock; });
        // A channel records meanwhile, about 2 MB every ten seconds.
        const QString writing = savePath + clock.toString(QStringLiteral("yyyyMMdd/")) + QStringLiteral("writing.rf");
        QDir().mkpath(QFileInfo(writing).absolutePath());
        index.createFileInfo(gate.channel, writing)->SaveTime = clock;
        QFile(writing).open(QIODevice::WriteOnly);
        const auto write = [&writing] {
            QFile f(writing);
            QVERIFY(f.open(QIODevice::Append));
            QCOMPARE(f.write(QByteArray(int(2 * kMB), 'w')), 2 * kMB);
        };
        rule->checkDisk(false);
        const int afterPass = left();
        if (snapshot) {
            // The oldest share their extents with the snapshot: none goes, none newer either.
            QCOMPARE(afterPass, 12);
            QCOMPARE(rule->loopStateOf(savePath), int(ZKLocalRecordFileMng::LoopShared));
        } else {
            QVERIFY2(afterPass < 12 && 12 - afterPass <= bound,
                     qPrintable(QStringLiteral("%1 deleted, lack %2 bytes").arg(12 - afterPass).arg(lack)));
        }
        // However often it looks while the room may still show, and whatever is written meanwhile.
        qint64 written = 0;
        for (int i = 0; i < 5; ++i) {
            write();
            written += 2 * kMB;
            clock = clock.addSecs(10);
            rule->checkDisk(snapshot);
        }
        QCOMPARE(left(), afterPass);
        // What was written asks for room of its own, no more.
        const auto boundWith = [&](qint64 more) { return int((lack + more + kFileMB * kMB - 1) / (kFileMB * kMB)) + 1; };
        for (int i = 0; i < 3; ++i) {
            write();
            written += 2 * kMB;
            clock = clock.addSecs(ZKLocalRecordFileMng::kRoomReadingSecs);
            rule->checkDisk(snapshot);
        }
        QCoreApplication::processEvents();
        if (!snapshot) {
            QCOMPARE(rule->loopStateOf(savePath), int(ZKLocalRecordFileMng::LoopDeleting));
            QVERIFY(standing.isEmpty());
            QVERIFY2(12 - left() <= boundWith(written), qPrintable(QStringLiteral("%1 deleted").arg(12 - left())));
            return;
        }
        QCOMPARE(left(), 12);
        QCOMPARE(model->savePaths().at(0).flag, int(ZKTreeModel::SavePathFull));
        const QString told = uiText(ZKLocalRecordFileMng::kTextShared).arg(QDir::toNativeSeparators(savePath));
        QTRY_COMPARE_WITH_TIMEOUT(standing.values(), QStringList{told}, kEventWaitMs);
        // Told the System Log once.
        QCOMPARE(notices.loopRows, QStringList{told});

        // A restart: the next start neither deletes nor records there, and tells it again.
        rule.reset();
        delete ZKTreeModel::instance();
        model = ZKTreeModel::getInstance();
        model->setSavePathFlag(0, ZKTreeModel::SavePathUsable);
        rule = std::make_unique<ZKLocalRecordFileMng>();
        rule->setSources(&index, model);
        rule->setClock([&clock] { return clock; });
        rule->checkDisk(false);
        QCOMPARE(left(), 12);
        QCOMPARE(rule->loopStateOf(savePath), int(ZKLocalRecordFileMng::LoopShared));
        QCOMPARE(model->savePaths().at(0).flag, int(ZKTreeModel::SavePathFull));
        QTRY_COMPARE_WITH_TIMEOUT(standing.values(), QStringList{told}, kEventWaitMs);

        // The snapshot goes: within a few readings of its cause, Loop Recording deletes there
        // again, no more than the lack.
        QVERIFY(run({QStringLiteral("subvolume"), QStringLiteral("delete"), root + QStringLiteral("/snapshot")}));
        QVERIFY(run({QStringLiteral("subvolume"), QStringLiteral("sync"), root}));
        for (int i = 0; i < 3 && rule->loopStateOf(savePath) != int(ZKLocalRecordFileMng::LoopDeleting); ++i) {
            clock = clock.addSecs(ZKLocalRecordFileMng::kCauseReadingSecs);
            rule->checkDisk(true);
        }
        QCOMPARE(rule->loopStateOf(savePath), int(ZKLocalRecordFileMng::LoopDeleting));
        QTRY_VERIFY_WITH_TIMEOUT(standing.isEmpty(), kEventWaitMs);
        QVERIFY2(12 - left() <= boundWith(written), qPrintable(QStringLiteral("%1 deleted").arg(12 - left())));
        QVERIFY(notices.loopRows.contains(uiText(ZKLocalRecordFileMng::kTextDeletesAgain).arg(QDir::toNativeSeparators(savePath))));
    }

    // A 20 MB volume mounted over the save-path folder before the first start proposes it: no
    // path has room. Every started row inside its schedule says so, one message and one alarm-log
    // entry say why, the save path's figures are the folder's own, and once the volume has room
    // (grown) the path is measured again and recording resumes by itself, under either rule.
    void aSavePathWithoutRoomStopsSaysWhyAndResumes_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("overwrite") << true;
        QTest::newRow("stop") << false;
    }

    void aSavePathWithoutRoomStopsSaysWhyAndResumes()
    {
        QFETCH(bool, overwrite);
        if (::geteuid() != 0)
            QSKIP("mounting test volumes needs root; the engine tests cover the rule on scripted figures");
        const QString disk = m_dir.filePath(QStringLiteral("disk-%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(disk));
        RecordTestDatabase db;
        QVERIFY(db.create());
        AppConfig *config = AppConfig::instance();
        AppConfig::settings()->remove(QStringLiteral("LocalRecordSaveMng"));
        config->localRecordSaveIsCover.setValue(overwrite);
        config->localRecordAutoCover.setValue(true);
        ZKTreeModel::setVolumeSource([disk] { return QList<Platform::DiskVolume>{volumeAt(disk)}; });
        const QString folder = disk + QStringLiteral("/localRecordFile/");
        QVERIFY(QDir().mkpath(folder));
        const QByteArray mountPoint = QFile::encodeName(QDir::cleanPath(folder));
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=20m") != 0)
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs test volume here: ") + QString::fromLocal8Bit(std::strerror(errno))));
        const auto unmount = qScopeGuard([mountPoint] { ::umount2(mountPoint.constData(), MNT_DETACH); });
        delete ZKTreeModel::instance();
        ZKTreeModel *model = ZKTreeModel::getInstance();
        QCOMPARE(model->savePaths().size(), 1);
        QCOMPARE(model->savePaths().first().path, folder);
        QCOMPARE(model->savePaths().first().totalMB, quint64(20)); // the folder's volume, not its parent's

        RecordNotices notices;
        QStringList &toasts = notices.toasts;
        QList<int> &alarms = notices.alarms;

        FakeRecordDevice device;
        device.played = FileSearch::dateTimeToMicroseconds(QDateTime::currentDateTime());
        ZKLocalRecordFileInfosMng index;
        ZKRecordScheModelManager registry;
        // The engine loads the registry: the strategy comes after it.
        ZKLocalRecordOperator engine(&registry, &device, &index);
        ZKLocalRecordStrategy *strategy = nullptr;
        std::vector<std::unique_ptr<TestChannel>> channels;
        QVERIFY(addAllDayChannels(registry, &strategy, channels));
        ReportLog log;
        log.attach(&engine);
        // The timer runs on this thread while the waits below turn the event loop.
        engine.doWork();
        const auto stop = qScopeGuard([&] {
            engine.quitWork();
            engine.stopAllRecords();
            for (const auto &ch : channels)
                strategy->removeChannel(ch->channel);
        });
        const auto lastState = [&log](ZKGroupChannel *c) {
            for (qsizetype i = log.entries.size() - 1; i >= 0; --i)
                if (log.entries.at(i).channel == c)
                    return log.entries.at(i).state;
            return -100;
        };
        for (const auto &ch : channels) {
            QTRY_COMPARE_WITH_TIMEOUT(log.last(ch->channel), int(ZKLocalRecordOperator::StatusNoSavePath), kEventWaitMs);
            QCOMPARE(lastState(ch->channel), 0); // inside its schedule: only the room is missing
        }
        QCOMPARE(device.filesStarted.load(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(toasts.size(), 1, kEventWaitMs);
        QVERIFY2(toasts.first().startsWith(uiText(ZKLocalRecordOperator::kTextNoRoom).section(QStringLiteral("%1"), 0, 0)),
                 qPrintable(toasts.first()));
        QCOMPARE(alarms, QList<int>{2}); // HDD Full

        // Memory is taken only for what is written.
        QCOMPARE(::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_REMOUNT, "size=3200m"), 0);
        for (const auto &ch : channels)
            QTRY_COMPARE_WITH_TIMEOUT(log.last(ch->channel), int(ZKLocalRecordOperator::StatusRecording), kEventWaitMs);
        for (const QString &path : device.paths())
            QVERIFY2(QDir::fromNativeSeparators(path).startsWith(folder), qPrintable(path));
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(alarms.size(), 1);
    }


    // The operator adds the mount point of a disk of its own as the save path and unchecks the
    // data folder. The disk unmounted while recording (lazily with the files open, or at once
    // between files) leaves an empty folder: the path is missing all the same, told once and
    // only that; nothing is recorded or made there, not at the next file switch nor by a Save
    // with nothing changed; the recordings keep their rows, also through the start-up repair
    // with a day folder beneath; mounted back, recording goes on there by itself.
    void aSavePathThatIsAMountPointKnowsItsDisk_data()
    {
        QTest::addColumn<bool>("lazy");
        QTest::newRow("umount -l with the files open") << true;
        QTest::newRow("umount between files") << false;
    }

    void aSavePathThatIsAMountPointKnowsItsDisk()
    {
        QFETCH(bool, lazy);
        const QString tag = lazy ? QStringLiteral("lazy") : QStringLiteral("plain");
        const QString mountPoint = m_dir.filePath(QStringLiteral("recdisk-") + tag);
        QVERIFY(QDir().mkpath(mountPoint));
        // Sparse: above the 3000 MB reserve, yet it takes a few MB of the test folder's disk.
        LoopDisk disk(m_dir.filePath(QStringLiteral("recdisk-%1.img").arg(tag)), mountPoint, 3200);
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount an ext4 test volume here: ") + disk.error()));
        const auto everything = [&mountPoint] {
            return QDir(mountPoint).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        };

        RecordTestDatabase db;
        QVERIFY(db.create());
        const LoopRecordingScene scene;
        ZKTreeModel *model = ZKTreeModel::getInstance(); // the data folder proposed
        const int added = model->addSavePath(mountPoint, nullptr, nullptr);
        QCOMPARE(added, 1);
        model->setSavePathChecked(0, Qt::Unchecked);
        model->saveSavePaths();
        const QString savePath = model->savePaths().at(added).path;

        RecordNotices notices;
        WritingRecordDevice device(lazy);
        device.played = FileSearch::dateTimeToMicroseconds(QDateTime::currentDateTime());
        ZKLocalRecordFileInfosMng index;
        ZKRecordScheModelManager registry;
        ZKLocalRecordOperator engine(&registry, &device, &index);
        ZKLocalRecordFileMng::getInstance()->setSources(&index, model);
        ZKLocalRecordStrategy *strategy = nullptr;
        std::vector<std::unique_ptr<TestChannel>> channels;
        QVERIFY(addAllDayChannels(registry, &strategy, channels));
        ReportLog log;
        log.attach(&engine);
        engine.doWork();
        const auto stop = qScopeGuard([&] {
            engine.quitWork();
            engine.stopAllRecords();
            for (const auto &ch : channels)
                strategy->removeChannel(ch->channel);
            ZKLocalRecordFileMng::getInstance()->setSources(nullptr, nullptr);
        });
        const auto recordingBelow = [&device](const QString &root, qsizetype from) {
            const QStringList paths = device.paths();
            int n = 0;
            for (qsizetype i = from; i < paths.size(); ++i)
                n += QDir::fromNativeSeparators(paths.at(i)).startsWith(root) ? 1 : 0;
            return n;
        };
        for (const auto &ch : channels)
            QTRY_COMPARE_WITH_TIMEOUT(log.last(ch->channel), int(ZKLocalRecordOperator::StatusRecording), kEventWaitMs);
        QCOMPARE(recordingBelow(savePath, 0), 2);
        const QStringList recorded = device.paths();
        const int rows = index.count();
        QCOMPARE(rows, 2);

        QVERIFY2(disk.unmount(lazy), std::strerror(errno));
        QVERIFY(QFileInfo(mountPoint).isDir()); // the empty mount point
        const qsizetype started = device.paths().size();
        const auto missingToasts = [&notices, savePath] {
            int n = 0;
            for (const QString &t : std::as_const(notices.toasts))
                n += t.contains(uiText(ZKTreeModel::kTextFolderMissing).arg(QDir::toNativeSeparators(savePath))) ? 1 : 0;
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(missingToasts(), 1, kEventWaitMs);
        for (const auto &ch : channels)
            QTRY_COMPARE_WITH_TIMEOUT(log.last(ch->channel), int(ZKLocalRecordOperator::StatusNoSavePath), kEventWaitMs);
        QCOMPARE(model->savePaths().at(added).flag, int(ZKTreeModel::SavePathMissing));
        // As at the next file switch, and a Save with nothing changed on the settings page.
        engine.cutRunningFiles();
        model->setSavePathChecked(added, Qt::Checked);
        model->changeSavePath(added, QDir::toNativeSeparators(savePath), nullptr, nullptr, true);
        model->saveSavePaths();
        for (int i = 0; i < 3; ++i)
            engine.tick();
        QCoreApplication::processEvents();
        QCOMPARE(recordingBelow(savePath, started), 0);
        QVERIFY2(everything().isEmpty(), qPrintable(everything().join(QLatin1Char(' '))));
        QCOMPARE(index.count(), rows);
        // One cause, one notice: not also "no save path has room".
        QCOMPARE(notices.toasts.size(), 1);

        // A start with the disk away, a day folder beneath it as an older version left one: the
        // repair drops no row of the recordings on the disk.
        const QString dayBeneath = QFileInfo(recorded.first()).absoluteDir().dirName();
        QVERIFY(QDir(mountPoint).mkdir(dayBeneath));
        ZKRecordFileRepair::removeGoneFiles();
        QCOMPARE(ZKLocalRecordFileInfoTable().selectPaths().size(), qsizetype(rows));
        QVERIFY(QDir(mountPoint).rmdir(dayBeneath));

        QVERIFY2(disk.mountAgain(), std::strerror(errno));
        QTRY_COMPARE_WITH_TIMEOUT(recordingBelow(savePath, started), 2, kEventWaitMs);
        for (const auto &ch : channels)
            QTRY_COMPARE_WITH_TIMEOUT(log.last(ch->channel), int(ZKLocalRecordOperator::StatusRecording), kEventWaitMs);
        for (const QString &path : recorded)
            QVERIFY2(QFileInfo(QDir::fromNativeSeparators(path)).isFile(), qPrintable(path));
        QCOMPARE(missingToasts(), 1);
    }

    // A save path stored by an older version has no identity yet. The folder found with its
    // recordings is taken and given one (stored at once). Without evidence that it is that disk
    // it is missing, is not marked, gets nothing written, and the start-up repair keeps the rows
    // of its recordings: an empty folder, or one holding only a day folder (an older version made
    // them beneath the mount point of a disk that was away), whether the index names recordings
    // below it or not.
    void aStoredPathIsTakenOnlyWithItsRecordings_data()
    {
        QTest::addColumn<bool>("indexed");
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<bool>("dayThere");
        QTest::addColumn<bool>("present");
        QTest::newRow("found with its recordings") << true << true << true << true;
        QTest::newRow("empty, nothing indexed below it") << false << false << false << false;
        QTest::newRow("empty, its recordings away") << true << false << false << false;
        QTest::newRow("a day folder left beneath, its recordings away") << true << false << true << false;
        QTest::newRow("a day folder, nothing indexed below it") << false << false << true << false;
    }

    void aStoredPathIsTakenOnlyWithItsRecordings()
    {
        QFETCH(bool, indexed);
        QFETCH(bool, fileThere);
        QFETCH(bool, dayThere);
        QFETCH(bool, present);
        QTemporaryDir dir;
        const QString savePath = dir.filePath(QStringLiteral("mnt/")), other = dir.filePath(QStringLiteral("other/"));
        QVERIFY(QDir().mkpath(savePath));
        QVERIFY(QDir().mkpath(other));
        RecordTestDatabase db;
        QVERIFY(db.create());
        const QString recording = savePath + QStringLiteral("20260101/CH1-0_1_2_20260101120000.rf");
        if (indexed) {
            ZKLocalRecordFileInfo info;
            info.ChannelId = 2;
            info.GroupDevId = 1;
            info.filePath = recording;
            info.SaveTime = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
            QVERIFY(ZKLocalRecordFileInfoTable().insert(&info));
        }
        if (dayThere)
            QVERIFY(QDir().mkpath(QFileInfo(recording).absolutePath()));
        if (fileThere) {
            QFile f(recording);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("recording");
        }
        storeSavePaths({{savePath, 1}, {other, 1}}, 0, false);
        // The other path was stored by this version.
        settings()->setValue(QStringLiteral("LocalRecordSaveMng/2/Identity"), SavePathIdentity::mark(other));
        ZKTreeModel::setVolumeSource([] { return QList<Platform::DiskVolume>{}; });
        RecordNotices notices;
        const SavePathsPutBack reset;
        const QStringList before = QDir(savePath).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The start-up repair runs before the model exists.
        ZKRecordFileRepair::removeGoneFiles();
        QCOMPARE(ZKLocalRecordFileInfoTable().selectPaths().size(), qsizetype(indexed ? 1 : 0));
        delete ZKTreeModel::instance();
        ZKTreeModel *model = ZKTreeModel::getInstance();
        QCOMPARE(model->savePaths().at(0).flag, int(present ? ZKTreeModel::SavePathUsable : ZKTreeModel::SavePathMissing));
        QCOMPARE(model->currentSavePathIndex(), present ? 0 : 1);
        const QString identity = settings()->value(QStringLiteral("LocalRecordSaveMng/1/Identity")).toString();
        QCOMPARE(identity.isEmpty(), !present);
        if (!present) {
            QCOMPARE(QDir(savePath).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
            QTRY_COMPARE_WITH_TIMEOUT(notices.toasts.size(), 1, kEventWaitMs);
            // The operator hears why a folder that is there is not used.
            QCOMPARE(notices.toasts.first(), uiText(ZKTreeModel::kTextFolderUnproven).arg(QDir::toNativeSeparators(savePath)));
            return;
        }
        // Taken once, it is that folder from now on: emptied and made again, it is not.
        QVERIFY(QDir(savePath).removeRecursively());
        QVERIFY(QDir().mkpath(savePath));
        model->checkSavePathFolders();
        QCOMPARE(model->savePaths().at(0).flag, int(ZKTreeModel::SavePathMissing));
    }

    // Another folder carrying the save path's identity is taken where the path's disk was (a
    // clone the file system cannot tell apart): the recordings entered before it was taken whose
    // files it does not hold keep their rows through the disk rule, as they may be on the disk
    // that was there; a recording written onto it since and gone loses its row.
    void aDiskTakenInThisRunDropsNoRowOfEarlierRecordings()
    {
        QTemporaryDir dir;
        const QString savePath = dir.filePath(QStringLiteral("mnt/localRecordFile/"));
        const QString away = dir.filePath(QStringLiteral("away"));
        QVERIFY(QDir().mkpath(savePath));
        RecordTestDatabase db;
        QVERIFY(db.create());
        const LoopRecordingScene scene;
        ZKTreeModel *model = ZKTreeModel::getInstance();
        const int added = model->addSavePath(savePath, nullptr, nullptr);
        QVERIFY(added >= 0);
        const QString identity = model->savePaths().at(added).identity;
        ZKLocalRecordFileInfosMng index;
        ZKLocalRecordFileMng *rule = ZKLocalRecordFileMng::getInstance();
        rule->setSources(&index, model);
        RecordNotices notices;

        TestChannel channel(QStringLiteral("Dev"), 40, 400, 0);
        const auto enter = [&](const QString &name, const QDateTime &saved) {
            const QString file = savePath + saved.toString(QStringLiteral("yyyyMMdd/")) + name;
            QDir().mkpath(QFileInfo(file).absolutePath());
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write("recording");
            f.close();
            ZKLocalRecordFileInfo *info = index.createFileInfo(channel.channel, file);
            info->SaveTime = saved;
            index.finishFileInfo(channel.channel, 0, 0);
            return info->ID;
        };
        const qint64 before = enter(QStringLiteral("before.rf"), QDateTime::currentDateTime().addDays(-2));

        // The disk goes; another carrying a copy of its identity (none of its files) is mounted.
        QVERIFY(QDir().rename(dir.filePath(QStringLiteral("mnt")), away));
        model->checkSavePathFolders();
        QCOMPARE(model->savePaths().at(added).flag, int(ZKTreeModel::SavePathMissing));
        QVERIFY(QDir().mkpath(savePath));
        {
            QFile mark(savePath + QString::fromLatin1(SavePathIdentity::kFileName));
            QVERIFY(mark.open(QIODevice::WriteOnly));
            mark.write(identity.toLatin1() + '\n');
        }
        model->checkSavePathFolders();
        QCOMPARE(model->savePaths().at(added).flag, int(ZKTreeModel::SavePathUsable));
        const qint64 since = enter(QStringLiteral("since.rf"), QDateTime::currentDateTime().addSecs(1));
        for (const ZKLocalRecordFileEntry &e : index.entries())
            if (e.ID == since)
                QVERIFY(QFile::remove(QDir::fromNativeSeparators(e.filePath)));
        const auto indexed = [&index](qint64 id) {
            const QList<ZKLocalRecordFileEntry> entries = index.entries();
            return std::any_of(entries.cbegin(), entries.cend(), [id](const ZKLocalRecordFileEntry &e) { return e.ID == id; });
        };
        for (const ZKLocalRecordFileEntry &e : index.entries())
            rule->deleteRecording(e);
        QVERIFY(indexed(before));
        QVERIFY(!indexed(since));
        // The first disk back: its recording is there, indexed still.
        QVERIFY(QDir(dir.filePath(QStringLiteral("mnt"))).removeRecursively());
        QVERIFY(QDir().rename(away, dir.filePath(QStringLiteral("mnt"))));
        model->checkSavePathFolders();
        QCOMPARE(model->savePaths().at(added).flag, int(ZKTreeModel::SavePathUsable));
        for (const ZKLocalRecordFileEntry &e : index.entries())
            if (e.ID == before)
                QVERIFY(QFileInfo(QDir::fromNativeSeparators(e.filePath)).isFile());
    }

    // A second disk carrying a copy of the identity file (a copied disk) is mounted at the save
    // path while the first is away: its own file system tells it apart. The path stays missing,
    // the operator is told it is a copy, the rows of the first disk's recordings stay through the
    // disk rule and the start-up repair; added by the operator, the copy becomes a disk of its
    // own with a new identity, and the first disk is not taken for it.
    void aCopiedDiskIsNotTakenForTheFirst()
    {
        const QString mountPoint = m_dir.filePath(QStringLiteral("copy-mount"));
        const QString copyFolder = m_dir.filePath(QStringLiteral("copy-disk"));
        QVERIFY(QDir().mkpath(mountPoint));
        QVERIFY(QDir().mkpath(copyFolder));
        auto first = std::make_unique<LoopDisk>(m_dir.filePath(QStringLiteral("copy-first.img")), mountPoint, 3200);
        if (!first->mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount an ext4 test volume here: ") + first->error()));
        LoopDisk second(m_dir.filePath(QStringLiteral("copy-second.img")), copyFolder, 3200);
        QVERIFY2(second.mounted(), qPrintable(second.error()));
        const QString firstVolume = Platform::volumeIdentity(mountPoint);
        const QString secondVolume = Platform::volumeIdentity(copyFolder);
        if (firstVolume.isEmpty() || secondVolume.isEmpty())
            QSKIP("the file system identity of a loop-mounted volume cannot be read here");
        QVERIFY(firstVolume != secondVolume);

        RecordTestDatabase db;
        QVERIFY(db.create());
        QByteArray bound;
        const auto unbind = qScopeGuard([&bound] {
            if (!bound.isEmpty())
                ::umount2(bound.constData(), MNT_DETACH);
        });
        const LoopRecordingScene scene; // gone before the bind mount
        ZKTreeModel *model = ZKTreeModel::getInstance();
        const int added = model->addSavePath(mountPoint, nullptr, nullptr);
        QVERIFY(added >= 0);
        QCOMPARE(model->savePaths().at(added).volume, firstVolume);
        model->saveSavePaths();
        const QString savePath = model->savePaths().at(added).path;
        const QString identity = model->savePaths().at(added).identity;

        ZKLocalRecordFileInfosMng index;
        ZKLocalRecordFileMng *rule = ZKLocalRecordFileMng::getInstance();
        rule->setSources(&index, model);
        TestChannel channel(QStringLiteral("Dev"), 41, 410, 0);
        const QDateTime saved = QDateTime::currentDateTime().addDays(-1);
        const QString file = savePath + saved.toString(QStringLiteral("yyyyMMdd/")) + QStringLiteral("CH1-131073_41_410_")
                             + saved.toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".rf");
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("recording");
        }
        ZKLocalRecordFileInfo *info = index.createFileInfo(channel.channel, file);
        info->SaveTime = saved;
        index.finishFileInfo(channel.channel, 0, 0);
        const qint64 id = info->ID;

        // The copy: the first disk's identity file on the second disk, its day folder empty.
        QVERIFY(QFile::copy(savePath + QString::fromLatin1(SavePathIdentity::kFileName),
                            copyFolder + QLatin1Char('/') + QString::fromLatin1(SavePathIdentity::kFileName)));
        QVERIFY(QDir().mkpath(copyFolder + QLatin1Char('/') + saved.toString(QStringLiteral("yyyyMMdd"))));
        RecordNotices notices;
        QMap<QString, QString> standing;
        setStandingNoticeHandlers(
            [&](const QString &key, const QString &text) {
                standing.insert(key, text);
                notices.toasts << text;
            },
            [&standing](const QString &key) { standing.remove(key); });
        const auto unhook = qScopeGuard([] { setStandingNoticeHandlers({}, {}); });
        QVERIFY(first->unmount(false));
        bound = QFile::encodeName(mountPoint);
        QVERIFY2(::mount(QFile::encodeName(copyFolder).constData(), bound.constData(), nullptr, MS_BIND, nullptr) == 0,
                 std::strerror(errno));
        QVERIFY(SavePathIdentity::carries(savePath, identity));
        model->checkSavePathFolders();
        QCOMPARE(model->savePaths().at(added).flag, int(ZKTreeModel::SavePathMissing));
        // Its row shows it as the copy it is, not as a folder missing.
        QCOMPARE(model->savePaths().at(added).missingCause, int(ZKTreeModel::MissingCopy));
        QTRY_COMPARE_WITH_TIMEOUT(notices.toasts.size(), 1, kEventWaitMs);
        QCOMPARE(notices.toasts.first(), uiText(ZKTreeModel::kTextFolderCopy).arg(QDir::toNativeSeparators(savePath)));
        rule->deleteOldestDay();
        QCOMPARE(index.count(), 1);
        QVERIFY(ZKTreeModel::storedSavePathsAway().contains(savePath));
        ZKRecordFileRepair::removeGoneFiles();
        QCOMPARE(ZKLocalRecordFileInfoTable().selectPaths().size(), qsizetype(1));

        // Taken by the operator, the copy is a disk of its own: the notice that it is not recorded
        // to goes, and adding it again is refused as a save path already.
        QCOMPARE(standing.size(), 1);
        QCOMPARE(model->addSavePath(mountPoint, nullptr, nullptr), added);
        QTRY_VERIFY_WITH_TIMEOUT(standing.isEmpty(), kEventWaitMs);
        model->checkSavePathFolders();
        QCoreApplication::processEvents();
        QVERIFY(standing.isEmpty());
        ZKTreeModel::AddRefusal refusal = ZKTreeModel::AddAccepted;
        QCOMPARE(model->addSavePath(mountPoint, nullptr, nullptr, &refusal), -1);
        QCOMPARE(refusal, ZKTreeModel::AddListed);
        const QString copyIdentity = model->savePaths().at(added).identity;
        QVERIFY(copyIdentity != identity);
        QCOMPARE(model->savePaths().at(added).volume, secondVolume);
        QCOMPARE(::umount2(bound.constData(), MNT_DETACH), 0);
        bound.clear();
        QVERIFY(first->mountAgain());
        model->checkSavePathFolders();
        QCOMPARE(model->savePaths().at(added).flag, int(ZKTreeModel::SavePathMissing));
        QVERIFY(QFileInfo(file).isFile());
        const QList<ZKLocalRecordFileEntry> entries = index.entries();
        QVERIFY(std::any_of(entries.cbegin(), entries.cend(), [id](const ZKLocalRecordFileEntry &e) { return e.ID == id; }));
    }

    // The disk of a save path mounted at another place (an automounter leaving the old mount
    // point behind): the console finds it there by its identity and says where; the operator
    // takes the new place in one step, local playback open or not, and the index rows of its
    // recordings follow it, so they list and play from there; recording goes on there.
    void aDiskMountedAtAnotherPlaceIsFoundAndItsRecordingsFollowIt()
    {
        const QString oldPlace = m_dir.filePath(QStringLiteral("moved-old"));
        const QString newPlace = m_dir.filePath(QStringLiteral("moved-new"));
        QVERIFY(QDir().mkpath(oldPlace));
        QVERIFY(QDir().mkpath(newPlace));
        LoopDisk disk(m_dir.filePath(QStringLiteral("moved.img")), oldPlace, 3200);
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount an ext4 test volume here: ") + disk.error()));
        RecordTestDatabase db;
        QVERIFY(db.create());
        settings()->remove(QStringLiteral("LocalRecordSaveMng"));
        ZKTreeModel::setVolumeSource([] { return QList<Platform::DiskVolume>{}; });
        QByteArray bound;
        const auto reset = qScopeGuard([&bound] {
            delete ZKTreeModel::instance();
            ZKTreeModel::setVolumeSource({});
            settings()->remove(QStringLiteral("LocalRecordSaveMng"));
            if (!bound.isEmpty())
                ::umount2(bound.constData(), MNT_DETACH);
        });
        delete ZKTreeModel::instance();
        ZKTreeModel *model = ZKTreeModel::getInstance();
        const int added = model->addSavePath(oldPlace + QStringLiteral("/localRecordFile"), nullptr, nullptr);
        QVERIFY(added >= 0);
        model->saveSavePaths();
        const QString savePath = model->savePaths().at(added).path;
        const QString day = QDateTime::currentDateTime().addDays(-1).toString(QStringLiteral("yyyyMMdd"));
        const QString name = QStringLiteral("CH1-131073_7_70_") + day + QStringLiteral("101010.rf");
        QVERIFY(QDir().mkpath(savePath + day));
        {
            QFile f(savePath + day + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("recording") == 9);
        }
        ZKLocalRecordFileInfo row;
        row.GroupDevId = 7;
        row.ChannelId = 70;
        row.filePath = QDir::toNativeSeparators(savePath + day + QLatin1Char('/') + name);
        row.SaveTime = QDateTime::currentDateTime().addDays(-1);
        QVERIFY(ZKLocalRecordFileInfoTable().insert(&row));
        // Local playback is open (as a start restores it) with the recording's channel selected.
        model->addRecordFile(&row);
        QCOMPARE(model->recordFilesOfChannel(70), QStringList{row.filePath});
        TestChannel shown(QStringLiteral("Dev"), 7, 70, 0);
        ZKGroupChannel *selected = shown.channel;
        QVERIFY(model->addCheckedChannel(selected));
        model->setLocalPlaybackOpen(true);
        const auto closePlayback = qScopeGuard([model] {
            model->clearCheckedChannels();
            model->setLocalPlaybackOpen(false);
        });

        // The same disk at the new place only: the old mount point is left empty.
        RecordNotices notices;
        bound = QFile::encodeName(newPlace);
        QVERIFY2(::mount(QFile::encodeName(oldPlace).constData(), bound.constData(), nullptr, MS_BIND, nullptr) == 0,
                 std::strerror(errno));
        QVERIFY(disk.unmount(true));
        model->checkSavePathFolders();
        QCOMPARE(model->savePaths().at(added).flag, int(ZKTreeModel::SavePathMissing));
        const QString found = newPlace + QStringLiteral("/localRecordFile/");
        QCOMPARE(model->savePaths().at(added).movedTo, found);
        const QString told = uiText(ZKTreeModel::kTextFolderMoved)
                                 .arg(QDir::toNativeSeparators(savePath), QDir::toNativeSeparators(found));
        QTRY_VERIFY_WITH_TIMEOUT(notices.toasts.contains(told), kEventWaitMs);

        QCOMPARE(model->takeMovedSavePath(added), 1);
        QCOMPARE(model->savePaths().at(added).path, found);
        QCOMPARE(model->savePaths().at(added).flag, int(ZKTreeModel::SavePathUsable));
        QCOMPARE(storedPaths().at(added), found);
        const QList<std::pair<qint64, QString>> rows = ZKLocalRecordFileInfoTable().selectPaths();
        QCOMPARE(rows.size(), qsizetype(1));
        QCOMPARE(QDir::fromNativeSeparators(rows.first().second), found + day + QLatin1Char('/') + name);
        QVERIFY(QFileInfo(QDir::fromNativeSeparators(rows.first().second)).isFile());
        // Local playback keeps its selection, and lists the recording at its new place.
        QCOMPARE(model->checkedChannels(), QList<ZKGroupChannel *>{selected});
        QCOMPARE(model->recordFilesOfChannel(70), QStringList{rows.first().second});
        // Found there at the next check and the next start alike.
        model->checkSavePathFolders();
        QCOMPARE(model->savePaths().at(added).flag, int(ZKTreeModel::SavePathUsable));
        QVERIFY(ZKTreeModel::storedSavePathsPresent().contains(found));
    }

    // "Add save path" names the one cause of a refusal; a disk whose room is taken by this
    // console's own indexed recordings is accepted (full, for the disk rule to free them).
    void anAddedPathIsRefusedForItsOwnCause()
    {
        QTemporaryDir dir;
        RecordTestDatabase db;
        QVERIFY(db.create());
        settings()->remove(QStringLiteral("LocalRecordSaveMng"));
        ZKTreeModel::setVolumeSource([] { return QList<Platform::DiskVolume>{}; });
        const SavePathsPutBack reset;
        delete ZKTreeModel::instance();
        ZKTreeModel *model = ZKTreeModel::getInstance();
        ZKTreeModel::AddRefusal why = ZKTreeModel::AddAccepted;
        QCOMPARE(model->addSavePath(QStringLiteral("relative/folder"), nullptr, nullptr, &why), -1);
        QCOMPARE(why, ZKTreeModel::AddNotAbsolute);
        const QString folder = dir.filePath(QStringLiteral("rec"));
        const int added = model->addSavePath(folder, nullptr, nullptr, &why);
        if (added < 0 && why == ZKTreeModel::AddNoRoom)
            QSKIP("the test folder's own volume has too little room");
        QVERIFY(added >= 0);
        QCOMPARE(why, ZKTreeModel::AddAccepted);
        QCOMPARE(model->addSavePath(folder, nullptr, nullptr, &why), -1);
        QCOMPARE(why, ZKTreeModel::AddListed);

        // A disk short of room by less than this console's recordings on it.
        const QString mountPoint = m_dir.filePath(QStringLiteral("own-room"));
        QVERIFY(QDir().mkpath(mountPoint));
        LoopDisk disk(m_dir.filePath(QStringLiteral("own-room.img")), mountPoint, 3200);
        if (!disk.mounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount an ext4 test volume here: ") + disk.error()));
        const std::optional<quint64> empty = ZKLocalDiskInfo::freeSpaceMB(mountPoint);
        QVERIFY(empty && *empty > ZKTreeModel::kReserveMB);
        const QString recording = mountPoint + QStringLiteral("/localRecordFile/20260101/CH1-131073_1_2_20260101120000.rf");
        QVERIFY(QDir().mkpath(QFileInfo(recording).absolutePath()));
        {
            QFile f(recording);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const qint64 bytes = qint64(*empty - ZKTreeModel::kReserveMB + 100) << 20;
            QVERIFY2(::posix_fallocate(f.handle(), 0, bytes) == 0, "the recording's room cannot be taken");
        }
        QVERIFY(*ZKLocalDiskInfo::freeSpaceMB(mountPoint) <= ZKTreeModel::kReserveMB);
        QCOMPARE(model->addSavePath(mountPoint + QStringLiteral("/localRecordFile"), nullptr, nullptr, &why), -1);
        QCOMPARE(why, ZKTreeModel::AddNoRoom);
        ZKLocalRecordFileInfo row;
        row.GroupDevId = 1;
        row.ChannelId = 2;
        row.filePath = recording;
        row.SaveTime = QDateTime::currentDateTime().addDays(-1);
        QVERIFY(ZKLocalRecordFileInfoTable().insert(&row));
        const int own = model->addSavePath(mountPoint + QStringLiteral("/localRecordFile"), nullptr, nullptr, &why);
        QVERIFY(own >= 0);
        QCOMPARE(why, ZKTreeModel::AddAccepted);
        QCOMPARE(model->savePaths().at(own).flag, int(ZKTreeModel::SavePathFull));
    }

    // A save path whose disk goes away (a bind mount taken off; where mounting is refused the
    // folder itself moved away) is not made again on the disk beneath: the operator is told once,
    // naming it; recording moves to the other path or stops, nothing recorded is deleted or
    // dropped from the index, and it is used again by itself once the folder is back.
    void aMissingSavePathIsNotMadeAgain_data()
    {
        QTest::addColumn<bool>("otherPath");
        QTest::newRow("moves") << true;
        QTest::newRow("stops") << false;
    }

    void aMissingSavePathIsNotMadeAgain()
    {
        QFETCH(bool, otherPath);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QString disk = m_dir.filePath(QStringLiteral("disk-") + tag);
        const QString mountPoint = m_dir.filePath(QStringLiteral("mount-") + tag);
        const QString other = m_dir.filePath(QStringLiteral("other-") + tag + QStringLiteral("/localRecordFile/"));
        for (const QString &f : {disk + QStringLiteral("/localRecordFile"), mountPoint, other})
            QVERIFY(QDir().mkpath(f));
        const std::optional<quint64> diskFree = ZKLocalDiskInfo::freeSpaceMB(disk);
        if (!diskFree || *diskFree < ZKLocalRecordFileMng::kUsableMB + 100)
            QSKIP("the test folder's own volume has too little room to record on");
        const QByteArray source = QFile::encodeName(disk), target = QFile::encodeName(mountPoint);
        bool mounted = ::geteuid() == 0 && ::mount(source.constData(), target.constData(), nullptr, MS_BIND, nullptr) == 0;
        const bool bound = mounted;
        const QString savePath = (bound ? mountPoint : disk) + QStringLiteral("/localRecordFile/");
        const QString away = disk + QStringLiteral("/away");
        const auto takeAway = [&] {
            if (bound)
                return (mounted = ::umount2(target.constData(), MNT_DETACH) != 0) == false;
            return QDir().rename(disk + QStringLiteral("/localRecordFile"), away);
        };
        const auto bringBack = [&] {
            if (bound)
                return (mounted = ::mount(source.constData(), target.constData(), nullptr, MS_BIND, nullptr) == 0);
            return QDir().rename(away, disk + QStringLiteral("/localRecordFile"));
        };
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                ::umount2(target.constData(), MNT_DETACH);
        });

        RecordTestDatabase db;
        QVERIFY(db.create());
        AppConfig *config = AppConfig::instance();
        config->localRecordSaveIsCover.setValue(true);
        config->localRecordAutoCover.setValue(true);
        const QStringList stored = otherPath ? QStringList{savePath, other} : QStringList{savePath};
        QList<QPair<QString, int>> flagged;
        for (const QString &path : stored)
            flagged.append({path, 1});
        storeSavePaths(flagged, 0);
        ZKTreeModel::setVolumeSource([] { return QList<Platform::DiskVolume>{}; });
        delete ZKTreeModel::instance();
        ZKTreeModel *model = ZKTreeModel::getInstance();
        QCOMPARE(listedPaths(), stored);

        RecordNotices notices;
        FakeRecordDevice device;
        device.played = FileSearch::dateTimeToMicroseconds(QDateTime::currentDateTime());
        ZKLocalRecordFileInfosMng index;
        ZKRecordScheModelManager registry;
        ZKLocalRecordOperator engine(&registry, &device, &index);
        ZKLocalRecordFileMng::getInstance()->setSources(&index, model);
        // Yesterday's closed recording on the path: the disk rule may neither delete it nor
        // drop its row while its folder is away.
        TestChannel old(QStringLiteral("Old"), 30, 300, 0);
        const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
        const QString oldFile = savePath + yesterday.toString(QStringLiteral("yyyyMMdd/")) + QStringLiteral("old.rf");
        QVERIFY(QDir().mkpath(QFileInfo(oldFile).absolutePath()));
        QFile f(oldFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        ZKLocalRecordFileInfo *oldInfo = index.createFileInfo(old.channel, oldFile);
        oldInfo->SaveTime = yesterday;
        index.finishFileInfo(old.channel, 0, 0);
        const qint64 oldId = oldInfo->ID;
        const auto indexed = [&index](qint64 id) {
            const QList<ZKLocalRecordFileEntry> entries = index.entries();
            return std::any_of(entries.cbegin(), entries.cend(), [id](const ZKLocalRecordFileEntry &e) { return e.ID == id; });
        };

        ZKLocalRecordStrategy *strategy = nullptr;
        std::vector<std::unique_ptr<TestChannel>> channels;
        QVERIFY(addAllDayChannels(registry, &strategy, channels));
        ReportLog log;
        log.attach(&engine);
        engine.doWork();
        const auto stop = qScopeGuard([&] {
            engine.quitWork();
            engine.stopAllRecords();
            for (const auto &ch : channels)
                strategy->removeChannel(ch->channel);
            ZKLocalRecordFileMng::getInstance()->setSources(nullptr, nullptr);
        });
        const auto recordingBelow = [&device](const QString &root, qsizetype from) {
            const QStringList paths = device.paths();
            int n = 0;
            for (qsizetype i = from; i < paths.size(); ++i)
                n += QDir::fromNativeSeparators(paths.at(i)).startsWith(root) ? 1 : 0;
            return n;
        };
        for (const auto &ch : channels)
            QTRY_COMPARE_WITH_TIMEOUT(log.last(ch->channel), int(ZKLocalRecordOperator::StatusRecording), kEventWaitMs);
        QCOMPARE(recordingBelow(savePath, 0), 2);

        QVERIFY(takeAway());
        const qsizetype started = device.paths().size();
        const auto missingToasts = [&notices, savePath] {
            int n = 0;
            for (const QString &t : std::as_const(notices.toasts))
                n += t.contains(uiText(ZKTreeModel::kTextFolderMissing).arg(QDir::toNativeSeparators(savePath))) ? 1 : 0;
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(missingToasts(), 1, kEventWaitMs);
        if (otherPath) {
            QTRY_COMPARE_WITH_TIMEOUT(recordingBelow(other, started), 2, kEventWaitMs);
            for (const auto &ch : channels)
                QTRY_COMPARE_WITH_TIMEOUT(log.last(ch->channel), int(ZKLocalRecordOperator::StatusRecording), kEventWaitMs);
        } else {
            for (const auto &ch : channels)
                QTRY_COMPARE_WITH_TIMEOUT(log.last(ch->channel), int(ZKLocalRecordOperator::StatusNoSavePath), kEventWaitMs);
        }
        QCoreApplication::processEvents();
        // One cause, one notice: with no other path, not also "no save path has room".
        QCOMPARE(notices.toasts.size(), 1);
        QCOMPARE(recordingBelow(savePath, started), 0);
        // Nothing was made where the folder was: no save path, no day folder on the disk beneath.
        if (bound)
            QVERIFY(QDir(mountPoint).isEmpty());
        else
            QVERIFY(!QFileInfo::exists(disk + QStringLiteral("/localRecordFile")));
        QVERIFY(indexed(oldId));
        QCOMPARE(model->savePaths().at(0).flag, int(ZKTreeModel::SavePathMissing));

        QVERIFY(bringBack());
        QVERIFY(QFileInfo::exists(oldFile));
        if (otherPath) {
            QTRY_COMPARE_WITH_TIMEOUT(model->savePaths().at(0).flag, int(ZKTreeModel::SavePathUsable), kEventWaitMs);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(recordingBelow(savePath, started), 2, kEventWaitMs);
            for (const auto &ch : channels)
                QTRY_COMPARE_WITH_TIMEOUT(log.last(ch->channel), int(ZKLocalRecordOperator::StatusRecording), kEventWaitMs);
        }
        QVERIFY(indexed(oldId));
        QCOMPARE(missingToasts(), 1);
    }
};

QTEST_MAIN(tst_SavePathVolumes)
#include "tst_savepathvolumes.moc"
