#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>

class ZKGroupChannel;
class ZKLocalRecordOperator;
class ZKLocalRecordStrategy;
class ZKLocalRecordStrategyTime;
struct ZKLocalRecordSchedule;

// The registry of local-recording strategies, their weekday entries and the stored bindings.
// Its schedule mutex serialises everything that reads or changes running local recordings: the
// engine holds it for each whole pass; device, group and channel removals and binding changes on
// the GUI thread hold it too. Lock order: schedule mutex, then the engine's channel mutex; schedule
// mutex, then the times mutex. Every stored strategy is scheduled from the start of the engine.
class ZKRecordScheModelManager : public QObject
{
    Q_OBJECT
public:
    // The process-wide registry (loaded by the engine when it is created).
    static ZKRecordScheModelManager *getInstance();

    // A registry of its own (tests); shared mutexes come from the process-wide one otherwise.
    explicit ZKRecordScheModelManager(QObject *parent = nullptr);
    ~ZKRecordScheModelManager() override;

    QMutex *mutex() { return m_scheduleMutex; }

    // Reads the three tables once and carries the bindings into the groups model's channels.
    // Later calls do nothing.
    void load();
    bool isLoaded() const { return m_loaded; }
    // Where deletions stop recordings (the engine sets itself).
    void setEngine(ZKLocalRecordOperator *engine) { m_engine = engine; }

    // --- strategies (changes on the GUI thread, holding the schedule mutex) ----------------------
    QList<ZKLocalRecordStrategy *> strategies() const { return m_strategies; }
    // The strategies the engine schedules, in list order.
    QList<ZKLocalRecordStrategy *> listedStrategies() const { return m_listed; }
    ZKLocalRecordStrategy *strategyById(qint64 id) const;
    // "Strategy<n>" after the largest number that ends an existing name (0 for an empty list).
    static QString newStrategyName(const QStringList &names);
    // Creates, stores and lists a strategy; null (and nothing kept) when its row cannot be written.
    ZKLocalRecordStrategy *newStrategy(const QString &name);
    // Deletes the strategy's row and weekday rows in one transaction, then stops its channels,
    // unbinds them and forgets it. False, with everything kept, when the rows cannot be deleted.
    // Takes the schedule mutex: never call it holding that mutex or with a dialog open under it.
    bool deleteStrategy(ZKLocalRecordStrategy *strategy);
    bool updateStrategy(ZKLocalRecordStrategy *strategy);
    // The editor's Save: the row is written first; only then do the running strategy's switch
    // time and stream type change, under the engine's lock (a new stream type restarts its
    // channels). False, with the strategy unchanged, when the row cannot be written.
    bool saveStrategySettings(ZKLocalRecordStrategy *strategy, quint16 switchMinutes, quint16 streamType);

    // --- weekday entries ---------------------------------------------------------------------
    // Takes ownership; appends and writes the row. A failed insert keeps the entry (without an
    // ID) for the next saveTimes.
    bool addTime(ZKLocalRecordStrategyTime *time);
    // The entries of one strategy, in list order (valid while the schedule mutex is held).
    QList<ZKLocalRecordStrategyTime *> timesOfStrategy(qint64 strategyId);
    bool deleteTimesOfStrategy(qint64 strategyId);
    // Replaces the strategy's entries by these (taking ownership) in one transaction. False when
    // the rows cannot be written: the former entries stay in memory and in the table, and the
    // given ones are deleted.
    bool replaceTimesOfStrategy(qint64 strategyId, const QList<ZKLocalRecordStrategyTime *> &times);
    // Rewrites TLocalRecordStrategyTime in one transaction; on failure the former rows stay and
    // the operator is told.
    bool saveTimes();

    // --- bindings as stored ------------------------------------------------------------------
    QList<ZKLocalRecordSchedule *> schedules() const { return m_schedules; }
    void clearScheduleList();
    // True when the channel is bound to one of the strategies (GUI thread).
    bool isBoundChannel(const ZKGroupChannel *channel) const;

    static constexpr int kNameText = 862;      // "Strategy%1"
    static constexpr int kNamePrefixText = 863; // "Strategy"
    static constexpr int kSaveTimesFailedText = 532;

private:
    QMutex m_ownScheduleMutex;
    QMutex *m_scheduleMutex = &m_ownScheduleMutex;
    QMutex m_timesMutex;
    bool m_loaded = false;
    ZKLocalRecordOperator *m_engine = nullptr;
    QList<ZKLocalRecordStrategy *> m_strategies;
    QList<ZKLocalRecordStrategy *> m_listed;
    QList<ZKLocalRecordSchedule *> m_schedules;
    QList<ZKLocalRecordStrategyTime *> m_times;
};
