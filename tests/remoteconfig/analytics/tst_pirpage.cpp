// The PIR detection page against emulated devices: the variant each device's menu entry
// creates, the output-time coding and the alarm-output bytes, an area drawn by a drag with the
// page's hint, an area the device cannot take refused at Save (the other settings saved) and at
// a channel change, and end to end an area drawn over the live picture, saved, and seen again
// after a restart of the emulator.
#include "analyticsfixture.h"
#include "testwait.h"

#include "remoteconfig/analytics/analyticspages.h"
#include "remoteconfig/analytics/pirpage.h"
#include "remoteconfig/channel/pagepreview.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/recschedulebox.h"
#include "remoteconfig/remotemenuplan.h"
#include "remoteconfig/remotepagetable.h"
#include "remoteconfig/remotesetwidget.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "pirdevices.h"
#include "protocol/pirparams.h"

#include <QLabel>

using namespace AnalyticsTest;
namespace rp = orvadex::rec::PirParam;
namespace pir = orvadex::emu::pir;

// The data-driven tests pass a DeviceSpec through QTest::addColumn and QFETCH, which need a type
// known to Qt's meta-type system. The macro has to stand outside any namespace and ahead of the
// first addColumn<DeviceSpec>.
Q_DECLARE_METATYPE(orvadex::emu::DeviceSpec)

namespace {
// An upper bound, not a delay: the QTRY macros poll and go on as soon as the picture is there.
constexpr int kPictureWaitMs = 60000;
// Size in pixels of the page's drawing area. PirArea::toDevice and toArea both take it, so the
// expected corners below hold only while the page draws at this size.
const QSize kArea(375, 300);
// Corners in drawing pixels, in click order. The first two form the upright left edge at x = 60
// from y = 60 to y = 200, and the restart test looks for yellow on that edge at row 130. Moving
// either corner means moving that row too.
const QList<QPoint> kHexagon{{60, 60}, {60, 200}, {180, 240}, {300, 200}, {300, 60}, {180, 30}};

// A PIR page of the variant bound to the emulated device and built, as the dialog does it.
struct BoundPir : RemoteLogin
{
    FakeShell shell;
    PirPage *page = nullptr;

    // The order matters: login fills block.info, which the page's constructor takes, and the page
    // is bound to the login before initPage builds it. If the login fails, page stays null, so
    // callers check the result with QVERIFY before they touch page.
    bool bind(uint16_t port, int variant)
    {
        if (!login(port))
            return false;
        page = new PirPage(&shell, variant, block.info);
        // The qualifier is needed because this struct's own bind hides the inherited one.
        RemoteLogin::bind(page);
        page->initPage();
        shell.show();
        page->show();
        // The tests send mouse events to the page and look at what it paints, so they start once
        // the window is really exposed.
        return QTest::qWaitForWindowExposed(&shell, kEventWaitMs);
    }
    // A destructor's body runs before the members are destroyed, so the page goes while the shell
    // it was given still exists. Deleting a null page after a failed login does nothing.
    ~BoundPir() { delete page; }
};

// Reads the edited corners from a raw record, each as two 16-bit numbers, x then y, in host byte
// order. The copy by memcpy works at any offset, aligned or not. The record has to reach four
// bytes past the last corner's offset, as nothing here checks its length.
QList<QPoint> deviceVertices(const QByteArray &r)
{
    QList<QPoint> out;
    for (int k = 0; k < rp::kEditedVertices; ++k) {
        uint16_t xy[2];
        std::memcpy(xy, r.constData() + rp::vertexAt(k), 4);
        out << QPoint(xy[0], xy[1]);
    }
    return out;
}

// The device's records with channel 0 changed by f, as its firmware holds them.
void setFirstRecord(EmulatedRecorder &emu, const std::function<void(QByteArray &)> &f)
{
    // The change is made on a local copy and reaches the emulator through setParamRecords, which
    // takes the whole list; the other channels are handed back as they were. A page sees the
    // change at its next readParam, so tests seed before they read.
    QList<QByteArray> items = emu.stored(rp::kType).items;
    f(items[0]);
    emu.emu->setParamRecords(0, rp::kType, QByteArray(), items);
}

// Both flags live in the process-wide AppConfig and would outlast the test that sets them, which
// is why cleanup() turns them off again.
void setFlags(bool flag9, bool flag21)
{
    AppConfig::instance()->setFlag(9, flag9);
    AppConfig::instance()->setFlag(21, flag21);
}
} // namespace

// Qt Test runs the private slots in the order declared and calls a slot once for each row of its
// _data partner. Each test makes its own emulator and pages, so what is shared between them is
// process-wide: the adapter, the AppConfig flags, the page registry and pageModified.
class TestPirPage : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests. The pages are registered here because createPage and the dialog
    // are expected to find them later, and the adapter has to be initialised before a login. If a
    // check fails here, Qt Test skips all the tests.
    void initTestCase()
    {
        initWidgetTestEnvironment();
        registerAnalyticsPages();
        QCOMPARE(QZKAdapterPreInit(), 0);
        QCOMPARE(QZKAdapterInit(0, 1), 0);
    }
    void cleanupTestCase() { QZKAdapterRelease(); }
    void init() { RemoteConfig::resetFlags(); }
    // Qt Test calls this after every data row, also after one that failed, so a row with flag 9 or
    // 21 set cannot change the coding seen by the next.
    void cleanup() { setFlags(false, false); }
    void variantChosenFromDeviceInformation_data();
    void variantChosenFromDeviceInformation();
    void outputTimeCoding_data();
    void outputTimeCoding();
    void alarmOutputBytes();
    void dragDrawsTheAreaOnTheDisplayPage();
    void areaTheDeviceCannotTakeIsRefusedTheRestSaved_data();
    void areaTheDeviceCannotTakeIsRefusedTheRestSaved();
    void cornersPastThePictureAreClampedAndTold();
    void dialogOpensThePirPages_data();
    void dialogOpensThePirPages();
    void switchByteByDevice_data();
    void switchByteByDevice();
    void recordingControlsByDevice_data();
    void recordingControlsByDevice();
    void controlsFollowTheDetectionSwitch_data();
    void controlsFollowTheDetectionSwitch();
    void copyKeepsEachChannelsOwnBytes();
    void ipRecorderChannelsBySupport();
    void channelWithoutPir();
    void defaultsMarkThePageModified();
    void areaDrawnOverThePictureSurvivesARestart();
};

// The variant follows from the menu index: 66 gives 0, 67 gives 1 and 65 gives 2. Whether the
// entry is offered is a separate answer, so two rows expect a page although the menu does not
// offer it: 66 on the polygon device and 65 without the PIR bit.
void TestPirPage::variantChosenFromDeviceInformation_data()
{
    QTest::addColumn<orvadex::emu::DeviceSpec>("spec");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<int>("variant"); // -1: no PIR polygon page
    orvadex::emu::DeviceSpec noPir = pir::polygonDevice();
    // removeAll takes out entries equal in both byte offset and value, so the rest of the polygon
    // device's profile stays and the row differs from "byte 461 = 1" in this one point.
    noPir.profile.bytes.removeAll(QPair<int, uint8_t>{pir::kPirWordByte, pir::kPirBit});
    QTest::newRow("display model, alarm menu") << pir::displayDevice() << 66 << true << 0;
    QTest::newRow("display model, display menu") << pir::displayDevice() << 67 << true << 1;
    QTest::newRow("display model has no 65") << pir::displayDevice() << 65 << false << -1;
    QTest::newRow("byte 461 = 1") << pir::polygonDevice() << 65 << true << 2;
    QTest::newRow("byte 461 = 1 has no 66") << pir::polygonDevice() << 66 << false << 0;
    // The zones devices do have the entry 65, but what is created for it is no PirPage, hence true
    // together with -1.
    QTest::newRow("zones device") << pir::zonesDevice(1) << 65 << true << -1;
    QTest::newRow("zones recorder") << pir::rectangleRecorder() << 65 << true << -1;
    QTest::newRow("no PIR bit") << noPir << 65 << false << 2;
}

void TestPirPage::variantChosenFromDeviceInformation()
{
    QFETCH(orvadex::emu::DeviceSpec, spec);
    QFETCH(int, index);
    QFETCH(bool, offered);
    QFETCH(int, variant);
    // No login and no network here: the device information is taken straight from the emulator and
    // fed to both the menu plan and the page factory, so the two are judged on the same bytes.
    orvadex::emu::Emulator emu{orvadex::emu::Options{}};
    emu.setSpec(0, spec);
    const ZKDeviceInfo info = emu.deviceInfo(0);
    RemoteDeviceBlock block;
    block.info.assign(info.bytes, int(sizeof info.bytes));

    RemoteConfig::MenuInputs in;
    in.record = &block.info;
    QCOMPARE(RemoteConfig::planMenu(in).offered(index), offered);

    QWidget shell;
    // The context is filled by hand from the information record. pirVariant is true for the value
    // 1 of the polygon byte and for no other.
    RemoteConfig::PageContext c;
    c.index = index;
    c.kind = block.info.kind();
    c.modelByte = block.info.byte(ZKDevInfoRecord::kModelCode);
    c.pirVariant = block.info.byte(PirPage::kPolygonByte) == 1;
    c.channelCount = block.info.totalChannels();
    c.block = &block;
    c.shell = &shell;
    // Declared after shell and block, the page is destroyed before them, so it never outlives the
    // objects its context points to.
    std::unique_ptr<ParamDlg> page(RemoteConfig::createPage(c));
    auto *pirPage = qobject_cast<PirPage *>(page.get());
    // The cast gives null both for a page of another class and for no page at all; the two count
    // alike as -1.
    QCOMPARE(pirPage ? pirPage->variant() : -1, variant);
    if (pirPage)
        QCOMPARE(pirPage->pageIndex(), index);
}

// In the shifted coding list entry 0 is stored as 0 and the entries 1 to 3 as the entry plus 3: a
// stored 6 shows entry 3, and choosing entry 2 writes 5. A stored 2 then matches no entry, so the
// list shows none (-1) and the 2 is written back. In the plain coding the stored value is the
// entry itself.
void TestPirPage::outputTimeCoding_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("flag9");
    QTest::addColumn<bool>("flag21");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("chosen"); // -1: left as shown
    QTest::addColumn<int>("written");
    QTest::newRow("plain coding") << 0 << false << false << 1 << 1 << 2 << 2;
    QTest::newRow("flag 21: index 2 stored as 5") << 0 << false << true << 6 << 3 << 2 << 5;
    QTest::newRow("flag 21: a stored 5 shows index 2") << 0 << false << true << 5 << 2 << -1 << 5;
    QTest::newRow("flag 9 on kind 0: index 0 stored as 0") << 0 << true << false << 4 << 1 << 0 << 0;
    QTest::newRow("flag 9 on kind 3 keeps the plain coding") << 3 << true << false << 2 << 2 << 3 << 3;
    QTest::newRow("flag 21 on kind 3 shifts") << 3 << false << true << 0 << 0 << 2 << 5;
    QTest::newRow("no entry: goes back as read") << 0 << false << true << 2 << -1 << -1 << 2;
}

void TestPirPage::outputTimeCoding()
{
    QFETCH(int, kind);
    QFETCH(bool, flag9);
    QFETCH(bool, flag21);
    QFETCH(int, stored);
    QFETCH(int, shown);
    QFETCH(int, chosen);
    QFETCH(int, written);
    orvadex::emu::DeviceSpec spec = pir::polygonDevice(2, 1);
    // Kind 3 is set up without analog channels. Flag 9 shifts the coding on other kinds but not on
    // this one, while flag 21 shifts it on both.
    if (kind == 3) {
        spec.kind = 3;
        spec.analogChannels = 0;
    }
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    // Record and flags are set before the page is created and read, so the first reading already
    // goes through the coding under test.
    setFirstRecord(emu, [&](QByteArray &r) { r[rp::OutputTime] = char(stored); });
    setFlags(flag9, flag21);
    BoundPir bound;
    QVERIFY(bound.bind(emu.port(), PirPage::PolygonVariant));
    PirPage *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    // The rule in one line: flag 21 alone is enough, flag 9 counts unless the device is of kind 3.
    QCOMPARE(page->outputTimeShifted(), flag21 || (flag9 && kind != 3));
    QCOMPARE(page->outputTimeList()->currentIndex(), shown);
    // With -1 the list is left alone, and the save then shows that reading and writing undo each
    // other: 5 is shown as entry 2 and goes back as 5.
    if (chosen >= 0)
        choose(page->outputTimeList(), chosen);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(int(uint8_t(emu.stored(rp::kType).items.at(0).at(rp::OutputTime))), written);
    // Ends the preview while page and emulator still exist. Locals are destroyed in reverse order,
    // so bound and its page go first and emu after them.
    page->stopPreview();
}

void TestPirPage::alarmOutputBytes()
{
    // Three outputs: the strip carries bytes 56 to 58, byte 54 goes back as read.
    {
        EmulatedRecorder emu(pir::polygonDevice(2, 3));
        QVERIFY(emu.start());
        // Outputs 1 and 3 are on, one byte each, and the single-output byte gets a value of its
        // own, 7, so that a write to it would show.
        setFirstRecord(emu, [](QByteArray &r) {
            r[rp::SingleOutput] = 7;
            r[rp::Outputs] = 1;
            r[rp::Outputs + 2] = 1;
        });
        BoundPir bound;
        QVERIFY(bound.bind(emu.port(), PirPage::PolygonVariant));
        PirPage *page = bound.page;
        QCOMPARE(page->readParam(), 0);
        QVERIFY(page->outputStrip());
        // Byte k of the outputs becomes bit k of the strip: bytes 0 and 2 set give 1 + 4 = 0x5.
        QCOMPARE(page->outputStrip()->checkedBits()[0], 0x5u);
        // Bit 1 alone replaces both earlier outputs, so the save has to clear bytes 0 and 2 as
        // well as set byte 1: 01 00 01 becomes 00 01 00.
        page->outputStrip()->setCheckedMask(0x2);
        QCOMPARE(page->writeParam(), 0);
        const QByteArray r = emu.stored(rp::kType).items.at(0);
        QCOMPARE(int(r.at(rp::SingleOutput)), 7);
        // The length 4 is given because the bytes contain zeros; built from the plain literal, the
        // array would end at the first one.
        QCOMPARE(r.mid(rp::Outputs, 4), QByteArray("\x00\x01\x00\x00", 4));
        page->stopPreview();
    }
    // A device announcing 20 outputs: the 16 bytes the record has, the zone bytes after them kept.
    {
        EmulatedRecorder emu(pir::polygonDevice(2, 20));
        QVERIFY(emu.start());
        // A marker in the first byte after the outputs. Writing 20 output bytes instead of 16
        // would overwrite it.
        setFirstRecord(emu, [](QByteArray &r) { r[rp::Area] = 0x5A; });
        BoundPir bound;
        QVERIFY(bound.bind(emu.port(), PirPage::PolygonVariant));
        PirPage *page = bound.page;
        QCOMPARE(page->alarmOutputs(), 16);
        QCOMPARE(page->readParam(), 0);
        // All 32 bits are asked for, more than the strip has outputs, so the save itself is tested
        // for stopping at the sixteenth byte.
        page->outputStrip()->setCheckedMask(0xFFFFFFFFu);
        QCOMPARE(page->writeParam(), 0);
        const QByteArray r = emu.stored(rp::kType).items.at(0);
        QCOMPARE(r.mid(rp::Outputs, rp::OutputsWidth), QByteArray(rp::OutputsWidth, '\x01'));
        QCOMPARE(int(uint8_t(r.at(rp::Area))), 0x5A);
        page->stopPreview();
    }
}

// The display menu's page of the display model: the PIR page's heading, the hint how an area is
// drawn, a drag that draws the area as a rectangle, and a drag along a line that draws none.
void TestPirPage::dragDrawsTheAreaOnTheDisplayPage()
{
    EmulatedRecorder emu(pir::displayDevice());
    QVERIFY(emu.start());
    // With detection off the page closes the controls that depend on it, so the switch is on
    // before anything is drawn.
    setFirstRecord(emu, [](QByteArray &r) { r[rp::Enable] = 1; });
    BoundPir bound;
    QVERIFY(bound.bind(emu.port(), PirPage::DetectionVariant));
    PirPage *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    // Change marks can still be waiting in the event queue. Without draining it first, a check
    // that the page is unmodified could pass too early and a check that it is modified could fail.
    drainPostedEvents();
    QVERIFY(!pageModified[PirPage::kDetectionPageIndex]);

    // Headed as the alarm menu's PIR page of the same device.
    const PirPage alarmPage(nullptr, PirPage::LinkageVariant, bound.block.info);
    QCOMPARE(page->infoLabel()->text(), alarmPage.infoLabel()->text());
    QCOMPARE(page->infoLabel()->text(), uiText(2286));

    // A press that changes nothing still counts as an edit.
    page->area().selectAll();
    click(page->videoArea(), QPoint(200, 150));
    drainPostedEvents();
    QVERIFY(pageModified[PirPage::kDetectionPageIndex]);
    // Taken back before the drag, or the check after the drag would pass on the mark left by this
    // click.
    pageModified[PirPage::kDetectionPageIndex] = false;
    page->clearMaskZone();

    QVERIFY(page->areaHint()->isVisibleTo(page));
    const QString hint = page->areaHint()->text();
    QVERIFY(!hint.isEmpty());

    // The six corners a drag from (50, 40) to (300, 250) has to give, counter-clockwise on the
    // screen from the top left. The two extra corners sit in the middle of the bottom and top
    // edges, at x = (50 + 300) / 2 = 175.
    const QList<QPoint> rectangle{{50, 40}, {50, 250}, {175, 250}, {300, 250}, {300, 40}, {175, 40}};
    drag(page->videoArea(), QPoint(50, 40), QPoint(300, 250));
    const PirArea::State s = page->area().snapshot();
    QCOMPARE(s.placed, PirArea::kAllPlaced);
    QCOMPARE(QList<QPoint>(s.vertices.begin(), s.vertices.begin() + 6), rectangle);
    QVERIFY(!s.numberBox.isNull());
    drainPostedEvents();
    QVERIFY(pageModified[PirPage::kDetectionPageIndex]);
    QCOMPARE(page->writeParam(), 0);
    // The device holds corners in its own scale, so each expected corner is converted the way the
    // page does it before the two lists are compared, order included.
    QList<QPoint> stored;
    for (const QPoint &p : rectangle)
        stored << PirArea::toDevice(p, kArea);
    QCOMPARE(deviceVertices(emu.stored(rp::kType).items.at(0)), stored);

    // A drag along a line is no area: the picture stays empty and the hint says why.
    page->clearMaskZone();
    // The drag is 260 pixels wide but 2 high, too flat for an area. No corner may remain of it,
    // not even a partly placed one.
    drag(page->videoArea(), QPoint(40, 100), QPoint(300, 102));
    QCOMPARE(page->area().snapshot().placed, uint8_t(0));
    QVERIFY(page->areaHint()->text() != hint);
    // The refusal text is not permanent: the next press on the picture brings the usual hint back.
    click(page->videoArea(), QPoint(60, 60));
    QCOMPARE(page->areaHint()->text(), hint);
    page->stopPreview();
}

// Two ways for an area to be unfit: too few corners, where the text names how many were placed
// (3), and all six placed on the diagonal x = y, where they enclose nothing.
void TestPirPage::areaTheDeviceCannotTakeIsRefusedTheRestSaved_data()
{
    QTest::addColumn<QList<QPoint>>("clicks");
    QTest::addColumn<QString>("reason");
    QTest::newRow("three of six corners") << kHexagon.mid(0, 3) << uiText(8342).arg(3);
    const QList<QPoint> line{{40, 40}, {80, 80}, {120, 120}, {160, 160}, {200, 200}, {240, 240}};
    QTest::newRow("corners on one line") << line << uiText(8343);
}

// Save sends what the device can take: the sensitivity reaches it, the device keeps its area,
// the drawing stays on the page, and the operator is told which part was not saved and why.
void TestPirPage::areaTheDeviceCannotTakeIsRefusedTheRestSaved()
{
    QFETCH(QList<QPoint>, clicks);
    QFETCH(QString, reason);
    EmulatedRecorder emu(pir::displayDevice());
    QVERIFY(emu.start());
    // In device units, unlike the clicks. The corners differ from everything drawn below, so
    // finding them again proves that the drawing did not reach the device.
    const QList<QPoint> onDevice{{100, 100}, {100, 400}, {350, 500}, {600, 400}, {600, 100}, {350, 50}};
    setFirstRecord(emu, [&](QByteArray &r) {
        // Detection is on so that the controls are open, and sensitivity starts at 0 so that the 5
        // chosen later can only have come from the save.
        r[rp::Enable] = 1;
        r[rp::Sensitivity] = 0;
        for (int k = 0; k < 6; ++k) {
            const uint16_t xy[2] = {uint16_t(onDevice[k].x()), uint16_t(onDevice[k].y())};
            std::memcpy(r.data() + rp::vertexAt(k), xy, 4);
        }
    });
    // Both collectors are set up before the page: a refusal at Save is reported as a message, one
    // at a channel change as a toast, and the test tells them apart by where the text lands.
    Toasts toasts;
    Messages messages;
    BoundPir bound;
    QVERIFY(bound.bind(emu.port(), PirPage::DetectionVariant));
    PirPage *page = bound.page;
    QCOMPARE(page->readParam(), 0);

    choose(page->sensitivityBox(), 5);
    page->clearMaskZone();
    for (const QPoint &p : clicks)
        click(page->videoArea(), p);
    // State and write count are taken just before Save, to show afterwards that the drawing is
    // unchanged and that exactly one write went out.
    const PirArea::State drawn = page->area().snapshot();
    const int writes = emu.writes(rp::kType);
    // The result is -1 although the record was sent: it reports the refused area, not a failed
    // write.
    QCOMPARE(page->writeParam(), -1);
    const QString named = uiText(8341) + QStringLiteral(": ") + reason;
    // The message is the name of the refused part, a colon and the reason, then a closing
    // sentence. The toast at the channel change below carries the same text without that sentence.
    QCOMPARE(messages.texts, QStringList{named + QLatin1Char(' ') + uiText(8345)});
    QCOMPARE(emu.writes(rp::kType), writes + 1);
    const QByteArray written = emu.stored(rp::kType).items.at(0);
    QCOMPARE(int(written.at(rp::Sensitivity)), 5);
    QCOMPARE(deviceVertices(written), onDevice);
    // Nothing on the page was lost: the edits and the drawing to mend.
    QCOMPARE(page->sensitivityBox()->currentIndex(), 5);
    QCOMPARE(page->area().snapshot().vertices, drawn.vertices);
    QCOMPARE(page->area().snapshot().placed, drawn.placed);

    // Changing the channel: the operator is told, channel 1 keeps its area, channel 2 shows its own.
    choose(page->channelList(), 1);
    QCOMPARE(toasts.texts, QStringList{named});
    QCOMPARE(page->currentEntry(), 1);
    QCOMPARE(deviceVertices(page->records().at(0)), onDevice);
    QCOMPARE(page->area().snapshot().placed, uint8_t(0));
    // This save succeeds with 0 and adds no message, because the refused drawing is no longer on
    // the page. The corners of the first channel still go back as the device had them.
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(deviceVertices(emu.stored(rp::kType).items.at(0)), onDevice);
    QCOMPARE(messages.texts.size(), 1);
    page->stopPreview();
}

// Corners a device holds past its 704 x 576 picture are moved onto its edge, the operator is
// told, and the next save writes the corners so.
void TestPirPage::cornersPastThePictureAreClampedAndTold()
{
    EmulatedRecorder emu(pir::polygonDevice(2, 1));
    QVERIFY(emu.start());
    // Only the first corner, (900, 700), lies outside; the other five are valid, so the page has
    // one corner to move.
    const QList<QPoint> onDevice{{900, 700}, {100, 400}, {350, 500}, {600, 400}, {600, 100}, {350, 50}};
    setFirstRecord(emu, [&](QByteArray &r) {
        for (int k = 0; k < 6; ++k) {
            const uint16_t xy[2] = {uint16_t(onDevice[k].x()), uint16_t(onDevice[k].y())};
            std::memcpy(r.data() + rp::vertexAt(k), xy, 4);
        }
    });
    // Created before the page is read, since the notice is given during readParam.
    Toasts toasts;
    BoundPir bound;
    QVERIFY(bound.bind(emu.port(), PirPage::PolygonVariant));
    PirPage *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    QVERIFY(page->area().clampedOnLoad());
    QVERIFY(toasts.texts.contains(uiText(4401)));
    // Checked in drawing pixels: after loading, no corner may lie beyond the right or bottom edge
    // of the 375 x 300 area.
    for (const QPoint &v : page->area().snapshot().vertices)
        QVERIFY(v.x() <= kArea.width() && v.y() <= kArea.height());
    // Nothing is edited in between, so the moved corner goes to the device by a plain save.
    QCOMPARE(page->writeParam(), 0);
    const QList<QPoint> stored = deviceVertices(emu.stored(rp::kType).items.at(0));
    for (const QPoint &v : stored)
        QVERIFY2(rp::vertexInSpace(v.x(), v.y()), qPrintable(QStringLiteral("%1,%2").arg(v.x()).arg(v.y())));
    // The corner was moved on the drawing and converted back, and one drawing pixel is nearly 2
    // device units (704 / 375, 576 / 300). The limits therefore ask for a corner near 704, 576,
    // not for the exact values.
    QVERIFY(stored.at(0).x() >= 690 && stored.at(0).y() >= 560);
    page->stopPreview();
}

void TestPirPage::areaDrawnOverThePictureSurvivesARestart()
{
    EmulatedRecorder emu(pir::polygonDevice(4, 1));
    QVERIFY(emu.start());
    QList<QPoint> stored;
    for (const QPoint &p : kHexagon)
        stored << PirArea::toDevice(p, kArea);

    // Draw and save.
    {
        // The braces end the first session, page and login included, before the emulator is
        // stopped, so the second one starts with nothing held over from it.
        BoundPir bound;
        QVERIFY(bound.bind(emu.port(), PirPage::PolygonVariant));
        PirPage *page = bound.page;
        QCOMPARE(page->readParam(), 0);
        QVERIFY(page->isPreviewing());
        // The clicks wait for a decoded picture, so the area is really drawn over live video and
        // not over an empty surface.
        QTRY_VERIFY_WITH_TIMEOUT(!page->preview().surface()->picture().isNull(), kPictureWaitMs);
        for (const QPoint &p : kHexagon)
            click(page->videoArea(), p);
        QCOMPARE(page->area().snapshot().placed, PirArea::kAllPlaced);
        drainPostedEvents();
        QVERIFY(pageModified[PirPage::kPolygonPageIndex]);
        QCOMPARE(page->writeParam(), 0);
        QCOMPARE(deviceVertices(emu.stored(rp::kType).items.at(0)), stored);
        page->stopPreview();
    }

    // The same recorder object is started again and has to bring its saved records along. The port
    // is asked for anew afterwards instead of being remembered.
    emu.stop();
    QVERIFY(emu.start());

    // Read again and see it on the picture.
    {
        BoundPir bound;
        QVERIFY(bound.bind(emu.port(), PirPage::PolygonVariant));
        PirPage *page = bound.page;
        QCOMPARE(page->readParam(), 0);
        const PirArea::State s = page->area().snapshot();
        QCOMPARE(s.placed, PirArea::kAllPlaced);
        // Compared with the stored corners converted back, not with kHexagon: the way to device
        // units and back is rounded and need not end on the clicked pixel.
        for (int k = 0; k < 6; ++k)
            QCOMPARE(s.vertices[size_t(k)], PirArea::toArea(stored.at(k), kArea));
        // The left edge from vertex 1 to vertex 2 is painted yellow over the picture.
        const PreviewSurface *surface = page->preview().surface();
        // Takes the current picture at each poll, and a null one counts as not yet shown. Row 130
        // lies well inside the edge from y = 60 to y = 200, away from both corners, and one column
        // to either side is allowed for where the line falls.
        auto edgeShown = [&] {
            const QImage picture = surface->picture();
            if (picture.isNull())
                return false;
            for (int dx = -1; dx <= 1; ++dx)
                if (picture.pixel(s.vertices[0].x() + dx, 130) == qRgb(255, 255, 0))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(edgeShown(), kPictureWaitMs);
        page->stopPreview();
    }
}

// The alarm page of the display model is the one that never previews; the two pages on which an
// area is drawn do.
void TestPirPage::dialogOpensThePirPages_data()
{
    QTest::addColumn<orvadex::emu::DeviceSpec>("spec");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("variant");
    QTest::addColumn<bool>("previewing");
    QTest::newRow("polygon device, alarm menu") << pir::polygonDevice() << 65 << 2 << true;
    QTest::newRow("display model, alarm menu") << pir::displayDevice() << 66 << 0 << false;
    QTest::newRow("display model, display menu") << pir::displayDevice() << 67 << 1 << true;
}

void TestPirPage::dialogOpensThePirPages()
{
    QFETCH(orvadex::emu::DeviceSpec, spec);
    QFETCH(int, index);
    QFETCH(int, variant);
    QFETCH(bool, previewing);
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    // Declared before the dialog because the dialog keeps working with its device; being destroyed
    // in reverse order, the dialog goes first.
    RemoteLogin login;
    QVERIFY(login.login(emu.port()));
    RemoteSetWidget shell;
    shell.setDevice(&login.device);
    shell.show();
    shell.openPage(index);
    auto *page = qobject_cast<PirPage *>(shell.page(index));
    QVERIFY(page);
    QCOMPARE(page->variant(), variant);
    // The page is opened through the dialog here, without a direct readParam, so the test polls
    // until the first channel is shown instead of expecting it at once.
    QTRY_COMPARE_WITH_TIMEOUT(page->currentEntry(), 0, kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(page->isPreviewing(), previewing, kEventWaitMs);
    // Variant 0 has the recording controls but no video, variant 1 the video but no recording
    // controls, and variant 2 has both.
    QCOMPARE(page->videoArea()->isVisibleTo(page), variant != PirPage::LinkageVariant);
    QCOMPARE(page->recordGroup()->isVisibleTo(page), variant != PirPage::DetectionVariant);
    // Closes the dialog's work while the login and the emulator are still there.
    shell.shutdown();
}

void TestPirPage::switchByteByDevice_data()
{
    QTest::addColumn<orvadex::emu::DeviceSpec>("spec");
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("written");
    // The switch box carries the switch only on display models; elsewhere the group box does.
    QTest::newRow("display model: switch box") << pir::displayDevice() << 1 << "switch box" << 1;
    // The box is visible on this device too, and the choice is accepted, yet the saved switch byte
    // stays 0.
    QTest::newRow("other devices: switch box changes nothing") << pir::polygonDevice() << 1 << "switch box" << 0;
    QTest::newRow("other devices: group box") << pir::polygonDevice() << 2 << "group box" << 1;
}

void TestPirPage::switchByteByDevice()
{
    QFETCH(orvadex::emu::DeviceSpec, spec);
    QFETCH(int, variant);
    QFETCH(QString, control);
    QFETCH(int, written);
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    BoundPir bound;
    QVERIFY(bound.bind(emu.port(), variant));
    PirPage *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    // Visibility is checked in both switch-box rows, so the row that expects 0 cannot pass merely
    // because the box is hidden.
    if (control == QLatin1String("switch box")) {
        QVERIFY(page->switchBox()->isVisibleTo(page));
        choose(page->switchBox(), 1);
    } else {
        QVERIFY(page->detectionGroup());
        page->detectionGroup()->setChecked(true);
    }
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(int(emu.stored(rp::kType).items.at(0).at(rp::Enable)), written);
    page->stopPreview();
}

void TestPirPage::recordingControlsByDevice_data()
{
    QTest::addColumn<orvadex::emu::DeviceSpec>("spec");
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("recording");
    QTest::addColumn<bool>("editable");
    // A display model has no recording switch to click: its controls stay open whatever byte 17 says.
    QTest::newRow("display model, recording off") << pir::displayDevice() << 0 << 0 << true;
    QTest::newRow("display model, recording on") << pir::displayDevice() << 0 << 1 << true;
    QTest::newRow("recorder, recording off") << pir::polygonDevice() << 2 << 0 << false;
    QTest::newRow("recorder, recording on") << pir::polygonDevice() << 2 << 1 << true;
}

void TestPirPage::recordingControlsByDevice()
{
    QFETCH(orvadex::emu::DeviceSpec, spec);
    QFETCH(int, variant);
    QFETCH(int, recording);
    QFETCH(bool, editable);
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    // Detection is on, so that the recording byte alone decides whether the controls open. The
    // record time starts at 0 to make the later choice of entry 1 visible in the saved record.
    setFirstRecord(emu, [recording](QByteArray &r) {
        r[rp::Enable] = 1;
        r[rp::RecordEnable] = char(recording);
        r[rp::RecordTime] = 0;
    });
    BoundPir bound;
    QVERIFY(bound.bind(emu.port(), variant));
    PirPage *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    QVERIFY(page->recordGroup()->isVisibleTo(page));
    // The group carries a check box of its own except on the display model's alarm page, which is
    // why the recording byte cannot close the controls there.
    QCOMPARE(page->recordGroup()->isCheckable(), variant != 0);
    QCOMPARE(page->recordTimeBox()->isEnabled(), editable);
    if (editable) {
        choose(page->recordTimeBox(), 1);
        QCOMPARE(page->writeParam(), 0);
        const QByteArray w = emu.stored(rp::kType).items.at(0);
        QCOMPARE(int(w.at(rp::RecordTime)), 1);
        // The recording byte goes back as it was read, also as 0 on the display model: changing
        // the record time there does not turn recording on.
        QCOMPARE(int(w.at(rp::RecordEnable)), recording);
    }
    page->stopPreview();
}

// Each row names the control that carries the switch and one control that has to follow it, on
// each of the three variants.
void TestPirPage::controlsFollowTheDetectionSwitch_data()
{
    QTest::addColumn<orvadex::emu::DeviceSpec>("spec");
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("dependent");
    QTest::newRow("display model, display page: sensitivity") << pir::displayDevice() << 1 << "switch box" << "sensitivity";
    QTest::newRow("display model, display page: select all") << pir::displayDevice() << 1 << "switch box" << "select all";
    QTest::newRow("display model, alarm page: record time") << pir::displayDevice() << 0 << "switch box" << "record time";
    QTest::newRow("display model, alarm page: buzzer") << pir::displayDevice() << 0 << "switch box" << "buzzer";
    QTest::newRow("recorder: sensitivity") << pir::polygonDevice() << 2 << "group box" << "sensitivity";
    QTest::newRow("recorder: record time") << pir::polygonDevice() << 2 << "group box" << "record time";
}

// With the channel's detection off, what depends on it cannot be changed; it opens with the
// switch and closes with it again.
void TestPirPage::controlsFollowTheDetectionSwitch()
{
    QFETCH(orvadex::emu::DeviceSpec, spec);
    QFETCH(int, variant);
    QFETCH(QString, control);
    QFETCH(QString, dependent);
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    // Everything else that could close a control is out of the way: the channel has PIR and
    // recording is on. The detection switch is then the one thing that decides.
    setFirstRecord(emu, [](QByteArray &r) {
        r[rp::Available] = 1;
        r[rp::Enable] = 0;
        r[rp::RecordEnable] = 1;
    });
    BoundPir bound;
    QVERIFY(bound.bind(emu.port(), variant));
    PirPage *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    const QHash<QString, QWidget *> dependents{{QStringLiteral("sensitivity"), page->sensitivityBox()},
                                               {QStringLiteral("select all"), page->selectAllButton()},
                                               {QStringLiteral("record time"), page->recordTimeBox()},
                                               {QStringLiteral("buzzer"), page->list1477()}};
    // An unknown name gives a null pointer here, which the next check catches before it is used.
    QWidget *w = dependents.value(dependent);
    QVERIFY(w && w->isVisibleTo(page));
    // A failed QVERIFY inside the lambda leaves the lambda, not the test; the failure is still
    // recorded.
    auto turn = [&](bool on) {
        if (control == QLatin1String("switch box")) {
            QVERIFY(page->switchBox()->isVisibleTo(page));
            choose(page->switchBox(), on ? 1 : 0);
        } else {
            page->detectionGroup()->setChecked(on);
            // QGroupBox::setChecked emits toggled but not clicked, which comes from a user's
            // click, so the signal is sent by hand to act like one.
            emit page->detectionGroup()->clicked(on);
        }
    };
    QVERIFY(!w->isEnabled());
    turn(true);
    QVERIFY(w->isEnabled());
    turn(false);
    QVERIFY(!w->isEnabled());
    // The next read shows the switch the record holds, with its controls.
    setFirstRecord(emu, [](QByteArray &r) { r[rp::Enable] = 1; });
    // The switch was last turned off on the page, so the open control can only come from the byte
    // just put into the record.
    QCOMPARE(page->readParam(), 0);
    QVERIFY(w->isEnabled());
    page->stopPreview();
}

void TestPirPage::copyKeepsEachChannelsOwnBytes()
{
    EmulatedRecorder emu(pir::polygonDevice(4, 1));
    QVERIFY(emu.start());
    QList<QByteArray> seeded = emu.stored(rp::kType).items;
    for (int c = 0; c < 4; ++c) {
        // Every channel gets masks no other has, 1, 2, 4 and 8 in the low part and 0 to 3 in the
        // high part, so bytes taken over from the source would show at once.
        seeded[c][rp::RecordMask] = char(1u << c);
        seeded[c][rp::RecordMaskHigh] = char(c);
    }
    // Channel 2 is a copy target without PIR: it has to take the settings and still be marked as
    // not available afterwards.
    seeded[2][rp::Available] = 0;
    emu.emu->setParamRecords(0, rp::kType, QByteArray(), seeded);
    BoundPir bound;
    QVERIFY(bound.bind(emu.port(), PirPage::PolygonVariant));
    PirPage *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    for (const QPoint &p : kHexagon)
        click(page->videoArea(), p);
    choose(page->sensitivityBox(), 5);
    drainPostedEvents();
    // Cleared after the drawing, so that the mark found later is the one set by the copy.
    pageModified[PirPage::kPolygonPageIndex] = false;
    page->copyWindows();
    QVERIFY(page->copyWidget());
    // The channel on show is the source, so its own box cannot be ticked.
    QVERIFY(!page->copyWidget()->channelBoxes[0]->isEnabled());
    page->copyWidget()->channelBoxes[1]->setChecked(true);
    page->copyWidget()->channelBoxes[2]->setChecked(true);
    page->copyWidget()->okButton->click();
    drainPostedEvents();
    QVERIFY(pageModified[PirPage::kPolygonPageIndex]);
    QCOMPARE(page->writeParam(), 0);
    const QList<QByteArray> w = emu.stored(rp::kType).items;
    // Sensitivity and corners equal the source's, while the masks and the availability byte equal
    // what each target was seeded with.
    for (int c : {1, 2}) {
        QCOMPARE(int(w.at(c).at(rp::Sensitivity)), 5);
        QCOMPARE(deviceVertices(w.at(c)), deviceVertices(w.at(0)));
        QCOMPARE(w.at(c).mid(rp::RecordMask, 4), seeded.at(c).mid(rp::RecordMask, 4));
        QCOMPARE(w.at(c).mid(rp::RecordMaskHigh, 4), seeded.at(c).mid(rp::RecordMaskHigh, 4));
        QCOMPARE(w.at(c).at(rp::Available), seeded.at(c).at(rp::Available));
    }
    // Channel 3 was not ticked and has to come back byte for byte.
    QCOMPARE(w.at(3), seeded.at(3));
    page->stopPreview();
}

void TestPirPage::ipRecorderChannelsBySupport()
{
    orvadex::emu::DeviceSpec spec = pir::polygonDevice(4, 1);
    spec.kind = 3;
    spec.analogChannels = 0;
    EmulatedRecorder emu(spec);
    QVERIFY(emu.start());
    // Channel 1 offers PIR and its picture, 2 PIR without a picture, 3 no PIR, 4 is not connected.
    QVector<ZKChannelStatus> states = onlineChannels(4);
    // 0x080 is the PIR bit and 0x100 the picture bit: 0x182 has both, 0x082 has PIR alone and
    // 0x002 neither. The 0x102 used at the end has the picture without PIR.
    states[0].setWord(ZKChannelStatus::kAbilityOffset, 0x182);
    states[1].setWord(ZKChannelStatus::kAbilityOffset, 0x082);
    states[2].setWord(ZKChannelStatus::kAbilityOffset, 0x002);
    states[3].setState(0);
    Toasts toasts;
    BoundPir bound;
    // The steps of BoundPir::bind are spelled out because channelStates has to be set between
    // binding the page and initPage.
    QVERIFY(bound.login(emu.port()));
    bound.page = new PirPage(&bound.shell, PirPage::PolygonVariant, bound.block.info);
    bound.RemoteLogin::bind(bound.page);
    bound.page->channelStates = &states;
    bound.page->initPage();
    bound.shell.show();
    PirPage *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    // The channel that is not connected is left out of the list; the one without PIR is listed and
    // refused when chosen.
    QCOMPARE(page->channelList()->count(), 3);
    QCOMPARE(page->currentEntry(), 0);
    QVERIFY(page->isPreviewing());

    choose(page->channelList(), 2); // no PIR: refused
    QCOMPARE(page->channelList()->currentIndex(), 0);
    QCOMPARE(page->currentEntry(), 0);
    QCOMPARE(toasts.texts.size(), 1);
    choose(page->channelList(), 1); // no picture: shown without the video column
    QCOMPARE(page->currentEntry(), 1);
    QVERIFY(!page->isPreviewing());
    QVERIFY(!page->videoArea()->isVisibleTo(page));
    // The count runs on from the refusal: one toast for the channel without PIR and one for the
    // channel without a picture.
    QCOMPARE(toasts.texts.size(), 2);
    choose(page->channelList(), 0);
    QVERIFY(page->isPreviewing());
    QVERIFY(page->videoArea()->isVisibleTo(page));
    page->stopPreview();

    // No channel offers PIR: nothing is shown and nothing previews; channel 0's picture bit
    // decides whether the video column stays.
    for (ZKChannelStatus &s : states)
        s.setWord(ZKChannelStatus::kAbilityOffset, 0x102);
    // The page is read again with the changed abilities, and reading still succeeds. The entry -1
    // stands for no channel shown.
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->currentEntry(), -1);
    QVERIFY(!page->isPreviewing());
    QVERIFY(page->videoArea()->isVisibleTo(page));
    for (ZKChannelStatus &s : states)
        s.setWord(ZKChannelStatus::kAbilityOffset, 0x002);
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->currentEntry(), -1);
    QVERIFY(!page->videoArea()->isVisibleTo(page));
}

void TestPirPage::channelWithoutPir()
{
    EmulatedRecorder emu(pir::polygonDevice(2, 1));
    QVERIFY(emu.start());
    // The switch byte is on although the channel has no PIR, so the page has to show the box
    // ticked and closed, not unticked.
    setFirstRecord(emu, [](QByteArray &r) {
        r[rp::Available] = 0;
        r[rp::Enable] = 1;
    });
    BoundPir bound;
    QVERIFY(bound.bind(emu.port(), PirPage::PolygonVariant));
    PirPage *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    QVERIFY(!page->pirAvailable());
    QVERIFY(page->detectionGroup()->isChecked());
    QVERIFY(!page->detectionGroup()->isEnabled());
    QVERIFY(page->infoText()->isVisibleTo(page));
    QCOMPARE(page->infoText()->text(), uiText(2290));
    QVERIFY(!page->infoText()->text().isEmpty());
    // A click on the picture must neither place a corner nor mark the page, or a channel without
    // PIR could be given an area.
    click(page->videoArea(), QPoint(100, 100));
    QCOMPARE(page->area().snapshot().placed, uint8_t(0));
    drainPostedEvents();
    QVERIFY(!pageModified[PirPage::kPolygonPageIndex]);

    // The next channel has PIR again.
    choose(page->channelList(), 1);
    QVERIFY(page->pirAvailable());
    QVERIFY(!page->infoText()->isVisibleTo(page));
    QVERIFY(page->detectionGroup()->isEnabled());
    page->stopPreview();
}

void TestPirPage::defaultsMarkThePageModified()
{
    EmulatedRecorder emu(pir::polygonDevice(2, 1));
    QVERIFY(emu.start());
    // Seeded away from the default, so that the step from 4 to 0 shows that the defaults were
    // applied.
    setFirstRecord(emu, [](QByteArray &r) { r[rp::Sensitivity] = 4; });
    BoundPir bound;
    QVERIFY(bound.bind(emu.port(), PirPage::PolygonVariant));
    PirPage *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    QCOMPARE(page->sensitivityBox()->currentIndex(), 4);
    // Shows that reading alone leaves the page unmodified; the mark found after loadDefaultParam
    // is then due to the defaults.
    drainPostedEvents();
    QVERIFY(!pageModified[PirPage::kPolygonPageIndex]);
    QCOMPARE(page->loadDefaultParam(), 0);
    QCOMPARE(page->sensitivityBox()->currentIndex(), 0);
    drainPostedEvents();
    QVERIFY(pageModified[PirPage::kPolygonPageIndex]);
    page->stopPreview();
}

// Writes the main function that runs the class. Because the Q_OBJECT class is declared in a .cpp,
// its moc file is included below, after the class it refers to.
QTEST_MAIN(TestPirPage)
#include "tst_pirpage.moc"
