/*
 * Checks the crash dump writer from outside: a helper program crashes on purpose in a process of
 * its own, and the test examines its exit code, the dump file it leaves and its error output. The
 * file name pattern is checked separately with a fixed time. HOME points to a temporary folder, so
 * the dump lands there and goes away with it.
 */
#include "platform/minidumper.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include "testwait.h"

class tst_MiniDumper : public QObject
{
    Q_OBJECT

private slots:
    void dumpNamePattern()
    {
        // Single-digit parts show the padding: 4 March, 05:06:07 becomes 2026_03_04_05_06_07.
        const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7));
        QCOMPARE(MiniDumper::dumpFileName(QStringLiteral("/data"), QStringLiteral("client"), t),
                 QStringLiteral("/data/client_2026_03_04_05_06_07.dmp"));
    }

    void crashLeavesAPrivateDumpAndAFailureStatus_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("signal");
        QTest::newRow("segmentation fault") << "segv" << 11;
        QTest::newRow("abort") << "abort" << 6;
    }

    void crashLeavesAPrivateDumpAndAFailureStatus()
    {
        QFETCH(QString, how);
        QFETCH(int, signal);
        QTemporaryDir home;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        // The sanitizer runtime must not take the signal before the dump writer does.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("handle_segv=0:handle_abort=0:detect_leaks=0"));
        child.setProcessEnvironment(env);
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        child.start(QStringLiteral(CRASHCHILD), {how});
        QVERIFY(child.waitForFinished(kEventWaitMs));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // The child ends by an exit of its own, not by the signal, with the code a shell would
        // report: 128 + 11 = 139 for the segmentation fault, 128 + 6 = 134 for the abort.
        QCOMPARE(child.exitCode(), 128 + signal);

        const QDir folder(home.filePath(QStringLiteral("crashchild")));
        const QStringList dumps = folder.entryList({QStringLiteral("*.dmp")}, QDir::Files);
        QCOMPARE(dumps.size(), 1);
        static const QRegularExpression pattern(QStringLiteral("^crashchild_(\\d{4}_\\d{2}_\\d{2}_\\d{2}_\\d{2}_\\d{2})\\.dmp$"));
        const auto m = pattern.match(dumps.first());
        QVERIFY2(m.hasMatch(), qPrintable(dumps.first()));
        const QDateTime stamp = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy_MM_dd_hh_mm_ss"));
        // The name holds whole seconds, so a dump written at 10:00:05.900 reads back as
        // 10:00:05.000; the margins keep that rounding from failing the check.
        QVERIFY(stamp >= before.addSecs(-1) && stamp <= QDateTime::currentDateTime().addSecs(1));

        const QString dump = folder.filePath(dumps.first());
        // Neither the group nor others may read the dump; the mask leaves the owner's bits out of
        // the comparison.
        QCOMPARE(QFile::permissions(dump) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        QFile f(dump);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        QVERIFY(content.startsWith("signal " + QByteArray::number(signal)));
        QVERIFY(content.contains("backtrace:"));
        QVERIFY(content.contains("maps:"));
        QVERIFY(child.readAllStandardError().contains("-----------MiniDumper-----------"));
    }
};

QTEST_GUILESS_MAIN(tst_MiniDumper)
#include "tst_minidumper.moc"
