// The local playback tree end to end: a channel of an emulated recorder records through the
// console's engine on its own thread; its files appear under the channel and their day, and the
// day list holds the start and end that the play SDK reads from the files themselves.
#include "recordemulatortestsupport.h"
#include "net/zknet.h"
#include "testwait.h"
#include "localrecord/recordenginethread.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "device/sdk/qzkadapter.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zklocalrecordrunninginfomodel.h"
#include "localrecord/zklocalrecordschedule.h"

#include <QThread>
#include <QScopeGuard>
#include <QtTest>

#include <ctime>

// The one test slot builds on the state initTestCase leaves: a console holding one recorder with
// one channel, and a playback tree still without rows. QtTest skips the slot if the setup fails,
// but still runs cleanupTestCase.
class tst_RecordTreeEmulator : public QObject
{
    Q_OBJECT

    EmulatedRecorder m_recorder;
    std::unique_ptr<RecordConsole> m_console;
    // Borrowed from m_recorder once the device has been added to the console; this class never
    // deletes it.
    ZKDevice *m_device = nullptr;

private slots:
    void initTestCase()
    {
        qputenv("ORVADEX_SILENT_AUDIO", "1");
        QVERIFY(initTestConfig());
        loadEnglishTexts();
        QCOMPARE(QZKAdapterPreInit(), 0);
        QCOMPARE(QZKAdapterInit(0, 1), 0);
        // A stream request waits for the emulator to make the channel's first pictures: a loaded
        // machine's time, not the usual five seconds (a session takes it at its login).
        ZKNetSetTimeout(kEventWaitMs);
        QString error;
        QVERIFY2(m_recorder.start(1, &error), qPrintable(error));

        m_console = std::make_unique<RecordConsole>();
        ZKTreeModel::getInstance()->refreshSavePaths();
        AppConfig::instance()->recordType.setValue(2); // MP4

        ZKGroupDevice *recorder = m_recorder.addToConsole();
        QVERIFY(recorder);
        m_device = m_recorder.device;
        // Matches the 1 passed to start(); the test relies on it when it takes the first channel.
        QCOMPARE(recorder->channels().size(), 1);
    }

    void cleanupTestCase()
    {
        // Teardown runs in reverse of the setup: the console goes while the emulator and the
        // adapter are still there, and the adapter is released last.
        m_console.reset();
        m_recorder.emu.reset();
        QZKAdapterRelease();
    }

    void recordedFilesAppearUnderTheirChannelAndDay()
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_device->status(), int(ZKDevice::Online), kEventWaitMs);
        ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
        ZKGroup *group = groups->groups().first();
        ZKGroupDevice *gd = group->devices().first();
        ZKGroupChannel *channel = gd->channels().first();
        ZKTreeModel *tree = ZKTreeModel::getInstance();
        // Starting from no rows proves that whatever appears later comes from this recording.
        QCOMPARE(tree->rowCount(), 0);

        armAlwaysRecording({channel});
        // A failed check inside the helper only returns from the helper, so the test has to stop
        // itself here.
        if (QTest::currentTestFailed())
            return;
        ZKLocalRecordOperator *engine = ZKLocalRecordOperator::getInstance();

        RecordEngineThread engineThread(engine);

        // The file the engine starts shows in the tree at once, under the channel's device.
        auto copyOf = [&]() -> ZKGroupChannel * {
            // Matches by ID, not by pointer, since the tree may hold its own channel object; gives
            // null until the channel shows up.
            for (ZKGroup *g : tree->groups())
                for (ZKGroupDevice *d : std::as_const(g->devices()))
                    for (ZKGroupChannel *c : std::as_const(d->channels()))
                        if (c->ID == channel->ID)
                            return c;
            return nullptr;
        };
        // The wait keeps the event loop turning and calls copyOf() again on each try, so the
        // pointer is fetched afresh afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(copyOf(), kEventWaitMs);
        ZKGroupChannel *copy = copyOf();
        const QModelIndex channelRow = tree->indexOfChannel(copy);
        QCOMPARE(tree->data(channelRow).toString(), channel->Name);
        QCOMPARE(tree->data(channelRow.parent()).toString(), gd->Name);
        QCOMPARE(tree->data(channelRow.parent().parent()).toString(), QStringLiteral("Gate"));
        QCOMPARE(copy->device(), m_device);
        QCOMPARE(groups->data(groups->indexOfChannel(channel), ZKGroupsModel::LocalPlaybackRole).toInt(), 1);

        QTest::qWait(5000);
        // The engine has to be stopped before the lists are compared; a file begun in between
        // would upset the counts.
        QVERIFY(engineThread.stop());

        QList<ZKLocalRecordFileInfo *> files;
        for (ZKLocalRecordFileInfo *f : Model_ServiceLocator::localRecordFileInfosMng()->fileInfos())
            if (f->ChannelId == channel->ID)
                files.append(f);
        QVERIFY(!files.isEmpty());
        // The tree may trail the file manager, so this count is polled, not read once.
        QTRY_COMPARE_WITH_TIMEOUT(tree->recordFilesOfChannel(channel->ID).size(), files.size(), kEventWaitMs);
        const QDate day = files.first()->StartTime.date();
        QVERIFY(day.isValid());
        const QList<QDate> days = tree->recordDaysOfChannel(copy);
        // The day list has one entry per file and is not reduced to distinct days: three files
        // from one day give that date three times.
        QCOMPARE(days.size(), files.size());
        QVERIFY(days.contains(day));

        // The value 2 is Qt::Checked. The channel is ticked before loading, and its files are then
        // expected in window 0.
        QVERIFY(tree->setData(channelRow, 2, ZKTreeModel::kCheckRole));
        tree->loadAllWindowFiles(day);
        QList<RecordFileItem *> *listed = tree->windowFiles(0);
        QVERIFY(listed);
        QVERIFY(!listed->isEmpty());
        for (const RecordFileItem *item : std::as_const(*listed)) {
            QVERIFY2(QFileInfo::exists(item->path), qPrintable(item->path));
            QVERIFY(item->start < item->end);
            // What the local player reads from the file itself.
            QDateTime start, end;
            QVERIFY2(ZKTreeModel::probeWithPlaySdk(m_device, item->path, &start, &end), qPrintable(item->path));
            // secsTo() is signed, hence qAbs: a file time of 10:00:05 against a listed 10:00:03
            // gives -2 and passes, while 10:00:02 gives -3 and fails.
            QVERIFY2(qAbs(start.secsTo(item->start)) <= 2, qPrintable(start.toString() + QLatin1Char(' ') + item->start.toString()));
            QVERIFY2(qAbs(end.secsTo(item->end)) <= 2, qPrintable(end.toString() + QLatin1Char(' ') + item->end.toString()));
        }
        tree->computeTimeSpan();
        // Holds only if the list begins with its earliest file; the span has to be computed before
        // it is read.
        QCOMPARE(tree->minStartTime(), listed->first()->start.time());
        int count = 0;
        char *block = ZKTreeModel::playFileArray(tree->windowFileList(0), &count);
        QCOMPARE(count, int(listed->size()));
        // The first path sits at the very start of the block, and fromUtf8() reads up to its
        // terminating zero.
        QCOMPARE(QString::fromUtf8(block), listed->first()->path);
        // The caller owns the block and returns it with std::free, not delete.
        std::free(block);
        // The tree is a shared instance that outlives this function, so its ticks and window lists
        // are emptied; listed must not be used after this.
        tree->clearCheckedChannels();
        tree->clearWindowFiles();
        QCOMPARE(engine->previewCount(), 0);
    }
};

QTEST_MAIN(tst_RecordTreeEmulator)
#include "tst_recordtreeemulator.moc"
