#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>

// The background workers of the main window (log writer, disk-space guard, local recording
// operator). Each runs its doWork() on a thread of its own; quitAll() returns only after every
// worker's quit slot has run on its thread. Unlike a bare quit signal, joinAll() also ends the
// threads, so nothing of them is left running while the process tears its singletons down.
class MainWindowWorkers : public QObject
{
    Q_OBJECT
public:
    // How long joinAll() waits for one thread to end.
    static constexpr int kJoinTimeoutMs = 5000;

    explicit MainWindowWorkers(QObject *parent = nullptr);
    // Quits and joins whatever still runs.
    ~MainWindowWorkers() override;

    // Starts the worker on a new thread: started() reaches doWork(), quitAll() reaches quit with
    // a blocking queued call. The worker is a process-wide object that outlives its thread:
    // joinAll() hands it back to the thread of this object instead of deleting it.
    template<class Worker>
    QThread *start(Worker *worker, void (Worker::*doWork)(), void (Worker::*quit)(), const QString &name)
    {
        if (!worker)
            return nullptr;
        auto *thread = new QThread;
        thread->setObjectName(name);
        connect(thread, &QThread::started, worker, doWork);
        connect(this, &MainWindowWorkers::quitSig, worker, quit, Qt::BlockingQueuedConnection);
        worker->moveToThread(thread);
        m_entries.append({thread, worker, true});
        thread->start(QThread::InheritPriority);
        return thread;
    }

    // A worker whose subsystem keeps it on a thread of its own already: only its quit slot is
    // wired. A worker still on this thread gets a direct call (a blocking queued call to the
    // calling thread would never return).
    template<class Worker>
    void adopt(Worker *worker, void (Worker::*quit)())
    {
        if (!worker)
            return;
        const Qt::ConnectionType type = worker->thread() == thread() ? Qt::DirectConnection
                                                                      : Qt::BlockingQueuedConnection;
        connect(this, &MainWindowWorkers::quitSig, worker, quit, type);
        m_entries.append({nullptr, worker, false});
    }

    // Every quit slot has run when this returns; later calls do nothing.
    void quitAll();
    // After quitAll(): ends the started threads and waits for them.
    void joinAll();

    bool hasQuit() const { return m_quit; }
    QList<QThread *> threads() const;

signals:
    void quitSig();

private:
    struct Entry {
        QThread *thread;
        QPointer<QObject> worker;
        bool owned;
    };
    QList<Entry> m_entries;
    bool m_quit = false;
};
