#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs work once, right after a top-level window's first paint, or after fallbackMs (when not
// negative) should the window not reach a screen by then. Made before the window is shown: the
// first expose may come while it is shown. Owned by the window.
class AfterFirstPaint : public QObject
{
public:
    AfterFirstPaint(QWidget *window, std::function<void()> work, int fallbackMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void run();

    std::function<void()> m_work;
};
