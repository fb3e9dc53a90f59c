// The strategy editor page: strategies listed, created and deleted, the day bars and boxes
// saved as weekday entries, switch-time checks, a refused Save, the stream change, channel
// binding from the tree and the rights of the logged-in user.
#include "recordpagetestsupport.h"

#include "db/zkrightactions.h"
#include "localrecord/ui/recscheduleboard.h"
#include "localrecord/ui/widget_local_record_schedule.h"
#include "localrecord/ui/widget_recordsche_time.h"
#include "localrecord/zklocalrecordrunninginfomodel.h"
#include "common/model_msghelper.h"
#include "common/widget_popup.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMutex>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>
#include "testwait.h"

namespace {
// The last half hour is included, so halfHours(4, 5) sets two bits and means 02:00 to 03:00.
// halfHours(0, 47) is the whole day.
QBitArray halfHours(int first, int last)
{
    QBitArray bits(ZKLocalRecordStrategyTime::kHalfHours);
    for (int i = first; i <= last; ++i)
        bits.setBit(i);
    return bits;
}

// Left-button drag on a day bar from the middle of one cell to the middle of another.
void drawOnBar(Widget_RecordSche_time *bar, int firstCell, int lastCell)
{
    RecScheduleBoard *board = bar->board();
    const double w = board->cellWidth();
    // Aims at the middle of a cell, so rounding to whole pixels cannot land in a neighbour: with
    // cells 20 pixels wide, cell 16 is pressed at x = 330.
    const QPoint from(int((firstCell + 0.5) * w), board->height() / 2);
    const QPoint to(int((lastCell + 0.5) * w), board->height() / 2);
    QTest::mousePress(board, Qt::LeftButton, {}, from);
    // The move event is built by hand so that it carries the held left button, which marks it as
    // part of a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), board->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(board, &move);
    QTest::mouseRelease(board, Qt::LeftButton, {}, to);
}

// A table name cannot be bound as an SQL parameter, so it is put into the text. Callers pass
// literals.
int countRows(const char *table)
{
    return DbFixture::scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toInt();
}

// The stored bindings, one "channel strategy checked started" per row.
QStringList storedBindings()
{
    // Ordered by channel, so that lists taken before and after an action can be compared directly.
    // A failed query returns "unreadable" instead of an empty list, which would look like a table
    // without bindings.
    QStringList rows;
    ZKDatabase db;
    if (!db.exec(QStringLiteral("SELECT ChannelID, StrategyID, IsChecked, IsStart FROM TLocalRecordSchedule "
                                "ORDER BY ChannelID"), {}, "test"))
        return {QStringLiteral("unreadable")};
    while (db.query.next())
        rows << QStringLiteral("%1 %2 %3 %4").arg(db.query.value(0).toString(), db.query.value(1).toString(),
                                                  db.query.value(2).toString(), db.query.value(3).toString());
    return rows;
}

// The channels in the running information, by name.
QStringList infoRows(const ZKLocalRecordRunningInfoModel &info)
{
    // Read from the model's own row list, so the result has the order shown in the table.
    QStringList names;
    for (const ZKGroupChannel *c : info.rows())
        names << c->Name;
    return names;
}
} // namespace

// The fixture is set up once for the class, and each test is framed by startTest() and endTest().
// A typical test adds strategies through the registry, opens the page, works its controls and then
// compares four places: the widgets, the registry's objects, the database and the toasts.
class tst_RecordSchedulePage : public QObject
{
    Q_OBJECT

    RecordPageFixture f;
    // A member rather than a local, so the helpers can reach it, a test can close the page early
    // with reset(), and cleanup() destroys it before the fixture ends the test.
    std::unique_ptr<Widget_local_record_schedule> m_page;

    // Returns null if the window does not appear in time, which callers catch with
    // QVERIFY(openPage()). Tests add their strategies beforehand, because the page fills its list
    // on opening and creates a strategy of its own when there is none.
    Widget_local_record_schedule *openPage()
    {
        m_page = std::make_unique<Widget_local_record_schedule>();
        m_page->resize(1100, 700);
        m_page->show();
        if (!QTest::qWaitForWindowExposed(m_page.get(), kEventWaitMs))
            return nullptr;
        return m_page.get();
    }

    // Looked up from the selected list item on each call, so it follows selections made by the
    // page itself, for example after a new strategy or a deletion.
    ZKLocalRecordStrategy *currentStrategy() const
    {
        return m_page->strategyOfItem(m_page->strategyList()->currentItem());
    }

    ZKLocalRecordStrategy *addStrategy(const QString &name, const QBitArray &everyDay = {})
    {
        ZKLocalRecordStrategy *s = f.registry->newStrategy(name);
        // An empty bit array means that no weekday entry is added, which leaves the strategy
        // without any day. Otherwise one entry with weekDay 0 is stored, the one that stands for
        // every day.
        if (s && !everyDay.isEmpty()) {
            auto *t = new ZKLocalRecordStrategyTime;
            t->StrategyID = s->ID;
            t->weekDay = 0;
            t->NomalRecord = everyDay;
            f.registry->addTime(t);
        }
        return s;
    }

    void setSwitchTime(const QString &text)
    {
        // setText() bypasses any validator on the field, so refused values such as an empty text
        // or "0" really reach the Save button's own checks.
        m_page->switchTimeEdit()->setText(text);
    }

private slots:
    void initTestCase()
    {
        // Set before the fixture does anything with times, so that conversions between clock times
        // and seconds do not depend on the zone of the machine.
        qputenv("TZ", "UTC");
        f.setUp();
    }
    void cleanupTestCase() { f.tearDown(); }
    void init() { f.startTest(); }
    void cleanup()
    {
        // The page goes while the fixture's registry and engine still exist. The confirm runner is
        // cleared as well, because its lambda may hold references to locals of the finished test.
        m_page.reset();
        Widget_local_record_schedule::setConfirmRunner({});
        f.endTest();
    }

    void firstOpenCreatesStrategyZero()
    {
        QVERIFY(openPage());
        QCOMPARE(m_page->strategyList()->count(), 1);
        // The name is built from text 862 with the number 0 put in for its placeholder, so the
        // test does not depend on the wording.
        const QString name = QString(uiText(862)).replace(QStringLiteral("%1"), QStringLiteral("0"));
        QCOMPARE(m_page->strategyList()->item(0)->text(), name);
        QCOMPARE(currentStrategy()->Name, name);
        QCOMPARE(m_page->switchTimeEdit()->text(), QStringLiteral("30"));
        QVERIFY(m_page->mainStreamBox()->isChecked());
        QVERIFY(!m_page->subStreamBox()->isChecked());
        // The tree ticks channels into the groups model's current strategy, so it must match the
        // selected list item as soon as the page opens.
        QCOMPARE(Model_ServiceLocator::groupsModel()->currentRecordStrategy(), currentStrategy());
        QCOMPARE(countRows("TLocalRecordStrategy"), 1);
        // Every bar starts disabled; the arrow between list and editor never takes a click.
        for (Widget_RecordSche_time *bar : m_page->dayBars())
            QVERIFY(bar->isDayDisabled());
        QVERIFY(!m_page->arrowButton()->isEnabled());
        QCOMPARE(m_page->treeView()->objectName(), QStringLiteral("TreeView"));
    }

    void newNamesAfterTheLargestNumber()
    {
        // With 0, 1 and 5 in use the next name is Strategy6. Counting the entries would give 3 and
        // filling the first gap would give 2, so both mistakes would show.
        for (const char *name : {"Strategy0", "Strategy1", "Strategy5"})
            QVERIFY(addStrategy(QLatin1String(name)));
        QVERIFY(openPage());
        QCOMPARE(m_page->strategyList()->count(), 3);
        m_page->newButton()->click();
        QCOMPARE(m_page->strategyList()->count(), 4);
        QCOMPARE(m_page->strategyList()->currentItem()->text(), QStringLiteral("Strategy6"));
        QCOMPARE(currentStrategy()->SwitchFileTime, quint16(30));
        QCOMPARE(Model_ServiceLocator::groupsModel()->currentRecordStrategy(), currentStrategy());
    }

    void switchTimeIsChecked_data()
    {
        // The limits are tested from both sides: 4 is refused and 5 is saved. Empty, zero and too
        // small each have a message of their own.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("refusal"); // 0: saved
        QTest::newRow("empty") << QString() << 1285;
        QTest::newRow("zero") << QStringLiteral("0") << 1283;
        QTest::newRow("four") << QStringLiteral("4") << 1284;
        QTest::newRow("five") << QStringLiteral("5") << 0;
        QTest::newRow("sixty") << QStringLiteral("60") << 0;
    }

    void switchTimeIsChecked()
    {
        QFETCH(QString, text);
        QFETCH(int, refusal);
        QVERIFY(openPage());
        // A day is ticked so that the switch time is the one possible reason for a refusal;
        // without it a valid time would be refused with text 1286.
        m_page->everyDayBox()->setChecked(true);
        setSwitchTime(text);
        m_page->saveButton()->click();
        const int stored = DbFixture::scalar(QStringLiteral("SELECT SwitchFileTime FROM TLocalRecordStrategy")).toInt();
        if (refusal) {
            // A refused switch time is answered with a tooltip and no toast. The stored value, the
            // strategy object and the weekday entries must all be as they were, 30 being the value
            // of a new strategy.
            QCOMPARE(QToolTip::text(), uiText(refusal));
            QVERIFY(f.toasts.isEmpty());
            QCOMPARE(stored, 30);
            QCOMPARE(currentStrategy()->SwitchFileTime, quint16(30));
            QVERIFY(RecordPageFixture::storedDays(currentStrategy()->ID).isEmpty());
        } else {
            QCOMPARE(f.toasts, QStringList{uiText(1288)});
            QCOMPARE(stored, text.toInt());
        }
    }

    void weekdayEntriesFollowTheBoxes_data()
    {
        QTest::addColumn<bool>("everyDay");
        QTest::addColumn<QList<int>>("weekdays"); // 1 Monday ... 7 Sunday
        QTest::addColumn<QList<int>>("stored");
        // With the every-day box ticked, the ticks on Tuesday and Wednesday are ignored and the
        // single entry 0 is stored.
        QTest::newRow("every day, whatever the weekday bars show") << true << QList<int>{2, 3} << QList<int>{0};
        QTest::newRow("Monday and Friday") << false << QList<int>{1, 5} << QList<int>{1, 5};
        QTest::newRow("Sunday alone") << false << QList<int>{7} << QList<int>{7};
    }

    void weekdayEntriesFollowTheBoxes()
    {
        QFETCH(bool, everyDay);
        QFETCH(QList<int>, weekdays);
        QFETCH(QList<int>, stored);
        QVERIFY(openPage());
        // The weekday boxes start at Monday with index 0, while the bars and stored entries use 0
        // for every day and 1 to 7 for the weekdays, hence the minus one here and none for the
        // bars.
        for (int day : weekdays)
            m_page->weekdayBoxes().at(day - 1)->setChecked(true);
        if (everyDay)
            m_page->everyDayBox()->setChecked(true);
        // Exactly the bars that will be saved take the mouse.
        for (int day = 0; day < Widget_local_record_schedule::kDayBars; ++day)
            QCOMPARE(!m_page->dayBars().at(day)->isDayDisabled(), stored.contains(day));
        // The drawn range depends on the day: Monday gets cells 17 to 20, Friday 21 to 24. Entries
        // stored under the wrong day would therefore be noticed.
        for (int day : stored)
            drawOnBar(m_page->dayBars().at(day), 16 + day, 19 + day);
        m_page->saveButton()->click();
        QCOMPARE(f.toasts, QStringList{uiText(1288)});
        const QMap<int, QBitArray> days = RecordPageFixture::storedDays(currentStrategy()->ID);
        QCOMPARE(days.keys(), stored);
        for (int day : stored)
            QCOMPARE(days.value(day), halfHours(16 + day, 19 + day));
        // The registry holds the same, which the engine reads.
        QCOMPARE(f.registry->timesOfStrategy(currentStrategy()->ID).size(), stored.size());
    }

    void saveWithoutAnyDayIsRefused()
    {
        QVERIFY(openPage());
        // A new strategy has no box ticked and a valid switch time of 30, so the missing day is
        // what Save refuses.
        m_page->saveButton()->click();
        QCOMPARE(f.toasts, QStringList{uiText(1286)});
    }

    // A week whose rows cannot be written is reported, and the former entries stay.
    void failedWeekdayRowsAreNotReportedAsSaved()
    {
        ZKLocalRecordStrategy *s = addStrategy(QStringLiteral("Strategy0"), halfHours(4, 5));
        QVERIFY(openPage());
        QVERIFY(m_page->everyDayBox()->isChecked());
        drawOnBar(m_page->dayBars().at(0), 30, 33);
        // The trigger aborts each insert into the times table, so Save fails after it has begun to
        // replace the week. It is dropped right after the click, before the results are read.
        DbFixture::sql(QStringLiteral("CREATE TRIGGER refuse_times BEFORE INSERT ON TLocalRecordStrategyTime "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        m_page->saveButton()->click();
        DbFixture::sql(QStringLiteral("DROP TRIGGER refuse_times"));
        QCOMPARE(f.toasts, QStringList{uiText(1289)});
        // Replacing the entries must be undone as a whole: neither the table nor the registry,
        // which the engine reads, may lose the old half hours or take the drawn ones.
        QCOMPARE(RecordPageFixture::storedDays(s->ID).value(0), halfHours(4, 5));
        const QList<ZKLocalRecordStrategyTime *> times = f.registry->timesOfStrategy(s->ID);
        QCOMPARE(times.size(), 1);
        QCOMPARE(times.first()->NomalRecord, halfHours(4, 5));
    }

    // The drawn bars go with the strategy being left, without Save; its switch time does not.
    void leavingAStrategyKeepsItsDrawnBars()
    {
        ZKLocalRecordStrategy *first = addStrategy(QStringLiteral("Strategy0"), halfHours(0, 1));
        ZKLocalRecordStrategy *second = addStrategy(QStringLiteral("Strategy1"), halfHours(40, 41));
        QVERIFY(openPage());
        QCOMPARE(currentStrategy(), first);
        // Drawing adds to what the bar already shows: cells 10 to 12 join the loaded 0 and 1, and
        // the union is what must be stored on leaving.
        drawOnBar(m_page->dayBars().at(0), 10, 12);
        setSwitchTime(QStringLiteral("15"));
        // Selecting the other row is what stores the bars of the first strategy. The second one's
        // bars must then replace them on screen without being mixed in.
        m_page->strategyList()->setCurrentRow(1);
        QCOMPARE(currentStrategy(), second);
        QCOMPARE(m_page->dayBars().at(0)->schedule(), halfHours(40, 41));
        QCOMPARE(RecordPageFixture::storedDays(first->ID).value(0), halfHours(0, 1) | halfHours(10, 12));
        QCOMPARE(first->SwitchFileTime, quint16(30));
        m_page->strategyList()->setCurrentRow(0);
        QCOMPARE(m_page->dayBars().at(0)->schedule(), halfHours(0, 1) | halfHours(10, 12));
        // The typed 15 was dropped when the strategy was left, so the field shows the stored 30 on
        // return.
        QCOMPARE(m_page->switchTimeEdit()->text(), QStringLiteral("30"));
    }

    void streamBoxesStayExclusive()
    {
        QVERIFY(openPage());
        m_page->subStreamBox()->click();
        QVERIFY(m_page->subStreamBox()->isChecked());
        QVERIFY(!m_page->mainStreamBox()->isChecked());
        // Clicking the ticked box again does not leave both boxes empty: the choice goes back to
        // the main stream.
        m_page->subStreamBox()->click();
        QVERIFY(m_page->mainStreamBox()->isChecked());
    }

    // A changed stream stops the strategy's running recordings once; the next pass starts them
    // on the new stream. An unchanged one stops nothing.
    void changedStreamTypeStopsRunningRecordingsOnce()
    {
        // All 48 half hours are set, so the channel is within its schedule whatever time the
        // fixture's clock shows.
        ZKLocalRecordStrategy *s = addStrategy(QStringLiteral("Strategy0"), QBitArray(48, true));
        TestChannel channel(QStringLiteral("Dev"), 10, 100, 0, 0);
        channel.device->setStatus(ZKDevice::Online);
        channel.channel->recordStrategy = s;
        channel.channel->scheduleChecked = channel.channel->scheduleStarted = true;
        s->appendChannel(channel.channel);
        f.fake->played = FileSearch::dateTimeToMicroseconds(f.now);
        // After the two passes exactly one preview and one file have been started, so the second
        // pass must reuse the preview that is already open.
        f.engine->recordOperMng();
        f.engine->recordOperMng();
        QVERIFY(f.engine->hasPreview(channel.channel));
        QCOMPARE(f.fake->previewsStarted.load(), 1);
        QCOMPARE(f.fake->filesStarted.load(), 1);

        QVERIFY(openPage());
        // The strategy is saved as it was loaded. The save succeeds, yet the recording must not be
        // interrupted.
        m_page->saveButton()->click(); // unchanged stream
        QCOMPARE(f.toasts, QStringList{uiText(1288)});
        QCOMPARE(f.fake->previewsStopped.load(), 0);

        m_page->subStreamBox()->click();
        m_page->saveButton()->click();
        QCOMPARE(f.fake->previewsStopped.load(), 1);
        QCOMPARE(f.fake->filesStopped.load(), 1);
        QCOMPARE(s->LocalRecordStreamType, quint16(1));
        QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT LocalRecordStreamType FROM TLocalRecordStrategy")).toInt(), 1);
        // The stream is now the stored one, so saving again counts as unchanged and the number of
        // stops stays at 1.
        m_page->saveButton()->click();
        QCOMPARE(f.fake->previewsStopped.load(), 1);
        // Its flags were kept: the next pass records again, now on the sub stream.
        f.engine->recordOperMng();
        QCOMPARE(f.fake->previewsStarted.load(), 2);
        QCOMPARE(f.fake->streams().last(), 1);
        // The channel is a local of this test while the strategy belongs to the fixture's
        // registry. Recording is stopped and the binding removed first, so the strategy does not
        // keep a pointer to a destroyed channel.
        f.engine->stopAllRecords();
        s->removeChannel(channel.channel);
        channel.channel->recordStrategy = nullptr;
    }

    void deleteCancelChangesNothing()
    {
        ZKLocalRecordStrategy *s = addStrategy(QStringLiteral("Strategy0"), halfHours(4, 5));
        QVERIFY(openPage());
        ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
        ZKGroupChannel *channel = f.channels().first();
        // Leaves an edit in the tree that is not saved yet, to prove that a cancelled deletion
        // does not discard it either.
        QVERIFY(groups->setData(groups->indexOfChannel(channel), 2, ZKGroupsModel::RecordScheduleRole));
        QList<int> asked;
        // Answers the question in place of a dialog, which would wait for a user. It notes the
        // text and title numbers it was asked with and returns false for No.
        Widget_local_record_schedule::setConfirmRunner([&](int text, int title) {
            asked << text << title;
            return false;
        });
        m_page->deleteButton()->click();
        QCOMPARE(asked, (QList<int>{533, 1633}));
        QCOMPARE(m_page->strategyList()->count(), 1);
        QCOMPARE(currentStrategy(), s);
        QCOMPARE(groups->editedRecordStrategy(channel), s);
        QCOMPARE(countRows("TLocalRecordStrategy"), 1);
        QCOMPARE(RecordPageFixture::storedDays(s->ID).value(0), halfHours(4, 5));
        QCOMPARE(m_page->dayBars().at(0)->schedule(), halfHours(4, 5));
    }

    // Yes deletes the strategy, its weekday rows and its bindings. The question comes before
    // the schedule lock is taken: a device event handled meanwhile may take that lock.
    void deleteClearsAssignmentsAndAsksBeforeLocking()
    {
        ZKLocalRecordStrategy *doomed = addStrategy(QStringLiteral("Strategy0"), halfHours(4, 5));
        ZKLocalRecordStrategy *kept = addStrategy(QStringLiteral("Strategy1"), halfHours(8, 9));
        QVERIFY(openPage());
        ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
        ZKGroupChannel *channel = f.channels().first();
        QVERIFY(groups->setData(groups->indexOfChannel(channel), 2, ZKGroupsModel::RecordScheduleRole));
        groups->commitRecordBindingEdits(); // as a Save does
        QCOMPARE(channel->recordStrategy, doomed);
        // Copied beforehand, because the strategy object must not be read any more once it has
        // been deleted.
        const qint64 doomedId = doomed->ID;
        bool lockFree = false;
        Widget_local_record_schedule::setConfirmRunner([&](int, int) {
            // tryLock() succeeds only if nobody holds the mutex, so a page that locked before
            // asking would be caught. The lock is released at once, since the deletion that
            // follows may need it.
            QMutex *lock = f.registry->mutex();
            lockFree = lock->tryLock();
            if (lockFree)
                lock->unlock();
            return true;
        });
        m_page->deleteButton()->click();
        QVERIFY(lockFree);
        QCOMPARE(m_page->strategyList()->count(), 1);
        QCOMPARE(currentStrategy(), kept);
        QCOMPARE(f.registry->strategies(), QList<ZKLocalRecordStrategy *>{kept});
        QCOMPARE(channel->recordStrategy, nullptr);
        QCOMPARE(countRows("TLocalRecordStrategy"), 1);
        QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TLocalRecordStrategyTime WHERE StrategyID = ?"),
                                   {doomedId}).toInt(), 0);
        QCOMPARE(groups->currentRecordStrategy(), kept);
        // The selection moved to the kept strategy during the deletion. Its own bars must be
        // loaded then, and the bars of the deleted one must not be stored into it on the way.
        QCOMPARE(m_page->dayBars().at(0)->schedule(), halfHours(8, 9));
        // The kept strategy's entries were not overwritten by the deleted one's bars.
        QCOMPARE(RecordPageFixture::storedDays(kept->ID).value(0), halfHours(8, 9));
    }

    // Save refused: a channel ticked in the tree since the strategy was loaded is bound again as
    // it was, in the engine, in the running information and in the table; nothing else is written.
    void refusedSaveLeavesEverythingAsItWas_data()
    {
        // Each row breaks a single rule, so the expected message is unambiguous. The last two rows
        // repeat the one-minute case with a channel that already had a binding before the page
        // opened.
        QTest::addColumn<QString>("switchTime");
        QTest::addColumn<bool>("everyDay");
        QTest::addColumn<int>("refusal");
        // Where the channel was bound before (checked and started): "", "other" or "edited".
        // The tree ticks it onto the edited strategy, or unticks it from there.
        QTest::addColumn<QString>("boundTo");
        QTest::newRow("one minute") << QStringLiteral("1") << true << 1284 << QString();
        QTest::newRow("zero minutes") << QStringLiteral("0") << true << 1283 << QString();
        QTest::newRow("no switch time") << QString() << true << 1285 << QString();
        QTest::newRow("no day") << QStringLiteral("30") << false << 1286 << QString();
        QTest::newRow("one minute, channel of another strategy") << QStringLiteral("1") << true << 1284
                                                                 << QStringLiteral("other");
        QTest::newRow("one minute, channel unticked") << QStringLiteral("1") << true << 1284 << QStringLiteral("edited");
    }

    void refusedSaveLeavesEverythingAsItWas()
    {
        QFETCH(QString, switchTime);
        QFETCH(bool, everyDay);
        QFETCH(int, refusal);
        QFETCH(QString, boundTo);
        ZKLocalRecordStrategy *other = addStrategy(QStringLiteral("Strategy0"), halfHours(0, 47));
        ZKLocalRecordStrategy *edited = addStrategy(QStringLiteral("Strategy1"));
        // The binding the channel has before the page opens, or null for none. Each check after
        // the refused Save is expressed through this pointer.
        ZKLocalRecordStrategy *before = boundTo == QLatin1String("other")    ? other
                                        : boundTo == QLatin1String("edited") ? edited
                                                                             : nullptr;
        ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
        ZKGroupChannel *channel = f.channels().first();
        const QModelIndex row = groups->indexOfChannel(channel);
        if (before) {
            // A tick always goes to the groups model's current strategy, so that is set first.
            // saveRecordSchedules() then writes the binding with both flags on, which gives the
            // refused Save something to preserve.
            groups->setCurrentRecordStrategy(before);
            QVERIFY(groups->setData(row, 2, ZKGroupsModel::RecordScheduleRole));
            channel->scheduleChecked = channel->scheduleStarted = true;
            QVERIFY(groups->saveRecordSchedules());
        }
        ZKLocalRecordRunningInfoModel info(f.registry.get());
        connect(f.engine.get(), &ZKLocalRecordOperator::localRecordStatusChanegeReq, &info,
                &ZKLocalRecordRunningInfoModel::localRecordStatusChanegeRes);
        connect(f.engine.get(), &ZKLocalRecordOperator::removeChannelReq, &info, &ZKLocalRecordRunningInfoModel::removeChannel);
        if (before)
            f.engine->reportRecordStatus(channel, 2);
        // Taken before the page opens and compared after the refused Save, so a binding that is
        // lost or added for a moment and not put back would show.
        const QStringList rowsBefore = infoRows(info);
        const QStringList storedBefore = storedBindings();
        QCOMPARE(rowsBefore.size(), before ? 1 : 0);

        QVERIFY(openPage());
        m_page->strategyList()->setCurrentRow(1);
        QCOMPARE(currentStrategy(), edited);
        // The click has to change something: a channel already in the edited strategy is unticked
        // with 0, any other is ticked with 2.
        const int tick = before == edited ? 0 : 2; // the tree's click
        QVERIFY(groups->setData(row, tick, ZKGroupsModel::RecordScheduleRole));
        // The tree shows the tick; the binding waits for the Save.
        QCOMPARE(groups->data(row, ZKGroupsModel::RecordScheduleRole).toInt(), tick);
        QCOMPARE(channel->recordStrategy, before);
        if (everyDay)
            m_page->everyDayBox()->setChecked(true);
        setSwitchTime(switchTime);
        m_page->saveButton()->click();
        // A missing day is reported by toast, the three switch-time refusals by tooltip.
        if (refusal == 1286)
            QCOMPARE(f.toasts, QStringList{uiText(refusal)});
        else
            QCOMPARE(QToolTip::text(), uiText(refusal));

        QCOMPARE(channel->recordStrategy, before);
        QCOMPARE(edited->channels().contains(channel), before == edited);
        QCOMPARE(other->channels().contains(channel), before == other);
        QCOMPARE(channel->scheduleChecked, before != nullptr);
        QCOMPARE(channel->scheduleStarted, before != nullptr);
        // The tree forgets the refused click and shows the real binding again, seen from the
        // edited strategy: 2 if the channel belongs to it, 0 if it belongs to the other one or to
        // none.
        QCOMPARE(groups->data(row, ZKGroupsModel::RecordScheduleRole).toInt(), before == edited ? 2 : 0);
        QCOMPARE(storedBindings(), storedBefore);
        QCOMPARE(infoRows(info), rowsBefore);
        QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT SwitchFileTime FROM TLocalRecordStrategy WHERE ID = ?"),
                                   {edited->ID}).toInt(), 30);
        QCOMPARE(edited->SwitchFileTime, quint16(30));
        QVERIFY(RecordPageFixture::storedDays(edited->ID).isEmpty());

        // Put right and saved, the same click takes.
        QVERIFY(groups->setData(row, tick, ZKGroupsModel::RecordScheduleRole));
        // The refused edit is gone, so the click was repeated above. Now the day and the time are
        // both valid, and the same Save button has to carry the edit through to the engine, the
        // table and the running information.
        m_page->everyDayBox()->setChecked(true);
        setSwitchTime(QStringLiteral("5"));
        f.toasts.clear();
        m_page->saveButton()->click();
        QCOMPARE(f.toasts, QStringList{uiText(1288)});
        QCOMPARE(channel->recordStrategy, tick ? edited : nullptr);
        QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TLocalRecordSchedule WHERE ChannelID = ? "
                                                  "AND StrategyID = ?"), {channel->ID, edited->ID}).toInt(),
                 tick ? 1 : 0);
        QCOMPARE(infoRows(info), tick ? QStringList{channel->Name} : QStringList{});
        if (tick)
            QVERIFY(groups->setData(row, 0, ZKGroupsModel::RecordScheduleRole));
    }

    // A channel recording under one strategy and ticked into another keeps recording into its
    // file until the Save takes the tick: a refused Save leaves it recording without a gap, an
    // accepted one moves it then. A page closed without Save binds nothing.
    void aTickedChannelMovesOnlyWhenTheSaveSucceeds_data()
    {
        QTest::addColumn<QString>("switchTime");
        QTest::addColumn<bool>("closePage");
        QTest::addColumn<bool>("moves");
        QTest::newRow("Save refused") << QStringLiteral("1") << false << false;
        QTest::newRow("page closed without Save") << QStringLiteral("5") << true << false;
        QTest::newRow("Save taken") << QStringLiteral("5") << false << true;
    }

    void aTickedChannelMovesOnlyWhenTheSaveSucceeds()
    {
        QFETCH(QString, switchTime);
        QFETCH(bool, closePage);
        QFETCH(bool, moves);
        // Both strategies cover the whole day, so the schedule never stops the file. A stop
        // counted below can come from the change of strategy alone.
        ZKLocalRecordStrategy *recording = addStrategy(QStringLiteral("Strategy0"), QBitArray(48, true));
        ZKLocalRecordStrategy *edited = addStrategy(QStringLiteral("Strategy1"), QBitArray(48, true));
        ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
        ZKGroupChannel *channel = f.channels().first();
        const QModelIndex row = groups->indexOfChannel(channel);
        groups->setCurrentRecordStrategy(recording);
        QVERIFY(groups->setData(row, 2, ZKGroupsModel::RecordScheduleRole));
        channel->scheduleChecked = channel->scheduleStarted = true;
        QVERIFY(groups->saveRecordSchedules());
        // The device belongs to the fixture and is shared with other tests, so its status is
        // remembered and put back even if a check fails.
        const auto was = f.device->status();
        f.device->setStatus(ZKDevice::Online);
        const auto restore = qScopeGuard([this, was] { f.device->setStatus(was); });
        f.fake->played = FileSearch::dateTimeToMicroseconds(f.now);
        f.engine->recordOperMng();
        f.engine->recordOperMng();
        QVERIFY(f.engine->hasFileAttempt(channel));
        QCOMPARE(f.fake->filesStarted.load(), 1);

        QVERIFY(openPage());
        m_page->strategyList()->setCurrentRow(1);
        QCOMPARE(currentStrategy(), edited);
        QVERIFY(groups->setData(row, 2, ZKGroupsModel::RecordScheduleRole));
        QCOMPARE(groups->data(row, ZKGroupsModel::RecordScheduleRole).toInt(), 2);
        // Nothing moved yet: the file runs on, through the engine's passes too.
        QCOMPARE(channel->recordStrategy, recording);
        // An extra pass with the edit pending: an engine that already acted on the tick would stop
        // the file here.
        f.engine->recordOperMng();
        QCOMPARE(f.fake->filesStopped.load(), 0);
        QCOMPARE(f.fake->previewsStopped.load(), 0);

        if (closePage) {
            m_page.reset();
            // Closing the page discards the pending edit, so the edited strategy falls back to the
            // one the channel is really bound to.
            QCOMPARE(groups->editedRecordStrategy(channel), recording);
        } else {
            m_page->everyDayBox()->setChecked(true);
            setSwitchTime(switchTime);
            m_page->saveButton()->click();
        }
        // Gives the engine the chance to act on the new binding, or on a wrong one. After an
        // accepted Save one file stop is counted, in the other two cases none.
        f.engine->recordOperMng();
        QCOMPARE(channel->recordStrategy, moves ? edited : recording);
        QCOMPARE(edited->channels().contains(channel), moves);
        QCOMPARE(recording->channels().contains(channel), !moves);
        QCOMPARE(f.fake->filesStopped.load(), moves ? 1 : 0);
        QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT StrategyID FROM TLocalRecordSchedule WHERE ChannelID = ?"),
                                   {channel->ID}).toLongLong(), moves ? edited->ID : recording->ID);
        if (!closePage)
            QCOMPARE(groups->data(row, ZKGroupsModel::RecordScheduleRole).toInt(), moves ? 2 : 0);
        f.engine->stopAllRecords();
    }

    // The deleted strategy's channels leave the running information at once: a row left behind
    // would read "Stopped" inside a schedule the channel no longer has.
    void deletedStrategyTakesItsRowsAway()
    {
        ZKLocalRecordStrategy *s = addStrategy(QStringLiteral("Strategy0"), QBitArray(48, true));
        ZKLocalRecordStrategy *kept = addStrategy(QStringLiteral("Strategy1"), QBitArray(48, true));
        TestChannel recording(QStringLiteral("Dev"), 10, 100, 0, 0);
        TestChannel other(QStringLiteral("Dev2"), 11, 101, 0, 0);
        // Binds one channel to each strategy and marks both as started, so the passes below record
        // both and the deletion must affect one of them.
        for (auto [test, strategy] : {std::pair{&recording, s}, std::pair{&other, kept}}) {
            test->device->setStatus(ZKDevice::Online);
            test->channel->recordStrategy = strategy;
            test->channel->scheduleChecked = test->channel->scheduleStarted = true;
            strategy->appendChannel(test->channel);
        }
        ZKLocalRecordRunningInfoModel info(f.registry.get());
        connect(f.engine.get(), &ZKLocalRecordOperator::localRecordStatusChanegeReq, &info,
                &ZKLocalRecordRunningInfoModel::localRecordStatusChanegeRes);
        connect(f.engine.get(), &ZKLocalRecordOperator::removeChannelReq, &info, &ZKLocalRecordRunningInfoModel::removeChannel);
        f.fake->played = FileSearch::dateTimeToMicroseconds(f.now);
        f.engine->recordOperMng();
        f.engine->recordOperMng();
        QVERIFY(f.engine->hasPreview(recording.channel));
        QVERIFY(info.rows().contains(recording.channel));

        QVERIFY(openPage());
        // Makes sure that the Delete button will hit the strategy of the first channel, as the
        // page selects the first list row on opening.
        QCOMPARE(currentStrategy(), s);
        Widget_local_record_schedule::setConfirmRunner([](int, int) { return true; });
        m_page->deleteButton()->click();
        QCOMPARE(f.registry->strategies(), QList<ZKLocalRecordStrategy *>{kept});
        // The recording must end within the deletion itself; no pass of the engine has run since
        // the click.
        QVERIFY(!f.engine->hasPreview(recording.channel));
        QCOMPARE(recording.channel->recordStrategy, nullptr);
        QCOMPARE(info.rows(), QList<ZKGroupChannel *>{other.channel});
        // The engine's next pass brings no row back; the other strategy's channel records on.
        f.engine->recordOperMng();
        QCOMPARE(info.rows(), QList<ZKGroupChannel *>{other.channel});
        QVERIFY(f.engine->hasPreview(other.channel));
        f.engine->stopAllRecords();
        kept->removeChannel(other.channel);
        other.channel->recordStrategy = nullptr;
    }

    void treeBindsChannelsAndDoubleClickSelectsTheirStrategy()
    {
        ZKLocalRecordStrategy *first = addStrategy(QStringLiteral("Strategy0"));
        ZKLocalRecordStrategy *second = addStrategy(QStringLiteral("Strategy1"));
        QVERIFY(openPage());
        ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
        const QList<ZKGroupChannel *> channels = f.channels();
        // Ticking the device ticks both its channels into the current strategy; Save binds them.
        const QModelIndex deviceRow = groups->indexOfGroupDevice(groups->groups().first()->devices().first());
        QVERIFY(groups->setData(deviceRow, 2, ZKGroupsModel::RecordScheduleRole));
        QCOMPARE(groups->data(groups->indexOfChannel(channels.at(0)), ZKGroupsModel::RecordScheduleRole).toInt(), 2);
        // The ticks are visible in the tree, but they are edits waiting for Save, so the strategy
        // has no channels yet.
        QCOMPARE(first->channels().size(), 0);
        m_page->strategyList()->setCurrentRow(1);
        QCOMPARE(groups->currentRecordStrategy(), second);
        // The tick is shown relative to the current strategy: the channel is meant for the first
        // one, so it reads 0 while the second is selected. The pending edit itself survives the
        // switch.
        QCOMPARE(groups->data(groups->indexOfChannel(channels.at(0)), ZKGroupsModel::RecordScheduleRole).toInt(), 0);

        // The lookup follows the pending edit, not the stored binding, which does not exist yet:
        // the page goes back to the first strategy and the tick reads 2 again.
        m_page->clickTreeItemRes(groups->indexOfChannel(channels.at(1)));
        QCOMPARE(currentStrategy(), first);
        QCOMPARE(groups->currentRecordStrategy(), first);
        QCOMPARE(groups->data(groups->indexOfChannel(channels.at(1)), ZKGroupsModel::RecordScheduleRole).toInt(), 2);

        // A device row has no strategy of its own, so the page answers with text 1280 and leaves
        // the selection alone.
        m_page->clickTreeItemRes(deviceRow);
        QCOMPARE(f.toasts.last(), uiText(1280));
        QCOMPARE(currentStrategy(), first);

        // Save binds and stores them.
        m_page->everyDayBox()->setChecked(true);
        m_page->saveButton()->click();
        QCOMPARE(first->channels().size(), 2);
        QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TLocalRecordSchedule WHERE StrategyID = ?"),
                                   {first->ID}).toInt(), 2);
    }

    // A double-click on a row of the tree that is no channel is answered beside that row, inside
    // the screen: the tree is no control the message helper places by, and left alone it puts
    // the answer in the corner of the screen.
    void aRowThatIsNoChannelIsToldBesideIt()
    {
        addStrategy(QStringLiteral("Strategy0"));
        QVERIFY(openPage());
        Model_MsgHelper *helper = Model_ServiceLocator::msgHelper();
        QVERIFY(helper);
        // Sends the toast to the real message helper instead of the fixture's list, because this
        // test checks where the popup appears. The guard below puts the collecting handler back.
        setToastHandler([helper](const QString &text) { helper->showText(text); });
        const auto restore = qScopeGuard([this] { setToastHandler([this](const QString &text) { f.toasts << text; }); });
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        m_page->setGeometry(area);
        m_page->treeView()->expandAll();
        ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
        const QModelIndex deviceRow = groups->indexOfGroupDevice(groups->groups().first()->devices().first());
        // The row has no rectangle until the expanded tree is laid out, so this waits for one
        // before measuring.
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->treeView()->visualRect(deviceRow).isEmpty(), kEventWaitMs);
        const QRect rowRect = m_page->treeView()->visualRect(deviceRow);
        // The row's rectangle is relative to the viewport and the popup's position to the screen,
        // so the row is converted before the two are compared.
        const QRect clicked(m_page->treeView()->viewport()->mapToGlobal(rowRect.topLeft()), rowRect.size());

        m_page->clickTreeItemRes(deviceRow);
        Widget_Popup *answer = nullptr;
        // The popup is found by its text among the visible top-level widgets. The helper's text
        // may contain word joiners (U+2060), which are removed before comparing.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *popup = qobject_cast<Widget_Popup *>(w); popup && popup->isVisible()
                && popup->labelText().remove(QChar(0x2060)) == uiText(1280)) // the hyphen joined to its word
                answer = popup;
        QVERIFY(answer);
        const auto closeIt = qScopeGuard([answer] { answer->closeResponse(); });
        const QRect placed(answer->pos(), answer->size());
        const QString where = QStringLiteral("answer at %1,%2, row at %3,%4")
                                  .arg(placed.x()).arg(placed.y()).arg(clicked.x()).arg(clicked.y());
        // Three conditions together mean "beside the row": the popup lies inside the screen, it
        // does not cover the row, and it touches the row once grown by 10 pixels on each side. A
        // popup 8 pixels below passes, one 15 pixels away fails.
        QVERIFY2(area.contains(placed), qPrintable(where));
        QVERIFY2(!placed.intersects(clicked), qPrintable(where));
        QVERIFY2(placed.adjusted(-10, -10, 10, 10).intersects(clicked), qPrintable(where));
    }

    void rightsFollowTheLoggedInUser()
    {
        QVERIFY(openPage());
        auto controls = [this] {
            QList<QWidget *> list{m_page->newButton(), m_page->deleteButton(), m_page->saveButton(),
                                  m_page->switchTimeEdit(), m_page->mainStreamBox(), m_page->subStreamBox(),
                                  m_page->everyDayBox()};
            for (QCheckBox *box : m_page->weekdayBoxes())
                list << box;
            return list;
        };
        for (QWidget *w : controls())
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        // The page stays open during the change of user, so the controls have to follow the login
        // without being rebuilt.
        QVERIFY(RecordPageFixture::login(QStringLiteral("viewer")));
        // New, Delete and Save stay usable and say which right is lacking; the settings are off.
        const int strategies = DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TLocalRecordStrategy"), {}).toInt();
        for (QWidget *w : controls()) {
            auto *button = qobject_cast<QPushButton *>(w);
            // The cast is null for the check boxes and the edit field, so this one line expects
            // the push buttons to be on and the settings to be off.
            QVERIFY2(w->isEnabled() == bool(button), qPrintable(w->objectName()));
            if (!button)
                continue;
            f.toasts.clear();
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(f.toasts, QStringList{ZKRights::refusalText(ZKRights::LocalRecordSchedule)});
        }
        // New, Delete and Save were all clicked by the user without the right; an unchanged count
        // shows that no strategy was added or removed.
        QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TLocalRecordStrategy"), {}).toInt(), strategies);
        // Nor does the tree bind for that user.
        ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
        QVERIFY(!groups->setData(groups->indexOfChannel(f.channels().first()), 2, ZKGroupsModel::RecordScheduleRole));
        QCOMPARE(f.toasts.last(), ZKRights::refusalText(ZKRights::LocalRecordSchedule));
        QVERIFY(RecordPageFixture::login(QStringLiteral("super")));
        for (QWidget *w : controls())
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    }

    // The day bars show a user without the right the strategy but take no drawing from him,
    // and leaving the strategy stores nothing for him.
    void dayBarsFollowTheLoggedInUser()
    {
        ZKLocalRecordStrategy *first = addStrategy(QStringLiteral("Strategy0"), halfHours(4, 5));
        addStrategy(QStringLiteral("Strategy1"), halfHours(8, 9));
        QVERIFY(openPage());
        Widget_RecordSche_time *everyDay = m_page->dayBars().at(0);
        // Shows first that the drag works for a user who has the right, so that the later
        // unchanged bars are due to the login and not to a drag that missed. The bar is then
        // reset.
        drawOnBar(everyDay, 20, 22);
        QCOMPARE(everyDay->schedule(), halfHours(4, 5) | halfHours(20, 22));
        everyDay->setSchedule(halfHours(4, 5));

        QVERIFY(RecordPageFixture::login(QStringLiteral("viewer")));
        drawOnBar(everyDay, 30, 32);
        QCOMPARE(everyDay->schedule(), halfHours(4, 5));
        everyDay->setSchedule(halfHours(4, 5) | halfHours(40, 41)); // as a stale drawing would leave it
        // For a user with the right this change of row would store the bars. Here the extra cells
        // 40 and 41 must not reach the table.
        m_page->strategyList()->setCurrentRow(1);
        QCOMPARE(RecordPageFixture::storedDays(first->ID).value(0), halfHours(4, 5));
        m_page->strategyList()->setCurrentRow(0);
        QCOMPARE(everyDay->schedule(), halfHours(4, 5));
        // Drawn again after the strategy was reloaded, because loading it must not make the bars
        // accept the mouse again.
        drawOnBar(everyDay, 30, 32);
        QCOMPARE(everyDay->schedule(), halfHours(4, 5));

        QVERIFY(RecordPageFixture::login(QStringLiteral("super")));
        // Once the right is back, the same open bar takes the same drag: cells 30 to 32 join the
        // loaded 4 and 5.
        drawOnBar(everyDay, 30, 32);
        QCOMPARE(everyDay->schedule(), halfHours(4, 5) | halfHours(30, 32));
    }
};

// Provides main() with the application object the widgets need; the include below adds the
// meta-object code for the class defined in this source file.
QTEST_MAIN(tst_RecordSchedulePage)
#include "tst_recordschedulepage.moc"
