// Log writer benchmark: entries per second through the writer thread, the cost of one logging
// call on the calling (GUI) thread, and the time to search one day of the written entries.
//   bench_logwriter [entries] [database folder]
#include "common/uitexttable.h"
#include "db/zkdatabase.h"
#include "log/zklog.h"
#include "log/zklogclock.h"
#include "log/zklogstruct.h"
#include "log/zklogtables.h"
#include "log/zklogtypetables.h"
#include "log/zkloguser.h"
#include "log/zklogwriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int entries = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    QTemporaryDir tmp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-XXXXXX") : QString());
    const QString path = tmp.filePath(QStringLiteral("bench.db"));
    if (entries <= 0 || !tmp.isValid() || !QFile::copy(QStringLiteral(ORVADEX_PROGRAM_DIR "/default.db"), path)) {
        std::fprintf(stderr, "usage: bench_logwriter [entries > 0] [folder]; the default database must be built\n");
        return 2;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    loadUiTextTable(QStringLiteral(ORVADEX_PROGRAM_DIR "/Language/ENU.xml"));
    ZKDatabase::setDatabaseFileName(path);
    {
        // User 1 is stored first, as the user whom the log user source below names as logged in.
        ZKDatabase db(false);
        if (!db.exec(QStringLiteral("INSERT INTO TUser(ID, Name, Type) VALUES(1, 'admin', 0)"), {}, "bench"))
            return 1;
    }
    setLogUserSource([] { return LogUser{1, true}; });

    // Entries spread evenly over four days, so one day holds a quarter of them.
    const QDateTime start(QDate(2024, 3, 17), QTime(0, 0));
    // With 100,000 entries the step is 345,600,000 / 100,000 = 3456 ms; a clock read at made =
    // 25,000 then gives midnight of 18 March, the day searched later.
    const qint64 stepMs = 4LL * 24 * 3600 * 1000 / entries;
    // Atomic because the clock that reads it may be called from another thread than the loop that
    // raises it.
    std::atomic<qint64> made{0};
    setLogClock([&] { return start.addMSecs(made * stepMs); });

    ZKLogWriter *writer = ZKLogWriter::instance();
    startLogWriter();

    QElapsedTimer total;
    total.start();
    qint64 slowestCallNs = 0;
    int callsOverOneMs = 0;
    QElapsedTimer call;
    for (int i = 0; i < entries; ++i) {
        call.start();
        if (i % 2)
            logUserChanged();
        else
            logOperationObject(7, LogContentAdded, {});
        const qint64 ns = call.nsecsElapsed();
        slowestCallNs = std::max(slowestCallNs, ns);
        callsOverOneMs += ns > 1000000;
        ++made;
    }
    // The time until the last call returned; the writer may still have entries queued.
    const qint64 sendMs = total.elapsed();

    // The flush reports when everything queued before it is stored.
    QEventLoop loop;
    // Connected before the request so that the signal cannot be missed: emitted on the writer's
    // thread, it is queued for this one and quits the loop once exec runs.
    QObject::connect(writer, &ZKLogWriter::wrLogComplete, &loop, &QEventLoop::quit);
    // Logs one entry of its own, which is why the final check expects entries + 1.
    logLogSearch();
    loop.exec();
    const qint64 writtenMs = total.elapsed();
    stopLogWriter();

    // Stays 0 if the count query fails, so the run then ends with exit code 1.
    qint64 stored = 0;
    {
        ZKDatabase db(false);
        QSqlQuery q = db.freshQuery();
        if (q.exec(QStringLiteral("SELECT count(*) FROM TOperationLog")) && q.next())
            stored = q.value(0).toLongLong();
    }

    QElapsedTimer search;
    search.start();
    const QList<ZKLogStruct *> day = queryLogs(nullptr, {}, 0, QDateTime(QDate(2024, 3, 18), QTime(0, 0)),
                                               QDateTime(QDate(2024, 3, 18), QTime(23, 59, 59)), OperationLogKind);
    const qint64 searchMs = search.elapsed();
    // Count and time are taken before the deletion, as the returned entries belong to the caller
    // and are freed here.
    const qsizetype found = day.size();
    qDeleteAll(day);

    std::printf("entries sent:          %d in %lld ms (slowest logging call %.3f ms, %d calls over 1 ms)\n",
                entries, static_cast<long long>(sendMs), slowestCallNs / 1e6, callsOverOneMs);
    // 100,001 entries in 4000 ms print as 25000 entries/s; a time of 0 ms prints 0 instead of
    // dividing by it.
    std::printf("entries stored:        %lld in %lld ms, %.0f entries/s\n", static_cast<long long>(stored),
                static_cast<long long>(writtenMs), writtenMs > 0 ? stored * 1000.0 / writtenMs : 0.0);
    std::printf("one day searched:      %lld entries in %lld ms\n", static_cast<long long>(found),
                static_cast<long long>(searchMs));
    return stored == entries + 1 ? 0 : 1;
}
