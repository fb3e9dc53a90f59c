#include "zklogwriter.h"
#include "zklogstruct.h"

#include "db/zkdatabasefile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>

#include <atomic>

namespace {
std::atomic<ZKLogWriter *> g_writer{nullptr};
std::atomic<bool> g_writerGone{false};
QMutex g_threadMutex;
QThread *g_thread = nullptr;

// When the application object ends, whatever the process-wide writer still holds is stored:
// a writer whose thread never started (tools, benchmarks) or one nobody stopped would
// otherwise drop its queue with the process.
void storeAtApplicationEnd()
{
    ZKLogWriter::stopThread();
    QMutexLocker lock(&g_threadMutex);
    if (ZKLogWriter *writer = g_writer.load(); writer && writer->thread() == QThread::currentThread())
        writer->storeAllAndClose();
}
} // namespace

void ZKLogWriter::close()
{
    stopThread();
    QMutexLocker lock(&g_threadMutex);
    ZKLogWriter *writer = g_writer.load();
    if (!writer || writer->thread() != QThread::currentThread())
        return;
    writer->storeAllAndClose();
    delete writer;
}

void ZKLogWriter::storeBeforeFileChange()
{
    QMutexLocker lock(&g_threadMutex);
    ZKLogWriter *writer = g_writer.load();
    if (!writer)
        return;
    if (g_thread && writer->thread() == g_thread) {
        QMetaObject::invokeMethod(writer, [writer] {
            writer->storeAll();
            ZKDatabaseFile::closeThreadConnection();
        }, Qt::BlockingQueuedConnection);
    } else if (writer->thread() == QThread::currentThread()) {
        writer->storeAll();
    }
}

ZKLogWriter::ZKLogWriter(QObject *parent)
    : QObject(parent)
{
}

ZKLogWriter::~ZKLogWriter()
{
    ZKLogWriter *self = this;
    // The hook before a file change stays: it finds no writer then.
    if (g_writer.compare_exchange_strong(self, nullptr))
        g_writerGone = true;
    takePosted();
    if (!m_queue.isEmpty())
        qWarning("log writer: %d entries were never stored", int(m_queue.size()));
    qDeleteAll(m_queue);
}

ZKLogWriter *ZKLogWriter::instance()
{
    if (ZKLogWriter *writer = g_writer.load())
        return writer;
    if (g_writerGone)
        return nullptr;
    auto *created = new ZKLogWriter;
    ZKLogWriter *expected = nullptr;
    if (!g_writer.compare_exchange_strong(expected, created)) {
        delete created;
        return expected;
    }
    qAddPostRoutine(storeAtApplicationEnd);
    ZKDatabaseFile::setBeforeChange(&ZKLogWriter::storeBeforeFileChange);
    return created;
}

void ZKLogWriter::startThread()
{
    QMutexLocker lock(&g_threadMutex);
    ZKLogWriter *writer = instance();
    if (g_thread || !writer)
        return;
    g_thread = new QThread;
    g_thread->setObjectName(QStringLiteral("ZKLogWriter"));
    connect(g_thread, &QThread::started, writer, &ZKLogWriter::doWork);
    writer->moveToThread(g_thread);
    g_thread->start(QThread::InheritPriority);
}

void ZKLogWriter::stopThread()
{
    QMutexLocker lock(&g_threadMutex);
    if (!g_thread)
        return;
    ZKLogWriter *writer = g_writer.load();
    if (writer) {
        // The last pass, then the writer comes back to this thread: entries posted from other
        // threads after that pass are still stored below, not lost with the thread.
        QThread *home = QThread::currentThread();
        QMetaObject::invokeMethod(writer, [writer, home] {
            writer->wmQuit();
            writer->moveToThread(home);
        }, Qt::BlockingQueuedConnection);
    }
    g_thread->quit();
    g_thread->wait();
    delete g_thread;
    g_thread = nullptr;
    if (writer) {
        writer->storeAllAndClose();
        delete writer;
    }
}

void ZKLogWriter::releaseUnstarted()
{
    QMutexLocker lock(&g_threadMutex);
    if (!g_thread)
        delete g_writer.load();
    g_writerGone = true;
}

bool ZKLogWriter::post(ZKLogStruct *record)
{
    if (!record)
        return false;
    {
        QMutexLocker lock(&m_postedMutex);
        if (m_closed) {
            lock.unlock();
            qWarning("log writer: an entry logged after the writer closed is dropped");
            delete record;
            return false;
        }
        m_posted.append(record);
    }
    if (record->flushNow)
        QMetaObject::invokeMethod(this, &ZKLogWriter::flushPosted, Qt::AutoConnection);
    return true;
}

void ZKLogWriter::flushPosted()
{
    writePass();
    emit wrLogComplete();
}

void ZKLogWriter::takePosted()
{
    QMutexLocker lock(&m_postedMutex);
    m_queue.append(m_posted);
    m_posted.clear();
}

int ZKLogWriter::queuedCount() const
{
    QMutexLocker lock(&m_postedMutex);
    return int(m_queue.size() + m_posted.size());
}

int ZKLogWriter::storeAllAndClose(int waitMs)
{
    {
        QMutexLocker lock(&m_postedMutex);
        m_closed = true;
    }
    const int left = storeAll(waitMs);
    if (left > 0)
        qWarning("log writer: %d entries could not be stored before the end", left);
    return left;
}

int ZKLogWriter::storeAll(int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    writePass();
    // A busy database (a reader still open) is waited out; an entry whose statement keeps
    // failing is given up after its tries like at any pass.
    while (!m_queue.isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(20);
        writePass();
    }
    return int(m_queue.size());
}

void ZKLogWriter::writeLogs(ZKLogStruct *record)
{
    if (!record)
        return;
    takePosted();
    m_queue.append(record);
    if (record->flushNow) {
        writePass();
        emit wrLogComplete();
    }
}

void ZKLogWriter::doWork()
{
    if (m_timerId == 0)
        m_timerId = startTimer(kPassIntervalMs);
}

void ZKLogWriter::wmQuit()
{
    writePass();
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void ZKLogWriter::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timerId)
        writePass();
    else
        QObject::timerEvent(event);
}

void ZKLogWriter::writePass()
{
    // Entries go in the order they came. A busy database ends the pass, so nothing queued
    // later can overtake the entry that has to wait.
    enum Outcome { Stored, Retry, GiveUp };
    takePosted();
    QList<ZKLogStruct *> kept;
    qsizetype next = 0;
    bool waiting = false;
    while (next < m_queue.size() && !waiting) {
        std::unique_ptr<ZKLogWriteBatch> batch = m_batchFactory ? m_batchFactory() : nullptr;
        if (batch && !batch->begun())
            break;
        const qsizetype first = next;
        QList<Outcome> outcomes;
        while (next < m_queue.size() && (!batch || outcomes.size() < kBatchSize)) {
            ZKLogStruct *record = m_queue.at(next);
            if (record->write()) {
                outcomes.append(Stored);
            } else if (record->writeStatus() != ZKLogStruct::WriteStatus::Failed) {
                waiting = true;
                break;
            } else {
                outcomes.append(record->failedWrites() >= kMaxFailedWrites ? GiveUp : Retry);
            }
            ++next;
            if (!batch)
                break;
        }
        if (batch && !batch->commit()) {
            // Nothing of this batch is stored: all of it waits for the next pass, in order.
            for (qsizetype i = first; i < next; ++i)
                kept.append(m_queue.at(i));
            waiting = true;
            break;
        }
        for (qsizetype i = 0; i < outcomes.size(); ++i) {
            ZKLogStruct *record = m_queue.at(first + i);
            if (outcomes.at(i) == Retry) {
                kept.append(record);
                continue;
            }
            if (outcomes.at(i) == GiveUp)
                qWarning() << "log writer: giving up an entry of" << record->HappenTime << "after"
                           << record->failedWrites() << "failed writes";
            delete record;
        }
        if (batch)
            QThread::yieldCurrentThread(); // lets a reader woken by the batch's end go first
    }
    for (qsizetype i = next; i < m_queue.size(); ++i)
        kept.append(m_queue.at(i));
    m_queue.swap(kept);
}
