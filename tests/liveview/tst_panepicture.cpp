// How a large live pane paints the player's picture: converted at paint time straight into the
// window's image where that is safe, else into a picture of its own that is drawn; either way
// the same pixels, and nothing beside the picture (bars, children, parts not being repainted)
// is written over.
#include "device/sdk/framedelivery.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/qzkwin.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "liveview/previewvideo.h"

#include <media/testpatterngenerator.h>
#include <play/zkplay.h>

#include <QBackingStore>
#include <QElapsedTimer>
#include <QPainter>
#include <QtTest>

#include <memory>
#include <vector>
#include "testwait.h"

namespace {

constexpr QPoint kPaneAt(10, 12);
constexpr QSize kPaneSize(1276, 956);

// Where the draw callback's painter wrote: tells a picture converted in place from one
// converted into the pane's own image.
struct DrawSeen
{
    const uchar *bits = nullptr;
    int calls = 0;
};

void recordDevice(void *painter, int, int, void *user, int, int)
{
    auto *seen = static_cast<DrawSeen *>(user);
    const auto *image = static_cast<const QImage *>(static_cast<QPainter *>(painter)->device());
    seen->bits = image->constBits();
    ++seen->calls;
}

QImage *windowImage(QWidget &window)
{
    QPaintDevice *device = window.backingStore() ? window.backingStore()->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image ? static_cast<QImage *>(device) : nullptr;
}

} // namespace

class TestPanePicture : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void onlyLargePanesConvertWhenPainting_data();
    void onlyLargePanesConvertWhenPainting();
    void pictureIsConvertedIntoTheWindow_data();
    void pictureIsConvertedIntoTheWindow();
    void partialRepaintLeavesTheRestAlone();
    void widgetOverThePictureStaysIntact_data();
    void widgetOverThePictureStaysIntact();
    void grabbedPaneShowsThePicture();
    void stoppedPlayerLeavesABlackPicture();
    void clearedPaneIsDarkOnALightPalette();
    void nextPictureOfTheSameSizeRepaintsOnlyThePicture();
    void stoppedPaneLetsGoOfItsPooledPictures();

private:
    // The player's last picture converted at size, as a frame receiver gets it.
    QImage reference(QSize size) const;
    QImage windowPart(const QRect &rect) const;

    QZKFactory *m_handle = nullptr;
    int m_instance = 0;
    PlayContext m_record;
    DrawSeen m_seen;
    std::unique_ptr<QWidget> m_window;
    VideoScreen *m_screen = nullptr;
};

void TestPanePicture::initTestCase()
{
    QCOMPARE(ZKPlayInitPlayLib(0, 0, 0), 0);
    m_handle = QZKAdapterCreate(ZKSdkNet);
    QVERIFY(m_handle);
}

void TestPanePicture::cleanupTestCase()
{
    delete m_handle;
    ZKPlayDeinitPlayLib();
}

void TestPanePicture::init()
{
    m_instance = ZKPlayCreatePlayInstance(ZKPLAY_KIND_LIVE);
    QVERIFY(m_instance > 0);
    ZKPlaySetCushionRange(m_instance, 0, 0);
    QCOMPARE(ZKPlayStartPlay(m_instance), 0);
    orvadex::media::GeneratorOptions o;
    o.width = 352;
    o.height = 288;
    o.label = "CH01";
    std::string error;
    auto generator = orvadex::media::TestPatternGenerator::create(o, &error);
    QVERIFY2(generator, error.c_str());
    const auto frame = generator->nextFrame();
    QCOMPARE(ZKPlayInputNetFrame(m_instance, frame.data(), int(frame.size())), 0);
    int w = 0, h = 0;
    QVERIFY(QTest::qWaitFor([&] { return ZKPlayGetPlayPicSize(m_instance, &w, &h) == 0; }, kEventWaitMs));
    m_seen = DrawSeen{};
    QCOMPARE(ZKPlayRegisterDrawFun_s(m_instance, &recordDevice, &m_seen, 0), 0);
    m_record = PlayContext{};
    m_record.instance = m_instance;

    m_window = std::make_unique<QWidget>();
    m_window->resize(kPaneSize + QSize(30, 40));
    m_screen = new VideoScreen(m_window.get());
    m_screen->setGeometry(QRect(kPaneAt, kPaneSize));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), kEventWaitMs));
    m_screen->bind(m_handle, &m_record);
}

void TestPanePicture::cleanup()
{
    m_window.reset();
    m_screen = nullptr;
    ZKPlayDestroyPlayInstance(m_instance);
    m_instance = 0;
}

QImage TestPanePicture::reference(QSize size) const
{
    QImage image(size, QImage::Format_RGB32);
    if (ZKPlayConvertPicture(m_instance, image.bits(), int(image.bytesPerLine()), size.width(), size.height()) != 0)
        return QImage();
    return image;
}

QImage TestPanePicture::windowPart(const QRect &rect) const
{
    QImage *image = windowImage(*m_window);
    return image ? image->copy(rect).convertToFormat(QImage::Format_RGB32) : QImage();
}

// Converting on the GUI thread pays off for large panes only; small ones keep getting pictures
// converted on the player threads.
void TestPanePicture::onlyLargePanesConvertWhenPainting_data()
{
    QTest::addColumn<QSize>("pane");
    QTest::addColumn<bool>("deferred");
    QTest::newRow("one pane") << QSize(1276, 956) << true;
    QTest::newRow("nine panes") << QSize(425, 318) << true;
    QTest::newRow("just large enough") << QSize(400, 300) << true;
    QTest::newRow("sixteen panes") << QSize(318, 238) << false;
    QTest::newRow("sixty-four panes") << QSize(158, 118) << false;
    QTest::newRow("wide but low") << QSize(1276, 299) << false;
    QTest::newRow("high but narrow") << QSize(399, 956) << false;
}

void TestPanePicture::onlyLargePanesConvertWhenPainting()
{
    QFETCH(QSize, pane);
    QFETCH(bool, deferred);
    m_screen->resize(pane);
    ZKPlayFrameBuffer buffer{};
    QCOMPARE(QZKWin::frameAllocCallback(352, 288, m_window.get(), &buffer), 0);
    QCOMPARE(buffer.pixels == nullptr, deferred);
    QZKWin::frameDoneCallback(buffer.token, 0, 0, nullptr);
    FrameDelivery::deliverPending();
    FrameTargets::pictureTaken(m_window.get());
}

void TestPanePicture::pictureIsConvertedIntoTheWindow_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("trueAspect");
    QTest::newRow("filling the pane") << kPaneSize << false;
    QTest::newRow("true aspect, bars beside") << QSize(1166, 956) << true;
}

void TestPanePicture::pictureIsConvertedIntoTheWindow()
{
    QFETCH(QSize, picture);
    QFETCH(bool, trueAspect);
    m_screen->setTrueAspect(trueAspect);
    QVERIFY(m_screen->showDeferred(picture));
    const QRect target = m_screen->pictureRect();
    QCOMPARE(target.size(), picture);
    m_screen->repaint();
    QImage *window = windowImage(*m_window);
    QVERIFY(window);
    // Written in place: the draw callback painted on the window's own bytes.
    const QPoint at = kPaneAt + target.topLeft();
    QCOMPARE(m_seen.calls, 1);
    QCOMPARE(m_seen.bits, window->constBits() + at.y() * window->bytesPerLine() + at.x() * 4);
    QCOMPARE(windowPart(QRect(at, picture)), reference(picture));
    if (trueAspect) {
        const QImage bar = windowPart(QRect(kPaneAt, QSize(target.left(), kPaneSize.height())));
        QVERIFY(!bar.isNull());
        for (int y = 0; y < bar.height(); y += 37)
            for (int x = 0; x < bar.width(); x += 5)
                QCOMPARE(bar.pixel(x, y), qRgb(0, 0, 0));
    }
}

// A repaint of part of the pane must not write the rest: the picture goes through the pane's own
// image and is drawn clipped.
void TestPanePicture::partialRepaintLeavesTheRestAlone()
{
    QVERIFY(m_screen->showDeferred(kPaneSize));
    m_screen->repaint();
    QImage *window = windowImage(*m_window);
    QVERIFY(window);
    // Marks outside the part repainted next: they survive it.
    const QRect part(100, 100, 200, 150);
    QPainter(window).fillRect(QRect(kPaneAt + QPoint(600, 500), QSize(50, 50)), Qt::green);
    m_seen = DrawSeen{};
    m_screen->repaint(part);
    QCOMPARE(m_seen.calls, 1);
    QVERIFY(m_seen.bits < window->constBits() || m_seen.bits >= window->constBits() + window->sizeInBytes());
    QCOMPARE(windowPart(QRect(kPaneAt + QPoint(600, 500), QSize(50, 50))).pixel(10, 10), qRgb(0, 255, 0));
    QCOMPARE(windowPart(part.translated(kPaneAt)), reference(kPaneSize).copy(part));
}

// An opaque widget over the picture, the pane's child or a sibling stacked above it (which a
// repaint of the pane does not repaint), keeps its pixels.
void TestPanePicture::widgetOverThePictureStaysIntact_data()
{
    QTest::addColumn<bool>("child");
    QTest::newRow("child of the pane") << true;
    QTest::newRow("sibling above the pane") << false;
}

void TestPanePicture::widgetOverThePictureStaysIntact()
{
    QFETCH(bool, child);
    auto *over = new QWidget(child ? static_cast<QWidget *>(m_screen) : m_window.get());
    over->setGeometry(child ? QRect(300, 200, 120, 80) : QRect(kPaneAt + QPoint(300, 200), QSize(120, 80)));
    over->setAutoFillBackground(true);
    QPalette palette = over->palette();
    palette.setColor(QPalette::Window, Qt::red);
    over->setPalette(palette);
    over->show();
    over->raise();
    QCoreApplication::processEvents();
    QVERIFY(m_screen->showDeferred(kPaneSize));
    m_screen->repaint();
    const QImage shown = windowPart(QRect(kPaneAt, kPaneSize));
    QCOMPARE(shown.pixel(310, 210), qRgb(255, 0, 0));
    QCOMPARE(shown.pixel(419, 279), qRgb(255, 0, 0));
    // The picture around it is complete.
    const QImage expected = reference(kPaneSize);
    QCOMPARE(shown.copy(0, 0, kPaneSize.width(), 200), expected.copy(0, 0, kPaneSize.width(), 200));
    QCOMPARE(shown.copy(0, 280, kPaneSize.width(), 600), expected.copy(0, 280, kPaneSize.width(), 600));
}

// grab() paints into a pixmap, not the window: the pane's own image is drawn. Asked for its
// picture, the pane converts one.
void TestPanePicture::grabbedPaneShowsThePicture()
{
    QVERIFY(m_screen->showDeferred(kPaneSize));
    const QImage grabbed = m_screen->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(grabbed, reference(kPaneSize));
    QCOMPARE(m_screen->picture(), reference(kPaneSize));
}

void TestPanePicture::stoppedPlayerLeavesABlackPicture()
{
    QVERIFY(m_screen->showDeferred(kPaneSize));
    QCOMPARE(ZKPlayStopPlay(m_instance), 0);
    m_screen->repaint();
    const QImage shown = windowPart(QRect(kPaneAt, kPaneSize));
    QCOMPARE(shown.pixel(600, 400), qRgb(0, 0, 0));
    QCOMPARE(m_seen.calls, 0);
}

void TestPanePicture::clearedPaneIsDarkOnALightPalette()
{
    QPalette light = m_screen->palette();
    light.setColor(QPalette::Window, Qt::white);
    m_screen->setPalette(light);
    m_screen->clear();
    m_screen->repaint();
    const QImage shown = windowPart(QRect(kPaneAt, kPaneSize));
    QVERIFY(!m_screen->hasLogo());
    QCOMPARE(shown.pixel(10, 10), qRgb(0, 0, 0));
    QCOMPARE(shown.pixel(kPaneSize.width() / 2, kPaneSize.height() / 2), qRgb(0, 0, 0));
}

namespace {
// The regions the pane is asked to paint.
struct PaintRegions : QObject
{
    std::vector<QRegion> seen;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            seen.push_back(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};
} // namespace

// Pictures of one size follow each other: the bars beside them were painted with the first, so
// only the picture is painted again (and the bars stay black); a picture of another size repaints
// the whole pane.
void TestPanePicture::nextPictureOfTheSameSizeRepaintsOnlyThePicture()
{
    m_screen->setTrueAspect(true);
    QImage picture(QSize(1168, 956), QImage::Format_RGB32);
    picture.fill(Qt::blue);
    PaintRegions regions;
    m_screen->installEventFilter(&regions);
    const auto show = [&](const QImage &image) {
        regions.seen.clear();
        m_screen->showPicture(image);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return regions.seen.empty() ? QRegion() : regions.seen.back();
    };
    QCOMPARE(show(picture), QRegion(m_screen->rect()));
    const QRect pictureArea((kPaneSize.width() - 1168) / 2, 0, 1168, 956);
    QImage next = picture.copy();
    next.fill(Qt::green);
    QCOMPARE(show(next), QRegion(pictureArea));
    QCOMPARE(windowPart(QRect(kPaneAt, QSize(pictureArea.left(), 956))).pixel(5, 500), qRgb(0, 0, 0));
    QCOMPARE(windowPart(QRect(kPaneAt + pictureArea.topLeft(), pictureArea.size())).pixel(500, 500), qRgb(0, 255, 0));
    QCOMPARE(show(picture.scaled(1000, 956)), QRegion(m_screen->rect()));
    m_screen->removeEventFilter(&regions);
}

// A pane of the smaller layouts gets its pictures converted into images of a pool of its own.
// Once its stream stops (an outage, another layout, the page closed) the pool goes: a console
// keeps no pictures for panes that show none.
void TestPanePicture::stoppedPaneLetsGoOfItsPooledPictures()
{
    const QSize sixteenPanes(318, 238);
    m_screen->resize(sixteenPanes);
    const auto onePicture = [&] {
        ZKPlayFrameBuffer buffer{};
        if (QZKWin::frameAllocCallback(352, 288, m_window.get(), &buffer) != 0 || !buffer.pixels)
            return QSize();
        QZKWin::frameDoneCallback(buffer.token, 0, 0, nullptr);
        return QSize(buffer.width, buffer.height);
    };
    for (int i = 0; i < QRGBImageEvent::kMaxPendingFrames; ++i)
        QCOMPARE(onePicture(), sixteenPanes);
    FrameDelivery::deliverPending();
    QCOMPARE(FrameTargets::pooledImages(m_window.get()), QRGBImageEvent::kMaxPendingFrames);
    m_screen->clear();
    QCOMPARE(FrameTargets::pooledImages(m_window.get()), 0);
    // A picture the stopped stream's player was still making comes at the pane's size and
    // is not kept.
    QCOMPARE(onePicture(), sixteenPanes);
    FrameDelivery::deliverPending();
    QCOMPARE(FrameTargets::pooledImages(m_window.get()), 0);
    // The next stream's pictures are pooled again.
    m_screen->bind(m_handle, &m_record);
    QCOMPARE(onePicture(), sixteenPanes);
    FrameDelivery::deliverPending();
    QCOMPARE(FrameTargets::pooledImages(m_window.get()), 1);
}

QTEST_MAIN(TestPanePicture)
#include "tst_panepicture.moc"
