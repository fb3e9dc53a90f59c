#pragma once
// The recording engine working on a thread of its own for one test. On every way out the engine's
// recordings stop, it comes back to the test's thread and its thread ends.
#include "localrecord/zklocalrecordoperator.h"
#include "testwait.h"

#include <QCoreApplication>
#include <QThread>

class RecordEngineThread
{
public:
    explicit RecordEngineThread(ZKLocalRecordOperator *engine)
        : m_engine(engine)
    {
        m_engine->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::started, m_engine, &ZKLocalRecordOperator::doWork);
        m_thread.start();
    }
    ~RecordEngineThread() { stop(); }
    RecordEngineThread(const RecordEngineThread &) = delete;
    RecordEngineThread &operator=(const RecordEngineThread &) = delete;

    // False when the thread did not end within the shared wait (it is still joined).
    bool stop()
    {
        if (m_stopped)
            return true;
        m_stopped = true;
        QMetaObject::invokeMethod(m_engine, &ZKLocalRecordOperator::quitWork, Qt::BlockingQueuedConnection);
        m_engine->stopAllRecords();
        ZKLocalRecordOperator *engine = m_engine;
        QThread *gui = QCoreApplication::instance()->thread();
        QMetaObject::invokeMethod(engine, [engine, gui] { engine->moveToThread(gui); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        if (m_thread.wait(kEventWaitMs))
            return true;
        m_thread.wait();
        return false;
    }

private:
    ZKLocalRecordOperator *m_engine;
    QThread m_thread;
    bool m_stopped = false;
};
