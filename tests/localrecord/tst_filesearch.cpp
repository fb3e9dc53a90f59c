/*
 * Exercises the FileSearch functions that build names for captures and recordings, parse them
 * back, find files by them and convert device times. Names are built from a TestChannel and a
 * time, placed in a day folder under the picture, video or save folder, and compared with literal
 * paths; the search tests instead lay out empty files and compare the lists found. The time stamp
 * sequence and the configuration outlive a single test, so init() resets both before each one. The
 * save path and the volume list have to be in place before ZKTreeModel is first asked for.
 */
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

// One temporary tree serves the whole run. Files made by one test stay there for the later ones,
// which is why the search tests use folders of their own: search, days, orphans and thumbs.
class tst_FileSearch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set in initTestCase(). Qt Test runs no test when that function fails, so init() and the
    // tests can use the pointer without checking it.
    AppConfig *m_config = nullptr;

    QString pictures() const { return m_dir.filePath(QStringLiteral("pictures")); }
    QString videos() const { return m_dir.filePath(QStringLiteral("videos")); }
    // Ends in a slash, unlike the two folders above, and currentSavePath() gives it back in that
    // form. Built names are compared after QDir::cleanPath() has dropped the slash.
    QString savePath() const { return m_dir.filePath(QStringLiteral("save/")); }

    // Makes an empty file, which is enough where a search goes by the name. QFile does not create
    // folders, so the parent comes first.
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
        // QSettings puts the array's name and entry number in front of each key set between
        // beginWriteArray() and endArray(). The index of the current path belongs beside the
        // entries, not inside one, so it is written after endArray().
        s->beginWriteArray(QStringLiteral("LocalRecordSaveMng"), 1);
        s->setArrayIndex(0);
        s->setValue(QStringLiteral("Filepath"), savePath());
        s->setValue(QStringLiteral("flag"), 1);
        s->setValue(QStringLiteral("Identity"), SavePathIdentity::mark(savePath()));
        s->endArray();
        s->setValue(QStringLiteral("LocalRecordSaveMng/curSavePathInfoIndex"), 0);
        // Replaces the machine's disks with one volume rooted at the temporary directory, so the
        // outcome does not depend on where the test runs. It is installed before getInstance() so
        // that the model can see it from the start.
        ZKTreeModel::setVolumeSource([this] {
            Platform::DiskVolume v;
            v.rootPath = m_dir.path();
            return QList<Platform::DiskVolume>{v};
        });
        QVERIFY(ZKTreeModel::getInstance());
        QCOMPARE(ZKTreeModel::getInstance()->currentSavePath(), savePath());
    }

    // Without the reset, a stamp used by an earlier test would come back here with a sequence
    // number, and a record type or flag left behind would change the suffixes. The picture folder
    // is not reset here; a test that changes it puts it back itself.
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
        // Milliseconds do not count: 300 ms later is still 14:07:09, so the name gets _001, and
        // the same second asked for again gets _002. The following second starts plain.
        QCOMPARE(timeStamp(s.addMSecs(300)), QStringLiteral("20240305140709_001"));
        QCOMPARE(timeStamp(s), QStringLiteral("20240305140709_002"));
        QCOMPARE(timeStamp(s.addSecs(1)), QStringLiteral("20240305140710"));
    }

    // A second has 1000 names: the plain stamp and _001 to _999. The next request takes the plain
    // stamp of the second after it, which just before midnight also belongs to the next day.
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
        // Uses up the plain stamp and the 999 numbered ones.
        for (int i = 0; i < 1000; ++i)
            timeStamp(second);
        QCOMPARE(timeStamp(second), borrowed);
        // Still in the same real second, or in the borrowed one: the sequence goes on.
        QCOMPARE(timeStamp(second.addSecs(1)), next);
        // The clock still says the original second, yet the sequence does not go back to it: the
        // plain borrowed stamp and its _001 are taken, so _002 follows.
        QCOMPARE(timeStamp(second), borrowed + QStringLiteral("_002"));
    }

    // Each thread appends to its own list, so the sequence behind timeStamp() is what they share.
    // Together they ask for 1400 names of one second, more than its 1000, so the step into the
    // borrowed second happens under contention too.
    void twoThreadsNeverGetOneName()
    {
        const QDateTime t(QDate(2024, 3, 5), QTime(9, 0, 0));
        QStringList a, b;
        {
            JoinedThread ta([&] { for (int i = 0; i < 700; ++i) a.append(timeStamp(t)); });
            JoinedThread tb([&] { for (int i = 0; i < 700; ++i) b.append(timeStamp(t)); });
        }
        // Both lists are read after the inner block has ended the two JoinedThread objects. A name
        // given out twice would merge in the set and leave fewer than 1400.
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
        // The reset sequence would offer the plain stamp again. The file touched above occupies
        // that name, so the next number is taken.
        const QString second = makeCaptureFileNameAt(t, gate.channel, KindLiveCapture);
        QVERIFY(second != first);
        QVERIFY(second.endsWith(QStringLiteral("20240305100000_001.png")));
    }

    // A name reads device, CH and channel number, kind, group device id, channel id and stamp,
    // joined by underscores. A scheduled name leaves out the device and joins the kind to the
    // channel with a hyphen. The channel index given to TestChannel counts from zero, so 0 becomes
    // CH1.
    void namesFollowTheGrammar_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("factoryType");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("recordType");
        QTest::addColumn<QString>("expected"); // below the picture ("P"), video ("V") or save ("S") folder

        QTest::newRow("live capture") << "Gate" << -1 << 2 << 0 << "P/20240305/Gate_CH1_2_12_345_20240305140709.png";
        QTest::newRow("live recording") << "Gate" << -1 << 5 << 0 << "V/20240305/Gate_CH1_5_12_345_20240305140709.rf";
        // Slash and colon become underscores, since they would split the path or be refused as a
        // file name on some systems; the question mark stays.
        QTest::newRow("separators in the device name") << "a/b:c?d" << -1 << 2 << 0
                                                       << "P/20240305/a_b_c?d_CH1_2_12_345_20240305140709.png";
        // Factory type 1 puts .rm in front of the .rf suffix; the rows with -1 and 0 do not get
        // it.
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
        // Scheduled has to be tested first: 131073 is odd as well and would otherwise take the
        // branch for manual recordings. Apart from it, odd kinds are recordings and even kinds
        // captures.
        if (kind == KindScheduledRecord)
            path = makeLocalRecordFileName(t, gate.channel, kind);
        else if (kind & 1)
            path = makeRecordFileNameAt(t, gate.channel, kind);
        else
            path = makeCaptureFileNameAt(t, gate.channel, kind);
        // The first letter of the expected text selects the root folder, and mid(1) then leaves
        // the part from the slash on, so "P/20240305/x.png" is compared as the picture folder
        // followed by "/20240305/x.png".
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
        // The flag replaces rf with avi in the first place instead of removing it, so the list
        // keeps its four entries and avi appears twice.
        QCOMPARE(videoSuffixes(), QStringList({"avi", "avi", "264", "mp4"}));
        m_config->setFlag(39, false);
        QCOMPARE(videoSuffixes(), QStringList({"rf", "avi", "264", "mp4"}));
    }

    void anEmptyFolderSettingGivesNoName()
    {
        TestChannel gate(QStringLiteral("Gate"), 12, 345, 0);
        m_config->picturePath.setValue(QString());
        // The result is a null string, not a path relative to the working directory. Captures
        // taken from a played file go to the same folder and give null as well.
        QVERIFY(makeCaptureFileName(gate.channel, KindLiveCapture).isNull());
        QVERIFY(makeCaptureNameFromVideo(QStringLiteral("/v/a.rf")).isNull());
        // init() does not restore this setting, and later tests build paths under it.
        m_config->picturePath.setValue(pictures());
        // A missing channel is answered with a null name too.
        QVERIFY(makeRecordFileName(nullptr, KindLiveRecord).isNull());
    }

    void namesParseBack_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("video");
        // The expected answer follows the lowest bit: 5, 17, 129, 257, 1025 and 16385 are video,
        // the even kinds are not.
        for (int kind : {2, 5, 8, 17, 129, 257, 512, 1025, 8192, 16385, 262144})
            QTest::newRow(qPrintable(QString::number(kind))) << kind << bool(kind & 1);
        QTest::newRow("scheduled") << 131073 << false; // no "_" in front of its kind
    }

    void namesParseBack()
    {
        QFETCH(int, kind);
        QFETCH(bool, video);
        // The underscore inside the device name means that the fields cannot be counted from the
        // left; the prefix is whatever stands before the kind. Channel index 6 gives CH7.
        TestChannel gate(QStringLiteral("Gate_West"), 12, 345, 6);
        const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9));
        timeStamp(t); // the name below is the second of its second
        // Captures are named through the recording function here as well. The kind is read from
        // its field and not from the suffix, so an even kind in a .rf name is still not a video.
        const QString path = kind == KindScheduledRecord ? makeLocalRecordFileName(t, gate.channel, kind)
                                                         : makeRecordFileNameAt(t, gate.channel, kind);
        NameParts parts;
        QVERIFY(parseName(path, &parts));
        QCOMPARE(parts.kind, qint64(kind));
        QCOMPARE(parts.groupDeviceId, qint64(12));
        QCOMPARE(parts.channelId, qint64(345));
        QCOMPARE(parts.stamp, asDeviceTime(t));
        QCOMPARE(parts.sequence, 1);
        // For a scheduled name the prefix keeps the hyphen and the kind, although the kind is also
        // returned in its own field.
        QCOMPARE(parts.prefix, kind == KindScheduledRecord ? QStringLiteral("CH7-131073") : QStringLiteral("Gate_West_CH7"));
        QCOMPARE(isVideoFileName(path), video);
    }

    void namesOutsideTheGrammarDoNotParse_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "front door.rf";
        QTest::newRow("letters in the stamp") << "Gate_CH1_2_12_345_2024030514070x.png";
        QTest::newRow("no ids") << "Gate_20240305140709.png";
        // Fourteen digits are not enough: 20241305 would be the fifth day of month 13.
        QTest::newRow("no date") << "Gate_CH1_2_12_345_20241305140709.png";
    }

    void namesOutsideTheGrammarDoNotParse()
    {
        QFETCH(QString, name);
        // The parts are not needed for a refusal, so no place is given for them.
        QVERIFY(!parseName(name, nullptr));
    }

    void capturesOfPlayedFilesKeepTheirSource()
    {
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        NameParts parts;
        const QString own = makeCaptureNameFromVideo(QStringLiteral("/x/20240305/Gate_CH1_5_12_345_20240305140709_003.rf"));
        // Device, channel and both ids are taken over from the played file, while kind 5 becomes
        // 512 and the stamp is new. The capture is filed under today and not under the recording's
        // day, 20240305.
        QVERIFY(own.startsWith(pictures() + QLatin1Char('/') + today + QStringLiteral("/Gate_CH1_512_12_345_")));
        QVERIFY(parseName(own, &parts));
        QCOMPARE(parts.kind, qint64(512));
        QVERIFY(!isVideoFileName(own));
        // A file whose name does not parse lends its whole base name as the prefix, and both ids
        // become 0, so the capture's name still has all its fields.
        const QString other = makeCaptureNameFromVideo(QStringLiteral("/x/front door.rf"));
        QVERIFY(QFileInfo(other).fileName().startsWith(QStringLiteral("front door_512_0_0_")));
        QVERIFY(other.endsWith(QStringLiteral(".png")));
    }

    void descriptionNamesKindTimeFolderAndFile()
    {
        const QString path = pictures() + QStringLiteral("/20240305/Gate_CH1_2_12_345_20240305140709_001.png");
        const QStringList lines = describePicture(path).split(QLatin1Char('\n'));
        // One line each for kind, time, folder and file name, in that order. The lines are checked
        // by how they end because a label may stand in front of the value.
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
        // The kind argument is a bit mask: 2 lets kind 2 through, while 8 & 2 is 0. The window is
        // 07:00 to 22:00, which leaves out the file of 23:00. What is found comes back with its
        // folder, in name order.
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
        // Without a device and a channel, and with mask 0, nothing is filtered by id or kind. The
        // root that does not exist adds nothing and does not stop the search.
        QStringList found;
        searchChannelFiles(found, nullptr, nullptr, 0, {root, m_dir.filePath(QStringLiteral("no-such-root"))},
                           QDateTime(QDate(2024, 3, 5), QTime(10, 0)), QDateTime(QDate(2024, 3, 7), QTime(10, 0)),
                           {QStringLiteral("*.png")});
        QStringList expected;
        // The start time cuts only the first day and the end time only the last. File 0, at 08:00
        // on the 5th, is before 10:00, and file 5, at 18:00 on the 7th, is after it; the 6th
        // counts from 00:00:00 to 23:59:59.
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
        // The two sets hold the ids still known. One unknown id is enough: the CH2 file has the
        // known device 12 but channel 346. The empty filter list lets .png and .rf files through
        // alike.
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
        // With no picture beside the recording the answer is a null string, not the name a picture
        // would have.
        QVERIFY(thumbnailOfVideo(video, false).isNull());
        touch(m_dir.filePath(QStringLiteral("thumbs/a.png")));
        QCOMPARE(thumbnailOfVideo(video, false), m_dir.filePath(QStringLiteral("thumbs/a.png")));
        touch(m_dir.filePath(QStringLiteral("thumbs/a.jpg")));
        QCOMPARE(thumbnailOfVideo(video, false), m_dir.filePath(QStringLiteral("thumbs/a.jpg")));
        // The name for a new snapshot stays .png even though a.jpg now exists and is preferred for
        // display.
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
        // Half a second is the border: 1499999 gives second 1 and 1500000 gives second 2.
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
        // Comparing two QDateTime values compares instants, so the clock fields are checked
        // separately.
        QCOMPARE(t.time(), time.time()); // no zone conversion of the fields
    }

    void dateTimesGiveTheFirstMicrosecondOfTheirSecond()
    {
        const QDateTime one(QDate(1970, 1, 1), QTime(0, 0, 1), QTimeZone::utc());
        // The inverse of the rounding: 500000 is the smallest value that rounds to second 1, since
        // 499999 still rounds to 0.
        QCOMPARE(dateTimeToMicroseconds(one), qint64(500000));
        // Local fields are read as they stand.
        const QDateTime local(QDate(2024, 3, 5), QTime(14, 7, 9));
        const qint64 us = dateTimeToMicroseconds(local);
        // The local time's fields are taken as if they were UTC. Half a second below 1709647629 s
        // is the first microsecond that rounds back to 14:07:09, as the next two checks confirm.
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
        // The sign in the Etc names is reversed: Etc/GMT-13 is 13 hours ahead of UTC and
        // Etc/GMT+11 is 11 hours behind. A wrong conversion would show in the folder too: 20:38:55
        // moved by 13 hours becomes 09:38:55 on the next day.
        for (const char *zone : {"UTC", "Etc/GMT-13", "Etc/GMT+11", "America/New_York", "Asia/Shanghai"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 evening").arg(QLatin1String(zone)))) << QByteArray(zone) << evening;
            QTest::newRow(qPrintable(QStringLiteral("%1 before midnight").arg(QLatin1String(zone))))
                << QByteArray(zone) << beforeMidnight;
        }
        // In New York 02:30 does not exist on this day, so a detour through local time could not
        // keep it. On 1 November 01:30 happens twice, and local time alone does not say which one
        // is meant.
        QTest::newRow("hour the clock skips") << QByteArray("America/New_York")
                                              << QDateTime(QDate(2026, 3, 8), QTime(2, 30), Qt::UTC);
        QTest::newRow("hour the clock repeats") << QByteArray("America/New_York")
                                                << QDateTime(QDate(2026, 11, 1), QTime(1, 30), Qt::UTC);
    }
    void recordingsAreNamedAndFiledByTheDevicesWallClock()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, wall);
        // The zone is switched before any time is converted, and stays in force until the test
        // function returns.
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
        // The scheduled and the manual name draw on one sequence, so without this the manual name
        // would end in _001.
        resetTimeStamps(); // the first name of its second again
        const QString manual = makeRecordFileNameAt(start, gate.channel, KindLiveRecord);
        QCOMPARE(manual, videos() + QStringLiteral("/%1/Gate_CH1_5_12_345_%2.rf").arg(day, stamp));
        // Read back as the same wall-clock time, by the name and by the index's text.
        NameParts parts;
        QVERIFY(parseName(manual, &parts));
        QCOMPARE(parts.stamp, start);
        // The text carries no zone, so reading it as local time would give a different instant
        // from start in every zone but UTC.
        QCOMPARE(deviceTimeFromText(start.toString(QStringLiteral("yyyyMMdd hh:mm:ss")),
                                    QStringLiteral("yyyyMMdd hh:mm:ss")),
                 start);
        QCOMPARE(asDeviceTime(wall), start);
    }

    void buffersHoldWholeCharactersAndEndInNul()
    {
        char buffer[kPathBufferSize];
        // Filled with a visible letter, so that a missing NUL would make the strings below come
        // out too long.
        std::memset(buffer, 'x', sizeof buffer);
        // A text that does not fit is cut and reported with false: 300 letters leave 259 and the
        // closing NUL.
        QVERIFY(!copyToBuffer(buffer, QString(300, QLatin1Char('a')), kPathBufferSize));
        QCOMPARE(int(std::strlen(buffer)), 259);
        QVERIFY(!fitsBuffer(QString(300, QLatin1Char('a')), kPathBufferSize));
        // Two bytes a character: 259 would cut the 130th in half.
        QVERIFY(!copyToBuffer(buffer, QString(200, QChar(0xE9)), kPathBufferSize));
        // 129 characters of two bytes make 258. One more byte would be free, but half a character
        // is not valid UTF-8, so it stays unused.
        QCOMPARE(int(std::strlen(buffer)), 258);
        QCOMPARE(QString::fromUtf8(buffer), QString(129, QChar(0xE9)));
        QVERIFY(copyToBuffer(buffer, QStringLiteral("/a/b.rf"), kPathBufferSize));
        QCOMPARE(QByteArray(buffer), QByteArray("/a/b.rf"));
        // Nothing happens for an empty text or no buffer.
        QVERIFY(!copyToBuffer(buffer, QString(), kPathBufferSize));
        // The earlier path is still there: an empty text does not clear the buffer, so the return
        // value has to be checked before the content is used.
        QCOMPARE(QByteArray(buffer), QByteArray("/a/b.rf"));
        QVERIFY(!copyToBuffer(nullptr, QStringLiteral("x"), kPathBufferSize));
    }
};

// The class with Q_OBJECT is declared in this source and not in a header, so its moc file has to
// be included after it.
QTEST_MAIN(tst_FileSearch)
#include "tst_filesearch.moc"
