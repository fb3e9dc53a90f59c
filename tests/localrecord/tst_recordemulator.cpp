// Scheduled recording end to end against the device emulator: two channels bound to a strategy
// record through the console's engine on its own thread, across a midnight of the emulator's
// stream clock and across the device's clock set forward and back (also by the operator, on the
// device's date and time page), into MP4 files that the local file player and libavformat open
// with the durations the index holds; the running information shows both channels recording.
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
#include "localrecord/filesearch.h"
#include "play/zkplay.h"
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/system/generalpage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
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

    // The device's clock set while its channels record (daylight saving, or an operator on the
    // device's date and time page, "Sync with PC" with the PC's clock away from the device's):
    // each channel's file ends at the change and the next one starts there and is named by the
    // new time, so no file spans the change or plays with times of the other side of it.
    void aClockChangeEndsEachFileThere_data()
    {
        QTest::addColumn<qint64>("stepUs");
        QTest::addColumn<bool>("onThePage");
        QTest::newRow("set forward an hour") << kHourUs << false;
        QTest::newRow("set back an hour") << -kHourUs << false;
        QTest::newRow("synced with a PC an hour ahead") << kHourUs << true;
        QTest::newRow("synced with a PC an hour behind") << -kHourUs << true;
    }
    void aClockChangeEndsEachFileThere()
    {
        QFETCH(qint64, stepUs);
        QFETCH(bool, onThePage);
        const QList<ZKGroupChannel *> channels =
            Model_ServiceLocator::groupsModel()->groups().first()->devices().first()->channels();
        ZKLocalRecordOperator *engine = ZKLocalRecordOperator::getInstance();
        QCOMPARE(engine->previewCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_device->status(), int(ZKDevice::Online), kEventWaitMs);
        // The streams run at noon of the device's day: no midnight comes within the test. A clock
        // an earlier row set on the device itself goes back to the streams' clock first.
        QVERIFY(setDeviceClock(orvadex::emu::deviceWallClockUs() + orvadex::emu::streamClockOffsetUs()));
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
        // The device's clock, as it stamps its pictures and answers, when it is set.
        QElapsedTimer sinceSet;
        sinceSet.start();
        const QDateTime setAt = FileSearch::asDeviceTime(m_recorder.emu->deviceClock(0));
        if (onThePage)
            QVERIFY(setDeviceClock((setAt.toMSecsSinceEpoch() * 1000) + stepUs));
        else
            orvadex::emu::setStreamClockOffsetUs(offset + stepUs);
        const qint64 setTookS = sinceSet.elapsed() / 1000 + 1;
        QTRY_VERIFY_WITH_TIMEOUT(allHave(2), 2 * kEventWaitMs);
        const qint64 sawItS = sinceSet.elapsed() / 1000 + 1;
        QVERIFY(engineThread.stop());

        // The index, the names and the page keep whole seconds: a second or two of slack below.
        const QDateTime newTime = setAt.addMSecs(stepUs / 1000);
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
            const QString times = QStringLiteral("set at %1 to %2: %3 .. %4, then %5")
                                      .arg(setAt.toString(Qt::ISODate), newTime.toString(Qt::ISODate),
                                           first->StartTime.toString(Qt::ISODate), first->EndTime.toString(Qt::ISODate),
                                           QDir::fromNativeSeparators(next->filePath));
            // The first file holds nothing of the new clock: it ends when the clock was set.
            QVERIFY2(first->EndTime.secsTo(setAt) >= -setTookS && first->EndTime.secsTo(setAt) <= kEventWaitMs / 1000,
                     qPrintable(times));
            // The next one starts at the new time, and no later than the engine takes to start it.
            const qint64 late = newTime.secsTo(next->StartTime);
            QVERIFY2(late >= -2 && late <= sawItS, qPrintable(times));
            // Its name tells the new time: the day's folder and the stamp.
            FileSearch::NameParts name;
            QVERIFY2(FileSearch::parseName(next->filePath, &name), qPrintable(times));
            const qint64 named = newTime.secsTo(name.stamp);
            QVERIFY2(named >= -2 && named <= sawItS, qPrintable(times));
            QVERIFY2(QDir::fromNativeSeparators(next->filePath).contains(name.stamp.toString(QStringLiteral("/yyyyMMdd/"))),
                     qPrintable(times));
        }
    }

private:
    // The recorder's clock set as the operator sets it: its date and time page, bound to the
    // session the console records through, syncs it with a PC whose clock reads the given wall
    // time (labelled UTC, microseconds).
    bool setDeviceClock(qint64 wallUs)
    {
        RemoteDeviceBlock block;
        block.handle = m_device->session();
        block.info = m_device->devInfo;
        block.user = m_device->User;
        block.password = m_device->Password;
        GeneralPage page;
        page.setDeviceInfo(&block);
        page.handle = block.handle;
        page.channelCount = block.info.totalChannels();
        page.device = m_device;
        page.setDeviceId(m_device->ID);
        page.initPage();
        if (page.readParam() != 0)
            return false;
        const QDateTime pc = FileSearch::microsecondsToDateTime(quint64(wallUs));
        page.setClock([pc] { return QDateTime(pc.date(), pc.time()); });
        QSignalSpy written(&page, &GeneralPage::pcTimeWritten);
        page.pcTimeButton()->click();
        return written.size() == 1 && written.first().first().toInt() == 0;
    }
};

QTEST_MAIN(tst_RecordEmulator)
#include "tst_recordemulator.moc"
