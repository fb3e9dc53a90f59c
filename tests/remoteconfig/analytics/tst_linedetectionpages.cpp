// The line crossing, pedestrian, face and crossing count pages against an emulated recorder with
// its live stream: lines drawn from press to release and saved with their slots zeroed around
// their ends; the "A" and "B" sides and the arrows of the direction chosen; counting lines of
// objects fixed by the release and of people drawn anew; the size references over the picture;
// the conflict with the other function group on an IP channel; no channel, no preview; device
// values refused (a face size of 255, a line past the device space); and, end to end, a line
// drawn over the picture that is seen again after the emulator restarts with its state kept.
#include "analyticsfixture.h"
#include "../emulatedpagetest.h"

#include "remoteconfig/analytics/analyticsgeometry.h"
#include "remoteconfig/analytics/crossingstatistics.h"
#include "remoteconfig/analytics/facedetection.h"
#include "remoteconfig/analytics/linecrossing.h"
#include "remoteconfig/analytics/pedestriandetection.h"
#include "remoteconfig/analyticsfunctions.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/channel/pagepreview.h"

#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "widgets/zkcombobox.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>

using namespace AnalyticsTest;

namespace {
constexpr int kPictureWaitMs = 60000;
constexpr int kFunctions = ParamDlg::kChannelFunctionParam;
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kArrow = qRgb(80, 241, 241);

QList<int> deviceLine(const QByteArray &r, int at)
{
    return {s16At(r, at), s16At(r, at + 2), s16At(r, at + 4), s16At(r, at + 6)};
}

bool chooseChannel(AnalyticsRulePage *page, int channel)
{
    const int entry = ChannelParams::entryOf(page->channelBox(), channel);
    if (entry < 0)
        return false;
    page->channelBox()->setCurrentIndex(entry);
    return true;
}

// The page's overlay as the render thread paints it, on a black picture of the video area.
QImage painted(AnalyticsRulePage *page)
{
    QImage image(375, 300, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    page->drawOverlay(painter);
    return image;
}

// Pixels of a colour inside a rectangle.
int count(const QImage &image, const QRect &where, QRgb colour)
{
    int n = 0;
    for (int y = where.top(); y <= where.bottom(); ++y)
        for (int x = where.left(); x <= where.right(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}
} // namespace

class TestLineDetectionPages : public EmulatedPageTestCase
{
    Q_OBJECT
private slots:
    void lineIsSavedWithItsSlotsZeroed();
    void sidesAndArrowsFollowTheDirection();
    void countingLinesOfObjectsAndPeople();
    void sizeReferencesOverThePicture();
    void faceSizeOutsideTheListIsKept();
    void otherGroupOnAnIpChannelRefusesTheSave();
    void noChannelNoPreview();
    void linePastTheDeviceSpaceIsMovedOntoItsEdge();
    void lineDrawnOverThePictureSurvivesARestart();
};

void TestLineDetectionPages::lineIsSavedWithItsSlotsZeroed()
{
    EmulatedRecorder emu(analyticsRecorder());
    QVERIFY(emu.start());
    QList<QByteArray> records = emu.stored(LineCrossing::kParamType).items;
    // Channel 0: something in the rest of line 1's slot and in the slots 5 to 8, and a tail.
    records[0][40] = 7;
    records[0][200] = 9;
    for (int i = 288; i < 328; ++i)
        records[0][i] = char(i);
    records[3][8] = 1;
    emu.emu->setParamRecords(0, LineCrossing::kParamType, {}, records);
    const QByteArray before = emu.stored(LineCrossing::kParamType).items.at(0);
    Toasts toasts;
    BoundPage<LineCrossing> bound;
    QVERIFY(bindAnalytics(bound, emu.port()));
    LineCrossing *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    QVERIFY(page->isPreviewing());
    QVERIFY(LineCrossing::lineCrossingPreviewActive.load());
    choose(page->switchBox(), 1); // lines are drawn with the function on
    drag(page->videoArea(), QPoint(20, 40), QPoint(120, 40));
    QCOMPARE(page->overlay().snapshot().complete, uint8_t(1));
    drainPostedEvents();
    QVERIFY(pageModified[LineCrossing::kPageIndex]);
    // A second line for rule 1 is not drawn.
    drag(page->videoArea(), QPoint(50, 200), QPoint(300, 250));
    QCOMPARE(page->overlay().snapshot().points[0][1], QPoint(120, 40));
    choose(page->switchBox(), 1);
    QCOMPARE(page->writeParam(), 0);
    const QList<QByteArray> after = emu.stored(LineCrossing::kParamType).items;
    QCOMPARE(deviceLine(after.at(0), 32), (QList<int>{37, 76, 225, 76}));
    for (int c = 0; c < 8; ++c)
        QCOMPARE(int(after.at(c).at(8)), c == 0 ? 1 : 0);
    for (int i = 32; i < 288; ++i)
        if (i >= 40)
            QCOMPARE(int(after.at(0).at(i)), 0);
    QCOMPARE(after.at(0).mid(288), before.mid(288));
    // The device reports line crossing on for channel 1 only.
    const QList<QByteArray> functions = emu.stored(kFunctions).items;
    QCOMPARE(Analytics::switchedFunctions(functions.at(0)), 1u << Analytics::LineCrossing);
    QCOMPARE(Analytics::switchedFunctions(functions.at(3)), 0u);
    page->stopPreview();
    QVERIFY(!LineCrossing::lineCrossingPreviewActive.load());
}

void TestLineDetectionPages::sidesAndArrowsFollowTheDirection()
{
    EmulatedRecorder emu(analyticsRecorder());
    QVERIFY(emu.start());
    BoundPage<LineCrossing> bound;
    QVERIFY(bindAnalytics(bound, emu.port()));
    LineCrossing *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    choose(page->switchBox(), 1);
    // Drawn right to left: the sides do not depend on the way it was drawn.
    drag(page->videoArea(), QPoint(120, 40), QPoint(20, 40));
    // Midpoint (70, 40): "B" 30 above, "A" 30 below; A->B points up.
    QImage image = painted(page);
    QVERIFY(count(image, QRect(69, 20, 3, 16), kArrow) > 10);
    QCOMPARE(count(image, QRect(69, 45, 3, 20), kArrow), 0);
    QVERIFY(count(image, QRect(71, 11, 12, 16), kYellow) > 0); // "B"
    QVERIFY(count(image, QRect(71, 71, 12, 16), kYellow) > 0); // "A"
    page->ruleButton()->click();
    choose(page->codeBox(), RuleOverlay::BToA);
    image = painted(page);
    QCOMPARE(count(image, QRect(69, 20, 3, 16), kArrow), 0);
    QVERIFY(count(image, QRect(69, 45, 3, 20), kArrow) > 10);
    choose(page->codeBox(), RuleOverlay::Both);
    image = painted(page);
    QVERIFY(count(image, QRect(69, 20, 3, 16), kArrow) > 10);
    QVERIFY(count(image, QRect(69, 45, 3, 20), kArrow) > 10);
    QCOMPARE(page->writeParam(), 0);
    QCOMPARE(int(emu.stored(LineCrossing::kParamType).items.at(0).at(29)) & 3, int(RuleOverlay::Both));
    // Stopped, the callback paints nothing.
    page->stopPreview();
    QCOMPARE(count(painted(page), QRect(0, 0, 375, 300), kArrow), 0);
}

void TestLineDetectionPages::countingLinesOfObjectsAndPeople()
{
    EmulatedRecorder emu(analyticsRecorder());
    QVERIFY(emu.start());
    QList<QByteArray> records = emu.stored(CrossingStatistics::kParamType).items;
    for (int i = 288; i < 320; ++i)
        records[0][i] = char(0x40 + i);
    emu.emu->setParamRecords(0, CrossingStatistics::kParamType, {}, records);
    BoundPage<CrossingStatistics> bound;
    QVERIFY(bindAnalytics(bound, emu.port()));
    CrossingStatistics *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    QVERIFY(CrossingStatistics::crossingPreviewActive.load());
    QCOMPARE(page->ruleNumberBox()->count(), 1);
    choose(page->switchBox(), 1);
    // Objects: fixed by the release.
    drag(page->videoArea(), QPoint(10, 20), QPoint(200, 150));
    drag(page->videoArea(), QPoint(30, 250), QPoint(330, 40));
    RuleOverlay::State s = page->overlay().snapshot();
    QCOMPARE(s.complete, uint8_t(1));
    QCOMPARE(s.points[0][0], QPoint(10, 20));
    QCOMPARE(s.points[0][1], QPoint(200, 150));
    choose(page->switchBox(), 1);
    QCOMPARE(page->writeParam(), 0);
    QByteArray stored = emu.stored(CrossingStatistics::kParamType).items.at(0);
    QCOMPARE(deviceLine(stored, 32), (QList<int>{18, 38, 375, 288}));
    QCOMPARE(int(stored.at(27)), 0);
    QCOMPARE(stored.mid(288), records.at(0).mid(288));
    // People: each drag draws the line anew, and its arrow still points to "B".
    page->clearButton()->click();
    choose(page->codeBox(), 1);
    drag(page->videoArea(), QPoint(30, 250), QPoint(330, 40));
    drag(page->videoArea(), QPoint(100, 150), QPoint(300, 150));
    s = page->overlay().snapshot();
    QCOMPARE(s.complete, uint8_t(0));
    QCOMPARE(s.points[0][0], QPoint(100, 150));
    QCOMPARE(s.points[0][1], QPoint(300, 150));
    const QImage image = painted(page);
    QVERIFY(count(image, QRect(199, 125, 3, 16), kArrow) > 10);
    QCOMPARE(count(image, QRect(199, 155, 3, 20), kArrow), 0);
    QCOMPARE(page->writeParam(), 0);
    stored = emu.stored(CrossingStatistics::kParamType).items.at(0);
    QCOMPARE(int(stored.at(27)), 1);
    QCOMPARE(deviceLine(stored, 32), (QList<int>{187, 288, 563, 288}));
    page->stopPreview();
}

void TestLineDetectionPages::sizeReferencesOverThePicture()
{
    EmulatedRecorder emu(analyticsRecorder());
    QVERIFY(emu.start());
    {
        BoundPage<PedestrianDetection> bound;
        QVERIFY(bindAnalytics(bound, emu.port()));
        PedestrianDetection *page = bound.page;
        QCOMPARE(page->readParam(), 0);
        QVERIFY(PedestrianDetection::pedestrianPreviewActive.load());
        QCOMPARE(page->ruleNumberBox()->count(), 1);
        // Inner and outer boxes from (1, 1): their right edges and bottoms.
        const struct { int inner, innerBottom, outer, outerBottom; } sizes[] = {
            {16, 45, 19, 54}, {19, 54, 24, 67}, {24, 67, 32, 89}};
        for (int e = 0; e < 3; ++e) {
            choose(page->sceneBox(), e);
            QCOMPARE(page->sizeClass(), e);
            const QImage image = painted(page);
            QCOMPARE(image.pixel(sizes[e].inner, 20), kRed);
            QCOMPARE(image.pixel(5, sizes[e].innerBottom), kRed);
            QCOMPARE(image.pixel(sizes[e].outer, 20), kRed);
            QCOMPARE(image.pixel(5, sizes[e].outerBottom), kRed);
            QCOMPARE(image.pixel(sizes[e].outer + 1, 20), qRgb(0, 0, 0));
        }
        // One rule of four corners, as on the perimeter page.
        choose(page->switchBox(), 1);
        for (const QPoint &p : {QPoint(100, 100), QPoint(250, 100), QPoint(250, 250), QPoint(100, 250)})
            click(page->videoArea(), p);
        choose(page->switchBox(), 1);
        QCOMPARE(page->writeParam(), 0);
        const QByteArray stored = emu.stored(PedestrianDetection::kParamType).items.at(0);
        QCOMPARE(int(stored.at(26)), 2);
        QCOMPARE(corners(stored, 32).at(2), AnalyticsGeometry::toDevice(QPoint(250, 250), QSize(375, 300)));
        page->stopPreview();
    }
    {
        QList<QByteArray> records = emu.stored(FaceDetection::kParamType).items;
        records[0][26] = 1;
        emu.emu->setParamRecords(0, FaceDetection::kParamType, {}, records);
        BoundPage<FaceDetection> bound;
        QVERIFY(bindAnalytics(bound, emu.port()));
        FaceDetection *page = bound.page;
        QCOMPARE(page->readParam(), 0);
        QVERIFY(FaceDetection::facePreviewActive.load());
        QCOMPARE(page->sizeClass(), 1);
        QImage image = painted(page);
        QCOMPARE(image.pixel(38, 20), kRed);
        QCOMPARE(image.pixel(20, 38), kRed);
        QCOMPARE(image.pixel(39, 20), qRgb(0, 0, 0));
        choose(page->sceneBox(), 2);
        image = painted(page);
        QCOMPARE(image.pixel(45, 20), kRed);
        choose(page->sceneBox(), 0);
        image = painted(page);
        QCOMPARE(image.pixel(33, 20), kRed);
        QCOMPARE(image.pixel(38, 20), qRgb(0, 0, 0));
        page->stopPreview();
    }
}

void TestLineDetectionPages::faceSizeOutsideTheListIsKept()
{
    EmulatedRecorder emu(analyticsRecorder());
    QVERIFY(emu.start());
    QList<QByteArray> records = emu.stored(FaceDetection::kParamType).items;
    records[0][26] = char(255);
    records[0][27] = 1;
    emu.emu->setParamRecords(0, FaceDetection::kParamType, {}, records);
    BoundPage<FaceDetection> bound;
    QVERIFY(bindAnalytics(bound, emu.port()));
    FaceDetection *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    // No square for a size the list does not have, and the boxes show no entry.
    QCOMPARE(count(painted(page), QRect(0, 0, 80, 80), kRed), 0);
    QCOMPARE(page->sceneBox()->currentIndex(), -1);
    QCOMPARE(page->codeBox()->currentIndex(), -1);
    // Saved, both bytes go back as the device holds them.
    QCOMPARE(page->writeParam(), 0);
    const QByteArray stored = emu.stored(FaceDetection::kParamType).items.at(0);
    QCOMPARE(uint8_t(stored.at(26)), uint8_t(255));
    QCOMPARE(int(stored.at(27)), 1);
    page->stopPreview();
}

void TestLineDetectionPages::otherGroupOnAnIpChannelRefusesTheSave()
{
    // Four analog channels, then four IP channels; channel 6 runs perimeter intrusion, channel 7
    // face detection.
    EmulatedRecorder emu(analyticsRecorder(8, 4));
    QVERIFY(emu.start());
    QList<QByteArray> functions = emu.stored(kFunctions).items;
    Analytics::setSwitchedFunctions(functions[5], 1u << Analytics::Perimeter);
    Analytics::setSwitchedFunctions(functions[6], 1u << Analytics::Face);
    emu.emu->setParamRecords(0, kFunctions, {}, functions);
    Toasts toasts;
    Messages messages;
    {
        BoundPage<PedestrianDetection> bound;
        QVERIFY(bindAnalytics(bound, emu.port(), onlineChannels(8)));
        PedestrianDetection *page = bound.page;
        QCOMPARE(page->readParam(), 0);
        QVERIFY(chooseChannel(page, 5));
        choose(page->switchBox(), 1);
        QCOMPARE(page->writeParam(), -1);
        QCOMPARE(messages.texts.last(), QStringLiteral("Save Failed Please Close PID/LCD/SOD Intelligence !"));
        QCOMPARE(emu.writes(PedestrianDetection::kParamType), 0);
        // Beside a function of its own group it saves.
        QVERIFY(chooseChannel(page, 6));
        choose(page->switchBox(), 1);
        QCOMPARE(page->writeParam(), 0);
        QCOMPARE(emu.writes(PedestrianDetection::kParamType), 1);
        page->stopPreview();
    }
    {
        BoundPage<LineCrossing> bound;
        QVERIFY(bindAnalytics(bound, emu.port(), onlineChannels(8)));
        LineCrossing *page = bound.page;
        QCOMPARE(page->readParam(), 0);
        QVERIFY(chooseChannel(page, 6));
        choose(page->switchBox(), 1);
        QCOMPARE(page->writeParam(), -1);
        QCOMPARE(messages.texts.last(), QStringLiteral("Save Failed Please Close PD/FD/CC Intelligence !"));
        QCOMPARE(emu.writes(LineCrossing::kParamType), 0);
        page->stopPreview();
    }
}

void TestLineDetectionPages::noChannelNoPreview()
{
    // Every channel offers perimeter intrusion only.
    EmulatedRecorder emu(analyticsRecorder(8, 8, 0x01));
    QVERIFY(emu.start());
    Toasts toasts;
    {
        BoundPage<PedestrianDetection> bound;
        QVERIFY(bindAnalytics(bound, emu.port()));
        PedestrianDetection *page = bound.page;
        QCOMPARE(page->readParam(), 0);
        QCOMPARE(toasts.texts.last(), QStringLiteral("All Channel isn't Sopport Pedestrian Detection !"));
        QVERIFY(!page->mainGroup()->isEnabled());
        // The dialog asks again for the preview: no channel, no preview, no reference drawn.
        page->startPreviewIfIdle();
        QVERIFY(!page->isPreviewing());
        QVERIFY(!PedestrianDetection::pedestrianPreviewActive.load());
    }
    {
        BoundPage<CrossingStatistics> bound;
        QVERIFY(bindAnalytics(bound, emu.port()));
        QCOMPARE(bound.page->readParam(), 0);
        QCOMPARE(toasts.texts.last(), QStringLiteral("All Channel isn't Sopport Crossing Statistics !"));
        QVERIFY(!bound.page->isPreviewing());
    }
    {
        BoundPage<LineCrossing> bound;
        QVERIFY(bindAnalytics(bound, emu.port()));
        QCOMPARE(bound.page->readParam(), 1);
        QCOMPARE(toasts.texts.last(), QStringLiteral("All Channel isn't Sopport LineCrossing!"));
        QVERIFY(!bound.page->isPreviewing());
    }
}

void TestLineDetectionPages::linePastTheDeviceSpaceIsMovedOntoItsEdge()
{
    EmulatedRecorder emu(analyticsRecorder());
    QVERIFY(emu.start());
    QList<QByteArray> records = emu.stored(LineCrossing::kParamType).items;
    const int16_t line[4] = {100, 100, 900, 100};
    std::memcpy(records[0].data() + 64, line, sizeof line); // line 2
    emu.emu->setParamRecords(0, LineCrossing::kParamType, {}, records);
    Toasts toasts;
    BoundPage<LineCrossing> bound;
    QVERIFY(bindAnalytics(bound, emu.port()));
    LineCrossing *page = bound.page;
    QCOMPARE(page->readParam(), 0);
    QVERIFY(toasts.texts.contains(uiText(4401)));
    const RuleOverlay::State s = page->overlay().snapshot();
    QCOMPARE(s.complete, uint8_t(2));
    QCOMPARE(s.points[1][1], QPoint(374, 52));
    // Saved, the device takes the line inside its space.
    QCOMPARE(page->writeParam(), 0);
    const QList<int> stored = deviceLine(emu.stored(LineCrossing::kParamType).items.at(0), 64);
    QCOMPARE(stored.at(0), 99);
    QVERIFY(stored.at(2) <= 703);
    page->stopPreview();
}

void TestLineDetectionPages::lineDrawnOverThePictureSurvivesARestart()
{
    EmulatedRecorder emu(analyticsRecorder());
    QVERIFY(emu.start());
    {
        BoundPage<LineCrossing> bound;
        QVERIFY(bindAnalytics(bound, emu.port()));
        LineCrossing *page = bound.page;
        QCOMPARE(page->readParam(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!page->preview().surface()->picture().isNull(), kPictureWaitMs);
        choose(page->switchBox(), 1);
        drag(page->videoArea(), QPoint(60, 200), QPoint(300, 200));
        choose(page->switchBox(), 1);
        QCOMPARE(page->writeParam(), 0);
        page->stopPreview();
    }
    emu.stop();
    QVERIFY(emu.start());
    {
        BoundPage<LineCrossing> bound;
        QVERIFY(bindAnalytics(bound, emu.port()));
        LineCrossing *page = bound.page;
        QCOMPARE(page->readParam(), 0);
        QCOMPARE(page->switchBox()->currentIndex(), 1);
        const RuleOverlay::State s = page->overlay().snapshot();
        QCOMPARE(s.complete, uint8_t(1));
        const QSize area(375, 300);
        using AnalyticsGeometry::toArea;
        using AnalyticsGeometry::toDevice;
        QCOMPARE(s.points[0][0], toArea(toDevice(QPoint(60, 200), area), area));
        QCOMPARE(s.points[0][1], toArea(toDevice(QPoint(300, 200), area), area));
        // The line shows on the rendered picture, with its label at its start.
        const PreviewSurface *surface = page->preview().surface();
        const int y = s.points[0][0].y();
        QTRY_COMPARE_WITH_TIMEOUT(surface->picture().isNull() ? QRgb(0) : surface->picture().pixel(200, y), kYellow,
                                  kPictureWaitMs);
        click(page->videoArea(), s.points[0][0] + QPoint(4, 4));
        QCOMPARE(page->overlay().selected(), 0);
        page->stopPreview();
    }
}

QTEST_MAIN(TestLineDetectionPages)
#include "tst_linedetectionpages.moc"
