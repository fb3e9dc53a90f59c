// The date, time and general page without a device: the Persian date against Qt's Jalali
// calendar, the order of a by-date DST period, the clock ticking past midnight, the 12-hour
// indicator, the NTP server list of each edition, and the form of a camera.
#include "../remoteconfigtestsupport.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "remoteconfig/system/generalpage.h"
#include "remoteconfig/system/generaltime.h"

#include <QCalendar>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include "testwait.h"

using namespace GeneralTime;

class TestGeneralPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }
    void init() { RemoteConfig::resetFlags(); }
    void persianDate_data();
    void persianDate();
    void dstPeriodOrder_data();
    void dstPeriodOrder();
    void clockPassesMidnight();
    void clockTicksEverySecond();
    void meridiemFollowsTheHour_data();
    void meridiemFollowsTheHour();
    void serverListByEdition_data();
    void serverListByEdition();
    void userDefinedFieldFollowsTheList();
    void cameraHidesTheDeviceValues();
    void dstPeriodsFollowTheSwitch();
    void timeZoneListHas34Captions();
};

void TestGeneralPage::persianDate_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::newRow("1 January after a common year") << QDate(2023, 1, 1) << 1401 << 10 << 11;
    QTest::newRow("1 January after a leap year") << QDate(2025, 1, 1) << 1403 << 10 << 12;
    QTest::newRow("20 March, common after common") << QDate(2023, 3, 20) << 1401 << 12 << 29;
    QTest::newRow("21 March of a common year") << QDate(2025, 3, 21) << 1404 << 1 << 1;
    QTest::newRow("20 March of a leap year") << QDate(2024, 3, 20) << 1403 << 1 << 1;
    QTest::newRow("last day of the first half") << QDate(2025, 9, 22) << 1404 << 6 << 31;
    QTest::newRow("first day of the second half") << QDate(2025, 9, 23) << 1404 << 7 << 1;
    QTest::newRow("new year on 20 March of a common year") << QDate(2029, 3, 20) << 1408 << 1 << 1;
    QTest::newRow("end of 2036") << QDate(2036, 12, 31) << 1415 << 10 << 11;
    QTest::newRow("start of 2000") << QDate(2000, 1, 1) << 1378 << 10 << 11;
}

void TestGeneralPage::persianDate()
{
    QFETCH(QDate, date);
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    const PersianDate p = toPersianDate(date.year(), date.month(), date.day());
    QCOMPARE(p.year, year);
    QCOMPARE(p.month, month);
    QCOMPARE(p.day, day);
    const QCalendar::YearMonthDay jalali = QCalendar(QCalendar::System::Jalali).partsFromDate(date);
    QCOMPARE(QList<int>({p.year, p.month, p.day}), QList<int>({jalali.year, jalali.month, jalali.day}));
    QCOMPARE(GeneralPage::persianText(date), QStringLiteral("%1/%2/%3").arg(year).arg(month).arg(day));
}

void TestGeneralPage::dstPeriodOrder_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<bool>("accepted");
    const QTime two(2, 0, 0), three(3, 0, 0);
    QTest::newRow("northern summer") << QDateTime(QDate(2026, 3, 29), two) << QDateTime(QDate(2026, 10, 25), three) << true;
    QTest::newRow("southern summer into the next year")
        << QDateTime(QDate(2026, 10, 1), two) << QDateTime(QDate(2027, 3, 31), three) << true;
    QTest::newRow("October to March of the same year")
        << QDateTime(QDate(2026, 10, 1), two) << QDateTime(QDate(2026, 3, 31), three) << false;
    QTest::newRow("same day, end an hour earlier")
        << QDateTime(QDate(2026, 5, 1), three) << QDateTime(QDate(2026, 5, 1), two) << false;
    QTest::newRow("start equal to end") << QDateTime(QDate(2026, 5, 1), two) << QDateTime(QDate(2026, 5, 1), two) << true;
}

void TestGeneralPage::dstPeriodOrder()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(bool, accepted);
    QCOMPARE(dstPeriodAccepted(start, end), accepted);
}

void TestGeneralPage::clockPassesMidnight()
{
    FakeShell shell;
    auto *page = new GeneralPage(&shell);
    page->clockTimer()->stop();
    page->initPage();
    page->dateEdit()->setDate(QDate(2026, 12, 31));
    page->timeEdit()->setTime(QTime(23, 59, 58));
    editArmed = true;
    page->timeAdd();
    QCOMPARE(page->deviceTime(), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
    page->timeAdd();
    QCOMPARE(page->deviceTime(), QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0)));
    // Ticks are not edits.
    drainPostedEvents();
    QVERIFY(!pageModified[GeneralPage::kPageIndex]);
    QCOMPARE(shell.reports, 0);
}

void TestGeneralPage::clockTicksEverySecond()
{
    FakeShell shell;
    auto *page = new GeneralPage(&shell);
    page->initPage();
    QCOMPARE(page->clockTimer()->interval(), GeneralPage::kTickMs);
    QVERIFY(page->clockTimer()->isActive());
    page->dateEdit()->setDate(QDate(2030, 6, 1));
    page->timeEdit()->setTime(QTime(12, 0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(page->deviceTime() >= QDateTime(QDate(2030, 6, 1), QTime(12, 0, 1)), kEventWaitMs);
}

void TestGeneralPage::meridiemFollowsTheHour_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("text");
    QTest::newRow("midnight") << QTime(0, 0, 0) << GeneralPage::kTextAm;
    QTest::newRow("11 o'clock") << QTime(11, 59, 59) << GeneralPage::kTextAm;
    QTest::newRow("noon") << QTime(12, 0, 0) << GeneralPage::kTextPm;
    QTest::newRow("13 o'clock") << QTime(13, 0, 0) << GeneralPage::kTextPm;
}

void TestGeneralPage::meridiemFollowsTheHour()
{
    QFETCH(QTime, time);
    QFETCH(int, text);
    FakeShell shell;
    auto *page = new GeneralPage(&shell);
    page->clockTimer()->stop();
    page->initPage();
    shell.show();
    page->show();
    page->timeEdit()->setTime(time);
    QVERIFY(!page->meridiem()->isVisibleTo(page));
    page->timeFormatBox()->setCurrentIndex(1);
    QVERIFY(page->meridiem()->isVisibleTo(page));
    QCOMPARE(page->meridiem()->text(), uiText(text));
    QCOMPARE(page->timeEdit()->displayFormat(), QStringLiteral("hh:mm:ss a"));
    page->timeFormatBox()->setCurrentIndex(0);
    QVERIFY(!page->meridiem()->isVisibleTo(page));
    QCOMPARE(page->timeEdit()->displayFormat(), QStringLiteral("hh:mm:ss"));
}

void TestGeneralPage::serverListByEdition_data()
{
    QTest::addColumn<bool>("flag10");
    QTest::addColumn<bool>("flag11");
    QTest::addColumn<bool>("userOffered");
    QTest::addColumn<QList<int>>("codes");
    QTest::newRow("edition with codes 1 to 3") << true << false << true << QList<int>{1, 2, 3};
    QTest::newRow("flags 10 and 11") << true << true << false << QList<int>{0, 1, 2};
    QTest::newRow("device without user server") << false << false << false << QList<int>{0, 1, 2};
    QTest::newRow("device with user server") << false << false << true << QList<int>{0, 1, 2, 255};
}

void TestGeneralPage::serverListByEdition()
{
    QFETCH(bool, flag10);
    QFETCH(bool, flag11);
    QFETCH(bool, userOffered);
    QFETCH(QList<int>, codes);
    const ServerList list = serverList(flag10, flag11, userOffered);
    QList<int> got;
    for (uint8_t c : list.codes)
        got << c;
    QCOMPARE(got, codes);
    QCOMPARE(list.names.size(), codes.size());
    QCOMPARE(list.names.contains(QStringLiteral("User defined")), codes.contains(255));
    QCOMPARE(serverIndex(list, 7), -1);
}

void TestGeneralPage::userDefinedFieldFollowsTheList()
{
    FakeShell shell;
    RemoteDeviceBlock block;
    block.info.setWord(ZKDevInfoRecord::kFeatureWord416, 1u << 23);
    auto *page = new GeneralPage(&shell);
    page->setDeviceInfo(&block);
    page->initPage();
    QCOMPARE(page->serverBox()->count(), 4);
    page->serverBox()->setCurrentIndex(3);
    QVERIFY(page->serverNameEdit()->isVisibleTo(page));
    page->serverBox()->setCurrentIndex(1);
    QVERIFY(!page->serverNameEdit()->isVisibleTo(page));
}

void TestGeneralPage::cameraHidesTheDeviceValues()
{
    FakeShell shell;
    RemoteDeviceBlock block;
    block.info.setTypeWord(uint64_t(4) << 40);
    block.info.setByte(ZKDevInfoRecord::kModelCode, 2);
    auto *page = new GeneralPage(&shell);
    page->setDeviceInfo(&block);
    page->initPage();
    QCOMPARE(page->deviceKind, 4);
    QVERIFY(!page->info133Field()->isVisibleTo(page));
    QVERIFY(!page->info134Field()->isVisibleTo(page));
    QVERIFY(!page->choice135Box()->isVisibleTo(page));
    QVERIFY(!page->rowLabel(135)->isVisibleTo(page));
    // Model 2 shows the list labelled 154; the list labelled 1823 never shows.
    QVERIFY(page->choice154Box()->isVisibleTo(page));
    QVERIFY(!page->choice1823Box()->isVisibleTo(page));
}

// The period groups inside the daylight-saving group: neither can be changed while it is off,
// and once on only the one of the chosen mode.
void TestGeneralPage::dstPeriodsFollowTheSwitch()
{
    FakeShell shell;
    RemoteDeviceBlock block;
    auto *page = new GeneralPage(&shell);
    page->setDeviceInfo(&block);
    page->initPage();
    page->show();
    QVERIFY(!page->dstGroup()->isChecked());
    QVERIFY(!page->byWeekGroup()->isEnabled());
    QVERIFY(!page->byDateGroup()->isEnabled());
    page->dstModeBox()->setCurrentIndex(1);
    QVERIFY(!page->byDateGroup()->isEnabled());
    page->dstGroup()->setChecked(true);
    QVERIFY(!page->byWeekGroup()->isEnabled());
    QVERIFY(page->byDateGroup()->isEnabled());
    page->dstModeBox()->setCurrentIndex(0);
    QVERIFY(page->byWeekGroup()->isEnabled());
    QVERIFY(!page->byDateGroup()->isEnabled());
    page->dstGroup()->setChecked(false);
    QVERIFY(!page->byWeekGroup()->isEnabled());
    QVERIFY(!page->byDateGroup()->isEnabled());
}

void TestGeneralPage::timeZoneListHas34Captions()
{
    QCOMPARE(timeZoneCaptions().size(), 34);
    QCOMPARE(timeZoneCaptions().at(14), QStringLiteral("Greenwich Mean Time: Dublin, Edinburgh, London"));
    QCOMPARE(timeZoneCaptions().at(33), QStringLiteral("(GMT+13:00) Nukualofa"));
}

QTEST_MAIN(TestGeneralPage)
#include "tst_generalpage.moc"
