/*
 * Queues login results in a process-wide list and writes them to the device table in batches.
 * Queuing an entry starts a zero-delay timer unless one is pending, so results that arrive before
 * it fires share one flush. The list has no lock, so all calls belong on one thread.
 */
#include "zkloginstore.h"

#include "db/zkdatabase.h"
#include "db/zkdevicetable.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

namespace {

struct Entry
{
    qint64 deviceId = 0;
    unsigned channels = 0;
    QString fingerprint; // empty: a channel count
};

QList<Entry> g_pending;
bool g_scheduled = false;

void schedule()
{
    // Without an application object no timer is started, and the entries wait for a direct flush.
    if (g_scheduled || !QCoreApplication::instance())
        return;
    g_scheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] { ZKLoginStore::flush(); });
}

bool writeBatch(const QList<Entry> &batch)
{
    ZKDbTransaction transaction;
    ZKDeviceTable table;
    bool ok = true;
    // A failed pin does not end the loop: the call stands left of the &&, so later pins are still
    // tried.
    for (const Entry &e : batch) {
        // A device deleted meanwhile has no row left: nothing to store, not a failure.
        if (e.fingerprint.isEmpty())
            table.storeChannelCount(e.deviceId, e.channels);
        else
            ok = table.pinCertificate(e.deviceId, e.fingerprint) && ok;
    }
    return transaction.commit() && ok;
}

} // namespace

void ZKLoginStore::storeChannelCount(qint64 deviceId, unsigned channels)
{
    if (deviceId < 0)
        return;
    // A newer count of the same device replaces the one still waiting.
    for (Entry &e : g_pending)
        if (e.deviceId == deviceId && e.fingerprint.isEmpty()) {
            e.channels = channels;
            return;
        }
    g_pending.append({deviceId, channels, {}});
    schedule();
}

void ZKLoginStore::pinCertificate(qint64 deviceId, const QString &fingerprint)
{
    if (deviceId < 0 || fingerprint.isEmpty())
        return;
    g_pending.append({deviceId, 0, fingerprint});
    schedule();
}

bool ZKLoginStore::flush()
{
    // Reset before writing, so that an entry queued from here on can start a new timer.
    g_scheduled = false;
    bool ok = true;
    while (!g_pending.isEmpty()) {
        const QList<Entry> batch = g_pending.mid(0, kBatchSize);
        // The batch leaves the queue before it is written, so a failing one is not retried and the
        // loop ends. 600 entries go out as 256, 256 and 88.
        g_pending.remove(0, batch.size());
        if (!writeBatch(batch)) {
            qWarning() << "login results of" << batch.size() << "devices could not be stored";
            ok = false;
        }
    }
    return ok;
}

int ZKLoginStore::pendingCount()
{
    return int(g_pending.size());
}
