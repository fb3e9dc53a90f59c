// The older-generation perimeter-and-line page (566) and area rule page (568) against an emulated
// recorder of the older analytics generation: the conversions to and from the video area, device
// values kept while the operator leaves them alone, unset points kept as -1, an unfinished
// perimeter refused at save, the grouping divisor, the shown channel's own switch, the area masks
// and the drag into the lowest free area; the emulator's older layouts and their refusals; and a
// line drawn over the live picture seen again after a restart of the emulator.
#include "analyticsfixture.h"
#include "../emulatedpagetest.h"

#include "remoteconfig/analytics/oscpage.h"
#include "remoteconfig/analytics/peapage.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/recschedulebox.h"

#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "olderrulerecords.h"
#include "paramtypes.h"
#include "protocol/olderrules.h"
#include "widgets/zkcombobox.h"

#include <QGroupBox>
#include <QPainter>
#include <QPushButton>

using namespace AnalyticsTest;
namespace ol = orvadex::rec::olderrules;

namespace {
// Runs the two older rule pages against an emulated recorder and compares what they show, draw and
// save with the raw records on the device side. Most tests build records with olderRecords and
// putPoints, hand them over through readOlder, act on the page as an operator would, call
// writeParam and then inspect the stored bytes. Records hold signed 16-bit device coordinates with
// -1 for unset; the page shows them scaled to its video area, and since that scaling loses
// precision, values the operator did not touch must come back from the device copy. Overlay
// colours are read from an image painted without the video, except in the restart test, which
// waits for the live picture.
constexpr int kPictureWaitMs = 60000;
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kDirection = qRgb(80, 241, 241);
const QRgb kNothing = qRgb(0, 0, 0);

// The page's overlay alone, painted on black as the render thread would paint it.
QImage overlayOf(OlderRulePage *page)
{
    // RGB32 pixels read back fully opaque, as qRgb values are, so colours can be compared
    // directly.
    QImage image(OlderRulePage::kAreaWidth, OlderRulePage::kAreaHeight, QImage::Format_RGB32);
    image.fill(kNothing);
    QPainter painter(&image);
    OlderRulePage::drawCallback(&painter, image.width(), image.height(), page, 0, 0);
    // The painter must let go of the image before it is returned and read.
    painter.end();
    return image;
}

// Counts exact matches only, so smoothed edge pixels are left out. The rectangle may reach past
// the image: the contains test comes first and keeps pixel from being asked for a point outside.
// QRect's bottom and right are inclusive, hence the two <= loops.
int pixelsOf(const QImage &image, QRect where, QRgb colour)
{
    int n = 0;
    for (int y = where.top(); y <= where.bottom(); ++y)
        for (int x = where.left(); x <= where.right(); ++x)
            n += image.rect().contains(x, y) && image.pixel(x, y) == colour ? 1 : 0;
    return n;
}

// A recorder of the older analytics generation: byte 416 bit 3 without bit 5.
orvadex::emu::DeviceSpec olderRecorder(int channels = 4, int divisor = 1, int outputs = 1)
{
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    spec.channels = channels;
    spec.analogChannels = channels;
    // 0x08 is bit 3 alone. This byte is what marks the device as one of the older generation.
    spec.profile.bytes << QPair<int, uint8_t>{ol::kAnalyticsByte, 0x08};
    spec.profile.divisor = uint8_t(divisor);
    spec.profile.alarmOutputs = uint8_t(outputs);
    for (int c = 0; c < channels; ++c)
        spec.analytics << uint8_t(0x3F);
    return spec;
}

// Factory-like records of the older layouts: every point (566) or area (568) unset.
QList<QByteArray> olderRecords(int type, int channels)
{
    QList<QByteArray> out;
    for (int c = 0; c < channels; ++c) {
        QByteArray r(ol::kSize, '\0');
        // The first four bytes of a record hold its own size.
        const int32_t word = ol::kSize;
        std::memcpy(r.data(), &word, 4);
        // Filling with 0xFF makes each signed 16-bit value -1, the mark of an unset coordinate.
        // The rest of the record stays zero: switches off, rule types 0 and no area in use.
        if (type == ol::kLineType)
            std::memset(r.data() + ol::Slots, 0xFF, size_t(ol::SlotSize * ol::SlotCount));
        else
            std::memset(r.data() + ol::AreaRects, 0xFF, size_t(ol::AreaEntrySize * ol::AreaEntries));
        out << r;
    }
    return out;
}

// Writes x and then y, four bytes a point, and leaves later points as they were, so two points in
// a fresh slot leave the rest unset. Two points also make an area rectangle: left and top, then
// right and bottom.
void putPoints(QByteArray &r, int at, const QList<QPoint> &points)
{
    for (int k = 0; k < points.size(); ++k) {
        setS16At(r, at + 4 * k, points[k].x());
        setS16At(r, at + 4 * k + 2, points[k].y());
    }
}

QList<QPoint> pointsAt(const QByteArray &r, int at, int count)
{
    QList<QPoint> out;
    for (int k = 0; k < count; ++k)
        out << QPoint(s16At(r, at + 4 * k), s16At(r, at + 4 * k + 2));
    return out;
}

// Returns left, top, right and bottom. Entries run through the rules four at a time, so entry 4 is
// the first area of rule 2.
QList<int> entryAt(const QByteArray &r, int entry)
{
    const int at = ol::areaAt(entry);
    return {s16At(r, at), s16At(r, at + 2), s16At(r, at + 4), s16At(r, at + 6)};
}

QList<int> unsetEntry()
{
    return {-1, -1, -1, -1};
}

// Stops at the first step that fails. The recorder has to be running before the page can be bound
// to its port, and the page has to be bound before it reads. Without records of its own, the test
// works on the emulator's factory ones.
template <class Page>
bool readOlder(EmulatedRecorder &emu, BoundPage<Page> &bound)
{
    return emu.start() && bound.bind(emu.port()) && bound.page->readParam() == 0;
}

// The same with the records in place on the device before the page reads them.
template <class Page>
bool readOlder(EmulatedRecorder &emu, BoundPage<Page> &bound, int type, const QList<QByteArray> &records)
{
    if (!emu.start())
        return false;
    // Has to come after the start and before the read: the page fills its form from what readParam
    // fetches.
    emu.emu->setParamRecords(0, type, QByteArray(), records);
    return bound.bind(emu.port()) && bound.page->readParam() == 0;
}
} // namespace

// Tests that use a recorder and a page declare the page later or in an inner scope, so it is
// destroyed first, while the recorder it talks to still exists. Keep that order when adding a
// test.
class TestOlderRulePages : public EmulatedPageTestCase
{
    Q_OBJECT
private slots:
    void coordinatesConvertBothWays_data();
    void coordinatesConvertBothWays();
    void linePointsKeptUntilTheOperatorPlacesThem();
    void unfinishedPerimeterRefusesTheSave();
    void lineSidesLieOnThePerpendicular_data();
    void lineSidesLieOnThePerpendicular();
    void pressOnAFirstPointTogglesItsRule_data();
    void pressOnAFirstPointTogglesItsRule();
    void furtherPointsMustLeaveTheFirstPoint_data();
    void furtherPointsMustLeaveTheFirstPoint();
    void unsetPointsStayUnset();
    void channelListFollowsTheGroupingDivisor_data();
    void channelListFollowsTheGroupingDivisor();
    void shownChannelShowsAndKeepsItsOwnSwitch();
    void channelRowDoesNotFollowTheSwitch_data();
    void channelRowDoesNotFollowTheSwitch();
    void typeChangeFreesTheRuleNumber();
    void outputsBeyondTheRecordsRoomAreNotOffered();
    void untouchedRectanglesKeepTheDeviceValues();
    void areaMaskOfZeroStartsNoDrag();
    void dragFillsTheLowestFreeAreaInUse();
    void dragNeedsFourPixelsEitherWay_data();
    void dragNeedsFourPixelsEitherWay();
    void dragEndStaysOnThePictureAndIsSaved_data();
    void dragEndStaysOnThePictureAndIsSaved();
    void onlyTheLinePageNamesItsBox1470();
    void copyReachesEveryCheckedChannelKeepingItsRecordChannels();
    void newRuleNumberSelectsItsRectanglesForClear();
    void cameraKeepsOneSceneInByte26();
    void emulatorTakesOnlyTheOlderLayouts_data();
    void emulatorTakesOnlyTheOlderLayouts();
    void olderLineDrawnOverThePictureSurvivesARestart();
    void lineOverlayShowsSelectionAndDirection_data();
    void lineOverlayShowsSelectionAndDirection();
    void areaOverlayFollowsMaskAndSelection_data();
    void areaOverlayFollowsMaskAndSelection();
};

void TestOlderRulePages::coordinatesConvertBothWays_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("areaExtent");
    QTest::addColumn<int>("deviceExtent");
    QTest::addColumn<bool>("rounded");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("storedBack");
    // Lines and perimeters truncate both ways; the area rectangles add 0.5 first.
    QTest::newRow("line x 352") << 352 << 375 << 704 << false << 187 << 351;
    // y doubles as the exact case: 288 gives 150 and comes back as 288. x 352 gives 187.5, is cut
    // to 187 and returns as 351, one less than it was.
    QTest::newRow("line y 288") << 288 << 300 << 576 << false << 150 << 288;
    QTest::newRow("line x 703") << 703 << 375 << 704 << false << 374 << 702;
    // -1 must pass through unscaled in both directions. Plain scaling would cut it to 0, and an
    // unset point would turn into a real one.
    QTest::newRow("line unset") << -1 << 375 << 704 << false << -1 << -1;
    QTest::newRow("area left 100") << 100 << 375 << 704 << true << 53 << 99;
    QTest::newRow("area top 100") << 100 << 300 << 576 << true << 52 << 100;
    // 200 gives 106.5, and the added half makes it 107; back again, 200.9 becomes 201. Rounding
    // can thus move a value up, where the lines' cutting can only lower it.
    QTest::newRow("area right 200") << 200 << 375 << 704 << true << 107 << 201;
    QTest::newRow("area bottom 150") << 150 << 300 << 576 << true << 78 << 150;
    QTest::newRow("area unset") << -1 << 375 << 704 << true << -1 << -1;
}

void TestOlderRulePages::coordinatesConvertBothWays()
{
    QFETCH(int, device);
    QFETCH(int, areaExtent);
    QFETCH(int, deviceExtent);
    QFETCH(bool, rounded);
    QFETCH(int, shown);
    QFETCH(int, storedBack);
    // The second conversion starts from the shown value and not from the device value, as in a
    // save after the page has displayed a point.
    const int area = rounded ? OlderGeometry::toAreaRounded(device, areaExtent, deviceExtent)
                             : OlderGeometry::toArea(device, areaExtent, deviceExtent);
    QCOMPARE(area, shown);
    QCOMPARE(rounded ? OlderGeometry::toDeviceRounded(area, areaExtent, deviceExtent)
                     : OlderGeometry::toDevice(area, areaExtent, deviceExtent),
             storedBack);
}

void TestOlderRulePages::linePointsKeptUntilTheOperatorPlacesThem()
{
    EmulatedRecorder emu(olderRecorder());
    QList<QByteArray> records = olderRecords(ol::kLineType, 4);
    records[0][ol::Switch] = 1;
    records[0][ol::RuleSwitches] = 0x01;
    putPoints(records[0], ol::slotAt(0), {{100, 100}, {352, 288}});
    BoundPage<PEAPage> bound;
    QVERIFY(readOlder(emu, bound, ol::kLineType, records));
    PEAPage *page = bound.page;
    QVERIFY(page->channelGroup()->isChecked());
    QCOMPARE(page->lineShape(0)->e, QPoint(187, 150));

    // The operator places rule 2 starting where rule 1 ends on the picture.
    click(page->videoArea(), QPoint(187, 150));
    click(page->videoArea(), QPoint(300, 250));
    // Only a rule's first point takes a press as a selection. The press on rule 1's end therefore
    // began rule 2, and both rules now count as drawn.
    QCOMPARE(page->drawnBits(), uint8_t(0x03));
    QCOMPARE(page->writeParam(), 0);
    const QByteArray stored = emu.stored(ol::kLineType).items.at(0);
    // Rule 1 keeps 352, although its shown x of 187 would convert to 351. Rule 2 was pressed on
    // that same pixel and does get 351.
    QCOMPARE(pointsAt(stored, ol::slotAt(0), 3), (QList<QPoint>{{100, 100}, {352, 288}, {-1, -1}}));
    QCOMPARE(pointsAt(stored, ol::slotAt(1), 3), (QList<QPoint>{{351, 288}, {563, 480}, {-1, -1}}));
    QCOMPARE(int(stored.at(ol::Switch)), 1);
}

void TestOlderRulePages::unfinishedPerimeterRefusesTheSave()
{
    EmulatedRecorder emu(olderRecorder());
    QList<QByteArray> records = olderRecords(ol::kLineType, 4);
    records[0][ol::Switch] = 1;
    BoundPage<PEAPage> bound;
    QVERIFY(readOlder(emu, bound, ol::kLineType, records));
    PEAPage *page = bound.page;
    page->ruleButton()->click();
    choose(page->ruleTypeBox(), 1);
    // Three short of the eight a perimeter needs.
    const QList<QPoint> five{{50, 50}, {150, 40}, {200, 120}, {150, 200}, {60, 180}};
    for (const QPoint &p : five)
        click(page->videoArea(), p);
    // One bit for each placed vertex, so five vertices give 0x1F.
    QCOMPARE(page->pointBits(), uint8_t(0x1F));
    QCOMPARE(page->polygonShape(0)->at(3), QPoint(150, 200));

    Messages messages;
    // Taken just before the save, so the comparison below shows that the refusal came before
    // anything was sent.
    const int writes = emu.writes(ol::kLineType);
    QCOMPARE(page->writeParam(), -1);
    QCOMPARE(messages.texts, QStringList{uiText(4560)});
    QCOMPARE(emu.writes(ol::kLineType), writes);

    // Clear gives the half-placed perimeter up; the next press starts a new rule.
    page->clearButton()->click();
    QCOMPARE(page->pointBits(), uint8_t(0));
    QVERIFY(page->awaitingFirstPoint());
    QVERIFY(!page->polygonShape(0));
    QCOMPARE(page->writeParam(), 0);
    // The abandoned vertices must not reach the device: all eight points of the slot are unset
    // again.
    QCOMPARE(pointsAt(emu.stored(ol::kLineType).items.at(0), ol::slotAt(0), 8), QList<QPoint>(8, QPoint(-1, -1)));
}

void TestOlderRulePages::lineSidesLieOnThePerpendicular_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<QPoint>("mid");
    QTest::addColumn<QPoint>("a");
    QTest::addColumn<QPoint>("b");
    // A and B: the point three eighths along turned a quarter about the midpoint, each value truncated.
    QTest::newRow("left to right") << QPoint(0, 0) << QPoint(80, 0) << QPoint(40, 0) << QPoint(40, -10) << QPoint(40, 10);
    QTest::newRow("top to bottom") << QPoint(100, 20) << QPoint(100, 100) << QPoint(100, 60) << QPoint(110, 60)
                                   << QPoint(90, 60);
    // The midpoint is cut to (55, 36) and the point three eighths along to (44, 32), an offset of
    // (-11, -4). Turned, that is (4, -11), which puts A at (59, 25) and B opposite it at (51, 47).
    QTest::newRow("slanted, truncating") << QPoint(10, 20) << QPoint(101, 53) << QPoint(55, 36) << QPoint(59, 25)
                                         << QPoint(51, 47);
}

void TestOlderRulePages::lineSidesLieOnThePerpendicular()
{
    QFETCH(QPoint, start);
    QFETCH(QPoint, end);
    QFETCH(QPoint, mid);
    QFETCH(QPoint, a);
    QFETCH(QPoint, b);
    const PeaLineShape l = peaLineShape(start, end);
    QCOMPARE(l.s, start);
    QCOMPARE(l.e, end);
    QCOMPARE(l.m, mid);
    QCOMPARE(l.a, a);
    QCOMPARE(l.b, b);
}

void TestOlderRulePages::pressOnAFirstPointTogglesItsRule_data()
{
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<bool>("selects");
    // The grab square runs from three pixels before the first point to two after it.
    QTest::newRow("on the point") << QPoint(0, 0) << true;
    QTest::newRow("top-left corner") << QPoint(-3, -3) << true;
    QTest::newRow("bottom-right corner") << QPoint(2, 2) << true;
    QTest::newRow("one right of the square") << QPoint(3, 0) << false;
    QTest::newRow("one below the square") << QPoint(0, 3) << false;
    QTest::newRow("one left of the square") << QPoint(-4, 0) << false;
    QTest::newRow("one above the square") << QPoint(0, -4) << false;
}

void TestOlderRulePages::pressOnAFirstPointTogglesItsRule()
{
    QFETCH(QPoint, offset);
    QFETCH(bool, selects);
    EmulatedRecorder emu(olderRecorder());
    QList<QByteArray> records = olderRecords(ol::kLineType, 4);
    records[0][ol::Switch] = 1;
    // One bit per rule, set for a perimeter: 0x02 makes rule 2 a perimeter and leaves rule 1 a
    // line.
    records[0][ol::RuleTypes] = 0x02;
    putPoints(records[0], ol::slotAt(0), {{100, 100}, {352, 288}});
    putPoints(records[0], ol::slotAt(1), {{400, 100}, {600, 100}, {600, 300}, {550, 400}, {500, 450}, {450, 400},
                                          {420, 300}, {400, 200}});
    BoundPage<PEAPage> bound;
    QVERIFY(readOlder(emu, bound, ol::kLineType, records));
    PEAPage *page = bound.page;
    const QPoint lineStart = page->lineShape(0)->s;
    const QPoint perimeterStart = page->polygonShape(1)->at(0);
    // 100 * 375 / 704 is 53.2 and 100 * 300 / 576 is 52.08, both cut. The offsets apply to these
    // shown pixels and not to the device values.
    QCOMPARE(lineStart, QPoint(53, 52));
    QCOMPARE(perimeterStart, QPoint(213, 52));
    click(page->videoArea(), lineStart + offset);
    QCOMPARE(page->selectedBits(), uint8_t(selects ? 0x01 : 0x00));
    // A second press anywhere in the square of the same rule turns it off again; the perimeter
    // is taken by its point 0 in the same way.
    if (selects) {
        click(page->videoArea(), lineStart + offset);
        QCOMPARE(page->selectedBits(), uint8_t(0));
    }
    // A press that missed the square may have begun a further rule. Clear drops its pending point,
    // so the next press is again judged as a first press; with nothing selected, the two loaded
    // rules stay.
    page->clearButton()->click();
    click(page->videoArea(), perimeterStart + offset);
    QCOMPARE(page->selectedBits(), uint8_t(selects ? 0x02 : 0x00));
}

void TestOlderRulePages::furtherPointsMustLeaveTheFirstPoint_data()
{
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<bool>("taken");
    // More than three pixels away along x or along y.
    QTest::newRow("2 and 2 away") << QPoint(2, 2) << false;
    QTest::newRow("3 and 3 away") << QPoint(-3, 3) << false;
    QTest::newRow("4 above") << QPoint(0, -4) << true;
    QTest::newRow("4 to the right") << QPoint(4, 0) << true;
    QTest::newRow("4 to the left, 1 down") << QPoint(-4, 1) << true;
}

void TestOlderRulePages::furtherPointsMustLeaveTheFirstPoint()
{
    QFETCH(QPoint, offset);
    QFETCH(bool, taken);
    EmulatedRecorder emu(olderRecorder());
    QList<QByteArray> records = olderRecords(ol::kLineType, 4);
    records[0][ol::Switch] = 1;
    records[0][ol::RuleTypes] = 0x02; // rule 1 a line, rule 2 a perimeter
    BoundPage<PEAPage> bound;
    QVERIFY(readOlder(emu, bound, ol::kLineType, records));
    PEAPage *page = bound.page;
    const QPoint first(100, 100);
    click(page->videoArea(), first);
    click(page->videoArea(), first + offset);
    // A refused second press leaves the rule without a line and its first point still waiting, so
    // the perimeter part below cannot follow.
    QCOMPARE(page->drawnBits(), uint8_t(taken ? 0x01 : 0x00));
    if (!taken)
        return;
    QCOMPARE(page->lineShape(0)->e, first + offset);

    // A perimeter's later vertices are measured against its first vertex, not the one before.
    const QPoint start(200, 200);
    click(page->videoArea(), start);
    // Rule 1 is finished, so presses now go to rule 2, which the record marks as a perimeter.
    click(page->videoArea(), start + QPoint(40, 0));
    QCOMPARE(page->pointBits(), uint8_t(0x03));
    click(page->videoArea(), start + offset);
    QCOMPARE(page->pointBits(), uint8_t(0x07));
    // Only 1 and 1 from the first vertex, so refused. With the offset (0, -4) it is five pixels
    // below the vertex just placed, far enough from that one, which shows that the first vertex is
    // the measure.
    click(page->videoArea(), start + QPoint(1, 1));
    QCOMPARE(page->pointBits(), uint8_t(0x07));
}

void TestOlderRulePages::unsetPointsStayUnset()
{
    EmulatedRecorder emu(olderRecorder());
    QList<QByteArray> records = olderRecords(ol::kLineType, 4);
    records[0][ol::Switch] = 1;
    records[0][ol::RuleSwitches] = 0x03;
    records[0][ol::RuleTypes] = 0x02;
    // 40 would not survive the scaling: it shows at 21, which converts back to 39. The byte
    // comparison at the end holds only if the device values are kept.
    putPoints(records[0], ol::slotAt(0), {{40, 500}, {600, 520}});
    // A perimeter the device holds with five of its eight points.
    putPoints(records[0], ol::slotAt(1), {{100, 100}, {300, 80}, {400, 200}, {300, 300}, {120, 280}});
    BoundPage<PEAPage> bound;
    QVERIFY(readOlder(emu, bound, ol::kLineType, records));
    PEAPage *page = bound.page;
    const PeaPolygonShape shape = *page->polygonShape(1);
    for (int k = 5; k < 8; ++k)
        QCOMPARE(shape[size_t(k)], QPoint(-1, -1));
    // Five vertices block the save when the operator has just placed them, but not when they came
    // from the device and were left alone.
    QCOMPARE(page->writeParam(), 0);
    const QByteArray stored = emu.stored(ol::kLineType).items.at(0);
    QCOMPARE(stored.mid(ol::Slots, ol::SlotSize * ol::SlotCount), records[0].mid(ol::Slots, ol::SlotSize * ol::SlotCount));
}

void TestOlderRulePages::channelListFollowsTheGroupingDivisor_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("divisor");
    QTest::addColumn<int>("entries");
    QTest::newRow("divisor 2, 16 channels") << 16 << 2 << 8;
    // A divisor of 0 must not reach the division, so it counts as 1 and the list shows all 8
    // channels.
    QTest::newRow("divisor 0 taken as 1") << 8 << 0 << 8;
    // Whole groups only: 8 / 3 gives 2, and the two channels left over get no entry.
    QTest::newRow("divisor 3, 8 channels") << 8 << 3 << 2;
}

void TestOlderRulePages::channelListFollowsTheGroupingDivisor()
{
    QFETCH(int, channels);
    QFETCH(int, divisor);
    QFETCH(int, entries);
    EmulatedRecorder emu(olderRecorder(channels, divisor));
    BoundPage<PEAPage> bound;
    QVERIFY(readOlder(emu, bound));
    QCOMPARE(bound.page->channelBox()->count(), entries);
    QCOMPARE(bound.page->channelBox()->itemText(entries - 1), uiText(ParamDlg::kChannelText) + QString::number(entries));
    // The divisor shortens the list but not the data: the page still holds one record for each
    // device channel.
    QCOMPARE(bound.page->recordCount(), channels);
}

void TestOlderRulePages::shownChannelShowsAndKeepsItsOwnSwitch()
{
    EmulatedRecorder emu(olderRecorder());
    QList<QByteArray> records = olderRecords(ol::kLineType, 4);
    records[1][ol::Switch] = 1;
    BoundPage<PEAPage> bound;
    QVERIFY(readOlder(emu, bound, ol::kLineType, records));
    PEAPage *page = bound.page;
    // Channel 1 is off although channel 2 is on: the save must not switch channel 1 on.
    QVERIFY(!page->channelGroup()->isChecked());
    page->channelBox()->setCurrentIndex(1);
    QVERIFY(page->channelGroup()->isChecked());
    // Going back must show channel 1's own switch, not the one channel 2 has just put in the group
    // box.
    page->channelBox()->setCurrentIndex(0);
    QVERIFY(!page->channelGroup()->isChecked());
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(int(emu.stored(ol::kLineType).items.at(0).at(ol::Switch)), 0);
}

void TestOlderRulePages::channelRowDoesNotFollowTheSwitch_data()
{
    QTest::addColumn<int>("stored"); // channel 1's switch as read
    QTest::addColumn<int>("chosen"); // the group's check set by the operator, -1 untouched
    QTest::addColumn<bool>("editable");
    QTest::newRow("read off") << 0 << -1 << false;
    QTest::newRow("read on") << 1 << -1 << true;
    QTest::newRow("switched off") << 1 << 0 << false;
    QTest::newRow("switched on") << 0 << 1 << true;
}

void TestOlderRulePages::channelRowDoesNotFollowTheSwitch()
{
    QFETCH(int, stored);
    QFETCH(int, chosen);
    QFETCH(bool, editable);
    EmulatedRecorder emu(olderRecorder());
    QList<QByteArray> records = olderRecords(ol::kLineType, 4);
    records[0][ol::Switch] = char(stored);
    BoundPage<PEAPage> bound;
    QVERIFY(readOlder(emu, bound, ol::kLineType, records));
    PEAPage *page = bound.page;
    // -1 leaves the check as the read set it, so the same assertions cover both a switch that was
    // read and one the operator changed.
    if (chosen >= 0)
        page->channelGroup()->setChecked(chosen != 0);
    QCOMPARE(page->channelGroup()->isChecked(), editable);
    QVERIFY(page->channelBox()->isEnabled());
    QVERIFY(page->copyButton()->isEnabled());
    // These follow the switch, while the channel list and the copy button above stay usable;
    // otherwise an operator could not leave a channel that is off.
    for (QWidget *w : QList<QWidget *>{page->alarmButton(), page->ruleButton(), page->clearButton(), page->alarmPanel()})
        QCOMPARE(w->isEnabled(), editable);
    click(page->videoArea(), QPoint(40, 40));
    click(page->videoArea(), QPoint(200, 60));
    // Two presses make a line only while the channel is on; on a channel that is off the picture
    // ignores them.
    QCOMPARE(page->drawnBits() != 0, editable);
    // Another channel is chosen from a channel that is off, and the form follows that channel.
    page->channelBox()->setCurrentIndex(1);
    // Channel 2's record has its switch at 0, so the form has moved to a channel that is off, and
    // the row is still enabled.
    QCOMPARE(page->shownChannel(), 1);
    QVERIFY(page->channelBox()->isEnabled());
    QVERIFY(page->copyButton()->isEnabled());
}

void TestOlderRulePages::typeChangeFreesTheRuleNumber()
{
    EmulatedRecorder emu(olderRecorder());
    QList<QByteArray> records = olderRecords(ol::kLineType, 4);
    records[0][ol::Switch] = 1;
    BoundPage<PEAPage> bound;
    QVERIFY(readOlder(emu, bound, ol::kLineType, records));
    PEAPage *page = bound.page;
    click(page->videoArea(), QPoint(40, 40));
    click(page->videoArea(), QPoint(200, 60));
    QCOMPARE(page->drawnBits(), uint8_t(0x01));
    page->ruleButton()->click();
    choose(page->ruleTypeBox(), 1);
    // The finished line is dropped with its bit, not turned into a perimeter: two points are no
    // use to a shape that needs eight.
    QCOMPARE(page->drawnBits(), uint8_t(0));
    QVERIFY(!page->lineShape(0));
    // Rule 1 is offered again, now as a perimeter.
    click(page->videoArea(), QPoint(40, 40));
    click(page->videoArea(), QPoint(200, 60));
    QVERIFY(page->polygonShape(0));
    // The same two presses that completed the line before now give only the first two vertices, so
    // the perimeter is still unfinished.
    QCOMPARE(page->pointBits(), uint8_t(0x03));
}

void TestOlderRulePages::outputsBeyondTheRecordsRoomAreNotOffered()
{
    // Eight alarm outputs on the device, more than the record has bytes for.
    EmulatedRecorder emu(olderRecorder(4, 1, 8));
    QList<QByteArray> records = olderRecords(ol::kLineType, 4);
    records[0][16] = 0x05; // record channels 1 and 3
    BoundPage<PEAPage> bound;
    QVERIFY(readOlder(emu, bound, ol::kLineType, records));
    PEAPage *page = bound.page;
    QCOMPARE(page->outputStrip()->count(), OlderRulePage::kOutputRoom);
    // The mask has more bits than the strip has boxes, so the surplus bits have nothing to check.
    page->outputStrip()->setCheckedMask(0xFF);
    QCOMPARE(page->writeParam(), 0);
    const QByteArray stored = emu.stored(ol::kLineType).items.at(0);
    // Each output takes one byte from 12 on. Eight of them would run over bytes 16 to 19, where
    // the record channels are kept, and the 0x05 checked next would be lost.
    QCOMPARE(stored.mid(12, 4), QByteArray(4, '\1'));
    QCOMPARE(u32At(stored, 16), 0x05u);
}

void TestOlderRulePages::untouchedRectanglesKeepTheDeviceValues()
{
    EmulatedRecorder emu(olderRecorder());
    QList<QByteArray> records = olderRecords(ol::kAreaType, 4);
    records[0][ol::Switch] = 1;
    // The mask says which areas are in use, one bit each. Whether an area has a rectangle is a
    // separate matter, kept in presence.
    records[0][ol::AreaMasks] = 0x03;
    putPoints(records[0], ol::areaAt(0), {{100, 100}, {200, 150}});
    putPoints(records[0], ol::areaAt(1), {{0, 0}, {0, 0}});
    BoundPage<OSCPage> bound;
    QVERIFY(readOlder(emu, bound, ol::kAreaType, records));
    OSCPage *page = bound.page;
    // The right edge is rounded: 200 gives 106.5 and shows as 107, where cutting would give 106.
    QCOMPARE(page->rect(0), (OscAreaRect{53, 52, 107, 78}));
    // Four zeros are no rectangle.
    QCOMPARE(page->presence(0), uint8_t(0x01));
    QCOMPARE(page->writeParam(), 0);
    const QByteArray stored = emu.stored(ol::kAreaType).items.at(0);
    // Converted back from the picture, 53 and 107 would be saved as 99 and 201. The original 100
    // and 200 show that an untouched rectangle is taken from the device copy.
    QCOMPARE(entryAt(stored, 0), (QList<int>{100, 100, 200, 150}));
    // The four zeros are replaced with the unset mark on saving, while the area's mask bit below
    // is kept.
    QCOMPARE(entryAt(stored, 1), unsetEntry());
    QCOMPARE(int(stored.at(ol::AreaMasks)), 0x03);
}

void TestOlderRulePages::areaMaskOfZeroStartsNoDrag()
{
    EmulatedRecorder emu(olderRecorder());
    QList<QByteArray> records = olderRecords(ol::kAreaType, 4);
    records[0][ol::Switch] = 1;
    BoundPage<OSCPage> bound;
    QVERIFY(readOlder(emu, bound, ol::kAreaType, records));
    OSCPage *page = bound.page;
    mouse(page->videoArea(), QEvent::MouseButtonPress, QPoint(30, 30));
    // The drag is turned down at the press: with no area in use, there is none for a rectangle to
    // go to. The move and release that follow must then do nothing.
    QVERIFY(!page->dragArmed());
    mouse(page->videoArea(), QEvent::MouseMove, QPoint(130, 130));
    mouse(page->videoArea(), QEvent::MouseButtonRelease, QPoint(130, 130));
    QCOMPARE(page->presence(0), uint8_t(0));
    QCOMPARE(page->rect(0), OscAreaRect{});
}

void TestOlderRulePages::dragFillsTheLowestFreeAreaInUse()
{
    EmulatedRecorder emu(olderRecorder());
    QList<QByteArray> records = olderRecords(ol::kAreaType, 4);
    records[0][ol::Switch] = 1;
    // Area 3 gets a rectangle below and area 2 is not in use, which leaves area 1 as the only
    // place for the drag.
    records[0][ol::AreaMasks] = 0x05; // areas 1 and 3 in use
    putPoints(records[0], ol::areaAt(2), {{400, 300}, {600, 500}});
    BoundPage<OSCPage> bound;
    QVERIFY(readOlder(emu, bound, ol::kAreaType, records));
    OSCPage *page = bound.page;
    QCOMPARE(page->presence(0), uint8_t(0x04));
    drag(page->videoArea(), QPoint(20, 20), QPoint(120, 100));
    QCOMPARE(page->rect(0), (OscAreaRect{20, 20, 120, 100}));
    QCOMPARE(page->presence(0), uint8_t(0x05));
    // The release ends the drag; nothing carries over to the next mouse move.
    QVERIFY(!page->dragArmed());
    // The page's change mark is set through a posted event, so the queue has to be emptied before
    // the flag is read.
    drainPostedEvents();
    QVERIFY(pageModified[OSCPage::kPageIndex]);
    QCOMPARE(page->writeParam(), 0);
    const QByteArray stored = emu.stored(ol::kAreaType).items.at(0);
    // Areas round where lines cut: 20 gives 37.5 plus a half and so 38, while a line end at the
    // same pixel is stored as 37. Area 3 was not touched and keeps its exact values.
    QCOMPARE(entryAt(stored, 0), (QList<int>{38, 38, 225, 192}));
    QCOMPARE(entryAt(stored, 2), (QList<int>{400, 300, 600, 500}));
}

void TestOlderRulePages::dragNeedsFourPixelsEitherWay_data()
{
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<OscAreaRect>("made");
    // From (100, 100); a move under four pixels along both axes is no drag.
    QTest::newRow("3 and 3") << QPoint(103, 103) << OscAreaRect{};
    // One axis is enough, so a rectangle without width is accepted, its left and right edges both
    // at 100.
    QTest::newRow("10 down") << QPoint(100, 110) << OscAreaRect{100, 100, 100, 110};
    // Dragging upwards swaps the edges: the press becomes the bottom, and top stays less than or
    // equal to bottom.
    QTest::newRow("10 up") << QPoint(100, 90) << OscAreaRect{100, 90, 100, 100};
    QTest::newRow("4 left") << QPoint(96, 100) << OscAreaRect{96, 100, 100, 100};
}

void TestOlderRulePages::dragNeedsFourPixelsEitherWay()
{
    QFETCH(QPoint, to);
    QFETCH(OscAreaRect, made);
    EmulatedRecorder emu(olderRecorder());
    QList<QByteArray> records = olderRecords(ol::kAreaType, 4);
    records[0][ol::Switch] = 1;
    records[0][ol::AreaMasks] = 0x01;
    BoundPage<OSCPage> bound;
    QVERIFY(readOlder(emu, bound, ol::kAreaType, records));
    OSCPage *page = bound.page;
    mouse(page->videoArea(), QEvent::MouseButtonPress, QPoint(100, 100));
    mouse(page->videoArea(), QEvent::MouseMove, to);
    mouse(page->videoArea(), QEvent::MouseButtonRelease, to);
    QCOMPARE(page->rect(0), made);
    // An empty result must also leave the presence bit clear, so a failed drag does not use up the
    // area.
    QCOMPARE(page->presence(0), uint8_t(made == OscAreaRect{} ? 0x00 : 0x01));
}

void TestOlderRulePages::dragEndStaysOnThePictureAndIsSaved_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<OscAreaRect>("shown");
    QTest::addColumn<QList<int>>("stored");
    // An end on the far edge is kept; one beyond it, or at 0 or less, is taken inside.
    QTest::newRow("to the far corner") << QPoint(300, 200) << QPoint(375, 300) << OscAreaRect{300, 200, 375, 300}
                                       << QList<int>{563, 384, 704, 576};
    // 400 and 320 are pulled to 374 and 299, one pixel inside the edge, although the edge itself
    // is accepted in the row above. Stored, they are 702 and 574.
    QTest::newRow("past the far corner") << QPoint(300, 200) << QPoint(400, 320) << OscAreaRect{300, 200, 374, 299}
                                         << QList<int>{563, 384, 702, 574};
    // -5 and 0 both become 1. The press is then the bottom right corner, and 1 is stored as 2
    // because 1.88 and 1.92 are rounded.
    QTest::newRow("past the near corner") << QPoint(100, 100) << QPoint(-5, 0) << OscAreaRect{1, 1, 100, 100}
                                          << QList<int>{2, 2, 188, 192};
}

void TestOlderRulePages::dragEndStaysOnThePictureAndIsSaved()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(OscAreaRect, shown);
    QFETCH(QList<int>, stored);
    EmulatedRecorder emu(olderRecorder());
    QList<QByteArray> records = olderRecords(ol::kAreaType, 4);
    records[0][ol::Switch] = 1;
    records[0][ol::AreaMasks] = 0x01;
    BoundPage<OSCPage> bound;
    QVERIFY(readOlder(emu, bound, ol::kAreaType, records));
    OSCPage *page = bound.page;
    drag(page->videoArea(), from, to);
    QCOMPARE(page->rect(0), shown);
    // The device takes what the drag made: the save succeeds and the rectangle arrives.
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(entryAt(emu.stored(ol::kAreaType).items.at(0), 0), stored);
}

void TestOlderRulePages::onlyTheLinePageNamesItsBox1470()
{
    // Neither page is bound to a recorder, so the names must be set while the pages are built.
    PEAPage lines(nullptr);
    OSCPage areas(nullptr);
    QCOMPARE(lines.choice1470()->objectName(), QStringLiteral("specialCombox"));
    QVERIFY(areas.choice1470()->objectName().isEmpty());
}

void TestOlderRulePages::copyReachesEveryCheckedChannelKeepingItsRecordChannels()
{
    EmulatedRecorder emu(olderRecorder(64));
    QList<QByteArray> records = olderRecords(ol::kLineType, 64);
    records[0][ol::Switch] = 1;
    records[0][ol::RuleSwitches] = 0x01;
    putPoints(records[0], ol::slotAt(0), {{100, 100}, {352, 288}});
    // Gives each record a different value at byte 16, so that a copy which overwrote it would
    // show.
    for (int c = 0; c < 64; ++c)
        records[c][16] = char(c + 1); // each channel's own record channels
    BoundPage<PEAPage> bound;
    QVERIFY(readOlder(emu, bound, ol::kLineType, records));
    PEAPage *page = bound.page;
    page->copyButton()->click();
    QVERIFY(page->copyWidget());
    page->copyWidget()->channelBoxes[1]->setChecked(true);
    // Index 34 lies beyond the first 32 channels, so a selection held in a single 32-bit mask
    // would not be enough to reach it.
    page->copyWidget()->channelBoxes[34]->setChecked(true);
    page->copyWidget()->okButton->click();
    QCOMPARE(page->writeParam(), 0);
    const QList<QByteArray> stored = emu.stored(ol::kLineType).items;
    for (int c : {1, 34}) {
        // Bytes 32 to 39 are the two points of rule 1. All eight change because neither byte of
        // 100, 352 or 288 is 0xFF, the filling they replace.
        QCOMPARE(changedBytes(stored.at(c), records.at(c)), (QList<int>{24, 32, 33, 34, 35, 36, 37, 38, 39}));
        QCOMPARE(int(stored.at(c).at(16)), c + 1);
    }
    // 33 and 35 are the neighbours of a target, 63 is the last channel, and 2 is 34 - 32, where a
    // shift that wraps at 32 bits would land.
    for (int c : {2, 33, 35, 63})
        QCOMPARE(stored.at(c), records.at(c));
}

void TestOlderRulePages::newRuleNumberSelectsItsRectanglesForClear()
{
    EmulatedRecorder emu(olderRecorder());
    QList<QByteArray> records = olderRecords(ol::kAreaType, 4);
    records[0][ol::Switch] = 1;
    records[0][ol::AreaMasks] = 0x01;
    // The mask byte of rule 2. Its bits stand for entries 4 and 5, the first two of that rule's
    // four.
    records[0][ol::AreaMasks + 1] = 0x03;
    putPoints(records[0], ol::areaAt(0), {{20, 20}, {100, 100}});
    putPoints(records[0], ol::areaAt(4), {{200, 200}, {300, 300}});
    putPoints(records[0], ol::areaAt(5), {{400, 200}, {500, 300}});
    BoundPage<OSCPage> bound;
    QVERIFY(readOlder(emu, bound, ol::kAreaType, records));
    OSCPage *page = bound.page;
    QCOMPARE(page->selection(1), uint8_t(0));
    page->ruleNumberBox()->setCurrentIndex(1);
    // Choosing the rule number selects the rectangles the rule has, and the selection is what
    // Clear then works on.
    QCOMPARE(page->selection(1), uint8_t(0x03));
    QVERIFY(page->areaBox(0)->isChecked() && page->areaBox(1)->isChecked());
    page->clearButton()->click();
    QCOMPARE(page->presence(1), uint8_t(0));
    // Rule 1's rectangle is not in the selection, so clearing rule 2 leaves it alone.
    QCOMPARE(page->presence(0), uint8_t(0x01));
    QCOMPARE(page->writeParam(), 0);
    const QByteArray stored = emu.stored(ol::kAreaType).items.at(0);
    QCOMPARE(entryAt(stored, 0), (QList<int>{20, 20, 100, 100}));
    QCOMPARE(entryAt(stored, 4), unsetEntry());
    QCOMPARE(entryAt(stored, 5), unsetEntry());
    // Clear removes the rectangles and not the areas: both stay in use and can be drawn again.
    QCOMPARE(int(stored.at(ol::AreaMasks + 1)), 0x03);
}

void TestOlderRulePages::cameraKeepsOneSceneInByte26()
{
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(2);
    spec.profile.bytes << QPair<int, uint8_t>{ol::kAnalyticsByte, 0x08};
    spec.analytics << uint8_t(0x3F);
    EmulatedRecorder emu(spec);
    QList<QByteArray> records = olderRecords(ol::kAreaType, 1);
    records[0][ol::Switch] = 1;
    // Starts at 1, so the 0 expected at the end can only come from the operator's choice.
    records[0][ol::Scenes] = 1;
    records[0][ol::RuleSwitches] = 0x01;
    BoundPage<OSCPage> bound;
    QVERIFY(readOlder(emu, bound, ol::kAreaType, records));
    OSCPage *page = bound.page;
    QVERIFY(page->channelBox()->isHidden());
    QVERIFY(page->copyButton()->isHidden());
    QCOMPARE(page->singleSceneBox()->currentIndex(), 1);
    QCOMPARE(page->choice1478()->itemText(0), uiText(1505));
    choose(page->singleSceneBox(), 0);
    // The rule's own scene box is hidden on these devices and does not decide the byte.
    page->sceneBox()->setCurrentIndex(1);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(int(emu.stored(ol::kAreaType).items.at(0).at(ol::Scenes)), 0);
}

void TestOlderRulePages::emulatorTakesOnlyTheOlderLayouts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("at");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<bool>("taken");
    // The last position a line point may have. 704 in the next row is one too many, though an
    // area's right edge may reach it.
    QTest::newRow("line point inside") << ol::kLineType << ol::slotAt(2) << QList<int>{703, 575} << true;
    QTest::newRow("line point past the width") << ol::kLineType << ol::slotAt(0) << QList<int>{704, 10} << false;
    // Eight bytes into the slot is its third point. A point is either unset as a whole or has both
    // coordinates on the picture.
    QTest::newRow("line point half unset") << ol::kLineType << ol::slotAt(1) + 8 << QList<int>{-1, 20} << false;
    // Of the negative values only -1 means unset, and the check covers this slot as well as those
    // used for rules.
    QTest::newRow("line point 0 of a spare slot") << ol::kLineType << ol::slotAt(7) << QList<int>{-2, -2} << false;
    QTest::newRow("area inside") << ol::kAreaType << ol::areaAt(31) << QList<int>{0, 0, 703, 575} << true;
    // Right and bottom may equal the full width and height, which is what a drag to the far corner
    // of the picture produces.
    QTest::newRow("area reaching the far edges") << ol::kAreaType << ol::areaAt(3) << QList<int>{0, 0, 704, 576} << true;
    QTest::newRow("area past the width") << ol::kAreaType << ol::areaAt(1) << QList<int>{10, 10, 705, 20} << false;
    QTest::newRow("area past the height") << ol::kAreaType << ol::areaAt(0) << QList<int>{10, 10, 20, 577} << false;
    // The allowance for the far edge covers right and bottom only; left must be below 704.
    QTest::newRow("area starting on the far edge") << ol::kAreaType << ol::areaAt(2) << QList<int>{704, 10, 704, 20} << false;
    QTest::newRow("area turned over") << ol::kAreaType << ol::areaAt(4) << QList<int>{200, 10, 100, 20} << false;
    QTest::newRow("area partly unset") << ol::kAreaType << ol::areaAt(5) << QList<int>{-1, -1, 100, 20} << false;
}

void TestOlderRulePages::emulatorTakesOnlyTheOlderLayouts()
{
    QFETCH(int, type);
    QFETCH(int, at);
    QFETCH(QList<int>, values);
    QFETCH(bool, taken);
    using namespace orvadex::emu;
    ParamDims dims;
    dims.channels = 2;
    dims.analogChannels = 2;
    dims.kind = 0;
    dims.info = QByteArray(1232, '\0');
    dims.info[ol::kAnalyticsByte] = 0x08;
    const ParamTypeInfo *info = paramTypeInfo(type);
    QVERIFY(info);
    ParamRecords stored = paramFactory(*info, dims);
    // Ties olderRecords to the emulator: if the factory layout changed, the records that the other
    // tests build on would no longer be like a device's own.
    QCOMPARE(stored.items, olderRecords(type, 2));
    QList<QByteArray> written = stored.items;
    for (int k = 0; k < values.size(); ++k)
        setS16At(written[1], at + 2 * k, values[k]);
    QCOMPARE(paramApplyWrite(*info, dims, QByteArray(), written, &stored), taken);
    // A record of the wrong size is refused whatever it holds.
    QVERIFY(!paramApplyWrite(*info, dims, QByteArray(), {written[0], written[1].left(320)}, &stored));
    // One record for a device of two channels is refused as well.
    QVERIFY(!paramApplyWrite(*info, dims, QByteArray(), {written[0]}, &stored));
}

void TestOlderRulePages::olderLineDrawnOverThePictureSurvivesARestart()
{
    EmulatedRecorder emu(olderRecorder());
    QVERIFY(emu.start());
    const QPoint start(60, 150), end(300, 150);
    {
        // The inner scope destroys this page before the emulator is stopped, so nothing the page
        // remembers can help the second half of the test.
        BoundPage<PEAPage> bound;
        QVERIFY(bound.bind(emu.port()));
        PEAPage *page = bound.page;
        QCOMPARE(page->readParam(), 0);
        QVERIFY(page->isPreviewing());
        QVERIFY(PEAPage::peaPreviewActive.load());
        // The stream delivers its first picture in its own time, so the test keeps the event loop
        // running until one is there.
        QTRY_VERIFY_WITH_TIMEOUT(!page->preview().surface()->picture().isNull(), kPictureWaitMs);
        // The operator switches the channel on and places a line.
        page->channelGroup()->setChecked(true);
        click(page->videoArea(), start);
        click(page->videoArea(), end);
        drainPostedEvents();
        QVERIFY(pageModified[PEAPage::kPageIndex]);
        QCOMPARE(page->writeParam(), 0);
        const QByteArray stored = emu.stored(ol::kLineType).items.at(0);
        // 60 gives 112.6 and is stored as 112, 300 gives 563.2 and is stored as 563, and 150 is
        // exactly 288. The third point shows that a line leaves the rest of its slot unset.
        QCOMPARE(pointsAt(stored, ol::slotAt(0), 3), (QList<QPoint>{{112, 288}, {563, 288}, {-1, -1}}));
        QCOMPARE(int(stored.at(ol::Switch)), 1);
        page->stopPreview();
        QVERIFY(!PEAPage::peaPreviewActive.load());
    }

    // From here on the line can come back only from what the emulator kept over the stop and
    // start.
    emu.stop();
    QVERIFY(emu.start());

    {
        BoundPage<PEAPage> bound;
        QVERIFY(bound.bind(emu.port()));
        PEAPage *page = bound.page;
        QCOMPARE(page->readParam(), 0);
        QVERIFY(page->channelGroup()->isChecked());
        // One pixel left of where it was placed: 112 converts back to 59.7 and is cut to 59. The
        // end goes from 300 through 563 to 299 in the same way.
        QCOMPARE(page->lineShape(0)->s, QPoint(59, 150));
        QCOMPARE(page->lineShape(0)->e, QPoint(299, 150));
        const PreviewSurface *surface = page->preview().surface();
        // The line runs along y 150 from x 59 to 299. x 120 is away from both end rings and from
        // the direction mark in the middle, so only the rule's pen can colour it. Until a picture
        // arrives, 0 stands in and cannot equal the opaque yellow.
        QTRY_COMPARE_WITH_TIMEOUT(surface->picture().isNull() ? QRgb(0) : surface->picture().pixel(120, 150), kYellow,
                                  kPictureWaitMs);
        page->stopPreview();
    }
}

void TestOlderRulePages::lineOverlayShowsSelectionAndDirection_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("twoWay");
    QTest::addColumn<QRgb>("rulePen");
    QTest::newRow("one-way") << false << false << kYellow;
    QTest::newRow("two-way") << false << true << kYellow;
    QTest::newRow("selected") << true << false << kRed;
}

void TestOlderRulePages::lineOverlayShowsSelectionAndDirection()
{
    QFETCH(bool, selected);
    QFETCH(bool, twoWay);
    QFETCH(QRgb, rulePen);
    EmulatedRecorder emu(olderRecorder());
    QList<QByteArray> records = olderRecords(ol::kLineType, 4);
    records[0][ol::Switch] = 1;
    records[0][ol::TwoWay] = char(twoWay ? 0x01 : 0x00);
    // Both points have the same y, so the line is level at 150, and the direction mark crosses it
    // vertically at the midpoint.
    putPoints(records[0], ol::slotAt(0), {{100, 288}, {500, 288}});
    BoundPage<PEAPage> bound;
    QVERIFY(readOlder(emu, bound, ol::kLineType, records));
    PEAPage *page = bound.page;
    QVERIFY(page->isPreviewing());
    // Copied, so the positions used further down do not depend on the page keeping its shape as it
    // is.
    const PeaLineShape l = *page->lineShape(0);
    if (selected)
        click(page->videoArea(), l.s);
    const QImage image = overlayOf(page);
    // Ten pixels right of the middle, because the direction mark is drawn over the line at the
    // midpoint itself.
    QCOMPARE(image.pixel((l.s.x() + l.e.x()) / 2 + 10, l.s.y()), rulePen);
    // The start is ringed in green, the end in the rule's colour.
    const QRect ring(-3, -3, 7, 7);
    QVERIFY(pixelsOf(image, ring.translated(l.s), kGreen) > 0);
    QCOMPARE(pixelsOf(image, ring.translated(l.e), kGreen), 0);
    QVERIFY(pixelsOf(image, ring.translated(l.e), rulePen) > 0);
    // The direction mark runs from A to the midpoint, or on through it to B when two-way.
    QVERIFY(l.a.y() < l.m.y() && l.b.y() > l.m.y());
    QCOMPARE(image.pixel(l.a.x(), (l.a.y() + l.m.y()) / 2), kDirection);
    // The half towards B is the only difference between one-way and two-way; the half towards A is
    // drawn in both cases.
    QCOMPARE(image.pixel(l.b.x(), (l.b.y() + l.m.y()) / 2), twoWay ? kDirection : kNothing);
    page->stopPreview();
    // The callback draws only while the preview runs, so the pixel that had the rule's colour is
    // black again.
    QCOMPARE(overlayOf(page).pixel((l.s.x() + l.e.x()) / 2 + 10, l.s.y()), kNothing);
}

void TestOlderRulePages::areaOverlayFollowsMaskAndSelection_data()
{
    QTest::addColumn<uint8_t>("mask");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QRgb>("outline");
    // The mask bit, not the rectangle's presence, decides whether it is drawn.
    QTest::newRow("in use") << uint8_t(0x01) << false << kBlue;
    QTest::newRow("in use, selected") << uint8_t(0x01) << true << kRed;
    // 0x02 puts area 2 in use, which has no rectangle, while the rectangle of area 1 is present
    // but not in use. Nothing is drawn for either.
    QTest::newRow("not in use") << uint8_t(0x02) << false << kNothing;
    // The press still selects the rectangle, but selection alone does not make it visible.
    QTest::newRow("not in use, selected") << uint8_t(0x00) << true << kNothing;
}

void TestOlderRulePages::areaOverlayFollowsMaskAndSelection()
{
    QFETCH(uint8_t, mask);
    QFETCH(bool, selected);
    QFETCH(QRgb, outline);
    EmulatedRecorder emu(olderRecorder());
    QList<QByteArray> records = olderRecords(ol::kAreaType, 4);
    records[0][ol::Switch] = 1;
    records[0][ol::AreaMasks] = char(mask);
    putPoints(records[0], ol::areaAt(0), {{100, 100}, {400, 300}});
    BoundPage<OSCPage> bound;
    QVERIFY(readOlder(emu, bound, ol::kAreaType, records));
    OSCPage *page = bound.page;
    QVERIFY(page->isPreviewing());
    // The device values show as left 53, top 52, right 213 and bottom 156, so the press 20 pixels
    // in is well inside.
    const OscAreaRect r = page->rect(0);
    QCOMPARE(page->presence(0), uint8_t(0x01));
    // A present rectangle is selected by a press inside it, drawn or not.
    if (selected)
        click(page->videoArea(), QPoint(r.left + 20, r.top + 20));
    QCOMPARE(page->selection(0), uint8_t(selected ? 0x01 : 0x00));
    const QImage image = overlayOf(page);
    // Sampled halfway along the top and right edges, away from the corners and from the label.
    QCOMPARE(image.pixel((r.left + r.right) / 2, r.top), outline);
    QCOMPARE(image.pixel(r.right, (r.top + r.bottom) / 2), outline);
    // The label "1-1" sits inside the top-left corner.
    int label = 0;
    // Starts one pixel inside the outline and covers 40 by 16 pixels, the room looked at for the
    // label's text.
    for (int y = r.top + 1; y < r.top + 17; ++y)
        for (int x = r.left + 1; x < r.left + 41; ++x) {
            // The text is smoothed: any pixel of the label's hue counts.
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            // Counts shades with no red and equal green and blue. Neither outline can match: blue
            // has no green, and red fails on the first test.
            label += c.red() == 0 && c.green() > 0 && c.green() == c.blue() ? 1 : 0;
        }
    // The label follows the outline: where the area is not drawn, there must not be a single pixel
    // of it either.
    QVERIFY(outline == kNothing ? label == 0 : label > 0);
}

QTEST_MAIN(TestOlderRulePages)
#include "tst_olderrulepages.moc"
