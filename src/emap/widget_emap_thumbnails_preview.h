#pragma once

#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

class QToolButton;
class Widget_emap_Object;
class ZKPicLable;

// The navigator in the map canvas' corner: the whole map stretched over a 210 x 180 picture area
// with the part on show framed. Its view rectangle B is the map's coordinate frame: object
// positions and a map's saved view are picture-area pixels.
class widget_emap_thumbnails_preview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAreaWidth = 210;
    static constexpr int kAreaHeight = 180;
    static constexpr int kWidth = 230;
    // B after a map was set and nothing was zoomed or panned yet: the navigator's own rectangle.
    static QRectF sentinel() { return QRectF(0, 0, kWidth, kAreaHeight); }

    explicit widget_emap_thumbnails_preview(QWidget *parent = nullptr);

    void setMap(ZKPicLable *label);
    ZKPicLable *map() const { return m_label; }
    void setView(double w, double h, double dx, double dy);
    // Stores an icon's map position (offsets from the view origin) and writes its row. False when
    // the row could not be written.
    bool setObjectPosition(double x, double y, Widget_emap_Object *icon);
    void refresh();
    QWidget *pictureArea() const { return m_Fullwidget; }
    QToolButton *toggleButton() const { return m_toolButton; }

    // Read and written by the canvas.
    QRectF m_view;
    Widget_emap_Object *m_selected = nullptr;
    QList<Widget_emap_Object *> m_icons;

signals:
    void updateEditEmapRequest();

public slots:
    void showPanel(bool);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintArea();
    void disarmOnSentinel(QEvent *event);

    QToolButton *m_toolButton = nullptr;
    int m_anchorX = 0;
    int m_anchorY = 0;
    QWidget *m_Fullwidget = nullptr;
    ZKPicLable *m_label = nullptr;
    QPixmap m_image;
};
