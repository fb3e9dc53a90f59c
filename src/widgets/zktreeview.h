#pragma once

#include <QPoint>
#include <QTreeView>

#include <functional>

class QAction;
class QDrag;
class QMenu;
class QMimeData;

// The read-only tree of groups, devices and channels beside the playback pages' players: an
// expand and collapse menu and, when switched on, dragging channel rows onto the players.
class ZkTreeView : public QTreeView
{
    Q_OBJECT
public:
    static constexpr int kExpandText = 1625;
    static constexpr int kCollapseText = 1626;
    static constexpr int kChannelKind = 3;
    // Models other than the groups model give the ID of a dragged row under this role.
    static constexpr int kDragIdRole = Qt::UserRole + 64;
    static const char *const kDragFormat; // "DragedIndex"

    explicit ZkTreeView(QWidget *parent = nullptr);

    void setChannelDragEnabled(bool on);
    bool isChannelDragEnabled() const { return m_channelDrag; }
    // Asked before a channel row's drag starts; false refuses it (the check tells why).
    void setChannelDragCheck(std::function<bool(const QModelIndex &)> check);

    QMenu *menu() const { return m_menu; }
    QMenu *emptyMenu() const { return m_emptyMenu; }
    QAction *expandAction() const { return m_expandAction; }
    QAction *collapseAction() const { return m_collapseAction; }

    // 1 for a row without parent (group), 2 for its children (device), 3 or more below (channel).
    static int rowLevel(const QModelIndex &index);
    // The drag data of a row: kind and ID in this process's stream, with the process's own token.
    static QMimeData *makeDragData(const QModelIndex &index);
    // Reads drag data made by this very process; false for anything else.
    static bool readDragData(const QMimeData *data, qint32 &kind, qint64 &id);

public slots:
    void expandGroup();
    void collapseGroup();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Runs the drag until the drop has ended.
    virtual void execDrag(QDrag *drag);

private:
    void popupMenu(QMenu *menu, const QPoint &globalPos);

    QPoint m_pressPosition;
    QMenu *m_menu;
    QMenu *m_emptyMenu;
    QAction *m_expandAction;
    QAction *m_collapseAction;
    bool m_channelDrag = false;
    bool m_dragRefused = false;
    std::function<bool(const QModelIndex &)> m_dragCheck;
};
