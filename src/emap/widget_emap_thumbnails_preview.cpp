/*
 * Draws the whole map small, with a frame for the part on show, and keeps that frame, m_view, as
 * the coordinate frame for the canvas and the object records. The canvas sets it through setView
 * or writes m_view itself; the user drags it in the picture area, whose events arrive through
 * eventFilter. Both setView and a drag emit updateEditEmapRequest, from which the canvas
 * recomputes its picture section and icon places. After setMap the frame is the sentinel, and
 * dragging stays off until a view is set.
 */
#include "widget_emap_thumbnails_preview.h"

#include "widget_emap_object.h"
#include "zkemap.h"
#include "zkemapobject.h"
#include "zkemaptable.h"
#include "zkpiclable.h"

#include "common/model_servicelocator.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QToolButton>

namespace {
constexpr double kSizeEps = 1e-11;
constexpr double kHeightEps = 1e-9;
constexpr double kOffsetEps = 1e-9;
} // namespace

// The button (15) and the picture area (210) take 225 of the 230 pixels, leaving 5 to the spacer.
// When the picture area is hidden, the spacer takes its room too and the button moves to the right
// edge.
widget_emap_thumbnails_preview::widget_emap_thumbnails_preview(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("widget_emap_thumbnails_preview"));
    setWindowTitle(QStringLiteral("Form"));
    setFixedSize(kWidth, kAreaHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_toolButton = new QToolButton(this);
    m_toolButton->setObjectName(QStringLiteral("toolButton"));
    m_toolButton->setFixedSize(15, 45);
    m_toolButton->setCheckable(true);
    m_toolButton->setChecked(true);
    layout->addWidget(m_toolButton);
    m_Fullwidget = new QWidget(this);
    m_Fullwidget->setObjectName(QStringLiteral("m_Fullwidget"));
    m_Fullwidget->setFixedSize(kAreaWidth, kAreaHeight);
    layout->addWidget(m_Fullwidget);
    m_Fullwidget->installEventFilter(this);
    m_view = sentinel();
    connect(m_toolButton, &QToolButton::clicked, this, &widget_emap_thumbnails_preview::showPanel);
    m_toolButton->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("show"))));
}

// Puts the frame back to the sentinel without emitting updateEditEmapRequest, so the caller has to
// set a view or call refresh() afterwards. A null label, or one without a map, leaves an empty
// picture.
void widget_emap_thumbnails_preview::setMap(ZKPicLable *label)
{
    m_selected = nullptr;
    m_label = label;
    m_view = sentinel();
    m_image = QPixmap();
    if (label && label->emap())
        m_image.load(label->emap()->Path);
    m_Fullwidget->update();
}

void widget_emap_thumbnails_preview::refresh()
{
    emit updateEditEmapRequest();
    m_Fullwidget->update();
}

// Sizes and offsets are in picture-area pixels. Both sizes 0 mean the whole map; otherwise the
// size is applied first, and the offset then moves the frame within the limits of that size. Each
// path ends in refresh(), so the canvas follows even when nothing changed.
void widget_emap_thumbnails_preview::setView(double w, double h, double dx, double dy)
{
    const double W = kAreaWidth, H = kAreaHeight;
    if (w > -kSizeEps && w < kSizeEps && h > -kSizeEps && h < kSizeEps) {
        m_view = QRectF(0, 0, W, H);
        refresh();
        return;
    }
    if (w > kSizeEps && h > kSizeEps) {
        if (w != m_view.width()) {
            if (w == W) {
                m_view.setX(0);
                m_view.setWidth(W);
            } else if (m_view.x() + w > W - 1) {
                // A frame that would cross 209 is pushed back: x 150 with w 105 would end at 255,
                // so x becomes 209 - 105 = 104. A width of 209 or more takes the full 210 from x
                // 0.
                if ((W - 1) - w < kSizeEps) {
                    m_view.moveLeft(0);
                    m_view.setWidth(W);
                } else {
                    m_view.moveLeft((W - 1) - w);
                    m_view.setWidth(w);
                }
            } else {
                m_view.setWidth(w);
            }
        }
        if (h != m_view.height()) {
            if (h == H) {
                m_view.moveTop(0);
                m_view.setHeight(H);
            } else if (m_view.y() + h > H - 1) {
                if ((H - 1) - h < kHeightEps) {
                    m_view.moveTop(0);
                    m_view.setHeight(H);
                } else {
                    m_view.moveTop((H - 1) - h);
                    m_view.setHeight(h);
                }
            } else {
                m_view.setHeight(h);
            }
        }
        if (dx > kOffsetEps) {
            if (m_view.x() + m_view.width() + dx <= W - 1)
                m_view.moveLeft(m_view.x() + dx);
            else if ((W - 1) - m_view.width() < 1e-7)
                m_view.moveLeft(0);
            else
                m_view.moveLeft((W - 1) - m_view.width());
        } else if (dx < -kOffsetEps) {
            m_view.moveLeft(m_view.x() + dx >= 1e-8 ? m_view.x() + dx : 0);
        }
        if (dy > 1e-8) {
            if (m_view.y() + m_view.height() + dy <= H - 1)
                m_view.moveTop(m_view.y() + dy);
            else if ((H - 1) - m_view.height() < 1e-7)
                m_view.moveTop(0);
            else
                m_view.moveTop((H - 1) - m_view.height());
        } else if (dy < -kOffsetEps || dy > kOffsetEps) {
            m_view.moveTop(m_view.y() + dy >= 0 ? m_view.y() + dy : 0);
        }
    }
    refresh();
}

// x and y are offsets from the frame's corner, which is added back before the row is written. The
// record changes in memory even if the write fails. True also comes back when nothing was stored:
// no icon, no record, or a point left of or above the frame.
bool widget_emap_thumbnails_preview::setObjectPosition(double x, double y, Widget_emap_Object *icon)
{
    // (0, 0) is a real position: the view's top-left corner.
    if (!icon || !icon->record() || x < -1e-14 || y < -1e-14)
        return true;
    ZKEmapObject *record = icon->record();
    record->CoordinateX = x + m_view.x();
    record->CoordinateY = y + m_view.y();
    ZKEmapObjectTable table;
    return table.updateObject(record);
}

void widget_emap_thumbnails_preview::showPanel(bool)
{
    const bool hide = m_Fullwidget->isVisible();
    m_Fullwidget->setVisible(!hide);
    m_toolButton->setIcon(QIcon(Model_ServiceLocator::iconPath(hide ? QStringLiteral("hide") : QStringLiteral("show"))));
}

void widget_emap_thumbnails_preview::paintArea()
{
    QPainter painter(m_Fullwidget);
    const QRect area = m_Fullwidget->rect();
    if (!m_image.isNull())
        painter.drawPixmap(area, m_image);
    QPen pen(Qt::black);
    pen.setWidth(5);
    painter.setPen(pen);
    painter.setBrush(QColor(248, 252, 127, 127));
    painter.drawRect(m_view);
    const int right = area.right(), bottom = area.bottom();
    painter.drawLine(area.left(), area.top(), right, area.top());
    painter.drawLine(right, bottom, right, area.top());
    painter.drawLine(right, bottom, area.left(), bottom);
    painter.drawLine(area.left(), area.top(), area.left(), bottom);
}

// The sentinel stands for a view not set yet. Clearing the anchor cancels the drag that a press
// has just started, since an anchor of (0, 0) means that no drag is under way.
void widget_emap_thumbnails_preview::disarmOnSentinel(QEvent *event)
{
    if (m_view == sentinel()) {
        m_anchorX = 0;
        m_anchorY = 0;
        event->ignore();
    }
}

// Returning true keeps the picture area's events from its own handlers, so its painting and mouse
// handling happen only here.
bool widget_emap_thumbnails_preview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_Fullwidget)
        return QWidget::eventFilter(watched, event);
    if (m_Fullwidget->isHidden())
        return true;
    switch (event->type()) {
    case QEvent::Paint: paintArea(); break;
    case QEvent::MouseButtonPress: {
        const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (m_view.contains(p)) {
            m_anchorX = p.x();
            m_anchorY = p.y();
            event->accept();
        }
        disarmOnSentinel(event);
        break;
    }
    case QEvent::MouseMove: {
        const QPoint p = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (m_view.contains(p) && m_view != sentinel() && (m_anchorX != 0 || m_anchorY != 0)) {
            const double W = kAreaWidth, H = kAreaHeight;
            int dx = p.x() - m_anchorX;
            int dy = p.y() - m_anchorY;
            // A step that would cross an edge is dropped for that axis, not shortened: x 100,
            // width 105 and dx 10 reach 215, past 210, so dx becomes 0 while dy may still apply.
            if (!((m_view.x() + dx + m_view.width() <= W || dx < 1) && (m_view.x() + dx >= 0 || dx >= 0)))
                dx = 0;
            if (!((m_view.y() + dy + m_view.height() <= H || dy < 1) && (m_view.y() + dy >= 0 || dy >= 0)))
                dy = 0;
            m_view.translate(dx, dy);
            m_Fullwidget->update();
            emit updateEditEmapRequest();
            m_anchorX = p.x();
            m_anchorY = p.y();
            event->accept();
        } else if (m_view.contains(p)) {
            emit updateEditEmapRequest();
        }
        disarmOnSentinel(event);
        break;
    }
    default: break;
    }
    return true;
}
