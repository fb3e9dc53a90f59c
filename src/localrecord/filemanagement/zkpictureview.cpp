/*
 * Shows a list of files as pages of fixed-size tiles and loads their thumbnails in the background.
 * Files and widget size give the page count; the current page and a tile index together give a
 * file. Painting looks for a thumbnail in the page's own images, then in the process-wide cache,
 * and otherwise queues a job whose result comes back to the GUI thread and repaints that one tile.
 * Selection, page images and pending requests are all kept by tile index, so resetPageState() must
 * run whenever an index comes to mean another file. Its generation number makes late results
 * recognisable.
 */
#include "zkpictureview.h"

#include "common/model_servicelocator.h"
#include "localrecord/filesearch.h"

#include <QApplication>
#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QFontMetrics>
#include <QPointer>
#include <QThreadPool>
#include <QToolTip>

namespace {

constexpr QRgb kSelectionColour = qRgb(255, 85, 0);
constexpr int kSelectionPen = 3;
constexpr int kThumbnailThreads = 2;

// Thumbnails by file and its change time; GUI thread only.
QCache<QString, QImage> &thumbnailCache()
{
    // Each image is inserted with the default cost of 1, so the limit counts images. A 32-bit tile
    // takes 186 * 137 * 4 = 101,928 bytes, so a full cache holds about 52 MB.
    static QCache<QString, QImage> cache(ZKPictureView::kCacheTiles);
    return cache;
}

// A file that is rewritten gets a new time or size and so a new key; its old thumbnail is no
// longer found and drops out as the cache fills.
QString cacheKey(const QString &path)
{
    const QFileInfo info(path);
    return path + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|')
        + QString::number(info.size());
}

QThreadPool &thumbnailPool()
{
    static QThreadPool *pool = [] {
        // Owned by the application object, which must exist before the first request; destroying
        // the pool waits for jobs still running.
        auto *p = new QThreadPool(qApp);
        p->setMaxThreadCount(kThumbnailThreads);
        return p;
    }();
    return *pool;
}

// Guards the observer, which the GUI side sets and the workers call. The call is made with the
// lock held, so once setThumbnailObserver() returns the old observer no longer runs; an observer
// must not set another from inside its own call, as the mutex is not recursive.
QMutex g_observerMutex;
std::function<void(const QString &)> g_thumbnailObserver;

// Runs on a pool thread. A null image stands for every failure, whether there is no source or it
// cannot be read.
QImage loadThumbnail(const QString &path)
{
    {
        QMutexLocker lock(&g_observerMutex);
        if (g_thumbnailObserver)
            g_thumbnailObserver(path);
    }
    const QString source = ZKPictureView::thumbnailSource(path);
    if (source.isEmpty())
        return {};
    QImageReader reader(source);
    // Must be set before read(): a format that can scale while decoding then never builds the
    // full-size picture. Other formats are scaled after reading, and both ways ignore the aspect
    // ratio so the image fills the tile.
    if (reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(QSize(ZKPictureView::kTileWidth, ZKPictureView::kTileHeight));
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.size() == QSize(ZKPictureView::kTileWidth, ZKPictureView::kTileHeight))
        return image;
    return image.scaled(ZKPictureView::kTileWidth, ZKPictureView::kTileHeight, Qt::IgnoreAspectRatio,
                        Qt::FastTransformation);
}

} // namespace

ZKPictureView::ZKPictureView(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMouseTracking(false);
}

ZKPictureView::~ZKPictureView() = default;

QString ZKPictureView::thumbnailSource(const QString &path)
{
    if (!FileSearch::isVideoFileName(path))
        return path;
    const QString picture = FileSearch::thumbnailOfVideo(path, true);
    return picture.isEmpty() ? Model_ServiceLocator::iconPath(QStringLiteral("record-default-snap")) : picture;
}

void ZKPictureView::clearThumbnailCache()
{
    thumbnailCache().clear();
}

void ZKPictureView::setThumbnailObserver(std::function<void(const QString &)> observer)
{
    QMutexLocker lock(&g_observerMutex);
    g_thumbnailObserver = std::move(observer);
}

QSize ZKPictureView::minimumSizeHint() const
{
    return {kTileWidth + 2 * kSpacing, kTileHeight + 2 * kSpacing};
}

int ZKPictureView::tilesOnPage() const
{
    if (m_curPage < 0 || tilesPerPage() <= 0)
        return 0;
    // The last page may be partly filled: with 30 files and 12 tiles a page, page 2 has min(12, 30
    // - 24) = 6 tiles.
    return std::max(0, std::min<int>(tilesPerPage(), int(m_files.size()) - m_curPage * tilesPerPage()));
}

QString ZKPictureView::fileOfTile(int index) const
{
    // The index counts from the start of the page: tile 3 of page 2 with 12 tiles a page is file
    // 27. Past the end of the list the result is an empty string.
    return m_files.value(m_curPage * tilesPerPage() + index);
}

int ZKPictureView::computePageCount() const
{
    const int perPage = tilesPerPage();
    // Rounds up: 30 files at 12 a page give (30 + 11) / 12 = 3 pages.
    return perPage > 0 ? int((m_files.size() + perPage - 1) / perPage) : 0;
}

void ZKPictureView::resetPageState()
{
    m_selection.clear();
    m_tileCache.clear();
    m_pending.clear();
    // Jobs still queued see the new number through m_liveGeneration and stop; results already on
    // their way are sorted out in thumbnailArrived().
    ++m_generation;
    m_liveGeneration->store(m_generation);
}

void ZKPictureView::updatePageCount()
{
    // Without a row or column there are no pages to count; files added before the first layout are
    // counted by the resize that brings room for a tile.
    if (m_rows <= 0 || m_columns <= 0)
        return;
    const int count = computePageCount();
    if (count == m_pageCount)
        return;
    // Stored before setCurPage(), which limits the page by it. The first files move the page from
    // -1 to 0, and a shrunken list moves it back to the last page left.
    m_pageCount = count;
    setCurPage(m_curPage == -1 ? 0 : m_curPage);
    emit pageCountChanged(count);
}

void ZKPictureView::resizeEvent(QResizeEvent *event)
{
    // Every tile brings one gap and one more closes the row: a width of 800 gives (800 - 9) / 195
    // = 4 columns, which take 789 pixels.
    const int rows = (height() - kSpacing) / (kSpacing + kTileHeight);
    const int columns = (width() - kSpacing) / (kSpacing + kTileWidth);
    if (rows != m_rows || columns != m_columns) {
        m_rows = std::max(0, rows);
        m_columns = std::max(0, columns);
        resetPageState();
        m_tileRects.clear();
        // Row by row, the same order in which fileOfTile() counts through the list.
        for (int r = 0; r < m_rows; ++r)
            for (int c = 0; c < m_columns; ++c)
                m_tileRects.append(QRect(kSpacing + c * (kSpacing + kTileWidth), kSpacing + r * (kSpacing + kTileHeight),
                                         kTileWidth, kTileHeight));
        updatePageCount();
        update();
    }
    QWidget::resizeEvent(event);
}

void ZKPictureView::setCurPage(int curPage)
{
    // With 3 pages a request for page 7 ends on page 2; with no pages the result is -1, which
    // stands for no page.
    int page = std::min(curPage, m_pageCount - 1);
    if (page < 0)
        page = -1;
    if (page == m_curPage)
        return;
    m_curPage = page;
    resetPageState();
    update();
    emit curPageChanged(page);
}

void ZKPictureView::addFiles(QStringList files)
{
    // Appending leaves the earlier files at their places, so the selection and the loaded tiles
    // stay valid and nothing is reset.
    m_files.append(files);
    updatePageCount();
    if (m_rows > 0 && m_columns > 0 && !m_files.isEmpty()
        && (m_files.size() - 1) / tilesPerPage() == m_curPage)
        update();
}

void ZKPictureView::clear()
{
    m_files.clear();
    updatePageCount();
    resetPageState();
    update();
}

void ZKPictureView::removePictures(QStringList pictures)
{
    for (const QString &path : std::as_const(pictures))
        m_files.removeOne(path);
    updatePageCount();
    // Needed even when the page number stays the same: the files behind a removed one move up, so
    // the tile indexes now mean other files.
    resetPageState();
    update();
}

int ZKPictureView::hitTile(const QPoint &pos) const
{
    const int k = tilesOnPage();
    for (int i = 0; i < k && i < m_tileRects.size(); ++i) {
        // QRect::right() is left + width - 1, so this test reaches one pixel further: a tile at x
        // = 9 is hit from 9 to 195.
        const QRect &r = m_tileRects.at(i);
        // Edges included.
        if (pos.x() >= r.left() && pos.x() <= r.left() + r.width() && pos.y() >= r.top()
            && pos.y() <= r.top() + r.height())
            return i;
    }
    return -1;
}

void ZKPictureView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = true;
    m_pressPos = event->position().toPoint();
    const int tile = hitTile(m_pressPos);
    if (tile < 0)
        return;
    // Sent before the selection changes, so a directly connected slot still sees the old one. A
    // press between tiles returned earlier and leaves the selection alone.
    emit mouseClicked(fileOfTile(tile));
    if (event->modifiers() & Qt::ControlModifier) {
        if (!m_selection.removeOne(tile))
            m_selection.append(tile);
    } else {
        m_selection = {tile};
    }
    update();
}

void ZKPictureView::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
}

void ZKPictureView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || m_curPage < 0)
        return;
    const QPoint pos = event->position().toPoint();
    if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    const QRect band = QRect(m_pressPos, pos).normalized();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    bool first = true;
    const int k = tilesOnPage();
    for (int i = 0; i < k && i < m_tileRects.size(); ++i) {
        if (!m_tileRects.at(i).intersects(band))
            continue;
        // Without Ctrl the first tile touched clears the old selection, so each move rebuilds it
        // from the band; a band that touches no tile changes nothing. With Ctrl tiles are only
        // added.
        if (!ctrl && first)
            m_selection.clear();
        first = false;
        if (!m_selection.contains(i))
            m_selection.append(i);
    }
    update();
}

void ZKPictureView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int tile = hitTile(event->position().toPoint());
    if (tile >= 0)
        emit mouseDoubleClicked(fileOfTile(tile));
}

bool ZKPictureView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int tile = hitTile(help->pos());
        if (tile >= 0) {
            QToolTip::showText(help->globalPos(), FileSearch::describePicture(fileOfTile(tile)), this);
            return true;
        }
    }
    return QWidget::event(event);
}

void ZKPictureView::requestThumbnail(int index, const QString &path)
{
    // Every repaint asks again for tiles still missing; the pending entry keeps it to one job for
    // each tile.
    if (m_pending.value(index) == path)
        return;
    m_pending.insert(index, path);
    QPointer<ZKPictureView> self(this);
    const quint64 generation = m_generation;
    // The job shares ownership of the counter and can read it even after the view is destroyed.
    std::shared_ptr<std::atomic<quint64>> live = m_liveGeneration;
    thumbnailPool().start([self, live, generation, index, path] {
        if (live->load() != generation)
            return; // the page was left before its turn came
        const QImage image = loadThumbnail(path);
        // Posted to the application object, so the view pointer is tested and used on the GUI
        // thread only; if the view is gone the result is dropped.
        QMetaObject::invokeMethod(qApp, [self, generation, index, path, image] {
            if (self)
                self->thumbnailArrived(generation, index, path, image);
        }, Qt::QueuedConnection);
    });
}

// The image enters the shared cache before the generation is compared, so work finished for a page
// already left is still there on return.
void ZKPictureView::thumbnailArrived(quint64 generation, int index, const QString &path, const QImage &image)
{
    // A file that cannot be read keeps a blank tile, and is not asked for again on this page.
    if (!image.isNull())
        thumbnailCache().insert(cacheKey(path), new QImage(image));
    if (generation != m_generation)
        return;
    m_tileCache.insert(index, image);
    m_pending.remove(index);
    update(m_tileRects.value(index));
}

QStringList ZKPictureView::tileCaption(const QString &path)
{
    const QFileInfo info(path);
    const QDateTime written = info.lastModified();
    return {info.fileName(), written.isValid() ? written.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString()};
}

namespace {

// A dark band at the foot of the tile with the caption's lines, so a tile says which file it is
// without opening it.
void drawCaption(QPainter &painter, const QRect &tile, const QStringList &lines)
{
    constexpr int kLineHeight = 14;
    const int height = kLineHeight * int(lines.size()) + 4;
    // The + 1 is there because bottom() is the last row inside the tile: two lines give a height
    // of 32, and a tile from 9 to 145 gets its band from 114 to 145.
    const QRect band(tile.left(), tile.bottom() - height + 1, tile.width(), height);
    painter.save();
    painter.fillRect(band, QColor(0, 0, 0, 150));
    QFont small = painter.font();
    small.setPixelSize(11);
    painter.setFont(small);
    painter.setPen(Qt::white);
    const QFontMetrics metrics(small);
    for (int i = 0; i < lines.size(); ++i) {
        const QRect line(band.left() + 4, band.top() + 2 + i * kLineHeight, band.width() - 8, kLineHeight);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(lines.at(i), Qt::ElideMiddle, line.width()));
    }
    painter.restore();
}

} // namespace

void ZKPictureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(QPalette::Window));
    if (m_curPage < 0)
        return;
    const int k = tilesOnPage();
    for (int i = 0; i < k && i < m_tileRects.size(); ++i) {
        auto cached = m_tileCache.constFind(i);
        if (cached == m_tileCache.constEnd()) {
            const QString path = fileOfTile(i);
            if (const QImage *image = thumbnailCache().object(cacheKey(path))) {
                // The page keeps its own, implicitly shared copy, so a shown tile survives when
                // the shared cache evicts its image.
                cached = m_tileCache.insert(i, *image);
            } else {
                // Until the thumbnail arrives the tile stays plain background without a caption;
                // thumbnailArrived() then repaints it.
                requestThumbnail(i, path);
                continue;
            }
        }
        if (!cached->isNull())
            painter.drawImage(m_tileRects.at(i), *cached);
        drawCaption(painter, m_tileRects.at(i), tileCaption(fileOfTile(i)));
    }
    // Painted after all the tiles so that no picture covers a selection frame.
    for (int index : std::as_const(m_selection)) {
        const QRect tile = m_tileRects.value(index);
        painter.save();
        QPen pen(QColor(kSelectionColour), kSelectionPen, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(QPoint(tile.left() - 2, tile.top() - 2), QPoint(tile.left() + kTileWidth, tile.top() + kTileHeight)));
        painter.restore();
    }
}

QStringList ZKPictureView::selectedFiles() const
{
    QStringList result;
    // Files come in the order they were selected, not in grid order, and only from the page shown,
    // since changing the page clears the selection.
    for (int index : m_selection)
        result.append(fileOfTile(index));
    return result;
}
