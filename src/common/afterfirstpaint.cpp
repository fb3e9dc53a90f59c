#include "afterfirstpaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

AfterFirstPaint::AfterFirstPaint(QWidget *window, std::function<void()> work, int fallbackMs)
    : QObject(window), m_work(std::move(work))
{
    window->winId(); // the window's handle, to watch its expose events
    if (QWindow *handle = window->windowHandle())
        handle->installEventFilter(this);
    if (fallbackMs >= 0)
        QTimer::singleShot(fallbackMs, this, [this] { run(); });
}

bool AfterFirstPaint::eventFilter(QObject *watched, QEvent *event)
{
    // The window paints itself when it handles the expose event: queued, the work comes after.
    if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed())
        QTimer::singleShot(0, this, [this] { run(); });
    return false;
}

void AfterFirstPaint::run()
{
    if (!m_work)
        return;
    const std::function<void()> work = std::move(m_work);
    m_work = nullptr;
    work();
    deleteLater(); // no more expose events to watch
}
