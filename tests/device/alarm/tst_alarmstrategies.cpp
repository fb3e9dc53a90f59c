// Alarm linkage strategies: their records and tables, and the manager that keeps them in memory
// in step with the database.
#include "alarmtestsupport.h"

#include "common/uitexttable.h"

// Exercises the alarm strategy manager through its public calls and checks each result twice where
// it matters: in the records the manager holds and in the rows SQL finds. Every test gets a fresh
// fixture from init(), fetches the manager with instance() and adds the strategies it needs,
// because the database starts without any. The two helpers in the unnamed namespace reach the
// tables without going through the manager, to read a value back or to damage the database on
// purpose. Refusals are read from the toasts that the fixture's hooks collect, so the tests clear
// that list just before the call they examine.
class TestAlarmStrategies : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyTableGetsOneDefaultStrategy();
    void newStrategiesAppendWithThreeReactions();
    void strategyOrderAndReactionsSurviveAReload();
    void removingAStrategyTakesItsReactionsAndAssignments();
    void removeRefusalsAreTold_data();
    void removeRefusalsAreTold();
    void updateWritesEveryValueOfTheMatchingRow();
    void updateOfAMissingRowIsAFailure();
    void quotesInNamesAndPathsAreStoredAsTyped();
    void channelReactionsFollowTheAssignment();
    void storedAssignmentsReachTheChannelsFirstRowWins();
    void failedInsertOfTheStrategyAddsNothing();
    void failedReactionInsertKeepsTheStrategyWithoutReactions();
    void tablesAreMadeInAnOlderDatabase();

private:
    std::unique_ptr<AlarmFixture> m_f;
};

namespace {
// Gives the first column of the first row, or an invalid QVariant when the statement fails or
// finds no row. toInt() turns an invalid value into 0, so a nonzero count also proves that the
// query ran.
QVariant scalar(const QString &sql, const QVariantList &values = {})
{
    ZKDatabase db;
    if (!db.exec(sql, values, "test") || !db.query.next())
        return {};
    return db.query.value(0);
}
// For statements whose only result is success, such as DROP or CREATE TRIGGER. Callers wrap it in
// QVERIFY, since a test whose preparation failed would prove nothing.
bool sql(const QString &statement)
{
    ZKDatabase db;
    return db.exec(statement, {}, "test");
}
} // namespace

void TestAlarmStrategies::initTestCase()
{
    loadEnglishTexts();
}

// Qt Test calls this before each test function, and before each data row of a data-driven one, so
// no strategy or trigger is carried over.
void TestAlarmStrategies::init()
{
    m_f = std::make_unique<AlarmFixture>();
}

// Runs after a failed check too, so the fixture is gone before the next init() builds another.
void TestAlarmStrategies::cleanup()
{
    m_f.reset();
}

void TestAlarmStrategies::emptyTableGetsOneDefaultStrategy()
{
    ZKAlarmConfigModelMng *mng = ZKAlarmConfigModelMng::instance();
    QVERIFY(mng->strategies().isEmpty());
    // Asking for the names is what fills the empty table; strategies() just above still found
    // nothing.
    const QStringList names = mng->strategyListNames();
    QCOMPARE(names, QStringList{uiText(862).arg(0)});
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM TAlarmConfigStrategy")).toInt(), 1);

    const QList<ZKAlarmConfig *> configs = mng->configsOfStrategyAt(0);
    QCOMPARE(configs.size(), 3);
    // The position in the list equals AlarmType: 0, 1, 2. Other tests rely on this when they pick
    // a reaction with at(0), at(1) or at(2).
    for (int type = 0; type < 3; ++type) {
        const ZKAlarmConfig *c = configs.at(type);
        QCOMPARE(c->AlarmType, type);
        QCOMPARE(c->StrategyID, mng->strategies().first()->ID);
        QVERIFY(!c->TriggerCapture && !c->TriggerRecord && !c->TriggerPopup && !c->TriggerSound);
        QCOMPARE(c->TriggerRecordTime, 1);
        QCOMPARE(c->TriggerPopupTime, 1);
        QCOMPARE(c->CapturePicCount, 0);
        QVERIFY(c->SoundFilePath.isEmpty());
        QVERIFY(c->ID > 0);
    }
    // A second fill adds nothing.
    QCOMPARE(mng->strategyListNames().size(), 1);
    // With one strategy the only valid row is 0. Both one past the end and a negative row give an
    // empty list.
    QVERIFY(mng->configsOfStrategyAt(1).isEmpty());
    QVERIFY(mng->configsOfStrategyAt(-1).isEmpty());
}

void TestAlarmStrategies::newStrategiesAppendWithThreeReactions()
{
    ZKAlarmConfigModelMng *mng = ZKAlarmConfigModelMng::instance();
    ZKAlarmConfigStrategy *a = mng->addStrategy(QStringLiteral("Night"));
    ZKAlarmConfigStrategy *b = mng->addStrategy(QStringLiteral("Day"));
    QVERIFY(a && b);
    QVERIFY(a->ID != b->ID);
    // Compares pointers, so addStrategy() must hand out the very records the manager keeps, in the
    // order they were added.
    QCOMPARE(mng->strategies(), (QList<ZKAlarmConfigStrategy *>{a, b}));
    // Two strategies with three reactions each make 6.
    QCOMPARE(mng->configs().size(), 6);
    QCOMPARE(mng->configsOfStrategyAt(1).size(), 3);
    QCOMPARE(mng->strategyById(b->ID), b);
    QCOMPARE(mng->strategyById(9999), nullptr);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM TAlarmConfig WHERE StrategyID = ?"), {b->ID}).toInt(), 3);
}

void TestAlarmStrategies::strategyOrderAndReactionsSurviveAReload()
{
    ZKAlarmConfigModelMng *mng = ZKAlarmConfigModelMng::instance();
    mng->addStrategy(QStringLiteral("One"));
    mng->addStrategy(QStringLiteral("Two"));
    // Row 1 is "Two". The record is edited in place, and updateConfig() then writes it to the
    // database.
    ZKAlarmConfig *motion = mng->configsOfStrategyAt(1).at(0);
    motion->TriggerRecord = true;
    motion->TriggerRecordTime = 7;
    motion->SoundFilePath = QStringLiteral("/tmp/bell.wav");
    QVERIFY(mng->updateConfig(motion));

    // After the release the names and values can only come from the tables. The manager is fetched
    // again, and the earlier record pointers are not used past this point.
    ZKAlarmConfigModelMng::release();
    mng = ZKAlarmConfigModelMng::instance();
    QCOMPARE(mng->strategyListNames(), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
    const ZKAlarmConfig *reloaded = mng->configsOfStrategyAt(1).at(0);
    QVERIFY(reloaded->TriggerRecord);
    QCOMPARE(reloaded->TriggerRecordTime, 7);
    QCOMPARE(reloaded->SoundFilePath, QStringLiteral("/tmp/bell.wav"));
    // Both strategies have a reaction of type 0; only the one of "Two" may have changed.
    QVERIFY(!mng->configsOfStrategyAt(0).at(0)->TriggerRecord);
}

void TestAlarmStrategies::removingAStrategyTakesItsReactionsAndAssignments()
{
    m_f->addDevice(QStringLiteral("Door"), 2);
    ZKAlarmConfigModelMng *mng = ZKAlarmConfigModelMng::instance();
    ZKAlarmConfigStrategy *keep = mng->addStrategy(QStringLiteral("Keep"));
    ZKAlarmConfigStrategy *gone = mng->addStrategy(QStringLiteral("Gone"));
    // Copied now because the record must not be read once its strategy has been removed.
    const qint64 goneId = gone->ID;
    // Setting the role assigns whichever strategy is current, so the current one has to be chosen
    // before each setData(). Channel 0 gets "Gone", channel 1 gets "Keep".
    m_f->model->setCurrentAlarmStrategy(goneId);
    QVERIFY(m_f->model->setData(m_f->model->indexOfChannel(m_f->channel(0)), 2, ZKGroupsModel::AlarmConfigRole));
    m_f->model->setCurrentAlarmStrategy(keep->ID);
    QVERIFY(m_f->model->setData(m_f->model->indexOfChannel(m_f->channel(1)), 2, ZKGroupsModel::AlarmConfigRole));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM TChannelAlarmStrategy")).toInt(), 2);

    // "Gone" was added second, so it sits at row 1. Of the 6 reactions 3 must remain.
    QVERIFY(mng->removeStrategyAt(1));
    QCOMPARE(mng->strategies().size(), 1);
    QCOMPARE(mng->configs().size(), 3);
    QCOMPARE(mng->strategyById(goneId), nullptr);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM TAlarmConfig WHERE StrategyID = ?"), {goneId}).toInt(), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM TAlarmConfigStrategy")).toInt(), 1);
    // No stored assignment points at a strategy that is gone; the other stays.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM TChannelAlarmStrategy WHERE StrategyID = ?"), {goneId}).toInt(), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM TChannelAlarmStrategy WHERE StrategyID = ?"), {keep->ID}).toInt(), 1);
}

void TestAlarmStrategies::removeRefusalsAreTold_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("text");
    // The test holds a single strategy, so row 1 is just past the end and is refused with text
    // 432. In the next row a text of -1 means that no toast is expected.
    QTest::newRow("beyond the list") << 1 << 432;
    QTest::newRow("negative") << -1 << -1;
}

void TestAlarmStrategies::removeRefusalsAreTold()
{
    QFETCH(int, row);
    QFETCH(int, text);
    ZKAlarmConfigModelMng *mng = ZKAlarmConfigModelMng::instance();
    mng->addStrategy(QStringLiteral("Only"));
    m_f->hooks->toasts.clear();
    QVERIFY(!mng->removeStrategyAt(row));
    QCOMPARE(mng->strategies().size(), 1);
    if (text < 0)
        QVERIFY(m_f->hooks->toasts.isEmpty());
    else
        QCOMPARE(m_f->hooks->toasts, QStringList{uiText(text)});
}

void TestAlarmStrategies::updateWritesEveryValueOfTheMatchingRow()
{
    ZKAlarmConfigModelMng *mng = ZKAlarmConfigModelMng::instance();
    mng->addStrategy(QStringLiteral("A"));
    mng->addStrategy(QStringLiteral("B"));
    // Entry 1 is the reaction with AlarmType 1, which the query below selects. The numbers 3, 4
    // and 6 differ so that values written to each other's columns would show.
    ZKAlarmConfig *input = mng->configsOfStrategyAt(0).at(1);
    input->TriggerCapture = true;
    input->CapturePicCount = 3;
    input->TriggerRecord = true;
    input->TriggerRecordTime = 4;
    input->TriggerPopup = true;
    input->TriggerPopupTime = 6;
    input->TriggerSound = true;
    input->SoundFilePath = QStringLiteral("x.wav");
    QVERIFY(mng->updateConfig(input));
    ZKDatabase db;
    QVERIFY(db.exec(QStringLiteral("SELECT TriggerCapture, CapturePicCount, TriggerRecord, TriggerRecordTime, "
                                   "TriggerPopup, TriggerPopupTime, TriggerSound, SoundFilePath FROM TAlarmConfig "
                                   "WHERE StrategyID = ? AND AlarmType = 1"),
                    {input->StrategyID}, "test"));
    QVERIFY(db.query.next());
    QCOMPARE(db.query.value(0).toInt(), 1);
    QCOMPARE(db.query.value(1).toInt(), 3);
    QCOMPARE(db.query.value(2).toInt(), 1);
    QCOMPARE(db.query.value(3).toInt(), 4);
    QCOMPARE(db.query.value(4).toInt(), 1);
    QCOMPARE(db.query.value(5).toInt(), 6);
    QCOMPARE(db.query.value(6).toInt(), 1);
    QCOMPARE(db.query.value(7).toString(), QStringLiteral("x.wav"));
    // The other rows are untouched.
    QCOMPARE(scalar(QStringLiteral("SELECT SUM(TriggerRecord) FROM TAlarmConfig")).toInt(), 1);
}

void TestAlarmStrategies::updateOfAMissingRowIsAFailure()
{
    ZKAlarmConfigModelMng *mng = ZKAlarmConfigModelMng::instance();
    mng->addStrategy(QStringLiteral("A"));
    ZKAlarmConfig *motion = mng->configsOfStrategyAt(0).at(0);
    // Removes the row without the manager knowing, so its record in memory stays. An UPDATE that
    // matches no row is no SQL error, yet updateConfig() has to report false.
    QVERIFY(sql(QStringLiteral("DELETE FROM TAlarmConfig WHERE AlarmType = 0")));
    motion->TriggerSound = true;
    QVERIFY(!mng->updateConfig(motion));
}

void TestAlarmStrategies::quotesInNamesAndPathsAreStoredAsTyped()
{
    ZKAlarmConfigModelMng *mng = ZKAlarmConfigModelMng::instance();
    // Pasted into the statement text, this name would end the string literal and drop the table.
    // Bound as a value it is only text.
    const QString name = QStringLiteral("O'Brien'); DROP TABLE TAlarmConfig; --");
    ZKAlarmConfigStrategy *s = mng->addStrategy(name);
    QVERIFY(s);
    ZKAlarmConfig *c = mng->configsOfStrategyAt(0).at(2);
    c->SoundFilePath = QStringLiteral("/home/o'neil/it's.wav");
    QVERIFY(mng->updateConfig(c));
    QCOMPARE(scalar(QStringLiteral("SELECT Name FROM TAlarmConfigStrategy WHERE ID = ?"), {s->ID}).toString(), name);
    QCOMPARE(scalar(QStringLiteral("SELECT SoundFilePath FROM TAlarmConfig WHERE AlarmType = 2")).toString(),
             c->SoundFilePath);
    // The table still exists and holds the three reactions of the one strategy.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM TAlarmConfig")).toInt(), 3);
}

void TestAlarmStrategies::channelReactionsFollowTheAssignment()
{
    m_f->addDevice(QStringLiteral("Door"), 2);
    ZKAlarmConfigModelMng *mng = ZKAlarmConfigModelMng::instance();
    ZKAlarmConfigStrategy *s = mng->addStrategy(QStringLiteral("A"));
    ZKGroupChannel *ch = m_f->channel(0);
    QVERIFY(mng->configsOfChannel(ch).isEmpty());
    QVERIFY(mng->configsOfChannel(nullptr).isEmpty());
    // Set on the channel alone, with nothing stored: the lookup follows the channel's current
    // value at each call.
    ch->alarmStrategyID = s->ID;
    const QList<ZKAlarmConfig *> configs = mng->configsOfChannel(ch);
    QCOMPARE(configs.size(), 3);
    // The same record objects, not copies, so an edit made through the strategy is seen through
    // the channel.
    QCOMPARE(configs, mng->configsOfStrategyAt(0));
    // A strategy without reactions gives nothing to run.
    ch->alarmStrategyID = 777;
    QVERIFY(mng->configsOfChannel(ch).isEmpty());
}

void TestAlarmStrategies::storedAssignmentsReachTheChannelsFirstRowWins()
{
    m_f->addDevice(QStringLiteral("Door"), 2);
    const qint64 ch0 = m_f->channel(0)->ID;
    const qint64 ch1 = m_f->channel(1)->ID;
    {
        ZKDatabase db;
        // Channel 0 gets two rows, 11 and then 12, and 9999 is an ID meant to match no channel. No
        // strategies with these IDs are added, so the assignment is taken over without one.
        QVERIFY(db.exec(QStringLiteral("INSERT INTO TChannelAlarmStrategy(ChannelID, StrategyID) VALUES (?, 11), "
                                       "(?, 12), (?, 13), (9999, 14)"),
                        {ch0, ch0, ch1}, "test"));
    }
    // Called for its effect: fetching the manager brings the stored assignments onto channels that
    // already exist. Channel 0 ends with 11, the first of its rows.
    ZKAlarmConfigModelMng::instance();
    QCOMPARE(m_f->channel(0)->alarmStrategyID, 11);
    QCOMPARE(m_f->channel(1)->alarmStrategyID, 13);
}

void TestAlarmStrategies::failedInsertOfTheStrategyAddsNothing()
{
    ZKAlarmConfigModelMng *mng = ZKAlarmConfigModelMng::instance();
    // RAISE(ABORT) makes SQLite reject each insert into this table, which stands in for a failing
    // write.
    QVERIFY(sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TAlarmConfigStrategy "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    m_f->hooks->toasts.clear();
    QCOMPARE(mng->addStrategy(QStringLiteral("X")), nullptr);
    QCOMPARE(m_f->hooks->toasts, QStringList{uiText(431)});
    QVERIFY(mng->strategies().isEmpty());
    QVERIFY(mng->configs().isEmpty());
}

void TestAlarmStrategies::failedReactionInsertKeepsTheStrategyWithoutReactions()
{
    ZKAlarmConfigModelMng *mng = ZKAlarmConfigModelMng::instance();
    // Refuses only the reaction of type 2; types 0 and 1 would pass. The strategy is still
    // returned and kept, but it shows no reactions at all instead of an incomplete set.
    QVERIFY(sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TAlarmConfig WHEN NEW.AlarmType = 2 "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    m_f->hooks->toasts.clear();
    ZKAlarmConfigStrategy *s = mng->addStrategy(QStringLiteral("X"));
    QVERIFY(s);
    QCOMPARE(m_f->hooks->toasts, QStringList{uiText(434)});
    QCOMPARE(mng->strategies().size(), 1);
    QVERIFY(mng->configsOfStrategyAt(0).isEmpty());
}

void TestAlarmStrategies::tablesAreMadeInAnOlderDatabase()
{
    QVERIFY(sql(QStringLiteral("DROP TABLE TAlarmConfig")));
    QVERIFY(sql(QStringLiteral("DROP TABLE TAlarmConfigStrategy")));
    // Comes after the drops and before the manager is fetched, so that the table set-up runs again
    // on this database. The result must then match an empty one: one default strategy with three
    // reactions.
    ZKAlarmConfigStrategyTable::resetMigrations();
    ZKAlarmConfigModelMng *mng = ZKAlarmConfigModelMng::instance();
    QCOMPARE(mng->strategyListNames().size(), 1);
    QCOMPARE(mng->configsOfStrategyAt(0).size(), 3);
}

QTEST_MAIN(TestAlarmStrategies)
#include "tst_alarmstrategies.moc"
