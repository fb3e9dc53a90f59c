// The real executable asked for its options, and started where no display can be opened: both
// end at once with a word on the terminal, neither starts the console nor leaves a crash dump.
#include <QDir>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include "testwait.h"

namespace {

struct Run {
    bool finished = false;
    bool crashed = false;
    int exitCode = -999;
    QByteArray out;
    QByteArray err;
};

// A home of its own with no display: nothing the test's own environment has leaks in.
QProcessEnvironment environmentFor(const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("TMPDIR"), home);
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
    return env;
}

Run runToEnd(const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ORVADEX_EXECUTABLE), arguments);
    Run r;
    // A console that starts instead of ending is killed: generous for a sanitized build.
    r.finished = p.waitForFinished(kEventWaitMs);
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Crash dumps go to <home>/orvadex.
QStringList dumpsIn(const QString &home)
{
    return QDir(home + QStringLiteral("/orvadex")).entryList({QStringLiteral("*.dmp")}, QDir::Files);
}

// An X display on loopback whose port the holder keeps bound and never listens on: the
// connection is refused at once, and no other program takes the port while the test runs.
QString refusedDisplay(QTcpSocket &holder)
{
    constexpr int kX11BasePort = 6000;
    for (int attempt = 0; attempt < 20; ++attempt) {
        holder.abort();
        if (holder.bind(QHostAddress::LocalHost, 0) && holder.localPort() > kX11BasePort)
            return QStringLiteral("127.0.0.1:%1").arg(holder.localPort() - kX11BasePort);
    }
    return {};
}

} // namespace

class tst_StartupCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void helpPrintsTheOptionsAndEnvironmentAndEnds_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")};
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")};
        QTest::newRow("-?") << QStringList{QStringLiteral("-?")};
        QTest::newRow("after one of Qt's options") << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"),
                                                                  QStringLiteral("--help")};
    }

    void helpPrintsTheOptionsAndEnvironmentAndEnds()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir home;
        // No display: the help must not need one.
        const Run r = runToEnd(arguments, environmentFor(home.path()));
        QVERIFY2(r.finished, "the console started instead of printing its options");
        QVERIFY2(!r.crashed && r.exitCode == 0, r.err.constData());
        for (const char *word : {"Usage: orvadex", "--help", "-platform <name>", "-display <name>", "DISPLAY",
                                 "QT_QPA_PLATFORM", "ORVADEX_SEARCH_TARGET", "ORVADEX_JSON_SEARCH_TARGET",
                                 "ORVADEX_SILENT_AUDIO", "ORVADEX_STARTUP_PROBE"})
            QVERIFY2(r.out.contains(word), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(QLatin1String(word),
                                                                                        QString::fromLocal8Bit(r.out))));
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        QVERIFY(dumpsIn(home.path()).isEmpty());
        // Nothing of a start: no settings folder.
        QVERIFY(!QDir(home.filePath(QStringLiteral(".config"))).exists());
    }

    void missingDisplayIsOneLineAndNoDump_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QByteArray>("mentions");
        QTest::newRow("DISPLAY not set") << QString() << QByteArray("DISPLAY is not set");
        const QString refused = refusedDisplay(m_refusedDisplayPort);
        QTest::newRow("no X server at DISPLAY") << refused << refused.toLocal8Bit();
    }

    void missingDisplayIsOneLineAndNoDump()
    {
        QFETCH(QString, display);
        QFETCH(QByteArray, mentions);
        QTemporaryDir home;
        QProcessEnvironment env = environmentFor(home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        const Run r = runToEnd({}, env);
        QVERIFY(r.finished);
        QVERIFY2(!r.crashed, r.err.constData());
        QVERIFY(r.exitCode != 0);
        QVERIFY2(!r.err.contains("ump"), r.err.constData()); // neither "MiniDumper" nor "dump written"
        const QByteArray told = r.err.trimmed();
        QVERIFY2(!told.isEmpty() && !told.contains('\n'), r.err.constData());
        QVERIFY2(told.startsWith("orvadex: ") && told.contains(mentions), r.err.constData());
        QVERIFY(dumpsIn(home.path()).isEmpty());
    }

private:
    QTcpSocket m_refusedDisplayPort;
};

QTEST_GUILESS_MAIN(tst_StartupCommandLine)
#include "tst_startupcommandline.moc"
