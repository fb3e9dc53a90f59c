#include "consoleenvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

#include "programdir.h"
#include "testwait.h"

namespace {

// The longest a sanitized console may take to start, or to run to its end, on a machine running
// three test processes and two busy loops per core: the bound only ends a wait that would never
// come true, so it leaves room many times over.
constexpr int kConsoleMs = 300000;

struct Run {
    int exitCode = -999;
    QByteArray stderrText;
};

// A program folder of its own, so files can be left out or spoiled without touching the build.
class ProgramFolder
{
public:
    explicit ProgramFolder(const QStringList &without = {})
    {
        const QDir src(orvadexProgramDir());
        QDir().mkpath(m_dir.filePath(QStringLiteral("Language")));
        for (const QString &f : {QStringLiteral("default.ini"), QStringLiteral("default.db"),
                                 QStringLiteral("Language/ENU.xml"), QStringLiteral("window.png")}) {
            if (!without.contains(f))
                QFile::copy(src.filePath(f), m_dir.filePath(f));
        }
        // Linked, not copied: the executable is left as it is, and a copy of tens of megabytes
        // for each start is slow on a busy disk. Copied where the folders lie on two disks.
        if (::link(QFile::encodeName(QStringLiteral(ORVADEX_EXECUTABLE)).constData(),
                   QFile::encodeName(executable()).constData()) != 0) {
            QFile::copy(QStringLiteral(ORVADEX_EXECUTABLE), executable());
            QFile::setPermissions(executable(), QFile::permissions(QStringLiteral(ORVADEX_EXECUTABLE)));
        }
    }
    QString executable() const { return m_dir.filePath(QStringLiteral("orvadex")); }
    QString path(const QString &f) const { return m_dir.filePath(f); }

private:
    QTemporaryDir m_dir;
};

QProcessEnvironment environmentFor(const QString &home)
{
    return consoleEnvironment(home, QStringLiteral("offscreen"));
}

Run runToEnd(const QString &exe, const QProcessEnvironment &env, int timeoutMs = kConsoleMs)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(exe, {});
    Run r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1000;
    r.stderrText = p.readAllStandardError();
    return r;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Where a console started in home listens for later starts (its temporary folder is home).
QString socketPathIn(const QString &home)
{
    return QDir(home).filePath(QStringLiteral("orvadex-%1").arg(::getuid()));
}

// A console started in home waits in its login step: its per-user database exists, and its
// socket, made before that, takes later starts. Waited for by the wall clock (a QTRY_ loop counts
// its steps instead, however long each took).
bool waitsInItsLogin(const QString &home)
{
    const QString database = QDir(home).filePath(QStringLiteral(".config/quillmar/orvadex/orvadex.db"));
    const QString socket = socketPathIn(home);
    return QTest::qWaitFor([&] { return QFile::exists(database) && QFile::exists(socket); }, kConsoleMs);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

constexpr int kCopyFailed = 255; // main returns -1

} // namespace

class tst_StartupExit : public QObject
{
    Q_OBJECT

    QElapsedTimer m_rowTime;

private slots:
    void init() { m_rowTime.start(); }
    // Each row starts a sanitized console or two: on a loaded machine, the time tells where.
    void cleanup() { qInfo("row took %lld ms", qint64(m_rowTime.elapsed())); }

    void failuresExitWithMinusOneAndSayWhy_data()
    {
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QByteArray>("languageFile");
        QTest::addColumn<QByteArray>("mentions");
        QTest::newRow("no default.db") << QStringList{"default.db"} << QByteArray() << QByteArray("default.db");
        QTest::newRow("no default.ini") << QStringList{"default.ini"} << QByteArray() << QByteArray("default.ini");
        QTest::newRow("language file is not xml") << QStringList{} << QByteArray("not xml at all") << QByteArray("ENU.xml");
    }

    void failuresExitWithMinusOneAndSayWhy()
    {
        QFETCH(QStringList, missing);
        QFETCH(QByteArray, languageFile);
        QFETCH(QByteArray, mentions);
        ProgramFolder program(missing);
        if (!languageFile.isEmpty())
            writeFile(program.path(QStringLiteral("Language/ENU.xml")), languageFile);
        QTemporaryDir home;
        const Run r = runToEnd(program.executable(), environmentFor(home.path()));
        QCOMPARE(r.exitCode, kCopyFailed);
        QVERIFY2(r.stderrText.contains(mentions), r.stderrText.constData());
    }

    void unwritableSettingsFolderIsReportedAndNothingOfTheUsersIsLost()
    {
        ProgramFolder program;
        QTemporaryDir home;
        // A file where the settings folder must go: no folder can be created, not even by root.
        writeFile(home.filePath(QStringLiteral("blocked")), "keep me");
        QProcessEnvironment env = environmentFor(home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("blocked/config")));
        const Run r = runToEnd(program.executable(), env);
        QCOMPARE(r.exitCode, kCopyFailed);
        QVERIFY2(r.stderrText.contains("settings"), r.stderrText.constData());
        QCOMPARE(readFile(home.filePath(QStringLiteral("blocked"))), QByteArray("keep me"));
    }

    void existingSettingsAreKeptWhenTheDatabaseCannotBeMade()
    {
        ProgramFolder program({QStringLiteral("default.db")});
        QTemporaryDir home;
        const QString ini = home.filePath(QStringLiteral(".config/quillmar/orvadex/orvadex.ini"));
        writeFile(ini, "[gen]\nlogkeepingtime=2\n");
        const Run r = runToEnd(program.executable(), environmentFor(home.path()));
        QCOMPARE(r.exitCode, kCopyFailed);
        QVERIFY(readFile(ini).contains("logkeepingtime=2"));
    }

    void secondStartExitsZeroWhileTheFirstRuns()
    {
        ProgramFolder program;
        QTemporaryDir home;
        const QProcessEnvironment env = environmentFor(home.path());
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(program.executable(), {});
        QVERIFY(first.waitForStarted(kEventWaitMs));
        QVERIFY(waitsInItsLogin(home.path()));

        const Run second = runToEnd(program.executable(), env);
        QCOMPARE(second.exitCode, 0);
        // Said, so that whoever started it (./run, a desktop launcher's log) knows why it ended.
        QVERIFY2(second.stderrText.contains("orvadex: already running; its window was brought forward"),
                 second.stderrText.constData());
        QCOMPARE(first.state(), QProcess::Running);

        // A copy under another user's socket name would not be reached: the name carries the uid.
        first.kill();
        first.waitForFinished();
    }

    void staleSocketOfAKilledCopyDoesNotBlockTheNextStart()
    {
        ProgramFolder program;
        QTemporaryDir home;
        const QProcessEnvironment env = environmentFor(home.path());
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(program.executable(), {});
        QVERIFY(waitsInItsLogin(home.path()));
        first.kill(); // leaves its socket file behind
        first.waitForFinished();

        QProcess next;
        next.setProcessEnvironment(env);
        next.start(program.executable(), {});
        QVERIFY(next.waitForStarted(kEventWaitMs));
        // It listens instead of exiting as a second copy: its socket takes connections again. A
        // sanitized start on a loaded machine takes a while, so this is waited for, not assumed.
        const QString socketPath = socketPathIn(home.path());
        QVERIFY(QTest::qWaitFor([&] {
            if (next.state() != QProcess::Running)
                return true; // told below
            QLocalSocket probe;
            probe.connectToServer(socketPath);
            const bool listening = probe.waitForConnected(200);
            probe.abort();
            return listening;
        }, kConsoleMs));
        QCOMPARE(next.state(), QProcess::Running);
        const Run third = runToEnd(program.executable(), env);
        QCOMPARE(third.exitCode, 0);
        next.kill();
        next.waitForFinished();
    }

    // A copy whose exit has begun answers that it is closing: a new start says so, waits for it
    // to end, and then starts as the only copy.
    void secondStartWaitsForAClosingCopyAndThenStarts()
    {
        ProgramFolder program;
        QTemporaryDir home;
        const QString socketPath = socketPathIn(home.path());
        auto closing = std::make_unique<QLocalServer>();
        QVERIFY(closing->listen(socketPath));
        QObject::connect(closing.get(), &QLocalServer::newConnection, closing.get(), [&closing] {
            while (QLocalSocket *socket = closing->nextPendingConnection()) {
                socket->write("closing\n");
                socket->flush();
            }
        });
        QProcess next;
        next.setProcessEnvironment(environmentFor(home.path()));
        next.start(program.executable(), {});
        QVERIFY(next.waitForStarted(kEventWaitMs));
        // Its start runs up to the question to the running copy: a sanitized start on a loaded
        // machine takes long, so the bound is the console's.
        QByteArray said;
        QVERIFY2(QTest::qWaitFor([&] {
            said += next.readAllStandardError();
            return said.contains("the running copy is closing; this start waits for it to end")
                || next.state() != QProcess::Running;
        }, kConsoleMs), said.constData());
        QVERIFY2(said.contains("the running copy is closing; this start waits for it to end"), said.constData());
        QCOMPARE(next.state(), QProcess::Running);

        closing.reset(); // the closing copy ends: its server and connections go
        // It started: its own server answers a later start.
        QByteArray answer;
        const auto answered = [&socketPath, &answer] {
            QLocalSocket probe;
            probe.connectToServer(socketPath);
            if (!probe.waitForConnected(200) || !probe.waitForReadyRead(2000))
                return false;
            answer = probe.readAll();
            return true;
        };
        // It answers from its login step, once its start has gone on there.
        QVERIFY(QTest::qWaitFor([&] { return next.state() != QProcess::Running || answered(); }, kConsoleMs));
        QCOMPARE(next.state(), QProcess::Running);
        QCOMPARE(answer, QByteArray("shown\n"));
        next.kill();
        next.waitForFinished();
    }

    void cancelledLoginExitsZero()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xvfb.isEmpty() || xdotool.isEmpty())
            QSKIP("Xvfb and xdotool are needed to press Escape in a real window");
        ProgramFolder program;
        QTemporaryDir home;
        QProcessEnvironment env = environmentFor(home.path());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Start the console on a virtual display once it answers (and does not reset as that first
        // client leaves, -noreset), wait for its first window, press Escape. The X server picks a free display itself (-displayfd): choosing one by looking, as
        // xvfb-run -a does, races with any other virtual display starting at the same time. On a loaded
        // machine the window can take long to come and the key can arrive before the focus: wait
        // as long as the console runs, and press again until it has ended.
        const QString script = QStringLiteral(
            "\"$2\" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>\"$3\" 2>/dev/null & xpid=$!; "
            "until [ -s \"$3\" ]; do kill -0 $xpid 2>/dev/null || exit 97; sleep 0.1; done; "
            "export DISPLAY=:$(cat \"$3\"); "
            "until xdotool getdisplaygeometry >/dev/null 2>&1; do kill -0 $xpid 2>/dev/null || exit 97; sleep 0.1; done; "
            "\"$1\" & pid=$!; "
            "until w=$(xdotool search --onlyvisible --pid $pid 2>/dev/null | head -n1) && [ -n \"$w\" ]; do "
            "kill -0 $pid 2>/dev/null || break; sleep 0.2; done; "
            "while kill -0 $pid 2>/dev/null; do "
            "xdotool windowfocus --sync $w 2>/dev/null; xdotool key --clearmodifiers Escape 2>/dev/null; sleep 1; done; "
            "wait $pid; rc=$?; kill $xpid; exit $rc");
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), program.executable(), xvfb,
                                       home.filePath(QStringLiteral("display"))});
        QVERIFY(p.waitForFinished(kConsoleMs));
        QVERIFY2(p.exitCode() == 0, p.readAll().right(4000).constData());
        // Nothing past login ran: no main window settings were written back.
        QVERIFY(QFile::exists(home.filePath(QStringLiteral(".config/quillmar/orvadex/orvadex.ini"))));
    }
};

QTEST_GUILESS_MAIN(tst_StartupExit)
#include "tst_startupexit.moc"
