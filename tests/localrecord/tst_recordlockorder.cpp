// The engine's pass on a thread of its own while the GUI thread removes devices and channels,
// ends sessions and rebinds channels, each under the locks its real caller holds. Nothing may
// deadlock, crash or leave a file open. Run it under ThreadSanitizer with
// scripts/tsan-localrecord.sh.
#include "recordenginetestsupport.h"

#include "device/session/zksubsystemhooks.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zklocalrecordschedule.h"

#include <QScopeGuard>
#include <QTest>

#include <thread>
#include "testwait.h"

class tst_RecordLockOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(initTestConfig());
    }

    void removalsDuringPassesKeepTheLockOrder()
    {
        RecordTestDatabase db;
        QVERIFY(db.create());
        TestSavePaths paths;
        FakeRecordDevice device;
        device.played = FileSearch::dateTimeToMicroseconds(QDateTime::currentDateTime());
        ZKLocalRecordFileInfosMng index;
        ZKRecordScheModelManager registry;
        ZKLocalRecordOperator engine(&registry, &device, &index);
        ZKLocalRecordStrategy *strategy = registry.newStrategy(QStringLiteral("Strategy0"));
        strategy->SwitchFileTime = 0; // every pass cuts and starts files: the most traffic
        auto *week = new ZKLocalRecordStrategyTime;
        week->StrategyID = strategy->ID;
        week->NomalRecord.fill(true);
        QVERIFY(registry.addTime(week));

        ZKSubsystemHooks *hooks = subsystemHooks();
        QCOMPARE(hooks->recordRegistryMutex(), registry.mutex());
        QCOMPARE(hooks->recordEngineMutex(), engine.mutex());

        // Devices whose channels come and go.
        constexpr int kDevices = 4;
        std::vector<std::unique_ptr<TestChannel>> devices;
        for (int d = 0; d < kDevices; ++d) {
            devices.push_back(std::make_unique<TestChannel>(QStringLiteral("D%1").arg(d), d + 1, 1000 + d, 0, 0));
            devices.back()->device->setStatus(ZKDevice::Online);
        }
        auto bind = [&](ZKGroupChannel *c) {
            c->recordStrategy = strategy;
            c->scheduleStarted = true;
            strategy->appendChannel(c);
        };
        {
            QMutexLocker r(registry.mutex());
            QMutexLocker e(engine.mutex());
            for (auto &d : devices)
                bind(d->channel);
        }

        std::atomic<bool> stop{false};
        std::atomic<int> passes{0};
        std::thread worker([&] {
            while (!stop) {
                engine.recordOperMng();
                ++passes;
            }
        });
        // Stopped and joined on every way out: a failed check returns early.
        const auto stopWorker = qScopeGuard([&] {
            stop = true;
            if (worker.joinable())
                worker.join();
        });

        int nextId = 5000;
        int passesSeen = 0;
        int interleaved = 0;
        for (int round = 0; round < 100; ++round) {
            TestChannel &d = *devices.at(round % kDevices);
            switch (round % 5) {
            case 0: {
                // Deleting the device's channel (the group device's removal): both locks, then
                // the engine's cancel and the strategy's release through the hooks chain.
                QMutexLocker r(registry.mutex());
                QMutexLocker e(engine.mutex());
                engine.cancelChannelRecord(d.channel);
                strategy->removeChannel(d.channel);
                d.channel->recordStrategy = nullptr;
                delete d.channel;
                d.channel = new ZKGroupChannel(QStringLiteral("ch"), nextId++, d.groupDevice.get());
                d.channel->setDevice(d.device.get());
                bind(d.channel);
                break;
            }
            case 1: {
                // Deleting the device: the devices model holds the schedule mutex.
                QMutexLocker r(registry.mutex());
                hooks->stopDeviceRecords(d.device.get());
                QMutexLocker e(engine.mutex());
                bind(d.channel);
                break;
            }
            case 2:
                // A session ends: no lock held by the caller.
                hooks->stopSessionRecords(d.device.get());
                break;
            case 3: {
                // Deleting one channel row: only the channel mutex.
                QMutexLocker e(engine.mutex());
                engine.stopChannelRecord(d.channel);
                break;
            }
            case 4:
                hooks->stopDeviceRecordsOffline(d.device.get());
                break;
            }
            if (round % 10 == 0) {
                // The engine makes a pass between every ten changes, however busy the machine.
                interleaved += QTest::qWaitFor([&] { return passes > passesSeen; }, kEventWaitMs) ? 1 : 0;
                passesSeen = passes;
            }
        }
        // Let the worker run a little after the last change.
        const int seen = passes;
        QTRY_VERIFY_WITH_TIMEOUT(passes > seen + 3, kEventWaitMs);
        stop = true;
        worker.join();
        engine.stopAllRecords();

        {
            QMutexLocker r(registry.mutex());
            for (auto &d : devices)
                strategy->removeChannel(d->channel);
        }
        QCOMPARE(interleaved, 10);
        QVERIFY(passes > 10);
        QVERIFY(device.filesStarted > 0);
        QCOMPARE(device.openStreams(), 0);
        QVERIFY(!device.leftFileOpen());
        QCOMPARE(device.filesStarted.load(), device.filesStopped.load());
        for (const ZKLocalRecordFileInfo *info : index.fileInfos())
            QVERIFY2(info->closed, qPrintable(info->filePath));
    }
};

QTEST_GUILESS_MAIN(tst_RecordLockOrder)
#include "tst_recordlockorder.moc"
