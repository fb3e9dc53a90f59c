/*
 * Shows one map with its object icons and lets the user zoom, pan, edit and watch alarms. It works
 * in three frames: image pixels (m_source), the navigator's picture-area pixels (m_view and the
 * records' coordinates) and canvas pixels (m_target, icons, mouse). A zoom runs from the slider
 * through valueChangedRes to layoutForZoom, which sizes m_target and sets the navigator's view;
 * the navigator's signal then has updateEditEmapRes compute m_source and place the icons. openMap
 * fills this state and closeMap writes it back. The navigator holds the icon list and the
 * selection, but this class deletes the icons and their records.
 */
#include "zkeditemapwidget.h"
#include "emaptoast.h"

#include "widget_emap_addhotregion.h"
#include "widget_emap_modify_object.h"
#include "widget_emap_movepanel.h"
#include "widget_emap_object.h"
#include "widget_emap_thumbnails_preview.h"
#include "zkemap.h"
#include "zkemapobject.h"
#include "zkemapsmodel.h"
#include "zkemaptable.h"
#include "zkemaptreeview.h"
#include "zkpiclable.h"
#include "zkpreviewvideoforemap.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkcuruserright.h"
#include "db/zkrightactions.h"
#include "db/zkdatabase.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "device/session/model_alarms.h"
#include "device/session/zkalarmrecord.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr int kMapChangesNotSavedText = 453;
constexpr int kNoObjectSelectedText = 454;
constexpr int kDeleteCameraText = 455;
constexpr int kDeleteHotRegionText = 456;
constexpr int kObjectWithoutRecordText = 457;
constexpr int kModifyCameraTitle = 458;
constexpr int kModifyHotRegionTitle = 459;
constexpr int kNoLinkableMapText = 460;
constexpr int kAddHotRegionTitle = 461;
constexpr int kHotRegionNotSavedText = 462;
constexpr int kDeviceOfflineText = 463;
constexpr int kPreviewTitle = 464;
constexpr int kDragFromTreeText = 465;
constexpr int kCameraNotSavedText = 466;
constexpr int kImageUnreadableText = 473;
constexpr int kImageMissingText = 474;
constexpr int kConfirmTitle = 1633;
constexpr int kObjectNotSavedText = 3980;
constexpr int kObjectNotDeletedText = 3981;

int truncated(double v)
{
    return int(std::trunc(v));
}

// The int is sign-extended before it becomes unsigned, so a negative ID still equals one stored
// the same way. Hot regions never match, whatever their ChannelID holds.
bool channelMatches(const ZKEmapObject *record, int channelId)
{
    return record && record->Type == ZKEmapObject::ChannelObject && record->ChannelID == quint64(qint64(channelId));
}

} // namespace

// The drag source has to use this same format name; dropEvent reads one qint64 channel ID from the
// data under it.
const char *const ZKEditEmapWidget::kDragFormat = "DragChannel_emap";

ZKEditEmapWidget::ZKEditEmapWidget(QWidget *parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
    m_movePanel = new Widget_emap_movePanel(this);
    m_navigator = new widget_emap_thumbnails_preview(this);
    m_navigator->setVisible(false);
    m_movePanel->setVisible(false);
    connect(m_movePanel, &Widget_emap_movePanel::forwordToDown, this, &ZKEditEmapWidget::forwordToDown);
    connect(m_movePanel, &Widget_emap_movePanel::fullScreen, this, &ZKEditEmapWidget::fullScreen);
    connect(m_movePanel, &Widget_emap_movePanel::forwordToRight, this, &ZKEditEmapWidget::forwordToRight);
    connect(m_movePanel, &Widget_emap_movePanel::forwordToUp, this, &ZKEditEmapWidget::forwordToUp);
    connect(m_movePanel, &Widget_emap_movePanel::forwordToLeft, this, &ZKEditEmapWidget::forwordToLeft);
    connect(m_movePanel, &Widget_emap_movePanel::larger, this, &ZKEditEmapWidget::largerres);
    connect(m_movePanel, &Widget_emap_movePanel::smaller, this, &ZKEditEmapWidget::smaller);
    connect(m_movePanel, &Widget_emap_movePanel::valueChangedReq, this, &ZKEditEmapWidget::valueChangedRes);
    connect(m_navigator, &widget_emap_thumbnails_preview::updateEditEmapRequest, this,
            &ZKEditEmapWidget::updateEditEmapRes);
    // Either model may be absent; the canvas then works without its signals. qOverload is needed
    // because deleteEmapObject also has a form without arguments.
    if (ZKGroupsModel *groups = Model_ServiceLocator::groupsModel())
        connect(groups, &ZKGroupsModel::deleteItemForhotSpotDeleted, this,
                qOverload<QList<int>>(&ZKEditEmapWidget::deleteEmapObject));
    if (Model_Alarms *alarms = Model_ServiceLocator::alarmsModel()) {
        connect(alarms, &Model_Alarms::sendAlarmInfoForEmap, this, &ZKEditEmapWidget::processArrivedAlarm);
        connect(alarms, &Model_Alarms::clearAllAlarmForEmap, this, &ZKEditEmapWidget::ProcessClearAllAlarmReq);
    }
}

// QWidget deletes the child widgets only after this body, so the navigator and its list are still
// usable here. The records are deleted by hand because the icons do not own them.
ZKEditEmapWidget::~ZKEditEmapWidget()
{
    closePreviewWindow();
    // Records of a map still open (the page stores the map before it goes).
    for (Widget_emap_Object *icon : std::as_const(m_navigator->m_icons)) {
        delete icon->record();
        delete icon;
    }
    m_navigator->m_icons.clear();
}

QList<Widget_emap_Object *> ZKEditEmapWidget::icons() const
{
    return m_navigator->m_icons;
}

void ZKEditEmapWidget::setEditMode(bool on)
{
    if (m_editMode == on)
        return;
    m_editMode = on;
    // Selection handles show only while editing.
    for (Widget_emap_Object *icon : std::as_const(m_navigator->m_icons))
        icon->repaintSymbol();
}

Widget_emap_Object *ZKEditEmapWidget::selectedIcon() const
{
    return m_navigator->m_selected;
}

QRectF ZKEditEmapWidget::viewRect() const
{
    return m_navigator->m_view;
}

bool ZKEditEmapWidget::mayChangeMaps() const
{
    return ZKRights::allows(ZKRights::EmapEdit);
}

// ---------------------------------------------------------------------------------------------
// Geometry

double ZKEditEmapWidget::computeFitRate(int aw, int ah) const
{
    // 0 stands for the canvas' own size. The result is 0 without an image, which mouseMoveEvent
    // takes as nothing to pan.
    if (aw == 0)
        aw = width();
    if (ah == 0)
        ah = height();
    if (m_image.width() <= 0 || m_image.height() <= 0)
        return 0;
    // The smaller ratio makes both sides fit: an image of 1600 x 900 on 800 x 600 gives 0.5 and
    // 0.67, so 0.5.
    return std::min(double(aw) / m_image.width(), double(ah) / m_image.height());
}

// Computes where the scaled picture lies on the canvas, centred along a side where it is smaller.
// With savedView the navigator's view is kept and only the section and icons are recomputed;
// otherwise the view is sized anew from the zoom.
void ZKEditEmapWidget::layoutForZoom(int aw, int ah, bool savedView)
{
    if (!m_navigator || m_image.isNull())
        return;
    if (aw == 0 && ah == 0) {
        aw = width();
        ah = height();
    }
    const double pw = m_image.width(), ph = m_image.height();
    const double sw = pw * m_zoomRate, sh = ph * m_zoomRate;
    if (sw <= 0 || sh <= 0)
        return;
    if (sw <= aw && sh <= ah) {
        m_target = QRectF((aw - sw) / 2, (ah - sh) / 2, sw, sh);
        if (savedView)
            m_navigator->refresh();
        else
            m_navigator->setView(0, 0, 0, 0);
        return;
    }
    if (sw > aw && sh > ah)
        m_target = QRectF(0, 0, aw, ah);
    else if (sw < aw && sh > ah)
        m_target = QRectF((aw - sw) / 2, 0, sw, height());
    else if (sw >= aw && sh < ah)
        m_target = QRectF(0, (ah - sh) / 2, width(), sh);
    if (savedView) {
        m_navigator->refresh();
        return;
    }
    const double lw = widget_emap_thumbnails_preview::kAreaWidth, lh = widget_emap_thumbnails_preview::kAreaHeight;
    // The view is the visible share of the scaled picture: an image of 1000 x 800 at rate 2 is
    // 2000 x 1600, so on 800 x 600 the view is 800 * 210 / 2000 = 84 wide and 180 * 600 / 1600 =
    // 67.5 high. For a side that is smaller than the canvas the value exceeds the picture area,
    // and setView takes the whole side.
    m_navigator->setView(aw * lw / sw, lh * ah / sh, 0, 0);
}

// Turns the navigator's view into the section of the image to draw: for an image of 2100 x 1800, a
// view at (21, 18) of 105 x 90 gives the section at (210, 180) of 1050 x 900. Hidden icons are
// skipped, so an icon must be shown before the refresh that is to place it.
void ZKEditEmapWidget::updateEditEmapRes()
{
    const QRectF area(m_navigator->pictureArea()->rect());
    const QRectF b = m_navigator->m_view;
    const double pw = m_image.width(), ph = m_image.height();
    const double lw = area.width(), lh = area.height();
    if (b == area)
        m_source = QRectF(0, 0, pw, ph);
    else
        m_source = QRectF(pw * b.x() / lw, ph * b.y() / lh, pw * b.width() / lw, ph * b.height() / lh);
    update();
    for (Widget_emap_Object *icon : std::as_const(m_navigator->m_icons))
        if (!icon->isHidden())
            placeIcon(icon);
}

// Takes a record's coordinates to the canvas: with the view at (50, 40) of 105 x 90 and the target
// at (0, 0) of 800 x 600, the record (102.5, 85) lands at (400, 300). An empty view would divide
// by zero, so the target's corner is returned instead.
QPointF ZKEditEmapWidget::canvasPointOf(double x, double y) const
{
    const QRectF b = m_navigator->m_view;
    if (b.width() <= 0 || b.height() <= 0)
        return m_target.topLeft();
    return QPointF(m_target.width() * (x - b.x()) / b.width() + m_target.x(),
                   (y - b.y()) * m_target.height() / b.height() + m_target.y());
}

QPointF ZKEditEmapWidget::mapPointOf(const QPointF &p) const
{
    const QRectF b = m_navigator->m_view;
    if (m_target.width() <= 0 || m_target.height() <= 0)
        return b.topLeft();
    return QPointF(b.x() + (p.x() - m_target.x()) * b.width() / m_target.width(),
                   b.y() + (p.y() - m_target.y()) * b.height() / m_target.height());
}

void ZKEditEmapWidget::placeIcon(Widget_emap_Object *icon)
{
    const ZKEmapObject *record = icon->record();
    if (!record)
        return;
    const QPointF p = canvasPointOf(record->CoordinateX, record->CoordinateY);
    // The record's point lies kIconOffset right of and below the icon's corner. Other code that
    // moves an icon has to subtract the same offset, or the icon would jump at the next refresh.
    icon->move(truncated(p.x() - kIconOffset), truncated(p.y() - kIconOffset));
}

void ZKEditEmapWidget::paintEvent(QPaintEvent *)
{
    // closeMap leaves m_image in place, so the check of m_currentMap is what stops a closed map
    // from being drawn.
    if (m_image.isNull() || !m_currentMap)
        return;
    QPainter painter(this);
    painter.save();
    painter.drawPixmap(m_target, m_image, m_source);
    painter.restore();
}

void ZKEditEmapWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_currentMap)
        return;
    // Only the fit rate follows the new size; the zoom rate stays, and the view is sized anew for
    // it.
    m_fitRate = computeFitRate(width(), height());
    layoutForZoom(0, 0, false);
    m_navigator->move(width() - m_navigator->width(), height() - m_navigator->height());
}

// ---------------------------------------------------------------------------------------------
// Zoom and pan

int ZKEditEmapWidget::zoomInValue(double z)
{
    // About 7 per cent up, in whole per cent. At low rates truncation would swallow the step: a
    // rate of 0.1 gives 10.7, cut to 10, where it already stood, so 4 is added and the result is
    // 14.
    const int v = truncated(z * 1.07 * 100);
    return v == truncated(z * 100) ? v + 4 : v;
}

int ZKEditEmapWidget::zoomOutValue(double z)
{
    return truncated(z / 1.07 * 100);
}

int ZKEditEmapWidget::wheelValue(double z, bool forward)
{
    return forward ? truncated(z * 1.1 * 100) : truncated(z / 1.1 * 100);
}

void ZKEditEmapWidget::setSliderValue(int value)
{
    QSlider *slider = m_movePanel->slider();
    const int clamped = std::clamp(value, slider->minimum(), slider->maximum());
    // Moving the slider is what applies the zoom, through valueChangedReq. A slider set to the
    // value it already has emits nothing, so a differing m_zoomRate is then applied directly.
    if (clamped != slider->value())
        slider->setValue(clamped);
    else if (qRound(m_zoomRate * 100) != clamped)
        valueChangedRes(clamped); // an unclamped fit rate outside the slider's range
}

void ZKEditEmapWidget::valueChangedRes(int value)
{
    if (!m_currentMap)
        return;
    m_zoomRate = value / 100.0;
    layoutForZoom(0, 0, false);
}

void ZKEditEmapWidget::largerres()
{
    if (m_currentMap)
        setSliderValue(zoomInValue(m_zoomRate));
}

void ZKEditEmapWidget::smaller()
{
    if (m_currentMap)
        setSliderValue(zoomOutValue(m_zoomRate));
}

// Cutting to whole per cent rounds down, so the picture still fits: a fit rate of 0.567 becomes
// 56.
void ZKEditEmapWidget::fullScreen()
{
    if (m_currentMap)
        setSliderValue(truncated(m_fitRate * 100));
}

void ZKEditEmapWidget::wheelEvent(QWheelEvent *event)
{
    if (m_currentMap)
        setSliderValue(wheelValue(m_zoomRate, event->angleDelta().y() > 0));
    event->accept();
}

// The four pan commands pass the present size, so setView only moves the frame, by 3 navigator
// pixels, and stops it at the edge. With a view 105 wide on a target of 800 that is about 23
// canvas pixels.
void ZKEditEmapWidget::forwordToLeft()
{
    m_navigator->setView(m_navigator->m_view.width(), m_navigator->m_view.height(), -3, 0);
}

void ZKEditEmapWidget::forwordToUp()
{
    m_navigator->setView(m_navigator->m_view.width(), m_navigator->m_view.height(), 0, -3);
}

void ZKEditEmapWidget::forwordToDown()
{
    m_navigator->setView(m_navigator->m_view.width(), m_navigator->m_view.height(), 0, 3);
}

void ZKEditEmapWidget::forwordToRight()
{
    m_navigator->setView(m_navigator->m_view.width(), m_navigator->m_view.height(), 3, 0);
}

void ZKEditEmapWidget::moveContinue()
{
}

QRectF ZKEditEmapWidget::navigatorRect() const
{
    const int nw = widget_emap_thumbnails_preview::kAreaWidth, nh = widget_emap_thumbnails_preview::kAreaHeight;
    return QRectF(width() - nw, height() - nh, nw, nh);
}

// Drops the selection and starts a pan. An m_pressX of -1 means no pan, so a press in the
// navigator's corner does not move the map.
void ZKEditEmapWidget::mousePressEvent(QMouseEvent *event)
{
    if (Widget_emap_Object *selected = m_navigator->m_selected) {
        selected->setSelected(false);
        m_navigator->m_selected = nullptr;
    }
    emit showEditEmapObjectButton(false, -1);
    const QPoint p = event->position().toPoint();
    if (navigatorRect().contains(p)) {
        m_pressX = -1;
        event->ignore();
        return;
    }
    if (rect().contains(p)) {
        m_pressX = p.x();
        m_pressY = p.y();
        event->accept();
    }
}

// Drags the selected icon, or pans when none is selected. A drag changes the icon and its record
// in memory only; the row is written in mouseReleaseEvent or closeMap.
void ZKEditEmapWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF m = event->position();
    Widget_emap_Object *selected = m_navigator->m_selected;
    if (selected && selected->isSelected()) {
        if (!m_editMode || !m_target.contains(m) || !mayChangeMaps())
            return;
        selected->move(truncated(m.x() - kIconOffset), truncated(m.y() - kIconOffset));
        ZKEmapObject *record = selected->record();
        const QRectF b = m_navigator->m_view;
        if (record && m_target.width() > 0 && m_target.height() > 0) {
            record->CoordinateX = b.x() + std::trunc(m.x() - m_target.x()) * b.width() / m_target.width();
            record->CoordinateY = b.y() + std::trunc(m.y() - m_target.y()) * b.height() / m_target.height();
        }
        return;
    }
    if (navigatorRect().contains(m))
        return;
    if (m_pressX == -1 || std::abs(m_fitRate) < 1e-10)
        return;
    // A picture smaller than the canvas both ways is wholly on show, so there is nothing to pan.
    if (width() > m_image.width() * m_zoomRate && height() > m_image.height() * m_zoomRate)
        return;
    if (!rect().contains(m.toPoint()))
        return;
    const QRectF b = m_navigator->m_view;
    // The distance is press minus current, so the view moves against the mouse and the picture
    // goes with it: 80 pixels to the right on a canvas of 800 with a view 105 wide shift the view
    // by -10.5. The press point then advances, so each event adds only its own step.
    m_navigator->setView(b.width(), b.height(), b.width() * (m_pressX - m.x()) / width(),
                         (m_pressY - m.y()) * b.height() / height());
    m_pressX = truncated(m.x());
    m_pressY = truncated(m.y());
}

// childAt returns the deepest child, such as a label inside an icon, so the loop climbs until it
// meets an icon. One that is not in the navigator's list counts as none.
Widget_emap_Object *ZKEditEmapWidget::iconAt(const QPoint &pos) const
{
    for (QWidget *w = childAt(pos); w && w != this; w = w->parentWidget())
        if (auto *icon = qobject_cast<Widget_emap_Object *>(w))
            return m_navigator->m_icons.contains(icon) ? icon : nullptr;
    return nullptr;
}

void ZKEditEmapWidget::mouseReleaseEvent(QMouseEvent *event)
{
    Widget_emap_Object *icon = iconAt(event->position().toPoint());
    if (!icon || !icon->record())
        return;
    if (m_editMode && mayChangeMaps()) {
        const QRectF b = m_navigator->m_view;
        // setObjectPosition adds the view's corner, so it is taken off first and the record keeps
        // the coordinates that the drag gave it.
        if (!m_navigator->setObjectPosition(icon->record()->CoordinateX - b.x(), icon->record()->CoordinateY - b.y(),
                                            icon))
            toast(kObjectNotSavedText);
    }
    event->accept();
}

void ZKEditEmapWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit modifyMapReq();
}

// ---------------------------------------------------------------------------------------------
// Map life cycle

void ZKEditEmapWidget::showPanels(int aw)
{
    m_movePanel->move(10, 10);
    m_movePanel->show();
    QSlider *slider = m_movePanel->slider();
    // The slider only shows the rate here; the layouts of the opening follow.
    const QSignalBlocker block(slider);
    // A rate of 0 means that no zoom is known, and the map starts at the fit rate. m_zoomRate
    // keeps the exact rate although the slider shows whole per cent.
    if (m_zoomRate > 1e-12) {
        slider->setValue(truncated(m_zoomRate * 100));
    } else {
        slider->setValue(truncated(m_fitRate * 100));
        m_zoomRate = m_fitRate;
    }
    m_navigator->move(aw - m_navigator->width(), height() - m_navigator->height());
    m_navigator->show();
    setObjectName(QStringLiteral("Emap_edit"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Finds the nearest ancestor that offers showMapEditButtons() through its meta-object, so the
// canvas need not know that class. The call has returned before openMap goes on; without such an
// ancestor nothing happens.
void ZKEditEmapWidget::askParentForEditButtons()
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (w->metaObject()->indexOfMethod("showMapEditButtons()") >= 0) {
            QMetaObject::invokeMethod(w, "showMapEditButtons", Qt::DirectConnection);
            return;
        }
}

// The file and the picture are checked before any member changes, so after a failure the canvas
// keeps what it had. A map still open is not stored here and restoreSavedMap drops its icons, so
// closeMap has to run first to keep its changes.
bool ZKEditEmapWidget::openMap(ZKPicLable *label, int aw, int ah)
{
    ZKEmap *m = label ? label->emap() : nullptr;
    if (!m)
        return false;
    // An image that cannot be read has no size to lay out: the map is not opened.
    QPixmap picture;
    // A map that could not be opened is not open: the double click marked it so already.
    if (!QFile::exists(m->Path)) {
        m->opened = false;
        toast(kImageMissingText);
        return false;
    }
    if (!picture.load(m->Path) || picture.width() <= 0 || picture.height() <= 0) {
        m->opened = false;
        toast(kImageUnreadableText);
        return false;
    }
    m_currentMap = label;
    m->opened = true;
    if (std::abs(m->ZoomRate) < 1e-9) {
        // A map never shown opens for editing, but only for a user who may edit maps.
        setEditMode(mayChangeMaps());
        // The order matters: setMap clears the selection before the old icons are deleted, the fit
        // rate needs the new image, showPanels needs the fit rate, and the icons must exist before
        // the layout that places them.
        m_navigator->setMap(label);
        m_image = picture;
        m_zoomRate = 0;
        askParentForEditButtons();
        m_fitRate = computeFitRate(aw, ah);
        showPanels(aw);
        // A new map has no objects yet, but one made before may (an empty view was stored).
        restoreSavedMap(aw, ah);
        layoutForZoom(aw, ah, false);
    } else {
        m_zoomRate = m->ZoomRate > 1e-9 ? m->ZoomRate : m_fitRate;
        setEditMode(false);
        m_navigator->setMap(label);
        m_image = picture;
        m_fitRate = computeFitRate(aw, ah);
        showPanels(aw);
        restoreSavedMap(aw, ah);
        // setMap has just set the sentinel, so the saved view goes in after it, and layoutForZoom
        // is told to keep it. A view without a size is replaced by the whole picture area.
        const QRectF saved(m->CoordinateX, m->CoordinateY, m->Width, m->Height);
        if (saved.width() > 0 && saved.height() > 0)
            m_navigator->m_view = saved;
        else
            m_navigator->m_view = QRectF(m_navigator->pictureArea()->rect());
        layoutForZoom(aw, ah, true);
    }
    m_navigator->raise();
    update();
    return true;
}

// Replaces the icons with those of the map's rows; the two size arguments are unused. The icons
// are shown but not placed, which the layout that follows in openMap does.
void ZKEditEmapWidget::restoreSavedMap(int, int)
{
    ZKEmap *m = m_currentMap->emap();
    if (m->ZoomRate >= 0 && std::abs(m->ZoomRate) >= 1e-9)
        m_zoomRate = m->ZoomRate;
    for (Widget_emap_Object *icon : std::as_const(m_navigator->m_icons)) {
        delete icon->record();
        delete icon;
    }
    m_navigator->m_icons.clear();
    QList<ZKEmapObject *> objects;
    {
        ZKEmapObjectTable table;
        objects = table.objectsOfMap(m->ID);
    }
    QList<int> channelIds;
    for (ZKEmapObject *record : std::as_const(objects)) {
        Widget_emap_Object *icon = makeIcon(record);
        icon->show();
        m_navigator->m_icons.append(icon);
        channelIds.append(int(qint64(record->ChannelID)));
    }
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    // Kept by channel ID, so that a double click finds its channel and releaseChannel can clear
    // the flag later.
    m_channelsOnMap = groups ? groups->markChannelsOnMap(channelIds) : QMap<int, ZKGroupChannel *>();
}

// Only creates and connects: the caller lists, places and shows the icon. The record must live as
// long as the icon and has to be deleted along with it.
Widget_emap_Object *ZKEditEmapWidget::makeIcon(ZKEmapObject *record)
{
    auto *icon = new Widget_emap_Object(record, this);
    connect(icon, &Widget_emap_Object::eMapObjectPress, this, &ZKEditEmapWidget::ProcessEmapObjectPress);
    connect(icon, &Widget_emap_Object::eMapObjectDBPress, this, &ZKEditEmapWidget::ProcessEmapObjectDBPress);
    return icon;
}

// The selection and the list let go of the icon before it is deleted, so neither holds a dead
// pointer. The row and the channel's flag are left to the caller.
void ZKEditEmapWidget::removeIcon(Widget_emap_Object *icon)
{
    if (m_navigator->m_selected == icon)
        m_navigator->m_selected = nullptr;
    m_navigator->m_icons.removeOne(icon);
    icon->hide();
    icon->setParent(nullptr);
    delete icon->record();
    delete icon;
}

// Writes the zoom, the view and each icon's record in one transaction, then frees the icons even
// when a write failed. False means that something was not stored; without an open map the result
// is true.
bool ZKEditEmapWidget::closeMap()
{
    if (!m_currentMap)
        return true;
    bool stored = true;
    {
        ZKDbTransaction transaction;
        ZKEmap *m = m_currentMap->emap();
        if (m) {
            m->ZoomRate = m_zoomRate;
            const QRectF b = m_navigator->m_view;
            m->CoordinateX = b.x();
            m->CoordinateY = b.y();
            m->Width = b.width();
            m->Height = b.height();
            ZKEmapTable maps;
            // The call stands left of && so that it runs even after an earlier failure; the other
            // way round, one failed row would skip all later ones.
            stored = maps.updateMap(m) && stored;
            m->opened = false;
        }
        ZKEmapObjectTable objects;
        for (Widget_emap_Object *icon : std::as_const(m_navigator->m_icons)) {
            stored = objects.updateObject(icon->record()) && stored;
            icon->hide();
            icon->setParent(nullptr);
            delete icon->record();
            delete icon;
        }
        if (transaction.begun() && !transaction.commit())
            stored = false;
    }
    m_navigator->m_icons.clear();
    m_navigator->m_selected = nullptr;
    m_zoomRate = 0;
    m_currentMap = nullptr;
    m_channelsOnMap.clear();
    if (!stored)
        toast(kMapChangesNotSavedText);
    return stored;
}

// Drops the map without writing anything. It does not read through m_currentMap, so it does not
// depend on the label still being alive.
void ZKEditEmapWidget::forgetMap()
{
    for (Widget_emap_Object *icon : std::as_const(m_navigator->m_icons)) {
        icon->setParent(nullptr);
        delete icon->record();
        delete icon;
    }
    m_navigator->m_icons.clear();
    m_navigator->m_selected = nullptr;
    m_channelsOnMap.clear();
    m_zoomRate = 0;
    m_fitRate = 0;
    m_currentMap = nullptr;
    m_image = QPixmap();
}

void ZKEditEmapWidget::reloadMap(const ZKEmap &changed)
{
    if (!m_currentMap || !m_currentMap->emap())
        return;
    *m_currentMap->emap() = changed;
    QPixmap picture;
    if (picture.load(m_currentMap->emap()->Path) && picture.width() > 0 && picture.height() > 0)
        m_image = picture;
    else
        toast(kImageUnreadableText);
    m_fitRate = computeFitRate(width(), height());
    // setMap resets the view to the sentinel, so the present view is saved and put back before
    // refresh() has the canvas recompute from it.
    const QRectF view = m_navigator->m_view;
    m_navigator->setMap(m_currentMap);
    m_navigator->m_view = view;
    m_navigator->refresh();
    m_currentMap->update();
    update();
}

void ZKEditEmapWidget::closePreviewWindow()
{
    if (m_previewWindow) {
        // The member is cleared before the delete, so code reached while the window is being
        // destroyed already finds no preview.
        Dialog_Base *window = m_previewWindow;
        m_previewWindow = nullptr;
        delete window;
    }
}

// WA_DeleteOnClose frees the window, so only the pointer is dropped here; the next double click
// can then open a new preview.
void ZKEditEmapWidget::delDialog()
{
    m_previewWindow = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Alarms

void ZKEditEmapWidget::processArrivedAlarm(Model_Alarm *alarm, ZKGroupChannel *pChannel)
{
    if (!m_currentMap || !pChannel)
        return;
    for (Widget_emap_Object *icon : std::as_const(m_navigator->m_icons))
        if (icon->record() && icon->record()->ChannelID == quint64(pChannel->ID))
            icon->showAlarm(alarm);
}

void ZKEditEmapWidget::ProcessClearAllAlarmReq()
{
    if (!m_currentMap)
        return;
    for (Widget_emap_Object *icon : std::as_const(m_navigator->m_icons))
        icon->hideAlarmLamps();
}

void ZKEditEmapWidget::clearAllAlarm()
{
    for (Widget_emap_Object *icon : std::as_const(m_navigator->m_icons))
        icon->clearAlarm();
}

// ---------------------------------------------------------------------------------------------
// Objects

ZKGroupChannel *ZKEditEmapWidget::channelById(int channelId)
{
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    if (!groups)
        return nullptr;
    for (ZKGroup *group : groups->groups())
        for (ZKGroupDevice *gd : group->devices())
            for (ZKGroupChannel *channel : gd->channels())
                if (channel->ID == qint64(channelId))
                    return channel;
    return nullptr;
}

// A drag from another application has no source object, so the cast gives null and the drag is
// refused.
bool ZKEditEmapWidget::fromEmapTree(const QObject *source)
{
    return qobject_cast<const ZKEmapTreeView *>(source) != nullptr;
}

bool ZKEditEmapWidget::hasChannel(int channelId) const
{
    for (Widget_emap_Object *icon : std::as_const(m_navigator->m_icons))
        if (channelMatches(icon->record(), channelId))
            return true;
    return false;
}

// False means that the channel is not on the map on show; deleteEmapUpdateTree then looks it up in
// the tree.
bool ZKEditEmapWidget::releaseChannel(int channelId)
{
    ZKGroupChannel *channel = m_channelsOnMap.take(channelId);
    if (!channel)
        return false;
    channel->onMap = false;
    if (ZKGroupsModel *groups = Model_ServiceLocator::groupsModel())
        groups->refreshChannel(channel);
    return true;
}

// The old selection goes even when no icon matches. Unlike a press on an icon, this emits no
// signal.
void ZKEditEmapWidget::selectObjectOfChannel(int channelId)
{
    if (Widget_emap_Object *selected = m_navigator->m_selected) {
        selected->setSelected(false);
        selected->repaint();
    }
    m_navigator->m_selected = nullptr;
    if (!m_currentMap || !m_currentMap->emap())
        return;
    for (Widget_emap_Object *icon : std::as_const(m_navigator->m_icons)) {
        if (channelMatches(icon->record(), channelId) && icon->record()->EmapID == m_currentMap->emap()->ID) {
            icon->setSelected(true);
            m_navigator->m_selected = icon;
            return;
        }
    }
}

void ZKEditEmapWidget::ProcessEmapObjectPress()
{
    auto *icon = qobject_cast<Widget_emap_Object *>(sender());
    if (!icon || !m_navigator->m_icons.contains(icon))
        return;
    // The old icon is unmarked first; if the same icon is pressed again, setSelected(true) below
    // marks it anew.
    if (Widget_emap_Object *selected = m_navigator->m_selected)
        selected->setSelected(false);
    m_navigator->m_selected = icon;
    icon->hideAlarmLamps();
    // The navigator is raised after the icon so that it stays on top.
    icon->raise();
    m_navigator->raise();
    emit showEditEmapObjectButton(m_editMode, icon->record() ? icon->record()->Type : -1);
    icon->setSelected(true);
    emit pressEmaoObjectReq(icon->record() ? int(qint64(icon->record()->ChannelID)) : 0);
}

// While editing, a double click opens the modify dialog. While viewing, a camera opens a live
// preview, one at a time, and a hot region jumps to its linked map.
void ZKEditEmapWidget::ProcessEmapObjectDBPress()
{
    auto *icon = qobject_cast<Widget_emap_Object *>(sender());
    if (!icon || !m_navigator->m_icons.contains(icon) || !icon->record())
        return;
    if (m_editMode) {
        if (Widget_emap_Object *selected = m_navigator->m_selected)
            selected->setSelected(false);
        m_navigator->m_selected = icon;
        modifyEmapObject();
        return;
    }
    const ZKEmapObject *record = icon->record();
    if (record->Type == ZKEmapObject::ChannelObject) {
        ZKGroupChannel *channel = m_channelsOnMap.value(int(qint64(record->ChannelID)));
        if (!channel)
            return;
        if (!ZKRights::check(ZKRights::LiveOpen, channel->ID))
            return;
        if (!channel->device() || channel->device()->status() != 0) {
            toast(kDeviceOfflineText);
            return;
        }
        if (m_previewWindow)
            return;
        auto *content = new ZKPreviewVideoForEmap(channel, nullptr);
        auto *frame = new Dialog_Base(content, uiText(kPreviewTitle), nullptr, false);
        m_previewWindow = frame;
        frame->setAttribute(Qt::WA_DeleteOnClose);
        connect(frame, &Dialog_Base::sendCloseReq, this, &ZKEditEmapWidget::delDialog);
        frame->activateWindow();
        frame->show();
    } else if (record->Type == ZKEmapObject::HotRegion) {
        hide();
        // Queued: the page closes this map, which deletes the icon whose double click is
        // still being handled.
        const int target = int(qint64(record->LinkMapID));
        QMetaObject::invokeMethod(this, [this, target] { emit jumpTOTargetMap(target, false); }, Qt::QueuedConnection);
    }
}

// While the dialog runs, its signals change only the icon; the record stays untouched until its
// row is written. Cancelling or a failed write can therefore put colour and name back from the
// record.
void ZKEditEmapWidget::modifyEmapObject()
{
    if (!ZKRights::check(ZKRights::EmapEdit))
        return;
    setEditMode(true);
    Widget_emap_Object *icon = m_navigator->m_selected;
    if (!icon) {
        toast(kNoObjectSelectedText);
        return;
    }
    ZKEmapObject *record = icon->record();
    if (!record) {
        toast(kObjectWithoutRecordText);
        return;
    }
    auto *content = new Widget_emap_modify_object(record, this);
    connect(content, &Widget_emap_modify_object::textColorChange, this, &ZKEditEmapWidget::updateEmapObjectColor);
    connect(content, &Widget_emap_modify_object::objectNameChange, this, &ZKEditEmapWidget::updateEmapObjectName);
    const int title = record->Type == ZKEmapObject::ChannelObject ? kModifyCameraTitle
                      : record->Type == ZKEmapObject::HotRegion  ? kModifyHotRegionTitle
                                                                 : 0;
    int result = ResultCancel;
    QString name, colour;
    {
        Dialog_Base frame(content, title ? uiText(title) : QString(), nullptr, true);
        result = frame.exec();
        name = content->editedName();
        colour = content->colorName();
    }
    // The icon may have gone meanwhile (its channel deleted while the dialog ran).
    if (!m_navigator->m_icons.contains(icon))
        return;
    if (result == ResultCancel) {
        icon->setColor(Widget_emap_Object::colorOf(record->ColorName));
        icon->setShownName(record->Name);
        return;
    }
    // A copy is written first, so that after a failed update the record still matches its row.
    ZKEmapObject copy(*record);
    copy.Name = name;
    copy.ColorName = colour;
    bool stored = false;
    {
        ZKEmapObjectTable table;
        stored = table.updateObject(&copy);
    }
    if (!stored) {
        icon->setColor(Widget_emap_Object::colorOf(record->ColorName));
        icon->setShownName(record->Name);
        toast(kObjectNotSavedText);
        return;
    }
    record->Name = name;
    icon->setColor(Widget_emap_Object::colorOf(colour));
    record->ColorName = colour;
    icon->setShownName(name);
    icon->refreshToolTip();
}

void ZKEditEmapWidget::updateEmapObjectColor(const QString &name)
{
    if (Widget_emap_Object *icon = m_navigator->m_selected)
        icon->setColor(Widget_emap_Object::colorOf(name));
}

void ZKEditEmapWidget::updateEmapObjectName(const QString &name)
{
    if (Widget_emap_Object *icon = m_navigator->m_selected)
        icon->setShownName(name);
}

// The row is deleted first, and only then do the registry, the channel's flag and the icon follow,
// so a failed delete leaves them all in place.
void ZKEditEmapWidget::deleteEmapObject()
{
    if (!ZKRights::check(ZKRights::EmapEdit))
        return;
    Widget_emap_Object *icon = m_navigator->m_selected;
    if (!icon) {
        toast(kNoObjectSelectedText);
        return;
    }
    const bool camera = icon->record() && icon->record()->Type == ZKEmapObject::ChannelObject;
    int result = ResultCancel;
    {
        Dialog_Base frame(new Widget_ConfirmBox(uiText(camera ? kDeleteCameraText : kDeleteHotRegionText)),
                          uiText(kConfirmTitle), nullptr, true);
        result = frame.exec();
    }
    // The dialog runs its own event loop, in which the icon may have been deleted, so the list is
    // searched before the pointer is followed.
    if (result != ResultDone || !m_navigator->m_icons.contains(icon) || !icon->record())
        return;
    bool deleted = false;
    {
        ZKEmapObjectTable table;
        deleted = table.deleteObject(icon->record());
    }
    if (!deleted) {
        toast(kObjectNotDeletedText);
        return;
    }
    const int channelId = int(qint64(icon->record()->ChannelID));
    if (camera) {
        ZKGroupChannel *channel = m_channelsOnMap.value(channelId);
        ZKEMapsModel *registry = Model_ServiceLocator::emapsModel();
        if (channel && m_currentMap && m_currentMap->emap() && registry
            && registry->unlinkChannelFromMap(channelId, int(m_currentMap->emap()->ID))) {
            channel->onMap = false;
            if (ZKGroupsModel *groups = Model_ServiceLocator::groupsModel())
                groups->refreshChannel(channel);
        }
        m_channelsOnMap.remove(channelId);
    }
    removeIcon(icon);
    emit showEditEmapObjectButton(false, -1);
}

void ZKEditEmapWidget::deleteEmapObject(QList<int> channelIDs)
{
    ZKEMapsModel *registry = Model_ServiceLocator::emapsModel();
    for (int id : channelIDs) {
        if (registry)
            registry->unlinkChannelFromMap(id, -1);
        // The channel's row is leaving the tree: its flag goes, no repaint is needed.
        if (ZKGroupChannel *channel = m_channelsOnMap.take(id))
            channel->onMap = false;
        // Every object of the channel goes, on every map (not just the first icon on this one).
        {
            ZKEmapObjectTable table;
            table.deleteObjectsOfChannel(id);
        }
        // Backwards, because removeIcon shortens the list: removing index 3 leaves 0 to 2 in
        // place. The signal goes out before removeIcon clears the selection that the test needs.
        for (int i = int(m_navigator->m_icons.size()) - 1; i >= 0; --i) {
            Widget_emap_Object *icon = m_navigator->m_icons.at(i);
            if (channelMatches(icon->record(), id)) {
                if (m_navigator->m_selected == icon)
                    emit showEditEmapObjectButton(false, -1);
                removeIcon(icon);
            }
        }
    }
}

// Unlike the list form of deleteEmapObject, this refreshes the channels' entries in the tree and
// touches no object rows or icons.
void ZKEditEmapWidget::deleteEmapUpdateTree(QList<int> channelIDs)
{
    ZKEMapsModel *registry = Model_ServiceLocator::emapsModel();
    for (int id : channelIDs) {
        if (registry)
            registry->unlinkChannelFromMap(id, -1);
        if (!releaseChannel(id)) {
            // The deleted map was not on show: the channel stands on no map any more either.
            if (ZKGroupChannel *channel = channelById(id)) {
                channel->onMap = false;
                if (ZKGroupsModel *groups = Model_ServiceLocator::groupsModel())
                    groups->refreshChannel(channel);
            }
        }
    }
}

// Creates one hot region for each map chosen in the dialog. The inserts share one transaction; one
// that fails is reported and skipped, and the rest go on.
void ZKEditEmapWidget::addHotRegion()
{
    if (!ZKRights::check(ZKRights::EmapEdit))
        return;
    if (!m_currentMap || !m_currentMap->emap())
        return;
    QList<ZKEmap *> linkable;
    {
        ZKEmapTable table;
        linkable = table.linkableMaps(int(m_currentMap->emap()->ID));
    }
    if (linkable.isEmpty()) {
        toast(kNoLinkableMapText);
        return;
    }
    auto *content = new Widget_emap_addHotRegion(m_currentMap, linkable, this);
    int result = ResultCancel;
    QList<Widget_emap_addHotRegion::Choice> chosen;
    {
        Dialog_Base frame(content, uiText(kAddHotRegionTitle), nullptr, true);
        result = frame.exec();
        chosen = content->chosenRegions();
    }
    // The choices point into linkable, which is deleted next, so the IDs are copied out first. The
    // map pointer inside a copied choice must not be followed after that.
    QList<QPair<quint64, Widget_emap_addHotRegion::Choice>> regions;
    for (const auto &c : chosen)
        if (c.map)
            regions.append({c.map->ID, c});
    qDeleteAll(linkable);
    if (result != ResultAccept || !m_currentMap)
        return;
    // With the target at (0, 0) of 800 x 600 the centre is (400, 300). Each new region gets this
    // same point, so several lie on top of each other until they are dragged apart.
    const int cx = truncated(m_target.x() + m_target.width() * 0.5);
    const int cy = truncated(m_target.y() + m_target.height() * 0.5);
    const QPointF at = mapPointOf(QPointF(cx, cy));
    ZKDbTransaction transaction;
    for (const auto &r : std::as_const(regions)) {
        auto *record = new ZKEmapObject;
        record->Type = ZKEmapObject::HotRegion;
        record->EmapID = m_currentMap->emap()->ID;
        record->LinkMapID = r.first;
        record->Name = r.second.name;
        record->ColorName = r.second.colorKey;
        record->ChannelID = 0;
        record->CoordinateX = at.x();
        record->CoordinateY = at.y();
        bool inserted = false;
        {
            ZKEmapObjectTable table;
            inserted = table.insertObject(record);
        }
        if (!inserted) {
            delete record;
            toast(kHotRegionNotSavedText);
            continue;
        }
        Widget_emap_Object *icon = makeIcon(record);
        m_navigator->m_icons.append(icon);
        icon->move(cx - kIconOffset, cy - kIconOffset);
        icon->show();
        icon->raise();
        m_navigator->raise();
        emit showEditEmapObjectButton(true, 1);
    }
    if (transaction.begun())
        transaction.commit();
}

// p is in canvas pixels. A channel already on the map is not refused here, so the caller has to
// ask hasChannel first. After the insert the record belongs with its icon and is deleted together
// with it.
bool ZKEditEmapWidget::placeChannel(ZKGroupChannel *channel, const QPointF &p)
{
    if (!channel || !m_currentMap || !m_currentMap->emap())
        return false;
    const int channelId = int(channel->ID);
    auto *record = new ZKEmapObject;
    record->Type = ZKEmapObject::ChannelObject;
    record->ChannelID = quint64(channel->ID);
    record->EmapID = m_currentMap->emap()->ID;
    record->Name = channel->Name;
    record->LinkMapID = 0;
    const QPointF at = mapPointOf(p);
    record->CoordinateX = at.x();
    record->CoordinateY = at.y();
    bool inserted = false;
    {
        ZKEmapObjectTable table;
        inserted = table.insertObject(record);
    }
    if (!inserted) {
        // Nothing was placed: the channel keeps its flag and registry entry as they were.
        delete record;
        toast(kCameraNotSavedText);
        return false;
    }
    channel->onMap = true;
    if (ZKGroupsModel *groups = Model_ServiceLocator::groupsModel())
        groups->refreshChannel(channel);
    if (ZKEMapsModel *registry = Model_ServiceLocator::emapsModel())
        registry->linkChannelToMap(channelId, int(m_currentMap->emap()->ID));
    Widget_emap_Object *icon = makeIcon(record);
    m_navigator->m_icons.append(icon);
    if (Widget_emap_Object *selected = m_navigator->m_selected)
        selected->setSelected(false);
    icon->setSelected(true);
    m_navigator->m_selected = icon;
    icon->move(truncated(p.x() - kIconOffset), truncated(p.y() - kIconOffset));
    icon->show();
    icon->raise();
    m_navigator->raise();
    m_channelsOnMap.insert(channelId, channel);
    return true;
}

// Qt sends no move or drop events to a widget that refused the enter, so a refusal here ends the
// matter for this drag. The position is checked only later, in dragMoveEvent and dropEvent.
void ZKEditEmapWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (fromEmapTree(event->source()) && m_editMode && m_currentMap) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    toast(kDragFromTreeText);
    event->ignore();
}

void ZKEditEmapWidget::dragMoveEvent(QDragMoveEvent *event)
{
    if (fromEmapTree(event->source()) && m_editMode && m_target.contains(event->position())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}

void ZKEditEmapWidget::dropEvent(QDropEvent *event)
{
    const QPointF p = event->position();
    if (!fromEmapTree(event->source()) || !m_target.contains(p) || !m_editMode) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    if (!ZKRights::check(ZKRights::EmapEdit))
        return;
    // The payload names the channel by ID; it is looked up in the tree, never trusted as an address.
    QByteArray bytes = event->mimeData()->data(QString::fromLatin1(kDragFormat));
    QDataStream in(&bytes, QIODevice::ReadOnly);
    qint64 id = 0;
    in >> id;
    // A payload too short for a qint64 sets the stream's status, and nothing is placed. A channel
    // already on this map is not placed twice.
    ZKGroupChannel *channel = in.status() == QDataStream::Ok ? channelById(int(id)) : nullptr;
    if (channel && !hasChannel(int(channel->ID)))
        placeChannel(channel, p);
    emit showEditEmapObjectButton(true, 0);
}
