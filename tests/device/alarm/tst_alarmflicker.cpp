// The three alarm counter buttons of the status bar.
#include "device/alarmui/alarmflicker.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QtTest>
#include "testwait.h"

// Counts alarms on three buttons and checks their texts, clearing and pulse. Buttons are reached
// by position with button() or by alarm type with buttonOfType(), and the two orders differ. The
// pulse is stepped by calling its time-out handler directly, so no test waits for a timer.
class TestAlarmFlicker : public QObject
{
    Q_OBJECT
private slots:
    void countersFollowTheirAlarmType();
    void clickClearsOneCounter();
    void resetAllClearsEveryCounter();
    void pulseWalksUpAndDown();
    void buttonsAreTransparentInARow();
};

void TestAlarmFlicker::countersFollowTheirAlarmType()
{
    AlarmFlicker frame;
    for (int i = 0; i < 3; ++i)
        frame.buttonOfType(2)->increaseCount();
    // Types 0, 1 and 2 sit on buttons 0, 2 and 1. Zero is shown as an empty text, not as a 0.
    QCOMPARE(frame.button(1)->text(), QStringLiteral("3"));
    QVERIFY(frame.button(0)->text().isEmpty());
    QVERIFY(frame.button(2)->text().isEmpty());
    frame.buttonOfType(1)->increaseCount();
    QCOMPARE(frame.button(2)->text(), QStringLiteral("1"));
    QCOMPARE(frame.buttonOfType(0), frame.button(0));
    // A type or position past the last one gives null.
    QCOMPARE(frame.buttonOfType(3), nullptr);
    QCOMPARE(frame.button(3), nullptr);
}

void TestAlarmFlicker::clickClearsOneCounter()
{
    AlarmFlicker frame;
    frame.resize(300, 30);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame, kEventWaitMs));
    Flicker *motion = frame.button(0);
    for (int i = 0; i < 5; ++i)
        motion->increaseCount();
    frame.button(1)->increaseCount();
    QCOMPARE(motion->text(), QStringLiteral("5"));
    QTest::mouseClick(motion, Qt::LeftButton);
    QVERIFY(motion->text().isEmpty());
    QCOMPARE(motion->count(), 0);
    QCOMPARE(frame.button(1)->text(), QStringLiteral("1"));
    // Counting starts again from zero, not from the 5 reached before the click.
    motion->increaseCount();
    QCOMPARE(motion->text(), QStringLiteral("1"));
}

void TestAlarmFlicker::resetAllClearsEveryCounter()
{
    AlarmFlicker frame;
    for (int b = 0; b < 3; ++b)
        frame.button(b)->increaseCount();
    // A second is long enough for no tick to come before the reset, which has to stop the timer
    // too.
    frame.button(0)->pulseTimer()->start(1000);
    frame.resetAll();
    for (int b = 0; b < 3; ++b) {
        QVERIFY(frame.button(b)->text().isEmpty());
        QCOMPARE(frame.button(b)->alpha(), 0);
    }
    QVERIFY(!frame.button(0)->pulseTimer()->isActive());
}

void TestAlarmFlicker::pulseWalksUpAndDown()
{
    Flicker f;
    QList<int> seen;
    // 28 ticks cover 12 steps up, the top, 12 steps down, the bottom and two steps of the next
    // rise.
    for (int i = 0; i < 28; ++i) {
        f.doTimerTimeOut();
        seen << f.alpha();
    }
    QList<int> expected;
    for (int a = 20; a <= 240; a += 20)
        expected << a;
    // 240 + 20 is held at 255, so the way down runs 235, 215 and so on to 15, where the next step
    // is held at 0.
    expected << 255;
    for (int a = 235; a >= 15; a -= 20)
        expected << a;
    expected << 0 << 20 << 40;
    QCOMPARE(seen.mid(0, expected.size()), expected);
    QVERIFY(f.rising());
}

void TestAlarmFlicker::buttonsAreTransparentInARow()
{
    AlarmFlicker frame;
    QCOMPARE(frame.button(0)->styleSheet(), QStringLiteral("QPushButton { background-color: transparent;border: none; }"));
    auto *layout = qobject_cast<QHBoxLayout *>(frame.layout());
    QVERIFY(layout);
    QCOMPARE(layout->spacing(), 10);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    // The status bar never starts the pulse.
    QVERIFY(!frame.button(0)->pulseTimer()->isActive());
}

QTEST_MAIN(TestAlarmFlicker)
#include "tst_alarmflicker.moc"
