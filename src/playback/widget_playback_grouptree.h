#pragma once

#include <QPoint>
#include <QTreeWidget>

class QAction;
class QMenu;

// A three-level tree (group, device, channel) with check boxes in column 0 whose states
// propagate: checking or unchecking an item sets its enabled children, and a change below
// recomputes the parents as checked, unchecked or partially checked. The owner fills it.
class Widget_Playback_GroupTree : public QTreeWidget
{
    Q_OBJECT
public:
    static constexpr char kDragFormat[] = "Item";

    explicit Widget_Playback_GroupTree(QWidget *parent = nullptr);

    void setItemsDraggable(bool draggable);
    bool itemsDraggable() const { return m_itemsDraggable; }

    // The mime data a drag of the item carries (null for an item that is not a channel).
    static QMimeData *dragData(QTreeWidgetItem *item);
    QMenu *contextMenu() const { return m_menu; }
    QTreeWidgetItem *menuItem() const { return m_menuItem; }

public slots:
    void expandGroup();
    void collapseGroup();
    void treeItemChanged(QTreeWidgetItem *item, int column);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Drags start in mouseMoveEvent, with the tree's own format; the view starts none itself.
    void startDrag(Qt::DropActions) override {}

private:
    void recomputeAncestors(QTreeWidgetItem *leaf);

    QPoint m_pressPos;
    QMenu *m_menu = nullptr;
    QAction *m_expand = nullptr;
    QAction *m_collapse = nullptr;
    QTreeWidgetItem *m_menuItem = nullptr;
    bool m_itemsDraggable = true;
};
