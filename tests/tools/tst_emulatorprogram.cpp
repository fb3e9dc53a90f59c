// The orvadex-emulator program as the demo and integration runs use it: ports printed on
// stdout, logins with the demo credentials, a clean stop on SIGTERM.
#include "demofleet.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "programdir.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <csignal>
#include "testwait.h"

namespace {

// Qt sends events with types from QEvent::User upwards to customEvent, so this receiver needs no
// signals or slots. loginCode makes one on its stack for each attempt.
class ConnectSink : public QObject
{
public:
    // Result codes in order of arrival; an empty list means that no connect event has been
    // delivered yet.
    QList<int> codes;

protected:
    void customEvent(QEvent *e) override
    {
        // The type is tested before the cast because static_cast checks nothing, and another
        // custom event read as a QConnectEvent would give a meaningless code.
        if (int(e->type()) == ZKEvent::Connect)
            codes << static_cast<QConnectEvent *>(e)->code();
    }
};

QString program()
{
    return (orvadexProgramDir() + QStringLiteral("/orvadex-emulator"));
}

// Generous: a sanitized emulator makes its device keys at start, and CI may have two busy cores.
constexpr int kWaitMs = kEventWaitMs;

// Makes one login through the SDK adapter and returns the code of its first connect event, or -1
// when none came within kWaitMs. qWaitFor runs this thread's event loop, which is what lets the
// event reach the sink. The adapter must already be initialised, as initTestCase does.
int loginCode(uint16_t port, const char *password)
{
    ConnectSink sink;
    ZKLoginParam block;
    block.address = "127.0.0.1";
    block.port = port;
    block.user = "admin";
    block.password = password;
    block.userValue = 1;
    block.receiver = &sink;
    QZKFactory *h = QZKAdapterConnectionStartEx(0, &block);
    (void)QTest::qWaitFor([&] { return !sink.codes.isEmpty(); }, kWaitMs);
    // Stopped before returning, while the sink that the login block points to still exists.
    QZKAdapterConnectionStop(h);
    // value() falls back to -1 on an empty list, so a timeout shows up as a wrong code in the
    // caller's QCOMPARE.
    return sink.codes.value(0, -1);
}

} // namespace

class TestEmulatorProgram : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test; if it fails, Qt Test runs none of the tests.
    void initTestCase() { QCOMPARE(QZKAdapterInit(0, 1), 0); }
    void cleanupTestCase() { QZKAdapterRelease(); }
    void printsItsPortsAndServesLogins();
    void badCommandLinesAreRefused_data();
    void badCommandLinesAreRefused();
    void helpShowsTheDefaults();
    void printedFleetNamesEveryDeviceAndTheLogin_data();
    void printedFleetNamesEveryDeviceAndTheLogin();
    void printedFleetSaysHowOftenItAlarms_data();
    void printedFleetSaysHowOftenItAlarms();
    void readmeTableIsThePrintedFleet();
    void demoFleetServesEveryDevice();
};

void TestEmulatorProgram::printsItsPortsAndServesLogins()
{
    // Declared before the process, so it is destroyed after it: when a check returns early,
    // QProcess first kills the emulator, then the directory is deleted.
    QTemporaryDir state;
    QProcess p;
    // Port 0 leaves the choice of a free port to the system, so parallel runs do not collide. The
    // real numbers are then known only from the printed lines.
    p.start(program(), {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--devices"), QStringLiteral("2"),
                        QStringLiteral("--search-port"), QStringLiteral("0"), QStringLiteral("--password"), QStringLiteral("s3cret-pass"),
                        QStringLiteral("--state"), state.path()});
    QVERIFY(p.waitForStarted(kEventWaitMs));
    QList<uint16_t> ports;
    bool search = false;
    // Matches "listening 40001" for a device and "listening 40001 search" for the search port. The
    // second group is empty for a device, which is how the loop tells them apart.
    const QRegularExpression line(QStringLiteral("^listening (\\d+)( search)?$"));
    // Goes on until both device ports and the search port are known, in whatever order they come.
    // A timeout or an early exit of the program breaks out, and the checks below then report what
    // is missing.
    while (ports.size() < 2 || !search) {
        // Lines already buffered are looked for first, since waitForReadyRead waits for new data
        // and could time out with a full line at hand.
        if (!p.canReadLine() && !p.waitForReadyRead(kWaitMs))
            break;
        while (p.canReadLine()) {
            const auto m = line.match(QString::fromUtf8(p.readLine()).trimmed());
            QVERIFY(m.hasMatch());
            if (m.captured(2).isEmpty())
                ports << uint16_t(m.captured(1).toUInt());
            else
                search = true;
        }
    }
    // Must come before ports[0] and ports[1] are read, as the loop may have ended with fewer.
    QCOMPARE(ports.size(), 2);
    QVERIFY(search);
    QVERIFY(ports[0] != 0 && ports[1] != 0);
    // The password given by --password logs in with 101, and the default one is turned down with
    // 103, so the option replaces the default instead of adding to it.
    QCOMPARE(loginCode(ports[1], "s3cret-pass"), 101);
    QCOMPARE(loginCode(ports[0], "admin123"), 103);
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(kWaitMs));
    // A process that SIGTERM itself ends counts as CrashExit, so this holds only if the program
    // handles the signal and exits by its own path.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    // The lines read earlier matched the pattern, which has no room for a password; this checks
    // what was printed after them.
    QVERIFY(!p.readAllStandardOutput().contains("s3cret")); // never echoes the password
}

void TestEmulatorProgram::badCommandLinesAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("listen without port") << QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1")};
    // The largest port is 65535. Cut down to 16 bits, 70000 would become 4464 and look valid, so
    // the range has to be checked before narrowing.
    QTest::newRow("port out of range") << QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:70000")};
    QTest::newRow("no devices") << QStringList{QStringLiteral("--devices"), QStringLiteral("0")};
    QTest::newRow("unknown fault") << QStringList{QStringLiteral("--fault"), QStringLiteral("0:melt")};
}

// A refusal is exit code 2 with some text on stderr. If the program took the arguments and kept
// running, waitForFinished would time out and fail the row.
void TestEmulatorProgram::badCommandLinesAreRefused()
{
    QFETCH(QStringList, arguments);
    QProcess p;
    p.start(program(), arguments);
    QVERIFY(p.waitForFinished(kWaitMs));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(!p.readAllStandardError().isEmpty());
}

// What a newcomer looks for in --help: the login every device takes.
void TestEmulatorProgram::helpShowsTheDefaults()
{
    QProcess p;
    p.start(program(), {QStringLiteral("--help")});
    QVERIFY(p.waitForFinished(kWaitMs));
    // The help is wrapped to the terminal's width, so a default may start on the next line.
    const QString help = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    QVERIFY2(help.contains(QStringLiteral("(default: admin)")), qPrintable(help));
    QVERIFY2(help.contains(QStringLiteral("(default: admin123)")), qPrintable(help));
    QVERIFY2(help.contains(QStringLiteral("(default: 5000)")), qPrintable(help));
    QVERIFY2(help.contains(QStringLiteral("--demo-fleet")), qPrintable(help));
}

void TestEmulatorProgram::printedFleetNamesEveryDeviceAndTheLogin_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("login");
    QTest::newRow("demo login") << QStringList{} << QStringLiteral("user admin, password admin123");
    // A password of the operator's own is not echoed.
    QTest::newRow("own password") << QStringList{QStringLiteral("--password"), QStringLiteral("s3cret-pass")}
                                  << QStringLiteral("user admin, password as given by --password");
}

// With --print-fleet the program must print its table and exit with 0 by itself. The fixed first
// port makes each address predictable: device i of demoFleet() is expected at 40000 + i.
void TestEmulatorProgram::printedFleetNamesEveryDeviceAndTheLogin()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, login);
    QProcess p;
    p.start(program(), QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:40000"), QStringLiteral("--print-fleet")} + extra);
    QVERIFY(p.waitForFinished(kWaitMs));
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(out.contains(login), qPrintable(out));
    QVERIFY(!out.contains(QStringLiteral("s3cret")));
    const QList<orvadex::emu::FleetDevice> fleet = orvadex::emu::demoFleet();
    for (int i = 0; i < fleet.size(); ++i) {
        const QString line = QStringLiteral("127.0.0.1:%1").arg(40000 + i);
        // Both parts are escaped so that dots and other pattern characters count literally, while
        // " +" accepts whatever padding aligns the columns.
        QVERIFY2(out.contains(QRegularExpression(QRegularExpression::escape(line) + QStringLiteral(" +")
                                                 + QRegularExpression::escape(fleet[i].kind))),
                 qPrintable(out));
    }
    // The port after the last demoFleet() entry, where the JSON devices begin;
    // readmeTableIsThePrintedFleet counts on the same order.
    QVERIFY2(out.contains(QStringLiteral("127.0.0.1:%1").arg(40000 + fleet.size())), qPrintable(out));
}

// The demo fleet alarms at a pace an operator can follow unless the rounds are asked for.
void TestEmulatorProgram::printedFleetSaysHowOftenItAlarms_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("alarms");
    // The expected pace comes from the fleet's own function, so changing the pace needs no edit
    // here.
    QTest::newRow("demo pace") << QStringList{} << QStringLiteral("Alarms: %1.").arg(orvadex::emu::demoFleetAlarmPaceText());
    QTest::newRow("rounds asked for") << QStringList{QStringLiteral("--alarm-interval"), QStringLiteral("400")}
                                      << QStringLiteral("Alarms: every device's every alarm on and off in turn, every 400 ms.");
}

void TestEmulatorProgram::printedFleetSaysHowOftenItAlarms()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, alarms);
    QProcess p;
    p.start(program(), QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:40000"), QStringLiteral("--print-fleet")} + extra);
    QVERIFY(p.waitForFinished(kWaitMs));
    QCOMPARE(p.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // QStringList::contains compares whole lines, so extra words before or after the sentence fail
    // the test.
    QVERIFY2(lines.contains(alarms), qPrintable(lines.join(QLatin1Char('\n'))));
}

// README.md's fleet table is what ./run prints at its first port, row by row: a newcomer reads
// both, and they must not disagree.
void TestEmulatorProgram::readmeTableIsThePrintedFleet()
{
    const QString path = qEnvironmentVariable("ORVADEX_README");
    // An unset variable fails the test instead of skipping it, so run by hand it needs
    // ORVADEX_README set.
    QVERIFY2(!path.isEmpty(), "ORVADEX_README names the checkout's README.md (ctest sets it)");
    QFile readme(path);
    QVERIFY2(readme.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(path));
    QStringList rows;
    // Keeps only the rows that begin with an address, which leaves out the table's heading and
    // separator.
    for (const QString &line : QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("| 127.0.0.1:")))
            rows << line;
    constexpr int kRunPort = 34567; // ./run's first port, which README's table shows
    QStringList printed;
    const QList<orvadex::emu::FleetDevice> fleet = orvadex::emu::demoFleet();
    // The two texts go into one arg() call, so a percent sign with a digit in the first is not
    // taken for a place to put the second.
    for (int i = 0; i < fleet.size(); ++i)
        printed << QStringLiteral("| 127.0.0.1:%1 | %2 | %3 |").arg(kRunPort + i).arg(fleet[i].kind, fleet[i].shows);
    // The JSON devices take the ports straight after the fleet's and share one kind and one
    // description.
    for (int i = 0; i < orvadex::emu::kDemoFleetJsonDevices; ++i)
        printed << QStringLiteral("| 127.0.0.1:%1 | %2 | %3 |")
                       .arg(kRunPort + fleet.size() + i)
                       .arg(orvadex::emu::jsonFleetKind(), orvadex::emu::jsonFleetShows());
    // Compares number, order and exact text, so even a changed space in a README row fails.
    QCOMPARE(rows, printed);
}

// The fleet ./run starts: one port per device, the JSON family's device and discovery, logins.
void TestEmulatorProgram::demoFleetServesEveryDevice()
{
    QProcess p;
    p.start(program(), {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--demo-fleet"),
                        QStringLiteral("--search-port"), QStringLiteral("0"), QStringLiteral("--json-discovery-port"), QStringLiteral("0")});
    QVERIFY(p.waitForStarted(kEventWaitMs));
    QList<uint16_t> ports;
    int json = 0;
    bool discovery = false;
    const QRegularExpression line(QStringLiteral("^listening (\\d+)( search| json| discovery)?$"));
    // Only the discovery line ends this loop, so the counts below rely on the program printing it
    // after the device lines.
    while (!discovery) {
        if (!p.canReadLine() && !p.waitForReadyRead(kWaitMs))
            break;
        while (p.canReadLine()) {
            const auto m = line.match(QString::fromUtf8(p.readLine()).trimmed());
            QVERIFY(m.hasMatch());
            const QString what = m.captured(2).trimmed();
            // Only lines without a suffix are device ports for the SDK login; JSON ports are
            // counted but not kept, and search lines are passed over.
            if (what.isEmpty())
                ports << uint16_t(m.captured(1).toUInt());
            json += what == QLatin1String("json");
            discovery = discovery || what == QLatin1String("discovery");
        }
    }
    QVERIFY(discovery);
    QCOMPARE(ports.size(), orvadex::emu::demoFleet().size());
    QCOMPARE(json, orvadex::emu::kDemoFleetJsonDevices);
    // The first and last ports stand for the fleet, which shows that logins work at both ends of
    // the list.
    QCOMPARE(loginCode(ports.first(), "admin123"), 101);
    QCOMPARE(loginCode(ports.last(), "admin123"), 101);
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(kWaitMs));
    QCOMPARE(p.exitCode(), 0);
}

// Creates a QCoreApplication, which gives loginCode its event loop without needing a display.
QTEST_GUILESS_MAIN(TestEmulatorProgram)
#include "tst_emulatorprogram.moc"
