// The record download dialog against the device emulator: ticked files land in the day folder
// and open in the local player and in libavformat with their recorded durations; a download the
// device gives up half-way is marked failed and the next file follows; a span comes as cut
// pieces with "i / n" progress; play message 307 stops a running download; the first family's
// download by time writes one file of the asked span.
#include "common/appconfig.h"
#include "common/appidentity.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkuser.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zkdevice.h"
#include "emulator.h"
#include "liveview/livesupport.h"
#include "localMultiPlayback/widget_menu_openvideo.h"
#include "net/zknet.h"
#include "playback/playbackpages.h"
#include "playback/recorddownload.h"
#include "playback/recordsegment.h"
#include "playback/widget_playback_filedownload.h"
#include "playback/widget_playback_timectrl.h"
#include "playback/widget_playback_video.h"
#include "playback/widget_video.h"
#include "programdir.h"
#include "playbackemulatortestsupport.h"
#include "../localrecord/recordfiledurations.h"
#include "widgets/zkdatetimeedit.h"

#include <QCheckBox>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include <sys/resource.h>
#include "testwait.h"

using orvadex::emu::Emulator;
using namespace RecordDownload;

namespace {

// One fixed day ties the cases together: segments start on it, the cell searches it, and downloads
// are looked for in its folder, 20260314. File names expected further down spell the same digits
// out, so a change here must reach those strings too.
const QDate kDay(2026, 3, 14);
// Given both to the emulated device and to the connecting helper. It must be at least 2, because
// every case plays m_channels[1].
constexpr int kChannels = 4;
// An upper bound, not a delay: the waits return as soon as their condition holds.
constexpr int kWaitMs = 120000;

// Collects the notices shown while it is in scope. The sink captures this object's address, so it
// must stay where it was made, and it has to exist before the click whose message is wanted.
struct Notices
{
    QStringList list;
    Notices()
    {
        LiveNotice::setSink([this](const QString &t, int) { list.append(t); });
    }
    // Without this the sink would keep pointing at a dead object when a later case raises a
    // notice.
    ~Notices() { LiveNotice::setSink(nullptr); }
};

// Builds the ruler entry of one recording on channel 1, in UTC. The size follows from the length:
// 10:00:00 to 10:00:06 is 6 s, so 6 * 32768 = 196608 bytes. The end must not lie before the start,
// since a negative length would wrap in the unsigned size.
RecordSegment segment(const QTime &from, const QTime &to)
{
    RecordSegment s;
    s.entry.channel = 1;
    s.entry.start = QDateTime(kDay, from, Qt::UTC);
    s.entry.end = QDateTime(kDay, to, Qt::UTC);
    s.entry.recordType = 1;
    s.entry.size = quint32(from.secsTo(to)) * 32768;
    return s;
}

// Receives the progress of a download by time.
class ProgressSink : public QObject
{
public:
    QList<int> codes;

protected:
    // Qt hands events of user-defined types to this handler. The type is checked before the cast
    // because other custom events need not be a QFileEvent.
    void customEvent(QEvent *event) override
    {
        if (int(event->type()) == ZKEvent::DownloadProgress)
            codes << static_cast<QFileEvent *>(event)->code();
    }
};

// Notes the progress label as each download event reaches the dialog: the text then shows what
// the event before it left there.
class LabelWatch : public QObject
{
public:
    explicit LabelWatch(QLabel *label) : m_label(label) {}
    QStringList texts;

protected:
    // A filter runs before the watched object's own handler, so a text set by one event is noted
    // when the next one arrives. Returning false lets the event go on to the dialog; true would
    // swallow it and the download would seem to stand still.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (int(event->type()) == ZKEvent::DownloadProgress)
            texts << m_label->text();
        return false;
    }

private:
    // Borrowed from the dialog, so the label must live as long as events can reach this filter.
    QLabel *m_label;
};

} // namespace

// The emulator, the session and the login are made once and shared by all cases, while the page,
// ruler, cell and video folder are new for each case and each data row. Qt Test runs the private
// slots in the order declared here and pairs a case with its table by the _data suffix.
class TestPlaybackDownloadEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void tickedFilesLandInTheDayFolder();
    void failedFileIsMarkedAndTheNextFollows();
    void aFolderThatRefusesTheFileNamesTheReasonAndKeepsNoPart();
    void aFileThatCannotBeMadeFailsTheStartWithTheReason_data();
    void aFileThatCannotBeMadeFailsTheStartWithTheReason();
    void spanComesAsCutPieces();
    void playbackStopMessageStopsTheDownload();
    void downloadByTimeWritesTheAskedSpan();
    void aSpanBetweenRecordingsSaysNothingWasRecorded_data();
    void aSpanBetweenRecordingsSaysNothingWasRecorded();

private:
    void openDialog(const QList<RecordSegment> &segments);
    QStringList dayFiles() const;
    bool waitIdle();

    // Holds the picture folder, the numbered video folders, the blocker files and the download by
    // time. It is deleted with its contents when the test object goes.
    QTemporaryDir m_dir;
    std::unique_ptr<Emulator> m_emu;
    std::unique_ptr<DevMsgDistributor> m_distributor;
    std::unique_ptr<ZKDevice> m_device;
    std::unique_ptr<ZKGroupDevice> m_groupDevice;
    QList<ZKGroupChannel *> m_channels;
    std::unique_ptr<QWidget> m_page;
    // The ruler and the cell are children of m_page and die with it; these pointers, and m_dialog,
    // do not own what they point at.
    Widget_Playback_TimeCtrl *m_ruler = nullptr;
    Widget_Playback_Video *m_cell = nullptr;
    // The cell is given the address of this pointer, so it is a member and not a local of init().
    Widget_Playback_Video *m_current = nullptr;
    Widget_Playback_FileDownload *m_dialog = nullptr;
    // Counts the runs of init(), data rows included, and keeps the names of folders and blocker
    // files apart.
    int m_run = 0;
};

// The order matters: the adapter is initialised before a device uses it, the emulator gets its
// spec before it starts, and the connection comes after the start because it needs the port.
void TestPlaybackDownloadEmulator::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    initAppIdentity(QCoreApplication::applicationFilePath());
    loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
    AppConfig *config = AppConfig::instance();
    QVERIFY(config);
    config->picturePath.setValue(m_dir.filePath(QStringLiteral("pictures")));
    config->recordType.setValue(2); // MP4, which libavformat reads back
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    ZKNetSetTimeout(10000);

    orvadex::emu::Options options;
    options.devices = 1;
    m_emu = std::make_unique<Emulator>(options);
    orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
    spec.name = "download";
    spec.channels = spec.analogChannels = kChannels;
    spec.zeroChannel = false;
    // Turns on the profile byte the dialog names as its span flag. The span cases work through the
    // span button, and the first case checks that this button is not hidden.
    spec.profile.bytes.append({Widget_Playback_FileDownload::kSpanFlagByte, uint8_t(1)});
    m_emu->setSpec(0, spec);
    QString error;
    QVERIFY2(m_emu->start(&error), qPrintable(error));

    m_distributor = std::make_unique<DevMsgDistributor>();
    registerPlaybackPages();
    QVERIFY(connectEmulatedRecorder(m_device, m_groupDevice, m_channels, 901, QStringLiteral("Download"), m_emu->port(0),
                                    kChannels));
    loginSuperUser();
}

// Takes things down roughly in reverse: the device logs out while the emulator can still answer,
// the group goes before its device, and the adapter is released last, when no session is left.
void TestPlaybackDownloadEmulator::cleanupTestCase()
{
    Model_ServiceLocator::setCurUser(nullptr);
    m_device->logout(0);
    m_groupDevice.reset();
    m_device.reset();
    m_distributor.reset();
    m_emu->stop();
    QZKAdapterRelease();
}

// Runs before each case and each data row. In a full run the two rows of the case with the blocker
// file are runs 4 and 5, so they use blocker4 and blocker5.
void TestPlaybackDownloadEmulator::init()
{
    // Each case writes into a folder of its own.
    AppConfig::instance()->videoPath.setValue(m_dir.filePath(QStringLiteral("videos%1").arg(++m_run)));
    m_page = std::make_unique<QWidget>();
    m_page->resize(1000, 460);
    m_ruler = new Widget_Playback_TimeCtrl(m_page.get(), 4);
    m_ruler->setWindowCount(4);
    m_current = nullptr;
    m_cell = new Widget_Playback_Video(m_page.get(), &m_current, m_ruler);
    m_cell->setGeometry(0, 0, 400, 300);
    // Index 0 matches ruler row 0, where openDialog() puts the segments and where the cases read
    // the download states back.
    m_cell->setCellIndex(0);
    m_cell->setChannel(m_channels[1]);
    m_cell->setSearchDate(kDay);
    m_page->show();
}

// Also runs after a case that failed half-way, so a download may still be going. It is stopped
// while the dialog exists, before the page and its children are destroyed.
void TestPlaybackDownloadEmulator::cleanup()
{
    // Null when the case opened no dialog, as in the download by time.
    if (m_dialog)
        m_dialog->stopdownload();
    m_dialog = nullptr;
    m_page.reset();
    m_cell = nullptr;
    m_ruler = nullptr;
}

// The segments go onto the ruler first, then the cell is told it has records, and then the dialog
// is opened from the cell. The cases rely on table row i standing for segment i.
void TestPlaybackDownloadEmulator::openDialog(const QList<RecordSegment> &segments)
{
    for (const RecordSegment &s : segments)
        m_ruler->addRecord(0, s);
    m_cell->setHasRecords(true);
    m_cell->fileDownload();
    m_dialog = m_cell->downloadDialog();
    QVERIFY(m_dialog);
}

// Lists the MP4 files of the day in name order. The names carry the start time, so 20260314130003
// comes before 20260314130010 and the order is also that of the recordings. A missing folder gives
// an empty list, which the failure cases count on.
QStringList TestPlaybackDownloadEmulator::dayFiles() const
{
    const QDir day(QDir(AppConfig::instance()->videoPath.value()).filePath(kDay.toString(QStringLiteral("yyyyMMdd"))));
    QStringList paths;
    for (const QString &name : day.entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name))
        paths << day.filePath(name);
    return paths;
}

// Runs the event loop while waiting, so the dialog can handle its progress events. It returns true
// at once if the dialog is already idle and false after kWaitMs.
bool TestPlaybackDownloadEmulator::waitIdle()
{
    return QTest::qWaitFor([&] { return !m_dialog->isBusy(); }, kWaitMs);
}

void TestPlaybackDownloadEmulator::tickedFilesLandInTheDayFolder()
{
    openDialog({segment(QTime(10, 0, 0), QTime(10, 0, 6)), segment(QTime(10, 0, 10), QTime(10, 0, 14)),
                segment(QTime(11, 0, 0), QTime(11, 0, 5))});
    QVERIFY(!m_dialog->spanButton()->isHidden()); // the device offers spans
    m_dialog->headerCheckBox()->click();
    m_dialog->downloadButton()->click();
    QVERIFY(waitIdle());
    const QList<RecordSegment> &segs = m_ruler->segments(0);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(segs[i].downloadState, int(Done));
        QCOMPARE(m_dialog->fileTable()->item(i, 4)->text(), uiText(1135));
    }
    const QStringList files = dayFiles();
    QCOMPARE(files.size(), 3);
    // Microseconds, in the order of the segments: 6 s, 4 s and 5 s. One second of difference is
    // allowed either way, so the 4 s file may measure 3000000 to 5000000.
    const qint64 expected[] = {6000000, 4000000, 5000000};
    for (int i = 0; i < 3; ++i) {
        const qint64 d = libavDurationUs(files[i]);
        QVERIFY2(qAbs(d - expected[i]) <= 1000000, qPrintable(QStringLiteral("%1: %2").arg(files[i]).arg(d)));
    }
    Widget_Menu_OpenVideo player(nullptr, nullptr);
    player.resize(866, 547);
    player.show();
    player.openFile(files[0], 0);
    QVERIFY(player.isFileOpen());
    QVERIFY(qAbs(qint64(player.duration()) - expected[0]) <= 1000000);
    // A correct duration can come from the file's header alone; waiting for a picture shows that
    // the video itself decodes.
    QVERIFY(QTest::qWaitFor([&] { return player.renderSurface()->hasPicture(); }, kEventWaitMs));
    player.closeRsp();
}

void TestPlaybackDownloadEmulator::failedFileIsMarkedAndTheNextFollows()
{
    Notices notices;
    openDialog({segment(QTime(12, 0, 0), QTime(12, 0, 8)), segment(QTime(12, 0, 10), QTime(12, 0, 14))});
    // Set before the click so that it meets the first file. The second file is expected to be
    // Done, so the fault must not last beyond one download.
    m_emu->setFault(0, orvadex::emu::Fault::DownloadFailsMidFile);
    m_dialog->headerCheckBox()->click();
    m_dialog->downloadButton()->click();
    QVERIFY(waitIdle());
    const QList<RecordSegment> &segs = m_ruler->segments(0);
    QCOMPARE(segs[0].downloadState, int(Failed));
    QCOMPARE(m_dialog->fileTable()->item(0, 4)->text(), uiText(3920));
    QCOMPARE(segs[1].downloadState, int(Done));
    QVERIFY(notices.list.contains(uiText(3921)));
    // The failed file's part is gone: only the whole second file is left.
    const QStringList files = dayFiles();
    QCOMPARE(files.size(), 1);
    // The length tells which file was kept: 4 s is the second one, while the failed one was
    // recorded as 8 s.
    QVERIFY(qAbs(libavDurationUs(files.last()) - 4000000) <= 1000000);
}

// The folder stops taking the file while it arrives (the process's file size limit refuses the
// next write even to root, as a full disk would): the row and the message name the reason, and
// no part of the file is left.
void TestPlaybackDownloadEmulator::aFolderThatRefusesTheFileNamesTheReasonAndKeepsNoPart()
{
    Notices notices;
    openDialog({segment(QTime(14, 0, 0), QTime(14, 0, 30))});
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // fails with EFBIG instead, and that is the error the case looks for.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Just the soft limit is lowered and put back. The hard limit stays as it was, so no privilege
    // is needed to raise the soft one again.
    const rlim_t unlimited = limit.rlim_cur;
    // 1048576 bytes for any single file this process writes, not for their sum. The case needs the
    // arriving recording to grow past that, so shortening its 30 s could let it finish.
    limit.rlim_cur = 1 << 20; // well past the database and the settings
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    m_dialog->headerCheckBox()->click();
    m_dialog->downloadButton()->click();
    // The result is kept and checked after the limit is restored. A failing QVERIFY returns from
    // the function at once and would leave the later cases under the limit.
    const bool idle = waitIdle();
    limit.rlim_cur = unlimited;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    QVERIFY(idle);
    QCOMPARE(m_ruler->segments(0).at(0).downloadState, int(Failed));
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    QVERIFY2(m_dialog->fileTable()->item(0, 4)->text().contains(reason), qPrintable(m_dialog->fileTable()->item(0, 4)->text()));
    QVERIFY2(notices.list.contains(uiText(8311).arg(reason)), qPrintable(notices.list.join(QLatin1Char('\n'))));
    QCOMPARE(dayFiles(), QStringList());
}

void TestPlaybackDownloadEmulator::aFileThatCannotBeMadeFailsTheStartWithTheReason_data()
{
    QTest::addColumn<bool>("bySpan");
    QTest::newRow("files") << false;
    QTest::newRow("span") << true;
}

// The video folder lies below a plain file, so the first file of the download cannot be made,
// even by root: the download does not start, the row (or the span) and the message say why,
// and no file is left.
void TestPlaybackDownloadEmulator::aFileThatCannotBeMadeFailsTheStartWithTheReason()
{
    QFETCH(bool, bySpan);
    // A plain file used as a folder in a path makes the system answer ENOTDIR. That is no question
    // of permissions, which is why root meets it too.
    const QString blocker = m_dir.filePath(QStringLiteral("blocker%1").arg(m_run));
    QFile plain(blocker);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Replaces the folder set by init() for this run; the next init() sets a new one.
    AppConfig::instance()->videoPath.setValue(QDir(blocker).filePath(QStringLiteral("videos")));
    Notices notices;
    openDialog({segment(QTime(12, 0, 0), QTime(12, 0, 6))});
    if (bySpan) {
        m_dialog->spanButton()->click();
        m_dialog->spanBox()->click();
        // The span from 12:00:01 to 12:00:05 lies inside the one recording, so it is a valid
        // request and the folder is the sole reason to fail.
        m_dialog->startEditor()->setDateTime(QDateTime(kDay, QTime(12, 0, 1)));
        m_dialog->endEditor()->setDateTime(QDateTime(kDay, QTime(12, 0, 5)));
    } else {
        m_dialog->headerCheckBox()->click();
    }
    m_dialog->downloadButton()->click();
    QVERIFY(waitIdle());

    const QString reason = QString::fromLocal8Bit(std::strerror(ENOTDIR));
    // Exactly one message is expected: the failure must not be reported a second time.
    QVERIFY2(notices.list.size() == 1 && notices.list.first().contains(reason), qPrintable(notices.list.join(QLatin1Char('\n'))));
    if (bySpan) {
        // Takes the text before the first placeholder, so the fixed beginning can be compared
        // without filling in the arguments.
        QVERIFY(notices.list.first().startsWith(uiText(8312).section(QStringLiteral("%1"), 0, 0)));
        QCOMPARE(m_dialog->spanLabel()->text(), uiText(3920));
        QVERIFY(m_dialog->spanLabel()->toolTip().contains(reason));
    } else {
        QVERIFY(notices.list.first().startsWith(uiText(8311).section(QStringLiteral("%1"), 0, 0)));
        QCOMPARE(m_ruler->segments(0).at(0).downloadState, int(Failed));
        const QString status = m_dialog->fileTable()->item(0, 4)->text();
        QVERIFY2(status.startsWith(uiText(3920)) && status.contains(reason), qPrintable(status));
    }
    // The blocker is still an empty plain file, so it was neither written to nor replaced by a
    // folder.
    QCOMPARE(QFileInfo(blocker).size(), 0);
    QVERIFY(QFileInfo(blocker).isFile());
}

// The span 13:00:03 to 13:00:13 crosses the gap between two recordings and so gives two pieces, 03
// to 06 and 10 to 13, each 3 s long.
void TestPlaybackDownloadEmulator::spanComesAsCutPieces()
{
    openDialog({segment(QTime(13, 0, 0), QTime(13, 0, 6)), segment(QTime(13, 0, 10), QTime(13, 0, 16))});
    m_dialog->spanButton()->click();
    m_dialog->spanBox()->click();
    m_dialog->startEditor()->setDateTime(QDateTime(kDay, QTime(13, 0, 3)));
    m_dialog->endEditor()->setDateTime(QDateTime(kDay, QTime(13, 0, 13)));
    LabelWatch watch(m_dialog->spanLabel());
    // Installed before the click so that the first events are seen as well.
    m_dialog->installEventFilter(&watch);
    m_dialog->downloadButton()->click();
    // The dialog must be busy as soon as the click returns; otherwise waitIdle() would succeed at
    // once, before anything was downloaded.
    QVERIFY(m_dialog->isBusy());
    QVERIFY(waitIdle());
    m_dialog->removeEventFilter(&watch);
    QCOMPARE(m_dialog->spanLabel()->text(), uiText(1135));
    QVERIFY2(watch.texts.contains(QStringLiteral("1 / 2")), qPrintable(watch.texts.join(QLatin1Char('|'))));
    QVERIFY2(watch.texts.contains(QStringLiteral("2 / 2")), qPrintable(watch.texts.join(QLatin1Char('|'))));
    const QList<RecordSegment> &segs = m_ruler->segments(0);
    // Both files count as Done although just a part of each was fetched.
    QCOMPARE(segs[0].downloadState, int(Done));
    QCOMPARE(segs[1].downloadState, int(Done));
    const QStringList files = dayFiles();
    QCOMPARE(files.size(), 2);
    // The first name carries the cut start, 13:00:03, and not the 13:00:00 of the recording. The
    // second recording begins inside the span, so its piece keeps 13:00:10.
    QVERIFY2(files[0].contains(QStringLiteral("20260314130003")), qPrintable(files[0]));
    QVERIFY2(files[1].contains(QStringLiteral("20260314130010")), qPrintable(files[1]));
    // Accepts 2 to 4 s per piece, so a whole recording of 6 s would fail.
    for (const QString &f : files)
        QVERIFY2(qAbs(libavDurationUs(f) - 3000000) <= 1000000, qPrintable(f));
}

void TestPlaybackDownloadEmulator::playbackStopMessageStopsTheDownload()
{
    // Nineteen minutes, so that the download is still running when the stop message arrives.
    openDialog({segment(QTime(14, 0, 0), QTime(14, 19, 0))});
    m_dialog->headerCheckBox()->click();
    m_dialog->downloadButton()->click();
    // A percentage in the status column shows that data is coming in, so the stop meets a running
    // download and not one about to start.
    QVERIFY(QTest::qWaitFor([&] { return m_dialog->fileTable()->item(0, 4)->text().endsWith(QLatin1Char('%')); }, kWaitMs));
    QVERIFY(m_dialog->downloadHandle());
    // The device reports that playback stopped (play message 307).
    QCoreApplication::postEvent(m_device.get(), new QPlayEvent(ZKEvent::PlayStatus, 307, 0));
    // The posted event is delivered once the event loop runs, which this wait sees to. It goes to
    // the device, so the stop has to find its way from there to the dialog.
    QVERIFY(QTest::qWaitFor([&] { return !m_dialog->isBusy(); }, kEventWaitMs));
    QVERIFY(!m_dialog->downloadHandle());
    // A download stopped this way leaves its file Queued, neither Failed nor Done.
    QCOMPARE(m_ruler->segments(0)[0].downloadState, int(Queued));
    QCOMPARE(m_dialog->fileTable()->item(0, 4)->text(), uiText(1133));
}

// Calls the adapter directly, without the dialog, and receives the progress in its own sink.
void TestPlaybackDownloadEmulator::downloadByTimeWritesTheAskedSpan()
{
    const QString path = m_dir.filePath(QStringLiteral("bytime.mp4"));
    // The request holds bare pointers into this array and the next one. Both are named variables
    // so that they outlive the download; temporaries would be gone after their own line.
    const QByteArray local = path.toUtf8();
    const QByteArray entry = segment(QTime(15, 0, 0), QTime(15, 0, 5)).entry.toBytes();
    ProgressSink sink;
    DownloadRequest request;
    request.channel = 1;
    request.entry = reinterpret_cast<const uint8_t *>(entry.constData());
    request.path = local.constData();
    request.userValue = 7;
    request.receiver = &sink;
    DownloadContext *handle = QZKAdapterStartDownloadRecord(m_device->session(), &request);
    QVERIFY(handle);
    QVERIFY(QTest::qWaitFor([&] { return sink.codes.contains(ZKNET_DOWNLOAD_DONE); }, kWaitMs));
    QVERIFY(sink.codes.contains(ZKNET_DOWNLOAD_PROGRESS));
    // The handle is given back to the adapter even though the download has finished, and before
    // the file is measured.
    QZKAdapterStopDownloadRecord(m_device->session(), handle);
    QVERIFY(qAbs(libavDurationUs(path) - 5000000) <= 1000000);
}

void TestPlaybackDownloadEmulator::aSpanBetweenRecordingsSaysNothingWasRecorded_data()
{
    QTest::addColumn<QTime>("from");
    QTest::addColumn<QTime>("to");
    QTest::newRow("inside the gap") << QTime(16, 0, 10) << QTime(16, 0, 20);
    // The recordings end at 16:00:06 and start again at 16:00:30, so this span shares just an
    // instant with each. Touching ends must not count as a piece of zero length.
    QTest::newRow("the whole gap, meeting both files") << QTime(16, 0, 6) << QTime(16, 0, 30);
}

// A span of the day in which the device recorded nothing is said, and the dialog is idle again
// at once, instead of sitting at "0/0".
void TestPlaybackDownloadEmulator::aSpanBetweenRecordingsSaysNothingWasRecorded()
{
    QFETCH(QTime, from);
    QFETCH(QTime, to);
    QStringList notices;
    LiveNotice::setSink([&notices](const QString &text, int) { notices << text; });
    // Declared after the list, so it runs before the list is destroyed, and it also runs when a
    // check returns early.
    const auto sink = qScopeGuard([] { LiveNotice::setSink(nullptr); });
    openDialog({segment(QTime(16, 0, 0), QTime(16, 0, 6)), segment(QTime(16, 0, 30), QTime(16, 0, 36))});
    m_dialog->spanButton()->click();
    m_dialog->spanBox()->click();
    m_dialog->startEditor()->setDateTime(QDateTime(kDay, from));
    m_dialog->endEditor()->setDateTime(QDateTime(kDay, to));
    // Drops whatever was said while the dialog opened and the span was set, so the message found
    // below comes from the click.
    notices.clear();
    m_dialog->downloadButton()->click();
    const QString said = uiText(8913).arg(from.toString(QStringLiteral("HH:mm:ss")), to.toString(QStringLiteral("HH:mm:ss")));
    // There is no wait here: the message, the idle state and the label must all be in place when
    // the click returns.
    QVERIFY2(notices.contains(said), qPrintable(notices.join(QLatin1Char('|'))));
    QVERIFY(!m_dialog->isBusy());
    QVERIFY(!m_dialog->downloadHandle());
    QCOMPARE(m_dialog->spanLabel()->text(), uiText(8917));
    // Nothing was asked of the device and nothing written; the files stay as they were.
    QVERIFY(dayFiles().isEmpty());
    for (const RecordSegment &s : m_ruler->segments(0))
        QCOMPARE(s.downloadState, int(Idle));
}

// Supplies main() with an application object, which the widgets need. The moc include below is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPlaybackDownloadEmulator)
#include "tst_playbackdownloademulator.moc"
