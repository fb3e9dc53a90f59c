/*
 * Checks the index of recorded files against a real database table, comparing the entries held in
 * memory with the rows behind them. A test typically enters files for a channel, closes, takes out
 * or removes entries, and then reads the rows directly or builds a second index that loads them
 * afresh. The database is new for each test function and each data row, so row counts start at
 * zero. The temporary folder lives as long as the test object, so files made by one test are still
 * there for the next. An index is built after init() has created the database, and the tests that
 * load rows build the loading index once those rows are written.
 */
#include "localrecordtestsupport.h"

#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/filesearch.h"
#include "testzone.h"

#include <QDir>
#include <QTest>

class tst_LocalRecordFileInfos : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Held by pointer so that init() can put a new database in place before each test function and
    // data row, and cleanup() can destroy it before the next one is made.
    std::unique_ptr<RecordTestDatabase> m_db;

    // A recorded file below <save path>/<day>/.
    QString file(const QString &savePath, const QString &name, bool create = true)
    {
        // The day folder is fixed and has nothing to do with the entry's save time: file("save",
        // "a.rf") gives save/20240305/a.rf below the temporary folder.
        const QString path = m_dir.filePath(savePath + QStringLiteral("/20240305/") + name);
        // With create false the path is merely built. Tests use that to name a file that was never
        // on disk, or to repeat a path without touching its file.
        if (create) {
            // QFile::open makes the file but not its parent folders, so these have to exist first.
            // The file stays empty, as the tests look at its presence and path, not its content.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            f.open(QIODevice::WriteOnly);
        }
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(initTestConfig()); }

    // QTest calls this before each data row too, and does not run the test function if the check
    // here fails.
    void init()
    {
        m_db = std::make_unique<RecordTestDatabase>();
        QVERIFY(m_db->create());
    }

    void cleanup() { m_db.reset(); }

    void enteredFilesAreStoredAndLoadedInSaveOrder()
    {
        // The two numbers come back in the entry below: 12 as GroupDevId and 345 as ChannelId.
        TestChannel a(QStringLiteral("Gate"), 12, 345, 0);
        ZKLocalRecordFileInfosMng index;
        QCOMPARE(index.count(), 0);
        // An empty index answers with null, so a caller has to check before using the oldest
        // entry.
        QVERIFY(!index.oldestFileInfo());
        ZKLocalRecordFileInfo *first = index.createFileInfo(a.channel, file("save", "a.rf"));
        QVERIFY(first);
        // The row is inserted before createFileInfo returns: the ID is already valid and is what
        // the tests use to find the row.
        QVERIFY(first->ID > 0);
        QCOMPARE(first->ChannelId, qint64(345));
        QCOMPARE(first->GroupDevId, qint64(12));
        QVERIFY(!first->closed);
        ZKLocalRecordFileInfo *second = index.createFileInfo(a.channel, file("save", "b.rf"));
        QCOMPARE(index.oldestFileInfo(), first);
        // A null channel yields no entry and writes no row, which is why two rows, not three, are
        // expected next.
        QVERIFY(!index.createFileInfo(nullptr, file("save", "c.rf")));
        QCOMPARE(m_db->rows(), 2);
        // Compared as texts because the column keeps whole seconds, while the entry's time may
        // carry milliseconds.
        QCOMPARE(m_db->value(QStringLiteral("SaveTime"), first->ID).toString(),
                 first->SaveTime.toString(QStringLiteral("yyyyMMdd hh:mm:ss")));
        // A file still being written has no start time yet. The column then reads as an empty
        // text, and after loading such an entry counts as open.
        QCOMPARE(m_db->value(QStringLiteral("StartTime"), first->ID).toString(), QString());

        // The second index takes its entries from the rows, so they are different objects: they
        // are compared by path and ID, not by pointer.
        ZKLocalRecordFileInfosMng reloaded;
        const QList<ZKLocalRecordFileInfo *> infos = reloaded.fileInfos();
        QCOMPARE(infos.size(), 2);
        QCOMPARE(infos.at(0)->filePath, first->filePath);
        QCOMPARE(infos.at(1)->ID, second->ID);
        QVERIFY(!infos.at(0)->closed);
    }

    // The index keeps zoneless texts: the save time is the PC's local time, start and end the
    // device's wall clock. Rows, those of earlier versions too, read back as they were written in
    // any zone (a start of the hour the clock skips included), and oldest first is the order of
    // writing: save times of the hour the clock repeats run backwards.
    void rowsReadBackAsWrittenInTheOrderOfWriting_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QStringList>("rows"); // "save|start|end" in the order of writing
        const QStringList ordinary{QStringLiteral("20261216 20:38:55|20261216 20:38:55|20261216 20:43:55"),
                                   QStringLiteral("20261216 23:58:00|20261216 23:58:00|20261216 23:59:59"),
                                   QStringLiteral("20261217 00:00:01|20261217 00:00:01|20261217 00:05:00")};
        // The Etc names carry the reversed POSIX sign: Etc/GMT-13 is 13 hours ahead of UTC and
        // Etc/GMT+11 is 11 hours behind. A detour through UTC would therefore shift the texts, and
        // the rows around midnight would change their day.
        for (const char *zone : {"UTC", "Etc/GMT-13", "Etc/GMT+11", "America/New_York", "Asia/Shanghai"})
            QTest::newRow(zone) << QByteArray(zone) << ordinary;
        // The second row was written 10 minutes and 2 seconds after the first although its text
        // reads 01:00:02 against 01:50:00. Sorting by the text would put the rows in the order 2,
        // 3, 1.
        QTest::newRow("clock set back") << QByteArray("America/New_York")
                                        << QStringList{QStringLiteral("20261101 01:50:00|20261101 01:50:00|20261101 01:59:59"),
                                                       QStringLiteral("20261101 01:00:02|20261101 01:00:02|20261101 01:05:00"),
                                                       QStringLiteral("20261101 01:05:01|20261101 01:05:01|20261101 01:10:00")};
        // The rule sets the clock forward on the second Sunday of March, 8 March 2026, from 02:00
        // to 03:00. The second row's start and end, 02:30 and 02:35, thus do not exist in this
        // zone and must still survive.
        QTest::newRow("clock set forward") << QByteArray("EST5EDT,M3.2.0,M11.1.0")
                                           << QStringList{QStringLiteral("20260308 01:55:00|20260308 01:55:00|20260308 03:00:00"),
                                                          QStringLiteral("20260308 03:00:01|20260308 02:30:00|20260308 02:35:00")};
    }
    // Rows are inserted through the table class instead of createFileInfo, so that the test
    // chooses the save times itself. They are then loaded by an index and compared text by text.
    void rowsReadBackAsWrittenInTheOrderOfWriting()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QStringList, rows);
        // Set before the first date is built, since parsing and printing local times depend on the
        // zone in force.
        const ScopedTimeZone inZone(zone);
        TestChannel a(QStringLiteral("Gate"), 12, 345, 0);
        const QString format = ZKLocalRecordFileInfo::kTimeFormat;
        QList<qint64> ids;
        for (const QString &row : std::as_const(rows)) {
            const QStringList times = row.split(QLatin1Char('|'));
            ZKLocalRecordFileInfo info;
            info.ChannelId = 345;
            info.GroupDevId = 12;
            // The number of rows written so far makes each path different: r0.rf, r1.rf and so on.
            info.filePath = file("save", QStringLiteral("r%1.rf").arg(ids.size()));
            // Written as texts, the way every version writes them.
            for (int i = 0; i < 3; ++i) {
                const QDateTime t = FileSearch::deviceTimeFromText(times.at(i), format);
                QVERIFY2(t.isValid(), qPrintable(times.at(i)));
                (i == 0 ? info.SaveTime : i == 1 ? info.StartTime : info.EndTime) = t;
            }
            QVERIFY(ZKLocalRecordFileInfoTable().insert(&info));
            // The raw column is checked on its own, so that an error in writing cannot be hidden
            // by an equal and opposite one in reading.
            QCOMPARE(m_db->value(QStringLiteral("SaveTime"), info.ID).toString(), times.at(0));
            ids.append(info.ID);
        }
        ZKLocalRecordFileInfosMng index;
        const QList<ZKLocalRecordFileInfo *> infos = index.fileInfos();
        QCOMPARE(infos.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QStringList times = rows.at(i).split(QLatin1Char('|'));
            const ZKLocalRecordFileInfo *info = infos.at(i);
            QCOMPARE(info->ID, ids.at(i));
            // Rows with a start and an end load as closed, unlike the rows without them in the
            // test above.
            QVERIFY(info->closed);
            QCOMPARE(info->SaveTime.toString(format), times.at(0));
            QCOMPARE(info->StartTime.toString(format), times.at(1));
            QCOMPARE(info->EndTime.toString(format), times.at(2));
            QVERIFY(info->StartTime <= info->EndTime);
        }
        QCOMPARE(index.oldestFileInfo()->ID, ids.first());
        // For the clock set back this is 01:50:00, the first row written, although 01:00:02 is the
        // smallest text.
        QCOMPARE(index.oldestSaveTime()->toString(format), rows.first().section(QLatin1Char('|'), 0, 0));
    }

    void closingFillsTheNewestOpenEntryOfTheChannel()
    {
        TestChannel a(QStringLiteral("Gate"), 12, 345, 0);
        TestChannel b(QStringLiteral("Yard"), 13, 346, 0);
        ZKLocalRecordFileInfosMng index;
        ZKLocalRecordFileInfo *a1 = index.createFileInfo(a.channel, file("save", "a1.rf"));
        ZKLocalRecordFileInfo *a2 = index.createFileInfo(a.channel, file("save", "a2.rf"));
        ZKLocalRecordFileInfo *b1 = index.createFileInfo(b.channel, file("save", "b1.rf"));
        // 2024-03-05 14:07:09 and :10 UTC, as the device reports them.
        index.finishFileInfo(a.channel, quint64(1709647629) * 1000000, quint64(1709647630) * 1000000 + 499999);
        // Of the channel's two open entries the later one is closed. The entry of the other
        // channel is newer still but stays open, so the channel decides first and the age second.
        QVERIFY(a2->closed);
        QVERIFY(!a1->closed);
        QVERIFY(!b1->closed);
        QCOMPARE(a2->EndTime.time(), QTime(14, 7, 10));
        QCOMPARE(m_db->value(QStringLiteral("StartTime"), a2->ID).toString(), QStringLiteral("20240305 14:07:09"));
        QCOMPARE(m_db->value(QStringLiteral("EndTime"), a2->ID).toString(), QStringLiteral("20240305 14:07:10"));
        // The next close of the channel takes the older open entry; 0 stands for 1970.
        index.finishFileInfo(a.channel, 0, 0);
        QVERIFY(a1->closed);
        QCOMPARE(m_db->value(QStringLiteral("StartTime"), a1->ID).toString(), QStringLiteral("19700101 00:00:00"));
        QCOMPARE(m_db->value(QStringLiteral("EndTime"), a1->ID).toString(), QStringLiteral("19700101 00:00:00"));
        // Nothing open is left: nothing changes.
        index.finishFileInfo(a.channel, 5000000, 6000000);
        QCOMPARE(m_db->value(QStringLiteral("EndTime"), a2->ID).toString(), QStringLiteral("20240305 14:07:10"));

        ZKLocalRecordFileInfosMng reloaded;
        QCOMPARE(reloaded.fileInfos().size(), 3);
        QVERIFY(reloaded.fileInfos().at(1)->closed);
        QVERIFY(!reloaded.fileInfos().at(2)->closed);
    }

    void pathsWithQuotesAreIndexed()
    {
        TestChannel a(QStringLiteral("Gate"), 12, 345, 0);
        // Pasted into an SQL text, the apostrophes would end the string and the rest would run as
        // a statement. The path has to come back unchanged from the column and from a fresh index.
        const QString path = file("o'brien's disk", "x'; DROP TABLE TLocalRecordFileInfo; --.rf");
        {
            ZKLocalRecordFileInfosMng index;
            ZKLocalRecordFileInfo *info = index.createFileInfo(a.channel, path);
            QVERIFY(index.contains(info));
            QCOMPARE(m_db->value(QStringLiteral("filePath"), info->ID).toString(), path);
        }
        ZKLocalRecordFileInfosMng reloaded;
        QCOMPARE(reloaded.count(), 1);
        QCOMPARE(reloaded.fileInfos().first()->filePath, path);
    }

    // Loading runs on the window's thread after the login: it reads the rows as they are and
    // looks at no file. The start's own step drops the rows of files gone, before the login.
    void loadingKeepsEveryRowWhateverIsOnDisk()
    {
        TestChannel a(QStringLiteral("Gate"), 12, 345, 0);
        const QString kept = file("mounted", "kept.rf");
        const QString deleted = file("mounted", "deleted.rf");
        // Neither the file nor its folder exists, as when the disk is not mounted.
        const QString unmounted = file("unmounted/localRecordFile", "away.rf", false);
        {
            ZKLocalRecordFileInfosMng index;
            for (const QString &p : {kept, deleted, unmounted})
                QVERIFY(index.contains(index.createFileInfo(a.channel, p)));
        }
        QVERIFY(QFile::remove(deleted));
        ZKLocalRecordFileInfosMng reloaded;
        QStringList paths;
        for (const ZKLocalRecordFileInfo *info : reloaded.fileInfos())
            paths.append(info->filePath);
        QCOMPARE(paths, QStringList({kept, deleted, unmounted}));
        QCOMPARE(m_db->rows(), 3);
    }

    void removingDeletesTheRow()
    {
        TestChannel a(QStringLiteral("Gate"), 12, 345, 0);
        ZKLocalRecordFileInfosMng index;
        ZKLocalRecordFileInfo *one = index.createFileInfo(a.channel, file("save", "one.rf"));
        ZKLocalRecordFileInfo *two = index.createFileInfo(a.channel, file("save", "two.rf"));
        const qint64 twoId = two->ID;
        QVERIFY(index.removeFileInfo(one));
        QCOMPARE(index.count(), 1);
        QCOMPARE(m_db->rows(), 1);
        // The count alone would not tell which row went, so the remaining one is looked up by its
        // ID.
        QVERIFY(m_db->value(QStringLiteral("ID"), twoId).isValid());
        // An entry that was never put into the index is refused and not removed.
        ZKLocalRecordFileInfo stranger;
        QVERIFY(!index.removeFileInfo(&stranger));
    }

    // The disk rule works on copies and takes an entry out by ID: the copies outlive the entry,
    // a file being written is never taken, and a second take (the file page was first) finds
    // nothing.
    void entriesAreCopiesAndTakingByIdSparesRecordings()
    {
        TestChannel a(QStringLiteral("Gate"), 12, 345, 0);
        ZKLocalRecordFileInfosMng index;
        QVERIFY(!index.oldestSaveTime());
        ZKLocalRecordFileInfo *closed = index.createFileInfo(a.channel, file("save", "closed.rf"));
        // Closed before the second file is entered, because closing takes the newest open entry of
        // the channel.
        index.finishFileInfo(a.channel, 1000000, 2000000);
        ZKLocalRecordFileInfo *open = index.createFileInfo(a.channel, file("save", "open.rf"));
        // IDs and path are copied out first, since taking an entry moves its ownership out of the
        // index.
        const qint64 closedId = closed->ID;
        const qint64 openId = open->ID;
        const QString closedPath = closed->filePath;

        const QList<ZKLocalRecordFileEntry> entries = index.entries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).ID, closedId);
        QVERIFY(entries.at(0).closed && !entries.at(0).recording);
        QVERIFY(entries.at(1).recording);
        QCOMPARE(index.oldestSaveTime(), std::optional<QDateTime>(closed->SaveTime));

        QVERIFY(!index.takeFileInfoById(openId));
        std::unique_ptr<ZKLocalRecordFileInfo> taken = index.takeFileInfoById(closedId);
        QVERIFY(taken);
        QCOMPARE(taken->filePath, closedPath);
        QVERIFY(!index.takeFileInfoById(closedId));
        QVERIFY(!index.takeFileInfo(closedPath));
        QCOMPARE(entries.at(0).filePath, closedPath); // the copy is still readable
        QCOMPARE(index.count(), 1);
        QCOMPARE(m_db->rows(), 1);
    }

    void rewritingKeepsOnlyFilesOnDisk()
    {
        TestChannel a(QStringLiteral("Gate"), 12, 345, 0);
        ZKLocalRecordFileInfosMng index;
        index.createFileInfo(a.channel, file("save", "here.rf"));
        const QString gone = file("save", "gone.rf");
        index.createFileInfo(a.channel, gone);
        // Closes the entry of gone.rf, the newest open one. The entry of here.rf stays open and
        // keeps its row all the same, because its file exists.
        index.finishFileInfo(a.channel, 0, 0);
        QVERIFY(QFile::remove(gone));
        index.saveFileInfos();
        QCOMPARE(m_db->rows(), 1);
        QCOMPARE(m_db->rows(QStringLiteral("WHERE filePath LIKE '%here.rf'")), 1);
        QCOMPARE(index.count(), 2); // the list keeps both
    }

    void aFailedInsertLeavesTheEntryOutOfTheIndex()
    {
        TestChannel a(QStringLiteral("Gate"), 12, 345, 0);
        ZKLocalRecordFileInfosMng index;
        {
            // The table goes after the index was built, so loading succeeds and the insert alone
            // fails. The caller still gets an entry with its path, but the index does not list it.
            ZKDatabase db(false);
            QVERIFY(db.exec(QStringLiteral("DROP TABLE TLocalRecordFileInfo"), {}, "test"));
        }
        ZKLocalRecordFileInfo *info = index.createFileInfo(a.channel, file("save", "lost.rf"));
        QVERIFY(info);
        QCOMPARE(info->filePath, file("save", "lost.rf", false));
        QVERIFY(!index.contains(info));
        QCOMPARE(index.count(), 0);
    }
};

QTEST_MAIN(tst_LocalRecordFileInfos)
#include "tst_localrecordfileinfos.moc"
