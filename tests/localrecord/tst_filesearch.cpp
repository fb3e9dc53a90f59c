#include "localrecordtestsupport.h"

#include "localrecord/filesearch.h"
#include "localrecord/zktreemodel.h"
#include "localrecord/savepathidentity.h"
#include "common/uitexttable.h"

#include <QDir>
#include <QSet>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <cstring>
#include "testthread.h"
#include "testzone.h"
#include "testwait.h"

using namespace FileSearch;

class tst_FileSearch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    AppConfig *m_config = nullptr;

    QString pictures() const { return m_dir.filePath(QStringLiteral("pictures")); }
    QString videos() const { return m_dir.filePath(QStringLiteral("videos")); }
    QString savePath() const { return m_dir.filePath(QStringLiteral("save/")); }

    static void touch(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

private slots:
    void initTestCase()
    {
        m_config = initTestConfig();
        QVERIFY(m_config);
        m_config->picturePath.setValue(pictures());
        m_config->videoPath.setValue(videos());
        // One save path for scheduled names.
        QDir().mkpath(savePath());
        QSettings *s = AppConfig::settings();
        s->beginWriteArray(QStringLiteral("LocalRecordSaveMng"), 1);
        s->setArrayIndex(0);
        s->setValue(QStringLiteral("Filepath"), savePath());
        s->setValue(QStringLiteral("flag"), 1);
        s->setValue(QStringLiteral("Identity"), SavePathIdentity::mark(savePath()));
        s->endArray();
        s->setValue(QStringLiteral("LocalRecordSaveMng/curSavePathInfoIndex"), 0);
        ZKTreeModel::setVolumeSource([this] {
            Platform::DiskVolume v;
            v.rootPath = m_dir.path();
            return QList<Platform::DiskVolume>{v};
        });
        QVERIFY(ZKTreeModel::getInstance());
        QCOMPARE(ZKTreeModel::getInstance()->currentSavePath(), savePath());
    }

    void init()
    {
        resetTimeStamps();
        m_config->recordType.setValue(0);
        m_config->setFlag(39, false);
    }

    void stampsOfOneSecondCountUpAndStartAgain()
    {
        const QDateTime s(QDate(2024, 3, 5), QTime(14, 7, 9));
        QCOMPARE(timeStamp(s), QStringLiteral("20240305140709"));
        QCOMPARE(timeStamp(s.addMSecs(300)), QStringLiteral("20240305140709_001"));
        QCOMPARE(timeStamp(s), QStringLiteral("20240305140709_002"));
        QCOMPARE(timeStamp(s.addSecs(1)), QStringLiteral("20240305140710"));
    }

    void theThousandAndFirstNameBorrowsTheNextSecond_data()
    {
        QTest::addColumn<QDateTime>("second");
        QTest::addColumn<QString>("borrowed");
        QTest::addColumn<QString>("next");
        QTest::newRow("afternoon") << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)) << "20240305140710"
                                   << "20240305140710_001";
        // The date goes with the borrowed second.
        QTest::newRow("midnight") << QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59)) << "20240306000000"
                                  << "20240306000000_001";
    }

    void theThousandAndFirstNameBorrowsTheNextSecond()
    {
        QFETCH(QDateTime, second);
        QFETCH(QString, borrowed);
        QFETCH(QString, next);
        for (int i = 0; i < 1000; ++i)
            timeStamp(second);
        QCOMPARE(timeStamp(second), borrowed);
        // Still in the same real second, or in the borrowed one: the sequence goes on.
        QCOMPARE(timeStamp(second.addSecs(1)), next);
        QCOMPARE(timeStamp(second), borrowed + QStringLiteral("_002"));
    }

    void twoThreadsNeverGetOneName()
    {
        const QDateTime t(QDate(2024, 3, 5), QTime(9, 0, 0));
        QStringList a, b;
        {
            JoinedThread ta([&] { for (int i = 0; i < 700; ++i) a.append(timeStamp(t)); });
            JoinedThread tb([&] { for (int i = 0; i < 700; ++i) b.append(timeStamp(t)); });
        }
        const QSet<QString> all = QSet<QString>(a.begin(), a.end()) + QSet<QString>(b.begin(), b.end());
        QCOMPARE(all.size(), 1400);
    }

    void aNameOnDiskIsNotHandedOutAgain()
    {
        TestChannel gate(QStringLiteral("Gate"), 12, 345, 0);
        const QDateTime t(QDate(2024, 3, 5), QTime(10, 0, 0));
        const QString first = makeCaptureFileNameAt(t, gate.channel, KindLiveCapture);
        touch(first);
        resetTimeStamps(); // as after a restart with the clock set back
        const QString second = makeCaptureFileNameAt(t, gate.channel, KindLiveCapture);
        QVERIFY(second != first);
        QVERIFY(second.endsWith(QStringLiteral("20240305100000_001.png")));
    }

    void namesFollowTheGrammar_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("factoryType");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("recordType");
        QTest::addColumn<QString>("expected"); // below the picture ("P"), video ("V") or save ("S") folder

        QTest::newRow("live capture") << "Gate" << -1 << 2 << 0 << "P/20240305/Gate_CH1_2_12_345_20240305140709.png";
        QTest::newRow("live recording") << "Gate" << -1 << 5 << 0 << "V/20240305/Gate_CH1_5_12_345_20240305140709.rf";
        QTest::newRow("separators in the device name") << "a/b:c?d" << -1 << 2 << 0
                                                       << "P/20240305/a_b_c?d_CH1_2_12_345_20240305140709.png";
        QTest::newRow("first family") << "Gate" << 1 << 5 << 0 << "V/20240305/Gate_CH1_5_12_345_20240305140709.rm.rf";
        QTest::newRow("avi") << "Gate" << 0 << 17 << 1 << "V/20240305/Gate_CH1_17_12_345_20240305140709.avi";
        QTest::newRow("mp4") << "Gate" << 0 << 129 << 2 << "V/20240305/Gate_CH1_129_12_345_20240305140709.mp4";
        QTest::newRow("no suffix") << "Gate" << 0 << 257 << 3 << "V/20240305/Gate_CH1_257_12_345_20240305140709";
        QTest::newRow("scheduled") << "Gate" << 0 << 131073 << 0 << "S/20240305/CH1-131073_12_345_20240305140709.rf";
    }

    void namesFollowTheGrammar()
    {
        QFETCH(QString, device);
        QFETCH(int, factoryType);
        QFETCH(int, kind);
        QFETCH(int, recordType);
        QFETCH(QString, expected);
        m_config->recordType.setValue(recordType);
        TestChannel gate(device, 12, 345, 0, factoryType);
        const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9));
        QString path;
        if (kind == KindScheduledRecord)
            path = makeLocalRecordFileName(t, gate.channel, kind);
        else if (kind & 1)
            path = makeRecordFileNameAt(t, gate.channel, kind);
        else
            path = makeCaptureFileNameAt(t, gate.channel, kind);
        const QString root = expected.startsWith(QLatin1Char('P')) ? pictures()
            : expected.startsWith(QLatin1Char('V'))                 ? videos()
                                                                    : QDir::cleanPath(savePath());
        QCOMPARE(path, root + expected.mid(1));
        QVERIFY(!path.contains(QLatin1Char('\\')));
        QVERIFY(QFileInfo(QFileInfo(path).absolutePath()).isDir()); // the day folder is made
    }

    void jpegEditionsCaptureJpeg()
    {
        TestChannel gate(QStringLiteral("Gate"), 12, 345, 0);
        QVERIFY(makeCaptureFileName(gate.channel, KindLiveCapture).endsWith(QStringLiteral(".png")));
        m_config->setFlag(39, true);
        QVERIFY(makeCaptureFileName(gate.channel, KindLiveCapture).endsWith(QStringLiteral(".jpg")));
        QCOMPARE(videoSuffixes(), QStringList({"avi", "avi", "264", "mp4"}));
        m_config->setFlag(39, false);
        QCOMPARE(videoSuffixes(), QStringList({"rf", "avi", "264", "mp4"}));
    }

    void anEmptyFolderSettingGivesNoName()
    {
        TestChannel gate(QStringLiteral("Gate"), 12, 345, 0);
        m_config->picturePath.setValue(QString());
        QVERIFY(makeCaptureFileName(gate.channel, KindLiveCapture).isNull());
        QVERIFY(makeCaptureNameFromVideo(QStringLiteral("/v/a.rf")).isNull());
        m_config->picturePath.setValue(pictures());
        QVERIFY(makeRecordFileName(nullptr, KindLiveRecord).isNull());
    }

    void namesParseBack_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("video");
        for (int kind : {2, 5, 8, 17, 129, 257, 512, 1025, 8192, 16385, 262144})
            QTest::newRow(qPrintable(QString::number(kind))) << kind << bool(kind & 1);
        QTest::newRow("scheduled") << 131073 << false; // no "_" in front of its kind
    }

    void namesParseBack()
    {
        QFETCH(int, kind);
        QFETCH(bool, video);
        TestChannel gate(QStringLiteral("Gate_West"), 12, 345, 6);
        const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9));
        timeStamp(t); // the name below is the second of its second
        const QString path = kind == KindScheduledRecord ? makeLocalRecordFileName(t, gate.channel, kind)
                                                         : makeRecordFileNameAt(t, gate.channel, kind);
        NameParts parts;
        QVERIFY(parseName(path, &parts));
        QCOMPARE(parts.kind, qint64(kind));
        QCOMPARE(parts.groupDeviceId, qint64(12));
        QCOMPARE(parts.channelId, qint64(345));
        QCOMPARE(parts.stamp, asDeviceTime(t));
        QCOMPARE(parts.sequence, 1);
        QCOMPARE(parts.prefix, kind == KindScheduledRecord ? QStringLiteral("CH7-131073") : QStringLiteral("Gate_West_CH7"));
        QCOMPARE(isVideoFileName(path), video);
    }

    void namesOutsideTheGrammarDoNotParse_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "front door.rf";
        QTest::newRow("letters in the stamp") << "Gate_CH1_2_12_345_2024030514070x.png";
        QTest::newRow("no ids") << "Gate_20240305140709.png";
        QTest::newRow("no date") << "Gate_CH1_2_12_345_20241305140709.png";
    }

    void namesOutsideTheGrammarDoNotParse()
    {
        QFETCH(QString, name);
        QVERIFY(!parseName(name, nullptr));
    }

    void capturesOfPlayedFilesKeepTheirSource()
    {
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        NameParts parts;
        const QString own = makeCaptureNameFromVideo(QStringLiteral("/x/20240305/Gate_CH1_5_12_345_20240305140709_003.rf"));
        QVERIFY(own.startsWith(pictures() + QLatin1Char('/') + today + QStringLiteral("/Gate_CH1_512_12_345_")));
        QVERIFY(parseName(own, &parts));
        QCOMPARE(parts.kind, qint64(512));
        QVERIFY(!isVideoFileName(own));
        const QString other = makeCaptureNameFromVideo(QStringLiteral("/x/front door.rf"));
        QVERIFY(QFileInfo(other).fileName().startsWith(QStringLiteral("front door_512_0_0_")));
        QVERIFY(other.endsWith(QStringLiteral(".png")));
    }

    void descriptionNamesKindTimeFolderAndFile()
    {
        const QString path = pictures() + QStringLiteral("/20240305/Gate_CH1_2_12_345_20240305140709_001.png");
        const QStringList lines = describePicture(path).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.at(0).endsWith(uiText(75)));
        QVERIFY(lines.at(1).contains(QStringLiteral("2024/03/05")));
        QVERIFY(lines.at(1).endsWith(QStringLiteral("14:07:09")));
        QVERIFY(lines.at(2).endsWith(pictures() + QStringLiteral("/20240305")));
        QVERIFY(lines.at(3).endsWith(QStringLiteral("Gate_CH1_2_12_345_20240305140709_001.png")));
    }

    void folderSearchSkipsWhatIsNotANameOfItsChannel()
    {
        const QString day = m_dir.filePath(QStringLiteral("search/20240305"));
        const QStringList names = {
            "Gate_CH1_2_12_345_20240305080000.png",     // found
            "Gate_CH1_2_12_345_20240305080000_001.png", // found
            "Gate_CH1_8_12_345_20240305090000.png",     // kind 8 outside the mask
            "Gate_CH1_2_12_999_20240305080000.png",     // another channel
            "Gate_CH1_2_13_345_20240305080000.png",     // another group device
            "Gate_CH1_2_12_345_20240305240000.png",     // hour 24
            "Gate_CH1_2_12_345_20240305086000.png",     // minute 60
            "Gate_CH1_2_12_345_2024030508000x.png",     // not digits
            "CH1-131073_12_345_20240305080000.png",     // scheduled
            "a_1_2_3_4.png",                            // too short
            "Gate_CH1_2_12_345_20240305230000.png",     // after the window
        };
        for (const QString &n : names)
            touch(QDir(day).filePath(n));
        TestChannel gate(QStringLiteral("Gate"), 12, 345, 0);
        QStringList found;
        searchChannelFilesInFolder(found, gate.groupDevice.get(), gate.channel, 2, day, QTime(7, 0), QTime(22, 0),
                                   {QStringLiteral("*.png")});
        QStringList expected = {QDir(day).filePath(names.at(0)), QDir(day).filePath(names.at(1))};
        QCOMPARE(found, expected);
    }

    void searchesOverSeveralDaysUseTheirWindows()
    {
        const QString root = m_dir.filePath(QStringLiteral("days"));
        const QStringList names = {"20240305/Gate_CH1_2_12_345_20240305080000.png",
                                   "20240305/Gate_CH1_2_12_345_20240305200000.png",
                                   "20240306/Gate_CH1_2_12_345_20240306000000.png",
                                   "20240306/Gate_CH1_2_12_345_20240306235959.png",
                                   "20240307/Gate_CH1_2_12_345_20240307060000.png",
                                   "20240307/Gate_CH1_2_12_345_20240307180000.png"};
        for (const QString &n : names)
            touch(QDir(root).filePath(n));
        QStringList found;
        searchChannelFiles(found, nullptr, nullptr, 0, {root, m_dir.filePath(QStringLiteral("no-such-root"))},
                           QDateTime(QDate(2024, 3, 5), QTime(10, 0)), QDateTime(QDate(2024, 3, 7), QTime(10, 0)),
                           {QStringLiteral("*.png")});
        QStringList expected;
        for (int i : {1, 2, 3, 4})
            expected.append(QDir(root).filePath(names.at(i)));
        QCOMPARE(found, expected);
    }

    void orphanSearchFindsFilesOfRemovedDevices()
    {
        const QString day = m_dir.filePath(QStringLiteral("orphans/20240305"));
        const QStringList names = {"Gate_CH1_2_12_345_20240305080000.png",  // known
                                   "Gate_CH2_2_12_346_20240305080000.png",  // channel removed
                                   "Old_CH1_5_40_400_20240305080000.rf",    // device removed
                                   "CH1-131073_41_401_20240305080000.rf",   // scheduled, device removed
                                   "Gate_CH1_2_12_345_20240304080000.png"}; // outside the time
        for (const QString &n : names)
            touch(QDir(day).filePath(n));
        QStringList found;
        searchOrphanFilesInFolder(found, day, {12}, {345}, QDateTime(QDate(2024, 3, 5), QTime(0, 0)),
                                  QDateTime(QDate(2024, 3, 5), QTime(23, 0)), {});
        QStringList expected;
        for (int i : {3, 1, 2}) // listed by name, ignoring case
            expected.append(QDir(day).filePath(names.at(i)));
        QCOMPARE(found, expected);
    }

    void thumbnailsPreferJpeg()
    {
        const QString video = m_dir.filePath(QStringLiteral("thumbs/a.rf"));
        touch(video);
        QVERIFY(thumbnailOfVideo(video, false).isNull());
        touch(m_dir.filePath(QStringLiteral("thumbs/a.png")));
        QCOMPARE(thumbnailOfVideo(video, false), m_dir.filePath(QStringLiteral("thumbs/a.png")));
        touch(m_dir.filePath(QStringLiteral("thumbs/a.jpg")));
        QCOMPARE(thumbnailOfVideo(video, false), m_dir.filePath(QStringLiteral("thumbs/a.jpg")));
        QCOMPARE(snapshotNameOfVideo(video), m_dir.filePath(QStringLiteral("thumbs/a.png")));
        // Not a record file: no picture comes of it.
        QVERIFY(createSnapshotOfVideo(m_dir.filePath(QStringLiteral("thumbs/b.rf"))).isNull());
    }

    void microsecondsRoundToTheNearestSecondInUtc_data()
    {
        QTest::addColumn<quint64>("microseconds");
        QTest::addColumn<QDateTime>("time");
        const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc());
        QTest::newRow("zero") << quint64(0) << epoch;
        QTest::newRow("just below a half") << quint64(1499999) << epoch.addSecs(1);
        QTest::newRow("a half rounds up") << quint64(1500000) << epoch.addSecs(2);
        QTest::newRow("2024") << quint64(1709647629) * 1000000 << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone::utc());
    }

    void microsecondsRoundToTheNearestSecondInUtc()
    {
        QFETCH(quint64, microseconds);
        QFETCH(QDateTime, time);
        const QDateTime t = microsecondsToDateTime(microseconds);
        QCOMPARE(t, time);
        QCOMPARE(t.timeSpec(), Qt::UTC);
        QCOMPARE(t.time(), time.time()); // no zone conversion of the fields
    }

    void dateTimesGiveTheFirstMicrosecondOfTheirSecond()
    {
        const QDateTime one(QDate(1970, 1, 1), QTime(0, 0, 1), QTimeZone::utc());
        QCOMPARE(dateTimeToMicroseconds(one), qint64(500000));
        // Local fields are read as they stand.
        const QDateTime local(QDate(2024, 3, 5), QTime(14, 7, 9));
        const qint64 us = dateTimeToMicroseconds(local);
        QCOMPARE(us, qint64(1709647629) * 1000000 - 500000);
        QCOMPARE(microsecondsToDateTime(quint64(us)).time(), local.time());
        QCOMPARE(microsecondsToDateTime(quint64(us)).date(), local.date());
    }

    // A device's times are its wall clock: a recording is named and filed by the wall-clock time it
    // was made at, in whatever zone the console runs, on the days the clock skips or repeats an hour.
    void recordingsAreNamedAndFiledByTheDevicesWallClock_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("wall"); // wall-clock fields, marked UTC to be zoneless
        const QDateTime evening(QDate(2026, 12, 16), QTime(20, 38, 55));
        const QDateTime beforeMidnight(QDate(2026, 12, 16), QTime(23, 59, 59));
        for (const char *zone : {"UTC", "Etc/GMT-13", "Etc/GMT+11", "America/New_York", "Asia/Shanghai"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 evening").arg(QLatin1String(zone)))) << QByteArray(zone) << evening;
            QTest::newRow(qPrintable(QStringLiteral("%1 before midnight").arg(QLatin1String(zone))))
                << QByteArray(zone) << beforeMidnight;
        }
        QTest::newRow("hour the clock skips") << QByteArray("America/New_York")
                                              << QDateTime(QDate(2026, 3, 8), QTime(2, 30), Qt::UTC);
        QTest::newRow("hour the clock repeats") << QByteArray("America/New_York")
                                                << QDateTime(QDate(2026, 11, 1), QTime(1, 30), Qt::UTC);
    }
    void recordingsAreNamedAndFiledByTheDevicesWallClock()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, wall);
        const ScopedTimeZone inZone(zone);
        TestChannel gate(QStringLiteral("Gate"), 12, 345, 0);
        m_config->recordType.setValue(0);
        // What a device reports: its wall clock in microseconds, labelled UTC.
        const quint64 reported = quint64(QDateTime(wall.date(), wall.time(), Qt::UTC).toSecsSinceEpoch()) * 1000000;
        const QDateTime start = microsecondsToDateTime(reported);
        const QString day = wall.toString(QStringLiteral("yyyyMMdd"));
        const QString stamp = wall.toString(QStringLiteral("yyyyMMddhhmmss"));
        QCOMPARE(makeLocalRecordFileName(start, gate.channel, KindScheduledRecord),
                 QDir::cleanPath(savePath()) + QStringLiteral("/%1/CH1-131073_12_345_%2.rf").arg(day, stamp));
        resetTimeStamps(); // the first name of its second again
        const QString manual = makeRecordFileNameAt(start, gate.channel, KindLiveRecord);
        QCOMPARE(manual, videos() + QStringLiteral("/%1/Gate_CH1_5_12_345_%2.rf").arg(day, stamp));
        // Read back as the same wall-clock time, by the name and by the index's text.
        NameParts parts;
        QVERIFY(parseName(manual, &parts));
        QCOMPARE(parts.stamp, start);
        QCOMPARE(deviceTimeFromText(start.toString(QStringLiteral("yyyyMMdd hh:mm:ss")),
                                    QStringLiteral("yyyyMMdd hh:mm:ss")),
                 start);
        QCOMPARE(asDeviceTime(wall), start);
    }

    // The most time that can have passed between two readings of the local clock, its changes
    // counted; the rule that tells a save path keeps too little relies on it.
    void timeBetweenWallClockReadingsCountsTheClockChanges_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("earlier"); // wall-clock fields, marked UTC to be zoneless
        QTest::addColumn<QDateTime>("later");
        QTest::addColumn<qint64>("seconds");
        const QDate summer(2026, 6, 1);
        const QDate setBack(2026, 11, 1);   // 02:00 EDT becomes 01:00 EST
        const QDate setForward(2026, 3, 8); // 02:00 EST becomes 03:00 EDT
        for (const char *zone : {"UTC", "Etc/GMT-13", "Etc/GMT+11", "America/New_York"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 half an hour").arg(QLatin1String(zone))))
                << QByteArray(zone) << QDateTime(summer, QTime(10, 0), Qt::UTC) << QDateTime(summer, QTime(10, 30), Qt::UTC) << qint64(1800);
            QTest::newRow(qPrintable(QStringLiteral("%1 later before earlier").arg(QLatin1String(zone))))
                << QByteArray(zone) << QDateTime(summer, QTime(10, 30), Qt::UTC) << QDateTime(summer, QTime(10, 10), Qt::UTC) << qint64(-1200);
        }
        const QByteArray ny("America/New_York");
        QTest::newRow("over the set back") << ny << QDateTime(setBack, QTime(0, 30), Qt::UTC) << QDateTime(setBack, QTime(2, 30), Qt::UTC)
                                           << qint64(3 * 3600);
        QTest::newRow("into the repeated hour") << ny << QDateTime(setBack, QTime(0, 30), Qt::UTC)
                                                << QDateTime(setBack, QTime(1, 30), Qt::UTC) << qint64(2 * 3600);
        QTest::newRow("one reading of the repeated hour") << ny << QDateTime(setBack, QTime(1, 30), Qt::UTC)
                                                          << QDateTime(setBack, QTime(1, 30), Qt::UTC) << qint64(3600);
        QTest::newRow("repeated hour, earlier reading ahead")
            << ny << QDateTime(setBack, QTime(1, 50), Qt::UTC) << QDateTime(setBack, QTime(1, 10), Qt::UTC) << qint64(1200);
        QTest::newRow("over the set forward") << ny << QDateTime(setForward, QTime(1, 30), Qt::UTC)
                                              << QDateTime(setForward, QTime(3, 30), Qt::UTC) << qint64(3600);
        // A POSIX rule: the same changes without the zone database.
        QTest::newRow("rule, over the set back") << QByteArray("EST5EDT,M3.2.0,M11.1.0") << QDateTime(setBack, QTime(0, 30), Qt::UTC)
                                                 << QDateTime(setBack, QTime(2, 30), Qt::UTC) << qint64(3 * 3600);
    }
    void timeBetweenWallClockReadingsCountsTheClockChanges()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, earlier);
        QFETCH(QDateTime, later);
        QFETCH(qint64, seconds);
        const ScopedTimeZone inZone(zone);
        QCOMPARE(secondsBetweenWallTimes(asDeviceTime(earlier), asDeviceTime(later)), seconds);
    }

    // The day Local Playback shows runs from one local midnight to the next: 25 hours the day the
    // clock is set back (its hour 01 read twice), 23 the day it goes forward (its hour 02 never
    // read). The player's time line is the day's midnight plus the position.
    void localDayLastsAsTheClockRuns_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("hours");
        QTest::addColumn<QStringList>("hourly"); // the wall clock at each whole hour of the day
        auto clock = [](std::initializer_list<int> hours) {
            QStringList texts;
            for (int h : hours)
                texts << QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
            return texts;
        };
        const QStringList plain = clock({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});
        const QDate setBack(2026, 11, 1);
        const QDate setForward(2026, 3, 8);
        for (const char *zone : {"UTC", "Etc/GMT-13", "Etc/GMT+11", "America/New_York", "EST5EDT,M3.2.0,M11.1.0"})
            QTest::newRow(qPrintable(QStringLiteral("%1 plain day").arg(QLatin1String(zone))))
                << QByteArray(zone) << QDate(2026, 6, 1) << 24 << plain;
        for (const char *zone : {"America/New_York", "EST5EDT,M3.2.0,M11.1.0"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 set back").arg(QLatin1String(zone))))
                << QByteArray(zone) << setBack << 25
                << clock({0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});
            QTest::newRow(qPrintable(QStringLiteral("%1 set forward").arg(QLatin1String(zone))))
                << QByteArray(zone) << setForward << 23
                << clock({0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});
        }
        // A quarter-hour rule: 02:00 KDT goes back to 01:00 KST on the third Thursday of December.
        QTest::newRow("quarter-hour rule set back") << QByteArray("KST+15:15KDT+14:15,M12.1.4/0,M12.3.4/2")
            << QDate(2026, 12, 17) << 25
            << clock({0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});
        // A rule changing at the very hour this test chooses, far from any real zone's.
        QTest::newRow("rule set back at 03:00 on 20 May") << QByteArray("XST-2XDT-3,M4.1.0/3,J140/3") << QDate(2026, 5, 20) << 25
            << clock({0, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23});
    }
    void localDayLastsAsTheClockRuns()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, date);
        QFETCH(int, hours);
        QFETCH(QStringList, hourly);
        const ScopedTimeZone inZone(zone);
        const LocalDay day(date);
        QVERIFY(day.isValid());
        QCOMPARE(day.length(), hours * 3600);
        QCOMPARE(day.startSecs(), date.startOfDay(Qt::LocalTime).toSecsSinceEpoch());
        QStringList read;
        for (int h = 0; h < hours; ++h)
            read << day.wallTimeAt(h * 3600).toString(QStringLiteral("hh:mm"));
        QCOMPARE(read, hourly);
        QCOMPARE(day.wallTimeAt(day.length()), QDateTime(date.addDays(1), QTime(0, 0), Qt::UTC));
        // One mapping both ways between positions and the player's times.
        const QDateTime midnight(date, QTime(0, 0), Qt::UTC);
        for (qint64 position : {qint64(0), qint64(5400), qint64(day.length() - 1)}) {
            QCOMPARE(day.playTimeAt(position), midnight.addSecs(position));
            QCOMPARE(day.positionOfPlayTime(day.playTimeAt(position)), position);
        }
    }

    // A recording of an hour the clock repeated is placed in its pass: by the modification time
    // that fits the end of only one, else after the recording written before it when it starts
    // before that one's end, else in the first. Outside the hour the wall time says it all.
    void recordingIsPlacedInItsPassOfARepeatedHour_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("start");    // wall clock, marked UTC
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QDateTime>("modified"); // an instant; null: unknown
        QTest::addColumn<QDateTime>("previousEnd"); // an instant; null: none written before
        QTest::addColumn<QDateTime>("placedStart"); // instants
        QTest::addColumn<QDateTime>("placedEnd");
        const QDate day(2026, 11, 1); // 02:00 EDT (06:00 UTC) becomes 01:00 EST
        auto wall = [day](int h, int m) { return QDateTime(day, QTime(h, m), Qt::UTC); };
        auto utc = [day](int h, int m, int s = 0) { return QDateTime(day, QTime(h, m, s), Qt::UTC); };
        const QDateTime none;
        const QDateTime copiedLater(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC); // fits no pass
        for (const char *zone : {"America/New_York", "EST5EDT,M3.2.0,M11.1.0"}) {
            const QByteArray z(zone);
            auto row = [&](const char *name) {
                return &QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(zone), QLatin1String(name))));
            };
            *row("before the hour") << z << wall(0, 10) << wall(0, 40) << none << none << utc(4, 10) << utc(4, 40);
            *row("after the hour") << z << wall(3, 0) << wall(3, 30) << none << none << utc(8, 0) << utc(8, 30);
            *row("modified at the first end") << z << wall(1, 10) << wall(1, 40) << utc(5, 40, 5) << none << utc(5, 10) << utc(5, 40);
            *row("modified at the second end") << z << wall(1, 10) << wall(1, 40) << utc(6, 40, 30) << none << utc(6, 10) << utc(6, 40);
            *row("modified time before the order") << z << wall(1, 10) << wall(1, 40) << utc(5, 40) << utc(5, 50) << utc(5, 10) << utc(5, 40);
            *row("no fit, written after a later end") << z << wall(1, 10) << wall(1, 40) << copiedLater << utc(5, 50) << utc(6, 10) << utc(6, 40);
            *row("no fit, written after an earlier end") << z << wall(1, 10) << wall(1, 40) << copiedLater << utc(5, 5) << utc(5, 10) << utc(5, 40);
            *row("unknown, after a second-pass recording") << z << wall(1, 10) << wall(1, 40) << none << utc(6, 5) << utc(6, 10) << utc(6, 40);
            *row("no fit, nothing before: first pass") << z << wall(1, 10) << wall(1, 40) << copiedLater << none << utc(5, 10) << utc(5, 40);
            *row("ends after the hour: second pass") << z << wall(1, 40) << wall(2, 10) << none << none << utc(6, 40) << utc(7, 10);
            *row("begins before the hour: first pass") << z << wall(0, 50) << wall(1, 20) << utc(6, 20) << none << utc(4, 50) << utc(5, 20);
            *row("day the clock goes forward") << z << QDateTime(QDate(2026, 3, 8), QTime(1, 30), Qt::UTC)
                << QDateTime(QDate(2026, 3, 8), QTime(3, 30), Qt::UTC) << none << none
                << QDateTime(QDate(2026, 3, 8), QTime(6, 30), Qt::UTC) << QDateTime(QDate(2026, 3, 8), QTime(7, 30), Qt::UTC);
        }
        // The recording engine closes every file at the set back, with the wall time of the change
        // for its end (02:00, which the first pass never reads): such a file lies in the first
        // pass, and one of the second pass ending at 02:00 stays there. On the hour in New York; at
        // a quarter past in a rule whose clock goes back from 02:00 KDT (16:15 UTC) to 01:00 KST.
        struct SetBackDay {
            const char *zone;
            QDate day;
            int firstOffset; // seconds east of UTC in the first pass
        };
        for (const SetBackDay &z : {SetBackDay{"America/New_York", day, -4 * 3600},
                                    SetBackDay{"EST5EDT,M3.2.0,M11.1.0", day, -4 * 3600},
                                    SetBackDay{"KST+15:15KDT+14:15,M12.1.4/0,M12.3.4/2", QDate(2026, 12, 17), -(14 * 3600 + 900)}}) {
            const QByteArray zone(z.zone);
            auto row = [&](const char *name) {
                return &QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(z.zone), QLatin1String(name))));
            };
            auto at = [&](int h, int m, int s = 0) { return QDateTime(z.day, QTime(h, m, s), Qt::UTC); };
            auto firstPass = [&](int h, int m, int s = 0) { return at(h, m, s).addSecs(-z.firstOffset); };
            auto secondPass = [&](int h, int m, int s = 0) { return firstPass(h, m, s).addSecs(3600); };
            const QDateTime change = firstPass(2, 0);
            *row("closed at the set back") << zone << at(1, 45, 26) << at(2, 0) << change.addSecs(1) << none
                                           << firstPass(1, 45, 26) << change;
            *row("closed at the set back, time unknown") << zone << at(1, 45, 26) << at(2, 0) << none << none
                                                         << firstPass(1, 45, 26) << change;
            *row("closed at the set back, copied") << zone << at(1, 45, 26) << at(2, 0) << copiedLater << none
                                                   << firstPass(1, 45, 26) << change;
            *row("closed at the set back, begun before the hour") << zone << at(0, 30) << at(2, 0) << none << none
                                                                  << firstPass(0, 30) << change;
            *row("closed a second before the set back") << zone << at(1, 45, 26) << at(1, 59, 59) << change << none
                                                        << firstPass(1, 45, 26) << firstPass(1, 59, 59);
            *row("next, begun at the set back") << zone << at(1, 0) << at(1, 1) << secondPass(1, 1, 2) << change
                                                << change << secondPass(1, 1);
            *row("next, time unknown") << zone << at(1, 0) << at(1, 1) << none << change << change << secondPass(1, 1);
            *row("second pass to 02:00, modified there") << zone << at(1, 30) << at(2, 0) << secondPass(2, 0, 3) << none
                                                         << secondPass(1, 30) << secondPass(2, 0);
            *row("second pass to 02:00, after a second-pass recording")
                << zone << at(1, 30) << at(2, 0) << copiedLater << secondPass(1, 30) << secondPass(1, 30) << secondPass(2, 0);
        }
        for (const char *zone : {"UTC", "Etc/GMT-13", "Etc/GMT+11"}) {
            const int offset = QByteArray(zone) == "UTC" ? 0 : QByteArray(zone) == "Etc/GMT-13" ? 13 : -11;
            QTest::newRow(qPrintable(QStringLiteral("%1 no change").arg(QLatin1String(zone))))
                << QByteArray(zone) << wall(1, 10) << wall(1, 40) << none << utc(5, 50)
                << wall(1, 10).addSecs(-offset * 3600) << wall(1, 40).addSecs(-offset * 3600);
        }
    }
    void recordingIsPlacedInItsPassOfARepeatedHour()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QDateTime, modified);
        QFETCH(QDateTime, previousEnd);
        QFETCH(QDateTime, placedStart);
        QFETCH(QDateTime, placedEnd);
        const ScopedTimeZone inZone(zone);
        const RealSpan span = placeRecording(start, end, modified, previousEnd.isValid() ? previousEnd.toSecsSinceEpoch() : 0);
        QCOMPARE(QDateTime::fromSecsSinceEpoch(span.start, Qt::UTC), placedStart);
        QCOMPARE(QDateTime::fromSecsSinceEpoch(span.end, Qt::UTC), placedEnd);
    }

    void buffersHoldWholeCharactersAndEndInNul()
    {
        char buffer[kPathBufferSize];
        std::memset(buffer, 'x', sizeof buffer);
        QVERIFY(!copyToBuffer(buffer, QString(300, QLatin1Char('a')), kPathBufferSize));
        QCOMPARE(int(std::strlen(buffer)), 259);
        QVERIFY(!fitsBuffer(QString(300, QLatin1Char('a')), kPathBufferSize));
        // Two bytes a character: 259 would cut the 130th in half.
        QVERIFY(!copyToBuffer(buffer, QString(200, QChar(0xE9)), kPathBufferSize));
        QCOMPARE(int(std::strlen(buffer)), 258);
        QCOMPARE(QString::fromUtf8(buffer), QString(129, QChar(0xE9)));
        QVERIFY(copyToBuffer(buffer, QStringLiteral("/a/b.rf"), kPathBufferSize));
        QCOMPARE(QByteArray(buffer), QByteArray("/a/b.rf"));
        // Nothing happens for an empty text or no buffer.
        QVERIFY(!copyToBuffer(buffer, QString(), kPathBufferSize));
        QCOMPARE(QByteArray(buffer), QByteArray("/a/b.rf"));
        QVERIFY(!copyToBuffer(nullptr, QStringLiteral("x"), kPathBufferSize));
    }
};

QTEST_MAIN(tst_FileSearch)
#include "tst_filesearch.moc"
