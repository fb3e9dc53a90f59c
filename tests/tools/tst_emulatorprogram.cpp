// The orvadex-emulator program as the demo and integration runs use it: ports printed on
// stdout, logins with the demo credentials, a clean stop on SIGTERM.
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "programdir.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>
#include <csignal>

namespace {

class ConnectSink : public QObject
{
public:
    QList<int> codes;

protected:
    void customEvent(QEvent *e) override
    {
        if (int(e->type()) == ZKEvent::Connect)
            codes << static_cast<QConnectEvent *>(e)->code();
    }
};

QString program()
{
    return (orvadexProgramDir() + QStringLiteral("/orvadex-emulator"));
}

// Generous: a sanitized emulator makes its device keys at start, and CI may have two busy cores.
constexpr int kWaitMs = 30000;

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
    QZKAdapterConnectionStop(h);
    return sink.codes.value(0, -1);
}

} // namespace

class TestEmulatorProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QZKAdapterInit(0, 1), 0); }
    void cleanupTestCase() { QZKAdapterRelease(); }
    void printsItsPortsAndServesLogins();
    void badCommandLinesAreRefused_data();
    void badCommandLinesAreRefused();
};

void TestEmulatorProgram::printsItsPortsAndServesLogins()
{
    QTemporaryDir state;
    QProcess p;
    p.start(program(), {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--devices"), QStringLiteral("2"),
                        QStringLiteral("--search-port"), QStringLiteral("0"), QStringLiteral("--password"), QStringLiteral("s3cret-pass"),
                        QStringLiteral("--state"), state.path()});
    QVERIFY(p.waitForStarted());
    QList<uint16_t> ports;
    bool search = false;
    const QRegularExpression line(QStringLiteral("^listening (\\d+)( search)?$"));
    while (ports.size() < 2 || !search) {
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
    QCOMPARE(ports.size(), 2);
    QVERIFY(search);
    QVERIFY(ports[0] != 0 && ports[1] != 0);
    QCOMPARE(loginCode(ports[1], "s3cret-pass"), 101);
    QCOMPARE(loginCode(ports[0], "admin123"), 103);
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(kWaitMs));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(!p.readAllStandardOutput().contains("s3cret")); // never echoes the password
}

void TestEmulatorProgram::badCommandLinesAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("listen without port") << QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1")};
    QTest::newRow("port out of range") << QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:70000")};
    QTest::newRow("no devices") << QStringList{QStringLiteral("--devices"), QStringLiteral("0")};
    QTest::newRow("unknown fault") << QStringList{QStringLiteral("--fault"), QStringLiteral("0:melt")};
}

void TestEmulatorProgram::badCommandLinesAreRefused()
{
    QFETCH(QStringList, arguments);
    QProcess p;
    p.start(program(), arguments);
    QVERIFY(p.waitForFinished(kWaitMs));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(!p.readAllStandardError().isEmpty());
}

QTEST_GUILESS_MAIN(TestEmulatorProgram)
#include "tst_emulatorprogram.moc"
