// Log page search benchmark: a log store of 1,000,000 operation entries spread over 30 days
// (the longest retention), and the time from a search of one day to the first page on show,
// through the logs table model as the log page runs it.
//   bench_logsearch [entries] [days] [database folder]
#include "common/uitexttable.h"
#include "db/zkdatabase.h"
#include "db/zkuser.h"
#include "log/ui/zklogsmodel.h"
#include "log/zklogstruct.h"
#include "log/zklogtypetables.h"
#include "log/zkloguser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kUsers = 4;     // 1 super user, 2 administrator under it, 3 and 4 operators under 2
constexpr int kDevices = 8;
constexpr int kChannels = 4;  // per device

// Fills the copied database through a connection of its own. ok carries the first failure through
// the later steps, so no further rows are inserted and the commit is skipped.
bool fill(const QString &path, int entries, int days, const QDateTime &first)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(path);
    if (!db.open())
        return false;
    QSqlQuery q(db);
    // One transaction around all inserts: SQLite would otherwise commit each of the million rows
    // on its own, which is far slower.
    bool ok = db.transaction();
    const char *users[] = {"admin", "clerk", "guard", "porter"};
    for (int u = 1; u <= kUsers && ok; ++u) {
        ok = q.prepare(QStringLiteral("INSERT INTO TUser(ID, Name, Type, ParentUserID) VALUES(?, ?, ?, ?)"));
        q.addBindValue(u);
        q.addBindValue(QString::fromLatin1(users[u - 1]));
        // Type and parent by ID: 1 gets type 0 and no parent, 2 gets type 1 under 1, 3 and 4 get
        // type 2 under 2.
        q.addBindValue(u == 1 ? 0 : (u == 2 ? 1 : 2));
        q.addBindValue(u == 1 ? QVariant() : QVariant(u <= 2 ? 1 : 2));
        ok = ok && q.exec();
    }
    ok = ok && q.exec(QStringLiteral("INSERT INTO TGroup(ID, Name) VALUES(1, 'Lobby')"));
    for (int d = 1; d <= kDevices && ok; ++d) {
        // arg replaces every %1, so the device, its group device and their names share one number,
        // and the log entries can use it as GroupDeviceID.
        ok = q.exec(QStringLiteral("INSERT INTO TDevice(ID, Name) VALUES(%1, 'Recorder %1')").arg(d))
            && q.exec(QStringLiteral("INSERT INTO TGroupDevice(ID, Name, DeviceID, GroupID) VALUES(%1, 'Recorder %1', %1, 1)").arg(d));
        for (int c = 1; c <= kChannels && ok; ++c)
            ok = q.exec(QStringLiteral("INSERT INTO TGroupChannel(ID, Name, GroupDeviceID) VALUES(%1, 'CH%2', %3)")
                            .arg(d * 10 + c).arg(c).arg(d));
    }
    if (!ok) {
        std::fprintf(stderr, "fill: %s\n", qPrintable(q.lastError().text()));
        return false;
    }
    ok = q.prepare(QStringLiteral("INSERT INTO TOperationLog(UserID, GroupID, GroupDeviceID, GroupChannelID, HappenTime, "
                                  "LogType, Content, Comment) VALUES(?, ?, ?, ?, ?, ?, ?, '')"));
    // Needs 64 bits: 30 days are 2,592,000,000 ms, more than a 32-bit int holds.
    const qint64 spanMs = qint64(days) * 24 * 3600 * 1000;
    // The entries cycle through users, devices and types while their times rise evenly. With the
    // defaults, i = 9 gives user 2, device 2, channel 22 (9 is divisible by 3), type 10, content 4
    // and a time 9 * 2592 = 23,328 ms after the start, stored as 00:00:23.
    for (int i = 0; i < entries && ok; ++i) {
        const int device = 1 + i % kDevices;
        const bool withChannel = i % 3 == 0;
        q.addBindValue(1 + i % kUsers);
        q.addBindValue(1);
        q.addBindValue(device);
        q.addBindValue(withChannel ? QVariant(device * 10 + 1 + i % kChannels) : QVariant());
        q.addBindValue(first.addMSecs(spanMs * i / entries).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        const int type = 1 + i % 17;
        q.addBindValue(type);
        q.addBindValue(QString::number(i % 5));
        ok = q.exec();
    }
    ok = ok && db.commit();
    if (!ok)
        std::fprintf(stderr, "fill: %s\n", qPrintable(q.lastError().text()));
    q.finish();
    db.close();
    return ok;
}

// One search to time: who is logged in, and the filters passed to the model.
struct Case {
    const char *name;
    qint64 loggedIn;
    bool super;
    qint64 chosen;  // 0: no chosen user
    int typeRow;    // sub-type row of the operation kind; 0 all
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // toInt gives 0 for text that is no number, so a bad argument ends in the usage message below.
    const int entries = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    const int days = argc > 2 ? QByteArray(argv[2]).toInt() : 30;
    QTemporaryDir tmp(argc > 3 ? QString::fromLocal8Bit(argv[3]) + QStringLiteral("/bench-XXXXXX") : QString());
    const QString path = tmp.filePath(QStringLiteral("bench.db"));
    if (entries <= 0 || days <= 0 || !tmp.isValid()
        || !QFile::copy(QStringLiteral(ORVADEX_PROGRAM_DIR "/default.db"), path)) {
        std::fprintf(stderr, "usage: bench_logsearch [entries > 0] [days > 0] [folder]; the default database must be built\n");
        return 2;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    loadUiTextTable(QStringLiteral(ORVADEX_PROGRAM_DIR "/Language/ENU.xml"));

    const QDateTime first(QDate(2026, 2, 1), QTime(0, 0));
    QElapsedTimer fillTimer;
    fillTimer.start();
    if (!fill(path, entries, days, first))
        return 1;
    std::printf("store: %d operation entries over %d days, written in %lld ms\n", entries, days,
                static_cast<long long>(fillTimer.elapsed()));
    ZKDatabase::setDatabaseFileName(path);

    // The middle day lies within the stored span, for 30 days 16 February, and holds about
    // 1,000,000 / 30 = 33,333 entries. Ending at 23:59:59 covers the whole day because the times
    // are stored in whole seconds.
    const QDateTime dayBegin(first.date().addDays(days / 2), QTime(0, 0));
    const QDateTime dayEnd(dayBegin.date(), QTime(23, 59, 59));
    const Case cases[] = {
        {"super user, all users, all types", 1, true, 0, 0},
        {"administrator: own and sub-users' entries", 2, false, 0, 0},
        {"one chosen user", 1, true, 3, 0},
        {"one type", 1, true, 0, 7},
    };
    constexpr int kRuns = 7;
    bool within = true;
    for (const Case &c : cases) {
        // The lambda copies the case, so the installed source does not depend on the loop
        // variable.
        setLogUserSource([c] { return LogUser{c.loggedIn, c.super}; });
        ZKUser chosenUser;
        chosenUser.ID = c.chosen;
        ZKUser *chosen = c.chosen ? &chosenUser : nullptr;
        std::vector<double> times;
        int found = 0;
        int shown = 0;
        for (int run = 0; run < kRuns; ++run) {
            // A new model for each run, so no rows are carried over from the last one. Its header
            // is set before the clock starts; the time covers the search and the first page.
            ZKLogsModel model;
            model.setHeaderForKind(OperationLogKind);
            QElapsedTimer t;
            t.start();
            model.searchLogs(chosen, nullptr, nullptr, nullptr, c.typeRow, dayBegin, dayEnd, OperationLogKind);
            model.showPage(1);
            times.push_back(t.nsecsElapsed() / 1e6);
            found = model.logCount();
            shown = model.rowCount();
        }
        std::sort(times.begin(), times.end());
        // With 7 sorted runs this is times[3], so a single slow run, such as the first, does not
        // sway the result.
        const double median = times[times.size() / 2];
        // One case over 200 ms makes the exit code 1, but the remaining cases still run and print.
        within = within && median <= 200.0;
        std::printf("%-45s %6d found, %2d shown: median %7.1f ms, slowest %7.1f ms\n", c.name, found, shown, median,
                    times.back());
    }
    return within ? 0 : 1;
}
