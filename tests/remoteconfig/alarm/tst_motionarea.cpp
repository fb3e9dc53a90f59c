// The motion area without a device: grid sizes, the device-space mapping, rectangle editing with
// its slots, the output-time coding, and the overlay drawn on another thread while the GUI
// thread edits (run it in the ThreadSanitizer build to see the locks hold).
#include "remoteconfig/alarm/alarmfields.h"
#include "remoteconfig/alarm/motionarea.h"
#include "remoteconfig/rubberwidget.h"

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <thread>
#include "testwait.h"

namespace mo = orvadex::rec::MotionParam;

// The tests call press, move and release on a MotionArea directly, with points in a picture of 375
// x 300, and compare the result in the device space of 704 x 576. Grid sizes 200 and 201 are
// markers that switch the area to rectangles; ordinary sizes mean cells.
class TestMotionArea : public QObject
{
    Q_OBJECT
private slots:
    void gridSizeTable_data();
    void gridSizeTable();
    void gridAcceptance_data();
    void gridAcceptance();
    void lastCellOfLargestGrid();
    void mapping_data();
    void mapping();
    void dragStoresRectangle();
    void smallClickCreatesNothing();
    void fifthRectangleRefused();
    void deletedSlotReusedFirst();
    void selectionToggles();
    void untouchedRecordBytesStay();
    void outputTimeCoding_data();
    void outputTimeCoding();
    void outputCountsClamped_data();
    void outputCountsClamped();
    void drawRunsBesideEdits();
};

// Grid type 1 ignores the kind and takes only its row count from the standard. Type 0 looks at the
// kind, and the standard matters there only for the DVR rows. The remaining types tell cameras
// from the rest.
void TestMotionArea::gridSizeTable_data()
{
    QTest::addColumn<int>("gridType");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("standard");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::newRow("type 1 PAL") << 1 << 0 << 0 << 44 << 36;
    QTest::newRow("type 1 NTSC") << 1 << 3 << 1 << 44 << 30;
    QTest::newRow("type 0 NVR") << 0 << 3 << 1 << 16 << 15;
    QTest::newRow("type 0 camera") << 0 << 4 << 0 << 16 << 15;
    QTest::newRow("type 0 DVR PAL") << 0 << 0 << 0 << 15 << 12;
    QTest::newRow("type 0 kind 6 as 0 NTSC") << 0 << 6 << 1 << 15 << 10;
    QTest::newRow("other type camera") << 2 << 4 << 0 << 20 << 15;
    // Standard 1 still gives 12 rows here, while under type 0 it lowers them to 10.
    QTest::newRow("other type DVR") << 5 << 1 << 1 << 15 << 12;
}

void TestMotionArea::gridSizeTable()
{
    QFETCH(int, gridType);
    QFETCH(int, kind);
    QFETCH(int, standard);
    QFETCH(int, columns);
    QFETCH(int, rows);
    const mo::GridSize size = mo::gridSize(gridType, kind, standard);
    QCOMPARE(size.columns, columns);
    QCOMPARE(size.rows, rows);
    // Each size in the table must also be accepted as a cell grid. Mind the order: isCellGrid()
    // takes rows first, although the table lists columns first.
    QVERIFY(mo::isCellGrid(size.rows, size.columns));
}

// A cell grid must fit the 200 bytes of bits and stay within the largest size: 36 x 44 = 1584
// cells pass, 40 x 40 = 1600 do not. The markers 200 and 201 count only when both values are the
// same.
void TestMotionArea::gridAcceptance_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("cells");
    QTest::addColumn<bool>("rectangles");
    QTest::newRow("44 x 36") << 36 << 44 << true << false;
    QTest::newRow("rectangles") << 200 << 200 << false << true;
    QTest::newRow("shared sensitivity") << 201 << 201 << false << true;
    QTest::newRow("mixed markers") << 200 << 201 << false << false;
    QTest::newRow("255 x 255") << 255 << 255 << false << false;
    QTest::newRow("1600 cells") << 40 << 40 << false << false;
    QTest::newRow("zero") << 0 << 15 << false << false;
}

void TestMotionArea::gridAcceptance()
{
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(bool, cells);
    QFETCH(bool, rectangles);
    QCOMPARE(mo::isCellGrid(rows, columns), cells);
    QCOMPARE(mo::isRectangleGrid(rows, columns), rectangles);
    // The grid editor takes the same sizes.
    RubberWidget editor(nullptr, 12, 15);
    // 200 bytes hold 1600 bits. A grid of 255 x 255 would need over 8000 bytes, so the editor has
    // to refuse it before reading any bits.
    const uint8_t bits[200] = {};
    QCOMPARE(editor.setAreaBits(bits, rows, columns), cells || rectangles);
}

void TestMotionArea::lastCellOfLargestGrid()
{
    RubberWidget editor(nullptr, 36, 44);
    uint8_t bits[200] = {};
    // The last cell has index 36 * 44 - 1 = 1583. 1583 / 8 = 197 with remainder 7, so it is the
    // top bit of byte 197: bits count from the lowest upwards.
    bits[197] = 0x80;
    QVERIFY(editor.setAreaBits(bits, 36, 44));
    QVERIFY(editor.cellSelected(36 * 44 - 1));
    QVERIFY(!editor.cellSelected(36 * 44 - 2));
}

void TestMotionArea::mapping_data()
{
    QTest::addColumn<QRect>("device");
    QTest::addColumn<QRect>("picture");
    // 352 * 375 / 704 = 187.5 becomes 188, so the mapping rounds and does not truncate. 288 * 300
    // / 576 is exactly 150.
    QTest::newRow("centre quarter") << QRect(352, 288, 352, 288) << QRect(188, 150, 188, 150);
    QTest::newRow("origin") << QRect(0, 0, 0, 0) << QRect(0, 0, 0, 0);
    QTest::newRow("whole") << QRect(0, 0, 704, 576) << QRect(0, 0, 375, 300);
}

void TestMotionArea::mapping()
{
    QFETCH(QRect, device);
    QFETCH(QRect, picture);
    // Device rectangles hold 16-bit values in the order x, y, width, height.
    const MotionArea::Rect d{int16_t(device.x()), int16_t(device.y()), int16_t(device.width()), int16_t(device.height())};
    QCOMPARE(MotionArea::toPicture(d, QSize(375, 300)), picture);
}

void TestMotionArea::dragStoresRectangle()
{
    MotionArea area;
    area.setGrid(200, 200);
    QCOMPARE(area.press(QPoint(0, 0)), MotionArea::Press::DragStarted);
    QVERIFY(area.move(QPoint(400, 320))); // clamped to the picture
    QVERIFY(area.release());
    QCOMPARE(area.mask(), uint8_t(1));
    // The drag is clamped to the last pixel, 374 and 299. 374 * 704 / 375 gives 702 and 299 * 576
    // / 300 gives 574, so a full drag falls just short of 704 x 576.
    QCOMPARE(area.rect(0), (MotionArea::Rect{0, 0, 702, 574}));
    QByteArray record(mo::kSize, '\0');
    area.storeRects(record);
    QCOMPARE(record.at(mo::RectPresent), char(1));
    // The width follows x and y, two bytes each and low byte first: 702 is 0xBE, 0x02. Without the
    // uint8_t cast 0xBE could turn negative where char is signed.
    QCOMPARE(uint8_t(record.at(mo::Rects + 4)) | (uint8_t(record.at(mo::Rects + 5)) << 8), 702);
}

void TestMotionArea::smallClickCreatesNothing()
{
    MotionArea area;
    area.setGrid(200, 200);
    area.press(QPoint(100, 100));
    // Three pixels in each direction are too few to count as a drag, so move() and release() both
    // report that nothing happened.
    QVERIFY(!area.move(QPoint(103, 97)));
    QVERIFY(!area.release());
    QCOMPARE(area.mask(), uint8_t(0));
}

void TestMotionArea::fifthRectangleRefused()
{
    MotionArea area;
    area.setGrid(200, 200);
    // The rectangles span x 10 to 60, 90 to 140, 170 to 220 and 250 to 300. The gaps matter: a
    // press inside an existing rectangle would select it and not start a new one.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(area.press(QPoint(10 + 80 * i, 10)), MotionArea::Press::DragStarted);
        area.move(QPoint(60 + 80 * i, 60));
        QVERIFY(area.release());
    }
    QCOMPARE(area.mask(), uint8_t(0xF));
    // The point is free, so the refusal comes from the four used slots. The move and release that
    // follow must then do nothing.
    QCOMPARE(area.press(QPoint(10, 200)), MotionArea::Press::Full);
    QVERIFY(!area.move(QPoint(100, 280)));
    QVERIFY(!area.release());
    QCOMPARE(area.mask(), uint8_t(0xF));
}

void TestMotionArea::deletedSlotReusedFirst()
{
    MotionArea area;
    area.setGrid(201, 201);
    for (int i = 0; i < 3; ++i) {
        area.press(QPoint(10 + 80 * i, 10));
        area.move(QPoint(60 + 80 * i, 60));
        area.release();
    }
    // x 20 lies in slot 0 and x 180 in slot 2. The second press adds to the selection and does not
    // replace it, so both are deleted and 0x7 becomes 0x2.
    QCOMPARE(area.press(QPoint(20, 20)), MotionArea::Press::Selected);
    QCOMPARE(area.press(QPoint(180, 20)), MotionArea::Press::Selected);
    QCOMPARE(area.deleteSelected(), 2);
    QCOMPARE(area.mask(), uint8_t(0x2));
    area.press(QPoint(10, 200));
    area.move(QPoint(100, 280));
    QVERIFY(area.release());
    QCOMPARE(area.mask(), uint8_t(0x3)); // slot 0, the lowest free one
    // y 200 in the picture is 200 * 576 / 300 = 384 on the device. The deleted rectangle began
    // near 19, so this tells the new one from a leftover.
    QVERIFY(area.rect(0).y > 300);
}

void TestMotionArea::selectionToggles()
{
    MotionArea area;
    area.setGrid(200, 200);
    area.press(QPoint(10, 10));
    area.move(QPoint(100, 100));
    area.release();
    area.press(QPoint(50, 50));
    QVERIFY(area.selected(0));
    area.press(QPoint(50, 50));
    QVERIFY(!area.selected(0));
}

// Loading a record and storing it without an edit must give back the same bytes, including values
// the area does not understand. The pattern i * 7 makes neighbouring bytes differ, so a shifted
// copy would show.
void TestMotionArea::untouchedRecordBytesStay()
{
    QByteArray record(mo::kSize, '\0');
    for (int i = 0; i < mo::kSize; ++i)
        record[i] = char(i * 7);
    record[mo::RectPresent + 1] = 2; // not 1: no rectangle, yet the device's byte
    MotionArea area;
    area.setGrid(200, 200);
    area.loadRects(record);
    QByteArray stored = record;
    area.storeRects(stored);
    QCOMPARE(stored, record);
}

// The Variant list has gaps: code 4 sits at index 1 and code 6 at index 3. A code that is not
// listed has index -1 and must be written back as it came.
void TestMotionArea::outputTimeCoding_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("written");
    using AlarmFields::TimeList;
    QTest::newRow("variant 0") << int(TimeList::Variant) << 0 << 0 << 0;
    QTest::newRow("variant 4") << int(TimeList::Variant) << 4 << 1 << 4;
    QTest::newRow("variant 6") << int(TimeList::Variant) << 6 << 3 << 6;
    QTest::newRow("variant unlisted 2") << int(TimeList::Variant) << 2 << -1 << 2;
    QTest::newRow("variant unlisted 9") << int(TimeList::Variant) << 9 << -1 << 9;
    QTest::newRow("standard 3") << int(TimeList::Standard) << 3 << 3 << 3;
    QTest::newRow("standard unlisted 5") << int(TimeList::Standard) << 5 << -1 << 5;
    QTest::newRow("camera 2") << int(TimeList::Camera) << 2 << 2 << 2;
}

void TestMotionArea::outputTimeCoding()
{
    QFETCH(int, list);
    QFETCH(int, code);
    QFETCH(int, index);
    QFETCH(int, written);
    const auto l = AlarmFields::TimeList(list);
    QComboBox box;
    AlarmFields::fillOutputTimes(&box, l);
    QCOMPARE(AlarmFields::outputTimeIndex(l, code), index);
    // Index -1 leaves the box without a selection. outputTimeCode() then falls back on the
    // device's code, its third argument. The box must be filled first, or no index could be
    // selected.
    box.setCurrentIndex(AlarmFields::outputTimeIndex(l, code));
    QCOMPARE(int(AlarmFields::outputTimeCode(l, &box, uint8_t(code))), written);
}

// The count is limited by the room in the record and by 32 as well: 40 announced with room for 112
// still gives 32.
void TestMotionArea::outputCountsClamped_data()
{
    QTest::addColumn<int>("announced");
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("shown");
    QTest::newRow("motion 40") << 40 << 16 << 16;
    QTest::newRow("motion 4") << 4 << 16 << 4;
    QTest::newRow("events 40") << 40 << 112 << 32;
    QTest::newRow("none") << 0 << 16 << 0;
}

void TestMotionArea::outputCountsClamped()
{
    QFETCH(int, announced);
    QFETCH(int, room);
    QFETCH(int, shown);
    QCOMPARE(AlarmFields::outputCount(announced, room), shown);
}

void TestMotionArea::drawRunsBesideEdits()
{
    MotionArea area;
    area.setGrid(200, 200);
    std::atomic<bool> stop{false};
    // The thread uses area and stop by reference, so it has to be joined before either goes out of
    // scope. The image and the painter belong to this thread alone.
    std::thread render([&] {
        QImage picture(375, 300, QImage::Format_ARGB32);
        while (!stop.load()) {
            QPainter painter(&picture);
            area.draw(painter, 375, 300);
            painter.end();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // Stopped and joined on every way out: a failed check returns early.
    const auto stopRender = qScopeGuard([&] {
        stop.store(true);
        if (render.joinable())
            render.join();
    });
    uint8_t cells[200] = {};
    for (int round = 0; round < 40; ++round) {
        // Even rounds use a 12 x 15 cell grid, odd rounds the rectangle marker, so drawing meets
        // both modes and the change between them.
        area.setGrid(round % 2 ? 200 : 12, round % 2 ? 200 : 15);
        // 12 * 15 = 180 cells need 22.5 bytes, hence the 23 bytes that take turns. The XOR flips
        // eight cells at a time.
        cells[round % 23] ^= 0xFF;
        area.setCells(cells);
        area.press(QPoint(10 + round, 10));
        area.move(QPoint(120 + round, 120));
        area.release();
        area.press(QPoint(20 + round, 20));
        area.deleteSelected();
        if (round % 5 == 0)
            area.clearRects();
        QTest::qWait(5);
    }
    // Shows that drawing really ran beside the edits. Without it the test would pass even if the
    // render thread never got a turn.
    QTRY_VERIFY_WITH_TIMEOUT(area.drawCount() > 5, kEventWaitMs);
    stop.store(true);
    // After this join the thread is no longer joinable, which is why the guard tests for that
    // before it joins.
    render.join();
}

QTEST_MAIN(TestMotionArea)
#include "tst_motionarea.moc"
