#include "windowfront.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {
QPointer<QWidget> &registeredMainWindow()
{
    static QPointer<QWidget> window;
    return window;
}

bool staysWhereItIs(const QWidget *window)
{
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return true;
    default:
        return false;
    }
}

// Watches one showing of a window that must not take the keyboard: the activation that comes
// with it is handed back to the window that was active before. A press of the operator anywhere
// in the window (seen application-wide: its children get the press) leaves the window be.
class FocusReturn : public QObject
{
public:
    FocusReturn(QWidget *window, QWidget *previous)
        : QObject(window)
        , m_window(window)
        , m_previous(previous)
    {
        setObjectName(QStringLiteral("windowFrontFocusReturn"));
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::WindowActivate:
            if (watched != m_window)
                break;
            if (m_previous && m_previous->isVisible())
                m_previous->activateWindow();
            finish();
            break;
        case QEvent::Hide:
            if (watched == m_window)
                finish();
            break;
        case QEvent::MouseButtonPress:
            if (watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == m_window)
                finish();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void finish()
    {
        qApp->removeEventFilter(this);
        setObjectName(QString());
        deleteLater();
    }

    QWidget *m_window; // the parent: outlives this watcher
    QPointer<QWidget> m_previous;
};
} // namespace

void WindowFront::setMainWindow(QWidget *window)
{
    registeredMainWindow() = window;
}

QWidget *WindowFront::mainWindow()
{
    return registeredMainWindow().data();
}

void WindowFront::attachToMainWindow(QWidget *window)
{
    QWidget *main = mainWindow();
    if (!window || !main || !window->isWindow() || staysWhereItIs(window))
        return;
    main = main->window();
    // A main window not on screen is no anchor: a window manager ignores a transient parent it
    // does not manage, and one that is hidden would take the window along when it comes back.
    if (main == window || !main->isVisible() || window->parentWidget())
        return;
    window->winId(); // the native window, to carry the hint from its first mapping on
    QWindow *handle = window->windowHandle();
    QWindow *anchor = main->windowHandle();
    if (!handle || !anchor || handle->transientParent())
        return;
    for (QWindow *up = anchor; up; up = up->transientParent()) {
        if (up == handle) // never a loop
            return;
    }
    handle->setTransientParent(anchor);
}

void WindowFront::keepFocusOnShowing(QWidget *window)
{
    if (!window || !window->isWindow() || !window->testAttribute(Qt::WA_ShowWithoutActivating))
        return;
    // One watcher per window: a showing before the last one was answered keeps the first target.
    if (window->findChild<FocusReturn *>(QStringLiteral("windowFrontFocusReturn"), Qt::FindDirectChildrenOnly))
        return;
    QWidget *previous = QApplication::activeWindow();
    if (previous && previous != window)
        new FocusReturn(window, previous);
}

void WindowFront::raiseAndActivate(QWidget *window)
{
    if (!window || !window->isWindow() || !window->isVisible() || staysWhereItIs(window))
        return;
    window->raise();
    if (!window->testAttribute(Qt::WA_ShowWithoutActivating))
        window->activateWindow();
}

void WindowFront::show(QWidget *window)
{
    if (!window)
        return;
    if (!window->isVisible()) {
        attachToMainWindow(window);
        keepFocusOnShowing(window);
    }
    window->show();
    raiseAndActivate(window);
}
