// Start-up benchmark: the time from starting the console to its main window shown, measured
// over the real program (offscreen) with a first-run super user created without a dialog.
// Once with an empty device table and once with 256 stored devices that log in against the
// emulator while the window comes up, first as a new installation that stores every device's
// channel count and then started again. Prints every run and the medians.
//   bench_startup [runs] [program]
#include "../common/median.h"
#include "common/appconfig.h"
#include "common/appidentity.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"
#include "emulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kTimeoutMs = 60000;
const QByteArray kShownLine = "main window shown";

const QString kFolder = QStringLiteral("/.config/quillmar/orvadex");

// The per-user files of a console that has a super user who logs in by "remember me", made
// once through the console's own user model in this process (HOME points at the template).
bool prepareTemplate(const QString &home, QString *error)
{
    const QString folder = home + kFolder;
    QDir().mkpath(folder);
    const QString ini = folder + QStringLiteral("/orvadex.ini");
    const QString db = folder + QStringLiteral("/orvadex.db");
    if (!QFile::copy(QStringLiteral(ORVADEX_PROGRAM_DIR "/default.ini"), ini)
        || !QFile::copy(QStringLiteral(ORVADEX_PROGRAM_DIR "/default.db"), db)) {
        *error = QStringLiteral("the program folder's default.ini and default.db must be built");
        return false;
    }
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    appOrganizationName() = QStringLiteral("quillmar");
    initAppIdentity(QStringLiteral(ORVADEX_PROGRAM_DIR "/orvadex"));
    AppConfig *config = AppConfig::instance();
    ZKUsersModel users;
    auto *admin = new ZKUser;
    admin->Name = QStringLiteral("admin");
    admin->Password = QStringLiteral("Bench-2024x");
    admin->Type = ZKUser::SuperUser;
    users.addUser(admin);
    if (!users.login(QStringLiteral("admin"), QStringLiteral("Bench-2024x"))) {
        *error = QStringLiteral("the template's super user cannot log in");
        return false;
    }
    const QString token = users.issueRememberToken();
    if (token.isEmpty()) {
        *error = QStringLiteral("no remember token");
        return false;
    }
    config->autoLoginUserName.setValue(token);
    AppConfig::sync();
    return true;
}

// A copy of the template with the stored devices.
bool prepareHome(const QString &templateHome, const QString &home, const QList<quint16> &ports, QString *error)
{
    const QString folder = home + kFolder;
    QDir().mkpath(folder);
    const QString db = folder + QStringLiteral("/orvadex.db");
    for (const QString &name : {QStringLiteral("/orvadex.ini"), QStringLiteral("/orvadex.db")}) {
        if (!QFile::copy(templateHome + kFolder + name, folder + name)) {
            *error = QStringLiteral("cannot copy the template");
            return false;
        }
        QFile::setPermissions(folder + name, QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString connection = QStringLiteral("bench-%1").arg(home);
    bool ok = true;
    {
        QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        sql.setDatabaseName(db);
        ok = sql.open();
        if (ok && !ports.isEmpty()) {
            sql.transaction();
            QSqlQuery insert(sql);
            insert.prepare(QStringLiteral(
                "INSERT INTO TDevice(Address, Port, User, Password, ChannelNum, Name, DeviceID, IDType, "
                "IsVirtualDevice, FactoryType, encode) VALUES('127.0.0.1', ?, 'admin', 'admin123', 4, ?, '', 0, 0, 0, 0)"));
            for (int i = 0; i < ports.size() && ok; ++i) {
                insert.addBindValue(ports.at(i));
                insert.addBindValue(QStringLiteral("Bench %1").arg(i + 1));
                ok = insert.exec();
            }
            if (!ok)
                *error = insert.lastError().text();
            ok = sql.commit() && ok;
        }
        sql.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

// One start: milliseconds to the shown window, or -1.
qint64 startOnce(const QString &program, const QString &home)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    // The single-instance socket lives in the temporary folder: a console the same user has open
    // must not make the measured one step aside.
    env.insert(QStringLiteral("TMPDIR"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ORVADEX_SILENT_AUDIO"), QStringLiteral("1"));
    env.insert(QStringLiteral("ORVADEX_STARTUP_PROBE"), QStringLiteral("1"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);

    QEventLoop loop; // the in-process emulator answers from this thread meanwhile
    QByteArray out;
    qint64 shownMs = -1;
    QElapsedTimer clock;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        out += process.readAllStandardOutput();
        if (shownMs < 0 && out.contains(kShownLine)) {
            shownMs = clock.elapsed();
            loop.quit();
        }
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    clock.start();
    process.start(program, {});
    loop.exec();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished();
    }
    if (shownMs < 0)
        std::fprintf(stderr, "no main window: %s\n", process.readAllStandardError().right(2000).constData());
    return shownMs;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 5;
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(ORVADEX_PROGRAM_DIR "/orvadex");
    if (!QFile::exists(program)) {
        std::fprintf(stderr, "usage: bench_startup [runs] [program]; %s is missing\n", qPrintable(program));
        return 2;
    }

    orvadex::emu::Options options;
    options.devices = 256;
    options.maxSessions = 1024;
    orvadex::emu::Emulator emulator(options);
    QString error;
    if (!emulator.start(&error)) {
        std::fprintf(stderr, "emulator: %s\n", qPrintable(error));
        return 1;
    }
    QList<quint16> ports;
    for (int d = 0; d < options.devices; ++d)
        ports.append(emulator.port(d));

    QTemporaryDir tmp;
    const QString templateHome = tmp.filePath(QStringLiteral("template"));
    qputenv("HOME", templateHome.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (templateHome + QStringLiteral("/.config")).toLocal8Bit());
    if (!prepareTemplate(templateHome, &error)) {
        std::fprintf(stderr, "template: %s\n", qPrintable(error));
        return 1;
    }
    int failures = 0;
    qint64 firstWithDevices = -1, usualWithDevices = -1;
    for (const int deviceCount : {0, 256}) {
        QList<qint64> times, again;
        for (int run = 0; run < runs; ++run) {
            const QString home = tmp.filePath(QStringLiteral("home-%1-%2").arg(deviceCount).arg(run));
            if (!prepareHome(templateHome, home, ports.mid(0, deviceCount), &error)) {
                std::fprintf(stderr, "prepare: %s\n", qPrintable(error));
                return 1;
            }
            const auto timeStart = [&](const char *label, QList<qint64> *into) {
                const qint64 ms = startOnce(program, home);
                std::printf("%3d devices, run %d%s: %6lld ms\n", deviceCount, run + 1, label, static_cast<long long>(ms));
                std::fflush(stdout);
                if (ms < 0)
                    ++failures;
                else
                    into->append(ms);
            };
            timeStart("", &times);
            // The usual start: the devices' channel counts are stored by now.
            if (deviceCount > 0)
                timeStart(" again", &again);
        }
        std::printf("%3d devices: median %lld ms to the main window shown (%d runs)\n", deviceCount,
                    static_cast<long long>(median(times)), int(times.size()));
        if (!again.isEmpty())
            std::printf("%3d devices, started again: median %lld ms (%d runs)\n", deviceCount,
                        static_cast<long long>(median(again)), int(again.size()));
        if (deviceCount > 0) {
            firstWithDevices = median(times);
            usualWithDevices = median(again);
        }
    }
    // The goal: both at most 1000 ms with 256 stored devices.
    std::printf("start-up ms: first %lld, usual %lld\n", static_cast<long long>(firstWithDevices),
                static_cast<long long>(usualWithDevices));
    return failures == 0 ? 0 : 1;
}
