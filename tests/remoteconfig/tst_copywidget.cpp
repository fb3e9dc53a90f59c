/*
 * Checks the dialog that picks the targets of a copy, either channels or weekdays depending on the
 * third constructor argument. The count decides how many boxes there are and how they are
 * arranged, and each bit of the mask enables one channel box. The tests read the public members
 * directly and compare grid positions, enabled states and the effect of the check-all box.
 */
#include "remoteconfigtestsupport.h"

#include "remoteconfig/copywidget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include "testwait.h"

class TestCopyWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }

    void channelArrangement_data();
    void channelArrangement();
    void weekdayMode();
    void singleEnabledChannelStartsCheckAllChecked();
    void cancelClearsResultAndCloses();
    void unlistedCountsTakeNextLargerColumns();
};

// Bit i of the mask belongs to box i. With 0xFFFF on 32 channels, bits 0 to 15 are set, so box 16
// is the first disabled one and check-all reaches 16 boxes. The last row asks for 255 channels and
// expects 64 boxes, as many as the mask has bits.
void TestCopyWidget::channelArrangement_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<quint64>("mask");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("firstText");
    QTest::addColumn<int>("firstDisabled"); // -1 none
    QTest::addColumn<int>("checkedByAll");

    const quint64 all = ~quint64(0);
    QTest::newRow("16, all") << 16 << all << QSize(300, 160) << 16 << 4 << uiText(1487) + QStringLiteral("1") << -1 << 16;
    // A page's mask counts below 24 channels too.
    QTest::newRow("8, first four") << 8 << quint64(0xF) << QSize(300, 160) << 8 << 4 << uiText(1487) + QStringLiteral("1") << 4 << 4;
    QTest::newRow("32, first half") << 32 << quint64(0xFFFF) << QSize(280, 160) << 32 << 8 << QStringLiteral("1") << 16 << 16;
    QTest::newRow("40, all") << 40 << all << QSize(280, 320) << 40 << 8 << QStringLiteral("1") << -1 << 40;
    QTest::newRow("255 held to 64 boxes") << 255 << all << QSize(280, 320) << 64 << 8 << QStringLiteral("1") << -1 << 64;
}

void TestCopyWidget::channelArrangement()
{
    QFETCH(int, count);
    QFETCH(quint64, mask);
    QFETCH(QSize, size);
    QFETCH(int, boxes);
    QFETCH(int, columns);
    QFETCH(QString, firstText);
    QFETCH(int, firstDisabled);
    QFETCH(int, checkedByAll);

    CopyWidget w(nullptr, count, 0, mask);
    QCOMPARE(w.objectName(), QStringLiteral("copyWidget"));
    // Narrow windows widen when their labels would be cut; the height is fixed.
    QCOMPARE(w.height(), size.height());
    if (count < 24)
        QVERIFY(w.width() >= size.width());
    else
        QCOMPARE(w.width(), size.width());
    QCOMPARE(w.channelCount, boxes);
    // Entries past the channel count have to stay null, so code that walks the whole array must
    // test each pointer.
    for (int i = 0; i < CopyWidget::kMaxBoxes; ++i)
        QCOMPARE(w.channelBoxes[size_t(i)] != nullptr, i < boxes);
    QCOMPARE(w.channelBoxes[0]->text(), firstText);
    for (QCheckBox *day : w.weekdayBoxes)
        QVERIFY(day->isHidden());
    auto *grid = qobject_cast<QGridLayout *>(w.channelGroup->layout());
    QVERIFY(grid);
    QCOMPARE(grid->columnCount(), columns);
    int row = -1, column = -1, rs = 0, cs = 0;
    // The last box shows whether the grid is filled row by row. With 40 boxes in 8 columns its
    // index is 39, which gives row 4 and column 7.
    grid->getItemPosition(grid->indexOf(w.channelBoxes[size_t(boxes - 1)]), &row, &column, &rs, &cs);
    QCOMPARE(row, (boxes - 1) / columns);
    QCOMPARE(column, (boxes - 1) % columns);
    for (int i = 0; i < boxes; ++i)
        QCOMPARE(w.channelBoxes[size_t(i)]->isEnabled(), firstDisabled < 0 || i < firstDisabled);

    // Check-all must leave disabled boxes alone: with 8 channels and mask 0xF, four end up
    // checked.
    w.checkAllBox->click();
    int checked = 0;
    for (int i = 0; i < boxes; ++i)
        checked += w.channelBoxes[size_t(i)]->isChecked() ? 1 : 0;
    QCOMPARE(checked, checkedByAll);
}

void TestCopyWidget::weekdayMode()
{
    CopyWidget w(nullptr, 0, 1, ~quint64(0));
    auto *grid = qobject_cast<QGridLayout *>(w.channelGroup->layout());
    QCOMPARE(grid->count(), 7);
    QCOMPARE(w.weekdayBoxes[0]->text(), uiText(1532));
    int row = -1, column = -1, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(w.weekdayBoxes[6]), &row, &column, &rs, &cs);
    // Seven days in rows of four: the last has index 6, so row 1 and column 2.
    QCOMPARE(row, 1);
    QCOMPARE(column, 2);
    QVERIFY(!w.channelBoxes[0]);
    w.checkAllBox->click();
    for (QCheckBox *day : w.weekdayBoxes)
        QVERIFY(day->isChecked());
}

// Just bit 3 is set, which leaves one box to choose. Check-all starts out checked in that case,
// yet no channel box does, so its state can't be taken as proof of a selection.
void TestCopyWidget::singleEnabledChannelStartsCheckAllChecked()
{
    CopyWidget w(nullptr, 8, 0, quint64(1) << 3);
    QVERIFY(w.checkAllBox->isChecked());
    for (int i = 0; i < 8; ++i)
        QVERIFY(!w.channelBoxes[size_t(i)]->isChecked());
}

void TestCopyWidget::cancelClearsResultAndCloses()
{
    CopyWidget w(nullptr, 4, 0, ~quint64(0));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w, kEventWaitMs));
    // Filled by hand so that the clearing is visible; a mask that was zero already would prove
    // nothing. The window is shown first for the same reason, since a hidden one can't be seen to
    // close.
    w.resultMask[0] = 0x5;
    w.cancelButton->click();
    QCOMPARE(w.resultMask[0], 0u);
    QVERIFY(!w.isVisible());
}

// Counts without an arrangement of their own move up to the next one: 6 gets 4 columns and 36 gets
// 8. The dialog is then built with 6 channels to show that such a count still hides the weekday
// boxes.
void TestCopyWidget::unlistedCountsTakeNextLargerColumns()
{
    QCOMPARE(CopyWidget::columnsFor(2), 2);
    QCOMPARE(CopyWidget::columnsFor(6), 4);
    QCOMPARE(CopyWidget::columnsFor(36), 8);
    CopyWidget w(nullptr, 6, 0, ~quint64(0));
    for (QCheckBox *day : w.weekdayBoxes)
        QVERIFY(day->isHidden());
}

QTEST_MAIN(TestCopyWidget)
#include "tst_copywidget.moc"
