/*
 * Keeps pages in a stack and gives each one either a tab in the bar or, when the bar is too
 * narrow, an entry in a drop-down menu. Tab data and menu records hold the page pointer, so the
 * page and not the index is the key. Tabs move to the menu when the bar shrinks or a tab is added,
 * and come back when it grows or a tab is closed. Such moves can disturb the order, so m_keptOrder
 * remembers the earlier one until it is reached again or the operator or a new page changes it.
 */
#include "widget_tabwidget.h"
#include "shellpages.h"
#include "widget_cpu.h"

#include "common/uitexttable.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The parameter type matters: pageAt casts the void pointer back to QWidget, which is only valid
// if exactly a QWidget pointer went in. A subclass pointer stored directly could have another
// address.
QVariant pageData(QWidget *page)
{
    return QVariant::fromValue(static_cast<void *>(page));
}

// Null for no action and for an entry that dropEntry has already emptied, so callers can test the
// result alone.
HiddenTab *entryRecord(const QAction *action)
{
    return action ? static_cast<HiddenTab *>(action->data().value<void *>()) : nullptr;
}

// Asked by hideFromLeft and fitRestoredTabs, which then pass over the page. Pages are recognised
// by object name, so renaming one would free its tab to go into the menu.
bool staysInBar(const QWidget *page)
{
    return page
        && (page->objectName() == ShellPages::controlPanel || page->objectName() == ShellPages::alarmArea);
}
} // namespace

// ---------------------------------------------------------------------------------------------

TabBar::TabBar(QWidget *parent)
    : QTabBar(parent)
    , m_pDropIndicator(new QWidget(this))
{
    setExpanding(false);
    setMovable(true);
    setTabsClosable(true);
    setObjectName(QStringLiteral("tabbar"));
    setAcceptDrops(true);
    setDrawBase(false);
    // The strip hides tabs that do not fit, so the bar itself never asks for their full width.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    // The indicator is a plain child placed by move() and belongs to no layout, hence the fixed
    // size.
    m_pDropIndicator->setFixedWidth(kIndicatorWidth);
    m_pDropIndicator->setFixedHeight(kIndicatorHeight);
    m_pDropIndicator->setStyleSheet(QStringLiteral(
        "background-color: qlineargradient(spread:pad, x1:1, y1:0, x2:1, y2:1,stop:0 rgba(72, 216, 0, 255),"
        "stop:0.414773 rgba(254, 255, 0, 255),stop:0.636364 rgba(255, 247, 0, 255),stop:1 rgba(77, 232, 0, 255));"));
    m_pDropIndicator->hide();
}

// Takes -2 to hide the mark, -1 for the place before the first tab, and otherwise the tab whose
// right edge gets the mark.
void TabBar::setDropIndicator(int index)
{
    if (index == -2) {
        m_pDropIndicator->hide();
        return;
    }
    const int x = index == -1 ? 0 : tabRect(index).right();
    m_pDropIndicator->move(x, kIndicatorTop);
    m_pDropIndicator->show();
    // Without this, child widgets of the bar such as the close buttons could cover the mark.
    m_pDropIndicator->raise();
}

// The tab holds a bare address that is not cleared when the page dies, so a tab must go when its
// page does; dropLostPages sees to that.
QWidget *TabBar::pageAt(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return static_cast<QWidget *>(tabData(index).value<void *>());
}

int TabBar::indexOfPage(const QWidget *page) const
{
    for (int i = 0; i < count(); ++i) {
        if (pageAt(i) == page)
            return i;
    }
    return -1;
}

// Adds up the tabs themselves, so the sum can exceed the width of the bar. That excess is what the
// fitting code looks for.
int TabBar::tabsWidth() const
{
    int sum = 0;
    for (int i = 0; i < count(); ++i)
        sum += tabRect(i).width();
    return sum;
}

// ---------------------------------------------------------------------------------------------

Widget_TabBar::Widget_TabBar(QWidget *parent)
    : QFrame(parent)
{
    m_pMenu = new QMenu(this);
    m_pTabBar = new TabBar(this);
    m_pMenuButton = new QToolButton(this);
    m_pMenuButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_pMenuButton->setMenu(m_pMenu);
    m_pMenuButton->setStyleSheet(
        QStringLiteral("QToolButton{border:0px;padding:0px;margin:1px; min-height:40px;}"));
    m_pCpu = new Widget_Cpu(this);

    m_pRow = new QHBoxLayout(this);
    m_pRow->addWidget(m_pTabBar, 1);
    m_pRow->addStretch(0);
    m_pRow->addWidget(m_pMenuButton);
    m_pRow->addWidget(m_pCpu);
    m_pRow->setSpacing(0);
    m_pRow->setContentsMargins(0, 0, 0, 0);

    setObjectName(QStringLiteral("widget_tabbar"));
    setAutoFillBackground(true);
    // With neither scroll buttons nor shortened texts the bar cannot cope with too many tabs by
    // itself; the menu takes over that job.
    m_pTabBar->setUsesScrollButtons(false);
    m_pTabBar->setElideMode(Qt::ElideNone);
}

// A narrower strip sends tabs from the right end into the menu, a wider one brings back entries
// from the top of the menu while they fit. Both work on the tabs of the owning Widget_TabWidget,
// so under another parent only the menu button is updated.
void Widget_TabBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    auto *owner = qobject_cast<Widget_TabWidget *>(parentWidget());
    // The first resize event has no valid old size; the stored last width stands in for it.
    const int oldWidth = event->oldSize() == QSize(-1, -1) ? m_lastWidth : event->oldSize().width();
    const int newWidth = event->size().width();
    m_lastWidth = newWidth;
    m_lastHeight = event->size().height();
    TabBar *bar = m_pTabBar;

    if (owner && newWidth < oldWidth) {
        const int n = bar->count();
        const bool lastIsCurrent = n > 0 && bar->currentIndex() == n - 1;
        const int used = lastIsCurrent ? bar->tabsWidth() : (n > 0 ? bar->tabRect(n - 1).right() : 0);
        int overflow = used - bar->width();
        if (overflow <= 0)
            return;
        owner->keepingOrder([&] {
            while (overflow > 0 && bar->count() > 1) {
                const int last = bar->count() - 1;
                // The current tab is spared. With five tabs a to e of 100 pixels, e current and a
                // bar of 350, the overflow is 150: d goes, then c, and a, b, e remain. Each is put
                // at the top of the menu, which then reads c, d.
                const int victim = bar->currentIndex() == last ? last - 1 : last;
                const int victimWidth = bar->tabRect(victim).width();
                owner->hideTab(victim, true);
                overflow -= victimWidth;
            }
        });
    } else if (owner && newWidth > oldWidth) {
        if (m_pMenu->actions().isEmpty()) {
            m_pMenuButton->hide();
            return;
        }
        // Pixels to the right of the last tab. In a bar of 500 whose last tab ends at 299 this
        // gives 200. With no tabs the -1 makes it the full width.
        int free = bar->width() - 1 - (bar->count() > 0 ? bar->tabRect(bar->count() - 1).right() : -1);
        const QList<QAction *> entries = m_pMenu->actions();
        for (QAction *entry : entries) {
            HiddenTab *record = entryRecord(entry);
            // Stops at the first entry that does not fit, even if a later one would, so the menu
            // gives up its entries in order. With 200 free and widths of 120 and 90, the first
            // returns and the second stays, as 80 are left.
            if (!record || record->width > free)
                break;
            free -= record->width;
            QWidget *page = record->page;
            const int index = bar->addTab(entry->icon(), entry->text());
            bar->setTabData(index, pageData(page));
            owner->dropEntry(entry);
        }
        // Returned tabs were appended at the right end; this moves them to their remembered
        // places.
        owner->arrangeByKeptOrder();
    }
    m_pMenuButton->setVisible(!m_pMenu->actions().isEmpty());
}

// ---------------------------------------------------------------------------------------------

Widget_TabWidget::Widget_TabWidget(QWidget *parent)
    : QWidget(parent)
{
    m_pStrip = new Widget_TabBar(this);
    m_pTabBar = m_pStrip->tabBar();
    m_pTabBar->setIconSize(QSize(kIconSize, kIconSize));
    m_pStack = new QStackedWidget(this);

    m_pColumn = new QVBoxLayout(this);
    m_pColumn->addWidget(m_pStrip);
    m_pColumn->addWidget(m_pStack);
    m_pColumn->setSpacing(0);
    m_pColumn->setContentsMargins(0, 0, 0, 0);

    // The overload taking only the index asks before closing a busy page and announces the
    // removal.
    connect(m_pTabBar, &QTabBar::tabCloseRequested, this,
            qOverload<int>(&Widget_TabWidget::removeTab));
    connect(m_pTabBar, &QTabBar::currentChanged, this, &Widget_TabWidget::setWidget);
    // Tabs the operator drags about are the order from then on.
    connect(m_pTabBar, &QTabBar::tabMoved, this, [this] {
        if (!m_bArranging)
            forgetKeptOrder();
    });
    // Also reports pages that other code deletes or takes out. The class's own removals set
    // m_bRemoving and tidy up themselves.
    connect(m_pStack, &QStackedWidget::widgetRemoved, this, [this] {
        if (!m_bRemoving)
            dropLostPages();
    });
}

Widget_TabWidget::~Widget_TabWidget()
{
    // The pages go after this part of the widget: their leaving is no news to it then.
    disconnect(m_pStack, nullptr, this, nullptr);
}

void Widget_TabWidget::dropLostPages()
{
    // Only addresses are compared: a lost page may be half destroyed.
    const auto held = [this](const void *page) {
        for (int i = 0; i < m_pStack->count(); ++i)
            if (m_pStack->widget(i) == page)
                return true;
        return false;
    };
    bool dropped = false;
    // Runs backwards, since removing a tab shifts the ones to its right.
    for (int i = m_pTabBar->count() - 1; i >= 0; --i) {
        if (!held(m_pTabBar->tabData(i).value<void *>())) {
            m_pTabBar->removeTab(i);
            dropped = true;
        }
    }
    const QList<QAction *> entries = m_pStrip->menu()->actions();
    for (QAction *entry : entries) {
        // The record's guarded pointer is null once its page has been destroyed. No page of the
        // stack is null, so the entry counts as lost.
        if (HiddenTab *record = entryRecord(entry); record && !held(record->page.data())) {
            dropEntry(entry);
            dropped = true;
        }
    }
    if (!dropped)
        return;
    forgetKeptOrder();
    updateMenuButton();
    // Emitted once, however many pages went.
    emit pageLeft();
}

// The width is stored because the tab is gone by the time someone has to judge whether it fits
// again. The triggered signal leads to showHideTab, which finds the record through the action's
// data.
QAction *Widget_TabWidget::makeEntry(const QIcon &icon, const QString &text, int width, QWidget *page)
{
    auto *action = new QAction(icon, text, this);
    auto *record = new HiddenTab(width, page, action);
    action->setData(QVariant::fromValue(static_cast<void *>(record)));
    connect(action, &QAction::triggered, this, &Widget_TabWidget::showHideTab);
    return action;
}

// An entry that leaves the menu goes with its record; deleted later since it may be the
// sender of the running slot.
void Widget_TabWidget::dropEntry(QAction *action)
{
    m_pStrip->menu()->removeAction(action);
    // Emptied at once because the action lives on until the event loop deletes it; entryRecord
    // gives null for it from here.
    action->setData(QVariant());
    action->deleteLater();
}

// Only the tab moves; the page stays in the stack. Icon, text and width must be read before the
// tab is removed. With atTop the entry goes before the others, which suits callers working from
// right to left.
void Widget_TabWidget::hideTab(int index, bool atTop)
{
    QWidget *page = m_pTabBar->pageAt(index);
    QAction *action = makeEntry(m_pTabBar->tabIcon(index), m_pTabBar->tabText(index),
                                m_pTabBar->tabRect(index).width(), page);
    QMenu *menu = m_pStrip->menu();
    const QList<QAction *> entries = menu->actions();
    if (atTop && !entries.isEmpty())
        menu->insertAction(entries.first(), action);
    else
        menu->addAction(action);
    m_pTabBar->removeTab(index);
}

// Hides from the left until the tabs are narrower than width. With 100-pixel tabs for the control
// panel, a, b and the new c in 350 pixels, the panel is passed over and a goes, leaving 300. If
// only spared tabs remain the loop ends with the bar still too full.
void Widget_TabWidget::hideFromLeft(int width, QWidget *keep)
{
    int i = 0;
    while (i < m_pTabBar->count() && m_pTabBar->tabsWidth() >= width && m_pTabBar->count() >= 2) {
        QWidget *page = m_pTabBar->pageAt(i);
        if (page == keep || staysInBar(page)) {
            ++i;
            continue;
        }
        // The index stays put, as the next tab slides into this place. Appending keeps the menu in
        // left-to-right order.
        hideTab(i, false);
    }
}

void Widget_TabWidget::updateMenuButton()
{
    m_pStrip->menuButton()->setVisible(!m_pStrip->menu()->actions().isEmpty());
}

// Tabs from left to right, then menu entries from top to bottom. This is the order pages have when
// no other is being kept.
QList<QWidget *> Widget_TabWidget::shownOrder() const
{
    QList<QWidget *> order;
    for (int i = 0; i < m_pTabBar->count(); ++i)
        order.append(m_pTabBar->pageAt(i));
    order.append(hiddenPages());
    return order;
}

// Runs fit, which may move tabs into the menu but must not add or drop pages, and remembers the
// earlier order if that changed it. An order already kept is left alone, so several shrinks in a
// row still lead back to the first. In the case of a, b, e in the bar and c, d in the menu, a to e
// is kept.
template <class Fit>
void Widget_TabWidget::keepingOrder(Fit fit)
{
    const QList<QWidget *> before = shownOrder();
    fit();
    if (m_keptOrder.isEmpty() && shownOrder() != before)
        for (QWidget *page : before)
            m_keptOrder.append(page);
}

void Widget_TabWidget::arrangeByKeptOrder()
{
    if (m_keptOrder.isEmpty())
        return;
    const auto kept = [this](QWidget *page) {
        for (int i = 0; i < m_keptOrder.size(); ++i)
            if (m_keptOrder.at(i) == page)
                return i;
        // A page the kept order does not know ranks behind all the others.
        return int(m_keptOrder.size());
    };
    // Tabs that came back from the menu go to their places among the others.
    m_bArranging = true;
    // An insertion sort through moveTab. With a to e kept and a, b, e, c in the bar, c moves one
    // place left and the result is a, b, c, e.
    for (int i = 1; i < m_pTabBar->count(); ++i) {
        int j = i;
        while (j > 0 && kept(m_pTabBar->pageAt(j - 1)) > kept(m_pTabBar->pageAt(j))) {
            m_pTabBar->moveTab(j, j - 1);
            --j;
        }
    }
    m_bArranging = false;
    QList<QWidget *> keptPages;
    for (const QPointer<QWidget> &page : std::as_const(m_keptOrder))
        keptPages.append(page);
    // Once bar and menu together give the kept order by themselves, there is nothing left to
    // remember.
    if (shownOrder() == keptPages)
        forgetKeptOrder();
}

// Covers three cases: a new page joins the stack, a page already in the bar is just made current,
// and a page in the menu loses its entry and gets a tab. An index out of range means the right
// end. Afterwards other tabs may go into the menu to make room.
void Widget_TabWidget::insertTab(int index, QWidget *page, const QIcon &icon, const QString &text)
{
    if (!page)
        return;
    forgetKeptOrder();
    if (m_pStack->indexOf(page) < 0) {
        m_pStack->addWidget(page);
    } else {
        const int tab = m_pTabBar->indexOfPage(page);
        if (tab >= 0) {
            m_pTabBar->setCurrentIndex(tab);
            return;
        }
        const QList<QAction *> entries = m_pStrip->menu()->actions();
        for (QAction *entry : entries) {
            if (HiddenTab *record = entryRecord(entry); record && record->page == page)
                dropEntry(entry);
        }
    }

    if (index < 0 || index > m_pTabBar->count())
        index = m_pTabBar->count();
    index = m_pTabBar->insertTab(index, icon, text);
    m_pTabBar->setTabData(index, pageData(page));

    if (m_pTabBar->count() < 2) {
        m_pStrip->menuButton()->hide();
    } else if (m_pTabBar->tabsWidth() >= m_pTabBar->width()) {
        hideFromLeft(m_pTabBar->width(), page);
        m_pStrip->menuButton()->show();
    } else if (m_pStrip->menu()->actions().isEmpty()) {
        m_pStrip->menuButton()->hide();
    }

    // Looked up again, because hideFromLeft may have removed tabs to the left of it.
    const int tab = m_pTabBar->indexOfPage(page);
    if (tab >= 0) {
        m_pTabBar->setCurrentIndex(tab);
        // Needed for the first tab: the bar made it current before its page was stored, so the
        // signal found no page. Otherwise the stack already shows the page and the call returns
        // early.
        setWidget(tab);
    }
}

void Widget_TabWidget::addTab(QWidget *page, const QIcon &icon, const QString &text)
{
    insertTab(-1, page, icon, text);
}

// Adds a page straight to the menu without making its tab current. There is no search for an
// existing tab or entry, so the page should not be held yet.
void Widget_TabWidget::addHiddenTab(QWidget *page, const QIcon &icon, const QString &text)
{
    if (!page)
        return;
    forgetKeptOrder();
    // The width the tab would take in this bar.
    const bool blocked = m_pTabBar->blockSignals(true);
    const int probe = m_pTabBar->addTab(icon, text);
    const int width = m_pTabBar->tabRect(probe).width();
    m_pTabBar->removeTab(probe);
    m_pTabBar->blockSignals(blocked);

    m_pStrip->menu()->addAction(makeEntry(icon, text, width, page));
    if (m_pStack->indexOf(page) < 0)
        m_pStack->addWidget(page);
    // isHidden() tells whether the button itself was hidden, even while the window is not yet on
    // screen.
    if (m_pStrip->menuButton()->isHidden())
        m_pStrip->menuButton()->show();
}

// Measures against m_widthLimit instead of the bar's present width, and spares the current tab.
void Widget_TabWidget::fitTabsToWidth()
{
    if (m_pTabBar->count() < 2)
        return;
    if (m_pTabBar->tabsWidth() >= m_widthLimit) {
        hideFromLeft(m_widthLimit, m_pTabBar->pageAt(m_pTabBar->currentIndex()));
        m_pStrip->menuButton()->show();
    } else if (m_pStrip->menu()->actions().isEmpty()) {
        m_pStrip->menuButton()->hide();
    }
}

// Neither makes the tab current nor checks for room, so that several can be added in a row;
// fitRestoredTabs then does the fitting in one go. A page that already has a tab is ignored.
void Widget_TabWidget::appendRestoredTab(QWidget *page, const QIcon &icon, const QString &text)
{
    if (!page || m_pTabBar->indexOfPage(page) >= 0)
        return;
    forgetKeptOrder();
    if (m_pStack->indexOf(page) < 0) {
        m_pStack->addWidget(page);
    } else {
        const QList<QAction *> entries = m_pStrip->menu()->actions();
        for (QAction *entry : entries) {
            if (HiddenTab *record = entryRecord(entry); record && record->page == page)
                dropEntry(entry);
        }
    }
    const int index = m_pTabBar->addTab(icon, text);
    m_pTabBar->setTabData(index, pageData(page));
    if (m_pTabBar->currentIndex() == index)
        setWidget(index); // the first tab became current before it held its page
}

void Widget_TabWidget::fitRestoredTabs()
{
    QWidget *current = m_pTabBar->pageAt(m_pTabBar->currentIndex());
    // The tab in use stays in the bar, so tabs left of it may go into the menu: the saved order
    // is kept all the same, and the next save writes it again.
    keepingOrder([&] {
        // Going from right to left, each hidden tab only shifts tabs already visited. Placing
        // entries at the top keeps the menu in left-to-right order.
        for (int i = m_pTabBar->count() - 1;
             i >= 0 && m_pTabBar->count() >= 2 && m_pTabBar->tabsWidth() >= m_pTabBar->width(); --i) {
            QWidget *page = m_pTabBar->pageAt(i);
            if (page != current && !staysInBar(page))
                hideTab(i, true);
        }
    });
    updateMenuButton();
}

// The page's place in the kept order if that is valid, otherwise in the bar, with menu entries
// counted on behind the tabs. With a, b, e in the bar, c, d in the menu and a to e kept, c gives 2
// and e gives 4; without the kept order they would give 3 and 2.
int Widget_TabWidget::indexOf(QWidget *page) const
{
    if (!page)
        return -1;
    if (!m_keptOrder.isEmpty()) {
        // Only while it names exactly the pages held (a page deleted elsewhere ends it).
        int held = 0;
        int place = -1;
        for (const QPointer<QWidget> &kept : m_keptOrder) {
            if (!kept || m_pStack->indexOf(kept) < 0)
                break;
            if (kept == page)
                place = held;
            ++held;
        }
        // All entries were found in the stack and the stack holds no others. If the loop broke off
        // early, the counts differ and the plain order below is used.
        if (held == m_pStack->count() && held == m_keptOrder.size())
            return place;
    }
    const int tab = m_pTabBar->indexOfPage(page);
    if (tab >= 0)
        return tab;
    const QList<QAction *> entries = m_pStrip->menu()->actions();
    for (int i = 0; i < entries.size(); ++i) {
        if (HiddenTab *record = entryRecord(entries.at(i)); record && record->page == page)
            return m_pTabBar->count() + i;
    }
    return -1;
}

// The highest place among tabs in the bar, which can lie beyond the last tab index: in the example
// at indexOf it is 4, though the bar has three tabs. An empty bar gives -1.
int Widget_TabWidget::lastTabOrder() const
{
    int last = m_pTabBar->count() - 1;
    for (int i = 0; i < m_pTabBar->count(); ++i)
        last = qMax(last, indexOf(m_pTabBar->pageAt(i)));
    return last;
}

// Appends to the list without clearing it, in stack order, which need not match the tabs.
void Widget_TabWidget::pages(QList<QWidget *> &list) const
{
    for (int i = 0; i < m_pStack->count(); ++i)
        list.append(m_pStack->widget(i));
}

QList<QWidget *> Widget_TabWidget::hiddenPages() const
{
    QList<QWidget *> list;
    const QList<QAction *> entries = m_pStrip->menu()->actions();
    for (QAction *entry : entries) {
        if (HiddenTab *record = entryRecord(entry))
            list.append(record->page);
    }
    return list;
}

// Asks whether the page sits in the menu, not whether the widget is visible.
bool Widget_TabWidget::isHidden(QWidget *page) const
{
    return hiddenPages().contains(page);
}

void Widget_TabWidget::removeTab(int index)
{
    removeTab(index, true);
}

// The control panel cannot be closed. With release, a busy page is closed only if the question
// returns 0, and widgetRemoved is emitted at the end; closePage passes false because it announces
// the removal itself.
void Widget_TabWidget::removeTab(int index, bool release)
{
    QWidget *page = m_pTabBar->pageAt(index);
    if (!page || page->objectName() == ShellPages::controlPanel)
        return;
    if (release && ShellPages::isBusy(page)) {
        const int question = ShellPages::closeQuestionText(page->objectName());
        if (ShellPages::ask(uiText(question), this) != 0)
            return;
        ShellPages::stopBusy(page);
    }
    if (m_pStack->indexOf(page) < 0)
        return;
    forgetKeptOrder();
    // Keeps the widgetRemoved handler from running dropLostPages, which would remove the tab as
    // lost and emit pageLeft. The stack does not delete the page.
    m_bRemoving = true;
    m_pStack->removeWidget(page);
    m_bRemoving = false;
    // Searched by page, so it does not matter if the tabs have shifted since the index was passed
    // in.
    m_pTabBar->removeTab(m_pTabBar->indexOfPage(page));

    if (m_pTabBar->count() > 0) {
        const QList<QAction *> entries = m_pStrip->menu()->actions();
        if (!entries.isEmpty()) {
            const int free = m_pTabBar->width() - 1 - m_pTabBar->tabRect(m_pTabBar->count() - 1).right();
            // Strictly less, because insertTab treats a completely filled bar as too full and
            // would push other tabs out. The trigger runs showHideTab, which also makes the
            // returning page current. At most one entry returns per closed tab.
            if (HiddenTab *record = entryRecord(entries.first()); record && record->width < free)
                entries.first()->trigger();
        }
        updateMenuButton();
    }
    if (release)
        emit widgetRemoved(page);
}

// Closes a page wherever it is, in the bar or in the menu, without the question for busy pages.
// The entry has to go first, or removeTab could bring this very page back from the menu.
void Widget_TabWidget::closePage(QWidget *page)
{
    if (!page || m_pStack->indexOf(page) < 0 || page->objectName() == ShellPages::controlPanel)
        return;
    forgetKeptOrder();
    const QList<QAction *> entries = m_pStrip->menu()->actions();
    for (QAction *entry : entries) {
        if (HiddenTab *record = entryRecord(entry); record && record->page == page)
            dropEntry(entry);
    }
    const int tab = m_pTabBar->indexOfPage(page);
    if (tab >= 0) {
        removeTab(tab, false);
    } else {
        m_bRemoving = true;
        m_pStack->removeWidget(page);
        m_bRemoving = false;
        updateMenuButton();
    }
    emit widgetRemoved(page);
}

void Widget_TabWidget::tabMove(int, int) {}

// Follows the bar's current tab. The index is -1 when the bar runs empty, and the page is null
// while a fresh tab has no data yet; in both cases the stack stays as it is. Open channels are
// restored only on a real change of page.
void Widget_TabWidget::setWidget(int index)
{
    if (index < 0)
        return;
    QWidget *page = m_pTabBar->pageAt(index);
    if (!page || m_pStack->indexOf(page) < 0)
        return;
    if (m_pStack->currentWidget() == page)
        return;
    m_pStack->setCurrentWidget(page);
    ShellPages::restoreOpenChannels(page);
}

// Depends on sender(), so it works only as a slot of a menu action; a direct call finds no record
// and returns.
void Widget_TabWidget::showHideTab()
{
    auto *action = qobject_cast<QAction *>(sender());
    HiddenTab *record = entryRecord(action);
    if (!record || !record->page)
        return;
    QWidget *page = record->page;
    const QIcon icon = action->icon();
    const QString text = action->text();
    // insertTab drops the page's entry from the menu.
    insertTab(-1, page, icon, text);
}
