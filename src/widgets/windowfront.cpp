#include "windowfront.h"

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
    if (!window->isVisible())
        attachToMainWindow(window);
    window->show();
    raiseAndActivate(window);
}
