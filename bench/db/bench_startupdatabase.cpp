// Start-up database benchmark: a busy console's month (620,000 log entries and 150,000 recorded
// files over 30 days, about 94 MB), then the start's work on it: SQLite's quick check (for
// comparison), the page and index check the start makes (integrity_check), the whole start-up
// check, and a first start's purge of the month's logs down to seven days. Each run works on a
// fresh copy of the file; the file is in the page cache, as on a console started again.
//   bench_startupdatabase [runs] [folder]     measure
//   bench_startupdatabase --write <file>       only write the month's database (to try a start)
#include "../common/median.h"
#include "db/zkdatabase.h"
#include "db/zkstartupcheck.h"
#include "log/zklog.h"
#include "log/zklogtimer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kDays = 30;
constexpr int kAlarmEntries = 380000;
constexpr int kOperationEntries = 220000;
constexpr int kSystemEntries = 20000;
constexpr int kRecordFiles = 150000;
constexpr int kDevices = 16;
constexpr int kChannels = 8; // per device

// Rows of a table numbered 1..count ("{i}" in the statement), stamped evenly over the month from
// :first ("{time}"), spread over the devices and channels ("{devices}", "{channels}").
QString spread(QString insert, int count, const QString &timeFormat)
{
    // SQLite's 64-bit integer arithmetic places row i at i * 2,592,000 / count seconds after
    // :first. With 380,000 alarms, row 1 lands at 6 s and the last row at the full 30 days. The
    // strftime letters survive the later arg calls because a place marker needs a digit after the
    // percent sign.
    const QString stamp = QStringLiteral("strftime('%1', :first, '+' || (i * %2 / %3) || ' seconds')")
                              .arg(timeFormat)
                              .arg(qint64(kDays) * 24 * 3600)
                              .arg(count);
    insert.replace(QLatin1String("{i}"), QLatin1String("i"))
        .replace(QLatin1String("{time}"), stamp)
        .replace(QLatin1String("{devices}"), QString::number(kDevices))
        .replace(QLatin1String("{channels}"), QString::number(kChannels));
    // arg works on this prefix alone, before insert is joined on, so the modulo signs and time
    // formats in insert are not taken for place markers. The recursive select gives 1 up to count,
    // as a row adds its successor only while i is below count.
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ").arg(count)
        + insert;
}

// Loads the month into an existing schema as one transaction. If a statement fails, the commit is
// skipped and closing the connection rolls the rows back, so the tables are not left half filled.
bool fill(const QString &path, const QDateTime &first)
{
    const QString name = QStringLiteral("fill");
    bool ok = true;
    QString failure;
    {
        // The handle and the query live in this inner block because removeDatabase needs them
        // destroyed first; Qt warns about a connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open() && db.transaction();
        QSqlQuery q(db);
        const auto run = [&](const QString &sql) {
            // After a failure the remaining statements do nothing, so the message keeps the
            // statement that broke.
            if (!ok)
                return;
            ok = q.prepare(sql);
            // One named bind fills each occurrence of :first, which appears four times in the
            // recorded files' insert. The plain inserts have no such placeholder and skip it.
            if (sql.contains(QLatin1String(":first")))
                q.bindValue(QStringLiteral(":first"), first.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
            ok = ok && q.exec();
            if (!ok)
                failure = q.lastError().text() + QStringLiteral(": ") + sql;
        };
        run(QStringLiteral("INSERT INTO TUser(ID, Name, Type, ParentUserID) VALUES(1, 'admin', 0, -1), "
                           "(2, 'guard', 2, 1)"));
        run(QStringLiteral("INSERT INTO TGroup(ID, Name, OrderNum) VALUES(1, 'Site', 0)"));
        // TDevice and TGroupDevice use the same numbers 1 to 16, so the log inserts can compute a
        // GroupDeviceID from the row number.
        for (int d = 1; d <= kDevices; ++d) {
            run(QStringLiteral("INSERT INTO TDevice(ID, Address, Port, User, Password, ChannelNum, Name, DeviceID, "
                               "IDType, IsVirtualDevice) VALUES(%1, '10.0.0.%1', 6000, 'admin', '', %2, 'Recorder %1', "
                               "'', 0, 0)").arg(d).arg(kChannels));
            run(QStringLiteral("INSERT INTO TGroupDevice(ID, Name, DeviceID, GroupID, OrderNum) "
                               "VALUES(%1, 'Recorder %1', %1, 1, %1)").arg(d));
            // A channel's ID is device * 100 + channel: channel 2 of device 3 is 302. The log
            // inserts repeat this formula, so both must change together, and more than 100
            // channels would run into the next device's IDs.
            for (int c = 1; c <= kChannels; ++c)
                run(QStringLiteral("INSERT INTO TGroupChannel(ID, Name, GroupDeviceID, NO, StreamType, StreamContent, "
                                   "StreamProtocol, OrderNum, VirtualChID) VALUES(%1, 'CH%2', %3, %2, 0, 0, 0, %2, 0)")
                        .arg(d * 100 + c).arg(c).arg(d));
        }
        const QString logTime = QStringLiteral("%Y-%m-%d %H:%M:%S");
        // Alarms of a channel (motion, video loss, inputs) with the device's name.
        run(spread(QStringLiteral("INSERT INTO TAlarmLog(UserID, GroupID, GroupDeviceID, GroupChannelID, HappenTime, "
                                  "LogType, Content, Comment) SELECT 1, 1, 1 + {i} % {devices}, "
                                  "(1 + {i} % {devices}) * 100 + 1 + {i} % {channels}, {time}, 1 + {i} % 6, {i} % 2, "
                                  "'Recorder ' || (1 + {i} % {devices}) FROM n"),
                   kAlarmEntries, logTime));
        // The CASE has no ELSE, so two operations in three get a NULL channel. Row 18 shows the
        // other case: 18 % 16 = 2 gives device 3, 18 % 8 = 2 gives channel 3, and 18 % 3 = 0
        // stores 303.
        run(spread(QStringLiteral("INSERT INTO TOperationLog(UserID, GroupID, GroupDeviceID, GroupChannelID, "
                                  "HappenTime, LogType, Content, Comment) SELECT 1 + {i} % 2, 1, 1 + {i} % {devices}, "
                                  "CASE WHEN {i} % 3 = 0 THEN (1 + {i} % {devices}) * 100 + 1 + {i} % {channels} END, "
                                  "{time}, 1 + {i} % 17, CAST({i} % 5 AS TEXT), 'Recorder ' || (1 + {i} % {devices}) "
                                  "FROM n"),
                   kOperationEntries, logTime));
        run(spread(QStringLiteral("INSERT INTO TSystemLog(UserID, HappenTime, LogType, Content, Comment) "
                                  "SELECT 1 + {i} % 2, {time}, 1 + {i} % 4, '', '' FROM n"),
                   kSystemEntries, logTime));
        // Recorded files of every channel, named by device, channel, day and start.
        run(spread(QStringLiteral("INSERT INTO TLocalRecordFileInfo(GroupDevId, ChannelId, filePath, SaveTime, "
                                  "StartTime, EndTime) SELECT 1 + {i} % {devices}, 1 + {i} % {channels}, "
                                  "'/home/operator/orvadex/video/Recorder ' || (1 + {i} % {devices}) || '/CH' "
                                  "|| (1 + {i} % {channels}) || '/' || replace({time}, ' ', '/') || '.zav', "
                                  "{time}, {time}, {time} FROM n"),
                   kRecordFiles, QStringLiteral("%Y%m%d %H:%M:%S")));
        ok = ok && db.commit();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok)
        std::fprintf(stderr, "fill: %s\n", qPrintable(failure));
    return ok;
}

bool writeMonth(const QString &path)
{
    // QFile::copy refuses to overwrite, so a file already at this path is deleted first, including
    // one named after --write.
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(ORVADEX_PROGRAM_DIR "/default.db"), path)) {
        std::fprintf(stderr, "the program folder's default.db must be built\n");
        return false;
    }
    // The copy takes over the source's permissions, and a read-only default.db would make the
    // inserts fail.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // Starting 30 days back puts the last row at about the present moment, so a purge counted from
    // now meets both rows to delete and rows to keep.
    return fill(path, QDateTime::currentDateTime().addDays(-kDays));
}

// Milliseconds a pragma takes on a read-only connection of its own; -1 when it fails.
qint64 timePragma(const QString &path, const QString &pragma)
{
    const QString name = QStringLiteral("pragma");
    qint64 ms = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            QElapsedTimer t;
            t.start();
            // Both checks answer with a single row "ok" when they find nothing wrong, and it comes
            // after the whole check, so the time to the first row is the full cost. Opening the
            // connection stays outside the timer.
            if (q.exec(pragma) && q.next() && q.value(0).toString() == QLatin1String("ok"))
                ms = t.elapsed();
            else
                std::fprintf(stderr, "%s: %s\n", qPrintable(pragma), qPrintable(q.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ms;
}

// Adds up the three log tables in a one-row query; recorded files are not counted. The rows fill
// writes come to 380,000 + 220,000 + 20,000 = 620,000. A failed open or query gives -1.
qint64 logRows(const QString &path)
{
    const QString name = QStringLiteral("count");
    qint64 rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT (SELECT count(*) FROM TAlarmLog) + (SELECT count(*) FROM TOperationLog) "
                                      "+ (SELECT count(*) FROM TSystemLog)")) && q.next())
                rows = q.value(0).toLongLong();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--write") {
        const QString path = QString::fromLocal8Bit(argv[2]);
        if (!writeMonth(path))
            return 1;
        std::printf("%s: %lld bytes, %lld log entries\n", argv[2], QFileInfo(path).size(), logRows(path));
        return 0;
    }
    // A first argument that is not a number converts to 0 and is raised to one run.
    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 3;
    // The folder argument puts the files on a chosen disk and must name an existing folder. The
    // directory goes with its contents when tmp is destroyed, on the early returns too.
    QTemporaryDir tmp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-XXXXXX") : QString());
    const QString month = tmp.filePath(QStringLiteral("month.db"));
    QElapsedTimer fillTimer;
    fillTimer.start();
    if (!tmp.isValid() || !writeMonth(month))
        return 1;
    std::printf("month: %lld bytes, %lld log entries, %d recorded files; written in %lld ms\n",
                QFileInfo(month).size(), logRows(month), kRecordFiles, fillTimer.elapsed());

    QList<qint64> quick, integrity, check, purge;
    qint64 left = -1;
    for (int run = 0; run < runs; ++run) {
        // A fresh name each run: the start-up check skips a file it found sound unchanged.
        const QString copy = tmp.filePath(QStringLiteral("run%1.db").arg(run));
        if (!QFile::copy(month, copy))
            return 1;
        quick << timePragma(copy, QStringLiteral("PRAGMA quick_check"));
        integrity << timePragma(copy, QStringLiteral("PRAGMA integrity_check"));
        QElapsedTimer t;
        t.start();
        QString error;
        if (!ZKStartupCheck::checkSchema(copy, &error)) {
            std::fprintf(stderr, "start-up check: %s\n", qPrintable(error));
            return 1;
        }
        check << t.elapsed();
        // As the start runs it: on a thread (and so a database connection) of its own.
        ZKDatabase::setDatabaseFileName(copy);
        const QDateTime cutoff = logPurgeCutoff(QDateTime::currentDateTime(), logRetentionDays(0));
        t.restart();
        std::unique_ptr<QThread> thread(QThread::create([cutoff] { purgeLogsBefore(cutoff); }));
        thread->start();
        // The wait brings the thread's whole life into the figure. The row count below needs the
        // purge finished, and a QThread must not be destroyed while it runs.
        thread->wait();
        purge << t.elapsed();
        // With seven of 30 evenly filled days kept, roughly 7/30 of 620,000 entries remain, near
        // 145,000.
        left = logRows(copy);
        std::printf("run %d: quick_check %lld ms, integrity_check %lld ms, start-up check %lld ms, "
                    "purge to 7 days %lld ms (%lld entries left)\n",
                    run + 1, quick.last(), integrity.last(), check.last(), purge.last(), left);
        std::fflush(stdout);
        // Keeps disk use at the month plus one copy, whatever the number of runs.
        QFile::remove(copy);
    }
    // The ratio divides by at least 1, since a quick check can round down to 0 ms and a failed one
    // is recorded as -1.
    std::printf("median: quick_check %lld ms, integrity_check %lld ms (%.1f times), start-up check %lld ms, "
                "purge %lld ms\n",
                median(quick), median(integrity), double(median(integrity)) / qMax<qint64>(1, median(quick)),
                median(check), median(purge));
    return 0;
}
