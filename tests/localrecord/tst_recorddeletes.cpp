// Devices and record files deleted on the GUI thread, through the console's own models, while
// the recording engine records on a thread of its own and its disk rule deletes old files there:
// the device page's delete takes no lock of the engine's, the file page frees index entries the
// disk rule is looking at, and the strategy editor saves the switch time the pass reads. Nothing
// may crash, deadlock, race (run it under ThreadSanitizer: scripts/tsan-localrecord.sh) or leave a
// stream or file open.
#include "recordconsoletestsupport.h"
#include "deadport.h"

#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zklocalrecordfilemng.h"
#include "localrecord/zklocalrecordschedule.h"
#include "device/sdk/zkevents.h"
#include "device/session/zksubsystemhooks.h"

#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <functional>
#include <thread>
#include "testwait.h"

// Runs a recording pass right after the engine stopped a session's records, wherever the
// schedule mutex is free there: where the engine's own thread could run one.
class PassAfterSessionStop : public ZKChainedHooks
{
public:
    std::function<void()> pass;
    void stopSessionRecords(ZKDevice *device) override
    {
        next()->stopSessionRecords(device);
        if (pass)
            pass();
    }
};

class tst_RecordDeletes : public QObject
{
    Q_OBJECT

    std::unique_ptr<RecordConsole> m_console;
    ZKGroup *m_group = nullptr;
    int m_devices = 0;

    ZKGroupsModel *groups() const { return Model_ServiceLocator::groupsModel(); }
    ZKLocalRecordFileInfosMng *index() const { return Model_ServiceLocator::localRecordFileInfosMng(); }

    // A device of the given channels in the test's group, online. The console logs in to every
    // device it adds; nothing listens on port 1 of a loopback address, so that login fails at
    // once. The device is put online only after its failure was handled (the failure's message
    // is set then): a failure handled later would stop its recording and mark it offline.
    // The fake device access streams without a session.
    ZKGroupDevice *addDevice(int channels)
    {
        auto *device = new ZKDevice;
        device->Name = QStringLiteral("Cam%1").arg(++m_devices);
        device->Address = QStringLiteral("127.0.1.%1").arg(m_devices); // one address a device
        device->Port = deadPort(qPrintable(device->Address));
        device->User = QStringLiteral("admin");
        device->ChannelNum = unsigned(channels);
        device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, quint8(channels));
        if (Model_ServiceLocator::devicesModel()->addDevice(device, false) != 0)
            return nullptr;
        if (!QTest::qWaitFor([device] { return !device->lastMessage.isEmpty(); }, kEventWaitMs))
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

    bool allRecording(ZKLocalRecordOperator &engine, const QList<ZKGroupDevice *> &devices)
    {
        for (ZKGroupDevice *gd : devices)
            for (ZKGroupChannel *channel : gd->channels())
                if (!engine.hasFileAttempt(channel))
                    return false;
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(initTestConfig());
        loadEnglishTexts();
        m_console = std::make_unique<RecordConsole>();
        // The service locator's tree starts without save paths; the engine records only with one.
        ZKTreeModel::getInstance()->refreshSavePaths();
        QVERIFY(!ZKTreeModel::getInstance()->noUsableSavePath());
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
        std::atomic<int> reports{0};
        connect(&engine, &ZKLocalRecordOperator::localRecordStatusChanegeReq, &engine,
                [&reports](ZKGroupChannel *, LocalRecordResults *results) {
                    ++reports;
                    delete results;
                }, Qt::DirectConnection);
        ZKLocalRecordStrategy *strategy = registry->newStrategy(QStringLiteral("Always"));
        QVERIFY(strategy);
        auto *week = new ZKLocalRecordStrategyTime;
        week->StrategyID = strategy->ID;
        week->NomalRecord.fill(true);
        QVERIFY(registry->addTime(week));
        // Files are cut after a minute or two: a file started in a round is still being
        // written when its device is deleted, however slowly the passes run.
        QVERIFY(registry->saveStrategySettings(strategy, 1, 0));
        groups()->setCurrentRecordStrategy(strategy);

        // The engine's thread: passes one after the other, each followed by the disk rule.
        ZKLocalRecordFileMng rule;
        rule.setSources(index(), ZKTreeModel::getInstance());
        std::atomic<bool> stop{false};
        std::atomic<int> passes{0};
        std::thread worker([&] {
            while (!stop) {
                engine.recordOperMng();
                rule.deleteOldestDay();
                ++passes;
                std::this_thread::yield(); // lets the GUI thread take the schedule mutex
            }
        });
        auto stopWorker = qScopeGuard([&] {
            stop = true;
            worker.join();
        });

        constexpr int kRounds = 4;
        int deletedWhileRecording = 0;
        int filesDeleted = 0;
        for (int round = 0; round < kRounds; ++round) {
            QList<ZKGroupDevice *> added;
            for (int d = 0; d < 2; ++d) {
                ZKGroupDevice *gd = addDevice(2);
                QVERIFY(gd);
                QCOMPARE(gd->channels().size(), 2);
                added.append(gd);
                startRecording(registry, gd->channels());
            }
            QTRY_VERIFY_WITH_TIMEOUT(allRecording(engine, added), kEventWaitMs);
            // The file page deletes what earlier rounds closed while the rule looks at them.
            filesDeleted += deleteClosedFiles();
            // The editor's Save while the pass compares each file's age with the switch time.
            QVERIFY(registry->saveStrategySettings(strategy, quint16(1 + round % 2), 0));

            // The device page's delete, one device at a time, each while it records.
            for (ZKGroupDevice *gd : std::as_const(added)) {
                ZKDevice *device = gd->device();
                const QList<ZKGroupChannel *> channels = gd->channels();
                bool recording = true;
                for (ZKGroupChannel *channel : channels)
                    recording = recording && engine.hasFileAttempt(channel);
                deletedWhileRecording += recording ? 1 : 0;
                Model_ServiceLocator::devicesModel()->deleteDevices({device}, false);
                filesDeleted += deleteClosedFiles();
            }
            QCoreApplication::processEvents();
        }
        // A few more passes over what the deletes left.
        const int seen = passes;
        QTRY_VERIFY_WITH_TIMEOUT(passes > seen + 3, kEventWaitMs);
        stopWorker.dismiss();
        stop = true;
        worker.join();
        engine.stopAllRecords();

        QCOMPARE(deletedWhileRecording, 2 * kRounds);
        QVERIFY(reports > 0);
        QVERIFY(strategy->channels().isEmpty()); // every device went with its channels
        QVERIFY(m_group->devices().isEmpty());
        QCOMPARE(engine.previewCount(), 0);
        QCOMPARE(access.openStreams(), 0);
        QVERIFY(!access.leftFileOpen());
        QCOMPARE(access.filesStarted.load(), 4 * kRounds); // one file per channel: nothing was cut
        QCOMPARE(access.filesStarted.load(), access.filesStopped.load());
        // Every file was closed with its device; what neither the page nor the rule took is closed.
        for (const ZKLocalRecordFileEntry &entry : index()->entries())
            QVERIFY2(entry.closed && !entry.recording, qPrintable(entry.filePath));
        QVERIFY(filesDeleted + index()->count() <= access.filesStarted.load());
        QVERIFY(registry->deleteStrategy(strategy));
    }

    // A session that ends (refused, kicked) stops the device's records; no pass may start them
    // again before the device stops being online.
    void endedSessionIsNotRecordedAgain_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("connection refused") << 106;
        QTest::newRow("wrong password") << 103;
        QTest::newRow("wrong user") << 104;
    }

    void endedSessionIsNotRecordedAgain()
    {
        QFETCH(int, code);
        FakeRecordDevice access;
        access.played = FileSearch::dateTimeToMicroseconds(QDateTime::currentDateTime());
        ZKRecordScheModelManager *registry = ZKRecordScheModelManager::getInstance();
        ZKLocalRecordOperator engine(registry, &access, index());
        connect(&engine, &ZKLocalRecordOperator::localRecordStatusChanegeReq, &engine,
                [](ZKGroupChannel *, LocalRecordResults *results) { delete results; }, Qt::DirectConnection);
        ZKLocalRecordStrategy *strategy = registry->newStrategy(QStringLiteral("Session%1").arg(code));
        QVERIFY(strategy);
        auto *week = new ZKLocalRecordStrategyTime;
        week->StrategyID = strategy->ID;
        week->NomalRecord.fill(true);
        QVERIFY(registry->addTime(week));
        groups()->setCurrentRecordStrategy(strategy);

        ZKGroupDevice *gd = addDevice(1);
        QVERIFY(gd);
        ZKGroupChannel *channel = gd->channels().first();
        startRecording(registry, {channel});
        engine.recordOperMng();
        QVERIFY(engine.hasFileAttempt(channel));
        const int started = access.filesStarted;

        int passes = 0;
        PassAfterSessionStop between;
        between.pass = [&] {
            QMutex *schedule = registry->mutex();
            if (!schedule->tryLock())
                return; // held around the stop: no pass can come in between
            schedule->unlock();
            engine.recordOperMng();
            ++passes;
        };
        between.install();
        ZKDevice *device = gd->device();
        device->loginPending = 1;
        QConnectEvent ended(ZKEvent::Connect, code, qintptr(device));
        QCoreApplication::sendEvent(device, &ended);
        between.uninstall();
        QVERIFY(device->status() != ZKDevice::Online);
        engine.recordOperMng();

        QVERIFY(!engine.hasPreview(channel));
        QCOMPARE(access.filesStarted.load(), started);
        QCOMPARE(access.filesStopped.load(), started);
        QCOMPARE(access.openStreams(), 0);
        QCOMPARE(passes, 0);
        Model_ServiceLocator::devicesModel()->deleteDevices({device}, false);
        QVERIFY(registry->deleteStrategy(strategy));
    }
};

QTEST_MAIN(tst_RecordDeletes)
#include "tst_recorddeletes.moc"
