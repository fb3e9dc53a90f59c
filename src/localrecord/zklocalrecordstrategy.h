#pragma once

#include "db/zkdatabase.h"

#include <QBitArray>
#include <QList>
#include <QObject>
#include <QString>

class ZKGroupChannel;

// A named local-recording strategy: the stream to record, the length of one record file and the
// channels bound to it (not owned; filled by the groups model).
class ZKLocalRecordStrategy : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kDefaultSwitchFileMinutes = 30;

    explicit ZKLocalRecordStrategy(qint64 id = -1, QObject *parent = nullptr) : QObject(parent), ID(id) {}

    void appendChannel(ZKGroupChannel *channel);
    // Nothing when the channel is not in the list.
    void removeChannel(ZKGroupChannel *channel);
    const QList<ZKGroupChannel *> &channels() const { return m_channels; }

    qint64 ID = -1;
    QString Name;
    quint16 LocalRecordStreamType = 0;
    quint16 SwitchFileTime = kDefaultSwitchFileMinutes; // minutes

private:
    QList<ZKGroupChannel *> m_channels;
};

// One weekday entry of a strategy: three masks of 48 half hours (bit i starts i x 30 minutes
// after midnight). Only NomalRecord drives the recording engine.
class ZKLocalRecordStrategyTime : public QObject
{
    Q_OBJECT
public:
    static constexpr int kHalfHours = 48;
    static constexpr int kEveryDay = 0; // 1..7 Monday..Sunday as QDate::dayOfWeek

    explicit ZKLocalRecordStrategyTime(QObject *parent = nullptr);

    // The stored form: the decimal text of the sum of 2^i over the set bits.
    static QString maskToText(const QBitArray &mask);
    // Bits 0..47 of the value; higher bits are dropped.
    static QBitArray maskFromValue(quint64 value);
    static QBitArray maskFromText(const QString &text);
    // The bit of the half hour holding the time (hour x 2, +1 from minute 30).
    static int halfHourBit(const QTime &time);

    qint64 ID = -1;
    int weekDay = kEveryDay;
    QBitArray NomalRecord;
    QBitArray MotionRecord;
    QBitArray AlarmRecord;
    qint64 StrategyID = -1;
};

// TLocalRecordStrategy. Opened for one operation on the calling thread's connection.
class ZKLocalRecordStrategyTable : public ZKDatabase
{
public:
    ZKLocalRecordStrategyTable();
    // Sets the strategy's ID from the new row.
    bool insert(ZKLocalRecordStrategy *strategy);
    bool update(const ZKLocalRecordStrategy *strategy);
    bool deleteById(qint64 id);
    // New objects in row order, owned by the caller; empty on failure.
    QList<ZKLocalRecordStrategy *> selectAll();
    // Creates the strategy tables in a database made before they existed.
    static bool ensureTables(ZKDatabase &db);
};

// TLocalRecordStrategyTime.
class ZKLocalRecordStrategyTimeTable : public ZKDatabase
{
public:
    ZKLocalRecordStrategyTimeTable();
    // Sets the entry's ID from the new row.
    bool insert(ZKLocalRecordStrategyTime *time);
    bool deleteByStrategy(qint64 strategyId);
    bool deleteAll();
    QList<ZKLocalRecordStrategyTime *> selectAll();
};
