#pragma once

#include <QFrame>
#include <QIcon>
#include <QMimeData>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <cstring>

class QAction;
class QActionGroup;
class QMenu;
class QScrollArea;
class QVBoxLayout;
class TabBar;
class Widget_TabWidget;
class Widget_TitleBar;

// Carries one value of type T under one format; meaningful only inside this process and only
// while the drag runs. The value is stored with its full width.
template <typename T>
class MimeData : public QMimeData
{
public:
    void setValue(const QString &format, T value)
    {
        QByteArray bytes(sizeof(T), Qt::Uninitialized);
        std::memcpy(bytes.data(), &value, sizeof(T));
        setData(format, bytes);
    }
    // False (and a default value) when the format is missing or has the wrong size.
    T value(const QString &format, bool *ok = nullptr) const
    {
        const QByteArray bytes = data(format);
        T value{};
        const bool good = bytes.size() == qsizetype(sizeof(T));
        if (good)
            std::memcpy(&value, bytes.constData(), sizeof(T));
        if (ok)
            *ok = good;
        return value;
    }
};

// A scroll area that never scrolls by wheel or keys; the events go on to the parent.
class ZkScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit ZkScrollArea(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The frameless top-level window of the shell: title bar above the tab strip and its pages.
// The main window derives from it; every further window is a plain secondary Window_Base.
class Window_Base : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kInnerBottomMargin = 29;
    static constexpr int kEdgeInset = 3;
    static constexpr int kDragPixmapHeight = 400;
    static constexpr QSize kSize1024{1024, 768};
    static constexpr QSize kSize1280{1280, 1024};
    static inline const QString kTabDragFormat = QStringLiteral("tab-drag-data");

    struct TabDragData {
        QPointer<QWidget> page;
        QIcon icon;
        QString text;
    };

    explicit Window_Base(QWidget *parent = nullptr);
    ~Window_Base() override;

    void showPage(QWidget *page, const QIcon &icon, const QString &title);
    void addHiddenPage(QWidget *page, const QIcon &icon, const QString &title);
    void insertTitleBarWidget(QWidget *widget);
    void makeSecondaryWindow();
    // A saved or first-start geometry taken as it is, not maximised; the size action of an
    // exact 1024 x 768 or 1280 x 1024 is marked, any other size marks none.
    void showRestoredSize(const QRect &geometry);

    // The main window: the one named by setMainWindow, else the first window that is not
    // secondary. Only its page list is filled and read.
    static Window_Base *mainWindow();
    static void setMainWindow(Window_Base *window);
    // Every shell window that exists.
    static QList<Window_Base *> windows();

    bool isMainWindow() const;
    bool isSecondary() const { return m_bSecondary; }
    bool isMaximised() const { return m_bMaximised; }
    // Where the window goes back to from maximised; its own geometry while not maximised.
    QRect unmaximisedGeometry() const { return m_bMaximised ? m_savedGeometry : geometry(); }
    QList<QWidget *> &pageList() { return m_pageList; }
    QVBoxLayout *outerLayout() const { return m_pOuterLayout; }
    QFrame *innerFrame() const { return m_pInnerFrame; }
    Widget_TitleBar *titleBar() const { return m_pTitleBar; }
    Widget_TabWidget *tabWidget() const { return m_pTabWidget; }
    TabBar *tabBar() const { return m_pTabBar; }
    QMenu *sizeMenu() const { return m_pSizeMenu; }
    QAction *fullScreenAction() const { return m_pFullScreenAction; }
    QAction *action1024() const { return m_pAction1024; }
    QAction *action1280() const { return m_pAction1280; }
    QRect savedGeometry() const { return m_savedGeometry; }
    const TabDragData &dragData() const { return m_dragData; }

    // Where a window moved to `target` ends: inside `available` less kEdgeInset on the right
    // and bottom, never above y = 0 when `clampTop`; the left edge is not limited.
    static QPoint clampToArea(QPoint target, const QRect &available, bool clampTop);
    // Where a window opened by a tab dropped at `drop` goes: on the available area under the
    // drop point (the nearest one when none is), at the drop point as far as it fits, shrunk to
    // the area when larger than it, so no part of it is off the screen.
    static QRect dropGeometry(QPoint drop, QSize size, const QList<QRect> &availableAreas);
    // The secondary window a tab dropped outside every tab bar at `drop` opens, shown.
    static Window_Base *openInNewWindow(QWidget *page, const QIcon &icon, const QString &text, QPoint drop);
    // The insertion index of a tab dropped at x (-1 appends) and the drop-indicator index.
    static int dropInsertIndex(const TabBar *bar, QPoint pos);
    static int dropIndicatorIndex(const TabBar *bar, QPoint pos);
    // The question asked before a secondary window closes: 0 when none.
    static int secondaryCloseQuestion(bool busyLiveView, bool remotePlaying, bool localPlaying);

    // Tells a page the window that now holds it, through its kind's setter or the shell table.
    static void handOverPage(QWidget *page, Window_Base *window);

    // The lock dialog runner; tests replace it.
    static void setLockHandler(void (*handler)());

signals:
    void closeWindowRequest();
    void viewStateChanged(int state);

public slots:
    void show1024768Response();
    void show12801024Response();
    void showFullScreenResponse();

protected slots:
    void MaxButtonClicked();
    void showMaxResponse();
    void showMinResponse();
    void CloseButtonClicked();
    void LockButtonClicked();
    void MoveWindow(QPoint point);
    void tabClosed(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void markSizeAction(QAction *action);

    QList<QWidget *> m_pageList;
    bool m_bMaximised = false;
    QVBoxLayout *m_pOuterLayout = nullptr;
    Widget_TitleBar *m_pTitleBar = nullptr;
    Widget_TabWidget *m_pTabWidget = nullptr;
    TabBar *m_pTabBar = nullptr;
    QFrame *m_pInnerFrame = nullptr;
    bool m_bDragArmed = false;
    QPointer<QWidget> m_pressedPage;
    QActionGroup *m_pSizeGroup = nullptr;
    QAction *m_pFullScreenAction = nullptr;
    QAction *m_pAction1024 = nullptr;
    QAction *m_pAction1280 = nullptr;
    TabDragData m_dragData;
    bool m_bSecondary = false;
    QMenu *m_pSizeMenu = nullptr;
    QRect m_savedGeometry;

private:
    void applySize(QSize size, int widthLimit, QAction *action);
    bool startTabDrag(QMouseEvent *event);
    // A tab drag over the tab bar, at `pos` in the bar's coordinates (unused for a leave).
    bool tabDragEvent(QEvent *event, QPoint pos);
    // A secondary window's close: asks about busy pages (false: declined, nothing stopped),
    // else deletes every page it holds.
    bool releasePages();
    // A secondary window is never narrower than its title bar, tab strip and pages need (nor
    // than its screen): narrower, the scroll area cut their sides off.
    void keepContentWidth();
    void restoreAlarmArea(QWidget *dock);
    static void deletePage(QWidget *page);
};
