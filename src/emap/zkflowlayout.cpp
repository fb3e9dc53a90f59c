/*
 * Arranges items from left to right and starts a new row when the next one would pass the right
 * edge. One routine, doLayout, does both the measuring for heightForWidth and the placing for
 * setGeometry, so the height announced and the rows drawn follow the same arithmetic. The layout
 * owns the items added to it until takeAt hands them out.
 */
#include "zkflowlayout.h"

#include <QWidget>

ZKFlowlayout::ZKFlowlayout(QWidget *parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent), m_hSpace(hSpacing), m_vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

ZKFlowlayout::ZKFlowlayout(int margin, int hSpacing, int vSpacing)
    : m_hSpace(hSpacing), m_vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

ZKFlowlayout::~ZKFlowlayout()
{
    // takeAt passes ownership to the caller and returns null once the list is empty, which ends
    // the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void ZKFlowlayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int ZKFlowlayout::horizontalSpacing() const
{
    return m_hSpace >= 0 ? m_hSpace : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int ZKFlowlayout::verticalSpacing() const
{
    return m_vSpace >= 0 ? m_vSpace : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

int ZKFlowlayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *ZKFlowlayout::itemAt(int index) const
{
    // An index out of range gives null, which Qt relies on to find the end when it walks a layout.
    return m_items.value(index);
}

QLayoutItem *ZKFlowlayout::takeAt(int index)
{
    if (index >= 0 && index < m_items.size())
        return m_items.takeAt(index);
    return nullptr;
}

Qt::Orientations ZKFlowlayout::expandingDirections() const
{
    return {};
}

bool ZKFlowlayout::hasHeightForWidth() const
{
    return true;
}

int ZKFlowlayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), true);
}

void ZKFlowlayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

QSize ZKFlowlayout::sizeHint() const
{
    return minimumSize();
}

QSize ZKFlowlayout::minimumSize() const
{
    QSize size;
    // The widest and the tallest item set the minimum, since rows can wrap until each holds one
    // item.
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    size += QSize(m.left() + m.right(), m.top() + m.bottom());
    return size;
}

int ZKFlowlayout::doLayout(const QRect &rect, bool testOnly) const
{
    int left, top, right, bottom;
    getContentsMargins(&left, &top, &right, &bottom);
    const QRect effective = rect.adjusted(+left, +top, -right, -bottom);
    int x = effective.x();
    int y = effective.y();
    int lineHeight = 0;

    for (QLayoutItem *item : m_items) {
        const QWidget *w = item->widget();
        int spaceX = horizontalSpacing();
        // Spacing is still -1 when neither the constructor nor a parent supplied one; the item's
        // own style decides then.
        if (spaceX == -1 && w)
            spaceX = w->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
        int spaceY = verticalSpacing();
        if (spaceY == -1 && w)
            spaceY = w->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical);
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + spaceX;
        // With a width of 100, spacing 10 and items 40 wide, the third item starts at 100 and
        // would end at 140, past the edge, so it wraps. A zero lineHeight marks the first item of
        // a row, which stays even when it is too wide, or an empty row would precede it.
        if (nextX - spaceX > effective.right() && lineHeight > 0) {
            x = effective.x();
            y = y + lineHeight + spaceY;
            nextX = x + hint.width() + spaceX;
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = qMax(lineHeight, hint.height());
    }
    // The top margin is already in y. With margins of 5 and one row 20 high this gives 5 + 20 - 0
    // + 5 = 30.
    return y + lineHeight - rect.y() + bottom;
}

int ZKFlowlayout::smartSpacing(QStyle::PixelMetric pm) const
{
    // The parent is the widget for a top-level layout and the enclosing layout for a nested one,
    // which is why the cast below holds.
    QObject *parent = this->parent();
    if (!parent)
        return -1;
    if (parent->isWidgetType()) {
        auto *pw = static_cast<QWidget *>(parent);
        return pw->style()->pixelMetric(pm, nullptr, pw);
    }
    return static_cast<QLayout *>(parent)->spacing();
}
