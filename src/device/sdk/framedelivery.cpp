#include "framedelivery.h"

#include "zkevents.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Waiting
{
    QPointer<QObject> receiver;
    std::unique_ptr<QRGBImageEvent> event;
};

std::mutex g_mutex;
std::vector<Waiting> g_waiting; // guarded by g_mutex
bool g_ticking = false;         // guarded by g_mutex: the timer runs or is asked to start
QTimer *g_timer = nullptr;      // GUI thread only

void tick()
{
    if (FrameDelivery::deliverPending() > 0)
        return;
    std::lock_guard lock(g_mutex);
    // Idle: the next picture starts the timer again.
    if (g_waiting.empty() && g_timer) {
        g_ticking = false;
        g_timer->stop();
    }
}

void stopDelivery()
{
    delete g_timer;
    g_timer = nullptr;
    std::vector<Waiting> dropped;
    std::lock_guard lock(g_mutex);
    dropped.swap(g_waiting);
    g_ticking = false;
}

// GUI thread: the first picture after a pause is delivered at once, the rest by the timer.
void startTicking()
{
    if (!g_timer) {
        g_timer = new QTimer;
        g_timer->setTimerType(Qt::PreciseTimer);
        g_timer->setInterval(FrameDelivery::kTick);
        QObject::connect(g_timer, &QTimer::timeout, &tick);
        qAddPostRoutine(&stopDelivery);
    }
    if (!g_timer->isActive())
        g_timer->start();
    FrameDelivery::deliverPending();
}

} // namespace

namespace FrameDelivery {

void post(QRGBImageEvent *event)
{
    if (!event)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !event->receiver()) {
        delete event;
        return;
    }
    Waiting waiting{event->receiver(), std::unique_ptr<QRGBImageEvent>(event)};
    bool start = false;
    {
        std::lock_guard lock(g_mutex);
        g_waiting.push_back(std::move(waiting));
        start = !g_ticking;
        g_ticking = true;
    }
    if (start)
        QMetaObject::invokeMethod(app, &startTicking, Qt::QueuedConnection);
}

int deliverPending()
{
    std::vector<Waiting> batch;
    {
        std::lock_guard lock(g_mutex);
        batch.swap(g_waiting);
    }
    // A receiver may go while an earlier one handles its picture.
    for (Waiting &w : batch) {
        if (!w.receiver)
            continue;
        if (w.receiver->thread() == QThread::currentThread())
            QCoreApplication::sendEvent(w.receiver, w.event.get());
        else
            QCoreApplication::postEvent(w.receiver, w.event.release());
    }
    return int(batch.size());
}

} // namespace FrameDelivery
