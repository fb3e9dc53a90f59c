/*
 * Drives the status bar, the alarm and event lists and the dock widget through their public
 * methods, with lambdas in place of the application services behind them. A row inserted into a
 * plain item model carries a FakeAlarm address, which the list widget resolves through the
 * installed alarm reader. New rows reach the bar's counters through the alarmInserted signal, and
 * clicks on cells reach the openers or the toast sink. The hooks and AppConfig are shared by the
 * whole process, so a test that changes them puts them back before it ends.
 */
#include "shelltestsupport.h"

#include "device/alarmui/alarmflicker.h"
#include "mainwindow/statusareahooks.h"
#include "mainwindow/widget_statusbar.h"
#include "mainwindow/widget_statuswidget.h"
#include "mainwindow/zkdockwidget.h"

#include <QCheckBox>
#include <QEnterEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// Stands in for the alarm objects of the alarm list: the row's item carries its address.
struct FakeAlarm {
    // The reader hook copies this out whenever it is asked, so a test can change a field after the
    // row is in the model and the next click sees the new value.
    StatusAlarmInfo info;
};

// Each private slot is one test. A slot with a _data twin runs once for each row of that table.
class StatusAreaTest : public QObject
{
    Q_OBJECT

private:
    // Owns what newAlarm() creates. The model items hold bare addresses, so the alarms are kept
    // until cleanupTestCase() and outlive the models of the individual tests.
    QList<FakeAlarm *> m_alarms;

    // The time is fixed so that a test can compare it exactly. Fields not set here, such as
    // watchable, keep their defaults.
    FakeAlarm *newAlarm(int kind, const QString &capture = QString(), const QString &record = QString())
    {
        auto *alarm = new FakeAlarm;
        alarm->info.kind = kind;
        alarm->info.time = QDateTime(QDate(2026, 5, 4), QTime(10, 20, 30));
        alarm->info.capturePath = capture;
        alarm->info.recordPath = record;
        m_alarms << alarm;
        return alarm;
    }

    // Inserts at the top, as the alarm list does.
    static void insertRow(QStandardItemModel &model, FakeAlarm *alarm)
    {
        // Eight cells match the eight columns of the alarm models used here. The model takes
        // ownership of the items, but not of the alarm behind them.
        QList<QStandardItem *> row;
        for (int c = 0; c < 8; ++c)
            row << new QStandardItem(QString::number(c));
        // The address goes in before insertRow(), because the model announces the row during that
        // call and a listener may read the role at once. It is stored as void *, the type the
        // role's reader has to ask for.
        row.first()->setData(QVariant::fromValue(static_cast<void *>(alarm)), ZKAlarmTableView::kAlarmRole);
        model.insertRow(0, row);
    }

private slots:
    // Runs once before the tests. The alarm reader stays installed for all of them, while the
    // other hooks are set by the tests that need them.
    void initTestCase()
    {
        initShellTestEnvironment();
        StatusAreaHooks::setAlarmReader([](Model_Alarm *alarm, StatusAlarmInfo &info) {
            // The pointer is really the FakeAlarm stored by insertRow(), so it is cast back before
            // use and not touched as a Model_Alarm.
            info = reinterpret_cast<FakeAlarm *>(alarm)->info;
            return true;
        });
    }

    void cleanupTestCase()
    {
        qDeleteAll(m_alarms);
        StatusAreaHooks::reset();
    }

    // Collapsed, the dock is 30 high and ends one pixel above the window's bottom: 737 + 30 = 767
    // for a height of 768. Expanded, it is 230 high and ends exactly at the bottom: 538 + 230 =
    // 768.
    void dockGeometry_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("1024 collapsed") << QSize(1024, 768) << true << QRect(0, 737, 1024, 30);
        QTest::newRow("1024 expanded") << QSize(1024, 768) << false << QRect(0, 538, 1024, 230);
        QTest::newRow("1280 collapsed") << QSize(1280, 1024) << true << QRect(0, 993, 1280, 30);
        QTest::newRow("1280 expanded") << QSize(1280, 1024) << false << QRect(0, 794, 1280, 230);
    }

    void dockGeometry()
    {
        QFETCH(QSize, window);
        QFETCH(bool, collapsed);
        QFETCH(QRect, expected);
        // dockRect() works from the size and the flag alone, so no dock has to be created or
        // shown.
        QCOMPARE(ZkDockWidget::dockRect(window, collapsed), expected);
    }

    // Box order and kind numbers differ: the second box stands for kind 2 and the third for kind
    // 1. Kind 3 has no usable box and stays in each expected set. QVector compares in order, so
    // {0, 2, 1, 3} also fixes the sequence in which the kinds are handed over.
    void filterKinds_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("second");
        QTest::addColumn<bool>("third");
        QTest::addColumn<QVector<int>>("kinds");
        QTest::newRow("all checked") << true << true << true << QVector<int>{0, 2, 1, 3};
        QTest::newRow("second unchecked hides video loss") << true << false << true << QVector<int>{0, 1, 3};
        QTest::newRow("first unchecked hides motion") << false << true << true << QVector<int>{2, 1, 3};
        QTest::newRow("third unchecked hides alarm input") << true << true << false << QVector<int>{0, 2, 3};
        QTest::newRow("none of the three") << false << false << false << QVector<int>{3};
    }

    void filterKinds()
    {
        QFETCH(bool, first);
        QFETCH(bool, second);
        QFETCH(bool, third);
        QFETCH(QVector<int>, kinds);
        QVector<int> applied;
        // Keeps just the latest set. Earlier ones are overwritten, so the comparison at the end
        // sees the state after the last toggle.
        StatusAreaHooks::setFilterSink([&](const QVector<int> &k) { applied = k; });
        Widget_StatusWidget lists;
        for (int i = 0; i < 3; ++i)
            QVERIFY(lists.filterRow()->box(i)->isChecked());
        // The fourth box exists but is hidden, which fits kind 3 being in the set whatever the
        // user ticks.
        QVERIFY(lists.filterRow()->box(3)->isHidden());
        // Every change hands the whole set over; toggle each box that ends unchecked.
        const bool wanted[3] = {first, second, third};
        // setChecked() emits nothing when the state does not change, so only the boxes wanted
        // unchecked cause a hand-over here. For true, false, true, that is the single toggle of
        // box 1, giving {0, 1, 3}.
        for (int i = 0; i < 3; ++i)
            lists.filterRow()->box(i)->setChecked(wanted[i]);
        // With all three wanted checked the loop above changed nothing and the sink may not have
        // been called. Switching one box off and on again forces a hand-over of the full set.
        if (first && second && third) {
            lists.filterRow()->box(0)->setChecked(false);
            lists.filterRow()->box(0)->setChecked(true);
        }
        QCOMPARE(applied, kinds);
        // The sink refers to the local vector, so it has to go before the vector does.
        StatusAreaHooks::setFilterSink({});
    }

    // The counter column is a button index, not a kind: kind 2 counts on button 1 and kind 1 on
    // button 2. The value -1 equals no button index, so for kind 3 all three buttons must stay at
    // 0.
    void countersFollowTheKindOfEachNewAlarm_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("counter");
        QTest::newRow("motion") << 0 << 0;
        QTest::newRow("video loss") << 2 << 1;
        QTest::newRow("alarm input") << 1 << 2;
        QTest::newRow("disk state counts nowhere") << 3 << -1;
    }

    void countersFollowTheKindOfEachNewAlarm()
    {
        QFETCH(int, kind);
        QFETCH(int, counter);
        QCOMPARE(Widget_StatusBar::counterForKind(kind), counter);

        QStandardItemModel model(0, 8);
        Widget_StatusWidget lists;
        lists.setModels(&model, nullptr);
        Widget_StatusBar bar(false, true);
        // Connected before the row goes in, since a signal emitted earlier would not reach the
        // bar.
        connect(&lists, &Widget_StatusWidget::alarmInserted, &bar, &Widget_StatusBar::doAlarmInserted);
        insertRow(model, newAlarm(kind));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(bar.counters()->button(i)->count(), i == counter ? 1 : 0);
    }

    // Kinds 0, 1 and 2 map to three different buttons, so one alarm of each must leave every
    // button at exactly 1. A double count or a wrong mapping would show as a 2 or a 0.
    void threeAlarmsCountOnceEachAndClearResetsThem()
    {
        QStandardItemModel model(0, 8);
        Widget_StatusWidget lists;
        lists.setModels(&model, nullptr);
        Widget_StatusBar bar(false, true);
        QVERIFY(bar.counters()->isHidden());
        connect(&lists, &Widget_StatusWidget::alarmInserted, &bar, &Widget_StatusBar::doAlarmInserted);
        QSignalSpy inserted(&lists, &Widget_StatusWidget::alarmInserted);
        for (int kind : {0, 1, 2})
            insertRow(model, newAlarm(kind));
        QCOMPARE(inserted.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(bar.counters()->button(i)->count(), 1);
        QSignalSpy cleared(&bar, &Widget_StatusBar::ClearClicked);
        // One click both resets the counters and emits ClearClicked. Nothing but the spy listens
        // to that signal here, so the reset is the bar's own doing.
        bar.clearButton()->click();
        QCOMPARE(cleared.size(), 1);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(bar.counters()->button(i)->count(), 0);
    }

    // The dock turns enter and leave events into its hide signal, and the bar decides in
    // setAutoHide() whether to act on it. The signal therefore arrives in every phase of the test,
    // and what changes is the bar's reaction.
    void autoHideFollowsTheMouseOnlyWhenOnAndNotInATab()
    {
        Widget_StatusBar bar(false, true);
        ZkDockWidget dock;
        dock.setTopWidget(&bar);
        connect(&dock, &ZkDockWidget::hide, &bar, &Widget_StatusBar::setAutoHide);
        QSignalSpy hides(&bar, &Widget_StatusBar::HideClicked);
        // The events are sent by hand with sendEvent(), which delivers them before it returns, so
        // the result can be checked on the next line without a real mouse or a shown window.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QEvent leave(QEvent::Leave);

        // Auto-hide is off at first: entering neither emits HideClicked nor expands the collapsed
        // bar.
        QCoreApplication::sendEvent(&dock, &enter);
        QCOMPARE(hides.size(), 0);
        QVERIFY(bar.isCollapsed());

        bar.autoHideButton()->click();
        QVERIFY(bar.isAutoHide());
        QCOMPARE(bar.autoHideIconName(), QStringLiteral("enableautohide"));
        QCoreApplication::sendEvent(&dock, &enter);
        QVERIFY(!bar.isCollapsed());
        // The argument of HideClicked is the new collapsed state: false after entering, true after
        // leaving.
        QCOMPARE(hides.last().at(0).toBool(), false);
        QCoreApplication::sendEvent(&dock, &leave);
        QVERIFY(bar.isCollapsed());
        QCOMPARE(hides.last().at(0).toBool(), true);

        // Auto-hide is still on here, so it is the tab state alone that must suppress the
        // reaction.
        bar.setInTab(true);
        const int before = hides.size();
        QCoreApplication::sendEvent(&dock, &enter);
        QCOMPARE(hides.size(), before);
        dock.setTopWidget(new QWidget); // the bar is on the stack
        // dock was declared after bar and is destroyed first. A widget deletes its children, so
        // bar must have no parent by then.
        bar.setParent(nullptr);
    }

    // The alarm button toggles between expanded and collapsed, while the event button expands and
    // then leaves the bar open. Both emit their own signal on every click, whatever happens to the
    // size.
    void alarmAndEventButtons()
    {
        Widget_StatusBar bar(false, true);
        QSignalSpy hides(&bar, &Widget_StatusBar::HideClicked);
        QSignalSpy alarms(&bar, &Widget_StatusBar::AlarmClicked);
        QSignalSpy events(&bar, &Widget_StatusBar::EventClicked);
        bar.alarmButton()->click();
        QVERIFY(!bar.isCollapsed());
        bar.alarmButton()->click();
        QVERIFY(bar.isCollapsed());
        bar.eventButton()->click();
        QVERIFY(!bar.isCollapsed());
        bar.eventButton()->click();
        QVERIFY(!bar.isCollapsed());
        QCOMPARE(alarms.size(), 2);
        QCOMPARE(events.size(), 2);

        // The bar is expanded at this point, so outside a tab this alarm click would collapse it.
        // In a tab it must stay open and emit no HideClicked, yet AlarmClicked still comes, as the
        // third.
        bar.setInTab(true);
        const int before = hides.size();
        bar.alarmButton()->click();
        QVERIFY(!bar.isCollapsed());
        QCOMPARE(hides.size(), before);
        QCOMPARE(alarms.size(), 3);
    }

    // The icon shows what the next click will do, not the present state: a collapsed bar offers
    // "statusbarshow".
    void collapseButtonTogglesItsIcon()
    {
        Widget_StatusBar bar(false, true);
        QCOMPARE(bar.hideIconName(), QStringLiteral("statusbarshow"));
        QSignalSpy hides(&bar, &Widget_StatusBar::HideClicked);
        bar.hideButton()->click();
        QCOMPARE(hides.last().at(0).toBool(), false);
        QCOMPARE(bar.hideIconName(), QStringLiteral("statusbarhide"));
        bar.hideButton()->click();
        QCOMPARE(hides.last().at(0).toBool(), true);
        QCOMPARE(bar.hideIconName(), QStringLiteral("statusbarshow"));
    }

    void soundStateSurvivesARestart()
    {
        AppConfig *config = AppConfig::instance();
        config->alarmSound.setValue(false);
        // Starts as the opposite of the stored setting, so finding it false later proves that
        // constructing the bar passed the state to the sink.
        bool passed = true;
        StatusAreaHooks::setSoundSink([&](bool on) { passed = on; });
        {
            // The block destroys the first bar before the second is built. The restart is thus
            // played by a new bar that can learn the state only from AppConfig.
            Widget_StatusBar bar(false, true);
            QVERIFY(!passed);
            QCOMPARE(bar.soundIconName(), QStringLiteral("AlarmSoundOff"));
            QSignalSpy sound(&bar, &Widget_StatusBar::AlarmSoundClicked);
            bar.soundButton()->click();
            QCOMPARE(sound.last().at(0).toBool(), true);
        }
        QCOMPARE(config->alarmSound.value(), true);
        Widget_StatusBar again(false, true);
        QVERIFY(again.isSoundOn());
        QVERIFY(passed);
        QCOMPARE(again.soundIconName(), QStringLiteral("AlarmSoundOn"));
        StatusAreaHooks::setSoundSink({});
        config->alarmSound.setValue(false);
    }

    // Flag 0 means that no flag is set at all. Flag 10 is there to show that having some flag is
    // not enough.
    void soundButtonOnlyInTwoEditions_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<bool>("shown");
        QTest::newRow("standard") << 0 << false;
        QTest::newRow("partner edition A") << 11 << true;
        QTest::newRow("brand edition") << 18 << true;
        QTest::newRow("partner edition B") << 10 << false;
    }

    void soundButtonOnlyInTwoEditions()
    {
        QFETCH(int, flag);
        QFETCH(bool, shown);
        AppConfig *config = AppConfig::instance();
        // The flag is set before the bar is built, so the constructor already sees it, and is
        // cleared afterwards because the config is shared with the other tests.
        if (flag)
            config->setFlag(flag, true);
        Widget_StatusBar bar(false, true);
        // isHidden() reports an explicit hide. isVisible() would be false in each row, because the
        // bar itself is never shown.
        QCOMPARE(!bar.soundButton()->isHidden(), shown);
        if (flag)
            config->setFlag(flag, false);
    }

    // A missing picture gives three separate toasts in a fixed order, with the path as the middle
    // one, and the viewer stays closed.
    void pictureCellOfAMissingFileShowsThreeToasts()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("gone.jpg"));
        QStringList opened;
        StatusAreaHooks::setPictureOpener([&](QWidget *, const QString &path) { opened << path; });
        QStandardItemModel model(0, 8);
        Widget_StatusWidget lists;
        lists.setModels(&model, nullptr);
        insertRow(model, newAlarm(0, missing));

        QStringList toasts;
        StatusAreaHooks::setToastSink([&](const QString &text) { toasts << text; });
        lists.clicked(model.index(0, Widget_StatusWidget::kPictureColumn));
        QVERIFY(opened.isEmpty());
        // The extra parentheses keep the commas of the list from splitting the macro's arguments.
        QCOMPARE(toasts, (QStringList{uiText(1187), missing, uiText(1188)}));
        toasts.clear();

        // With the file present (and its stored separators unchanged) the viewer opens.
        const QString present = dir.filePath(QStringLiteral("shot.jpg"));
        QImage(4, 4, QImage::Format_RGB32).save(present);
        // Goes in above the first row, so index 0 now means the alarm whose file exists.
        insertRow(model, newAlarm(0, present));
        lists.clicked(model.index(0, Widget_StatusWidget::kPictureColumn));
        QCOMPARE(opened, QStringList{present});
        QVERIFY(toasts.isEmpty());
        StatusAreaHooks::setPictureOpener({});
        StatusAreaHooks::setToastSink({});
    }

    void recordCellOpensThePlayerAtTheAlarmTime()
    {
        QString openedPath;
        QDateTime openedTime;
        StatusAreaHooks::setRecordOpener([&](const QString &path, const QDateTime &time) {
            openedPath = path;
            openedTime = time;
        });
        QStandardItemModel model(0, 8);
        Widget_StatusWidget lists;
        lists.setModels(&model, nullptr);
        // Carries a recording but no picture, so what opens can come only from the record path.
        FakeAlarm *alarm = newAlarm(1, QString(), QStringLiteral("/records/a.rf"));
        insertRow(model, alarm);
        lists.clicked(model.index(0, 3)); // other columns do nothing
        QVERIFY(openedPath.isEmpty());
        lists.clicked(model.index(0, Widget_StatusWidget::kRecordColumn));
        QCOMPARE(openedPath, QStringLiteral("/records/a.rf"));
        QCOMPARE(openedTime, alarm->info.time);

        // A row without an alarm object does nothing.
        openedPath.clear();
        // These items have no alarm role set. The row goes in at the top, so the click on row 0
        // hits it and not the alarm row, which has moved to row 1.
        QList<QStandardItem *> bare;
        for (int c = 0; c < 8; ++c)
            bare << new QStandardItem;
        model.insertRow(0, bare);
        lists.clicked(model.index(0, Widget_StatusWidget::kRecordColumn));
        QVERIFY(openedPath.isEmpty());
        StatusAreaHooks::setRecordOpener({});
    }

    // The row of a channel the user may not watch: neither its picture nor its recording opens.
    void unwatchableRowOpensNothing_data()
    {
        QTest::addColumn<int>("column");
        QTest::newRow("picture") << int(Widget_StatusWidget::kPictureColumn);
        QTest::newRow("recording") << int(Widget_StatusWidget::kRecordColumn);
    }

    // The alarm has both an existing picture and a record path, so nothing but the watchable flag
    // can stop a click from opening something.
    void unwatchableRowOpensNothing()
    {
        QFETCH(int, column);
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("shot.jpg"));
        QImage(4, 4, QImage::Format_RGB32).save(picture);
        QStringList opened;
        // Both openers write to the same list, so a click that opened the wrong kind would be
        // noticed too.
        StatusAreaHooks::setPictureOpener([&](QWidget *, const QString &path) { opened << path; });
        StatusAreaHooks::setRecordOpener([&](const QString &path, const QDateTime &) { opened << path; });
        QStandardItemModel model(0, 8);
        Widget_StatusWidget lists;
        lists.setModels(&model, nullptr);
        FakeAlarm *alarm = newAlarm(0, picture, QStringLiteral("/records/a.rf"));
        alarm->info.watchable = false;
        insertRow(model, alarm);
        lists.clicked(model.index(0, column));
        QVERIFY(opened.isEmpty());
        // The same row opens once the flag is set, without any change to the model: the permission
        // is read at the click, not when the row was inserted.
        alarm->info.watchable = true;
        lists.clicked(model.index(0, column));
        QCOMPARE(opened.size(), 1);
        StatusAreaHooks::setPictureOpener({});
        StatusAreaHooks::setRecordOpener({});
    }

    void alarmListColumnsAndPages()
    {
        QStandardItemModel alarms(0, 8), events(0, 3);
        Widget_StatusWidget lists;
        // The models come first, because a table without columns has no column widths to report.
        lists.setModels(&alarms, &events);
        for (int c = 0; c <= 5; ++c)
            QCOMPARE(lists.alarmTable()->columnWidth(c), 130);
        QCOMPARE(lists.currentIndex(), 0);
        lists.setCurrentIndex(1);
        QCOMPARE(lists.currentIndex(), 1);
        QCOMPARE(lists.eventTable()->columnWidth(0), 130);
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(StatusAreaTest)
#include "tst_statusarea.moc"
