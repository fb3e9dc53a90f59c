// Rules of the live pane that decide what it asks of the device and the player: the start
// request, the digital-zoom mapping, the zero-channel tile and its switch, colour selectors and
// record kinds.
#include "livetestsupport.h"

#include "liveview/previewvideo.h"

#include <QtTest>

using Facts = PreviewVideo::PreviewFacts;
// QTest keeps each table cell in a QVariant, so Facts needs a metatype before addColumn<Facts> and
// QFETCH can use it. The macro has to stay at namespace scope, outside the class.
Q_DECLARE_METATYPE(Facts)

class TestLivePane : public QObject
{
    Q_OBJECT
private slots:
    // QtTest finds tests by reflection over private slots and pairs a slot with its table through
    // the _data suffix. Renaming one of a pair without the other leaves the test without rows, and
    // its QFETCH calls then fail.
    void startRequest_data();
    void startRequest();
    void factsFromChannelAndDevice();
    void zoomMapping_data();
    void zoomMapping();
    void zeroChannelTile_data();
    void zeroChannelTile();
    void zeroChannelSwitch_data();
    void zeroChannelSwitch();
    void colourSelector_data();
    void colourSelector();
    void recordKind_data();
    void recordKind();
};

void TestLivePane::startRequest_data()
{
    QTest::addColumn<Facts>("facts");
    QTest::addColumn<bool>("videoLoss");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("stream");
    QTest::addColumn<int>("buffering");
    QTest::addColumn<int>("stored");

    // Sets just the channel and the requested stream; every other fact keeps its PreviewFacts
    // default, so a row shows only what it changes.
    auto f = [](int no, int stream) {
        Facts x;
        x.channelNo = no;
        x.requestedStream = stream;
        return x;
    };
    QTest::newRow("ordinary device, sub") << f(3, 1) << false << 3 << 1 << 3 << 1;
    QTest::newRow("ordinary device, main") << f(0, 0) << false << 0 << 0 << 3 << 0;
    QTest::newRow("stored 2 is mobile") << f(1, 2) << false << 1 << 2 << 3 << 2;
    QTest::newRow("other stored values are mobile") << f(1, 4) << false << 1 << 2 << 3 << 2;
    {
        Facts x = f(200, 1);
        // Channel 200 on a device with a zero channel is requested as channel 0, stream 4, and the
        // sub stream asked for is dropped. The row copies x, so later changes to x leave it alone.
        x.zeroChannelDevice = true;
        QTest::newRow("zero channel 200") << x << false << 0 << 4 << 3 << 4;
        x.deviceKind = 3;
        QTest::newRow("zero channel on a kind-3 device") << x << false << 0 << 4 << 8 << 4;
    }
    // The number 200 alone is not enough: without zeroChannelDevice it passes through as a normal
    // channel with its requested stream.
    QTest::newRow("channel 200 without a zero channel") << f(200, 1) << false << 200 << 1 << 3 << 1;
    {
        Facts x = f(2, 0);
        // For kind 3 the offered streams decide the result. The rows read abilities as bits: 0x1
        // main, 0x2 sub, 0x4 mobile. Buffering follows the corrected stream, 7 for main and 8 for
        // the others, not the requested one.
        x.deviceKind = 3;
        x.hasStatus = true;
        x.abilities = 0x2; // sub only
        QTest::newRow("kind 3, no main: sub with 8") << x << false << 2 << 1 << 8 << 1;
        x.abilities = 0x7;
        QTest::newRow("kind 3, main offered: main with 7") << x << false << 2 << 0 << 7 << 0;
        x.requestedStream = 1;
        x.abilities = 0x1;
        QTest::newRow("kind 3, no sub: main with 7") << x << false << 2 << 0 << 7 << 0;
        x.requestedStream = 2;
        x.abilities = 0x3;
        QTest::newRow("kind 3, no mobile: sub") << x << false << 2 << 1 << 8 << 1;
        // abilities still holds 0x3, which lacks mobile, but without status it must not be
        // consulted. Stream 2 therefore stays, while buffering is still 8 because that depends on
        // the kind.
        x.hasStatus = false;
        QTest::newRow("kind 3 without status records keeps the request") << x << false << 2 << 2 << 8 << 2;
    }
    {
        Facts x = f(1, 0);
        x.infoByte244 = 0x10; // high nibble only
        QTest::newRow("byte 244 high nibble is ignored") << x << false << 1 << 0 << 3 << 0;
        // deviceKind is not set here; a non-zero low nibble alone brings in the same correction.
        // Main is requested, 0x2 offers only sub, so stream 1 with buffering 8 results. With 0x10
        // the low nibble is 0 and buffering stays at 3.
        x.infoByte244 = 0x01;
        x.hasStatus = true;
        x.abilities = 0x2;
        QTest::newRow("byte 244 low nibble corrects") << x << false << 1 << 1 << 8 << 1;
    }
    {
        Facts x = f(5, 1);
        x.hasStatus = true;
        x.videoLoss = true;
        QTest::newRow("video loss does not start") << x << true << 0 << 0 << 3 << 0;
    }
}

void TestLivePane::startRequest()
{
    QFETCH(Facts, facts);
    QFETCH(bool, videoLoss);
    QFETCH(int, channel);
    QFETCH(int, stream);
    QFETCH(int, buffering);
    QFETCH(int, stored);
    const PreviewVideo::PreviewPlan plan = PreviewVideo::planPreview(facts);
    QCOMPARE(plan.videoLoss, videoLoss);
    // A plan with video loss starts nothing, so its other fields are not checked and the numbers
    // in that row are placeholders.
    if (videoLoss)
        return;
    QCOMPARE(plan.channel, channel);
    QCOMPARE(plan.stream, stream);
    QCOMPARE(plan.buffering, buffering);
    QCOMPARE(plan.storedStream, stored);
}

void TestLivePane::factsFromChannelAndDevice()
{
    TestDevice d(7, 4);
    d.device->kind = 3;
    d.device->hasZeroChannel = 1;
    d.device->devInfo.setByte(244, 0x05);
    const Facts f = PreviewVideo::previewFacts(d.channels[2], d.device.get(), 1);
    QCOMPARE(f.channelNo, 2);
    QCOMPARE(f.requestedStream, 1);
    QCOMPARE(f.deviceKind, 3);
    QVERIFY(f.zeroChannelDevice);
    QCOMPARE(f.infoByte244, 5);
    QVERIFY(!f.hasStatus); // no status records before the device reports them
    // A null device is a valid argument and must give neutral facts instead of being dereferenced.
    const Facts none = PreviewVideo::previewFacts(d.channels[0], nullptr, 0);
    QCOMPARE(none.deviceKind, 0);
    QVERIFY(!none.hasStatus);
}

void TestLivePane::zoomMapping_data()
{
    QTest::addColumn<QList<int>>("zoom");
    QTest::addColumn<QList<int>>("selection");
    QTest::addColumn<QSize>("surface");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QList<int>>("result");
    // Rectangles are left, top, right, bottom with inclusive edges. A right edge below the left
    // one means no zoom yet; the selection is then taken unscaled, even at 3 x 3, below the usual
    // minimum of 10.
    const QList<int> none{0, 0, -1, -1};
    QTest::newRow("first selection of any size") << none << QList<int>{10, 20, 12, 22} << QSize(400, 300) << true
                                                 << QList<int>{10, 20, 12, 22};
    // Zoom 100..299 x 50..199 on 400 x 300: sx = 0.5, sy = 0.5.
    QTest::newRow("second maps into the zoomed view") << QList<int>{100, 50, 299, 199} << QList<int>{40, 60, 239, 159}
                                                      << QSize(400, 300) << true << QList<int>{120, 80, 219, 129};
    // The selection is 57 - 40 + 1 = 18 wide, which scales by 0.5 to 9, one short of the minimum
    // of 10.
    QTest::newRow("too narrow keeps the zoom") << QList<int>{100, 50, 299, 199} << QList<int>{40, 60, 57, 159}
                                               << QSize(400, 300) << false << QList<int>{100, 50, 299, 199};
    QTest::newRow("too low keeps the zoom") << QList<int>{100, 50, 299, 199} << QList<int>{40, 60, 239, 77}
                                            << QSize(400, 300) << false << QList<int>{100, 50, 299, 199};
    QTest::newRow("exactly 10 wide is taken") << QList<int>{0, 0, 399, 299} << QList<int>{0, 0, 9, 9}
                                              << QSize(400, 300) << true << QList<int>{0, 0, 9, 9};
    // The scale is 100 / 300. The left edge 4 becomes 1.33, cut to 1; the width 152 becomes 50.67,
    // cut to 50, so the right edge is 1 + 50 - 1 = 50. Scaling the right edge directly would give
    // 51, so this row pins down that the size is scaled.
    QTest::newRow("fractions are cut") << QList<int>{0, 0, 99, 99} << QList<int>{4, 4, 155, 155} << QSize(300, 300)
                                       << true << QList<int>{1, 1, 50, 50};
}

void TestLivePane::zoomMapping()
{
    QFETCH(QList<int>, zoom);
    QFETCH(QList<int>, selection);
    QFETCH(QSize, surface);
    QFETCH(bool, sent);
    QFETCH(QList<int>, result);
    // mapZoom works on plain arrays of four and writes the new zoom back into the first, so each
    // list in the table must hold exactly four values.
    int z[4], s[4];
    std::copy(zoom.begin(), zoom.end(), z);
    std::copy(selection.begin(), selection.end(), s);
    QCOMPARE(PreviewVideo::mapZoom(z, s, surface.width(), surface.height()), sent);
    // On a refused selection this proves that z was left untouched. The extra parentheses keep the
    // macro from splitting the braced list at its commas.
    QCOMPARE((QList<int>{z[0], z[1], z[2], z[3]}), result);
}

void TestLivePane::zeroChannelTile_data()
{
    QTest::addColumn<int>("tiles");
    QTest::addColumn<QSize>("pane");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<int>("tile");
    const QSize p(300, 300);
    // Six tiles lie on a 3 x 3 grid whose top-left 2 x 2 cells form tile 0. Here cells are 100
    // pixels, so the press falls in column 1, row 1, inside that block.
    QTest::newRow("6: top-left block") << 6 << p << QPoint(150, 150) << 0;
    QTest::newRow("6: right column top") << 6 << p << QPoint(250, 50) << 1;
    QTest::newRow("6: right column middle") << 6 << p << QPoint(250, 150) << 2;
    QTest::newRow("6: bottom row left") << 6 << p << QPoint(10, 250) << 3;
    QTest::newRow("6: bottom row middle") << 6 << p << QPoint(150, 250) << 4;
    // The corner cell belongs to both the right column and the bottom row. It counts as bottom
    // row, 3 + column 2 = 5; the right column rule, 1 + row, would give 3, which is already the
    // bottom left tile.
    QTest::newRow("6: bottom right") << 6 << p << QPoint(250, 250) << 5;
    // Eight tiles use a 4 x 4 grid with a 3 x 3 large tile. The right column is 1 + row and the
    // bottom row 4 + column.
    QTest::newRow("8: large tile") << 8 << QSize(400, 400) << QPoint(250, 250) << 0;
    QTest::newRow("8: right column") << 8 << QSize(400, 400) << QPoint(350, 250) << 3;
    QTest::newRow("8: bottom row") << 8 << QSize(400, 400) << QPoint(150, 350) << 5;
    QTest::newRow("4: col + 2 row") << 4 << QSize(200, 200) << QPoint(150, 150) << 3;
    QTest::newRow("9: centre") << 9 << p << QPoint(150, 150) << 4;
    QTest::newRow("16: last") << 16 << QSize(400, 400) << QPoint(399, 399) << 15;
    // Cells are 301 / 3 = 100 pixels, leaving a one-pixel strip. Its column would be 3, and
    // without a range check the press would count as tile 3 in the next row.
    QTest::newRow("9: right strip is no tile") << 9 << QSize(301, 300) << QPoint(300, 10) << -1;
    QTest::newRow("9: bottom strip is no tile") << 9 << QSize(300, 301) << QPoint(10, 300) << -1;
    QTest::newRow("6: corner strip is no tile") << 6 << QSize(301, 301) << QPoint(300, 300) << -1;
    QTest::newRow("unsupported count") << 5 << p << QPoint(10, 10) << -1;
    // 3 / 4 gives a cell size of 0, so this must be turned away before dividing by it.
    QTest::newRow("pane smaller than the grid") << 16 << QSize(3, 3) << QPoint(1, 1) << -1;
}

void TestLivePane::zeroChannelTile()
{
    QFETCH(int, tiles);
    QFETCH(QSize, pane);
    QFETCH(QPoint, press);
    QFETCH(int, tile);
    QCOMPARE(PreviewVideo::zeroChannelTileAt(tiles, pane, press), tile);
}

void TestLivePane::zeroChannelSwitch_data()
{
    QTest::addColumn<int>("tiles");
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("notEnlarged");
    QTest::addColumn<int>("tileChannel");
    QTest::addColumn<bool>("command");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("toggle");
    QTest::newRow("one tile, alone") << 1 << 1 << true << -1 << false << 0 << 0 << true;
    QTest::newRow("one tile, not alone") << 1 << 0 << true << -1 << false << 0 << 0 << false;
    QTest::newRow("alone, enlarged") << 4 << 1 << false << -1 << false << 0 << 0 << true;
    // Going back to the composite is mode 0 with channel 200; picking a single tile is mode 1 with
    // that tile's channel.
    QTest::newRow("alone, normal: back to the composite") << 4 << 1 << true << -1 << true << 0 << 200 << true;
    QTest::newRow("tile picked, normal") << 9 << 0 << true << 5 << true << 1 << 5 << true;
    // The command still goes out when the pane is already enlarged, but toggle stays false, as
    // toggling would undo the enlargement.
    QTest::newRow("tile picked, enlarged") << 9 << 0 << false << 5 << true << 1 << 5 << false;
    // 32 marks a tile with no channel behind it, whereas -1 means the press hit no tile. Neither
    // sends a command or toggles.
    QTest::newRow("empty tile") << 9 << 0 << true << 32 << false << 0 << 0 << false;
    QTest::newRow("no tile under the press") << 9 << 0 << true << -1 << false << 0 << 0 << false;
}

void TestLivePane::zeroChannelSwitch()
{
    QFETCH(int, tiles);
    QFETCH(int, flag);
    QFETCH(bool, notEnlarged);
    QFETCH(int, tileChannel);
    QFETCH(bool, command);
    QFETCH(int, mode);
    QFETCH(int, channel);
    QFETCH(bool, toggle);
    const auto a = PreviewVideo::zeroChannelAction(tiles, flag, notEnlarged, tileChannel);
    QCOMPARE(a.command, command);
    if (command) {
        QCOMPARE(a.mode, mode);
        QCOMPARE(a.channel, channel);
    }
    QCOMPARE(a.toggle, toggle);
}

void TestLivePane::colourSelector_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<quint32>("selector");
    QTest::newRow("0") << 0 << quint32(1);
    QTest::newRow("5") << 5 << quint32(32);
    // Channels 0 to 31 select by a single bit, 1 shifted by the channel. Channel 31 lands in the
    // top bit, hence the unsigned type.
    QTest::newRow("31") << 31 << quint32(0x80000000u);
    // From 32 on, the low half carries the channel number itself, 32 being 0x20 and 200 being
    // 0xC8.
    QTest::newRow("32 high half all ones") << 32 << quint32(0xFFFF0020u);
    QTest::newRow("200") << 200 << quint32(0xFFFF00C8u);
}

void TestLivePane::colourSelector()
{
    QFETCH(int, channel);
    QFETCH(quint32, selector);
    QCOMPARE(quint32(PreviewVideo::colorSelector(channel)), selector);
}

void TestLivePane::recordKind_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("kind");
    QTest::newRow("0 own files") << 0 << 1;
    QTest::newRow("1 avi") << 1 << 2;
    // Kinds are not simply the setting plus one: 2 gives 4, and 7, standing for any unlisted
    // setting, gives 0.
    QTest::newRow("2 mp4") << 2 << 4;
    QTest::newRow("other by name") << 7 << 0;
}

void TestLivePane::recordKind()
{
    QFETCH(int, setting);
    QFETCH(int, kind);
    QCOMPARE(PreviewVideo::recordKindForSetting(setting), kind);
}

// Supplies main and runs the slots. The moc include after it is needed because the Q_OBJECT class
// is defined in a source file, not a header.
QTEST_MAIN(TestLivePane)
#include "tst_livepane.moc"
