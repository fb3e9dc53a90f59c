// The map canvas with its navigator and move panel: zoom and pan arithmetic, the map's life
// cycle, objects placed in map coordinates that stay under their point through zoom, pan and a
// reopening, failures that place nothing, alarm lamps, channels leaving every map, and rights.
#include "emapcanvassupport.h"
#include "db/zkrightactions.h"
#include "testwait.h"

#include "device/session/zkalarmrecord.h"
#include "emap/widget_emap_movepanel.h"
#include "emap/widget_emap_object.h"
#include "emap/widget_emap_thumbnails_preview.h"
#include "emap/zkeditemapwidget.h"
#include "emap/zkemapobject.h"

#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Icons without a record and objects of other types are passed over. The type check matters
// because a hot region keeps its target in LinkMapID, so its ChannelID says nothing. Null when the
// channel has no icon on the open map.
Widget_emap_Object *iconOfChannel(ZKEditEmapWidget &canvas, const ZKGroupChannel *channel)
{
    for (Widget_emap_Object *icon : canvas.icons())
        if (icon->record() && icon->record()->Type == 0 && icon->record()->ChannelID == quint64(channel->ID))
            return icon;
    return nullptr;
}

// The condition is put into the statement as it stands, with values bound to its question marks.
// The default "1" is true for each row and so counts the whole table.
int objectRows(const QString &where = QStringLiteral("1"), const QVariantList &values = {})
{
    return committedScalar(QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE ") + where, values).toInt();
}

} // namespace

// The tests drive a real canvas, navigator and move panel against a fresh database and then
// compare widgets, records and rows. Three coordinate systems meet here: canvas pixels
// (targetRect), image pixels (sourceRect) and the 210 x 180 navigator area, in which viewRect and
// the stored object positions are kept. A test opens a map first, sets the zoom through the slider
// in percent and then pans or places objects. Canvases are local to a test, so they are gone
// before cleanup() deletes the labels and devices they point to.
class TestEmapCanvas : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void zoomSteps_data();
    void zoomSteps();
    void navigatorSetView_data();
    void navigatorSetView();
    void navigatorDragAndObjectPosition();
    void heldButtonRepeats();

    void neverShownMapOpensInEditModeAtTheFitRate();
    void tinyFitRateZoomsInToTheSliderMinimum();
    void zoomLimitsChangeNothing();
    void unreadableImageIsRefused();
    void placedObjectsStayUnderTheirPointThroughZoomPanAndReopening();
    void dropAtTheViewCornerIsStored();
    void failedInsertPlacesNothing();
    void dragsFromElsewhereAreRefused();
    void alarmLampsLightBlinkAndClear();
    void elidedNames_data();
    void elidedNames();
    void deletedChannelLeavesEveryMap();
    void deletingACameraKeepsTheFlagOfAChannelOnAnotherMap();
    void withoutTheRightNothingChanges();

private:
    // Its destructor deletes labels and devices before its members go, so the console's models
    // still exist at that point.
    std::unique_ptr<EmapCanvasFixture> m_f;
};

void TestEmapCanvas::initTestCase()
{
    loadEnglishTexts();
}

void TestEmapCanvas::init()
{
    m_f = std::make_unique<EmapCanvasFixture>();
}

void TestEmapCanvas::cleanup()
{
    m_f.reset();
}

void TestEmapCanvas::zoomSteps_data()
{
    // The expected numbers are slider percentages. They agree with a factor of 1.07 for the
    // buttons and 1.1 for the wheel, multiplied for in, divided for out, and cut to a whole
    // number: 100 * 1.07 = 107 and 100 / 1.07 = 93.4, so 93.
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    QTest::addColumn<int>("wheelForward");
    QTest::addColumn<int>("wheelBack");
    QTest::newRow("1.00") << 1.0 << 107 << 93 << 110 << 90;
    // The wheel back gives 299 and not 300: 3.3 / 1.1 falls just below 3 in floating point, and
    // cutting drops the rest. Rounding instead would break this row.
    QTest::newRow("3.30") << 3.3 << 353 << 308 << 363 << 299;
    QTest::newRow("0.33") << 0.33 << 35 << 30 << 36 << 30;
    // trunc(10.7) equals trunc(10): four more are asked for.
    QTest::newRow("0.10") << 0.1 << 14 << 9 << 11 << 9;
    QTest::newRow("0.50") << 0.5 << 53 << 46 << 55 << 45;
}

void TestEmapCanvas::zoomSteps()
{
    QFETCH(double, zoom);
    QFETCH(int, in);
    QFETCH(int, out);
    QFETCH(int, wheelForward);
    QFETCH(int, wheelBack);
    QCOMPARE(ZKEditEmapWidget::zoomInValue(zoom), in);
    QCOMPARE(ZKEditEmapWidget::zoomOutValue(zoom), out);
    QCOMPARE(ZKEditEmapWidget::wheelValue(zoom, true), wheelForward);
    QCOMPARE(ZKEditEmapWidget::wheelValue(zoom, false), wheelBack);
}

void TestEmapCanvas::navigatorSetView_data()
{
    QTest::addColumn<QRectF>("before");
    QTest::addColumn<QList<double>>("args"); // w, h, dx, dy
    QTest::addColumn<QRectF>("after");
    // The value the navigator holds while no part of the map has been framed yet.
    const QRectF sentinel = widget_emap_thumbnails_preview::sentinel();
    QTest::newRow("zero size: the whole area") << sentinel << QList<double>{0, 0, 0, 0} << QRectF(0, 0, 210, 180);
    // 190 + 3 would put the right edge at 210, but the last column is 209, so x stops at 209 - 17
    // = 192.
    QTest::newRow("pan right stops at the last column") << QRectF(190, 0, 17, 180) << QList<double>{17, 180, 3, 0}
                                                        << QRectF(192, 0, 17, 180);
    QTest::newRow("pan left stops at 0") << QRectF(2, 10, 50, 40) << QList<double>{50, 40, -3, 0} << QRectF(0, 10, 50, 40);
    QTest::newRow("full width") << QRectF(30, 0, 50, 40) << QList<double>{210, 40, 0, 0} << QRectF(0, 0, 210, 40);
    // The left edge stays at 150 if it can. With a width of 100 it cannot, so it moves to 209 -
    // 100 = 109.
    QTest::newRow("wider than the rest moves left") << QRectF(150, 0, 50, 40) << QList<double>{100, 40, 0, 0}
                                                    << QRectF(109, 0, 100, 40);
    QTest::newRow("pan down") << QRectF(0, 10, 50, 40) << QList<double>{50, 40, 0, 3} << QRectF(0, 13, 50, 40);
    // The same rule downwards: 138 + 3 + 40 = 181 passes the last row 179, so y becomes 179 - 40 =
    // 139.
    QTest::newRow("pan down stops at the last row") << QRectF(0, 138, 50, 40) << QList<double>{50, 40, 0, 3}
                                                    << QRectF(0, 139, 50, 40);
    QTest::newRow("pan up stops at 0") << QRectF(0, 1, 50, 40) << QList<double>{50, 40, 0, -3} << QRectF(0, 0, 50, 40);
    // A width of 0 with a height of 40 is neither the whole area nor a usable part, so size and
    // shift are both ignored.
    QTest::newRow("one size zero keeps B") << QRectF(5, 5, 50, 40) << QList<double>{0, 40, 3, 3} << QRectF(5, 5, 50, 40);
}

void TestEmapCanvas::navigatorSetView()
{
    QFETCH(QRectF, before);
    QFETCH(QList<double>, args);
    QFETCH(QRectF, after);
    widget_emap_thumbnails_preview navigator;
    // Set directly so that each row starts from its own view without opening a map.
    navigator.m_view = before;
    QSignalSpy changed(&navigator, &widget_emap_thumbnails_preview::updateEditEmapRequest);
    navigator.setView(args[0], args[1], args[2], args[3]);
    QCOMPARE(navigator.m_view, after);
    // One signal for each call, even in the rows where the view ends up as it began, so a listener
    // lays out again after each setView.
    QCOMPARE(changed.size(), 1);
}

void TestEmapCanvas::navigatorDragAndObjectPosition()
{
    ZKPicLable *label = m_f->addMap(QStringLiteral("Hall"));
    widget_emap_thumbnails_preview navigator;
    navigator.setMap(label);
    navigator.show();
    QWidget *area = navigator.pictureArea();
    QCOMPARE(navigator.m_view, widget_emap_thumbnails_preview::sentinel());
    // Right after a map is set the drag is disarmed.
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(50, 50));
    // Nothing has been framed yet, so the move must not turn the sentinel into a real view.
    QTest::mouseMove(area, QPoint(60, 60));
    QCOMPARE(navigator.m_view, widget_emap_thumbnails_preview::sentinel());
    // A framed part follows the pointer, and stops at the edges.
    navigator.m_view = QRectF(20, 20, 60, 50);
    QSignalSpy changed(&navigator, &widget_emap_thumbnails_preview::updateEditEmapRequest);
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(30, 30));
    // The pointer went from (30, 30) to (40, 35), so the view moves by (10, 5) from (20, 20) to
    // (30, 25).
    QTest::mouseMove(area, QPoint(40, 35));
    QCOMPARE(navigator.m_view, QRectF(30, 25, 60, 50));
    // Not an exact count, as the number of move events delivered is not what this test is about.
    QVERIFY(changed.size() >= 1);
    QTest::mouseMove(area, QPoint(80, 30));
    QTest::mouseMove(area, QPoint(89, 30));
    QTest::mouseMove(area, QPoint(200, 30)); // outside B: no step
    // The move to (80, 30) took back the 5 rows gained before, 25 - 5 = 20, and the later moves
    // stayed on that row.
    QCOMPARE(navigator.m_view.y(), 20.0);
    QVERIFY(navigator.m_view.right() <= 210);

    // Object positions are offsets from the view origin; (0, 0) is the origin itself.
    ZKEmapObject record;
    record.Type = ZKEmapObject::HotRegion;
    record.EmapID = label->emap()->ID;
    // The region links to its own map, which is enough for a valid row without a second map.
    record.LinkMapID = label->emap()->ID;
    {
        ZKEmapObjectTable table;
        // The insert gives the record its ID; setObjectPosition needs the row, since it stores the
        // new position at once.
        QVERIFY(table.insertObject(&record));
    }
    Widget_emap_Object icon(&record);
    navigator.m_view = QRectF(12.5, 7.25, 60, 50);
    // 12.5 + 5 = 17.5 across and 7.25 + 0 = 7.25 down. Fractions must survive, so positions are
    // not cut to whole pixels.
    QVERIFY(navigator.setObjectPosition(5, 0, &icon));
    QCOMPARE(record.CoordinateX, 17.5);
    QCOMPARE(record.CoordinateY, 7.25);
    QVERIFY(navigator.setObjectPosition(0, 0, &icon));
    QCOMPARE(record.CoordinateX, 12.5);
    QCOMPARE(committedScalar(QStringLiteral("SELECT CoordinateX FROM TEmapObject WHERE ID = ?"), {qint64(record.ID)}).toDouble(),
             12.5);
    // A marker value no call here would produce, so an untouched record can be told from a
    // rewritten one.
    record.CoordinateX = 99;
    navigator.setObjectPosition(-1, 3, &icon); // refused
    QCOMPARE(record.CoordinateX, 99.0);
}

void TestEmapCanvas::heldButtonRepeats()
{
    Widget_emap_movePanel panel;
    panel.show();
    QSignalSpy larger(&panel, &Widget_emap_movePanel::larger);
    QSignalSpy right(&panel, &Widget_emap_movePanel::forwordToRight);
    QTest::mouseClick(panel.rightButton(), Qt::LeftButton);
    QCOMPARE(right.size(), 1); // a short click steps once
    QTest::mousePress(panel.zoomInButton(), Qt::LeftButton);
    // The first step comes with the press itself and does not wait for the repeat or the release.
    QCOMPARE(larger.size(), 1);
    // Three means the first step and at least two repeats. The wait has a limit instead of a fixed
    // time, so slow machines pass too.
    QTRY_VERIFY_WITH_TIMEOUT(larger.size() >= 3, kEventWaitMs);
    QTest::mouseRelease(panel.zoomInButton(), Qt::LeftButton);
    const int held = int(larger.size());
    // Long enough for a repeat that was still running to show up in the count.
    QTest::qWait(400);
    QCOMPARE(larger.size(), held);
    // The slider counts in percent, so the zoom it can reach runs from 0.33 to 3.3.
    QCOMPARE(panel.slider()->minimum(), 33);
    QCOMPARE(panel.slider()->maximum(), 330);
}

void TestEmapCanvas::neverShownMapOpensInEditModeAtTheFitRate()
{
    ZKPicLable *label = m_f->addMap(QStringLiteral("Hall"), 800, 600);
    ZKEditEmapWidget canvas;
    canvas.resize(400, 300);
    canvas.show();
    QVERIFY(canvas.openMap(label, 400, 300));
    QVERIFY(canvas.editMode());
    // 400 / 800 and 300 / 600 both give 0.5, so the whole picture fills the canvas with no margin.
    QCOMPARE(canvas.fitRate(), 0.5);
    QCOMPARE(canvas.zoomRate(), 0.5);
    QCOMPARE(canvas.movePanel()->slider()->value(), 50);
    QCOMPARE(canvas.targetRect(), QRectF(0, 0, 400, 300));
    QCOMPARE(canvas.viewRect(), QRectF(0, 0, 210, 180));
    QCOMPARE(canvas.sourceRect(), QRectF(0, 0, 800, 600));
    QVERIFY(canvas.navigator()->isVisible());
    QCOMPARE(canvas.movePanel()->pos(), QPoint(10, 10));
    // The whole map fits: panning changes nothing.
    canvas.forwordToRight();
    canvas.forwordToDown();
    QCOMPARE(canvas.viewRect(), QRectF(0, 0, 210, 180));
    // Zoomed in twice: the view shrinks to the part that fits and pans inside the map.
    canvas.movePanel()->slider()->setValue(100);
    QCOMPARE(canvas.zoomRate(), 1.0);
    QCOMPARE(canvas.targetRect(), QRectF(0, 0, 400, 300));
    // At rate 1.0 the canvas shows 400 of 800 image pixels across, so the view is 210 * 400 / 800
    // = 105 wide and 180 * 300 / 600 = 90 high.
    QCOMPARE(canvas.viewRect(), QRectF(0, 0, 105, 90));
    QCOMPARE(canvas.sourceRect(), QRectF(0, 0, 400, 300));
    canvas.forwordToRight();
    // One pan step is 3 navigator units, whatever the zoom.
    QCOMPARE(canvas.viewRect().x(), 3.0);
    canvas.largerres();
    QCOMPARE(canvas.movePanel()->slider()->value(), 107);
    canvas.smaller();
    QCOMPARE(canvas.movePanel()->slider()->value(), 100);
    canvas.fullScreen();
    // Full screen returns to the rate at which the map fits, not to the last slider value.
    QCOMPARE(canvas.zoomRate(), 0.5);
}

void TestEmapCanvas::tinyFitRateZoomsInToTheSliderMinimum()
{
    ZKPicLable *label = m_f->addMap(QStringLiteral("Campus"), 4000, 3000);
    ZKEditEmapWidget canvas;
    canvas.resize(400, 300);
    QVERIFY(canvas.openMap(label, 400, 300));
    // 400 / 4000. The fit rate may lie below the slider's range, so the slider shows its minimum
    // 33 while the map is really drawn at 0.1.
    QCOMPARE(canvas.zoomRate(), 0.1); // unclamped
    QCOMPARE(canvas.movePanel()->slider()->value(), 33);
    canvas.largerres();
    // A step in from 0.1 asks for 14, which the slider raises to 33. It stands at 33 already and
    // so emits no change, hence the zoom cannot depend on that signal alone.
    QCOMPARE(canvas.zoomRate(), 0.33);
}

void TestEmapCanvas::zoomLimitsChangeNothing()
{
    ZKPicLable *label = m_f->addMap(QStringLiteral("Hall"), 800, 600);
    ZKEditEmapWidget canvas;
    canvas.resize(400, 300);
    QVERIFY(canvas.openMap(label, 400, 300));
    canvas.movePanel()->slider()->setValue(330);
    QCOMPARE(canvas.zoomRate(), 3.3);
    const QRectF view = canvas.viewRect();
    // A request from the navigator is what makes the canvas lay out again, so an empty spy means
    // nothing was redrawn or moved.
    QSignalSpy relayout(canvas.navigator(), &widget_emap_thumbnails_preview::updateEditEmapRequest);
    canvas.largerres();
    QCOMPARE(canvas.zoomRate(), 3.3);
    QCOMPARE(relayout.size(), 0);
    QCOMPARE(canvas.viewRect(), view);
    canvas.movePanel()->slider()->setValue(33);
    // Moving the slider down to 33 caused requests of its own; they must not be counted for the
    // step tested next.
    relayout.clear();
    canvas.smaller();
    QCOMPARE(canvas.zoomRate(), 0.33);
    QCOMPARE(relayout.size(), 0);
}

void TestEmapCanvas::unreadableImageIsRefused()
{
    ZKPicLable *label = m_f->addMap(QStringLiteral("Broken"));
    {
        // The map is added with a good picture and its file spoiled afterwards, so the record and
        // the path are valid and just the contents are not.
        QFile f(label->emap()->Path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a picture");
    }
    ZKPicLable *gone = m_f->addMap(QStringLiteral("Gone"));
    // The second case is a file that does not exist, which gets a notice of its own.
    QFile::remove(gone->emap()->Path);
    ZKEditEmapWidget canvas;
    canvas.resize(400, 300);
    QVERIFY(!canvas.openMap(label, 400, 300));
    QVERIFY(!canvas.openMap(gone, 400, 300));
    QVERIFY(!canvas.currentMap());
    // The order shows which text belongs to which case: 473 for the unreadable picture, 474 for
    // the missing one. The extra parentheses keep the commas from splitting the macro's arguments.
    QCOMPARE(m_f->hooks.toasts, (QStringList{uiText(473), uiText(474)}));
    canvas.largerres(); // no map: nothing to lay out
    canvas.forwordToLeft();
}

void TestEmapCanvas::placedObjectsStayUnderTheirPointThroughZoomPanAndReopening()
{
    const QList<ZKGroupChannel *> channels = m_f->addDevice(QStringLiteral("Gate"), 2);
    ZKPicLable *label = m_f->addMap(QStringLiteral("Hall"), 800, 600);
    auto canvas = std::make_unique<ZKEditEmapWidget>();
    canvas->resize(400, 300);
    canvas->show();
    QVERIFY(canvas->openMap(label, 400, 300));
    canvas->movePanel()->slider()->setValue(150);
    for (int i = 0; i < 3; ++i) {
        canvas->forwordToRight();
        canvas->forwordToDown();
    }
    const QRectF b = canvas->viewRect();
    // At rate 1.5 the map is 1200 x 900, so a third of it is visible: 70 x 60 of 210 x 180. Three
    // pans of 3 units give the origin (9, 9).
    QCOMPARE(b, QRectF(9, 9, 70, 60));

    const QPointF drop(123, 77);
    QVERIFY(canvas->placeChannel(channels[0], drop));
    Widget_emap_Object *icon = iconOfChannel(*canvas, channels[0]);
    QVERIFY(icon);
    // Canvas pixels become navigator units through the view: 9 + 123 * 70 / 400 = 30.525 and 9 +
    // 77 * 60 / 300 = 24.4.
    const double x = 9 + 123.0 * 70 / 400, y = 9 + 77.0 * 60 / 300;
    QCOMPARE(icon->record()->CoordinateX, x);
    QCOMPARE(icon->record()->CoordinateY, y);
    // The icon's corner lies 20 pixels left of and above the drop point (123, 77), so the centre
    // of its symbol is on that point.
    QCOMPARE(icon->pos(), QPoint(103, 57));
    QVERIFY(channels[0]->onMap);
    QVERIFY(canvas->hasChannel(int(channels[0]->ID)));
    // The registry's list must agree with the icon, the channel's flag and the row, because other
    // parts ask it which maps show a channel.
    QCOMPARE(EmapConsole::registry()->mapsOfChannel(int(channels[0]->ID)), QList<int>{int(label->emap()->ID)});
    QCOMPARE(committedScalar(QStringLiteral("SELECT CoordinateX FROM TEmapObject WHERE ChannelID = ?"), {channels[0]->ID}).toDouble(),
             x);

    // Whatever the zoom and pan, the icon stands where its map position is drawn.
    const auto iconPoint = [&] { return QPointF(icon->pos()) + QPointF(20, 20); };
    for (int value : {200, 87, 330, 150}) {
        canvas->movePanel()->slider()->setValue(value);
        canvas->forwordToLeft();
        canvas->forwordToDown();
        const QPointF expected = canvas->canvasPointOf(x, y);
        // One pixel of tolerance, since a widget's position is whole while the computed point has
        // a fraction.
        QVERIFY(std::abs(iconPoint().x() - expected.x()) <= 1 && std::abs(iconPoint().y() - expected.y()) <= 1);
        // Zooming and panning move the icon alone. If the record were worked out again from the
        // rounded position, it would drift a little with each step.
        QCOMPARE(icon->record()->CoordinateX, x);
    }
    const double zoom = canvas->zoomRate();
    const QRectF view = canvas->viewRect();
    // Taken as a value before closing, because the icon belongs to the canvas that is replaced
    // below.
    const QPoint shownAt = icon->pos();

    // Closing stores zoom, view and positions; reopening shows the same part with the icon in place.
    QVERIFY(canvas->closeMap());
    QCOMPARE(committedScalar(QStringLiteral("SELECT ZoomRate FROM TEmap WHERE ID = ?"), {qint64(label->emap()->ID)}).toDouble(),
             zoom);
    QCOMPARE(committedScalar(QStringLiteral("SELECT CoordinateX FROM TEmap WHERE ID = ?"), {qint64(label->emap()->ID)}).toDouble(),
             view.x());
    // A new canvas has no memory of the old one, so what it shows must come from the map and its
    // stored objects.
    canvas = std::make_unique<ZKEditEmapWidget>();
    canvas->resize(400, 300);
    canvas->show();
    QVERIFY(canvas->openMap(label, 400, 300));
    // The first opening started in edit mode; a map that already has a stored view opens for
    // viewing.
    QVERIFY(!canvas->editMode());
    QCOMPARE(canvas->zoomRate(), zoom);
    QCOMPARE(canvas->viewRect(), view);
    Widget_emap_Object *reopened = iconOfChannel(*canvas, channels[0]);
    QVERIFY(reopened);
    QCOMPARE(reopened->pos(), shownAt);
    QCOMPARE(canvas->channelsOnMap().value(int(channels[0]->ID)), channels[0]);
    // In view mode the channel can be selected from the tree.
    canvas->selectObjectOfChannel(int(channels[0]->ID));
    QCOMPARE(canvas->selectedIcon(), reopened);
    QVERIFY(reopened->isSelected());
}

void TestEmapCanvas::dropAtTheViewCornerIsStored()
{
    const QList<ZKGroupChannel *> channels = m_f->addDevice(QStringLiteral("Gate"), 1);
    ZKPicLable *label = m_f->addMap(QStringLiteral("Hall"), 800, 600);
    ZKEditEmapWidget canvas;
    canvas.resize(400, 300);
    QVERIFY(canvas.openMap(label, 400, 300));
    canvas.movePanel()->slider()->setValue(200);
    canvas.forwordToRight();
    const QRectF b = canvas.viewRect();
    // The corner is offset (0, 0) from the view origin. It is a valid position and must not be
    // mistaken for a missing one, so the stored point equals the origin of the view.
    QVERIFY(canvas.placeChannel(channels[0], canvas.targetRect().topLeft()));
    Widget_emap_Object *icon = iconOfChannel(canvas, channels[0]);
    QCOMPARE(icon->record()->CoordinateX, b.x());
    QCOMPARE(icon->record()->CoordinateY, b.y());
}

void TestEmapCanvas::failedInsertPlacesNothing()
{
    const QList<ZKGroupChannel *> channels = m_f->addDevice(QStringLiteral("Gate"), 1);
    ZKPicLable *label = m_f->addMap(QStringLiteral("Hall"));
    ZKEditEmapWidget canvas;
    canvas.resize(400, 300);
    QVERIFY(canvas.openMap(label, 400, 300));
    {
        ZKEmapObjectTable table;
        // Created after the map is open, so the insert of the object is the first one the trigger
        // aborts.
        QVERIFY(table.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TEmapObject BEGIN SELECT RAISE(ABORT, 'no'); END"),
                           {}, "test"));
    }
    QVERIFY(!canvas.placeChannel(channels[0], QPointF(100, 100)));
    QCOMPARE(m_f->hooks.toasts, QStringList{uiText(466)});
    QVERIFY(canvas.icons().isEmpty());
    // The flag, the registry entry and the canvas list are checked one by one: setting any of them
    // before the row is written would leave a channel that counts as placed without an icon.
    QVERIFY(!channels[0]->onMap);
    QVERIFY(!EmapConsole::registry()->hasChannelEntry(int(channels[0]->ID)));
    QVERIFY(!canvas.hasChannel(int(channels[0]->ID)));
}

void TestEmapCanvas::dragsFromElsewhereAreRefused()
{
    ZKPicLable *label = m_f->addMap(QStringLiteral("Hall"));
    ZKEditEmapWidget canvas;
    canvas.resize(400, 300);
    QVERIFY(canvas.openMap(label, 400, 300));
    QMimeData data;
    // The format name is right but the eight bytes are made up, and the events are sent by hand,
    // so no drag of this application stands behind them. The format alone must not be enough.
    data.setData(QString::fromLatin1(ZKEditEmapWidget::kDragFormat), QByteArray(8, '\x01'));
    QDragEnterEvent enter(QPoint(100, 100), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&canvas, &enter);
    QVERIFY(!enter.isAccepted());
    QCOMPARE(m_f->hooks.toasts, QStringList{uiText(465)});
    // Sent although the enter event was refused, so the drop has to do its own check and not count
    // on the earlier one.
    QDropEvent drop(QPointF(100, 100), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&canvas, &drop);
    QVERIFY(canvas.icons().isEmpty());
}

void TestEmapCanvas::alarmLampsLightBlinkAndClear()
{
    const QList<ZKGroupChannel *> channels = m_f->addDevice(QStringLiteral("Gate"), 2);
    ZKPicLable *label = m_f->addMap(QStringLiteral("Hall"));
    ZKEditEmapWidget canvas;
    canvas.resize(400, 300);
    canvas.show();
    QVERIFY(canvas.openMap(label, 400, 300));
    QVERIFY(canvas.placeChannel(channels[0], QPointF(100, 100)));
    QVERIFY(canvas.placeChannel(channels[1], QPointF(200, 100)));
    // Placing needs edit mode, while the lamps are tested in view mode, so the switch comes after
    // both channels are on the map.
    canvas.setEditMode(false);
    Widget_emap_Object *icon = iconOfChannel(canvas, channels[0]);
    Widget_emap_Object *other = iconOfChannel(canvas, channels[1]);
    // 60 pixels without lamps and 100 with them; the width shows below whether an icon has room
    // for its lamps.
    QCOMPARE(icon->width(), 60);
    QVERIFY(!icon->isBlinking());

    // The third argument is the alarm type: 0 lights the motion lamp and 2 the video loss lamp,
    // while 3 has no lamp of its own.
    Model_Alarm motion(nullptr, QByteArray(), 0);
    Model_Alarm videoLoss(nullptr, QByteArray(), 2);
    Model_Alarm disk(nullptr, QByteArray(), 3);
    canvas.processArrivedAlarm(&motion, channels[0]);
    canvas.processArrivedAlarm(&videoLoss, channels[0]);
    QCOMPARE(icon->width(), 100);
    // isVisibleTo() asks whether the lamp would show inside its icon, so the answer does not
    // depend on the window being on screen.
    QVERIFY(icon->motionLamp()->isVisibleTo(icon));
    QVERIFY(icon->videoLossLamp()->isVisibleTo(icon));
    QVERIFY(!icon->inputLamp()->isVisibleTo(icon));
    QVERIFY(icon->motionLamp()->toolTip().startsWith(QStringLiteral("AlarmTime : ")));
    QVERIFY(icon->isBlinking());
    QCOMPARE(other->width(), 60);
    // Blinking flips the lamp between its picture and nothing.
    const bool shown = !icon->motionLamp()->pixmap().isNull();
    icon->AlarmLightFlicke();
    QCOMPARE(!icon->motionLamp()->pixmap().isNull(), !shown);

    canvas.processArrivedAlarm(&disk, channels[1]);
    // An alarm without a lamp still widens the icon, so it can be seen that the channel has raised
    // something.
    QCOMPARE(other->width(), 100);
    QVERIFY(!other->motionLamp()->isVisibleTo(other) && !other->inputLamp()->isVisibleTo(other)
            && !other->videoLossLamp()->isVisibleTo(other));

    // Clearing the alarm list darkens the lamps but keeps them blinking unseen.
    canvas.ProcessClearAllAlarmReq();
    QCOMPARE(icon->width(), 60);
    QVERIFY(!icon->motionLamp()->isVisibleTo(icon));
    QVERIFY(icon->isBlinking());
    canvas.processArrivedAlarm(&motion, channels[0]);
    // A new alarm lights the lamp again after the list was cleared, so clearing does not switch
    // the icon off for good.
    QVERIFY(icon->motionLamp()->isVisibleTo(icon));
    // The page's clear-alarm button stops them.
    canvas.clearAllAlarm();
    QVERIFY(!icon->isBlinking());
    QVERIFY(!icon->motionLamp()->isVisibleTo(icon));
    QCOMPARE(icon->width(), 60);
    // Alarms without an open map light nothing.
    canvas.closeMap();
    // There is nothing to compare here; the call just has to return without touching the icons of
    // the closed map.
    canvas.processArrivedAlarm(&motion, channels[0]);
}

void TestEmapCanvas::elidedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("8 characters whole") << QStringLiteral("Camera 8") << QStringLiteral("Camera 8");
    // Nine is the first length that gets cut: five characters and three dots, so the result is
    // again eight long.
    QTest::newRow("9 characters cut") << QStringLiteral("Camera 09") << QStringLiteral("Camer...");
    QTest::newRow("empty") << QString() << QString();
}

void TestEmapCanvas::elidedNames()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(Widget_emap_Object::elidedName(name), shown);
    // An empty colour name means black, while an unknown one gives an invalid colour, so a caller
    // can tell unset from wrong.
    QCOMPARE(Widget_emap_Object::colorOf(QString()), QColor(Qt::black));
    QCOMPARE(Widget_emap_Object::colorOf(QStringLiteral("Green")), QColor(QStringLiteral("green")));
    QVERIFY(!Widget_emap_Object::colorOf(QStringLiteral("no colour")).isValid());
}

void TestEmapCanvas::deletedChannelLeavesEveryMap()
{
    const QList<ZKGroupChannel *> channels = m_f->addDevice(QStringLiteral("Gate"), 2);
    ZKPicLable *a = m_f->addMap(QStringLiteral("A"));
    ZKPicLable *b = m_f->addMap(QStringLiteral("B"));
    // IDs are copied out first, because the channel object must not be used after its deletion
    // below.
    const qint64 gone = channels[0]->ID;
    const qint64 kept = channels[1]->ID;
    // Older databases may hold the channel twice on one map.
    QVERIFY(insertTestObject(b->emap()->ID, 0, quint64(gone)));
    QVERIFY(insertTestObject(b->emap()->ID, 0, quint64(gone)));
    QVERIFY(insertTestObject(a->emap()->ID, 0, quint64(gone)));
    QVERIFY(insertTestObject(a->emap()->ID, 0, quint64(kept)));
    QVERIFY(insertTestObject(a->emap()->ID, 1, b->emap()->ID));
    // insertTestObject writes rows only. The registry does not learn of them, so the links are
    // made by hand.
    EmapConsole::registry()->linkChannelToMap(int(gone), int(a->emap()->ID));
    EmapConsole::registry()->linkChannelToMap(int(gone), int(b->emap()->ID));
    ZKEditEmapWidget canvas;
    canvas.resize(400, 300);
    QVERIFY(canvas.openMap(a, 400, 300));
    // Map A holds both channels and the link to map B. The double entry is on B, which is not
    // open, so its rows have to go without any icon to lead to them.
    QCOMPARE(canvas.icons().size(), 3);

    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    // The tree has three levels: group, device, channel. Row 0 of the device, used in the next
    // call, is the channel whose ID is in gone.
    const QModelIndex device = groups->index(0, 0, groups->indexOfGroup(groups->groups().last()));
    QVERIFY(groups->deleteItem(groups->index(0, 0, device)) >= 0);
    QCOMPARE(canvas.icons().size(), 2);
    QVERIFY(!canvas.hasChannel(int(gone)));
    QVERIFY(canvas.hasChannel(int(kept)));
    QVERIFY(!canvas.channelsOnMap().contains(int(gone)));
    QCOMPARE(objectRows(QStringLiteral("ChannelID = ? AND Type = 0"), {gone}), 0);
    QCOMPARE(objectRows(QStringLiteral("ChannelID = ? AND Type = 0"), {kept}), 1);
    // The hot region has no channel and must outlast the deletion, so the clean-up has to go by
    // type as well as by ID.
    QCOMPARE(objectRows(QStringLiteral("Type = 1")), 1);
    QVERIFY(!EmapConsole::registry()->hasChannelEntry(int(gone)));
    // Closing writes the remaining objects and nothing comes back.
    QVERIFY(canvas.closeMap());
    QCOMPARE(objectRows(QStringLiteral("ChannelID = ?"), {gone}), 0);
}

void TestEmapCanvas::deletingACameraKeepsTheFlagOfAChannelOnAnotherMap()
{
    const QList<ZKGroupChannel *> channels = m_f->addDevice(QStringLiteral("Gate"), 1);
    ZKPicLable *a = m_f->addMap(QStringLiteral("A"));
    ZKPicLable *b = m_f->addMap(QStringLiteral("B"));
    ZKEditEmapWidget canvas;
    canvas.resize(400, 300);
    QVERIFY(canvas.openMap(b, 400, 300));
    QVERIFY(canvas.placeChannel(channels[0], QPointF(50, 50)));
    QVERIFY(canvas.closeMap());
    QVERIFY(canvas.openMap(a, 400, 300));
    QVERIFY(canvas.placeChannel(channels[0], QPointF(60, 60)));
    // Deleting opens a modal question that blocks the call. The zero timer fires inside the
    // dialog's own event loop and confirms it, so this must be armed anew before each deletion.
    const auto answerYes = [] {
        QTimer::singleShot(0, [] {
            if (auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget()))
                frame->closeDialog(ResultDone);
        });
    };
    answerYes();
    // The icon just placed is the one deleted, with no selection made first. After the reopening
    // further down, the test has to select it.
    canvas.deleteEmapObject();
    QVERIFY(canvas.icons().isEmpty());
    // The flag means "on at least one map", so removing one icon may clear it only when no other
    // map holds the channel.
    QVERIFY(channels[0]->onMap); // still on map B
    QCOMPARE(objectRows(QStringLiteral("EmapID = ?"), {qint64(a->emap()->ID)}), 0);
    // From map B as well: now the channel is on no map.
    QVERIFY(canvas.closeMap());
    QVERIFY(canvas.openMap(b, 400, 300));
    // A reopened map starts in view mode, and deleting belongs to editing, so the mode is switched
    // before the object is selected.
    canvas.setEditMode(true);
    canvas.selectObjectOfChannel(int(channels[0]->ID));
    answerYes();
    canvas.deleteEmapObject();
    QVERIFY(!channels[0]->onMap);
    QVERIFY(!EmapConsole::registry()->hasChannelEntry(int(channels[0]->ID)));
}

void TestEmapCanvas::withoutTheRightNothingChanges()
{
    const QList<ZKGroupChannel *> channels = m_f->addDevice(QStringLiteral("Gate"), 1);
    ZKPicLable *a = m_f->addMap(QStringLiteral("A"));
    // A second map gives a hot region something to link to, so the refusal below cannot be due to
    // a missing target.
    m_f->addMap(QStringLiteral("B"));
    ZKEditEmapWidget canvas;
    canvas.resize(400, 300);
    QVERIFY(canvas.openMap(a, 400, 300));
    QVERIFY(canvas.placeChannel(channels[0], QPointF(50, 50)));
    // The user changes after the channel is placed, since placing needs the right that this user
    // lacks.
    EmapCanvasFixture::logInWithoutRights();
    m_f->hooks.toasts.clear();
    // No dialog may open: each refusal is a notice.
    canvas.addHotRegion();
    canvas.modifyEmapObject();
    canvas.deleteEmapObject();
    // One notice for each of the three calls. An opened dialog would block the test here, as
    // nothing is armed to answer it.
    QCOMPARE(m_f->hooks.toasts, QStringList(3, ZKRights::refusalText(ZKRights::Emap)));
    QCOMPARE(canvas.icons().size(), 1);
    QCOMPARE(objectRows(), 1);
    // Dragging an object moves nothing.
    Widget_emap_Object *icon = canvas.icons().first();
    const QPoint before = icon->pos();
    canvas.show();
    // The press lands on the icon's symbol and the move goes to the canvas, as in a real drag. The
    // position is then compared, because this refusal gives no result to check.
    QTest::mousePress(icon->symbolArea(), Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseMove(&canvas, QPoint(200, 150));
    QCOMPARE(icon->pos(), before);
}

QTEST_MAIN(TestEmapCanvas)
#include "tst_emapcanvas.moc"
