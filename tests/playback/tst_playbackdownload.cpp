// The record download dialog without a device: span cutting, row texts and percentages, the
// by-files queue with its stop and resume, failed and refused requests, the requests handed to
// the device, the by-time mode with its refusals, the header check box and the free space, and
// the cell's one reused dialog that the device message distributor's hook stops.
#include "common/appconfig.h"
#include "testwait.h"
#include "common/model_servicelocator.h"
#include "common/skinfont.h"
#include "common/startup.h"
#include "common/uitexttable.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkuser.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "db/zkrightactions.h"
#include "liveview/livesupport.h"
#include "localrecord/filesearch.h"
#include "mainwindow/mainwindow_closing.h"
#include "playback/playbackpages.h"
#include "playback/recorddownload.h"
#include "playback/recordsegment.h"
#include "playback/widget_playback_filedownload.h"
#include "playback/widget_playback_timectrl.h"
#include "playback/widget_playback_video.h"
#include "programdir.h"
#include "widgets/dialog_base.h"
#include "widgets/zkdatetimeedit.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <memory>

using namespace RecordDownload;

namespace {

// The one day all records lie on. Entries are built in UTC while the spans asked for are built in
// local time, so on a machine away from UTC the expected pieces come out only if the two are
// matched by their clock readings.
const QDate kDay(2026, 3, 14);
// The unit of the sizes the dialog shows, printed with two decimals: 104857600 bytes read
// "100.00M", 4000 bytes read "0.00M".
constexpr quint32 kMiB = 1048576;

// The notices and the action table's refusals, in the order they are told.
struct Notices
{
    QStringList list;
    // Both lambdas keep a pointer to this object, so it must stay where it was built until the
    // destructor has taken them out again.
    Notices()
    {
        LiveNotice::setSink([this](const QString &t, int) { list.append(t); });
        ZKRights::setRefusalObserver([this](ZKRights::Right, const QString &t) { list.append(t); });
    }
    // Detaches both before the list dies; a notice told later would otherwise be appended to a
    // destroyed object.
    ~Notices()
    {
        LiveNotice::setSink(nullptr);
        ZKRights::setRefusalObserver({});
    }
};

// Channel 2 is the number the fixture's channel is built with and the one the request test expects
// back. The flag is the daylight marker of the start time: 1 and 2 are shown as DST1 and DST2, 0
// shows nothing.
RecordFileEntry entry(const QTime &from, const QTime &to, quint32 size, int flag = 0)
{
    RecordFileEntry e;
    e.channel = 2;
    e.start = QDateTime(kDay, from, Qt::UTC);
    e.end = QDateTime(kDay, to, Qt::UTC);
    e.size = size;
    e.recordType = 1;
    e.startFlag = quint8(flag);
    return e;
}

// The state is the one the dialog reads and writes back. A segment can start out as Done, to test
// what a new run leaves out.
RecordSegment segment(const QTime &from, const QTime &to, quint32 size, int state = Idle)
{
    RecordSegment s;
    s.entry = entry(from, to, size);
    s.downloadState = state;
    return s;
}

// What the dialog handed to the device, and the device's answers.
struct FakeDevice
{
    // A copy of one request, taken while the call runs, so a test can look at it after the call
    // has returned and the dialog has moved on.
    struct Sent
    {
        int channel = 0;
        int count = 0;
        // 0 for a request of the by-files queue, 1 for a by-time request with its cut pieces.
        int kind = 0;
        // The dialog's address as a number; the events sent back carry the same number.
        qintptr owner = 0;
        QObject *receiver = nullptr;
        int streamType = 0;
        // The raw 28 bytes of each entry, kept undecoded so that a test can compare them byte for
        // byte or decode them with RecordFileEntry::fromBytes. The paths and formats have the same
        // index as their entry.
        QList<QByteArray> entries;
        QStringList paths;
        QList<int> formats;
    };
    QList<Sent> sent;
    // Counts every release of a handle: after a finished download, after a failed one and after a
    // stop by hand.
    int stops = 0;
    // Makes start return null. The request is recorded all the same, so a refused one still counts
    // in sent.
    bool refuse = false;
    // Read afresh at each call, so a test can change it between two dialogs.
    bool spanFlag = false;
    // Handed to the dialog class by address, so it has to live as long as it is installed; the
    // destructor takes it out.
    Widget_Playback_FileDownload::DeviceCalls calls;

    FakeDevice()
    {
        // Stands for the device accepting or refusing a request. It starts no transfer: the tests
        // send progress, end and failure themselves with sendFileEvent.
        calls.start = [this](const DownloadRequestEx &r) -> DownloadContext * {
            Sent s;
            s.channel = r.channel;
            s.count = r.count;
            s.kind = r.flag;
            s.owner = r.userValue;
            s.receiver = r.receiver;
            s.streamType = r.flag2;
            for (int i = 0; i < r.count; ++i) {
                // The entries lie packed one after the other, 28 bytes each, so entry 1 starts at
                // byte 28 and entry 2 at byte 56.
                s.entries << QByteArray(reinterpret_cast<const char *>(r.entries) + i * 28, 28);
                s.paths << QString::fromUtf8(r.targets[i].path);
                s.formats << r.targets[i].format;
            }
            // Recorded before the refusal is decided, so tests can tell a request that was refused
            // from one that was never made.
            sent << s;
            return refuse ? nullptr : new DownloadContext{};
        };
        // Takes back the context that start allocated. Each accepted start needs one stop, or the
        // context leaks.
        calls.stop = [this](DownloadContext *c) {
            ++stops;
            delete c;
        };
        calls.spanFlag = [this] { return spanFlag; };
        Widget_Playback_FileDownload::setDeviceCalls(&calls);
    }
    // The tests declare the fake before the fixture and its dialogs, so those are destroyed first
    // and can still stop a running request through these calls.
    ~FakeDevice() { Widget_Playback_FileDownload::setDeviceCalls(nullptr); }
};

// Delivered with sendEvent, so the dialog has handled it when this returns and the next line can
// check the result. Code 295 carries a percentage in value and 290 is the end of a download. The
// index is the zero-based piece of a by-time request and stays 0 for single files.
void sendFileEvent(QObject *to, int code, qintptr value, int index = 0)
{
    QFileEvent e(ZKEvent::DownloadProgress, code, value, reinterpret_cast<qintptr>(to), index);
    QCoreApplication::sendEvent(to, &e);
}

// A page with one cell bound to channel 3 of an offline device, its row filled with segments.
struct Fixture
{
    QWidget page;
    Widget_Playback_Video *current = nullptr;
    Widget_Playback_TimeCtrl *ruler = nullptr;
    Widget_Playback_Video *cell = nullptr;
    ZKDevice device;
    std::unique_ptr<ZKGroupDevice> groupDevice;
    // Dangles once groupDevice is reset; a test that does so must not touch it or call dialog()
    // afterwards.
    ZKGroupChannel *channel = nullptr;

    // Builds from the device down to the cell, then puts the segments into the ruler, whose row 1
    // is the cell's row.
    explicit Fixture(const QList<RecordSegment> &segments)
    {
        device.ID = 31;
        device.Name = QStringLiteral("Recorder");
        device.ChannelNum = 4;
        groupDevice = std::make_unique<ZKGroupDevice>(&device, 0, nullptr);
        groupDevice->ID = 310;
        // The channel number counts from 0 while the name counts from 1, so number 2 is "CH3".
        channel = new ZKGroupChannel(QStringLiteral("CH3"), ushort(2), groupDevice->ID, ushort(2), groupDevice.get());
        channel->ID = 313;
        channel->setDevice(&device);
        ruler = new Widget_Playback_TimeCtrl(&page, 4);
        cell = new Widget_Playback_Video(&page, &current, ruler);
        // Must be the same index as the ruler row filled below and the row segments() reads, or
        // the cell would have no records to offer.
        cell->setCellIndex(1);
        cell->setChannel(channel);
        cell->setSearchDate(kDay);
        // Comes back as streamType in the request the fake device records.
        cell->setStreamType(1);
        for (const RecordSegment &s : segments)
            ruler->addRecord(1, s);
        cell->setHasRecords(!segments.isEmpty());
    }
    // A reference into the ruler's own row, not a copy. Download states the dialog writes are seen
    // through it, and they stay when the dialog is gone.
    QList<RecordSegment> &segments() { return ruler->segments(1); }
    // Builds a fresh dialog on each call, owned by the caller and without the cell's shell. Only
    // the tests that go through the cell's fileDownload() get the reused one.
    std::unique_ptr<Widget_Playback_FileDownload> dialog()
    {
        return std::make_unique<Widget_Playback_FileDownload>(channel, 1, cell);
    }
};

// Sizes of 3, 2 and 0.5 MiB, different enough that the sum shown tells which rows are ticked: rows
// 0 and 2 give 3.50M, all three 5.50M. Between the files lie gaps of 40 minutes.
QList<RecordSegment> threeFiles()
{
    return {segment(QTime(9, 0), QTime(9, 20), 3 * kMiB), segment(QTime(10, 0), QTime(10, 20), 2 * kMiB),
            segment(QTime(11, 0), QTime(11, 20), kMiB / 2)};
}

// Column 4 holds the status, column 0 the check box and column 1 the start time.
QString statusOf(Widget_Playback_FileDownload *d, int row)
{
    return d->fileTable()->item(row, 4)->text();
}

// Changes the item itself, without a mouse; the table still reports the change, and the selected
// size and the header box follow from it.
void tick(Widget_Playback_FileDownload *d, int row)
{
    d->fileTable()->item(row, 0)->setCheckState(Qt::Checked);
}

} // namespace

// The configuration and the current user are shared by all tests in this class. A test that
// changes one of them puts it back, as the later tests count on what initTestCase set.
class TestPlaybackDownload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void spanCutting_data();
    void spanCutting();
    void percentages_data();
    void percentages();
    void formatFlags_data();
    void formatFlags();
    void startTextShowsTheDaylightMarker();
    void queueStartsOneRowAfterAnother();
    void refusedAndNothingTickedEndTheRun();
    void stopAndResume();
    void failedDownloadIsMarkedAndTheQueueMovesOn();
    void overlongPathIsRefused();
    void fileRequestCarriesTheEntryAndItsTarget_data();
    void fileRequestCarriesTheEntryAndItsTarget();
    void spanDownloadsCutPieces();
    void spanLeavesDoneSegmentsOut();
    void spanRefusals();
    void refusedSpanRequestIsReported();
    void headerBoxAndFigures();
    void spanButtonFollowsTheDevice();
    void theMarkedTabIsThePageShown();
    void spanEditorsShowTheWholeTime_data();
    void spanEditorsShowTheWholeTime();
    void cellKeepsOneDialogThatTheHookStops();
    void keptDialogOutlivesItsChannel_data();
    void keptDialogOutlivesItsChannel();

private:
    // Holds the video and picture folders for the whole run and is removed with the test object.
    QTemporaryDir m_dir;
};

void TestPlaybackDownload::initTestCase()
{
    // Loaded before anything else, because the dialog's texts and the expected ones both come from
    // this table by number.
    loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
    AppConfig *config = AppConfig::instance();
    QVERIFY(config);
    config->videoPath.setValue(m_dir.filePath(QStringLiteral("videos")));
    config->picturePath.setValue(m_dir.filePath(QStringLiteral("pictures")));
    // The MP4 setting, which the request test returns to after trying the other formats.
    config->recordType.setValue(2);
    auto *user = new ZKUser;
    user->ID = 1;
    // Opening the dialog from the cell needs the download right, which this user type has and an
    // Operator with no rights set is refused.
    user->Type = ZKUser::SuperUser;
    Model_ServiceLocator::setCurUser(user);
}

void TestPlaybackDownload::spanCutting_data()
{
    QTest::addColumn<QList<RecordSegment>>("segments");
    QTest::addColumn<QTime>("from");
    QTest::addColumn<QTime>("to");
    // A flat list: piece i runs from element 2i to element 2i + 1.
    QTest::addColumn<QList<QTime>>("pieces"); // start and end of each piece
    QTest::addColumn<QList<quint32>>("sizes");
    QTest::addColumn<QString>("total");
    const quint32 hundred = 100 * kMiB;
    // Each file lasts an hour and half of it lies in the span, so each piece gets half the bytes:
    // 104857600 / 2 = 52428800. Together they make 100 MiB again.
    QTest::newRow("two files of 100 MiB, the middle hour")
        << QList<RecordSegment>{segment(QTime(9, 30), QTime(10, 30), hundred), segment(QTime(10, 30), QTime(11, 30), hundred)}
        << QTime(10, 0) << QTime(11, 0) << QList<QTime>{QTime(10, 0), QTime(10, 30), QTime(10, 30), QTime(11, 0)}
        << QList<quint32>{52428800, 52428800} << QStringLiteral("100.00M");
    // 30 of 120 minutes is a quarter, so 4000 bytes become 1000. That is far below a hundredth of
    // a MiB, so the total still reads "0.00M".
    QTest::newRow("a quarter of one file")
        << QList<RecordSegment>{segment(QTime(10, 0), QTime(12, 0), 4000)} << QTime(10, 30) << QTime(11, 0)
        << QList<QTime>{QTime(10, 30), QTime(11, 0)} << QList<quint32>{1000} << QStringLiteral("0.00M");
    // The start is left alone and only the end is moved: 900 of 3600 seconds, and so 900 of 3600
    // bytes.
    QTest::newRow("cut at the back only")
        << QList<RecordSegment>{segment(QTime(10, 0), QTime(11, 0), 3600)} << QTime(10, 0) << QTime(10, 15)
        << QList<QTime>{QTime(10, 0), QTime(10, 15)} << QList<quint32>{900} << QStringLiteral("0.00M");
    // A span wider than the file must not stretch it; times and size stay the file's own.
    QTest::newRow("whole file inside")
        << QList<RecordSegment>{segment(QTime(10, 0), QTime(10, 20), 2 * kMiB)} << QTime(9, 0) << QTime(11, 0)
        << QList<QTime>{QTime(10, 0), QTime(10, 20)} << QList<quint32>{2 * kMiB} << QStringLiteral("2.00M");
    QTest::newRow("a gap between files")
        << QList<RecordSegment>{segment(QTime(9, 0), QTime(9, 20), 10), segment(QTime(10, 0), QTime(10, 20), 10)}
        << QTime(9, 30) << QTime(9, 40) << QList<QTime>{} << QList<quint32>{} << QStringLiteral("0.00M");
    // Touching is not overlapping. Counting the shared second would give pieces of no length,
    // 09:20 to 09:20 and 10:00 to 10:00.
    QTest::newRow("a gap that meets the files at its ends")
        << QList<RecordSegment>{segment(QTime(9, 0), QTime(9, 20), 10), segment(QTime(10, 0), QTime(10, 20), 10)}
        << QTime(9, 20) << QTime(10, 0) << QList<QTime>{} << QList<quint32>{} << QStringLiteral("0.00M");
}

void TestPlaybackDownload::spanCutting()
{
    QFETCH(QList<RecordSegment>, segments);
    QFETCH(QTime, from);
    QFETCH(QTime, to);
    QFETCH(QList<QTime>, pieces);
    QFETCH(QList<quint32>, sizes);
    QFETCH(QString, total);
    const SpanCount c = countSpan(segments, QDateTime(kDay, from), QDateTime(kDay, to));
    // Compared first because a failed QCOMPARE leaves the test here; the loop below would
    // otherwise index past the end of the expected sizes.
    QCOMPARE(c.pieces.size(), sizes.size());
    for (int i = 0; i < c.pieces.size(); ++i) {
        QCOMPARE(c.pieces[i].entry.start.time(), pieces[2 * i]);
        QCOMPARE(c.pieces[i].entry.end.time(), pieces[2 * i + 1]);
        QCOMPARE(c.pieces[i].entry.size, sizes[i]);
    }
    QCOMPARE(sizeText(c.bytes), total);
}

void TestPlaybackDownload::percentages_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("percent");
    QTest::newRow("progress") << qint64(37) << 37;
    // Values above 100 are held at 100, so a progress bar or a row text never runs past the end.
    QTest::newRow("over 100") << qint64(250) << 100;
    QTest::newRow("an error value is no progress") << qint64(-1) << 0;
    QTest::newRow("zero") << qint64(0) << 0;
}

void TestPlaybackDownload::percentages()
{
    QFETCH(qint64, value);
    QFETCH(int, percent);
    QCOMPARE(percentOf(value), percent);
}

// The setting is an index and the flag a single bit: 0, 1 and 2 become 1, 2 and 4. An index
// outside these gives 0, not a shifted bit, so 7 does not become 128.
void TestPlaybackDownload::formatFlags_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("flag");
    QTest::newRow("own files") << 0 << 1;
    QTest::newRow("AVI") << 1 << 2;
    QTest::newRow("MP4") << 2 << 4;
    QTest::newRow("unknown") << 7 << 0;
}

void TestPlaybackDownload::formatFlags()
{
    QFETCH(int, setting);
    QFETCH(int, flag);
    QCOMPARE(formatFlag(setting), flag);
}

void TestPlaybackDownload::startTextShowsTheDaylightMarker()
{
    QCOMPARE(startText(entry(QTime(9, 5, 7), QTime(9, 6), 1, 0)), QStringLiteral("2026-03-14 09:05:07"));
    QCOMPARE(startText(entry(QTime(9, 5, 7), QTime(9, 6), 1, 1)), QStringLiteral("2026-03-14 DST1-09:05:07"));
    QCOMPARE(startText(entry(QTime(9, 5, 7), QTime(9, 6), 1, 2)), QStringLiteral("2026-03-14 DST2-09:05:07"));
    // A flag other than 1 or 2 shows no marker, just as 0 does.
    QCOMPARE(startText(entry(QTime(9, 5, 7), QTime(9, 6), 1, 5)), QStringLiteral("2026-03-14 09:05:07"));
    // The end text leaves the marker out even when the start has one, since the flag belongs to
    // the start time.
    QCOMPARE(endText(entry(QTime(9, 5, 7), QTime(9, 6), 1, 1)), QStringLiteral("2026-03-14 09:06:00"));
}

void TestPlaybackDownload::queueStartsOneRowAfterAnother()
{
    FakeDevice dev;
    Fixture f(threeFiles());
    auto d = f.dialog();
    // Followed as the exit question follows it.
    auto *activity = qobject_cast<DownloadActivity *>(d.get());
    // The exit question reaches the dialog through this interface, so the cast has to succeed for
    // a dialog held as a plain object.
    QVERIFY(activity);
    int changes = 0;
    // Counts both edges of a run: one call when it begins and one when it ends, so 2 after a full
    // run however many rows it had.
    activity->onBusyChanged(d.get(), [&changes] { ++changes; });
    for (int row = 0; row < 3; ++row)
        tick(d.get(), row);
    // Only queues the ticked rows and turns the dialog busy. The device is asked from timeOut(),
    // the queue timer's slot, which the tests call by hand so as not to wait for the timer.
    d->download();
    QVERIFY(activity->isBusy());
    QCOMPARE(changes, 1);
    QVERIFY(!d->downloadButton()->isEnabled());
    QVERIFY(d->stopButton()->isEnabled());
    for (int row = 0; row < 3; ++row)
        QCOMPARE(statusOf(d.get(), row), uiText(1133));
    // Starts the first waiting row and hands it to the device; the others keep their queued text.
    d->timeOut();
    QCOMPARE(dev.sent.size(), 1);
    QCOMPARE(d->currentRow(), 0);
    QCOMPARE(statusOf(d.get(), 0), uiText(1134));
    // The next row waits for the first one's end.
    d->timeOut();
    d->timeOut();
    QCOMPARE(dev.sent.size(), 1);
    sendFileEvent(d.get(), 295, 37);
    QCOMPARE(statusOf(d.get(), 0), QStringLiteral("37%"));
    // The value goes through percentOf before it is shown, so 250 reads 100% and the -1 below
    // reads 0%.
    sendFileEvent(d.get(), 295, 250);
    QCOMPARE(statusOf(d.get(), 0), QStringLiteral("100%"));
    sendFileEvent(d.get(), 295, -1);
    QCOMPARE(statusOf(d.get(), 0), QStringLiteral("0%"));
    // The end of a file does four things at once: the status changes, the tick is taken off, the
    // segment becomes Done and the handle is released, which is the one stop counted below.
    sendFileEvent(d.get(), 290, 0);
    QCOMPARE(statusOf(d.get(), 0), uiText(1135));
    QCOMPARE(d->fileTable()->item(0, 0)->checkState(), Qt::Unchecked);
    QCOMPARE(f.segments()[0].downloadState, int(Done));
    QCOMPARE(dev.stops, 1);
    d->timeOut();
    QCOMPARE(dev.sent.size(), 2);
    QCOMPARE(d->currentRow(), 1);
    sendFileEvent(d.get(), 290, 0);
    d->timeOut();
    QCOMPARE(d->currentRow(), 2);
    QVERIFY(d->isBusy());
    sendFileEvent(d.get(), 290, 0);
    // The last row done ends the run at once, as every row then shows, not at the next tick.
    QVERIFY(!d->isBusy());
    QCOMPARE(changes, 2);
    // A late tick after the run must not ask for anything: the count stays at the three rows'
    // requests.
    d->timeOut();
    QCOMPARE(dev.sent.size(), 3);
    QVERIFY(d->downloadButton()->isEnabled());
    QVERIFY(!d->stopButton()->isEnabled());
    for (int row = 0; row < 3; ++row)
        QCOMPARE(f.segments()[row].downloadState, int(Done));
    // An event of nobody's request changes nothing.
    sendFileEvent(d.get(), 295, 12);
    QCOMPARE(statusOf(d.get(), 2), uiText(1135));
}

void TestPlaybackDownload::refusedAndNothingTickedEndTheRun()
{
    FakeDevice dev;
    Fixture f(threeFiles());
    auto d = f.dialog();
    // With nothing ticked the dialog still turns busy; the run ends only when the timer finds no
    // row to start. This is the one place where the real timer is awaited.
    d->download();
    QVERIFY(d->isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!d->isBusy(), kEventWaitMs); // the queue's own timer ends the empty run
    QVERIFY(dev.sent.isEmpty());
    QVERIFY(d->downloadButton()->isEnabled());

    dev.refuse = true;
    tick(d.get(), 0);
    tick(d.get(), 1);
    QStringList notices;
    // The lambda refers to the local list, so the guard below, declared after it and thus run
    // before the list dies, has to take the sink out.
    LiveNotice::setSink([&notices](const QString &text, int) { notices << text; });
    const auto unsink = qScopeGuard([] { LiveNotice::setSink(nullptr); });
    d->download();
    d->timeOut();
    // One request although it was refused: the fake records it before it answers null.
    QCOMPARE(dev.sent.size(), 1);
    QCOMPARE(statusOf(d.get(), 0), uiText(1132));
    QCOMPARE(notices, QStringList{uiText(3923)}); // not silently
    // A refused row keeps its tick, so the user can start it again without looking for it.
    QCOMPARE(d->fileTable()->item(0, 0)->checkState(), Qt::Checked);
    dev.refuse = false;
    // The next tick goes on to row 1 and does not ask for the refused row again within the same
    // run, which could otherwise go on forever.
    d->timeOut();
    QCOMPARE(dev.sent.size(), 2);
    QCOMPARE(d->currentRow(), 1);
    QCOMPARE(statusOf(d.get(), 1), uiText(1134));
    // Gives the accepted context back through the fake's stop.
    d->stopdownload();
}

void TestPlaybackDownload::stopAndResume()
{
    FakeDevice dev;
    Fixture f(threeFiles());
    {
        // The inner scope destroys this dialog while the fixture, and with it the ruler's
        // segments, lives on for the second one.
        auto d = f.dialog();
        for (int row = 0; row < 3; ++row)
            tick(d.get(), row);
        d->download();
        d->timeOut();
        sendFileEvent(d.get(), 290, 0);
        d->timeOut();
        QCOMPARE(d->currentRow(), 1);
        d->stopButton()->click();
        QVERIFY(!d->isBusy());
        // One stop for the finished row 0 and one for row 1, which was still running.
        QCOMPARE(dev.stops, 2);
        QCOMPARE(statusOf(d.get(), 1), uiText(1133));
        QCOMPARE(d->fileTable()->item(1, 0)->checkState(), Qt::Checked);
        QCOMPARE(statusOf(d.get(), 2), uiText(1133));
        // Ticking a done row again leaves it done; the next run starts with row 2.
        tick(d.get(), 0);
        d->download();
        d->timeOut();
        // The requests are row 0, row 1 before the stop and row 1 again. A row that was stopped is
        // asked for from its beginning as a new request.
        QCOMPARE(dev.sent.size(), 3);
        QCOMPARE(d->currentRow(), 1);
        QCOMPARE(statusOf(d.get(), 0), uiText(1135));
        d->stopdownload();
    }
    // The states outlive the dialog: a new one shows the queued rows checked and the done one.
    auto again = f.dialog();
    QCOMPARE(statusOf(again.get(), 0), uiText(1135));
    QCOMPARE(statusOf(again.get(), 1), uiText(1133));
    QCOMPARE(statusOf(again.get(), 2), uiText(1133));
    QCOMPARE(again->fileTable()->item(1, 0)->checkState(), Qt::Checked);
    // Row 0 was ticked again when the first dialog closed, yet it opens unticked: the ticks are
    // worked out from the segments' states and not remembered themselves.
    QCOMPARE(again->fileTable()->item(0, 0)->checkState(), Qt::Unchecked);
}

void TestPlaybackDownload::failedDownloadIsMarkedAndTheQueueMovesOn()
{
    Notices notices;
    FakeDevice dev;
    Fixture f(threeFiles());
    auto d = f.dialog();
    for (int row = 0; row < 3; ++row)
        tick(d.get(), row);
    d->download();
    d->timeOut();
    sendFileEvent(d.get(), 295, 40);
    // Failure comes as an event of the same type as progress, so the dialog has to tell them apart
    // by the code.
    sendFileEvent(d.get(), ZKNET_DOWNLOAD_FAILED, 0);
    QCOMPARE(statusOf(d.get(), 0), uiText(3920));
    QCOMPARE(f.segments()[0].downloadState, int(Failed));
    // A failed request is released like a finished one; the handle must be free before the next
    // row can start.
    QCOMPARE(dev.stops, 1);
    QVERIFY(notices.list.contains(uiText(3921)));
    // Two rows still wait, so one failure does not end the run.
    QVERIFY(d->isBusy());
    d->timeOut();
    QCOMPARE(d->currentRow(), 1);
    QCOMPARE(statusOf(d.get(), 1), uiText(1134));
    d->stopdownload();
    // A failed row still ticked is tried again by the next run.
    d->download();
    d->timeOut();
    // Back at row 0: a new run looks for ticked rows from the top again, and the failure did not
    // take the tick off.
    QCOMPARE(d->currentRow(), 0);
    d->stopdownload();
}

void TestPlaybackDownload::overlongPathIsRefused()
{
    Notices notices;
    FakeDevice dev;
    AppConfig *config = AppConfig::instance();
    const QString saved = config->videoPath.value();
    // A folder name of 230 characters, with the temporary folder before it and the file name after
    // it, makes the target path longer than a request can take.
    config->videoPath.setValue(m_dir.filePath(QString(230, QLatin1Char('v'))));
    Fixture f(threeFiles());
    auto d = f.dialog();
    tick(d.get(), 0);
    tick(d.get(), 1);
    d->download();
    d->timeOut();
    // Put back before the first check, so that a failed one does not leave the long folder to
    // later tests. It also lets row 1 succeed below: the path is built when a row starts, not when
    // it is queued.
    config->videoPath.setValue(saved);
    // The path is checked before the device is asked, so no request goes out with a cut-off name.
    QVERIFY(dev.sent.isEmpty());
    QCOMPARE(statusOf(d.get(), 0), uiText(3920));
    QVERIFY(!notices.list.isEmpty());
    // The notice has its arguments filled in, so only the part of the text before its first
    // placeholder can be compared.
    QVERIFY(notices.list.last().startsWith(uiText(3924).section(QLatin1Char('%'), 0, 0)));
    d->timeOut();
    QCOMPARE(dev.sent.size(), 1);
    QCOMPARE(d->currentRow(), 1);
    d->stopdownload();
}

// Ties the setting to both of its results, the flag in the request and the suffix of the file,
// which have to agree.
void TestPlaybackDownload::fileRequestCarriesTheEntryAndItsTarget_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("own files") << 0 << 1 << QStringLiteral(".rf");
    QTest::newRow("AVI") << 1 << 2 << QStringLiteral(".avi");
    QTest::newRow("MP4") << 2 << 4 << QStringLiteral(".mp4");
}

void TestPlaybackDownload::fileRequestCarriesTheEntryAndItsTarget()
{
    QFETCH(int, setting);
    QFETCH(int, format);
    QFETCH(QString, suffix);
    // Set before the run and put back right after the request is made, ahead of the checks, so a
    // failed check does not change the format for the tests that follow.
    AppConfig::instance()->recordType.setValue(setting);
    FakeDevice dev;
    RecordSegment s = segment(QTime(8, 15, 30), QTime(8, 35), 1234);
    s.entry.startFlag = 1;
    Fixture f({s});
    auto d = f.dialog();
    QCOMPARE(d->fileTable()->item(0, 1)->text(), QStringLiteral("2026-03-14 DST1-08:15:30"));
    tick(d.get(), 0);
    d->download();
    d->timeOut();
    AppConfig::instance()->recordType.setValue(2);
    QCOMPARE(dev.sent.size(), 1);
    const FakeDevice::Sent &r = dev.sent.first();
    QCOMPARE(r.channel, 2);
    QCOMPARE(r.count, 1);
    QCOMPARE(r.kind, 0);
    QCOMPARE(r.owner, reinterpret_cast<qintptr>(d.get()));
    QCOMPARE(r.receiver, d.get());
    QCOMPARE(r.streamType, 1);
    // The entry must return unchanged, all 28 bytes, since the device gets its own record
    // description back.
    QCOMPARE(r.entries.first(), s.entry.toBytes());
    QCOMPARE(quint8(r.entries.first().at(11)), quint8(1)); // the flag goes back as the device gave it
    QCOMPARE(r.formats.first(), format);
    const QString path = r.paths.first();
    QVERIFY2(path.endsWith(suffix), qPrintable(path));
    // The name holds the digits of 2026-03-14 08:15:30 run together, without the marker the table
    // shows for the same time.
    QVERIFY2(path.contains(QStringLiteral("20260314081530")), qPrintable(path)); // named from the start time
    QVERIFY2(!path.contains(QStringLiteral("DST")), qPrintable(path));
    FileSearch::NameParts parts;
    // The local record search must be able to read the name back, or a downloaded file could not
    // be sorted in with the others.
    QVERIFY(FileSearch::parseName(path, &parts));
    QCOMPARE(parts.kind, qint64(257));
    d->stopdownload();
}

void TestPlaybackDownload::spanDownloadsCutPieces()
{
    FakeDevice dev;
    // Has to be set before the dialog is built, as that is when the by-time button is shown or
    // hidden.
    dev.spanFlag = true;
    const quint32 hundred = 100 * kMiB;
    Fixture f({segment(QTime(9, 30), QTime(10, 30), hundred), segment(QTime(10, 30), QTime(11, 30), hundred)});
    auto d = f.dialog();
    QVERIFY(!d->spanButton()->isHidden());
    d->spanButton()->click();
    QCOMPARE(d->mode(), 1);
    d->spanBox()->click();
    QVERIFY(d->startEditor()->isEnabled());
    d->startEditor()->setDateTime(QDateTime(kDay, QTime(10, 0)));
    d->endEditor()->currentDateTimeChanged(QDateTime(kDay, QTime(11, 0)));
    // Each hour-long file gives its half hour, 50 MiB and 50 MiB; the figure follows the span
    // before anything is started.
    QCOMPARE(d->selectedSizeText(), QStringLiteral("100.00M"));
    QCOMPARE(d->spanLabel()->text(), QStringLiteral("0 / 2"));
    // The by-files mode is already out of reach here, before download(), and comes back when the
    // last piece is done.
    QVERIFY(!d->filesButton()->isEnabled());
    // By time the request leaves at once, with no timeOut() in between: all pieces travel in a
    // single request, so there is no queue to step through.
    d->download();
    QVERIFY(d->isBusy());
    QCOMPARE(dev.sent.size(), 1);
    const FakeDevice::Sent &r = dev.sent.first();
    QCOMPARE(r.count, 2);
    QCOMPARE(r.kind, 1);
    RecordFileEntry first, second;
    QVERIFY(RecordFileEntry::fromBytes(r.entries[0], &first));
    QVERIFY(RecordFileEntry::fromBytes(r.entries[1], &second));
    QCOMPARE(first.start.time(), QTime(10, 0));
    QCOMPARE(first.end.time(), QTime(10, 30));
    QCOMPARE(first.size, quint32(52428800));
    QCOMPARE(second.start.time(), QTime(10, 30));
    QCOMPARE(second.end.time(), QTime(11, 0));
    // Named from the start of the cut, 10:00:00, and not from the file's own start at 09:30.
    QVERIFY2(r.paths[0].contains(QStringLiteral("20260314100000")), qPrintable(r.paths[0]));
    QVERIFY2(r.paths[1].contains(QStringLiteral("20260314103000")), qPrintable(r.paths[1]));
    // Progress of the second piece.
    sendFileEvent(d.get(), 295, 40, 1);
    QCOMPARE(d->spanBar()->value(), 40);
    QCOMPARE(d->spanLabel()->text(), QStringLiteral("2 / 2"));
    // The end arrives with the last piece's index, which closes the whole request and marks the
    // segments of every piece.
    sendFileEvent(d.get(), 290, 0, 1);
    QCOMPARE(d->spanBar()->value(), 100);
    QCOMPARE(d->spanLabel()->text(), uiText(1135));
    QCOMPARE(f.segments()[0].downloadState, int(Done));
    QCOMPARE(f.segments()[1].downloadState, int(Done));
    QVERIFY(!d->isBusy());
    QVERIFY(d->filesButton()->isEnabled());
    // Another span can start at once.
    d->startEditor()->setDateTime(QDateTime(kDay, QTime(9, 40)));
    d->endEditor()->setDateTime(QDateTime(kDay, QTime(9, 50)));
    d->download();
    QCOMPARE(dev.sent.size(), 2);
    QCOMPARE(dev.sent.last().count, 1);
    d->stopdownload();
    QVERIFY(!d->isBusy());
    // The resting text after a stop, written without the spaces that the running count has.
    QCOMPARE(d->spanLabel()->text(), QStringLiteral("0/0"));
}

void TestPlaybackDownload::spanLeavesDoneSegmentsOut()
{
    FakeDevice dev;
    dev.spanFlag = true;
    Fixture f({segment(QTime(10, 0), QTime(10, 10), 100), segment(QTime(10, 20), QTime(10, 30), 200, Done),
               segment(QTime(10, 40), QTime(10, 50), 300)});
    auto d = f.dialog();
    d->spanButton()->click();
    d->startEditor()->setDateTime(QDateTime(kDay, QTime(9, 0)));
    d->endEditor()->setDateTime(QDateTime(kDay, QTime(11, 0)));
    d->download();
    QCOMPARE(dev.sent.size(), 1);
    // Three files touch the span but the middle one is Done, so the pieces are numbered among the
    // two sent: index 1 is the file at 10:40, the third segment. The states must be written back
    // by that mapping and not by the segment's own position.
    QCOMPARE(dev.sent.first().count, 2);
    RecordFileEntry a, b;
    QVERIFY(RecordFileEntry::fromBytes(dev.sent.first().entries[0], &a));
    QVERIFY(RecordFileEntry::fromBytes(dev.sent.first().entries[1], &b));
    QCOMPARE(a.start.time(), QTime(10, 0));
    QCOMPARE(b.start.time(), QTime(10, 40));
    sendFileEvent(d.get(), 290, 0, 1);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(f.segments()[i].downloadState, int(Done));
    // A failure part-way marks the finished pieces done and the rest failed.
    Fixture g({segment(QTime(10, 0), QTime(10, 10), 100), segment(QTime(10, 20), QTime(10, 30), 200),
               segment(QTime(10, 40), QTime(10, 50), 300)});
    Notices notices;
    auto e = g.dialog();
    e->spanButton()->click();
    e->startEditor()->setDateTime(QDateTime(kDay, QTime(9, 0)));
    e->endEditor()->setDateTime(QDateTime(kDay, QTime(11, 0)));
    e->download();
    // Failing at index 1 means piece 0 had arrived, so it becomes Done; piece 1 and the one never
    // begun become Failed and stay open for another run.
    sendFileEvent(e.get(), ZKNET_DOWNLOAD_FAILED, 1, 1);
    QCOMPARE(g.segments()[0].downloadState, int(Done));
    QCOMPARE(g.segments()[1].downloadState, int(Failed));
    QCOMPARE(g.segments()[2].downloadState, int(Failed));
    QVERIFY(!e->isBusy());
    QVERIFY(notices.list.contains(uiText(3922)));
}

void TestPlaybackDownload::spanRefusals()
{
    Notices notices;
    FakeDevice dev;
    dev.spanFlag = true;
    Fixture f({segment(QTime(9, 0), QTime(9, 20), 100), segment(QTime(10, 0), QTime(10, 20), 100, Done)});
    auto d = f.dialog();
    d->spanButton()->click();
    // Clears the list first, so each check below sees only the notices of its own span. Reading
    // with value(0) gives an empty text when nothing was told, so the comparison fails and does
    // not crash.
    auto span = [&](const QDateTime &from, const QDateTime &to) {
        notices.list.clear();
        d->startEditor()->setDateTime(from);
        d->endEditor()->setDateTime(to);
        d->download();
    };
    // A span of no length is refused before the records are looked at, although 09:05 lies inside
    // the first file.
    span(QDateTime(kDay, QTime(9, 5)), QDateTime(kDay, QTime(9, 5)));
    QCOMPARE(notices.list.value(0), uiText(1136));
    // A refusal must leave the dialog ready for the next try, with both buttons back on.
    QVERIFY(d->filesButton()->isEnabled());
    QVERIFY(d->downloadButton()->isEnabled());
    span(QDateTime(kDay, QTime(9, 30)), QDateTime(kDay, QTime(9, 40))); // a gap: said, not left at "0/0"
    QVERIFY(notices.list.contains(uiText(8913).arg(QStringLiteral("09:30:00"), QStringLiteral("09:40:00"))));
    QCOMPARE(d->spanLabel()->text(), uiText(8917));
    QVERIFY(!d->isBusy());
    // Told apart from the gap above: here the span starts after the last record has ended at
    // 10:20, so nothing can follow.
    span(QDateTime(kDay, QTime(12, 0)), QDateTime(kDay, QTime(13, 0))); // after the day's records
    QCOMPARE(notices.list.value(0), uiText(1137));
    // The file at 10:00 to 10:20 lies whole in the span but is Done, which has a text of its own
    // since there are records, just none left to fetch.
    span(QDateTime(kDay, QTime(9, 50)), QDateTime(kDay, QTime(10, 30))); // only a done file
    QCOMPARE(notices.list.value(0), uiText(1138));
    // The start lies on the day before the searched one; a span has to stay within a single day.
    span(QDateTime(kDay.addDays(-1), QTime(9, 0)), QDateTime(kDay, QTime(9, 10)));
    QVERIFY(notices.list.contains(uiText(1763)));
    QVERIFY(dev.sent.isEmpty());
    QVERIFY(!d->isBusy());
}

void TestPlaybackDownload::refusedSpanRequestIsReported()
{
    Notices notices;
    FakeDevice dev;
    dev.spanFlag = true;
    dev.refuse = true;
    Fixture f({segment(QTime(9, 0), QTime(9, 20), 100)});
    auto d = f.dialog();
    d->spanButton()->click();
    d->startEditor()->setDateTime(QDateTime(kDay, QTime(9, 5)));
    d->endEditor()->setDateTime(QDateTime(kDay, QTime(9, 10)));
    d->download();
    QCOMPARE(dev.sent.size(), 1);
    QVERIFY(notices.list.contains(uiText(3923)));
    // Unlike the by-files queue, which goes on to its next row after a refusal, the by-time mode
    // has only this one request, so the run is over at once.
    QVERIFY(!d->isBusy());
    QVERIFY(d->downloadButton()->isEnabled());
    QVERIFY(!d->stopButton()->isEnabled());
}

void TestPlaybackDownload::headerBoxAndFigures()
{
    FakeDevice dev;
    Fixture f(threeFiles());
    auto d = f.dialog();
    QCOMPARE(d->selectedSizeText(), QStringLiteral("0.00M"));
    // The free space differs from machine to machine, so only its form is checked: whole digits
    // followed by M.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+M$")).match(d->freeSpaceText()).hasMatch(),
             qPrintable(d->freeSpaceText()));
    tick(d.get(), 0);
    tick(d.get(), 2);
    QCOMPARE(d->headerCheckBox()->checkState(), Qt::PartiallyChecked);
    // Rows 0 and 2 together: 3 + 0.5 MiB.
    QCOMPARE(d->selectedSizeText(), QStringLiteral("3.50M"));
    // From the partly checked state a click ticks every row; the next click, from the checked
    // state, clears them all.
    d->headerCheckBox()->click();
    QCOMPARE(d->headerCheckBox()->checkState(), Qt::Checked);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(d->fileTable()->item(row, 0)->checkState(), Qt::Checked);
    QCOMPARE(d->selectedSizeText(), QStringLiteral("5.50M"));
    d->headerCheckBox()->click();
    QCOMPARE(d->selectedSizeText(), QStringLiteral("0.00M"));

    // Without records: an empty table and nothing to download.
    Fixture empty({});
    auto e = empty.dialog();
    QCOMPARE(e->fileTable()->rowCount(), 0);
    QVERIFY(e->selectedSizeText().isEmpty());
    // With no rows the dialog does not turn busy at all, whereas a filled table with no ticks does
    // until the timer ends the run.
    e->download();
    QVERIFY(!e->isBusy());

    // A video folder that cannot be measured gives no figure, not a free space of 0.
    AppConfig::instance()->videoPath.setValue(QString());
    // The free space is measured while the dialog is built, so the folder can be put back before
    // the text is read.
    auto g = f.dialog();
    AppConfig::instance()->videoPath.setValue(m_dir.filePath(QStringLiteral("videos")));
    QCOMPARE(g->freeSpaceText(), uiText(3925));
}

void TestPlaybackDownload::spanButtonFollowsTheDevice()
{
    FakeDevice dev;
    Fixture f(threeFiles());
    auto d = f.dialog();
    QVERIFY(d->spanButton()->isHidden());
    dev.spanFlag = true;
    // A second dialog, because the flag is asked for when a dialog is built.
    auto e = f.dialog();
    QVERIFY(!e->spanButton()->isHidden());
    // Queued files keep the other mode away until the run ends.
    tick(e.get(), 0);
    e->download();
    QVERIFY(!e->spanButton()->isEnabled());
    e->timeOut();
    // Row 0 was the only one ticked, so its end is also the end of the run.
    sendFileEvent(e.get(), 290, 0);
    QVERIFY(e->spanButton()->isEnabled());
}

// Under the skin, in the dialog's shell as the cell opens it: the tab drawn marked is the page
// shown, whichever tab was clicked (the shown one again too); the dialog's default frame marks
// neither.
void TestPlaybackDownload::theMarkedTabIsThePageShown()
{
    const QString oldSheet = qApp->styleSheet();
    // The style sheet belongs to the whole application and would otherwise restyle the widgets of
    // every later test, also when a check here fails and returns early.
    const auto restore = qScopeGuard([&] { qApp->setStyleSheet(oldSheet); });
    // One pixel below the limit picks the ordinary skin.
    QFile sheet(Startup::skinForScreenWidth(Startup::kLargeScreenWidth - 1).styleSheet);
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));

    FakeDevice dev;
    dev.spanFlag = true;
    Fixture f(threeFiles());
    f.page.show();
    f.cell->fileDownload();
    QPointer<Dialog_Base> shell = f.cell->downloadShell();
    QVERIFY(shell && shell->isVisible());
    // Declared after the fixture and so run before it goes, while the cell still exists. The
    // QPointer makes the delete harmless if the shell is already gone.
    const auto closeShell = qScopeGuard([&] { delete shell.data(); });
    Widget_Playback_FileDownload *d = f.cell->downloadDialog();
    QVERIFY(d);
    QVERIFY(QTest::qWaitForWindowExposed(shell, kEventWaitMs));
    const auto stack = d->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    QVERIFY(stack);
    // The colour a tab is drawn in, away from its text.
    const auto colourOf = [](QPushButton *tab) { return tab->grab().toImage().pixelColor(4, tab->height() / 2); };
    QPushButton *files = d->filesButton();
    QPushButton *span = d->spanButton();
    // Covers each switch and each repeated click: files to span, span again, span to files, files
    // again, and back to span.
    for (QPushButton *clicked : {span, span, files, files, span}) {
        QTest::mouseClick(clicked, Qt::LeftButton);
        // Worked out from the page that is really shown, so a tab that is marked without its page
        // being switched is caught by the comparison with the clicked one.
        QPushButton *shown = stack->currentIndex() == 1 ? span : files;
        QPushButton *other = shown == span ? files : span;
        QCOMPARE(shown, clicked);
        QVERIFY(shown->isChecked());
        QVERIFY(!other->isChecked());
        QVERIFY(!files->isDefault() && !span->isDefault());
        QVERIFY2(colourOf(shown) != colourOf(other), qPrintable(colourOf(shown).name()));
    }
}

void TestPlaybackDownload::spanEditorsShowTheWholeTime_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<int>("pointSize");
    QTest::newRow("no skin") << QString() << SkinFont::kOrdinaryPointSize;
    // The two rows stand on both sides of the limit: one pixel below it is the ordinary skin, the
    // limit itself already the large one. Each goes with its own font size, as both change the
    // room a text needs.
    QTest::newRow("ordinary skin") << Startup::skinForScreenWidth(Startup::kLargeScreenWidth - 1).styleSheet
                                   << SkinFont::kOrdinaryPointSize;
    QTest::newRow("large skin") << Startup::skinForScreenWidth(Startup::kLargeScreenWidth).styleSheet
                                << SkinFont::kLargePointSize;
}

// The span editors show the longest time of their range whole, under each skin and its font:
// at 150 pixels the skins cut the year's first digit off ("026-12-31 ...").
void TestPlaybackDownload::spanEditorsShowTheWholeTime()
{
    QFETCH(QString, styleSheet);
    QFETCH(int, pointSize);
    const QString oldSheet = qApp->styleSheet();
    const QFont oldFont = qApp->font();
    // Sheet and font are both application-wide, so both are restored, whichever check ends the
    // test.
    const auto restore = qScopeGuard([&] {
        qApp->setStyleSheet(oldSheet);
        qApp->setFont(oldFont);
    });
    if (!styleSheet.isEmpty()) {
        QFile sheet(styleSheet);
        QVERIFY2(sheet.open(QIODevice::ReadOnly), qPrintable(styleSheet));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
    qApp->setFont(SkinFont::font(pointSize));

    FakeDevice dev;
    dev.spanFlag = true;
    Fixture f(threeFiles());
    f.page.show();
    f.cell->fileDownload();
    QPointer<Dialog_Base> shell = f.cell->downloadShell();
    QVERIFY(shell && shell->isVisible());
    const auto closeShell = qScopeGuard([&] { delete shell.data(); });
    Widget_Playback_FileDownload *d = f.cell->downloadDialog();
    QVERIFY(d);
    const QDateTime longest(QDate(2036, 12, 31), QTime(23, 59, 59));
    for (ZkDateTimeEdit *e : {d->startEditor(), d->endEditor()}) {
        e->setDateTime(longest);
        const auto *field = e->findChild<QLineEdit *>();
        QVERIFY(field);
        // A line edit scrolls its text once the text, one pixel and the cursor no longer fit
        // between its two 2-pixel side margins.
        const int needed = field->fontMetrics().horizontalAdvance(field->text()) + 2 + 4;
        QVERIFY2(needed <= field->contentsRect().width(),
                 qPrintable(QStringLiteral("%1: \"%2\" needs %3 pixels, the field has %4")
                                .arg(e->objectName(), field->text())
                                .arg(needed)
                                .arg(field->contentsRect().width())));
        // The room for the text has to come from the width; the height stays at 20 pixels under
        // every skin.
        QCOMPARE(e->height(), 20);
    }
}

void TestPlaybackDownload::cellKeepsOneDialogThatTheHookStops()
{
    registerPlaybackPages();
    FakeDevice dev;
    Fixture f(threeFiles());
    f.page.show();
    f.cell->fileDownload();
    Widget_Playback_FileDownload *d = f.cell->downloadDialog();
    QVERIFY(d);
    QPointer<Dialog_Base> shell = f.cell->downloadShell();
    QVERIFY(shell && shell->isVisible());
    tick(d, 0);
    tick(d, 1);
    d->download();
    d->timeOut();
    QVERIFY(d->downloadHandle());
    // Closed and opened again: the same dialog, its download still known to the cell.
    shell->closeDialog();
    QVERIFY(!d->isBusy()); // closing stops the download
    QCOMPARE(dev.stops, 1);
    f.cell->fileDownload();
    QCOMPARE(f.cell->downloadDialog(), d);
    QCOMPARE(f.cell->downloadShell(), shell.data());
    QVERIFY(shell->isVisible());
    // Closing put the running row back to queued and kept its tick, so the next download() starts
    // with it again.
    QCOMPARE(statusOf(d, 0), uiText(1133));
    d->download();
    d->timeOut();
    QVERIFY(d->isBusy());
    QCOMPARE(Widget_Playback_FileDownload::busyDialogs(), QList<Widget_Playback_FileDownload *>{d});
    // The exit question names it by what its closing stops: the download under way, or nothing.
    QCOMPARE(MainWindowClosing::describeDialog(shell).kind, MainWindowClosing::OpenDialog::Download);
    // The device says playback stopped: every download is stopped.
    subsystemHooks()->stopPlaybackAndDownloads();
    QVERIFY(!d->isBusy());
    QCOMPARE(MainWindowClosing::describeDialog(shell).kind, MainWindowClosing::OpenDialog::IdleDownload);
    QVERIFY(!d->downloadHandle());
    // One stop from closing the shell and one from the hook.
    QCOMPARE(dev.stops, 2);
    QCOMPARE(statusOf(d, 0), uiText(1133));
    // Without the download right the dialog does not open.
    Notices notices;
    auto *user = new ZKUser;
    user->ID = 2;
    user->Type = ZKUser::Operator;
    Model_ServiceLocator::setCurUser(user);
    // Deleting the shell takes the dialog with it. The kept dialog has to go first, as a null
    // downloadDialog() afterwards is what shows that no new one was made.
    delete shell.data();
    QVERIFY(!f.cell->downloadDialog());
    f.cell->fileDownload();
    QVERIFY(!f.cell->downloadDialog());
    QCOMPARE(notices.list, QStringList{ZKRights::refusalText(ZKRights::Download)});
    // The later tests open the dialog through the cell and need the right again.
    auto *super = new ZKUser;
    super->ID = 1;
    super->Type = ZKUser::SuperUser;
    Model_ServiceLocator::setCurUser(super);
}

void TestPlaybackDownload::keptDialogOutlivesItsChannel_data()
{
    QTest::addColumn<bool>("downloading");
    QTest::newRow("hidden, idle") << false;
    QTest::newRow("hidden, downloading") << true;
}

// The cell keeps its dialog hidden for reuse; the device is deleted on another page, which
// deletes the group device with its channels. Nothing reads the freed channel afterwards: a
// running request is stopped, and neither the cell nor the dialog starts anything more.
void TestPlaybackDownload::keptDialogOutlivesItsChannel()
{
    QFETCH(bool, downloading);
    FakeDevice dev;
    Fixture f(threeFiles());
    f.page.show();
    f.cell->fileDownload();
    // QPointers, since the end of the test checks that the dialog went together with its shell.
    QPointer<Widget_Playback_FileDownload> d = f.cell->downloadDialog();
    QVERIFY(d);
    QPointer<Dialog_Base> shell = f.cell->downloadShell();
    if (downloading) {
        tick(d, 0);
        tick(d, 1);
        d->download();
        d->timeOut();
        QVERIFY(d->downloadHandle());
        shell->hide(); // hidden without a close: the download goes on
        QVERIFY(d->isBusy());
    } else {
        shell->closeDialog();
    }
    QVERIFY(!shell->isVisible());

    // From here on the fixture's channel pointer is dangling, so the checks ask the dialog and the
    // cell for theirs, which must have turned null.
    f.groupDevice.reset();
    QCOMPARE(d->channel(), nullptr);
    QCOMPARE(f.cell->channel(), nullptr);
    QVERIFY(!d->isBusy());
    QVERIFY(!d->downloadHandle());
    // The running request is released exactly once; the idle dialog had none to release.
    QCOMPARE(dev.stops, downloading ? 1 : 0);
    // 1 if a download was started above, 0 if not. Everything after this must leave the number as
    // it is.
    const int sent = int(dev.sent.size());

    // The queue's timer, the Download button and the cell's button ask nothing more.
    d->timeOut();
    tick(d, 2);
    d->download();
    d->timeOut();
    // Without a channel the cell does not even bring the kept shell back up.
    f.cell->fileDownload();
    QVERIFY(!shell->isVisible());
    QCOMPARE(int(dev.sent.size()), sent);
    // Closing the kept dialog for good is quiet too.
    d->stopdownload();
    delete shell.data();
    QVERIFY(!d);
    // Neither the extra stop nor the destruction releases the handle a second time, which would
    // delete the same context twice.
    QCOMPARE(dev.stops, downloading ? 1 : 0);
}

// Supplies main() with the application object that the widgets need. The moc file is included
// after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestPlaybackDownload)
#include "tst_playbackdownload.moc"
