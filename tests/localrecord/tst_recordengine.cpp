// The recording engine on a fake device and a clock the test moves: schedule masks, the
// start and stop decisions, file cuts, failures and the stop operations.
#include "programdir.h"
#include "recordenginetestsupport.h"
#include "recordnotices.h"

#include "common/uitexttable.h"
#include "localrecord/localrecordhelpers.h"
#include "device/sdk/zkevents.h"
#include "play/zkplay.h"
#include "device/session/zksubsystemhooks.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zklocalrecordschedule.h"
#include "log/zklog.h"
#include "log/zklogstruct.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include "db/zkgroup.h"
#include "localrecord/zklocalrecordfilemng.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include "testwait.h"

#include <sys/mount.h>
#include <unistd.h>

namespace {
// A Monday.
const QDateTime kMonday(QDate(2026, 3, 2), QTime(0, 0));

qint64 streamTime(const QDateTime &t)
{
    return FileSearch::dateTimeToMicroseconds(t);
}

// The fake device's clock reads the PC's wall time, as a device in the PC's zone does.
QDateTime onDevice(const QDateTime &t)
{
    return FileSearch::asDeviceTime(t);
}

QBitArray bits(std::initializer_list<int> set)
{
    QBitArray mask(ZKLocalRecordStrategyTime::kHalfHours);
    for (int b : set)
        mask.setBit(b);
    return mask;
}

QBitArray allDay()
{
    return QBitArray(ZKLocalRecordStrategyTime::kHalfHours, true);
}

// What the engine writes to standard error as warnings.
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;
void collectWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && context.category && qstrcmp(context.category, "orvadex.localrecord") == 0)
        g_warnings << text;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// Toasts, alarm-log types and warnings while it lives.
struct Notices : RecordNotices
{
    explicit Notices()
    {
        g_warnings.clear();
        g_previousHandler = qInstallMessageHandler(collectWarnings);
    }
    ~Notices()
    {
        qInstallMessageHandler(g_previousHandler);
        g_previousHandler = nullptr;
    }
};

} // namespace

class tst_RecordEngine : public QObject
{
    Q_OBJECT

    std::unique_ptr<RecordTestDatabase> m_db;
    std::unique_ptr<TestSavePaths> m_paths;
    std::unique_ptr<FakeRecordDevice> m_device;
    std::unique_ptr<ZKLocalRecordFileInfosMng> m_index;
    std::unique_ptr<ZKRecordScheModelManager> m_registry;
    std::unique_ptr<ZKLocalRecordOperator> m_engine;
    std::vector<std::unique_ptr<TestChannel>> m_channels;
    ReportLog m_log;
    QDateTime m_now;

    void makeEngine()
    {
        m_engine.reset();
        m_registry = std::make_unique<ZKRecordScheModelManager>();
        m_engine = std::make_unique<ZKLocalRecordOperator>(m_registry.get(), m_device.get(), m_index.get());
        m_engine->setClock([this] { return m_now; });
        m_log = {};
        m_log.attach(m_engine.get());
    }

    // A strategy recording every day in the given half hours.
    ZKLocalRecordStrategy *strategy(const QBitArray &everyDay, quint16 switchMinutes = 30)
    {
        ZKLocalRecordStrategy *s = m_registry->newStrategy(QStringLiteral("Strategy%1").arg(m_registry->strategies().size()));
        s->SwitchFileTime = switchMinutes;
        auto *t = new ZKLocalRecordStrategyTime;
        t->weekDay = 0;
        t->NomalRecord = everyDay;
        t->StrategyID = s->ID;
        m_registry->addTime(t);
        return s;
    }

    ZKGroupChannel *channel(ZKLocalRecordStrategy *s, ushort no = 0)
    {
        auto ch = std::make_unique<TestChannel>(QStringLiteral("Dev%1").arg(m_channels.size()), 10 + qint64(m_channels.size()),
                                                100 + qint64(m_channels.size()), no, 0);
        ch->device->setStatus(ZKDevice::Online);
        ZKGroupChannel *c = ch->channel;
        c->recordStrategy = s;
        c->scheduleStarted = true;
        c->scheduleChecked = true;
        s->appendChannel(c);
        m_channels.push_back(std::move(ch));
        return c;
    }

    // One pass at the time, the stream delivering frames of that time.
    void passAt(const QDateTime &t)
    {
        m_now = t;
        m_device->played = streamTime(t);
        m_engine->recordOperMng();
    }

    QList<ZKLocalRecordFileInfo *> files() const { return m_index->fileInfos(); }

private slots:
    void initTestCase()
    {
        QVERIFY(initTestConfig());
        loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
    }

    void init()
    {
        m_db = std::make_unique<RecordTestDatabase>();
        QVERIFY(m_db->create());
        m_paths = std::make_unique<TestSavePaths>();
        m_device = std::make_unique<FakeRecordDevice>();
        m_index = std::make_unique<ZKLocalRecordFileInfosMng>();
        m_now = kMonday;
        makeEngine();
    }

    void cleanup()
    {
        m_engine.reset();
        m_registry.reset();
        m_channels.clear();
        m_index.reset();
        m_device.reset();
        m_paths.reset();
        m_db.reset();
    }

    // --- masks and schedule state ------------------------------------------------------------

    void masksAreStoredAsTheDecimalOfTheirBits_data()
    {
        QTest::addColumn<QList<int>>("set");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QList<int>{} << QStringLiteral("0");
        QTest::newRow("bits 0 and 2") << QList<int>{0, 2} << QStringLiteral("5");
        QTest::newRow("bit 47") << QList<int>{47} << QStringLiteral("140737488355328");
        QTest::newRow("bits 0 and 47") << QList<int>{0, 47} << QStringLiteral("140737488355329");
    }
    void masksAreStoredAsTheDecimalOfTheirBits()
    {
        QFETCH(QList<int>, set);
        QFETCH(QString, text);
        QBitArray mask(ZKLocalRecordStrategyTime::kHalfHours);
        for (int b : set)
            mask.setBit(b);
        QCOMPARE(ZKLocalRecordStrategyTime::maskToText(mask), text);

        // Written and read back through the table by a registry loaded afresh.
        ZKLocalRecordStrategy *s = strategy(mask);
        const qint64 id = s->ID;
        auto *motion = new ZKLocalRecordStrategyTime;
        motion->StrategyID = id;
        motion->weekDay = 3;
        motion->MotionRecord = mask;
        QVERIFY(m_registry->addTime(motion));
        makeEngine();
        const QList<ZKLocalRecordStrategyTime *> times = m_registry->timesOfStrategy(id);
        QCOMPARE(times.size(), 2);
        QCOMPARE(times.at(0)->NomalRecord, mask);
        QCOMPARE(times.at(1)->MotionRecord, mask);
        QCOMPARE(times.at(1)->weekDay, 3);
    }

    void bitsAboveTheDayAreDropped()
    {
        const QBitArray mask = ZKLocalRecordStrategyTime::maskFromValue((quint64(1) << 50) | (quint64(1) << 47) | 1);
        QCOMPARE(mask.size(), 48);
        QCOMPARE(mask, bits({0, 47}));
        QCOMPARE(ZKLocalRecordStrategyTime::maskFromText(QStringLiteral("junk")), bits({}));
    }

    void theHalfHourDecides_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("state");
        QTest::newRow("06:59:59") << QTime(6, 59, 59) << -1;
        QTest::newRow("07:00:00") << QTime(7, 0, 0) << 0;
        QTest::newRow("07:29:59 (bit 14)") << QTime(7, 29, 59) << 0;
        QTest::newRow("07:30:00 (bit 15)") << QTime(7, 30, 0) << -1;
        QTest::newRow("23:30:00 (bit 47)") << QTime(23, 30, 0) << 0;
    }
    void theHalfHourDecides()
    {
        QFETCH(QTime, time);
        QFETCH(int, state);
        ZKLocalRecordStrategy *s = strategy(bits({14, 47}));
        // State is read from the masks the last pass copied.
        passAt(QDateTime(kMonday.date(), QTime(12, 0)));
        QCOMPARE(m_engine->strategyScheduleState(s, QDateTime(kMonday.date(), time)), state);
        QCOMPARE(m_engine->strategyScheduleState(nullptr, kMonday), -2);
    }

    // A week in steps of ten minutes: every day 07:00-07:30 and Wednesday 20:00-20:30 record;
    // the motion and alarm masks, all set, start nothing.
    void aSimulatedWeekStartsAndStopsByTheMasks()
    {
        ZKLocalRecordStrategy *s = strategy(bits({14}));
        auto *wednesday = new ZKLocalRecordStrategyTime;
        wednesday->weekDay = 3;
        wednesday->StrategyID = s->ID;
        wednesday->NomalRecord = bits({40});
        wednesday->MotionRecord.fill(true);
        wednesday->AlarmRecord.fill(true);
        QVERIFY(m_registry->addTime(wednesday));
        auto *friday = new ZKLocalRecordStrategyTime; // only motion: never recorded
        friday->weekDay = 5;
        friday->StrategyID = s->ID;
        friday->MotionRecord.fill(true);
        QVERIFY(m_registry->addTime(friday));
        ZKGroupChannel *c = channel(s);

        int wrong = 0;
        for (QDateTime t = kMonday; t < kMonday.addDays(7); t = t.addSecs(600)) {
            passAt(t);
            const int bit = ZKLocalRecordStrategyTime::halfHourBit(t.time());
            const bool inside = bit == 14 || (t.date().dayOfWeek() == 3 && bit == 40);
            wrong += m_engine->hasPreview(c) != inside ? 1 : 0;
        }
        QCOMPARE(wrong, 0);
        QCOMPARE(m_device->previewsStarted.load(), 8);
        QCOMPARE(m_device->previewsStopped.load(), 8);
        QVERIFY(files().size() >= 8);
        for (const ZKLocalRecordFileInfo *info : files())
            QVERIFY(info->closed);
        QCOMPARE(m_device->filesStarted.load(), m_device->filesStopped.load());
    }

    // --- starting ----------------------------------------------------------------------------

    void aChannelStartsThroughItsStreamIntoAFile()
    {
        ZKLocalRecordStrategy *s = strategy(bits({14}));
        s->LocalRecordStreamType = 1;
        ZKGroupChannel *c = channel(s, 3);
        const QDateTime t(kMonday.date(), QTime(7, 5));

        m_device->session = false;
        passAt(t);
        QCOMPARE(m_log.last(c), int(ZKLocalRecordOperator::StatusNoStream));
        QCOMPARE(m_device->previewsStarted.load(), 0);

        // A stream without a frame yet: status 4 until the first one.
        m_device->session = true;
        m_now = t;
        m_device->played = 0;
        m_engine->recordOperMng();
        QCOMPARE(m_log.last(c), int(ZKLocalRecordOperator::StatusNoStream));
        QVERIFY(m_engine->hasPreview(c));
        QVERIFY(!m_engine->hasFileAttempt(c));
        QCOMPARE(m_device->streams(), QList<int>{1});

        passAt(t.addMSecs(400));
        QCOMPARE(m_log.last(c), int(ZKLocalRecordOperator::StatusRecording));
        QVERIFY(m_engine->hasFileAttempt(c));
        QCOMPARE(files().size(), 1);
        const QString path = QDir::fromNativeSeparators(files().first()->filePath);
        QVERIFY2(path.startsWith(ZKTreeModel::getInstance()->currentSavePath() + t.toString(QStringLiteral("yyyyMMdd/"))),
                 qPrintable(path));
        QVERIFY(path.contains(QStringLiteral("CH4-131073_")));
        QCOMPARE(m_device->paths(), QStringList{files().first()->filePath});
    }

    // A file that cannot start shows status 6 and is tried again at the next pass.
    void aFailedFileStartShowsItsCodeAndRecordsLater()
    {
        ZKGroupChannel *c = channel(strategy(bits({14})));
        const QDateTime t(kMonday.date(), QTime(7, 0));
        m_device->failFile = true;
        passAt(t);
        passAt(t.addMSecs(400));
        QCOMPARE(m_log.statuses(c), (QList<int>{6, 6}));
        QVERIFY(!m_engine->hasFileAttempt(c));
        QCOMPARE(files().size(), 0);

        m_device->failFile = false;
        passAt(t.addMSecs(800));
        QCOMPARE(m_log.last(c), 0);
        QVERIFY(m_engine->hasFileAttempt(c));
        QCOMPARE(files().size(), 1);
        QCOMPARE(m_device->previewsStarted.load(), 1); // the stream stayed open
    }

    // A file the disk refuses keeps what of it plays: its row closes with that span, and it stays
    // where File Management lists it. One of which nothing plays is no recording: it and its
    // picture leave the disk and the index. Either way the row shows status 6, the operator and
    // the alarm log hear why and where once, and the channel begins its next file at its next
    // cut. A disk without room also gets the disk rule: recording moves to the next save path.
    void aFileTheDiskRefusesIsDroppedToldAndRetriedAtItsCut_data()
    {
        QTest::addColumn<int>("systemError");
        QTest::addColumn<int>("alarmType");
        QTest::addColumn<bool>("pathSwitched");
        QTest::addColumn<bool>("plays");
        QTest::newRow("disk full: HDD Full") << int(ENOSPC) << 2 << true << false;
        QTest::newRow("disk error: HDD Error") << int(EIO) << 6 << false << false;
        QTest::newRow("disk full, a minute plays: kept") << int(ENOSPC) << 2 << true << true;
        QTest::newRow("disk read-only, a minute plays: kept") << int(EROFS) << 6 << false << true;
    }

    void aFileTheDiskRefusesIsDroppedToldAndRetriedAtItsCut()
    {
        QFETCH(int, systemError);
        QFETCH(int, alarmType);
        QFETCH(bool, pathSwitched);
        QFETCH(bool, plays);
        RecordNotices notices;
        QStringList &toasts = notices.toasts;
        QList<int> &alarms = notices.alarms;

        ZKGroupChannel *c = channel(strategy(bits({14, 15})), 3);
        const QDateTime t(kMonday.date(), QTime(7, 0));
        passAt(t);
        QCOMPARE(m_log.last(c), int(ZKLocalRecordOperator::StatusRecording));
        QCOMPARE(files().size(), 1);
        const QString path = QDir::fromNativeSeparators(files().first()->filePath);
        const QString picture = FileSearch::snapshotNameOfVideo(path);
        for (const QString &p : {path, picture}) { // what the device made before the disk refused it
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString why = QStringLiteral("write error: the disk says no");
        m_device->played = streamTime(t.addSecs(60));
        m_device->failRecord(m_engine->previewContext(c), plays);
        m_engine->recordFileFailed(m_engine->previewContext(c), why, systemError);
        QCOMPARE(m_log.last(c), int(ZKLocalRecordOperator::StatusNoFile));
        QCOMPARE(files().size(), plays ? 1 : 0);
        QCOMPARE(m_db->rows(), plays ? 1 : 0);
        QCOMPARE(QFileInfo::exists(path), plays);
        QCOMPARE(QFileInfo::exists(picture), plays);
        if (plays) {
            const ZKLocalRecordFileEntry kept = m_index->entries().first();
            QVERIFY(kept.closed && !kept.recording);
            QCOMPARE(kept.StartTime, FileSearch::microsecondsToDateTime(quint64(streamTime(t))));
            QCOMPARE(kept.EndTime, FileSearch::microsecondsToDateTime(quint64(streamTime(t.addSecs(60)))));
        }
        QTRY_COMPARE_WITH_TIMEOUT(toasts.size(), 1, kEventWaitMs);
        // The reason names no file: the notice names the folder.
        const QString folder = noticePath(QFileInfo(path).absolutePath());
        QVERIFY2(toasts.first().contains(why) && toasts.first().contains(c->Name) && toasts.first().contains(folder),
                 qPrintable(toasts.first()));
        QCOMPARE(toasts.first().contains(uiText(ZKLocalRecordOperator::kTextRecordingKept)), plays);
        QCOMPARE(alarms, QList<int>{alarmType});
        ZKTreeModel *tree = ZKTreeModel::getInstance();
        QCOMPARE(tree->savePaths().first().flag, pathSwitched ? int(ZKTreeModel::SavePathFull) : int(ZKTreeModel::SavePathUsable));
        QCOMPARE(tree->currentSavePath().startsWith(m_paths->volumes.at(1).rootPath), pathSwitched);

        // No new file and nothing told again until the cut; then the next file begins.
        passAt(t.addSecs(60));
        QCOMPARE(m_device->filesStarted.load(), 1);
        QCOMPARE(m_log.last(c), int(ZKLocalRecordOperator::StatusNoFile));
        passAt(t.addSecs(30 * 60));
        passAt(t.addSecs(30 * 60 + 1));
        QCOMPARE(m_device->filesStarted.load(), 2);
        QCOMPARE(m_log.last(c), int(ZKLocalRecordOperator::StatusRecording));
        QCOMPARE(files().size(), plays ? 2 : 1);
        QCoreApplication::processEvents();
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(alarms.size(), 1);
        QFile::remove(path);
        QFile::remove(picture);
    }

    // A disk that turns read-only refuses each channel's next write, one after the other, for as
    // long as it takes them all: the failures of one folder and cause are told in one notice
    // that counts every channel stopped, however long the burst lasts. A channel the disk
    // refuses after that notice is told in one more.
    void aFailingDiskIsOneNoticeCountingEveryChannel()
    {
        constexpr int kEarly = 4;
        constexpr int kLate = 5;
        RecordNotices notices;
        ZKLocalRecordStrategy *s = strategy(allDay());
        QList<ZKGroupChannel *> channels;
        for (int i = 0; i < kEarly + kLate + 1; ++i)
            channels << channel(s, ushort(i));
        const QDateTime t(kMonday.date(), QTime(7, 0));
        passAt(t);
        for (ZKGroupChannel *c : std::as_const(channels))
            QCOMPARE(m_log.last(c), int(ZKLocalRecordOperator::StatusRecording));
        const QString folder = QFileInfo(QDir::fromNativeSeparators(files().first()->filePath)).absolutePath();
        const QString why = QString::fromLocal8Bit(std::strerror(EROFS));
        const auto fail = [this, &why](ZKGroupChannel *c) {
            m_device->failRecord(m_engine->previewContext(c), true);
            m_engine->recordFileFailed(m_engine->previewContext(c), QStringLiteral("write error: ") + why, EROFS);
        };
        // The burst lasts longer than any fixed gathering would wait; its notice waits for its end.
        m_engine->setNoticeGathering(3600 * 1000, 3600 * 1000);
        const auto restore = qScopeGuard([this] {
            m_engine->setNoticeGathering(ZKLocalRecordOperator::kNoticeGatherMs, ZKLocalRecordOperator::kNoticeGatherMaxMs);
        });
        m_device->played = streamTime(t.addSecs(60));
        for (int i = 0; i < kEarly; ++i)
            fail(channels.at(i));
        QTest::qWait(2 * ZKLocalRecordOperator::kNoticeGatherMs + 200);
        for (int i = kEarly; i < kEarly + kLate; ++i)
            fail(channels.at(i));
        QCoreApplication::processEvents();
        QVERIFY2(notices.toasts.isEmpty(), qPrintable(notices.toasts.join(QLatin1Char('\n'))));
        m_engine->setNoticeGathering(0, 0);
        QTRY_COMPARE_WITH_TIMEOUT(notices.toasts.size(), 1, kEventWaitMs);
        const QString first = notices.toasts.first();
        QVERIFY2(first.startsWith(uiText(ZKLocalRecordOperator::kTextRecordsFailed).arg(kEarly + kLate).arg(QString()))
                     && first.contains(why) && first.contains(noticePath(folder))
                     && first.contains(uiText(ZKLocalRecordOperator::kTextRecordingKept)),
                 qPrintable(first));
        // Every recording stopped keeps its row, closed with what plays.
        QCOMPARE(m_index->count(), int(channels.size()));
        for (const ZKLocalRecordFileEntry &entry : m_index->entries())
            QVERIFY(entry.closed || entry.recording);
        QCOMPARE(m_db->rows(), int(channels.size()));

        // One more channel the disk refuses afterwards: one more notice, its own text.
        fail(channels.last());
        QTRY_COMPARE_WITH_TIMEOUT(notices.toasts.size(), 2, kEventWaitMs);
        QVERIFY2(notices.toasts.last().contains(channels.last()->Name) && notices.toasts.last().contains(why),
                 qPrintable(notices.toasts.last()));
        QCoreApplication::processEvents();
        QCOMPARE(notices.toasts.size(), 2);
        QCOMPARE(notices.alarms.size(), kEarly + kLate + 1);
        for (ZKGroupChannel *c : std::as_const(channels))
            m_engine->stopChannelRecord(c);
    }

    // A file closed without pictures, or one the device could not complete, is not indexed.
    void aFileThatCannotBeClosedWellLeavesTheIndex()
    {
        ZKGroupChannel *c = channel(strategy(bits({14, 15})), 3);
        const QDateTime t(kMonday.date(), QTime(7, 0));
        passAt(t);
        QCOMPARE(files().size(), 1);
        m_device->failStop = true;
        m_engine->stopChannelRecord(c);
        QCOMPARE(files().size(), 0);
        QCOMPARE(m_db->rows(), 0);
    }

    // A file name longer than the request's 259 bytes would be cut: the device would write
    // another file than the index names. No file then, status 6, as when no name can be built.
    void aPathThatDoesNotFitStartsNoFile_data()
    {
        QTest::addColumn<int>("volumeLength");
        QTest::addColumn<bool>("records");
        QTest::newRow("short volume") << 0 << true;
        QTest::newRow("volume of 240 bytes") << 240 << false;
    }

    void aPathThatDoesNotFitStartsNoFile()
    {
        QFETCH(int, volumeLength);
        QFETCH(bool, records);
        if (volumeLength > 0) {
            QString root = m_paths->dir.filePath(QStringLiteral("v"));
            while (root.toUtf8().size() < volumeLength)
                root += QStringLiteral("/%1").arg(QString(40, QLatin1Char('d')));
            root.truncate(volumeLength);
            QVERIFY(QDir().mkpath(root));
            Platform::DiskVolume volume;
            volume.rootPath = root;
            m_paths->volumes = {volume};
            delete ZKTreeModel::instance();
            AppConfig::settings()->remove(QStringLiteral("LocalRecordSaveMng")); // proposed from the new volume
            ZKTreeModel::getInstance()->refreshSavePaths();
        }
        ZKGroupChannel *c = channel(strategy(bits({14})));
        const QDateTime t(kMonday.date(), QTime(7, 0));
        passAt(t);
        passAt(t.addMSecs(400));
        QCOMPARE(m_engine->hasFileAttempt(c), records);
        QCOMPARE(files().size(), records ? 1 : 0);
        QCOMPARE(m_device->filesStarted.load(), records ? 1 : 0);
        QCOMPARE(m_log.last(c), records ? int(ZKLocalRecordOperator::StatusRecording)
                                        : int(ZKLocalRecordOperator::StatusNoFile));
        for (const QString &path : m_device->paths())
            QCOMPARE(path, files().first()->filePath); // the file written is the file indexed
    }

    void devicesNotConnectedOrOfflineAreLeftAlone_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("not connected") << int(ZKDevice::NotConnected);
        QTest::newRow("offline") << int(ZKDevice::Offline);
    }
    void devicesNotConnectedOrOfflineAreLeftAlone()
    {
        QFETCH(int, status);
        ZKGroupChannel *c = channel(strategy(bits({14})));
        passAt(QDateTime(kMonday.date(), QTime(7, 0)));
        QVERIFY(m_engine->hasFileAttempt(c));
        c->device()->setStatus(status);
        // Out of the schedule, but neither stopped nor cut while the device is away.
        passAt(QDateTime(kMonday.date(), QTime(9, 0)));
        QVERIFY(m_engine->hasFileAttempt(c));
        QCOMPARE(m_device->filesStopped.load(), 0);
    }

    // --- cuts --------------------------------------------------------------------------------

    void filesAreCutAfterTheSwitchTime()
    {
        ZKGroupChannel *c = channel(strategy(bits({14, 15, 16}), 30));
        const QDateTime t(kMonday.date(), QTime(7, 0));
        passAt(t); // the segment starts here
        QCOMPARE(files().size(), 1);
        passAt(t.addSecs(1799));
        QVERIFY(m_engine->hasFileAttempt(c));
        passAt(t.addSecs(1800));
        QVERIFY(!m_engine->hasFileAttempt(c));
        QVERIFY(files().first()->closed);
        QCOMPARE(files().first()->StartTime, onDevice(t));
        QCOMPARE(files().first()->EndTime, onDevice(t.addSecs(1800)));
        passAt(t.addSecs(1800).addMSecs(400));
        QVERIFY(m_engine->hasFileAttempt(c));
        QCOMPARE(files().size(), 2);
        QCOMPARE(m_device->previewsStarted.load(), 1);
    }

    void midnightCutsEveryFileIntoTheNewDay()
    {
        QBitArray all(ZKLocalRecordStrategyTime::kHalfHours, true);
        ZKGroupChannel *a = channel(strategy(all, 240));
        ZKGroupChannel *b = channel(a->recordStrategy, 1);
        const QDateTime before(kMonday.date(), QTime(23, 59, 59));
        m_now = before;
        m_engine->setClock([this] { return m_now; }); // its last date is Monday
        passAt(before);
        QCOMPARE(files().size(), 2);
        passAt(before.addSecs(1)); // the first pass of Tuesday
        QVERIFY(!m_engine->hasFileAttempt(a));
        QVERIFY(!m_engine->hasFileAttempt(b));
        QCOMPARE(m_device->previewsStopped.load(), 0);
        passAt(before.addSecs(1).addMSecs(400));
        QCOMPARE(files().size(), 4);
        const QString tuesday = before.addSecs(1).toString(QStringLiteral("/yyyyMMdd/"));
        QVERIFY(QDir::fromNativeSeparators(files().at(2)->filePath).contains(tuesday));
        QVERIFY(QDir::fromNativeSeparators(files().at(3)->filePath).contains(tuesday));
    }

    // The play library tells the device's midnight and its clock set (daylight saving) alike:
    // the file ends there and the next one is named by the device's new time.
    void aCrossDayEventCutsOnlyItsChannel_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QTime>("before"); // the device's time when the event comes
        QTest::addColumn<QTime>("after");  // and at the next pass
        QTest::newRow("the device's midnight") << int(ZKPLAY_CROSS_DAY) << QTime(23, 59, 59) << QTime(0, 0, 1);
        QTest::newRow("the device's clock set back") << int(ZKPLAY_CLOCK_SET_BACK) << QTime(1, 59, 59) << QTime(1, 0, 1);
        QTest::newRow("the device's clock set forward") << int(ZKPLAY_CLOCK_SET_FORWARD) << QTime(1, 59, 59) << QTime(3, 0, 1);
    }
    void aCrossDayEventCutsOnlyItsChannel()
    {
        QFETCH(int, code);
        QFETCH(QTime, before);
        QFETCH(QTime, after);
        const auto deviceUs = [](QDate d, QTime t) { return QDateTime(d, t, Qt::UTC).toSecsSinceEpoch() * 1000000; };
        const QDate day = kMonday.date();
        const QDate nextDay = code == ZKPLAY_CROSS_DAY ? day.addDays(1) : day;
        QBitArray all(ZKLocalRecordStrategyTime::kHalfHours, true);
        ZKGroupChannel *a = channel(strategy(all, 240));
        ZKGroupChannel *b = channel(a->recordStrategy, 1);
        const QDateTime t(kMonday.date(), QTime(12, 0));
        passAt(t);
        QVERIFY(m_engine->hasFileAttempt(a) && m_engine->hasFileAttempt(b));
        // The event the play library posts for a's stream.
        PlayContext *contextOfA = m_engine->previewContext(a);
        QVERIFY(contextOfA);
        m_device->played = deviceUs(day, before);
        QCrossDayEvent event(code, contextOfA);
        QCoreApplication::sendEvent(m_engine.get(), &event);
        QVERIFY(!m_engine->hasFileAttempt(a));
        QVERIFY(m_engine->hasFileAttempt(b));
        QVERIFY(a->recordFileStart.isNull());
        m_now = t.addMSecs(400);
        m_device->played = deviceUs(nextDay, after);
        m_engine->recordOperMng();
        QVERIFY(m_engine->hasFileAttempt(a));
        QCOMPARE(files().size(), 3);
        const QString next = QDir::fromNativeSeparators(files().last()->filePath);
        const QString stamp = QDateTime(nextDay, after).toString(QStringLiteral("yyyyMMddhhmmss"));
        QVERIFY2(next.contains(nextDay.toString(QStringLiteral("/yyyyMMdd/"))) && next.contains(stamp), qPrintable(next));
    }

    // --- stops -------------------------------------------------------------------------------

    void clearingIsStartStopsAtTheNextPass()
    {
        ZKGroupChannel *c = channel(strategy(bits({14})));
        const QDateTime t(kMonday.date(), QTime(7, 0));
        passAt(t);
        c->scheduleStarted = false;
        passAt(t.addMSecs(400));
        QCOMPARE(m_log.entries.last().status, 2);
        QCOMPARE(m_log.entries.last().state, 0);
        QVERIFY(!m_engine->hasPreview(c));
        QVERIFY(files().first()->closed);
        QCOMPARE(m_device->openStreams(), 0);
    }

    void aSessionEndKeepsTheBindingAndRecordingResumes()
    {
        ZKGroupChannel *c = channel(strategy(bits({14})));
        const QDateTime t(kMonday.date(), QTime(7, 0));
        passAt(t);
        subsystemHooks()->stopSessionRecords(c->device());
        QVERIFY(!m_engine->hasPreview(c));
        QVERIFY(files().first()->closed);
        QVERIFY(c->scheduleStarted);
        QCOMPARE(c->recordStrategy->channels(), QList<ZKGroupChannel *>{c});
        c->device()->setStatus(ZKDevice::NotConnected);
        passAt(t.addSecs(1));
        QVERIFY(!m_engine->hasPreview(c));
        c->device()->setStatus(ZKDevice::Online);
        passAt(t.addSecs(2));
        QVERIFY(m_engine->hasFileAttempt(c));
    }

    void goingOfflineReportsStatus3()
    {
        ZKGroupChannel *c = channel(strategy(bits({14})));
        passAt(QDateTime(kMonday.date(), QTime(7, 0)));
        subsystemHooks()->stopDeviceRecordsOffline(c->device());
        QCOMPARE(m_log.last(c), 3);
        QCOMPARE(m_log.entries.last().state, 0);
        QVERIFY(!m_engine->hasPreview(c));
        QVERIFY(c->scheduleStarted);
    }

    void aFullDiskStopsEveryRecordingWithStatus5()
    {
        ZKGroupChannel *a = channel(strategy(bits({14})));
        ZKGroupChannel *b = channel(a->recordStrategy, 1);
        passAt(QDateTime(kMonday.date(), QTime(7, 0)));
        m_log.entries.clear();
        m_engine->DirFullShowMsg(false);
        QVERIFY(m_engine->dirFull());
        QCOMPARE(m_log.statuses(a), QList<int>{5});
        QCOMPARE(m_log.statuses(b), QList<int>{5});
        // Still inside their schedule: only the room is missing.
        for (const ReportLog::Entry &e : m_log.entries)
            QCOMPARE(e.state, 0);
        QCOMPARE(m_device->openStreams(), 0);
        QCOMPARE(m_engine->previewCount(), 0);
        m_engine->DirFullShowMsg(true);
        QVERIFY(!m_engine->dirFull());
    }

    // No save path with room: every started row inside its schedule says so at the next tick
    // (those outside it stay "Stopped"), the operator, the alarm log and standard error hear it
    // once, and recording resumes by itself once the path has room again. A second path with
    // room takes the recordings instead. The volumes answer scripted figures.
    void noRoomIsToldOnceAndRecordingResumesWithRoom_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<bool>("secondPath");
        QTest::newRow("one path, overwrite") << true << false;
        QTest::newRow("one path, stop") << false << false;
        QTest::newRow("second path with room, overwrite") << true << true;
        QTest::newRow("second path with room, stop") << false << true;
    }

    void noRoomIsToldOnceAndRecordingResumesWithRoom()
    {
        QFETCH(bool, overwrite);
        QFETCH(bool, secondPath);
        AppConfig *config = AppConfig::instance();
        config->localRecordSaveIsCover.setValue(overwrite);
        config->localRecordAutoCover.setValue(true);
        const QString first = m_paths->volumes.at(0).rootPath;
        std::atomic<quint64> firstFreeMB{20};
        ZKLocalDiskInfo::setMeasurement([first, &firstFreeMB](const QString &path) {
            const quint64 free = QDir::cleanPath(path).startsWith(first) ? firstFreeMB.load() : quint64(90000);
            return std::optional<Platform::DiskSpace>(Platform::DiskSpace{QStringLiteral("/"), quint64(100000) << 20, free << 20});
        });
        const auto restore = qScopeGuard([] {
            ZKLocalDiskInfo::setMeasurement([](const QString &) {
                return std::optional<Platform::DiskSpace>(
                    Platform::DiskSpace{QStringLiteral("/"), quint64(100000) << 20, quint64(90000) << 20});
            });
            AppConfig::instance()->localRecordSaveIsCover.setValue(true);
        });
        ZKTreeModel *tree = ZKTreeModel::getInstance();
        if (!secondPath)
            tree->setSavePathFlag(1, ZKTreeModel::SavePathUnchecked);
        QCOMPARE(tree->currentSavePathIndex(), 0);
        Notices notices;
        // The engine hears the disk rule as in the console.
        m_engine->doWork();
        m_engine->quitWork();

        ZKGroupChannel *a = channel(strategy(allDay()));
        ZKGroupChannel *b = channel(a->recordStrategy, 1);
        ZKGroupChannel *outside = channel(strategy(bits({})), 2);
        const QDateTime t(kMonday.date(), QTime(7, 0));
        m_now = t;
        m_device->played = streamTime(t);
        for (int i = 0; i < 5; ++i)
            m_engine->tick();

        if (secondPath) {
            QVERIFY(!m_engine->dirFull());
            QVERIFY(tree->currentSavePath().startsWith(m_paths->volumes.at(1).rootPath));
            for (ZKGroupChannel *c : {a, b})
                QCOMPARE(m_log.last(c), int(ZKLocalRecordOperator::StatusRecording));
            for (const QString &path : m_device->paths())
                QVERIFY2(QDir::fromNativeSeparators(path).startsWith(m_paths->volumes.at(1).rootPath), qPrintable(path));
            QCoreApplication::processEvents();
            QCOMPARE(notices.toasts, QStringList());
            return;
        }
        QVERIFY(m_engine->dirFull());
        QCOMPARE(m_device->filesStarted.load(), 0);
        for (ZKGroupChannel *c : {a, b}) {
            QCOMPARE(m_log.statuses(c), QList<int>{int(ZKLocalRecordOperator::StatusNoSavePath)});
            for (const ReportLog::Entry &e : m_log.entries)
                if (e.channel == c)
                    QCOMPARE(e.state, 0);
        }
        QCOMPARE(m_log.statuses(outside), QList<int>{int(ZKLocalRecordOperator::StatusStopped)});
        QCOMPARE(m_log.entries.last().state, -1);
        QTRY_COMPARE_WITH_TIMEOUT(notices.toasts.size(), 1, kEventWaitMs);
        QVERIFY2(notices.toasts.first().startsWith(uiText(ZKLocalRecordOperator::kTextNoRoom).section(QStringLiteral("%1"), 0, 0)),
                 qPrintable(notices.toasts.first()));
        QCOMPARE(notices.alarms, QList<int>{2}); // HDD Full
        QCOMPARE(g_warnings.size(), 1);

        // Measured again while stopped: room comes back, recording resumes by itself.
        firstFreeMB = 5000;
        m_engine->tick();
        m_engine->tick();
        QVERIFY(!m_engine->dirFull());
        for (ZKGroupChannel *c : {a, b})
            QCOMPARE(m_log.last(c), int(ZKLocalRecordOperator::StatusRecording));
        QCOMPARE(m_device->filesStarted.load(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(notices.toasts.size(), 1);
        QCOMPARE(notices.alarms.size(), 1);
    }

    // Every save path switched off is no full disk: the notice says that none is checked, and
    // once the operator checks one again, recording starts there by itself.
    void noCheckedPathIsToldAsSuchAndCheckingOneResumes()
    {
        ZKTreeModel *tree = ZKTreeModel::getInstance();
        const int paths = int(tree->savePaths().size());
        QVERIFY(paths > 0);
        for (int i = 0; i < paths; ++i)
            tree->setSavePathFlag(i, ZKTreeModel::SavePathUnchecked);
        Notices notices;
        m_engine->doWork();
        m_engine->quitWork();
        ZKGroupChannel *a = channel(strategy(allDay()));
        const QDateTime t(kMonday.date(), QTime(7, 0));
        m_now = t;
        m_device->played = streamTime(t);
        for (int i = 0; i < 3; ++i)
            m_engine->tick();
        QVERIFY(m_engine->dirFull());
        QCOMPARE(m_device->filesStarted.load(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(notices.toasts.size(), 1, kEventWaitMs);
        QVERIFY(!uiText(ZKLocalRecordOperator::kTextNoPathChecked).isEmpty());
        QCOMPARE(notices.toasts.first(), uiText(ZKLocalRecordOperator::kTextNoPathChecked));
        // No disk is full: the alarm log hears of none.
        QCOMPARE(notices.alarms, QList<int>{});

        tree->setSavePathChecked(0, Qt::Checked); // what Save does with the row checked
        m_engine->tick();
        m_engine->tick();
        QVERIFY(!m_engine->dirFull());
        QCOMPARE(m_log.last(a), int(ZKLocalRecordOperator::StatusRecording));
        QCOMPARE(m_device->filesStarted.load(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(notices.toasts.size(), 1);
    }

    // The notice that nothing records for want of a save path follows its cause while no
    // channel is due to record (no file start ends it): it ends once a path is checked and has
    // room, becomes the no-room notice when the path checked has none, and stays as it is, told
    // once, while only the free space changes. The alarm log hears of a full disk once that is
    // the cause.
    void theNoRoomNoticeFollowsItsCause_data()
    {
        QTest::addColumn<bool>("noneChecked"); // else the first path is checked alone, without room
        QTest::addColumn<quint64>("freeAfter"); // MB free on the first path's volume then
        QTest::addColumn<int>("after");         // the notice standing then; 0 none
        QTest::newRow("none checked, then one with room") << true << quint64(5000) << 0;
        QTest::newRow("none checked, then one without room")
            << true << quint64(20) << int(ZKLocalRecordOperator::kTextNoRoom);
        QTest::newRow("no room, then room") << false << quint64(5000) << 0;
        QTest::newRow("no room, a little more free") << false << quint64(30) << int(ZKLocalRecordOperator::kTextNoRoom);
    }

    void theNoRoomNoticeFollowsItsCause()
    {
        QFETCH(bool, noneChecked);
        QFETCH(quint64, freeAfter);
        QFETCH(int, after);
        const QString first = m_paths->volumes.at(0).rootPath;
        std::atomic<quint64> firstFreeMB{20};
        ZKLocalDiskInfo::setMeasurement([first, &firstFreeMB](const QString &path) {
            const quint64 free = QDir::cleanPath(path).startsWith(first) ? firstFreeMB.load() : quint64(90000);
            return std::optional<Platform::DiskSpace>(Platform::DiskSpace{QStringLiteral("/"), quint64(100000) << 20, free << 20});
        });
        const auto restore = qScopeGuard([] {
            ZKLocalDiskInfo::setMeasurement([](const QString &) {
                return std::optional<Platform::DiskSpace>(
                    Platform::DiskSpace{QStringLiteral("/"), quint64(100000) << 20, quint64(90000) << 20});
            });
        });
        const auto opening = [](int text) { return uiText(text).section(QStringLiteral("%1"), 0, 0); };
        ZKTreeModel *tree = ZKTreeModel::getInstance();
        tree->setSavePathFlag(1, ZKTreeModel::SavePathUnchecked);
        if (noneChecked)
            tree->setSavePathFlag(0, ZKTreeModel::SavePathUnchecked);
        Notices notices;
        StandingNotices standing;
        m_engine->doWork();
        m_engine->quitWork();
        channel(strategy(bits({}))); // started, never due
        m_now = QDateTime(kMonday.date(), QTime(7, 0));
        for (int i = 0; i < 3; ++i)
            m_engine->tick();
        QVERIFY(m_engine->dirFull());
        const int before = noneChecked ? ZKLocalRecordOperator::kTextNoPathChecked : ZKLocalRecordOperator::kTextNoRoom;
        QTRY_COMPARE_WITH_TIMEOUT(standing.standing.size(), 1, kEventWaitMs);
        QVERIFY2(standing.standing.first().startsWith(opening(before)), qPrintable(standing.standing.first()));

        firstFreeMB = freeAfter;
        if (noneChecked)
            tree->setSavePathChecked(0, Qt::Checked); // what Save does with the row checked
        for (int i = 0; i < 3; ++i)
            m_engine->tick();
        QCoreApplication::processEvents();
        QCOMPARE(m_device->filesStarted.load(), 0);
        if (after == 0) {
            QVERIFY(!m_engine->dirFull());
            QTRY_COMPARE_WITH_TIMEOUT(standing.standing.size(), 0, kEventWaitMs);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(standing.standing.size(), 1, kEventWaitMs);
            QVERIFY2(standing.standing.first().startsWith(opening(after)), qPrintable(standing.standing.first()));
        }
        QCOMPARE(standing.shown.size(), after == 0 || after == before ? 1 : 2);
        QCOMPARE(notices.alarms, (after != 0 || !noneChecked) ? QList<int>{2} : QList<int>{});
    }

    // No save path has room: the notice names every path far enough to tell the disks apart,
    // and no free space: it stands for minutes while the volumes change, and a figure of its
    // first moment would read as the room now.
    void theNoRoomNoticeNamesEveryPath()
    {
        const QString first = m_paths->volumes.at(0).rootPath;
        ZKLocalDiskInfo::setMeasurement([first](const QString &path) {
            const quint64 free = QDir::cleanPath(path).startsWith(first) ? 20 : 2400;
            return std::optional<Platform::DiskSpace>(Platform::DiskSpace{QStringLiteral("/"), quint64(100000) << 20, free << 20});
        });
        const auto restore = qScopeGuard([] {
            ZKLocalDiskInfo::setMeasurement([](const QString &) {
                return std::optional<Platform::DiskSpace>(
                    Platform::DiskSpace{QStringLiteral("/"), quint64(100000) << 20, quint64(90000) << 20});
            });
        });
        Notices notices;
        m_engine->DirFullShowMsg(false);
        QTRY_COMPARE_WITH_TIMEOUT(notices.toasts.size(), 1, kEventWaitMs);
        const QString shown = notices.toasts.first();
        const QList<SavePathInfo> paths = ZKTreeModel::getInstance()->savePaths();
        QCOMPARE(paths.size(), 2);
        QVERIFY2(shown.contains(noticePath(QDir::toNativeSeparators(paths.at(0).path)))
                     && shown.contains(noticePath(QDir::toNativeSeparators(paths.at(1).path))),
                 qPrintable(shown));
        // What tells the two apart is in it (the breaks the pop-up may wrap at are no part of it).
        const QString plain = QString(shown).remove(QChar(0x200b));
        QVERIFY2(plain.contains(QStringLiteral("/a/localRecordFile/")) && plain.contains(QStringLiteral("/b/localRecordFile/")),
                 qPrintable(plain));
        QVERIFY2(!plain.contains(QStringLiteral("MB")), qPrintable(plain));
    }

    // A folder that refuses the record files: the rows show status 6 at every pass, while the
    // alarm log and standard error hear it once per channel, naming group, device and channel
    // and giving the system's reason, and the operator gets one notice for the folder and cause
    // with the number of channels stopped.
    // A volume without room also gets the disk rule: recording moves to the next save path.
    void aRefusingFolderIsToldOncePerChannelWithItsReason_data()
    {
        QTest::addColumn<QString>("volume");
        QTest::addColumn<int>("systemError");
        QTest::addColumn<int>("alarmType");
        QTest::newRow("read-only volume") << QStringLiteral("read-only") << int(EROFS) << 6;   // HDD Error
        QTest::newRow("volume without room") << QStringLiteral("full") << int(ENOSPC) << 2; // HDD Full
        QTest::newRow("day folder taken by a plain file") << QString() << int(EEXIST) << 6;
    }

    void aRefusingFolderIsToldOncePerChannelWithItsReason()
    {
        QFETCH(QString, volume);
        QFETCH(int, systemError);
        QFETCH(int, alarmType);
        const QDateTime t(kMonday.date(), QTime(7, 0));
        const QString savePath = ZKTreeModel::getInstance()->currentSavePath();
        const QString day = QDir(savePath).filePath(t.toString(QStringLiteral("yyyyMMdd")));
        // Over the day folder: a volume over the save path itself would hide the path's own folder.
        const QByteArray mountPoint = QFile::encodeName(day);
        bool mounted = false;
        const auto unmount = qScopeGuard([&mounted, mountPoint] {
            if (mounted)
                ::umount2(mountPoint.constData(), MNT_DETACH);
            QDir().rmdir(QFile::decodeName(mountPoint));
        });
        if (!volume.isEmpty()) {
            if (::geteuid() != 0)
                QSKIP("mounting a test volume needs root; the plain-file row covers the telling");
            QVERIFY(QDir().mkpath(day));
            // A volume with a handful of inodes runs out of room for new files at once, whatever
            // its measured size says.
            if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=4m,nr_inodes=8") != 0)
                QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs test volume here: ") + QString::fromLocal8Bit(std::strerror(errno))));
            mounted = true;
            if (volume == QLatin1String("read-only")) {
                QVERIFY(::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0);
            } else {
                for (int i = 0; QFile(QDir(day).filePath(QStringLiteral("filler%1").arg(i))).open(QIODevice::WriteOnly); ++i)
                    QVERIFY(i < 100);
            }
            m_device->failFile = true; // the device cannot create it either
        } else {
            QFile plain(day);
            QVERIFY(plain.open(QIODevice::WriteOnly));
        }
        Notices notices;

        ZKGroup group(QStringLiteral("Yard"), 0, nullptr);
        group.Name = QStringLiteral("Yard");
        ZKLocalRecordStrategy *s = strategy(bits({14}));
        QList<ZKGroupChannel *> channels;
        std::vector<std::unique_ptr<ZKDevice>> devices;
        for (const char *name : {"Gate", "Door", "Hall"}) {
            auto *gd = new ZKGroupDevice(QString::fromLatin1(name), 40 + int(channels.size()), &group);
            auto *c = new ZKGroupChannel(QStringLiteral("Front %1").arg(name), 400 + int(channels.size()), gd);
            c->NO = ushort(channels.size());
            devices.push_back(std::make_unique<ZKDevice>());
            devices.back()->setStatus(ZKDevice::Online);
            c->setDevice(devices.back().get());
            c->recordStrategy = s;
            c->scheduleStarted = c->scheduleChecked = true;
            s->appendChannel(c);
            channels << c;
        }
        const auto unbind = qScopeGuard([&] {
            for (ZKGroupChannel *c : std::as_const(channels)) {
                m_engine->stopChannelRecord(c);
                s->removeChannel(c);
            }
        });
        for (int i = 0; i < 6; ++i)
            passAt(t.addMSecs(400 * i));

        const QString reason = QString::fromLocal8Bit(std::strerror(systemError));
        for (ZKGroupChannel *c : std::as_const(channels))
            QCOMPARE(m_log.statuses(c), QList<int>(6, int(ZKLocalRecordOperator::StatusNoFile)));
        QCOMPARE(g_warnings.size(), 3);
        QCOMPARE(notices.alarms, (QList<int>{alarmType, alarmType, alarmType}));
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("Yard/%1/%2").arg(channels.at(i)->groupDevice()->Name, channels.at(i)->Name);
            QVERIFY2(g_warnings.at(i).contains(name) && g_warnings.at(i).contains(reason), qPrintable(g_warnings.at(i)));
        }
        QTRY_COMPARE(notices.toasts.size(), 1);
        const QString notice = notices.toasts.first();
        QVERIFY2(notice.startsWith(uiText(ZKLocalRecordOperator::kTextRecordsFailed).arg(3).arg(QString()))
                     && notice.contains(reason) && notice.contains(QStringLiteral("20260302")),
                 qPrintable(notice));
        // Still failing at every pass: nothing more on screen.
        for (int i = 6; i < 9; ++i)
            passAt(t.addMSecs(400 * i));
        QCoreApplication::processEvents();
        QCOMPARE(notices.toasts.size(), 1);
        if (systemError == ENOSPC)
            QTRY_VERIFY(ZKTreeModel::getInstance()->currentSavePath().startsWith(m_paths->volumes.at(1).rootPath));
        else
            QCOMPARE(ZKTreeModel::getInstance()->currentSavePath(), savePath);
    }

    // The disk rule needs the room of the files being written: each closes as at its cut, and
    // the next pass begins the next one; nothing stops, no row leaves "Recording".
    void aCutForRoomClosesEveryFileAndRecordingGoesOn()
    {
        ZKGroupChannel *a = channel(strategy(bits({14, 15})));
        ZKGroupChannel *b = channel(a->recordStrategy, 1);
        const QDateTime t(kMonday.date(), QTime(7, 0));
        passAt(t);
        QCOMPARE(m_device->filesStarted.load(), 2);
        m_engine->cutRunningFiles();
        QCOMPARE(m_device->filesStopped.load(), 2);
        QCOMPARE(files().size(), 2);
        for (const ZKLocalRecordFileInfo *info : files())
            QVERIFY(!info->recording);
        passAt(t.addMSecs(400));
        QCOMPARE(m_device->filesStarted.load(), 4);
        QCOMPARE(m_device->previewsStarted.load(), 2); // the streams stayed open
        for (ZKGroupChannel *c : {a, b})
            QCOMPARE(m_log.statuses(c), (QList<int>{0, 0}));
    }

    // The disk rule switched the save path: every file closes, the next pass starts each one
    // again below the new path.
    void aSavePathSwitchRestartsBelowTheNewPath()
    {
        ZKGroupChannel *c = channel(strategy(bits({14})));
        const QDateTime t(kMonday.date(), QTime(7, 0));
        passAt(t);
        const QString first = ZKTreeModel::getInstance()->currentSavePath();
        ZKTreeModel::getInstance()->setCurrentSavePathIndex(1);
        m_engine->switchLocalRecordFilepathRes();
        QVERIFY(!m_engine->hasPreview(c));
        QVERIFY(files().first()->closed);
        passAt(t.addSecs(1));
        QCOMPARE(files().size(), 2);
        const QString second = ZKTreeModel::getInstance()->currentSavePath();
        QVERIFY(first != second);
        QVERIFY(QDir::fromNativeSeparators(files().at(1)->filePath).startsWith(second));
    }

    // Once the main window's close has stopped every recording, a pass already queued (the
    // timer's stop reaches the engine's thread later) or running starts no file or stream: such
    // a recording would hold nothing but its header.
    void noFileStartsOnceTheCloseStoppedEverything()
    {
        ZKGroupChannel *c = channel(strategy(bits({14})));
        const QDateTime t(kMonday.date(), QTime(7, 0));
        passAt(t);
        QCOMPARE(files().size(), 1);
        const int previews = m_device->previewsStarted.load();
        m_engine->stopAllRecords();
        QVERIFY(files().first()->closed);
        m_engine->tick();
        passAt(t.addSecs(1));
        m_engine->startChannelRecord(c);
        QCOMPARE(files().size(), 1);
        QCOMPARE(m_device->previewsStarted.load(), previews);
        QVERIFY(!m_engine->hasPreview(c));
        // A new run of the engine records again.
        m_engine->doWork();
        m_engine->quitWork();
        passAt(t.addSecs(2));
        QCOMPARE(files().size(), 2);
    }

    void noRecordingBeginsOnceTheExitIsAgreed_data()
    {
        QTest::addColumn<bool>("pictureLate"); // the stream has no picture yet when the exit is agreed
        QTest::newRow("the device answers the stream request after the answer") << false;
        QTest::newRow("the first picture comes after the answer") << true;
    }

    // The exit is agreed while channels are still starting: a device answering its stream
    // request, a stream waiting for its first picture. The console's other shut-down steps take
    // seconds before stopAllRecords; no channel opens a file meanwhile, in this pass or a later.
    void noRecordingBeginsOnceTheExitIsAgreed()
    {
        QFETCH(bool, pictureLate);
        ZKLocalRecordStrategy *s = strategy(bits({14}));
        ZKGroupChannel *first = channel(s, 0);
        ZKGroupChannel *second = channel(s, 1);
        const QDateTime t(kMonday.date(), QTime(7, 0));
        if (pictureLate) {
            m_now = t;
            m_device->played = 0;
            m_engine->recordOperMng();
            QVERIFY(m_engine->hasPreview(first) && m_engine->hasPreview(second));
            m_engine->refuseNewRecords();
        } else {
            m_device->whileAnswering = [this] {
                m_device->whileAnswering = nullptr;
                m_engine->refuseNewRecords();
            };
        }
        passAt(t);
        passAt(t.addMSecs(400));
        QCOMPARE(m_device->filesStarted.load(), 0);
        QVERIFY(files().isEmpty());
        QVERIFY(!m_engine->hasFileAttempt(first));
        QVERIFY(!m_engine->hasFileAttempt(second));
        // The streams that did start end with the recordings' stop.
        m_engine->stopAllRecords();
        QCOMPARE(m_device->openStreams(), 0);
        QVERIFY(files().isEmpty());
    }

    void aStartHeldBetweenItsCheckAndItsFileOpensNoFileOnceTheExitIsAgreed_data()
    {
        QTest::addColumn<bool>("opening"); // held inside the player's opening of the file
        QTest::newRow("held before its file is named") << false;
        QTest::newRow("held while the player opens its file") << true;
    }

    // A channel's start has passed its check of the closing mark when the exit is agreed on
    // another thread. The mark itself waits for nothing, not even for a file the player is
    // opening. Held before its file, the start opens none; held while the player opens the file,
    // the exit's first step waits for that file, which stopAllRecords then closes with its row.
    // Once that step returned no file opens, in this pass or a later.
    void aStartHeldBetweenItsCheckAndItsFileOpensNoFileOnceTheExitIsAgreed()
    {
        QFETCH(bool, opening);
        ZKLocalRecordStrategy *s = strategy(bits({14}));
        ZKGroupChannel *first = channel(s, 0);
        ZKGroupChannel *second = channel(s, 1);
        const QDateTime t(kMonday.date(), QTime(7, 0));
        // The streams are up without a picture: the next pass opens the files.
        m_now = t;
        m_device->played = 0;
        m_engine->recordOperMng();
        QVERIFY(m_engine->hasPreview(first) && m_engine->hasPreview(second));

        std::atomic<bool> marked{false};
        std::atomic<int> filesWhenAgreed{-1};
        const std::unique_ptr<QThread> exit(QThread::create([&] {
            m_engine->refuseNewRecords();
            marked = true;
            m_engine->waitForFileStarts();
            filesWhenAgreed = m_device->filesStarted.load();
        }));
        bool held = false;
        bool markedWhileHeld = false;
        bool waited = false;
        const auto hold = [&] {
            if (std::exchange(held, true))
                return;
            exit->start();
            // The start goes on once the exit returned or waits for it. Polled without the event
            // loop: the pass holds the engine's locks here.
            QDeadlineTimer deadline(kEventWaitMs);
            while (!exit->isFinished() && !m_engine->exitWaitsForFileStart() && !deadline.hasExpired())
                QThread::msleep(1);
            markedWhileHeld = marked;
            waited = exit->isFinished() || m_engine->exitWaitsForFileStart();
        };
        if (opening)
            m_device->whileOpening = hold;
        else
            m_device->whileReadingTime = hold;
        passAt(t.addMSecs(400));
        m_device->whileOpening = nullptr;
        QVERIFY(held);
        QVERIFY(markedWhileHeld);
        QVERIFY(waited);
        QVERIFY(exit->wait(kEventWaitMs));
        // Nothing opened after the exit returned.
        QCOMPARE(m_device->filesStarted.load(), filesWhenAgreed.load());
        QCOMPARE(m_device->filesStarted.load(), opening ? 1 : 0);
        QCOMPARE(m_engine->hasFileAttempt(first), opening);
        QVERIFY(!m_engine->hasFileAttempt(second));
        passAt(t.addMSecs(800));
        QCOMPARE(m_device->filesStarted.load(), opening ? 1 : 0);
        // The file opened while the exit waited keeps its row, closed with its times.
        m_engine->stopAllRecords();
        QCOMPARE(files().size(), opening ? 1 : 0);
        for (const ZKLocalRecordFileInfo *info : files())
            QVERIFY(info->closed && info->EndTime.isValid());
        QVERIFY(!m_device->leftFileOpen());
    }

    void aChangedStreamTypeRestartsTheStreamOnce()
    {
        ZKLocalRecordStrategy *s = strategy(bits({14}));
        ZKGroupChannel *c = channel(s);
        const QDateTime t(kMonday.date(), QTime(7, 0));
        passAt(t);
        m_engine->changeStreamType(s, 1);
        QVERIFY(!m_engine->hasPreview(c));
        passAt(t.addSecs(1));
        passAt(t.addSecs(2));
        QCOMPARE(m_device->streams(), (QList<int>{0, 1}));
        QCOMPARE(m_device->previewsStopped.load(), 1);
    }

    // A device deleted while it records: the file is closed with its times, the row leaves
    // the running information and the channel leaves its strategy.
    void aDeletedDeviceClosesItsFileAndIndexEntry()
    {
        ZKLocalRecordStrategy *s = strategy(bits({14}));
        ZKGroupChannel *c = channel(s);
        ZKGroupChannel *other = channel(s, 1);
        const QDateTime t(kMonday.date(), QTime(7, 0));
        passAt(t);
        QList<ZKGroupChannel *> removed;
        connect(m_engine.get(), &ZKLocalRecordOperator::removeChannelReq, this,
                [&](ZKGroupChannel *ch) { removed.append(ch); });
        m_device->played = streamTime(t.addSecs(5));
        subsystemHooks()->stopDeviceRecords(c->device());
        QCOMPARE(removed, QList<ZKGroupChannel *>{c});
        QVERIFY(!m_engine->hasPreview(c));
        QVERIFY(m_engine->hasPreview(other));
        QCOMPARE(s->channels(), QList<ZKGroupChannel *>{other});
        QVERIFY(!c->scheduleStarted && !c->scheduleChecked);
        const ZKLocalRecordFileInfo *info = files().first();
        QCOMPARE(info->ChannelId, c->ID);
        QVERIFY(info->closed);
        QCOMPARE(info->EndTime, onDevice(t.addSecs(5)));
        QCOMPARE(m_db->value(QStringLiteral("EndTime"), info->ID).toString(),
                 t.addSecs(5).toString(QStringLiteral("yyyyMMdd hh:mm:ss")));
        QVERIFY(!m_device->leftFileOpen());
    }

    // --- the registry ------------------------------------------------------------------------

    void newNamesFollowTheLargestNumber_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("next");
        QTest::newRow("empty") << QStringList{} << QStringLiteral("Strategy0");
        QTest::newRow("0, 1, 5") << QStringList{QStringLiteral("Strategy0"), QStringLiteral("Strategy1"), QStringLiteral("Strategy5")}
                                 << QStringLiteral("Strategy6");
        QTest::newRow("no number") << QStringList{QStringLiteral("Strategyx")} << QStringLiteral("Strategy1");
    }
    void newNamesFollowTheLargestNumber()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, next);
        QCOMPARE(ZKRecordScheModelManager::newStrategyName(names), next);
    }

    // SQLite gives a deleted last row's id to the next insert: the new strategy must not
    // inherit the deleted one's week, in memory or after a restart.
    void aDeletedStrategysWeekIsNeverInherited()
    {
        ZKLocalRecordStrategy *old = strategy(bits({14}));
        ZKGroupChannel *c = channel(old);
        passAt(QDateTime(kMonday.date(), QTime(7, 0)));
        const qint64 oldId = old->ID;
        QVERIFY(m_registry->deleteStrategy(old));
        QVERIFY(!m_engine->hasPreview(c));
        QVERIFY(!c->recordStrategy);
        QVERIFY(m_registry->timesOfStrategy(oldId).isEmpty());

        ZKLocalRecordStrategy *fresh = m_registry->newStrategy(QStringLiteral("Fresh"));
        QCOMPARE(fresh->ID, oldId);
        QVERIFY(m_registry->timesOfStrategy(fresh->ID).isEmpty());
        QVERIFY(m_registry->saveTimes());
        makeEngine();
        QCOMPARE(m_registry->strategies().size(), 1);
        QVERIFY(m_registry->timesOfStrategy(oldId).isEmpty());
        passAt(QDateTime(kMonday.date(), QTime(7, 0)));
        QCOMPARE(m_engine->strategyScheduleState(m_registry->strategies().first(), QDateTime(kMonday.date(), QTime(7, 0))), -1);
    }

    void aFailedDeleteKeepsTheStrategy()
    {
        ZKLocalRecordStrategy *s = strategy(bits({14}));
        {
            ZKDatabase db(false);
            QVERIFY(db.exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON TLocalRecordStrategy "
                                           "BEGIN SELECT RAISE(ABORT, 'kept'); END"), {}, "test"));
        }
        QVERIFY(!m_registry->deleteStrategy(s));
        QCOMPARE(m_registry->listedStrategies(), QList<ZKLocalRecordStrategy *>{s});
        QCOMPARE(m_registry->timesOfStrategy(s->ID).size(), 1);
        ZKDatabase db(false);
        QVERIFY(db.exec(QStringLiteral("SELECT count(*) FROM TLocalRecordStrategyTime"), {}, "test") && db.query.next());
        QCOMPARE(db.query.value(0).toInt(), 1);
    }

    // Strategies stored in an earlier run are scheduled as soon as the engine starts.
    void storedStrategiesAreScheduledAtStart()
    {
        ZKLocalRecordStrategy *s = strategy(bits({14}));
        const qint64 id = s->ID;
        makeEngine();
        QCOMPARE(m_registry->listedStrategies().size(), 1);
        ZKLocalRecordStrategy *loaded = m_registry->listedStrategies().first();
        QCOMPARE(loaded->ID, id);
        ZKGroupChannel *c = channel(loaded);
        passAt(QDateTime(kMonday.date(), QTime(7, 0)));
        QVERIFY(m_engine->hasFileAttempt(c));
    }

    void aFailedWeekSaveKeepsTheFormerRows()
    {
        strategy(bits({14}));
        {
            ZKDatabase db(false);
            QVERIFY(db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TLocalRecordStrategyTime "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"), {}, "test"));
        }
        QVERIFY(!m_registry->saveTimes());
        ZKDatabase db(false);
        QVERIFY(db.exec(QStringLiteral("SELECT NomalRecord FROM TLocalRecordStrategyTime"), {}, "test") && db.query.next());
        QCOMPARE(db.query.value(0).toString(), QStringLiteral("16384"));
    }
};

QTEST_GUILESS_MAIN(tst_RecordEngine)
#include "tst_recordengine.moc"
