/*
 * Keeps the check boxes of a group, device and channel tree consistent, starts drags of channel
 * items and offers an expand/collapse menu on groups. Every item change enters treeItemChanged,
 * which pushes a full state down to the children; a changed leaf then recomputes its ancestors
 * through recomputeAncestors. Both directions set states that fire the same signal again, and the
 * recursion ends because setting an unchanged state emits nothing and partial states are ignored.
 * The mouse handlers share the press position, while the menu handler and the two menu slots share
 * the remembered group item.
 */
#include "widget_playback_grouptree.h"

#include "common/uitexttable.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDataStream>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

namespace {

constexpr int kExpandText = 1625;
constexpr int kCollapseText = 1626;
constexpr int kDragIconSize = 16;

const char kCheckBoxStyle[] =
    "QCheckBox::indicator{border-left: 2px groove  #808080;border-top: 2px groove  #808080;"
    "border-right: 1px solid  rgb(235,235,235);border-bottom: 1px solid   rgb(235,235,235);"
    "border-radius: 2px;background-color:rgb(255,255,255);}"
    "QCheckBox::indicator:checked{image: url(:/icons/res/gray/checkbox-checked.png);}";

// True at a depth of exactly two parents: groups, devices and anything nested deeper are rejected,
// as is null.
bool isChannelItem(const QTreeWidgetItem *item)
{
    return item && item->parent() && item->parent()->parent() && !item->parent()->parent()->parent();
}

} // namespace

Widget_Playback_GroupTree::Widget_Playback_GroupTree(QWidget *parent)
    : QTreeWidget(parent)
    , m_menu(new QMenu(this))
{
    header()->hide();
    m_expand = m_menu->addAction(uiText(kExpandText));
    m_collapse = m_menu->addAction(uiText(kCollapseText));
    m_expand->setCheckable(true);
    m_collapse->setCheckable(true);
    connect(m_expand, &QAction::triggered, this, &Widget_Playback_GroupTree::expandGroup);
    connect(m_collapse, &QAction::triggered, this, &Widget_Playback_GroupTree::collapseGroup);
    // Connected here, before any owner connects, so owners see the propagated states.
    connect(this, &QTreeWidget::itemChanged, this, &Widget_Playback_GroupTree::treeItemChanged);
    setStyleSheet(QString::fromLatin1(kCheckBoxStyle));
    setDragEnabled(m_itemsDraggable);
}

void Widget_Playback_GroupTree::setItemsDraggable(bool draggable)
{
    m_itemsDraggable = draggable;
    setDragEnabled(draggable);
}

void Widget_Playback_GroupTree::expandGroup()
{
    if (!m_menuItem)
        return;
    // The devices are opened as well, so the channels show at once and not just the next level.
    m_menuItem->setExpanded(true);
    for (int i = 0; i < m_menuItem->childCount(); ++i)
        m_menuItem->child(i)->setExpanded(true);
}

void Widget_Playback_GroupTree::collapseGroup()
{
    if (!m_menuItem)
        return;
    // Closing the devices too means that a later click on the group's own arrow shows them folded.
    m_menuItem->setExpanded(false);
    for (int i = 0; i < m_menuItem->childCount(); ++i)
        m_menuItem->child(i)->setExpanded(false);
}

void Widget_Playback_GroupTree::treeItemChanged(QTreeWidgetItem *item, int)
{
    if (!item)
        return;
    const Qt::CheckState state = item->checkState(0);
    // A partial state is a result computed from below; pushing it down would overwrite the very
    // children it sums up.
    if (state == Qt::PartiallyChecked)
        return;
    if (item->childCount() > 0) {
        // Each child set here runs this slot again. Checking a device with three unchecked
        // channels makes it partial after the first and second, then checked after the third,
        // whose own push finds nothing left to change.
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem *child = item->child(i);
            if (!child->isDisabled())
                child->setCheckState(0, state);
        }
        return;
    }
    recomputeAncestors(item);
}

void Widget_Playback_GroupTree::recomputeAncestors(QTreeWidgetItem *leaf)
{
    QTreeWidgetItem *parent = leaf->parent();
    bool firstLevel = true;
    while (parent) {
        const int total = parent->childCount();
        int checked = 0, unchecked = 0, disabledOpen = 0;
        for (int i = 0; i < total; ++i) {
            const QTreeWidgetItem *child = parent->child(i);
            const Qt::CheckState s = child->checkState(0);
            // Checked is tested first, so a disabled channel that is already checked still counts
            // as checked and stays in the grantable total.
            if (s == Qt::Checked)
                ++checked;
            else if (firstLevel && child->isDisabled())
                ++disabledOpen;
            else if (s == Qt::Unchecked)
                ++unchecked;
        }
        // Reading the state again after each set: setting it runs this slot for the parent.
        if (firstLevel) {
            // Disabled channels that are not checked cannot be granted: they do not keep a
            // device from showing checked.
            const int grantable = total - disabledOpen;
            // With four channels, one of them disabled and unchecked, grantable is 3: three
            // checked give a checked device, two a partial one and none an unchecked one.
            if (checked == 0 && (unchecked > 0 || disabledOpen > 0))
                parent->setCheckState(0, Qt::Unchecked);
            else if (checked > 0 && checked < grantable)
                parent->setCheckState(0, Qt::PartiallyChecked);
            else if (checked > 0 && checked == grantable)
                parent->setCheckState(0, Qt::Checked);
        } else {
            // Partially checked children fall in neither count, so one checked and one partial
            // device make the group partial.
            if (checked == total)
                parent->setCheckState(0, Qt::Checked);
            else if (unchecked == total)
                parent->setCheckState(0, Qt::Unchecked);
            else
                parent->setCheckState(0, Qt::PartiallyChecked);
        }
        firstLevel = false;
        parent = parent->parent();
    }
}

QMimeData *Widget_Playback_GroupTree::dragData(QTreeWidgetItem *item)
{
    if (!isChannelItem(item))
        return nullptr;
    // The caller owns the returned object until it hands it on, as mouseMoveEvent does to QDrag.
    auto *data = new QMimeData;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The number is widened to 64 bits, so the payload has eight bytes whatever the pointer size;
    // a reader must take it out as qint64.
    out << qint64(item->data(0, Qt::UserRole).value<quintptr>());
    data->setData(QString::fromLatin1(kDragFormat), bytes);
    return data;
}

void Widget_Playback_GroupTree::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPos = event->position().toPoint();
    QTreeWidget::mousePressEvent(event);
}

void Widget_Playback_GroupTree::mouseMoveEvent(QMouseEvent *event)
{
    // The item comes from the press position, since the pointer may already be over a neighbouring
    // row once the start distance is reached.
    if ((event->buttons() & Qt::LeftButton) && m_itemsDraggable
        && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        if (QMimeData *data = dragData(itemAt(m_pressPos))) {
            auto *drag = new QDrag(this);
            drag->setMimeData(data);
            drag->setPixmap(QPixmap(QStringLiteral(":/icons/res/gray/channel.png"))
                                .scaled(kDragIconSize, kDragIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            drag->exec(Qt::MoveAction);
        }
    }
    QTreeWidget::mouseMoveEvent(event);
}

void Widget_Playback_GroupTree::contextMenuEvent(QContextMenuEvent *event)
{
    QTreeWidgetItem *item = itemAt(event->pos());
    // Anywhere but on a group the remembered item becomes null, which also turns expandGroup and
    // collapseGroup into no-ops.
    m_menuItem = item && !item->parent() ? item : nullptr;
    if (!m_menuItem)
        return;
    // Triggering a checkable action flips its mark, so both marks are set anew from the real state
    // before each popup.
    m_expand->setChecked(m_menuItem->isExpanded());
    m_collapse->setChecked(!m_menuItem->isExpanded());
    m_menu->popup(event->globalPos());
}
