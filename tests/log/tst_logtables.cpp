/*
 * Runs the log from entry to search result on a test SQLite database. Entries are written
 * directly, through a queueing writer or through the logging functions, and then read back with
 * queryLogs or plain SQL. A written entry keeps readers out until it is deleted, so a test has to
 * delete it before it searches. The users and objects of initTestCase last for the whole run,
 * while init empties the log tables. After each test, cleanup logs the user out and checks that no
 * reader or writer is still active.
 */
#include "common/appconfig.h"
#include "testthread.h"
#include "testwait.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdatabase.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgrouptables.h"
#include "db/zkuser.h"
#include "log/zklog.h"
#include "log/zklogclock.h"
#include "log/zklogtables.h"
#include "log/zklogtimer.h"
#include "log/zklogtypetables.h"
#include "log/zkloguser.h"
#include "log/zklogwriter.h"
#include "logtestsupport.h"
#include "programdir.h"

#include <algorithm>

#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// Most searches below use this one day, first to last second, and stamp makes times inside it.
const QDateTime kDayBegin(QDate(2024, 3, 20), QTime(0, 0));
const QDateTime kDayEnd(QDate(2024, 3, 20), QTime(23, 59, 59));

// The parts are padded to two digits, so comparing the texts gives the order of the times:
// stamp(9, 5) is "2024-03-20 09:05:00". Without the padding "9" would sort after "10".
QString stamp(int hour, int minute = 0, int second = 0)
{
    return QStringLiteral("2024-03-20 %1:%2:%3")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'));
}

// Copies the texts, so they can still be compared after the records have been deleted.
QStringList contents(const QList<ZKLogStruct *> &records)
{
    QStringList texts;
    for (const ZKLogStruct *r : records)
        texts << r->Content;
    return texts;
}

QStringList times(const QList<ZKLogStruct *> &records)
{
    QStringList texts;
    for (const ZKLogStruct *r : records)
        texts << r->HappenTime;
    return texts;
}

// Writes one entry as the log writer would and releases the gate as the writer does.
bool writeNow(ZKLogStruct *record)
{
    // The result is kept in a variable because the entry must be gone before the function returns.
    // The caller gives up the pointer and must not use it afterwards.
    const bool ok = record->write();
    delete record;
    return ok;
}

// Sets the time by hand, so the row does not depend on the log clock.
ZKSystemLog *systemEntry(qint64 user, int type, const QString &time)
{
    auto *r = new ZKSystemLog(type);
    r->userId = user;
    r->HappenTime = time;
    return r;
}

// The IDs are only what the entry knows. Which of them reach the table is decided by the depth.
ZKOperationLog *operationEntry(qint64 user, int type, int content, int depth, const QString &time,
                               LogObjectIds ids = {})
{
    auto *r = new ZKOperationLog(type, content, depth);
    r->userId = user;
    r->groupId = ids.groupId;
    r->groupDeviceId = ids.groupDeviceId;
    r->groupChannelId = ids.channelId;
    r->HappenTime = time;
    return r;
}

// Takes no content, because an alarm stores its type as its content.
ZKAlarmLog *alarmEntry(qint64 user, int type, int depth, const QString &time, LogObjectIds ids)
{
    auto *r = new ZKAlarmLog(type, depth);
    r->userId = user;
    r->groupId = ids.groupId;
    r->groupDeviceId = ids.groupDeviceId;
    r->groupChannelId = ids.channelId;
    r->HappenTime = time;
    return r;
}

} // namespace

class tst_LogTables : public QObject
{
    Q_OBJECT

    LogTestDatabase m_db;
    // Users: 1 super "root"; 2 administrator "adm" under 1; 3 operator "op" under 2;
    // 4 operator "deep" under 3; 5 administrator "other" under 1.
    // Objects: group 10 "Lobby" > group device 20 "NVR" > channel 30 "Door".

private slots:
    // The third argument of addUser is the type and the fourth the parent: "op" is an operator (2)
    // under user 2. The users form a chain 1, 2, 3, 4 with 5 beside it, which lets the scope tests
    // tell direct sub-users from deeper ones.
    void initTestCase()
    {
        loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
        QVERIFY(m_db.create());
        m_db.addUser(1, "root", 0, -1);
        m_db.addUser(2, "adm", 1, 1);
        m_db.addUser(3, "op", 2, 2);
        m_db.addUser(4, "deep", 2, 3);
        m_db.addUser(5, "other", 1, 1);
        m_db.addObjects(10, "Lobby", 20, "NVR", 30, "Door");
    }

    // Also drops a log clock that an earlier test has set, so its fixed time does not carry over.
    void init()
    {
        QVERIFY(m_db.exec("DELETE FROM TSystemLog"));
        QVERIFY(m_db.exec("DELETE FROM TOperationLog"));
        QVERIFY(m_db.exec("DELETE FROM TAlarmLog"));
        setLogClock({});
    }

    // An entry left undeleted or a table object left open would block later tests. Checking here
    // ties the trouble to the test that caused it.
    void cleanup()
    {
        setCurrentLogUser(0, 2);
        QCOMPARE(ZKDatabase::readerCount(), 0);
        QVERIFY(!ZKDatabase::writerActive());
    }

    void searchScopeFollowsTheUserType_data()
    {
        QTest::addColumn<qint64>("loggedIn");
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("chosenUser");
        QTest::addColumn<QStringList>("users");
        QTest::newRow("super user sees everybody, newest first")
            << qint64(1) << 0 << qint64(0) << QStringList{"other", "deep", "op", "adm", "root"};
        // User 4 is under 3 and not under 2, so it does not show: the scope goes one level down
        // and no further.
        QTest::newRow("administrator sees itself and direct sub-users only")
            << qint64(2) << 1 << qint64(0) << QStringList{"op", "adm"};
        QTest::newRow("operator sees itself and its direct sub-user")
            << qint64(3) << 2 << qint64(0) << QStringList{"deep", "op"};
        QTest::newRow("a chosen user narrows to that user")
            << qint64(1) << 0 << qint64(4) << QStringList{"deep"};
        QTest::newRow("nobody logged in sees nothing")
            << qint64(0) << 2 << qint64(0) << QStringList{};
    }
    void searchScopeFollowsTheUserType()
    {
        QFETCH(qint64, loggedIn);
        QFETCH(int, type);
        QFETCH(qint64, chosenUser);
        QFETCH(QStringList, users);
        // Users 1 to 5 write at 09:00 to 13:00 in that order, so the expected names run from the
        // highest user ID down.
        for (qint64 user = 1; user <= 5; ++user)
            QVERIFY(writeNow(systemEntry(user, 1, stamp(8 + int(user)))));
        setCurrentLogUser(loggedIn, type);

        ZKUser chosen;
        chosen.ID = chosenUser;
        // A null user means that none was chosen, and the scope of the logged-in user applies. The
        // records returned belong to the caller, who deletes them once the names are copied.
        const QList<ZKLogStruct *> found =
            queryLogs(chosenUser ? &chosen : nullptr, {}, 0, kDayBegin, kDayEnd, SystemLogKind);
        QStringList names;
        for (const ZKLogStruct *r : found)
            names << r->UserName;
        qDeleteAll(found);
        QCOMPARE(names, users);
    }

    void loginRowStoresTextContentAndReadsBackAsLogin()
    {
        QVERIFY(writeNow(systemEntry(2, 1, stamp(9))));
        // typeof shows how SQLite stored the value. Reading it with toString alone would give "1"
        // for a number as well as for a text.
        QSqlQuery raw = m_db.query("SELECT LogType, Content, typeof(Content), Comment, typeof(Comment) FROM TSystemLog");
        QVERIFY(raw.next());
        QCOMPARE(raw.value(0).toInt(), 1);
        QCOMPARE(raw.value(1).toString(), QStringLiteral("1"));
        QCOMPARE(raw.value(2).toString(), QStringLiteral("text"));
        QCOMPARE(raw.value(3).toString(), QString());
        QCOMPARE(raw.value(4).toString(), QStringLiteral("text"));

        setCurrentLogUser(1, 0);
        const QList<ZKLogStruct *> found = queryLogs(nullptr, {}, 1, kDayBegin, kDayEnd, SystemLogKind);
        QCOMPARE(found.size(), 1);
        // The stored "1" is turned into words on reading, with the name of the user in front.
        QCOMPARE(found.first()->Content, QStringLiteral("adm: Login"));
        QCOMPARE(found.first()->Type, uiText(1662));
        QCOMPARE(found.first()->HappenTime, stamp(9));
        qDeleteAll(found);
    }

    // Loop Recording's rows say what it did: the comment they keep is what the Log page shows.
    void loopRecordingRowShowsWhatItDid()
    {
        // For this type the text after the user name comes from the comment instead of a fixed
        // text for the type.
        ZKSystemLog *entry = systemEntry(2, kLogSystemLoopRecording, stamp(9));
        entry->Comment = QStringLiteral("3 recording(s) of 2026-03-14 deleted from /srv/rec to make room.");
        QVERIFY(writeNow(entry));
        setCurrentLogUser(1, 0);
        const QList<ZKLogStruct *> found = queryLogs(nullptr, {}, 0, kDayBegin, kDayEnd, SystemLogKind);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first()->Content, QStringLiteral("adm: 3 recording(s) of 2026-03-14 deleted from /srv/rec to make room."));
        QCOMPARE(found.first()->Type, uiText(8964));
        qDeleteAll(found);
    }

    void alarmRowStoresTheTypeAsNumericContent()
    {
        // Type 3 must appear twice in the row, as LogType and again as Content, the second time as
        // an integer and not as the text a system entry stores.
        QVERIFY(writeNow(alarmEntry(2, 3, LogDepthChannel, stamp(9), {10, 20, 30})));
        QSqlQuery raw = m_db.query("SELECT LogType, Content, typeof(Content), GroupID, GroupDeviceID, GroupChannelID FROM TAlarmLog");
        QVERIFY(raw.next());
        QCOMPARE(raw.value(0).toInt(), 3);
        QCOMPARE(raw.value(1).toInt(), 3);
        QCOMPARE(raw.value(2).toString(), QStringLiteral("integer"));
        QCOMPARE(raw.value(5).toLongLong(), 30);

        setCurrentLogUser(1, 0);
        // The type filter here is 2 although the row holds LogType 3. For alarms the filter is
        // therefore not the stored number and must not be compared with it directly.
        const QList<ZKLogStruct *> found = queryLogs(nullptr, {10, 20, 30}, 2, kDayBegin, kDayEnd, AlarmLogKind);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first()->Content, uiText(1711)); // no user prefix
        QCOMPARE(found.first()->Type, uiText(1636));
        QCOMPARE(found.first()->GroupName, QStringLiteral("Lobby"));
        QCOMPARE(found.first()->GroupDeviceName, QStringLiteral("NVR"));
        QCOMPARE(found.first()->GroupChannelName, QStringLiteral("Door"));
        qDeleteAll(found);
    }

    void operationDepthsFillOnlyTheirObjectColumns_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("stored");
        QTest::newRow("user") << 1 << "NULL NULL NULL";
        QTest::newRow("group") << 2 << "10 NULL NULL";
        QTest::newRow("group device") << 4 << "10 20 NULL";
        QTest::newRow("channel") << 5 << "10 20 30";
    }
    void operationDepthsFillOnlyTheirObjectColumns()
    {
        QFETCH(int, depth);
        QFETCH(QString, stored);
        // All three IDs are set for each depth, so a NULL in the row can only come from the depth.
        QVERIFY(writeNow(operationEntry(2, 7, 0, depth, stamp(9), {10, 20, 30})));
        // Joining with NULL gives NULL in SQL, so ifnull puts a word in its place and the three
        // columns can be compared as one text.
        QSqlQuery raw = m_db.query("SELECT ifnull(GroupID, 'NULL') || ' ' || ifnull(GroupDeviceID, 'NULL') || ' ' || "
                                   "ifnull(GroupChannelID, 'NULL'), typeof(Content) FROM TOperationLog");
        QVERIFY(raw.next());
        QCOMPARE(raw.value(0).toString(), stored);
        QCOMPARE(raw.value(1).toString(), QStringLiteral("text"));
    }

    void anUnusedDepthStoresNothingAndIsNotReportedAsWritten()
    {
        ZKOperationLog *entry = operationEntry(2, 7, 0, 3, stamp(9), {10, 20, 30});
        // Announced before the write, because QtTest matches messages that come later. It also
        // makes the test fail if the warning does not appear.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("log insert.*")));
        QVERIFY(!entry->write());
        QCOMPARE(entry->writeStatus(), ZKLogStruct::WriteStatus::Failed);
        QVERIFY(!ZKDatabase::writerActive()); // a failed write does not keep readers out
        // A failed write leaves the entry with its owner, so it still has to be deleted here.
        delete entry;
        QCOMPARE(m_db.count("TOperationLog"), 0);
    }

    void aFailedInsertIsNotReportedAsWritten()
    {
        // User 99 does not exist: the foreign key refuses the row.
        ZKSystemLog *entry = systemEntry(99, 1, stamp(9));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("log insert.*")));
        // write reports the refusal in three ways that must agree: a false result, the Failed
        // status and a gate that is open again.
        QVERIFY(!entry->write());
        QCOMPARE(entry->writeStatus(), ZKLogStruct::WriteStatus::Failed);
        QVERIFY(!ZKDatabase::writerActive());
        delete entry;
        QCOMPARE(m_db.count("TSystemLog"), 0);
    }

    // A thread's first connection reads the schema as it prepares: while another connection
    // holds the database, the prepare itself is refused. The entry is busy (stored at a later
    // pass), not failed and lost.
    void anEntryMetByAHeldDatabaseIsBusyNotLost_data()
    {
        QTest::addColumn<bool>("operation");
        QTest::newRow("system entry") << false;
        QTest::newRow("operation entry on a channel") << true;
    }

    void anEntryMetByAHeldDatabaseIsBusyNotLost()
    {
        QFETCH(bool, operation);
        const QString holderName = QStringLiteral("holder");
        // A connection may be removed only after the objects using it are gone. The guard is
        // declared outside the inner block, so it runs after holder and hold are destroyed, also
        // when a check returns early.
        const auto dropHolder = qScopeGuard([&] { QSqlDatabase::removeDatabase(holderName); });
        // Starts with the value the test does not expect, so a thread that never sets it cannot
        // pass for a busy one.
        ZKLogStruct::WriteStatus status = ZKLogStruct::WriteStatus::Written;
        {
            QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holderName);
            holder.setDatabaseName(ZKDatabase::databaseFileName());
            holder.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            QVERIFY(holder.open());
            QSqlQuery hold(holder);
            // EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first
            // statement that needs it.
            QVERIFY2(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")), qPrintable(hold.lastError().text()));
            // The two branches have different pointer types. The cast on one gives the conditional
            // a common type.
            ZKLogStruct *entry = operation ? static_cast<ZKLogStruct *>(operationEntry(2, 7, 0, LogDepthChannel, stamp(9), {10, 20, 30}))
                                           : systemEntry(2, 1, stamp(9));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("log insert: .*locked.*")));
            // The new thread has to open its own connection, which is the case under test. The
            // entry is written, asked for its status and deleted there, and the join lets this
            // thread read the status without a race.
            JoinedThread writer([&] {
                entry->write();
                status = entry->writeStatus();
                delete entry;
            });
            writer.join();
            QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
            holder.close();
        }
        QCOMPARE(status, ZKLogStruct::WriteStatus::Busy);
        // Busy also means that nothing was stored, so storing the entry again later does not
        // double it.
        QCOMPARE(m_db.count("TSystemLog") + m_db.count("TOperationLog"), 0);
    }

    void objectFiltersAndNames()
    {
        // One entry belongs to group 10 and the other, an hour later, to no object. The newer one
        // comes first in the search, so first() has no group name and last() has "Lobby".
        QVERIFY(writeNow(operationEntry(2, 2, 0, LogDepthGroup, stamp(9), {10, 0, 0})));
        QVERIFY(writeNow(operationEntry(2, 1, 2, LogDepthUser, stamp(10))));
        setCurrentLogUser(1, 0);

        QList<ZKLogStruct *> all = queryLogs(nullptr, {}, 0, kDayBegin, kDayEnd, OperationLogKind);
        QCOMPARE(contents(all), (QStringList{"adm: " + uiText(1723), "adm: " + uiText(1724)}));
        QCOMPARE(all.first()->GroupName, QString()); // NULL group: no name
        QCOMPARE(all.last()->GroupName, QStringLiteral("Lobby"));
        qDeleteAll(all);

        // A group filter leaves out rows whose group is NULL, so one of the two entries remains.
        QList<ZKLogStruct *> inGroup = queryLogs(nullptr, {10, 0, 0}, 0, kDayBegin, kDayEnd, OperationLogKind);
        QCOMPARE(inGroup.size(), 1);
        qDeleteAll(inGroup);

        // A channel without its group device matches nothing.
        QVERIFY(queryLogs(nullptr, {10, 0, 30}, 0, kDayBegin, kDayEnd, OperationLogKind).isEmpty());
        // The device log is read from devices, not from here.
        QVERIFY(queryLogs(nullptr, {}, 0, kDayBegin, kDayEnd, DeviceLogKind).isEmpty());
        // An end before the begin finds nothing.
        QVERIFY(queryLogs(nullptr, {}, 0, kDayEnd, kDayBegin, OperationLogKind).isEmpty());
    }

    void equalTimesComeBackInStoredOrder()
    {
        // Content 2 gives the middle entry another text (1751 instead of 1749), so the entries can
        // be told apart although their times are equal.
        for (int i = 0; i < 3; ++i)
            QVERIFY(writeNow(operationEntry(2, 16, i == 1 ? 2 : 0, LogDepthUser, stamp(9))));
        setCurrentLogUser(1, 0);
        const QList<ZKLogStruct *> found = queryLogs(nullptr, {}, 0, kDayBegin, kDayEnd, OperationLogKind);
        QCOMPARE(contents(found), (QStringList{"adm: " + uiText(1749), "adm: " + uiText(1751), "adm: " + uiText(1749)}));
        QCOMPARE(times(found), QStringList(3, stamp(9)));
        qDeleteAll(found);
    }

    // The log shows the newest entry first by when it was written: the texts of the hour the
    // clock repeats (daylight saving ended) run backwards, and the day's search still finds them.
    void entriesComeBackNewestFirstAcrossAClockChange_data()
    {
        QTest::addColumn<QStringList>("written"); // in the order of writing
        // Sorted by time, 01:59:59 would lead. Sorted by order of writing, 01:10:00 does, followed
        // by 01:00:01, 01:59:59 and 01:50:00.
        QTest::newRow("clock set back an hour")
            << QStringList{stamp(1, 50), stamp(1, 59, 59), stamp(1, 0, 1), stamp(1, 10)};
        QTest::newRow("clock set forward an hour") << QStringList{stamp(1, 50), stamp(1, 59, 59), stamp(3, 0, 1)};
        QTest::newRow("no change") << QStringList{stamp(8), stamp(9), stamp(23, 59, 59)};
    }
    void entriesComeBackNewestFirstAcrossAClockChange()
    {
        QFETCH(QStringList, written);
        for (const QString &time : std::as_const(written))
            QVERIFY(writeNow(operationEntry(2, 16, 0, LogDepthUser, time)));
        setCurrentLogUser(1, 0);
        const QList<ZKLogStruct *> found = queryLogs(nullptr, {}, 0, kDayBegin, kDayEnd, OperationLogKind);
        // The expected order comes from the order of writing alone and not from the times.
        QStringList newestFirst = written;
        std::reverse(newestFirst.begin(), newestFirst.end());
        QCOMPARE(times(found), newestFirst);
        qDeleteAll(found);
    }

    void oldAndUnknownRowsReadBackWithEmptyTexts()
    {
        // Rows as an older version or another tool may have left them.
        QVERIFY(m_db.exec("INSERT INTO TSystemLog(UserID, HappenTime, LogType, Content, Comment) "
                          "VALUES(2, '2024-03-20 09:00:00', 99, 'x', NULL)"));
        // With no user and a type that is not a number, the row must still be listed. Its content
        // is then just ": ", an empty name before the colon.
        QVERIFY(m_db.exec("INSERT INTO TSystemLog(UserID, HappenTime, LogType, Content, Comment) "
                          "VALUES(NULL, '2024-03-20 10:00:00', 'login', NULL, NULL)"));
        // Cut down to eight bits, 257 would become 1 and the row would pass for a login. It has to
        // be range-checked before it goes into the quint8.
        QVERIFY(m_db.exec("INSERT INTO TSystemLog(UserID, HappenTime, LogType, Content, Comment) "
                          "VALUES(2, '2024-03-20 11:00:00', 257, '257', '')"));
        // Here the type is known and the content is not a number. The next row has a numeric
        // content that its type does not use.
        QVERIFY(m_db.exec("INSERT INTO TOperationLog(UserID, HappenTime, LogType, Content, Comment) "
                          "VALUES(2, '2024-03-20 09:00:00', 3, 'four', '')"));
        QVERIFY(m_db.exec("INSERT INTO TOperationLog(UserID, HappenTime, LogType, Content, Comment) "
                          "VALUES(2, '2024-03-20 10:00:00', 1, 4, '')"));
        QVERIFY(m_db.exec("INSERT INTO TAlarmLog(UserID, GroupID, HappenTime, LogType, Content, Comment) "
                          "VALUES(2, 10, '2024-03-20 09:00:00', -3, 'motion', NULL)"));
        setCurrentLogUser(1, 0);

        QList<ZKLogStruct *> system = queryLogs(nullptr, {}, 0, kDayBegin, kDayEnd, SystemLogKind);
        QCOMPARE(system.size(), 3);
        for (const ZKLogStruct *r : system)
            QCOMPARE(r->Type, QString());
        // Newest first, these are the rows with type 257, 'login' and 99. The one in the middle
        // has no user.
        QCOMPARE(contents(system), (QStringList{"adm: ", ": ", "adm: "}));
        // A system search returns ZKSystemLog objects, so the cast down is valid. An unknown type
        // is kept as 0.
        QCOMPARE(static_cast<ZKSystemLog *>(system.first())->logType, quint8(0)); // 257 is not type 1
        qDeleteAll(system);

        QList<ZKLogStruct *> operation = queryLogs(nullptr, {}, 0, kDayBegin, kDayEnd, OperationLogKind);
        // Type 1 with content 4 has no text after the user name.
        QCOMPARE(contents(operation), (QStringList{"adm: ", "adm: "}));
        // last() is the older row, type 3 with content 'four'. Its type still gets a text although
        // its content gets none.
        QCOMPARE(operation.last()->Type, uiText(1648));
        qDeleteAll(operation);

        QList<ZKLogStruct *> alarm = queryLogs(nullptr, {}, 0, kDayBegin, kDayEnd, AlarmLogKind);
        QCOMPARE(alarm.size(), 1);
        QCOMPARE(alarm.first()->Content, QString());
        QCOMPARE(alarm.first()->Type, QString());
        qDeleteAll(alarm);
    }

    void deletingAUserDeletesItsRows()
    {
        // The user is made for this test only and removed in it, so the users set up for the whole
        // run stay as they were.
        m_db.addUser(6, "temp", 2, 2);
        QVERIFY(writeNow(systemEntry(6, 1, stamp(9))));
        QVERIFY(writeNow(operationEntry(6, 16, 0, LogDepthUser, stamp(9))));
        QVERIFY(writeNow(alarmEntry(6, 4, LogDepthChannel, stamp(9), {10, 20, 30})));
        QVERIFY(writeNow(systemEntry(2, 1, stamp(9))));
        // Only the user is deleted here. Its rows in the three log tables must go with it, while
        // the one entry of user 2 stays.
        QVERIFY(m_db.exec("DELETE FROM TUser WHERE ID = 6"));
        QCOMPARE(m_db.count("TSystemLog"), 1);
        QCOMPARE(m_db.count("TOperationLog"), 0);
        QCOMPARE(m_db.count("TAlarmLog"), 0);
    }

    void aStoredEntryKeepsReadersOutUntilItIsDestroyed()
    {
        ZKSystemLog *entry = systemEntry(2, 1, stamp(9));
        QVERIFY(entry->write());
        QVERIFY(ZKDatabase::writerActive());

        // Another entry going away, such as a search result, does not let readers in.
        setCurrentLogUser(1, 0);
        // Neither of these was written, so neither holds the gate, and destroying them must not
        // open it.
        delete new ZKSystemLog;
        delete new ZKLogStruct;
        QVERIFY(ZKDatabase::writerActive());

        // A reader on another thread waits for the written entry, then goes on.
        std::atomic<bool> readerDone{false};
        // The reader is stopped in the table's constructor. The second function deletes the entry
        // as well, because a failed check returns early and the reader would then wait for a gate
        // that nobody opens.
        JoinedThread reader([&] {
            ZKSystemLogTable table(false);
            readerDone = true;
        }, [&] { delete std::exchange(entry, nullptr); });
        // Gives the reader time to get through if the gate were open. Checked at once, the flag
        // could be false simply because the thread had not started.
        QTest::qWait(200);
        QVERIFY(!readerDone);
        // The exchange leaves entry null, and deleting null does nothing, so the entry is
        // destroyed once whichever delete comes first.
        delete std::exchange(entry, nullptr);
        QVERIFY(!ZKDatabase::writerActive());
        reader.join();
        QVERIFY(readerDone);
    }

    void entriesWaitForReadersAndGoInOrderAtTheNextPass()
    {
        ZKLogWriter writer;
        {
            // The open table counts as a reader until the block ends. A pass made meanwhile must
            // return with the three entries still queued instead of waiting on this same thread.
            ZKSystemLogTable reader(false); // a search holding its connection
            for (int minute = 0; minute < 3; ++minute)
                writer.writeLogs(operationEntry(2, 16, minute == 1 ? 2 : 0, LogDepthUser, stamp(9, minute)));
            writer.writePass();
            QCOMPARE(writer.queuedCount(), 3);
            QVERIFY(ZKDatabase::isBusy());
        }
        writer.writePass();
        QCOMPARE(writer.queuedCount(), 0);
        // Sorting by ID shows the order of insertion, which must be the order of queueing.
        QSqlQuery raw = m_db.query("SELECT HappenTime, Content FROM TOperationLog ORDER BY ID");
        QStringList stored;
        while (raw.next())
            stored << raw.value(0).toString() + QLatin1Char('/') + raw.value(1).toString();
        QCOMPARE(stored, (QStringList{stamp(9, 0) + "/0", stamp(9, 1) + "/2", stamp(9, 2) + "/0"}));
    }

    void aPassStoresItsEntriesInTransactionsAndWaitsForReaders()
    {
        ZKLogWriter writer;
        // Has the writer group its entries into transactions. The test above does without this and
        // stores them one by one.
        writer.setWriteBatch(&newLogWriteBatch);
        // Ten more than one batch holds, so the pass needs a second batch, and a writer that
        // stopped after the first would leave entries queued.
        const int entries = ZKLogWriter::kBatchSize + 10;
        {
            ZKSystemLogTable reader(false);
            // The index becomes minutes and seconds, so entry 75 gets 09:01:15. The types go round
            // from 1 to 4.
            for (int i = 0; i < entries; ++i)
                writer.writeLogs(systemEntry(2, 1 + i % 4, stamp(9, i / 60, i % 60)));
            writer.writePass();
            QCOMPARE(writer.queuedCount(), entries);
        }
        QVERIFY(!ZKDatabase::writerActive());
        // A single pass must empty the queue, however many batches that takes, and open the gate
        // again at the end.
        writer.writePass();
        QCOMPARE(writer.queuedCount(), 0);
        QVERIFY(!ZKDatabase::writerActive());
        // Committed: another thread's connection sees every row.
        int seen = -1;
        JoinedThread([&] { seen = m_db.count("TSystemLog"); }).join();
        QCOMPARE(seen, entries);
    }

    void deviceEntriesNameTheirDevice_data()
    {
        QTest::addColumn<bool>("added");
        QTest::addColumn<int>("contentText");
        QTest::newRow("Add device") << true << 1721;
        QTest::newRow("Modify device") << false << 1723;
    }

    // A device not yet in a group has no group device ID: the entry keeps its name, and the
    // Device column shows it.
    void deviceEntriesNameTheirDevice()
    {
        QFETCH(bool, added);
        QFETCH(int, contentText);
        setCurrentLogUser(2, 1);
        // The logging functions take their time from the log clock, so it is set to noon of the
        // day that is searched.
        setLogClock([] { return QDateTime(QDate(2024, 3, 20), QTime(12, 0)); });
        // The quote, semicolon and dashes have a meaning in SQL. The name comes back unchanged
        // only if it is bound as a value and not pasted into the statement.
        const QString name = QStringLiteral("Gate 'B'; --");
        if (added)
            logDeviceAdded(name);
        else
            logDeviceChanged(name);
        logLogSearch();
        // The writer has no thread yet: the search's flush stores what was queued before it.
        QTRY_COMPARE_WITH_TIMEOUT(m_db.count("TOperationLog"), 2, kEventWaitMs);
        // Two rows are stored, the device entry and the search's own. Type filter 1 leaves the
        // device entry alone in the result.
        const QList<ZKLogStruct *> records = queryLogs(nullptr, {}, 1, kDayBegin, kDayEnd, OperationLogKind);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.at(0)->Content, "adm: " + uiText(contentText));
        QCOMPARE(records.at(0)->GroupDeviceName, name);
        QVERIFY(records.at(0)->GroupChannelName.isEmpty());
        qDeleteAll(records);
    }

    void entriesAboutDeletedObjectsKeepTheirNames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("channel");
        // Group 11 "Yard" > group device 21 "DVR" > channel 31 "Gate"; the entry was logged as
        // "DVR old" / "Gate old", before a rename the tree made.
        QTest::newRow("nothing deleted: the rows name them") << int(OperationLogKind) << 5 << QString()
                                                             << "11 21 31" << "DVR" << "Gate";
        // A name from an existing row wins over the kept one: the device reads "DVR", its present
        // name, while the deleted channel falls back to "Gate old".
        QTest::newRow("channel deleted") << int(OperationLogKind) << 5 << "TGroupChannel" << "11 21 NULL"
                                         << "DVR" << "Gate old";
        // Deleting the device takes its channels along, so both IDs become NULL and both names
        // come from the entry.
        QTest::newRow("group device deleted with its channels")
            << int(OperationLogKind) << 5 << "TGroupDevice" << "11 NULL NULL" << "DVR old" << "Gate old";
        QTest::newRow("group deleted with all below") << int(OperationLogKind) << 5 << "TGroup" << "NULL NULL NULL"
                                                      << "DVR old" << "Gate old";
        QTest::newRow("group device entry, group device deleted")
            << int(OperationLogKind) << 4 << "TGroupDevice" << "11 NULL NULL" << "DVR old" << "";
        QTest::newRow("alarm, channel deleted") << int(AlarmLogKind) << 5 << "TGroupChannel" << "11 21 NULL"
                                                << "DVR" << "Gate old";
        QTest::newRow("alarm, group device deleted")
            << int(AlarmLogKind) << 4 << "TGroupDevice" << "11 NULL NULL" << "DVR old" << "";
    }

    // The rows an entry refers to may go before the writer stores it (a device deleted while its
    // channels play live logs their closing on the way out): the entry is stored all the same.
    void entriesAboutDeletedObjectsKeepTheirNames()
    {
        QFETCH(int, kind);
        QFETCH(int, depth);
        QFETCH(QString, deleted);
        QFETCH(QString, stored);
        QFETCH(QString, device);
        QFETCH(QString, channel);
        QVERIFY(m_db.exec("INSERT INTO TGroup(ID, Name) VALUES(11, 'Yard')"));
        QVERIFY(m_db.exec("INSERT INTO TGroupDevice(ID, Name, GroupID) VALUES(21, 'DVR', 11)"));
        QVERIFY(m_db.exec("INSERT INTO TGroupChannel(ID, Name, GroupDeviceID) VALUES(31, 'Gate', 21)"));
        // Deleting the group also removes the device and channel below it. The next data row
        // inserts the same IDs, so this has to happen even when a check returns early.
        const auto dropObjects = qScopeGuard([this] { m_db.exec("DELETE FROM TGroup WHERE ID = 11"); });
        // The IDs 11, 21 and 31 belong to three different tables, so one list serves for whichever
        // table is named and hits one row there.
        if (!deleted.isEmpty())
            QVERIFY(m_db.exec(QStringLiteral("DELETE FROM %1 WHERE ID IN (11, 21, 31)").arg(deleted).toUtf8().constData()));

        // An entry about a group device carries no channel, neither as an ID nor, below, as a
        // name.
        const LogObjectIds ids{11, 21, depth == 5 ? 31 : 0};
        ZKLogStruct *entry = kind == AlarmLogKind
            ? static_cast<ZKLogStruct *>(alarmEntry(2, 3, depth, stamp(9), ids))
            : static_cast<ZKLogStruct *>(operationEntry(2, 3, LogContentClosed, depth, stamp(9), ids));
        entry->GroupDeviceName = QStringLiteral("DVR old");
        entry->GroupChannelName = depth == 5 ? QStringLiteral("Gate old") : QString();
        // A row refused for an ID that is gone would log this warning. The entry has to go in at
        // the first try, with the lost IDs already set to NULL.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("log insert")));
        QVERIFY(writeNow(entry));

        const char *table = kind == AlarmLogKind ? "TAlarmLog" : "TOperationLog";
        QSqlQuery raw = m_db.query(QByteArray("SELECT ifnull(GroupID, 'NULL') || ' ' || ifnull(GroupDeviceID, 'NULL') "
                                              "|| ' ' || ifnull(GroupChannelID, 'NULL') FROM ") + table);
        QVERIFY(raw.next());
        QCOMPARE(raw.value(0).toString(), stored);
        setCurrentLogUser(1, 0);
        const QList<ZKLogStruct *> found = queryLogs(nullptr, {}, 0, kDayBegin, kDayEnd, kind);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0)->GroupDeviceName, device);
        QCOMPARE(found.at(0)->GroupChannelName, channel);
        qDeleteAll(found);
    }

    void entriesNeverLandOnObjectsThatTookTheirIds_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<bool>("loggedAfterTheAdd");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("channel");
        // Group 11 "Yard" > group device 21 "DVR" > channel 31 "Gate" are the newest rows; the
        // entry about the channel is queued, the rows named go and new ones take their IDs.
        QTest::newRow("group device and its channel replaced") << "TGroupDevice" << false << "11 NULL NULL"
                                                               << "DVR" << "Gate";
        QTest::newRow("channel replaced") << "TGroupChannel" << false << "11 21 NULL" << "DVR" << "Gate";
        QTest::newRow("group replaced with all below") << "TGroup" << false << "NULL NULL NULL" << "DVR" << "Gate";
        // The counterpart to the rows above: an entry logged after the new objects exist is about
        // them and must keep all three IDs.
        QTest::newRow("entry about the new objects") << "TGroup" << true << "11 21 31" << "NVR 2" << "Door 2";
    }

    // SQLite gives the newest row's ID out again once that row is deleted: an entry queued
    // before a device was deleted and replaced at once must not be stored against the new one.
    void entriesNeverLandOnObjectsThatTookTheirIds()
    {
        QFETCH(QString, deleted);
        QFETCH(bool, loggedAfterTheAdd);
        QFETCH(QString, stored);
        QFETCH(QString, device);
        QFETCH(QString, channel);
        // The device row is not removed between data rows, so from the second one on it is already
        // there and the insert is ignored.
        QVERIFY(m_db.exec("INSERT OR IGNORE INTO TDevice(ID, Name) VALUES(1, 'Recorder')"));
        QVERIFY(m_db.exec("INSERT INTO TGroup(ID, Name) VALUES(11, 'Yard')"));
        QVERIFY(m_db.exec("INSERT INTO TGroupDevice(ID, Name, DeviceID, GroupID) VALUES(21, 'DVR', 1, 11)"));
        QVERIFY(m_db.exec("INSERT INTO TGroupChannel(ID, Name, GroupDeviceID) VALUES(31, 'Gate', 21)"));
        const auto dropObjects = qScopeGuard([this] { m_db.exec("DELETE FROM TGroup WHERE ID = 11"); });
        // Makes a new entry at each call, because the writer takes over the one it is given.
        const auto queued = [] {
            ZKOperationLog *entry = operationEntry(2, 3, LogContentClosed, LogDepthChannel, stamp(9), {11, 21, 31});
            entry->GroupDeviceName = QStringLiteral("DVR");
            entry->GroupChannelName = QStringLiteral("Gate");
            return entry;
        };
        // A writer of its own stores nothing until writePass is called, so the test decides what
        // happens while the entry waits.
        ZKLogWriter writer;
        // Posted before the deletion, the entry means the old objects. Its IDs alone cannot show
        // this later, since the new objects get the same numbers.
        if (!loggedAfterTheAdd)
            QVERIFY(writer.post(queued()));

        QVERIFY(m_db.exec(QStringLiteral("DELETE FROM %1 WHERE ID IN (11, 21, 31)").arg(deleted).toUtf8().constData()));
        ZKGroup group(QStringLiteral("Yard 2"), 1, nullptr);
        if (deleted == QLatin1String("TGroup")) {
            QVERIFY(ZKGroupTable().addGroup(&group));
            // The test has a point only if the ID is really given out again, so this is checked
            // for each new object.
            QCOMPARE(group.ID, 11);
        }
        ZKGroupDevice groupDevice(static_cast<QObject *>(nullptr));
        groupDevice.ID = 21;
        // When only the channel was deleted, device 21 is still there and the new channel goes
        // under it.
        if (deleted != QLatin1String("TGroupChannel")) {
            groupDevice.Name = QStringLiteral("NVR 2");
            groupDevice.DeviceID = 1;
            groupDevice.GroupID = 11;
            QVERIFY(ZKGroupDeviceTable().addGroupDevice(&groupDevice));
            QCOMPARE(groupDevice.ID, 21);
        }
        ZKGroupChannel newChannel(QStringLiteral("Door 2"), 0, 21, 0, nullptr);
        QVERIFY(ZKGroupChannelTable().addGroupChannel(&newChannel));
        QCOMPARE(newChannel.ID, 31);
        if (loggedAfterTheAdd) {
            ZKOperationLog *entry = queued();
            entry->GroupDeviceName = QStringLiteral("NVR 2");
            entry->GroupChannelName = QStringLiteral("Door 2");
            QVERIFY(writer.post(entry));
        }

        QTest::failOnWarning(QRegularExpression(QStringLiteral("log insert")));
        // The pass must notice that the IDs changed hands while the entry was queued. After
        // replacing the device, it stores group 11 and leaves the device and channel NULL.
        writer.writePass();
        QCOMPARE(writer.queuedCount(), 0);
        QSqlQuery raw = m_db.query("SELECT ifnull(GroupID, 'NULL') || ' ' || ifnull(GroupDeviceID, 'NULL') "
                                   "|| ' ' || ifnull(GroupChannelID, 'NULL') FROM TOperationLog");
        QVERIFY(raw.next());
        QCOMPARE(raw.value(0).toString(), stored);
        setCurrentLogUser(1, 0);
        const QList<ZKLogStruct *> found = queryLogs(nullptr, {}, 0, kDayBegin, kDayEnd, OperationLogKind);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0)->GroupDeviceName, device);
        QCOMPARE(found.at(0)->GroupChannelName, channel);
        qDeleteAll(found);
    }

    // A database file that is let go (another one set, a test's database at its end) first
    // takes the entries logged for it, whether the writer's thread runs or not; the writer's
    // thread then stores later entries in the new file.
    void entriesAreStoredInTheDatabaseTheyWereLoggedFor()
    {
        setCurrentLogUser(2, 1);
        LogTestDatabase other;
        // Declared after other, so it runs first at the end: the file name goes back to the main
        // database before other is destroyed.
        const auto back = qScopeGuard([this] { ZKDatabase::setDatabaseFileName(m_db.path()); });
        logUserAdded();
        QVERIFY(other.create());
        // The entry logged before the change must not follow into the new file.
        QCOMPARE(other.count("TOperationLog"), 0);
        // Log rows refer to their user, so user 2 has to exist in this file as well before an
        // entry of that user can be stored here.
        other.addUser(1, "root", 0, -1);
        other.addUser(2, "adm", 1, 1);
        ZKDatabase::setDatabaseFileName(m_db.path());
        QCOMPARE(m_db.count("TOperationLog"), 1);

        // The same again with the thread running: the next entry belongs to the main file and the
        // one after the change to the other. The main file thus ends with two entries and the
        // other with one.
        startLogWriter();
        logUserAdded();
        ZKDatabase::setDatabaseFileName(other.path());
        logUserAdded();
        QTRY_COMPARE_WITH_TIMEOUT(other.count("TOperationLog"), 1, kEventWaitMs);
        ZKDatabase::setDatabaseFileName(m_db.path());
        QCOMPARE(m_db.count("TOperationLog"), 2);
    }

    void aLogSearchFindsItsOwnEntry()
    {
        setCurrentLogUser(2, 1);
        setLogClock([] { return QDateTime(QDate(2024, 3, 20), QTime(12, 0)); });
        // The log page's way: its search runs when the writer reports the flush.
        ZKLogWriter *writer = ZKLogWriter::instance();
        QStringList found;
        // The records live only inside the handler, so their texts are copied out for the check.
        // Type filter 13 selects the entries about log searches and leaves out the one about the
        // added user.
        connect(writer, &ZKLogWriter::wrLogComplete, this, [&] {
            const QList<ZKLogStruct *> records = queryLogs(nullptr, {}, 13, kDayBegin, kDayEnd, OperationLogKind);
            found = contents(records);
            qDeleteAll(records);
        });
        startLogWriter();
        logUserAdded();
        logLogSearch();
        // The waiting macro keeps the event loop running, which a signal sent from the writer's
        // thread needs to reach this object.
        QTRY_COMPARE_WITH_TIMEOUT(found.size(), 1, kEventWaitMs);
        QCOMPARE(found, QStringList{"adm: " + uiText(1747)});
        QCOMPARE(m_db.count("TOperationLog"), 2); // the entry queued before it went too
        // The thread was started for this test, so it is ended here and does not run on beside the
        // purge tests.
        stopLogWriter();
    }

    void purgeKeepsTheRetentionDays()
    {
        // The times lie around the limit, one second before it, exactly on it and one second after
        // it, plus one from the current day.
        const QStringList stamps{"2024-03-05 23:59:59", "2024-03-06 00:00:00", "2024-03-06 00:00:01",
                                 "2024-03-20 13:59:59"};
        for (const QString &t : stamps) {
            QVERIFY(writeNow(systemEntry(2, 1, t)));
            QVERIFY(writeNow(operationEntry(2, 16, 0, LogDepthUser, t)));
            QVERIFY(writeNow(alarmEntry(2, 4, LogDepthChannel, t, {10, 20, 30})));
        }
        // Setting 1 keeps 14 days: from 20 March the limit is 6 March 00:00:00. Rows at or before
        // it go, so the first two times are deleted and 00:00:01 stays.
        AppConfig::instance()->logKeepingTime.setValue(1);
        setLogClock([] { return QDateTime(QDate(2024, 3, 20), QTime(14, 0)); });
        // Creates the log timer that autoDeleteLogs works with and that is checked below.
        Model_ServiceLocator locator;
        locator.createBaseModels();
        autoDeleteLogs();
        for (const char *table : {"TSystemLog", "TOperationLog", "TAlarmLog"}) {
            QSqlQuery left = m_db.query(QByteArray("SELECT HappenTime FROM ") + table + " ORDER BY HappenTime");
            QStringList kept;
            while (left.next())
                kept << left.value(0).toString();
            QCOMPARE(kept, (QStringList{"2024-03-06 00:00:01", "2024-03-20 13:59:59"}));
        }
        QVERIFY(Model_ServiceLocator::logTimer()->isActive());
        // The timer is set to the next midnight: from 14:00 that is 10 hours, in milliseconds.
        QCOMPARE(Model_ServiceLocator::logTimer()->interval(), 10 * 3600 * 1000);

        // An unknown retention value keeps a week.
        AppConfig::instance()->logKeepingTime.setValue(5);
        setLogClock([] { return QDateTime(QDate(2024, 3, 20), QTime(23, 0)); });
        Model_ServiceLocator::logTimer()->autoDelLogs();
        QCOMPARE(m_db.count("TSystemLog"), 1);
        // At 23:00 midnight is one hour away, so each purge works out the interval anew.
        QCOMPARE(Model_ServiceLocator::logTimer()->interval(), 3600 * 1000);
    }

    void aFailingTableDoesNotStopThePurgeOfTheOthers()
    {
        // One entry is far older than the limit and one is from the current day, so a purged table
        // ends with exactly one row.
        for (const QString &t : {QStringLiteral("2024-01-01 10:00:00"), stamp(9)}) {
            QVERIFY(writeNow(systemEntry(2, 1, t)));
            QVERIFY(writeNow(operationEntry(2, 16, 0, LogDepthUser, t)));
        }
        // With the table renamed, its DELETE fails, while the other two tables can still be
        // purged.
        QVERIFY(m_db.exec("ALTER TABLE TAlarmLog RENAME TO TAlarmLogAway"));
        AppConfig::instance()->logKeepingTime.setValue(0);
        setLogClock([] { return QDateTime(QDate(2024, 3, 20), QTime(14, 0)); });
        Model_ServiceLocator locator;
        locator.createBaseModels();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("log purge.*")));
        autoDeleteLogs();
        // Renamed back before the checks, because a failed check returns at once and would leave
        // the table under the other name.
        QVERIFY(m_db.exec("ALTER TABLE TAlarmLogAway RENAME TO TAlarmLog"));
        QCOMPARE(m_db.count("TSystemLog"), 1);
        QCOMPARE(m_db.count("TOperationLog"), 1);
        // The timer must be set again despite the error, or no further purge would run by itself.
        QVERIFY(Model_ServiceLocator::logTimer()->isActive());
        QCOMPARE(Model_ServiceLocator::logTimer()->interval(), 10 * 3600 * 1000);
    }
};

QTEST_MAIN(tst_LogTables)
#include "tst_logtables.moc"
