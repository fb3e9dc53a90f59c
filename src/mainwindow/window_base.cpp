/*
 * Implements the frameless shell window, main or secondary: a title bar above a tab widget, with
 * sizing, moving, closing and the dragging of tabs between windows. Every window registers in a
 * process-wide list, through which the main window is found and drag data is checked. A tab
 * dragged off the bar leaves its window first; then the window it is dropped on inserts the page,
 * or openInNewWindow gives it a secondary window. Closing a secondary window runs through
 * closeEvent, which deletes its pages unless the operator declines. The main window's page list
 * must lose a page before that page is deleted.
 */
#include "window_base.h"
#include "mainwindow_featurepages.h"
#include "shellpages.h"
#include "widget_cpu.h"
#include "widget_statusbar.h"
#include "zkdockwidget.h"
#include "widget_tabwidget.h"
#include "widget_titlebar.h"

#include "account/widget_account_lock.h"
#include "common/uitexttable.h"
#include "widgets/windowfront.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A function-local static, so the list exists by the time the first window registers. It holds
// plain pointers, which stay valid because the constructor adds and the destructor removes each
// window.
QList<Window_Base *> &allWindows()
{
    static QList<Window_Base *> list;
    return list;
}

// A QPointer turns null when the named window is destroyed, and mainWindow() then falls back to
// the list.
QPointer<Window_Base> &namedMainWindow()
{
    static QPointer<Window_Base> window;
    return window;
}

// Returns a reference to the stored function pointer, so setLockHandler can assign through the
// call.
void (*&lockHandler())()
{
    static void (*handler)() = nullptr;
    return handler;
}

// Tries the screen under the point, then the fallback widget's screen, then the primary one. The
// result is an empty rectangle when there is no screen at all.
QRect availableAt(const QPoint &globalPos, const QWidget *fallback)
{
    QScreen *screen = QGuiApplication::screenAt(globalPos);
    if (!screen && fallback)
        screen = fallback->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}
} // namespace

ZkScrollArea::ZkScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
}

// Ignored so that the wheel does not scroll the whole shell, title bar included, inside its
// window; the event goes on to the parent.
void ZkScrollArea::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}

// Arrow and page keys would scroll the shell in the same way, so they are passed on too.
void ZkScrollArea::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}

Window_Base::Window_Base(QWidget *parent)
    : QFrame(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    allWindows().append(this);

    m_pSizeMenu = new QMenu(this);
    m_pSizeGroup = new QActionGroup(this);
    // Not exclusive, because markSizeAction sets the checks itself and must be able to leave all
    // of them off for a size that matches no entry.
    m_pSizeGroup->setExclusive(false);
    m_pAction1024 = new QAction(uiText(1293), m_pSizeGroup);
    m_pAction1280 = new QAction(uiText(1294), m_pSizeGroup);
    m_pFullScreenAction = new QAction(uiText(1295), m_pSizeGroup);
    for (QAction *action : {m_pAction1024, m_pAction1280, m_pFullScreenAction})
        action->setCheckable(true);
    m_pFullScreenAction->setVisible(true);
    m_pSizeMenu->addAction(m_pAction1024);
    m_pSizeMenu->addAction(m_pAction1280);
    m_pSizeMenu->addAction(m_pFullScreenAction);

    m_pTitleBar = new Widget_TitleBar(nullptr);
    m_pTabWidget = new Widget_TabWidget(nullptr);
    m_pTabBar = m_pTabWidget->tabBar();
    // The filter sees the bar's mouse and drag events before the bar does; the tab dragging in
    // eventFilter depends on it.
    m_pTabBar->installEventFilter(this);
    // The strip's empty part beside the tabs takes a dragged tab as the tabs do: refused there,
    // the drop opened a new window over this one.
    m_pTabWidget->strip()->setAcceptDrops(true);
    m_pTabWidget->strip()->installEventFilter(this);

    m_pInnerFrame = new QFrame;
    auto *innerLayout = new QVBoxLayout(m_pInnerFrame);
    innerLayout->addWidget(m_pTitleBar);
    innerLayout->addWidget(m_pTabWidget);
    innerLayout->setSpacing(0);
    innerLayout->setContentsMargins(0, 0, 0, kInnerBottomMargin);
    // The scroll area lets the window be smaller than its content's minimum; keepContentWidth
    // limits that for secondary windows.
    auto *scroll = new ZkScrollArea;
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_pInnerFrame);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral(".ZkScrollArea { border: none; }"));
    m_pOuterLayout = new QVBoxLayout(this);
    m_pOuterLayout->setContentsMargins(0, 0, 0, 0);
    m_pOuterLayout->setSpacing(0);
    m_pOuterLayout->addWidget(scroll, 1);

    connect(m_pTitleBar->minButton(), &QToolButton::clicked, this, &Window_Base::showMinResponse);
    connect(m_pTitleBar->maxButton(), &QToolButton::clicked, this, &Window_Base::MaxButtonClicked);
    connect(m_pTitleBar->closeButton(), &QToolButton::clicked, this, &Window_Base::CloseButtonClicked);
    connect(m_pTitleBar->lockButton(), &QToolButton::clicked, this, &Window_Base::LockButtonClicked);
    connect(m_pTitleBar, &Widget_TitleBar::moveWindowRequest, this, &Window_Base::MoveWindow);
    connect(m_pTitleBar, &Widget_TitleBar::maxWindowRequest, this, &Window_Base::MaxButtonClicked);
    connect(m_pAction1024, &QAction::triggered, this, &Window_Base::show1024768Response);
    connect(m_pAction1280, &QAction::triggered, this, &Window_Base::show12801024Response);
    connect(m_pFullScreenAction, &QAction::triggered, this, &Window_Base::showFullScreenResponse);
    connect(m_pTabWidget, &Widget_TabWidget::widgetRemoved, this, &Window_Base::tabClosed);
    // A page taken into another window or deleted elsewhere: an emptied secondary window goes.
    connect(m_pTabWidget, &Widget_TabWidget::pageLeft, this, [this] {
        // The stack is counted rather than the bar, so a window whose remaining pages are all in
        // the hidden-pages menu stays open.
        if (m_bSecondary && m_pTabWidget->pageStack()->count() == 0)
            close();
    });

    setObjectName(QStringLiteral("basewindow"));
}

Window_Base::~Window_Base()
{
    // mainWindow() and the drag check walk this list and read its entries, so a dying window has
    // to leave it.
    allWindows().removeAll(this);
    m_pageList.clear();
}

// The named window wins; otherwise it is the oldest window not marked secondary, and null when
// there is none. A new window counts as non-secondary until makeSecondaryWindow has run.
Window_Base *Window_Base::mainWindow()
{
    if (namedMainWindow())
        return namedMainWindow();
    for (Window_Base *window : allWindows()) {
        if (!window->m_bSecondary)
            return window;
    }
    return nullptr;
}

void Window_Base::setMainWindow(Window_Base *window)
{
    // Passing null removes the name, and mainWindow() goes back to searching the list.
    namedMainWindow() = window;
    WindowFront::setMainWindow(window);
}

QList<Window_Base *> Window_Base::windows()
{
    return allWindows();
}

bool Window_Base::isMainWindow() const
{
    return mainWindow() == this;
}

// One handler serves all windows of the process. With null, the lock button runs runConsoleLock
// instead.
void Window_Base::setLockHandler(void (*handler)())
{
    lockHandler() = handler;
}

void Window_Base::showPage(QWidget *page, const QIcon &icon, const QString &title)
{
    m_pTabWidget->addTab(page, icon, title);
}

void Window_Base::addHiddenPage(QWidget *page, const QIcon &icon, const QString &title)
{
    m_pTabWidget->addHiddenTab(page, icon, title);
}

void Window_Base::insertTitleBarWidget(QWidget *widget)
{
    // Position 1 is right after the logo and before the stretch; of several inserted widgets, the
    // latest stands nearest the logo.
    m_pTitleBar->rowLayout()->insertWidget(1, widget);
}

// To be called before the first page is added: the window title is set from currentChanged, which
// the first tab triggers.
void Window_Base::makeSecondaryWindow()
{
    setGeometry(QRect(QCursor::pos(), kSize1024));
    setAttribute(Qt::WA_DeleteOnClose);
    // A window of its own, with its own task-bar entry: a tool window is transient for the
    // application, and a window manager minimises the main window along with it.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    m_pInnerFrame->layout()->setContentsMargins(0, 0, 0, 0);
    m_bSecondary = true;
    // Watched for layout requests, which lead to keepContentWidth.
    m_pInnerFrame->installEventFilter(this);
    m_pTitleBar->minButton()->hide();
    m_pTabWidget->strip()->cpuWidget()->hide();
    // The first menu entry is the 1024 size, matching the geometry set above.
    markSizeAction(m_pSizeMenu->actions().constFirst());
    // Named after the page it shows, so that a task switcher tells the windows apart.
    connect(m_pTabBar, &QTabBar::currentChanged, this, [this](int index) {
        // The index is -1 once the last tab has gone; the old title is then kept.
        if (index >= 0)
            setWindowTitle(m_pTabBar->tabText(index));
    });
}

// ---------------------------------------------------------------------------------------------
// Sizes

void Window_Base::markSizeAction(QAction *action)
{
    const QList<QAction *> actions = m_pSizeGroup->actions();
    // Signals are held back so that setting the checks does not reach anything listening to the
    // actions.
    for (QAction *a : actions)
        a->blockSignals(true);
    for (QAction *a : actions) {
        a->setChecked(a == action);
        // The entry of the current size is disabled, so it cannot be chosen again. A null action
        // leaves all entries unchecked and enabled.
        a->setEnabled(!a->isChecked());
    }
    for (QAction *a : actions)
        a->blockSignals(false);
}

// Changes the size and keeps the top-left corner. The width limit is stored before the tabs are
// fitted, so that the fitting finds the new one.
void Window_Base::applySize(QSize size, int widthLimit, QAction *action)
{
    QRect geometry = normalGeometry();
    if (!geometry.isValid())
        geometry = this->geometry();
    geometry.setSize(size);
    setGeometry(geometry);
    m_bMaximised = false;
    m_pTabWidget->setWidthLimit(widthLimit);
    m_pTabWidget->fitTabsToWidth();
    markSizeAction(action);
}

// Takes any geometry, not just the menu's sizes. A width from kSize1280 upwards gets the limit of
// 1050, a smaller one 811, while an entry is checked only when width and height both match
// exactly. The tabs are not fitted here.
void Window_Base::showRestoredSize(const QRect &geometry)
{
    setGeometry(geometry);
    m_bMaximised = false;
    m_pTabWidget->setWidthLimit(geometry.width() >= kSize1280.width() ? Widget_TabWidget::kWidthLimit1280
                                                                      : Widget_TabWidget::kWidthLimit1024);
    markSizeAction(geometry.size() == kSize1280 ? m_pAction1280
                   : geometry.size() == kSize1024 ? m_pAction1024
                                                  : nullptr);
}

void Window_Base::show1024768Response()
{
    applySize(kSize1024, Widget_TabWidget::kWidthLimit1024, m_pAction1024);
}

void Window_Base::show12801024Response()
{
    applySize(kSize1280, Widget_TabWidget::kWidthLimit1280, m_pAction1280);
}

void Window_Base::showFullScreenResponse()
{
    // A window that is neither the main one nor secondary ignores the request.
    if (isMainWindow() || m_bSecondary)
        showMaxResponse();
}

// A toggle: maximising is done by setting the geometry, not through the window state, so
// m_bMaximised is the only record of it. The second call goes back to m_savedGeometry.
void Window_Base::showMaxResponse()
{
    if (m_bMaximised) {
        m_bMaximised = false;
        // Only an exact kSize1280 gets that entry and limit back; any other saved size is treated
        // as the 1024 one.
        if (m_savedGeometry.size() == kSize1280) {
            m_pTabWidget->setWidthLimit(Widget_TabWidget::kWidthLimit1280);
            m_pTabWidget->fitTabsToWidth();
            markSizeAction(m_pAction1280);
        } else {
            m_pTabWidget->setWidthLimit(Widget_TabWidget::kWidthLimit1024);
            m_pTabWidget->fitTabsToWidth();
            markSizeAction(m_pAction1024);
        }
        setGeometry(m_savedGeometry);
        return;
    }
    m_bMaximised = true;
    // Has to be read before the geometry changes below, or there would be nothing to go back to.
    m_savedGeometry = geometry();
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen)
        setGeometry(screen->availableGeometry());
    markSizeAction(m_pFullScreenAction);
}

void Window_Base::MaxButtonClicked()
{
    // Other windows toggle at once; a secondary one offers the size menu, opened just below the
    // button.
    if (!m_bSecondary) {
        showMaxResponse();
        return;
    }
    QToolButton *button = m_pTitleBar->maxButton();
    m_pSizeMenu->exec(button->mapToGlobal(QPoint(0, button->height())));
}

void Window_Base::showMinResponse()
{
    showMinimized();
}

// ---------------------------------------------------------------------------------------------
// Moving

QPoint Window_Base::clampToArea(QPoint target, const QRect &available, bool clampTop)
{
    // Only the window's top-left corner is checked, so the rest of the window may hang over the
    // edge.
    const QRect area = available.adjusted(0, 0, -kEdgeInset, -kEdgeInset);
    if (area.contains(target))
        return target;
    // Just the right and bottom are limits here, so a window can be pushed out to the left: with
    // clampTop, a target of (-50, -10) becomes (-50, 0).
    target.setX(qMin(target.x(), area.right()));
    target.setY(qMin(target.y(), area.bottom()));
    if (clampTop && target.y() < 0)
        target.setY(0);
    return target;
}

void Window_Base::MoveWindow(QPoint point)
{
    if (m_bMaximised)
        return;
    // The screen under the cursor counts, not the window's own, so a drag can carry the window
    // over to another screen.
    const QRect available = availableAt(QCursor::pos(), this);
    move(clampToArea(pos() + point, available, true));
}

QRect Window_Base::dropGeometry(QPoint drop, QSize size, const QList<QRect> &availableAreas)
{
    if (availableAreas.isEmpty())
        return QRect(drop, size);
    // The area under the drop point, else the one nearest to it (reckoned wide: no overflow).
    const auto distance = [drop](const QRect &area) {
        // Zero when the point lies within the area's columns, else the gap to the nearer edge: for
        // columns 0 to 1919 a drop at x 2000 gives 81.
        const qint64 dx = qMax<qint64>(0, qMax<qint64>(qint64(area.left()) - drop.x(), qint64(drop.x()) - area.right()));
        const qint64 dy = qMax<qint64>(0, qMax<qint64>(qint64(area.top()) - drop.y(), qint64(drop.y()) - area.bottom()));
        return dx * dx + dy * dy;
    };
    const QRect *best = &availableAreas.first();
    for (const QRect &area : availableAreas) {
        // Strictly less, so the earlier area wins a tie.
        if (distance(area) < distance(*best))
            best = &area;
    }
    // Cutting the size to the area first keeps the upper bounds below from falling under the lower
    // ones, which qBound requires.
    const int width = qBound(1, size.width(), best->width());
    const int height = qBound(1, size.height(), best->height());
    // In an area of 1920 by 1040 at the origin, a 1024 by 768 window dropped at (1500, 900) is
    // pulled back to (896, 272).
    const int x = qBound(best->left(), drop.x(), best->right() - width + 1);
    const int y = qBound(best->top(), drop.y(), best->bottom() - height + 1);
    return QRect(x, y, width, height);
}

// ---------------------------------------------------------------------------------------------
// Lock and closing

void Window_Base::LockButtonClicked()
{
    if (lockHandler()) {
        // The first call fetches the stored pointer, the second runs it.
        lockHandler()();
        return;
    }
    runConsoleLock();
}

// Returns the text number of the question to ask, or 0 to close without asking. Local playback
// alone asks nothing; it only changes the wording beside a busy live view, and remote playback
// takes precedence over it.
int Window_Base::secondaryCloseQuestion(bool busyLiveView, bool remotePlaying, bool localPlaying)
{
    if (!busyLiveView && !remotePlaying)
        return 0;
    if (busyLiveView && remotePlaying)
        return 1296;
    if (busyLiveView && localPlaying)
        return 1297;
    if (busyLiveView)
        return 1298;
    return 1299;
}

void Window_Base::handOverPage(QWidget *page, Window_Base *window)
{
    // The kind's own setter first: most pages keep their host in a plain member, which the
    // by-name call of the shell table cannot reach.
    const FeaturePageKind *kind = page ? FeaturePages::kind(page->objectName()) : nullptr;
    if (kind && kind->setHostWindow)
        kind->setHostWindow(page, window);
    else
        ShellPages::setHostWindow(page, window);
}

void Window_Base::deletePage(QWidget *page)
{
    // Taken off the list first, so that no entry is left for a deleted page.
    if (Window_Base *main = mainWindow())
        main->m_pageList.removeAll(page);
    // Detaching takes the page out of its stack while it is still a whole object.
    page->setParent(nullptr);
    delete page;
}

// Returns false only when the operator declines, and then nothing has been stopped or deleted. On
// true, all pages of the window are gone, those in the hidden-pages menu included.
bool Window_Base::releasePages()
{
    // A copy of the page list, because deleting pages changes the tab widget while the loop at the
    // end runs.
    QList<QWidget *> pages;
    m_pTabWidget->pages(pages);
    QList<QWidget *> busyLiveViews;
    QWidget *remote = nullptr;
    QWidget *local = nullptr;
    for (QWidget *page : pages) {
        if (page->objectName() == ShellPages::mainView && ShellPages::isBusy(page))
            busyLiveViews.append(page);
        else if (page->objectName() == ShellPages::playback)
            remote = page;
        else if (page->objectName() == ShellPages::localPlayback)
            local = page;
    }
    const bool remotePlaying = remote && ShellPages::isBusy(remote);
    const bool localPlaying = local && ShellPages::isBusy(local);
    const int question = secondaryCloseQuestion(!busyLiveViews.isEmpty(), remotePlaying, localPlaying);
    if (question != 0) {
        // Any answer other than 0 counts as a refusal.
        if (ShellPages::ask(uiText(question), this) != 0)
            return false;
        for (QWidget *page : std::as_const(busyLiveViews))
            ShellPages::stopBusy(page);
        if (remotePlaying)
            ShellPages::stopBusy(remote);
    }
    for (QWidget *page : std::as_const(pages))
        deletePage(page);
    return true;
}

void Window_Base::closeEvent(QCloseEvent *event)
{
    // However a secondary window goes (its button, the window manager's close, its last tab),
    // its pages go with it and out of the main window's list.
    if (m_bSecondary && !releasePages()) {
        event->ignore();
        // Declined, the window goes on as it was: in front, where the operator was working.
        WindowFront::raiseAndActivate(this);
        return;
    }
    QFrame::closeEvent(event);
}

void Window_Base::CloseButtonClicked()
{
    // A main window only reports the wish to close; a secondary one closes and has its pages dealt
    // with in closeEvent.
    if (!m_bSecondary) {
        emit closeWindowRequest();
        return;
    }
    close();
}

// Brings the alarm area back from a tab to its place below the scroll area, in this window. Its
// bar gets its buttons back and decides whether the body shows; without such a bar the area counts
// as collapsed.
void Window_Base::restoreAlarmArea(QWidget *widget)
{
    auto *dock = qobject_cast<ZkDockWidget *>(widget);
    widget->setParent(this);
    m_pOuterLayout->addWidget(widget);
    bool collapsed = true;
    if (dock) {
        if (auto *bar = qobject_cast<Widget_StatusBar *>(dock->topWidget())) {
            bar->setButtonsVisible(true);
            bar->setInTab(false);
            collapsed = bar->isCollapsed();
        }
    }
    const QRect rect = ZkDockWidget::dockRect(size(), collapsed);
    // Held at its height so that later layout passes keep it.
    widget->setFixedHeight(rect.height());
    if (dock && dock->bodyWidget())
        dock->bodyWidget()->setVisible(!collapsed);
    widget->show();
    // Placed at once, without waiting for the next layout pass.
    widget->setGeometry(rect);
    m_pInnerFrame->layout()->setContentsMargins(0, 0, 0, kInnerBottomMargin);
}

// Follows the removal of a tab. The alarm area is never deleted but docked again, and the early
// return keeps the window open even if that was its last tab. Other pages are deleted only when
// the main window's list holds them.
void Window_Base::tabClosed(QWidget *widget)
{
    if (!widget)
        return;
    if (widget->objectName() == ShellPages::alarmArea) {
        restoreAlarmArea(widget);
        return;
    }
    Window_Base *main = mainWindow();
    if (main && main->m_pageList.contains(widget))
        deletePage(widget);
    if (m_pTabBar->count() == 0)
        close();
}

// ---------------------------------------------------------------------------------------------
// Tab drag-out and drag-in

int Window_Base::dropInsertIndex(const TabBar *bar, QPoint pos)
{
    // Gives the tab index to insert at. The result is -1 when the point marks no slot: an empty
    // bar, a point right of the last tab, or one that hits no tab.
    const int n = bar->count();
    if (n == 0)
        return -1;
    const int x = pos.x();
    if (x > bar->tabRect(n - 1).right())
        return -1;
    if (x <= bar->tabRect(0).left())
        return 0;
    const int k = bar->tabAt(pos);
    if (k < 0)
        return -1;
    const QRect r = bar->tabRect(k);
    // The tab's middle decides: for tab 2 at x 100 with width 80, x 139 gives 2 and x 140 gives 3.
    return x >= r.left() + r.width() / 2 ? k + 1 : k;
}

// Must use the same halves as dropInsertIndex, so that the mark shows where the tab will land. The
// numbering differs: this one names the tab before the gap, so inserting at 2 is marked as 1.
int Window_Base::dropIndicatorIndex(const TabBar *bar, QPoint pos)
{
    const int n = bar->count();
    if (n == 0)
        return -1;
    const int x = pos.x();
    if (x > bar->tabRect(n - 1).right())
        return n - 1;
    if (x <= bar->tabRect(0).left())
        return -1;
    const int k = bar->tabAt(pos);
    // No tab under the point: -2 asks for no mark.
    if (k < 0)
        return -2;
    const QRect r = bar->tabRect(k);
    return x >= r.left() + r.width() / 2 ? k : k - 1;
}

namespace {
// The drag data of a drop, accepted only from a drag of this process that carries the address
// of a live window's drag data.
Window_Base::TabDragData *validDragData(const QDropEvent *event)
{
    // A drag from another process has no source object here, so it is turned away before its data
    // is looked at.
    if (!event->source() || !event->mimeData()->hasFormat(Window_Base::kTabDragFormat))
        return nullptr;
    const auto *mime = dynamic_cast<const MimeData<Window_Base::TabDragData *> *>(event->mimeData());
    if (!mime)
        return nullptr;
    bool ok = false;
    Window_Base::TabDragData *data = mime->value(Window_Base::kTabDragFormat, &ok);
    if (!ok)
        return nullptr;
    // The pointer is only compared with the windows' own addresses and read after a match, so one
    // left from a destroyed window is not followed. A null page means that no drag is under way or
    // that its page is gone.
    for (Window_Base *window : Window_Base::windows()) {
        if (&window->dragData() == data)
            return data->page ? data : nullptr;
    }
    return nullptr;
}
} // namespace

// Starts a drag once the pointer has left the bar. False leaves the move to the bar, which
// reorders its tabs; true swallows it.
bool Window_Base::startTabDrag(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (pos.x() >= 0 && pos.x() <= m_pTabBar->width() && pos.y() >= 0 && pos.y() <= m_pTabBar->height())
        return false;
    // A main window keeps its control panel, its alarm area and its last tab; a secondary one may
    // give up everything.
    if (!m_bSecondary && m_pressedPage) {
        const QString name = m_pressedPage->objectName();
        if (name == ShellPages::controlPanel || name == ShellPages::alarmArea || m_pTabBar->count() == 1)
            return true;
    }
    // End the bar's own press handling (its tab moving) before the drag takes over.
    QMouseEvent release(QEvent::MouseButtonRelease, event->position(), event->globalPosition(),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // This release passes through eventFilter as well, which lets it through to the bar.
    QCoreApplication::sendEvent(m_pTabBar, &release);
    m_bDragArmed = false;

    QWidget *page = m_pressedPage;
    // Looked up again by page, since the bar may have moved the tab to another index since the
    // press.
    const int index = page ? m_pTabBar->indexOfPage(page) : -1;
    if (index < 0)
        return false;
    // Icon and text are read from the tab, so this has to come before removeTab.
    m_dragData.page = page;
    m_dragData.icon = m_pTabBar->tabIcon(index);
    m_dragData.text = m_pTabBar->tabText(index);

    auto *drag = new QDrag(this);
    drag->setPixmap(page->grab().scaledToHeight(kDragPixmapHeight, Qt::FastTransformation));
    auto *mime = new MimeData<TabDragData *>;
    // The address of the member travels, not a copy; validDragData recognises the drag by it.
    mime->setValue(kTabDragFormat, &m_dragData);
    drag->setMimeData(mime);

    m_pTabWidget->removeTab(index, false);
    // Deleted on close, the window stays until control is back in the outer event loop, so
    // its drag data lives until the drag has ended.
    if (m_bSecondary && m_pTabBar->count() == 0)
        close();

    // The drag runs its own event loop, in which the page may be deleted; the QPointer then turns
    // null and no window is opened for it.
    const QPointer<QWidget> dragged = page;
    const TabDragData data = m_dragData;
    const Qt::DropAction result = drag->exec(Qt::MoveAction);
    // No window took the tab. The page has already left its old bar, so it gets a window of its
    // own at the cursor, also when the drag was cancelled.
    if (result == Qt::IgnoreAction && dragged)
        openInNewWindow(dragged, data.icon, data.text, QCursor::pos());
    // Emptied so that validDragData no longer accepts this window's data.
    m_dragData = TabDragData();
    return true;
}

// The page gets its new host before it is added, and the final geometry is set before the window
// shows. The window deletes itself on closing, so the caller does not own it.
Window_Base *Window_Base::openInNewWindow(QWidget *page, const QIcon &icon, const QString &text, QPoint drop)
{
    auto *window = new Window_Base(nullptr);
    window->makeSecondaryWindow();
    handOverPage(page, window);
    window->tabWidget()->addTab(page, icon, text);
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    window->setGeometry(dropGeometry(drop, window->size(), areas));
    // Not transient for the main window: minimising one must not take the other along.
    window->show();
    WindowFront::raiseAndActivate(window);
    return window;
}

// Raises the window's minimum width to what its pages need, so that the content is not cut off at
// the side.
void Window_Base::keepContentWidth()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // The scroll area's frame and the window's margins come on top of what the content needs.
    const QWidget *viewport = m_pInnerFrame->parentWidget();
    // Counted as 0 until the window is visible, before which the widths are not settled by a
    // layout.
    const int around = viewport && isVisible() ? qMax(0, width() - viewport->width()) : 0;
    const int content = qMax(m_pInnerFrame->minimumSizeHint().width(), m_pInnerFrame->minimumWidth()) + around;
    if (!screen) {
        setMinimumWidth(content);
        return;
    }
    const QRect area = screen->availableGeometry();
    // Capped at the screen: content needing 1100 on a screen 1080 wide gives a minimum of 1080.
    setMinimumWidth(qMin(content, area.width()));
    // Grown to it, the window stays on its screen.
    if (isVisible() && !m_bMaximised && geometry().right() > area.right())
        move(qMax(area.left(), area.right() - width() + 1), y());
}

// Serves three watched objects: the inner frame for layout changes, the strip for drags beside the
// tabs, and the tab bar for presses, moves and drags. True keeps an event from its target.
bool Window_Base::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pInnerFrame) {
        // Pages come and go, and with them the width the content needs.
        if (event->type() == QEvent::LayoutRequest && m_bSecondary)
            keepContentWidth();
        return QFrame::eventFilter(watched, event);
    }
    if (watched == m_pTabWidget->strip()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // Taken as a drop on the bar at the same x, level with its tabs.
            QPoint pos = m_pTabBar->mapFrom(m_pTabWidget->strip(),
                                            static_cast<QDropEvent *>(event)->position().toPoint());
            // Without this, a pointer above or below the tabs would hit none in tabAt, and the
            // drop would lose its position.
            pos.setY(qBound(0, pos.y(), qMax(0, m_pTabBar->height() - 1)));
            return tabDragEvent(event, pos);
        }
        case QEvent::DragLeave:
            return tabDragEvent(event, QPoint());
        default:
            return QFrame::eventFilter(watched, event);
        }
    }
    if (watched != m_pTabBar)
        return QFrame::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->buttons() & Qt::LeftButton) {
            const QPoint pos = mouse->position().toPoint();
            for (int i = 0; i < m_pTabBar->count(); ++i) {
                if (m_pTabBar->tabRect(i).contains(pos)) {
                    m_bDragArmed = true;
                    // The page is remembered rather than the index, which changes when the bar
                    // reorders its tabs.
                    m_pressedPage = m_pTabBar->pageAt(i);
                    break;
                }
            }
        } else {
            m_bDragArmed = false;
        }
        // Not consumed, so the bar still selects the tab and can begin moving it.
        return false;
    }
    case QEvent::MouseMove:
        if (m_bDragArmed)
            return startTabDrag(static_cast<QMouseEvent *>(event));
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return tabDragEvent(event, static_cast<QDropEvent *>(event)->position().toPoint());
    case QEvent::DragLeave:
        return tabDragEvent(event, QPoint());
    default:
        return false;
    }
}

// Handles drags over the bar and over the strip alike; pos is in the bar's coordinates.
bool Window_Base::tabDragEvent(QEvent *event, QPoint pos)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        // Qt sends further drag events only after the enter event has been accepted.
        if (validDragData(drag)) {
            drag->setDropAction(Qt::MoveAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (!validDragData(drag)) {
            drag->ignore();
            return true;
        }
        // Hidden first, so a position without a slot leaves no old mark behind.
        m_pTabBar->setDropIndicator(-2);
        const int indicator = dropIndicatorIndex(m_pTabBar, pos);
        if (indicator != -2)
            m_pTabBar->setDropIndicator(indicator);
        drag->setDropAction(Qt::MoveAction);
        drag->accept();
        return true;
    }
    case QEvent::DragLeave:
        m_pTabBar->setDropIndicator(-2);
        return false;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        TabDragData *data = validDragData(drop);
        if (!data) {
            drop->ignore();
            return true;
        }
        // Worked out before the insertion, while the bar still has the tabs the operator was
        // aiming at.
        const int index = dropInsertIndex(m_pTabBar, pos);
        handOverPage(data->page, this);
        m_pTabWidget->insertTab(index, data->page, data->icon, data->text);
        m_pTabBar->setDropIndicator(-2);
        // This action is what exec returns in startTabDrag; an ignored drop would make that window
        // open a new one for the page.
        drop->setDropAction(Qt::MoveAction);
        drop->accept();
        return true;
    }
    default:
        return false;
    }
}
