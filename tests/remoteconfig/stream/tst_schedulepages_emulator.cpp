// End to end: the record schedule pages against the emulator. The hour strips of classic
// recorders (offsets of both schedule modes, store on every switch, the hidden alarm strip,
// copies to channels and weekdays) and the week grid in its record, e-mail and analysis modes:
// load, paint, save, restart the emulator on its state folder, reload; devices that deliver
// fewer records than they have channels.
#include "../remoteconfigtestsupport.h"
#include "testwait.h"
#include "../remotedevicelogin.h"

#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "emulator.h"
#include "net/zknet.h"
#include "protocol/mailparams.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/recschedulebox.h"
#include "remoteconfig/remoteconfigdialogbase.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/remotesetwidget.h"
#include "remoteconfig/stream/capturepages.h"
#include "remoteconfig/stream/newdvrscheduleboard.h"
#include "remoteconfig/stream/newdvrscheduleframe.h"
#include "remoteconfig/stream/newdvrschedulepage.h"
#include "remoteconfig/stream/newnvrschedulepage.h"
#include "remoteconfig/stream/schedulepage.h"
#include "remoteconfig/stream/streampages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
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
namespace NvrEmailScheduleParam = orvadex::rec::NvrEmailScheduleParam;

namespace {

using Grid = NewNVRSchedulePage;

// Copies the bytes instead of casting the pointer, since an offset in a record need not be aligned
// for a 32-bit read. The value is in the host's byte order and the range is not checked: offset +
// 4 must lie within the record.
uint32_t u32At(const QByteArray &r, int offset)
{
    uint32_t v = 0;
    std::memcpy(&v, r.constData() + offset, 4);
    return v;
}

// The cast matters where char is signed: a byte from 0x80 up would otherwise compare as a negative
// number.
uint8_t byteAt(const QByteArray &r, int offset)
{
    return uint8_t(r.at(offset));
}

// Hands the event straight to the widget, so its handler has finished when this returns and the
// next line can check the result. As Qt does itself, a move names no button but reports the left
// one as held, and a release reports none as held.
void mouse(QWidget *w, QEvent::Type type, QPoint at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// A drag on the 520 x 270 board from the cell (column, row) to the cell (column2, row2).
void paint(QWidget *board, int column, int row, int column2, int row2)
{
    // A cell is about 10.8 by 38.4 pixels, and the 4 added pixels move the point from the cell's
    // corner to its inside. Cell (3, 1) gives x = int(32.4) + 4 = 36 and y = int(38.4) + 4 = 42.
    auto at = [](int c, int r) { return QPoint(int(c * 519 / 48.0) + 4, int(r * 269 / 7.0) + 4); };
    mouse(board, QEvent::MouseButtonPress, at(column, row));
    // One move goes directly to the last cell. The board has to fill the whole rectangle between
    // press and move, not just the cells the pointer touched.
    mouse(board, QEvent::MouseMove, at(column2, row2));
    mouse(board, QEvent::MouseButtonRelease, at(column2, row2));
}

// The demo device is picked by kind (4 takes number 2, 3 takes number 1, others number 0) and
// supplies the remaining profile. The channel counts and alarm inputs are then replaced, so a test
// does not depend on the demo values.
orvadex::emu::DeviceSpec device(int kind, int channels, int analog, int alarmInputs)
{
    orvadex::emu::DeviceSpec s = Emulator::demoSpec(kind == 4 ? 2 : kind == 3 ? 1 : 0);
    s.kind = kind;
    s.channels = channels;
    s.analogChannels = analog;
    s.profile.alarmInputs = uint8_t(alarmInputs);
    return s;
}

// The restart tests pass the same folder to two emulators in turn; the second one finds there what
// the first one saved.
orvadex::emu::Options oneDevice(const QString &stateDir = QString())
{
    orvadex::emu::Options options;
    options.devices = 1;
    options.stateDir = stateDir;
    return options;
}

// Owns one emulator for the length of a scope. The tests restart a device by closing the block
// that holds one Running and starting another on the same state folder.
struct Running
{
    std::unique_ptr<Emulator> emu;
    bool start(const orvadex::emu::Options &options, const orvadex::emu::DeviceSpec &spec)
    {
        emu = std::make_unique<Emulator>(options);
        // The spec is set before start, so the device already has its channels and profile when it
        // begins to answer.
        emu->setSpec(0, spec);
        QString error;
        if (!emu->start(&error)) {
            // The caller's QVERIFY would report nothing but a false result, so the reason is
            // logged here.
            qWarning("%s", qPrintable(error));
            return false;
        }
        return true;
    }
};

// Tells Bound::bind which page to build. The three grid kinds are one class in different modes.
enum PageKind { Strips, RecordGrid, EmailGrid, AnalysisGrid };

// A device logged in and one schedule page bound to it inside a dialog stand-in.
struct Bound : RemoteLogin
{
    FakeShell shell;
    ParamDlg *page = nullptr;

    // The order matters: the login fills block.info, from which the alarm input count and the
    // grid's constructor arguments come, and the page is bound to that login before initPage runs.
    // It returns once the window is exposed, since the tests ask for isVisible, which is false
    // while a parent is not shown.
    bool bind(uint16_t port, PageKind kind)
    {
        if (!login(port))
            return false;
        shell.resize(900, 760);
        const uchar alarms = block.info.byte(SchedulePage::kAlarmInputs);
        switch (kind) {
        case Strips: page = new SchedulePage(&shell); break;
        case RecordGrid: page = new Grid(&shell, Grid::RecordMode, alarms, block.info, 0); break;
        case EmailGrid: page = new Grid(&shell, Grid::EmailMode, alarms, block.info, 0); break;
        case AnalysisGrid: page = new Grid(&shell, Grid::AnalysisMode, alarms, block.info, 0); break;
        }
        // The base class must be named, because the bind declared in this struct hides the
        // inherited one.
        RemoteLogin::bind(page);
        page->initPage();
        page->resize(880, 740);
        shell.show();
        page->show();
        return QTest::qWaitForWindowExposed(&shell, kEventWaitMs);
    }
    // An unchecked cast: use it after bind with Strips, and grid() or board() after one of the
    // grid kinds.
    SchedulePage *strips() const { return static_cast<SchedulePage *>(page); }
    Grid *grid() const { return static_cast<Grid *>(page); }
    QWidget *board() const { return grid()->scheduleFrame()->board(); }
    // Runs before the members and the base are destroyed, so the page goes while the shell and the
    // login still exist. Deleting a child takes it off its parent's list, so the shell does not
    // delete it a second time.
    ~Bound() { delete page; }
};

// Chooses an entry of a combo box the way the operator does (the keyboard), so that
// change-tracking boxes report.
void choose(QComboBox *box, int index)
{
    box->setFocus();
    // Steps one entry at a time, so entries in between are selected on the way. The loop ends only
    // when the index is reached; it must name an entry the keyboard can get to.
    while (box->currentIndex() < index)
        QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > index)
        QTest::keyClick(box, Qt::Key_Up);
}

// The numbers are positions in the box array, counted from 0: channel boxes by default, weekday
// boxes if the last argument is true. OK is pressed once, after all boxes are ticked, so the copy
// is made in one go.
void tick(CopyWidget *copy, const QList<int> &boxes, bool weekdays = false)
{
    for (int i : boxes)
        (weekdays ? copy->weekdayBoxes[size_t(i)] : copy->channelBoxes[size_t(i)])->setChecked(true);
    copy->okButton->click();
}

// Writes records past the page, straight through the adapter, to put the device into a state the
// page offers no control for. The records must be of equal size and in channel order from channel
// 0, because they are sent as one joined block.
int writeAll(QZKFactory *handle, int type, const QList<QByteArray> &records)
{
    QByteArray all;
    for (const QByteArray &r : records)
        all += r;
    ParamCondition condition{};
    condition.size = int32_t(sizeof condition);
    // One bit per record, 32 to a word. Four records give 0x0F in values[0]; record 32 would be
    // bit 0 of values[1]. The shift is done unsigned because bit 31 does not fit a signed 1.
    for (int i = 0; i < records.size(); ++i)
        condition.values[i / 32] |= int32_t(1u << (i % 32));
    ParamSetRequest set{};
    set.type = type;
    set.condition = &condition;
    // Points into the local buffer, which has to stay unchanged until the call below has returned.
    set.records = all.constData();
    set.count = int(records.size());
    return QZKAdapterSetParam(handle, &set);
}

} // namespace

// Most tests go one way round: start an emulator, log in and bind a page, edit it as an operator
// would, write, and then compare the bytes the emulator holds. Tests on persistence do this in an
// inner block and read everything again with a second emulator on the same folder.
class TestSchedulePagesEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    void init() { RemoteConfig::resetFlags(); }
    void stripsKeepBothModesAcrossRestart();
    void stripsSendTheHiddenAlarmStripBack();
    void stripsCopyToFortyChannelsAndWeekdays();
    void stripsHoldOnlyDeliveredRecords();
    void gridRecordScheduleAcrossRestart();
    void gridEmailScheduleSpreadsExceptions();
    void gridAnalysisValuesKeepUpperBytes();
    void gridCameraWeekSavesFullCells();
    void gridCopiesToFortyChannels();
    void gridHoldsOnlyDeliveredRecords();
    void dialogChoosesThePageByDevice();
};

void TestSchedulePagesEmulator::stripsKeepBothModesAcrossRestart()
{
    // Declared outside the inner block, since the folder is deleted with this object and the
    // second emulator still needs it.
    QTemporaryDir state;
    QVERIFY(state.isValid());
    const orvadex::emu::DeviceSpec spec = device(0, 8, 8, 4);
    {
        Running r;
        QVERIFY(r.start(oneDevice(state.path()), spec));
        Bound b;
        QVERIFY(b.bind(r.emu->port(0), Strips));
        SchedulePage *page = b.strips();
        QCOMPARE(page->readParam(), 0);
        QCOMPARE(page->records().size(), 8);
        // Channel 0 offers the second mode; with four alarm inputs all three strips show.
        QVERIFY(page->modeBox()->isVisible());
        QVERIFY(page->strip(2)->isVisible());
        // One bit per hour, 24 in all. The mask 0x000F00 set below therefore stands for hours 8 to
        // 11.
        QCOMPARE(page->strip(0)->checkedBits()[0], 0x00FFFFFFu);

        // Weekday 1 edited, weekday 2 shown, weekday 1 again: the edit was stored first.
        page->weekdayBox()->setCurrentIndex(1);
        page->strip(0)->setCheckedMask(0x000F00);
        page->strip(1)->setCheckedMask(0x0000F0);
        page->strip(2)->setCheckedMask(0x00000F);
        page->weekdayBox()->setCurrentIndex(2);
        // Weekday 2 must show its own empty strip and not the mask just set for weekday 1.
        QCOMPARE(page->strip(1)->checkedBits()[0], 0u);
        page->weekdayBox()->setCurrentIndex(1);
        QCOMPARE(page->strip(0)->checkedBits()[0], 0x000F00u);
        QCOMPARE(page->strip(1)->checkedBits()[0], 0x0000F0u);

        // Mode 1 by the operator marks the page; the yellow strip gives way to two values.
        QVERIFY(!pageModified[SchedulePage::kPageIndex]);
        choose(page->modeBox(), 1);
        // The change is reported through a posted event; until the queue has run, the flag is not
        // set.
        drainPostedEvents();
        QVERIFY(pageModified[SchedulePage::kPageIndex]);
        QCOMPARE(page->shownMode(), 1);
        QVERIFY(page->strip(1)->isHidden());
        QVERIFY(page->modeValueBox(0)->isVisible());
        QCOMPARE(page->strip(0)->checkedBits()[0], 0x00FFFFFFu); // mode-1 masks of the defaults
        page->strip(0)->setCheckedMask(0x00FF00);
        page->strip(2)->setCheckedMask(0x000001);
        choose(page->modeValueBox(0), 1);
        choose(page->modeValueBox(1), 1);

        // Back to mode 0: the yellow strip shows its values again.
        choose(page->modeBox(), 0);
        // The masks of both modes are held at the same time. Going from mode 1 to mode 0 and back
        // must lose neither 0x000F00 nor 0x00FF00 for the same weekday.
        QVERIFY(page->strip(1)->isVisible());
        QCOMPARE(page->strip(1)->checkedBits()[0], 0x0000F0u);
        QCOMPARE(page->strip(0)->checkedBits()[0], 0x000F00u);
        choose(page->modeBox(), 1);
        QCOMPARE(page->strip(0)->checkedBits()[0], 0x00FF00u);
        QCOMPARE(page->modeValueBox(0)->currentIndex(), 1);
        QCOMPARE(page->writeParam(), 0);

        const QByteArray saved = r.emu->paramRecords(0, SchedulePage::kParamType).items.at(0);
        QCOMPARE(saved.size(), SchedulePage::kRecordSize);
        QCOMPARE(byteAt(saved, SchedulePage::kMode), uint8_t(1));
        // Masks take four bytes per weekday, so + 4 is weekday 1. The values of mode 1 further
        // down take one byte per weekday, so there it is + 1.
        QCOMPARE(u32At(saved, SchedulePage::kFirstMasks + 4), 0x000F00u);
        QCOMPARE(u32At(saved, SchedulePage::kSecondMasks + 4), 0x0000F0u);
        QCOMPARE(u32At(saved, SchedulePage::kThirdMasks + 4), 0x00000Fu);
        QCOMPARE(u32At(saved, SchedulePage::kFirstMasks), 0x00FFFFFFu); // weekday 0 untouched
        // Both boxes were set to index 1, yet the bytes differ: the first value is stored as index
        // + 1, giving 2, the second as the index itself, giving 1.
        QCOMPARE(byteAt(saved, SchedulePage::kModeValueA + 1), uint8_t(2));
        QCOMPARE(byteAt(saved, SchedulePage::kModeValueB + 1), uint8_t(1));
        QCOMPARE(u32At(saved, SchedulePage::kModeFirstMasks + 4), 0x00FF00u);
        QCOMPARE(u32At(saved, SchedulePage::kModeThirdMasks + 4), 0x000001u);
        QCOMPARE(byteAt(saved, SchedulePage::kModeValueA), uint8_t(1)); // weekday 0 as loaded
    }
    Running r;
    QVERIFY(r.start(oneDevice(state.path()), spec));
    Bound b;
    QVERIFY(b.bind(r.emu->port(0), Strips));
    SchedulePage *page = b.strips();
    QCOMPARE(page->readParam(), 0);
    // The saved mode byte decides which mode the page opens in, without a touch of the mode box.
    QCOMPARE(page->shownMode(), 1);
    QCOMPARE(page->modeBox()->currentIndex(), 1);
    page->weekdayBox()->setCurrentIndex(1);
    QCOMPARE(page->strip(0)->checkedBits()[0], 0x00FF00u);
    QCOMPARE(page->strip(2)->checkedBits()[0], 0x000001u);
    QCOMPARE(page->modeValueBox(0)->currentIndex(), 1);
    QCOMPARE(page->modeValueBox(1)->currentIndex(), 1);
    // Loading defaults enables Save.
    pageModified.fill(false);
    QCOMPARE(page->loadDefaultParam(), 0);
    drainPostedEvents();
    QVERIFY(pageModified[SchedulePage::kPageIndex]);
}

void TestSchedulePagesEmulator::stripsSendTheHiddenAlarmStripBack()
{
    Running r;
    // No alarm inputs, which is what hides the third strip.
    QVERIFY(r.start(oneDevice(), device(0, 4, 4, 0)));
    Bound b;
    QVERIFY(b.bind(r.emu->port(0), Strips));
    // The device keeps third-strip hours although it has no alarm inputs.
    QList<QByteArray> records = r.emu->paramRecords(0, SchedulePage::kParamType).items;
    for (QByteArray &rec : records)
        for (int d = 0; d < 7; ++d) {
            // An easily recognised pattern, put into all seven weekdays of every channel so that a
            // change to any one of them shows.
            const uint32_t v = 0x00ABCDEFu;
            std::memcpy(rec.data() + SchedulePage::kThirdMasks + 4 * d, &v, 4);
        }
    QCOMPARE(writeAll(b.block.handle, SchedulePage::kParamType, records), 0);

    SchedulePage *page = b.strips();
    QCOMPARE(page->readParam(), 0);
    QVERIFY(page->strip(2)->isHidden());
    QVERIFY(page->strip(1)->isVisible());
    // A press on an hour button reports the edit.
    QTest::mouseClick(page->strip(0)->button(3), Qt::LeftButton);
    drainPostedEvents();
    QVERIFY(pageModified[SchedulePage::kPageIndex]);
    // Hour 3 is bit 3, value 8: the click took it out of the full mask, and 0xFFFFFF became
    // 0xFFFFF7.
    QCOMPARE(page->strip(0)->checkedBits()[0], 0x00FFFFF7u);
    // Channel 1 does not offer the second mode: no mode row.
    page->channelBox()->setCurrentIndex(1);
    QVERIFY(page->modeBox()->isHidden());
    QVERIFY(page->modeLabel()->isHidden());
    page->channelBox()->setCurrentIndex(0);
    QVERIFY(page->modeBox()->isVisible());
    QCOMPARE(page->writeParam(), 0);

    const QList<QByteArray> saved = r.emu->paramRecords(0, SchedulePage::kParamType).items;
    QCOMPARE(u32At(saved.at(0), SchedulePage::kFirstMasks), 0x00FFFFF7u);
    // Covers channels 2 and 3 as well, which were never shown: their records are sent back just as
    // they were loaded.
    for (const QByteArray &rec : saved)
        for (int d = 0; d < 7; ++d)
            QCOMPARE(u32At(rec, SchedulePage::kThirdMasks + 4 * d), 0x00ABCDEFu);
}

void TestSchedulePagesEmulator::stripsCopyToFortyChannelsAndWeekdays()
{
    Running r;
    // Forty channels, so that the copy and the save go beyond what one 32-bit selection word can
    // hold.
    QVERIFY(r.start(oneDevice(), device(0, 40, 40, 4)));
    Bound b;
    QVERIFY(b.bind(r.emu->port(0), Strips));
    SchedulePage *page = b.strips();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->records().size(), 40);
    // Bits 0, 1, 22 and 23: both ends of the day, so a shifted or shortened mask would be noticed.
    page->strip(1)->setCheckedMask(0x00C00003);
    page->copyWindows();
    QVERIFY(page->copyWidget());
    QCOMPARE(page->copyWidget()->channelCount, 40);
    // The shown channel is the source and cannot be ticked as its own target.
    QVERIFY(!page->copyWidget()->channelBoxes[0]->isEnabled());
    // Channel 5 lies in the first 32 and the others in the second group; the channels left out
    // must keep an empty second mask.
    tick(page->copyWidget(), {5, 32, 33, 34, 35, 36, 37, 38, 39});

    // Weekday copy in mode 1: both masks and both values reach the ticked days.
    choose(page->modeBox(), 1);
    // The channel copy is finished by now, so these values of mode 1 go to weekdays of channel 0
    // alone and leave the mode 0 masks checked below as they are.
    page->strip(0)->setCheckedMask(0x00000FF0);
    page->strip(2)->setCheckedMask(0x00300000);
    choose(page->modeValueBox(0), 1);
    choose(page->modeValueBox(1), 1);
    page->weekCpoyWindows();
    QVERIFY(page->weekCopyWidget());
    // Weekday 1 is left out on purpose, and the loop at the end expects its full default mask.
    tick(page->weekCopyWidget(), {0, 2, 3, 4, 5, 6}, true);
    drainPostedEvents();
    QVERIFY(pageModified[SchedulePage::kPageIndex]);
    QCOMPARE(page->writeParam(), 0);

    const QList<QByteArray> saved = r.emu->paramRecords(0, SchedulePage::kParamType).items;
    QCOMPARE(saved.size(), 40);
    for (int ch = 0; ch < 40; ++ch) {
        // Channel 0 counts as copied because it is the source and holds the mask itself.
        const bool copied = ch == 0 || ch == 5 || ch >= 32;
        QCOMPARE(u32At(saved.at(ch), SchedulePage::kSecondMasks), copied ? 0x00C00003u : 0u);
        QCOMPARE(u32At(saved.at(ch), 4), uint32_t(ch)); // the device's channel number stays
    }
    const QByteArray &first = saved.at(0);
    for (int k = 0; k < 7; ++k) {
        if (k == 1) {
            QCOMPARE(u32At(first, SchedulePage::kModeFirstMasks + 4 * k), 0x00FFFFFFu); // not ticked
            continue;
        }
        QCOMPARE(u32At(first, SchedulePage::kModeFirstMasks + 4 * k), 0x00000FF0u);
        QCOMPARE(u32At(first, SchedulePage::kModeThirdMasks + 4 * k), 0x00300000u);
        QCOMPARE(byteAt(first, SchedulePage::kModeValueA + k), uint8_t(2));
        QCOMPARE(byteAt(first, SchedulePage::kModeValueB + k), uint8_t(1));
    }
}

void TestSchedulePagesEmulator::stripsHoldOnlyDeliveredRecords()
{
    Running r;
    QVERIFY(r.start(oneDevice(), device(0, 8, 8, 4)));
    // The emulator now delivers four records for eight channels. The page must take this as a
    // successful read and work with what it got.
    r.emu->setParamFault(0, SchedulePage::kParamType, ParamFault::FewerRecords);
    Bound b;
    QVERIFY(b.bind(r.emu->port(0), Strips));
    SchedulePage *page = b.strips();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->records().size(), 4);
    page->channelBox()->setCurrentIndex(6);
    // Channel 6 is still in the list but has no record behind it, so its editor is disabled
    // instead of showing another channel's hours.
    QVERIFY(!page->scheduleBox()->isEnabled());
    page->channelBox()->setCurrentIndex(2);
    QVERIFY(page->scheduleBox()->isEnabled());
    page->strip(0)->setCheckedMask(0x1);
    page->copyWindows();
    // The copy offers as many targets as there are records, not as many as the device has
    // channels.
    QCOMPARE(page->copyWidget()->channelCount, 4);
    page->copyWidget()->close();
    const int writes = r.emu->paramWrites(0, SchedulePage::kParamType);
    QCOMPARE(page->writeParam(), 0);
    // Counted against the value before the save: the four records have to go out in a single
    // request.
    QCOMPARE(r.emu->paramWrites(0, SchedulePage::kParamType), writes + 1);
    const QList<QByteArray> saved = r.emu->paramRecords(0, SchedulePage::kParamType).items;
    QCOMPARE(u32At(saved.at(2), SchedulePage::kFirstMasks), 0x1u);
    // The device's record 6 was not delivered and not sent, and keeps its full default mask.
    QCOMPARE(u32At(saved.at(6), SchedulePage::kFirstMasks), 0x00FFFFFFu);
}

void TestSchedulePagesEmulator::gridRecordScheduleAcrossRestart()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    const orvadex::emu::DeviceSpec spec = device(3, 8, 0, 4);
    QByteArray loaded;
    {
        Running r;
        QVERIFY(r.start(oneDevice(state.path()), spec));
        Bound b;
        QVERIFY(b.bind(r.emu->port(0), RecordGrid));
        Grid *page = b.grid();
        // One bit per type: 0x07 offers types 0, 1 and 2.
        QCOMPARE(int(page->typeSet()), 0x07);
        QVERIFY(page->switchButton()->isVisible());
        QCOMPARE(page->readParam(), 0);
        QVERIFY(editArmed);
        // Taken from the emulator before the edit, as the reference for the byte by byte
        // comparison after the save.
        loaded = r.emu->paramRecords(0, Grid::kRecordParam).items.at(3);
        page->channelBox()->setCurrentIndex(3);
        // The chosen type decides the bit that painting changes: type 1 is 0x02.
        page->typeButton(1)->click();
        paint(b.board(), 0, 0, 3, 1);
        drainPostedEvents();
        QVERIFY(pageModified[Grid::kRecordPageIndex]);
        QCOMPARE(page->writeParam(), 0);
        const QByteArray saved = r.emu->paramRecords(0, Grid::kRecordParam).items.at(3);
        // Goes over the whole record, head included. A cell is row * 48 + column, so the drag
        // covers columns 0 to 3 of rows 0 and 1: cell 51 (row 1, column 3) is painted, cell 4 is
        // not. XOR expects just bit 0x02 to differ there and nothing elsewhere. The test for cell
        // >= 0 keeps the head out of the modulo.
        for (int i = 0; i < Grid::kRecordSize; ++i) {
            const int cell = i - Grid::kRecordCells;
            const bool painted = cell >= 0 && cell < 2 * 48 && cell % 48 < 4;
            QCOMPARE(byteAt(saved, i), uint8_t(byteAt(loaded, i) ^ (painted ? 0x02 : 0)));
        }
    }
    Running r;
    QVERIFY(r.start(oneDevice(state.path()), spec));
    Bound b;
    QVERIFY(b.bind(r.emu->port(0), RecordGrid));
    Grid *page = b.grid();
    QCOMPARE(page->readParam(), 0);
    // Cell 48 + 3 is the last corner of the drag, so the full rectangle came back from the state
    // folder.
    QCOMPARE(byteAt(page->records().at(3), Grid::kRecordCells + 48 + 3), uint8_t(0x02));
    // A click on the top-left cell toggles it and reports the edit.
    page->typeButton(0)->click();
    // Press and release without a move: a single click has to change a cell too.
    mouse(b.board(), QEvent::MouseButtonPress, QPoint(0, 0));
    mouse(b.board(), QEvent::MouseButtonRelease, QPoint(0, 0));
    drainPostedEvents();
    QCOMPARE(byteAt(page->records().at(0), Grid::kRecordCells), uint8_t(0x01));
    QVERIFY(pageModified[Grid::kRecordPageIndex]);
}

void TestSchedulePagesEmulator::gridEmailScheduleSpreadsExceptions()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    orvadex::emu::DeviceSpec spec = device(3, 4, 0, 0);
    // The profile byte is set before the start because the types on offer follow from the device
    // data; bit 7 of the type set checked below is type 7.
    spec.profile.bytes = {{Grid::kType7Word + 1, 0x10}};
    {
        Running r;
        QVERIFY(r.start(oneDevice(state.path()), spec));
        Bound b;
        QVERIFY(b.bind(r.emu->port(0), EmailGrid));
        Grid *page = b.grid();
        QCOMPARE(int(page->typeSet()), 0x8D); // 0, 2, intelligent, smart events
        QVERIFY(page->scheduleFrame()->board()->emailLayout());
        QCOMPARE(page->readParam(), 0);
        QVERIFY(!editArmed); // the container arms the page
        // No container exists in this test, so it arms editing itself; the painting below is then
        // expected to set the modified flag.
        editArmed = true;
        // The block's exception cells (Saturday 10:00 to 12:00) are bit 2 of every channel.
        for (int ch = 0; ch < 4; ++ch)
            for (int c = 0; c < 48; ++c)
                QCOMPARE(bool(byteAt(page->emailRecords().at(ch), 8 + 6 * 48 + c) & 0x04), c >= 20 && c < 24);
        page->typeButton(2)->click();
        // Painted with channel 0 shown, but the device has one block of exceptions for all
        // channels. Bit 2 must therefore turn up in channels 2 and 3 below as well.
        paint(b.board(), 0, 1, 1, 1); // Monday 00:00 to 01:00, exceptions
        page->typeButton(7)->click();
        // The type number is not the bit number here: type 7 is kept in bit 5, value 0x20.
        paint(b.board(), 10, 2, 10, 2); // Tuesday 05:00, smart events in bit 5
        QCOMPARE(byteAt(page->emailRecords().at(0), 8 + 2 * 48 + 10) & 0x20, 0x20);
        page->channelBox()->setCurrentIndex(2);
        QCOMPARE(byteAt(page->emailRecords().at(2), 8 + 48) & 0x04, 0x04);
        QCOMPARE(byteAt(page->emailRecords().at(3), 8 + 48 + 1) & 0x04, 0x04);
        QCOMPARE(byteAt(page->emailRecords().at(3), 8 + 2 * 48 + 10) & 0x20, 0); // bit 5 is per channel
        drainPostedEvents();
        QVERIFY(pageModified[Grid::kEmailPageIndex]);
        QCOMPARE(page->writeParam(), 0);
        const orvadex::emu::ParamRecords saved = r.emu->paramRecords(0, NvrEmailScheduleParam::kType);
        QCOMPARE(saved.header.size(), NvrEmailScheduleParam::kBlockSize);
        // The shared block has 4 bytes before its cells and holds plain 0 or 1 instead of bits. 4
        // + 48 is Monday 00:00, the next byte 00:30, and the one after it was not painted.
        QCOMPARE(byteAt(saved.header, 4 + 48), uint8_t(1));
        QCOMPARE(byteAt(saved.header, 4 + 48 + 1), uint8_t(1));
        // The exception the device already had on Saturday at 10:00 must survive the edit on
        // Monday.
        QCOMPARE(byteAt(saved.header, 4 + 6 * 48 + 20), uint8_t(1));
        QCOMPARE(byteAt(saved.header, 4 + 48 + 2), uint8_t(0));
        // The block's further bytes are the device's and came back as sent.
        for (int i = 4 + 7 * 48; i < NvrEmailScheduleParam::kBlockSize; ++i)
            QCOMPARE(byteAt(saved.header, i), uint8_t(0x33));
        QCOMPARE(byteAt(saved.items.at(0), 8 + 2 * 48 + 10) & 0x20, 0x20);
    }
    Running r;
    QVERIFY(r.start(oneDevice(state.path()), spec));
    Bound b;
    QVERIFY(b.bind(r.emu->port(0), EmailGrid));
    Grid *page = b.grid();
    QCOMPARE(page->readParam(), 0);
    // Channel 1 was never selected in the first run and still shows the Monday exception, because
    // it is spread from the shared block on loading.
    QCOMPARE(byteAt(page->emailRecords().at(1), 8 + 48) & 0x04, 0x04);
    QCOMPARE(byteAt(page->emailRecords().at(0), 8 + 2 * 48 + 10) & 0x20, 0x20);
}

void TestSchedulePagesEmulator::gridAnalysisValuesKeepUpperBytes()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    // A kind 3 recorder keeps the analysis week in the same record type as the record schedule, as
    // four-byte values in a part of their own.
    const orvadex::emu::DeviceSpec spec = device(3, 4, 0, 0);
    {
        Running r;
        QVERIFY(r.start(oneDevice(state.path()), spec));
        Bound b;
        QVERIFY(b.bind(r.emu->port(0), AnalysisGrid));
        Grid *page = b.grid();
        QVERIFY(page->analysisView());
        QVERIFY(page->switchButton()->isHidden());
        QVERIFY(page->typeButton(3)->isHidden());
        QCOMPARE(page->readParam(), 0);
        // The grid holds the values' low bytes: weekday nights of Sunday to Thursday.
        QCOMPARE(uint8_t(page->workingGrid(1).at(0)), uint8_t(0x01));
        QCOMPARE(uint8_t(page->workingGrid(1).at(6 * 48)), uint8_t(0));
        page->channelBox()->setCurrentIndex(1);
        paint(b.board(), 0, 6, 2, 6); // Saturday 00:00 to 01:30
        drainPostedEvents();
        QVERIFY(pageModified[Grid::kAnalysisPageIndex]);
        QCOMPARE(page->writeParam(), 0);
        const QByteArray saved = r.emu->paramRecords(0, Grid::kRecordParam).items.at(1);
        // The values take four bytes per cell, so cell 288 (row 6, column 0) lies 1152 bytes in.
        // Painting sets the low byte to 1, and the upper three bytes, 0x5A5A5A, must return as the
        // device sent them.
        QCOMPARE(u32At(saved, Grid::kAnalysisValues + 4 * (6 * 48)), 0x5A5A5A01u);
        // Column 3 is the first one past the drag over columns 0 to 2, so its low byte stays 0.
        QCOMPARE(u32At(saved, Grid::kAnalysisValues + 4 * (6 * 48 + 3)), 0x5A5A5A00u);
        // Sunday's first cell was already set when loaded and was not painted over.
        QCOMPARE(u32At(saved, Grid::kAnalysisValues), 0x5A5A5A01u);
        // The record's own cells stay as loaded.
        QCOMPARE(byteAt(saved, Grid::kRecordCells + 6 * 48), uint8_t(0));
    }
    Running r;
    QVERIFY(r.start(oneDevice(state.path()), spec));
    Bound b;
    QVERIFY(b.bind(r.emu->port(0), AnalysisGrid));
    QCOMPARE(b.grid()->readParam(), 0);
    // Column 2 is the last cell of the drag, read back through a new login.
    QCOMPARE(uint8_t(b.grid()->workingGrid(1).at(6 * 48 + 2)), uint8_t(0x01));
}

void TestSchedulePagesEmulator::gridCameraWeekSavesFullCells()
{
    QTemporaryDir state;
    QVERIFY(state.isValid());
    // Kind 4 has a single week record instead of one record per channel, so the test reads it with
    // paramRecord and its own type.
    const orvadex::emu::DeviceSpec spec = device(4, 1, 0, 0);
    {
        Running r;
        QVERIFY(r.start(oneDevice(state.path()), spec));
        Bound b;
        QVERIFY(b.bind(r.emu->port(0), AnalysisGrid));
        Grid *page = b.grid();
        QVERIFY(page->cameraWeek());
        QCOMPARE(page->readParam(), 0);
        QCOMPARE(page->weekRecord().size(), Grid::kWeekSize);
        paint(b.board(), 0, 0, 1, 0);
        QCOMPARE(page->writeParam(), 0);
        const QByteArray saved = r.emu->paramRecord(0, Grid::kWeekParam);
        // The cells start at byte 8. A painted camera cell is written as 0x0F, all four low bits,
        // and not just the bit of one type.
        QCOMPARE(byteAt(saved, 8), uint8_t(0x0F));
        QCOMPARE(byteAt(saved, 9), uint8_t(0x0F));
        QCOMPARE(byteAt(saved, 10), uint8_t(0));
        // Monday, column 20. The page takes bit 0x08 as the mark of a painted cell, so a cell with
        // nothing but bit 0 counts as empty and is written as 0.
        QCOMPARE(byteAt(saved, 8 + 48 + 20), uint8_t(0)); // bit 0 alone is no analysis here
        // The row behind the seven weekdays is no part of the grid and must go back unchanged.
        QCOMPARE(byteAt(saved, 8 + 7 * 48), uint8_t(0x40)); // the device's row
    }
    Running r;
    QVERIFY(r.start(oneDevice(state.path()), spec));
    Bound b;
    QVERIFY(b.bind(r.emu->port(0), AnalysisGrid));
    Grid *page = b.grid();
    QCOMPARE(page->readParam(), 0);
    // Shown painted again; erased and saved, the cell is 0.
    QCOMPARE(byteAt(page->weekRecord(), 8) & 0x08, 0x08);
    // A drag that starts on a painted cell erases. The whole cell has to become 0, while its
    // neighbour in the next byte keeps 0x0F.
    paint(b.board(), 0, 0, 0, 0);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(byteAt(r.emu->paramRecord(0, Grid::kWeekParam), 8), uint8_t(0));
    QCOMPARE(byteAt(r.emu->paramRecord(0, Grid::kWeekParam), 9), uint8_t(0x0F));
}

void TestSchedulePagesEmulator::gridCopiesToFortyChannels()
{
    Running r;
    QVERIFY(r.start(oneDevice(), device(3, 40, 0, 0)));
    Bound b;
    QVERIFY(b.bind(r.emu->port(0), RecordGrid));
    Grid *page = b.grid();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->channelBox()->count(), 40);
    // No type button is pressed, so this paints with the type chosen at the start, bit 0x01.
    // Columns 40 to 47 are the last four hours of Sunday.
    paint(b.board(), 40, 0, 47, 0);
    page->copyButton()->click();
    QVERIFY(page->copyWidget());
    QCOMPARE(page->copyWidget()->channelCount, 40);
    // All targets lie beyond the first 32 channels, where a selection kept in one 32-bit word
    // would lose them or wrap round to channels 0 to 7.
    tick(page->copyWidget(), {32, 33, 34, 35, 36, 37, 38, 39});
    drainPostedEvents();
    QVERIFY(pageModified[Grid::kRecordPageIndex]);
    QCOMPARE(page->writeParam(), 0);
    const QList<QByteArray> saved = r.emu->paramRecords(0, Grid::kRecordParam).items;
    // Looks at the last half hour of Sunday. Channels 1 to 31 must stay empty, which also finds a
    // copy that wrapped round.
    for (int ch = 1; ch < 40; ++ch)
        QCOMPARE(byteAt(saved.at(ch), Grid::kRecordCells + 47) & 0x01, ch >= 32 ? 0x01 : 0);
}

void TestSchedulePagesEmulator::gridHoldsOnlyDeliveredRecords()
{
    Running r;
    QVERIFY(r.start(oneDevice(), device(3, 8, 0, 0)));
    r.emu->setParamFault(0, Grid::kRecordParam, ParamFault::FewerRecords);
    // The e-mail schedule has its own parameter type and needs a fault of its own; the second part
    // of this test uses it.
    r.emu->setParamFault(0, NvrEmailScheduleParam::kType, ParamFault::FewerRecords);
    {
        Bound b;
        QVERIFY(b.bind(r.emu->port(0), RecordGrid));
        Grid *page = b.grid();
        QCOMPARE(page->readParam(), 0);
        QCOMPARE(page->records().size(), 4);
        page->channelBox()->setCurrentIndex(6);
        // Channel 6 can be chosen, but there is no record to edit, so the frame is disabled.
        QVERIFY(!page->scheduleFrame()->isEnabled());
        paint(b.board(), 0, 0, 3, 3); // nothing is bound: nothing changes
        page->copyButton()->click();
        QCOMPARE(page->copyWidget()->channelCount, 4);
        page->copyWidget()->close();
        page->channelBox()->setCurrentIndex(1);
        QVERIFY(page->scheduleFrame()->isEnabled());
        paint(b.board(), 0, 0, 0, 0);
        QCOMPARE(page->writeParam(), 0);
        // Record 1 has the one painted cell. Record 6 is still empty, so the drag made while it
        // was chosen went nowhere.
        const QList<QByteArray> saved = r.emu->paramRecords(0, Grid::kRecordParam).items;
        QCOMPARE(byteAt(saved.at(1), Grid::kRecordCells), uint8_t(0x01));
        QCOMPARE(byteAt(saved.at(6), Grid::kRecordCells), uint8_t(0));
    }
    Bound b;
    QVERIFY(b.bind(r.emu->port(0), EmailGrid));
    Grid *page = b.grid();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->emailRecords().size(), 4);
    page->channelBox()->setCurrentIndex(5);
    QVERIFY(!page->scheduleFrame()->isEnabled());
    // Saving works while a channel without a record is shown: it must not try to store the grid
    // into a missing record.
    QCOMPARE(page->writeParam(), 0);
}

void TestSchedulePagesEmulator::dialogChoosesThePageByDevice()
{
    struct Case
    {
        int kind;
        uint8_t model;
        bool grid;
    };
    // Kind alone does not decide: kind 0 gets the hour strips with model 0 and the week grid with
    // model 2. Kind 3 gets the grid.
    for (const Case &c : {Case{0, 0, false}, Case{3, 0, true}, Case{0, 2, true}}) {
        orvadex::emu::DeviceSpec spec = device(c.kind, 4, c.kind == 0 ? 4 : 0, 0);
        spec.profile.model = c.model;
        spec.profile.bytes = {{416, 0x28}};
        Running r;
        QVERIFY(r.start(oneDevice(), spec));
        ZKDevice dev;
        dev.Name = QStringLiteral("Recorder");
        dev.Address = QStringLiteral("127.0.0.1");
        dev.Port = r.emu->port(0);
        dev.User = QStringLiteral("admin");
        dev.Password = QStringLiteral("admin123");
        dev.login();
        // The login finishes in the background, and waiting this way keeps the event loop running
        // so that the status can change.
        QVERIFY(QTest::qWaitFor([&] { return dev.status() == int(ZKDevice::Online); }, kEventWaitMs));
        // The registry is global and is emptied before the pages are added, so each case begins
        // with the same set. It has to be filled before the dialog is built.
        RemoteConfig::unregisterAllPages();
        registerCapturePages();
        registerStreamPages();
        {
            // Lives in its own block so that it is destroyed before the pages are unregistered and
            // the device logs out.
            RemoteConfigDialogBase dialog(&dev, nullptr);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog, kEventWaitMs));
            RemoteSetWidget *shell = dialog.shell();
            QVERIFY(shell->menuButton(SchedulePage::kPageIndex));
            shell->menuButton(SchedulePage::kPageIndex)->click();
            ParamDlg *page = shell->page(SchedulePage::kPageIndex);
            QVERIFY(page);
            QVERIFY(page->isEnabled());
            if (c.grid) {
                auto *grid = qobject_cast<NewNVRSchedulePage *>(page);
                QVERIFY(grid);
                QCOMPARE(grid->mode(), int(NewNVRSchedulePage::RecordMode));
                // The same mode shows this button when gridRecordScheduleAcrossRestart builds the
                // page directly; inside the dialog it must stay hidden.
                QVERIFY(grid->switchButton()->isHidden());
                paint(grid->scheduleFrame()->board(), 5, 5, 5, 5);
            } else {
                auto *strips = qobject_cast<SchedulePage *>(page);
                QVERIFY(strips);
                // One edit is needed in either branch, because the wait below expects Save to
                // become enabled.
                QTest::mouseClick(strips->strip(0)->button(5), Qt::LeftButton);
            }
            QTRY_VERIFY_WITH_TIMEOUT(shell->saveButton()->isEnabled(), kEventWaitMs);
            shell->saveButton()->click();
            // Strips and grid save under the same parameter type, so one counter serves all cases.
            // The emulator is new in each case, which makes 1 the exact number of writes.
            QTRY_COMPARE_WITH_TIMEOUT(r.emu->paramWrites(0, SchedulePage::kParamType), 1, kEventWaitMs);
            if (c.kind == 3) {
                // The analysis week of kind 3 lives in 520's analysis values.
                QPushButton *analysis = shell->menuButton(NewNVRSchedulePage::kAnalysisPageIndex);
                // A missing or hidden analysis entry is accepted; if the menu offers it, it must
                // open the grid in analysis mode.
                if (analysis && !analysis->isHidden()) {
                    analysis->click();
                    auto *grid = qobject_cast<NewNVRSchedulePage *>(shell->page(NewNVRSchedulePage::kAnalysisPageIndex));
                    QVERIFY(grid);
                    QCOMPARE(grid->mode(), int(NewNVRSchedulePage::AnalysisMode));
                }
            }
        }
        RemoteConfig::unregisterAllPages();
        dev.logout(0);
    }
}

QTEST_MAIN(TestSchedulePagesEmulator)
#include "tst_schedulepages_emulator.moc"
