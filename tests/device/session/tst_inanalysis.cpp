// Analytics rules of a device: line geometry, the per-channel blocks of messages 205 and 206 and
// the holder that draw threads read.
#include "device/session/zkinanalysis.h"

#include <QtConcurrent/QtConcurrent>
#include <QtTest>

namespace {

// Stores the low byte first: -10 is 0xFFF6 and becomes F6 FF. Both offset and offset + 1 must lie
// inside the array.
void put16(QByteArray &b, int offset, int16_t v)
{
    b[offset] = char(v & 0xFF);
    b[offset + 1] = char((v >> 8) & 0xFF);
}

// One 264-byte block of message 205.
QByteArray peaBlock(uint8_t valid, uint8_t areas, uint8_t twoWay, const QList<QList<int16_t>> &rules)
{
    // Zero filling matters: rules that a test does not pass stay all zero, even when their valid
    // bit is set.
    QByteArray b(ZKAnalyticsMessages::kPeaBlockSize, '\0');
    b[0] = 1;
    b[1] = char(valid);
    b[2] = char(areas);
    b[3] = char(twoWay);
    // Rules follow an 8-byte header in slots of 32 bytes, room for sixteen 16-bit values. Value 1
    // of rule 3 lands at 8 + 96 + 2 = 106, and eight slots end exactly at 264.
    for (int i = 0; i < rules.size(); ++i)
        for (int v = 0; v < rules[i].size(); ++v)
            put16(b, 8 + 32 * i + 2 * v, rules[i][v]);
    return b;
}

} // namespace

class TestInAnalysis : public QObject
{
    Q_OBJECT
private slots:
    void lineGeometry_data();
    void lineGeometry();
    void peaBlockTakesValidRulesOnly();
    void peaBlockWithoutRulesFlagIsEmpty();
    void oscBlockTakesPresentBoxes();
    void completeBlocksStopAtTheEndOfTheData_data();
    void completeBlocksStopAtTheEndOfTheData();
    void holderGivesConsistentCopiesToReaders();
};

void TestInAnalysis::lineGeometry_data()
{
    QTest::addColumn<QList<int>>("line");
    QTest::addColumn<bool>("twoWay");
    QTest::addColumn<QList<int>>("expected"); // mx, my, ax, ay, bx, by
    // The middle of the line is (40, 0), and point a stands off it at a right angle by 10, an
    // eighth of the length 80. A one-way line has no second point, which reads as -1, -1.
    QTest::newRow("horizontal, one way") << QList<int>{0, 0, 80, 0} << false << QList<int>{40, 0, 40, -10, -1, -1};
    QTest::newRow("horizontal, two way") << QList<int>{0, 0, 80, 0} << true << QList<int>{40, 0, 40, -10, 40, 10};
    QTest::newRow("vertical, two way") << QList<int>{0, 0, 0, 80} << true << QList<int>{0, 40, 10, 40, -10, 40};
    // The middle is -3 / 2 = -1; rounding down would give -2. An eighth of 3 is 0, so a falls on
    // the middle. Here -1, -1 for b still means that there is no second point.
    QTest::newRow("negative, truncated toward zero") << QList<int>{-3, -3, 0, 0} << false << QList<int>{-1, -1, -1, -1, -1, -1};
    QTest::newRow("odd sum") << QList<int>{1, 0, 4, 0} << false << QList<int>{2, 0, 2, 0, -1, -1};
}

void TestInAnalysis::lineGeometry()
{
    QFETCH(QList<int>, line);
    QFETCH(bool, twoWay);
    QFETCH(QList<int>, expected);
    const ZKLineRule r = ZKLineRule::fromLine(int16_t(line[0]), int16_t(line[1]), int16_t(line[2]),
                                              int16_t(line[3]), twoWay);
    QCOMPARE((QList<int>{r.mx, r.my, r.ax, r.ay, r.bx, r.by}), expected);
    QCOMPARE((QList<int>{r.x1, r.y1, r.x2, r.y2}), line);
}

void TestInAnalysis::peaBlockTakesValidRulesOnly()
{
    // Rule 0 a line, rule 1 an area, rule 2 a two-way line that is not valid, rule 3 a two-way line.
    const QByteArray b = peaBlock(0b1011, 0b0010, 0b1100,
                                  {{0, 0, 80, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
                                   {9, 9, 9, 9}, {0, 0, 0, 80}});
    const ZKPeaBlock p = ZKAnalyticsMessages::parsePeaBlock(b.constData());
    QVERIFY(p.found);
    // Rules 0, 1 and 3 are valid and rule 1 is an area, which leaves two lines. They are packed
    // without gaps, so rule 3 becomes lines[1].
    QCOMPARE(p.lines.size(), 2);
    QCOMPARE(p.lines[0], ZKLineRule::fromLine(0, 0, 80, 0, false));
    QCOMPARE(p.lines[1], ZKLineRule::fromLine(0, 0, 0, 80, true));
    QCOMPARE(p.areas.size(), 1);
    QCOMPARE(p.areas[0].values[0], int16_t(1));
    QCOMPARE(p.areas[0].values[15], int16_t(16));
}

void TestInAnalysis::peaBlockWithoutRulesFlagIsEmpty()
{
    QByteArray b = peaBlock(0xFF, 0, 0, {{0, 0, 10, 10}});
    // All eight valid bits are set, so the cleared first byte alone has to make the block count as
    // empty.
    b[0] = 0;
    const ZKPeaBlock p = ZKAnalyticsMessages::parsePeaBlock(b.constData());
    QVERIFY(!p.found);
    QVERIFY(p.lines.isEmpty());
}

void TestInAnalysis::oscBlockTakesPresentBoxes()
{
    QByteArray b(ZKAnalyticsMessages::kOscBlockSize, '\0');
    b[0] = 1;
    b[1] = char(0b101);    // rules 0 and 2
    b[8 + 0] = char(0b10); // rule 0: box 1
    b[8 + 1] = char(0xF);  // rule 1 is not valid
    b[8 + 2] = char(0b1001); // rule 2: boxes 0 and 3
    // Writes four consecutive values from first on. Boxes start at offset 16, 8 bytes each and
    // four to a rule: box 3 of rule 2 is number 11 and starts at 16 + 88 = 104.
    auto box = [&](int rule, int j, int16_t first) {
        for (int v = 0; v < 4; ++v)
            put16(b, 16 + 8 * (4 * rule + j) + 2 * v, int16_t(first + v));
    };
    box(0, 1, 10);
    box(2, 0, 20);
    box(2, 3, 30);
    // Number 31 starts at 264 and ends at 272. Rule 7 is not marked valid, so these values must
    // not show up among the regions.
    box(7, 3, 99); // the last box of the block
    const ZKOscBlock o = ZKAnalyticsMessages::parseOscBlock(b.constData());
    QVERIFY(o.found);
    // Regions come out by rule, then by box: 10 from rule 0, then 20 and 30 from rule 2. The
    // second one's last value is 20 + 3 = 23.
    QCOMPARE(o.regions.size(), 3);
    QCOMPARE(o.regions[0].values[0], int16_t(10));
    QCOMPARE(o.regions[1].values[3], int16_t(23));
    QCOMPARE(o.regions[2].values[0], int16_t(30));
}

void TestInAnalysis::completeBlocksStopAtTheEndOfTheData_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("blocks");
    QTest::newRow("exact") << 264 * 4 << 4 << 4;
    // 628 bytes hold two whole blocks of 264, and the remaining 100 bytes are not counted as a
    // third.
    QTest::newRow("short message") << 264 * 2 + 100 << 4 << 2;
    QTest::newRow("more data than channels") << 264 * 8 << 4 << 4;
    QTest::newRow("empty") << 0 << 4 << 0;
}

void TestInAnalysis::completeBlocksStopAtTheEndOfTheData()
{
    QFETCH(int, length);
    QFETCH(int, channels);
    QFETCH(int, blocks);
    QCOMPARE(ZKAnalyticsMessages::completeBlocks(QByteArray(length, '\0'), ZKAnalyticsMessages::kPeaBlockSize,
                                                 unsigned(channels)),
             blocks);
}

void TestInAnalysis::holderGivesConsistentCopiesToReaders()
{
    ZKInAnalysis holder;
    QVERIFY(!holder.hasPeaRules());
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    auto reader = QtConcurrent::run([&] {
        while (!stop) {
            QVector<ZKLineRule> lines;
            QVector<ZKAreaRule> areas;
            // Lines and areas are fetched in one call, so both must come from the same write. Two
            // separate reads could straddle a write.
            holder.peaRules(lines, areas);
            // The writer always gives as many areas as lines.
            if (lines.size() != areas.size())
                ++torn;
        }
    });
    // The size runs through 0 to 6 and changes at every write, so a copy mixed from two
    // neighbouring writes shows as unequal sizes.
    for (int i = 0; i < 2000; ++i)
        holder.setPeaRules(QVector<ZKLineRule>(i % 7), QVector<ZKAreaRule>(i % 7));
    stop = true;
    // The reader uses the holder, the flag and the counter by reference, so it must have finished
    // before they are read for the result or go out of scope.
    reader.waitForFinished();
    QCOMPARE(torn.load(), 0);
    // The last write has i = 1999, and 1999 % 7 is 4, so rules must be present at the end.
    QVERIFY(holder.hasPeaRules() || (1999 % 7) == 0);
    holder.setOscRules({ZKObjectRegion{}});
    QVERIFY(holder.hasOscRules());
}

QTEST_GUILESS_MAIN(TestInAnalysis)
#include "tst_inanalysis.moc"
