#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

// The thumbnail grid of a file search: fixed tiles filling the widget, one page at a time, with
// click, Ctrl-click and rubber-band selection. Thumbnails are made on worker threads (a picture
// of a recording may first have to be made from the recording) and kept in a process-wide cache,
// so paging never waits for the disk; a tile is drawn as soon as its thumbnail arrives.
class ZKPictureView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTileWidth = 186;
    static constexpr int kTileHeight = 137;
    static constexpr int kSpacing = 9;
    // Scaled thumbnails kept across pages and searches.
    static constexpr int kCacheTiles = 512;

    explicit ZKPictureView(QWidget *parent = nullptr);
    ~ZKPictureView() override;

    QStringList selectedFiles() const;

    // Read-outs for the page bar, the search view and tests.
    QStringList files() const { return m_files; }
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    int curPage() const { return m_curPage; }
    int pageCount() const { return m_pageCount; }
    QList<int> selection() const { return m_selection; }
    QRect tileRect(int index) const { return m_tileRects.value(index); }
    // Tiles on the page shown.
    int tilesOnPage() const;
    // Thumbnails of the page shown that have arrived.
    int loadedTiles() const { return int(m_tileCache.size()); }
    // The source a tile's thumbnail is made from: a picture beside the recording (made now
    // when missing), the skin's default picture, or the file itself.
    static QString thumbnailSource(const QString &path);
    // The two lines written over the foot of a tile: the file's name and when it was written.
    static QStringList tileCaption(const QString &path);
    // Forgets every cached thumbnail (tests).
    static void clearThumbnailCache();
    // Called with a file's path on the thread that is about to make its thumbnail (tests); an
    // empty function stops the calls.
    static void setThumbnailObserver(std::function<void(const QString &)> observer);

    QSize minimumSizeHint() const override;

signals:
    void pageCountChanged(int pageCount);
    void curPageChanged(int curPage);
    void mouseClicked(QString path);
    void mouseDoubleClicked(QString picture);

public slots:
    void addFiles(QStringList files);
    void removePictures(QStringList pictures);
    void setCurPage(int curPage);
    void clear();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int tilesPerPage() const { return m_rows * m_columns; }
    int computePageCount() const;
    void updatePageCount();
    void resetPageState();
    int hitTile(const QPoint &pos) const;
    QString fileOfTile(int index) const;
    void requestThumbnail(int index, const QString &path);
    void thumbnailArrived(quint64 generation, int index, const QString &path, const QImage &image);

    QStringList m_files;
    int m_rows = 0;
    int m_columns = 0;
    int m_curPage = -1;
    int m_pageCount = 0;
    QVector<QRect> m_tileRects;
    bool m_pressed = false;
    QPoint m_pressPos;
    QList<int> m_selection;
    QHash<int, QImage> m_tileCache;
    // Changes whenever the tiles stand for other files: late thumbnails are then dropped.
    quint64 m_generation = 0;
    // The same, read by the workers: a thumbnail of a page no longer shown is not made.
    std::shared_ptr<std::atomic<quint64>> m_liveGeneration = std::make_shared<std::atomic<quint64>>(0);
    QHash<int, QString> m_pending;
};
