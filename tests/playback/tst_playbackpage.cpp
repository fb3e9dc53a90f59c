// The remote playback page against the device emulator: the record-search queries byte by byte,
// month marks and day searches into cells, searches refused for rights, passwords and playing
// cells, drops from the device tree, layouts, independent and synchronous playback across four
// cells (start, speed and seek in step), and the hooks other subsystems call.
#include "../liveview/livetestsupport.h"
#include "../device/session/sessiontestsupport.h"

#include "common/appconfig.h"
#include "common/appidentity.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkchannelright.h"
#include "db/zkcuruserright.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "emulator.h"
#include "liveview/liveforcedpassword.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "mainwindow/mainwindow_menu.h"
#include "mainwindow/widget_tabwidget.h"
#include "mainwindow/window_main.h"
#include "net/zknet.h"
#include "playback/playbackpages.h"
#include "playback/recordsegment.h"
#include "playback/widget_playback.h"
#include "playback/widget_playback_timectrl.h"
#include "playback/widget_playback_video.h"
#include "playback/widget_playback_videos.h"
#include "playback/widget_video.h"
#include "widgets/zkcalendar.h"
#include "widgets/zkcombobox.h"
#include "widgets/zktreeview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTcpSocket>
#include <QThread>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include "testwait.h"

using orvadex::emu::Emulator;

namespace {

// Counts only the devices that answer. initTestCase adds one more at index kEmulated, so valid
// device indexes for channelOf run from 0 to 2.
constexpr int kEmulated = 2;
// Equals the number of cells on the default page, so one device can fill each cell in the
// synchronous case.
constexpr int kChannels = 4;
constexpr qint64 kFrameUs = 40000; // the emulator's recordings run at 25 frames a second

// Reads a little-endian word. Valid offsets run from 4 to 64: offset 24 reads q.query[20] to
// q.query[23], and offset 64 reads the last four of the 64 bytes.
uint32_t wordAt(const RecordQueryRequest &q, int offset)
{
    // Offsets of the 80-byte record; the 64-byte query starts at byte 4.
    const uint8_t *p = q.query + (offset - 4);
    // Each byte is widened to unsigned before the shift. A top byte of 0x80, as in the row for
    // channel 31, would overflow a signed int when shifted by 24.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A time takes seven bytes: the year in two, low byte first, then month, day, hour, minute and
// second in one each. The year 2026 is stored as 0xEA, 0x07, since 7 * 256 + 234 = 2026.
QString timeAt(const RecordQueryRequest &q, int offset)
{
    const uint8_t *p = q.query + (offset - 4);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", p[0] | p[1] << 8, p[2], p[3], p[4], p[5], p[6]);
}

// Gives the cell's position in microseconds since the epoch, with the recorded clock time taken as
// UTC. A cell without channel, device or open record gives 0, which the callers read as "not
// playing yet".
qint64 playedUs(Widget_Playback_Video *cell)
{
    ZKGroupChannel *c = cell->channel();
    if (!c || !c->device() || !cell->playRecord())
        return 0;
    return QZKAdapterGetCurPlayedTime(c->device()->session(), cell->playRecord()->instance, 1, 0);
}

} // namespace

// The cases share one emulator, one database and one logged-in set of devices, built once in
// initTestCase. Only the page is new for each case, so a case that changes a device, a right, a
// handler or the configuration must put it back.
class TestPlaybackPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void monthQueryEncoding_data();
    void monthQueryEncoding();
    void dayQueryEncoding();
    void segmentColours_data();
    void segmentColours();
    void synchronousSpeedSteps_data();
    void synchronousSpeedSteps();

    void formFollowsTheEdition();
    void bigCellLayoutsPlaceCellsInOrder();
    void oneCellButtonCyclesAndRefusedCodesChangeNothing();
    void doubleClickTogglesOneCellAndBack();
    void resultsReachWidgetsOnlyOnTheGuiThread();

    void monthSearchMarksDaysOfCheckedChannels();
    void daySearchPutsChannelsIntoCellsAndConsumesTheTicks();
    void daySearchWithoutChannelsSaysSo();
    void daySearchTellsAnOfflineDeviceAndGoesOn();
    void channelsWithoutTheOperatorsRightAreNeverQueried();
    void deviceThatMustChangeItsPasswordEndsTheSearch();
    void daySearchWhilePlayingKeepsTheTicks();
    void dropAcceptsOnlyChannelsOfThisProcessTree();
    void droppedChannelIsSearchedAndPlayed();
    void deviceClosedWhileItsChannelPlaysStopsThatCell();
    void independentPlayAndStopAllThroughTheHooks();
    void synchronousStartRefusesTwoDevices();
    void synchronousCellsStayInStepThroughSpeedAndSeek();
    void endOfTheSharedPlayerStopsSynchronousPlayback();
    void pageKindIsRegisteredWithItsAnswers();
    void viewMenuOpensThePageAndClosingTheWindowStopsIt();

private:
    ZKGroupChannel *channelOf(int device, int n) const;
    void check(ZKGroupChannel *channel);
    void searchDay(const QList<ZKGroupChannel *> &channels);
    void waitUntilPictures(const QList<int> &cells);

    std::unique_ptr<Emulator> m_emu;
    // Stays bound as long as the test object lives, which keeps the port reserved for the whole
    // run.
    QTcpSocket m_deadPort;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Model_ServiceLocator> m_locator;
    ZKGroup *m_group = nullptr;
    QList<ZKDevice *> m_devices; // two emulated devices, then one that never answers
    // Made in init and destroyed in cleanup. Cases that need another cell count build a page of
    // their own instead.
    std::unique_ptr<Widget_Playback> m_page;
    // Yesterday is a complete day, so the emulator has recordings for all 24 hours of it. The
    // value is taken once, when the test object is built, so a run that crosses midnight keeps
    // searching the same day.
    const QDate m_day = QDate::currentDate().addDays(-1);
};

void TestPlaybackPage::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    loadLiveTexts();
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    ZKNetSetTimeout(10000); // a loaded machine with sanitizers answers slowly
    orvadex::emu::Options options;
    options.devices = kEmulated;
    m_emu = std::make_unique<Emulator>(options);
    // The specs must be in place before the emulator starts. Both devices use the same demo spec
    // and settings and differ only by name, so results from either can be compared directly.
    for (int d = 0; d < kEmulated; ++d) {
        orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
        spec.name = "playback-page-" + QByteArray::number(d);
        spec.channels = spec.analogChannels = kChannels;
        spec.zeroChannel = false;
        spec.speedControl = 0;
        m_emu->setSpec(d, spec);
    }
    QString error;
    QVERIFY2(m_emu->start(&error), qPrintable(error));

    m_db = std::make_unique<TestDatabase>();
    m_locator = startModelsAsSuperUser();
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    m_group = groups->addGroup(QStringLiteral("Yard"));
    // A port nobody listens on, for the device that stays offline: bound and never listening,
    // so connections are refused and no other program takes it meanwhile.
    QVERIFY(m_deadPort.bind(QHostAddress::LocalHost, 0));
    // Binding to port 0 lets the system choose a free port, so the number can be read only after
    // the bind succeeded.
    const quint16 deadPort = m_deadPort.localPort();
    // Runs one step past the emulated devices. The last round creates the device that points at
    // the dead port, which places it at index kEmulated in both m_devices and the group.
    for (int d = 0; d < kEmulated + 1; ++d) {
        auto *device = new ZKDevice;
        device->Name = QStringLiteral("Recorder %1").arg(d + 1);
        device->Address = QStringLiteral("127.0.0.1");
        device->Port = d < kEmulated ? m_emu->port(d) : deadPort;
        device->User = QStringLiteral("admin");
        device->Password = QStringLiteral("admin123");
        device->ChannelNum = kChannels;
        device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, kChannels);
        QCOMPARE(Model_ServiceLocator::devicesModel()->addDevice(device), 0);
        groups->addDeviceToGroup(device, groups->indexOfGroup(m_group));
        m_devices << device;
    }
    QCOMPARE(m_group->devices().size(), kEmulated + 1);
    Model_ServiceLocator::devicesModel()->loginAll();
    // loginAll does not promise that the logins are finished when it returns, so each emulated
    // device is polled. The cases below search at once and would otherwise meet devices that are
    // still offline.
    for (int d = 0; d < kEmulated; ++d)
        QTRY_VERIFY_WITH_TIMEOUT(m_devices[d]->status() == ZKDevice::Online, kEventWaitMs);
    QVERIFY(m_devices[kEmulated]->status() != ZKDevice::Online);
    // Fills the shared page registry that the page-kind and main-window cases look into;
    // cleanupTestCase empties it again.
    registerPlaybackPages();
}

// Takes things down against the order of their creation. The page goes before the models it uses,
// the devices log out while the emulator can still answer, and the adapter is released after
// everything that holds its sessions.
void TestPlaybackPage::cleanupTestCase()
{
    m_page.reset();
    FeaturePages::clear();
    Model_ServiceLocator::devicesModel()->logoutAll();
    m_locator.reset();
    m_db.reset();
    m_emu.reset();
    QZKAdapterRelease();
}

void TestPlaybackPage::init()
{
    m_page = std::make_unique<Widget_Playback>(nullptr);
    m_page->resize(1100, 760);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get(), kEventWaitMs));
    // Each case therefore searches m_day unless it selects another day itself.
    m_page->calendar()->setSelectedDate(m_day);
}

void TestPlaybackPage::cleanup()
{
    // Playback stops while the page still exists. The ticks live in the shared groups model and
    // outlive the page, so without the clearing below they would be searched by the next case.
    if (m_page)
        m_page->stopAllPlayback();
    m_page.reset();
    Model_ServiceLocator::groupsModel()->clearCheckedChannels();
}

// The devices were added to the group in the order of m_devices, so the first index means the same
// device in both. Both indexes count from 0 and must be in range, because at() does not tolerate
// others.
ZKGroupChannel *TestPlaybackPage::channelOf(int device, int n) const
{
    return m_group->devices().at(device)->channels().at(n);
}

// Ticks through the model's setData with 2, the value of Qt::Checked, so the model's own checks
// and the page's reaction to a tick both run. A failed QVERIFY leaves only this helper, and the
// calling case continues with the failure recorded.
void TestPlaybackPage::check(ZKGroupChannel *channel)
{
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    QVERIFY(groups->setData(groups->indexOfChannel(channel), 2, ZKGroupsModel::PlaybackCheckRole));
}

// The order of the list matters: channels enter the cells in the order they were ticked, not in
// tree order. The click runs the whole search before it returns, so callers can check cells and
// rows straight away.
void TestPlaybackPage::searchDay(const QList<ZKGroupChannel *> &channels)
{
    for (ZKGroupChannel *c : channels)
        check(c);
    m_page->searchButton()->click();
}

// A position other than 0 means that the cell's player has started to report time. Cases that
// compare or seek positions call this first, since a cell still at 0 would look decades away from
// the others.
void TestPlaybackPage::waitUntilPictures(const QList<int> &cells)
{
    for (int i : cells)
        QTRY_VERIFY_WITH_TIMEOUT(playedUs(m_page->videos().at(i)) != 0, kEventWaitMs);
}

// --- the query records -----------------------------------------------------------------------

void TestPlaybackPage::monthQueryEncoding_data()
{
    // Channels 0 to 31 use the word at offset 4. Later ones continue at 28 + 4 * ((channel - 32) /
    // 32), because the times and the type occupy the bytes between. For channel 351 that is 28 + 4
    // * 9 = 64, with bit 351 % 32 = 31, hence 0x80000000.
    QTest::addColumn<int>("channel");
    QTest::addColumn<QDate>("month");
    QTest::addColumn<int>("wordOffset");
    QTest::addColumn<uint>("word");
    QTest::addColumn<QString>("end");

    QTest::newRow("channel 5, mask at 4") << 5 << QDate(2026, 3, 9) << 4 << (1u << 5) << QStringLiteral("2026-03-31 23:59:59");
    // A leap year, so that the last day has to come from the calendar: 29 rather than a fixed 28.
    QTest::newRow("channel 0, leap February") << 0 << QDate(2024, 2, 20) << 4 << 1u << QStringLiteral("2024-02-29 23:59:59");
    QTest::newRow("channel 31") << 31 << QDate(2026, 4, 1) << 4 << 0x80000000u << QStringLiteral("2026-04-30 23:59:59");
    QTest::newRow("channel 33, bit 1 at 28") << 33 << QDate(2026, 3, 9) << 28 << 2u << QStringLiteral("2026-03-31 23:59:59");
    QTest::newRow("channel 40, bit 8 at 28") << 40 << QDate(2026, 3, 9) << 28 << 0x100u << QStringLiteral("2026-03-31 23:59:59");
    QTest::newRow("channel 64, bit 0 at 32") << 64 << QDate(2026, 3, 9) << 32 << 1u << QStringLiteral("2026-03-31 23:59:59");
    QTest::newRow("channel 351, last word") << 351 << QDate(2026, 3, 9) << 64 << 0x80000000u << QStringLiteral("2026-03-31 23:59:59");
}

void TestPlaybackPage::monthQueryEncoding()
{
    QFETCH(int, channel);
    QFETCH(QDate, month);
    QFETCH(int, wordOffset);
    QFETCH(uint, word);
    QFETCH(QString, end);
    RecordQueryRequest q;
    QObject owner;
    QVERIFY(Widget_Playback::buildMonthQuery(channel, month, &owner, &q));
    QCOMPARE(q.word0, 102);
    QCOMPARE(timeAt(q, 8), QStringLiteral("%1-%2-01 00:00:00").arg(month.year()).arg(month.month(), 2, 10, QLatin1Char('0')));
    QCOMPARE(timeAt(q, 16), end);
    // The value -1 asks for all record types, the same number the file type box carries for its
    // last entry.
    QCOMPARE(int32_t(wordAt(q, 24)), -1);
    QCOMPARE(q.flag, uint8_t(0));
    QCOMPARE(q.receiver, &owner);
    QCOMPARE(q.userValue, reinterpret_cast<qintptr>(&owner));
    // Exactly one bit set in the channel words, the channel's own.
    for (int offset : {4, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64})
        QCOMPARE(wordAt(q, offset), offset == wordOffset ? word : 0u);
}

void TestPlaybackPage::dayQueryEncoding()
{
    RecordQueryRequest q;
    QObject owner;
    // A day query carries the channel as a plain number where the month query has its first mask
    // word: channel 6 is stored as 6, whereas a mask would read 0x40. The next two arguments, 2
    // and 1, return as the type at offset 24 and as the flag.
    Widget_Playback::buildDayQuery(6, QDate(2026, 3, 14), 2, 1, &owner, &q);
    QCOMPARE(q.word0, 101);
    QCOMPARE(wordAt(q, 4), 6u);
    QCOMPARE(timeAt(q, 8), QStringLiteral("2026-03-14 00:00:00"));
    QCOMPARE(timeAt(q, 16), QStringLiteral("2026-03-14 23:59:59"));
    QCOMPARE(int32_t(wordAt(q, 24)), 2);
    QCOMPARE(q.flag, uint8_t(1));
    // These are the words that hold mask bits in a month query; in a day query they have to stay
    // zero.
    for (int offset = 28; offset < 68; offset += 4)
        QCOMPARE(wordAt(q, offset), 0u);

    // A channel beyond the last mask word is no query: nothing is written past the words.
    QVERIFY(!Widget_Playback::buildMonthQuery(Widget_Playback::kMonthQueryChannels, QDate(2026, 3, 1), &owner, &q));
    // Channel numbers far above the limit and below zero have no bit in the mask either. The
    // function reports this by returning false, so a caller has to look at the result before
    // sending the query.
    QVERIFY(!Widget_Playback::buildMonthQuery(65535, QDate(2026, 3, 1), &owner, &q));
    QVERIFY(!Widget_Playback::buildMonthQuery(-1, QDate(2026, 3, 1), &owner, &q));
}

// The colours are written as alpha, red, green, blue. The type is looked up as a whole value and
// not bit by bit: 3 contains the bits of continuous and alarm, yet takes the fallback, which is
// the same green as continuous.
void TestPlaybackPage::segmentColours_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<uint>("colour");
    QTest::newRow("all") << -1 << 0xff10aa10u;
    QTest::newRow("continuous") << 1 << 0xff00ff00u;
    QTest::newRow("alarm") << 2 << 0xffff0000u;
    QTest::newRow("manual") << 4 << 0xffffff00u;
    QTest::newRow("motion") << 8 << 0xff0081c7u;
    QTest::newRow("sensor") << 256 << 0xffb10000u;
    QTest::newRow("16") << 16 << 0xff0066b2u;
    QTest::newRow("64") << 64 << 0xff0066b2u;
    QTest::newRow("29296") << 29296 << 0xff0066b2u;
    QTest::newRow("3, unknown") << 3 << 0xff00ff00u;
}

void TestPlaybackPage::segmentColours()
{
    QFETCH(int, type);
    QFETCH(uint, colour);
    QCOMPARE(uint(Widget_Playback::segmentColour(type)), colour);
}

// The modes in these rows are 1 normal, 2 stopped, 3 paused, 4 to 7 for 1/2 down to 1/16, 16 to 19
// for x 2 up to x 16, and 48 single step. Stepping passes over normal speed: 1/2 goes forward to x
// 2, and x 2 goes back to 1/2.
void TestPlaybackPage::synchronousSpeedSteps_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("label");

    QTest::newRow("normal > x2") << 1 << true << 1 << 16 << 0 << QStringLiteral("x 2");
    QTest::newRow("x2 > x4 kind 1") << 16 << true << 1 << 17 << 1000 << QStringLiteral("x 4");
    QTest::newRow("x4 > x8 kind 1") << 17 << true << 1 << 18 << 1000 << QStringLiteral("x 8");
    QTest::newRow("x8 > x16 kind 1") << 18 << true << 1 << 19 << 0 << QStringLiteral("x 16");
    QTest::newRow("x16 stays") << 19 << true << 1 << 19 << 0 << QStringLiteral("x 16");
    QTest::newRow("1/2 > x2") << 4 << true << 0 << 16 << 0 << QStringLiteral("x 2");
    QTest::newRow("1/8 > 1/4") << 6 << true << 0 << 5 << 0 << QStringLiteral("1/4");
    QTest::newRow("paused > x2 kind 2") << 3 << true << 2 << 16 << 2000 << QStringLiteral("x 2");
    QTest::newRow("stopped stays") << 2 << true << 2 << 2 << 0 << QString();
    QTest::newRow("x2 > 1/2") << 16 << false << 1 << 4 << 0 << QStringLiteral("1/2");
    QTest::newRow("x16 > x8 kind 1") << 19 << false << 1 << 18 << 1000 << QStringLiteral("x 8");
    QTest::newRow("x8 > x4 kind 1") << 18 << false << 1 << 17 << 1000 << QStringLiteral("x 4");
    // Compare this with the first row. Both arrive at x 2 with kind 1, but coming from normal
    // gives 0 and coming from x 4 gives 1000. The value thus depends on the step taken and not
    // only on the mode reached.
    QTest::newRow("x4 > x2 kind 1") << 17 << false << 1 << 16 << 1000 << QStringLiteral("x 2");
    QTest::newRow("x4 > x2 kind 2") << 17 << false << 2 << 16 << 2000 << QStringLiteral("x 2");
    QTest::newRow("x4 > x2 kind 0") << 17 << false << 0 << 16 << 0 << QStringLiteral("x 2");
    QTest::newRow("1/16 stays") << 7 << false << 1 << 7 << 0 << QStringLiteral("1/16");
    QTest::newRow("single > 1/2") << 48 << false << 1 << 4 << 0 << QStringLiteral("1/2");
}

void TestPlaybackPage::synchronousSpeedSteps()
{
    QFETCH(int, mode);
    QFETCH(bool, forward);
    QFETCH(int, kind);
    QFETCH(int, after);
    QFETCH(int, value);
    QFETCH(QString, label);
    bool raise = false;
    // The step function reports through raise whether this step wants a speed value, and
    // syncSpeedValue needs that answer together with the new mode. The two calls therefore have to
    // stay paired and in this order.
    const int next = forward ? Widget_Playback::syncFastMode(mode, &raise) : Widget_Playback::syncSlowMode(mode, &raise);
    QCOMPARE(next, after);
    QCOMPARE(Widget_Playback::syncSpeedValue(next, raise, kind), value);
    QCOMPARE(Widget_Playback::speedText(next), label);
}

// --- form and layouts ------------------------------------------------------------------------

void TestPlaybackPage::formFollowsTheEdition()
{
    QCOMPARE(m_page->objectName(), QStringLiteral("playback"));
    QCOMPARE(m_page->windowCount(), 4);
    QCOMPARE(m_page->videos().size(), 4);
    // Cell titles count from 1 while the cell indexes count from 0.
    QCOMPARE(m_page->videos().at(0)->titleText(), uiText(1096) + QStringLiteral(" 01"));
    // The default edition: continuous, alarm, all; continuous first.
    ZkComboBox *types = m_page->fileTypeCombo();
    // The entry's data, not its position, is the record type sent in the query. Other cases select
    // entries by position, so index 0 means continuous only and index 2 means all types.
    QCOMPARE(types->count(), 3);
    QCOMPARE(types->itemData(0).toInt(), 1);
    QCOMPARE(types->itemData(1).toInt(), 2);
    QCOMPARE(types->itemData(2).toInt(), -1);
    QCOMPARE(types->currentIndex(), 0);
    QCOMPARE(m_page->streamTypeCombo()->currentIndex(), 1);
    // The stream choice shows once a device announces it, through the sessions' hook.
    AppConfig *config = AppConfig::instance();
    // The flag sits in the configuration shared by the whole process and may have been set by the
    // logins in initTestCase, so its value is kept here and written back after the checks.
    const bool announced = config->flag(68); // set when a device announced the choice at login
    config->setFlag(68, false);
    subsystemHooks()->updatePlaybackStreamTypeControls();
    QVERIFY(!m_page->streamTypeCombo()->isVisibleTo(m_page.get()));
    config->setFlag(68, true);
    subsystemHooks()->updatePlaybackStreamTypeControls();
    QVERIFY(m_page->streamTypeCombo()->isVisibleTo(m_page.get()));
    config->setFlag(68, false);
    subsystemHooks()->updatePlaybackStreamTypeControls();
    QVERIFY(!m_page->streamTypeCombo()->isVisibleTo(m_page.get()));
    config->setFlag(68, announced);
    // Nine and sixteen cells are offered only with sixteen cells.
    QVERIFY(!m_page->button(QStringLiteral("m_pBtnLayout9"))->isVisibleTo(m_page.get()));
    // Sound has nothing to act on until a cell plays, whereas Play is offered from the start.
    QVERIFY(!m_page->button(QStringLiteral("m_pBtnSound"))->isEnabled());
    QVERIFY(m_page->button(QStringLiteral("m_pBtnPlay"))->isEnabled());
    QCOMPARE(m_page->showType(), 1);
    QCOMPARE(m_page->currentVideo(), m_page->videos().at(0));
}

void TestPlaybackPage::bigCellLayoutsPlaceCellsInOrder()
{
    // maxPlaybackChannels() hands out a reference to a shared setting that the page reads while it
    // is constructed. It goes back to 4 at once; the page built in between keeps its 16 cells, and
    // later pages get 4 again.
    maxPlaybackChannels() = 16;
    Widget_Playback page(nullptr);
    maxPlaybackChannels() = 4;
    QCOMPARE(page.windowCount(), 16);
    QVERIFY(page.button(QStringLiteral("m_pBtnLayout16"))->isVisibleTo(&page));
    // Describes each cell as "row,column/row span" in cell order, so one string comparison covers
    // the whole grid. A cell that is missing from the grid would show up as -1,-1.
    auto positions = [&](int cells) {
        auto *grid = qobject_cast<QGridLayout *>(page.grid()->layout());
        QStringList out;
        for (int i = 0; i < cells; ++i) {
            int r = -1, c = -1, rs = 0, cs = 0;
            grid->getItemPosition(grid->indexOf(page.videos().at(i)), &r, &c, &rs, &cs);
            out << QStringLiteral("%1,%2/%3").arg(r).arg(c).arg(rs);
        }
        return out.join(QLatin1Char(' '));
    };
    // setVideoLayout returns 0 when it accepts a code and 1 when it refuses. Code 7 has four
    // double-sized cells in a 4 by 4 block, four small ones down the right side and five along the
    // bottom, which makes 13.
    QCOMPARE(page.setVideoLayout(7), 0);
    QCOMPARE(positions(13), QStringLiteral("0,0/2 0,2/2 2,0/2 2,2/2 0,4/1 1,4/1 2,4/1 3,4/1 "
                                           "4,0/1 4,1/1 4,2/1 4,3/1 4,4/1"));
    // The time line has to follow the layout and show one row for each visible cell.
    QCOMPARE(page.timeCtrl()->windowCount(), 13);
    QVERIFY(page.videos().at(12)->isVisibleTo(&page));
    QVERIFY(!page.videos().at(13)->isVisibleTo(&page));
    // One large cell over four rows, four small ones beside it and five below: 1 + 4 + 5 = 10.
    QCOMPARE(page.setVideoLayout(5), 0);
    QCOMPARE(positions(10), QStringLiteral("0,0/4 0,4/1 1,4/1 2,4/1 3,4/1 4,0/1 4,1/1 4,2/1 4,3/1 4,4/1"));
    QCOMPARE(page.setVideoLayout(2), 0);
    QCOMPARE(positions(6), QStringLiteral("0,0/2 0,2/1 1,2/1 2,0/1 2,1/1 2,2/1"));
    // Sixteen cells with cell 9 current, then four: cell 9 is not among them, cell 0 is chosen.
    QCOMPARE(page.setVideoLayout(10), 0);
    page.videos().at(9)->setSelected(true);
    QCOMPARE(page.setVideoLayout(1), 0);
    QCOMPARE(page.currentVideo(), page.videos().at(0));
    // Cells outside the layout keep their channel.
    page.videos().at(9)->setChannel(channelOf(0, 1));
    QCOMPARE(page.setVideoLayout(4), 0);
    QCOMPARE(page.videos().at(9)->channel(), channelOf(0, 1));
    // The channel belongs to the shared group and not to this page, so it is taken off the cell
    // before the page goes away.
    page.videos().at(9)->setChannel(nullptr);
}

void TestPlaybackPage::oneCellButtonCyclesAndRefusedCodesChangeNothing()
{
    // The first click shows the cell that is current, and each further click moves to the next one
    // and wraps after the last. Starting from cell 2 this gives 2, 3, 0, 1.
    m_page->videos().at(2)->setSelected(true);
    QList<int> shown;
    for (int i = 0; i < 4; ++i) {
        m_page->button(QStringLiteral("m_pBtnLayoutOne"))->click();
        QCOMPARE(m_page->showType(), 0);
        int visible = -1, count = 0;
        // Counting as well as remembering the index catches a layout that leaves a second cell
        // visible behind the chosen one.
        for (int c = 0; c < m_page->videos().size(); ++c)
            if (m_page->videos().at(c)->isVisibleTo(m_page.get())) {
                visible = c;
                ++count;
            }
        QCOMPARE(count, 1);
        QCOMPARE(m_page->currentVideo(), m_page->videos().at(visible));
        shown << visible;
    }
    QCOMPARE(shown, (QList<int>{2, 3, 0, 1}));
    // A refusal returns 1 and must leave the layout as it was, so the page still reports the
    // one-cell layout after each of these codes.
    for (int code : {6, 8, 9, -1, 11}) {
        QCOMPARE(m_page->setVideoLayout(code), 1);
        QCOMPARE(m_page->showType(), 0);
    }
    // The page of four cells never lays out more cells than it has.
    QCOMPARE(m_page->setVideoLayout(10), 1);
    m_page->button(QStringLiteral("m_pBtnLayoutTwo"))->click();
    QCOMPARE(m_page->showType(), 1);
    QCOMPARE(m_page->timeCtrl()->windowCount(), 4);
}

void TestPlaybackPage::doubleClickTogglesOneCellAndBack()
{
    maxPlaybackChannels() = 16;
    Widget_Playback page(nullptr);
    maxPlaybackChannels() = 4;
    page.resize(1000, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
    page.setVideoLayout(10);
    Widget_Playback_Video *cell = page.videos().at(3);
    // A double-click starts with a press, which selects the cell.
    QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, QPoint(cell->width() / 2, 10));
    QTest::mouseDClick(cell, Qt::LeftButton, Qt::NoModifier, QPoint(cell->width() / 2, 10));
    QCOMPARE(page.showType(), 0);
    QCOMPARE(page.currentVideo(), cell);
    QVERIFY(cell->isVisibleTo(&page));
    // The second double-click returns to the layout that was left, here code 10 with sixteen
    // cells, so the page has to remember it while a single cell fills the grid.
    QTest::mouseDClick(cell, Qt::LeftButton, Qt::NoModifier, QPoint(cell->width() / 2, 10));
    QCOMPARE(page.showType(), 10);
    QCOMPARE(page.currentVideo(), cell);
    for (Widget_Playback_Video *v : page.videos())
        QVERIFY(v->isVisibleTo(&page));
    // A double-click in the one-cell layout before any multi-cell layout was left: nothing.
    Widget_Playback fresh(nullptr);
    fresh.setVideoLayout(0);
    fresh.mouseDoubleRes();
    QCOMPARE(fresh.showType(), 0);
}

void TestPlaybackPage::resultsReachWidgetsOnlyOnTheGuiThread()
{
    RecordFileEntry entry;
    // Recorded clock times are held as UTC, so eight o'clock on the recorder stays eight o'clock
    // on the row, whatever time zone or daylight saving rule the test machine has.
    entry.start = QDateTime(m_day, QTime(8, 0), Qt::UTC);
    entry.end = QDateTime(m_day, QTime(8, 20), Qt::UTC);
    entry.recordType = 2;
    const QByteArray bytes = entry.toBytes();
    // A result handed over on another thread (as a device library's own thread would) does not
    // touch the time line there; it arrives on the GUI thread for the row searched then.
    QThread worker;
    QObject context;
    // The lambda below runs in the thread its context object lives in. Moving the context to the
    // worker is what makes the event arrive from there.
    context.moveToThread(&worker);
    worker.start();
    // Starts as true so that the check also fails if the lambda never runs.
    bool touched = true;
    // The blocking connection holds the GUI thread until the lambda has finished. The read of the
    // row inside it therefore cannot race with a queued result being delivered, and the captured
    // locals stay alive.
    QMetaObject::invokeMethod(&context, [&] {
        QDevDataEvent event(ZKEvent::RecordEntry, bytes.constData(), int(bytes.size()), 1);
        // The handler is called directly because sendEvent must not be used for an object of
        // another thread. The cast to QObject is needed since event() is public there but
        // protected in QWidget.
        static_cast<QObject *>(m_page.get())->event(&event);
        touched = m_page->timeCtrl()->recordCount(m_page->searchWindow()) != 0;
    }, Qt::BlockingQueuedConnection);
    // A QThread must not be destroyed while it runs, so it is stopped and waited for before the
    // checks that could leave the function.
    worker.quit();
    worker.wait();
    QVERIFY(!touched);
    // The polling macro runs the event loop, and only that lets the result queued for the GUI
    // thread reach the time line. Type 2 then gives the alarm red.
    QTRY_COMPARE_WITH_TIMEOUT(m_page->timeCtrl()->recordCount(m_page->searchWindow()), 1, kEventWaitMs);
    QCOMPARE(uint(m_page->timeCtrl()->segments(m_page->searchWindow()).at(0).colour), 0xffff0000u);
}

// --- searches --------------------------------------------------------------------------------

void TestPlaybackPage::monthSearchMarksDaysOfCheckedChannels()
{
    auto marked = [&] {
        int n = 0;
        for (int i = 0; i < ZkCalendar::kDayButtons; ++i)
            n += m_page->calendar()->dayButton(i)->isMarked() ? 1 : 0;
        return n;
    };
    QCOMPARE(marked(), 0);
    check(channelOf(0, 1)); // the tick runs the month search
    // The emulator records every day up to its clock: every day of the shown month so far is
    // marked, none to come.
    const QDate shown = m_page->calendar()->date();
    const QDate today = QDate::currentDate();
    // Today counts as recorded. If today is the 10th, the shown month has 10 marks. If today is
    // the 1st, m_day lies in the previous month, which is complete, so all its days are marked.
    const int recorded = (shown.year() == today.year() && shown.month() == today.month()) ? today.day()
                                                                                           : shown.daysInMonth();
    QCOMPARE(marked(), recorded);
    Model_ServiceLocator::groupsModel()->clearCheckedChannels();
    // A search with nothing ticked has to remove the marks of the one before.
    m_page->searchRecFilesByMonth();
    QCOMPARE(marked(), 0);
    // An offline device gives no marks, and stops the month search there.
    check(channelOf(2, 0));
    // This channel is online and has recordings, yet it adds no marks, because the offline device
    // was ticked first and ended the search. The day search differs: it goes on to the next
    // channel.
    check(channelOf(0, 0));
    QCOMPARE(marked(), 0);
}

void TestPlaybackPage::daySearchPutsChannelsIntoCellsAndConsumesTheTicks()
{
    NoticeCatcher notices;
    m_page->fileTypeCombo()->setCurrentIndex(2); // all record types
    searchDay({channelOf(0, 2), channelOf(1, 0)});
    // A successful day search clears the ticks, so the next search starts from an empty selection
    // and has to be given its channels again.
    QVERIFY(Model_ServiceLocator::groupsModel()->checkedChannels().isEmpty());
    QCOMPARE(m_page->showType(), 1);
    QCOMPARE(m_page->videos().at(0)->channel(), channelOf(0, 2));
    QCOMPARE(m_page->videos().at(1)->channel(), channelOf(1, 0));
    QCOMPARE(m_page->videos().at(2)->channel(), nullptr);
    Widget_Playback_TimeCtrl *line = m_page->timeCtrl();
    // Every hour twenty minutes, continuous in even hours and manual in odd ones.
    QCOMPARE(line->recordCount(0), 24);
    QCOMPARE(line->recordCount(1), 24);
    QCOMPARE(line->recordCount(2), 0);
    QCOMPARE(line->segments(0).at(0).entry.start, QDateTime(m_day, QTime(0, 0), Qt::UTC));
    // Segment 0 is the even hour 0, continuous and green; segment 1 is the odd hour 1, manual and
    // yellow.
    QCOMPARE(uint(line->segments(0).at(0).colour), 0xff00ff00u);
    QCOMPARE(uint(line->segments(0).at(1).colour), 0xffffff00u);
    QVERIFY(m_page->videos().at(0)->hasRecords());
    QCOMPARE(m_page->videos().at(0)->recordType(), -1);
    QCOMPARE(m_page->videos().at(0)->searchDate(), m_day);
    QVERIFY(!m_page->videos().at(2)->hasRecords());
    QVERIFY(notices.texts().isEmpty());
    QVERIFY(m_page->searchButton()->isEnabled());

    // Continuous only: the odd hours go.
    m_page->fileTypeCombo()->setCurrentIndex(0);
    searchDay({channelOf(0, 2)});
    // Only the 12 even hours are left. The new search replaces the old result instead of adding to
    // it, which is why the row of the second cell is empty although that cell was filled before.
    QCOMPARE(line->recordCount(0), 12);
    QCOMPARE(line->recordCount(1), 0);
    QCOMPARE(m_page->videos().at(0)->recordType(), 1);

    // Another day on the calendar forgets the channels of cells that do not play.
    m_page->calendar()->setSelectedDate(m_day.addDays(-1));
    QCOMPARE(m_page->videos().at(0)->channel(), nullptr);
    QCOMPARE(line->recordCount(0), 0);
}

void TestPlaybackPage::daySearchWithoutChannelsSaysSo()
{
    NoticeCatcher notices;
    m_page->searchButton()->click();
    QCOMPARE(notices.texts(), QStringList{uiText(Widget_Playback::kTextChannelCount)});
    QVERIFY(m_page->searchButton()->isEnabled());
}

void TestPlaybackPage::daySearchTellsAnOfflineDeviceAndGoesOn()
{
    NoticeCatcher notices;
    searchDay({channelOf(0, 0), channelOf(2, 1), channelOf(0, 1)});
    QCOMPARE(m_page->videos().at(0)->channel(), channelOf(0, 0));
    // The offline channel still takes its cell, and the channel after it lands in cell 2 rather
    // than moving up. Only the row stays empty, and the user is told once.
    QCOMPARE(m_page->videos().at(1)->channel(), channelOf(2, 1));
    QCOMPARE(m_page->videos().at(2)->channel(), channelOf(0, 1));
    QVERIFY(m_page->timeCtrl()->recordCount(0) > 0);
    QCOMPARE(m_page->timeCtrl()->recordCount(1), 0);
    QVERIFY(m_page->timeCtrl()->recordCount(2) > 0);
    QVERIFY(!m_page->videos().at(1)->hasRecords());
    QCOMPARE(notices.texts(), QStringList{uiText(Widget_Playback::kTextDeviceOffline)});
}

void TestPlaybackPage::channelsWithoutTheOperatorsRightAreNeverQueried()
{
    ZKUser *user = Model_ServiceLocator::curUser();
    ZKCurUserRight *rights = Model_ServiceLocator::curUserRight();
    QVERIFY(user && rights);
    const qint8 type = user->Type;
    // The case needs a user whose access depends on the rights list, so the current user is turned
    // into an operator for its duration.
    user->Type = qint8(ZKUser::Operator);
    QList<ZKChannelRight *> added;
    for (int n = 0; n < kChannels; ++n) {
        auto *r = new ZKChannelRight;
        r->setAll(user->ID, channelOf(0, n)->ID);
        // On the first device only channel index 1 loses playback; the other three keep it.
        r->Playback = n != 1;
        rights->channelRights().append(r);
        added << r;
    }
    // User and rights are shared with the later cases. A failing check returns from the function
    // at once, so the restore hangs on a guard that runs on each way out.
    auto restore = qScopeGuard([&] {
        for (ZKChannelRight *r : added)
            rights->removeChannelRight(r->GroupChannelID);
        user->Type = type;
    });
    NoticeCatcher notices;
    // Checking the forbidden channel is refused: it is not taken, and no day is marked.
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    QVERIFY(!groups->setData(groups->indexOfChannel(channelOf(0, 1)), 2, ZKGroupsModel::PlaybackCheckRole));
    QVERIFY(!groups->checkedChannels().contains(channelOf(0, 1)));
    for (int i = 0; i < ZkCalendar::kDayButtons; ++i)
        QVERIFY(!m_page->calendar()->dayButton(i)->isMarked());
    // Checked while the right was still held, the search lists it by number and searches the
    // others.
    added[1]->Playback = true;
    check(channelOf(0, 1));
    // The right is withdrawn after the tick was accepted, so the search has to test it again when
    // the button is clicked and cannot rely on the tick.
    added[1]->Playback = false;
    check(channelOf(0, 0));
    check(channelOf(0, 3));
    m_page->searchButton()->click();
    QCOMPARE(m_page->videos().at(0)->channel(), channelOf(0, 0));
    // Unlike an offline channel, a forbidden one takes no cell: channel index 3 moves up into cell
    // 1.
    QCOMPARE(m_page->videos().at(1)->channel(), channelOf(0, 3));
    QCOMPARE(m_page->videos().at(2)->channel(), nullptr);
    // The message lists channels as the user counts them, so index 1 appears as 2.
    QCOMPARE(notices.texts(), QStringList{uiText(Widget_Playback::kTextNoPlaybackRightList).arg(2)});
    // Only forbidden channels: the list, then that the others had nothing; here there are none.
    notices.notices.clear();
    added[1]->Playback = true;
    check(channelOf(0, 1));
    added[1]->Playback = false;
    m_page->searchButton()->click();
    QCOMPARE(notices.texts(), QStringList{uiText(Widget_Playback::kTextNoPlaybackRightList).arg(2)});
    // A dropped forbidden channel is refused outright.
    notices.notices.clear();
    // A drop names its target by a widget inside the cell, here the video surface, and the page
    // works out which cell it belongs to.
    m_page->searchResponse(channelOf(0, 1), m_page->videos().at(2)->videoSurface());
    QCOMPARE(notices.texts(), QStringList{uiText(Widget_Playback::kTextNoPlaybackRight)});
    QCOMPARE(m_page->videos().at(2)->channel(), nullptr);
    // Playback's own words, not the settings refusal the other pages share.
    for (const QString &text : notices.texts())
        QVERIFY2(text != uiText(1482) && text.contains(uiText(786)), qPrintable(text)); // the user editor's "Playback"
}

void TestPlaybackPage::deviceThatMustChangeItsPasswordEndsTheSearch()
{
    ZKDevice *device = m_devices[1];
    device->needsPasswordChange = 1;
    int asked = 0;
    // Replaces the password dialog for the whole process. The result 1 means that the user
    // cancelled; -1 would mean that the page asked about another device or with another title, and
    // the expected notice would then have to come from a wrong call.
    setForcedPasswordRunner([&](ZKDevice *d, int title, ZKDevice **copy) {
        ++asked;
        *copy = nullptr;
        return d == device && title == Widget_Playback::kTextPasswordTitle ? 1 : -1; // cancelled
    });
    auto restore = qScopeGuard([&] {
        device->needsPasswordChange = 0;
        setForcedPasswordRunner({});
    });
    NoticeCatcher notices;
    // The device with the pending password sits in the middle. The channel before it is searched
    // and stays in its cell, and the online channel after it must not be reached.
    searchDay({channelOf(0, 0), channelOf(1, 0), channelOf(0, 1)});
    // Ticking a channel already runs a month search, so the number of questions up to here is not
    // fixed to one.
    QVERIFY(asked >= 1);
    QCOMPARE(m_page->videos().at(0)->channel(), channelOf(0, 0));
    QCOMPARE(m_page->videos().at(1)->channel(), nullptr); // the rest is not searched
    QCOMPARE(notices.texts().last(), uiText(Widget_Playback::kTextPasswordNotChanged));
    QVERIFY(m_page->searchButton()->isEnabled());
    // A channel of that device dropped on a cell meets the same gate and is not searched.
    const int before = asked;
    m_page->searchResponse(channelOf(1, 2), m_page->videos().at(3)->videoSurface());
    // A drop starts one search for one channel, so here the question must come exactly once.
    QCOMPARE(asked, before + 1);
    QCOMPARE(m_page->videos().at(3)->channel(), nullptr);
}

void TestPlaybackPage::daySearchWhilePlayingKeepsTheTicks()
{
    searchDay({channelOf(0, 0)});
    m_page->button(QStringLiteral("m_pBtnPlay"))->click();
    QVERIFY(m_page->videos().at(0)->playRecord());
    NoticeCatcher notices;
    // The refusal comes before the ticks are consumed. They must survive it, because the second
    // half of this case searches them without ticking again.
    searchDay({channelOf(0, 2), channelOf(0, 3)});
    QCOMPARE(notices.texts(), QStringList{uiText(Widget_Playback::kTextStopBeforeSearch)});
    QCOMPARE(Model_ServiceLocator::groupsModel()->checkedChannels(), (QList<ZKGroupChannel *>{channelOf(0, 2), channelOf(0, 3)}));
    QCOMPARE(m_page->videos().at(0)->channel(), channelOf(0, 0));
    QVERIFY(m_page->videos().at(0)->playRecord());
    // Once stopped, the same ticks search.
    m_page->button(QStringLiteral("m_pBtnStop"))->click();
    m_page->searchButton()->click();
    QCOMPARE(m_page->videos().at(0)->channel(), channelOf(0, 2));
    QCOMPARE(m_page->videos().at(1)->channel(), channelOf(0, 3));
}

void TestPlaybackPage::dropAcceptsOnlyChannelsOfThisProcessTree()
{
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    ZkTreeView *tree = m_page->treeView();
    // The data is owned here because no drag operation takes it over.
    std::unique_ptr<QMimeData> channel(ZkTreeView::makeDragData(groups->indexOfChannel(channelOf(1, 2))));
    QCOMPARE(Widget_Playback_Videos::droppedChannel(channel.get(), tree), channelOf(1, 2));
    // From anything but the device tree, or bytes another program wrote: nothing.
    QCOMPARE(Widget_Playback_Videos::droppedChannel(channel.get(), nullptr), nullptr);
    QCOMPARE(Widget_Playback_Videos::droppedChannel(channel.get(), m_page.get()), nullptr);
    QMimeData forged;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The format name and the channel's number are right, but the 16 bytes at the end are made up.
    // The drop must be turned down even though the channel exists and the source is the tree.
    out << qint32(3) << qint64(channelOf(1, 2)->ID) << QByteArray(16, 'x');
    forged.setData(QString::fromLatin1(ZkTreeView::kDragFormat), bytes);
    QCOMPARE(Widget_Playback_Videos::droppedChannel(&forged, tree), nullptr);
    // A device row carries no channel.
    std::unique_ptr<QMimeData> device(ZkTreeView::makeDragData(groups->indexOfGroupDevice(m_group->devices().at(1))));
    QCOMPARE(Widget_Playback_Videos::droppedChannel(device.get(), tree), nullptr);
    // The drop point finds the cell under it.
    Widget_Playback_Video *cell = m_page->videos().at(3);
    // Drop points are given in the grid's coordinates, so the cell's centre is mapped there first.
    const QPoint inside = cell->mapTo(m_page->grid(), cell->rect().center());
    QWidget *target = m_page->grid()->dropTarget(inside);
    QVERIFY(target);
    // The widget found under the point may be a child of the cell rather than the cell itself;
    // both lead to the same cell.
    QVERIFY(target == cell || cell->isAncestorOf(target));
}

void TestPlaybackPage::droppedChannelIsSearchedAndPlayed()
{
    Widget_Playback_Video *cell = m_page->videos().at(2);
    m_page->searchResponse(channelOf(1, 3), cell->videoSurface());
    QCOMPARE(cell->channel(), channelOf(1, 3));
    QVERIFY(m_page->timeCtrl()->recordCount(2) > 0);
    // A drop searches and starts playback in one call. No click on Play is needed, unlike after a
    // day search.
    QVERIFY(cell->playRecord());
    QCOMPARE(m_page->currentVideo(), cell);
    QVERIFY(!m_page->synchronousCheck()->isEnabled()); // nothing to switch while a cell plays
    waitUntilPictures({2});
    // Another channel dropped on the playing cell replaces it and plays at once.
    m_page->searchResponse(channelOf(1, 1), cell->videoSurface());
    QCOMPARE(cell->channel(), channelOf(1, 1));
    QVERIFY(cell->playRecord());
    // Replacing a channel has to stop the old one properly, so that its state leaves streaming and
    // returns to online.
    QCOMPARE(channelOf(1, 3)->playbackState(), int(ZKGroupChannel::StateOnline));
    // Not a cell: nothing happens.
    m_page->searchResponse(channelOf(1, 0), m_page->button(QStringLiteral("m_pBtnPlay")));
    // The value -1 says that no cell is the target of a search, so a late result has no row to
    // land in.
    QCOMPARE(m_page->searchWindow(), -1);
}

void TestPlaybackPage::deviceClosedWhileItsChannelPlaysStopsThatCell()
{
    m_page->searchResponse(channelOf(0, 1), m_page->videos().at(0)->videoSurface());
    m_page->searchResponse(channelOf(1, 1), m_page->videos().at(1)->videoSurface());
    QVERIFY(m_page->videos().at(0)->playRecord());
    QVERIFY(m_page->videos().at(1)->playRecord());
    DevMsgDistributor *distributor = Model_ServiceLocator::devMsgDistributor();
    // Both ways have to end in the same place. Without a distributor the case calls the hook
    // itself.
    if (distributor)
        distributor->closeChannel(channelOf(0, 1));
    else
        subsystemHooks()->stopPlaybackChannel(channelOf(0, 1));
    QVERIFY(!m_page->videos().at(0)->playRecord());
    QCOMPARE(m_page->videos().at(0)->channel(), nullptr);
    // The stopped cell loses its channel and its row together, while the cell of the other device
    // and the page as a whole go on playing.
    QCOMPARE(m_page->timeCtrl()->recordCount(0), 0);
    QVERIFY(m_page->videos().at(1)->playRecord());
    QVERIFY(m_page->isPlaying());
}

void TestPlaybackPage::independentPlayAndStopAllThroughTheHooks()
{
    searchDay({channelOf(0, 0), channelOf(1, 0)});
    m_page->play();
    QVERIFY(m_page->videos().at(0)->playRecord());
    QVERIFY(m_page->videos().at(1)->playRecord());
    // Cell 2 was given no channel by the search, so starting the page must pass over it.
    QVERIFY(!m_page->videos().at(2)->playRecord());
    QVERIFY(!m_page->isSysPlay());
    QVERIFY(m_page->isPlaying());
    // Choosing another day would change what the cells refer to, so the calendar stays locked
    // until playback has stopped.
    QVERIFY(!m_page->calendar()->isEnabled());
    // Page-wide speed reaches every playing cell.
    m_page->fast();
    QCOMPARE(m_page->videos().at(0)->playMode(), int(Widget_Playback_Video::QPLAY_MODE_FAST2));
    QCOMPARE(m_page->videos().at(1)->playMode(), int(Widget_Playback_Video::QPLAY_MODE_FAST2));
    QCOMPARE(m_page->speedLabel()->text(), QStringLiteral("x 2"));
    // While cells are playing, Play does not start them again but brings them back to normal
    // speed.
    m_page->play();
    QCOMPARE(m_page->videos().at(0)->playMode(), int(Widget_Playback_Video::QPLAY_MODE_NORMAL));
    // The page-wide sound opens every cell that plays at normal speed.
    m_page->sound();
    QVERIFY(m_page->allSoundOn());
    m_page->sound();
    QVERIFY(!m_page->allSoundOn());
    QVERIFY(!m_page->videos().at(0)->isSoundOn());
    // A seek on one row moves that cell.
    waitUntilPictures({0});
    // In independent mode the second argument picks the row that moves. The time has to lie in a
    // recording: the page searched continuous records only, which exist in even hours for the
    // first twenty minutes, so 14:10 works and 15:10 would not.
    m_page->changePlayPos(QTime(14, 10, 0), 0);
    // The cell keeps playing while it is polled, so the comparison is made in whole seconds with
    // five seconds of tolerance.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(playedUs(m_page->videos().at(0)) / 1000000
                                  - QDateTime(m_day, QTime(14, 10), Qt::UTC).toSecsSinceEpoch()) <= 5, kEventWaitMs);
    subsystemHooks()->stopAllPlayback();
    QVERIFY(!m_page->isPlaying());
    QVERIFY(m_page->calendar()->isEnabled());
    QVERIFY(m_page->synchronousCheck()->isEnabled());
    QVERIFY(!m_page->button(QStringLiteral("m_pBtnSound"))->isEnabled());
}

void TestPlaybackPage::synchronousStartRefusesTwoDevices()
{
    // The mode can be switched only while nothing plays, so it is set before the search and the
    // start.
    m_page->synchronousCheck()->setChecked(true);
    QVERIFY(m_page->isSysPlay());
    searchDay({channelOf(0, 0), channelOf(1, 0)});
    NoticeCatcher notices;
    m_page->button(QStringLiteral("m_pBtnPlay"))->click();
    QCOMPARE(notices.texts(), QStringList{uiText(Widget_Playback::kTextTwoDevices)});
    // The start is refused as a whole; the first device's cell must not begin alone before the
    // second is noticed.
    QVERIFY(!m_page->isPlaying());
    QVERIFY(!m_page->isSyncRunning());
}

void TestPlaybackPage::synchronousCellsStayInStepThroughSpeedAndSeek()
{
    m_page->synchronousCheck()->setChecked(true);
    searchDay({channelOf(0, 0), channelOf(0, 1), channelOf(0, 2), channelOf(0, 3)});
    m_page->button(QStringLiteral("m_pBtnPlay"))->click();
    QVERIFY(m_page->isSyncRunning());
    // The shared playback is bound to the last filled cell: index 3 with four channels, and index
    // 1 in the case below that uses two.
    QCOMPARE(m_page->sysWindow(), 3);
    QCOMPARE(m_page->sysPlayMode(), 1);
    for (Widget_Playback_Video *cell : m_page->videos()) {
        QVERIFY(cell->playRecord());
        QVERIFY(cell->isSysPlay());
    }
    // At normal speed Play has nothing to add and is disabled. After a change of speed or a pause
    // it is the way back to normal.
    QVERIFY(!m_page->button(QStringLiteral("m_pBtnPlay"))->isEnabled());
    QVERIFY(m_page->button(QStringLiteral("m_pBtnPause"))->isEnabled());
    waitUntilPictures({0, 1, 2, 3});

    // The distance between the most advanced and the most delayed cell, in microseconds. A cell
    // that still reports 0 would make it enormous, so the case waits for pictures in each cell
    // first.
    auto drift = [&] {
        qint64 low = std::numeric_limits<qint64>::max(), high = 0;
        for (Widget_Playback_Video *cell : m_page->videos()) {
            const qint64 t = playedUs(cell);
            low = std::min(low, t);
            high = std::max(high, t);
        }
        return high - low;
    };
    auto inStep = [&](const char *when) {
        // Each cell shows the frame the shared clock has reached: within one frame of each other.
        // The cells are read one after the other, so a read may straddle a frame change, and a
        // loaded machine may hold one decoder back for a moment: the median read must find them
        // within one frame.
        QStringList drifts;
        std::vector<qint64> samples;
        // Nine reads with pauses of 150 ms cover a little over a second. The median is element 4
        // after sorting, so up to four disturbed reads can be tolerated before the check fails.
        for (int i = 0; i < 9; ++i) {
            samples.push_back(drift());
            drifts << QString::number(samples.back());
            QTest::qWait(150);
        }
        // The text was collected before this sort, so a failure message still shows the drifts in
        // the order they were measured.
        std::sort(samples.begin(), samples.end());
        return std::make_pair(samples[samples.size() / 2] <= kFrameUs,
                              QStringLiteral("%1: drifts %2 us").arg(QLatin1String(when), drifts.join(QLatin1Char(' '))));
    };
    // Decoders held back by a machine many times oversubscribed have taken 75 s to meet again.
    constexpr int kCatchUpMs = 3 * kEventWaitMs;
    // The cells may start one after the other. Waiting until they have met once keeps that
    // start-up delay out of the samples taken next.
    QTRY_VERIFY_WITH_TIMEOUT(drift() <= kFrameUs, kCatchUpMs);
    {
        const auto [ok, text] = inStep("normal speed");
        QVERIFY2(ok, qPrintable(text));
    }
    // The pointer follows the shared clock.
    QTRY_VERIFY_WITH_TIMEOUT(m_page->timeCtrl()->isSync() && m_page->timeCtrl()->syncTime().isValid() && m_page->timeCtrl()->syncTime() != QTime(0, 0), kEventWaitMs);

    m_page->button(QStringLiteral("m_pBtnForward"))->click();
    QCOMPARE(m_page->sysPlayMode(), 16);
    QCOMPARE(m_page->speedLabel()->text(), QStringLiteral("x 2"));
    // Faster than real time: over some stretch of at least 1.5 s the cell plays half as much
    // again. A loaded machine may hold the decoders back for a while, so later stretches count too.
    QElapsedTimer wall;
    wall.start();
    QList<std::pair<qint64, qint64>> seen; // wall time and played time, in microseconds
    // Called again on each poll, it adds a sample and compares it with the earlier ones. Over 1.5
    // s of wall time more than 2.25 s must have been played; true double speed gives 3 s and
    // normal speed 1.5 s, so the two are clearly apart.
    const auto aheadOfTheWallClock = [&] {
        const qint64 now = wall.nsecsElapsed() / 1000;
        const qint64 played = playedUs(m_page->videos().at(0));
        seen.append({now, played});
        for (const auto &[then, playedThen] : seen) {
            if (now - then >= 1500000 && played - playedThen > (now - then) * 3 / 2)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(aheadOfTheWallClock(), kEventWaitMs);
    // Twice the frames per second: a loaded machine may hold a decoder back for a while, but the
    // cells meet on one frame again.
    QTRY_VERIFY_WITH_TIMEOUT(drift() <= kFrameUs, kCatchUpMs);
    m_page->button(QStringLiteral("m_pBtnBack"))->click();
    // From x 2 one step back is 1/2, not normal, as in the table of speed steps.
    QCOMPARE(m_page->sysPlayMode(), 4);
    QCOMPARE(m_page->speedLabel()->text(), QStringLiteral("1/2"));
    m_page->button(QStringLiteral("m_pBtnPlay"))->click();
    QCOMPARE(m_page->sysPlayMode(), 1);
    QCOMPARE(m_page->speedLabel()->text(), QString());

    // Seek from the time line: every cell moves to the chosen second of the day.
    const qint64 target = QDateTime(m_day, QTime(14, 5, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
    // Row 1 is named here, but while the cells play in step the seek applies to each of them,
    // unlike in the independent case where only the named row moves.
    m_page->changePlayPos(QTime(14, 5, 0), 1);
    for (Widget_Playback_Video *cell : m_page->videos())
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(playedUs(cell) - target) < 5000000,
                                  qPrintable(QStringLiteral("cell %1 at %2 s from the chosen second")
                                                 .arg(cell->cellIndex()).arg(double(playedUs(cell) - target) / 1e6)), kEventWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(drift() <= kFrameUs, kCatchUpMs);
    {
        const auto [ok, text] = inStep("after the seek");
        QVERIFY2(ok, qPrintable(text));
    }

    m_page->pause();
    QCOMPARE(m_page->sysPlayMode(), 3);
    QVERIFY(m_page->button(QStringLiteral("m_pBtnPlay"))->isEnabled());
    m_page->button(QStringLiteral("m_pBtnStop"))->click();
    QVERIFY(!m_page->isSyncRunning());
    QVERIFY(!m_page->isPlaying());
    // Stopping puts the shared pointer back to midnight and ends the time line's synchronous
    // state, so the next start does not begin from an old position.
    QCOMPARE(m_page->timeCtrl()->syncTime(), QTime(0, 0));
    QVERIFY(!m_page->timeCtrl()->isSync());
    // Only the playback ends. The user's choice of synchronous mode stays, and the next start uses
    // it again.
    QVERIFY(m_page->synchronousCheck()->isChecked());
    QCOMPARE(m_page->sysWindow(), -1);
    QCOMPARE(m_page->sysPlayMode(), 2);
}

void TestPlaybackPage::endOfTheSharedPlayerStopsSynchronousPlayback()
{
    m_page->synchronousCheck()->setChecked(true);
    searchDay({channelOf(1, 0), channelOf(1, 1)});
    m_page->play();
    QVERIFY(m_page->isSyncRunning());
    QCOMPARE(m_page->sysWindow(), 1);
    // A dropped channel while the cells play in step is refused.
    NoticeCatcher notices;
    m_page->searchResponse(channelOf(1, 2), m_page->videos().at(2)->videoSurface());
    QCOMPARE(notices.texts(), QStringList{uiText(Widget_Playback::kTextDropDuringSync)});
    // The end message is sent to the page by hand, so the case need not wait until a recording has
    // run out. The page must then stop all cells and release its controls, as after a click on
    // Stop.
    QConnectEvent end(ZKEvent::PlayMessage, 11, reinterpret_cast<qintptr>(m_page.get()));
    QCoreApplication::sendEvent(m_page.get(), &end);
    QVERIFY(!m_page->isPlaying());
    QVERIFY(m_page->calendar()->isEnabled());
}

void TestPlaybackPage::pageKindIsRegisteredWithItsAnswers()
{
    QVERIFY(FeaturePages::isAvailable(QStringLiteral("playback")));
    const FeaturePageKind *kind = FeaturePages::kind(QStringLiteral("playback"));
    QVERIFY(kind && kind->create && kind->isBusy && kind->stopAll);
    QWidget host;
    std::unique_ptr<QWidget> page(kind->create(&host));
    // Taking the page out of its host shows that the host window is remembered from creation: the
    // next check still expects it, although the widget has no parent any more.
    page->setParent(nullptr);
    auto *playback = qobject_cast<Widget_Playback *>(page.get());
    QVERIFY(playback);
    QCOMPARE(kind->hostWindow(page.get()), &host);
    QWidget other;
    kind->setHostWindow(page.get(), &other);
    QCOMPARE(playback->ownerWindow(), &other);
    // Busy has to follow actual playback. An idle page says no, a dropped channel that plays turns
    // it to yes, and stopAll turns it back.
    QVERIFY(!kind->isBusy(page.get()));
    playback->calendar()->setSelectedDate(m_day);
    playback->searchResponse(channelOf(0, 2), playback->videos().at(0)->videoSurface());
    QVERIFY(kind->isBusy(page.get()));
    kind->stopAll(page.get());
    QVERIFY(!kind->isBusy(page.get()));
}

void TestPlaybackPage::viewMenuOpensThePageAndClosingTheWindowStopsIt()
{
    // Answers the exit question without a dialog, which would otherwise block the close below. It
    // has to be installed before the window is closed.
    Window_Main::setExitQuestionHandler([](int) { return 0; });
    Window_Main::setLogoutAllDevices([] {}); // the devices stay logged in for the test
    // Both handlers are static and would stay in force for later windows, so they are removed on
    // each way out of the case.
    auto restore = qScopeGuard([] {
        Window_Main::setExitQuestionHandler({});
        Window_Main::setLogoutAllDevices({});
    });
    // Kept outside the block because the channel outlives the window and is examined after it is
    // gone.
    ZKGroupChannel *channel = channelOf(1, 2);
    {
        Window_Main window;
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kEventWaitMs));
        window.mainMenu()->action(MainWindowMenu::RemotePlayback)->trigger();
        QList<QWidget *> pages;
        window.tabWidget()->pages(pages);
        Widget_Playback *page = nullptr;
        for (QWidget *p : pages)
            if (auto *playback = qobject_cast<Widget_Playback *>(p))
                page = playback;
        QVERIFY(page);
        QCOMPARE(page->ownerWindow(), &window);
        page->calendar()->setSelectedDate(m_day);
        page->searchResponse(channel, page->videos().at(1)->videoSurface());
        QVERIFY(page->isPlaying());
        QCOMPARE(channel->playbackState(), int(ZKGroupChannel::StateStreaming));
        QVERIFY(window.close());
    }
    // cleanup stops only m_page, not the page inside this window. The channel can be back online
    // only because closing the window stopped its playback.
    QCOMPARE(channel->playbackState(), int(ZKGroupChannel::StateOnline));
}

QTEST_MAIN(TestPlaybackPage)
#include "tst_playbackpage.moc"
