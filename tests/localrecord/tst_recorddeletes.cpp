// Devices and record files deleted on the GUI thread, through the console's own models, while
// the recording engine records on a thread of its own and its disk rule deletes old files there:
// the device page's delete takes no lock of the engine's, the file page frees index entries the
// disk rule is looking at, and the strategy editor saves the switch time the pass reads. Nothing
// may crash, deadlock, race (run it under ThreadSanitizer: scripts/tsan-localrecord.sh) or leave a
// stream or file open.
#include "recordconsoletestsupport.h"

#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zklocalrecordfilemng.h"
#include "localrecord/zklocalrecordschedule.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <thread>

class tst_RecordDeletes : public QObject
{
    Q_OBJECT

    std::unique_ptr<RecordConsole> m_console;
    ZKGroup *m_group = nullptr;
    int m_devices = 0;

    ZKGroupsModel *groups() const { return Model_ServiceLocator::groupsModel(); }
    ZKLocalRecordFileInfosMng *index() const { return Model_ServiceLocator::localRecordFileInfosMng(); }

    // A device of the given channels in the test's group, online (no session is needed: the
    // fake device access streams without one).
    ZKGroupDevice *addDevice(int channels)
    {
        auto *device = new ZKDevice;
        device->Name = QStringLiteral("Cam%1").arg(++m_devices);
        device->Address = QStringLiteral("127.0.0.1");
        device->Port = 41000 + m_devices; // nothing answers; nothing logs in either
        device->User = QStringLiteral("admin");
        device->ChannelNum = unsigned(channels);
        device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, quint8(channels));
        if (Model_ServiceLocator::devicesModel()->addDevice(device) != 0)
            return nullptr;
        device->setStatus(ZKDevice::Online);
        groups()->addDeviceToGroup(device, groups()->indexOfGroup(m_group));
        return m_group->devices().isEmpty() ? nullptr : m_group->devices().last();
    }

    // Binds the channels to the strategy as the device tree does and starts them as the running
    // information does.
    void startRecording(ZKRecordScheModelManager *registry, const QList<ZKGroupChannel *> &channels)
    {
        for (ZKGroupChannel *channel : channels)
            QVERIFY(groups()->setData(groups()->indexOfChannel(channel), 2, ZKGroupsModel::RecordScheduleRole));
        QMutexLocker lock(registry->mutex());
        for (ZKGroupChannel *channel : channels) {
            channel->scheduleChecked = true;
            channel->scheduleStarted = true;
        }
    }

    // The file page's delete of files no longer being written.
    int deleteClosedFiles()
    {
        int deleted = 0;
        for (const ZKLocalRecordFileEntry &entry : index()->entries()) {
            if (entry.recording)
                continue;
            if (std::unique_ptr<ZKLocalRecordFileInfo> taken = index()->takeFileInfo(entry.filePath)) {
                ZKTreeModel::getInstance()->delRecordFile(taken.get());
                ++deleted;
            }
        }
        return deleted;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(initTestConfig());
        loadEnglishTexts();
        m_console = std::make_unique<RecordConsole>();
        m_group = groups()->addGroup(QStringLiteral("Yard"));
        QVERIFY(m_group);
    }

    void cleanupTestCase()
    {
        m_console.reset();
    }

    void devicesAndFilesDeletedWhileRecording()
    {
        FakeRecordDevice access;
        access.played = FileSearch::dateTimeToMicroseconds(QDateTime::currentDateTime());
        ZKRecordScheModelManager *registry = ZKRecordScheModelManager::getInstance();
        ZKLocalRecordOperator engine(registry, &access, index());
        connect(&engine, &ZKLocalRecordOperator::localRecordStatusChanegeReq, &engine,
                [](ZKGroupChannel *, LocalRecordResults *results) { delete results; }, Qt::DirectConnection);
        ZKLocalRecordStrategy *strategy = registry->newStrategy(QStringLiteral("Always"));
        QVERIFY(strategy);
        auto *week = new ZKLocalRecordStrategyTime;
        week->StrategyID = strategy->ID;
        week->NomalRecord.fill(true);
        QVERIFY(registry->addTime(week));
        // Every pass cuts and starts files: the most traffic through the index.
        QVERIFY(registry->saveStrategySettings(strategy, 0, 0));
        groups()->setCurrentRecordStrategy(strategy);

        ZKLocalRecordFileMng rule;
        rule.setSources(index(), ZKTreeModel::getInstance());
        std::atomic<bool> stop{false};
        std::atomic<int> passes{0};
        std::thread worker([&] {
            while (!stop) {
                engine.recordOperMng();
                rule.deleteOldestDay();
                ++passes;
            }
        });

        int deletedWhileRecording = 0;
        int filesDeleted = 0;
        QElapsedTimer clock;
        clock.start();
        for (int round = 0; round < 12 && clock.elapsed() < 90000; ++round) {
            QList<ZKGroupDevice *> added;
            for (int d = 0; d < 2; ++d) {
                ZKGroupDevice *gd = addDevice(2);
                QVERIFY(gd);
                QCOMPARE(gd->channels().size(), 2);
                added.append(gd);
                startRecording(registry, gd->channels());
            }
            ZKGroupChannel *watched = added.first()->channels().first();
            QTRY_VERIFY_WITH_TIMEOUT(engine.hasFileAttempt(watched), 30000);
            filesDeleted += deleteClosedFiles();
            // The editor's Save while the pass compares the segment's age with the switch time.
            QVERIFY(registry->saveStrategySettings(strategy, quint16(round % 2), 0));

            ZKDevice *device = added.first()->device();
            deletedWhileRecording += engine.hasFileAttempt(watched) ? 1 : 0;
            Model_ServiceLocator::devicesModel()->deleteDevices({device}, false);
            filesDeleted += deleteClosedFiles();
            ZKDevice *second = added.last()->device();
            Model_ServiceLocator::devicesModel()->deleteDevices({second}, false);
            QCoreApplication::processEvents();
        }
        const int seen = passes;
        QTRY_VERIFY_WITH_TIMEOUT(passes > seen + 3, 30000);
        stop = true;
        worker.join();
        engine.stopAllRecords();

        QVERIFY(deletedWhileRecording > 0);
        QVERIFY(filesDeleted + index()->count() > 0);
        QVERIFY(strategy->channels().isEmpty()); // every device went with its channels
        QCOMPARE(engine.previewCount(), 0);
        QCOMPARE(access.openStreams(), 0);
        QVERIFY(!access.leftFileOpen());
        QCOMPARE(access.filesStarted.load(), access.filesStopped.load());
        for (const ZKLocalRecordFileEntry &entry : index()->entries())
            QVERIFY2(entry.closed && !entry.recording, qPrintable(entry.filePath));
        QVERIFY(registry->deleteStrategy(strategy));
    }
};

QTEST_MAIN(tst_RecordDeletes)
#include "tst_recorddeletes.moc"
