/*
 * Loads the alarm strategies and their reactions from the database when the manager is built,
 * answers lookups from those two lists and writes edits through to the tables. Building it also
 * passes the stored channel assignments to the groups model, so a lookup for a channel goes by the
 * strategy ID that the channel carries. Adding and removing touch the database first and the lists
 * second. Callers get pointers to the manager's own records, which are no longer valid once their
 * strategy is removed.
 */
#include "zkalarmstrategymng.h"
#include "sessionhelpers.h"

#include "zkalarmstrategy.h"
#include "zksubsystemhooks.h"

#include "common/uitexttable.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupsmodel.h"

namespace {
ZKAlarmConfigModelMng *g_strategyManager = nullptr;

enum StrategyText {
    TextStrategyNotAdded = 431,
    TextNoStrategyAtRow = 432,
    TextStrategyNotRemoved = 433,
    TextReactionsNotAdded = 434,
    TextStrategyName = 862,
};

} // namespace

ZKAlarmConfigModelMng *ZKAlarmConfigModelMng::instance()
{
    if (!g_strategyManager)
        g_strategyManager = new ZKAlarmConfigModelMng;
    return g_strategyManager;
}

void ZKAlarmConfigModelMng::release()
{
    delete g_strategyManager;
    g_strategyManager = nullptr;
}

ZKAlarmConfigModelMng::ZKAlarmConfigModelMng(QObject *parent)
    : QObject(parent)
{
    {
        ZKAlarmConfigStrategyTable table;
        m_strategies = table.selectAll();
    }
    {
        ZKAlarmConfigTable table;
        m_configs = table.selectAll();
    }
    // selectAll leaves ownership with its caller; making the manager the parent passes it on,
    // which is why the destructor deletes no records itself.
    for (ZKAlarmConfigStrategy *s : std::as_const(m_strategies))
        s->setParent(this);
    for (ZKAlarmConfig *c : std::as_const(m_configs))
        c->setParent(this);

    QList<ZKChannelAlarmStrategy *> rows;
    {
        ZKChannelAlarmStrategyTable table;
        rows = table.selectAll();
    }
    QList<ZKChannelAlarmAssignment> assignments;
    assignments.reserve(rows.size());
    for (const ZKChannelAlarmStrategy *row : std::as_const(rows))
        assignments.append({row->ChannelID, row->StrategyID});
    // These rows got no parent and only their two IDs were needed, so they are freed by hand here.
    qDeleteAll(rows);
    if (ZKGroupsModel *groups = ZKGroupsModel::instance())
        groups->applyChannelAlarmStrategies(assignments);
}

ZKAlarmConfigModelMng::~ZKAlarmConfigModelMng()
{
    // A manager built apart from instance() leaves the shared pointer alone when it dies.
    if (g_strategyManager == this)
        g_strategyManager = nullptr;
}

QList<ZKAlarmConfig *> ZKAlarmConfigModelMng::configsOfStrategyAt(int row) const
{
    QList<ZKAlarmConfig *> list;
    if (row < 0 || row >= m_strategies.size())
        return list;
    const qint64 id = m_strategies.at(row)->ID;
    for (ZKAlarmConfig *c : m_configs)
        if (c->StrategyID == id)
            list.append(c);
    return list;
}

ZKAlarmConfigStrategy *ZKAlarmConfigModelMng::strategyById(qint64 id) const
{
    for (ZKAlarmConfigStrategy *s : m_strategies)
        if (s->ID == id)
            return s;
    return nullptr;
}

int ZKAlarmConfigModelMng::rowOfStrategy(qint64 id) const
{
    for (int i = 0; i < m_strategies.size(); ++i)
        if (m_strategies.at(i)->ID == id)
            return i;
    return -1;
}

QList<ZKAlarmConfig *> ZKAlarmConfigModelMng::configsOfChannel(const ZKGroupChannel *channel) const
{
    QList<ZKAlarmConfig *> list;
    if (!channel || channel->alarmStrategyID == -1)
        return list;
    // A channel that carries the ID of a strategy with no reactions in memory matches nothing and
    // gets an empty list.
    for (ZKAlarmConfig *c : m_configs)
        if (c->StrategyID == channel->alarmStrategyID)
            list.append(c);
    return list;
}

bool ZKAlarmConfigModelMng::updateConfig(ZKAlarmConfig *config)
{
    ZKAlarmConfigTable table;
    return table.update(config);
}

ZKAlarmConfigStrategy *ZKAlarmConfigModelMng::addStrategy(const QString &name)
{
    auto *strategy = new ZKAlarmConfigStrategy(this);
    strategy->Name = name;
    bool stored;
    {
        ZKAlarmConfigStrategyTable table;
        stored = table.insert(strategy);
    }
    if (!stored) {
        message(TextStrategyNotAdded);
        delete strategy;
        return nullptr;
    }
    m_strategies.append(strategy);
    // The reactions carry the strategy's ID, so its row comes first. A failure is reported inside
    // the call and the strategy is still returned.
    addDefaultConfigs(strategy);
    return strategy;
}

bool ZKAlarmConfigModelMng::addDefaultConfigs(ZKAlarmConfigStrategy *strategy)
{
    bool failed = false;
    // Runs over the values 0, 1 and 2, so AlarmHdd (3) gets no reaction. The enum values must stay
    // consecutive for this loop.
    for (int type = AlarmMotion; type <= AlarmVideoLoss; ++type) {
        auto *config = new ZKAlarmConfig(strategy->ID, this);
        config->AlarmType = type;
        ZKAlarmConfigTable table;
        if (table.insert(config)) {
            m_configs.append(config);
        } else {
            delete config;
            failed = true;
        }
    }
    if (!failed)
        return true;
    message(TextReactionsNotAdded);
    // Walked from the end because takeAt shifts the later items down; going forward would skip the
    // one after each removal.
    for (qsizetype i = m_configs.size() - 1; i >= 0; --i) {
        if (m_configs.at(i)->StrategyID == strategy->ID)
            delete m_configs.takeAt(i);
    }
    return false;
}

bool ZKAlarmConfigModelMng::removeStrategyAt(int row)
{
    if (row < 0)
        return false;
    if (row >= m_strategies.size()) {
        message(TextNoStrategyAtRow);
        return false;
    }
    ZKAlarmConfigStrategy *strategy = m_strategies.at(row);
    bool removed;
    {
        ZKDbTransaction transaction;
        {
            ZKAlarmConfigStrategyTable table;
            removed = table.remove(strategy);
        }
        removed = removed && transaction.commit();
    }
    // Nothing in memory has changed yet, so after a failure the strategy and its reactions stay
    // listed.
    if (!removed) {
        message(TextStrategyNotRemoved);
        return false;
    }
    // The comparison reads strategy->ID, so the strategy itself must be deleted after its
    // reactions.
    for (qsizetype i = m_configs.size() - 1; i >= 0; --i) {
        if (m_configs.at(i)->StrategyID == strategy->ID)
            delete m_configs.takeAt(i);
    }
    m_strategies.removeAt(row);
    delete strategy;
    return true;
}

QStringList ZKAlarmConfigModelMng::strategyListNames()
{
    // If this insert fails as well, the returned list is empty.
    if (m_strategies.isEmpty())
        addStrategy(uiText(TextStrategyName).arg(0));
    QStringList names;
    for (const ZKAlarmConfigStrategy *s : std::as_const(m_strategies))
        names.append(s->Name);
    return names;
}
