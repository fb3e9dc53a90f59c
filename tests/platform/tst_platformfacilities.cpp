#include "platform/diskvolumes.h"
#include "platform/processortimes.h"
#include "platform/soundoutput.h"
#include "programdir.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Platform;

class tst_PlatformFacilities : public QObject
{
    Q_OBJECT

private slots:
    void procStatParsing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint64>("idle");
        QTest::addColumn<quint64>("kernel");
        QTest::addColumn<quint64>("user");
        QTest::newRow("full line") << QByteArray("cpu  100 5 50 800 20 3 2 1 0 0\ncpu0 1 2 3 4\n")
                                   << true << quint64(820) << quint64(876) << quint64(105);
        QTest::newRow("old kernel, four fields") << QByteArray("cpu 10 0 10 80\n") << true << quint64(80)
                                                 << quint64(90) << quint64(10);
        QTest::newRow("per-core line only") << QByteArray("cpu0 1 2 3 4\n") << false << quint64(0) << quint64(0) << quint64(0);
        QTest::newRow("garbage number") << QByteArray("cpu 1 x 3 4\n") << false << quint64(0) << quint64(0) << quint64(0);
        QTest::newRow("empty") << QByteArray() << false << quint64(0) << quint64(0) << quint64(0);
    }

    void procStatParsing()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        ProcessorTimes t;
        QCOMPARE(parseProcStat(text, t), ok);
        if (ok) {
            QTEST(t.idle, "idle");
            QTEST(t.kernel, "kernel");
            QTEST(t.user, "user");
        }
    }

    void loadBetweenSamples_data()
    {
        QTest::addColumn<int>("idleDelta");
        QTest::addColumn<int>("busyDelta");
        QTest::addColumn<int>("percent");
        QTest::newRow("idle") << 100 << 0 << 0;
        QTest::newRow("quarter") << 75 << 25 << 25;
        QTest::newRow("full") << 0 << 40 << 100;
        QTest::newRow("no time passed") << 0 << 0 << 0;
    }

    void loadBetweenSamples()
    {
        QFETCH(int, idleDelta);
        QFETCH(int, busyDelta);
        QFETCH(int, percent);
        const ProcessorTimes a{1000, 3000, 500};
        const ProcessorTimes b{a.idle + quint64(idleDelta), a.kernel + quint64(idleDelta), a.user + quint64(busyDelta)};
        QCOMPARE(processorLoadPercent(a, b), percent);
        QCOMPARE(processorLoadPercent(b, a), 0);
    }

    void realSamplesAreReadable()
    {
        ProcessorTimes t;
        QVERIFY(readProcessorTimes(t));
        QVERIFY(t.kernel >= t.idle);
    }

    void volumesAreRealDisks()
    {
        QVERIFY(isPseudoFileSystem("proc"));
        QVERIFY(isPseudoFileSystem("tmpfs"));
        QVERIFY(!isPseudoFileSystem("ext4"));
        for (const DiskVolume &v : diskVolumes()) {
            QVERIFY(!isPseudoFileSystem(v.fileSystem.toLatin1()));
            QVERIFY(v.freeBytes <= v.totalBytes);
        }
        QTemporaryDir dir;
        QVERIFY(diskFreeBytes(dir.filePath(QStringLiteral("not/yet/created"))) > 0);
        // A measurement that cannot be made has no value rather than a size of 0.
        QVERIFY(!diskSpace(QString()));
        const std::optional<DiskSpace> space = diskSpace(dir.path());
        QVERIFY(space && !space->rootPath.isEmpty());
        QVERIFY(space->totalBytes >= space->freeBytes);
    }

    void silentSoundKeepsState()
    {
        qputenv("ORVADEX_SILENT_AUDIO", "1");
        SoundOutput sound;
        QVERIFY(sound.isSilent());
        QVERIFY(!sound.play(QStringLiteral("/no/such/Alarm.WAV")));
        QVERIFY(!sound.isPlaying());
        QVERIFY(sound.play((orvadexProgramDir() + QStringLiteral("/Alarm.WAV")), true));
        QVERIFY(sound.isPlaying());
        sound.stop();
        QVERIFY(!sound.isPlaying());
    }
};

QTEST_MAIN(tst_PlatformFacilities)
#include "tst_platformfacilities.moc"
