// Start-up screens: the waiting screen of a blocking search has a size and shows its message
// before the work; work put off until the main window's first paint runs once, after it.
#include "common/afterfirstpaint.h"
#include "common/zksplashscreen.h"

#include <QPointer>
#include <QTest>
#include <QWidget>

class TestSplashScreen : public QObject
{
    Q_OBJECT
private slots:
    void waitingScreenIsSizedAndShowsItsMessage();
    void workRunsOnceAfterTheFirstPaint();
    void workOfAWindowNeverShown();
};

void TestSplashScreen::waitingScreenIsSizedAndShowsItsMessage()
{
    QWidget page;
    page.resize(800, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page, 60000));
    const std::unique_ptr<ZkSplashScreen> splash = ZkSplashScreen::waitingScreen(QStringLiteral("Searching"), &page);
    QVERIFY(splash->isVisible());
    QCOMPARE(splash->size(), QSize(ZkSplashScreen::kWaitingWidth, ZkSplashScreen::kWaitingHeight));
    QCOMPARE(splash->message(), QStringLiteral("Searching"));
    // The message is drawn inside the card.
    const QPoint at = ZkSplashScreen::messagePoint(splash->size(), false);
    QVERIFY(splash->rect().contains(at));
    QVERIFY(splash->rect().contains(ZkSplashScreen::messagePoint(splash->size(), true)));
    // Centred over the page's window.
    QVERIFY(page.frameGeometry().contains(splash->geometry().center()));
}

namespace {
class PaintedWindow : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};
} // namespace

void TestSplashScreen::workRunsOnceAfterTheFirstPaint()
{
    PaintedWindow window;
    window.resize(320, 240);
    int runs = 0;
    int paintsSeen = -1;
    new AfterFirstPaint(&window, [&] {
        ++runs;
        paintsSeen = window.paints;
    }, 600000);
    window.show();
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 60000);
    QVERIFY(paintsSeen > 0);

    // The expose and a short fallback together still run it once.
    PaintedWindow other;
    other.resize(320, 240);
    int otherRuns = 0;
    new AfterFirstPaint(&other, [&] { ++otherRuns; }, 50);
    other.show();
    QTRY_COMPARE_WITH_TIMEOUT(otherRuns, 1, 60000);
    QTest::qWait(200);
    QCOMPARE(otherRuns, 1);
}

void TestSplashScreen::workOfAWindowNeverShown()
{
    {
        QWidget window;
        int runs = 0;
        new AfterFirstPaint(&window, [&] { ++runs; }, 20);
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 60000);
    }
    {
        QWidget window;
        int runs = 0;
        new AfterFirstPaint(&window, [&] { ++runs; }, -1);
        QTest::qWait(100);
        QCOMPARE(runs, 0);
    }
    // The window going first takes the pending work with it.
    int runs = 0;
    QPointer<QObject> helper;
    {
        QWidget window;
        helper = new AfterFirstPaint(&window, [&] { ++runs; }, 20);
    }
    QVERIFY(helper.isNull());
    QTest::qWait(100);
    QCOMPARE(runs, 0);
}

QTEST_MAIN(TestSplashScreen)
#include "tst_splashscreen.moc"
