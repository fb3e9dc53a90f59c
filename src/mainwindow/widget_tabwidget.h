#pragma once

#include <QFrame>
#include <QPointer>
#include <QTabBar>

class QAction;
class QHBoxLayout;
class QIcon;
class QMenu;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class Widget_Cpu;
class Widget_TabWidget;

// The record behind a hidden-page entry of the menu; owned by its action.
class HiddenTab : public QObject
{
    Q_OBJECT
public:
    HiddenTab(int width, QWidget *page, QObject *parent)
        : QObject(parent), width(width), page(page) {}
    int width;
    QPointer<QWidget> page;
};

// The tabs of a shell window. Tabs can be reordered inside the bar and carry their page
// pointer as data; the drop indicator marks where a tab dragged from a window will land.
class TabBar : public QTabBar
{
    Q_OBJECT
public:
    static constexpr int kIndicatorWidth = 3;
    static constexpr int kIndicatorHeight = 38;
    static constexpr int kIndicatorTop = 3;

    explicit TabBar(QWidget *parent = nullptr);

    // -1: before the first tab; -2: hidden; otherwise right after tab `index`.
    void setDropIndicator(int index);
    QWidget *dropIndicator() const { return m_pDropIndicator; }

    // The page a tab shows; null for an index without a tab.
    QWidget *pageAt(int index) const;
    int indexOfPage(const QWidget *page) const;
    int tabsWidth() const;

private:
    QWidget *m_pDropIndicator;
};

// The strip: tab bar, hidden-pages menu button and the CPU-load panel.
class Widget_TabBar : public QFrame
{
    Q_OBJECT
public:
    explicit Widget_TabBar(QWidget *parent = nullptr);

    TabBar *tabBar() const { return m_pTabBar; }
    QMenu *menu() const { return m_pMenu; }
    QToolButton *menuButton() const { return m_pMenuButton; }
    Widget_Cpu *cpuWidget() const { return m_pCpu; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QMenu *m_pMenu;
    QToolButton *m_pMenuButton;
    Widget_Cpu *m_pCpu;
    TabBar *m_pTabBar;
    int m_lastWidth = -1;
    int m_lastHeight = -1;
    QHBoxLayout *m_pRow;
};

// The pages of a shell window: the strip above a page stack. Tabs that do not fit move into
// the hidden-pages menu and come back when there is room.
class Widget_TabWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kIconSize = 32;
    static constexpr int kWidthLimit1024 = 811;
    static constexpr int kWidthLimit1280 = 1050;

    explicit Widget_TabWidget(QWidget *parent = nullptr);
    ~Widget_TabWidget() override;

    void insertTab(int index, QWidget *page, const QIcon &icon, const QString &text);
    void addTab(QWidget *page, const QIcon &icon, const QString &text);
    void addHiddenTab(QWidget *page, const QIcon &icon, const QString &text);
    void fitTabsToWidth();
    // A saved layout coming back: tabs are appended in their saved order, nothing is hidden or
    // selected meanwhile; fitRestoredTabs then moves the tabs that do not fit into the menu from
    // the right end, ahead of the pages saved hidden, so the bar and the menu keep that order.
    void appendRestoredTab(QWidget *page, const QIcon &icon, const QString &text);
    void fitRestoredTabs();
    // A page's place in the window's tab order: its tab index, then its place in the menu after
    // the tabs. While fitting the tabs to the width had to send tabs left of the current one into
    // the menu, the order they were given in, until the operator changes the tabs.
    int indexOf(QWidget *page) const;
    // The order of the rightmost tab in the bar (the tab count minus one but for that case).
    int lastTabOrder() const;
    void pages(QList<QWidget *> &list) const;

    // Pages with a hidden-pages entry, in menu order.
    QList<QWidget *> hiddenPages() const;
    bool isHidden(QWidget *page) const;

    Widget_TabBar *strip() const { return m_pStrip; }
    TabBar *tabBar() const { return m_pTabBar; }
    QStackedWidget *pageStack() const { return m_pStack; }
    int widthLimit() const { return m_widthLimit; }
    void setWidthLimit(int limit) { m_widthLimit = limit; }

    // Moves tab `index` into the menu: at the top when `atTop`, else appended.
    void hideTab(int index, bool atTop);
    // Takes a page out without the question, as a tab or as a hidden-pages entry, and reports it
    // removed; nothing for a page this widget does not hold.
    void closePage(QWidget *page);

signals:
    void widgetRemoved(QWidget *widget);
    // A page left the stack by other means than this widget (deleted, or taken into another
    // window's stack); its tab or menu entry is gone already.
    void pageLeft();

public slots:
    void removeTab(int index);
    void removeTab(int index, bool release);

private slots:
    void tabMove(int from, int to);
    void setWidget(int index);
    void showHideTab();

private:
    QAction *makeEntry(const QIcon &icon, const QString &text, int width, QWidget *page);
    void dropEntry(QAction *action);
    // Hides tabs from the left, leaving the home page, the bottom area and `keep`, until the
    // tabs are narrower than `width` or fewer than two remain.
    void hideFromLeft(int width, QWidget *keep);
    void updateMenuButton();
    // Bar then menu, as indexOf reports them when no order is kept.
    QList<QWidget *> shownOrder() const;
    // Runs a fitting of the tabs to the width; when it changed the order, the order from before
    // is kept for indexOf (the first one, when one is kept already).
    template <class Fit> void keepingOrder(Fit fit);
    // With an order kept: the bar's tabs put in that order; the order is let go once the bar and
    // menu show it.
    void arrangeByKeptOrder();
    void forgetKeptOrder() { m_keptOrder.clear(); }
    // Drops the tabs and menu entries whose page is no longer in the stack.
    void dropLostPages();

    Widget_TabBar *m_pStrip;
    QStackedWidget *m_pStack;
    int m_widthLimit = 0;
    QVBoxLayout *m_pColumn;
    TabBar *m_pTabBar;
    QList<QPointer<QWidget>> m_keptOrder;
    bool m_bArranging = false;
    bool m_bRemoving = false; // this widget takes a page out itself

    friend class Widget_TabBar;
};
