/*
 * Drives a RecScheduleBox, a strip of check buttons, with mouse events and direct calls, and
 * compares the buttons that end up checked. Strip builds the box on a fake page and shell and
 * shows it first, because its helpers find positions through global coordinates. A press goes to a
 * button and a drag move goes to the strip itself, so one gesture passes through both. Edit
 * reports leave through the globals editArmed and pageModified, which is why the flags are reset
 * before each test.
 */
#include "remoteconfigtestsupport.h"

#include "remoteconfig/recschedulebox.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include "testwait.h"

namespace {

// Members are built in the order they are declared, so shell has to stay above page, whose
// initializer takes its address.
struct Strip
{
    FakeShell shell;
    // The edit tests look up this same 9 in pageModified; change both together.
    FakePage *page = new FakePage(&shell, 9);
    RecScheduleBox *box;
    // A rebuild of 0 or more lays the buttons out a second time, so a test can start from one
    // count and end on another. The default -1 keeps what the constructor built.
    Strip(int count, bool rowBreak, int rebuild = -1)
    {
        box = new RecScheduleBox(page, count, rowBreak);
        if (rebuild >= 0)
            box->layoutButtons(rebuild);
        box->move(0, 0);
        // Sized after the rebuild, so the hint belongs to the final set of buttons.
        box->resize(box->sizeHint());
        shell.show();
        (void)QTest::qWaitForWindowExposed(&shell, kEventWaitMs);
    }
    // Goes through global coordinates and back, so the result is right however many widgets lie
    // between the button and the strip.
    QPoint centre(int i) const { return box->mapFromGlobal(box->button(i)->mapToGlobal(box->button(i)->rect().center())); }
    // Through the button, as a real click arrives: the button passes it on to the strip.
    void press(int i) { QTest::mousePress(box->button(i), Qt::LeftButton, {}, box->button(i)->rect().center()); }
    void moveTo(int i)
    {
        // A drag move names no button as its cause but the left one as held. sendEvent() delivers
        // it at once, so a test can check the buttons on the next line.
        QMouseEvent move(QEvent::MouseMove, centre(i), box->mapToGlobal(centre(i)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &move);
    }
    void release(int i) { QTest::mouseRelease(box->button(i), Qt::LeftButton, {}, box->button(i)->rect().center()); }
    // Indices come out in ascending order, so expected lists must be sorted too.
    QList<int> checked() const
    {
        QList<int> out;
        for (int i = 0; i < box->count(); ++i)
            if (box->button(i)->isChecked())
                out << i;
        return out;
    }
};

} // namespace

class TestRecScheduleBox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    // The flags are global: an editArmed left on by one test would make the next one report edits
    // it expects not to see.
    void init() { RemoteConfig::resetFlags(); }

    void masksCheckButtonsAndAllButton_data();
    void masksCheckButtonsAndAllButton();
    void wideMaskReachesButton32();
    void checkedBitsReadBack();
    void rowBreakPressHitsRowAndColumn();
    void rowBreakGapNamesNoButton();
    void fourButtonLimit();
    void dragTogglesEachEnteredButton();
    void releaseReportsEditWhenArmed();
    void allButtonMarksPageAndChecksAll();
    void rebuildChoosesSheets();
    void rebuildToNothingKeepsButtonSize();
    void lightCheckedColourKeepsTheNumberReadable_data();
    void lightCheckedColourKeepsTheNumberReadable();
    void countsClampedToMask();
};

// Bit i of the mask stands for button i: 11 is 8 + 2 + 1, so buttons 0, 1 and 3. The All button is
// checked only when no button is left out, as with 15 on four. With 33 buttons a 32-bit mask
// cannot name them all, and it checks nothing.
void TestRecScheduleBox::masksCheckButtonsAndAllButton_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<uint>("mask");
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<bool>("all");
    QTest::newRow("mask 11 on 4") << 4 << 11u << QList<int>{0, 1, 3} << false;
    QTest::newRow("mask 15 on 4") << 4 << 15u << QList<int>{0, 1, 2, 3} << true;
    QTest::newRow("mask 0 on 4") << 4 << 0u << QList<int>{} << false;
    QTest::newRow("ignored on 33") << 33 << 1u << QList<int>{} << false;
}

void TestRecScheduleBox::masksCheckButtonsAndAllButton()
{
    QFETCH(int, count);
    QFETCH(uint, mask);
    QFETCH(QList<int>, checked);
    QFETCH(bool, all);
    Strip s(count, false);
    s.box->setCheckedMask(mask);
    QCOMPARE(s.checked(), checked);
    QCOMPARE(s.box->allButton()->isChecked(), all);
}

void TestRecScheduleBox::wideMaskReachesButton32()
{
    Strip s(64, true, 64);
    // Word 1, bit 0 is button 1 * 32 + 0 = 32.
    const uint32_t words[8] = {0, 1, 0, 0, 0, 0, 0, 0};
    s.box->setCheckedBits(words);
    QCOMPARE(s.checked(), QList<int>{32});
}

void TestRecScheduleBox::checkedBitsReadBack()
{
    Strip s(64, true, 64);
    s.box->button(0)->setChecked(true);
    s.box->button(33)->setChecked(true);
    s.box->button(63)->setChecked(true);
    const uint32_t *bits = s.box->checkedBits();
    QCOMPARE(bits[0], 1u);
    // Button 33 is 32 + 1, so bit 1 of word 1; button 63 is 32 + 31, its top bit.
    QCOMPARE(bits[1], (1u << 1) | (1u << 31));
    QCOMPARE(bits[2], 0u);
    QCOMPARE(s.box->checkedCount(), 3);
}

void TestRecScheduleBox::rowBreakPressHitsRowAndColumn()
{
    // Rows hold eight buttons, so button 10 stands in row 1, column 2. A hit test that ignored the
    // row would toggle button 2 instead.
    Strip s(1, true, 16);
    s.press(10);
    s.release(10);
    QCOMPARE(s.checked(), QList<int>{10});
}

void TestRecScheduleBox::rowBreakGapNamesNoButton()
{
    Strip s(1, true, 10);
    // Row 1 holds buttons 8 and 9; where button 12 would stand there is none.
    const QPoint gap(s.centre(4).x(), s.centre(9).y());
    // Column 4 of row 1 would be button 1 * 8 + 4 = 12, past the ten that exist. The press below
    // goes to the strip itself, as no button is there to take it.
    QCOMPARE(s.box->buttonAt(gap), -1);
    QTest::mousePress(s.box, Qt::LeftButton, {}, gap);
    QTest::mouseRelease(s.box, Qt::LeftButton, {}, gap);
    QVERIFY(s.checked().isEmpty());
}

void TestRecScheduleBox::fourButtonLimit()
{
    Strip s(8, false);
    s.box->setLimitToFour(true);
    for (int i = 0; i < 4; ++i) {
        s.press(i);
        s.release(i);
    }
    QCOMPARE(s.checked(), (QList<int>{0, 1, 2, 3}));
    // The fourth check disables the unchecked buttons. The checked ones stay enabled, or the user
    // could not get back below the limit.
    for (int i = 4; i < 8; ++i)
        QVERIFY(!s.box->button(i)->isEnabled());
    // Dragging across unchecked buttons with four checked changes nothing.
    s.press(5);
    s.moveTo(6);
    s.moveTo(7);
    s.release(7);
    QCOMPARE(s.checked(), (QList<int>{0, 1, 2, 3}));
    // Unchecking one frees the others.
    s.press(2);
    s.release(2);
    QCOMPARE(s.checked(), (QList<int>{0, 1, 3}));
    for (int i = 4; i < 8; ++i)
        QVERIFY(s.box->button(i)->isEnabled());
    // The limit survives a rebuild, and All stays disabled because it would check eight buttons.
    s.box->layoutButtons(8);
    QVERIFY(!s.box->allButton()->isEnabled());
}

// The strip has to remember the button the drag entered last. Button 3 is toggled on, then off
// when the drag returns from 4, which leaves 2 and 4.
void TestRecScheduleBox::dragTogglesEachEnteredButton()
{
    Strip s(8, false);
    s.press(2);
    s.moveTo(3);
    s.moveTo(4);
    QCOMPARE(s.checked(), (QList<int>{2, 3, 4}));
    s.moveTo(4); // staying on a button toggles nothing
    s.moveTo(3); // coming back toggles it again
    s.release(3);
    QCOMPARE(s.checked(), (QList<int>{2, 4}));
}

void TestRecScheduleBox::releaseReportsEditWhenArmed()
{
    Strip s(4, false);
    s.press(1);
    s.release(1);
    // Draining the queue first gives a report that was merely posted the chance to show up;
    // otherwise the check for zero edits could pass too early.
    drainPostedEvents();
    QCOMPARE(s.page->edits, 0);
    editArmed = true;
    s.press(2);
    s.release(2);
    drainPostedEvents();
    QVERIFY(s.page->edits > 0);
    QVERIFY(pageModified[9]);
    QVERIFY(s.shell.reports > 0);
}

void TestRecScheduleBox::allButtonMarksPageAndChecksAll()
{
    Strip s(6, false);
    editArmed = true;
    QTest::mouseClick(s.box->allButton(), Qt::LeftButton);
    QCOMPARE(s.checked().size(), 6);
    drainPostedEvents();
    QVERIFY(pageModified[9]);
}

void TestRecScheduleBox::rebuildChoosesSheets()
{
    Strip s(1, false);
    s.box->setButtonStyleSheet(QStringLiteral(":checked {background-color: green;}"));
    s.box->layoutButtons(12);
    QVERIFY(s.box->button(11)->styleSheet().endsWith(QStringLiteral("QPushButton {text-align:left;}")));
    s.box->layoutButtons(8);
    // The sheet must match exactly here: a rebuild starts again from the sheet that was set and
    // does not keep the rule added for twelve buttons.
    QCOMPARE(s.box->button(7)->styleSheet(), QStringLiteral(":checked {background-color: green;}"));
}

// Size and start number belong to the strip, not to its buttons, so they survive a count of 0.
// Button 4 then shows 1 + 4 = 5.
void TestRecScheduleBox::rebuildToNothingKeepsButtonSize()
{
    Strip s(3, false);
    s.box->setButtonSize(24, 23);
    s.box->setStartNumber(1);
    s.box->layoutButtons(0);
    QCOMPARE(s.box->count(), 0);
    QVERIFY(!s.box->button(0));
    s.box->layoutButtons(5);
    QCOMPARE(s.box->button(0)->size(), QSize(24, 23));
    QCOMPARE(s.box->button(4)->text(), QStringLiteral("5"));
}

void TestRecScheduleBox::lightCheckedColourKeepsTheNumberReadable_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::newRow("yellow") << QStringLiteral(":checked {background-color: yellow;}");
    QTest::newRow("amber") << QStringLiteral(":checked {background-color: rgb(255, 187, 0);}");
}

void TestRecScheduleBox::lightCheckedColourKeepsTheNumberReadable()
{
    QFETCH(QString, sheet);
    QFile skin(QStringLiteral(":/qss/res/gray1/Quillmar_gray1.qss"));
    QVERIFY(skin.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
    // Runs on an early return from a failed check too, so the skin never reaches the next test.
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    Strip s(1, false);
    s.box->setButtonSize(24, 23);
    s.box->setButtonStyleSheet(sheet + QLatin1String(" QPushButton {padding: 0px;}")
                               + QLatin1String(RecScheduleBox::kDarkCheckedText));
    s.box->layoutButtons(1);
    s.box->setStartNumber(8);
    s.box->setCheckedMask(1);
    QVERIFY(QTest::qWaitForWindowExposed(&s.shell, kEventWaitMs));
    const QImage picture = s.box->button(0)->grab().toImage();
    // Counts dark pixels at least 3 pixels from the edge. The fills themselves do not count:
    // qGray() gives 215 for yellow and 181 for amber, both well above 90, so what is left is the
    // text.
    int dark = 0; // inside the border
    for (int y = 3; y < picture.height() - 3; ++y)
        for (int x = 3; x < picture.width() - 3; ++x)
            dark += qGray(picture.pixel(x, y)) < 90;
    QVERIFY2(dark >= 6, "the number is hardly visible on the checked colour");
}

// Both the constructor and layoutButtons() stop at 256, which is what eight 32-bit mask words can
// name. The constructor also raises 0 to 1, whereas layoutButtons(0) does empty the strip.
void TestRecScheduleBox::countsClampedToMask()
{
    Strip s(1000, true);
    QCOMPARE(s.box->count(), 256);
    s.box->layoutButtons(300);
    QCOMPARE(s.box->count(), 256);
    Strip zero(0, false);
    QCOMPARE(zero.box->count(), 1);
}

QTEST_MAIN(TestRecScheduleBox)
#include "tst_recschedulebox.moc"
