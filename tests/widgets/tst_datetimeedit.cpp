// The date-time editor and its drop-down: which presses open it, the reopen guard, the quick time
// list and what Yes hands back.
#include "widgettestsupport.h"

#include "widgets/zkcalendar.h"
#include "widgets/zkdatetimeedit.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include "testwait.h"

// Cases that need the editor build a fresh Edit, so no hide time or value carries over from one to
// the next. The form and quick time cases construct the popup alone.
class TestDateTimeEdit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }

    void pressesLeftOfTheStripGoToTheEdit_data();
    void pressesLeftOfTheStripGoToTheEdit();
    void pressInTheStripOpensWithTheEditValue();
    void pressSoonAfterHidingDoesNothing();
    void popupFormHasItsParts();
    void quickTimeKeepsTheSeconds_data();
    void quickTimeKeepsTheSeconds();
    void yesHandsBackDayAndTime();
    void yesAnnouncesTheValueTheEditKept();
    void greyDayOfAnotherMonthIsReturned();
};

namespace {
// Clicks at the given x, halfway down the widget, so only the horizontal position decides whether
// the strip is hit. The release goes to the same widget even when the press has opened the popup.
void press(QWidget *widget, int x)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(x, widget->height() / 2));
    QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(x, widget->height() / 2));
}

// A shown editor with a known value, 2024-05-17 14:05:42. The odd seconds make it visible when a
// step drops or resets them.
struct Edit
{
    ZkDateTimeEdit edit;
    Edit()
    {
        edit.setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit.setCalendarPopup(true);
        edit.setDateTime(QDateTime(QDate(2024, 5, 17), QTime(14, 5, 42)));
        // At a width of 180 the strip begins at x = 180 - 17 = 163, so a press at 162 still
        // belongs to the edit.
        edit.resize(180, 24);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit, kEventWaitMs));
    }
};
} // namespace

void TestDateTimeEdit::pressesLeftOfTheStripGoToTheEdit_data()
{
    // Distances are counted back from the right edge, because the strip keeps its place there
    // whatever the width.
    QTest::addColumn<int>("fromRight");
    QTest::addColumn<bool>("opens");
    QTest::newRow("x = width - 18, last pixel of the edit") << 18 << false;
    QTest::newRow("x = width - 30") << 30 << false;
    QTest::newRow("x = width - 17, first pixel of the strip") << 17 << true;
    QTest::newRow("x = width - 1") << 1 << true;
}

void TestDateTimeEdit::pressesLeftOfTheStripGoToTheEdit()
{
    QFETCH(int, fromRight);
    QFETCH(bool, opens);
    Edit e;
    press(&e.edit, e.edit.width() - fromRight);
    QCOMPARE(e.edit.popup()->isVisible(), opens);
    e.edit.popup()->hide();
}

void TestDateTimeEdit::pressInTheStripOpensWithTheEditValue()
{
    Edit e;
    press(&e.edit, e.edit.width() - 5);
    ZkDateTimeEditPopup *popup = e.edit.popup();
    QVERIFY(popup->isVisible());
    // The popup hangs from the edit's bottom left corner, in global coordinates because it is a
    // window of its own.
    QCOMPARE(popup->geometry(), QRect(e.edit.mapToGlobal(QPoint(0, e.edit.height())), QSize(323, 238)));
    // The calendar's date() gives the first day of the month on view, while the chosen day is kept
    // in selectedDates().
    QCOMPARE(popup->calendar()->date(), QDate(2024, 5, 1));
    QCOMPARE(popup->calendar()->selectedDates(), QList<QDate>{QDate(2024, 5, 17)});
    QCOMPARE(popup->timeEdit()->time(), QTime(14, 5, 42));
    popup->hide();
}

void TestDateTimeEdit::pressSoonAfterHidingDoesNothing()
{
    Edit e;
    ZkDateTimeEditPopup *popup = e.edit.popup();
    // The popup exists before it is first shown. Its hide time is then invalid, and the first
    // press must open it all the same.
    QVERIFY(!popup->lastHidden().isValid());
    press(&e.edit, e.edit.width() - 5);
    QVERIFY(popup->isVisible());
    popup->hide();
    QVERIFY(popup->lastHidden().isValid());
    // The press that closed it lands on the strip right away.
    press(&e.edit, e.edit.width() - 5);
    QVERIFY(!popup->isVisible());
    // The extra 60 ms carry the next press clearly past the guard time.
    QTest::qWait(ZkDateTimeEdit::kReopenGuardMs + 60);
    press(&e.edit, e.edit.width() - 5);
    QVERIFY(popup->isVisible());
    popup->hide();
}

void TestDateTimeEdit::popupFormHasItsParts()
{
    ZkDateTimeEditPopup popup;
    QCOMPARE(popup.objectName(), QStringLiteral("ZkDateTimeEditPopup"));
    QVERIFY(popup.windowFlags() & Qt::Popup);
    QCOMPARE(popup.size(), QSize(323, 238));
    // Two entries an hour make 48, and a row is twice the hour plus one for the half hour: 09:30
    // is 2 * 9 + 1 = 19.
    QCOMPARE(popup.timeList()->count(), 48);
    QCOMPARE(popup.timeList()->item(0)->text(), QStringLiteral("00:00"));
    QCOMPARE(popup.timeList()->item(19)->text(), QStringLiteral("09:30"));
    QCOMPARE(popup.timeList()->item(47)->text(), QStringLiteral("23:30"));
    QCOMPARE(popup.timeList()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(popup.yesButton()->objectName(), QStringLiteral("pushbutton"));
    QCOMPARE(popup.yesButton()->text(), uiText(1498));
    // With no edit to supply a value, the popup starts on the current day.
    QCOMPARE(popup.calendar()->selectedDates(), QList<QDate>{QDate::currentDate()});
}

void TestDateTimeEdit::quickTimeKeepsTheSeconds_data()
{
    QTest::addColumn<QTime>("before");
    QTest::addColumn<int>("item");
    QTest::addColumn<QTime>("after");
    // The list sets hour and minute only: row 19 turns 14:05:42 into 09:30:42.
    QTest::newRow("09:30 with 14:05:42") << QTime(14, 5, 42) << 19 << QTime(9, 30, 42);
    QTest::newRow("00:00 with 23:59:59") << QTime(23, 59, 59) << 0 << QTime(0, 0, 59);
    QTest::newRow("23:30 with 00:00:00") << QTime(0, 0, 0) << 47 << QTime(23, 30, 0);
}

void TestDateTimeEdit::quickTimeKeepsTheSeconds()
{
    QFETCH(QTime, before);
    QFETCH(int, item);
    QFETCH(QTime, after);
    ZkDateTimeEditPopup popup;
    popup.timeEdit()->setTime(before);
    // Changing the current row is enough to set the time; no click or activation is involved.
    popup.timeList()->setCurrentRow(item);
    QCOMPARE(popup.timeEdit()->time(), after);
}

void TestDateTimeEdit::yesHandsBackDayAndTime()
{
    Edit e;
    QSignalSpy announced(&e.edit, &ZkDateTimeEdit::dateChangeEvent);
    press(&e.edit, e.edit.width() - 5);
    ZkDateTimeEditPopup *popup = e.edit.popup();
    // A leap day outside the month on view, so a value that kept the old month or clipped the day
    // would show.
    popup->calendar()->setSelectedDate(QDate(2024, 2, 29));
    popup->timeEdit()->setTime(QTime(7, 5, 3));
    popup->yesButton()->click();
    QVERIFY(!popup->isVisible());
    const QDateTime expected(QDate(2024, 2, 29), QTime(7, 5, 3));
    // Day and time both change, yet listeners hear one signal carrying the combined value.
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.first().first().toDateTime(), expected);
    QCOMPARE(e.edit.dateTime(), expected);
}

void TestDateTimeEdit::yesAnnouncesTheValueTheEditKept()
{
    Edit e;
    // The starting value lies inside this range, so setting the limits leaves it alone.
    e.edit.setDateTimeRange(QDateTime(QDate(2024, 1, 1), QTime(0, 0)), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)));
    QSignalSpy announced(&e.edit, &ZkDateTimeEdit::dateChangeEvent);
    press(&e.edit, e.edit.width() - 5);
    ZkDateTimeEditPopup *popup = e.edit.popup();
    // 2025-06-01 08:00 is past the upper limit, so the edit falls back to that limit as a whole:
    // the time becomes 23:59:59 too, not 08:00.
    popup->calendar()->setSelectedDate(QDate(2025, 6, 1));
    popup->timeEdit()->setTime(QTime(8, 0, 0));
    popup->yesButton()->click();
    QCOMPARE(announced.count(), 1);
    // Listeners hear what the edit holds after its range limited the choice.
    QCOMPARE(announced.first().first().toDateTime(), e.edit.dateTime());
    QCOMPARE(e.edit.dateTime(), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)));
}

void TestDateTimeEdit::greyDayOfAnotherMonthIsReturned()
{
    Edit e;
    QSignalSpy announced(&e.edit, &ZkDateTimeEdit::dateChangeEvent);
    press(&e.edit, e.edit.width() - 5);
    ZkDateTimeEditPopup *popup = e.edit.popup();
    // May 2024 starts on a Wednesday: cell 0 is 28 April.
    ZkCalendarButton *grey = popup->calendar()->dayButton(0);
    // Weeks start on Sunday, which puts 1 May in cell 3 after three days of April. The date is
    // checked before the click, because the click turns the calendar to April.
    QCOMPARE(grey->date(), QDate(2024, 4, 28));
    grey->click();
    QCOMPARE(popup->calendar()->date(), QDate(2024, 4, 1));
    popup->yesButton()->click();
    QCOMPARE(announced.count(), 1);
    // Picking only a day leaves the time as the edit handed it over.
    QCOMPARE(announced.first().first().toDateTime(), QDateTime(QDate(2024, 4, 28), QTime(14, 5, 42)));
}

QTEST_MAIN(TestDateTimeEdit)
#include "tst_datetimeedit.moc"
