// End to end over the emulator's live picture: rules drawn with the mouse on the analytics pages,
// saved, the emulator restarted with its state kept, the pages read again and the rules shown
// on the picture once more.
#include "analyticsfixture.h"
#include "../emulatedpagetest.h"

#include "remoteconfig/analytics/analyticsgeometry.h"
#include "remoteconfig/analytics/perimeterintrusion.h"
#include "remoteconfig/analyticsfunctions.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/channel/pagepreview.h"

#include "device/sdk/qzkadapter.h"
#include "protocol/detectionparams.h"

using namespace AnalyticsTest;

namespace {
constexpr int kPictureWaitMs = 60000;
const QRgb kYellow = qRgb(255, 255, 0);
const QSize kArea(375, 300);

QList<QPoint> onDevice(const QList<QPoint> &area)
{
    QList<QPoint> out;
    for (const QPoint &p : area)
        out << AnalyticsGeometry::toDevice(p, kArea);
    return out;
}
} // namespace

class TestAnalyticsRestart : public EmulatedPageTestCase
{
    Q_OBJECT
private slots:
    void rulesDrawnOverThePictureSurviveARestart();
};

void TestAnalyticsRestart::rulesDrawnOverThePictureSurviveARestart()
{
    EmulatedRecorder emu(analyticsRecorder());
    QVERIFY(emu.start());
    const QList<QPoint> perimeter{{50, 50}, {150, 50}, {150, 150}, {50, 150}};

    // Draw and save.
    {
        BoundPage<PerimeterIntrusion> bound;
        QVERIFY(bindAnalytics(bound, emu.port()));
        PerimeterIntrusion *page = bound.page;
        QCOMPARE(page->readParam(), 0);
        QVERIFY(page->isPreviewing());
        QVERIFY(PerimeterIntrusion::perimeterPreviewActive.load());
        QTRY_VERIFY_WITH_TIMEOUT(!page->preview().surface()->picture().isNull(), kPictureWaitMs);
        choose(page->switchBox(), 1);
        for (const QPoint &p : perimeter)
            click(page->videoArea(), p);
        QCOMPARE(page->overlay().snapshot().complete, uint8_t(1));
        choose(page->codeBox(), 2);
        drainPostedEvents();
        QVERIFY(pageModified[PerimeterIntrusion::kPageIndex]);
        QCOMPARE(page->writeParam(), 0);
        const QByteArray stored = emu.stored(orvadex::rec::PerimeterParam::kType).items.at(0);
        QCOMPARE(corners(stored, 32), onDevice(perimeter));
        QCOMPARE(int(stored.at(8)), 1);
        QCOMPARE(int(stored.at(29)) & 3, 2);
        // The device reports the function switched on for channel 1.
        QCOMPARE(Analytics::switchedFunctions(emu.stored(ParamDlg::kChannelFunctionParam).items.at(0)), 1u);
        page->stopPreview();
        QVERIFY(!PerimeterIntrusion::perimeterPreviewActive.load());
    }

    emu.stop();
    QVERIFY(emu.start());

    // Read again and see.
    {
        BoundPage<PerimeterIntrusion> bound;
        QVERIFY(bindAnalytics(bound, emu.port()));
        PerimeterIntrusion *page = bound.page;
        QCOMPARE(page->readParam(), 0);
        QCOMPARE(page->switchBox()->currentIndex(), 1);
        QCOMPARE(page->codeBox()->currentIndex(), 2);
        const RuleOverlay::State s = page->overlay().snapshot();
        QCOMPARE(s.complete, uint8_t(1));
        for (int k = 0; k < 4; ++k)
            QCOMPARE(s.points[0][size_t(k)], AnalyticsGeometry::toArea(onDevice(perimeter).at(k), kArea));
        // The rule shows on the rendered picture: its bottom edge runs along y 150.
        const PreviewSurface *surface = page->preview().surface();
        QTRY_COMPARE_WITH_TIMEOUT(surface->picture().isNull() ? QRgb(0) : surface->picture().pixel(75, 150), kYellow,
                                  kPictureWaitMs);
        // Its label, placed by the drawing, selects it.
        click(page->videoArea(), s.points[0][0] + QPoint(4, 4));
        QCOMPARE(page->overlay().selected(), 0);
        page->stopPreview();
    }
}

QTEST_MAIN(TestAnalyticsRestart)
#include "tst_analyticsrestart.moc"
