#include "zklogwriter.h"
#include "zklogstruct.h"

#include <QCoreApplication>
#include <QDebug>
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
} // namespace

ZKLogWriter::ZKLogWriter(QObject *parent)
    : QObject(parent)
{
}

ZKLogWriter::~ZKLogWriter()
{
    ZKLogWriter *self = this;
    if (g_writer.compare_exchange_strong(self, nullptr))
        g_writerGone = true;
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
    connect(g_thread, &QThread::finished, writer, &QObject::deleteLater);
    writer->moveToThread(g_thread);
    g_thread->start(QThread::InheritPriority);
}

void ZKLogWriter::stopThread()
{
    QMutexLocker lock(&g_threadMutex);
    if (!g_thread)
        return;
    if (ZKLogWriter *writer = g_writer.load())
        QMetaObject::invokeMethod(writer, &ZKLogWriter::wmQuit, Qt::BlockingQueuedConnection);
    g_thread->quit();
    g_thread->wait();
    delete g_thread;
    g_thread = nullptr;
}

void ZKLogWriter::releaseUnstarted()
{
    QMutexLocker lock(&g_threadMutex);
    if (!g_thread)
        delete g_writer.load();
    g_writerGone = true;
}

void ZKLogWriter::writeLogs(ZKLogStruct *record)
{
    if (!record)
        return;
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
