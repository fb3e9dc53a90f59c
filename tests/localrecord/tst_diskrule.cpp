#include "localrecordtestsupport.h"
#include "recordnotices.h"

#include "localrecord/filesearch.h"
#include "localrecord/zklocaldiskinfo.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zklocalrecordfilemng.h"
#include "localrecord/localrecordhelpers.h"
#include "localrecord/zktreemodel.h"
#include "localrecord/savepathidentity.h"

#include "common/uitexttable.h"
#include "device/sdk/heldrecordfiles.h"
#include "device/session/zksubsystemhooks.h"
#include "programdir.h"
#include "testzone.h"
#include "testwait.h"

#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(std::optional<quint64>)

// Save paths, the disk rule and the guard on scripted figures: each folder's volume answers the
// free MB the test sets (no value: the volume cannot be measured).
class tst_DiskRule : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    AppConfig *m_config = nullptr;
    std::unique_ptr<RecordTestDatabase> m_db;
    QMap<QString, std::optional<quint64>> m_free; // folder -> free MB
    QString m_growing; // a file being written that grows at each measurement
    int m_growBytes = 64 << 10; // by this much
    // Files whose room shows only this many seconds of the rules' clock (m_clock) after they
    // went, as a file system that gives it back at its next commit; the moment each was found
    // gone.
    int m_lateSecs = 0;
    QDateTime m_clock;
    mutable QHash<QString, QDateTime> m_goneAt;
    QHash<QString, quint64> m_late;
    // Files another program holds open: deleted, they still take their bytes.
    QHash<QString, quint64> m_heldElsewhere;
    // Writes the volume's figure does not count until it is settled (a commit that has not come).
    quint64 m_unsettled = 0;
    // What the system tells of a file, scripted: shared extents, another process holding it.
    QSet<QString> m_sharedFiles;
    QSet<QString> m_openElsewhere;

    QList<Platform::DiskVolume> m_volumes;

    QString folder(const QString &name) const { return m_dir.filePath(name); }

    // A scripted volume's free space less what the files on it take, as a disk would say.
    std::optional<Platform::DiskSpace> measure(const QString &path) const
    {
        const QString p = QDir::cleanPath(path);
        for (auto it = m_free.begin(); it != m_free.end(); ++it)
            if (p == it.key() || p.startsWith(it.key() + QLatin1Char('/'))) {
                if (!it.value())
                    return std::nullopt;
                if (!m_growing.isEmpty()) {
                    QFile growing(m_growing);
                    if (growing.open(QIODevice::Append))
                        growing.write(QByteArray(m_growBytes, '\x5a'));
                }
                quint64 used = 0;
                for (QDirIterator files(it.key(), QDir::Files, QDirIterator::Subdirectories); files.hasNext();)
                    used += quint64(files.nextFileInfo().size());
                for (auto held = m_heldElsewhere.cbegin(); held != m_heldElsewhere.cend(); ++held)
                    if (held.key().startsWith(it.key() + QLatin1Char('/')) && !QFileInfo::exists(held.key()))
                        used += held.value();
                for (auto late = m_late.cbegin(); late != m_late.cend(); ++late) {
                    if (!late.key().startsWith(it.key() + QLatin1Char('/')) || QFileInfo::exists(late.key()))
                        continue;
                    const QDateTime gone = m_goneAt.value(late.key(), m_clock);
                    m_goneAt.insert(late.key(), gone);
                    if (gone.secsTo(m_clock) < m_lateSecs)
                        used += late.value();
                }
                used = used > m_unsettled ? used - m_unsettled : 0;
                const quint64 free = *it.value() << 20;
                return Platform::DiskSpace{it.key(), quint64(10000) << 20, free > used ? free - used : 0};
            }
        return Platform::DiskSpace{QStringLiteral("/"), quint64(10000) << 20, quint64(9000) << 20};
    }

    static QSettings *settings() { return AppConfig::settings(); }

    void storeSavePaths(const QList<QPair<QString, int>> &paths, int current)
    {
        settings()->remove(QStringLiteral("LocalRecordSaveMng"));
        settings()->beginWriteArray(QStringLiteral("LocalRecordSaveMng"), int(paths.size()));
        for (int i = 0; i < paths.size(); ++i) {
            // The stored folders are there, as the operator left them.
            QDir().mkpath(paths.at(i).first);
            settings()->setArrayIndex(i);
            settings()->setValue(QStringLiteral("Filepath"), paths.at(i).first);
            settings()->setValue(QStringLiteral("flag"), paths.at(i).second);
            // Stored by this version: the folder carries the path's identity.
            settings()->setValue(QStringLiteral("Identity"), SavePathIdentity::mark(paths.at(i).first));
        }
        settings()->endArray();
        settings()->setValue(QStringLiteral("LocalRecordSaveMng/curSavePathInfoIndex"), current);
    }

    // A fresh model over volumes a, b (and c) with the stored list.
    ZKTreeModel *model(int volumes = 2)
    {
        delete ZKTreeModel::instance();
        m_volumes.clear();
        for (int i = 0; i < volumes; ++i) {
            Platform::DiskVolume v;
            v.rootPath = folder(QString(QLatin1Char('a' + i)));
            QDir().mkpath(v.rootPath);
            m_volumes.append(v);
        }
        return ZKTreeModel::getInstance();
    }

    QString savePath(char volume) const { return folder(QString(QLatin1Char(volume))) + QStringLiteral("/localRecordFile/"); }

    // An indexed, closed record file of `sizeMB` saved `daysAgo` days ago below the save path.
    ZKLocalRecordFileInfo *recorded(ZKLocalRecordFileInfosMng &index, const TestChannel &ch, char volume, int daysAgo,
                                   const QString &name, bool closed = true, int sizeMB = 0)
    {
        const QDateTime saved = QDateTime::currentDateTime().addDays(-daysAgo);
        const QString path = savePath(volume) + saved.toString(QStringLiteral("yyyyMMdd/")) + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(sizeMB << 20, '\x5a'));
        f.close();
        ZKLocalRecordFileInfo *info = index.createFileInfo(ch.channel, path);
        info->SaveTime = saved;
        if (closed)
            index.finishFileInfo(ch.channel, 0, 0);
        ZKTreeModel::getInstance()->addRecordFile(info);
        return info;
    }

    // An indexed record file of 1 MB below the save path, saved at the given moment of the rule's
    // clock; closed with `lengthSecs` of stream when it is more than 0, else being written.
    ZKLocalRecordFileInfo *recordedAt(ZKLocalRecordFileInfosMng &index, const TestChannel &ch, char volume,
                                      const QDateTime &saved, const QString &name, int lengthSecs)
    {
        const QString path = savePath(volume) + saved.toString(QStringLiteral("yyyyMMdd/")) + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(1 << 20, '\x5a'));
        f.close();
        ZKLocalRecordFileInfo *info = index.createFileInfo(ch.channel, path);
        info->SaveTime = saved;
        if (lengthSecs > 0) {
            const QDateTime start = FileSearch::asDeviceTime(saved);
            index.finishFileInfo(ch.channel, quint64(FileSearch::dateTimeToMicroseconds(start)),
                                 quint64(FileSearch::dateTimeToMicroseconds(start.addSecs(lengthSecs))));
        }
        ZKTreeModel::getInstance()->addRecordFile(info);
        return info;
    }

    // Gate and Yard recording below the model's save paths, their index, and a disk rule of its
    // own over them; the toasts caught while it lives.
    struct TwoChannelRule
    {
        ZKLocalRecordFileInfosMng index;
        TestChannel gate{QStringLiteral("Gate"), 12, 345, 0};
        TestChannel yard{QStringLiteral("Yard"), 13, 346, 1};
        QStringList toasts;
        ZKLocalRecordFileMng rule;

        explicit TwoChannelRule(ZKTreeModel *model)
        {
            setToastHandler([this](const QString &text) { toasts << text; });
            rule.setSources(&index, model);
        }
        ~TwoChannelRule() { setToastHandler({}); }
        TwoChannelRule(const TwoChannelRule &) = delete;
        TwoChannelRule &operator=(const TwoChannelRule &) = delete;
    };

private slots:
    void initTestCase()
    {
        m_config = initTestConfig();
        QVERIFY(m_config);
        loadUiTextTable(orvadexProgramDir() + QStringLiteral("/Language/ENU.xml"));
        ZKLocalDiskInfo::setMeasurement([this](const QString &path) { return measure(path); });
        ZKTreeModel::setVolumeSource([this] { return m_volumes; });
    }

    void init()
    {
        // Each case starts on empty volumes: what one leaves would take room in the next.
        for (const QFileInfo &entry : QDir(m_dir.path()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(entry.absoluteFilePath()).removeRecursively();
        m_db = std::make_unique<RecordTestDatabase>();
        QVERIFY(m_db->create());
        settings()->remove(QStringLiteral("LocalRecordSaveMng"));
        m_free.clear();
        m_growing.clear();
        m_growBytes = 64 << 10;
        m_heldElsewhere.clear();
        m_unsettled = 0;
        m_sharedFiles.clear();
        m_openElsewhere.clear();
        settings()->remove(QStringLiteral("LocalRecordLoopStops"));
        m_lateSecs = 0;
        m_goneAt.clear();
        m_late.clear();
        m_clock = QDateTime::currentDateTime();
        m_config->localRecordSaveIsCover.setValue(true);
        m_config->localRecordAutoCover.setValue(true);
        m_config->localRecordDurationDays.setValue(30);
    }

    void cleanup()
    {
        delete ZKTreeModel::instance();
        m_db.reset();
    }

    // --- the save-path list ------------------------------------------------------------------

    void firstStartOffersEveryVolumeButTheSystemOne()
    {
        m_free[folder("a")] = 100; // even a short volume is offered usable until measured again
        Platform::DiskVolume system;
        system.rootPath = QDir::rootPath();
        Platform::DiskVolume readOnly;
        readOnly.rootPath = folder("ro");
        readOnly.readOnly = true;
        Platform::DiskVolume a;
        a.rootPath = folder("a");
        QDir().mkpath(a.rootPath);
        delete ZKTreeModel::instance();
        m_volumes = {system, a, readOnly};
        ZKTreeModel *m = ZKTreeModel::getInstance();
        const QList<SavePathInfo> paths = m->savePaths();
        QCOMPARE(paths.size(), 1);
        QCOMPARE(paths.first().path, savePath('a'));
        QCOMPARE(paths.first().flag, int(ZKTreeModel::SavePathUsable));
        QVERIFY(QFileInfo(savePath('a')).isDir());
        QCOMPARE(m->currentSavePathIndex(), 0);
        QCOMPARE(m->currentSavePath(), savePath('a'));
    }

    void aSingleVolumePcRecordsIntoTheDataFolder()
    {
        delete ZKTreeModel::instance();
        m_volumes.clear();
        ZKTreeModel *m = ZKTreeModel::getInstance();
        QCOMPARE(m->savePaths().size(), 1);
        QCOMPARE(QDir::cleanPath(m->savePaths().first().path), QDir::cleanPath(m_config->dataFolder + QStringLiteral("/localRecordFile")));
        QVERIFY(!m->noUsableSavePath());
    }

    void theReserveIsMoreThan3000MB_data()
    {
        QTest::addColumn<quint64>("freeMB");
        QTest::addColumn<int>("flag");
        QTest::addColumn<quint64>("usableMB");
        QTest::newRow("3000") << quint64(3000) << 0 << quint64(0);
        QTest::newRow("3001") << quint64(3001) << 1 << quint64(1);
    }

    void theReserveIsMoreThan3000MB()
    {
        QFETCH(quint64, freeMB);
        QFETCH(int, flag);
        QFETCH(quint64, usableMB);
        m_free[folder("a")] = freeMB;
        storeSavePaths({{savePath('a'), 1}, {savePath('b'), 1}}, 0);
        ZKTreeModel *m = model();
        m->refreshSavePaths();
        QCOMPARE(m->savePaths().at(0).flag, flag);
        QCOMPARE(m->savePaths().at(0).usableMB, usableMB);
        QCOMPARE(m->savePaths().at(0).totalMB, quint64(10000));
        quint64 total = 0, free = 0;
        QCOMPARE(m->changeSavePath(1, folder("a"), &total, &free, false), flag == 1);
        QCOMPARE(free, freeMB);
    }

    void storedListsAreReadBackByPath()
    {
        storeSavePaths({{savePath('a'), 2}, {savePath('b'), 0}, {folder("gone/"), 1}}, 5);
        QVERIFY(QDir(folder("gone")).removeRecursively());
        ZKTreeModel *m = model();
        const QList<SavePathInfo> paths = m->savePaths();
        QCOMPARE(paths.size(), 3);
        QCOMPARE(paths.at(0).flag, 2);
        QCOMPARE(paths.at(1).flag, 0);
        QCOMPARE(paths.at(2).flag, int(ZKTreeModel::SavePathMissing));
        QCOMPARE(m->currentSavePathIndexValue(), -1);
        QCOMPARE(m->currentSavePathIndex(), -1);
        QVERIFY(m->noUsableSavePath());
        QVERIFY(m->currentSavePath().isEmpty());
    }

    void theFirstUsableEntryBecomesCurrent()
    {
        storeSavePaths({{savePath('a'), 0}, {savePath('b'), 1}, {savePath('c'), 1}}, -1);
        ZKTreeModel *m = model(3);
        QCOMPARE(m->currentSavePathIndex(), 1);
        QCOMPARE(m->currentSavePath(), savePath('b'));
    }

    void editingTheCurrentEntryAsksForANewOne()
    {
        storeSavePaths({{savePath('a'), 1}, {savePath('b'), 1}}, 0);
        ZKTreeModel *m = model();
        QSignalSpy changed(m, &ZKTreeModel::curSavePathChangeReq);
        m->setSavePathChecked(0, Qt::Unchecked);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m->savePaths().at(0).flag, 2);
        QCOMPARE(m->currentSavePathIndex(), 1);
        changed.clear();
        m_free[folder("b")] = 2000;
        m->setSavePathChecked(1, Qt::Checked); // full and current: dropped, and none is left
        QCOMPARE(changed.count(), 2);
        QCOMPARE(m->savePaths().at(1).flag, 0);
        changed.clear();
        m_free[folder("a")] = 5000;
        m->setSavePathChecked(0, Qt::Checked);
        QCOMPARE(m->savePaths().at(0).flag, 1);
        QCOMPARE(changed.count(), 1); // still no current entry
        QCOMPARE(m->currentSavePathIndex(), 0);
        changed.clear();
        // Moving the current entry elsewhere drops it; a short volume is refused.
        QVERIFY(!m->changeSavePath(0, folder("b/other"), nullptr, nullptr, true));
        QVERIFY(m->changeSavePath(0, folder("a/other"), nullptr, nullptr, true));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m->savePaths().at(0).path, folder("a/other"));
        m->saveSavePaths();
        QCOMPARE(settings()->value(QStringLiteral("LocalRecordSaveMng/curSavePathInfoIndex")).toInt(), -1);
        QCOMPARE(settings()->value(QStringLiteral("LocalRecordSaveMng/2/flag")).toInt(), 0);
    }

    void emptyDayFoldersGoAndNothingElse()
    {
        storeSavePaths({{folder("missing/"), 1}, {savePath('a'), 1}}, 0);
        QVERIFY(QDir(folder("missing")).removeRecursively());
        ZKTreeModel *m = model();
        const QString a = savePath('a');
        for (const char *d : {"20240105", "notadate", "20240106"})
            QDir().mkpath(a + QLatin1String(d));
        QFile f(a + QStringLiteral("20240106/kept.rf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString cwd = QDir::currentPath();
        m->removeEmptyDayFolders();
        QVERIFY(!QFileInfo::exists(a + QStringLiteral("20240105")));
        QVERIFY(QFileInfo::exists(a + QStringLiteral("notadate")));
        QVERIFY(QFileInfo::exists(a + QStringLiteral("20240106/kept.rf")));
        QCOMPARE(QDir::currentPath(), cwd); // the process's folder is not touched
        // After a deletion only the emptied day folder goes, never the save path.
        QVERIFY(f.remove());
        m->setSavePathFlag(1, 0);
        m->releaseSavePathAfterDelete(f.fileName());
        QVERIFY(!QFileInfo::exists(a + QStringLiteral("20240106")));
        QVERIFY(QFileInfo(a).isDir());
        QCOMPARE(m->savePaths().at(1).flag, 1);
    }

    // --- the disk rule -----------------------------------------------------------------------

    void aShortCurrentPathSwitchesToTheFirstUsable_data()
    {
        QTest::addColumn<quint64>("freeMB");
        QTest::addColumn<bool>("switches");
        QTest::newRow("2999") << quint64(2999) << true;
        QTest::newRow("3000") << quint64(3000) << false;
    }

    void aShortCurrentPathSwitchesToTheFirstUsable()
    {
        QFETCH(quint64, freeMB);
        QFETCH(bool, switches);
        storeSavePaths({{savePath('a'), 1}, {savePath('b'), 1}, {savePath('c'), 1}}, 1);
        ZKTreeModel *m = model(3);
        m_free[folder("b")] = freeMB;
        ZKLocalRecordFileInfosMng index;
        ZKLocalRecordFileMng rule;
        rule.setSources(&index, m);
        QSignalSpy switched(&rule, &ZKLocalRecordFileMng::switchLocalRecordFilepath);
        QSignalSpy full(&rule, &ZKLocalRecordFileMng::DirFullSignal);
        rule.checkDisk(false);
        QCOMPARE(switched.count(), switches ? 1 : 0);
        QCOMPARE(full.count(), 0);
        QCOMPARE(m->savePaths().at(1).flag, switches ? 0 : 1);
        // The next path is the first usable one, not the one after the current.
        QCOMPARE(m->currentSavePathIndex(), switches ? 0 : 1);
    }

    void anUncheckedCurrentPathIsLeftAlone()
    {
        storeSavePaths({{savePath('a'), 2}, {savePath('b'), 1}}, 0);
        ZKTreeModel *m = model();
        m_free[folder("a")] = 10;
        ZKLocalRecordFileInfosMng index;
        ZKLocalRecordFileMng rule;
        rule.setSources(&index, m);
        QSignalSpy switched(&rule, &ZKLocalRecordFileMng::switchLocalRecordFilepath);
        rule.checkDisk(false);
        QCOMPARE(switched.count(), 0);
        QCOMPARE(m->savePaths().at(0).flag, 2);
    }

    void aFailedMeasurementDecidesNothing()
    {
        storeSavePaths({{savePath('a'), 1}, {savePath('b'), 0}}, 0);
        ZKTreeModel *m = model();
        m_free[folder("a")] = std::nullopt;
        ZKLocalRecordFileInfosMng index;
        TestChannel ch(QStringLiteral("Gate"), 12, 345, 0);
        ZKLocalRecordFileInfo *old = recorded(index, ch, 'a', 40, QStringLiteral("old.rf"));
        ZKLocalRecordFileMng rule;
        rule.setSources(&index, m);
        QSignalSpy switched(&rule, &ZKLocalRecordFileMng::switchLocalRecordFilepath);
        QSignalSpy full(&rule, &ZKLocalRecordFileMng::DirFullSignal);
        rule.checkDisk(false);
        QCOMPARE(m->savePaths().at(0).flag, 1);
        QCOMPARE(switched.count(), 0);
        QCOMPARE(full.count(), 0);
        QVERIFY(index.contains(old));
        QVERIFY(QFileInfo::exists(old->filePath));
        QCOMPARE(ZKLocalDiskInfo::freeSpaceMB(savePath('a')), std::nullopt);
    }

    void withoutCoveringAFullDiskStopsRecording()
    {
        storeSavePaths({{savePath('a'), 1}, {savePath('b'), 0}}, 0);
        ZKTreeModel *m = model();
        m_free[folder("a")] = 100;
        m_free[folder("b")] = 100;
        m_config->localRecordSaveIsCover.setValue(false);
        ZKLocalRecordFileInfosMng index;
        TestChannel ch(QStringLiteral("Gate"), 12, 345, 0);
        ZKLocalRecordFileInfo *old = recorded(index, ch, 'a', 40, QStringLiteral("old.rf"));
        ZKLocalRecordFileMng rule;
        rule.setSources(&index, m);
        QSignalSpy full(&rule, &ZKLocalRecordFileMng::DirFullSignal);
        rule.checkDisk(false);
        QCOMPARE(full.count(), 1);
        QCOMPARE(full.first().first().toBool(), false);
        QVERIFY(index.contains(old));
        QVERIFY(QFileInfo::exists(old->filePath));
        // While full, nothing happens until deleting is allowed again.
        full.clear();
        rule.checkDisk(true);
        QCOMPARE(full.count(), 0);
        QSignalSpy resume(&rule, &ZKLocalRecordFileMng::doWorkReq);
        rule.dirFullNoRecordChanege(true);
        QCOMPARE(resume.count(), 0);
        m_config->localRecordSaveIsCover.setValue(true);
        rule.dirFullNoRecordChanege(true);
        QCOMPARE(resume.count(), 1);
    }

    // Closed recordings leave only the volume that lacks room, oldest first and only until it is
    // back above the limit, each with its picture; never a file being written, nor one on a path
    // the operator unchecked or on none of the save paths; without "autoCover" none younger than
    // the days kept. The path is usable again only with room, and the operator and the log hear
    // how many recordings of which day left which path.
    void fullVolumesGetBackOnlyTheRoomTheyLack_data()
    {
        // Path a holds 6 MB, oldest first: d40 (1 MB and its 1 MB picture), d39, t1 and t2 of
        // today, closed, and t3 being written (1 MB each).
        QTest::addColumn<bool>("autoCover");
        QTest::addColumn<quint64>("baseMB"); // a's free MB without them
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<bool>("room");
        QTest::addColumn<bool>("writing"); // t3 grows while the rule measures
        QTest::newRow("the oldest day only") << true << quint64(3004) << QStringList{"d40"} << true << false;
        QTest::newRow("into the day being recorded") << true << quint64(3002) << QStringList{"d40", "d39", "t1"} << true << false;
        // All it may delete would not make it: nothing goes, and the path is full.
        QTest::newRow("not enough closed") << true << quint64(2990) << QStringList{} << false << false;
        // The file being written makes the rest once cut, after the room of this pass showed:
        // recording goes on meanwhile.
        QTest::newRow("without autoCover, the old enough") << false << quint64(3002) << QStringList{"d40", "d39"} << true << false;
        // What it lacked was freed; what was written meanwhile is the next check's.
        QTest::newRow("while the file being written grows") << true << quint64(3004) << QStringList{"d40", "d39"} << true << true;
    }

    void fullVolumesGetBackOnlyTheRoomTheyLack()
    {
        QFETCH(bool, autoCover);
        QFETCH(quint64, baseMB);
        QFETCH(QStringList, gone);
        QFETCH(bool, room);
        QFETCH(bool, writing);
        m_config->localRecordAutoCover.setValue(autoCover);
        storeSavePaths({{savePath('a'), 1}, {savePath('b'), 2}}, 0);
        ZKTreeModel *m = model();
        m_free[folder("a")] = baseMB;
        m_free[folder("b")] = 100; // short as well, but unchecked
        ZKLocalRecordFileInfosMng index;
        TestChannel ch(QStringLiteral("Gate"), 12, 345, 0);
        TestChannel other(QStringLiteral("Yard"), 13, 346, 1);
        // Oldest first, whatever the order of the channels.
        QMap<QString, QString> files;
        files[QStringLiteral("d50 on b")] = recorded(index, ch, 'b', 50, QStringLiteral("b50.rf"), true, 1)->filePath;
        files[QStringLiteral("d40")] = recorded(index, other, 'a', 40, QStringLiteral("a40.rf"), true, 1)->filePath;
        files[QStringLiteral("d39")] = recorded(index, ch, 'a', 39, QStringLiteral("a39.rf"), true, 1)->filePath;
        files[QStringLiteral("t1")] = recorded(index, other, 'a', 0, QStringLiteral("t1.rf"), true, 1)->filePath;
        files[QStringLiteral("t2")] = recorded(index, ch, 'a', 0, QStringLiteral("t2.rf"), true, 1)->filePath;
        files[QStringLiteral("t3")] = recorded(index, other, 'a', 0, QStringLiteral("t3.rf"), false, 1)->filePath;
        // Indexed, but below no save path now.
        const QString elsewhere = folder("c/20240101/c.rf");
        QDir().mkpath(QFileInfo(elsewhere).absolutePath());
        QFile(elsewhere).open(QIODevice::WriteOnly);
        ZKLocalRecordFileInfo *outside = index.createFileInfo(ch.channel, elsewhere);
        outside->SaveTime = QDateTime::currentDateTime().addDays(-60);
        index.finishFileInfo(ch.channel, 0, 0);
        const QString picture = FileSearch::snapshotNameOfVideo(files.value(QStringLiteral("d40")));
        QFile pictureFile(picture);
        QVERIFY(pictureFile.open(QIODevice::WriteOnly));
        pictureFile.write(QByteArray(1 << 20, '\x5a'));
        pictureFile.close();
        QCOMPARE(index.count(), 7);

        QStringList toasts;
        setToastHandler([&toasts](const QString &text) { toasts << text; });
        StandingNotices notices;
        const QMap<QString, QString> &standing = notices.standing;
        const auto quiet = qScopeGuard([] { setToastHandler({}); });
        ZKLocalRecordFileMng rule;
        rule.setSources(&index, m);
        // The rule judges a minute after today's recordings were saved: one saved the second the
        // clock reads tells nothing of how long the path keeps recordings.
        const QDateTime judged = QDateTime::currentDateTime();
        if (judged.addSecs(60).date() == judged.date()) {
            rule.setClock([judged] { return judged.addSecs(60); });
        } else {
            for (ZKLocalRecordFileInfo *info : index.fileInfos())
                if (info->filePath == files.value(QStringLiteral("t1")) || info->filePath == files.value(QStringLiteral("t2")))
                    info->SaveTime = judged.addSecs(-60);
        }
        QSignalSpy switched(&rule, &ZKLocalRecordFileMng::switchLocalRecordFilepath);
        QSignalSpy full(&rule, &ZKLocalRecordFileMng::DirFullSignal);
        if (writing)
            m_growing = files.value(QStringLiteral("t3"));
        rule.checkDisk(false);
        m_growing.clear();

        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QVERIFY2(QFileInfo::exists(it.value()) != gone.contains(it.key()), qPrintable(it.key()));
        QVERIFY(QFileInfo::exists(elsewhere));
        QCOMPARE(QFileInfo::exists(picture), !gone.contains(QStringLiteral("d40")));
        // Its emptied day folder.
        QCOMPARE(QFileInfo::exists(QFileInfo(picture).absolutePath()), !gone.contains(QStringLiteral("d40")));
        QCOMPARE(index.count(), 7 - int(gone.size()));
        QCOMPARE(m_db->rows(), 7 - int(gone.size()));
        QCOMPARE(m->savePaths().at(0).flag, room ? int(ZKTreeModel::SavePathUsable) : int(ZKTreeModel::SavePathFull));
        QCOMPARE(m->savePaths().at(1).flag, int(ZKTreeModel::SavePathUnchecked));
        // With room made on the path being recorded to, recording goes on there without a stop.
        if (room)
            QCOMPARE(switched.count(), 0);
        QCOMPARE(full.count(), room ? 0 : 1);
        if (!room)
            QCOMPARE(full.first().first().toBool(), false);
        // One notice: how many of which day left which path; and once recordings of today go, one
        // that stands: the path keeps less than an hour of recordings (or, with nothing left to
        // delete, cannot keep even a minute).
        const int today = int(gone.count(QStringLiteral("t1")) + gone.count(QStringLiteral("t2")));
        const int told = gone.isEmpty() ? 0 : 1;
        QCOMPARE(toasts.size(), told);
        QCoreApplication::processEvents();
        const QString keepsTooLittle = uiText(8491).section(QLatin1Char('%'), 0, 0) + noticePath(savePath('a'));
        const QString tooSmall = uiText(ZKLocalRecordFileMng::kTextTooSmall).section(QLatin1Char('%'), 0, 0)
            + QDir::toNativeSeparators(savePath('a'));
        QCOMPARE(std::count_if(standing.cbegin(), standing.cend(), [&](const QString &t) { return t.startsWith(keepsTooLittle); }),
                 today > 0 && room ? 1 : 0);
        QCOMPARE(std::any_of(standing.cbegin(), standing.cend(), [&](const QString &t) { return t.startsWith(tooSmall); }),
                 !room && autoCover);
        const QString day40 = QDate::currentDate().addDays(-40).toString(Qt::ISODate);
        if (told)
            QVERIFY2(toasts.first().contains(uiText(8474).arg(1).arg(day40, noticePath(savePath('a')))), qPrintable(toasts.first()));
        if (told)
            QCOMPARE(toasts.first().contains(QDate::currentDate().toString(Qt::ISODate)), today > 0);
        if (today > 0)
            QVERIFY2(toasts.first().contains(uiText(8474).arg(today).arg(QDate::currentDate().toString(Qt::ISODate), noticePath(savePath('a')))),
                     qPrintable(toasts.first()));

        if (writing)
            return; // what was written meanwhile is the next check's to make room for
        // Nothing changed: nothing more goes, and nothing stops and starts in turn.
        full.clear();
        for (int i = 0; i < 3; ++i)
            rule.checkDisk(!room);
        QCOMPARE(index.count(), 7 - int(gone.size()));
        QCOMPARE(full.count(), 0);
        QCOMPARE(toasts.size(), told);
    }

    // How long a save path keeps recordings is told by the rule's own clock, with the clock's
    // changes counted: a recording saved at or ahead of what the clock reads (the clock set back)
    // is never taken for a short keep, nor told as kept "0 seconds"; one saved in the first pass
    // of the repeated hour is as old as it is.
    void theKeepOfASavePathIsJudgedByTheRulesClock_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("now");   // the moment the rule's clock reads
        QTest::addColumn<QDateTime>("saved"); // wall-clock fields of the newest deleted, zoneless
        QTest::addColumn<bool>("told");
        const QDate summer(2026, 6, 1);
        const QDate setBack(2026, 11, 1); // New York: 02:00 EDT becomes 01:00 EST
        const auto at = [](QDate d, QTime t) { return QDateTime(d, t, Qt::UTC); };
        for (const char *zone : {"UTC", "Etc/GMT-13", "Etc/GMT+11", "America/New_York"}) {
            // The moment the local clock reads 10:10 that day.
            const ScopedTimeZone inZone(zone);
            const QDateTime tenTen = QDateTime(summer, QTime(10, 10)).toUTC();
            const QString z = QLatin1String(zone);
            QTest::newRow(qPrintable(z + QStringLiteral(": saved ten minutes before")))
                << QByteArray(zone) << tenTen << at(summer, QTime(10, 0)) << true;
            QTest::newRow(qPrintable(z + QStringLiteral(": saved at the clock's second")))
                << QByteArray(zone) << tenTen << at(summer, QTime(10, 10)) << false;
            QTest::newRow(qPrintable(z + QStringLiteral(": saved ahead of the clock")))
                << QByteArray(zone) << tenTen << at(summer, QTime(10, 40)) << false;
            QTest::newRow(qPrintable(z + QStringLiteral(": saved two hours before")))
                << QByteArray(zone) << tenTen << at(summer, QTime(8, 10)) << false;
        }
        const QByteArray ny("America/New_York");
        // 01:10 EST, the second pass of the repeated hour.
        const QDateTime secondPass(setBack, QTime(6, 10), Qt::UTC);
        QTest::newRow("saved later in the first pass of the repeated hour")
            << ny << secondPass << at(setBack, QTime(1, 30)) << true;
        QTest::newRow("saved before the repeated hour began")
            << ny << secondPass << at(setBack, QTime(0, 50)) << false;
        QTest::newRow("rule: saved later in the first pass of the repeated hour")
            << QByteArray("EST5EDT,M3.2.0,M11.1.0") << secondPass << at(setBack, QTime(1, 40)) << true;
    }
    void theKeepOfASavePathIsJudgedByTheRulesClock()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, saved);
        QFETCH(bool, told);
        const ScopedTimeZone inZone(zone);
        storeSavePaths({{savePath('a'), 1}}, 0);
        ZKTreeModel *m = model(1);
        TwoChannelRule s(m);
        const QDateTime clock = now.toLocalTime();
        s.rule.setClock([clock] { return clock; });
        recorded(s.index, s.gate, 'a', 0, QStringLiteral("gate-writing.rf"), false, 1);
        recorded(s.index, s.yard, 'a', 0, QStringLiteral("yard-writing.rf"), false, 1);
        ZKLocalRecordFileInfo *closed = recorded(s.index, s.gate, 'a', 0, QStringLiteral("closed.rf"), true, 1);
        // As the index reads it back: local wall-clock text.
        closed->SaveTime = QDateTime::fromString(saved.toString(ZKLocalRecordFileInfo::kTimeFormat),
                                                 ZKLocalRecordFileInfo::kTimeFormat);
        QVERIFY(closed->SaveTime.isValid());
        m_free[folder("a")] = 3002;
        if (told)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is too small for what is recorded")));
        s.rule.checkDisk(false);
        QCOMPARE(s.index.count(), 2); // the closed recording went
        const QString head = uiText(8491).section(QLatin1Char('%'), 0, 0);
        const int notices = int(std::count_if(s.toasts.cbegin(), s.toasts.cend(), [&head](const QString &t) { return t.startsWith(head); }));
        QCOMPARE(notices, told ? 1 : 0);
        for (const QString &t : std::as_const(s.toasts))
            QVERIFY2(!t.contains(uiText(8492).arg(0)), qPrintable(t));
    }

    // How long a save path keeps recordings is the recorded time it holds back to the recording
    // the loop deletes, whatever run wrote that one: the time between an earlier run's
    // recordings and this run's (a restart, a disk being copied) is no time kept. It is what
    // every channel keeps: the shortest span of the channels recording there.
    void theKeepIsTheRecordedTimeWhateverRunWroteIt_data()
    {
        QTest::addColumn<QList<int>>("earlier"); // Gate's recordings of an earlier run: minutes
                                                 // before the rule looks that each began, a minute long
        QTest::addColumn<QList<int>>("yardEarlier"); // Yard's, the same way
        QTest::addColumn<int>("thisRun");        // minutes since this run began writing
        QTest::addColumn<int>("kept");           // minutes told
        QTest::newRow("recorded without a break") << QList<int>{5, 4, 3} << QList<int>{5, 4, 3} << 2 << 5;
        QTest::newRow("a restart seven minutes long") << QList<int>{10, 9, 8} << QList<int>{10, 9, 8} << 2 << 5;
        QTest::newRow("a disk copied in ten minutes") << QList<int>{17, 16, 15, 14} << QList<int>{17, 16, 15, 14} << 3 << 7;
        QTest::newRow("an hour away, three minutes kept") << QList<int>{64, 63} << QList<int>{64, 63} << 1 << 3;
        QTest::newRow("one channel keeps less than the other") << QList<int>{8, 7, 6, 5, 4, 3} << QList<int>{3} << 2 << 3;
        QTest::newRow("one channel began this run") << QList<int>{6, 5, 4, 3} << QList<int>{} << 2 << 2;
    }
    void theKeepIsTheRecordedTimeWhateverRunWroteIt()
    {
        QFETCH(QList<int>, earlier);
        QFETCH(QList<int>, yardEarlier);
        QFETCH(int, thisRun);
        QFETCH(int, kept);
        storeSavePaths({{savePath('a'), 1}}, 0);
        ZKTreeModel *m = model(1);
        const QDateTime now(QDate(2026, 6, 1), QTime(10, 30));
        {
            // The earlier run wrote and closed its recordings, and ended.
            ZKLocalRecordFileInfosMng run;
            TestChannel gate(QStringLiteral("Gate"), 12, 345, 0);
            TestChannel yard(QStringLiteral("Yard"), 13, 346, 1);
            // Gate's oldest is written first: the loop deletes it.
            for (int minutes : std::as_const(earlier))
                recordedAt(run, gate, 'a', now.addSecs(-60 * minutes), QStringLiteral("earlier%1.rf").arg(minutes), 60);
            for (int minutes : std::as_const(yardEarlier))
                recordedAt(run, yard, 'a', now.addSecs(-60 * minutes), QStringLiteral("yard-earlier%1.rf").arg(minutes), 60);
            run.saveFileInfos();
        }
        TwoChannelRule s(m); // this run's index, read back
        const int stored = int(earlier.size() + yardEarlier.size());
        QCOMPARE(s.index.count(), stored);
        s.rule.setClock([now] { return now; });
        recordedAt(s.index, s.gate, 'a', now.addSecs(-60 * thisRun), QStringLiteral("gate-writing.rf"), 0);
        recordedAt(s.index, s.yard, 'a', now.addSecs(-60 * thisRun), QStringLiteral("yard-writing.rf"), 0);
        // One megabyte short: the earlier run's oldest recording goes.
        m_free[folder("a")] = 2999 + stored + 2;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is too small for what is recorded")));
        s.rule.checkDisk(false);
        QCOMPARE(s.index.count(), stored + 1);
        const QString told = uiText(8491).arg(noticePath(savePath('a')), uiText(8493).arg(kept)).arg(2);
        QVERIFY2(s.toasts.contains(told), qPrintable(s.toasts.join(QLatin1Char('|'))));
    }

    // The loop deletes on a volume at most once a minute, each pass what lacks then, and every
    // pass's deletions reach the operator and the log gathered, not one line per deletion: both
    // by the rule's own clock, however far it is from the machine's. That the path keeps too
    // little stands in one notice.
    void theLoopsDeletionsAreGatheredAndToldEveryPass_data()
    {
        QTest::addColumn<QDateTime>("start"); // what the rule's clock reads first
        QTest::newRow("the machine's clock") << QDateTime::currentDateTime();
        QTest::newRow("a clock years behind the machine's") << QDateTime(QDate(2020, 3, 2), QTime(10, 0));
    }
    void theLoopsDeletionsAreGatheredAndToldEveryPass()
    {
        QFETCH(QDateTime, start);
        storeSavePaths({{savePath('a'), 1}}, 0);
        ZKTreeModel *m = model(1);
        TwoChannelRule s(m);
        StandingNotices notices;
        const QMap<QString, QString> &standing = notices.standing;
        QDateTime clock = start;
        s.rule.setClock([&clock] { return clock; });
        recordedAt(s.index, s.gate, 'a', clock.addSecs(-30), QStringLiteral("gate-writing.rf"), 0);
        recordedAt(s.index, s.yard, 'a', clock.addSecs(-30), QStringLiteral("yard-writing.rf"), 0);
        m_free[folder("a")] = 3002; // short by a megabyte whenever a closed recording is there

        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            if (text.startsWith(QStringLiteral("to make room, ")))
                logged << text;
        });
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
        // A recording closes every five seconds for five minutes.
        constexpr int kClosed = 60;
        int passes = 0;
        QDateTime lastPass;
        for (int i = 0; i < kClosed; ++i) {
            clock = clock.addSecs(5);
            recordedAt(s.index, s.gate, 'a', clock.addSecs(-4), QStringLiteral("closed%1.rf").arg(i), 3);
            const int before = s.index.count();
            s.rule.checkDisk(false);
            if (s.index.count() == before)
                continue;
            // A pass: all that lacked, and never within a minute of the last one.
            QCOMPARE(s.index.count(), 2);
            QVERIFY(!lastPass.isValid() || lastPass.secsTo(clock) >= ZKLocalRecordFileMng::kRoomWaitSecs);
            lastPass = clock;
            ++passes;
        }
        QVERIFY2(passes >= 4, qPrintable(QString::number(passes)));
        // The last ones are told at the first check a minute on, with that pass's.
        clock = clock.addSecs(2 * ZKLocalRecordFileMng::kDeletionNoticeSecs);
        s.rule.checkDisk(false);
        ++passes;
        QCOMPARE(s.index.count(), 2);
        const int deleted = kClosed;
        qInstallMessageHandler(previous);

        int counted = 0;
        static const QRegularExpression count(QStringLiteral("^to make room, (\\d+) recording"));
        for (const QString &line : std::as_const(logged))
            counted += count.match(line).captured(1).toInt();
        QCOMPARE(counted, deleted); // every deletion is in the log
        QCOMPARE(logged.size(), passes);
        // The operator heard of every pass's deletions, and once, standing, that the path keeps
        // too little.
        const QString head = uiText(8474).section(QLatin1Char('%'), 1, 1).mid(1);
        QCOMPARE(std::count_if(s.toasts.cbegin(), s.toasts.cend(), [&head](const QString &t) { return t.contains(head); }), passes);
        QCoreApplication::processEvents();
        const QString tooSmall = uiText(8491).section(QLatin1Char('%'), 0, 0);
        QCOMPARE(std::count_if(standing.cbegin(), standing.cend(), [&tooSmall](const QString &t) { return t.startsWith(tooSmall); }), 1);
        QVERIFY(s.toasts.filter(tooSmall).isEmpty());
    }

    // A path barely above the limit with Loop Recording: every recording goes soon after it
    // closed. The rule is sound, but the operator is told (and the log says) once, in a notice
    // that stands, that the path keeps only that long of recordings for the channels recording to
    // it; the notice goes once it kept enough, and stands again when it falls short anew. Every
    // pass's deletions are still told.
    void aPathTooSmallForWhatIsRecordedToItIsToldOnce()
    {
        storeSavePaths({{savePath('a'), 1}}, 0);
        ZKTreeModel *m = model(1);
        TwoChannelRule s(m);
        StandingNotices notices;
        const QMap<QString, QString> &standing = notices.standing;
        // The rule looks a minute after each save: a recording deleted the second it was saved
        // tells nothing of how long the path keeps recordings. Each check comes once the room of
        // the last pass had time to show.
        QDateTime clock = QDateTime::currentDateTime().addSecs(60);
        s.rule.setClock([&clock] { return clock; });
        const auto check = [&] {
            s.rule.checkDisk(false);
            QCoreApplication::processEvents();
            clock = clock.addSecs(ZKLocalRecordFileMng::kRoomWaitSecs);
        };
        const QString head = uiText(8491).section(QLatin1Char('%'), 0, 0);
        const auto keepNotices = [&] {
            return int(std::count_if(standing.cbegin(), standing.cend(), [&head](const QString &t) { return t.startsWith(head); }));
        };
        // A start that makes room before anything records there: an earlier run's recent file goes,
        // but no channel records to the path, so there is nothing to tell.
        recorded(s.index, s.yard, 'a', 0, QStringLiteral("earlier-run.rf"), true, 1);
        m_free[folder("a")] = 3000;
        check();
        QCOMPARE(s.index.count(), 0);
        QCOMPARE(keepNotices(), 0);

        // Both channels are writing a file there (1 MB each); each closed recording makes it short.
        recorded(s.index, s.gate, 'a', 0, QStringLiteral("gate-writing.rf"), false, 1)->SaveTime = clock.addSecs(-60);
        recorded(s.index, s.yard, 'a', 0, QStringLiteral("yard-writing.rf"), false, 1)->SaveTime = clock.addSecs(-60);
        m_free[folder("a")] = 3002;
        const QRegularExpression told(QStringLiteral("save path .*localRecordFile.* is too small for what is recorded "
                                                     "to it: it keeps only about .* for the 2 channel"));
        const auto deletionNotices = [&s] {
            const QString part = uiText(8474).section(QLatin1Char('%'), 1, 1).mid(1);
            return int(std::count_if(s.toasts.cbegin(), s.toasts.cend(), [&part](const QString &t) { return t.contains(part); }));
        };

        QTest::ignoreMessage(QtWarningMsg, told);
        for (int i = 0; i < 5; ++i) {
            recorded(s.index, s.gate, 'a', 0, QStringLiteral("closed%1.rf").arg(i), true, 1)->SaveTime = clock.addSecs(-59);
            check();
            QCOMPARE(s.index.count(), 2); // the recording that closed went
        }
        QCOMPARE(keepNotices(), 1);
        QCOMPARE(notices.shown.size(), 1);
        const QString notice = *std::find_if(standing.cbegin(), standing.cend(), [&head](const QString &t) { return t.startsWith(head); });
        QVERIFY2(notice.contains(noticePath(savePath('a'))) && notice.contains(uiText(8492).section(QLatin1Char('%'), 1).mid(1))
                     && notice.contains(QStringLiteral(" 2 ")),
                 qPrintable(notice));
        QVERIFY(s.toasts.filter(head).isEmpty());
        // Every pass's deletions are told all the same, gathered once a minute (the earlier run's
        // recording too).
        QCOMPARE(deletionNotices(), 6);

        // Hours of recordings kept again, by each channel: the notice goes; short again, it
        // stands again.
        for (int hours : {3, 2})
            for (const TestChannel *ch : {&s.yard, &s.gate}) {
                ZKLocalRecordFileInfo *old = recorded(s.index, *ch, 'a', 0,
                                                      QStringLiteral("hours%1-%2.rf").arg(hours).arg(ch->channel->ID), true, 1);
                old->SaveTime = QDateTime::currentDateTime().addSecs(-hours * 3600);
            }
        m_free[folder("a")] = 3005;
        check();
        QCOMPARE(s.index.count(), 5);
        QCOMPARE(keepNotices(), 0);
        check(); // its room showed
        QTest::ignoreMessage(QtWarningMsg, told);
        m_free[folder("a")] = 3002;
        recorded(s.index, s.gate, 'a', 0, QStringLiteral("closed-again.rf"), true, 1);
        for (int i = 0; i < 4; ++i)
            check(); // takes those of hours ago, then the new one
        recorded(s.index, s.gate, 'a', 0, QStringLiteral("closed-last.rf"), true, 1);
        check();
        QCOMPARE(s.index.count(), 2);
        QCOMPARE(keepNotices(), 1);
        // Told again when it fell short anew, and whenever its figure changed, never the same
        // text twice in a row.
        QVERIFY(notices.shown.size() >= 2);
        for (qsizetype i = 1; i < notices.shown.size(); ++i)
            QVERIFY2(notices.shown.at(i) != notices.shown.at(i - 1), qPrintable(notices.shown.at(i)));
    }

    // A standing notice goes when what it tells is over, whatever ended it: a save path whose
    // folder went is made again with "Add save path", unchecked, or its folder is back.
    void aStandingNoticeGoesWhenItsCauseEnds_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("made again with Add save path") << QStringLiteral("add");
        QTest::newRow("unchecked and saved") << QStringLiteral("uncheck");
        QTest::newRow("its folder back") << QStringLiteral("back");
    }
    void aStandingNoticeGoesWhenItsCauseEnds()
    {
        QFETCH(QString, ending);
        storeSavePaths({{savePath('a'), 1}, {savePath('b'), 1}}, 1);
        m_free[folder("a")] = 9000;
        m_free[folder("b")] = 9000;
        ZKTreeModel *m = model();
        QMap<QString, QString> standing;
        setStandingNoticeHandlers([&standing](const QString &key, const QString &text) { standing.insert(key, text); },
                                  [&standing](const QString &key) { standing.remove(key); });
        const auto unhook = qScopeGuard([] { setStandingNoticeHandlers({}, {}); });
        const QString aside = folder("a/aside");
        QVERIFY(QDir().rename(savePath('a'), aside));
        m->checkSavePathFolders();
        QTRY_COMPARE_WITH_TIMEOUT(standing.size(), 1, kEventWaitMs);
        QCOMPARE(standing.first(), uiText(ZKTreeModel::kTextFolderMissing).arg(QDir::toNativeSeparators(savePath('a'))));

        if (ending == QLatin1String("add")) {
            QCOMPARE(m->addSavePath(savePath('a'), nullptr, nullptr), 0);
        } else if (ending == QLatin1String("uncheck")) {
            m->setSavePathChecked(0, Qt::Unchecked);
            m->checkSavePathFolders();
        } else {
            QVERIFY(QDir().rename(aside, savePath('a')));
            m->checkSavePathFolders();
        }
        QTRY_VERIFY_WITH_TIMEOUT(standing.isEmpty(), kEventWaitMs);
        m->checkSavePathFolders();
        QCoreApplication::processEvents();
        QVERIFY(standing.isEmpty());
    }

    void aFileBeingRecordedIsNeverDeleted()
    {
        storeSavePaths({{savePath('a'), 1}}, 0);
        ZKTreeModel *m = model(1);
        m_free[folder("a")] = 3001; // 1 MB short with both files on it
        ZKLocalRecordFileInfosMng index;
        TestChannel ch(QStringLiteral("Gate"), 12, 345, 0);
        TestChannel other(QStringLiteral("Yard"), 13, 346, 1);
        ZKLocalRecordFileInfo *closed = recorded(index, ch, 'a', 3, QStringLiteral("closed.rf"), true, 1);
        ZKLocalRecordFileInfo *open = recorded(index, other, 'a', 3, QStringLiteral("open.rf"), false, 1);
        const QString closedPath = closed->filePath;
        QVERIFY(open->recording);
        ZKLocalRecordFileMng rule;
        rule.setSources(&index, m);
        QDateTime clock = QDateTime::currentDateTime();
        rule.setClock([&clock] { return clock; });
        rule.checkDisk(false);
        QVERIFY(!QFileInfo::exists(closedPath));
        QVERIFY(QFileInfo::exists(open->filePath));
        QVERIFY(index.contains(open));
        QCOMPARE(index.count(), 1);
        // Once closed it is an ordinary old file, deleted once the room of the last pass showed.
        index.finishFileInfo(other.channel, 0, 0);
        const QString later = recorded(index, ch, 'a', 0, QStringLiteral("later.rf"), true, 1)->filePath;
        clock = clock.addSecs(ZKLocalRecordFileMng::kRoomWaitSecs);
        rule.checkDisk(false);
        QVERIFY(!QFileInfo::exists(open->filePath));
        QVERIFY(QFileInfo::exists(later));
        QCOMPARE(index.count(), 1);
    }

    // Recordings indexed late (restored from another folder) are still deleted by their day: an
    // older day goes before the newer recordings indexed before it.
    void aRestoredOlderDayGoesBeforeNewerRecordings()
    {
        storeSavePaths({{savePath('a'), 1}}, 0);
        ZKTreeModel *m = model(1);
        ZKLocalRecordFileInfosMng index;
        TestChannel ch(QStringLiteral("Gate"), 12, 345, 0);
        const QString newer = recorded(index, ch, 'a', 1, QStringLiteral("newer.rf"), true, 1)->filePath;
        const QString restored = recorded(index, ch, 'a', 4, QStringLiteral("restored.rf"), true, 1)->filePath;
        m_free[folder("a")] = 2999 + 2; // 1 MB short with both files on it
        ZKLocalRecordFileMng rule;
        rule.setSources(&index, m);
        rule.checkDisk(false);
        QVERIFY(!QFileInfo::exists(restored));
        QVERIFY(QFileInfo::exists(newer));
        QCOMPARE(index.count(), 1);
    }

    // The console's own holds, as the disk rule asks them: a file held twice stays held until both
    // let it go, and another spelling of its path (a link to its folder, "..") names it too.
    void aHeldFileIsKnownUntilEveryHolderLetsGo()
    {
        const QString file = folder("a/held.rf");
        QDir().mkpath(folder("a"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(QFile::link(folder("a"), folder("linked")));
        const auto unlink = qScopeGuard([this] { QFile::remove(folder("linked")); });
        QVERIFY(!HeldRecordFiles::isHeld(file));
        auto pane = std::make_unique<HeldRecordFiles::Hold>(QStringList{file});
        HeldRecordFiles::Hold copy(QStringList{folder("b/../a/held.rf")});
        for (const QString &spelling : {file, folder("linked/held.rf"), folder("a/./held.rf")})
            QVERIFY2(HeldRecordFiles::isHeld(spelling), qPrintable(spelling));
        pane.reset();
        QVERIFY(HeldRecordFiles::isHeld(file));
        HeldRecordFiles::Hold moved(std::move(copy));
        copy.release(); // moved from: lets nothing go
        QVERIFY(HeldRecordFiles::isHeld(file));
        moved.release();
        QVERIFY(!HeldRecordFiles::isHeld(file));
        QVERIFY(!HeldRecordFiles::isHeld(folder("linked/held.rf")));
    }

    // Loop Recording deletes no more than the room lacks, by the files' own sizes. The oldest
    // recordings, open in Local Playback's player, stay and the next oldest go instead; one
    // another program holds open is deleted and counts by its size, though its room does not
    // come back at once: nothing more goes for it. With only held recordings left recording stops
    // and the operator is told once, in a standing notice that goes when the player closes them.
    void loopRecordingDeletesNoMoreThanTheLackAndLeavesHeldOnes()
    {
        storeSavePaths({{savePath('a'), 1}}, 0);
        ZKTreeModel *m = model(1);
        TwoChannelRule s(m);
        StandingNotices notices;
        const QMap<QString, QString> &standing = notices.standing;
        QDateTime clock = QDateTime::currentDateTime();
        s.rule.setClock([&clock] { return clock; });
        QSignalSpy full(&s.rule, &ZKLocalRecordFileMng::DirFullSignal);
        const auto exists = [](const QString &path) { return QFileInfo::exists(path); };

        // Oldest first, 1 MB each.
        const QString played1 = recorded(s.index, s.gate, 'a', 3, QStringLiteral("played1.rf"), true, 1)->filePath;
        const QString played2 = recorded(s.index, s.yard, 'a', 3, QStringLiteral("played2.rf"), true, 1)->filePath;
        const QString elsewhere = recorded(s.index, s.gate, 'a', 2, QStringLiteral("elsewhere.rf"), true, 1)->filePath;
        const QString free4 = recorded(s.index, s.yard, 'a', 2, QStringLiteral("free4.rf"), true, 1)->filePath;
        const QString free5 = recorded(s.index, s.gate, 'a', 1, QStringLiteral("free5.rf"), true, 1)->filePath;
        HeldRecordFiles::Hold player(QStringList{played1, played2});
        m_heldElsewhere.insert(elsewhere, 1 << 20);

        // 2 MB short: the played ones stay; the one held elsewhere and the next go, no more.
        m_free[folder("a")] = 2998 + 5;
        s.rule.checkDisk(false);
        for (const QString &path : {played1, played2, free5})
            QVERIFY2(exists(path), qPrintable(path));
        for (const QString &path : {elsewhere, free4})
            QVERIFY2(!exists(path), qPrintable(path));
        QCOMPARE(m->savePaths().at(0).flag, int(ZKTreeModel::SavePathUsable));
        // A megabyte did not come back yet: nothing more goes while the room may still show.
        for (int secs : {1, 30, 59}) {
            clock = clock.addSecs(secs == 1 ? 1 : secs - (secs == 30 ? 1 : 30));
            s.rule.checkDisk(false);
            QVERIFY(exists(free5));
            QCOMPARE(m->savePaths().at(0).flag, int(ZKTreeModel::SavePathUsable));
        }
        QCOMPARE(full.count(), 0);
        // Half of it came back: deleting is still worth it, as much as lacks now.
        clock = clock.addSecs(ZKLocalRecordFileMng::kRoomWaitSecs);
        s.rule.checkDisk(false);
        QVERIFY(!exists(free5));
        clock = clock.addSecs(ZKLocalRecordFileMng::kRoomWaitSecs);
        s.rule.checkDisk(false);
        QCOMPARE(full.count(), 0);
        QCOMPARE(notices.shown.size(), 0);

        // 2 MB short with only held recordings left: recording stops and the operator hears once
        // that the player holds the oldest recordings.
        m_free[folder("a")] = 2998 + 3 + 1;
        s.rule.checkDisk(false);
        QVERIFY(exists(played1) && exists(played2));
        QCOMPARE(full.count(), 1);
        QCOMPARE(full.last().first().toBool(), false);
        QTRY_COMPARE_WITH_TIMEOUT(standing.size(), 1, kEventWaitMs);
        QCOMPARE(standing.first(), uiText(ZKTreeModel::kTextOldestHeld).arg(QDir::toNativeSeparators(savePath('a'))));
        for (int i = 0; i < 3; ++i)
            s.rule.checkDisk(true);
        QCoreApplication::processEvents();
        QCOMPARE(notices.shown.size(), 1);
        QCOMPARE(full.count(), 1);

        // The player closes them: they go, recording resumes, the notice goes.
        player.release();
        s.rule.checkDisk(true);
        QVERIFY(!exists(played1));
        QCOMPARE(full.count(), 2);
        QCOMPARE(full.last().first().toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(standing.isEmpty(), kEventWaitMs);
        QCOMPARE(notices.shown.size(), 1);
    }

private:
    // One save path on a scripted volume, six closed recordings of 1 MB oldest first, the rule
    // on a clock the test steps, and the notices caught.
    struct ScriptedLoop
    {
        std::unique_ptr<TwoChannelRule> s;
        QStringList files;
        StandingNotices notices;
        const QMap<QString, QString> &standing = notices.standing;
        const QStringList &shown = notices.shown; // every standing notice told
        QDateTime clock = QDateTime::currentDateTime();
        std::unique_ptr<QSignalSpy> full;
        int left() const
        {
            return int(std::count_if(files.cbegin(), files.cend(), [](const QString &f) { return QFileInfo::exists(f); }));
        }
    };
    // The rule as the console builds it, on the scripted facts and settling.
    void scriptRule(ZKLocalRecordFileMng &rule, Platform::FileFacts::Fact sharing = Platform::FileFacts::No)
    {
        rule.setFactsSource([this, sharing](const QString &path) {
            Platform::FileFacts facts;
            struct stat st {};
            if (::stat(QFile::encodeName(path).constData(), &st) != 0)
                return facts;
            facts.present = true;
            facts.diskBytes = quint64(st.st_blocks) * 512;
            facts.links = quint64(st.st_nlink);
            facts.shared = m_sharedFiles.contains(path) ? Platform::FileFacts::Yes : sharing;
            facts.openElsewhere = m_openElsewhere.contains(path) ? Platform::FileFacts::Yes : Platform::FileFacts::No;
            return facts;
        });
        rule.setSettle([this](const QString &) { m_unsettled = 0; });
    }
    void startScriptedLoop(ScriptedLoop &loop, quint64 lackMB, Platform::FileFacts::Fact sharing = Platform::FileFacts::No)
    {
        storeSavePaths({{savePath('a'), 1}}, 0);
        ZKTreeModel *m = model(1);
        loop.s = std::make_unique<TwoChannelRule>(m);
        scriptRule(loop.s->rule, sharing);
        m_clock = loop.clock;
        loop.s->rule.setClock([this, &loop] {
            m_clock = loop.clock;
            return loop.clock;
        });
        for (int i = 0; i < 6; ++i)
            loop.files << recorded(loop.s->index, i % 2 ? loop.s->yard : loop.s->gate, 'a', 6 - i,
                                   QStringLiteral("r%1.rf").arg(i), true, 1)->filePath;
        m_free[folder("a")] = 3000 + 6 - lackMB;
        loop.full = std::make_unique<QSignalSpy>(&loop.s->rule, &ZKLocalRecordFileMng::DirFullSignal);
    }
    // As the engine does: while recording is stopped for want of room, the check waits for it.
    void stepLoop(ScriptedLoop &loop, int secs)
    {
        loop.clock = loop.clock.addSecs(secs);
        loop.s->rule.checkDisk(!loop.full->isEmpty() && !loop.full->last().first().toBool());
        QCoreApplication::processEvents();
    }

private slots:
    // (a) A volume that gives nothing back (a snapshot keeps every deleted byte): one pass
    // deletes no more than the lack by the files' sizes; once the room had time to show and did
    // not, nothing more is deleted there, the path counts as full, and a standing notice names
    // it, once. When the volume's free room rises by itself, the rule works as before.
    void aVolumeThatGivesNothingBackLosesNoMoreThanTheLack()
    {
        ScriptedLoop loop;
        startScriptedLoop(loop, 2);
        for (const QString &file : std::as_const(loop.files))
            m_heldElsewhere.insert(file, 1 << 20); // the snapshot
        stepLoop(loop, 0);
        QCOMPARE(loop.left(), 4);
        for (int i = 0; i < 4; ++i)
            stepLoop(loop, 20);
        QCOMPARE(loop.left(), 4);
        QCOMPARE(loop.s->index.count(), 4);
        ZKTreeModel *m = ZKTreeModel::instance();
        QCOMPARE(m->savePaths().at(0).flag, int(ZKTreeModel::SavePathFull));
        QCOMPARE(loop.s->rule.loopStateOf(savePath('a')), int(ZKLocalRecordFileMng::LoopNoRoomBack));
        QCOMPARE(loop.full->count(), 1);
        QCOMPARE(loop.full->last().first().toBool(), false);
        const QString notice = uiText(ZKLocalRecordFileMng::kTextNoRoomBack).arg(QDir::toNativeSeparators(savePath('a')));
        QTRY_COMPARE_WITH_TIMEOUT(loop.standing.values(), QStringList{notice}, kEventWaitMs);
        // Later passes, recording stopped or not, delete nothing and tell nothing more.
        for (int i = 0; i < 5; ++i)
            stepLoop(loop, ZKLocalRecordFileMng::kRoomWaitSecs);
        QCOMPARE(loop.left(), 4);
        QCOMPARE(loop.shown, QStringList{notice});

        // The snapshot is deleted: the room rises by itself, the notice goes, and the rule works
        // as before, again no more than what lacks.
        m_heldElsewhere.clear();
        stepLoop(loop, ZKLocalRecordFileMng::kCauseReadingSecs);
        QTRY_VERIFY_WITH_TIMEOUT(loop.standing.isEmpty(), kEventWaitMs);
        QCOMPARE(loop.s->rule.loopStateOf(savePath('a')), int(ZKLocalRecordFileMng::LoopDeleting));
        QCOMPARE(loop.full->last().first().toBool(), true);
        QCOMPARE(loop.left(), 4);
        recorded(loop.s->index, loop.s->gate, 'a', 0, QStringLiteral("new.rf"), true, 1);
        stepLoop(loop, 1);
        QCOMPARE(loop.left(), 3);
        QCOMPARE(loop.shown.size(), 1);
    }

    // (b) A file system that gives a deleted file's room back at its next commit, 30 s later:
    // one pass, and no second deletion before the room shows.
    void roomGivenBackLateIsWaitedFor()
    {
        ScriptedLoop loop;
        startScriptedLoop(loop, 2);
        m_lateSecs = 30;
        for (const QString &file : std::as_const(loop.files))
            m_late.insert(file, 1 << 20);
        stepLoop(loop, 0);
        QCOMPARE(loop.left(), 4);
        for (int secs : {1, 10, 18}) // 29 s after the unlink: nothing has shown yet
            stepLoop(loop, secs);
        QCOMPARE(loop.left(), 4);
        QCOMPARE(ZKTreeModel::instance()->savePaths().at(0).flag, int(ZKTreeModel::SavePathUsable));
        for (int i = 0; i < 4; ++i)
            stepLoop(loop, 20);
        QCOMPARE(loop.left(), 4);
        QCOMPARE(loop.full->count(), 0);
        QCOMPARE(loop.s->rule.loopStateOf(savePath('a')), int(ZKLocalRecordFileMng::LoopDeleting));
        QVERIFY(loop.shown.isEmpty());
    }

    // (c) The volume shrinks while the room of a pass is awaited (the other channels write):
    // nothing more is deleted meanwhile, and what they wrote does not count against the room
    // that came back: the rule goes on by what lacks then.
    void writingMeanwhileDeletesNoMore()
    {
        ScriptedLoop loop;
        startScriptedLoop(loop, 2);
        const QString writing = recorded(loop.s->index, loop.s->gate, 'a', 0, QStringLiteral("writing.rf"), false, 0)->filePath;
        stepLoop(loop, 0);
        QCOMPARE(loop.left(), 4);
        m_growing = writing;
        m_growBytes = 1 << 20; // a megabyte at every look at the volume
        for (int i = 0; i < 3; ++i)
            stepLoop(loop, 15);
        QCOMPARE(loop.left(), 4);
        QCOMPARE(ZKTreeModel::instance()->savePaths().at(0).flag, int(ZKTreeModel::SavePathUsable));
        m_growing.clear();
        // The room came back, though the volume shows less free than before the pass.
        stepLoop(loop, ZKLocalRecordFileMng::kRoomWaitSecs);
        QCOMPARE(loop.s->rule.loopStateOf(savePath('a')), int(ZKLocalRecordFileMng::LoopDeleting));
        QVERIFY(loop.left() < 4); // and the rule goes on, by what lacks now
        QVERIFY(loop.shown.isEmpty());
        QCOMPARE(loop.full->count(), 0);
    }

    // (d) A recording with another hard link frees nothing: it is left, and the next goes.
    void aRecordingWithAnotherLinkIsLeft()
    {
        ScriptedLoop loop;
        startScriptedLoop(loop, 1);
        QVERIFY(::link(QFile::encodeName(loop.files.at(0)).constData(),
                       QFile::encodeName(folder("a/second-link.rf")).constData()) == 0);
        m_free[folder("a")] = 3000 + 7 - 1;
        stepLoop(loop, 0);
        QVERIFY(QFileInfo::exists(loop.files.at(0)));
        QVERIFY(!QFileInfo::exists(loop.files.at(1)));
        QCOMPARE(loop.left(), 5);
    }

    // (e) Running recordings are cut only when a minute old, and only when the closed ones do
    // not make the room; a path that cannot keep a minute of its channels is full, and a notice
    // that stands says it is too small, until the operator changes the save paths.
    void aPathTooSmallForAMinuteCutsNoYoungRecording()
    {
        ScriptedLoop loop;
        startScriptedLoop(loop, 0);
        QSignalSpy cut(&loop.s->rule, &ZKLocalRecordFileMng::cutRecordFilesReq);
        connect(&loop.s->rule, &ZKLocalRecordFileMng::cutRecordFilesReq, &loop.s->rule, [&loop] {
            loop.s->index.finishFileInfo(loop.s->gate.channel, 0, 0);
            loop.s->index.finishFileInfo(loop.s->yard.channel, 0, 0);
        });
        for (const QString &file : std::as_const(loop.files))
            QVERIFY(QFile::remove(file));
        loop.s->index.saveFileInfos();
        ZKLocalRecordFileInfo *gate = recorded(loop.s->index, loop.s->gate, 'a', 0, QStringLiteral("gate.rf"), false, 1);
        ZKLocalRecordFileInfo *yard = recorded(loop.s->index, loop.s->yard, 'a', 0, QStringLiteral("yard.rf"), false, 1);
        gate->SaveTime = loop.clock.addSecs(-20);
        yard->SaveTime = loop.clock.addSecs(-20);
        const QString gatePath = gate->filePath;
        m_free[folder("a")] = 3000 + 2 - 1; // 1 MB short
        // Twenty and fifty seconds old: not cut, recording goes on there.
        stepLoop(loop, 0);
        stepLoop(loop, 30);
        QCOMPARE(cut.count(), 0);
        QCOMPARE(loop.full->count(), 0);
        QCOMPARE(ZKTreeModel::instance()->savePaths().at(0).flag, int(ZKTreeModel::SavePathUsable));
        // A minute old: cut, and the next check deletes the oldest, as much as lacks.
        stepLoop(loop, 10);
        QCOMPARE(cut.count(), 1);
        QVERIFY(QFileInfo::exists(gatePath));
        stepLoop(loop, 1);
        QCOMPARE(loop.s->index.count(), 1);

        // 100 MB short with a megabyte of recordings: the path cannot keep a minute.
        stepLoop(loop, ZKLocalRecordFileMng::kRoomWaitSecs);
        m_free[folder("a")] = 2900;
        stepLoop(loop, ZKLocalRecordFileMng::kRoomWaitSecs);
        QCOMPARE(loop.full->count(), 1);
        QCOMPARE(loop.full->last().first().toBool(), false);
        // Nothing left to delete there would make it: the one recording left stays.
        QCOMPARE(loop.s->index.count(), 1);
        QCOMPARE(loop.s->rule.loopStateOf(savePath('a')), int(ZKLocalRecordFileMng::LoopTooSmall));
        const QString notice = uiText(ZKLocalRecordFileMng::kTextTooSmall).section(QLatin1Char('%'), 0, 0)
            + QDir::toNativeSeparators(savePath('a'));
        QTRY_COMPARE_WITH_TIMEOUT(loop.standing.size(), 1, kEventWaitMs);
        QVERIFY2(loop.standing.first().startsWith(notice), qPrintable(loop.standing.first()));
        QCOMPARE(cut.count(), 1);
        for (int i = 0; i < 3; ++i)
            stepLoop(loop, ZKLocalRecordFileMng::kRoomWaitSecs);
        QCOMPARE(loop.shown.size(), 1);
        QCOMPARE(loop.s->index.count(), 1);
        // The operator switches the path off and on again: Loop Recording tries it afresh, and
        // still deletes nothing that would not make the room.
        ZKTreeModel::instance()->setSavePathChecked(0, Qt::Unchecked);
        ZKTreeModel::instance()->setSavePathChecked(0, Qt::Checked);
        stepLoop(loop, 1); // the next check hears of it
        QCOMPARE(loop.s->index.count(), 1);
        QCOMPARE(loop.s->rule.loopStateOf(savePath('a')), int(ZKLocalRecordFileMng::LoopTooSmall));
        QTRY_COMPARE_WITH_TIMEOUT(loop.shown.size(), 2, kEventWaitMs);
        QCOMPARE(loop.standing.size(), 1);
    }

    // (f) The oldest recordings share their extents with a snapshot: nothing is deleted to find
    // out, nothing newer is reached for; the path is full at once, told once, and the rule works
    // again once they no longer share them.
    void aSnapshotStopsLoopRecordingBeforeItDeletes()
    {
        ScriptedLoop loop;
        startScriptedLoop(loop, 2);
        RecordNotices rows;
        for (int i = 0; i < 3; ++i)
            m_sharedFiles.insert(loop.files.at(i));
        stepLoop(loop, 0);
        QCOMPARE(loop.left(), 6);
        QCOMPARE(loop.s->rule.loopStateOf(savePath('a')), int(ZKLocalRecordFileMng::LoopShared));
        QCOMPARE(ZKTreeModel::instance()->savePaths().at(0).flag, int(ZKTreeModel::SavePathFull));
        QCOMPARE(loop.full->count(), 1);
        const QString notice = uiText(ZKLocalRecordFileMng::kTextShared).arg(QDir::toNativeSeparators(savePath('a')));
        QTRY_COMPARE_WITH_TIMEOUT(loop.standing.values(), QStringList{notice}, kEventWaitMs);
        for (int i = 0; i < 4; ++i)
            stepLoop(loop, ZKLocalRecordFileMng::kCauseReadingSecs);
        QCOMPARE(loop.left(), 6);
        QCOMPARE(loop.shown, QStringList{notice});
        QCOMPARE(rows.loopRows, QStringList{notice});

        // The snapshot is deleted: read again within a minute, and no more than the lack goes.
        m_sharedFiles.clear();
        stepLoop(loop, ZKLocalRecordFileMng::kCauseReadingSecs);
        QTRY_VERIFY_WITH_TIMEOUT(loop.standing.isEmpty(), kEventWaitMs);
        QCOMPARE(loop.s->rule.loopStateOf(savePath('a')), int(ZKLocalRecordFileMng::LoopDeleting));
        QCOMPARE(loop.left(), 4);
        QCOMPARE(loop.full->last().first().toBool(), true);
        QVERIFY(rows.loopRows.contains(uiText(ZKLocalRecordFileMng::kTextDeletesAgain).arg(QDir::toNativeSeparators(savePath('a')))));
    }

    // (g) A recording another program holds open (a backup reading it) is passed over for the
    // next oldest, no more than the lack.
    void aFileAnotherProgramHoldsIsPassedOver()
    {
        ScriptedLoop loop;
        startScriptedLoop(loop, 2);
        m_openElsewhere.insert(loop.files.at(0));
        stepLoop(loop, 0);
        QVERIFY(QFileInfo::exists(loop.files.at(0)));
        QVERIFY(!QFileInfo::exists(loop.files.at(1)) && !QFileInfo::exists(loop.files.at(2)));
        QCOMPARE(loop.left(), 4);
        QCOMPARE(loop.s->rule.loopStateOf(savePath('a')), int(ZKLocalRecordFileMng::LoopDeleting));
    }

    // (h) Another program took more room than all the recordings there: nothing goes, the path
    // is full, and the notice says what takes the room; room freed by that program ends it.
    void aLackLargerThanAllThatMayGoDeletesNothing()
    {
        ScriptedLoop loop;
        startScriptedLoop(loop, 20); // 6 MB of recordings, 20 MB lacking
        stepLoop(loop, 0);
        QCOMPARE(loop.left(), 6);
        QCOMPARE(loop.s->rule.loopStateOf(savePath('a')), int(ZKLocalRecordFileMng::LoopTooSmall));
        const QString told = uiText(ZKLocalRecordFileMng::kTextTooSmall)
                                 .arg(QDir::toNativeSeparators(savePath('a')))
                                 .arg(20)
                                 .arg(6)
                                 .arg(10000 - 2980 - 6);
        QTRY_COMPARE_WITH_TIMEOUT(loop.standing.values(), QStringList{told}, kEventWaitMs);
        // The other program takes 4 MB more: the figures follow.
        m_free[folder("a")] = *m_free[folder("a")] - 4;
        stepLoop(loop, ZKLocalRecordFileMng::kCauseReadingSecs);
        QCOMPARE(loop.left(), 6);
        QTRY_COMPARE_WITH_TIMEOUT(loop.standing.values(),
                                  QStringList{uiText(ZKLocalRecordFileMng::kTextTooSmall)
                                                  .arg(QDir::toNativeSeparators(savePath('a')))
                                                  .arg(24)
                                                  .arg(6)
                                                  .arg(10000 - 2976 - 6)},
                                  kEventWaitMs);
        // It deletes its files: the room is back, nothing of the recordings went.
        m_free[folder("a")] = 3100;
        stepLoop(loop, ZKLocalRecordFileMng::kCauseReadingSecs);
        QTRY_VERIFY_WITH_TIMEOUT(loop.standing.isEmpty(), kEventWaitMs);
        QCOMPARE(loop.left(), 6);
        QCOMPARE(loop.full->last().first().toBool(), true);
    }

    // (i) A share whose facts cannot be read keeps what was deleted (a snapshot on the server),
    // and its figure counts writes late: settled before it is read, the judgement is not fooled
    // by what the channels wrote meanwhile.
    void writesCountedLateDoNotFoolTheJudgement()
    {
        ScriptedLoop loop;
        startScriptedLoop(loop, 2, Platform::FileFacts::Unknown);
        const QString writing = recorded(loop.s->index, loop.s->gate, 'a', 0, QStringLiteral("writing.rf"), false, 0)->filePath;
        for (const QString &file : std::as_const(loop.files))
            m_heldElsewhere.insert(file, 1 << 20);
        stepLoop(loop, 0);
        QCOMPARE(loop.left(), 4);
        for (int i = 0; i < 4; ++i) {
            QFile growing(writing);
            QVERIFY(growing.open(QIODevice::Append));
            growing.write(QByteArray(1 << 20, '\x5a'));
            m_unsettled += 1 << 20; // not in the volume's figure until it is settled
            stepLoop(loop, 20);
        }
        QCOMPARE(loop.s->rule.loopStateOf(savePath('a')), int(ZKLocalRecordFileMng::LoopNoRoomBack));
        QCOMPARE(loop.left(), 4);
    }

    // (j) The room of a pass showed at a reading during the wait: another program that fills
    // the volume later does not make it "no room back"; the rule then goes by what lacks, and
    // deletes nothing where that is more than all that may go.
    void roomThatShowedIsNotTakenBackByAnotherWriter()
    {
        ScriptedLoop loop;
        startScriptedLoop(loop, 2);
        stepLoop(loop, 0);
        QCOMPARE(loop.left(), 4);
        stepLoop(loop, ZKLocalRecordFileMng::kRoomReadingSecs);
        m_free[folder("a")] = *m_free[folder("a")] - 50;
        for (int i = 0; i < 3; ++i)
            stepLoop(loop, 20);
        QVERIFY(loop.s->rule.loopStateOf(savePath('a')) != int(ZKLocalRecordFileMng::LoopNoRoomBack));
        QCOMPARE(loop.s->rule.loopStateOf(savePath('a')), int(ZKLocalRecordFileMng::LoopTooSmall));
        QCOMPARE(loop.left(), 4);
    }

    // (k) Recordings and their pictures begun during the wait are the console's own writing:
    // the room came back though the volume shows less than before the pass.
    void picturesWrittenDuringTheWaitCount()
    {
        ScriptedLoop loop;
        startScriptedLoop(loop, 2, Platform::FileFacts::Unknown);
        stepLoop(loop, 0);
        QCOMPARE(loop.left(), 4);
        const QString begun = recorded(loop.s->index, loop.s->gate, 'a', 0, QStringLiteral("begun.rf"), false, 1)->filePath;
        QFile picture(FileSearch::snapshotNameOfVideo(begun));
        QVERIFY(picture.open(QIODevice::WriteOnly));
        picture.write(QByteArray(2 << 20, '\x5a'));
        picture.close();
        for (int i = 0; i < 4; ++i)
            stepLoop(loop, 20);
        QVERIFY(loop.s->rule.loopStateOf(savePath('a')) != int(ZKLocalRecordFileMng::LoopNoRoomBack));
        QVERIFY(loop.shown.filter(uiText(ZKLocalRecordFileMng::kTextNoRoomBack).left(20)).isEmpty());
    }

    // (l) A stop is kept across a restart with the save path's identity: the next start neither
    // records there nor deletes there, and tells it again; it ends when its cause does, and is
    // forgotten then.
    void aStopIsKeptAcrossARestart()
    {
        ScriptedLoop loop;
        startScriptedLoop(loop, 2);
        for (const QString &file : std::as_const(loop.files))
            m_sharedFiles.insert(file);
        stepLoop(loop, 0);
        QCOMPARE(loop.s->rule.loopStateOf(savePath('a')), int(ZKLocalRecordFileMng::LoopShared));
        const QString identity = ZKTreeModel::instance()->savePaths().at(0).identity;
        QVERIFY(!identity.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!settings()->value(QStringLiteral("LocalRecordLoopStops/") + identity).toString().isEmpty(),
                                 kEventWaitMs);

        // The console ends and starts again with the path stored usable.
        loop.s.reset();
        loop.notices.standing.clear();
        loop.notices.shown.clear();
        ZKTreeModel *m = model(1);
        m->setSavePathFlag(0, ZKTreeModel::SavePathUsable);
        loop.s = std::make_unique<TwoChannelRule>(m);
        scriptRule(loop.s->rule);
        loop.s->rule.setClock([&loop] { return loop.clock; });
        loop.full = std::make_unique<QSignalSpy>(&loop.s->rule, &ZKLocalRecordFileMng::DirFullSignal);
        stepLoop(loop, 1);
        QCOMPARE(loop.left(), 6);
        QCOMPARE(loop.s->rule.loopStateOf(savePath('a')), int(ZKLocalRecordFileMng::LoopShared));
        QCOMPARE(m->savePaths().at(0).flag, int(ZKTreeModel::SavePathFull));
        QCOMPARE(loop.full->count(), 1);
        QCOMPARE(loop.full->last().first().toBool(), false);
        QTRY_COMPARE_WITH_TIMEOUT(loop.standing.values(),
                                  QStringList{uiText(ZKLocalRecordFileMng::kTextShared).arg(QDir::toNativeSeparators(savePath('a')))},
                                  kEventWaitMs);

        m_sharedFiles.clear();
        stepLoop(loop, ZKLocalRecordFileMng::kCauseReadingSecs);
        QTRY_VERIFY_WITH_TIMEOUT(loop.standing.isEmpty(), kEventWaitMs);
        QCOMPARE(loop.left(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(settings()->value(QStringLiteral("LocalRecordLoopStops/") + identity).toString().isEmpty(),
                                 kEventWaitMs);
    }

    // Recording resumes only on a path that measures above the limit: one marked usable by a
    // deletion that did not free enough would stop it again at once.
    void resumingNeedsRoomMeasured()
    {
        storeSavePaths({{savePath('a'), 0}}, -1);
        ZKTreeModel *m = model(1);
        m_free[folder("a")] = 100;
        m_config->localRecordSaveIsCover.setValue(false);
        ZKLocalRecordFileInfosMng index;
        ZKLocalRecordFileMng rule;
        rule.setSources(&index, m);
        QSignalSpy full(&rule, &ZKLocalRecordFileMng::DirFullSignal);
        rule.checkDisk(true);
        QCOMPARE(full.count(), 0);
        m->setSavePathFlag(0, 1);
        rule.checkDisk(true);
        QCOMPARE(full.count(), 0);
        QCOMPARE(m->savePaths().at(0).flag, int(ZKTreeModel::SavePathFull));
        m_free[folder("a")] = 3000;
        rule.checkDisk(true);
        QCOMPARE(full.count(), 1);
        QCOMPARE(full.first().first().toBool(), true);
        QCOMPARE(m->currentSavePathIndex(), 0);
    }

    // --- the guard ---------------------------------------------------------------------------

    void theGuardWarnsAndStopsOnScriptedFigures_data()
    {
        QTest::addColumn<std::optional<quint64>>("freeMB");
        QTest::addColumn<bool>("warns");
        QTest::addColumn<bool>("stops");
        QTest::newRow("600") << std::optional<quint64>(600) << false << false;
        QTest::newRow("599") << std::optional<quint64>(599) << true << false;
        QTest::newRow("300") << std::optional<quint64>(300) << true << false;
        QTest::newRow("299") << std::optional<quint64>(299) << true << true;
        QTest::newRow("a full volume") << std::optional<quint64>(0) << true << true;
        QTest::newRow("not measurable") << std::optional<quint64>() << false << false;
    }

    void theGuardWarnsAndStopsOnScriptedFigures()
    {
        QFETCH(std::optional<quint64>, freeMB);
        QFETCH(bool, warns);
        QFETCH(bool, stops);
        m_free[folder("video")] = freeMB;
        m_config->diskFree.setValue(600);
        ZKLocalDiskInfo guard;
        QSignalSpy warned(&guard, &ZKLocalDiskInfo::showMessageRequest);
        QSignalSpy stopped(&guard, &ZKLocalDiskInfo::stopRecordRequest);
        QCOMPARE(guard.checkDiskSpace(folder("video/sub")), warns);
        QCOMPARE(warned.count(), warns ? 1 : 0);
        QCOMPARE(stopped.count(), stops ? 1 : 0);
    }
};

QTEST_MAIN(tst_DiskRule)
#include "tst_diskrule.moc"
