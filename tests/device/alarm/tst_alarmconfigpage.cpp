// The alarm configuration page: the strategy list and its numbering, showing and saving the
// three reactions with the checks in their fixed order, jumping to a channel's strategy, and
// deleting a strategy with every assignment it had.
#include "alarmtestsupport.h"
#include "gallerypictures.h"

#include "common/uitexttable.h"
#include "db/zkrightactions.h"
#include "device/alarmui/alarmpages.h"
#include "device/alarmui/widget_alarmconfig.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTreeView>
#include "testwait.h"

namespace {
// Opens its own ZKDatabase and returns the first column of the first row. A failed statement and
// an empty result both give an invalid QVariant, which the callers' toInt() turns into 0 and
// toString() into an empty string.
QVariant scalar(const QString &sql, const QVariantList &values = {})
{
    ZKDatabase db;
    if (!db.exec(sql, values, "test") || !db.query.next())
        return {};
    return db.query.value(0);
}
} // namespace

// Drives a real page against a fresh fixture. Qt Test calls init() and cleanup() around each test
// function and, for the data-driven one, around each of its rows, so no strategy or assignment
// carries over. Tests that need strategies in the list add them before makePage(), because the
// page fills its list when it is made. Results are read in three places: the page's widgets, the
// manager's objects in memory, and the tables through scalar().
class TestAlarmConfigPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyTableShowsStrategyZero();
    void newTakesTheNextNumber();
    void saveChecksInItsOrder_data();
    void saveChecksInItsOrder();
    void uncheckedBoxesLeaveTheirTimeUnchecked();
    void videoLossSavesOnlyItsSound();
    void saveSetsTheSoundFlagsOfTheStrategysChannels();
    void doubleClickJumpsToTheChannelsStrategy();
    void deletingClearsEveryAssignment();
    void cancelledDeleteKeepsTheStrategy();
    void incompleteStrategyIsNotShown();
    void withoutTheRightEditingIsOffAndTheButtonsSayWhy();
    void typingANonNumberIsPointedOut();
    void mainWindowOpensThePageThroughItsKind();
    void saveStaysInsideTheSmallestWindowWithTheListOpen();

private:
    Widget_AlarmConfig *makePage();
    // Returns the manager's own object, not a copy, so a change made by a save is seen through a
    // pointer taken earlier. row is the strategy's position in the list; type is 0 for motion, 1
    // for alarm input and 2 for video loss, the same index panel() takes.
    ZKAlarmConfig *stored(int row, int type) const
    {
        return ZKAlarmConfigModelMng::instance()->configsOfStrategyAt(row).at(type);
    }
    // Declared before m_page, so that even plain member destruction, which runs in reverse order,
    // takes the page down before the model it shows.
    std::unique_ptr<AlarmFixture> m_f;
    std::unique_ptr<Widget_AlarmConfig> m_page;
};

void TestAlarmConfigPage::initTestCase()
{
    loadEnglishTexts();
}

// The device has four channels, so channel(0) to channel(3) are what the tests can use.
void TestAlarmConfigPage::init()
{
    m_f = std::make_unique<AlarmFixture>();
    m_f->addDevice(QStringLiteral("Door"), 4);
}

// The page's tree view works on the fixture's model, so the page has to go first.
void TestAlarmConfigPage::cleanup()
{
    m_page.reset();
    m_f.reset();
}

// The page belongs to m_page; callers only borrow the pointer, and a second call destroys the page
// made before. The delete question is answered with yes here, so a test that wants a no sets its
// own answer after this call.
Widget_AlarmConfig *TestAlarmConfigPage::makePage()
{
    m_page = std::make_unique<Widget_AlarmConfig>();
    m_page->setConfirmDelete([] { return true; });
    return m_page.get();
}

// With no strategy stored, opening the page creates one numbered 0, selects it and shows its three
// reactions with their default values.
void TestAlarmConfigPage::emptyTableShowsStrategyZero()
{
    Widget_AlarmConfig *page = makePage();
    QCOMPARE(page->strategyList()->count(), 1);
    QCOMPARE(page->strategyList()->item(0)->text(), uiText(862).arg(0));
    QCOMPARE(page->strategyList()->currentRow(), 0);
    QCOMPARE(page->strategyList()->item(0)->sizeHint().height(), 25);
    QCOMPARE(page->shownConfigs().size(), 3);
    QCOMPARE(page->panel(0).recordTime->text(), QStringLiteral("1"));
    QCOMPARE(page->panel(1).pictureCount->text(), QStringLiteral("0"));
    QVERIFY(!page->panel(0).record->isChecked());
    QVERIFY(!page->panel(0).recordTime->isEnabled()); // off while its box is unchecked
    // The model's current strategy is the one a channel gets when it is ticked in the tree, so it
    // has to follow the selected row from the start.
    QCOMPARE(m_f->model->currentAlarmStrategy(), ZKAlarmConfigModelMng::instance()->strategies().first()->ID);
    QCOMPARE(page->treeView()->model(), m_f->model.get());
    // The hidden fields exist but are never shown.
    page->show();
    // isVisible() is false for any child of a window that is not shown. Without the show() above,
    // this check would pass for every field and prove nothing.
    QVERIFY(!page->panel(1).pictureCount->isVisible());
    QVERIFY(!page->panel(0).soundFile->isVisible());
    QVERIFY(page->panel(0).capture->isVisible());
    // Video loss has no picture reaction, so its panel holds a null pointer here; code that walks
    // the panels has to test it before use.
    QVERIFY(page->panel(2).capture == nullptr);
    // The main window moves the page between windows through its meta-object.
    QWidget other;
    // invokeMethod() returns false when the meta-object knows no such method, which catches a
    // setHostWindow that is no longer invokable. The direct connection runs it before returning,
    // so the host can be compared at once.
    QVERIFY(QMetaObject::invokeMethod(page, "setHostWindow", Qt::DirectConnection, Q_ARG(QWidget *, &other)));
    QCOMPARE(page->hostWindow(), &other);
}

// The new number is the highest one in use plus one. With 0, 3, 7 and the unnumbered Night in the
// list it is 8, neither the first gap (1) nor the number of strategies (4).
void TestAlarmConfigPage::newTakesTheNextNumber()
{
    ZKAlarmConfigModelMng *mng = ZKAlarmConfigModelMng::instance();
    for (const QString &name : {uiText(862).arg(0), uiText(862).arg(3), uiText(862).arg(7), QStringLiteral("Night")})
        mng->addStrategy(name);
    Widget_AlarmConfig *page = makePage();
    QTest::mouseClick(page->newButton(), Qt::LeftButton);
    QCOMPARE(page->strategyList()->count(), 5);
    QCOMPARE(page->strategyList()->item(4)->text(), uiText(862).arg(8));
    // The new strategy is also selected: the model's current strategy and the reactions shown both
    // move to row 4, so what is edited next belongs to it.
    QCOMPARE(page->strategyList()->currentRow(), 4);
    QCOMPARE(m_f->model->currentAlarmStrategy(), mng->strategies().last()->ID);
    QCOMPARE(page->shownConfigs(), mng->configsOfStrategyAt(4));
}

// The "not a number" rows leave the box unchecked and the "out of range" rows check it, because
// the format is tested whatever the box says while the range counts only for a checked box. Rows
// stand in the order the save checks the fields.
void TestAlarmConfigPage::saveChecksInItsOrder_data()
{
    // The fields set (all others valid), the box checked with it, and the refusal expected.
    QTest::addColumn<QString>("field"); // panel.field: m = motion, i = alarm input
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<QString>("refusedField");
    QTest::newRow("input pop-up not a number") << "i.popup" << "x" << false << 849 << "i.popup";
    QTest::newRow("input pop-up out of range") << "i.popup" << "0" << true << 850 << "i.popup";
    QTest::newRow("motion pop-up not a number") << "m.popup" << "" << false << 849 << "m.popup";
    // 11 is just past the upper end: uncheckedBoxesLeaveTheirTimeUnchecked() saves a pop-up time
    // of 10 with its box checked.
    QTest::newRow("motion pop-up out of range") << "m.popup" << "11" << true << 850 << "m.popup";
    // A number followed by a letter is refused as a whole; the leading 5 is not taken.
    QTest::newRow("motion record not a number") << "m.record" << "5a" << false << 846 << "m.record";
    QTest::newRow("motion record out of range") << "m.record" << "0" << true << 847 << "m.record";
    // The picture count has a format row only, and boxOf() finds no box for it, so the false in
    // this row is not used.
    QTest::newRow("picture count not a number") << "i.count" << "-" << false << 859 << "i.count";
    QTest::newRow("input record not a number") << "i.record" << "x" << false << 846 << "i.record";
    QTest::newRow("input record out of range") << "i.record" << "12" << true << 847 << "i.record";
}

// Puts one wrong value in the row's field and another in the alarm input's record time, then
// expects the save to name the row's field, show no message of success and leave the table as it
// was.
void TestAlarmConfigPage::saveChecksInItsOrder()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, checked);
    QFETCH(int, refusal);
    QFETCH(QString, refusedField);
    Widget_AlarmConfig *page = makePage();
    // The first letter picks the panel, m for motion and anything else for alarm input, and the
    // ending picks the field. A name that ends in neither popup nor record gives the picture
    // count.
    auto fieldOf = [&](const QString &name) -> QLineEdit * {
        const auto &p = page->panel(name.startsWith(QLatin1Char('m')) ? 0 : 1);
        if (name.endsWith(QStringLiteral("popup")))
            return p.popupTime;
        if (name.endsWith(QStringLiteral("record")))
            return p.recordTime;
        return p.pictureCount;
    };
    // Returns null for the picture count, and the caller then leaves the boxes alone.
    auto boxOf = [&](const QString &name) -> QCheckBox * {
        const auto &p = page->panel(name.startsWith(QLatin1Char('m')) ? 0 : 1);
        return name.endsWith(QStringLiteral("popup")) ? p.popup : name.endsWith(QStringLiteral("record")) ? p.record : nullptr;
    };
    // A later field that is also wrong must not be the one reported.
    page->panel(1).recordTime->setText(QStringLiteral("bad"));
    // Makes sure the name was not mapped onto the field that already holds "bad"; if it were, the
    // row would show nothing about the order.
    if (field != QStringLiteral("i.record"))
        QVERIFY(fieldOf(field) != page->panel(1).recordTime);
    // In the two i.record rows this replaces "bad", so 12 is judged by its range and not by its
    // format.
    fieldOf(field)->setText(text);
    if (QCheckBox *box = boxOf(field))
        box->setChecked(checked);
    // Cleared just before the save, so that a message from building the page cannot be mistaken
    // for one from saving.
    m_f->hooks->toasts.clear();
    // Folds both flags and the pop-up time of every row into one string; a row with pop-up off,
    // recording on and a time of 5 reads 015. Comparing it before and after the save shows that
    // the refusal came before these columns were written.
    const QString before = scalar(QStringLiteral("SELECT group_concat(TriggerPopup || TriggerRecord || TriggerPopupTime, ',') FROM TAlarmConfig")).toString();
    page->SaveConcreteStrategy();
    QCOMPARE(page->lastRefusal(), uiText(refusal));
    QCOMPARE(page->lastRefusedField(), fieldOf(refusedField));
    QVERIFY(m_f->hooks->toasts.isEmpty()); // no "saved"
    QCOMPARE(scalar(QStringLiteral("SELECT group_concat(TriggerPopup || TriggerRecord || TriggerPopupTime, ',') FROM TAlarmConfig")).toString(), before);
}

// The range is checked only for a reaction that is switched on, yet the time typed beside an
// unchecked box is still stored.
void TestAlarmConfigPage::uncheckedBoxesLeaveTheirTimeUnchecked()
{
    Widget_AlarmConfig *page = makePage();
    page->panel(0).record->setChecked(false);
    // 50 would be refused with the box checked; here it has to reach both the manager and the
    // table unchanged.
    page->panel(0).recordTime->setText(QStringLiteral("50"));
    page->panel(1).capture->setChecked(true);
    page->panel(1).popup->setChecked(true);
    page->panel(1).popupTime->setText(QStringLiteral("10"));
    m_f->hooks->toasts.clear();
    page->SaveConcreteStrategy();
    QCOMPARE(m_f->hooks->toasts, QStringList{uiText(844)});
    QCOMPARE(stored(0, 0)->TriggerRecordTime, 50);
    QVERIFY(stored(0, 1)->TriggerCapture);
    QVERIFY(stored(0, 1)->TriggerPopup);
    QCOMPARE(stored(0, 1)->TriggerPopupTime, 10);
    // The fixture has a single strategy, so the alarm type alone picks one row.
    QCOMPARE(scalar(QStringLiteral("SELECT TriggerRecordTime FROM TAlarmConfig WHERE AlarmType = 0")).toInt(), 50);
    QCOMPARE(scalar(QStringLiteral("SELECT TriggerPopupTime FROM TAlarmConfig WHERE AlarmType = 1")).toInt(), 10);
}

// For video loss the page offers only the sound, so a save may copy nothing else into that
// reaction. The values set behind the page's back have to survive it.
void TestAlarmConfigPage::videoLossSavesOnlyItsSound()
{
    Widget_AlarmConfig *page = makePage();
    ZKAlarmConfig *loss = stored(0, 2);
    loss->TriggerRecord = true; // a value the page never shows for video loss
    loss->TriggerRecordTime = 9;
    page->panel(2).sound->setChecked(true);
    page->SaveConcreteStrategy();
    QVERIFY(loss->TriggerSound);
    QVERIFY(loss->TriggerRecord);
    QCOMPARE(loss->TriggerRecordTime, 9);
    // The sound box of one panel must not spill over into another reaction of the same strategy.
    QVERIFY(!stored(0, 0)->TriggerSound);
    QCOMPARE(scalar(QStringLiteral("SELECT TriggerSound FROM TAlarmConfig WHERE AlarmType = 2")).toInt(), 1);
}

// Saving also updates the sound word of the channels that use the strategy. Motion is 1, video
// loss 2 and alarm input 4, which is not the order of the panels.
void TestAlarmConfigPage::saveSetsTheSoundFlagsOfTheStrategysChannels()
{
    Widget_AlarmConfig *page = makePage();
    ZKDevice *device = m_f->devices.first();
    // Setting the role to 2 gives the channel the model's current strategy, here the one in row 0.
    QVERIFY(m_f->model->setData(m_f->model->indexOfChannel(m_f->channel(1)), 2, ZKGroupsModel::AlarmConfigRole));
    device->setAlarmSoundBits(3, 1); // a channel without the strategy keeps its word
    page->panel(0).sound->setChecked(true);
    page->panel(2).sound->setChecked(true);
    page->SaveConcreteStrategy();
    // Motion and video loss give 1 + 2 = 3.
    QCOMPARE(device->alarmSoundBits(1), 3u);
    QCOMPARE(device->alarmSoundBits(3), 1u);
    page->panel(0).sound->setChecked(false);
    page->panel(1).sound->setChecked(true);
    page->SaveConcreteStrategy();
    // Video loss is still checked from the first save, so with alarm input added and motion taken
    // away the word is 2 + 4 = 6. The motion bit has to be cleared, not just the new one set.
    QCOMPARE(device->alarmSoundBits(1), 6u);
    // Two saves leave one row for the one assigned channel; the second must not add a duplicate.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM TChannelAlarmStrategy")).toInt(), 1);
}

// Only a channel leads to a strategy. A device or a group gets a message, an invalid index
// nothing, and a channel without a strategy leaves the selection where it was.
void TestAlarmConfigPage::doubleClickJumpsToTheChannelsStrategy()
{
    ZKAlarmConfigModelMng *mng = ZKAlarmConfigModelMng::instance();
    mng->addStrategy(QStringLiteral("Day"));
    ZKAlarmConfigStrategy *night = mng->addStrategy(QStringLiteral("Night"));
    Widget_AlarmConfig *page = makePage();
    // Written straight into the channel, so the model's current strategy stays on row 0 and the
    // jump to row 1 can be seen.
    m_f->channel(2)->alarmStrategyID = night->ID;

    m_f->hooks->toasts.clear();
    page->clickTreeItemRes(m_f->model->indexOfGroupDevice(m_f->groupDevice()));
    page->clickTreeItemRes(m_f->model->index(0, 0));
    QCOMPARE(m_f->hooks->toasts, (QStringList{uiText(852), uiText(852)}));
    page->clickTreeItemRes(QModelIndex());
    QCOMPARE(m_f->hooks->toasts.size(), 2);

    page->clickTreeItemRes(m_f->model->indexOfChannel(m_f->channel(0))); // no strategy: nothing
    QCOMPARE(page->strategyList()->currentRow(), 0);
    page->clickTreeItemRes(m_f->model->indexOfChannel(m_f->channel(2)));
    QCOMPARE(page->strategyList()->currentRow(), 1);
    QCOMPARE(page->shownConfigs(), mng->configsOfStrategyAt(1));
    // The jump changes more than the highlighted row: channels ticked afterwards get Night.
    QCOMPARE(m_f->model->currentAlarmStrategy(), night->ID);
}

// Gone is given to channels 0 to 2 and Keep to channel 3. Deleting Gone has to clear its three
// assignments in memory and in the tables and leave the fourth alone.
void TestAlarmConfigPage::deletingClearsEveryAssignment()
{
    ZKAlarmConfigModelMng *mng = ZKAlarmConfigModelMng::instance();
    ZKAlarmConfigStrategy *keep = mng->addStrategy(QStringLiteral("Keep"));
    ZKAlarmConfigStrategy *gone = mng->addStrategy(QStringLiteral("Gone"));
    // Copied now, because the strategy object does not outlive the deletion while its ID is still
    // needed for the queries.
    const qint64 goneId = gone->ID;
    Widget_AlarmConfig *page = makePage();
    page->strategyList()->setCurrentRow(1);
    // setCurrentRow() emits no itemClicked signal, so the click handler is called by hand to make
    // Gone the strategy that is shown, assigned and deleted.
    page->itemClickRes(page->strategyList()->item(1));
    // Ticking the device gives the strategy to the channels below it; channel 3 is moved to Keep
    // afterwards.
    QVERIFY(m_f->model->setData(m_f->model->indexOfGroupDevice(m_f->groupDevice()), 2, ZKGroupsModel::AlarmConfigRole));
    m_f->channel(3)->alarmStrategyID = keep->ID;
    for (int c = 0; c < 3; ++c)
        QCOMPARE(m_f->channel(c)->alarmStrategyID, goneId);

    page->delStraTegy();
    QCOMPARE(page->strategyList()->count(), 1);
    QCOMPARE(mng->strategyById(goneId), nullptr);
    for (int c = 0; c < 3; ++c) {
        // -1 means no strategy. The tree has to agree, so its role is checked too.
        QCOMPARE(m_f->channel(c)->alarmStrategyID, -1);
        QCOMPARE(m_f->model->data(m_f->model->indexOfChannel(m_f->channel(c)), ZKGroupsModel::AlarmConfigRole).toInt(), 0);
    }
    QCOMPARE(m_f->channel(3)->alarmStrategyID, keep->ID);
    page->itemClickRes(page->strategyList()->item(0));
    // Saving Keep stores channel 3's assignment and must not bring back rows of the deleted
    // strategy.
    page->SaveConcreteStrategy();
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM TChannelAlarmStrategy WHERE StrategyID = ?"), {goneId}).toInt(), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM TChannelAlarmStrategy WHERE StrategyID = ?"), {keep->ID}).toInt(), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM TAlarmConfig WHERE StrategyID = ?"), {goneId}).toInt(), 0);
}

void TestAlarmConfigPage::cancelledDeleteKeepsTheStrategy()
{
    Widget_AlarmConfig *page = makePage();
    // Replaces the yes that makePage() installed.
    page->setConfirmDelete([] { return false; });
    QVERIFY(m_f->model->setData(m_f->model->indexOfChannel(m_f->channel(0)), 2, ZKGroupsModel::AlarmConfigRole));
    page->delStraTegy();
    QCOMPARE(page->strategyList()->count(), 1);
    QVERIFY(m_f->channel(0)->alarmStrategyID != -1);
}

// A strategy without its three reactions cannot be edited. Clicking it gives a message and empties
// the panels, so that the values of the strategy shown before are not taken for its own.
void TestAlarmConfigPage::incompleteStrategyIsNotShown()
{
    ZKAlarmConfigModelMng *mng = ZKAlarmConfigModelMng::instance();
    mng->addStrategy(QStringLiteral("Whole"));
    {
        // Inserted past the manager, so the strategy gets no rows in TAlarmConfig.
        ZKDatabase db;
        QVERIFY(db.exec(QStringLiteral("INSERT INTO TAlarmConfigStrategy(Name) VALUES('Half')"), {}, "test"));
    }
    // The manager keeps its strategies in memory. Releasing it makes the next instance() read the
    // table again and find Half; mng must not be used after this.
    ZKAlarmConfigModelMng::release();
    Widget_AlarmConfig *page = makePage();
    m_f->hooks->toasts.clear();
    // Gives the panel a visible leftover, so the check below shows that it was really cleared.
    page->panel(0).capture->setChecked(true);
    page->itemClickRes(page->strategyList()->item(1));
    QCOMPARE(m_f->hooks->toasts, QStringList{uiText(842)});
    QVERIFY(!page->panel(0).capture->isChecked());
    QVERIFY(page->shownConfigs().isEmpty());
}

// An operator without the right may look through strategies and channels but not change them. The
// buttons stay enabled, since a disabled button could not say why it does nothing.
void TestAlarmConfigPage::withoutTheRightEditingIsOffAndTheButtonsSayWhy()
{
    auto *user = new ZKUser;
    user->ID = 99;
    user->Name = QStringLiteral("guard");
    user->Type = qint8(ZKUser::Operator);
    // Set before the page is made, which decides then what may be edited.
    Model_ServiceLocator::setCurUser(user);
    Widget_AlarmConfig *page = makePage();
    QVERIFY(!page->panel(0).capture->isEnabled());
    QVERIFY(page->strategyList()->isEnabled());
    QVERIFY(page->treeView()->isEnabled());
    // Checking the box would normally enable the time beside it; the right has to win over the
    // box.
    page->panel(0).record->setChecked(true);
    QVERIFY(!page->panel(0).recordTime->isEnabled());
    // New, Delete and Save stay usable, add, delete or store nothing for him, and say why.
    QStringList refusals;
    ZKRights::setRefusalObserver([&refusals](ZKRights::Right, const QString &text) { refusals << text; });
    // The observer holds a reference to the local list, and a failed check returns from the
    // function early, so the observer is removed by a guard and not by a last line.
    auto forget = qScopeGuard([] { ZKRights::setRefusalObserver({}); });
    const int strategies = int(ZKAlarmConfigModelMng::instance()->strategies().size());
    page->strategyList()->setCurrentRow(0);
    // With yes as the answer, only the lack of the right can keep the strategy from being deleted.
    page->setConfirmDelete([] { return true; });
    for (QPushButton *b : {page->newButton(), page->deleteButton(), page->saveButton()}) {
        QVERIFY(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QCOMPARE(int(ZKAlarmConfigModelMng::instance()->strategies().size()), strategies);
    // One refusal for each of the three buttons, with the same text.
    QCOMPARE(refusals, QStringList(3, ZKRights::refusalText(ZKRights::AlarmConfiguration)));
    // A user with the right switches in.
    auto *admin = new ZKUser;
    admin->ID = 1;
    admin->Name = QStringLiteral("admin");
    admin->Type = qint8(ZKUser::SuperUser);
    Model_ServiceLocator::setCurUser(admin);
    // The page takes up the new user's rights in this call, without being made again.
    page->curUserChangeRes();
    QVERIFY(page->saveButton()->isEnabled());
    // Enabled now because its box has been checked since the first half of the test.
    QVERIFY(page->panel(0).recordTime->isEnabled());
}

// A value that is not a number is reported while it is typed, before any save.
void TestAlarmConfigPage::typingANonNumberIsPointedOut()
{
    Widget_AlarmConfig *page = makePage();
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page, kEventWaitMs));
    QLineEdit *count = page->panel(1).pictureCount;
    count->setEnabled(true);
    // setText() emits no textEdited, so the signal is sent by hand. The field itself still holds
    // its old text, which means that the text carried by the signal is what gets judged.
    emit count->textEdited(QStringLiteral("4x"));
    QCOMPARE(page->lastRefusal(), uiText(859));
    QLineEdit *popup = page->panel(0).popupTime;
    emit popup->textEdited(QStringLiteral("?"));
    QCOMPARE(page->lastRefusal(), uiText(849));
    QCOMPARE(page->lastRefusedField(), popup);
}

// The main window knows the page only through its registered kind: the kind creates it and reads
// or changes its host window, with no use of the page's own type.
void TestAlarmConfigPage::mainWindowOpensThePageThroughItsKind()
{
    registerAlarmPages();
    const FeaturePageKind *kind = FeaturePages::kindOfViewType(FeaturePages::AlarmConfig);
    QVERIFY(kind);
    QWidget window, other;
    // Declared after the two windows, so the page is destroyed before them even when a failed
    // check leaves the function early.
    std::unique_ptr<QWidget> page(kind->create(&window));
    QVERIFY(qobject_cast<Widget_AlarmConfig *>(page.get()));
    QCOMPARE(kind->hostWindow(page.get()), &window);
    kind->setHostWindow(page.get(), &other); // dragged into a secondary window
    QCOMPARE(kind->hostWindow(page.get()), &other);
    page.reset();
    // Copied first, so that the argument does not refer to the entry being removed.
    const QString name = kind->objectName;
    FeaturePages::unregisterKind(name);
}

void TestAlarmConfigPage::saveStaysInsideTheSmallestWindowWithTheListOpen()
{
    // A 1024 x 768 window less its title bar (30), tab bar (38) and the open alarm list (230),
    // with room to spare for frames.
    const QSize pageSize(1024, 768 - 30 - 38 - 230 - 30);
    Widget_AlarmConfig *page = makePage();
    // The height left is 768 - 30 - 38 - 230 - 30 = 440. A larger minimum height would make the
    // layout force the page past the size set below.
    QVERIFY2(page->minimumSizeHint().height() <= pageSize.height(),
             qPrintable(QStringLiteral("page needs %1 px").arg(page->minimumSizeHint().height())));
    page->resize(pageSize);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page, kEventWaitMs));
    QCOMPARE(page->size(), pageSize);
    QPushButton *save = page->saveButton();
    QVERIFY(save->isVisible());
    // Translated into the page's coordinates, since the button's own position is relative to its
    // parent.
    const QRect onPage(save->mapTo(page, QPoint(0, 0)), save->size());
    QVERIFY2(page->rect().contains(onPage),
             qPrintable(QStringLiteral("Save at %1,%2 %3x%4").arg(onPage.x()).arg(onPage.y())
                            .arg(onPage.width()).arg(onPage.height())));
    // The reactions that do not fit are reached by scrolling, the last one included.
    QScrollArea *scroll = page->settingsScroll();
    // Zero here would mean that everything fits, and the scrolling below would prove nothing.
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    scroll->ensureWidgetVisible(page->panel(AlarmInput).sound);
    QCoreApplication::processEvents();
    // Measured against the viewport and only after scrolling, because the position moves with the
    // scroll bar.
    const QRect sound(page->panel(AlarmInput).sound->mapTo(scroll->viewport(), QPoint(0, 0)),
                      page->panel(AlarmInput).sound->size());
    QVERIFY(scroll->viewport()->rect().contains(sound));
    QDir().mkpath(galleryFolder());
    // The picture is for looking at; no check depends on it.
    page->grab().save(galleryFolder() + QStringLiteral("/alarmconfig-1024x768-list-open.png"));
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestAlarmConfigPage)
#include "tst_alarmconfigpage.moc"
