// Device status reports: the letter markers of live cells read from a report at its offsets,
// the kept reports of a report run with their counts, and the report file's exact lines.
#include "distributortestsupport.h"
#include "sessiontestsupport.h"

#include "common/appconfig.h"
#include "db/zkgroupchannel.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zkdevice.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// A zeroed buffer is the neutral starting point: each test sets just the bytes it is about. The
// size is a parameter because short reports follow a different disk rule and reports of other
// lengths are accepted too.
QByteArray report(int size = 896)
{
    return QByteArray(size, '\0');
}

// Writes four bytes low byte first at the offset, whatever the host's byte order. There is no
// bounds check, so offset + 4 must not exceed the size of r.
void setWord(QByteArray &r, int offset, uint32_t value)
{
    qToLittleEndian<uint32_t>(value, r.data() + offset);
}

// The switches that end "on", by letter and variant, after the given operations.
QStringList onMarkers(const QList<ZKCellMarker> &ops)
{
    // A later operation on the same code overwrites an earlier one, so clear 191, on 191 variant
    // 1, on 191 variant 0 would end as variant 0 alone. The order of ops therefore decides the
    // outcome.
    QMap<int, ZKCellMarker> last;
    for (const ZKCellMarker &m : ops)
        last[m.code] = m;
    QStringList out;
    // A code absent from this table would come out as its bare variant number, so a new marker
    // code needs a letter here before it can be tested.
    const QMap<int, QString> letters{{191, "M"}, {192, "I"}, {212, "R"}, {213, "H"}, {194, "S"}, {195, "A"}, {204, "O"}};
    for (const ZKCellMarker &m : std::as_const(last))
        if (m.on)
            out << letters.value(m.code) + QString::number(m.variant);
    // The map yields code order, which would put M (191) before I (192). Sorting makes it
    // alphabetical, so lists compared with this result must be written as I1, M1 and not M1, I1.
    out.sort();
    return out;
}

// No terminator is written: the label ends at the zero byte already following it in devInfo. The
// bytes must fit into devInfo counted from kReportLabel.
void setLabel(ZKDevice &d, const QByteArray &label)
{
    std::copy(label.begin(), label.end(), d.devInfo.data() + ZKDevInfoRecord::kReportLabel);
}
} // namespace

// Qt Test runs the private slots: initTestCase once, init and cleanup around each test and each
// data row. A slot ending in _data supplies the rows for the slot of the same name without that
// ending.
class TestStatusReports : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void markers_data();
    void markers();
    void everyMarkerIsClearedFirst();
    void edition48OnlyClears();
    void edition18KeepsOnlyMotion();
    void saoCodeOfKind4_data();
    void saoCodeOfKind4();
    void cellsOfTheDeviceGetTheirMarkers();
    void emptyReportIsRefused();
    void diskLine_data();
    void diskLine();
    void fourChannelDeviceLines();
    void noChannelsLeavesBareLines();
    void highChannelsInLineTwo();
    void reportRunCountsAndWritesTheFile();
    void recordAnswersCountPerRun();
    void unwritableFolderWritesNothing();

private:
    std::unique_ptr<FakeClock> m_clock;
    // Built with a factory taken from m_clock, so the clock is created before it and released
    // after it.
    std::unique_ptr<DevMsgDistributor> m_d;
    std::unique_ptr<PageRecorder> m_pages;
    // Shared by the whole run, unlike the three objects above, so files written by one test are
    // still there for the next.
    QTemporaryDir m_dir;
};

void TestStatusReports::initTestCase()
{
    loadEnglishTexts();
}

void TestStatusReports::init()
{
    // AppConfig is one instance for the whole program. A flag switched on by an earlier test would
    // otherwise change the markers of later ones.
    for (int flag : {13, 18, 26, 31, 48})
        AppConfig::instance()->setFlag(flag, false);
    // Set afresh for each test because one test redirects it. Neither folder level exists at
    // first, so writing a report there also exercises creating the nested path.
    AppConfig::instance()->reportPath.setValue(m_dir.filePath(QStringLiteral("reports/deep")));
    m_clock = std::make_unique<FakeClock>();
    m_d = std::make_unique<DevMsgDistributor>(nullptr, m_clock->factory());
    m_pages = std::make_unique<PageRecorder>();
    m_pages->install();
}

void TestStatusReports::cleanup()
{
    m_pages.reset();
    m_d.reset();
    m_clock.reset();
}

// ---------------------------------------------------------------------------------------------
// Markers

void TestStatusReports::markers_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("on");

    // State bytes of channels 0 to 31 start at 300; from channel 32 on they sit at 416 + n, so
    // channel 40 reads byte 456. Byte 36 is the first disk and 1 means good, which keeps the disk
    // rule out of these rows.
    auto state = [](int n, int value) {
        QByteArray r = report();
        r[n < 32 ? 300 + n : 416 + n] = char(value);
        r[36] = 1;
        return r;
    };
    QTest::newRow("state 1: R") << state(1, 1) << 896 << 1 << QStringList{"R1"};
    QTest::newRow("state 3: M") << state(1, 3) << 896 << 1 << QStringList{"M1"};
    QTest::newRow("state 4: I") << state(1, 4) << 896 << 1 << QStringList{"I1"};
    QTest::newRow("state 5: M and I") << state(2, 5) << 896 << 2 << QStringList{"I1", "M1"};
    QTest::newRow("state 6: S") << state(2, 6) << 896 << 2 << QStringList{"S1"};
    QTest::newRow("state 7: nothing") << state(2, 7) << 896 << 2 << QStringList{};
    QByteArray motion = state(2, 5);
    setWord(motion, 20, 1u << 2);
    QTest::newRow("state 5 and motion bit: M variant 0") << motion << 896 << 2 << QStringList{"I1", "M0"};
    QByteArray input = state(3, 0);
    setWord(input, 28, 1u << 3);
    QTest::newRow("alarm-input bit: I variant 0") << input << 896 << 3 << QStringList{"I0"};
    QByteArray sMask = state(3, 0);
    setWord(sMask, 344, 1u << 3);
    QTest::newRow("S mask") << sMask << 896 << 3 << QStringList{"S0"};
    // Bit 4 belongs to channel 4, so channel 3 must stay dark: the word is tested per bit, not for
    // being non-zero.
    QByteArray other = state(3, 0);
    setWord(other, 20, 1u << 4);
    QTest::newRow("another channel's bit") << other << 896 << 3 << QStringList{};

    // Channel 40: state byte 456, motion word 384 (bit 8), alarm-input word 416, S word 348.
    QByteArray high = state(40, 1);
    setWord(high, 384, 1u << 8);
    setWord(high, 348, 1u << 8);
    QTest::newRow("channel 40") << high << 896 << 40 << QStringList{"M0", "R1", "S0"};
    // Bit 8 in the low motion word belongs to channel 8. Channel 40 also uses bit 8, but in the
    // word at 384, so reading the wrong word would light M here.
    QByteArray lowBitsOnly = state(40, 0);
    setWord(lowBitsOnly, 20, 1u << 8);
    QTest::newRow("channel 40 ignores the low masks") << lowBitsOnly << 896 << 40 << QStringList{};

    // The disk marker appears on channel 0 only. In a full report a first disk byte of 0 counts as
    // bad just like 2; in the 100-byte report 0 lights nothing, while 3 still does.
    QByteArray bad = report();
    bad[36] = 2;
    QTest::newRow("disk bad on channel 0: H") << bad << 896 << 0 << QStringList{"H1"};
    QTest::newRow("disk bad on channel 1: no H") << bad << 896 << 1 << QStringList{};
    QTest::newRow("full report, disk 0: H") << report() << 896 << 0 << QStringList{"H1"};
    QTest::newRow("100-byte report, disk 0: no H") << report(100) << 100 << 0 << QStringList{};
    QByteArray shortBad = report(100);
    shortBad[36] = 3;
    QTest::newRow("100-byte report, disk 3: H") << shortBad << 100 << 0 << QStringList{"H1"};
}

void TestStatusReports::markers()
{
    QFETCH(QByteArray, data);
    QFETCH(int, length);
    QFETCH(int, channel);
    QFETCH(QStringList, on);
    // Padding to 896 bytes keeps the high offsets readable, while the original length is passed
    // separately. That length is what tells the 100-byte rows from the full ones.
    QByteArray full = data.leftJustified(896, '\0', true);
    QCOMPARE(onMarkers(DevMsgDistributor::cellMarkers(full, length, 0, channel)), on);
}

void TestStatusReports::everyMarkerIsClearedFirst()
{
    QByteArray r = report();
    r[300] = 5;
    const QList<ZKCellMarker> ops = DevMsgDistributor::cellMarkers(r, 896, 0, 0);
    // Seven clears in a fixed order, each naming its code, position and variant. The clears use
    // variant 1 for the first four codes and 0 for 194, 195 and 204.
    const QList<ZKCellMarker> clears{{191, 3, 1, false}, {192, 2, 1, false}, {212, 1, 1, false}, {213, 0, 1, false},
                                     {194, 4, 0, false}, {195, 5, 0, false}, {204, 6, 0, false}};
    QCOMPARE(ops.mid(0, 7), clears);
    // The first "on" must follow all the clears; one placed among them could be wiped by a later
    // clear of the same code.
    QCOMPARE(ops.at(7), (ZKCellMarker{191, 3, 1, true}));
}

void TestStatusReports::edition48OnlyClears()
{
    AppConfig::instance()->setFlag(48, true);
    // State 5, the motion bit of channel 0 and code 7 for kind 4 would each light something, so
    // seven operations that are all off prove that flag 48 suppresses them.
    QByteArray r = report();
    r[300] = 5;
    setWord(r, 20, 1);
    setWord(r, 372, 7);
    const QList<ZKCellMarker> ops = DevMsgDistributor::cellMarkers(r, 896, 4, 0);
    QCOMPARE(ops.size(), 7);
    for (const ZKCellMarker &m : ops)
        QVERIFY(!m.on);
}

void TestStatusReports::edition18KeepsOnlyMotion()
{
    AppConfig::instance()->setFlag(18, true);
    QByteArray r = report();
    r[300] = 5;
    r[36] = 2;
    setWord(r, 28, 1);
    QCOMPARE(onMarkers(DevMsgDistributor::cellMarkers(r, 896, 4, 0)), QStringList{"M1"});
}

void TestStatusReports::saoCodeOfKind4_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("on");
    // The code is an index, not a bit mask: 3 means A alone, 4 means O with S, and 7 means all
    // three. Each list is alphabetical to match onMarkers.
    const QList<QStringList> table{{}, {"S0"}, {"O0"}, {"A0"}, {"O0", "S0"}, {"A0", "S0"}, {"A0", "O0"}, {"A0", "O0", "S0"}};
    for (int c = 0; c < 8; ++c)
        QTest::newRow(qPrintable(QString::number(c))) << c << table[c];
}

void TestStatusReports::saoCodeOfKind4()
{
    QFETCH(int, code);
    QFETCH(QStringList, on);
    QByteArray r = report();
    r[36] = 1;
    setWord(r, 372, uint32_t(code));
    QCOMPARE(onMarkers(DevMsgDistributor::cellMarkers(r, 896, 4, 1)), on);
    // Other kinds ignore the code.
    QCOMPARE(onMarkers(DevMsgDistributor::cellMarkers(r, 896, 3, 1)), QStringList{});
}

void TestStatusReports::cellsOfTheDeviceGetTheirMarkers()
{
    ZKDevice d, other;
    d.ChannelNum = 4;
    ZKGroupChannel c1(QStringLiteral("c1"), 1, 1, 0, nullptr), c3(QStringLiteral("c3"), 3, 1, 1, nullptr);
    ZKGroupChannel foreign(QStringLiteral("x"), 1, 2, 0, nullptr);
    c1.setDevice(&d);
    c3.setDevice(&d);
    foreign.setDevice(&other);
    // The foreign cell shows channel 1 too, but of another device. It is placed between the two
    // others so that matching by channel number alone would give three results instead of two.
    m_pages->cellChannels = {&c1, &foreign, &c3};
    QByteArray r = report(400);
    r[301] = 1;
    r[303] = 3;
    m_d->updateLiveCellIcons(r, &d);
    QCOMPARE(m_pages->markers.size(), 2);
    QCOMPARE(m_pages->markers[0].first, &c1);
    QCOMPARE(onMarkers(m_pages->markers[0].second), QStringList{"R1"});
    QCOMPARE(m_pages->markers[1].first, &c3);
    QCOMPARE(onMarkers(m_pages->markers[1].second), QStringList{"M1"});
}

void TestStatusReports::emptyReportIsRefused()
{
    ZKDevice d;
    ZKGroupChannel c(QStringLiteral("c"), 0, 1, 0, nullptr);
    c.setDevice(&d);
    m_pages->cellChannels = {&c};
    m_d->updateLiveCellIcons(QByteArray(), &d);
    QVERIFY(m_pages->markers.isEmpty());
    // With one report awaited, a single accepted report would complete the run. The empty one must
    // therefore be neither kept nor counted.
    m_d->setExpectedReportCount(1);
    m_d->cacheStatusReport(QByteArray(), &d);
    QVERIFY(m_d->reportDevices().isEmpty());
    QVERIFY(!m_d->allStatusReportsIn());
}

// ---------------------------------------------------------------------------------------------
// Report file lines

void TestStatusReports::diskLine_data()
{
    QTest::addColumn<QByteArray>("disks");
    QTest::addColumn<QString>("line");
    // The explicit length is needed because the data contains zero bytes. The first disk is always
    // written, then the line stops at the first zero: 1,1,0 gives two entries, and 0,1 gives a
    // single 0.
    QTest::newRow("1,1,0") << QByteArray("\x01\x01\x00", 3) << "T;01;1;1";
    QTest::newRow("0,1") << QByteArray("\x00\x01", 2) << "T;01;0";
    QTest::newRow("2,5,1: any non-zero counts") << QByteArray("\x02\x05\x01", 3) << "T;01;1;1;1";
    QTest::newRow("eight disks, no more") << QByteArray(10, '\x01') << "T;01;1;1;1;1;1;1;1;1";
}

void TestStatusReports::diskLine()
{
    QFETCH(QByteArray, disks);
    QFETCH(QString, line);
    ZKDevice d;
    setLabel(d, "T");
    QByteArray r = report();
    std::copy(disks.begin(), disks.end(), r.begin() + 36);
    QCOMPARE(DevMsgDistributor::statusReportLines(&d, r, QDateTime::currentDateTime()).at(0), line);
}

void TestStatusReports::fourChannelDeviceLines()
{
    ZKDevice d;
    d.ChannelNum = 4;
    setLabel(d, "NVR-7");
    // One 32-byte record per channel, so channel 2 starts at byte 64. File lines number channels
    // from 1, which is why its values appear under 03 in the sixth line.
    d.recordReports = QByteArray(4 * 32, '\0');
    // Channel 2's record: 2026-03-04 05:06:07, byte 9 = 42.
    QByteArray rec(32, '\0');
    rec[0] = char(2026 & 0xFF);
    rec[1] = char(2026 >> 8);
    rec[2] = 3; rec[3] = 4; rec[4] = 5; rec[5] = 6; rec[6] = 7; rec[9] = 42;
    d.recordReports.replace(64, 32, rec);
    QByteArray r = report();
    r[36] = 1;
    r[300] = 1;
    r[303] = 6;
    r[331] = 9;
    // Bits 1 and 3 become 0;1;0;1 in the third line. Bit 7 lies beyond the four channels and must
    // not add an entry.
    setWord(r, 32, 0b1010 | (1u << 7));
    setWord(r, 336, 0b0001);
    r[0] = char(2025 & 0xFF);
    r[1] = char(2025 >> 8);
    r[2] = 12; r[3] = 31; r[4] = 23; r[5] = 59; r[6] = 58;
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5));
    const QStringList lines = DevMsgDistributor::statusReportLines(&d, r, now);
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], QStringLiteral("NVR-7;01;1"));
    // The second line holds 32 states even for a four-channel device, so the byte at 331, for
    // channel 31, still shows up as the last entry.
    QStringList states(32, QStringLiteral("0"));
    states[0] = QStringLiteral("1");
    states[3] = QStringLiteral("6");
    states[31] = QStringLiteral("9");
    QCOMPARE(lines[1], QStringLiteral("NVR-7;02;") + states.join(QLatin1Char(';')));
    QCOMPARE(lines[2], QStringLiteral("NVR-7;03;0;1;0;1"));
    QCOMPARE(lines[3], QStringLiteral("NVR-7;04;2025-12-31;23:59:58;2026-01-02;03:04:05"));
    QCOMPARE(lines[4], QStringLiteral("NVR-7;05;1;0;0;0"));
    QCOMPARE(lines[5], QStringLiteral("NVR-7;06;01;0;0000-00-00;00:00:00;02;0;0000-00-00;00:00:00;"
                                      "03;42;2026-03-04;05:06:07;04;0;0000-00-00;00:00:00"));
}

void TestStatusReports::noChannelsLeavesBareLines()
{
    ZKDevice d;
    d.ChannelNum = 0;
    setLabel(d, "T");
    const QStringList lines = DevMsgDistributor::statusReportLines(&d, report(), QDateTime::currentDateTime());
    QCOMPARE(lines[2], QStringLiteral("T;03"));
    QCOMPARE(lines[4], QStringLiteral("T;05"));
    QCOMPARE(lines[5], QStringLiteral("T;06"));
    // One separator follows the label, one the line number, and 31 stand between the 32 states: 33
    // in all, even with no channels.
    QCOMPARE(lines[1].count(QLatin1Char(';')), 2 + 31);
}

void TestStatusReports::highChannelsInLineTwo()
{
    ZKDevice d;
    d.ChannelNum = 34;
    setLabel(d, QByteArray(60, 'L')); // a label filling its field stops at the field's end
    QByteArray r = report();
    // Channels 32 and 33 extend the second line to 34 states. Their bytes, at 448 and 449, do not
    // continue from 331, and the 0 before 4;5 is channel 31.
    r[416 + 32] = 4;
    r[416 + 33] = 5;
    const QStringList lines = DevMsgDistributor::statusReportLines(&d, r, QDateTime::currentDateTime());
    const QString label(40, QLatin1Char('L'));
    QVERIFY(lines[1].startsWith(label + QStringLiteral(";02;")));
    QVERIFY(lines[1].endsWith(QStringLiteral(";0;4;5")));
    QCOMPARE(lines[1].count(QLatin1Char(';')), 2 + 33);
    QCOMPARE(lines[2].count(QLatin1Char(';')), 2 + 33);
    // 34 channels but no channel records kept: zeros.
    QVERIFY(lines[5].endsWith(QStringLiteral("34;0;0000-00-00;00:00:00")));
}

void TestStatusReports::reportRunCountsAndWritesTheFile()
{
    AppConfig::instance()->setFlag(31, true);
    ZKDevice a, b;
    a.ChannelNum = 1;
    b.ChannelNum = 2;
    setLabel(a, "A");
    setLabel(b, "B");
    QSignalSpy allReports(m_d.get(), &DevMsgDistributor::StatusReportAllGet);
    // The run is complete at two different devices. The second report from a leaves the count at
    // one, so the signal waits for b.
    m_d->setExpectedReportCount(2);
    QByteArray r = report(500);
    r[36] = 1;
    m_d->cacheStatusReport(r, &a);
    m_d->cacheStatusReport(r, &a); // replaces a's report
    QCOMPARE(allReports.size(), 0);
    QByteArray rb = report(1000);
    rb[36] = 1;
    rb[37] = 1;
    m_d->cacheStatusReport(rb, &b);
    QCOMPARE(allReports.size(), 1);
    QVERIFY(m_d->allStatusReportsIn());
    QCOMPARE(m_d->reportDevices(), (QList<ZKDevice *>{&a, &b}));

    const QString path = m_d->writeStatusReport();
    QVERIFY(!path.isEmpty());
    // A successful write empties the kept reports and ends the run, which is why the second write
    // at the end returns an empty path.
    QVERIFY(!m_d->allStatusReportsIn());
    QVERIFY(m_d->reportDevices().isEmpty());
    const QFileInfo info(path);
    QCOMPARE(info.absolutePath(), QDir(m_dir.filePath(QStringLiteral("reports/deep"))).absolutePath());
    QVERIFY(info.fileName().startsWith(QStringLiteral("DeviceStatus")));
    QVERIFY(QRegularExpression(QStringLiteral("^DeviceStatus\\d{14}\\.txt$")).match(info.fileName()).hasMatch());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    const QList<QByteArray> lines = content.split('\n');
    // Two devices give six lines each. Splitting at the line feed leaves an empty thirteenth piece
    // after the last one, and b's lines start at index 6.
    QCOMPARE(lines.size(), 13); // twelve lines, each ending in "\r\n"
    QVERIFY(lines.last().isEmpty());
    for (int i = 0; i < 12; ++i)
        QVERIFY2(lines[i].endsWith('\r'), lines[i].constData());
    QCOMPARE(lines[0], QByteArray("A;01;1\r"));
    QCOMPARE(lines[2], QByteArray("A;03;0\r"));
    QCOMPARE(lines[6], QByteArray("B;01;1;1\r"));
    QCOMPARE(lines[8], QByteArray("B;03;0;0\r"));
    QCOMPARE(m_pages->notices.size(), 1);
    QCOMPARE(std::get<0>(m_pages->notices[0]), path);
    QCOMPARE(std::get<1>(m_pages->notices[0]), 3);
    QCOMPARE(std::get<2>(m_pages->notices[0]), 3000);
    // Nothing kept: nothing written.
    QVERIFY(m_d->writeStatusReport().isEmpty());
}

void TestStatusReports::recordAnswersCountPerRun()
{
    QSignalSpy allRecords(m_d.get(), &DevMsgDistributor::LastReportAllGet);
    m_d->setExpectedReportCount(2);
    ZKDevice d;
    // Two answers of the same device count twice.
    m_d->countLastRecordReport();
    m_d->countLastRecordReport();
    QCOMPARE(allRecords.size(), 1);
    QVERIFY(m_d->allChannelRecordsIn());
    // A late answer of an earlier run does not complete the next one.
    m_d->countLastRecordReport();
    // Starting a run sets the count back to zero. If the late answer carried over, the single
    // answer that follows would complete this run and the signal count would already be 2.
    m_d->setExpectedReportCount(2);
    m_d->countLastRecordReport();
    QCOMPARE(allRecords.size(), 1);
    m_d->countLastRecordReport();
    QCOMPARE(allRecords.size(), 2);
}

void TestStatusReports::unwritableFolderWritesNothing()
{
    // A folder cannot be created beneath a regular file, so the write fails whatever rights the
    // user running the test has.
    QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppConfig::instance()->reportPath.setValue(m_dir.filePath(QStringLiteral("blocker/reports")));
    ZKDevice d;
    m_d->setExpectedReportCount(1);
    m_d->cacheStatusReport(report(), &d);
    QVERIFY(m_d->writeStatusReport().isEmpty());
    QVERIFY(m_pages->notices.isEmpty());
    // The kept report stays for a later try.
    QCOMPARE(m_d->reportDevices(), QList<ZKDevice *>{&d});
}

// Supplies main() and the application object. The moc output is included after it because the
// Q_OBJECT class is declared in this source file rather than in a header.
QTEST_MAIN(TestStatusReports)
#include "tst_statusreports.moc"
