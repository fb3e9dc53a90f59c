#pragma once

#include <QList>
#include <QMutex>
#include <QObject>

#include <functional>
#include <memory>

class QThread;
class ZKLogStruct;

// Groups the entries of a write pass into transactions of the database, so a pass costs one
// commit instead of one per entry. Entries stored in a batch count as stored only once it is
// committed.
class ZKLogWriteBatch
{
public:
    virtual ~ZKLogWriteBatch() = default;
    // False: the batch could not begin (the database is busy); nothing is written this pass.
    virtual bool begun() const = 0;
    // False: nothing of the batch is stored.
    virtual bool commit() = 0;
};
using ZKLogWriteBatchFactory = std::function<std::unique_ptr<ZKLogWriteBatch>()>;

// Stores queued log entries once a second on a thread of its own. An entry the database could
// not take stays queued, in order, until a later pass stores it.
class ZKLogWriter : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPassIntervalMs = 1000;
    // Passes an entry whose statement fails is tried before it is given up.
    static constexpr int kMaxFailedWrites = 3;
    // Entries per transaction: readers wait for at most one batch.
    static constexpr int kBatchSize = 500;

    explicit ZKLogWriter(QObject *parent = nullptr);
    ~ZKLogWriter() override;

    // The process-wide writer, created on first use; null once it has been destroyed at the end.
    static ZKLogWriter *instance();

    // Moves the process-wide writer to a new thread of its own and starts its passes; does
    // nothing when it already runs. Entries queued before are stored by its first pass.
    static void startThread();
    // Runs the last pass (the caller waits for it), ends the writer's thread, stores whatever
    // reached the writer meanwhile and destroys the writer. Entries logged afterwards are dropped.
    static void stopThread();
    // At process end: destroys a writer whose thread never started. What it queued was stored
    // when the application object ended.
    static void releaseUnstarted();
    // The end of the database's use: stops the thread as stopThread() does, or stores what a
    // writer whose thread never started holds, on its own thread, and destroys the writer.
    static void close();
    // Before the database file changes: stores what the writer holds in the file still open (the
    // caller waits) and lets its thread open the next file. Entries logged meanwhile wait.
    static void storeBeforeFileChange();

    // How long the last store at shut-down keeps trying while the database is busy.
    static constexpr int kFinalStoreWaitMs = 10000;

    // Takes an entry over from any thread; it is stored by the writer's next pass (at once for
    // an entry flagged flushNow). False once the writer has closed: the entry is deleted.
    bool post(ZKLogStruct *record);
    // Stores everything queued and posted, waiting out a busy database for up to waitMs, and
    // closes the writer to later posts. Only on the writer's thread or once that has ended.
    // Returns the entries still not stored (each reported).
    int storeAllAndClose(int waitMs = kFinalStoreWaitMs);
    // The same without closing; entries not stored stay queued.
    int storeAll(int waitMs = kFinalStoreWaitMs);

    // Entries still waiting; read it only on the writer's thread or while it is stopped.
    int queuedCount() const;
    int timerId() const { return m_timerId; }
    // Without a factory each entry is its own transaction.
    void setWriteBatch(ZKLogWriteBatchFactory factory) { m_batchFactory = std::move(factory); }

signals:
    void wrLogComplete();

public slots:
    // Takes the entry over; an entry flagged flushNow stores the queue at once and then
    // reports wrLogComplete().
    void writeLogs(ZKLogStruct *record);
    void doWork();
    void wmQuit();
    // One write pass; public so tests and the benchmark can run it without waiting.
    void writePass();
    // Stores what was posted, then reports wrLogComplete().
    void flushPosted();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void takePosted();

    QList<ZKLogStruct *> m_queue;
    // Entries posted from other threads, taken into the queue at the start of each pass.
    mutable QMutex m_postedMutex;
    QList<ZKLogStruct *> m_posted;
    bool m_closed = false;
    ZKLogWriteBatchFactory m_batchFactory;
    int m_timerId = 0;
};
