// Start-up screens: the waiting screen of a blocking search has a size and shows its message
// before the work; a long start-up step runs beside a splash that keeps painting its message;
// work put off until the main window's first paint runs once, after it.
#include "common/afterfirstpaint.h"
#include "common/zksplashscreen.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QWaitCondition>
#include <QWidget>

#include <atomic>
#include "testwait.h"

class TestSplashScreen : public QObject
{
    Q_OBJECT
private slots:
    void waitingScreenIsSizedAndShowsItsMessage();
    void messageReadsOnADarkPicture();
    void splashPaintsTheStepsMessageWhileTheStepRuns();
    void stepThatEndsAtOnceReturns();
    void workRunsOnceAfterTheFirstPaint();
    void workOfAWindowNeverShown();
};

void TestSplashScreen::waitingScreenIsSizedAndShowsItsMessage()
{
    QWidget page;
    page.resize(800, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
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

// The splash's paints as seen from a step's thread.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(ZkSplashScreen *splash)
        : m_splash(splash)
    {
        splash->installEventFilter(this);
    }

    // On the step's thread: asks the splash to paint again, as a window moved off it would, and
    // waits for that paint showing message.
    bool repaintedWith(const QString &message)
    {
        QMutexLocker lock(&m_mutex);
        const int before = m_paints;
        QMetaObject::invokeMethod(m_splash, [splash = m_splash] { splash->update(); }, Qt::QueuedConnection);
        const QDeadlineTimer deadline(kEventWaitMs);
        while (m_paints == before || m_message != message)
            if (!m_painted.wait(&m_mutex, deadline))
                return false;
        return true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_splash && event->type() == QEvent::Paint) {
            QMutexLocker lock(&m_mutex);
            ++m_paints;
            m_message = m_splash->message();
            m_painted.wakeAll();
        }
        return false;
    }

private:
    ZkSplashScreen *m_splash;
    QMutex m_mutex;
    QWaitCondition m_painted;
    int m_paints = 0;
    QString m_message;
};

class PaintedWindow : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};
} // namespace

// The start's picture is dark where the message goes: dark red text alone would not read there.
void TestSplashScreen::messageReadsOnADarkPicture()
{
    ZkSplashScreen splash;
    const QColor picture(35, 40, 50);
    QPixmap dark(480, 300);
    dark.fill(picture);
    splash.setPixmap(dark);
    splash.showMessage(QStringLiteral("Removing logs older than 7 days…"));
    const QImage shown = splash.grab().toImage();
    const QPoint at = ZkSplashScreen::messagePoint(splash.size(), false);
    // Just left of the text's start, at half its height: the band it sits on.
    const QColor band = shown.pixelColor(at + QPoint(-3, -5));
    QVERIFY2(qGray(band.rgb()) > 200, qPrintable(band.name()));
    int reddish = 0;
    for (int x = at.x(); x < at.x() + 150; ++x)
        for (int y = at.y() - 12; y <= at.y(); ++y)
            reddish += shown.pixelColor(x, y).red() > 2 * shown.pixelColor(x, y).green() + 20;
    QVERIFY(reddish > 50);
}

// A step's work that blocked the GUI thread would leave the splash blank (or never shown) until
// the step ended: here the step ends only after the splash painted its message.
void TestSplashScreen::splashPaintsTheStepsMessageWhileTheStepRuns()
{
    ZkSplashScreen splash;
    QPixmap card(480, 300);
    card.fill(Qt::darkGray);
    splash.setPixmap(card);
    splash.show();
    PaintWatch watch(&splash);
    const QString message = QStringLiteral("Checking the database…");
    const QThread *gui = QThread::currentThread();
    std::atomic<bool> offGuiThread{false};
    std::atomic<bool> painted{false};
    std::atomic<bool> ended{false};
    splash.runStep(message, [&] {
        offGuiThread = QThread::currentThread() != gui;
        painted = watch.repaintedWith(message);
        ended = true;
    });
    QVERIFY(ended);
    QVERIFY(offGuiThread);
    QVERIFY(painted);
    QCOMPARE(splash.message(), message);
}

// Its end may come before the splash's loop runs: the step still returns.
void TestSplashScreen::stepThatEndsAtOnceReturns()
{
    ZkSplashScreen splash;
    int runs = 0;
    for (int i = 0; i < 20; ++i)
        splash.runStep(QStringLiteral("Removing logs older than 7 days…"), [&runs] { ++runs; });
    QCOMPARE(runs, 20);
}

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
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, kEventWaitMs);
    QVERIFY(paintsSeen > 0);

    // The expose and a short fallback together still run it once.
    PaintedWindow other;
    other.resize(320, 240);
    int otherRuns = 0;
    new AfterFirstPaint(&other, [&] { ++otherRuns; }, 50);
    other.show();
    QTRY_COMPARE_WITH_TIMEOUT(otherRuns, 1, kEventWaitMs);
    QTest::qWait(200);
    QCOMPARE(otherRuns, 1);
}

void TestSplashScreen::workOfAWindowNeverShown()
{
    {
        QWidget window;
        int runs = 0;
        new AfterFirstPaint(&window, [&] { ++runs; }, 20);
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, kEventWaitMs);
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
