/*
 * Keeps recording strategies, weekday entries and channel bindings in memory in step with their
 * database tables. Loading reads strategies first, so that bindings and weekday entries can be
 * resolved against them by id, then hands the resolved bindings to the groups model. Strategy
 * creation, deletion, settings and weekday replacement write the table first and touch memory
 * after success, so a failed write leaves the lists as they were. The registry owns the objects in
 * its lists, and the getters hand out the same pointers, not copies.
 */
#include "zkrecordschemodelmanager.h"

#include "zklocalrecordoperator.h"
#include "zklocalrecordschedule.h"
#include "zklocalrecordstrategy.h"

#include "common/uitexttable.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupsmodel.h"
#include "device/session/zksubsystemhooks.h"

#include <QDebug>
#include <QMutexLocker>
#include <QRegularExpression>

// Once an engine exists its registry is returned; before that, a fallback built on first use. The
// fallback is not loaded here, so its lists start empty.
ZKRecordScheModelManager *ZKRecordScheModelManager::getInstance()
{
    if (ZKLocalRecordOperator *engine = ZKLocalRecordOperator::current())
        return engine->registry();
    static ZKRecordScheModelManager *instance = [] {
        auto *registry = new ZKRecordScheModelManager;
        // The lock the device records take before the engine exists is the same one.
        registry->m_scheduleMutex = ZKSubsystemHooks().recordRegistryMutex();
        return registry;
    }();
    return instance;
}

ZKRecordScheModelManager::ZKRecordScheModelManager(QObject *parent)
    : QObject(parent)
{
}

// Channels hold plain pointers to their strategy, so these are cleared before the strategies are
// freed. A channel that meanwhile points to another strategy is left alone. m_listed needs no
// deletion: its strategies are also in m_strategies.
ZKRecordScheModelManager::~ZKRecordScheModelManager()
{
    for (ZKLocalRecordStrategy *s : std::as_const(m_strategies))
        for (ZKGroupChannel *channel : s->channels())
            if (channel->recordStrategy == s)
                channel->recordStrategy = nullptr;
    qDeleteAll(m_strategies);
    qDeleteAll(m_schedules);
    qDeleteAll(m_times);
}

void ZKRecordScheModelManager::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    {
        ZKDatabase db(false);
        ZKLocalRecordStrategyTable::ensureTables(db);
    }
    m_strategies = ZKLocalRecordStrategyTable().selectAll();
    m_schedules = ZKLocalRecordScheduleTable().selectAll();
    // Needs m_strategies filled already. An id with no strategy gives null, which the next loop
    // uses to leave the binding out.
    for (ZKLocalRecordSchedule *s : std::as_const(m_schedules))
        s->strategy = strategyById(s->StrategyID);
    // A binding to a strategy that is gone records nothing; its channel stays as it is.
    QList<ZKLocalRecordSchedule *> bound;
    for (ZKLocalRecordSchedule *s : std::as_const(m_schedules))
        if (s->strategy)
            bound.append(s);
    // m_loaded is already set, so a later call will not retry this: the groups model must exist by
    // the first load for its channels to receive their bindings.
    if (ZKGroupsModel *groups = ZKGroupsModel::instance())
        groups->applyRecordSchedules(bound);
    m_times = ZKLocalRecordStrategyTimeTable().selectAll();
    // Entries left by a strategy that is gone belong to nobody; a new strategy that gets the
    // same row id must not inherit them.
    for (qsizetype i = m_times.size() - 1; i >= 0; --i)
        if (!strategyById(m_times.at(i)->StrategyID))
            delete m_times.takeAt(i);
    m_listed = m_strategies;
}

ZKLocalRecordStrategy *ZKRecordScheModelManager::strategyById(qint64 id) const
{
    for (ZKLocalRecordStrategy *s : m_strategies)
        if (s->ID == id)
            return s;
    return nullptr;
}

// Cuts as many characters as the prefix has from each name and parses the rest as a whole number;
// what does not parse counts as 0. With the 8-character prefix, "Strategy2", "Strategy7" and
// "Lobby" give 2, 7 and 0, so the result is "Strategy8". A list without any number gives
// "Strategy1".
QString ZKRecordScheModelManager::newStrategyName(const QStringList &names)
{
    const QString pattern = uiText(kNameText);
    const int k = int(uiText(kNamePrefixText).size());
    if (names.isEmpty())
        return QString(pattern).replace(QStringLiteral("%1"), QStringLiteral("0"));
    qint64 n = 0;
    for (const QString &name : names) {
        bool ok = false;
        const qint64 v = name.mid(k).toLongLong(&ok);
        n = qMax(n, ok ? v : 0);
    }
    return QString(pattern).replace(QStringLiteral("%1"), QString::number(n + 1));
}

ZKLocalRecordStrategy *ZKRecordScheModelManager::newStrategy(const QString &name)
{
    auto *strategy = new ZKLocalRecordStrategy;
    strategy->Name = name;
    if (!ZKLocalRecordStrategyTable().insert(strategy)) {
        // Not listed: its later saves would match no row.
        delete strategy;
        return nullptr;
    }
    // The mutex covers just the two appends, not the database write above.
    QMutexLocker lock(m_scheduleMutex);
    m_strategies.append(strategy);
    m_listed.append(strategy);
    return strategy;
}

bool ZKRecordScheModelManager::deleteStrategy(ZKLocalRecordStrategy *strategy)
{
    if (!strategy || !m_strategies.contains(strategy))
        return false;
    QMutexLocker lock(m_scheduleMutex);
    {
        // The weekday rows go with the strategy: SQLite may give its row id to the next one.
        ZKDbTransaction transaction;
        // The && chain stops at the first failure, so commit is reached only after both deletions
        // succeeded.
        const bool ok = ZKLocalRecordStrategyTable().deleteById(strategy->ID)
                     && ZKLocalRecordStrategyTimeTable().deleteByStrategy(strategy->ID) && transaction.commit();
        if (!ok) {
            qWarning() << "local-record strategy" << strategy->ID << "could not be deleted";
            return false;
        }
    }
    // Copied now because the bindings are cleared below, while the list is still needed
    // afterwards, even once the strategy itself is deleted.
    const QList<ZKGroupChannel *> bound = strategy->channels();
    if (m_engine)
        m_engine->stopStrategyChannels(strategy);
    if (ZKGroupsModel *groups = ZKGroupsModel::instance())
        groups->clearRecordStrategy(strategy);
    // Covers channels still pointing here, for instance when there is no groups model to clear
    // them.
    for (ZKGroupChannel *channel : bound)
        if (channel->recordStrategy == strategy)
            channel->recordStrategy = nullptr;
    {
        QMutexLocker times(&m_timesMutex);
        // Runs backwards because takeAt shifts the later entries down; the indexes still to visit
        // stay valid.
        for (qsizetype i = m_times.size() - 1; i >= 0; --i)
            if (m_times.at(i)->StrategyID == strategy->ID)
                delete m_times.takeAt(i);
    }
    for (ZKLocalRecordSchedule *s : std::as_const(m_schedules))
        if (s->strategy == strategy)
            s->strategy = nullptr;
    m_strategies.removeAll(strategy);
    m_listed.removeAll(strategy);
    // Comes after every list and channel has let go of the pointer, and after the loops above that
    // still read its ID.
    delete strategy;
    // A row kept for a channel without a strategy would read "Stopped" in a schedule it left.
    if (m_engine)
        m_engine->forgetUnboundChannels(bound);
    return true;
}

bool ZKRecordScheModelManager::updateStrategy(ZKLocalRecordStrategy *strategy)
{
    return strategy && ZKLocalRecordStrategyTable().update(strategy);
}

bool ZKRecordScheModelManager::saveStrategySettings(ZKLocalRecordStrategy *strategy, quint16 switchMinutes,
                                                    quint16 streamType)
{
    if (!strategy)
        return false;
    // A temporary object with the same ID carries the new values to the table, so the live
    // strategy is not touched if the write fails.
    ZKLocalRecordStrategy stored(strategy->ID);
    stored.Name = strategy->Name;
    stored.SwitchFileTime = switchMinutes;
    stored.LocalRecordStreamType = streamType;
    if (!ZKLocalRecordStrategyTable().update(&stored))
        return false;
    // Without an engine there are no running channels to adjust, so the fields are set directly.
    if (!m_engine) {
        strategy->SwitchFileTime = switchMinutes;
        strategy->LocalRecordStreamType = streamType;
        return true;
    }
    m_engine->changeSwitchFileTime(strategy, switchMinutes);
    if (streamType != strategy->LocalRecordStreamType)
        m_engine->changeStreamType(strategy, streamType);
    return true;
}

bool ZKRecordScheModelManager::addTime(ZKLocalRecordStrategyTime *time)
{
    if (!time)
        return false;
    {
        QMutexLocker lock(&m_timesMutex);
        // The list deletes its entries itself; a QObject parent left in place would delete this
        // one a second time.
        time->setParent(nullptr);
        m_times.append(time);
    }
    return ZKLocalRecordStrategyTimeTable().insert(time);
}

QList<ZKLocalRecordStrategyTime *> ZKRecordScheModelManager::timesOfStrategy(qint64 strategyId)
{
    // Guards only the building of the result; the entries stay owned by the registry.
    QMutexLocker lock(&m_timesMutex);
    QList<ZKLocalRecordStrategyTime *> result;
    for (ZKLocalRecordStrategyTime *t : std::as_const(m_times))
        if (t->StrategyID == strategyId)
            result.append(t);
    return result;
}

bool ZKRecordScheModelManager::deleteTimesOfStrategy(qint64 strategyId)
{
    ZKLocalRecordStrategyTimeTable().deleteByStrategy(strategyId);
    QMutexLocker lock(&m_timesMutex);
    for (qsizetype i = m_times.size() - 1; i >= 0; --i)
        if (m_times.at(i)->StrategyID == strategyId)
            delete m_times.takeAt(i);
    return true;
}

// The given entries must be new objects, not ones already listed: the former entries are deleted
// before these are appended, and on failure these are deleted, so the caller must not use them
// after a false result.
bool ZKRecordScheModelManager::replaceTimesOfStrategy(qint64 strategyId,
                                                      const QList<ZKLocalRecordStrategyTime *> &times)
{
    bool ok = false;
    {
        ZKDbTransaction transaction;
        ok = ZKLocalRecordStrategyTimeTable().deleteByStrategy(strategyId);
        for (ZKLocalRecordStrategyTime *t : times) {
            if (!ok)
                break;
            // Files each entry under this strategy, whatever id it carried before.
            t->StrategyID = strategyId;
            ok = ZKLocalRecordStrategyTimeTable().insert(t);
        }
        ok = ok && transaction.commit();
    }
    if (!ok) {
        qWarning() << "weekday entries of local-record strategy" << strategyId << "could not be written";
        qDeleteAll(times);
        return false;
    }
    // The engine's pass reads the entries under the schedule mutex.
    QMutexLocker schedule(m_scheduleMutex);
    QMutexLocker lock(&m_timesMutex);
    for (qsizetype i = m_times.size() - 1; i >= 0; --i)
        if (m_times.at(i)->StrategyID == strategyId)
            delete m_times.takeAt(i);
    for (ZKLocalRecordStrategyTime *t : times) {
        t->setParent(nullptr);
        m_times.append(t);
    }
    return true;
}

bool ZKRecordScheModelManager::saveTimes()
{
    bool ok = false;
    {
        QMutexLocker lock(&m_timesMutex);
        // Declared after the lock, so it ends before the mutex is released.
        ZKDbTransaction transaction;
        ZKLocalRecordStrategyTimeTable table;
        ok = table.deleteAll();
        for (ZKLocalRecordStrategyTime *t : std::as_const(m_times)) {
            if (!ok)
                break;
            ok = ZKLocalRecordStrategyTimeTable().insert(t);
        }
        // A partly written week would lose schedules: the former rows stay instead.
        ok = ok && transaction.commit();
    }
    // Reported after the block, with the mutex released and the transaction ended.
    if (!ok)
        subsystemHooks()->toast(uiText(kSaveTimesFailedText));
    return ok;
}

// Empties memory only; the table rows stay. Pointers obtained earlier from schedules() are invalid
// afterwards.
void ZKRecordScheModelManager::clearScheduleList()
{
    qDeleteAll(m_schedules);
    m_schedules.clear();
}

bool ZKRecordScheModelManager::isBoundChannel(const ZKGroupChannel *channel) const
{
    if (!channel)
        return false;
    // Asks each strategy for its channels instead of reading the channel's own pointer. The cast
    // only satisfies the list's element type; nothing is modified.
    for (const ZKLocalRecordStrategy *s : m_strategies)
        if (s->channels().contains(const_cast<ZKGroupChannel *>(channel)))
            return true;
    return false;
}
