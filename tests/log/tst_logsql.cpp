/*
 * Checks the statements built for the log tables as plain text and bound values, without running
 * them on a database. A LogSelect goes through logSelectSql, and an entry's fields go through
 * logInsertSql. Both give a LogSql whose values must stand in the order of the question marks in
 * its text. Object IDs that leave a gap, or a depth that is not in use, give an empty text, which
 * marks a statement not to be run. The last tests take device and channel names through the
 * comment column and back.
 */
#include "log/zklogsql.h"

#include <QTest>

namespace {
// The two column lists differ in the three object IDs, which the system log does not have.
const QString kSystemColumns = QStringLiteral("ID, UserID, HappenTime, LogType, Content, Comment");
const QString kObjectColumns =
    QStringLiteral("ID, UserID, GroupID, GroupDeviceID, GroupChannelID, HappenTime, LogType, Content, Comment");
const QDateTime kBegin(QDate(2024, 3, 1), QTime(0, 0));
const QDateTime kEnd(QDate(2024, 3, 1), QTime(23, 59, 59));

// A negative type stands for all types: it sets allTypes, and the type itself is then not bound.
// User 0 means that nobody was chosen, so the scope comes from the logged-in user.
LogSelect selectFor(qint64 user, qint64 loggedIn, bool super, LogObjectIds objects, int type)
{
    LogSelect s;
    s.userId = user;
    s.loggedInUserId = loggedIn;
    s.loggedInIsSuper = super;
    s.objects = objects;
    s.allTypes = type < 0;
    s.type = type;
    s.begin = kBegin;
    s.end = kEnd;
    return s;
}
} // namespace

// Lets a LogSelect travel through a QTest data column. The macro has to stand at global scope and
// before the first addColumn or QFETCH that names the type.
Q_DECLARE_METATYPE(LogSelect)

class tst_LogSql : public QObject
{
    Q_OBJECT

private slots:
    void selectTexts_data()
    {
        QTest::addColumn<int>("table");
        QTest::addColumn<LogSelect>("select");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantList>("values");
        // The time conditions come last in the WHERE clause, so these two values are appended
        // after the others. Both ends are inclusive, and the times are bound as text.
        const QVariantList times{QStringLiteral("2024-03-01 00:00:00"), QStringLiteral("2024-03-01 23:59:59")};

        // A super user with no chosen user gets no UserID condition, so only the times are bound.
        QTest::newRow("super user, all system types")
            << int(LogTable::System) << selectFor(0, 1, true, {}, -1)
            << "SELECT " + kSystemColumns + " FROM TSystemLog WHERE HappenTime >= ? AND HappenTime <= ? ORDER BY ID DESC"
            << times;
        // The logged-in ID is bound twice, once for the user itself and once as the parent of its
        // sub-users. With user 7 and type 3 the values are 7, 7, 3 and then the two times.
        QTest::newRow("administrator, one system type")
            << int(LogTable::System) << selectFor(0, 7, false, {}, 3)
            << "SELECT " + kSystemColumns + " FROM TSystemLog WHERE UserID IN (SELECT ID FROM TUser WHERE ID = ? OR "
                                            "ParentUserID = ?) AND LogType = ? AND HappenTime >= ? AND HappenTime <= ? "
                                            "ORDER BY ID DESC"
            << (QVariantList{qint64(7), qint64(7), 3} + times);
        // A chosen user replaces the scope of the logged-in user: 9 is bound, and the logged-in 1
        // does not appear.
        QTest::newRow("chosen user, channel, one operation type")
            << int(LogTable::Operation) << selectFor(9, 1, true, {2, 3, 4}, 7)
            << "SELECT " + kObjectColumns + " FROM TOperationLog WHERE UserID = ? AND GroupID = ? AND GroupDeviceID = ? "
                                            "AND GroupChannelID = ? AND LogType = ? AND HappenTime >= ? AND HappenTime <= ? "
                                            "ORDER BY ID DESC"
            << (QVariantList{qint64(9), qint64(2), qint64(3), qint64(4), 7} + times);
        QTest::newRow("super user, group only, all alarm types")
            << int(LogTable::Alarm) << selectFor(0, 1, true, {5, 0, 0}, -1)
            << "SELECT " + kObjectColumns + " FROM TAlarmLog WHERE GroupID = ? AND HappenTime >= ? AND HappenTime <= ? "
                                            "ORDER BY ID DESC"
            << (QVariantList{qint64(5)} + times);
        QTest::newRow("group and group device")
            << int(LogTable::Alarm) << selectFor(0, 1, true, {5, 6, 0}, -1)
            << "SELECT " + kObjectColumns + " FROM TAlarmLog WHERE GroupID = ? AND GroupDeviceID = ? AND HappenTime >= ? "
                                            "AND HappenTime <= ? ORDER BY ID DESC"
            << (QVariantList{qint64(5), qint64(6)} + times);
        // The system log has no object columns, so a channel without its parents does no harm
        // here, though the same gap empties the text for the tables that have them.
        QTest::newRow("system log ignores objects")
            << int(LogTable::System) << selectFor(0, 1, true, {0, 0, 4}, -1)
            << "SELECT " + kSystemColumns + " FROM TSystemLog WHERE HappenTime >= ? AND HappenTime <= ? ORDER BY ID DESC"
            << times;
        // An ID may be given only when the ones above it are given too. A gap yields no statement,
        // which keeps the search from quietly dropping a condition and finding too much.
        QTest::newRow("channel without group device has no text")
            << int(LogTable::Operation) << selectFor(0, 1, true, {2, 0, 4}, -1) << QString() << QVariantList{};
        QTest::newRow("group device without group has no text")
            << int(LogTable::Alarm) << selectFor(0, 1, true, {0, 3, 0}, -1) << QString() << QVariantList{};
    }
    void selectTexts()
    {
        QFETCH(int, table);
        QFETCH(LogSelect, select);
        QFETCH(QString, text);
        QFETCH(QVariantList, values);
        const LogSql sql = logSelectSql(LogTable(table), select);
        QCOMPARE(sql.text, text);
        QCOMPARE(sql.isValid(), !text.isEmpty());
        // The values of an invalid statement are left open, since there is nothing to bind them
        // to.
        if (sql.isValid())
            QCOMPARE(sql.values, values);
    }

    // The depth tells how far down the IDs reach: 1 for none, 2 for a group, 4 with a device, 5
    // with a channel. A gap in the chain gives 6, a depth for which logInsertSql builds no text.
    void objectDepths_data()
    {
        QTest::addColumn<qint64>("group");
        QTest::addColumn<qint64>("device");
        QTest::addColumn<qint64>("channel");
        QTest::addColumn<int>("depth");
        QTest::newRow("nothing") << qint64(0) << qint64(0) << qint64(0) << 1;
        QTest::newRow("group") << qint64(1) << qint64(0) << qint64(0) << 2;
        QTest::newRow("group and device") << qint64(1) << qint64(2) << qint64(0) << 4;
        QTest::newRow("all three") << qint64(1) << qint64(2) << qint64(3) << 5;
        QTest::newRow("device alone") << qint64(0) << qint64(2) << qint64(0) << 6;
        QTest::newRow("channel without device") << qint64(1) << qint64(0) << qint64(3) << 6;
        QTest::newRow("channel alone") << qint64(0) << qint64(0) << qint64(3) << 6;
    }
    void objectDepths()
    {
        QFETCH(qint64, group);
        QFETCH(qint64, device);
        QFETCH(qint64, channel);
        QFETCH(int, depth);
        QCOMPARE(logObjectDepth({group, device, channel}), depth);
    }

    void insertTexts_data()
    {
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("text");
        QTest::newRow("system") << int(LogTable::System) << 1
            << "INSERT INTO TSystemLog(UserID, HappenTime, LogType, Content, Comment)VALUES(?, ?, ?, ?, ?)";
        QTest::newRow("operation 1") << int(LogTable::Operation) << 1
            << "INSERT INTO TOperationLog(UserID, HappenTime, LogType, Content, Comment)VALUES(?, ?, ?, ?, ?)";
        QTest::newRow("operation 2") << int(LogTable::Operation) << 2
            << "INSERT INTO TOperationLog(UserID, GroupID, HappenTime, LogType, Content, Comment)VALUES(?, ?, ?, ?, ?, ?)";
        // Depth 4 adds GroupID and GroupDeviceID to the five common columns, so seven placeholders
        // are needed.
        QTest::newRow("operation 4") << int(LogTable::Operation) << 4
            << "INSERT INTO TOperationLog(UserID, GroupID, GroupDeviceID, HappenTime, LogType, Content, Comment)"
               "VALUES(?, ?, ?, ?, ?, ?, ?)";
        QTest::newRow("alarm 5") << int(LogTable::Alarm) << 5
            << "INSERT INTO TAlarmLog(UserID, GroupID, GroupDeviceID, GroupChannelID, HappenTime, LogType, Content, "
               "Comment)VALUES(?, ?, ?, ?, ?, ?, ?, ?)";
        QTest::newRow("operation 3 inserts nothing") << int(LogTable::Operation) << 3 << QString();
        QTest::newRow("alarm 6 inserts nothing") << int(LogTable::Alarm) << 6 << QString();
        QTest::newRow("alarm 0 inserts nothing") << int(LogTable::Alarm) << 0 << QString();
    }
    void insertTexts()
    {
        QFETCH(int, table);
        QFETCH(int, depth);
        QFETCH(QString, text);
        // The same three IDs are passed for each row, so the columns can follow only from the
        // table and the depth.
        const LogSql sql = logInsertSql(LogTable(table), 1, {2, 3, 4}, depth, QStringLiteral("t"), 1, 1, QString());
        QCOMPARE(sql.text, text);
    }

    void insertValuesKeepContentAsTextOrNumber()
    {
        // With no object columns the values are user, time, type, content and comment, so the
        // content is at 3 and the comment at 4.
        const LogSql system = logInsertSql(LogTable::System, 3, {}, 1, QStringLiteral("2024-03-01 10:00:00"), 1, 1, QString());
        QCOMPARE(system.values.size(), 5);
        QCOMPARE(system.values.at(3).typeId(), QMetaType::QString);
        QCOMPARE(system.values.at(3).toString(), QStringLiteral("1"));
        QCOMPARE(system.values.at(4).toString(), QString());
        QVERIFY(!system.values.at(4).isNull()); // stored as an empty text, never NULL

        // Depth 5 puts three object IDs after the user, which moves the content from 3 to 6. For
        // an alarm it stays a number.
        const LogSql alarm = logInsertSql(LogTable::Alarm, 3, {2, 5, 6}, 5, QStringLiteral("x"), 4, 4, QString());
        QCOMPARE(alarm.values.at(6).typeId(), QMetaType::LongLong);
        QCOMPARE(alarm.values.at(6).toLongLong(), 4);

        // No logged-in user, or an object ID the entry lacks, is stored as NULL.
        const LogSql noUser = logInsertSql(LogTable::Operation, 0, {2, 0, 0}, 4, QStringLiteral("x"), 12, 0, QString());
        QVERIFY(noUser.values.at(0).isNull());
        QCOMPARE(noUser.values.at(1).toLongLong(), 2);
        QVERIFY(noUser.values.at(2).isNull());
    }

    void deleteBeforeText()
    {
        // The limit itself is included: a row stamped exactly 2024-03-06 00:00:00 is deleted too.
        const LogSql sql = logDeleteBeforeSql(LogTable::Alarm, QDateTime(QDate(2024, 3, 6), QTime(0, 0)));
        QCOMPARE(sql.text, QStringLiteral("DELETE FROM TAlarmLog WHERE HappenTime <= ?"));
        QCOMPARE(sql.values, QVariantList{QStringLiteral("2024-03-06 00:00:00")});
    }

    void keptNamesReadBackAsTheyWereLogged_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("readDevice");
        QTest::addColumn<QString>("readChannel");
        QTest::newRow("device and channel") << "NVR 2" << "Door" << "NVR 2" << "Door";
        QTest::newRow("device only") << "NVR 2" << "" << "NVR 2" << "";
        QTest::newRow("channel only") << "" << "Door" << "" << "Door";
        // The separator between the two names is the character U+001F. Left inside a name, it
        // would split the comment at the wrong place. The escape takes exactly four hex digits, so
        // the R after 001F belongs to the name.
        QTest::newRow("a separator inside a name is dropped")
            << QStringLiteral("NV\u001FR") << QStringLiteral("Do\u001For") << "NVR" << "Door";
    }
    void keptNamesReadBackAsTheyWereLogged()
    {
        QFETCH(QString, device);
        QFETCH(QString, channel);
        QFETCH(QString, readDevice);
        QFETCH(QString, readChannel);
        const QString comment = logKeptNamesComment({device, channel});
        LogObjectNames read;
        QVERIFY(logKeptNames(comment, &read));
        QCOMPARE(read.groupDevice, readDevice);
        QCOMPARE(read.channel, readChannel);
    }

    void otherCommentsHoldNoKeptNames_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::newRow("empty") << QString();
        // The comment column also holds plain texts. Without the separator such a text must not be
        // taken for kept names.
        QTest::newRow("a device entry's device name") << QStringLiteral("Recorder 1");
        QTest::newRow("no names kept") << logKeptNamesComment({});
    }
    void otherCommentsHoldNoKeptNames()
    {
        QFETCH(QString, comment);
        QVERIFY(!logKeptNames(comment));
    }
};

// Building text needs no window system, so this test runs with a core application only.
QTEST_GUILESS_MAIN(tst_LogSql)
#include "tst_logsql.moc"
