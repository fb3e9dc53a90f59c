// The month calendar: six-week pages, selection, stepping limits, marks, skins and the Persian line.
#include "widgettestsupport.h"

#include "widgets/zkcalendar.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

// The tests find a day by its cell: leading grey days + day of the month - 1. September 2024 has 7
// leading days, so its 10th sits in cell 7 + 10 - 1 = 16.
class TestCalendar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    void cleanup();

    void monthPagesShowSixFullWeeks_data();
    void monthPagesShowSixFullWeeks();
    void dayKindsFollowTheWeekAndTheSelection();
    void clickingAGreyDayTurnsThePageOnce();
    void steppingStopsAtTheLimits_data();
    void steppingStopsAtTheLimits();
    void steppingKeepsTheSelection();
    void dateOutsideTheLimitsIsShownAndNotStopped();
    void marksSetOnlyShownDaysAndClear();
    void markOfTheSelectedDaySurvivesAFill();
    void persianLine_data();
    void persianLine();
    void persianLineHiddenWithoutTheFlag();
    void persianConversionFollowsTheRealYearStart_data();
    void persianConversionFollowsTheRealYearStart();
    void skinsChooseTheSheets_data();
    void skinsChooseTheSheets();
    void formKeepsItsStyleNames();
    void onlyChangedKindsAreRestyled();
};

// The flags live in one shared AppConfig. Qt Test calls this after every test and data row, even a
// failed one, so a flag cannot leak into tests that expect the default.
void TestCalendar::cleanup()
{
    AppConfig::instance()->setFlag(ZkCalendar::kPersianDateFlag, false);
    AppConfig::instance()->setFlag(ZkCalendar::kTealSkinFlag, false);
}

void TestCalendar::monthPagesShowSixFullWeeks_data()
{
    QTest::addColumn<QDate>("date");
    // Grey cells before and after the month. A month that starts on a Sunday gets a full week of 7
    // before it, not 0: September 2024 fills 7 + 30 + 5 = 42 cells.
    QTest::addColumn<int>("previousDays");
    QTest::addColumn<int>("nextDays");
    QTest::newRow("September 2024 starts on a Sunday") << QDate(2024, 9, 10) << 7 << 5;
    QTest::newRow("February 2026 fills rows 1 to 4") << QDate(2026, 2, 14) << 7 << 7;
    QTest::newRow("March 2025 starts on a Saturday") << QDate(2025, 3, 3) << 6 << 5;
    QTest::newRow("September 2025 starts on a Monday") << QDate(2025, 9, 30) << 1 << 11;
    QTest::newRow("February 2024 of a leap year") << QDate(2024, 2, 29) << 4 << 9;
}

void TestCalendar::monthPagesShowSixFullWeeks()
{
    QFETCH(QDate, date);
    QFETCH(int, previousDays);
    QFETCH(int, nextDays);
    ZkCalendar calendar(date);
    const QDate first(date.year(), date.month(), 1);
    // date() gives the first day of the shown month, not the day passed in.
    QCOMPARE(calendar.date(), first);
    // Cell 0 is a Sunday and the 42 cells are consecutive days.
    const QDate start = first.addDays(-previousDays);
    // Qt counts Monday as 1 and Sunday as 7. The line checks the row's previousDays before the
    // cells are compared with it.
    QCOMPARE(start.dayOfWeek(), 7);
    for (int i = 0; i < ZkCalendar::kDayButtons; ++i) {
        QCOMPARE(calendar.dayButton(i)->date(), start.addDays(i));
        QCOMPARE(calendar.dayButton(i)->text(), QString::number(start.addDays(i).day()));
    }
    // Checks the row's own numbers against the month's length, for example 42 - 6 - 31 = 5 for
    // March 2025.
    QCOMPARE(ZkCalendar::kDayButtons - previousDays - first.daysInMonth(), nextDays);
    for (int i = 0; i < previousDays; ++i)
        QCOMPARE(calendar.dayButton(i)->styleKind(), int(ZkCalendar::OtherMonthStyle));
    for (int i = ZkCalendar::kDayButtons - nextDays; i < ZkCalendar::kDayButtons; ++i)
        QCOMPARE(calendar.dayButton(i)->styleKind(), int(ZkCalendar::OtherMonthStyle));
    QCOMPARE(calendar.findChild<QLabel *>(QStringLiteral("label_year_2"))->text(), QString::number(date.year()));
    // The month names are consecutive texts: September is 1552 + 9 = 1561.
    QCOMPARE(calendar.findChild<QLabel *>(QStringLiteral("label_mon_2"))->text(), uiText(1552 + date.month()));
}

void TestCalendar::dayKindsFollowTheWeekAndTheSelection()
{
    // 10 September 2024 is a Tuesday; 7 September a Saturday, 8 September a Sunday.
    ZkCalendar calendar(QDate(2024, 9, 10));
    const int w = 7;
    // Selection wins over the day's own kind: the 10th is a Tuesday, yet it is not a WeekdayStyle
    // cell.
    QCOMPARE(calendar.dayButton(w + 10 - 1)->styleKind(), int(ZkCalendar::SelectedStyle));
    QCOMPARE(calendar.dayButton(w + 9 - 1)->styleKind(), int(ZkCalendar::WeekdayStyle));
    QCOMPARE(calendar.dayButton(w + 7 - 1)->styleKind(), int(ZkCalendar::WeekendStyle));
    QCOMPARE(calendar.dayButton(w + 8 - 1)->styleKind(), int(ZkCalendar::WeekendStyle));
    // The date given to the constructor is selected from the start.
    QCOMPARE(calendar.selectedDates(), QList<QDate>{QDate(2024, 9, 10)});
}

void TestCalendar::clickingAGreyDayTurnsThePageOnce()
{
    ZkCalendar calendar(QDate(2024, 9, 10));
    QSignalSpy changed(&calendar, &ZkCalendar::dateChanged);
    // Cell 40 shows 4 October 2024.
    ZkCalendarButton *grey = calendar.dayButton(40);
    // The page starts 7 days before 1 September, on 25 August, and 40 days later is 4 October.
    // This is checked before the click, since cell 40 shows another date on the October page.
    QCOMPARE(grey->date(), QDate(2024, 10, 4));
    grey->click();
    // The click both selects a day and changes the month, and the two together must send one
    // signal.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(calendar.date(), QDate(2024, 10, 1));
    QCOMPARE(calendar.selectedDates(), QList<QDate>{QDate(2024, 10, 4)});
    // 1 October 2024 is a Tuesday: the 4th sits in cell 2 + 4 - 1.
    QCOMPARE(calendar.dayButton(5)->date(), QDate(2024, 10, 4));
    QCOMPARE(calendar.dayButton(5)->styleKind(), int(ZkCalendar::SelectedStyle));
    // A greyed previous-month day goes back the same way.
    calendar.dayButton(0)->click();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(calendar.date(), QDate(2024, 9, 1));
    // October's page has two leading days, so its cell 0 is 29 September. That day becomes
    // selected, not the 10th selected at the start.
    QCOMPARE(calendar.selectedDates(), QList<QDate>{QDate(2024, 9, 29)});
}

void TestCalendar::steppingStopsAtTheLimits_data()
{
    // The rows come in pairs, one on the limit and one a single step before it. The shown range
    // runs from January 2000 to December 2036.
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QDate>("shownAfter");
    QTest::newRow("month back on January 2000") << QDate(2000, 1, 15) << "toolButton_monB_2" << QDate(2000, 1, 1);
    QTest::newRow("month back on February 2000") << QDate(2000, 2, 15) << "toolButton_monB_2" << QDate(2000, 1, 1);
    QTest::newRow("month forward on December 2036") << QDate(2036, 12, 2) << "toolButton_monT_3" << QDate(2036, 12, 1);
    QTest::newRow("month forward on November 2036") << QDate(2036, 11, 2) << "toolButton_monT_3" << QDate(2036, 12, 1);
    QTest::newRow("year back in 2000") << QDate(2000, 7, 4) << "toolButton_yearB_2" << QDate(2000, 7, 1);
    QTest::newRow("year back in 2001") << QDate(2001, 7, 4) << "toolButton_yearB_2" << QDate(2000, 7, 1);
    QTest::newRow("year forward in 2036") << QDate(2036, 3, 4) << "toolButton_yearT_2" << QDate(2036, 3, 1);
    QTest::newRow("year forward in 2035") << QDate(2035, 3, 4) << "toolButton_yearT_2" << QDate(2036, 3, 1);
}

void TestCalendar::steppingStopsAtTheLimits()
{
    QFETCH(QDate, date);
    QFETCH(QString, button);
    QFETCH(QDate, shownAfter);
    ZkCalendar calendar(date);
    // Gives each button name its position in the form. A row must use one of these names, because
    // indexOf() returns -1 for another and at() does not accept that.
    const QStringList order = {QStringLiteral("toolButton_monB_2"), QStringLiteral("toolButton_monT_3"),
                               QStringLiteral("toolButton_yearB_2"), QStringLiteral("toolButton_yearT_2")};
    // The four buttons share one style name; they stand in form order.
    const QList<QToolButton *> buttons = calendar.findChildren<QToolButton *>(QStringLiteral("toolbutton"));
    QCOMPARE(buttons.size(), 4);
    QSignalSpy changed(&calendar, &ZkCalendar::dateChanged);
    buttons.at(order.indexOf(button))->click();
    QCOMPARE(calendar.date(), shownAfter);
    // A step stopped at the limit must stay silent: January 2000 back expects no signal, February
    // 2000 back expects one.
    QCOMPARE(changed.count(), shownAfter == QDate(date.year(), date.month(), 1) ? 0 : 1);
}

void TestCalendar::steppingKeepsTheSelection()
{
    ZkCalendar calendar(QDate(2024, 9, 10));
    const QList<QToolButton *> buttons = calendar.findChildren<QToolButton *>(QStringLiteral("toolbutton"));
    // Position 1 is month forward and position 0 month back, in the order listed in
    // steppingStopsAtTheLimits().
    buttons.at(1)->click(); // October
    // Turning the page does not move the selection. October's page begins on 29 September, so the
    // selected 10th has no cell there and no cell may look selected.
    QCOMPARE(calendar.selectedDates(), QList<QDate>{QDate(2024, 9, 10)});
    for (int i = 0; i < ZkCalendar::kDayButtons; ++i)
        QVERIFY(calendar.dayButton(i)->styleKind() != ZkCalendar::SelectedStyle);
    buttons.at(0)->click(); // back to September
    QCOMPARE(calendar.dayButton(7 + 10 - 1)->styleKind(), int(ZkCalendar::SelectedStyle));
}

// A start date below the range is not pulled into it, and stepping back goes on from there by
// month and by year.
void TestCalendar::dateOutsideTheLimitsIsShownAndNotStopped()
{
    ZkCalendar calendar(QDate(1999, 12, 25));
    QCOMPARE(calendar.date(), QDate(1999, 12, 1));
    const QList<QToolButton *> buttons = calendar.findChildren<QToolButton *>(QStringLiteral("toolbutton"));
    buttons.at(0)->click();
    QCOMPARE(calendar.date(), QDate(1999, 11, 1));
    // Position 2 is year back.
    buttons.at(2)->click();
    QCOMPARE(calendar.date(), QDate(1998, 11, 1));
}

void TestCalendar::marksSetOnlyShownDaysAndClear()
{
    ZkCalendar calendar(QDate(2024, 9, 10));
    // September's page ends on 5 October, so this date has no cell and the call must leave the
    // page unmarked.
    calendar.markDate(QDate(2024, 11, 20)); // not on the page
    for (int i = 0; i < ZkCalendar::kDayButtons; ++i)
        QVERIFY(!calendar.dayButton(i)->isMarked());
    calendar.markDate(QDate(2024, 10, 2)); // greyed day of the next month
    // 7 leading days + 30 of September + 2 - 1 = cell 38, which is 2 October.
    QVERIFY(calendar.dayButton(7 + 30 + 2 - 1)->isMarked());
    calendar.markDate(QDate(2024, 9, 3));
    QVERIFY(calendar.dayButton(7 + 3 - 1)->isMarked());
    calendar.clearMarks();
    for (int i = 0; i < ZkCalendar::kDayButtons; ++i)
        QVERIFY(!calendar.dayButton(i)->isMarked());
}

void TestCalendar::markOfTheSelectedDaySurvivesAFill()
{
    ZkCalendar calendar(QDate(2024, 9, 10));
    calendar.markDate(QDate(2024, 9, 10));
    calendar.markDate(QDate(2024, 9, 11));
    // Selecting the same day again still refills the page. The fill drops the mark of the 11th and
    // keeps that of the selected 10th.
    calendar.setSelectedDate(QDate(2024, 9, 10));
    QVERIFY(calendar.dayButton(7 + 10 - 1)->isMarked());
    QVERIFY(!calendar.dayButton(7 + 11 - 1)->isMarked());
}

void TestCalendar::persianLine_data()
{
    QTest::addColumn<QDate>("date");
    // Year, month and day without leading zeros. 21 March is the first day of the year in 2023 but
    // the second in 2024, when the year began on 20 March.
    QTest::addColumn<QString>("persian");
    QTest::newRow("21 March 2023") << QDate(2023, 3, 21) << "1402-1-1";
    QTest::newRow("1 January 2024") << QDate(2024, 1, 1) << "1402-10-11";
    QTest::newRow("21 March 2024") << QDate(2024, 3, 21) << "1403-1-2";
    QTest::newRow("31 December 2024") << QDate(2024, 12, 31) << "1403-10-11";
    QTest::newRow("20 March 2025, last day of a leap year") << QDate(2025, 3, 20) << "1403-12-30";
}

void TestCalendar::persianLine()
{
    QFETCH(QDate, date);
    QFETCH(QString, persian);
    AppConfig::instance()->setFlag(ZkCalendar::kPersianDateFlag, true);
    // Starts on a date that no row uses, so the text can only come from setSelectedDate(). The
    // flag is set before the calendar is built.
    ZkCalendar calendar(QDate(2022, 1, 1));
    calendar.setSelectedDate(date);
    auto *line = calendar.findChild<QLabel *>(QStringLiteral("bosiTime"));
    // The calendar is never shown, so isVisible() would be false in any case; isHidden() tells the
    // label's own state.
    QVERIFY(!line->isHidden());
    QCOMPARE(line->text(), persian);
}

void TestCalendar::persianLineHiddenWithoutTheFlag()
{
    ZkCalendar calendar(QDate(2023, 3, 21));
    QVERIFY(calendar.findChild<QLabel *>(QStringLiteral("bosiTime"))->isHidden());
}

// The rows around 2029 and 2030 pin the five-year gap between the leap years 1403 and 1408: 1407
// ends on day 29, and 1408 has a day 30. A plain four-year rule would fail here. The first and
// last rows lie in the years where stepping stops.
void TestCalendar::persianConversionFollowsTheRealYearStart_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::newRow("1 January 2000") << QDate(2000, 1, 1) << 1378 << 10 << 11;
    QTest::newRow("20 March 2024, new year") << QDate(2024, 3, 20) << 1403 << 1 << 1;
    QTest::newRow("21 March 2025, new year") << QDate(2025, 3, 21) << 1404 << 1 << 1;
    QTest::newRow("19 March 2029, last day of 1407") << QDate(2029, 3, 19) << 1407 << 12 << 29;
    QTest::newRow("20 March 2029, new year") << QDate(2029, 3, 20) << 1408 << 1 << 1;
    QTest::newRow("20 March 2030, leap day") << QDate(2030, 3, 20) << 1408 << 12 << 30;
    QTest::newRow("21 March 2030, new year") << QDate(2030, 3, 21) << 1409 << 1 << 1;
    QTest::newRow("31 December 2036") << QDate(2036, 12, 31) << 1415 << 10 << 11;
}

void TestCalendar::persianConversionFollowsTheRealYearStart()
{
    QFETCH(QDate, date);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    int m = date.month();
    int d = date.day();
    int y = date.year();
    // The arguments are in and out, in the order month, day, year: the Persian values replace the
    // Gregorian ones.
    QVERIFY(ZkCalendar::gregorianToPersian(m, d, y));
    QCOMPARE(y, year);
    QCOMPARE(m, month);
    QCOMPARE(d, day);
}

void TestCalendar::skinsChooseTheSheets_data()
{
    QTest::addColumn<bool>("teal");
    QTest::newRow("default skin") << false;
    QTest::newRow("teal skin") << true;
}

void TestCalendar::skinsChooseTheSheets()
{
    QFETCH(bool, teal);
    // Set before the calendar is built, so that its first fill already uses the chosen skin.
    AppConfig::instance()->setFlag(ZkCalendar::kTealSkinFlag, teal);
    ZkCalendar calendar(QDate(2024, 9, 10));
    // Cell 15 is Monday the 9th and cell 13 is Saturday the 7th, neither of them selected.
    const QString weekday = calendar.dayButton(7 + 9 - 1)->styleSheet();
    const QString weekend = calendar.dayButton(7 + 7 - 1)->styleSheet();
    QCOMPARE(weekday, ZkCalendar::dayStyleSheet(ZkCalendar::WeekdayStyle, teal));
    QCOMPARE(calendar.dayButton(7 + 10 - 1)->styleSheet(), ZkCalendar::dayStyleSheet(ZkCalendar::SelectedStyle, teal));
    QCOMPARE(calendar.dayButton(0)->styleSheet(), ZkCalendar::dayStyleSheet(ZkCalendar::OtherMonthStyle, teal));
    if (teal) {
        // The teal skin draws weekends like weekdays, while the default one tells them apart by
        // red and black text.
        QCOMPARE(weekday, weekend);
        QVERIFY(weekday.contains(QStringLiteral("background-color: rgb(0,174,151);color:white}")));
    } else {
        QVERIFY(weekend.contains(QStringLiteral("color:red}")));
        QVERIFY(weekday.contains(QStringLiteral("color:black}")));
        QVERIFY(!weekend.contains(QStringLiteral("color:black}")));
    }
}

void TestCalendar::formKeepsItsStyleNames()
{
    ZkCalendar calendar(QDate(2024, 9, 10));
    QCOMPARE(calendar.objectName(), QStringLiteral("ZkCalendar"));
    QCOMPARE(calendar.size(), QSize(183, 200));
    QVERIFY(calendar.findChild<QWidget *>(QStringLiteral("title")));
    QVERIFY(calendar.findChild<QFrame *>(QStringLiteral("frame")));
    // The labels label_8 to label_14 carry the consecutive texts 1539 to 1545.
    for (int i = 0; i < 7; ++i)
        QCOMPARE(calendar.findChild<QLabel *>(QStringLiteral("label_%1").arg(8 + i))->text(), uiText(1539 + i));
    QWidget named;
    named.setObjectName(QStringLiteral("playbackCalendar"));
    ZkCalendar own(QDate(2024, 9, 10), &named);
    own.setObjectName(QStringLiteral("keep"));
    QCOMPARE(own.objectName(), QStringLiteral("keep"));
}

void TestCalendar::onlyChangedKindsAreRestyled()
{
    ZkCalendar calendar(QDate(2024, 9, 10));
    // A sheet is set only when a button's kind changes: a marker sheet on a button whose kind
    // stays survives the fill.
    const QString marker = QStringLiteral("/* unchanged */");
    ZkCalendarButton *grey = calendar.dayButton(0);
    ZkCalendarButton *oldDay = calendar.dayButton(7 + 10 - 1);
    ZkCalendarButton *newDay = calendar.dayButton(7 + 11 - 1);
    grey->setStyleSheet(marker);
    // Moving from the 10th to the 11th changes the kind of two cells: 16 goes back to weekday and
    // 17 becomes selected. Cell 0, 25 August, is grey before and after.
    calendar.setSelectedDate(QDate(2024, 9, 11));
    QCOMPARE(grey->styleSheet(), marker);
    QCOMPARE(oldDay->styleSheet(), ZkCalendar::dayStyleSheet(ZkCalendar::WeekdayStyle, false));
    QCOMPARE(newDay->styleSheet(), ZkCalendar::dayStyleSheet(ZkCalendar::SelectedStyle, false));
}

// Widgets need a QApplication, which this main creates.
QTEST_MAIN(TestCalendar)
#include "tst_calendar.moc"
