// Live grid cells: taking a channel over from another cell, status letters and their geometry,
// picture drops, missing rights, the stream status events that stop the owner cell, and the one
// notice of many panes losing their streams at once.
#include "livetestsupport.h"
#include "device/session/sessiontestsupport.h"

#include "device/sdk/zkevents.h"
#include "liveview/previewregistry.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>
#include "testwait.h"

#include <memory>
#include <vector>

class TestGridCell : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        loadLiveTexts();
        // Every notice of a case is raised before the event loop runs: a short gathering will do.
        LiveNotice::setStreamEndTiming(100, 1000);
    }
    void letterGeometry_data();
    void letterGeometry();
    void lettersSitAroundTheMiddleInOrder();
    void unknownCodeGivesNoLetter();
    void lettersAreKeptWithoutAPlayer();
    void channelIsTakenOverFromAnotherCell();
    void sameChannelOnlyClearsTheLetters();
    void paneStartsOnlyForAnOnlineChannel();
    void dropOfAnotherCellAsksForAnExchange();
    void foreignPayloadIsIgnored();
    void missingRightsAreRefused();
    void statusEventsStopTheOwnerCell_data();
    void statusEventsStopTheOwnerCell();
    void streamsLostAtOnceMakeOneNoticePerCause_data();
    void streamsLostAtOnceMakeOneNoticePerCause();

private:
    TestDatabase m_db; // the console's log entries about the cases are stored in it
};

void TestGridCell::letterGeometry_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("font");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    // 210 wide: step 28, c0 = 105 - 14 = 91, c1 = 119.
    QTest::newRow("210: H") << 210 << 213 << 14 << 91 << 119;
    QTest::newRow("210: S") << 210 << 194 << 14 << 119 << 147;
    // 211 wide: step 30, c0 = 105 - 15 = 90, c1 = 120.
    QTest::newRow("211: H") << 211 << 213 << 22 << 90 << 120;
    QTest::newRow("211: M") << 211 << 191 << 22 << 30 << 60;
    QTest::newRow("211: O") << 211 << 204 << 22 << 180 << 210;
    // 203 wide: step 27 (odd), H covers 88..115 and S starts one pixel early at 114.
    QTest::newRow("203: H") << 203 << 213 << 14 << 88 << 115;
    QTest::newRow("203: S") << 203 << 194 << 14 << 114 << 141;
    QTest::newRow("400: R right edge") << 400 << 212 << 22 << 95 << 219;
    QTest::newRow("400: A") << 400 << 195 << 22 << 245 << 275;
}

void TestGridCell::letterGeometry()
{
    QFETCH(int, width);
    QFETCH(int, code);
    QFETCH(int, font);
    QFETCH(int, left);
    QFETCH(int, right);
    PreviewOsdItem item;
    QVERIFY(PreviewVideoFrame::osdGeometry(code, 0, QSize(width, 200), item));
    QCOMPARE(item.fontSize, font);
    QCOMPARE(item.rect[0], left);
    QCOMPARE(item.rect[2], right);
    QCOMPARE(item.rect[1], 200 - 29 - font);
    QCOMPARE(item.rect[3], 200 - 29);
    QCOMPARE(QByteArray(item.face), QByteArray("Arial"));
}

void TestGridCell::lettersSitAroundTheMiddleInOrder()
{
    const int codes[] = {212, 191, 192, 213, 194, 195, 204};
    const char16_t letters[] = {u'R', u'M', u'I', u'H', u'S', u'A', u'O'};
    int previous = -1000;
    for (int i = 0; i < 7; ++i) {
        PreviewOsdItem item;
        QVERIFY(PreviewVideoFrame::osdGeometry(codes[i], 0, QSize(500, 300), item));
        QVERIFY2(item.rect[0] > previous, qPrintable(QString::number(i)));
        previous = item.rect[0];
        QCOMPARE(item.text[0], letters[i]);
    }
    // Colours by variant.
    PreviewOsdItem m;
    PreviewVideoFrame::osdGeometry(191, 0, QSize(500, 300), m);
    QCOMPARE(int(m.green), 255);
    PreviewVideoFrame::osdGeometry(191, 1, QSize(500, 300), m);
    QCOMPARE(int(m.red), 255);
    QCOMPARE(int(m.green), 0);
    PreviewVideoFrame::osdGeometry(192, 1, QSize(500, 300), m);
    QCOMPARE(int(m.red), 255);
    PreviewVideoFrame::osdGeometry(194, 0, QSize(500, 300), m);
    QCOMPARE((QList<int>{m.red, m.green, m.blue}), (QList<int>{255, 255, 0}));
    PreviewVideoFrame::osdGeometry(195, 0, QSize(500, 300), m);
    QCOMPARE((QList<int>{m.red, m.green, m.blue}), (QList<int>{0, 0, 255}));
}

void TestGridCell::unknownCodeGivesNoLetter()
{
    PreviewOsdItem item;
    QVERIFY(!PreviewVideoFrame::osdGeometry(999, 0, QSize(300, 300), item));
    QCOMPARE(item.rect[2], -1);
    QCOMPARE(item.rect[3], -1);
    QCOMPARE(item.text[0], char16_t(0));
}

void TestGridCell::lettersAreKeptWithoutAPlayer()
{
    TestDevice d(41, 2);
    PreviewVideoFrame cell(nullptr);
    cell.resize(300, 200);
    cell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cell, kEventWaitMs));
    cell.setOsdMarker(PreviewVideoFrame::MarkerH, true, 7, 0); // no slot 7
    QVERIFY(!cell.markerFlag(PreviewVideoFrame::FlagH));
    cell.setOsdMarker(PreviewVideoFrame::MarkerH, true, 0, 0); // empty cell: nothing stored
    QVERIFY(!cell.markerFlag(PreviewVideoFrame::FlagH));
    cell.setChannel(d.channels[0]);
    cell.setOsdMarker(PreviewVideoFrame::MarkerH, true, 0, 0);
    cell.setOsdMarker(PreviewVideoFrame::MarkerM, true, 3, 1);
    QVERIFY(cell.markerFlag(PreviewVideoFrame::FlagH));
    QVERIFY(cell.markerFlag(PreviewVideoFrame::FlagM));
    QVERIFY(cell.markerFlag(PreviewVideoFrame::VariantM));
    cell.resize(400, 300); // placed again for the new size from the stored flags
    QCOMPARE(cell.osdItem(0).rect[0], 400 / 2 - 15);
    QCOMPARE(cell.osdItem(3).rect[0], 400 / 2 - 15 - 60);
    QCOMPARE(int(cell.osdItem(3).red), 255);
    cell.setOsdMarker(PreviewVideoFrame::MarkerH, false, 0, 0);
    QVERIFY(!cell.markerFlag(PreviewVideoFrame::FlagH));
    cell.stop();
}

void TestGridCell::channelIsTakenOverFromAnotherCell()
{
    TestDevice d(51, 4);
    PreviewVideoFrame a(nullptr), b(nullptr);
    QSignalSpy stoppedA(&a, &PreviewVideoFrame::previewStoped);
    a.setChannel(d.channels[2]);
    QCOMPARE(a.channel(), d.channels[2]);
    QCOMPARE(getPreviewVideoByChannel(d.channels[2]), a.previewVideo());
    b.setChannel(d.channels[2]);
    QCOMPARE(stoppedA.size(), 1);
    QCOMPARE(stoppedA.at(0).at(0).value<PreviewVideoFrame *>(), &a);
    QCOMPARE(a.channel(), nullptr);
    QCOMPARE(a.previewVideo()->channel(), nullptr);
    QCOMPARE(b.channel(), d.channels[2]);
    QCOMPARE(getPreviewVideoByChannel(d.channels[2]), b.previewVideo());
    b.stop();
    QCOMPARE(getPreviewVideoByChannel(d.channels[2]), nullptr);
}

void TestGridCell::sameChannelOnlyClearsTheLetters()
{
    TestDevice d(61, 2);
    PreviewVideoFrame cell(nullptr);
    cell.resize(300, 200);
    QSignalSpy stopped(&cell, &PreviewVideoFrame::previewStoped);
    cell.setChannel(d.channels[1]);
    cell.setOsdMarker(PreviewVideoFrame::MarkerR, true, 1, 1);
    QVERIFY(cell.markerFlag(PreviewVideoFrame::FlagR));
    cell.setChannel(d.channels[1]);
    QVERIFY(!cell.markerFlag(PreviewVideoFrame::FlagR));
    QCOMPARE(stopped.size(), 0);
    QCOMPARE(cell.channel(), d.channels[1]);
    cell.setChannel(nullptr);
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(cell.channel(), nullptr);
}

void TestGridCell::paneStartsOnlyForAnOnlineChannel()
{
    TestDevice d(71, 2);
    d.channels[0]->setLiveState(ZKGroupChannel::StateOffline, false);
    PreviewVideoFrame cell(nullptr);
    cell.setChannel(d.channels[0]);
    // The cell keeps the channel and its pane stays bound, without a stream.
    QCOMPARE(cell.channel(), d.channels[0]);
    QCOMPARE(cell.previewVideo()->channel(), d.channels[0]);
    QVERIFY(!cell.previewVideo()->isPlaying());
    // Online, but the device has no session: nothing plays and the channel is not shown as
    // previewing.
    PreviewVideoFrame other(nullptr);
    other.setChannel(d.channels[1]);
    QVERIFY(!other.previewVideo()->playRecord());
    QCOMPARE(d.channels[1]->liveState(), int(ZKGroupChannel::StateOnline));
    cell.stop();
    other.stop();
}

void TestGridCell::dropOfAnotherCellAsksForAnExchange()
{
    PreviewVideoFrame a(nullptr), b(nullptr);
    QSignalSpy spyA(&a, &PreviewVideoFrame::switchVideoFrame);
    QSignalSpy spyB(&b, &PreviewVideoFrame::switchVideoFrame);
    QMimeData mime;
    mime.setData(QString::fromLatin1(PreviewVideoFrame::kDragFormat), a.dragPayload());
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&b, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&b, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(spyB.size(), 1);
    QCOMPARE(spyB.at(0).at(0).value<PreviewVideoFrame *>(), &a);
    QCOMPARE(spyB.at(0).at(1).value<PreviewVideoFrame *>(), &b);
    // Its own picture dropped on itself: accepted, no exchange.
    QDragEnterEvent enterSelf(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&a, &enterSelf);
    QDropEvent self(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&a, &self);
    QVERIFY(self.isAccepted());
    QCOMPARE(spyA.size(), 0);
}

void TestGridCell::foreignPayloadIsIgnored()
{
    PreviewVideoFrame a(nullptr), b(nullptr);
    QSignalSpy spy(&b, &PreviewVideoFrame::switchVideoFrame);
    // Raw pointer bytes as another program would write them.
    PreviewVideo *raw = a.previewVideo();
    QByteArray forged(reinterpret_cast<const char *>(&raw), sizeof raw);
    QMimeData mime;
    mime.setData(QString::fromLatin1(PreviewVideoFrame::kDragFormat), forged);
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(&b, &drop);
    QVERIFY(!drop.isAccepted());
    QCOMPARE(spy.size(), 0);
    // A payload of a cell that is gone names nothing.
    QByteArray stale;
    {
        PreviewVideoFrame gone(nullptr);
        stale = gone.dragPayload();
    }
    QCOMPARE(PreviewVideoFrame::cellOfPayload(stale), nullptr);
}

// Refused by the action table, in its one form: the cell has no texts of its own for it.
void TestGridCell::missingRightsAreRefused()
{
    NoticeAndRefusalCatcher notices;
    TestDevice d(81, 1);
    PreviewVideoFrame cell(nullptr);
    cell.capture(); // empty cell: nothing
    QVERIFY(notices.notices.isEmpty());
    cell.setChannel(d.channels[0]);
    cell.capture();
    cell.record();
    QCOMPARE(notices.texts(), (QStringList{ZKRights::refusalText(ZKRights::Capture), ZKRights::refusalText(ZKRights::Record)}));
    QCOMPARE(notices.refused, (QList<int>{ZKRights::Capture, ZKRights::Record}));
    QVERIFY(!cell.previewVideo()->isRecording());
    cell.stop();
}

void TestGridCell::statusEventsStopTheOwnerCell_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("stops");
    QTest::addColumn<QString>("notice");
    // A lost stream is told with the device and channel it was (the cell shows Device 91's
    // second); the cell keeps the channel and waits for the device to play it again.
    QTest::newRow("1019 306 lost") << int(ZKEvent::PreviewStatus) << 306 << false
                                   << uiText(8181).arg(QStringLiteral("Device 91"), QStringLiteral("CH2"));
    QTest::newRow("1019 208 refused") << int(ZKEvent::PreviewStatus) << 208 << true << uiText(2184);
    QTest::newRow("1019 308 ended") << int(ZKEvent::PreviewStatus) << 308 << true << uiText(2185);
    QTest::newRow("1019 202 running") << int(ZKEvent::PreviewStatus) << 202 << false << QString();
    QTest::newRow("1016 306") << int(ZKEvent::PlayStatus) << 306 << true << uiText(2156);
    QTest::newRow("1016 304") << int(ZKEvent::PlayStatus) << 304 << false << QString();
    QTest::newRow("1020 any code") << int(ZKEvent::PreviewPlayMessage) << 1 << false
                                   << QStringLiteral("Computer resources shortage");
    // A damaged stream ends a playing pane as a lost one (against the emulator in
    // tst_livegridemulator); with nothing playing it is a late message and changes nothing.
    QTest::newRow("1020 12 damaged, nothing playing") << int(ZKEvent::PreviewPlayMessage) << 12 << false << QString();
    QTest::newRow("1020 shortage") << int(ZKEvent::PreviewPlayMessage) << 21 << true
                                   << QStringLiteral("Computer resources shortage");
}

void TestGridCell::statusEventsStopTheOwnerCell()
{
    QFETCH(int, type);
    QFETCH(int, code);
    QFETCH(bool, stops);
    QFETCH(QString, notice);
    NoticeCatcher notices;
    TestDevice d(91, 2);
    PreviewVideoFrame cell(nullptr);
    QSignalSpy stopped(&cell, &PreviewVideoFrame::previewStoped);
    cell.setChannel(d.channels[1]);
    QEvent *event = type == ZKEvent::PlayStatus ? static_cast<QEvent *>(new QPlayEvent(type, code, 0))
                                                : new QPreviewStatus(type, code);
    QCoreApplication::postEvent(cell.previewVideo(), event);
    QCoreApplication::sendPostedEvents(cell.previewVideo());
    QCOMPARE(stopped.size(), stops ? 1 : 0);
    QCOMPARE(cell.channel() == nullptr, stops);
    QCOMPARE(cell.previewVideo()->isWaitingForDevice(), type == ZKEvent::PreviewStatus && code == 306);
    if (notice.isEmpty())
        QVERIFY(notices.notices.isEmpty());
    else
        QTRY_COMPARE(notices.texts(), QStringList{notice});
    cell.stop();
}

void TestGridCell::streamsLostAtOnceMakeOneNoticePerCause_data()
{
    QTest::addColumn<int>("devices");
    QTest::addColumn<int>("channels");
    // The last device's panes are windows of their own (map, alarm): lost without waiting.
    QTest::addColumn<bool>("lastInWindows");
    QTest::addColumn<QStringList>("expected");
    const QString waiting = uiText(8722);
    const QString lost = uiText(8721);
    QTest::newRow("one pane alone") << 1 << 1 << false
                                    << QStringList{uiText(8181).arg(QStringLiteral("Device 1"), QStringLiteral("CH1"))};
    QTest::newRow("a device's four panes") << 1 << 4 << false
                                           << QStringList{waiting.arg(4).arg(QStringLiteral("Device 1"))};
    QTest::newRow("16 panes of four devices")
        << 4 << 4 << false << QStringList{waiting.arg(16).arg(QStringLiteral("Device 1, Device 2, Device 3, Device 4"))};
    QTest::newRow("64 panes of 16 devices")
        << 16 << 4 << false
        << QStringList{waiting.arg(64).arg(uiText(8720).arg(QStringLiteral("Device 1, Device 2, Device 3")).arg(13))};
    QTest::newRow("two causes: grid panes wait, windows do not")
        << 4 << 4 << true
        << QStringList{waiting.arg(12).arg(QStringLiteral("Device 1, Device 2, Device 3")),
                       lost.arg(4).arg(QStringLiteral("Device 4"))};
}

// The fleet goes with the network: every pane hears its stream end within a moment, and the
// operator gets one notice per cause that counts the channels and names their devices.
void TestGridCell::streamsLostAtOnceMakeOneNoticePerCause()
{
    QFETCH(int, devices);
    QFETCH(int, channels);
    QFETCH(bool, lastInWindows);
    QFETCH(QStringList, expected);
    NoticeCatcher notices;
    std::vector<std::unique_ptr<TestDevice>> fleet;
    std::vector<std::unique_ptr<PreviewVideoFrame>> cells;
    std::vector<std::unique_ptr<PreviewVideo>> windows;
    QList<PreviewVideo *> panes;
    for (int d = 0; d < devices; ++d) {
        fleet.push_back(std::make_unique<TestDevice>(d + 1, channels));
        for (ZKGroupChannel *channel : fleet.back()->channels) {
            if (lastInWindows && d == devices - 1) {
                windows.push_back(std::make_unique<PreviewVideo>(nullptr, nullptr));
                windows.back()->setChannel(channel);
                panes << windows.back().get();
            } else {
                cells.push_back(std::make_unique<PreviewVideoFrame>(nullptr));
                cells.back()->setChannel(channel);
                panes << cells.back()->previewVideo();
            }
        }
    }
    for (PreviewVideo *pane : std::as_const(panes)) {
        QCoreApplication::postEvent(pane, new QPreviewStatus(ZKEvent::PreviewStatus, 306));
        QCoreApplication::sendPostedEvents(pane);
    }
    QVERIFY(notices.notices.isEmpty()); // told once the burst is over
    QTRY_COMPARE(notices.notices.size(), expected.size());
    QStringList told = notices.texts();
    told.sort();
    expected.sort();
    QCOMPARE(told, expected);
    for (auto &cell : cells)
        cell->stop();
    for (auto &window : windows)
        unregisterPreviewVideo(window->channel());
}

QTEST_MAIN(TestGridCell)
#include "tst_gridcell.moc"
