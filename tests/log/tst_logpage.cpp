// The log page without devices: searches through the log writer, the pager, the page edit,
// the object filter of the group tree, the device-log preconditions, backups and rights.
#include "logpagetestsupport.h"
#include "deadport.h"

#include "db/zkcuruserright.h"
#include "db/zkdevicetable.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkrightactions.h"
#include "log/ui/widget_log.h"
#include "log/ui/zklogsmodel.h"
#include "log/ui/zkremotelog.h"
#include "log/zklogtypetables.h"
#include "log/zklogwriter.h"
#include "widgets/dialog_base.h"
#include "widgets/zkcombobox.h"
#include "widgets/zkdatetimeedit.h"
#include "widgets/zktableview.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include "testwait.h"

namespace {

// A log page is driven through its buttons and slots against a test database, and the outcome is
// read from its model, its labels and the messages that the hooks collect. The database, the hooks
// and a tree of one group with one device are built once and shared; the log tables and messages
// are emptied before each test. Rows reach a page in two ways: importing a generated backup shows
// them at once, while a search goes through the log writer and has to be waited for. Tests that
// change the current user or the device's status set them back at the end, because later tests
// rely on them.
constexpr int kWaitMs = kEventWaitMs;

// One digit per button in the order first, previous, next, last, with 1 for enabled: "0011" is the
// first of several pages, "1100" the last, "0000" a single page.
QString pagerState(const Widget_Log &page)
{
    QString s;
    for (QPushButton *b : {page.firstButton(), page.prevButton(), page.nextButton(), page.lastButton()})
        s += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

} // namespace

// Qt Test runs the slots in the order declared here and calls init() before each one, and before
// each data row of those with a data function. What a test leaves in the shared members is seen by
// those after it.
class TestLogPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void pagerFollowsTheResult_data();
    void pagerFollowsTheResult();
    void typedPageNumber_data();
    void typedPageNumber();
    void searchFindsItsOwnEntry();
    void flushFromAnotherPageSearchesAgain();
    void userFilterAndItsScope();
    void endBeforeStartIsToldAndStillSearched();
    void treeClicksSetTheObjectFilter();
    void operationKindClearsTheObjectFilter();
    void deletedChoiceIsForgottenBeforeSearch_data();
    void deletedChoiceIsForgottenBeforeSearch();
    void deviceLogNeedsAnOnlineDeviceThatKeepsALog_data();
    void deviceLogNeedsAnOnlineDeviceThatKeepsALog();
    void deviceLogSubTypeChoosesTheMainType_data();
    void deviceLogSubTypeChoosesTheMainType();
    void backupAndViewGiveTheSameRows();
    void craftedBackupIsRefusedWithAMessage();
    void fileDialogsStartInTheHomeFolder_data();
    void fileDialogsStartInTheHomeFolder();
    void rightsFollowTheLoggedInUser();
    void resultsLeaveWithASwitchOfUser_data();
    void resultsLeaveWithASwitchOfUser();
    void showOrHideTogglesTheTree();
    void loopRecordingRowsHaveTheirFilterAndReadWhole();

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<RecordingHooks> m_hooks;
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<ZKGroupsModel> m_groups;
    // Owned here, while the group tree and the hooks work with plain pointers to it, so it has to
    // outlive both.
    std::unique_ptr<ZKDevice> m_device;
    // One folder for all tests of the run; files of the same name replace each other.
    QTemporaryDir m_files;
};

// The order matters: the database comes before the users and models that use it, the device is
// stored before it is put in the tree, and the log writer starts when all of that is in place.
void TestLogPage::initTestCase()
{
    loadEnglishTexts();
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(addLogPageUsers());
    m_hooks = std::make_unique<RecordingHooks>();
    m_locator = std::make_unique<Model_ServiceLocator>();
    Model_ServiceLocator::setCurUser(makeUser(1, "admin", ZKUser::SuperUser));
    m_locator->createBaseModels();

    // One group with one device of two channels.
    m_groups = std::make_unique<ZKGroupsModel>();
    QVERIFY(m_groups->addGroup(QStringLiteral("Lobby")));
    m_device = std::make_unique<ZKDevice>();
    m_device->Name = QStringLiteral("Front NVR");
    m_device->Address = QStringLiteral("127.0.0.1");
    m_device->Port = deadPort();
    m_device->ChannelNum = 2;
    m_device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, 2);
    ZKDeviceTable table;
    table.addDevice(m_device.get());
    // Keyed by the device's ID, so the device has to be stored in the table first.
    m_hooks->devices.insert(m_device->ID, m_device.get());
    m_groups->addDeviceToGroup(m_device.get(), m_groups->index(0, 0));
    // The tests below reach the device as row 0 of group row 0; a tree built wrongly is caught
    // here.
    QCOMPARE(m_groups->rowCount(m_groups->index(0, 0)), 1);

    startLogWriter();
}

// Takes things down in the reverse sense: the writer stops while its database still exists, the
// tree and the hooks go before the device they point to, and the database goes last.
void TestLogPage::cleanupTestCase()
{
    stopLogWriter();
    m_groups.reset();
    m_locator.reset();
    m_hooks.reset();
    m_device.reset();
    m_db.reset();
}

void TestLogPage::init()
{
    m_hooks->toasts.clear();
    // What the previous test's searches logged is stored first, so that it cannot land in the
    // emptied tables afterwards.
    if (ZKLogWriter *writer = ZKLogWriter::instance()) {
        // A blocking queued call to the thread it is made from would wait for itself for ever, so
        // a writer living in this thread is called directly. From another thread the call blocks
        // until the pass is done, so the deletions below come after it.
        const auto how = writer->thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
        QMetaObject::invokeMethod(writer, &ZKLogWriter::writePass, how);
    }
    QVERIFY(execSql(QStringLiteral("DELETE FROM TOperationLog")));
    QVERIFY(execSql(QStringLiteral("DELETE FROM TSystemLog")));
    QVERIFY(execSql(QStringLiteral("DELETE FROM TAlarmLog")));
}

// A page holds 30 rows, so the counts lie on both sides of its limits: 30 fills one page, 31
// leaves 31 - 30 = 1 row on the second, 60 fills two exactly and 150 five. No records still count
// as one page, shown as "1/1", but leave nothing to back up.
void TestLogPage::pagerFollowsTheResult_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("pageText");
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<int>("lastPageRows");

    QTest::newRow("no records") << 0 << QStringLiteral("1/1") << QStringLiteral("0000") << false << 0;
    QTest::newRow("30 records") << 30 << QStringLiteral("1/1") << QStringLiteral("0000") << true << 30;
    QTest::newRow("31 records") << 31 << QStringLiteral("1/2") << QStringLiteral("0011") << true << 1;
    QTest::newRow("60 records") << 60 << QStringLiteral("1/2") << QStringLiteral("0011") << true << 30;
    QTest::newRow("150 records") << 150 << QStringLiteral("1/5") << QStringLiteral("0011") << true << 30;
}

void TestLogPage::pagerFollowsTheResult()
{
    QFETCH(int, records);
    QFETCH(QString, pageText);
    QFETCH(QString, buttons);
    QFETCH(bool, backup);
    QFETCH(int, lastPageRows);
    Widget_Log page;
    // Importing needs no log writer and no waiting, so the checks can follow directly.
    page.importFrom(backupOfRows(m_files.path(), records));
    QCOMPARE(page.itemsLabel()->text(), QStringLiteral("Total %1 items").arg(records));
    QCOMPARE(page.pageLabel()->text(), pageText);
    QCOMPARE(pagerState(page), buttons);
    QCOMPARE(page.backupButton()->isEnabled(), backup);
    QCOMPARE(page.logsModel()->rowCount(), qMin(records, 30));

    // With a single page the button is disabled and click() does nothing, so the first page's row
    // count is expected again.
    page.lastButton()->click();
    QCOMPARE(page.logsModel()->rowCount(), lastPageRows);
    if (page.pageCount() > 1) {
        QCOMPARE(page.pageLabel()->text(), QStringLiteral("%1/%1").arg(page.pageCount()));
        QCOMPARE(pagerState(page), QStringLiteral("1100"));
        // The number in the first column starts at 1 again on each page and is not the row's place
        // in the whole result.
        QCOMPARE(page.logsModel()->data(page.logsModel()->index(0, 0)).toInt(), 1);
        page.prevButton()->click();
        QCOMPARE(page.currentPage(), page.pageCount() - 1);
        // Column 5 holds the content, which numbers the rows through the whole result. With 150
        // records the page before the last is page 4, and its first row is (5 - 2) * 30 + 1 = 91.
        QCOMPARE(page.logsModel()->data(page.logsModel()->index(0, 5)).toString(),
                 QStringLiteral("row %1").arg((page.pageCount() - 2) * 30 + 1));
        page.firstButton()->click();
        QCOMPARE(page.currentPage(), 1);
        // Safe to expect page 2 for every row that gets here, as the block is entered only with
        // two pages or more.
        page.nextButton()->click();
        QCOMPARE(page.currentPage(), 2);
    }
}

// All rows are typed while page 2 of 5 is shown. The number counts with or without the slash and
// what follows it; numbers outside 1 to 5 and texts without a number are refused.
void TestLogPage::typedPageNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("page"); // 0: refused
    QTest::newRow("2/5") << QStringLiteral("2/5") << 2;
    QTest::newRow("2") << QStringLiteral("2") << 2;
    QTest::newRow("5") << QStringLiteral("5") << 5;
    QTest::newRow("3/") << QStringLiteral("3/") << 3;
    QTest::newRow("0") << QStringLiteral("0") << 0;
    QTest::newRow("-1") << QStringLiteral("-1") << 0;
    QTest::newRow("9") << QStringLiteral("9") << 0;
    QTest::newRow("letters") << QStringLiteral("abc") << 0;
    QTest::newRow("slash alone") << QStringLiteral("/") << 0;
    QTest::newRow("empty") << QString() << 0;
}

void TestLogPage::typedPageNumber()
{
    QFETCH(QString, typed);
    QFETCH(int, page);
    Widget_Log log;
    log.resize(1000, 600);
    // The page has to be shown, since isVisible() is false for any child of a hidden window.
    log.show();
    log.importFrom(backupOfRows(m_files.path(), 150));
    log.nextButton()->click(); // page 2 of 5
    // The first row of page 2, "row 31", to be found unchanged after a refusal.
    const QString before = log.logsModel()->data(log.logsModel()->index(0, 5)).toString();
    // The double click swaps the label for the edit field.
    QTest::mouseDClick(log.pageLabel(), Qt::LeftButton);
    QVERIFY(log.pageEdit()->isVisible());
    QVERIFY(!log.pageLabel()->isVisible());
    log.pageEdit()->setText(typed);
    // Emitted by hand in place of pressing Enter or leaving the field, so the slot runs exactly
    // once.
    emit log.pageEdit()->editingFinished();
    if (page == 0) {
        // The same message answers every refused input, letters and the empty text included.
        QCOMPARE(m_hooks->toasts, QStringList{QStringLiteral("The number of pages more than the maximum number of pages!")});
        QCOMPARE(log.currentPage(), 2);
        QCOMPARE(log.logsModel()->data(log.logsModel()->index(0, 5)).toString(), before);
        // After a refusal the field stays open, so the number can be corrected; only an accepted
        // one brings the label back.
        QVERIFY(log.pageEdit()->isVisible());
    } else {
        QVERIFY(m_hooks->toasts.isEmpty());
        QCOMPARE(log.currentPage(), page);
        QCOMPARE(log.pageLabel()->text(), QStringLiteral("%1/5").arg(page));
        // Page 3, for example, has to start with row (3 - 1) * 30 + 1 = 61.
        QCOMPARE(log.logsModel()->data(log.logsModel()->index(0, 5)).toString(),
                 QStringLiteral("row %1").arg((page - 1) * 30 + 1));
        QVERIFY(!log.pageEdit()->isVisible());
        QVERIFY(log.pageLabel()->isVisible());
    }
}

// A search is itself an operation that gets logged. Since init() emptied the tables, the only
// operation entry to find is the one this search has just made.
void TestLogPage::searchFindsItsOwnEntry()
{
    Widget_Log page;
    page.kindBox()->setCurrentIndex(OperationLogKind);
    // The slot is called directly as well, so the test does not depend on which signal of the box
    // leads to it.
    page.logTypeCurrentIndexChangedRes(OperationLogKind);
    page.searchButton()->click();
    // The search runs once the writer has stored the search entry.
    QTRY_VERIFY_WITH_TIMEOUT(page.logsModel()->logCount() >= 1, kWaitMs);
    // Row 0 of the model is the newest entry.
    const ZKLogStruct *newest = page.logsModel()->logAt(0);
    QCOMPARE(newest->Content, QStringLiteral("admin: ") + uiText(1747));
    QCOMPARE(newest->Type, uiText(1658));
    QCOMPARE(page.itemsLabel()->text(), QStringLiteral("Total 1 items"));
    QCOMPARE(page.pageLabel()->text(), QStringLiteral("1/1"));
    QVERIFY(page.backupButton()->isEnabled());
    QCOMPARE(page.logsModel()->columnCount(), 6);
}

void TestLogPage::flushFromAnotherPageSearchesAgain()
{
    Widget_Log page;
    page.kindBox()->setCurrentIndex(SystemLogKind);
    page.logTypeCurrentIndexChangedRes(SystemLogKind);
    page.searchButton()->click();
    // The search's own entry goes to the operation log, so a system log search finds nothing in
    // the emptied table.
    QTRY_COMPARE_WITH_TIMEOUT(page.itemsLabel()->text(), QStringLiteral("Total 0 items"), kWaitMs);
    QCOMPARE(page.logsModel()->headerData(1, Qt::Horizontal).toString(), uiText(520));

    // Another page logs a login and then a search of its own: this page searches again, with
    // its own filters (system log), and finds the login.
    logLogin();
    // Logged after the login, so the login is stored by the time this entry makes the page search
    // again.
    logLogSearch();
    // Only the login is counted: the search entry belongs to the operation log and the page still
    // filters for the system log.
    QTRY_COMPARE_WITH_TIMEOUT(page.logsModel()->logCount(), 1, kWaitMs);
    QCOMPARE(page.logsModel()->logAt(0)->Content, QStringLiteral("admin: ") + uiText(1662));
    QCOMPARE(page.itemsLabel()->text(), QStringLiteral("Total 1 items"));
}

void TestLogPage::userFilterAndItsScope()
{
    // A login of each user today.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Inserted straight into the table, not through the writer, so the rows are there before the
    // first search.
    for (int user : {1, 2, 3})
        QVERIFY(execSql(QStringLiteral("INSERT INTO TSystemLog(UserID, HappenTime, LogType, Content, Comment) VALUES(?, ?, 1, '1', '')"),
                        {user, now}));
    Widget_Log page;
    QVERIFY(page.userBox()->count() >= 3);
    // The first entry of the box stands for no restriction: with it the search below finds the
    // rows of all three users.
    QCOMPARE(page.userBox()->itemText(0), uiText(1024));
    page.kindBox()->setCurrentIndex(SystemLogKind);
    page.logTypeCurrentIndexChangedRes(SystemLogKind);
    page.searchButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(page.logsModel()->logCount(), 3, kWaitMs);

    page.userBox()->setCurrentText(QStringLiteral("clerk"));
    // setCurrentText() leaves a box that cannot be edited as it is when no entry matches, so a
    // missing user is noticed here and not as a wrong count later.
    QCOMPARE(page.userBox()->currentText(), QStringLiteral("clerk"));
    page.searchButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(page.logsModel()->logCount(), 1, kWaitMs);
    QCOMPARE(page.logsModel()->logAt(0)->UserName, QStringLiteral("clerk"));
}

void TestLogPage::endBeforeStartIsToldAndStillSearched()
{
    Widget_Log page;
    page.kindBox()->setCurrentIndex(OperationLogKind);
    page.logTypeCurrentIndexChangedRes(OperationLogKind);
    // Equal times are the limit case: the end must be later than the start, not just no earlier.
    page.endEdit()->setDateTime(page.startEdit()->dateTime());
    page.searchButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_hooks->toasts, QStringList{QStringLiteral("End Time must be greater than Start Time!")}, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(page.itemsLabel()->text(), QStringLiteral("Total 0 items"), kWaitMs);
}

// A click on an item sets the filter for its own level and those above it, and clears those below.
// The clicks go from channel to group to device on one page, so each step also has to undo what
// the one before had set.
void TestLogPage::treeClicksSetTheObjectFilter()
{
    Widget_Log page;
    const QModelIndex group = m_groups->index(0, 0);
    const QModelIndex device = m_groups->index(0, 0, group);
    // Row 1 is the second of the device's two channels, so a page that always took the first would
    // be noticed.
    const QModelIndex channel = m_groups->index(1, 0, device);
    QVERIFY(channel.isValid());
    page.doTreeItemClicked(channel);
    QVERIFY(page.filterChannel());
    QCOMPARE(page.filterChannel()->Name, m_groups->data(channel).toString());
    QCOMPARE(page.filterGroupDevice()->device(), m_device.get());
    QCOMPARE(page.filterGroup()->Name, QStringLiteral("Lobby"));
    page.doTreeItemClicked(group);
    QCOMPARE(page.filterGroup()->Name, QStringLiteral("Lobby"));
    QCOMPARE(page.filterGroupDevice(), nullptr);
    QCOMPARE(page.filterChannel(), nullptr);
    page.doTreeItemClicked(device);
    QCOMPARE(page.filterGroupDevice()->device(), m_device.get());
    QVERIFY(page.filterGroup());
    QCOMPARE(page.filterChannel(), nullptr);
    // A click beside the items changes nothing: the device chosen just before stays.
    page.doTreeItemClicked(QModelIndex());
    QCOMPARE(page.filterGroupDevice()->device(), m_device.get());
}

void TestLogPage::operationKindClearsTheObjectFilter()
{
    Widget_Log page;
    const QModelIndex channel = m_groups->index(0, 0, m_groups->index(0, 0, m_groups->index(0, 0)));
    // The tree's current item is set as well as the filter, because the operation log has to clear
    // both.
    page.groupTree()->setCurrentIndex(channel);
    page.doTreeItemClicked(channel);
    // The sub-type box is refilled for each kind, so its count and texts are checked after each
    // change.
    page.logTypeCurrentIndexChangedRes(SystemLogKind);
    QVERIFY(page.filterChannel()); // other kinds keep it
    QCOMPARE(page.subTypeBox()->itemText(0), uiText(1634));
    QCOMPARE(page.subTypeBox()->count(), logTypeNames(SystemLogKind).size());
    page.logTypeCurrentIndexChangedRes(OperationLogKind);
    QCOMPARE(page.filterChannel(), nullptr);
    QCOMPARE(page.filterGroupDevice(), nullptr);
    QCOMPARE(page.filterGroup(), nullptr);
    QVERIFY(!page.groupTree()->currentIndex().isValid());
    page.logTypeCurrentIndexChangedRes(DeviceLogKind);
    QCOMPARE(page.subTypeBox()->count(), 7);
    QCOMPARE(page.subTypeBox()->itemText(3), uiText(1842));
}

// The operator picks an item in the page's tree, deletes it (or what holds it) elsewhere and
// presses Search: the page searches without the deleted choice and never reads the freed item.
void TestLogPage::deletedChoiceIsForgottenBeforeSearch_data()
{
    QTest::addColumn<int>("chosen");  // 1 group, 2 device, 3 channel of the second group
    QTest::addColumn<int>("deleted"); // the same
    QTest::addColumn<bool>("kept");   // the choice outlives the deletion
    QTest::newRow("group chosen, group deleted") << 1 << 1 << false;
    QTest::newRow("device chosen, device deleted") << 2 << 2 << false;
    QTest::newRow("device chosen, its group deleted") << 2 << 1 << false;
    QTest::newRow("channel chosen, channel deleted") << 3 << 3 << false;
    QTest::newRow("channel chosen, its device deleted") << 3 << 2 << false;
    QTest::newRow("channel chosen, its group deleted") << 3 << 1 << false;
    // The one row where something below the choice is deleted: the chosen device itself still
    // exists, so the filter has to survive.
    QTest::newRow("device chosen, a channel of it deleted") << 2 << 3 << true;
}

void TestLogPage::deletedChoiceIsForgottenBeforeSearch()
{
    QFETCH(int, chosen);
    QFETCH(int, deleted);
    QFETCH(bool, kept);
    // A second group with a device of its own; one alarm entry of the first group's device.
    ZKDevice yard;
    // A local object that the hooks and the tree only point to, which is why the end of the test
    // takes it out of both before it goes out of scope.
    yard.Name = QStringLiteral("Yard NVR");
    yard.Address = QStringLiteral("127.0.0.2");
    yard.Port = deadPort("127.0.0.2");
    yard.ChannelNum = 2;
    yard.devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, 2);
    QVERIFY(ZKDeviceTable().addDevice(&yard) == 0);
    m_hooks->devices.insert(yard.ID, &yard);
    QVERIFY(m_groups->addGroup(QStringLiteral("Yard")));
    // A new group comes last. The row stays valid through the test, because the first group is
    // never touched.
    const int row = m_groups->rowCount() - 1;
    QCOMPARE(m_groups->addDeviceToGroup(&yard, m_groups->index(row, 0)), 1);
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    auto *lobby = static_cast<ZKGroupDevice *>(m_groups->index(0, 0, m_groups->index(0, 0)).internalPointer());
    // This one entry tells the two outcomes apart: a search still limited to the second group's
    // device finds 0 rows, a search without a choice finds 1.
    QVERIFY(execSql(QStringLiteral("INSERT INTO TAlarmLog(UserID, GroupID, GroupDeviceID, GroupChannelID, HappenTime, "
                                   "LogType, Content, Comment) VALUES(1, ?, ?, ?, ?, 1, '1', '')"),
                    {lobby->GroupID, lobby->ID, lobby->channels().first()->ID, now}));

    // Builds the index anew on each call, as an index kept from before a deletion may no longer be
    // valid. A channel means row 1, the second one.
    auto indexOf = [&](int kind) {
        const QModelIndex group = m_groups->index(row, 0);
        const QModelIndex device = m_groups->index(0, 0, group);
        return kind == 1 ? group : kind == 2 ? device : m_groups->index(1, 0, device);
    };
    {
        // The page lives in a block of its own, so it is gone before the device is removed below.
        Widget_Log page;
        page.groupTree()->setCurrentIndex(indexOf(chosen));
        page.doTreeItemClicked(indexOf(chosen));
        QCOMPARE(m_groups->deleteItem(indexOf(deleted)), 0);
        // The kind of log is left as the page opens with it; the alarm entry inserted above is
        // what this search can find.
        page.searchButton()->click();
        if (kept) {
            // Still the second group's device: the first group's entry is not found.
            QTRY_COMPARE_WITH_TIMEOUT(page.itemsLabel()->text(), QStringLiteral("Total 0 items"), kWaitMs);
            QVERIFY(page.filterGroupDevice());
            QCOMPARE(page.filterGroupDevice()->device(), &yard);
        } else {
            // Nothing chosen any more: every entry is found.
            QTRY_COMPARE_WITH_TIMEOUT(page.logsModel()->logCount(), 1, kWaitMs);
            QCOMPARE(page.filterGroup(), nullptr);
            QCOMPARE(page.filterGroupDevice(), nullptr);
            QCOMPARE(page.filterChannel(), nullptr);
            QVERIFY(!page.groupTree()->currentIndex().isValid());
        }
        // A device log query has no device to ask.
        if (!kept) {
            // Emptied so that the comparison below sees the device query's message alone.
            m_hooks->toasts.clear();
            page.kindBox()->setCurrentIndex(DeviceLogKind);
            page.logTypeCurrentIndexChangedRes(DeviceLogKind);
            page.searchButton()->click();
            QCOMPARE(m_hooks->toasts, QStringList{QStringLiteral("Please select a device!")});
        }
    }
    // The group is still there if only its device or a channel was deleted; if the group itself
    // was, the first one is the only one left and must stay.
    if (m_groups->rowCount() > 1)
        QCOMPARE(m_groups->deleteItem(m_groups->index(row, 0)), 0);
    m_hooks->devices.remove(yard.ID);
    QVERIFY(ZKDeviceTable().deleteDevice(&yard));
}

void TestLogPage::deviceLogNeedsAnOnlineDeviceThatKeepsALog_data()
{
    QTest::addColumn<int>("select"); // 0 nothing, 1 group, 2 device, 3 channel
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("keepsLog");
    QTest::addColumn<QString>("message");
    const QString select = QStringLiteral("Please select a device!");
    QTest::newRow("nothing chosen") << 0 << int(ZKDevice::Online) << true << select;
    QTest::newRow("a group") << 1 << int(ZKDevice::Online) << true << select;
    // A channel is refused like a group: the query needs the device itself chosen, although the
    // channel belongs to one.
    QTest::newRow("a channel") << 3 << int(ZKDevice::Online) << true << select;
    QTest::newRow("device offline") << 2 << int(ZKDevice::Offline) << true << QStringLiteral("The device is offline!");
    QTest::newRow("device not connected") << 2 << int(ZKDevice::NotConnected) << true << QStringLiteral("The device is offline!");
    QTest::newRow("device keeps no log") << 2 << int(ZKDevice::Online) << false
                                         << QStringLiteral("This Device not support to query the remote log!");
}

void TestLogPage::deviceLogNeedsAnOnlineDeviceThatKeepsALog()
{
    QFETCH(int, select);
    QFETCH(int, status);
    QFETCH(bool, keepsLog);
    QFETCH(QString, message);
    m_device->setStatus(status);
    // One byte of the device's information says whether it can be asked for its log.
    m_device->devInfo.setByte(Widget_Log::kLogQuerySupportedByte, keepsLog ? 1 : 0);
    Widget_Log page;
    // Puts three rows on show, so that the end of the test can tell a kept result from an emptied
    // one.
    page.importFrom(backupOfRows(m_files.path(), 3));
    const QModelIndex group = m_groups->index(0, 0);
    const QModelIndex device = m_groups->index(0, 0, group);
    // Indexed by the test data's first column: 0 is an invalid index, which chooses nothing.
    const QModelIndex indexes[] = {QModelIndex(), group, device, m_groups->index(0, 0, device)};
    page.doTreeItemClicked(indexes[select]);
    page.kindBox()->setCurrentIndex(DeviceLogKind);
    page.logTypeCurrentIndexChangedRes(DeviceLogKind);
    page.searchButton()->click();
    QCOMPARE(m_hooks->toasts, QStringList{message});
    QVERIFY(page.searchButton()->isEnabled());
    QCOMPARE(page.remoteLog()->currentQuery(), quint64(0)); // nothing asked
    QCOMPARE(page.logsModel()->logCount(), 3);               // the result stays
    // The device is shared with the tests after this one, so its status is put back.
    m_device->setStatus(ZKDevice::NotConnected);
}

// The expected value is four bytes with the lowest first. Every sub-type below the first gives its
// row less one: row 3 gives 2, hence 02000000, and row 6 gives 5. Row 0, for all types, gives ff.
void TestLogPage::deviceLogSubTypeChoosesTheMainType_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("mainType");
    QTest::newRow("all types") << 0 << QByteArray("ff000000");
    QTest::newRow("alarm") << 1 << QByteArray("00000000");
    QTest::newRow("operation") << 3 << QByteArray("02000000");
    QTest::newRow("other") << 6 << QByteArray("05000000");
}

void TestLogPage::deviceLogSubTypeChoosesTheMainType()
{
    QFETCH(int, row);
    QFETCH(QByteArray, mainType);
    // An online device without a connection: the query is formed, but cannot be sent.
    m_device->setStatus(ZKDevice::Online);
    m_device->devInfo.setByte(Widget_Log::kLogQuerySupportedByte, 1);
    Widget_Log page;
    page.doTreeItemClicked(m_groups->index(0, 0, m_groups->index(0, 0)));
    page.kindBox()->setCurrentIndex(DeviceLogKind);
    page.logTypeCurrentIndexChangedRes(DeviceLogKind);
    page.subTypeBox()->setCurrentIndex(row);
    page.searchButton()->click();
    // The count was 0 on a page that refused to ask, so 1 shows that the query got past the checks
    // and was formed.
    QCOMPARE(page.remoteLog()->currentQuery(), quint64(1));
    const QByteArray condition = page.remoteLog()->condition();
    // The main type takes bytes 16 to 19 of the condition, the four after it stay zero for each
    // sub-type.
    QCOMPARE(condition.mid(16, 4).toHex(), mainType);
    QCOMPARE(condition.mid(20, 4).toHex(), QByteArray("00000000"));
    // Read from the page and not from the clock, so a run that passes midnight still compares with
    // the day that was searched.
    const QDate today = page.startEdit()->date(); // the day the page searches
    QCOMPARE(int(quint8(condition[3])), 0);
    QCOMPARE(int(quint8(condition[11])), 23);
    QCOMPARE(int(quint8(condition[4])), today.day());
    // The failure is reported later, from the event loop; until then the button may be disabled,
    // so both it and the message are waited for.
    QTRY_VERIFY_WITH_TIMEOUT(page.searchButton()->isEnabled(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_hooks->toasts, QStringList{uiText(3601)}, kWaitMs);
    QVERIFY(!page.remoteLog()->hasPending());
    QCOMPARE(page.logsModel()->headerData(1, Qt::Horizontal).toString(), uiText(523));
    m_device->setStatus(ZKDevice::NotConnected);
}

// Rows go from a page to a file and into a second page, where they must have the same order and
// contents, starting on page 1 of 2 (45 rows at 30 a page).
void TestLogPage::backupAndViewGiveTheSameRows()
{
    Widget_Log page;
    page.importFrom(backupOfRows(m_files.path(), 45));
    page.nextButton()->click(); // page 2 on show: the backup still holds every row
    // Chosen without a suffix; the file is then expected under the name with ".xml" added.
    const QString chosen = m_files.filePath(QStringLiteral("backup-of-45"));
    page.backupTo(chosen);
    QVERIFY(QFile::exists(chosen + QStringLiteral(".xml")));
    // A backup that succeeds gives no message.
    QVERIFY(m_hooks->toasts.isEmpty());

    Widget_Log viewer;
    viewer.importFrom(chosen + QStringLiteral(".xml"));
    QCOMPARE(viewer.logsModel()->logCount(), 45);
    for (int i = 0; i < 45; ++i)
        QCOMPARE(viewer.logsModel()->logAt(i)->Content, page.logsModel()->logAt(i)->Content);
    QCOMPARE(viewer.currentPage(), 1);
    QCOMPARE(viewer.pageLabel()->text(), QStringLiteral("1/2"));

    // Saved again under its own name: no second suffix.
    viewer.backupTo(chosen + QStringLiteral(".xml"));
    QVERIFY(!QFile::exists(chosen + QStringLiteral(".xml.xml")));
}

void TestLogPage::fileDialogsStartInTheHomeFolder_data()
{
    QTest::addColumn<bool>("backup");
    QTest::newRow("backup") << true;
    QTest::newRow("import") << false;
}

// Where the device-list files start, whatever folder the console was started from.
void TestLogPage::fileDialogsStartInTheHomeFolder()
{
    QFETCH(bool, backup);
    Widget_Log page;
    const QString startedIn = QDir::currentPath();
    // The working folder is moved away from the home folder, as otherwise a dialog starting in
    // either would look the same. The check after it makes sure that they differ.
    QVERIFY(QDir::setCurrent(m_files.path()));
    QVERIFY(QDir(m_files.path()) != QDir::home());
    QString shown;
    QTimer answer;
    // The dialog is modal, so the call that opens it returns only once it is closed. This timer,
    // started beforehand, runs inside the dialog's event loop, notes the folder and closes it.
    // Until a dialog is up it just tries again at the next tick, 20 ms later.
    connect(&answer, &QTimer::timeout, this, [&] {
        auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
        if (!frame)
            return;
        if (auto *files = qobject_cast<QFileDialog *>(frame->contentWidget()))
            shown = files->directory().absolutePath();
        // Stopped before the dialog is closed, so no later tick can act on another one.
        answer.stop();
        frame->reject();
    });
    answer.start(20);
    if (backup)
        page.backupBtnOnClicked();
    else
        page.importBtnOnClicked();
    // Put back before the comparison, which would leave the function if it failed, with the wrong
    // folder set for the tests that follow.
    QVERIFY(QDir::setCurrent(startedIn));
    QCOMPARE(shown, QDir::home().absolutePath());
}

void TestLogPage::craftedBackupIsRefusedWithAMessage()
{
    Widget_Log page;
    // 31 rows and page 2, so that both the result and the place in it can be seen to survive each
    // refusal.
    page.importFrom(backupOfRows(m_files.path(), 31));
    page.nextButton()->click();
    // Declared entities and a document cut short share one message, a foreign root element has
    // another.
    const struct {
        QByteArray text;
        int message;
    } files[] = {
        {"<?xml version='1.0'?><!DOCTYPE Logs [<!ENTITY a 'aaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;'>]>"
         "<Logs><Log><Content>&b;</Content></Log></Logs>", 3607},
        {"<Records><Log><Content>x</Content></Log></Records>", 3608},
        {"<Logs><Log>", 3607},
    };
    int n = 0;
    for (const auto &f : files) {
        m_hooks->toasts.clear();
        const QString path = m_files.filePath(QStringLiteral("crafted-%1.xml").arg(++n));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(f.text);
        // Closed first, so that everything is written out before the page reads the file.
        out.close();
        page.importFrom(path);
        QCOMPARE(m_hooks->toasts, QStringList{uiText(f.message)});
        // The result on show is kept as it was.
        QCOMPARE(page.logsModel()->logCount(), 31);
        QCOMPARE(page.currentPage(), 2);
        QCOMPARE(page.itemsLabel()->text(), QStringLiteral("Total 31 items"));
        QVERIFY(page.backupButton()->isEnabled());
    }
    // Nothing of a viewed backup goes into the log store.
    ZKDatabase db(false);
    QSqlQuery q = db.freshQuery();
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM TOperationLog")));
    QVERIFY(q.next());
    // init() emptied the table, so any row here would come from this test's imports.
    QCOMPARE(q.value(0).toInt(), 0);
}

void TestLogPage::rightsFollowTheLoggedInUser()
{
    Widget_Log page;
    page.importFrom(backupOfRows(m_files.path(), 5));
    QVERIFY(page.searchButton()->isEnabled());
    QVERIFY(page.backupButton()->isEnabled());

    // The operator without the log right: the controls stay usable, and Search and Import say
    // which right is lacking and search, log or open nothing.
    Model_ServiceLocator::setCurUser(makeUser(3, "guard", ZKUser::Operator));
    QVERIFY(!Model_ServiceLocator::curUserRight()->hasLogRight());
    // The page is told of the new user by this signal, so it is emitted by hand after each switch.
    emit Model_ServiceLocator::usersModel()->curUserChangeSingal();
    // The switch also dropped the imported rows, and without rows there is nothing to back up.
    QVERIFY(!page.backupButton()->isEnabled());
    for (QWidget *w : std::initializer_list<QWidget *>{page.searchButton(), page.importButton(), page.kindBox(),
                                                       page.subTypeBox(), page.userBox(), page.startEdit(),
                                                       page.endEdit()})
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    m_hooks->toasts.clear();
    QTest::mouseClick(page.searchButton(), Qt::LeftButton);
    QTest::mouseClick(page.importButton(), Qt::LeftButton);
    // Two copies of the same text: one refusal for each of the two buttons.
    QCOMPARE(m_hooks->toasts, QStringList(2, ZKRights::refusalText(ZKRights::Log)));
    QCOMPARE(page.logsModel()->logCount(), 0);
    // A page built for that user starts the same way.
    Widget_Log other;
    QVERIFY(other.searchButton()->isEnabled());
    QVERIFY(other.importButton()->isEnabled());

    // The administrator with the log right: everything but Backup comes back.
    Model_ServiceLocator::setCurUser(makeUser(2, "clerk", ZKUser::Administrator));
    emit Model_ServiceLocator::usersModel()->curUserChangeSingal();
    QVERIFY(page.searchButton()->isEnabled());
    QVERIFY(page.importButton()->isEnabled());
    // The right is back but the rows are not, so Backup stays disabled until there is a new
    // result.
    QVERIFY(!page.backupButton()->isEnabled());

    // The tests after this one expect the administrator with ID 1 again.
    Model_ServiceLocator::setCurUser(makeUser(1, "admin", ZKUser::SuperUser));
    emit Model_ServiceLocator::usersModel()->curUserChangeSingal();
}

// A page left open with the previous user's results: after the switch nothing of them is shown
// or reached, by the pager, a typed page number, Backup or a search that a log entry reruns.
void TestLogPage::resultsLeaveWithASwitchOfUser_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("operator without the log right") << int(ZKUser::Operator);
    QTest::newRow("administrator with the log right") << int(ZKUser::Administrator);
}

void TestLogPage::resultsLeaveWithASwitchOfUser()
{
    QFETCH(int, type);
    Widget_Log page;
    page.show();
    // 75 rows make three pages, 30 + 30 + 15, so page 2 is full and has neighbours on both sides.
    page.importFrom(backupOfRows(m_files.path(), 75));
    page.nextButton()->click();
    QCOMPARE(page.currentPage(), 2);
    QCOMPARE(page.logsModel()->rowCount(), 30);

    // The two IDs are the stored users that the test above uses, one without the log right and one
    // with it.
    Model_ServiceLocator::setCurUser(makeUser(type == ZKUser::Operator ? 3 : 2, "next", type));
    emit Model_ServiceLocator::usersModel()->curUserChangeSingal();
    // Used right after the switch and again after the forced steps. A failed check leaves only
    // this function and not the test, which goes on but is still marked as failed.
    const auto nothingShown = [&page] {
        QCOMPARE(page.logsModel()->logCount(), 0);
        QCOMPARE(page.logsModel()->rowCount(), 0);
        QCOMPARE(page.pageCount(), 1);
        QCOMPARE(page.currentPage(), 1);
        QCOMPARE(page.pageLabel()->text(), QStringLiteral("1/1"));
        QCOMPARE(page.itemsLabel()->text(), QStringLiteral("Total 0 items"));
        for (QPushButton *b : {page.firstButton(), page.prevButton(), page.nextButton(), page.lastButton(),
                               page.backupButton()})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    };
    nothingShown();
    // Forced: the pager's slots, a typed page and a log entry that reruns the last search.
    page.nextPage();
    // Called as slots because the buttons are disabled by now, and a click would not reach them.
    page.lastPage();
    page.pageEdit()->show();
    // Page 3 existed before the switch, so a page count left over from the old result would accept
    // it.
    page.pageEdit()->setText(QStringLiteral("3"));
    page.turntoPage();
    emit ZKLogWriter::instance()->wrLogComplete();
    // Gives calls that the signal may have queued the chance to run before the second look.
    QCoreApplication::processEvents();
    nothingShown();

    Model_ServiceLocator::setCurUser(makeUser(1, "admin", ZKUser::SuperUser));
    emit Model_ServiceLocator::usersModel()->curUserChangeSingal();
}

void TestLogPage::showOrHideTogglesTheTree()
{
    Widget_Log page;
    // Needed for the same reason as in the other tests that ask isVisible(): a panel in a hidden
    // window is never visible.
    page.show();
    QVERIFY(page.groupTreePanel()->isVisible());
    page.showOrHideButton()->click();
    QVERIFY(!page.groupTreePanel()->isVisible());
    page.showOrHideButton()->click();
    QVERIFY(page.groupTreePanel()->isVisible());
    QCOMPARE(page.objectName(), QStringLiteral("log"));
}

QTEST_MAIN(TestLogPage)
// Loop Recording's System Log rows have a sub-type of their own in the filter. A content longer
// than its column reads whole: the row grows to show it wrapped, and its tooltip holds it all.
void TestLogPage::loopRecordingRowsHaveTheirFilterAndReadWhole()
{
    constexpr int kOneLineRow = 28;
    // A fixed day, searched from its first to its last second, keeps entries logged while the test
    // runs out of the result.
    const QDate day(2026, 3, 14);
    const QString at = QStringLiteral("2026-03-14 10:00:00");
    // Four times the same sentence, to be far longer than the column is wide; trimming takes off
    // the last space.
    const QString said = QStringLiteral("3 recording(s) of 2026-03-13 were deleted from the save path /srv/recordings/lobby "
                                        "to make room for what is recorded now. ").repeated(4).trimmed();
    QVERIFY(execSql(QStringLiteral("INSERT INTO TSystemLog(UserID, HappenTime, LogType, Content, Comment) VALUES(?, ?, 1, '1', '')"),
                    {1, at}));
    // This type carries its text in Comment and leaves Content empty, yet the page is expected to
    // show it in the content column after the user's name. Both rows have the same time, and the
    // one inserted later is expected first.
    QVERIFY(execSql(QStringLiteral("INSERT INTO TSystemLog(UserID, HappenTime, LogType, Content, Comment) VALUES(?, ?, ?, '', ?)"),
                    {1, at, kLogSystemLoopRecording, said}));
    Widget_Log page;
    page.resize(1000, 700);
    page.show();
    // Column widths and row heights are only final once the window is really laid out on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.startEdit()->setDateTime(QDateTime(day, QTime(0, 0)));
    page.endEdit()->setDateTime(QDateTime(day, QTime(23, 59, 59)));
    page.kindBox()->setCurrentIndex(SystemLogKind);
    page.logTypeCurrentIndexChangedRes(SystemLogKind);
    page.searchButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(page.logsModel()->logCount(), 2, kWaitMs);

    ZKLogsModel *model = page.logsModel();
    ZkTableView *view = page.tableView();
    const QString content = QStringLiteral("admin: ") + said;
    QCOMPARE(model->logAt(0)->Type, uiText(8964));
    QCOMPARE(model->index(0, 3).data().toString(), content);
    QCOMPARE(model->index(0, 3).data(Qt::ToolTipRole).toString(), content);
    // Only the content column gets the tooltip.
    QVERIFY(!model->index(0, 1).data(Qt::ToolTipRole).isValid());
    // The two columns the system log leaves empty give the content their room.
    QVERIFY(!view->isColumnHidden(3));
    QVERIFY(view->isColumnHidden(4) && view->isColumnHidden(5));
    QVERIFY2(view->columnWidth(3) > 300, qPrintable(QString::number(view->columnWidth(3))));
    // Works out how many lines the text needs when wrapped at slightly less than the column's
    // width: the height of the wrapped text divided by that of one line. The huge height of the
    // rectangle just leaves room for any number of lines.
    const int lines = view->fontMetrics().boundingRect(QRect(0, 0, view->columnWidth(3) - 8, 100000),
                                                      Qt::TextWordWrap, content).height()
                      / view->fontMetrics().lineSpacing();
    // With a single line the height check below would prove nothing.
    QVERIFY2(lines >= 2, qPrintable(QString::number(lines)));
    // Rows are resized some time after the result is in, so the height is waited for.
    QTRY_VERIFY2_WITH_TIMEOUT(view->rowHeight(0) >= lines * view->fontMetrics().lineSpacing(),
                              qPrintable(QStringLiteral("%1 for %2 lines").arg(view->rowHeight(0)).arg(lines)), kWaitMs);
    // Only the row that needs it grows; the short one keeps the height of one line.
    QCOMPARE(view->rowHeight(1), kOneLineRow);

    // Its own sub-type finds Loop Recording's row alone.
    const int loopRow = page.subTypeBox()->findText(uiText(8964));
    // findText() gives -1 for a missing text, and row 0 is the entry for all types, so a real
    // sub-type has to be above 0.
    QVERIFY(loopRow > 0);
    page.subTypeBox()->setCurrentIndex(loopRow);
    page.searchButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(page.logsModel()->logCount(), 1, kWaitMs);
    QCOMPARE(model->logAt(0)->Content, content);

    // Other kinds show all their columns again.
    page.kindBox()->setCurrentIndex(OperationLogKind);
    page.logTypeCurrentIndexChangedRes(OperationLogKind);
    page.searchButton()->click();
    // The model changes its kind when the new result arrives and not when the box does, so the
    // columns are looked at only after that.
    QTRY_COMPARE_WITH_TIMEOUT(model->kind(), int(OperationLogKind), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isColumnHidden(5), kWaitMs);
    QVERIFY(!view->isColumnHidden(4));
}

#include "tst_logpage.moc"
