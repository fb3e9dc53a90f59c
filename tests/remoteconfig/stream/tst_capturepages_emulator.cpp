// End to end: the snapshot schedule, analysis schedule and snapshot settings pages against the
// emulator: load, paint or change, copy, save, and find the change after a restart of the
// emulator on its state folder; lists held to 64 channels and to the records that arrived.
#include "../remoteconfigtestsupport.h"
#include "testwait.h"
#include "../remotedevicelogin.h"

#include "common/appconfig.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "emulator.h"
#include "net/zknet.h"
#include "remoteconfig/stream/capturepages.h"
#include "remoteconfig/stream/captureplan.h"
#include "remoteconfig/stream/captureset.h"
#include "remoteconfig/stream/newdvrscheduleboard.h"
#include "remoteconfig/stream/newdvrscheduleframe.h"
#include "remoteconfig/stream/newdvrschedulepage.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/remoteconfigdialogbase.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/remotesetwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

using orvadex::emu::Emulator;
using orvadex::emu::ParamFault;

namespace {

// Tells Bound::bind() which page to build. Data rows carry it as an int, because that column type
// needs no metatype registration, and cast it back.
enum PageKind { SnapshotSchedule, AnalysisSchedule, SnapshotSettings };

QString localName(int n) { return uiText(1487) + QString::number(n); }
// IP channels are numbered from 1 again after the local ones. With 8 channels, 4 of them analog,
// index 3 is localName(4) and index 4 is ipName(1).
QString ipName(int n) { return uiText(527) + QLatin1Char(' ') + uiText(1487) + QString::number(n); }

// Delivers one left-button event straight to the widget, and returns when it has been handled. The
// fields follow what Qt reports for a real mouse: a move has no causing button but the left one
// held, and a release no longer counts the released button as held.
void mouse(QWidget *w, QEvent::Type type, QPoint at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// One move is enough to span the whole rectangle between the two points. With equal points it
// amounts to a click on a single cell.
void drag(QWidget *board, QPoint from, QPoint to)
{
    mouse(board, QEvent::MouseButtonPress, from);
    mouse(board, QEvent::MouseMove, to);
    mouse(board, QEvent::MouseButtonRelease, to);
}

// The channels beyond the analog ones are the IP channels, so recorder(8, 4) has four of each and
// recorder(40, 40) has no IP channel.
orvadex::emu::DeviceSpec recorder(int channels, int analog)
{
    orvadex::emu::DeviceSpec s = Emulator::demoSpec(0);
    s.channels = channels;
    s.analogChannels = analog;
    return s;
}

// A device logged in and one page bound to it inside a dialog stand-in.
struct Bound : RemoteLogin
{
    FakeShell shell;
    ParamDlg *page = nullptr;

    // Logs in first, because the snapshot schedule is built from the device information the login
    // fetched. On a failed login it returns false with page still null, which the destructor can
    // delete. Otherwise the result tells whether the window was exposed in time.
    bool bind(uint16_t port, PageKind kind)
    {
        if (!login(port))
            return false;
        shell.resize(800, 700);
        switch (kind) {
        case SnapshotSchedule: page = new CapturePlan(&shell, block.info); break;
        case AnalysisSchedule: page = new NewDVRSchedulePage(&shell); break;
        case SnapshotSettings: page = new CaptureSet(&shell); break;
        }
        // The base class has to be named, since the two-argument bind() above hides its function
        // of the same name.
        RemoteLogin::bind(page);
        page->initPage();
        page->resize(760, 660);
        shell.show();
        page->show();
        return QTest::qWaitForWindowExposed(&shell, kEventWaitMs);
    }
    // These casts are unchecked: schedule() and board() are valid for the two schedule kinds only,
    // settings() for SnapshotSettings only. Tests that run over several kinds must branch on the
    // kind before calling them.
    WeekSchedulePage *schedule() const { return static_cast<WeekSchedulePage *>(page); }
    CaptureSet *settings() const { return static_cast<CaptureSet *>(page); }
    QWidget *board() const { return schedule()->scheduleFrame()->board(); }
    // The page goes first, while the shell it was built on, a member, and the login it was bound
    // to, a base class, both still exist.
    ~Bound() { delete page; }
};

// Owns one emulator. Tests declare it before Bound, so that at the end of the scope the page and
// its login are destroyed while the emulator object still exists.
struct Running
{
    std::unique_ptr<Emulator> emu;
    bool start(const orvadex::emu::Options &options, const orvadex::emu::DeviceSpec &spec)
    {
        emu = std::make_unique<Emulator>(options);
        // The description is set before the start, so the device has its channels and profile
        // bytes by the time a login can reach it.
        emu->setSpec(0, spec);
        QString error;
        if (!emu->start(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        return true;
    }
};

// A test that checks what survives a restart passes the same folder to both runs.
orvadex::emu::Options oneDevice(const QString &stateDir = QString())
{
    orvadex::emu::Options options;
    options.devices = 1;
    options.stateDir = stateDir;
    return options;
}

// Builds a schedule record as the device would hold it: the record size in header bytes 0 to 3,
// the zero-based channel in bytes 4 to 7, then each cell set to fill. The analysis schedule has
// the same layout, so the tests use this for both types.
QByteArray scheduleRecord(int channel, uint8_t fill)
{
    CapturePlanParam r{};
    const uint32_t size = sizeof r, ch = uint32_t(channel);
    std::memcpy(r.header, &size, 4);
    std::memcpy(r.header + 4, &ch, 4);
    std::memset(r.schedule, fill, sizeof r.schedule);
    return QByteArray(reinterpret_cast<const char *>(&r), sizeof r);
}

// Sends records past the pages, straight through the adapter, so a test can send what a page would
// not build. The number of records and the number of channels in the condition are separate on
// purpose: {good0} with channels 2 is a request that lacks a record. Returns the adapter's result,
// 0 on success.
int writeRecords(QZKFactory *handle, int type, const QList<QByteArray> &records, int channels)
{
    QByteArray all;
    for (const QByteArray &r : records)
        all += r;
    ParamCondition condition = heldChannelsCondition(channels);
    ParamSetRequest set{};
    set.type = type;
    set.condition = &condition;
    set.records = all.constData();
    set.count = int(records.size());
    return QZKAdapterSetParam(handle, &set);
}

} // namespace

// Apart from the dialog test, each test starts an emulated recorder with Running, logs in and
// opens one page with Bound, and then works the page through its widgets. Results are checked in
// the page's records after a new read, or in the emulator itself. The change flags and the edition
// flag are shared across the process, so init() resets the former before each test and data row.
// Changes reach the flags and the shell's report count through the event loop: a test waits for an
// expected change and drains posted events before it asserts that none came.
class TestCapturePagesEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    void init() { RemoteConfig::resetFlags(); }
    void snapshotSchedulePaintedSavedAndKept();
    void snapshotScheduleCopiedOnFortyChannels();
    void analysisSchedulePaintedSavedAndKept();
    void snapshotSettingsChangedCopiedSavedAndKept();
    void snapshotSettingsHiddenRowsPassThrough();
    void intervalsFollowTheirSnapshotSwitch_data();
    void intervalsFollowTheirSnapshotSwitch();
    void largeDevicesListSixtyFourChannels_data();
    void largeDevicesListSixtyFourChannels();
    void fewerRecordsListAndWriteOnlyThose_data();
    void fewerRecordsListAndWriteOnlyThose();
    void defaultsMarkTheChangeOnlyWhenLoaded_data();
    void defaultsMarkTheChangeOnlyWhenLoaded();
    void emulatorRefusesBrokenRecords();
    void dialogOffersTheThreePagesAndSaves();
};

// Runs the emulator twice on one state folder. The first run sits in its own block, so its page,
// login and emulator are gone before the second one opens the folder; what the second run reads
// can then only come from the saved state.
void TestCapturePagesEmulator::snapshotSchedulePaintedSavedAndKept()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    orvadex::emu::DeviceSpec spec = recorder(8, 4);
    // The word is stored low byte first, so 0x10 in its second byte sets bit 0x1000 and brings in
    // type 7, while the value 4 brings in type 2. Together with types 0 and 1 that gives the 0x87
    // checked below.
    spec.profile.bytes = {{CapturePlan::kTypeSetByte, 4}, {CapturePlan::kTypeSetWord + 1, 0x10}};
    {
        Running r;
        QVERIFY(r.start(oneDevice(state.path()), spec));
        Bound b;
        QVERIFY(b.bind(r.emu->port(0), SnapshotSchedule));
        auto *page = static_cast<CapturePlan *>(b.page);
        QCOMPARE(int(page->typeSet()), 0x87);
        QCOMPARE(page->readParam(), 0);
        QVERIFY(editArmed);
        QVERIFY(page->isEnabled());
        QComboBox *box = page->channelBox();
        QCOMPARE(box->count(), 8);
        const QStringList names = {localName(1), localName(2), localName(3), localName(4),
                                   ipName(1), ipName(2), ipName(3), ipName(4)};
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(box->itemText(i), names.at(i));
            // The item data holds the zero-based channel, which the name does not give: ipName(1)
            // is channel index 4.
            QCOMPARE(box->itemData(i).toInt(), i);
        }
        QCOMPARE(b.board()->size(), QSize(520, 270));

        // Channel 3, type 7: a drag over days 1 and 2, 00:30 to 02:30.
        box->setCurrentIndex(2);
        QCOMPARE(page->currentChannel(), 2);
        QTest::mouseClick(page->typeButton(7), Qt::LeftButton);
        QVERIFY(page->typeButton(7)->isChecked());
        const CapturePlanParam before = page->record(2);
        // 48 half-hour columns share 520 pixels, about 10.8 each: x 15 falls in column 1 (00:30)
        // and x 50 in column 4, which ends at 02:30. The y values fall in rows 1 and 2.
        drag(b.board(), QPoint(15, 45), QPoint(50, 100));
        QTRY_VERIFY_WITH_TIMEOUT(pageModified[CapturePlan::kPageIndex], kEventWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(b.shell.reports, 1, kEventWaitMs);
        // A cell is a byte with one bit per type, so type 7 paints 0x80. The cells checked are the
        // two opposite corners of the drag, and then the first column past it, which must keep its
        // value.
        QCOMPARE(page->record(2).schedule[1][1], uint8_t(0x80));
        QCOMPARE(page->record(2).schedule[2][4], uint8_t(0x80));
        QCOMPARE(page->record(2).schedule[2][5], before.schedule[2][5]);
        QCOMPARE(page->writeParam(), 0);

        // A refresh keeps the chosen channel on screen; after the save a new drag reports again.
        QCOMPARE(page->readParam(), 0);
        QCOMPARE(box->currentIndex(), 2);
        QCOMPARE(page->currentChannel(), 2);
        drag(b.board(), QPoint(300, 200), QPoint(310, 210));
        QTRY_COMPARE_WITH_TIMEOUT(b.shell.reports, 2, kEventWaitMs);
        r.emu->stop();
    }

    Running again;
    QVERIFY(again.start(oneDevice(state.path()), spec));
    Bound b;
    QVERIFY(b.bind(again.emu->port(0), SnapshotSchedule));
    auto *page = static_cast<CapturePlan *>(b.page);
    QCOMPARE(page->readParam(), 0);
    const CapturePlanParam &r2 = page->record(2);
    for (int d = 1; d <= 2; ++d)
        for (int c = 1; c <= 4; ++c)
            QCOMPARE(r2.schedule[d][c], uint8_t(0x80));
    // Column 16 is 08:00, well outside the painted columns 1 to 4.
    QCOMPARE(r2.schedule[1][16], uint8_t(0x01)); // the device's schedule around it stays
    QCOMPARE(r2.schedule[7][0], uint8_t(0x40));   // and so does its own row
    uint32_t size = 0, channel = 0;
    std::memcpy(&size, r2.header, 4);
    std::memcpy(&channel, r2.header + 4, 4);
    QCOMPARE(size, 392u);
    QCOMPARE(channel, 2u);
    // Channel 2 was not painted, so the same cell there must still be empty.
    QCOMPARE(page->record(1).schedule[1][1], uint8_t(0));
}

// Copies the schedule of channel 1 to channel 35 alone. The target lies past the first 32 channels
// on purpose: a channel mask cut to one 32-bit word would lose it or hit another channel.
void TestCapturePagesEmulator::snapshotScheduleCopiedOnFortyChannels()
{
    Running r;
    QVERIFY(r.start(oneDevice(), recorder(40, 40)));
    Bound b;
    QVERIFY(b.bind(r.emu->port(0), SnapshotSchedule));
    auto *page = static_cast<CapturePlan *>(b.page);
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->channelBox()->count(), 40);
    drag(b.board(), QPoint(0, 0), QPoint(100, 30)); // channel 1, Sunday 00:00 to 05:00
    // Taken after the drag, so before[0] already holds the painted cells that the copy has to
    // carry over.
    std::vector<CapturePlanParam> before;
    for (int i = 0; i < 40; ++i)
        before.push_back(page->record(i));

    QTest::mouseClick(page->copyButton(), Qt::LeftButton);
    CopyWidget *copy = page->copyWidget();
    QVERIFY(copy);
    // The source channel cannot be picked as its own target.
    QVERIFY(!copy->channelBoxes[0]->isEnabled());
    copy->channelBoxes[34]->setChecked(true);
    copy->okButton->click();
    QVERIFY(!copy->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(pageModified[CapturePlan::kPageIndex], kEventWaitMs);

    for (int i = 0; i < 40; ++i) {
        const CapturePlanParam &now = page->record(i);
        if (i != 34) {
            QVERIFY2(std::memcmp(&now, &before[size_t(i)], sizeof now) == 0, qPrintable(QString::number(i)));
            continue;
        }
        // Only the cells are copied. The header holds the channel number, and a copied one would
        // make the record claim to be channel 1.
        QVERIFY(std::memcmp(now.header, before[34].header, 8) == 0);
        QVERIFY(std::memcmp(now.schedule, before[0].schedule, sizeof now.schedule) == 0);
    }
    QCOMPARE(page->record(34).schedule[0][0], uint8_t(0x01));
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(page->readParam(), 0);
    QVERIFY(std::memcmp(page->record(34).schedule, before[0].schedule, sizeof before[0].schedule) == 0);
    // The neighbour of the target stays empty after the save and the new read, so the copy was not
    // shifted by one.
    QCOMPARE(page->record(33).schedule[0][0], uint8_t(0));
}

void TestCapturePagesEmulator::analysisSchedulePaintedSavedAndKept()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    const orvadex::emu::DeviceSpec spec = recorder(4, 2);
    {
        Running r;
        QVERIFY(r.start(oneDevice(state.path()), spec));
        // The device holds other bits in every cell of channel 1.
        QList<QByteArray> held;
        // 0xFE has every bit but bit 0, the only type this page paints. Painted cells must
        // therefore become 0xFF and the others stay 0xFE; a page that wrote plain 0x01 would wipe
        // the device's other bits.
        for (int i = 0; i < 4; ++i)
            held << scheduleRecord(i, i == 0 ? 0xFE : 0x00);
        r.emu->setParamRecords(0, WeekScheduleParam::kType, QByteArray(), held);
        Bound b;
        QVERIFY(b.bind(r.emu->port(0), AnalysisSchedule));
        auto *page = static_cast<NewDVRSchedulePage *>(b.page);
        QCOMPARE(page->readParam(), 0);
        QCOMPARE(page->channelBox()->count(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(page->channelBox()->itemText(i), localName(i + 1)); // IP channels not named apart
        // x 40 divided by about 10.8 pixels for a column gives column 3, so four cells are
        // painted.
        drag(b.board(), QPoint(0, 0), QPoint(40, 10)); // Sunday, columns 0 to 3
        QTRY_VERIFY_WITH_TIMEOUT(pageModified[NewDVRSchedulePage::kPageIndex], kEventWaitMs);
        QCOMPARE(page->writeParam(), 0);
        r.emu->stop();
    }
    Running again;
    QVERIFY(again.start(oneDevice(state.path()), spec));
    Bound b;
    QVERIFY(b.bind(again.emu->port(0), AnalysisSchedule));
    auto *page = static_cast<NewDVRSchedulePage *>(b.page);
    QCOMPARE(page->readParam(), 0);
    for (int c = 0; c < 48; ++c)
        QCOMPARE(page->record(0).schedule[0][c], uint8_t(c < 4 ? 0xFF : 0xFE));
    // The row after the seven days is not painted here and has to come back as it was read.
    QCOMPARE(page->record(0).schedule[7][0], uint8_t(0xFE));
    QCOMPARE(page->record(1).schedule[0][0], uint8_t(0));
}

// Follows the 16 bytes of each settings record: 0 to 7 are the header, 8 to 12 the five choices in
// the order of the form, and the rest from 13 belongs to the device. A change or copy may touch
// the five choices only.
void TestCapturePagesEmulator::snapshotSettingsChangedCopiedSavedAndKept()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    const orvadex::emu::DeviceSpec spec = recorder(8, 4);
    QList<QByteArray> held;
    {
        Running r;
        QVERIFY(r.start(oneDevice(state.path()), spec));
        // Channel 2 holds an interval its lists do not offer (9).
        for (int i = 0; i < 8; ++i) {
            CaptureSetParam item{};
            const uint32_t size = 16, ch = uint32_t(i);
            std::memcpy(item.device, &size, 4);
            std::memcpy(item.device + 4, &ch, 4);
            item.switchA = 1;
            item.stream = 1;
            item.optionA = i == 1 ? 9 : 2;
            item.optionB = 3;
            // Gives each channel a different device byte, so a copy that took more than the
            // choices would show up.
            item.device13[0] = uint8_t(0xA0 + i);
            held << QByteArray(reinterpret_cast<const char *>(&item), sizeof item);
        }
        r.emu->setParamRecords(0, CaptureSetParam::kType, QByteArray(), held);
        Bound b;
        QVERIFY(b.bind(r.emu->port(0), SnapshotSettings));
        CaptureSet *page = b.settings();
        QCOMPARE(page->readParam(), 0);
        QComboBox *box = page->channelBox();
        QCOMPARE(box->count(), 8);
        const QStringList names = {localName(1), localName(2), localName(3), localName(4),
                                   ipName(1), ipName(2), ipName(3), ipName(4)};
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(box->itemText(i), names.at(i));
            QCOMPARE(box->itemData(i).toInt(), i);
        }
        QCOMPARE(page->choice(0)->currentIndex(), 1);
        QCOMPARE(page->choice(3)->currentIndex(), 2);

        // Channel 2 shows no interval; nothing else of it is touched.
        box->setCurrentIndex(1);
        // The interval list has seven entries, indexes 0 to 6, so a stored 9 matches none and the
        // box shows no choice.
        QCOMPARE(page->choice(3)->currentIndex(), -1);
        // Lets a change report that was wrongly posted by the channel switch arrive before the
        // flag is checked.
        drainPostedEvents();
        QVERIFY(!pageModified[CaptureSet::kPageIndex]);

        // The operator turns the second interval of channel 1 to 30 min and its second switch on, and copies channel 1 to
        // channels 6 and 7 (IP channels 2 and 3).
        box->setCurrentIndex(0);
        page->choice(4)->setCurrentIndex(5);
        // QComboBox sends activated() only when a user picks an entry, not on setCurrentIndex(),
        // so the test sends it by hand.
        emit page->choice(4)->activated(5);
        page->choice(1)->setCurrentIndex(1);
        emit page->choice(1)->activated(1);
        QTRY_VERIFY_WITH_TIMEOUT(pageModified[CaptureSet::kPageIndex], kEventWaitMs);
        QTest::mouseClick(page->copyButton(), Qt::LeftButton);
        QVERIFY(page->copyWidget());
        QVERIFY(!page->copyWidget()->channelBoxes[0]->isEnabled());
        page->copyWidget()->channelBoxes[5]->setChecked(true);
        page->copyWidget()->channelBoxes[6]->setChecked(true);
        page->copyWidget()->okButton->click();
        // Bit 5 stands for channel 6, the same zero-based index as its check box.
        QVERIFY(RemoteConfig::maskTest(page->copyWidget()->resultMask, 5));
        for (int i = 0; i < 8; ++i) {
            const QByteArray now(reinterpret_cast<const char *>(&page->items().at(i)), 16);
            const QByteArray was = held.at(i);
            QCOMPARE(now.left(8), was.left(8));
            QCOMPARE(now.mid(13), was.mid(13));
            if (i == 0 || i == 5 || i == 6)
                QCOMPARE(now.mid(8, 5), QByteArray::fromHex("0101010205"));
            else
                QCOMPARE(now.mid(8, 5), was.mid(8, 5));
        }
        // All eight records go back, including channel 2 with the 9 that its list cannot show, and
        // the device is expected to take them.
        QCOMPARE(page->writeParam(), 0);
        r.emu->stop();
    }
    Running again;
    QVERIFY(again.start(oneDevice(state.path()), spec));
    Bound b;
    QVERIFY(b.bind(again.emu->port(0), SnapshotSettings));
    CaptureSet *page = b.settings();
    QCOMPARE(page->readParam(), 0);
    for (int i = 0; i < 8; ++i) {
        const QByteArray now(reinterpret_cast<const char *>(&page->items().at(i)), 16);
        if (i == 0 || i == 5 || i == 6)
            QCOMPARE(now.mid(8, 5), QByteArray::fromHex("0101010205"));
        else
            QCOMPARE(now, held.at(i)); // channel 2 keeps its 9
    }
}

// With the edition flag set, the second switch and the stream have no visible row. Their values
// must still come back from a save as they were read, while a visible choice changes.
void TestCapturePagesEmulator::snapshotSettingsHiddenRowsPassThrough()
{
    Running r;
    QVERIFY(r.start(oneDevice(), recorder(4, 4)));
    AppConfig::instance()->setFlag(CaptureSet::kHideRowsEditionFlag, true);
    Bound b;
    // The flag has to be on while bind() constructs the page. The result is kept and checked only
    // after the flag is cleared, because a failing QVERIFY returns at once and would leave the
    // flag set for the tests that follow.
    const bool bound = b.bind(r.emu->port(0), SnapshotSettings);
    AppConfig::instance()->setFlag(CaptureSet::kHideRowsEditionFlag, false);
    QVERIFY(bound);
    CaptureSet *page = b.settings();
    QVERIFY(page->choice(2)->isHidden());
    QVERIFY(page->choice(1)->isHidden());
    QCOMPARE(page->readParam(), 0);
    // A copy, not a reference, since the read after the save refills the items.
    const CaptureSetParam was = page->items().at(0);
    page->choice(3)->setCurrentIndex(6);
    emit page->choice(3)->activated(6);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(page->readParam(), 0);
    const CaptureSetParam now = page->items().at(0);
    QCOMPARE(now.optionA, uint8_t(6));
    QCOMPARE(now.stream, was.stream);
    QCOMPARE(now.switchB, was.switchB);
    QCOMPARE(now.switchA, was.switchA);
}

void TestCapturePagesEmulator::intervalsFollowTheirSnapshotSwitch_data()
{
    QTest::addColumn<int>("timed");  // the timed snapshot switch as read
    QTest::addColumn<int>("event");  // the event snapshot switch as read
    QTest::addColumn<int>("chosen"); // the event switch as the operator then sets it, -1 untouched
    QTest::addColumn<bool>("timedInterval");
    QTest::addColumn<bool>("eventInterval");
    QTest::newRow("both off") << 0 << 0 << -1 << false << false;
    QTest::newRow("timed on") << 1 << 0 << -1 << true << false;
    QTest::newRow("event on") << 0 << 1 << -1 << false << true;
    // The read leaves only the timed snapshot on, so the event interval starts disabled; the
    // operator's switch to 1 must enable it at once, without a save.
    QTest::newRow("event switched on") << 1 << 0 << 1 << true << true;
    QTest::newRow("event switched off") << 1 << 1 << 0 << true << false;
}

// Checks that the timed switch, field 0, governs the interval in field 3 and the event switch,
// field 1, the one in field 4. Both the values read and a later change by the operator must take
// effect.
void TestCapturePagesEmulator::intervalsFollowTheirSnapshotSwitch()
{
    QFETCH(int, timed);
    QFETCH(int, event);
    QFETCH(int, chosen);
    QFETCH(bool, timedInterval);
    QFETCH(bool, eventInterval);
    Running r;
    QVERIFY(r.start(oneDevice(), recorder(4, 4)));
    QList<QByteArray> held;
    for (int i = 0; i < 4; ++i) {
        CaptureSetParam item{};
        const uint32_t size = 16, ch = uint32_t(i);
        std::memcpy(item.device, &size, 4);
        std::memcpy(item.device + 4, &ch, 4);
        // Channel 2 has both snapshots on, whatever channel 1 has.
        item.switchA = uint8_t(i == 1 ? 1 : timed);
        item.switchB = uint8_t(i == 1 ? 1 : event);
        held << QByteArray(reinterpret_cast<const char *>(&item), sizeof item);
    }
    r.emu->setParamRecords(0, CaptureSetParam::kType, QByteArray(), held);
    Bound b;
    QVERIFY(b.bind(r.emu->port(0), SnapshotSettings));
    CaptureSet *page = b.settings();
    QCOMPARE(page->readParam(), 0);
    // -1 leaves the form as the load set it, so those rows test the read alone.
    if (chosen >= 0) {
        page->choice(1)->setCurrentIndex(chosen);
        emit page->choice(1)->activated(chosen);
    }
    // Fields 3 and 4 are the timed and the event interval, each with its label.
    QCOMPARE(page->choice(3)->isEnabled(), timedInterval);
    QCOMPARE(page->choiceLabel(3)->isEnabled(), timedInterval);
    QCOMPARE(page->choice(4)->isEnabled(), eventInterval);
    QCOMPARE(page->choiceLabel(4)->isEnabled(), eventInterval);
    // Another channel shows its own.
    page->channelBox()->setCurrentIndex(1);
    QVERIFY(page->choice(3)->isEnabled());
    QVERIFY(page->choice(4)->isEnabled());
}

void TestCapturePagesEmulator::largeDevicesListSixtyFourChannels_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("snapshot schedule") << int(SnapshotSchedule);
    QTest::newRow("analysis schedule") << int(AnalysisSchedule);
    QTest::newRow("snapshot settings") << int(SnapshotSettings);
}

// The page knows the device's full count of 100 but lists and holds 64, so the last entry is index
// 63, the local channel 64.
void TestCapturePagesEmulator::largeDevicesListSixtyFourChannels()
{
    QFETCH(int, kind);
    Running r;
    QVERIFY(r.start(oneDevice(), recorder(100, 100)));
    Bound b;
    QVERIFY(b.bind(r.emu->port(0), PageKind(kind)));
    QCOMPARE(b.page->channelCount, 100);
    QCOMPARE(b.page->readParam(), 0);
    QComboBox *box = kind == SnapshotSettings ? b.settings()->channelBox() : b.schedule()->channelBox();
    QCOMPARE(box->count(), 64);
    QCOMPARE(box->itemText(63), localName(64));
    // The 64 channels held are written, and only those: the device takes them as they are.
    QCOMPARE(b.page->writeParam(), 0);
}

void TestCapturePagesEmulator::fewerRecordsListAndWriteOnlyThose_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("type");
    QTest::newRow("snapshot schedule") << int(SnapshotSchedule) << CapturePlanParam::kType;
    QTest::newRow("analysis schedule") << int(AnalysisSchedule) << WeekScheduleParam::kType;
    QTest::newRow("snapshot settings") << int(SnapshotSettings) << CaptureSetParam::kType;
}

void TestCapturePagesEmulator::fewerRecordsListAndWriteOnlyThose()
{
    QFETCH(int, kind);
    QFETCH(int, type);
    Running r;
    QVERIFY(r.start(oneDevice(), recorder(8, 8)));
    // The emulator now answers a read with four records for its eight channels, and the page has
    // to go by what arrived instead of the channel count.
    r.emu->setParamFault(0, type, ParamFault::FewerRecords);
    Bound b;
    QVERIFY(b.bind(r.emu->port(0), PageKind(kind)));
    QCOMPARE(b.page->readParam(), 0);
    QComboBox *box = kind == SnapshotSettings ? b.settings()->channelBox() : b.schedule()->channelBox();
    QCOMPARE(box->count(), 4);
    if (kind == SnapshotSettings) {
        QCOMPARE(b.settings()->items().size(), 4);
        // Only the index is set, with no activated() sent. The new value must still reach the
        // record by the save, as the 0 read back for channel 1 shows.
        b.settings()->choice(0)->setCurrentIndex(0);
    } else {
        QCOMPARE(b.schedule()->heldChannels(), 4);
        box->setCurrentIndex(3);
        // Covers the board from corner to corner (520 by 270 pixels) with type 0 on channel 4, the
        // last one held.
        drag(b.board(), QPoint(0, 0), QPoint(519, 269));
        // Copy reaches only the channels held.
        QTest::mouseClick(b.schedule()->copyButton(), Qt::LeftButton);
        QCOMPARE(b.schedule()->copyWidget()->channelCount, 4);
        b.schedule()->copyWidget()->close();
    }
    // The four records go back; the four channels the device did not deliver stay as they were.
    QCOMPARE(b.page->writeParam(), 0);
    // With the fault gone, the same page reads all eight channels. Channel 4, or channel 1 for the
    // settings, shows the change, and channel 5, the first one not delivered before, shows its old
    // value.
    r.emu->setParamFault(0, type, ParamFault::None);
    QCOMPARE(b.page->readParam(), 0);
    QCOMPARE(box->count(), 8);
    if (kind == SnapshotSettings) {
        QCOMPARE(b.settings()->items().at(0).switchA, uint8_t(0));
        QCOMPARE(b.settings()->items().at(4).switchA, uint8_t(1));
    } else {
        QCOMPARE(b.schedule()->record(3).schedule[0][0] & 0x01, 0x01);
        QCOMPARE(b.schedule()->record(4).schedule[0][0] & 0x01, 0x00);
    }
}

void TestCapturePagesEmulator::defaultsMarkTheChangeOnlyWhenLoaded_data()
{
    // The same three pages with their record types; the column names match what the test fetches.
    fewerRecordsListAndWriteOnlyThose_data();
}

// Loading defaults changes the form without saving it, so a success must mark the page as changed.
// A failure must mark nothing, disable the page and give up what the earlier read had loaded, so
// that no stale records can be saved.
void TestCapturePagesEmulator::defaultsMarkTheChangeOnlyWhenLoaded()
{
    QFETCH(int, kind);
    QFETCH(int, type);
    const int index = kind == SnapshotSchedule ? CapturePlan::kPageIndex
                      : kind == AnalysisSchedule ? NewDVRSchedulePage::kPageIndex
                                                 : CaptureSet::kPageIndex;
    Running r;
    QVERIFY(r.start(oneDevice(), recorder(4, 4)));
    Bound b;
    QVERIFY(b.bind(r.emu->port(0), PageKind(kind)));
    QCOMPARE(b.page->readParam(), 0);

    r.emu->setParamFault(0, type, ParamFault::Fail);
    QVERIFY(b.page->loadDefaultParam() != 0);
    drainPostedEvents();
    QVERIFY(!b.page->isEnabled());
    QVERIFY(!pageModified[size_t(index)]);
    QCOMPARE(b.shell.reports, 0);
    // Cleared before the write, so the 1 below comes from the page having nothing loaded and not
    // from a device that refuses.
    r.emu->setParamFault(0, type, ParamFault::None);
    QCOMPARE(b.page->writeParam(), 1); // nothing loaded: nothing is sent

    // A later load that succeeds enables the page again and makes it ready to save.
    QCOMPARE(b.page->loadDefaultParam(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(pageModified[size_t(index)], kEventWaitMs);
    QVERIFY(b.page->isEnabled());
    QCOMPARE(b.page->writeParam(), 0);
}

// The other tests take an accepted save as proof of well-formed records, which holds only if the
// emulator turns bad ones down. The page is bound for its login handle and for a settings record
// as the device delivers it.
void TestCapturePagesEmulator::emulatorRefusesBrokenRecords()
{
    Running r;
    QVERIFY(r.start(oneDevice(), recorder(2, 2)));
    Bound b;
    QVERIFY(b.bind(r.emu->port(0), SnapshotSettings));
    QZKFactory *h = b.block.handle;
    const QByteArray good0 = scheduleRecord(0, 0x01), good1 = scheduleRecord(1, 0x01);
    QByteArray otherHeader = good1;
    // Byte 4 is the low byte of the channel number in the header, so the second record claims
    // channel 7 instead of 1.
    otherHeader[4] = 7;
    QByteArray shortRecord = good0.left(391);
    const uint32_t shortSize = 391;
    // The size field is cut along with the bytes, so the record states the length it really has.
    std::memcpy(shortRecord.data(), &shortSize, 4);
    for (int type : {CapturePlanParam::kType, WeekScheduleParam::kType}) {
        QVERIFY(writeRecords(h, type, {good0}, 2) != 0);               // one record for two channels
        QVERIFY(writeRecords(h, type, {good0, shortRecord}, 2) != 0);  // a short record
        QVERIFY(writeRecords(h, type, {good0, otherHeader}, 2) != 0);  // the device's header changed
        // The undamaged pair must pass, or the refusals above would prove nothing.
        QCOMPARE(writeRecords(h, type, {good0, good1}, 2), 0);
    }
    QCOMPARE(b.page->readParam(), 0);
    QByteArray item(reinterpret_cast<const char *>(&b.settings()->items().at(0)), 16);
    QByteArray outside = item;
    // Byte 11 is the first interval. Its seven choices are stored as 0 to 6, so 7 is the first
    // value outside.
    outside[11] = 7; // an interval beyond the seven
    QByteArray deviceByte = item;
    // Byte 14 lies past the five choices, in the part that belongs to the device. Adding 1 makes
    // it differ whatever the device had there.
    deviceByte[14] = char(deviceByte[14] + 1);
    QVERIFY(writeRecords(h, CaptureSetParam::kType, {outside}, 1) != 0);
    QVERIFY(writeRecords(h, CaptureSetParam::kType, {deviceByte}, 1) != 0);
    QCOMPARE(writeRecords(h, CaptureSetParam::kType, {item}, 1), 0);
}

void TestCapturePagesEmulator::dialogOffersTheThreePagesAndSaves()
{
    // A hybrid recorder of model 2 with analytics: the capture group and the analysis schedule.
    orvadex::emu::DeviceSpec spec = recorder(8, 4);
    spec.profile.model = 2;
    // The two bytes form one word, low byte first: 0x0828.
    spec.profile.bytes = {{ZKDevInfoRecord::kFeatureWord416, 0x28}, {ZKDevInfoRecord::kFeatureWord416 + 1, 0x08}};
    Running r;
    QVERIFY(r.start(oneDevice(), spec));
    ZKDevice device;
    device.Name = QStringLiteral("Recorder");
    device.Address = QStringLiteral("127.0.0.1");
    device.Port = r.emu->port(0);
    device.User = QStringLiteral("admin");
    device.Password = QStringLiteral("admin123");
    device.login();
    // The login finishes in the background, so the dialog is opened only once the device reports
    // itself online.
    QVERIFY(QTest::qWaitFor([&] { return device.status() == int(ZKDevice::Online); }, kEventWaitMs));
    // The page table is shared across the process. It is emptied first, so the dialog offers the
    // capture pages only, and again at the end.
    RemoteConfig::unregisterAllPages();
    registerCapturePages();
    {
        // The dialog lives in its own block, so it and its pages are gone before the page table is
        // emptied and the device logged out.
        RemoteConfigDialogBase dialog(&device, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, kEventWaitMs));
        RemoteSetWidget *shell = dialog.shell();
        for (int index : {CaptureSet::kPageIndex, CapturePlan::kPageIndex, NewDVRSchedulePage::kPageIndex}) {
            QVERIFY2(shell->menuButton(index) && !shell->menuButton(index)->isHidden(), qPrintable(QString::number(index)));
        }

        shell->menuButton(CapturePlan::kPageIndex)->click();
        auto *plan = qobject_cast<CapturePlan *>(shell->page(CapturePlan::kPageIndex));
        QVERIFY(plan);
        QVERIFY(plan->isEnabled());
        QCOMPARE(plan->heldChannels(), 8);
        // Opening and loading a page is no change, so there is nothing to save yet.
        QVERIFY(!shell->saveButton()->isEnabled());
        drag(plan->scheduleFrame()->board(), QPoint(0, 0), QPoint(0, 0)); // a click: Sunday 00:00
        QTRY_VERIFY_WITH_TIMEOUT(shell->saveButton()->isEnabled(), kEventWaitMs);
        shell->saveButton()->click();
        // Read from the emulator and not from the page, to show that the click on the button
        // really sent the record. The first byte after the header is the cell for Sunday 00:00,
        // where type 0 is bit 0x01.
        const QByteArray saved = r.emu->paramRecord(0, CapturePlanParam::kType);
        QCOMPARE(saved.size(), 392);
        QCOMPARE(uint8_t(saved.at(CapturePlanParam::kHeaderSize)), uint8_t(0x01));

        shell->menuButton(CaptureSet::kPageIndex)->click();
        auto *settings = qobject_cast<CaptureSet *>(shell->page(CaptureSet::kPageIndex));
        QVERIFY(settings);
        QCOMPARE(settings->channelBox()->count(), 8);
        shell->menuButton(NewDVRSchedulePage::kPageIndex)->click();
        auto *analysis = qobject_cast<NewDVRSchedulePage *>(shell->page(NewDVRSchedulePage::kPageIndex));
        QVERIFY(analysis);
        QCOMPARE(analysis->heldChannels(), 8);
    }
    RemoteConfig::unregisterAllPages();
    device.logout(0);
}

// QTEST_MAIN supplies main() with the application object the widgets need. The class has Q_OBJECT
// inside a .cpp file, so its generated moc code is included below; without it the test class would
// not link.
QTEST_MAIN(TestCapturePagesEmulator)
#include "tst_capturepages_emulator.moc"
