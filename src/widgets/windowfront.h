#pragma once

class QWidget;

// Keeps the console's own top-level windows in front of its main window. A window manager may
// map a parentless tool window below a maximised main window (and without the focus), so a
// viewer or player opened from a page would seem not to open at all.
class WindowFront
{
public:
    // The window every other top-level window stays in front of; registered by the shell, so
    // that this layer needs no knowledge of it. Null when none is registered or it is gone.
    static void setMainWindow(QWidget *window);
    static QWidget *mainWindow();

    // Before the first showing: makes a parentless top-level window transient for the main
    // window (window managers read this when the window is mapped). Windows with a parent window,
    // pop-ups, tool tips and the main window itself keep what they have.
    static void attachToMainWindow(QWidget *window);
    // Before showing a window marked Qt::WA_ShowWithoutActivating (alarm pop-ups, which come
    // in front as notifications do): should the platform or window manager activate it anyway,
    // the window that had the focus gets it back, so keystrokes go on to the field typed into.
    // The operator's own press in the window ends this.
    static void keepFocusOnShowing(QWidget *window);
    // After showing, also when it was shown already: raises the window and gives it the focus,
    // unless it is meant to show without taking it.
    static void raiseAndActivate(QWidget *window);
    // Both around show(), for top-level windows that are not dialog frames.
    static void show(QWidget *window);
};
