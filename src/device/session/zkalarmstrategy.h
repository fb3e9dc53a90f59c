#pragma once

#include "db/zkdatabase.h"

#include <QList>
#include <QObject>
#include <QString>

// Alarm types a strategy reacts to.
enum ZKAlarmType { AlarmMotion = 0, AlarmInput = 1, AlarmVideoLoss = 2, AlarmHdd = 3 };

// One reaction of a strategy to one alarm type (a row of TAlarmConfig).
class ZKAlarmConfig : public QObject
{
    Q_OBJECT
public:
    explicit ZKAlarmConfig(QObject *parent = nullptr);
    ZKAlarmConfig(qint64 strategyId, QObject *parent);
    ~ZKAlarmConfig() override = default;

    qint64 ID = -1;
    qint64 StrategyID = 0;
    int AlarmType = 0;
    bool TriggerCapture = false;
    int CapturePicCount = 0;
    bool TriggerRecord = false;
    int TriggerRecordTime = 1; // minutes
    bool TriggerPopup = false;
    int TriggerPopupTime = 1; // minutes
    bool TriggerSound = false;
    QString SoundFilePath;
};

// A named strategy (a row of TAlarmConfigStrategy).
class ZKAlarmConfigStrategy : public QObject
{
    Q_OBJECT
public:
    explicit ZKAlarmConfigStrategy(QObject *parent = nullptr) : QObject(parent) {}
    ~ZKAlarmConfigStrategy() override = default;

    qint64 ID = -1;
    QString Name;
};

// One channel assignment (a row of TChannelAlarmStrategy).
class ZKChannelAlarmStrategy : public QObject
{
    Q_OBJECT
public:
    explicit ZKChannelAlarmStrategy(QObject *parent = nullptr) : QObject(parent) {}
    ~ZKChannelAlarmStrategy() override = default;

    qint64 ChannelID = -1;
    qint64 StrategyID = -1;
};

// TAlarmConfigStrategy. Each table object lives on the stack for one task.
class ZKAlarmConfigStrategyTable : public ZKDatabase
{
public:
    ZKAlarmConfigStrategyTable();
    bool insert(ZKAlarmConfigStrategy *strategy);
    bool remove(ZKAlarmConfigStrategy *strategy);
    // New records, in table order; the caller owns them. Empty on failure.
    QList<ZKAlarmConfigStrategy *> selectAll();
    // Creates the strategy tables in a database made before they existed.
    static void resetMigrations();
};

// TChannelAlarmStrategy.
class ZKChannelAlarmStrategyTable : public ZKDatabase
{
public:
    ZKChannelAlarmStrategyTable();
    QList<ZKChannelAlarmStrategy *> selectAll();
    bool deleteAll();
    bool insert(qint64 channelId, qint64 strategyId);
    // Rewrites the rows of these channels (ID, strategy ID or -1 for none) with one statement of
    // each kind, inside the caller's transaction; false at the first failure.
    bool replaceChannels(const QList<QPair<qint64, qint64>> &channels);
};

// TAlarmConfig. A reaction row is found for updates by (StrategyID, AlarmType).
class ZKAlarmConfigTable : public ZKDatabase
{
public:
    ZKAlarmConfigTable();
    bool insert(ZKAlarmConfig *config);
    // False also when no row matched: the reaction was not stored.
    bool update(ZKAlarmConfig *config);
    bool removeByStrategy(qint64 strategyId);
    QList<ZKAlarmConfig *> selectAll();
};
