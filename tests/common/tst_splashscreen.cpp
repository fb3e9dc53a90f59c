// The waiting screen of a blocking search: it has a size and shows its message before the work.
#include "common/zksplashscreen.h"

#include <QTest>
#include <QWidget>

class TestSplashScreen : public QObject
{
    Q_OBJECT
private slots:
    void waitingScreenIsSizedAndShowsItsMessage();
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

QTEST_MAIN(TestSplashScreen)
#include "tst_splashscreen.moc"
