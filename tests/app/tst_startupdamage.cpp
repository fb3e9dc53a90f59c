// The real executable started over damaged per-user files: a refused start changes none of the
// user's files and makes no data folder, a damaged settings or window layout file is set aside
// whole, a damaged or replaced key file is reported and no stored device password is rewritten,
// and the start-up probe ends the process. A sound start names its database steps on its splash.
#include "common/appconfig.h"
#include "deadport.h"
#include "common/appidentity.h"
#include "common/passwordcipher.h"
#include "db/lostindexentry.h"
#include "db/zkdatabase.h"
#include "db/zkdevicetable.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"
#include "device/session/zkdevice.h"
#include "programdir.h"
#include "testwait.h"
#include "preparedhome.h"

#include <media/mediaframe.h>
#include <media/recordfile.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Appended to a home path, as start() sets XDG_CONFIG_HOME to <home>/.config. The middle part must
// match the organization name set in initTestCase, or the template's files land where the console
// does not look.
const QString kConfig = QStringLiteral("/.config/quillmar/orvadex");
// The data folder lies directly in the home, apart from the configuration. It holds secret.key,
// and the picture, video and log folders.
const QString kData = QStringLiteral("/orvadex");
// The system passes on the low eight bits of an exit status, so -1 arrives here as 255.
constexpr int kRefused = 255; // main returns -1
// Shares its column with plain byte counts, so a test row cannot ask for exactly one random byte,
// and the value has to be tested before the "greater than zero" case.
constexpr int kLostIndexEntry = 1; // a "bytes" value: the database's index loses an entry

// A file that cannot be opened reads the same as an empty one. Where the difference matters, as
// with a removed key file, the caller checks for existence as well.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content. A write that takes fewer bytes than given counts as a failure, so a
// test does not go on with a half-made file; empty bytes give an empty file and true.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The same seed gives the same bytes on each run, so a failing case can be repeated. The array may
// begin uninitialized because the loop sets every byte, each from 0 to 255.
QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray bytes(n, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(rng.bounded(256));
    return bytes;
}

// Every file under a folder with its bytes.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    // Hidden is needed to get into .config, where the settings and the database are; without it
    // the comparison would pass over them.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are paths below root with their leading slash, such as "/orvadex/secret.key", so
        // two snapshots of one home can be matched key by key.
        files.insert(path.mid(root.size()), readFile(path));
    }
    return files;
}

// The first column of what sql selects in the database file db, opened read-only.
QStringList firstColumn(const QString &db, const QString &sql)
{
    // Stays empty when the file does not open or the statement fails, just as when no row matches.
    // Callers therefore compare with the exact rows they expect.
    QStringList values;
    {
        // The connection and its query live in a block of their own: removeDatabase() may only be
        // called once no object uses the connection any more. The name can then be used again by
        // the next call.
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        c.setDatabaseName(db);
        // Read-only, so that looking at a database neither changes it nor creates a file where
        // there is none.
        c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (c.open()) {
            QSqlQuery q(c);
            if (q.exec(sql))
                while (q.next())
                    values << q.value(0).toString();
        }
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return values;
}

QString passwordColumn(const QString &db)
{
    // The stored form of the password, not its plain text. value(0) gives an empty string when
    // there is no such row, where an index would go out of bounds.
    return firstColumn(db, QStringLiteral("SELECT Password FROM TDevice WHERE Name = 'Gate'")).value(0);
}

// The folders under root, as paths below it.
QStringList folders(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next().mid(root.size());
    // The iterator promises no order, so the list is sorted to make two calls comparable with
    // QCOMPARE.
    found.sort();
    return found;
}

// The comments of the system log's entries that have one, oldest first.
QStringList systemLogComments(const QString &db)
{
    // The comparison also drops rows whose comment is NULL, as NULL <> '' is not true in SQL.
    // Entries without a comment thus do not disturb a test that marks its own by one.
    return firstColumn(db, QStringLiteral("SELECT Comment FROM TSystemLog WHERE Comment <> '' ORDER BY ID"));
}

// The outcome of one start. The code -999 remains when the process had to be killed after the time
// limit, and start() sets -1000 for a crash; neither can be mistaken for 0 or kRefused.
struct Run {
    int exitCode = -999;
    QByteArray out;
    QByteArray err;
};

} // namespace

// Builds one good home as a template, then gives each test row a copy to damage, starts the
// executable on it as a separate process and judges the exit code, the output and the files left
// behind. initTestCase must succeed first, since it makes the template and the program folder that
// the others use. Homes are separate, but the program folder is shared, so a test that spoils it
// has to restore it before it can return.
class TestStartupDamage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Copied and never started on, so damage done in one test does not reach the next.
    QString m_template;
    QString m_program;

    // A fresh home from the template: a super user who logs in by "remember me" and a device
    // "Gate" whose password is sealed under the key file of the data folder.
    QString newHome(const QString &name)
    {
        // All homes lie side by side in m_tmp until the end of the run, so each caller needs a
        // name of its own; data-driven tests build it from their row.
        const QString home = m_tmp.filePath(name);
        copyTree(m_template, home);
        return home;
    }

    // Runs the console until it ends or the time is up. With probe set, a start that gets as far
    // as the main window ends by itself with code 0; otherwise it could stay open until it is
    // killed.
    Run start(const QString &home, bool probe, int timeoutMs = 2 * kEventWaitMs,
              const QProcessEnvironment &extra = QProcessEnvironment())
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        // Temporary files go beside the homes and not into the one under test, where they would
        // mix with the files being compared.
        env.insert(QStringLiteral("TMPDIR"), m_tmp.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ORVADEX_SILENT_AUDIO"), QStringLiteral("1"));
        // In a build with the address sanitizer, a leak report at exit would replace the exit code
        // and add text to the error output, and both are checked.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        if (probe)
            env.insert(QStringLiteral("ORVADEX_STARTUP_PROBE"), QStringLiteral("1"));
        // Inserted last, so a caller's variables win over those set above.
        env.insert(extra);
        p.setProcessEnvironment(env);
        p.start(m_program, {});
        Run r;
        // A start that hangs is killed and waited for, so no process is left working on the home.
        // The error output is still returned, as it goes into the failure message.
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            r.err = p.readAllStandardError();
            return r;
        }
        // The exit code means something only after a normal end, so a crash gets a number of its
        // own.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1000;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

private slots:
    // The order matters: the program folder and the template's files come first, then the
    // environment and identity that point at them, and only then is the configuration opened. The
    // user, the device and the key file are thereby written into the template, which the last two
    // checks confirm.
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // A program folder of its own, so default.ini can be spoiled without touching the build.
        const QString program = m_tmp.filePath(QStringLiteral("program"));
        QDir().mkpath(program + QStringLiteral("/Language"));
        for (const QString &f : {QStringLiteral("default.ini"), QStringLiteral("default.db"),
                                 QStringLiteral("Language/ENU.xml"), QStringLiteral("window.png")})
            QVERIFY(QFile::copy((orvadexProgramDir() + QStringLiteral("/")) + f, program + QLatin1Char('/') + f));
        m_program = program + QStringLiteral("/orvadex");
        QVERIFY(QFile::copy(QStringLiteral(ORVADEX_EXECUTABLE), m_program));
        QFile::setPermissions(m_program, QFile::permissions(QStringLiteral(ORVADEX_EXECUTABLE)));

        m_template = m_tmp.filePath(QStringLiteral("template"));
        // This changes the test process itself, which fills the template through the console's own
        // classes. Started consoles get their own HOME from start().
        qputenv("HOME", m_template.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_template + QStringLiteral("/.config")).toLocal8Bit());
        QDir().mkpath(m_template + kConfig);
        // The user's files begin as the shipped defaults under their per-user names, which is the
        // state of a home before the user and the device are added.
        QVERIFY(QFile::copy(program + QStringLiteral("/default.ini"), m_template + kConfig + QStringLiteral("/orvadex.ini")));
        QVERIFY(QFile::copy(program + QStringLiteral("/default.db"), m_template + kConfig + QStringLiteral("/orvadex.db")));
        // Only the owner may read and write them, whatever mode the shipped files have; the user
        // and the device added below have to be written to the database.
        QFile::setPermissions(m_template + kConfig + QStringLiteral("/orvadex.ini"), QFile::ReadOwner | QFile::WriteOwner);
        QFile::setPermissions(m_template + kConfig + QStringLiteral("/orvadex.db"), QFile::ReadOwner | QFile::WriteOwner);
        appOrganizationName() = QStringLiteral("quillmar");
        initAppIdentity(m_program);
        PasswordCipher::setHashIterations(1000);
        AppConfig *config = AppConfig::instance();
        QVERIFY(config);
        QVERIFY(addRememberedAdmin(config, QStringLiteral("Damage-2024x")));
        {
            ZKDevice gate;
            // passwordColumn() looks the device up by this name, so the two must stay the same.
            gate.Name = QStringLiteral("Gate");
            gate.Address = QStringLiteral("127.0.0.1");
            gate.Port = deadPort();
            gate.User = QStringLiteral("admin");
            gate.Password = QStringLiteral("gate-pass-1");
            gate.ChannelNum = 4;
            ZKDeviceTable table;
            QCOMPARE(table.addDevice(&gate), int(ZKDeviceTable::Done));
        }
        AppConfig::sync();
        ZKDatabase::setDatabaseFileName(QStringLiteral(":memory:")); // let the template file go
        // The key tests rest on this: were the password stored plainly, a damaged key would have
        // no bearing on it. An empty result, from a missing row, is meant to stop the run here
        // too.
        QVERIFY(PasswordCipher::isSealed(passwordColumn(m_template + kConfig + QStringLiteral("/orvadex.db"))));
        QVERIFY(QFile::exists(m_template + kData + QStringLiteral("/secret.key")));
    }

    void refusedStartLeavesTheUsersFilesAsTheyWere_data()
    {
        // Each row damages one thing: by SQL statements, by the bytes column, or by spoiling the
        // program's default.ini. The last column is what the refusal must name, so a start refused
        // for another reason does not pass.
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<int>("bytes"); // > 0: random bytes; < 0: cut to half; kLostIndexEntry
        QTest::addColumn<bool>("junkDefaults");
        QTest::addColumn<QByteArray>("mentions");
        QTest::newRow("database without TDevice") << QStringList{"DROP TABLE TDevice"} << 0 << false << QByteArray("TDevice");
        QTest::newRow("database without TGroup") << QStringList{"DROP TABLE TGroup"} << 0 << false << QByteArray("TGroup");
        QTest::newRow("TUser lacking columns")
            << QStringList{"ALTER TABLE TUser DROP COLUMN LoginTimes", "ALTER TABLE TUser DROP COLUMN LastLoginTime"}
            << 0 << false << QByteArray("TUser");
        QTest::newRow("database of random bytes") << QStringList{} << 64 * 1024 << false << QByteArray("orvadex.db");
        QTest::newRow("database cut in half") << QStringList{} << -1 << false << QByteArray("orvadex.db");
        QTest::newRow("database whose index lost an entry")
            << QStringList{} << kLostIndexEntry << false << QByteArray("row 251 missing from index TLocalRecordFileInfo_SaveTime");
        // The only row where the home is sound and the fault lies in the program folder; the
        // user's files must still stay as they were.
        QTest::newRow("default.ini of random bytes") << QStringList{} << 0 << true << QByteArray("default.ini");
    }

    void refusedStartLeavesTheUsersFilesAsTheyWere()
    {
        QFETCH(QStringList, statements);
        QFETCH(int, bytes);
        QFETCH(bool, junkDefaults);
        QFETCH(QByteArray, mentions);
        const QString home = newHome(QStringLiteral("refused-%1").arg(QTest::currentDataTag()));
        const QString db = home + kConfig + QStringLiteral("/orvadex.db");
        if (!statements.isEmpty())
            QVERIFY(runSqlOnFile(db, statements));
        // Asked before the test for a positive count, which the value 1 would also satisfy.
        if (bytes == kLostIndexEntry)
            QVERIFY(LostIndexEntry::damage(db));
        else if (bytes > 0)
            QVERIFY(writeFile(db, randomBytes(bytes, 27)));
        if (bytes < 0) {
            // The first half keeps SQLite's header at the start of the file, so this still looks
            // like a database, unlike the random bytes; what is missing are the pages behind it.
            const QByteArray whole = readFile(db);
            QVERIFY(writeFile(db, whole.left(whole.size() / 2)));
        }
        const QString defaults = QFileInfo(m_program).absolutePath() + QStringLiteral("/default.ini");
        const QByteArray shippedDefaults = readFile(defaults);
        if (junkDefaults)
            QVERIFY(writeFile(defaults, randomBytes(4096, 8)));
        // Taken after the damage is done, so the damaged file too must come through byte for byte:
        // a refused start may not repair it or set it aside.
        const auto before = snapshot(home);
        // The data folder's picture, video and log folders come with the configuration, after the checks.
        const QStringList dataFolders = folders(home + kData);

        const Run r = start(home, true);
        // Put back before the first check, because a failing check returns from the function and
        // would leave the junk for every later test.
        if (junkDefaults)
            QVERIFY(writeFile(defaults, shippedDefaults));
        QCOMPARE(r.exitCode, kRefused);
        QVERIFY2(r.err.contains(mentions), r.err.constData());
        const auto after = snapshot(home);
        // Walks the files that were there before. One with content that has since been deleted
        // reads as empty from the map and fails as changed; files that are new are not compared
        // here.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key() + QStringLiteral(" was changed")));
        QCOMPARE(folders(home + kData), dataFolders);
    }

    // The database check and the purge of old logs run while the splash names them, one after
    // the other, before the window; the purge keeps the days the retention setting says.
    void soundStartNamesItsDatabaseStepsOnTheSplash_data()
    {
        QTest::addColumn<int>("setting"); // gen/logkeepingtime
        QTest::addColumn<int>("days");
        // The setting is a position in a list of choices and not a number of days: 0 stands for 7,
        // 1 for 15 and 2 for 30.
        QTest::newRow("default") << 0 << 7;
        QTest::newRow("15 days") << 1 << 15;
        QTest::newRow("30 days") << 2 << 30;
    }

    void soundStartNamesItsDatabaseStepsOnTheSplash()
    {
        QFETCH(int, setting);
        QFETCH(int, days);
        const QString home = newHome(QStringLiteral("steps-%1").arg(days));
        {
            // The block ends the life of the settings object, whose destructor writes the file.
            // The console must not start before that.
            QSettings ini(home + kConfig + QStringLiteral("/orvadex.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("gen/logkeepingtime"), setting);
        }
        const QString db = home + kConfig + QStringLiteral("/orvadex.db");
        // A day either side of the oldest day kept: a start just after midnight still tells them apart.
        const auto entry = [](int daysAgo, const char *comment) {
            return QStringLiteral("INSERT INTO TSystemLog(HappenTime, LogType, Content, Comment) "
                                  "VALUES('%1 12:00:00', 1, '', '%2')")
                .arg(QDate::currentDate().addDays(-daysAgo).toString(Qt::ISODate), QLatin1String(comment));
        };
        // With 7 days the entries are 8 and 5 days old. If midnight passes before the purge they
        // are 9 and 6, still on either side of the limit.
        QVERIFY(runSqlOnFile(db, {entry(days + 1, "older"), entry(days - 2, "kept")}));

        QProcessEnvironment traces;
        // Turns on the start-up category's debug lines, which reach the error output as "step:
        // ..." when a step begins and "... ms: ..." when it ends. The checks on order read these.
        traces.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("orvadex.startup.debug=true"));
        const Run r = start(home, true, 60000, traces);
        QVERIFY2(r.exitCode == 0, r.err.right(3000).constData());
        QVERIFY2(r.out.contains("main window shown"), r.err.right(3000).constData());
        const QByteArray purge = QStringLiteral("Removing logs older than %1 days").arg(days).toUtf8();
        const qsizetype checkBegins = r.err.indexOf("step: Checking the database");
        const qsizetype purgeBegins = r.err.indexOf("step: " + purge);
        // indexOf() gives -1 for a missing text. The first condition rules that out for the check,
        // and the second then rules it out for the purge as well.
        QVERIFY2(checkBegins >= 0 && purgeBegins > checkBegins, r.err.right(3000).constData());
        // Each step ends before the next begins.
        QVERIFY2(r.err.lastIndexOf("ms: Checking the database", purgeBegins) > checkBegins, r.err.right(3000).constData());
        QVERIFY2(r.err.indexOf("ms: " + purge, purgeBegins) > purgeBegins, r.err.right(3000).constData());
        // The whole list is compared, so this proves both that the older entry is gone and that
        // the newer one was kept.
        QCOMPARE(systemLogComments(db), QStringList{QStringLiteral("kept")});
    }

    // Recordings a killed console left open: the start completes their rows from the files,
    // beside its splash, before the window; an empty file goes with its picture and its row.
    void recordingsCutByAKillAreCompletedAtTheStart()
    {
        const QString home = newHome(QStringLiteral("cut-recordings"));
        const QString day = home + QStringLiteral("/records/20260314/");
        QVERIFY(QDir().mkpath(day));
        const QString cut = day + QStringLiteral("CH1-131073_1_1_20260314095959.rf");
        const QString empty = day + QStringLiteral("CH1-131073_1_1_20260314101000.rf");
        const QString emptysPicture = day + QStringLiteral("CH1-131073_1_1_20260314101000.jpg");
        {
            // 2026-03-14 10:00:00 UTC, 25 frames a second; the last frame is cut inside its payload.
            orvadex::media::RecordFileWriter writer;
            QVERIFY(writer.open(QFile::encodeName(cut).toStdString()));
            const std::vector<uint8_t> payload(300, 0x11);
            for (int i = 0; i < 100; ++i) {
                orvadex::media::FrameHeader h;
                h.codec = orvadex::media::Codec::H264;
                // Frames 0, 25, 50 and 75 are key frames, one for each second of the recording.
                h.flags = i % 25 == 0 ? orvadex::media::KeyFrame : 0;
                h.width = 176;
                h.height = 144;
                h.sampleRate = 25000;
                // Microseconds since 1970, with 40000 between frames. Frame 98 is thus 3.92
                // seconds after the first, and frame 99 is 3.96 seconds after it.
                h.timestampUs = 1773482400LL * 1000000 + i * 40000;
                h.sequence = uint32_t(i);
                const std::vector<uint8_t> frame = orvadex::media::encodeFrame(h, payload.data(), payload.size());
                QVERIFY(writer.write(frame.data(), frame.size()));
            }
            QVERIFY(writer.close());
            QFile file(cut);
            // The file must be closed before it is cut. Losing 100 bytes leaves the last frame's
            // header and 200 of its 300 payload bytes, so the frame begins properly but is not
            // whole.
            QVERIFY(file.resize(file.size() - 100));
            QVERIFY(writeFile(empty, {}));
            // Has the same name as the empty recording apart from the ending, which is what ties
            // the picture to it.
            QVERIFY(writeFile(emptysPicture, randomBytes(4096, 3)));
        }
        const QString db = home + kConfig + QStringLiteral("/orvadex.db");
        // Empty start and end times make the row look like that of a recording still running when
        // the console was killed.
        const auto openRow = [](const QString &path, const char *saveTime) {
            return QStringLiteral("INSERT INTO TLocalRecordFileInfo(GroupDevId, ChannelId, filePath, SaveTime, StartTime, "
                                  "EndTime) VALUES(1, 1, '%1', '%2', '', '')").arg(path, QLatin1String(saveTime));
        };
        QVERIFY(runSqlOnFile(db, {openRow(cut, "20260314 10:00:00"), openRow(empty, "20260314 10:10:00")}));

        QProcessEnvironment traces;
        traces.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("orvadex.startup.debug=true"));
        const Run r = start(home, true, 60000, traces);
        QVERIFY2(r.exitCode == 0, r.err.right(3000).constData());
        QVERIFY2(r.err.contains("step: Completing recordings cut short"), r.err.right(3000).constData());
        // Frames 0 to 98 are whole: the last at 10:00:03.92.
        QCOMPARE(firstColumn(db, QStringLiteral("SELECT filePath || ' ' || StartTime || ' - ' || EndTime "
                                                "FROM TLocalRecordFileInfo")),
                 QStringList{cut + QStringLiteral(" 20260314 10:00:00 - 20260314 10:00:04")});
        QVERIFY(!QFile::exists(empty));
        QVERIFY(!QFile::exists(emptysPicture));
        QVERIFY2(r.err.contains("removed with its pictures and its row"), r.err.right(3000).constData());
    }

    // Recordings deleted outside the console: their rows go at the start, beside the splash
    // naming the step, before the login and the window; the rows of a day folder that is not
    // there now (a volume away) stay.
    void rowsOfRecordingsGoneFromDiskLeaveAtTheStart()
    {
        const QString home = newHome(QStringLiteral("gone-recordings"));
        const QString records = home + QStringLiteral("/records/");
        // Only the folder of the 14th is made. That of the 13th stays absent, which is the
        // difference between a deleted file and a volume that is away.
        QVERIFY(QDir().mkpath(records + QStringLiteral("20260314")));
        const QString present = records + QStringLiteral("20260314/CH1-131073_1_1_20260314095959.rf");
        QVERIFY(writeFile(present, randomBytes(64, 7)));
        const QString away = records + QStringLiteral("20260313/CH1-131073_1_1_20260313095959.rf");
        const QString db = home + kConfig + QStringLiteral("/orvadex.db");
        // Both times are filled in, so these rows count as finished recordings and not as ones cut
        // short.
        const auto closedRow = [](const QString &path) {
            return QStringLiteral("INSERT INTO TLocalRecordFileInfo(GroupDevId, ChannelId, filePath, SaveTime, StartTime, "
                                  "EndTime) VALUES(1, 1, '%1', '20260314 10:00:00', '20260314 10:00:00', "
                                  "'20260314 10:00:03')").arg(path);
        };
        // One recursive statement makes 2000 rows, gone1.rf to gone2000.rf, in the day folder that
        // exists. None of these files is ever created.
        const QString gone = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO TLocalRecordFileInfo(GroupDevId, ChannelId, filePath, SaveTime, StartTime, EndTime) "
            "SELECT 1, 1, '%1' || i || '.rf', '20260314 10:00:00', '20260314 10:00:00', '20260314 10:00:03' FROM n")
                                 .arg(records + QStringLiteral("20260314/gone"));
        QVERIFY(runSqlOnFile(db, {closedRow(present), closedRow(away), gone}));
        // Makes sure the 2000 rows and the two others really were there; otherwise the final
        // comparison could pass without anything having been removed.
        QCOMPARE(firstColumn(db, QStringLiteral("SELECT count(*) FROM TLocalRecordFileInfo")), QStringList{QStringLiteral("2002")});

        QProcessEnvironment traces;
        traces.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("orvadex.startup.debug=true"));
        const Run r = start(home, true, 2 * kEventWaitMs, traces);
        QVERIFY2(r.exitCode == 0, r.err.right(3000).constData());
        const qsizetype begins = r.err.indexOf("step: Checking recorded files on disk");
        const qsizetype ends = r.err.indexOf("ms: Checking recorded files on disk");
        QVERIFY2(begins >= 0 && ends > begins, r.err.right(3000).constData());
        // Sorted by ID, the order of insertion, which puts the present file before the one that is
        // away.
        QCOMPARE(firstColumn(db, QStringLiteral("SELECT filePath FROM TLocalRecordFileInfo ORDER BY ID")),
                 QStringList({present, away}));
    }

    void damagedSettingsFileIsSetAsideWhole()
    {
        const QString home = newHome(QStringLiteral("settings"));
        const QString ini = home + kConfig + QStringLiteral("/orvadex.ini");
        const QByteArray garbage = randomBytes(8192, 6);
        QVERIFY(writeFile(ini, garbage));
        // Without its remember-me token the console waits at the login dialog; it is ended then.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("TMPDIR"), m_tmp.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        p.setProcessEnvironment(env);
        p.start(m_program, {});
        QVERIFY(p.waitForStarted(kEventWaitMs));
        // The settings file exists from the beginning, so the copy with the added ending is the
        // real sign; asking for both makes sure that a settings file is in place again afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ini + QStringLiteral(".damaged")) && QFile::exists(ini), kEventWaitMs);
        QByteArray err;
        // Each read empties the process's buffer, so the pieces are collected in err; a message
        // may arrive in parts. The wait also stops when the process ends, and the next check then
        // fails at once with what was said.
        QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError()).contains("was damaged") || p.state() != QProcess::Running,
                                 kEventWaitMs);
        QVERIFY2(err.contains(".damaged"), err.constData());
        p.kill();
        // The files are read only after the process has gone, when it can no longer write to them.
        p.waitForFinished();
        QCOMPARE(readFile(ini + QStringLiteral(".damaged")), garbage);
        const QByteArray fresh = readFile(ini);
        QVERIFY(!fresh.contains(garbage.left(64)));
    }

    // Sane array sizes, absurd values: the console starts with the layout of a first start, the
    // file kept beside it whole and the operator told.
    void absurdLayoutIsSetAsideAndTold()
    {
        const QString home = newHome(QStringLiteral("layout"));
        const QString layout = home + kConfig + QStringLiteral("/statusConfig.ini");
        // The array sizes and the counted keys follow the QSettings form and agree with each
        // other, so the file parses well. Only the values are out of range, such as the largest
        // 32-bit integer as a tab index.
        const QByteArray absurd = "[window_status]\n1\\isMainWindow=true\n1\\maxTabIndex=2147483647\n"
                                  "1\\windowGeometry=@Rect(0 0 9999999 9999999)\n1\\view_status\\1\\viewType=77\n"
                                  "1\\view_status\\1\\order=-5\n1\\view_status\\1\\isCurView=true\n"
                                  "1\\view_status\\size=1\nsize=1\n";
        QVERIFY(writeFile(layout, absurd));
        // The settings and the database are sound here, so the remembered login still works and
        // the start can reach the main window.
        const Run r = start(home, true);
        QVERIFY2(r.exitCode == 0, r.err.right(3000).constData());
        QVERIFY2(r.out.contains("main window shown"), r.err.right(3000).constData());
        // arg() replaces both places marked %1, so the message must name the file and the copy
        // kept beside it with the same path.
        QVERIFY2(r.err.contains(QStringLiteral("The window layout file \"%1\" was damaged. It was kept as \"%1.damaged\"")
                                    .arg(layout)
                                    .toUtf8()),
                 r.err.right(3000).constData());
        QCOMPARE(readFile(layout + QStringLiteral(".damaged")), absurd);
    }

    // The console starts (the passwords stay stored, the operator is told), the probe line ends
    // it, and neither the key file nor the stored password changed.
    void damagedKeyIsReportedAndNoPasswordIsRewritten_data()
    {
        QTest::addColumn<QByteArray>("key"); // empty: removed
        QTest::addColumn<bool>("reported");
        // "keep" is a marker and is not written: the template's own key stays in place. This row
        // shows that a sound key raises no report.
        QTest::newRow("sound key") << QByteArray("keep") << false;
        QTest::newRow("key of random bytes") << randomBytes(64, 3) << true;
        QTest::newRow("key cut short") << QByteArray("0123456789abcdef0123") << true;
        QTest::newRow("another installation's key") << QByteArray(64, 'a') << true;
        QTest::newRow("key file removed") << QByteArray() << true;
    }

    void damagedKeyIsReportedAndNoPasswordIsRewritten()
    {
        QFETCH(QByteArray, key);
        QFETCH(bool, reported);
        const QString home = newHome(QStringLiteral("key-%1").arg(QTest::currentDataTag()));
        const QString keyFile = home + kData + QStringLiteral("/secret.key");
        const QString db = home + kConfig + QStringLiteral("/orvadex.db");
        if (key.isEmpty())
            QVERIFY(QFile::remove(keyFile));
        else if (key != "keep")
            QVERIFY(writeFile(keyFile, key));
        // Read after the damage, so the comparison below is with the damaged key and not with the
        // good one.
        const QByteArray keyBefore = readFile(keyFile);
        const QString passwordBefore = passwordColumn(db);

        const Run r = start(home, true);
        QVERIFY2(r.exitCode == 0, r.err.right(3000).constData());
        QVERIFY2(r.out.contains("main window shown"), r.err.right(3000).constData());
        // Checked both ways: a bad key must be mentioned, and a sound one must not be.
        QCOMPARE(r.err.contains("key file"), reported);
        // A removed key must stay removed. Comparing the contents alone would not tell a missing
        // file from an empty one.
        QCOMPARE(QFile::exists(keyFile), !key.isEmpty());
        QCOMPARE(readFile(keyFile), keyBefore);
        QCOMPARE(passwordColumn(db), passwordBefore);
        // The data folder and its picture, video and log folders are the operator's alone.
        for (const QString &folder : {QString(), QStringLiteral("/picture"), QStringLiteral("/video"), QStringLiteral("/log")}) {
            const QFileDevice::Permissions p = QFile::permissions(home + kData + folder);
            QVERIFY2(!(p & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                            | QFileDevice::WriteOther | QFileDevice::ExeOther)),
                     qPrintable(folder));
        }
    }
};

// The test process needs no display, as the windows belong to the started console. It still has an
// application object for the processes and timed waits used above.
QTEST_GUILESS_MAIN(TestStartupDamage)
#include "tst_startupdamage.moc"
