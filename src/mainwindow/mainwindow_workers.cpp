#include "mainwindow_workers.h"

#include <QDebug>

MainWindowWorkers::MainWindowWorkers(QObject *parent)
    : QObject(parent)
{
}

MainWindowWorkers::~MainWindowWorkers()
{
    quitAll();
    joinAll();
}

void MainWindowWorkers::quitAll()
{
    if (m_quit)
        return;
    m_quit = true;
    emit quitSig();
}

void MainWindowWorkers::joinAll()
{
    QThread *home = thread();
    for (Entry &entry : m_entries) {
        if (!entry.thread)
            continue;
        if (entry.worker && entry.thread->isRunning()) {
            // The worker goes back before its thread ends, so the process-wide object stays
            // usable (and is destroyed by its owner, not by the thread's end).
            QObject *worker = entry.worker;
            QMetaObject::invokeMethod(worker, [worker, home] { worker->moveToThread(home); },
                                      Qt::BlockingQueuedConnection);
        }
        entry.thread->quit();
        if (!entry.thread->wait(kJoinTimeoutMs)) {
            qWarning() << "worker thread" << entry.thread->objectName() << "did not end in time";
            continue; // leaked rather than destroyed while running
        }
        delete entry.thread;
        entry.thread = nullptr;
    }
}

QList<QThread *> MainWindowWorkers::threads() const
{
    QList<QThread *> result;
    for (const Entry &entry : m_entries)
        if (entry.thread)
            result.append(entry.thread);
    return result;
}
