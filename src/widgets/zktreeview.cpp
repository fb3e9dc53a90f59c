/*
 * Runs the group tree's menus and the dragging of its channel rows. A left press stores the
 * position, later moves are measured from it, and past the drag distance the pressed row is packed
 * by makeDragData and passed to execDrag. A receiver unpacks it with readDragData, which turns
 * down data without this process's token. The menu actions work on the current row, and their
 * exclusive group lets only one of them carry the check mark.
 */
#include "zktreeview.h"

#include "common/uitexttable.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupsmodel.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDataStream>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QRandomGenerator>

const char *const ZkTreeView::kDragFormat = "DragedIndex";

namespace {
// A secret of this process: drag data carrying it was made here, not by another program.
const QByteArray &processToken()
{
    // Made at the first call and kept until the program ends, so data packed earlier still
    // matches.
    static const QByteArray token = [] {
        QByteArray bytes(16, Qt::Uninitialized);
        // Four 32-bit numbers fill the 16 bytes exactly; a larger count would write past the
        // array.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
        return bytes;
    }();
    return token;
}

qint64 rowId(const QModelIndex &index)
{
    if (const auto *groups = qobject_cast<const ZKGroupsModel *>(index.model())) {
        // The internal pointer is read as a channel only after the item type has confirmed it,
        // because the cast itself checks nothing. Groups and devices give -1, as does a row of
        // another model without a value under kDragIdRole.
        if (groups->itemType(index) == ZKGroupsModel::ChannelItem)
            return static_cast<const ZKGroupChannel *>(index.internalPointer())->ID;
        return -1;
    }
    const QVariant id = index.data(ZkTreeView::kDragIdRole);
    return id.isValid() ? id.toLongLong() : -1;
}
} // namespace

ZkTreeView::ZkTreeView(QWidget *parent)
    : QTreeView(parent)
    , m_menu(new QMenu(this))
    , m_emptyMenu(new QMenu(this))
{
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    setHeaderHidden(true);
    setAnimated(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    auto *group = new QActionGroup(this);
    group->setExclusive(true);
    m_expandAction = m_menu->addAction(uiText(kExpandText));
    m_collapseAction = m_menu->addAction(uiText(kCollapseText));
    for (QAction *action : {m_expandAction, m_collapseAction}) {
        action->setCheckable(true);
        group->addAction(action);
    }
    // triggered comes from a user's choice and not from setChecked, so contextMenuEvent can move
    // the check mark without expanding or collapsing anything.
    connect(m_expandAction, &QAction::triggered, this, &ZkTreeView::expandGroup);
    connect(m_collapseAction, &QAction::triggered, this, &ZkTreeView::collapseGroup);
}

void ZkTreeView::setChannelDragEnabled(bool on)
{
    m_channelDrag = on;
}

int ZkTreeView::rowLevel(const QModelIndex &index)
{
    if (!index.isValid())
        return 0;
    int level = 1;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++level;
    return level;
}

QMimeData *ZkTreeView::makeDragData(const QModelIndex &index)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The order and widths are a contract with readDragData: 4 bytes of kind, 8 of ID, then the
    // token with its length. A change here has to be made there as well.
    out << qint32(kChannelKind) << qint64(rowId(index)) << processToken();
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kDragFormat), bytes);
    return mime;
}

bool ZkTreeView::readDragData(const QMimeData *data, qint32 &kind, qint64 &id)
{
    if (!data || !data->hasFormat(QString::fromLatin1(kDragFormat)))
        return false;
    const QByteArray bytes = data->data(QString::fromLatin1(kDragFormat));
    QDataStream in(bytes);
    qint32 k = 0;
    qint64 i = -1;
    QByteArray token;
    in >> k >> i >> token;
    // A stream that is too short, has bytes left over or carries another token is rejected. The
    // values sit in locals until then, so the caller's kind and id stay untouched on failure.
    if (in.status() != QDataStream::Ok || !in.atEnd() || token != processToken())
        return false;
    kind = k;
    id = i;
    return true;
}

void ZkTreeView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressPosition = event->position().toPoint();
        // A new press gives the row another chance to pass the drag check.
        m_dragRefused = false;
    }
    QTreeView::mousePressEvent(event);
}

void ZkTreeView::mouseMoveEvent(QMouseEvent *event)
{
    // The distance is the sum of both axes: with a start distance of 10, a move of 6 across and 4
    // down is enough.
    if ((event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        // The pressed row travels, wherever the cursor is by now.
        const QModelIndex index = indexAt(m_pressPosition);
        // A refused drag is told once per press, not at every move after it.
        if (m_channelDrag && index.isValid() && rowLevel(index) >= 3 && !m_dragRefused && m_dragCheck
            && !m_dragCheck(index))
            m_dragRefused = true;
        if (m_channelDrag && index.isValid() && rowLevel(index) >= 3 && !m_dragRefused) {
            auto *drag = new QDrag(this);
            // The drag takes ownership of the mime data, so nothing here deletes it.
            drag->setMimeData(makeDragData(index));
            drag->setPixmap(QPixmap(QStringLiteral(":/icons/res/gray/channel.png"))
                                .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            execDrag(drag);
        }
    }
    QTreeView::mouseMoveEvent(event);
}

void ZkTreeView::setChannelDragCheck(std::function<bool(const QModelIndex &)> check)
{
    m_dragCheck = std::move(check);
}

void ZkTreeView::execDrag(QDrag *drag)
{
    drag->exec(Qt::MoveAction);
    // One drag object per drag, not one more child of the view each time.
    drag->deleteLater();
}

void ZkTreeView::popupMenu(QMenu *menu, const QPoint &globalPos)
{
    menu->popup(globalPos);
}

void ZkTreeView::contextMenuEvent(QContextMenuEvent *event)
{
    // indexAt expects viewport coordinates, hence the mapping from the global position.
    const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (!index.isValid())
        return;
    event->accept();
    const int level = rowLevel(index);
    if (level == 1) {
        if (isExpanded(index))
            m_expandAction->setChecked(true);
        else
            m_collapseAction->setChecked(true);
        popupMenu(m_menu, event->globalPos());
    } else if (level == 2) {
        popupMenu(m_menu, event->globalPos());
    } else {
        popupMenu(m_emptyMenu, event->globalPos());
    }
}

// Opens the current row and its direct children. Rows further down keep their own state.
void ZkTreeView::expandGroup()
{
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return;
    expand(index);
    for (int row = 0;; ++row) {
        // The child count is not asked for; the loop ends when the model returns an invalid index
        // past the last child.
        const QModelIndex child = model()->index(row, 0, index);
        if (!child.isValid())
            break;
        expand(child);
    }
}

void ZkTreeView::collapseGroup()
{
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return;
    collapse(index);
    // The children are closed too, as the tree remembers their state: otherwise opening the group
    // again would show them still expanded.
    for (int row = 0;; ++row) {
        const QModelIndex child = model()->index(row, 0, index);
        if (!child.isValid())
            break;
        collapse(child);
    }
}
