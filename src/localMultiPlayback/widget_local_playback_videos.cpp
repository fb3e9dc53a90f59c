/*
 * Builds the video grid of the local playback page, its layouts, and the pop-up that chooses among
 * them. A row of kLayouts is the shared key: the manager makes one layout per row, the chooser one
 * button per row, and the number currentIndexChanged carries is the row that layout(index)
 * returns. The grid widget turns a channel dropped from the record tree, or a double click, into a
 * signal naming the child widget under the pointer, and leaves the answer to its receivers. For
 * full screen it leaves its QStackedWidget and becomes a window of its own, so it remembers the
 * stack to find the way back.
 */
#include "widget_local_playback_videos.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkgroupchannel.h"
#include "liveview/livesupport.h"
#include "liveview/zkvideoscreenlayout.h"
#include "localrecord/mediafilerights.h"
#include "localrecord/zktreemodel.h"
#include "widgets/zktreeview.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QToolButton>

namespace {
constexpr int kTextNoLocalPlaybackRight = 8700;

struct LayoutSpec
{
    int grid;
    QVector<ZKVideoScreenLayout::Pane> merges; // row, column, edge
    const char *button;
    const char *icon;
    const char *text;
};

// Each merge of edge n turns n * n cells into one pane, which is how a square grid reaches the
// count in the last column: 3 x 3 with one merge of 2 gives 9 - 3 = 6, and 7 x 7 gives 49 - 3 * 3
// - 8 = 32. The row order is also the order of the responses table and of the choose() arguments,
// so a row must not be moved or inserted alone.
const LayoutSpec kLayouts[ZKPlayBackVideoScreenLayoutManager::kLayoutCount] = {
    {1, {}, "m_pBtn1", "mainview-fullscreen_2", "1"},
    {2, {}, "m_pBtn4", "mainview-layout4_2", "4"},
    {3, {{0, 0, 2}}, "m_pBtn6", "mainview-layout6", "6"},
    {4, {{0, 0, 3}}, "m_pBtn8", "mainview-layout8", "8"},
    {3, {}, "m_pBtn9", "mainview-layout9", "9"},
    {5, {{0, 0, 4}}, "m_pBtn10", "mainview-layout10-1", "10"},
    {4, {{1, 1, 2}}, "m_pBtn13", "mainview-layout13", "13"},
    {4, {}, "m_pBtn16", "mainview-layout16", "16"},
    {5, {{0, 0, 3}}, "m_pBtn17", "mainview-layout17", "17"},
    {5, {{0, 0, 2}}, "m_pBtn22", "mainview-layout22", "22"},
    {5, {}, "m_pBtn25", "mainview-layout25", "25"},
    {7, {{0, 0, 2}, {0, 2, 2}, {2, 0, 2}, {2, 2, 3}}, "m_pBtn32", "mainview-layout32", "32"},
};

// source() is null for a drag begun in another application, and the cast then yields null too, so
// such drags are refused along with those of other widgets.
bool fromTreeView(const QDropEvent *event)
{
    return qobject_cast<ZkTreeView *>(event->source()) != nullptr;
}
} // namespace

// --- layouts ---------------------------------------------------------------------------------

ZKPlayBackVideoScreenLayoutManager *ZKPlayBackVideoScreenLayoutManager::instance()
{
    static auto *manager = new ZKPlayBackVideoScreenLayoutManager; // lives until the process ends
    return manager;
}

ZKPlayBackVideoScreenLayoutManager::ZKPlayBackVideoScreenLayoutManager()
{
    for (const LayoutSpec &spec : kLayouts) {
        auto *layout = new ZKVideoScreenLayout(quint8(spec.grid), quint8(spec.grid), this);
        for (const ZKVideoScreenLayout::Pane &m : spec.merges)
            layout->mergeCells(m.row, m.column, m.span);
        // Appended in table order, so an index into m_layouts equals the row of kLayouts.
        m_layouts.append(layout);
    }
}

// Gives null for an index outside the table, so a caller has to check the result.
ZKVideoScreenLayout *ZKPlayBackVideoScreenLayoutManager::layout(int index) const
{
    return (index >= 0 && index < m_layouts.size()) ? m_layouts.at(index) : nullptr;
}

// The cast only matches the element type of the vector; the layout is compared by address and not
// touched. A layout that is not in the table, null included, gives -1.
int ZKPlayBackVideoScreenLayoutManager::indexOf(const ZKVideoScreenLayout *layout) const
{
    return int(m_layouts.indexOf(const_cast<ZKVideoScreenLayout *>(layout)));
}

// --- grid ------------------------------------------------------------------------------------

Widget_Local_Playback_Videos::Widget_Local_Playback_Videos(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Widget_Local_Playback_Videos"));
    setAcceptDrops(true);
    // Lets a click or the Tab key bring the keyboard here, which keyPressEvent needs to see
    // Escape.
    setFocusPolicy(Qt::StrongFocus);
}

void Widget_Local_Playback_Videos::toggleFullScreen()
{
    // Looked up once, while the grid is still a page of the stack: in full screen it has no
    // parent, and the way back depends on this pointer.
    if (!m_pStackedWidget)
        m_pStackedWidget = qobject_cast<QStackedWidget *>(parentWidget());
    if (!m_pStackedWidget)
        return;
    if (m_bFullScreen) {
        showNormal();
        // Takes off the window and frameless flags before the grid becomes a child again. Changing
        // flags or parent hides a widget, hence the show() further down.
        setWindowFlags(Qt::Widget);
        setParent(m_pStackedWidget);
        // The page is added at the end of the stack, so its index may differ from the one it had;
        // it is made current by pointer for that reason.
        m_pStackedWidget->addWidget(this);
        m_pStackedWidget->setCurrentWidget(this);
        show();
        m_bFullScreen = false;
        if (QWidget *top = m_pStackedWidget->window())
            top->show();
        return;
    }
    // removeWidget takes the page out of the stack's layout but leaves the stack as its parent;
    // the setParent call below is what detaches it.
    m_pStackedWidget->removeWidget(this);
    // A window of its own (a sub-window does not get the keyboard on every window manager).
    setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
    if (QWidget *top = m_pStackedWidget->window())
        top->hide();
    // The position decides which screen showFullScreen fills: the one under the mouse pointer.
    move(QCursor::pos());
    // Set before the window is shown, so that handlers run by the resulting show and resize events
    // already see isFullScreenShown() true.
    m_bFullScreen = true;
    showFullScreen();
    setFocus();
}

void Widget_Local_Playback_Videos::dragEnterEvent(QDragEnterEvent *event)
{
    if (!fromTreeView(event))
        return;
    // The action is forced to a move, whatever the drag proposed; dragMoveEvent and dropEvent do
    // the same, so the answer stays equal throughout the drag.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void Widget_Local_Playback_Videos::dragMoveEvent(QDragMoveEvent *event)
{
    if (!fromTreeView(event))
        return;
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void Widget_Local_Playback_Videos::dropEvent(QDropEvent *event)
{
    if (!fromTreeView(event))
        return;
    event->setDropAction(Qt::MoveAction);
    // Accepted before the payload is read: a drop with unreadable data or without the playback
    // right still counts as taken, and just has no effect on the grid.
    event->accept();
    qint32 kind = 0;
    qint64 id = -1;
    if (!ZkTreeView::readDragData(event->mimeData(), kind, id) || kind != ZkTreeView::kChannelKind)
        return;
    // The channel is looked up by its id in the record tree, never taken from the drag's bytes.
    ZKTreeModel *tree = ZKTreeModel::instance();
    ZKGroupChannel *channel = tree ? tree->channelById(id) : nullptr;
    if (!channel)
        return;
    if (!MediaFileRights::allowsChannelPlayback(channel->ID)) {
        LiveNotice::text(uiText(kTextNoLocalPlaybackRight));
        return;
    }
    // childAt gives the deepest widget at that point, so the receiver may get one nested inside a
    // pane. Over bare grid there is no child and nothing is emitted.
    if (QWidget *child = childAt(event->position().toPoint()))
        emit searhRequest(channel, child);
}

// Unlike a drop, a double click on bare grid is reported as well, with a null widget, so receivers
// must accept null.
void Widget_Local_Playback_Videos::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit switchLayoutMaxOrOneReq(childAt(event->position().toPoint()));
}

void Widget_Local_Playback_Videos::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        toggleFullScreen();
        event->accept();
        return;
    }
    event->ignore();
}

// --- layout chooser --------------------------------------------------------------------------

Widget_local_playback_layoutMenu::Widget_local_playback_layoutMenu(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("Widget_local_playback_layoutMenu"));
    setWindowTitle(QStringLiteral("Frame"));
    setFixedSize(126, 91);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    // Entry i answers the button of kLayouts row i. The pairing is by position alone; a new layout
    // needs an entry at the same place in both tables.
    void (Widget_local_playback_layoutMenu::*responses[])() = {
        &Widget_local_playback_layoutMenu::layout1Response,  &Widget_local_playback_layoutMenu::layout4Response,
        &Widget_local_playback_layoutMenu::layout6Response,  &Widget_local_playback_layoutMenu::layout8Response,
        &Widget_local_playback_layoutMenu::layout9Response,  &Widget_local_playback_layoutMenu::layout10Response,
        &Widget_local_playback_layoutMenu::layout13Response, &Widget_local_playback_layoutMenu::layout16Response,
        &Widget_local_playback_layoutMenu::layout17Response, &Widget_local_playback_layoutMenu::layout22Response,
        &Widget_local_playback_layoutMenu::layout25Response, &Widget_local_playback_layoutMenu::layout32Response,
    };
    for (int i = 0; i < ZKPlayBackVideoScreenLayoutManager::kLayoutCount; ++i) {
        auto *b = new QToolButton(this);
        // The twelve buttons share one object name, so this property is what tells them apart by
        // name.
        b->setProperty("layoutButton", QString::fromLatin1(kLayouts[i].button));
        b->setText(QString::fromLatin1(kLayouts[i].text));
        b->setIconSize(QSize(24, 24));
        b->setIcon(QIcon(Model_ServiceLocator::iconPath(QString::fromLatin1(kLayouts[i].icon))));
        b->setObjectName(QStringLiteral("toolbutton"));
        // Four to a row: button 6, the 13 pane layout, lands in row 1, column 2.
        grid->addWidget(b, i / 4, i % 4);
        connect(b, &QToolButton::clicked, this, responses[i]);
        m_buttons.append(b);
    }
    setWindowFlags(Qt::Popup);
}

void Widget_local_playback_layoutMenu::choose(int index)
{
    // Hidden before the signal goes out, so directly connected receivers run with the pop-up
    // already closed.
    hide(); // a choice closes the pop-up, as a menu does
    emit currentIndexChanged(index);
}

// The number in these names counts panes, while the argument is the table row: layout13Response
// passes 6.
void Widget_local_playback_layoutMenu::layout1Response() { choose(0); }
void Widget_local_playback_layoutMenu::layout4Response() { choose(1); }
void Widget_local_playback_layoutMenu::layout6Response() { choose(2); }
void Widget_local_playback_layoutMenu::layout8Response() { choose(3); }
void Widget_local_playback_layoutMenu::layout9Response() { choose(4); }
void Widget_local_playback_layoutMenu::layout10Response() { choose(5); }
void Widget_local_playback_layoutMenu::layout13Response() { choose(6); }
void Widget_local_playback_layoutMenu::layout16Response() { choose(7); }
void Widget_local_playback_layoutMenu::layout17Response() { choose(8); }
void Widget_local_playback_layoutMenu::layout22Response() { choose(9); }
void Widget_local_playback_layoutMenu::layout25Response() { choose(10); }
void Widget_local_playback_layoutMenu::layout32Response() { choose(11); }
