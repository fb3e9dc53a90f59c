#pragma once

#include <QList>
#include <QObject>
#include <QString>

class ZKAlarmConfig;
class ZKAlarmConfigStrategy;
class ZKGroupChannel;

// Holds every alarm linkage strategy and its three reactions in memory, in step with their
// tables: a record joins its list only after its row was stored and leaves it only after its row
// was deleted. Channel assignments live in the groups model's channels (alarmStrategyID).
class ZKAlarmConfigModelMng : public QObject
{
    Q_OBJECT
public:
    static constexpr int kReactionTypes = 3; // motion, alarm input, video loss

    // The process-wide manager, created (and loaded) on the first call.
    static ZKAlarmConfigModelMng *instance();
    // Drops the process-wide manager; the next instance() loads the tables again (tests, exit).
    static void release();

    // Loads strategies and reactions, and hands the stored assignments to the groups model.
    explicit ZKAlarmConfigModelMng(QObject *parent = nullptr);
    ~ZKAlarmConfigModelMng() override;

    QList<ZKAlarmConfigStrategy *> strategies() const { return m_strategies; }
    QList<ZKAlarmConfig *> configs() const { return m_configs; }

    QList<ZKAlarmConfig *> configsOfStrategyAt(int row) const;
    ZKAlarmConfigStrategy *strategyById(qint64 id) const;
    int rowOfStrategy(qint64 id) const;
    QList<ZKAlarmConfig *> configsOfChannel(const ZKGroupChannel *channel) const;
    bool updateConfig(ZKAlarmConfig *config);
    // The new strategy with its three default reactions, or null when its row was not stored.
    ZKAlarmConfigStrategy *addStrategy(const QString &name);
    bool removeStrategyAt(int row);
    // The names for the page's strategy list; with no strategy at all one is made first, named
    // UI text 862 numbered 0.
    QStringList strategyListNames();

private:
    bool addDefaultConfigs(ZKAlarmConfigStrategy *strategy);

    QList<ZKAlarmConfigStrategy *> m_strategies;
    QList<ZKAlarmConfig *> m_configs;
};
