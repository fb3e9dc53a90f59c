// The real executable on a virtual display, ended by the operator (the window's close button,
// answered Yes) while its devices cannot finish a login: a JSON-command device that refuses the
// password, a recorder that stops half-way through its answer at login, devices whose emulator
// process is stopped (SIGSTOP) so that their connections are taken but never answered, a
// JSON-command device added as a recorder (logged in, never answering, tried again and again)
// and a recorder gone silent under a session. Once the exit is agreed, the process ends with
// status 0 and its window layout saved.
#include "consoleenvironment.h"
#include "common/appconfig.h"
#include "common/appidentity.h"
#include "common/passwordcipher.h"
#include "common/uitexttable.h"
#include "db/zkdatabase.h"
#include "db/zkdevicetable.h"
#include "device/session/zkdevice.h"
#include "emulator.h"
#include "jsondevice.h"
#include "db/sqlfilesteps.h"
#include "preparedhome.h"
#include "programdir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/types.h>

#include "testwait.h"

using orvadex::emu::Emulator;

namespace {

const QString kConfig = QStringLiteral("/.config/quillmar/orvadex");
// A sanitized console started on a machine running three times as many jobs as it has cores.
constexpr int kRunMs = 240000;
// The JSON-command devices of the stopped emulator: more than the console logs in at once.
constexpr int kStoppedJsonDevices = 40;

// The devices the console holds (a bit each).
enum Device {
    JsonWrongPassword = 1, // a JSON-command device whose stored password is wrong
    StalledLogin = 2,      // a recorder that stops in the middle of its device information
    StoppedEmulator = 4,   // a recorder and a JSON-command device of an emulator under SIGSTOP
    // A JSON-command device added as a recorder: the login goes through, its requests are
    // never answered (it speaks the other family's commands), and the console tries again.
    OtherFamily = 8,
    // A recorder that stops answering once the console is logged in, its connection left open.
    SilentAfterLogin = 16,
};

// What a sanitizer said, else the end of the output (the console's own lines come before).
QByteArray faultReport(const QByteArray &output)
{
    for (const char *mark : {"ERROR: AddressSanitizer", "runtime error:"}) {
        const qsizetype at = output.indexOf(mark);
        if (at >= 0)
            return output.mid(qMax<qsizetype>(0, at - 200), 4000);
    }
    return output.right(4000);
}

// The time (nanoseconds of the system clock) the script's last line starting with `mark` gives,
// 0 without one.
qint64 nanosecondsAfter(const QByteArray &output, const QByteArray &mark)
{
    qint64 value = 0;
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith(mark))
            value = line.mid(mark.size()).trimmed().toLongLong();
    return value;
}

// The emulator as a process of its own, so that it can be stopped as a whole: the kernel still
// takes connections to its ports, and nobody answers them.
class StoppedEmulatorProcess
{
public:
    ~StoppedEmulatorProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGCONT);
        m_process.kill();
        m_process.waitForFinished(kEventWaitMs);
    }

    // Starts it with a recorder and a JSON-command device on free ports, then stops it.
    bool start(QString *error)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(orvadexProgramDir() + QStringLiteral("/orvadex-emulator"),
                        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--devices"),
                         QStringLiteral("1"), QStringLiteral("--json-devices"), QString::number(kStoppedJsonDevices)});
        if (!m_process.waitForStarted(kEventWaitMs)) {
            *error = m_process.errorString();
            return false;
        }
        QByteArray out;
        const auto bothListed = [&] {
            out += m_process.readAllStandardOutput();
            m_port = 0;
            m_jsonPorts.clear();
            for (const QByteArray &line : out.split('\n')) {
                const QList<QByteArray> words = line.simplified().split(' ');
                if (words.value(0) != "listening")
                    continue;
                if (words.size() == 2)
                    m_port = words.at(1).toUShort();
                else if (words.value(2) == "json")
                    m_jsonPorts << words.at(1).toUShort();
            }
            return (m_port != 0 && m_jsonPorts.size() == kStoppedJsonDevices) || m_process.state() == QProcess::NotRunning;
        };
        if (!QTest::qWaitFor(bothListed, kEventWaitMs) || m_port == 0 || m_jsonPorts.size() != kStoppedJsonDevices) {
            *error = QStringLiteral("the emulator named no ports: ") + QString::fromLocal8Bit(out + m_process.readAllStandardError());
            return false;
        }
        if (::kill(pid_t(m_process.processId()), SIGSTOP) != 0) {
            *error = QStringLiteral("the emulator could not be stopped");
            return false;
        }
        return true;
    }

    uint16_t port() const { return m_port; }
    QList<uint16_t> jsonPorts() const { return m_jsonPorts; }

private:
    QProcess m_process;
    uint16_t m_port = 0;
    QList<uint16_t> m_jsonPorts;
};

} // namespace

class tst_ExitWithDevices : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_template;
    QString m_xvfb;
    std::unique_ptr<Emulator> m_emulator;
    std::unique_ptr<StoppedEmulatorProcess> m_stopped;

    bool addDevice(const QString &name, int family, uint16_t port, const QString &password);

private slots:
    void initTestCase();
    void cleanupTestCase();
    void exitEndsWhileDevicesCannotLogIn_data();
    void exitEndsWhileDevicesCannotLogIn();
};

bool tst_ExitWithDevices::addDevice(const QString &name, int family, uint16_t port, const QString &password)
{
    ZKDevice device;
    device.Name = name;
    device.FactoryType = family;
    device.Address = QStringLiteral("127.0.0.1");
    device.Port = port;
    device.User = QStringLiteral("admin");
    device.Password = password;
    device.ChannelNum = 4;
    ZKDeviceTable table;
    return table.addDevice(&device) == int(ZKDeviceTable::Done);
}

void tst_ExitWithDevices::initTestCase()
{
    m_xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (m_xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("Xvfb and xdotool are needed to work the console's own window");
    QVERIFY(m_tmp.isValid());

    // A recorder whose device-information answer stops half-way and stays so, one that goes
    // silent, and two JSON-command devices; all of this process, which serves them while the
    // console runs.
    orvadex::emu::Options options;
    options.devices = 2;
    options.jsonDevices = 2;
    options.alarmIntervalMs = 10 * kRunMs;
    m_emulator = std::make_unique<Emulator>(options);
    QString error;
    QVERIFY2(m_emulator->start(&error), qPrintable(error));
    m_emulator->setFault(0, orvadex::emu::Fault::StallMidReply);
    m_emulator->setFaultHoldMs(kEventWaitMs); // a stalled session goes before the next row
    m_stopped = std::make_unique<StoppedEmulatorProcess>();
    QVERIFY2(m_stopped->start(&error), qPrintable(error));

    // A home where a super user logs in by "remember me" to a console that holds every device;
    // each row keeps its own.
    m_template = m_tmp.filePath(QStringLiteral("template"));
    qputenv("HOME", m_template.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_template + QStringLiteral("/.config")).toLocal8Bit());
    QDir().mkpath(m_template + kConfig);
    const QString program = orvadexProgramDir();
    QVERIFY(QFile::copy(program + QStringLiteral("/default.ini"), m_template + kConfig + QStringLiteral("/orvadex.ini")));
    QVERIFY(QFile::copy(program + QStringLiteral("/default.db"), m_template + kConfig + QStringLiteral("/orvadex.db")));
    QFile::setPermissions(m_template + kConfig + QStringLiteral("/orvadex.ini"), QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(m_template + kConfig + QStringLiteral("/orvadex.db"), QFile::ReadOwner | QFile::WriteOwner);
    appOrganizationName() = QStringLiteral("quillmar");
    initAppIdentity(QStringLiteral(ORVADEX_EXECUTABLE));
    PasswordCipher::setHashIterations(1000);
    AppConfig *config = AppConfig::instance();
    QVERIFY(config);
    loadUiTextTable(program + QStringLiteral("/Language/ENU.xml"));
    QVERIFY(addRememberedAdmin(config, QStringLiteral("Exit-2024x")));
    QVERIFY(addDevice(QStringLiteral("Refusing"), 1, m_emulator->jsonDevices()->port(0), QStringLiteral("wrong")));
    QVERIFY(addDevice(QStringLiteral("Stalling"), 0, m_emulator->port(0), QStringLiteral("admin123")));
    QVERIFY(addDevice(QStringLiteral("Stopped"), 0, m_stopped->port(), QStringLiteral("admin123")));
    for (int i = 0; i < kStoppedJsonDevices; ++i)
        QVERIFY(addDevice(QStringLiteral("Stopped JSON %1").arg(i), 1, m_stopped->jsonPorts().at(i), QStringLiteral("admin123")));
    QVERIFY(addDevice(QStringLiteral("Other family"), 0, m_emulator->jsonDevices()->port(1), QStringLiteral("admin123")));
    QVERIFY(addDevice(QStringLiteral("Silent"), 0, m_emulator->port(1), QStringLiteral("admin123")));
    AppConfig::sync();
    ZKDatabase::setDatabaseFileName(QStringLiteral(":memory:")); // let the template file go
}

void tst_ExitWithDevices::cleanupTestCase()
{
    m_stopped.reset();
    if (m_emulator)
        m_emulator->stop();
}

void tst_ExitWithDevices::exitEndsWhileDevicesCannotLogIn_data()
{
    QTest::addColumn<int>("devices");
    QTest::newRow("JSON-command device refusing the password") << int(JsonWrongPassword);
    QTest::newRow("recorder stalled in its login") << int(StalledLogin);
    QTest::newRow("devices of a stopped emulator") << int(StoppedEmulator);
    QTest::newRow("JSON-command device added as a recorder") << int(OtherFamily);
    QTest::newRow("recorder gone silent after its login") << int(SilentAfterLogin);
    QTest::newRow("all of them") << int(JsonWrongPassword | StalledLogin | StoppedEmulator | OtherFamily | SilentAfterLogin);
}

void tst_ExitWithDevices::exitEndsWhileDevicesCannotLogIn()
{
    QFETCH(int, devices);
    const QString home = m_tmp.filePath(QStringLiteral("home-%1").arg(devices));
    copyTree(m_template, home);
    // The devices of the row stay; the others leave the copy of the template.
    QStringList names;
    if (devices & JsonWrongPassword)
        names << QStringLiteral("'Refusing'");
    if (devices & StalledLogin)
        names << QStringLiteral("'Stalling'");
    if (devices & StoppedEmulator) {
        names << QStringLiteral("'Stopped'");
        for (int i = 0; i < kStoppedJsonDevices; ++i)
            names << QStringLiteral("'Stopped JSON %1'").arg(i);
    }
    if (devices & OtherFamily)
        names << QStringLiteral("'Other family'");
    if (devices & SilentAfterLogin)
        names << QStringLiteral("'Silent'");
    // The recorder silenced by the last row answers again until this row's console is in.
    m_emulator->setFault(1, orvadex::emu::Fault::None);
    QVERIFY(runSqlOnFile(home + kConfig + QStringLiteral("/orvadex.db"),
                         {QStringLiteral("DELETE FROM TDevice WHERE Name NOT IN (%1)").arg(names.join(QLatin1Char(',')))}));
    // Counts that only grow: logins reaching the JSON-command devices; and the recorders' own
    // logs, emptied here, which note each login (and no alarms: the devices raise none).
    const int refusedBefore = m_emulator->jsonDevices()->loginAttempts(0);
    const int otherBefore = m_emulator->jsonDevices()->loginAttempts(1);
    m_emulator->setDeviceLog(0, {});
    m_emulator->setDeviceLog(1, {});
    const QString go = home + QStringLiteral("/go");
    const QString layout = home + kConfig + QStringLiteral("/statusConfig.ini");
    QVERIFY(!QFile::exists(layout));

    QProcessEnvironment env = consoleEnvironment(home, QStringLiteral("xcb"));
    env.insert(QStringLiteral("GO_FILE"), go);

    // The X server picks a free display itself (-displayfd). Once the test says the devices are
    // where it wants them, the exit is asked and the question answered until the main window
    // goes; then the console is waited for.
    const QString script = QStringLiteral(R"(
log="$3.log"
trap 'kill $pid $xpid 2>/dev/null; [ -f "$log" ] && cat "$log" && rm -f "$log"' EXIT TERM
"$2" -displayfd 3 -screen 0 1600x900x24 -nolisten tcp -noreset 3>"$3" 2>/dev/null & xpid=$!
until [ -s "$3" ]; do kill -0 $xpid 2>/dev/null || exit 97; sleep 0.1; done
export DISPLAY=:$(cat "$3")
until xdotool getdisplaygeometry >/dev/null 2>&1; do kill -0 $xpid 2>/dev/null || exit 97; sleep 0.1; done
"$1" >"$log" 2>&1 & pid=$!
ended() { kill -0 $pid 2>/dev/null && return 1; wait $pid; rc=$?; kill $xpid; exit $rc; }
# The main window, shown: the splash before it bears the same name but is smaller.
findmain() {
    main=
    for w in $(xdotool search --all --onlyvisible --pid $pid --name '^orvadex$' 2>/dev/null); do
        eval $(xdotool getwindowgeometry --shell $w 2>/dev/null)
        [ "${WIDTH:-0}" -ge 800 ] && main=$w && mainwidth=$WIDTH
    done
    [ -n "$main" ]
}
until findmain; do ended; sleep 0.2; done
echo "main window shown"
until [ -e "$GO_FILE" ]; do ended; sleep 0.2; done
# Still shown: a look that fails once on a loaded X server (a window of that name gone between
# the search and its geometry) is not the window gone, and before the question was answered
# nothing may have closed it.
answered=
stillshown() {
    for _ in 1 2 3 4 5; do
        findmain && return 0
        [ -n "$answered" ] && return 1
        ended; sleep 0.5
    done
    return 1
}
while stillshown; do
    ended
    # The title bar's own close button (the window has no frame).
    xdotool windowfocus $main 2>/dev/null; sleep 0.3
    xdotool mousemove --window $main $((mainwidth - 19)) 14 click 1
    sleep 1
    for w in $(xdotool search --all --onlyvisible --pid $pid --name '^Information$' 2>/dev/null); do
        xdotool windowfocus $w 2>/dev/null; sleep 0.3; xdotool key Return 2>/dev/null
        echo answered at $(date +%s%N)
        answered=1
    done
    sleep 1
done
[ -n "$answered" ] || echo "the main window went without the question answered"
echo "exit agreed"
wait $pid; rc=$?
echo ended at $(date +%s%N)
kill $xpid
exit $rc
)");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), QStringLiteral(ORVADEX_EXECUTABLE),
                                   m_xvfb, home + QStringLiteral("/display")});
    QVERIFY(p.waitForStarted(kEventWaitMs));
    QByteArray output;
    const auto ended = [&p] { return p.state() == QProcess::NotRunning; };
    const auto seen = [&](const QByteArray &line) {
        output += p.readAll();
        return output.contains(line) || p.state() == QProcess::NotRunning;
    };
    // Each device in the state the row wants: the refusing device has refused a login; the
    // stalling one, the one of the other family and the one to go silent have let the console
    // in; the stopped emulator's have been tried (the console's log says so once the first try
    // of its last device ran out).
    const QString consoleLog = home + QStringLiteral("/display.log");
    const auto consoleSays = [&consoleLog](const QByteArray &what) {
        QFile f(consoleLog);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(what);
    };
    const auto devicesReady = [&] {
        if (ended())
            return true;
        if ((devices & JsonWrongPassword) && m_emulator->jsonDevices()->loginAttempts(0) <= refusedBefore)
            return false;
        if ((devices & StalledLogin) && m_emulator->deviceLog(0).isEmpty())
            return false;
        if ((devices & SilentAfterLogin) && m_emulator->deviceLog(1).isEmpty())
            return false;
        if ((devices & OtherFamily) && m_emulator->jsonDevices()->loginAttempts(1) <= otherBefore)
            return false;
        if ((devices & StoppedEmulator)
            && (!consoleSays("127.0.0.1:" + QByteArray::number(m_stopped->port()) + ':')
                || !consoleSays("127.0.0.1:" + QByteArray::number(m_stopped->jsonPorts().constLast()) + ':')))
            return false;
        return true;
    };
    bool ready = QTest::qWaitFor([&] { return seen("main window shown"); }, kRunMs);
    // On a crowded machine the console may not have tried every device of the row by then; the
    // exit is agreed all the same, with its logins still under way, which is what is tested.
    if (ready && !QTest::qWaitFor(devicesReady, kRunMs))
        qWarning("not every device of the row was tried before the exit");
    if (ready) {
        if (devices & SilentAfterLogin)
            m_emulator->setFault(1, orvadex::emu::Fault::Silent);
        QFile goFile(go);
        QVERIFY(goFile.open(QIODevice::WriteOnly));
    }
    const bool agreed = ready && QTest::qWaitFor([&] { return seen("exit agreed"); }, kRunMs);
    // Once agreed, the process ends whatever its devices are doing.
    const bool gone = agreed && QTest::qWaitFor(ended, kEventWaitMs);
    if (!gone) {
        p.terminate(); // the script ends the console and the X server on its way out
        if (!p.waitForFinished(kEventWaitMs))
            p.kill();
        p.waitForFinished();
    }
    output += p.readAll();
    // How close the row came to its limit: from the last Yes to the end of the console.
    const qint64 answered = nanosecondsAfter(output, "answered at ");
    const qint64 end = nanosecondsAfter(output, "ended at ");
    if (answered > 0 && end >= answered)
        qInfo("the exit took %.1f s from Yes to the end of the process", double(end - answered) / 1e9);
    else if (answered > 0)
        qInfo("the process had not ended %.1f s after Yes",
              double(QDateTime::currentMSecsSinceEpoch() * 1000000 - answered) / 1e9);
    QVERIFY2(ready, faultReport(output).constData());
    QVERIFY2(agreed, faultReport(output).constData());
    QVERIFY2(gone, ("still running after the exit was agreed\n" + faultReport(output)).constData());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, faultReport(output).constData());
    // What the exit saves was saved: the window layout with the main window in it.
    QSettings windows(layout, QSettings::IniFormat);
    QVERIFY2(windows.beginReadArray(QStringLiteral("window_status")) >= 1, faultReport(output).constData());
}

QTEST_MAIN(tst_ExitWithDevices)
#include "tst_exitwithdevices.moc"
