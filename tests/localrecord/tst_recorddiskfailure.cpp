// A save path's disk failing while several channels record to it: ext4 on a loop image of the
// test's own, which turns itself read-only on an error as a failing disk does. Each channel's
// recording keeps its row with what plays, nothing is left on the disk without a row, and one
// notice names the folder and counts every channel stopped.
#include "recordemulatortestsupport.h"
#include "recordnotices.h"
#include "localrecord/recordenginethread.h"
#include "../loopdisk.h"
#include "net/zknet.h"
#include "testwait.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "device/sdk/qzkadapter.h"
#include "localrecord/filesearch.h"
#include "localrecord/localrecordhelpers.h"
#include "localrecord/zklocaldiskinfo.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "platform/diskvolumes.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace {
constexpr int kChannels = 6;
constexpr int kDiskMB = 256;
// Each file holds a few seconds of pictures before the disk fails.
constexpr qint64 kWrittenBytes = 64 * 1024;

// The sysfs switch of the ext4 file system mounted at the folder; empty when there is none.
QString errorSwitchOf(const QString &folder)
{
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return {};
    const QString point = QDir::cleanPath(folder);
    for (const Platform::MountEntry &m : Platform::mountEntries(mounts.readAll())) {
        if (!m.complete || m.mountPoint != point)
            continue;
        if (m.fileSystem != "ext4")
            return {};
        return QStringLiteral("/sys/fs/ext4/%1/trigger_fs_error").arg(QFileInfo(m.source).fileName());
    }
    return {};
}
} // namespace

class tst_RecordDiskFailure : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_volume;
    std::unique_ptr<LoopDisk> m_disk;
    QList<Platform::DiskVolume> m_volumes;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Model_ServiceLocator> m_locator;
    EmulatedRecorder m_recorder;
    QString m_errorSwitch;

private slots:
    void initTestCase()
    {
        qputenv("ORVADEX_SILENT_AUDIO", "1");
        QVERIFY(initTestConfig());
        loadEnglishTexts();
        m_volume = m_dir.filePath(QStringLiteral("recordings"));
        QVERIFY(QDir().mkpath(m_volume));
        m_disk = std::make_unique<LoopDisk>(m_dir.filePath(QStringLiteral("recordings.img")), m_volume, kDiskMB);
        if (!m_disk->mounted())
            QSKIP(qPrintable(QStringLiteral("no ext4 disk of the test's own: ") + m_disk->error()));
        // An error makes the file system read-only, as a failing disk's does.
        QVERIFY(::mount(nullptr, QFile::encodeName(m_volume).constData(), nullptr,
                        MS_REMOUNT | MS_NOSUID | MS_NODEV | MS_NOEXEC, "errors=remount-ro") == 0);
        m_errorSwitch = errorSwitchOf(m_volume);
        if (m_errorSwitch.isEmpty() || !QFileInfo(m_errorSwitch).isWritable())
            QSKIP("the kernel offers no way to make the test's file system fail");

        // The console's first start on a machine whose recording disk is the image.
        m_db = std::make_unique<TestDatabase>();
        Platform::DiskVolume volume;
        volume.rootPath = m_volume;
        m_volumes = {volume};
        ZKTreeModel::setVolumeSource([this] { return m_volumes; });
        AppConfig::settings()->remove(QStringLiteral("LocalRecordSaveMng"));
        // Room as the disk rule sees it: the image is small, the rule is not under test.
        ZKLocalDiskInfo::setMeasurement([](const QString &) {
            return std::optional<Platform::DiskSpace>(
                Platform::DiskSpace{QStringLiteral("/"), quint64(100000) << 20, quint64(90000) << 20});
        });
        delete ZKTreeModel::instance();
        m_locator = startModelsAsSuperUser();
        ZKTreeModel::getInstance()->refreshSavePaths();
        QVERIFY2(ZKTreeModel::getInstance()->currentSavePath().startsWith(m_volume),
                 qPrintable(ZKTreeModel::getInstance()->currentSavePath()));
        AppConfig::instance()->recordType.setValue(0); // the console's own format

        QCOMPARE(QZKAdapterPreInit(), 0);
        QCOMPARE(QZKAdapterInit(0, 1), 0);
        ZKNetSetTimeout(kEventWaitMs);
        QString error;
        QVERIFY2(m_recorder.start(kChannels, &error), qPrintable(error));
        QVERIFY(m_recorder.addToConsole());
    }

    void cleanupTestCase()
    {
        setToastHandler({});
        m_locator.reset();
        m_recorder.emu.reset();
        QZKAdapterRelease();
        delete ZKTreeModel::instance();
        ZKTreeModel::setVolumeSource({});
        ZKLocalDiskInfo::setMeasurement({});
        m_db.reset();
        m_disk.reset();
    }

    void aDiskTurningReadOnlyKeepsWhatEachChannelWrote()
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder.device->status(), int(ZKDevice::Online), kEventWaitMs);
        const QList<ZKGroupChannel *> channels =
            Model_ServiceLocator::groupsModel()->groups().first()->devices().first()->channels();
        QCOMPARE(channels.size(), kChannels);
        armAlwaysRecording(channels);
        ZKLocalRecordOperator *engine = ZKLocalRecordOperator::getInstance();
        // The notice waits for the burst's end; a loaded machine must not split it.
        engine->setNoticeGathering(5000, kEventWaitMs);
        RecordEngineThread engineThread(engine);
        ZKLocalRecordFileInfosMng *index = Model_ServiceLocator::localRecordFileInfosMng();
        const auto writing = [index] {
            int grown = 0;
            for (const ZKLocalRecordFileEntry &entry : index->entries())
                if (entry.recording && QFileInfo(QDir::fromNativeSeparators(entry.filePath)).size() > kWrittenBytes)
                    ++grown;
            return grown;
        };
        QTRY_COMPARE_WITH_TIMEOUT(writing(), kChannels, kEventWaitMs);
        RecordNotices notices;

        {
            QFile fail(m_errorSwitch);
            QVERIFY(fail.open(QIODevice::WriteOnly) && fail.write("disk failing under test\n") > 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(notices.toasts.size(), 1, kEventWaitMs);
        const QString notice = notices.toasts.first();
        const QString reason = QString::fromLocal8Bit(std::strerror(EROFS));
        const QString folder = QFileInfo(QDir::fromNativeSeparators(index->entries().first().filePath)).absolutePath();
        QVERIFY2(notice.startsWith(uiText(ZKLocalRecordOperator::kTextRecordsFailed).arg(kChannels).arg(QString()))
                     && notice.contains(reason) && notice.contains(noticePath(folder))
                     && notice.contains(uiText(ZKLocalRecordOperator::kTextRecordingKept)),
                 qPrintable(notice));
        QTest::qWait(500);
        QCOMPARE(notices.toasts.size(), 1);
        QVERIFY(engineThread.stop());

        // Every recording stopped keeps its row with what plays; a busy machine may close the
        // last rows after the notice.
        const auto allClosed = [index] {
            const QList<ZKLocalRecordFileEntry> all = index->entries();
            return std::all_of(all.begin(), all.end(), [](const ZKLocalRecordFileEntry &e) { return e.closed; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(allClosed(), kEventWaitMs);
        const QList<ZKLocalRecordFileEntry> entries = index->entries();
        QCOMPARE(entries.size(), kChannels);
        QSet<QString> listed;
        for (const ZKLocalRecordFileEntry &entry : entries) {
            const QString path = QDir::fromNativeSeparators(entry.filePath);
            listed.insert(path);
            // A file begun in the second the disk failed may end in that second.
            QVERIFY2(entry.closed && entry.StartTime.isValid() && entry.StartTime <= entry.EndTime, qPrintable(path));
            QVERIFY2(FileSearch::recordingPlays(path), qPrintable(path));
        }
        // Nothing on the disk is left without its row.
        for (QDirIterator files(ZKTreeModel::getInstance()->currentSavePath(), QDir::Files, QDirIterator::Subdirectories);
             files.hasNext();) {
            const QFileInfo file = files.nextFileInfo();
            if (FileSearch::videoSuffixes().contains(file.suffix()))
                QVERIFY2(listed.contains(file.absoluteFilePath()), qPrintable(file.absoluteFilePath()));
        }
    }
};

QTEST_MAIN(tst_RecordDiskFailure)
#include "tst_recorddiskfailure.moc"
