#include "localrecordtestsupport.h"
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
#include "localrecord/zklocaldiskinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zklocalrecordfilemng.h"
#include "localrecord/zktreemodel.h"

#include <QDir>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

// Save paths on two real (small, in-memory) volumes, measured through the platform layer.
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

    void fillingTheFirstVolumeMovesNewNamesToTheSecond()
    {
        if (::geteuid() != 0)
            QSKIP("mounting test volumes needs root; the scripted disk-rule tests cover the rule");
        QString why;
        // Just above the 3000 MB reserve; tmpfs takes memory only for what is written.
        const QString first = mountVolume(QStringLiteral("first"), 3010, &why);
        if (first.isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs test volume here: ") + why));
        const QString second = mountVolume(QStringLiteral("second"), 3100, &why);
        if (second.isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs test volume here: ") + why));

        RecordTestDatabase db;
        QVERIFY(db.create());
        AppConfig::settings()->remove(QStringLiteral("LocalRecordSaveMng"));
        // In-memory file systems are no disks for the scan; offer the two mounts as the volumes.
        ZKTreeModel::setVolumeSource([first, second] {
            QList<Platform::DiskVolume> out;
            for (const QString &root : {first, second}) {
                Platform::DiskVolume v;
                v.rootPath = root;
                out.append(v);
            }
            return out;
        });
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

    // A 20 MB volume mounted over the save path itself, as the operator may do: no path has
    // room. Every started row inside its schedule says so, one message and one alarm-log entry
    // say why, the save path's figures are the folder's own, and once the volume is gone the
    // path is measured again and recording resumes by itself, under either rule.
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
        const std::optional<quint64> diskFree = ZKLocalDiskInfo::freeSpaceMB(disk);
        if (!diskFree || *diskFree < ZKLocalRecordFileMng::kUsableMB + 100)
            QSKIP("the test folder's own volume has too little room to record on once the test volume goes");
        RecordTestDatabase db;
        QVERIFY(db.create());
        AppConfig *config = AppConfig::instance();
        AppConfig::settings()->remove(QStringLiteral("LocalRecordSaveMng"));
        config->localRecordSaveIsCover.setValue(overwrite);
        config->localRecordAutoCover.setValue(true);
        ZKTreeModel::setVolumeSource([disk] {
            Platform::DiskVolume v;
            v.rootPath = disk;
            return QList<Platform::DiskVolume>{v};
        });
        delete ZKTreeModel::instance();
        ZKTreeModel *model = ZKTreeModel::getInstance();
        QCOMPARE(model->savePaths().size(), 1);
        const QString folder = model->savePaths().first().path;
        const QByteArray mountPoint = QFile::encodeName(QDir::cleanPath(folder));
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=20m") != 0)
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs test volume here: ") + QString::fromLocal8Bit(std::strerror(errno))));
        bool mounted = true;
        const auto unmount = qScopeGuard([&mounted, mountPoint] {
            if (mounted)
                ::umount2(mountPoint.constData(), MNT_DETACH);
        });
        model->refreshSavePaths();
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
        ZKLocalRecordStrategy *strategy = registry.newStrategy(QStringLiteral("All day"));
        auto *times = new ZKLocalRecordStrategyTime;
        times->weekDay = ZKLocalRecordStrategyTime::kEveryDay;
        times->NomalRecord = QBitArray(ZKLocalRecordStrategyTime::kHalfHours, true);
        times->StrategyID = strategy->ID;
        QVERIFY(registry.addTime(times));
        std::vector<std::unique_ptr<TestChannel>> channels;
        for (ushort no = 0; no < 2; ++no) {
            channels.push_back(std::make_unique<TestChannel>(QStringLiteral("Dev%1").arg(no), 20 + no, 200 + no, no, 0));
            ZKGroupChannel *c = channels.back()->channel;
            channels.back()->device->setStatus(ZKDevice::Online);
            c->recordStrategy = strategy;
            c->scheduleStarted = c->scheduleChecked = true;
            strategy->appendChannel(c);
        }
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
        QVERIFY2(toasts.first().contains(QStringLiteral("MB free")), qPrintable(toasts.first()));
        QCOMPARE(alarms, QList<int>{2}); // HDD Full

        QCOMPARE(::umount2(mountPoint.constData(), 0), 0);
        mounted = false;
        for (const auto &ch : channels)
            QTRY_COMPARE_WITH_TIMEOUT(log.last(ch->channel), int(ZKLocalRecordOperator::StatusRecording), kEventWaitMs);
        for (const QString &path : device.paths())
            QVERIFY2(QDir::fromNativeSeparators(path).startsWith(folder), qPrintable(path));
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(alarms.size(), 1);
    }
};

QTEST_MAIN(tst_SavePathVolumes)
#include "tst_savepathvolumes.moc"
