// Scheduled recording end to end against the device emulator: two channels bound to a strategy
// record through the console's engine on its own thread, across a midnight of the emulator's
// stream clock and across its clock set forward and back, into MP4 files that the local file
// player and libavformat open with the durations the index holds; the running information shows
// both channels recording.
#include "recordemulatortestsupport.h"
#include "net/zknet.h"
#include "testwait.h"
#include "localrecord/recordenginethread.h"
#include "recordfiledurations.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "device/sdk/qzkadapter.h"
#include "emumedia.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zklocalrecordrunninginfomodel.h"
#include "localrecord/zklocalrecordschedule.h"
#include "play/zkplay.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <ctime>

namespace {
constexpr int kChannels = 2;
constexpr qint64 kDayUs = 86400LL * 1000000;
constexpr qint64 kHourUs = 3600LL * 1000000;
// The streams start this long before midnight and record this long in all. A stream's clock
// starts when the recorder opens it, which a loaded machine (or ThreadSanitizer's) may delay by
// more than ten seconds: the margin keeps midnight after the opening.
constexpr int kBeforeMidnightS = 30;
constexpr int kRecordS = 38;
} // namespace

class tst_RecordEmulator : public QObject
{
    Q_OBJECT

    EmulatedRecorder m_recorder;
    std::unique_ptr<RecordConsole> m_console;
    ZKDevice *m_device = nullptr;

    static QList<ZKLocalRecordFileInfo *> filesOf(const ZKGroupChannel *c)
    {
        QList<ZKLocalRecordFileInfo *> list;
        for (ZKLocalRecordFileInfo *f : Model_ServiceLocator::localRecordFileInfosMng()->fileInfos())
            if (f->ChannelId == c->ID)
                list.append(f);
        return list;
    }
    // The channel's newest file holds pictures on the disk.
    static bool newestFileGrew(const ZKGroupChannel *c)
    {
        const QList<ZKLocalRecordFileInfo *> files = filesOf(c);
        return !files.isEmpty() && QFileInfo(QDir::fromNativeSeparators(files.last()->filePath)).size() > 0;
    }
    static void compareDurations(const ZKLocalRecordFileInfo *f)
    {
        const QString path = QDir::fromNativeSeparators(f->filePath);
        const qint64 indexed = f->StartTime.msecsTo(f->EndTime) * 1000;
        const qint64 player = playerDurationUs(path);
        const qint64 libav = libavDurationUs(path);
        // The index keeps whole seconds; the files hold 40 ms frames.
        QVERIFY2(qAbs(player - indexed) <= 1500000, qPrintable(QStringLiteral("%1: player %2 index %3").arg(path).arg(player).arg(indexed)));
        QVERIFY2(qAbs(libav - indexed) <= 1500000, qPrintable(QStringLiteral("%1: libav %2 index %3").arg(path).arg(libav).arg(indexed)));
    }

private slots:
    void initTestCase()
    {
        // Stream times are the device's wall clock labelled UTC, and its midnight is theirs: the
        // test holds in whatever zone it runs.
        qputenv("ORVADEX_SILENT_AUDIO", "1");
        QVERIFY(initTestConfig());
        loadEnglishTexts();
        QCOMPARE(QZKAdapterPreInit(), 0);
        QCOMPARE(QZKAdapterInit(0, 1), 0);
        // A stream request waits for the emulator to make the channel's first pictures: a loaded
        // machine's time, not the usual five seconds (a session takes it at its login).
        ZKNetSetTimeout(kEventWaitMs);
        QString error;
        QVERIFY2(m_recorder.start(kChannels, &error), qPrintable(error));

        m_console = std::make_unique<RecordConsole>();
        ZKTreeModel::getInstance()->refreshSavePaths();
        AppConfig::instance()->recordType.setValue(2); // MP4, which libavformat reads

        ZKGroupDevice *recorder = m_recorder.addToConsole();
        QVERIFY(recorder);
        m_device = m_recorder.device;
        QCOMPARE(recorder->channels().size(), kChannels);
    }

    void cleanupTestCase()
    {
        orvadex::emu::setStreamClockOffsetUs(0);
        m_console.reset();
        m_recorder.emu.reset();
        QZKAdapterRelease();
    }

    void twoChannelsRecordAcrossTheStreamsMidnight()
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_device->status(), int(ZKDevice::Online), kEventWaitMs);
        ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
        const QList<ZKGroupChannel *> channels = groups->groups().first()->devices().first()->channels();

        // The console's engine, its registry and the running information, wired as the main
        // window wires them.
        ZKLocalRecordOperator *engine = ZKLocalRecordOperator::getInstance();
        // The PC's own clock stays off midnight, whenever the test runs: only the stream's
        // midnight may cut the files here.
        const QDateTime pcNoon(QDate(2026, 3, 14), QTime(12, 0));
        engine->setClock([pcNoon] { return pcNoon; });
        ZKRecordScheModelManager *registry = engine->registry();
        ZKLocalRecordRunningInfoModel *info = ZKLocalRecordRunningInfoModel::getInstance();
        connect(engine, &ZKLocalRecordOperator::localRecordStatusChanegeReq, info,
                &ZKLocalRecordRunningInfoModel::localRecordStatusChanegeRes);

        ZKLocalRecordStrategy *strategy = registry->newStrategy(QStringLiteral("Strategy0"));
        QVERIFY(strategy);
        auto *week = new ZKLocalRecordStrategyTime;
        week->StrategyID = strategy->ID;
        week->NomalRecord.fill(true);
        QVERIFY(registry->addTime(week));
        groups->setCurrentRecordStrategy(strategy);
        for (ZKGroupChannel *c : channels)
            QVERIFY(groups->setData(groups->indexOfChannel(c), 2, ZKGroupsModel::RecordScheduleRole));
        QCOMPARE(strategy->channels().size(), kChannels);
        QTRY_COMPARE_WITH_TIMEOUT(info->rowCount(), kChannels, kEventWaitMs);
        for (int row = 0; row < kChannels; ++row)
            QVERIFY(info->setData(info->index(row, 0), true, Qt::CheckStateRole));
        info->setHeaderCheckState(info->computeHeaderCheckState());
        info->startCheckedChannels();

        // Streams opened from now on run a few seconds before the next midnight.
        // The device stamps its wall clock, labelled UTC.
        const qint64 nowUs = orvadex::emu::deviceWallClockUs();
        const qint64 streamStart = (nowUs / kDayUs + 1) * kDayUs - qint64(kBeforeMidnightS) * 1000000;
        orvadex::emu::setStreamClockOffsetUs(streamStart - nowUs);
        const QDate before = FileSearch::microsecondsToDateTime(quint64(streamStart)).date();

        RecordEngineThread engineThread(engine);
        auto statusOf = [&](int row) { return info->data(info->index(row, 8)).toString(); };
        QTRY_VERIFY_WITH_TIMEOUT(statusOf(0) == uiText(509) && statusOf(1) == uiText(509), kEventWaitMs);

        // The stream's midnight cuts each channel's first file; the next one begins at once.
        QTRY_VERIFY_WITH_TIMEOUT(filesOf(channels.at(0)).size() >= 2 && filesOf(channels.at(1)).size() >= 2,
                                 kBeforeMidnightS * 1000 + kEventWaitMs);
        QTest::qWait((kRecordS - kBeforeMidnightS) * 1000);
        QVERIFY(engineThread.stop());

        for (ZKGroupChannel *c : channels) {
            const QList<ZKLocalRecordFileInfo *> files = filesOf(c);
            QCOMPARE(files.size(), 2);
            for (int i = 0; i < 2; ++i) {
                const ZKLocalRecordFileInfo *f = files.at(i);
                const QString path = QDir::fromNativeSeparators(f->filePath);
                QVERIFY2(f->closed, qPrintable(path));
                QCOMPARE(f->StartTime.date(), before.addDays(i));
                QVERIFY2(path.contains(before.addDays(i).toString(QStringLiteral("/yyyyMMdd/"))), qPrintable(path));
                QVERIFY2(path.endsWith(QStringLiteral(".mp4")), qPrintable(path));
                QVERIFY2(f->StartTime.msecsTo(f->EndTime) >= 2000, qPrintable(path));
                compareDurations(f);
                if (QTest::currentTestFailed())
                    return;
            }
            // The day's first file ends at the stream's midnight, the second starts there.
            QVERIFY(files.at(0)->EndTime <= files.at(1)->StartTime);
            QVERIFY(files.at(1)->StartTime.time() < QTime(0, 0, 3));
            // The stored rows carry the same times.
            ZKDatabase db(false);
            QVERIFY(db.exec(QStringLiteral("SELECT count(*) FROM TLocalRecordFileInfo WHERE ChannelId = ? AND EndTime <> ''"),
                            {c->ID}, "test") && db.query.next());
            QCOMPARE(db.query.value(0).toInt(), 2);
        }
        QCOMPARE(engine->previewCount(), 0);
    }

    // The device's clock set while its channels record (daylight saving, or an operator): each
    // channel's file ends at the change and the next one starts there by the new time, so no
    // file spans the change or plays with times of the other side of it.
    void aClockChangeEndsEachFileThere_data()
    {
        QTest::addColumn<qint64>("stepUs");
        QTest::newRow("set forward an hour") << kHourUs;
        QTest::newRow("set back an hour") << -kHourUs;
    }
    void aClockChangeEndsEachFileThere()
    {
        QFETCH(qint64, stepUs);
        const QList<ZKGroupChannel *> channels =
            Model_ServiceLocator::groupsModel()->groups().first()->devices().first()->channels();
        ZKLocalRecordOperator *engine = ZKLocalRecordOperator::getInstance();
        QCOMPARE(engine->previewCount(), 0);
        // The streams run at noon of the device's day: no midnight comes within the test.
        const qint64 nowUs = orvadex::emu::deviceWallClockUs();
        const qint64 offset = (nowUs / kDayUs) * kDayUs + 12 * kHourUs - nowUs;
        orvadex::emu::setStreamClockOffsetUs(offset);
        QList<int> before;
        for (ZKGroupChannel *c : channels)
            before.append(int(filesOf(c).size()));
        auto allHave = [&](int more) {
            for (int i = 0; i < channels.size(); ++i)
                if (filesOf(channels.at(i)).size() < before.at(i) + more || !newestFileGrew(channels.at(i)))
                    return false;
            return true;
        };

        RecordEngineThread engineThread(engine);
        QTRY_VERIFY_WITH_TIMEOUT(allHave(1), 2 * kEventWaitMs);
        orvadex::emu::setStreamClockOffsetUs(offset + stepUs);
        QTRY_VERIFY_WITH_TIMEOUT(allHave(2), 2 * kEventWaitMs);
        QVERIFY(engineThread.stop());

        for (int i = 0; i < channels.size(); ++i) {
            const QList<ZKLocalRecordFileInfo *> files = filesOf(channels.at(i));
            QCOMPARE(files.size(), before.at(i) + 2);
            const ZKLocalRecordFileInfo *first = files.at(before.at(i));
            const ZKLocalRecordFileInfo *next = files.at(before.at(i) + 1);
            for (const ZKLocalRecordFileInfo *f : {first, next}) {
                QVERIFY2(f->closed, qPrintable(f->filePath));
                QVERIFY2(f->StartTime <= f->EndTime && f->StartTime.secsTo(f->EndTime) < 600, qPrintable(f->filePath));
                compareDurations(f);
            }
            // The next file starts the hour away that the clock moved, and no later than the
            // engine takes to start it.
            const qint64 gap = first->EndTime.secsTo(next->StartTime) - stepUs / 1000000;
            QVERIFY2(gap >= -1 && gap <= kEventWaitMs / 1000,
                     qPrintable(QStringLiteral("%1 .. %2").arg(first->EndTime.toString(Qt::ISODate), next->StartTime.toString(Qt::ISODate))));
        }
    }
};

QTEST_MAIN(tst_RecordEmulator)
#include "tst_recordemulator.moc"
