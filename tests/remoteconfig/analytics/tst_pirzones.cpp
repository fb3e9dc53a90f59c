// The PIR zones page: its grid by area format and device kind, grids refused for their size, the
// rectangles drawn with the mouse over the zone widget and their bytes in the record, the copy
// that keeps a channel's own area, and cells drawn over the emulator's live picture, saved and
// read again.
#include "../remotedevicelogin.h"
#include "../remoteconfigtestsupport.h"

#include "common/appconfig.h"
#include "device/session/zkdevicemessages.h"
#include "emulator.h"
#include "pirdevices.h"
#include "protocol/pirparams.h"
#include "protocol/records.h"
#include "remoteconfig/analytics/analyticspages.h"
#include "remoteconfig/analytics/pirdetection.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/recschedulebox.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/remotesetwidget.h"
#include "remoteconfig/rubberwidget.h"
#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include "testwait.h"

using orvadex::emu::Emulator;
namespace pr = orvadex::rec::PirParam;

namespace {

// An emulated device with a login, on which the tests open the zones page and look at what the
// device itself holds.
struct Device : EmulatedDevice
{
    // The page is created on the logged-in device's information block, so it must go before this
    // object does. The tests stop its preview and delete it themselves, after which open() can be
    // called again for a fresh page.
    PirDetetion *open()
    {
        auto *page = new PirDetetion(&shell, PirDetetion::ZoneMode, &login.block.info);
        attach(page);
        page->resize(900, 700);
        return page;
    }
    // Asks the emulator directly, not the page, so a comparison with it proves that a write
    // reached the device.
    QList<QByteArray> stored() const { return emu->paramRecords(0, pr::kType).items; }
};

// A device of the kind with PIR zones of the area format (device-information byte 221).
orvadex::emu::DeviceSpec pirDevice(int kind, int areaFormat, int channels, int outputs = 1)
{
    // The argument order turns round here: zonesDevice() takes the area format first and the kind
    // second.
    orvadex::emu::DeviceSpec s = orvadex::emu::pir::zonesDevice(uint8_t(areaFormat), kind);
    s.channels = channels;
    // For kind 0 all channels are analog; for the other kinds none is.
    s.analogChannels = kind == 0 ? channels : 0;
    s.profile.alarmOutputs = uint8_t(outputs);
    return s;
}

// The grid a fixed-grid device of the kind and area format has.
PirDetetion::ZoneLayout deviceLayout(const Device &d, int areaFormat)
{
    // Kind and video standard come from the information block the page itself is given, so the
    // expected grid follows the device. The kind is the four bits from bit 40 of the type word.
    const ZKDevInfoRecord &info = d.login.block.info;
    return PirDetetion::zoneLayout(areaFormat, int((info.typeWord() >> 40) & 0xF), info.byte(PirDetetion::kVideoStandardByte));
}

// A record with PIR on the channel, the grid size given and a pattern in every other byte.
QByteArray pirRecord(int seed, int rows, int columns)
{
    // The pattern differs by position and seed, so a byte that was moved, lost or taken from
    // another channel shows up in a comparison. With seed 1, bytes 4, 5 and 6 become 45, 56 and 67
    // & 0x3F = 3. The mask keeps values at 63 or less, and the loop starts at 4 because the size
    // word comes first.
    QByteArray r(pr::kSize, '\0');
    for (int i = 4; i < pr::kSize; ++i)
        r[i] = char((i * 11 + seed) & 0x3F);
    orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(r.data()), 0, uint32_t(pr::kSize));
    // Stays within 0 to 7, the entries of the sensitivity list, so a seeded record can be shown
    // unless a test sets another value on purpose.
    r[pr::Sensitivity] = char(seed % 8);
    r[pr::Enable] = 1;
    r[pr::RecordTime] = 0;
    r[pr::OutputTime] = 0;
    r[pr::List1477] = 0;
    r[pr::Action1472] = 0;
    r[pr::SingleOutput] = 0;
    r[pr::Available] = 1;
    // Counts above 127, such as the marker 200, turn negative in a signed char; they have to be
    // read back through uint8_t.
    r[pr::GridRows] = char(rows);
    r[pr::GridColumns] = char(columns);
    // Pattern bytes would make vertices far outside 704 x 576: 45 and 56 read as one little-endian
    // number are 14381.
    r.replace(pr::Vertices, 4 * pr::kVertices, QByteArray(4 * pr::kVertices, '\0'));
    return r;
}

// A record in the rectangle layout with the given rectangles present.
QByteArray rectangleRecord(const QList<QRect> &rects)
{
    // Rows and columns of 200 mark the rectangle layout. The pattern is cleared from the area
    // before the rectangles are filled in, so that what the loop writes stays. The list may hold
    // four rectangles at most, one for each slot.
    QByteArray r = pirRecord(1, 200, 200);
    r.replace(pr::Area, pr::AreaWidth, QByteArray(pr::AreaWidth, '\0'));
    for (int i = 0; i < rects.size(); ++i) {
        r[pr::RectPresent + i] = 1;
        // A slot is four signed 16-bit numbers, x, y, width and height, which makes the 8 bytes
        // that the offset below steps by.
        const int16_t v[4] = {int16_t(rects[i].x()), int16_t(rects[i].y()), int16_t(rects[i].width()),
                              int16_t(rects[i].height())};
        std::memcpy(r.data() + pr::Rects + 8 * i, v, sizeof v);
    }
    // Each slot gets its own number as sensitivity, so a row showing the value of another slot
    // would be noticed.
    for (int i = 0; i < 4; ++i)
        r[pr::RectSensitivity + i] = char(i);
    return r;
}

// Reads slot 0 to 3 back in device coordinates, the counterpart of the copy in rectangleRecord().
// It does not look at the present flag, so a test checks that separately.
MotionArea::Rect storedRect(const QByteArray &r, int slot)
{
    int16_t v[4];
    std::memcpy(v, r.constData() + pr::Rects + 8 * slot, sizeof v);
    return {v[0], v[1], v[2], v[3]};
}

// Delivers the event directly to the widget, in the widget's own coordinates, and returns once it
// has been handled; no real cursor is involved. On release the set of held buttons is empty, as it
// is with a real mouse.
void mouse(QWidget *area, QEvent::Type type, QPoint at)
{
    QMouseEvent event(type, QPointF(at), area->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &event);
}

// Goes through the midpoint so that the widget sees movement on the way, then releases where the
// last move ended.
void drag(QWidget *area, QPoint from, QPoint to)
{
    mouse(area, QEvent::MouseButtonPress, from);
    mouse(area, QEvent::MouseMove, (from + to) / 2);
    mouse(area, QEvent::MouseMove, to);
    mouse(area, QEvent::MouseButtonRelease, to);
}

// Press and release at one point with no move between them, so it cannot count as a drag.
void click(QWidget *area, QPoint at)
{
    mouse(area, QEvent::MouseButtonPress, at);
    mouse(area, QEvent::MouseButtonRelease, at);
}

} // namespace

class TestPirZones : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    // pageModified is shared by all pages and tests. Clearing it before every test row keeps an
    // edit made in one from satisfying a check in the next.
    void init() { pageModified.fill(false); }
    void zoneLayouts_data();
    void zoneLayouts();
    void areaForms_data();
    void areaForms();
    void alarmEntryOpensZonesPage_data();
    void alarmEntryOpensZonesPage();
    void hundredChannelsListed();
    void refusedGridKeepsArea_data();
    void refusedGridKeepsArea();
    void rectangleShownAndDrawnInDeviceSpace();
    void rectangleEditingOnZoneWidget();
    void sharedSensitivityRectanglesDrawnOnlyOnRecorders();
    void channelChangeFollowsEachChannelsGrid();
    void copyKeepsTargetAreaWhenGridsDiffer();
    void unlistedValuesAndOutputsKept();
    void cameraOutputsChosenOnTheStrip_data();
    void cameraOutputsChosenOnTheStrip();
    void noPreviewWithoutSupportedChannel_data();
    void noPreviewWithoutSupportedChannel();
    void cellsOverPictureSavedAndReadAgain();
};

// Columns come before rows here. In format 0, kinds 3 and 4 have 16 x 15 cells, while kinds 0 and
// 6 have 15 columns with 12 or 10 rows by video standard; these cells lie at SmallCells, those of
// the other formats at Area. Format 7 stands for an unlisted number and gives the same grid as
// format 2 on a recorder.
void TestPirZones::zoneLayouts_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("standard");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cellsAt");
    QTest::newRow("format 0 recorder") << 0 << 3 << 0 << 16 << 15 << pr::SmallCells;
    QTest::newRow("format 0 camera") << 0 << 4 << 1 << 16 << 15 << pr::SmallCells;
    QTest::newRow("format 0 DVR 576 lines") << 0 << 0 << 0 << 15 << 12 << pr::SmallCells;
    QTest::newRow("format 0 DVR 480 lines") << 0 << 0 << 1 << 15 << 10 << pr::SmallCells;
    QTest::newRow("format 0 kind 6 as 0") << 0 << 6 << 1 << 15 << 10 << pr::SmallCells;
    QTest::newRow("format 1 576 lines") << 1 << 3 << 0 << 44 << 36 << pr::Area;
    QTest::newRow("format 1 480 lines") << 1 << 0 << 1 << 44 << 30 << pr::Area;
    QTest::newRow("format 2 camera") << 2 << 4 << 0 << 20 << 15 << pr::Area;
    QTest::newRow("format 2 recorder") << 2 << 3 << 0 << 15 << 12 << pr::Area;
    QTest::newRow("format 7 DVR") << 7 << 0 << 1 << 15 << 12 << pr::Area;
}

void TestPirZones::zoneLayouts()
{
    QFETCH(int, format);
    QFETCH(int, kind);
    QFETCH(int, standard);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, cellsAt);
    // The layout depends on these three numbers alone, so no device or page is needed. The last
    // check counts bytes as cells / 8 + 1: 44 x 36 is 1584 cells and takes 199, 16 x 15 is 240
    // cells and takes 31.
    const PirDetetion::ZoneLayout layout = PirDetetion::zoneLayout(format, kind, standard);
    QCOMPARE(layout.columns, columns);
    QCOMPARE(layout.rows, rows);
    QCOMPARE(layout.cellsOffset, cellsAt);
    // Every fixed grid fits the bytes it is stored in.
    QVERIFY(layout.rows * layout.columns / 8 + 1 <= layout.cellsWidth);
}

// Rows come before columns here, unlike in the layout table. A grid is taken if cells / 8 + 1 is
// at most 200: 8 x 199 = 1592 cells need exactly 200 bytes, 40 x 40 = 1600 need 201. The pairs
// 200/200 and 201/201 mean rectangles. One marker without the other is refused even when small:
// 200 x 5 would need just 126 bytes.
void TestPirZones::areaForms_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("form");
    using F = PirDetetion::AreaForm;
    QTest::newRow("44 x 36") << 36 << 44 << int(F::Cells);
    QTest::newRow("1592 cells, 200 bytes") << 8 << 199 << int(F::Cells);
    QTest::newRow("1600 cells, 201 bytes") << 40 << 40 << int(F::Refused);
    QTest::newRow("255 x 255") << 255 << 255 << int(F::Refused);
    QTest::newRow("no rows") << 0 << 15 << int(F::Refused);
    QTest::newRow("rectangles") << 200 << 200 << int(F::Rectangles);
    QTest::newRow("shared sensitivity") << 201 << 201 << int(F::Rectangles);
    QTest::newRow("rows marker only") << 200 << 5 << int(F::Refused);
    QTest::newRow("columns marker only") << 5 << 200 << int(F::Refused);
}

void TestPirZones::areaForms()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, form);
    QCOMPARE(int(PirDetetion::areaForm(rows, columns)), form);
}

void TestPirZones::alarmEntryOpensZonesPage_data()
{
    QTest::addColumn<int>("device"); // 0 zones recorder, 1 zones network recorder, 2 polygon device
    QTest::addColumn<bool>("zones");
    QTest::newRow("zones recorder") << 0 << true;
    QTest::newRow("zones network recorder") << 1 << true;
    QTest::newRow("byte 461 set") << 2 << false;
}

// Goes through the page registry and the shell as the program does, instead of creating the page
// directly. The cast yields null both for no page and for a page of another class, so the polygon
// device's row accepts either.
void TestPirZones::alarmEntryOpensZonesPage()
{
    QFETCH(int, device);
    QFETCH(bool, zones);
    namespace ep = orvadex::emu::pir;
    const orvadex::emu::DeviceSpec spec = device == 0 ? ep::zonesDevice(1, 0) : device == 1 ? ep::rectangleRecorder()
                                                                                               : ep::polygonDevice();
    // Declared before the login so that it is destroyed after it, and the device is still there
    // when the login ends.
    auto emu = startEmulatedDevice(spec);
    QVERIFY(emu);
    RemoteLogin login;
    QVERIFY(login.login(emu->port(0)));
    // The registry outlives a single row, so it is emptied before registration and again at the
    // end.
    RemoteConfig::unregisterAllPages();
    registerAnalyticsPages();
    {
        // The inner scope destroys the shell and its pages while the login still exists and before
        // the pages are unregistered.
        RemoteSetWidget shell;
        shell.setDevice(&login.device);
        shell.openPage(PirDetetion::kPageIndex);
        auto *page = qobject_cast<PirDetetion *>(shell.page(PirDetetion::kPageIndex));
        QCOMPARE(page != nullptr, zones);
        if (page) {
            // By the time openPage() returns the records have been read, so they can be examined
            // without waiting.
            QVERIFY(!shell.isLoadPending(PirDetetion::kPageIndex));
            QCOMPARE(page->records().size(), spec.channels);
            QCOMPARE(page->mode(), int(PirDetetion::ZoneMode));
            page->stopPreview();
        }
    }
    RemoteConfig::unregisterAllPages();
}

// With 100 channels announced the list stops at 64, so index 63 is the last box. The page stands
// on a bare information block without a login, and its writeParam() reports 1, the failure value,
// instead of 0.
void TestPirZones::hundredChannelsListed()
{
    RemoteDeviceBlock block;
    block.info.setByte(ZKDevInfoRecord::kTotalChannels, 100);
    FakeShell shell;
    PirDetetion page(&shell, PirDetetion::ZoneMode, &block.info);
    page.setDeviceInfo(&block);
    page.initPage();
    QCOMPARE(page.channelList()->count(), 64);
    QVERIFY(page.channelBox(63)->isVisibleTo(&page));
    // Nothing was read: nothing is written.
    QCOMPARE(page.writeParam(), 1);
}

// The three ways to be refused: 40 x 40 needs one byte more than the area has, 255 x 255 is the
// largest size the two bytes can hold, and 200 rows without 200 columns is only half of the
// rectangle marker.
void TestPirZones::refusedGridKeepsArea_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::newRow("1600 cells") << 40 << 40;
    QTest::newRow("255 x 255") << 255 << 255;
    QTest::newRow("rows marker only") << 200 << 10;
}

// A grid the page cannot show must survive editing and saving byte for byte, while the other
// settings of the channel can still be changed.
void TestPirZones::refusedGridKeepsArea()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    Device d;
    QVERIFY(d.start(pirDevice(3, 2, 2)));
    const QList<QByteArray> seeded{pirRecord(1, rows, columns), pirRecord(2, rows, columns)};
    // Seeding puts the records into the emulator as they are, including grids it would refuse in a
    // write. That is how the page gets to read them.
    d.emu->setParamRecords(0, pr::kType, QByteArray(), seeded);
    PirDetetion *page = d.open();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->gridRows(), rows);
    QVERIFY(page->areaRefused());
    QVERIFY(page->zoneWidget()->isGridless());
    QVERIFY(!page->selectAllButton()->isVisibleTo(page));
    QVERIFY(!page->clearButton()->isVisibleTo(page));
    // Nothing the mouse or the buttons do reaches the area.
    drag(page->zoneWidget(), QPoint(10, 10), QPoint(200, 200));
    // Called directly because the buttons that lead here are hidden; the functions themselves must
    // leave a refused area alone.
    page->selectAllZone();
    page->clearMaskZone();
    // The seeded value is 1 % 8 = 1, so a 7 found later can only come from this change.
    page->sensitivityList()->setCurrentIndex(7);
    // The device takes no grid that does not fit either; what the page would send is checked.
    QCOMPARE(page->writeParam(), 1);
    const QByteArray written = page->records().at(0);
    // The length is chosen so that the slice ends with the GridColumns byte itself, which covers
    // the grid size as well as the small cells.
    QCOMPARE(written.mid(pr::SmallCells, pr::GridColumns + 1 - pr::SmallCells),
             seeded.at(0).mid(pr::SmallCells, pr::GridColumns + 1 - pr::SmallCells));
    QCOMPARE(written.mid(pr::Area, pr::AreaWidth), seeded.at(0).mid(pr::Area, pr::AreaWidth));
    QCOMPARE(uint8_t(written.at(pr::Sensitivity)), uint8_t(7)); // the rest of the form still saves
    page->stopPreview();
    delete page;
}

// Follows one rectangle through both coordinate systems: 704 x 576 in the record, 375 x 300 on the
// zone widget. It is shown, deleted, drawn anew and saved.
void TestPirZones::rectangleShownAndDrawnInDeviceSpace()
{
    Device d;
    QVERIFY(d.start(pirDevice(3, 2, 1)));
    d.emu->setParamRecords(0, pr::kType, QByteArray(), {rectangleRecord({QRect(0, 0, 704, 576)})});
    PirDetetion *page = d.open();
    QCOMPARE(page->readParam(), 0);
    QVERIFY(page->rectangleRowsShown());
    QVERIFY(!page->sensitivityList()->isVisibleTo(page));
    // Slot 2 was seeded with sensitivity 2, so the row shows its own slot's value.
    QCOMPARE(page->rectangleSensitivity(2)->currentIndex(), 2);
    // In the rectangle layout this button deletes the selected rectangle, and its text changes
    // with that; on a cell grid it carries text 349.
    QCOMPARE(page->selectAllButton()->text(), uiText(1629));
    QCOMPARE(MotionArea::toPicture(page->area().rect(0), QSize(375, 300)), QRect(0, 0, 375, 300));

    // Selected and deleted: its bytes go from the record at once.
    page->detectionGroup()->setChecked(true);
    page->setAllEnable(true);
    QWidget *zone = page->zoneWidget();
    // The last pixel of the widget still has to hit a rectangle that covers the whole frame.
    click(zone, QPoint(374, 299));
    QVERIFY(page->area().selected(0));
    page->selectAllButton()->click();
    QCOMPARE(page->area().mask(), uint8_t(0));
    QCOMPARE(page->records().at(0).at(pr::RectPresent), char(0));

    // Dragged from the corner past the far corner: clamped to (374, 299).
    drag(zone, QPoint(0, 0), QPoint(420, 350));
    QCOMPARE(page->area().mask(), uint8_t(1));
    // The width is 374 * 704 / 375 = 702.1 and the height 299 * 576 / 300 = 574.1, stored as 702
    // and 574. The drag ends on the last pixel, not one past it, so the result is slightly smaller
    // than the full frame.
    QCOMPARE(storedRect(page->records().at(0), 0), (MotionArea::Rect{0, 0, 702, 574}));
    page->rectangleSensitivity(0)->setCurrentIndex(10);
    // Queued events are run before the flag is read, so that an edit reported through the event
    // queue is counted.
    drainPostedEvents();
    QVERIFY(pageModified[PirDetetion::kPageIndex]);
    QCOMPARE(page->writeParam(), 0);
    const QByteArray written = d.stored().at(0);
    QCOMPARE(written.at(pr::RectPresent), char(1));
    QCOMPARE(storedRect(written, 0), (MotionArea::Rect{0, 0, 702, 574}));
    QCOMPARE(uint8_t(written.at(pr::RectSensitivity)), uint8_t(10));
    // Editing must leave the 200 marker alone, since without it the area would no longer be read
    // as rectangles.
    QCOMPARE(uint8_t(written.at(pr::GridRows)), uint8_t(200));
    page->stopPreview();
    delete page;
}

// Covers selection, the shortest drag, the limit of four and the reuse of slots. Bit n of the mask
// stands for slot n, so 0x3 means that the two seeded rectangles are present.
void TestPirZones::rectangleEditingOnZoneWidget()
{
    Device d;
    QVERIFY(d.start(pirDevice(3, 2, 1)));
    // Rectangles 1 and 2 overlap in (100..199, 100..199) of the device space.
    d.emu->setParamRecords(0, pr::kType, QByteArray(),
                           {rectangleRecord({QRect(0, 0, 200, 200), QRect(100, 100, 200, 200)})});
    PirDetetion *page = d.open();
    QCOMPARE(page->readParam(), 0);
    page->detectionGroup()->setChecked(true);
    page->setAllEnable(true);
    QWidget *zone = page->zoneWidget();

    // Where rectangles overlap the lower slot is picked. A second click at the same point clears
    // that selection and does not move on to the rectangle beneath.
    click(zone, QPoint(80, 80)); // device (150, 154): inside both
    QVERIFY(page->area().selected(0));
    QVERIFY(!page->area().selected(1));
    click(zone, QPoint(80, 80));
    QVERIFY(!page->area().selected(0));

    // A drag that never gets four pixels from its start draws nothing.
    drag(zone, QPoint(250, 200), QPoint(253, 197));
    // The drag above moves three pixels on both axes, six in sum, and still draws nothing: the
    // distance counts per axis. The next one moves four on a single axis and takes slot 2.
    QCOMPARE(page->area().mask(), uint8_t(0x3));
    drag(zone, QPoint(250, 200), QPoint(254, 200));
    QCOMPARE(page->area().mask(), uint8_t(0x7));
    drag(zone, QPoint(300, 20), QPoint(360, 80));
    QCOMPARE(page->area().mask(), uint8_t(0xF));
    // With four rectangles a press in free space starts nothing.
    drag(zone, QPoint(200, 260), QPoint(300, 290));
    QCOMPARE(page->area().mask(), uint8_t(0xF));
    QVERIFY(!page->area().dragging());

    // Rectangle 2 deleted: the next one takes its slot, the lowest free.
    click(zone, QPoint(150, 150));
    // Widget point (150, 150) is about (282, 288) on the device, inside the second rectangle but
    // outside the first, which ends at 199.
    QVERIFY(page->area().selected(1));
    page->selectAllZone();
    // Deleting slot 1 takes bit 1 from 0xF and leaves 0xD; the rectangles behind it keep their
    // slots instead of moving up.
    QCOMPARE(page->area().mask(), uint8_t(0xD));
    QCOMPARE(page->records().at(0).at(pr::RectPresent + 1), char(0));
    drag(zone, QPoint(200, 260), QPoint(300, 290));
    QCOMPARE(page->area().mask(), uint8_t(0xF));
    // The same drag was ignored while all four slots were taken. Its width and height are the
    // differences of the end points, 300 - 200 and 290 - 260.
    QCOMPARE(storedRect(page->records().at(0), 1), MotionArea::toDevice(QRect(200, 260, 100, 30), QSize(375, 300)));
    QCOMPARE(page->writeParam(), 0);
    // Saving must carry the rectangle to the device in the same slot and with the same numbers as
    // in the page's record.
    QCOMPARE(storedRect(d.stored().at(0), 1), storedRect(page->records().at(0), 1));
    page->stopPreview();
    delete page;
}

void TestPirZones::sharedSensitivityRectanglesDrawnOnlyOnRecorders()
{
    // A hybrid recorder of kind 0 takes its grid from the records.
    orvadex::emu::DeviceSpec spec = pirDevice(0, 2, 2);
    // One of the two channels is analog, and the device information is given the same count, so
    // that the page sees a recorder with both sorts of channel.
    spec.analogChannels = 1;
    spec.profile.bytes << QPair<int, uint8_t>{ZKDevInfoRecord::kAnalogNibble, 1};
    Device d;
    QVERIFY(d.start(spec));
    QByteArray shared = rectangleRecord({QRect(100, 100, 300, 200)});
    // The marker 201 in both bytes also means rectangles, but with one sensitivity for all of
    // them; the page therefore shows the ordinary list and not a row for each rectangle.
    shared[pr::GridRows] = char(201);
    shared[pr::GridColumns] = char(201);
    d.emu->setParamRecords(0, pr::kType, QByteArray(), {shared, shared});
    PirDetetion *page = d.open();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->gridRows(), 201);
    QCOMPARE(page->area().mask(), uint8_t(1));
    QVERIFY(!page->rectangleRowsShown());
    QVERIFY(page->sensitivityList()->isVisibleTo(page));
    QCOMPARE(page->selectAllButton()->text(), uiText(1629));
    page->detectionGroup()->setChecked(true);
    page->setAllEnable(true);
    // Neither selected nor drawn with the mouse.
    click(page->zoneWidget(), QPoint(100, 100));
    // The click at (100, 100) is about (188, 192) on the device, well inside the rectangle, so it
    // is ignored and not simply a miss.
    QVERIFY(!page->area().selected(0));
    drag(page->zoneWidget(), QPoint(250, 200), QPoint(350, 280));
    QCOMPARE(page->area().mask(), uint8_t(1));
    // The clear button still empties the area.
    page->clearButton()->click();
    QCOMPARE(page->area().mask(), uint8_t(0));
    QCOMPARE(page->records().at(0).mid(pr::Area, pr::AreaWidth), QByteArray(pr::AreaWidth, '\0'));
    // The second channel had the same record; clearing the area must touch the current channel
    // alone.
    QCOMPARE(page->records().at(1), shared);
    page->stopPreview();
    delete page;
}

// Moves between channels with a cell grid, with rectangles, without PIR and without a picture, and
// checks that the page rebuilds its controls and keeps each channel's area.
void TestPirZones::channelChangeFollowsEachChannelsGrid()
{
    Device d;
    QVERIFY(d.start(orvadex::emu::pir::rectangleRecorder()));
    // Channels 1 and 2 have PIR and a picture, channel 3 has no PIR, channel 4 no picture.
    QVector<ZKChannelStatus> states(4);
    const uint32_t abilities[] = {PirDetetion::kPirAbility | PirDetetion::kPirPreviewAbility,
                                  PirDetetion::kPirAbility | PirDetetion::kPirPreviewAbility, 0,
                                  PirDetetion::kPirAbility};
    for (int i = 0; i < 4; ++i) {
        states[i].setState(ZKChannelStatus::kOnline);
        states[i].setWord(ZKChannelStatus::kAbilityOffset, abilities[i]);
    }
    // Put together by hand instead of through open(), because the channel states have to be set
    // before initPage() runs. The page holds a pointer to them, so the vector must live until the
    // page is deleted.
    auto *page = new PirDetetion(&d.shell, PirDetetion::ZoneMode, &d.login.block.info);
    d.login.bind(page);
    page->channelStates = &states;
    page->initPage();
    page->resize(900, 700);
    page->show();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->currentEntry(), 0);
    QCOMPARE(page->gridRows(), 12);
    QCOMPARE(page->gridColumns(), 15);
    page->detectionGroup()->setChecked(true);
    page->setAllEnable(true);
    // The cell number is taken from the widget, so the check of the record further down uses the
    // same numbering. Cell n is bit n % 8 of byte n / 8; cell 64, for example, would be bit 0 of
    // byte 8.
    const int cell = page->zoneWidget()->cellAt(100, 100);
    click(page->zoneWidget(), QPoint(100, 100));

    // Leaving the grid channel stores its cells under its own grid.
    page->channelList()->setCurrentIndex(1);
    // The cells must be stored before the new channel's layout is taken over; otherwise they would
    // be lost or written in the rectangle format.
    QCOMPARE(page->currentEntry(), 1);
    QCOMPARE(page->gridRows(), 200);
    QVERIFY(page->rectangleRowsShown());
    QCOMPARE(page->selectAllButton()->text(), uiText(1629));
    QVERIFY(uint8_t(page->records().at(0).at(pr::Area + cell / 8)) & (1u << (cell % 8)));

    // No PIR on the channel: the choice goes back.
    page->channelList()->setCurrentIndex(2);
    // The list jumps back to the last usable channel, so the shown choice and the edited record
    // stay the same one.
    QCOMPARE(page->channelList()->currentIndex(), 1);
    QCOMPARE(page->currentEntry(), 1);

    // No picture: the zone column goes, the channel is still edited.
    page->channelList()->setCurrentIndex(3);
    QCOMPARE(page->currentEntry(), 3);
    QVERIFY(!page->videoColumn()->isVisibleTo(page));

    // Back from a channel without a picture, the page has to bring back the video column, the cell
    // grid, the button text and the cells marked earlier, the last of these from the record.
    page->channelList()->setCurrentIndex(0);
    QVERIFY(page->videoColumn()->isVisibleTo(page));
    QVERIFY(!page->rectangleRowsShown());
    QVERIFY(page->sensitivityList()->isVisibleTo(page));
    QCOMPARE(page->gridRows(), 12);
    QCOMPARE(page->selectAllButton()->text(), uiText(349));
    QVERIFY(page->zoneWidget()->cellSelected(cell));
    QCOMPARE(page->writeParam(), 0);
    page->stopPreview();
    delete page;
}

// Copies channel 1 to two targets whose grids differ in different ways. The target keeps its area
// and sensitivity when both rows and columns differ; with equal rows, 18 and 18, it takes the
// source's even though 20 columns stand against 22.
void TestPirZones::copyKeepsTargetAreaWhenGridsDiffer()
{
    Device d;
    QVERIFY(d.start(pirDevice(3, 2, 3)));
    // Channel 2's grid differs in both rows and columns, channel 3's only in columns.
    const QList<QByteArray> seeded{pirRecord(1, 18, 22), pirRecord(2, 15, 20), pirRecord(3, 18, 20)};
    d.emu->setParamRecords(0, pr::kType, QByteArray(), seeded);
    PirDetetion *page = d.open();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->gridRows(), 18);
    QCOMPARE(page->gridColumns(), 22);
    // Opens the choice of targets; the copy itself is made when its OK button is clicked. The
    // boxes count from zero, so boxes 1 and 2 are channels 2 and 3.
    page->copyWindows();
    QVERIFY(page->copyWidget());
    page->copyWidget()->channelBoxes[1]->setChecked(true);
    page->copyWidget()->channelBoxes[2]->setChecked(true);
    page->copyWidget()->okButton->click();
    drainPostedEvents();
    // The copy changes the page's records and marks the page as edited. Nothing has been sent to
    // the device yet, so the checks below look at the page.
    QVERIFY(pageModified[PirDetetion::kPageIndex]);
    const QByteArray source = page->records().at(0);
    const QByteArray kept = page->records().at(1);
    const QByteArray taken = page->records().at(2);
    QCOMPARE(kept.mid(pr::Area, pr::AreaWidth), seeded.at(1).mid(pr::Area, pr::AreaWidth));
    QCOMPARE(kept.at(pr::Sensitivity), seeded.at(1).at(pr::Sensitivity));
    QCOMPARE(taken.mid(pr::Area, pr::AreaWidth), source.mid(pr::Area, pr::AreaWidth));
    QCOMPARE(taken.at(pr::Sensitivity), source.at(pr::Sensitivity));
    // Whether or not the area was taken, each target keeps its own recording masks and grid size,
    // while the push setting and the vertices come from the source.
    for (int c : {1, 2}) {
        const QByteArray &to = page->records().at(c);
        QCOMPARE(to.mid(pr::RecordMask, 4), seeded.at(c).mid(pr::RecordMask, 4));
        QCOMPARE(to.mid(pr::RecordMaskHigh, 4), seeded.at(c).mid(pr::RecordMaskHigh, 4));
        QCOMPARE(to.mid(pr::GridRows, 2), seeded.at(c).mid(pr::GridRows, 2));
        QCOMPARE(to.at(pr::Push), source.at(pr::Push));
        QCOMPARE(to.mid(pr::Vertices, 32), source.mid(pr::Vertices, 32));
    }
    page->stopPreview();
    delete page;
}

// Values the form has no entry for must come through a save unchanged, and the output strip must
// not write past its 16 bytes.
void TestPirZones::unlistedValuesAndOutputsKept()
{
    Device d;
    QVERIFY(d.start(pirDevice(0, 1, 2, 40)));
    const PirDetetion::ZoneLayout grid = deviceLayout(d, 1);
    QByteArray r = pirRecord(4, grid.rows, grid.columns);
    r[pr::Sensitivity] = 9;   // the list runs from index 0 to 7
    r[pr::RecordTime] = 30;   // no such recording time
    const QList<QByteArray> seeded{r, pirRecord(5, grid.rows, grid.columns)};
    d.emu->setParamRecords(0, pr::kType, QByteArray(), seeded);
    PirDetetion *page = d.open();
    // Forty outputs announced, sixteen bytes in the record.
    QCOMPARE(page->alarmOutputs(), 16);
    QVERIFY(page->outputStrip());
    QCOMPARE(page->outputStrip()->count(), 16);
    QCOMPARE(page->readParam(), 0);
    // Sensitivity 9 has no entry, so nothing is selected. On saving, the -1 must not replace the 9
    // in the record.
    QCOMPARE(page->sensitivityList()->currentIndex(), -1);
    for (int i = 0; i < 16; ++i)
        page->outputStrip()->button(i)->setChecked(true);
    page->writeParam();
    const QByteArray &after = page->records().at(0);
    QCOMPARE(uint8_t(after.at(pr::Sensitivity)), uint8_t(9));
    QCOMPARE(uint8_t(after.at(pr::RecordTime)), uint8_t(30));
    QCOMPARE(after.mid(pr::Outputs, 16), QByteArray(16, '\1'));
    // The strip stops where the area begins; the single-output byte stays the device's.
    QCOMPARE(after.at(pr::Area), seeded.at(0).at(pr::Area));
    // With a strip in use the outputs go into their own 16 bytes, so the byte for a single chosen
    // output has no part in it.
    QCOMPARE(after.at(pr::SingleOutput), seeded.at(0).at(pr::SingleOutput));
    page->stopPreview();
    delete page;
}

void TestPirZones::cameraOutputsChosenOnTheStrip_data()
{
    QTest::addColumn<int>("cameraValue");
    QTest::addColumn<int>("subtype");
    // Both camera rules bring the output choice back; with two outputs that is the strip.
    QTest::newRow("camera value 1") << 1 << 0;
    QTest::newRow("camera subtype") << 2 << 1;
}

// The camera value and the subtype are set before initPage(), so that the controls are built with
// them in place. Either rule alone must be enough to show the strip.
void TestPirZones::cameraOutputsChosenOnTheStrip()
{
    QFETCH(int, cameraValue);
    QFETCH(int, subtype);
    Device d;
    QVERIFY(d.start(pirDevice(4, 0, 2, 2)));
    auto *page = new PirDetetion(&d.shell, PirDetetion::ZoneMode, &d.login.block.info);
    d.login.bind(page);
    page->setSdCardPageShow(cameraValue);
    page->subtypeOption = subtype;
    page->initPage();
    page->show();
    QCOMPARE(page->readParam(), 0);
    QVERIFY(page->outputStrip());
    QVERIFY(page->outputStrip()->isVisibleTo(page));
    QVERIFY(!page->outputList()->isVisibleTo(page));
    page->outputStrip()->button(1)->setChecked(true);
    QCOMPARE(page->writeParam(), 0);
    // Strip buttons count from zero: button 1 is the second output, so its mark is the second byte
    // of the outputs.
    QCOMPARE(int(d.stored().at(0).at(pr::Outputs + 1)), 1);
    page->stopPreview();
    delete page;
}

void TestPirZones::noPreviewWithoutSupportedChannel_data()
{
    QTest::addColumn<uint32_t>("ability");
    QTest::addColumn<bool>("videoColumn");
    // No channel has PIR: channel 0's picture bit still decides the video column.
    QTest::newRow("channel 0 has a picture") << uint32_t(PirDetetion::kPirPreviewAbility) << true;
    QTest::newRow("channel 0 has none") << uint32_t(0) << false;
}

// With no PIR channel the list still shows both channels, but none becomes current: currentEntry()
// is -1, and neither preview nor saving may use it as an index.
void TestPirZones::noPreviewWithoutSupportedChannel()
{
    QFETCH(uint32_t, ability);
    QFETCH(bool, videoColumn);
    Device d;
    QVERIFY(d.start(pirDevice(3, 0, 2)));
    QVector<ZKChannelStatus> states(2);
    for (ZKChannelStatus &s : states) {
        s.setState(ZKChannelStatus::kOnline);
        s.setWord(ZKChannelStatus::kAbilityOffset, ability);
    }
    auto *page = new PirDetetion(&d.shell, PirDetetion::ZoneMode, &d.login.block.info);
    d.login.bind(page);
    page->channelStates = &states;
    page->initPage();
    page->show();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->channelList()->count(), 2);
    QCOMPARE(page->currentEntry(), -1);
    QCOMPARE(page->videoColumn()->isVisibleTo(page), videoColumn);
    page->startPreviewIfIdle();
    // That something does not start cannot be waited for as a condition, so a preview is given a
    // fixed 300 ms in which it could appear.
    QTest::qWait(300);
    QVERIFY(!page->isPreviewing());
    // The records have been read here, so saving succeeds although no channel is current; a page
    // that has read nothing returns 1.
    QCOMPARE(page->writeParam(), 0);
    delete page;
}

// The whole round: cells marked over live video, saved, read by a second page, and finally
// replaced by the factory settings.
void TestPirZones::cellsOverPictureSavedAndReadAgain()
{
    Device d;
    QVERIFY(d.start(pirDevice(0, 1, 2)));
    const PirDetetion::ZoneLayout grid = deviceLayout(d, 1);
    // Format 1 has 44 columns under either video standard. The rows are 36 or 30, which is why
    // they are taken from the layout.
    QCOMPARE(grid.columns, 44);
    QByteArray r = pirRecord(3, grid.rows, grid.columns);
    // The area starts empty, so any cell found set later was marked by the mouse events below.
    r.replace(pr::Area, pr::AreaWidth, QByteArray(pr::AreaWidth, '\0'));
    d.emu->setParamRecords(0, pr::kType, QByteArray(), {r, pirRecord(6, grid.rows, grid.columns)});
    PirDetetion *page = d.open();
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->gridRows(), grid.rows);
    QCOMPARE(page->gridColumns(), 44);
    QTRY_VERIFY_WITH_TIMEOUT(!page->preview().surface()->picture().isNull(), kEventWaitMs);
    // Once a first picture is there, more than three further drawings must follow, which shows
    // that the zones are redrawn while video runs and not just once.
    const int before = page->area().drawCount();
    QTRY_VERIFY_WITH_TIMEOUT(page->area().drawCount() > before + 3, kEventWaitMs);
    page->detectionGroup()->setChecked(true);
    page->setAllEnable(true);
    RubberWidget *zone = page->zoneWidget();
    // A click marks one cell: it is an edit, and the drawing shows it at once.
    const QPoint lone(200, 154);
    // The point is near the middle of a cell for both row counts: 200 / 8.52 is column 23, and 154
    // is row 18 with 36 rows or row 15 with 30.
    const int loneCell = zone->cellAt(lone.x(), lone.y());
    click(zone, lone);
    QVERIFY(zone->cellSelected(loneCell));
    drainPostedEvents();
    QVERIFY(pageModified[PirDetetion::kPageIndex]);
    // The zones are drawn on plain black instead of video, so any red in a pixel comes from the
    // overlay. The marked point must show some, and a point 40 pixels lower, several rows away,
    // must show none.
    QImage overlay(375, 300, QImage::Format_ARGB32);
    overlay.fill(Qt::black);
    {
        // The block ends the painter before the image is read.
        QPainter painter(&overlay);
        page->area().draw(painter, 375, 300);
    }
    QVERIFY(qRed(overlay.pixel(lone)) > 0);
    QCOMPARE(qRed(overlay.pixel(lone + QPoint(0, 40))), 0);
    // Cleared so that the drag has to raise the flag by itself; the click before it already did.
    pageModified.fill(false);
    // Cells of 375/44 x 300/36 (or 300/30) pixels: the drag marks columns 1 to 4 from row 1.
    drag(zone, QPoint(12, 12), QPoint(38, 30));
    // Row 1, column 1 in a grid of 44 columns is cell 45, which the record holds as bit 5 of byte
    // 5.
    const int firstCell = 1 * 44 + 1;
    QVERIFY(zone->cellSelected(firstCell));
    drainPostedEvents();
    QVERIFY(pageModified[PirDetetion::kPageIndex]);
    QCOMPARE(page->writeParam(), 0);
    const QByteArray written = d.stored().at(0);
    QVERIFY(uint8_t(written.at(pr::Area + firstCell / 8)) & (1u << (firstCell % 8)));
    // Format 1 keeps its cells in the large area, so the small cell field must come back with the
    // pattern it was seeded with.
    QCOMPARE(written.mid(pr::SmallCells, pr::SmallCellsWidth), r.mid(pr::SmallCells, pr::SmallCellsWidth));
    const QByteArray cells = written.mid(pr::Area, pr::AreaWidth);
    page->stopPreview();
    delete page;

    // A new page has nothing left of the first one's edits, so the cells it shows must have come
    // from the device.
    PirDetetion *again = d.open();
    QCOMPARE(again->readParam(), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(again->zoneWidget()->areaBits()), pr::AreaWidth), cells);
    // The factory's zones replace them, an edit not saved yet.
    drainPostedEvents();
    // Reading may not count as an edit in the next check, so the queue is emptied first and the
    // flag cleared after it.
    pageModified.fill(false);
    QCOMPARE(again->loadDefaultParam(), 0);
    drainPostedEvents();
    QVERIFY(pageModified[PirDetetion::kPageIndex]);
    QVERIFY(!again->zoneWidget()->cellSelected(firstCell));
    again->stopPreview();
    delete again;
}

// Pages, painting and mouse events need a full application object, so this test uses the main
// function with GUI support.
QTEST_MAIN(TestPirZones)
#include "tst_pirzones.moc"
