#pragma once

#include "widgets/dialog_base.h"

#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class Model_Alarm;
class Widget_emap_movePanel;
class Widget_emap_Object;
class ZKEmap;
class ZKEmapObject;
class ZKGroupChannel;
class ZKPicLable;
class widget_emap_thumbnails_preview;

// The map canvas of the e-map page: draws one map image zoomed and panned, keeps the icons of the
// map's objects over it, places channels dropped from the e-map tree and hot regions, edits and
// deletes objects, lights alarm lamps, and stores the map's view and object positions when it
// closes the map. The navigator's view rectangle B (navigator units) is the map's frame.
class ZKEditEmapWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool editMode READ editMode WRITE setEditMode)
public:
    static constexpr int kIconOffset = 20;
    static const char *const kDragFormat; // "DragChannel_emap"

    explicit ZKEditEmapWidget(QWidget *parent = nullptr);
    ~ZKEditEmapWidget() override;

    // Opens the map of the label in an available size (0: the canvas' own). A map whose image
    // cannot be read is refused with a notice (false) and the canvas stays empty.
    bool openMap(ZKPicLable *label, int width, int height);
    // Stores zoom, view and object positions of the open map and empties the canvas. False when
    // something could not be stored (the operator is told).
    bool closeMap();
    // Empties the canvas without storing (the map was deleted).
    void forgetMap();
    ZKPicLable *currentMap() const { return m_currentMap; }
    void reloadMap(const ZKEmap &changed);
    void closePreviewWindow();
    Dialog_Base *previewWindow() const { return m_previewWindow; }

    bool editMode() const { return m_editMode; }
    void setEditMode(bool on);

    // Objects.
    bool hasChannel(int channelId) const;
    bool releaseChannel(int channelId);
    void selectObjectOfChannel(int channelId);
    QMap<int, ZKGroupChannel *> channelsOnMap() const { return m_channelsOnMap; }
    QList<Widget_emap_Object *> icons() const;
    Widget_emap_Object *selectedIcon() const;
    // Places a channel as a camera object at a canvas point inside R, as a drop does.
    bool placeChannel(ZKGroupChannel *channel, const QPointF &canvasPoint);

    // Geometry, for the page and tests.
    double zoomRate() const { return m_zoomRate; }
    double fitRate() const { return m_fitRate; }
    QRectF targetRect() const { return m_target; }
    QRectF sourceRect() const { return m_source; }
    QRectF viewRect() const;
    widget_emap_thumbnails_preview *navigator() const { return m_navigator; }
    Widget_emap_movePanel *movePanel() const { return m_movePanel; }
    const QPixmap &image() const { return m_image; }
    // Canvas point of a map position (navigator units), where an icon's mapped point lies.
    QPointF canvasPointOf(double x, double y) const;
    // Map position (navigator units) of a canvas point.
    QPointF mapPointOf(const QPointF &canvasPoint) const;

    // Zoom-step arithmetic on slider values (hundredths); pure, for tests.
    static int zoomInValue(double zoom);
    static int zoomOutValue(double zoom);
    static int wheelValue(double zoom, bool forward);

signals:
    void modifyMapReq();
    void pressEmaoObjectReq(int channelId);
    void showEditEmapObjectButton(bool editMode, int type);
    void jumpTOTargetMap(int mapId, bool fromHistory);

public slots:
    void forwordToLeft();
    void forwordToUp();
    void forwordToDown();
    void forwordToRight();
    void fullScreen();
    void largerres();
    void smaller();
    void moveContinue();
    void valueChangedRes(int value);
    void updateEditEmapRes();
    void delDialog();

    void processArrivedAlarm(Model_Alarm *alarm, ZKGroupChannel *pChannel);
    void ProcessClearAllAlarmReq();
    void clearAllAlarm();

    void ProcessEmapObjectPress();
    void ProcessEmapObjectDBPress();
    void modifyEmapObject();
    void updateEmapObjectColor(const QString &name);
    void updateEmapObjectName(const QString &name);
    void deleteEmapObject();
    void deleteEmapObject(QList<int> channelIDs);
    void deleteEmapUpdateTree(QList<int> channelIDs);
    void addHotRegion();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    double computeFitRate(int aw, int ah) const;
    void layoutForZoom(int aw, int ah, bool savedView);
    void showPanels(int aw);
    void restoreSavedMap(int aw, int ah);
    void placeIcon(Widget_emap_Object *icon);
    Widget_emap_Object *makeIcon(ZKEmapObject *record);
    void removeIcon(Widget_emap_Object *icon);
    void setSliderValue(int value);
    void askParentForEditButtons();
    bool mayChangeMaps() const;
    Widget_emap_Object *iconAt(const QPoint &pos) const;
    QRectF navigatorRect() const;
    static ZKGroupChannel *channelById(int channelId);
    static bool fromEmapTree(const QObject *source);

    QMap<int, ZKGroupChannel *> m_channelsOnMap;
    bool m_editMode = false;
    QPointer<Dialog_Base> m_previewWindow;
    ZKPicLable *m_currentMap = nullptr;
    double m_zoomRate = 1.0;
    QPixmap m_image;
    double m_fitRate = 0;
    int m_pressX = 0;
    int m_pressY = 0;
    QRectF m_target;
    QRectF m_source;
    Widget_emap_movePanel *m_movePanel = nullptr;
    widget_emap_thumbnails_preview *m_navigator = nullptr;
};
