// The emulated camera follows PTZ commands: a movement or zoom steps its view once when it
// starts, presets store and recall views, and a live stream shows the new view from its next key
// frame while recordings keep the resting view.
#include "emumedia.h"
#include "media/mediaframe.h"

#include <QtTest/QtTest>
#include "testwait.h"

using orvadex::emu::PtzView;
namespace emu = orvadex::emu;

namespace {

const QByteArray kDevice = "ptz-cam";

struct Step
{
    int command;
    int value;
};

QByteArray joined(const std::shared_ptr<const emu::MediaLoop> &loop)
{
    QByteArray out;
    for (const auto &f : loop->frames)
        out += QByteArray(reinterpret_cast<const char *>(f.data()), qsizetype(f.size()));
    return out;
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestEmulatorPtz : public QObject
{
    Q_OBJECT
private slots:
    void init() { emu::resetPtzViews(); }
    void commandsMoveTheView_data();
    void commandsMoveTheView();
    void otherChannelsKeepTheirView();
    void liveStreamFollowsTheViewAtItsNextKeyFrame();
    void movedViewIsKeptOnlyWhileShown();
};

void TestEmulatorPtz::commandsMoveTheView_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<int>("pan");
    QTest::addColumn<int>("tilt");
    QTest::addColumn<int>("zoom");

    QTest::newRow("right starts, stop moves nothing") << QList<Step>{{4, 0}, {4, 1}} << 1 << 0 << 0;
    QTest::newRow("left wraps around") << QList<Step>{{3, 0}} << PtzView::kPanSteps - 1 << 0 << 0;
    QTest::newRow("down-right") << QList<Step>{{8, 0}, {8, 1}} << 1 << 1 << 0;
    QTest::newRow("up stops at the top")
        << QList<Step>{{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}} << 0 << -PtzView::kTiltLimit << 0;
    QTest::newRow("zoom in twice, out once") << QList<Step>{{11, 0}, {11, 0}, {12, 0}} << 0 << 0 << 1;
    QTest::newRow("zoom out stops at none") << QList<Step>{{12, 0}} << 0 << 0 << 0;
    QTest::newRow("preset call returns to the stored view")
        << QList<Step>{{4, 0}, {11, 0}, {91, 7}, {3, 0}, {3, 0}, {12, 0}, {93, 7}} << 1 << 0 << 1;
    QTest::newRow("a cleared preset is not called") << QList<Step>{{4, 0}, {91, 3}, {92, 3}, {3, 0}, {93, 3}} << 0 << 0 << 0;
    QTest::newRow("focus, iris and auto scan move nothing") << QList<Step>{{13, 0}, {15, 0}, {21, 0}} << 0 << 0 << 0;
}

void TestEmulatorPtz::commandsMoveTheView()
{
    QFETCH(QList<Step>, steps);
    QFETCH(int, pan);
    QFETCH(int, tilt);
    QFETCH(int, zoom);
    for (const Step &s : steps)
        emu::applyPtzCommand(kDevice, 1, s.command, s.value);
    const PtzView view = emu::ptzView(kDevice, 1);
    QCOMPARE(view.pan, pan);
    QCOMPARE(view.tilt, tilt);
    QCOMPARE(view.zoom, zoom);
}

void TestEmulatorPtz::otherChannelsKeepTheirView()
{
    QVERIFY(emu::applyPtzCommand(kDevice, 0, 4, 0));
    QCOMPARE(emu::ptzView(kDevice, 1), PtzView{});
    QCOMPARE(emu::ptzView("other", 0), PtzView{});
}

void TestEmulatorPtz::liveStreamFollowsTheViewAtItsNextKeyFrame()
{
    emu::setCameraLikeStreams(true);
    QString error;
    const auto resting = emu::mediaLoop(kDevice, 0, emu::StreamMobile, &error);
    QVERIFY2(resting, qPrintable(error));
    emu::LiveStreams live;
    live.start(1, resting);
    QList<QByteArray> sent;
    for (const auto &d : live.takeDue())
        sent << d.frame;

    QVERIFY(emu::applyPtzCommand(kDevice, 0, 11, 0)); // zoom in
    const auto zoomed = emu::liveLoopFor(resting);
    QVERIFY(zoomed != resting);
    QCOMPARE(zoomed->view.zoom, 1);
    QCOMPARE(zoomed->frames.size(), resting->frames.size());
    QVERIFY(joined(zoomed) != joined(resting)); // another picture
    // Recordings keep the resting view.
    QCOMPARE(emu::mediaLoop(kDevice, 0, emu::StreamMobile, &error), resting);

    // The stream goes on with the frames of its loop, then takes the new one at the key frame.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 for (const auto &d : live.takeDue())
                                     sent << d.frame;
                                 return sent.size() > int(resting->frames.size());
                             }()),
                             kEventWaitMs);
    const int keyFrame = int(resting->frames.size()); // the loop's start comes again
    const auto payload = [](const QByteArray &frame) { return frame.mid(int(orvadex::media::kFrameHeaderSize)); };
    const auto bytes = [](const std::vector<uint8_t> &f) {
        return QByteArray(reinterpret_cast<const char *>(f.data()), qsizetype(f.size()));
    };
    QCOMPARE(payload(sent.at(1)), payload(bytes(resting->frames.at(1))));
    QCOMPARE(payload(sent.at(keyFrame)), payload(bytes(zoomed->frames.front())));
}

// A camera moved about for a shift keeps no picture loop for every view it showed: a moved
// view's loop goes with the last stream showing it, the resting view's stays.
void TestEmulatorPtz::movedViewIsKeptOnlyWhileShown()
{
    QString error;
    const auto resting = emu::mediaLoop(kDevice, 2, emu::StreamMobile, &error);
    QVERIFY2(resting, qPrintable(error));
    QVERIFY(emu::applyPtzCommand(kDevice, 2, 4, 0)); // pan right
    std::weak_ptr<const emu::MediaLoop> panned;
    {
        emu::LiveStreams live;
        live.start(1, resting);
        const auto shown = emu::liveLoopFor(resting);
        QVERIFY(shown != resting);
        QCOMPARE(emu::liveLoopFor(resting), shown); // one loop while it is shown
        panned = shown;
    }
    QVERIFY(panned.expired());
    QCOMPARE(emu::mediaLoop(kDevice, 2, emu::StreamMobile, &error), resting);
}

QTEST_GUILESS_MAIN(TestEmulatorPtz)
#include "tst_emulatorptz.moc"
