#include "localrecordtestsupport.h"

#include "localrecord/filesearch.h"
#include "localrecord/zklocaldiskinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zklocalrecordfilemng.h"
#include "localrecord/zktreemodel.h"

#include <QDir>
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
    void initTestCase() { QVERIFY(initTestConfig()); }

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
};

QTEST_MAIN(tst_SavePathVolumes)
#include "tst_savepathvolumes.moc"
