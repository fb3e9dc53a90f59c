// What the pages drawn over a live picture share and how their overlays are edited: the stream
// and buffering a page preview asks for, the conversions between the device's 704 x 576 and
// the preview area, the mouse rules of privacy zones and regions of interest, the colours of a
// rendered overlay, a draw after the preview stopped, and the render thread drawing while the
// page edits.
#include "../remoteconfigtestsupport.h"

#include "remoteconfig/channel/maskzoneeditor.h"
#include "remoteconfig/channel/pagepreview.h"
#include "remoteconfig/channel/privacyzonepage.h"
#include "remoteconfig/channel/roirecteditor.h"
#include "remoteconfig/channel/videoroi.h"

#include "device/session/zkdevicemessages.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <atomic>
#include <cstring>
#include <thread>

// Lets lists of rectangles be used as columns of a test table, which pass through QVariant. It
// stands at global scope, ahead of the unnamed namespace whose `Zones` is the same type.
Q_DECLARE_METATYPE(QList<QRect>)

namespace {

using Zones = QList<QRect>;

// A mouse script: "p x,y" press, "m x,y" move, "r x,y" release, separated by blanks.
struct Step
{
    char kind;
    QPoint at;
};

// Takes the words in pairs, a letter and a position, so "p 10,20 m 60,80" gives two steps. A last
// word without a partner is dropped, and a missing coordinate reads as 0. Negative numbers are
// allowed, which the clamping rows need.
QList<Step> parse(const QString &script)
{
    QList<Step> steps;
    const QStringList words = script.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i + 1 < words.size(); i += 2) {
        const QStringList xy = words.at(i + 1).split(QLatin1Char(','));
        steps.append({char(words.at(i).at(0).toLatin1()), QPoint(xy.value(0).toInt(), xy.value(1).toInt())});
    }
    return steps;
}

// Builds a record as the device sends it: its size, the switch byte and a row of slots. Slots
// without a zone have their used word at 0 but hold 7s as coordinates, so a reader that ignored
// that word would show a zone, and a store that tidied unused slots would be noticed.
QByteArray zoneRecord(const QList<std::array<int32_t, 4>> &zones, bool on)
{
    QByteArray r(MaskZoneEditor::kRecordSize, '\0');
    const int32_t size = MaskZoneEditor::kRecordSize;
    std::memcpy(r.data(), &size, 4);
    r[5] = char(0x5A); // the device's own bytes
    // The switch is bit 0. Other bits of the byte are set as well, so a store that wrote a plain 0
    // or 1 would be caught.
    r[MaskZoneEditor::kSwitchByte] = char(0xA4 | (on ? 1 : 0));
    for (int k = 0; k < MaskZoneEditor::kSlots; ++k) {
        const int slot = MaskZoneEditor::kFirstSlot + k * MaskZoneEditor::kSlotSize;
        // The six words of a slot are its size, whether it is used, then x, y, width and height in
        // device units.
        const int32_t words[6] = {MaskZoneEditor::kSlotSize, k < zones.size() ? 1 : 0,
                                  k < zones.size() ? zones.at(k)[0] : 7, k < zones.size() ? zones.at(k)[1] : 7,
                                  k < zones.size() ? zones.at(k)[2] : 7, k < zones.size() ? zones.at(k)[3] : 7};
        std::memcpy(r.data() + slot, words, sizeof words);
    }
    return r;
}

// Reads one 32-bit word of a slot: 0 is the size, 1 the used word, 2 to 5 are x, y, width and
// height. Copying the bytes avoids an unaligned read through a cast pointer.
int32_t slotWord(const QByteArray &r, int slot, int word)
{
    int32_t v;
    std::memcpy(&v, r.constData() + MaskZoneEditor::kFirstSlot + slot * MaskZoneEditor::kSlotSize + 4 * word, 4);
    return v;
}

// The editor keeps zones in fractions of a pixel; cutting them to whole pixels allows comparison
// with the plain rectangles in the tables.
Zones truncatedZones(const MaskZoneEditor &editor)
{
    Zones out;
    for (const MaskZone &z : editor.zones())
        out << QRect(int(z.rect.x()), int(z.rect.y()), int(z.rect.width()), int(z.rect.height()));
    return out;
}

QImage blackPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

// Source-over of an ARGB colour on black, as a rendered picture shows it.
QRgb overBlack(uint32_t argb)
{
    // Black contributes nothing, so each component is just scaled by the alpha: 255 at alpha 128
    // becomes 128.
    const int a = int(argb >> 24);
    return qRgb(qRed(argb) * a / 255, qGreen(argb) * a / 255, qBlue(argb) * a / 255);
}

// Allows a difference of 2 per component, because the painter's blending may round differently
// from the integer division in `overBlack()`.
bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 2 && qAbs(qGreen(a) - qGreen(b)) <= 2 && qAbs(qBlue(a) - qBlue(b)) <= 2;
}

// Gives every channel the same ability bits, so a row of the stream table does not depend on which
// of these channels it picks.
QVector<ZKChannelStatus> statesWithBits(int channels, uint32_t bits)
{
    QVector<ZKChannelStatus> states(channels);
    for (ZKChannelStatus &s : states) {
        s.setState(ZKChannelStatus::kOnline);
        s.setWord(ZKChannelStatus::kAbilityOffset, bits);
    }
    return states;
}

} // namespace

// The two editors are driven directly with points and records, without a window or a stream. Zones
// use a 550 x 400 preview and regions 375 x 300, so the same device rectangle has different pixel
// numbers in the two groups of tests.
class TestOverlayEditors : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    void streamAndBuffering_data();
    void streamAndBuffering();
    void zoneConversions_data();
    void zoneConversions();
    void regionConversions_data();
    void regionConversions();
    void zoneMouseRules_data();
    void zoneMouseRules();
    void zoneMaximumNeverPassesTheSlots_data();
    void zoneMaximumNeverPassesTheSlots();
    void clearTakesOnlySelectedZones();
    void untouchedZonesGoBackByteExact();
    void switchOffEmptiesEverySlot();
    void loadStopsAtTheFirstEmptySlot();
    void regionMouseRules_data();
    void regionMouseRules();
    void untouchedRegionGoesBackExact();
    void zoneOverlayColours();
    void regionOverlayColours();
    void drawAfterStopDrawsNothing();
    void renderThreadDrawsWhileThePageEdits();
};

// A classic recorder uses stream 1 with buffering 3. IP and hybrid recorders follow the channel's
// bit 0x02: set gives stream 1 with buffering 8, clear gives the main stream 0 with buffering 7.
// If the channel's state is not known, the choice is the same as with the bit set.
void TestOverlayEditors::streamAndBuffering_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("byte244");
    QTest::addColumn<int>("states"); // -1 no status array, else the function bits of every channel
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("stream");
    QTest::addColumn<int>("buffering");
    QTest::newRow("classic recorder") << 0 << 0x00 << -1 << 0 << 1 << 3;
    // The bit is clear here and still stream 1 is chosen, so the function bits do not matter on a
    // classic recorder.
    QTest::newRow("classic, sub-stream bit clear") << 1 << 0x10 << 0 << 0 << 1 << 3;
    QTest::newRow("IP recorder without states") << 3 << 0x00 << -1 << 2 << 1 << 8;
    QTest::newRow("IP recorder, sub-stream bit") << 3 << 0x00 << 0x02 << 2 << 1 << 8;
    // 0x40 is set but 0x02 is not: another function bit must not be taken for the sub-stream one.
    QTest::newRow("IP recorder, main stream") << 3 << 0x00 << 0x40 << 2 << 0 << 7;
    // Kind 0 is also the classic recorder's kind in the first row; bit 0 of byte 244 is what makes
    // the difference.
    QTest::newRow("hybrid, main stream") << 0 << 0x01 << 0x00 << 1 << 0 << 7;
    // There are four states, so channel 9 has none. The result is that of an unknown state and not
    // a read past the list.
    QTest::newRow("hybrid, channel past the states") << 0 << 0x01 << 0x00 << 9 << 1 << 8;
}

void TestOverlayEditors::streamAndBuffering()
{
    QFETCH(int, kind);
    QFETCH(int, byte244);
    QFETCH(int, states);
    QFETCH(int, channel);
    QFETCH(int, stream);
    QFETCH(int, buffering);
    // A value of -1 becomes 0 only to build the list; the call below then passes no list at all.
    const QVector<ZKChannelStatus> list = statesWithBits(4, uint32_t(qMax(0, states)));
    const PagePreview::StreamChoice choice =
        PagePreview::channelStream(kind, uint8_t(byte244), states < 0 ? nullptr : &list, channel);
    QCOMPARE(choice.stream, stream);
    QCOMPARE(choice.buffering, buffering);
    // The region-of-interest page asks for the camera's sub-stream at 200 ms whatever the device.
    QVERIFY(PagePreview::cameraStream() == (PagePreview::StreamChoice{1, 8}));
}

// Horizontally the scale is 550 / 704 = 0.78125, which binary fractions represent exactly, so 128
// becomes 100 and returns as 128. Vertically it is 400 / 576, which has no exact form, and the
// truncation on the way back can lose a unit.
void TestOverlayEditors::zoneConversions_data()
{
    QTest::addColumn<QList<int>>("device");
    QTest::addColumn<QRectF>("pixels");
    QTest::addColumn<QList<int>>("back");
    QTest::newRow("whole picture") << QList<int>{0, 0, 704, 576} << QRectF(0, 0, 550, 400) << QList<int>{0, 0, 704, 576};
    QTest::newRow("x and width exact") << QList<int>{128, 0, 256, 0} << QRectF(100, 0, 200, 0)
                                       << QList<int>{128, 0, 256, 0};
    // (400 / 576) * 95 comes back as 94.99.. and is truncated: the reason untouched zones keep
    // their device values.
    QTest::newRow("y loses a unit") << QList<int>{0, 95, 0, 104} << QRectF(0, 400.0 / 576 * 95, 0, 400.0 / 576 * 104)
                                    << QList<int>{0, 94, 0, 103};
}

void TestOverlayEditors::zoneConversions()
{
    QFETCH(QList<int>, device);
    QFETCH(QRectF, pixels);
    QFETCH(QList<int>, back);
    const QSize area(550, 400);
    const QRectF shown = MaskZoneEditor::toArea({device[0], device[1], device[2], device[3]}, area);
    // qFuzzyCompare is relative and does not work against 0, which several rows contain; adding 1
    // to both sides avoids that.
    QVERIFY(qFuzzyCompare(shown.x() + 1, pixels.x() + 1) && qFuzzyCompare(shown.y() + 1, pixels.y() + 1));
    QVERIFY(qFuzzyCompare(shown.width() + 1, pixels.width() + 1) && qFuzzyCompare(shown.height() + 1, pixels.height() + 1));
    const std::array<int32_t, 4> stored = MaskZoneEditor::toDevice(shown, area);
    QCOMPARE((QList<int>{stored[0], stored[1], stored[2], stored[3]}), back);
}

// Regions are kept as whole-pixel edges with right and bottom inclusive, so a width of 375 from 0
// ends at 374 and an empty region ends at -1.
void TestOverlayEditors::regionConversions_data()
{
    QTest::addColumn<QList<int>>("device");
    QTest::addColumn<QList<int>>("edges"); // left, top, right, bottom
    QTest::addColumn<QList<int>>("back");
    QTest::newRow("whole picture") << QList<int>{0, 0, 704, 576} << QList<int>{0, 0, 374, 299} << QList<int>{0, 0, 704, 576};
    QTest::newRow("no rectangle") << QList<int>{0, 0, 0, 0} << QList<int>{0, 0, -1, -1} << QList<int>{0, 0, 0, 0};
    // 352 * 375 / 704 = 187.5 is cut to 187 and the width 93.75 to 93, so the right edge is 187 +
    // 93 - 1 = 279. On the way back 187 gives 351 and 93 gives 174: a round trip shrinks the
    // region unless the device's values are kept.
    QTest::newRow("inside") << QList<int>{352, 288, 176, 144} << QList<int>{187, 150, 279, 224}
                            << QList<int>{351, 288, 174, 144};
}

void TestOverlayEditors::regionConversions()
{
    QFETCH(QList<int>, device);
    QFETCH(QList<int>, edges);
    QFETCH(QList<int>, back);
    const QSize area(375, 300);
    const RoiRectEditor::Edges e = RoiRectEditor::toArea({device[0], device[1], device[2], device[3]}, area);
    QCOMPARE((QList<int>{e.left, e.top, e.right, e.bottom}), edges);
    const std::array<int32_t, 4> d = RoiRectEditor::toDevice(e, area);
    QCOMPARE((QList<int>{d[0], d[1], d[2], d[3]}), back);
}

// The zones in `before` are drawn with the mouse first. A script then runs on the 550 x 400 area,
// and its moves and presses are counted by what the editor reported.
void TestOverlayEditors::zoneMouseRules_data()
{
    QTest::addColumn<Zones>("before"); // zones already there, unselected
    QTest::addColumn<QString>("script");
    QTest::addColumn<Zones>("after");
    QTest::addColumn<int>("edits");     // moves that reported an edit
    QTest::addColumn<int>("toggles");   // presses that toggled a zone
    QTest::addColumn<int>("selected");  // selected zones afterwards
    QTest::newRow("drag makes a zone") << Zones{} << "p 10,20 m 60,80 r 60,80" << Zones{{10, 20, 50, 60}} << 1 << 0 << 0;
    QTest::newRow("drag up and left") << Zones{} << "p 60,80 m 10,20 r 10,20" << Zones{{10, 20, 50, 60}} << 1 << 0 << 0;
    // Three pixels in both directions are too few. The next row shows that four in one direction
    // are enough, even with a height of 0.
    QTest::newRow("under 4 pixels makes nothing") << Zones{} << "p 10,10 m 13,7 r 13,7" << Zones{} << 0 << 0 << 0;
    QTest::newRow("4 pixels sideways: height 0") << Zones{} << "p 10,10 m 14,10 r 14,10" << Zones{{10, 10, 4, 0}} << 1 << 0 << 0;
    // The pointer is limited to 550, 400 before the zone is formed, which leaves 50 x 50.
    QTest::newRow("clamped to the far edges") << Zones{} << "p 500,350 m 900,900 r 900,900" << Zones{{500, 350, 50, 50}}
                                              << 1 << 0 << 0;
    QTest::newRow("clamped to 0") << Zones{} << "p 30,40 m -20,-9 r -20,-9" << Zones{{0, 0, 30, 40}} << 1 << 0 << 0;
    // The last move returns to within 4 pixels of the start. It reports nothing and the zone stays
    // at 6 x 6, so two of the three moves count.
    QTest::newRow("each move reports") << Zones{} << "p 0,0 m 5,5 m 6,6 m 2,2 r 2,2" << Zones{{0, 0, 6, 6}} << 2 << 0 << 0;
    // The zone covers 100 to 150 and the press at 150,150 still hits it: the far edges belong to
    // the zone.
    QTest::newRow("press on a zone toggles, no drag") << Zones{{100, 100, 50, 50}} << "p 150,150 m 300,300 r 300,300"
                                                      << Zones{{100, 100, 50, 50}} << 0 << 1 << 1;
    QTest::newRow("second press deselects") << Zones{{100, 100, 50, 50}} << "p 100,100 r 100,100 p 120,120 r 120,120"
                                            << Zones{{100, 100, 50, 50}} << 0 << 2 << 0;
    QTest::newRow("four zones: no fifth")
        << Zones{{0, 0, 10, 10}, {20, 0, 10, 10}, {40, 0, 10, 10}, {60, 0, 10, 10}} << "p 200,200 m 300,300 r 300,300"
        << Zones{{0, 0, 10, 10}, {20, 0, 10, 10}, {40, 0, 10, 10}, {60, 0, 10, 10}} << 0 << 0 << 0;
    // The first press starts a drag that its release ends without a zone. If that drag were still
    // open, the later move to 300,300 would create one.
    QTest::newRow("a release ends a drag that made nothing")
        << Zones{{100, 100, 50, 50}} << "p 10,10 r 10,10 p 120,120 m 300,300 r 300,300" << Zones{{100, 100, 50, 50}} << 0
        << 1 << 1;
}

void TestOverlayEditors::zoneMouseRules()
{
    QFETCH(Zones, before);
    QFETCH(QString, script);
    QFETCH(Zones, after);
    QFETCH(int, edits);
    QFETCH(int, toggles);
    QFETCH(int, selected);
    MaskZoneEditor editor;
    // Zones as drawn, through the mouse.
    for (const QRect &r : std::as_const(before)) {
        QCOMPARE(editor.press(r.topLeft()), MaskZoneEditor::Press::DragStarted);
        // QRect's `bottomRight()` lies one pixel inside, at x + width - 1, so 1 is added for the
        // drag to span the full width: a 10 pixel zone at 0 is dragged to 10, not to 9.
        editor.move(r.bottomRight() + QPoint(1, 1));
        QVERIFY(editor.release());
    }
    // Makes sure the script starts from the zones in the table, so a failure further down is the
    // script's own.
    QCOMPARE(truncatedZones(editor), before);
    int reported = 0, toggled = 0;
    for (const Step &s : parse(script)) {
        if (s.kind == 'p')
            toggled += editor.press(s.at) == MaskZoneEditor::Press::Toggled ? 1 : 0;
        else if (s.kind == 'm')
            reported += editor.move(s.at) ? 1 : 0;
        else
            editor.release();
    }
    QCOMPARE(truncatedZones(editor), after);
    QCOMPARE(reported, edits);
    QCOMPARE(toggled, toggles);
    int marked = 0;
    for (const MaskZone &z : editor.zones())
        marked += z.selected ? 1 : 0;
    QCOMPARE(marked, selected);
    // Every script ends with a release, after which no drag may be left open.
    QVERIFY(!editor.dragging());
}

// The number of zones the device announces can lower the limit but not raise it above four, the
// number of slots in the record; 0 counts as not announced.
void TestOverlayEditors::zoneMaximumNeverPassesTheSlots_data()
{
    QTest::addColumn<int>("announced");
    QTest::addColumn<int>("maximum");
    QTest::newRow("0 means four") << 0 << 4;
    QTest::newRow("two") << 2 << 2;
    QTest::newRow("four") << 4 << 4;
    QTest::newRow("six still four") << 6 << 4;
    QTest::newRow("255 still four") << 255 << 4;
}

void TestOverlayEditors::zoneMaximumNeverPassesTheSlots()
{
    QFETCH(int, announced);
    QFETCH(int, maximum);
    MaskZoneEditor editor;
    editor.setMaxZones(announced);
    QCOMPARE(editor.maxZones(), maximum);
    // Tries eight zones, 30 pixels wide and 60 apart. They do not overlap, so no press lands on an
    // earlier zone and toggles it instead of starting a drag.
    for (int i = 0; i < 8; ++i) {
        editor.press(QPoint(60 * i, 10));
        editor.move(QPoint(60 * i + 30, 40));
        editor.release();
    }
    QCOMPARE(editor.zoneCount(), maximum);
    QByteArray record = zoneRecord({}, true);
    editor.store(record, true);
    // The store works inside the record it is given; even after eight attempts it must not grow
    // it.
    QCOMPARE(record.size(), MaskZoneEditor::kRecordSize);
    // The zones fill the slots from the first on, and the used word of the remaining slots is 0.
    for (int k = 0; k < MaskZoneEditor::kSlots; ++k)
        QCOMPARE(slotWord(record, k, 1), k < maximum ? 1 : 0);
}

// Selection is what the clear button acts on. Loaded zones arrive selected while drawn ones do
// not, so the same call empties the editor after a load but spares new drawings.
void TestOverlayEditors::clearTakesOnlySelectedZones()
{
    MaskZoneEditor editor;
    bool on = false;
    QVERIFY(editor.load(zoneRecord({{0, 0, 64, 64}, {128, 0, 64, 64}}, true), &on));
    QVERIFY(on);
    // Zones from the device start selected: a clear right after the load takes them all.
    QCOMPARE(editor.clearSelected(), 2);
    // An empty editor is needed for the next part: the presses below would otherwise hit old zones
    // and toggle them.
    QCOMPARE(editor.zoneCount(), 0);
    for (int x : {10, 100, 200}) {
        editor.press(QPoint(x, 10));
        editor.move(QPoint(x + 40, 50));
        editor.release();
    }
    editor.press(QPoint(120, 30)); // selects the middle one
    QCOMPARE(editor.clearSelected(), 1);
    // The outer two remain in the order in which they were drawn, which is also their slot order
    // in a later store.
    QCOMPARE(truncatedZones(editor), (Zones{{10, 10, 40, 40}, {200, 10, 40, 40}}));
}

// A zone that came from the device keeps its original numbers beside its pixels and is stored from
// those. Without that, every save would let zones creep by the unit that `zoneConversions` shows
// being lost.
void TestOverlayEditors::untouchedZonesGoBackByteExact()
{
    const QByteArray loaded = zoneRecord({{10, 101, 203, 77}, {0, 575, 704, 1}, {300, 3, 5, 571}}, true);
    MaskZoneEditor editor;
    bool on = false;
    QVERIFY(editor.load(loaded, &on));
    QByteArray stored = loaded;
    editor.store(stored, on);
    // The whole record is compared, so the unused fourth slot must also keep the coordinates it
    // came with.
    QCOMPARE(stored, loaded);
    // Toggling a selection changes nothing of the zone either.
    editor.press(QPoint(20, 100));
    // The first zone shows at about x 8 to 166 and y 70 to 124, so the press at 20,100 hit it and
    // changed its selection.
    editor.store(stored, on);
    QCOMPARE(stored, loaded);
    // A new zone is converted: slot 3 gets it, the others stay as they came.
    editor.press(QPoint(440, 200));
    // 440,200 lies outside the three loaded zones, so the press started a drag; the new zone
    // measures 55 x 100 pixels.
    editor.move(QPoint(495, 300));
    QVERIFY(editor.release());
    editor.store(stored, on);
    QCOMPARE(stored.left(MaskZoneEditor::kFirstSlot + 3 * MaskZoneEditor::kSlotSize),
             loaded.left(MaskZoneEditor::kFirstSlot + 3 * MaskZoneEditor::kSlotSize));
    QCOMPARE(slotWord(stored, 3, 1), 1);
    QCOMPARE(slotWord(stored, 3, 2), 563); // trunc(704 * 440 / 550)
    QCOMPARE(slotWord(stored, 3, 3), 288); // trunc(576 * 200 / 400)
    // 704 * 55 / 550 = 70.4, cut to 70; the height is 576 * 100 / 400 = 144 exactly.
    QCOMPARE(slotWord(stored, 3, 4), 70);
    QCOMPARE(slotWord(stored, 3, 5), 144);
}

// Switching off does more than clear the switch bit: the used word of every slot becomes 0, and a
// later load of that record finds no zones to bring back.
void TestOverlayEditors::switchOffEmptiesEverySlot()
{
    const QByteArray loaded = zoneRecord({{10, 10, 100, 100}, {200, 10, 100, 100}}, true);
    MaskZoneEditor editor;
    bool on = false;
    QVERIFY(editor.load(loaded, &on));
    QByteArray stored = loaded;
    editor.store(stored, false);
    QCOMPARE(uint8_t(stored.at(MaskZoneEditor::kSwitchByte)), uint8_t(0xA4)); // bits 2-7 kept
    for (int k = 0; k < MaskZoneEditor::kSlots; ++k) {
        // The slot's size word stays in place even when the slot is empty.
        QCOMPARE(slotWord(stored, k, 0), MaskZoneEditor::kSlotSize);
        QCOMPARE(slotWord(stored, k, 1), 0);
    }
    QVERIFY(editor.load(stored, &on));
    QVERIFY(!on);
    QCOMPARE(editor.zoneCount(), 0);
}

// Slots are read from the first on until one has its used word at 0. A zone behind such a gap is
// not shown, here the one in the third slot.
void TestOverlayEditors::loadStopsAtTheFirstEmptySlot()
{
    QByteArray record = zoneRecord({{10, 10, 10, 10}, {20, 20, 20, 20}, {30, 30, 30, 30}}, true);
    // The offset of 4 within the slot is its second word, the used word; the coordinates stay
    // filled in, so they cannot be what ends the reading.
    std::memset(record.data() + MaskZoneEditor::kFirstSlot + MaskZoneEditor::kSlotSize + 4, 0, 4); // slot 1 empty
    MaskZoneEditor editor;
    bool on = false;
    QVERIFY(editor.load(record, &on));
    QCOMPARE(editor.zoneCount(), 1);
    // A record that is too short is refused, and the editor is emptied as well, so zones of an
    // earlier load do not stay on screen.
    QVERIFY(!editor.load(record.left(50), &on));
    QCOMPARE(editor.zoneCount(), 0);
}

// With no rectangle a press starts a new one. With one present, a press in the middle moves it, a
// press near an edge or corner resizes it, and a press elsewhere does nothing. `held` is the
// answer of the press and `completed` that of the release, which is true only for a newly drawn
// rectangle with an area.
void TestOverlayEditors::regionMouseRules_data()
{
    QTest::addColumn<QList<int>>("device"); // the region's rectangle as loaded
    QTest::addColumn<QString>("script");
    QTest::addColumn<QList<int>>("edges");  // left, top, right, bottom afterwards
    QTest::addColumn<bool>("held");          // the press took hold of the rectangle
    QTest::addColumn<bool>("completed");     // the release completed a new rectangle
    const QList<int> none{0, 0, 0, 0};
    // Device (352, 288, 176, 144) shows as edges 187, 150, 279, 224.
    const QList<int> middle{352, 288, 176, 144};
    // The far corner 150,160 is exclusive, so the inclusive edges are 149 and 159.
    QTest::newRow("draw") << none << "p 50,60 m 100,80 m 150,160 r 150,160" << QList<int>{50, 60, 149, 159} << false
                          << true;
    QTest::newRow("draw left and up, normalised") << none << "p 150,160 m 50,60 r 50,60" << QList<int>{50, 60, 149, 159}
                                                  << false << true;
    // The edges are there, but a single pixel is treated like a slip of the mouse and the release
    // reports nothing.
    QTest::newRow("1 x 1 does not count") << none << "p 50,60 m 51,61 r 51,61" << QList<int>{50, 60, 50, 60} << false
                                          << false;
    // With no height the bottom edge is 60 - 1 = 59, one above the top.
    QTest::newRow("a line does not count") << none << "p 50,60 m 150,60 r 150,60" << QList<int>{50, 60, 149, 59}
                                           << false << false;
    QTest::newRow("move inside") << middle << "p 233,187 m 243,177 r 243,177" << QList<int>{197, 140, 289, 214} << true
                                 << false;
    // The pointer asks for 142 pixels to the right. The region is 93 wide and the area 375, so the
    // left edge stops at 375 - 93 = 282 and the right at 374.
    QTest::newRow("move stops at the right, keeps size") << middle << "p 233,187 m 375,187 r 375,187"
                                                         << QList<int>{282, 150, 374, 224} << true << false;
    QTest::newRow("move stops at the top-left, keeps size") << middle << "p 233,187 m 0,0 r 0,0"
                                                            << QList<int>{0, 0, 92, 74} << true << false;
    // The press lies 3 pixels inside the left edge, and the edge moves by the pointer's distance
    // instead of jumping to it: 187 - 10 = 177. The vertical part of the move is ignored.
    QTest::newRow("left edge") << middle << "p 190,187 m 180,200 r 180,200" << QList<int>{177, 150, 279, 224} << true
                               << false;
    QTest::newRow("top edge") << middle << "p 233,152 m 245,140 r 245,140" << QList<int>{187, 138, 279, 224} << true
                              << false;
    QTest::newRow("right edge") << middle << "p 275,187 m 290,170 r 290,170" << QList<int>{187, 150, 294, 224} << true
                                << false;
    QTest::newRow("bottom edge") << middle << "p 233,220 m 215,240 r 215,240" << QList<int>{187, 150, 279, 244} << true
                                 << false;
    // Near a corner both edges follow: left 187 - 10 = 177 and top 150 - 12 = 138.
    QTest::newRow("top-left corner") << middle << "p 190,152 m 180,140 r 180,140" << QList<int>{177, 138, 279, 224}
                                     << true << false;
    QTest::newRow("top-right corner") << middle << "p 275,152 m 285,140 r 285,140" << QList<int>{187, 138, 289, 224}
                                      << true << false;
    QTest::newRow("bottom-right corner") << middle << "p 275,220 m 285,230 r 285,230" << QList<int>{187, 150, 289, 234}
                                         << true << false;
    QTest::newRow("bottom-left corner") << middle << "p 190,220 m 180,230 r 180,230" << QList<int>{177, 150, 279, 234}
                                        << true << false;
    // Adding 100 and 80 would give 379 and 304; both edges stop at the last pixel, 374 and 299.
    QTest::newRow("resize clamped to the area") << middle << "p 275,220 m 375,300 r 375,300"
                                                << QList<int>{187, 150, 374, 299} << true << false;
    // A pointer at 400 is beyond the 375 pixel area and the move is dropped, not clamped; a
    // pointer at exactly 375 is still accepted in the rows above.
    QTest::newRow("pointer outside the area ignored") << middle << "p 233,187 m 400,187 r 400,187"
                                                      << QList<int>{187, 150, 279, 224} << true << false;
    QTest::newRow("press outside starts nothing") << middle << "p 20,20 m 100,100 r 100,100"
                                                  << QList<int>{187, 150, 279, 224} << false << false;
    // The left edge would land at 187 + 140 = 327, past the right one. The sides are swapped: the
    // region now starts at 280, where it used to end, and its last pixel is 326.
    QTest::newRow("left edge dragged across the right") << middle << "p 190,187 m 330,187 r 330,187"
                                                        << QList<int>{280, 150, 326, 224} << true << false;
}

void TestOverlayEditors::regionMouseRules()
{
    QFETCH(QList<int>, device);
    QFETCH(QString, script);
    QFETCH(QList<int>, edges);
    QFETCH(bool, held);
    QFETCH(bool, completed);
    RoiRectEditor editor;
    editor.show({device[0], device[1], device[2], device[3]});
    bool took = false, made = false;
    for (const Step &s : parse(script)) {
        // The call stands before the || so that it is always made; the other way round, a press
        // after a successful one would be skipped. The release below is written the same way.
        if (s.kind == 'p')
            took = editor.press(s.at) || took;
        else if (s.kind == 'm')
            editor.move(s.at);
        else
            made = editor.release() || made;
    }
    const RoiRectEditor::Edges e = editor.edges();
    QCOMPARE((QList<int>{e.left, e.top, e.right, e.bottom}), edges);
    QCOMPARE(took, held);
    QCOMPARE(made, completed);
}

// The region shows at left edge 53, and 53 * 704 / 375 = 99.5 would return as 99 instead of 101.
// The editor therefore gives back the device's own numbers until the rectangle has really been
// changed.
void TestOverlayEditors::untouchedRegionGoesBackExact()
{
    RoiRectEditor editor;
    const std::array<int32_t, 4> device{101, 97, 203, 111};
    editor.show(device);
    QVERIFY(editor.hasRect());
    // A press inside takes hold, but without a move nothing changes.
    QVERIFY(editor.press(QPoint(80, 70)));
    editor.release();
    // Taking hold and letting go is not a change; only a move that shifts the rectangle is.
    QVERIFY(!editor.changed());
    QVERIFY(editor.deviceRect() == device);
    editor.press(QPoint(80, 70));
    editor.move(QPoint(90, 70));
    editor.release();
    QVERIFY(editor.changed());
    // After the move the original numbers no longer apply, and the result is converted from the
    // edges on the 375 x 300 area.
    QVERIFY(editor.deviceRect() == RoiRectEditor::toDevice(editor.edges(), QSize(375, 300)));
}

void TestOverlayEditors::zoneOverlayColours()
{
    MaskZoneEditor editor;
    bool on = false;
    // One loaded (selected) zone and one drawn (unselected) zone.
    QVERIFY(editor.load(zoneRecord({{128, 144, 128, 144}}, true), &on));
    // Drawn while the loaded zone occupies 100 to 200 in both directions, so this zone of the same
    // height lies clear of it at x 300 to 400.
    editor.press(QPoint(300, 100));
    editor.move(QPoint(400, 200));
    QVERIFY(editor.release());
    QImage picture = blackPicture(QSize(550, 400));
    {
        // The inner block ends the painter before pixels are read from the image. The other
        // drawing tests do the same.
        QPainter painter(&picture);
        editor.draw(painter);
    }
    // Selected zone: pixels 100..199 x 100..199, outline to 200 inclusive.
    QVERIFY(near(picture.pixel(150, 150), overBlack(MaskZoneEditor::kFillColour)));
    QCOMPARE(picture.pixel(200, 150), QRgb(MaskZoneEditor::kSelectedOutline));
    QCOMPARE(picture.pixel(150, 200), QRgb(MaskZoneEditor::kSelectedOutline));
    // Unselected zone: filled, its outline does not show.
    QVERIFY(near(picture.pixel(350, 150), overBlack(MaskZoneEditor::kFillColour)));
    // This is where the outline would be if the zone were selected; the zone itself fills up to
    // 399.
    QCOMPARE(picture.pixel(400, 150), qRgb(0, 0, 0));
    QCOMPARE(picture.pixel(20, 20), qRgb(0, 0, 0));
    // A running drag shows filled as it goes.
    editor.press(QPoint(50, 300));
    editor.move(QPoint(10, 380));
    // Starts from a fresh picture, because drawing the half-transparent fill a second time over
    // the first would darken or brighten it.
    picture = blackPicture(QSize(550, 400));
    {
        QPainter painter(&picture);
        editor.draw(painter);
    }
    QVERIFY(near(picture.pixel(30, 340), overBlack(MaskZoneEditor::kFillColour)));
    // Lies 10 pixels to the right of the drag's starting point, so the fill must not reach it
    // although the drag went left.
    QCOMPARE(picture.pixel(60, 340), qRgb(0, 0, 0));
}

void TestOverlayEditors::regionOverlayColours()
{
    RoiRectEditor editor;
    editor.show({352, 288, 176, 144});
    QImage picture = blackPicture(QSize(375, 300));
    {
        QPainter painter(&picture);
        editor.draw(painter);
    }
    // The region covers 187 to 279 by 150 to 224, so this point is inside and x 150 in the next
    // check is left of it.
    QVERIFY(near(picture.pixel(200, 180), overBlack(RoiRectEditor::kColour)));
    QCOMPARE(picture.pixel(150, 180), qRgb(0, 0, 0));
    // No rectangle: nothing drawn.
    editor.show({0, 0, 0, 0});
    picture = blackPicture(QSize(375, 300));
    {
        QPainter painter(&picture);
        editor.draw(painter);
    }
    // The whole picture is compared, so even a single stray pixel at the top-left corner, where an
    // empty rectangle sits, would fail.
    QCOMPARE(picture, blackPicture(QSize(375, 300)));
}

// The draw callbacks are static and receive their page as an argument, so one can still be called
// when no preview is running. It then has to leave the picture alone.
void TestOverlayEditors::drawAfterStopDrawsNothing()
{
    // Pages that never previewed (or whose preview stopped) leave the picture as it came.
    PrivacyZonePage zonePage;
    zonePage.initPage();
    VideoRoi roiPage;
    roiPage.initPage();
    QVERIFY(!zonePage.isPreviewing());
    QVERIFY(!roiPage.isPreviewing());
    QImage picture = blackPicture(QSize(550, 400));
    {
        QPainter painter(&picture);
        PrivacyZonePage::drawCallback(&painter, 550, 400, &zonePage, 0, 0);
        VideoRoi::drawCallback(&painter, 550, 400, &roiPage, 0, 0);
    }
    QCOMPARE(picture, blackPicture(QSize(550, 400)));
}

// The preview draws on its own thread while the mouse and the page's buttons change the same
// editor. The test takes no lock, so the editors themselves have to guard their state.
void TestOverlayEditors::renderThreadDrawsWhileThePageEdits()
{
    MaskZoneEditor zones;
    RoiRectEditor region;
    region.show({100, 100, 300, 300});
    // Atomic because one thread writes it while the other polls it.
    std::atomic<bool> done{false};
    // The lambda refers to the locals of this function, so the thread must be joined before they
    // go. For that reason no check that can return early stands between here and the join;
    // destroying a running std::thread would end the program.
    std::thread render([&] {
        // The picture is never cleared, as its pixels are not looked at.
        QImage picture(550, 400, QImage::Format_RGB32);
        while (!done.load()) {
            QPainter painter(&picture);
            zones.draw(painter);
            region.draw(painter);
        }
    });
    const QByteArray record = zoneRecord({{0, 0, 100, 100}, {200, 200, 100, 100}}, true);
    for (int round = 0; round < 300; ++round) {
        bool on = false;
        zones.load(record, &on);
        // Neither loaded zone reaches 400,300, so this starts a drag and adds a third zone.
        zones.press(QPoint(400, 300));
        zones.move(QPoint(450 + round % 50, 350));
        zones.release();
        // Loaded zones are selected, so this press deselects the first one. The clear that follows
        // removes the second, and the list shrinks while it may be being drawn.
        zones.press(QPoint(10, 10));
        zones.clearSelected();
        region.press(QPoint(100, 100));
        region.move(QPoint(100 + round % 7, 100 + round % 5));
        region.release();
        // Empties the region in rounds 0, 50 and so on up to 250, so that the presses also meet an
        // editor without a rectangle.
        if (round % 50 == 0)
            region.show({0, 0, 0, 0});
    }
    done.store(true);
    render.join();
    // A loose bound is enough: the point of the test is that 300 rounds of concurrent drawing and
    // editing come to an end with the list still intact.
    QVERIFY(zones.zoneCount() <= MaskZoneEditor::kSlots);
}

QTEST_MAIN(TestOverlayEditors)
#include "tst_overlayeditors.moc"
