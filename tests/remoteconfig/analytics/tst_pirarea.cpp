// The PIR detection area: the six vertices between the record's 704 x 576 space and the fixed
// 375 x 300 video area, the clicks that place them, a drag over an empty picture that draws a
// rectangle, the selection through the number box, the drags of one vertex or the whole
// outline, what the device cannot take, and the drawing, which never changes the state.
#include "remoteconfig/analytics/pirarea.h"

#include "protocol/pirparams.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cstring>

namespace rp = orvadex::rec::PirParam;

namespace {
// Sample size of the video area. The expected positions below keep x within 1 to 374 and y within
// 1 to 299, because a vertex at (0, 0) stands for one that is not set.
const QSize kArea(375, 300);

// Writes each vertex as two 16-bit values straight into a zeroed record, without scaling. Vertices
// the list leaves out stay (0, 0), so recordWith({}) is a record with no outline at all.
QByteArray recordWith(const QList<QPoint> &vertices)
{
    QByteArray r(rp::kSize, '\0');
    for (int k = 0; k < vertices.size(); ++k) {
        const uint16_t xy[2] = {uint16_t(vertices[k].x()), uint16_t(vertices[k].y())};
        std::memcpy(r.data() + rp::vertexAt(k), xy, 4);
    }
    return r;
}

// Reads the raw device coordinates back, without the area's conversion, so a test sees exactly
// what store() wrote. A count of 8 also reaches the two vertices behind the six edited ones.
QList<QPoint> deviceVertices(const QByteArray &r, int count = rp::kEditedVertices)
{
    QList<QPoint> out;
    for (int k = 0; k < count; ++k) {
        uint16_t xy[2];
        std::memcpy(xy, r.constData() + rp::vertexAt(k), 4);
        out << QPoint(xy[0], xy[1]);
    }
    return out;
}

// Takes the six vertices whatever the placed bits say, so a vertex that still follows the pointer
// is included and an unset one comes out as (0, 0).
QList<QPoint> shown(const PirArea &area)
{
    const PirArea::State s = area.snapshot();
    return QList<QPoint>(s.vertices.begin(), s.vertices.begin() + PirArea::kEdited);
}

// Press and release at one point with no move between them, so it can't turn into a drag.
void click(PirArea &area, QPoint at)
{
    area.press(at, true);
    area.release();
}

// Clicks the number box: the first click after a load selects the outline.
void clickNumberBox(PirArea &area)
{
    click(area, area.snapshot().numberBox.center());
}

// Runs from the top left down the left side, over the bottom and up the right side, the same order
// that selectAll() and a drawn rectangle use. The drag rows rely on its extremes: the rightmost x
// is 300 and the topmost y is 30.
const QList<QPoint> kHexagon{{60, 60}, {60, 200}, {180, 240}, {300, 200}, {300, 60}, {180, 30}};
} // namespace

// Each test function builds its own PirArea, so no state passes from one test or row to the next.
// Qt Test runs a function once for each row of the _data slot with the same name.
class TestPirArea : public QObject
{
    Q_OBJECT
private slots:
    void conversions_data();
    void conversions();
    void polygonRoundTrip_data();
    void polygonRoundTrip();
    void clicksPlaceSixVertices();
    void numberBoxTogglesSelection();
    void drags_data();
    void drags();
    void dragOnAnEmptyPictureDrawsARectangle_data();
    void dragOnAnEmptyPictureDrawsARectangle();
    void whatTheDeviceCannotTake_data();
    void whatTheDeviceCannotTake();
    void drawingLeavesTheStateAlone();
    void notAvailableIgnoresTheMouse();
};

// Both directions drop the fraction, so a trip through the area can lose a device unit: 703 * 375
// / 704 gives 374, and 374 * 704 / 375 gives 702.
void TestPirArea::conversions_data()
{
    QTest::addColumn<QPoint>("device");
    QTest::addColumn<QPoint>("area");
    QTest::addColumn<QPoint>("back");
    QTest::newRow("far corner") << QPoint(703, 575) << QPoint(374, 299) << QPoint(702, 574);
    // Scaling alone would give 1 * 375 / 704 = 0, which would look like an unset coordinate, so
    // the result is held at 1.
    QTest::newRow("x and y of 1 stay 1") << QPoint(1, 1) << QPoint(1, 1) << QPoint(1, 1);
    // 352 * 375 / 704 is 187.5 and becomes 187, which goes back as 351. The y value divides evenly
    // and survives: 288 to 150 to 288.
    QTest::newRow("middle") << QPoint(352, 288) << QPoint(187, 150) << QPoint(351, 288);
    QTest::newRow("2 goes to the first pixel row") << QPoint(2, 2) << QPoint(1, 1) << QPoint(1, 1);
}

// The way back starts from the area point, not from the device point, so the third column holds
// what an edited vertex would store.
void TestPirArea::conversions()
{
    QFETCH(QPoint, device);
    QFETCH(QPoint, area);
    QFETCH(QPoint, back);
    QCOMPARE(PirArea::toArea(device, kArea), area);
    QCOMPARE(PirArea::toDevice(area, kArea), back);
}

// The columns are the vertices in the record, the edit made, the outline then shown in area pixels
// and the vertices then stored. An empty edit means load followed directly by store.
void TestPirArea::polygonRoundTrip_data()
{
    QTest::addColumn<QList<QPoint>>("device");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QList<QPoint>>("shownArea");
    QTest::addColumn<QList<QPoint>>("stored");
    const QList<QPoint> withX1{{1, 100}, {100, 500}, {352, 560}, {703, 575}, {600, 50}, {352, 20}};
    // The far corner is stored as (702, 574) because the area ends at 374 and 299. The middle
    // vertices sit at x = 187, which is 351 on the device.
    QTest::newRow("select all stores inside 704 x 576")
        << QList<QPoint>() << "select all" << QList<QPoint>{{1, 1}, {1, 299}, {187, 299}, {374, 299}, {374, 1}, {187, 1}}
        << QList<QPoint>{{1, 1}, {1, 574}, {351, 574}, {702, 574}, {702, 1}, {351, 1}};
    // Without an edit the stored values must equal the input exactly. Converting them there and
    // back would already turn (703, 575) into (702, 574).
    QTest::newRow("untouched vertices go back as read")
        << withX1 << "" << QList<QPoint>{{1, 52}, {53, 260}, {187, 291}, {374, 299}, {319, 26}, {187, 10}} << withX1;
    // Dragging one vertex rewrites all six from their area pixels, so the others shift slightly as
    // well: y = 100 shows as 52 and is stored as 99. The dragged one goes from (319, 26) to (309,
    // 36), stored as (580, 69).
    QTest::newRow("a vertex at x = 1 is kept through an edit")
        << withX1 << "drag vertex 4"
        << QList<QPoint>{{1, 52}, {53, 260}, {187, 291}, {374, 299}, {309, 36}, {187, 10}}
        << QList<QPoint>{{1, 99}, {99, 499}, {351, 558}, {702, 574}, {580, 69}, {351, 19}};
    QTest::newRow("clear stores unset vertices") << withX1 << "clear" << QList<QPoint>(6) << QList<QPoint>(6);
    // Two vertices make no outline, so nothing is shown, yet the record keeps them because nothing
    // was edited.
    QTest::newRow("an incomplete device area shows empty")
        << QList<QPoint>{{100, 100}, {200, 100}} << "" << QList<QPoint>(6) << QList<QPoint>{{100, 100}, {200, 100}, {}, {}, {}, {}};
}

// The order is load, edit, compare the picture, store, compare the record. store() writes into the
// same record that was loaded, which is how bytes the page does not edit can be checked
// afterwards.
void TestPirArea::polygonRoundTrip()
{
    QFETCH(QList<QPoint>, device);
    QFETCH(QString, edit);
    QFETCH(QList<QPoint>, shownArea);
    QFETCH(QList<QPoint>, stored);
    PirArea area(kArea);
    QByteArray record = recordWith(device);
    // Vertices 6 and 7 are not this page's: they go back as read.
    std::memcpy(record.data() + rp::vertexAt(7), "\x05\x00\x06\x00", 4);
    area.load(record);
    if (edit == QLatin1String("select all")) {
        area.selectAll();
    } else if (edit == QLatin1String("clear")) {
        area.clear();
    } else if (edit == QLatin1String("drag vertex 4")) {
        // The outline must be selected first, since a press on a finished but unselected outline
        // is ignored. Vertex 4 is counted from 0 here, so it is the fifth.
        clickNumberBox(area);
        area.press(shown(area).at(4), true);
        area.move(shown(area).at(4) + QPoint(-10, 10));
        area.release();
    }
    QCOMPARE(shown(area), shownArea);
    area.store(record);
    QCOMPARE(deviceVertices(record), stored);
    for (const QPoint &p : deviceVertices(record))
        QVERIFY(rp::vertexInSpace(p.x(), p.y()));
    // The marker bytes read back as x = 5 and y = 6, so storing the six edited vertices did not
    // run into the ones behind them.
    QCOMPARE(deviceVertices(record, 8).at(7), QPoint(5, 6));
}

void TestPirArea::clicksPlaceSixVertices()
{
    PirArea area(kArea);
    area.load(recordWith({}));
    // With one to four vertices the outline counts as half drawn and does not close, even though a
    // move could place a further vertex under the pointer.
    for (int i = 0; i < 4; ++i) {
        click(area, kHexagon[i]);
        QVERIFY(area.halfDrawn());
        QVERIFY(!PirArea::closes(area.snapshot()));
    }
    // The fifth click: the sixth vertex follows the pointer and closes the outline, with the
    // number box beside vertex 1.
    click(area, kHexagon[4]);
    QVERIFY(area.move(kHexagon[5]));
    PirArea::State s = area.snapshot();
    // One bit per fixed vertex: 0x1F is the first five. The sixth already has a position but no
    // bit, so the outline closes while halfDrawn() still holds.
    QCOMPARE(s.placed, uint8_t(0x1F));
    QCOMPARE(s.vertices[5], kHexagon[5]);
    QVERIFY(PirArea::closes(s));
    QCOMPARE(s.numberBox, QRect(QPoint(61, 60), QPoint(77, 76)));
    QImage picture(kArea, QImage::Format_ARGB32);
    // A new QImage has undefined contents, so it is filled before a pixel of it is compared.
    picture.fill(Qt::black);
    {
        QPainter painter(&picture);
        area.paint(painter);
    }
    // The closing edge from the pointer's vertex back to vertex 1 is painted yellow.
    QCOMPARE(picture.pixel(120, 45), qRgb(255, 255, 0));
    QVERIFY(area.halfDrawn());

    // The sixth fixes it; a seventh changes nothing.
    click(area, kHexagon[5] + QPoint(2, 0));
    s = area.snapshot();
    QCOMPARE(s.placed, PirArea::kAllPlaced);
    QCOMPARE(s.vertices[5], kHexagon[5] + QPoint(2, 0));
    QVERIFY(!area.halfDrawn());
    // The point lies inside the outline, but the outline is not selected, so the press grabs
    // nothing and returns false.
    QVERIFY(!area.press(QPoint(150, 150), true));
    area.release();
    QCOMPARE(shown(area), QList<QPoint>(s.vertices.begin(), s.vertices.begin() + 6));
}

void TestPirArea::numberBoxTogglesSelection()
{
    PirArea area(kArea);
    area.load(recordWith({}));
    for (const QPoint &p : kHexagon)
        click(area, p);
    clickNumberBox(area);
    QVERIFY(area.snapshot().selected);
    clickNumberBox(area);
    QVERIFY(!area.snapshot().selected);

    // After a clear the first click on the box only re-arms the toggle (and places vertex 1);
    // the second selects.
    const QRect box = area.snapshot().numberBox;
    area.clear();
    click(area, box.center());
    QVERIFY(!area.snapshot().selected);
    QCOMPARE(area.snapshot().placed, uint8_t(0x01));
    click(area, box.center());
    QVERIFY(area.snapshot().selected);
}

// The checked column is what the press takes hold of: 0 to 5 for a vertex, 6 for the whole
// outline, -1 for nothing.
void TestPirArea::drags_data()
{
    QTest::addColumn<QPoint>("grab");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<int>("checked");
    QTest::addColumn<QList<QPoint>>("after");
    QList<QPoint> moved;
    for (const QPoint &p : kHexagon)
        moved << p + QPoint(20, 10);
    QTest::newRow("whole outline moves") << QPoint(180, 150) << QPoint(200, 160) << 6 << moved;
    // The move of 74 would bring the vertices at x = 300 to 374. A single vertex may be dragged
    // there, but the whole outline is refused and stays entirely where it was instead of being
    // clamped, which would change its shape.
    QTest::newRow("whole outline refused at the right edge") << QPoint(180, 150) << QPoint(254, 150) << 6 << kHexagon;
    // Here 30 - 29 = 1 is the refused value, so reaching the top limit is already too far for the
    // whole outline.
    QTest::newRow("whole outline refused at the top edge") << QPoint(180, 150) << QPoint(180, 121) << 6 << kHexagon;
    QList<QPoint> clampedLow = kHexagon;
    clampedLow[1] = QPoint(1, 299);
    QTest::newRow("vertex clamped to 1 and 299") << QPoint(60, 200) << QPoint(-40, 420) << 1 << clampedLow;
    QList<QPoint> clampedHigh = kHexagon;
    clampedHigh[3] = QPoint(374, 1);
    // The press is 5 pixels off the vertex at (300, 200) in each direction and still takes it, so
    // a vertex needs no exact hit.
    QTest::newRow("vertex clamped to 374 and 1") << QPoint(305, 205) << QPoint(500, -3) << 3 << clampedHigh;
    QTest::newRow("outside the outline grabs nothing") << QPoint(10, 290) << QPoint(40, 250) << -1 << kHexagon;
}

void TestPirArea::drags()
{
    QFETCH(QPoint, grab);
    QFETCH(QPoint, to);
    QFETCH(int, checked);
    QFETCH(QList<QPoint>, after);
    PirArea area(kArea);
    area.load(recordWith({}));
    for (const QPoint &p : kHexagon)
        click(area, p);
    clickNumberBox(area);
    QVERIFY(area.snapshot().selected);
    area.press(grab, true);
    // Read while the button is still down, between the press and the move, to show what was
    // grabbed before anything has moved.
    QCOMPARE(area.checkedPoint(), checked);
    area.move(to);
    area.release();
    QCOMPARE(shown(area), after);
    // Released: moves no longer drag.
    area.move(to + QPoint(30, 30));
    QCOMPARE(shown(area), after);
}

void TestPirArea::dragOnAnEmptyPictureDrawsARectangle_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<int>("placed");
    QTest::addColumn<QList<QPoint>>("outline"); // empty: as placed, not checked
    QTest::addColumn<bool>("dropped");
    // Both drag directions must give the same six vertices, starting at the top left. The third
    // and sixth lie halfway along the bottom and top edges: (50 + 300) / 2 = 175.
    const QList<QPoint> box{{50, 40}, {50, 250}, {175, 250}, {300, 250}, {300, 40}, {175, 40}};
    QTest::newRow("down and right") << QPoint(50, 40) << QPoint(300, 250) << int(PirArea::kAllPlaced) << box << false;
    QTest::newRow("up and left") << QPoint(300, 250) << QPoint(50, 40) << int(PirArea::kAllPlaced) << box << false;
    QTest::newRow("past the picture: held at its edge")
        << QPoint(100, 100) << QPoint(500, 400) << int(PirArea::kAllPlaced)
        << QList<QPoint>{{100, 100}, {100, 299}, {237, 299}, {374, 299}, {374, 100}, {237, 100}} << false;
    // The drag is 260 wide but only 2 high, so the release drops it and no vertex is left. In the
    // next row both sides are 2, which counts as a click instead.
    QTest::newRow("along a line: no area") << QPoint(40, 100) << QPoint(300, 102) << 0 << QList<QPoint>() << true;
    QTest::newRow("a shaken click places vertex 1") << QPoint(40, 100) << QPoint(42, 102) << 1 << QList<QPoint>() << false;
}

void TestPirArea::dragOnAnEmptyPictureDrawsARectangle()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(int, placed);
    QFETCH(QList<QPoint>, outline);
    QFETCH(bool, dropped);
    PirArea area(kArea);
    area.load(recordWith({}));
    area.press(from, true);
    // Two moves in one drag: the outline must follow the last pointer position and not keep the
    // one drawn halfway.
    area.move((from + to) / 2);
    area.move(to);
    // While the button is held the outline is closed, numbered and painted.
    if (placed == PirArea::kAllPlaced) {
        QVERIFY(PirArea::closes(area.snapshot()));
        QImage picture(kArea, QImage::Format_ARGB32);
        picture.fill(Qt::black);
        QPainter painter(&picture);
        area.paint(painter);
        // The first two vertices are the ends of the left edge, so this pixel is its middle, (50,
        // 145) for the first row.
        QCOMPARE(picture.pixel(outline[0].x(), (outline[0].y() + outline[1].y()) / 2), qRgb(255, 255, 0));
    }
    area.release();
    const PirArea::State s = area.snapshot();
    QCOMPARE(int(s.placed), placed);
    if (!outline.isEmpty()) {
        QCOMPARE(shown(area), outline);
        QVERIFY(!s.numberBox.isNull());
        QCOMPARE(area.problem(), PirArea::Problem::None);
    }
    QCOMPARE(area.droppedThin(), dropped);
    // Moves after the release draw nothing more.
    area.move(to + QPoint(-20, -20));
    QCOMPARE(int(area.snapshot().placed), placed);
}

void TestPirArea::whatTheDeviceCannotTake_data()
{
    QTest::addColumn<QList<QPoint>>("onDevice");
    QTest::addColumn<QList<QPoint>>("clicks");
    QTest::addColumn<bool>("clearFirst");
    QTest::addColumn<int>("problem");
    const QList<QPoint> none;
    // Only two different points, so these vertices enclose nothing. Unchanged they still raise no
    // problem, because the check is about what the operator drew and must not block a save of the
    // device's own values.
    const QList<QPoint> odd{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {350, 50}};
    QTest::newRow("empty") << none << none << false << int(PirArea::Problem::None);
    QTest::newRow("cleared") << odd << none << true << int(PirArea::Problem::None);
    QTest::newRow("the device's own, unchanged") << odd << none << false << int(PirArea::Problem::None);
    QTest::newRow("six corners") << none << kHexagon << false << int(PirArea::Problem::None);
    QTest::newRow("three corners") << none << kHexagon.mid(0, 3) << false << int(PirArea::Problem::HalfDrawn);
    // All six vertices are placed, so the outline is not half drawn, but with x equal to y
    // throughout it encloses no surface.
    QTest::newRow("corners on one line") << none
                                         << QList<QPoint>{{40, 40}, {80, 80}, {120, 120}, {160, 160}, {200, 200}, {240, 240}}
                                         << false << int(PirArea::Problem::NoSurface);
    QTest::newRow("corners on one point") << none << QList<QPoint>(6, QPoint(90, 90)) << false
                                          << int(PirArea::Problem::NoSurface);
}

// An area the device cannot take is never stored: the record keeps the device's vertices.
void TestPirArea::whatTheDeviceCannotTake()
{
    QFETCH(QList<QPoint>, onDevice);
    QFETCH(QList<QPoint>, clicks);
    QFETCH(bool, clearFirst);
    QFETCH(int, problem);
    PirArea area(kArea);
    QByteArray record = recordWith(onDevice);
    area.load(record);
    if (clearFirst)
        area.clear();
    for (const QPoint &p : clicks)
        click(area, p);
    QCOMPARE(int(area.problem()), problem);
    const QByteArray before = record;
    area.store(record);
    // Only a refused area must leave the record untouched. In the other rows store() may write,
    // and the round trip test covers what it writes.
    if (problem != int(PirArea::Problem::None))
        QCOMPARE(record, before);
}

void TestPirArea::drawingLeavesTheStateAlone()
{
    PirArea area(kArea);
    area.load(recordWith({}));
    for (int i = 0; i < 5; ++i)
        click(area, kHexagon[i]);
    area.move(kHexagon[5]);
    // Selected while the sixth vertex follows the pointer: the GUI thread fixes it, not the drawing.
    clickNumberBox(area);
    QCOMPARE(area.snapshot().placed, PirArea::kAllPlaced);
    area.selectAll();
    const PirArea::State before = area.snapshot();
    QCOMPARE(before.placed, PirArea::kAllPlaced);
    // Left unfilled because no pixel is read here. Only the state before and after three paints
    // matters.
    QImage picture(kArea, QImage::Format_ARGB32);
    for (int i = 0; i < 3; ++i) {
        QPainter painter(&picture);
        area.paint(painter);
    }
    const PirArea::State after = area.snapshot();
    QCOMPARE(after.vertices, before.vertices);
    QCOMPARE(after.placed, before.placed);
    QCOMPARE(after.numberBox, before.numberBox);
    QCOMPARE(area.paintCount(), 3);
}

void TestPirArea::notAvailableIgnoresTheMouse()
{
    PirArea area(kArea);
    area.load(recordWith({}));
    area.setAvailable(false);
    QVERIFY(!area.press(QPoint(50, 50), true));
    QVERIFY(!area.move(QPoint(90, 90)));
    QCOMPARE(area.snapshot().placed, uint8_t(0));
    QImage picture(kArea, QImage::Format_ARGB32);
    picture.fill(Qt::black);
    area.setAvailable(true);
    // Gives the area an outline while it is available, so that the black pixel at the end is down
    // to setAvailable(false) and not to an empty area.
    area.selectAll();
    area.setAvailable(false);
    {
        QPainter painter(&picture);
        area.paint(painter);
    }
    // This point lies on the left edge of the selectAll() outline, which runs from (1, 1) to (1,
    // 299).
    QCOMPARE(picture.pixel(1, 150), qRgb(0, 0, 0));
}

QTEST_MAIN(TestPirArea)
#include "tst_pirarea.moc"
