// The thumbnail grid and its page bar: tile geometry, pages, selection by click, Ctrl-click and
// rubber band, removal, the page bar's windows of ten buttons, and paging through a thousand
// pictures without the GUI thread waiting for thumbnails.
#include "localrecord/filemanagement/pagebuttonbox.h"
#include "localrecord/filemanagement/zkpictureview.h"

#include "common/uitexttable.h"
#include "programdir.h"

#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include "testwait.h"

namespace {

// The number in each name is the file's position in the list, so a test can tell from a path such
// as picture16.png which tile it expects.
QStringList fakeFiles(int n)
{
    QStringList files;
    for (int i = 0; i < n; ++i)
        files << QStringLiteral("/nowhere/picture%1.png").arg(i);
    return files;
}

// The grid wired to a page bar as the search views wire them.
struct Grid {
    // Parent of the view and the bar, so both raw pointers are freed with it when a test's Grid
    // goes out of scope.
    QWidget window;
    ZKPictureView *view;
    PageButtonBox *bar;
    explicit Grid(QSize size)
    {
        view = new ZKPictureView(&window);
        bar = new PageButtonBox(&window);
        // The two sides wire up as a loop: the bar asks for a page, the view switches and reports
        // it back, and the bar marks it. The view counts pages from 0 with -1 for none, the bar
        // from 1 with 0 for none, so curPage() 1 stands beside currentPage() 2.
        QObject::connect(bar, &PageButtonBox::pageIndexChanged, view, &ZKPictureView::setCurPage);
        QObject::connect(view, &ZKPictureView::pageCountChanged, bar, &PageButtonBox::setPageCount);
        QObject::connect(view, &ZKPictureView::curPageChanged, bar, &PageButtonBox::setCurrentPage);
        view->resize(size);
        window.resize(size + QSize(0, 40));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kEventWaitMs));
    }
};

// A grid shown at a size: tiles are laid out once the widget is.
void showAt(ZKPictureView &view, QSize size)
{
    view.resize(size);
    view.show();
    // QVERIFY returns from the function it stands in without a value, so a helper using it must
    // return void.
    QVERIFY(QTest::qWaitForWindowExposed(&view, kEventWaitMs));
}

// Asks isHidden() rather than isVisible(): a button in a bar whose window was never shown is not
// visible, yet counts as hidden only when it was hidden explicitly. That lets a test read a bar it
// never shows.
QStringList visibleNumbers(const PageButtonBox &bar)
{
    QStringList shown;
    for (QPushButton *b : bar.pageButtons())
        if (!b->isHidden())
            shown << b->text();
    return shown;
}

void press(QWidget *w, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::mousePress(w, Qt::LeftButton, mods, at);
    QTest::mouseRelease(w, Qt::LeftButton, mods, at);
}

void drag(QWidget *w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::mousePress(w, Qt::LeftButton, mods, from);
    // Built by hand so that it states the held left button: a move has no causing button of its
    // own, hence NoButton, with LeftButton in the set of pressed ones. It jumps straight from
    // start to end in one step.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, mods);
    // sendEvent() returns after the widget has handled the move, so the release that follows finds
    // the band already drawn out.
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, mods, to);
}

// The tile number counts within the current page: on page 2 of seventeen files, tile 0 is
// picture16.png.
QPoint centre(const ZKPictureView *v, int tile) { return v->tileRect(tile).center(); }

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name without that ending.
class TestPictureView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Needed before the page bar tests, which build the expected count label from uiText(403).
        loadUiTextTable(orvadexProgramDir() + QStringLiteral("/Language/ENU.xml"));
    }

    void gridFitsTilesToItsSize_data();
    void gridFitsTilesToItsSize();
    void seventeenFilesMakeTwoPagesAndTheBarFollows();
    void clickCtrlClickAndBandSelect();
    void removingTheLastPagesOnlyFileGoesBackAPage();
    void selectionFrameRunsAroundTheTile();
    void pageBarShowsWindowsOfTen_data();
    void pageBarShowsWindowsOfTen();
    void pageBarWindowMovesWithoutChangingThePage();
    void spinBoxJumpsToAPage();
    void pageButtonsWidenWithTheirNumber();
    void thumbnailsArriveWithoutStallingThePages();
};

void TestPictureView::gridFitsTilesToItsSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    // Four tiles at the single-tile minimum of 204 x 155 would need 816 x 620. Fitting 4 x 4 into
    // 800 x 600 therefore means that neighbouring tiles share part of that space.
    QTest::newRow("800 x 600") << QSize(800, 600) << 4 << 4;
    QTest::newRow("exactly one tile") << QSize(204, 155) << 1 << 1;
    // Rows and columns are counted independently: a grid too narrow for a column still reports its
    // one row, and it is the product that becomes zero.
    QTest::newRow("one pixel too narrow") << QSize(203, 155) << 1 << 0;
    QTest::newRow("one pixel too low") << QSize(204, 154) << 0 << 1;
}

void TestPictureView::gridFitsTilesToItsSize()
{
    QFETCH(QSize, size);
    QFETCH(int, rows);
    QFETCH(int, columns);
    ZKPictureView view;
    view.resize(size);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, kEventWaitMs));
    QCOMPARE(view.rows(), rows);
    QCOMPARE(view.columns(), columns);
    // Rounding up gives (3 + 16 - 1) / 16 = 1 page at 4 x 4 and (3 + 1 - 1) / 1 = 3 pages with a
    // single tile. The test for a zero product also keeps the expected value from dividing by
    // zero.
    view.addFiles(fakeFiles(3));
    // Without a tile there is no page to show and nothing to hit.
    QCOMPARE(view.pageCount(), rows * columns > 0 ? (3 + rows * columns - 1) / (rows * columns) : 0);
    QCOMPARE(view.minimumSizeHint(), QSize(204, 155));
}

void TestPictureView::seventeenFilesMakeTwoPagesAndTheBarFollows()
{
    Grid g(QSize(800, 600));
    QSignalSpy pages(g.view, &ZKPictureView::pageCountChanged);
    QSignalSpy picked(g.bar, &PageButtonBox::pageIndexChanged);
    g.view->clear();
    g.view->addFiles(fakeFiles(17));
    QCOMPARE(g.view->pageCount(), 2);
    QCOMPARE(g.view->curPage(), 0);
    QCOMPARE(g.view->tilesOnPage(), 16);
    // Looks at the last report alone, so the view may signal other counts on the way as long as it
    // ends at 2.
    QCOMPARE(pages.last().at(0).toInt(), 2);
    QCOMPARE(g.bar->pageCount(), 2);
    QCOMPARE(g.bar->currentPage(), 1);
    QVERIFY(g.bar->pageButtons().at(0)->isChecked());
    QCOMPARE(visibleNumbers(*g.bar), QStringList({"1", "2"}));
    // Picking page 2 on the bar shows its single tile at the top left.
    g.bar->pageButtons().at(1)->click();
    // No event loop is needed in between: click() and the connections run as direct calls, so the
    // view has switched when click() returns.
    QCOMPARE(g.view->curPage(), 1);
    QCOMPARE(g.view->tilesOnPage(), 1);
    QCOMPARE(g.view->tileRect(0).topLeft(), QPoint(9, 9));
    // A new search empties the grid, the bar hides everything.
    g.view->clear();
    QCOMPARE(g.view->curPage(), -1);
    QCOMPARE(g.bar->currentPage(), 0);
    QVERIFY(visibleNumbers(*g.bar).isEmpty());
    QVERIFY(g.bar->spinBox()->isHidden());
}

void TestPictureView::clickCtrlClickAndBandSelect()
{
    ZKPictureView view;
    showAt(view, QSize(800, 600));
    view.addFiles(fakeFiles(10));
    QSignalSpy clicked(&view, &ZKPictureView::mouseClicked);
    QSignalSpy doubled(&view, &ZKPictureView::mouseDoubleClicked);

    press(&view, centre(&view, 1));
    QCOMPARE(view.selection(), QList<int>({1}));
    QCOMPARE(clicked.last().at(0).toString(), QStringLiteral("/nowhere/picture1.png"));
    press(&view, centre(&view, 3), Qt::ControlModifier);
    press(&view, centre(&view, 2), Qt::ControlModifier);
    // The files come in the order they were clicked, 1, 3, 2, not in grid order.
    QCOMPARE(view.selectedFiles(), QStringList({"/nowhere/picture1.png", "/nowhere/picture3.png", "/nowhere/picture2.png"}));
    // Ctrl-click on a selected tile takes it out; a plain click keeps only the one clicked.
    press(&view, centre(&view, 3), Qt::ControlModifier);
    QCOMPARE(view.selection(), QList<int>({1, 2}));
    press(&view, centre(&view, 2));
    QCOMPARE(view.selection(), QList<int>({2}));
    // Between tiles: nothing changes, nothing is reported.
    const int before = int(clicked.size());
    // The first tile starts at (9, 9), so (4, 4) lies in the margin before it.
    press(&view, QPoint(4, 4));
    QCOMPARE(view.selection(), QList<int>({2}));
    QCOMPARE(int(clicked.size()), before);

    // A drag shorter than the start distance changes nothing.
    const QPoint origin = centre(&view, 5);
    drag(&view, origin, origin + QPoint(QApplication::startDragDistance() - 1, 0));
    // The press still counts as a plain click, so tile 5 replaces tile 2; it is the short movement
    // that adds nothing.
    QCOMPARE(view.selection(), QList<int>({5}));
    // Lower right to upper left: the tiles the band touches (0, 1, 4, 5).
    drag(&view, QPoint(300, 200), QPoint(100, 100));
    // With four columns, tiles 0 and 1 lie above 4 and 5. The band replaces the earlier selection
    // and lists its tiles in ascending order.
    QCOMPARE(view.selection(), QList<int>({0, 1, 4, 5}));
    // With Ctrl the band only adds.
    drag(&view, QPoint(600, 30), QPoint(620, 40), Qt::ControlModifier);
    QList<int> sorted = view.selection();
    // Sorted because this check is about which tiles are selected, not the order in which the band
    // added tile 3 to the other four.
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(sorted, QList<int>({0, 1, 3, 4, 5}));

    QTest::mouseDClick(&view, Qt::LeftButton, {}, centre(&view, 9));
    QCOMPARE(doubled.last().at(0).toString(), QStringLiteral("/nowhere/picture9.png"));
}

void TestPictureView::removingTheLastPagesOnlyFileGoesBackAPage()
{
    Grid g(QSize(800, 600));
    g.view->addFiles(fakeFiles(17));
    g.bar->pageButtons().at(1)->click();
    QCOMPARE(g.view->curPage(), 1);
    // Selects picture16.png, the file about to be removed, so the test also covers a selection
    // whose picture disappears.
    press(g.view, centre(g.view, 0));
    // The second path is not in the grid and must be ignored without disturbing the removal of the
    // first. Sixteen files remain, which fill exactly one page.
    g.view->removePictures({QStringLiteral("/nowhere/picture16.png"), QStringLiteral("/not/listed.png")});
    QCOMPARE(g.view->pageCount(), 1);
    QCOMPARE(g.view->curPage(), 0);
    QCOMPARE(g.bar->currentPage(), 1);
    // A tile number left over from page 2 would mark a different picture on the page now shown.
    QVERIFY(g.view->selection().isEmpty());
    QCOMPARE(visibleNumbers(*g.bar), QStringList({"1"}));
}

void TestPictureView::selectionFrameRunsAroundTheTile()
{
    ZKPictureView view;
    showAt(view, QSize(400, 300));
    QPalette p = view.palette();
    // A known background makes the pixels just outside the frame comparable to an exact colour.
    p.setColor(QPalette::Window, Qt::white);
    view.setPalette(p);
    view.addFiles(fakeFiles(1));
    press(&view, centre(&view, 0));
    QImage image(view.size(), QImage::Format_RGB32);
    view.render(&image);
    const QRgb frame = qRgb(255, 85, 0);
    // The outline from (7, 7) to (195, 146), three pixels wide around its line.
    QCOMPARE(image.pixel(7, 60), frame);
    QCOMPARE(image.pixel(195, 60), frame);
    QCOMPARE(image.pixel(100, 7), frame);
    QCOMPARE(image.pixel(100, 146), frame);
    // Three pixels around x = 7 cover 6 to 8, and around x = 195 cover 194 to 196, so 4 and 198
    // must still show the background.
    QCOMPARE(image.pixel(4, 60), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(198, 60), qRgb(255, 255, 255));
}

void TestPictureView::pageBarShowsWindowsOfTen_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("nextClicks");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<bool>("firstAndPrevious");
    QTest::addColumn<bool>("nextAndLast");
    QTest::newRow("25 pages, first window") << 25 << 0 << QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}) << false << true;
    QTest::newRow("25 pages, second window") << 25 << 1 << QStringList({"11", "12", "13", "14", "15", "16", "17", "18", "19", "20"}) << true << true;
    // Two steps of ten start the window at 21, and it is cut short at page 25.
    QTest::newRow("25 pages, last window") << 25 << 2 << QStringList({"21", "22", "23", "24", "25"}) << true << false;
    // The boundary case: ten pages fill one window exactly, so there is no second one to go to.
    QTest::newRow("exactly 10 pages") << 10 << 0 << QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}) << false << false;
    QTest::newRow("11 pages, next window") << 11 << 1 << QStringList({"11"}) << true << false;
}

void TestPictureView::pageBarShowsWindowsOfTen()
{
    QFETCH(int, pages);
    QFETCH(int, nextClicks);
    QFETCH(QStringList, numbers);
    QFETCH(bool, firstAndPrevious);
    QFETCH(bool, nextAndLast);
    PageButtonBox bar;
    bar.setPageCount(pages);
    // Each click moves the window on by ten numbers; no view is attached to this bar.
    for (int i = 0; i < nextClicks; ++i)
        bar.nextButton()->click();
    QCOMPARE(visibleNumbers(bar), numbers);
    QCOMPARE(!bar.firstButton()->isHidden(), firstAndPrevious);
    QCOMPARE(!bar.previousButton()->isHidden(), firstAndPrevious);
    QCOMPARE(!bar.nextButton()->isHidden(), nextAndLast);
    QCOMPARE(!bar.lastButton()->isHidden(), nextAndLast);
    QCOMPARE(bar.countLabel()->text(), uiText(403).replace(QStringLiteral("%1"), QString::number(pages)));
}

void TestPictureView::pageBarWindowMovesWithoutChangingThePage()
{
    Grid g(QSize(204, 155)); // one tile a page
    g.view->addFiles(fakeFiles(25));
    // Button positions count from 0 within the window, so position 2 here is page 3, index 2 in
    // the view.
    g.bar->pageButtons().at(2)->click();
    QCOMPARE(g.view->curPage(), 2);
    g.bar->nextButton()->click();
    QCOMPARE(g.view->curPage(), 2);
    // The window now shows 11 to 20. The ten buttons are reused for other numbers, so the mark of
    // page 3 must not stay on the button that now reads 13.
    for (QPushButton *b : g.bar->pageButtons())
        QVERIFY(!b->isChecked());
    g.bar->firstButton()->click();
    QCOMPARE(g.view->curPage(), 2);
    // Back in the window 1 to 10 the current page is in sight again, and its button regains the
    // mark.
    QVERIFY(g.bar->pageButtons().at(2)->isChecked());
    g.bar->lastButton()->click();
    QCOMPARE(visibleNumbers(*g.bar).first(), QStringLiteral("21"));
    QCOMPARE(g.view->curPage(), 2);
}

void TestPictureView::spinBoxJumpsToAPage()
{
    Grid g(QSize(204, 155));
    g.view->addFiles(fakeFiles(25));
    QCOMPARE(g.bar->spinBox()->minimum(), 1);
    QCOMPARE(g.bar->spinBox()->maximum(), 25);
    g.bar->spinBox()->setValue(17);
    QCOMPARE(g.view->curPage(), 16);
    QCOMPARE(g.bar->currentPage(), 17);
    QCOMPARE(visibleNumbers(*g.bar).first(), QStringLiteral("11"));
    // Page 17 lies in the window that starts at 11, at position 17 - 11 = 6.
    QVERIFY(g.bar->pageButtons().at(6)->isChecked());
}

void TestPictureView::pageButtonsWidenWithTheirNumber()
{
    PageButtonBox bar;
    bar.setPageCount(150);
    // The widths grow by five pixels a digit: 20 for "1", 25 for "10" and 30 for "101".
    QCOMPARE(bar.pageButtons().at(0)->width(), 20);
    QCOMPARE(bar.pageButtons().at(9)->width(), 25);
    // Setting a page brings its window into view: 104 falls in the one from 101 to 110.
    bar.setCurrentPage(104);
    QCOMPARE(bar.pageButtons().at(0)->text(), QStringLiteral("101"));
    QCOMPARE(bar.pageButtons().at(0)->width(), 30);
}

// Paging never waits for a thumbnail: every one is made on a worker thread, and a page seen
// before is drawn from the cache in the same paint.
void TestPictureView::thumbnailsArriveWithoutStallingThePages()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList files;
    QImage picture(640, 480, QImage::Format_RGB32);
    for (int i = 0; i < 1000; ++i) {
        // The hue follows the file's number, so a drawn thumbnail can be traced back to its
        // picture.
        picture.fill(QColor::fromHsv(i % 360, 200, 200));
        const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        QVERIFY(picture.save(path, "JPG", 60));
        files << path;
    }
    // The cache belongs to the class, not to one view, so it is emptied to make this test's
    // thumbnails start from nothing.
    ZKPictureView::clearThumbnailCache();
    // Written by the observer on whichever thread makes a thumbnail and read by the test, hence
    // the mutex around both.
    struct Made {
        QMutex mutex;
        QStringList onGuiThread;
        int count = 0;
    } made;
    QThread *const gui = QThread::currentThread();
    ZKPictureView::setThumbnailObserver([&made, gui](const QString &path) {
        QMutexLocker lock(&made.mutex);
        ++made.count;
        if (QThread::currentThread() == gui)
            made.onGuiThread << path;
    });
    // The observer refers to local variables, so it has to be removed before they go. The guard is
    // declared after them and thus runs first, also when a failed check returns early.
    const auto stopObserving = qScopeGuard([] { ZKPictureView::setThumbnailObserver({}); });
    const auto madeOnGuiThread = [&made] {
        QMutexLocker lock(&made.mutex);
        return made.onGuiThread;
    };

    Grid g(QSize(800, 600));
    g.view->addFiles(files);
    // At 16 tiles a page, 1000 files make 62 full pages and one of 8.
    QCOMPARE(g.view->pageCount(), 63);
    for (int page = 0; page < g.view->pageCount(); ++page) {
        g.view->setCurPage(page);
        // repaint() paints before it returns, so a thumbnail made during painting would already be
        // recorded at the next check. Comparing lists instead of counts prints the offending paths
        // on failure.
        g.view->repaint();
        QCOMPARE(madeOnGuiThread(), QStringList());
        QCoreApplication::processEvents();
    }
    // The last page's thumbnails arrive in the background and are drawn.
    QTRY_COMPARE_WITH_TIMEOUT(g.view->loadedTiles(), g.view->tilesOnPage(), kEventWaitMs);
    QImage shown(g.view->size(), QImage::Format_RGB32);
    g.view->render(&shown);
    // Page index 62 starts with file 62 * 16 = 992, whose hue is 992 % 360 = 272. The margin of 4
    // allows for JPEG loss and scaling.
    QVERIFY(qAbs(QColor(shown.pixel(g.view->tileRect(0).center())).hue() - QColor::fromHsv(992 % 360, 200, 200).hue()) <= 4);
    g.view->setCurPage(61);
    // Waits until page 61 is complete, because the check below relies on its thumbnails being in
    // the cache.
    QTRY_COMPARE_WITH_TIMEOUT(g.view->loadedTiles(), g.view->tilesOnPage(), kEventWaitMs);
    {
        QMutexLocker lock(&made.mutex);
        QVERIFY(made.count >= g.view->tilesOnPage()); // the observer does see the thumbnails made
    }
    // Going back to a page seen before takes its thumbnails from the cache at once: they are all
    // there after one paint, with no event handled in between.
    g.view->setCurPage(62);
    // Leaving for page 62 and returning makes the view fetch its tiles afresh, so the count below
    // cannot be left over from the earlier visit.
    g.view->setCurPage(61);
    g.view->repaint();
    QCOMPARE(g.view->loadedTiles(), g.view->tilesOnPage());
    QCOMPARE(madeOnGuiThread(), QStringList());
}

// Supplies main() with the QApplication that widgets need.
QTEST_MAIN(TestPictureView)
#include "tst_pictureview.moc"
