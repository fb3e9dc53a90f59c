// The page buttons of the action table: the Device Management page, the Import page's toolbars
// and its device-list file, the Log page and the E-map page's map list. An operator who lacks the right clicks the button
// as he would (it is not greyed): one refusal names the right, no dialog or file picker opens, no
// log is searched and nothing stored changes. With every right the same click is let through.
#include "rightwalkwidgets.h"

#include "common/uitexttable.h"
#include "db/zkcuruserright.h"
#include "db/zkrightactions.h"
#include "device/sdk/qzkadapter.h"
#include "devicemanagement/widget_devicemanagement.h"
#include "devicemanagement/widget_wizard_importgroup.h"
#include "emap/widget_emap.h"
#include "emap/zkemappreview.h"
#include "log/ui/widget_log.h"
#include "log/ui/zklogsmodel.h"
#include "log/zklogbackup.h"
#include "log/zklogstruct.h"
#include "widgets/groupview.h"
#include "widgets/zktableview.h"

#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include "testwait.h"

namespace {

// A backup file of a few log rows, for a Backup button that has something to write.
QString logBackupFile(const QString &folder)
{
    QList<ZKLogStruct *> rows;
    for (int i = 0; i < 3; ++i) {
        auto *r = new ZKLogStruct;
        r->Content = QStringLiteral("row %1").arg(i + 1);
        r->HappenTime = QStringLiteral("2026-03-14 10:00:00");
        rows << r;
    }
    // A QList of plain pointers does not convert to one of const pointers, so the list is built
    // anew from the iterators. It copies the pointers, not the rows.
    const QList<const ZKLogStruct *> shown(rows.begin(), rows.end());
    const QString path = folder + QStringLiteral("/rows.xml");
    writeLogBackup(path, shown);
    // The rows belong to this function and are deleted after writeLogBackup() has returned, since
    // the second list points at the same objects.
    qDeleteAll(rows);
    return path;
}

} // namespace

// Clicks one page button per data row and judges the result from what the hooks recorded. init()
// installs the hooks and zeroes the records, walk() builds the page and clicks, and the test
// function compares the records after the page is gone. Whatever a check needs from a page must
// therefore reach a member before walk() returns.
class TestRightActionsPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void lackingTheRightIsRefusedByTheButton_data();
    void lackingTheRightIsRefusedByTheButton();
    void holdingTheRightIsNotRefused_data();
    void holdingTheRightIsNotRefused();

private:
    void walk(const QString &entry);

    std::unique_ptr<AccountRightsFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_files;
    // Filled together with m_refusals by one observer: entry i of both lists belongs to the same
    // refusal.
    QList<int> m_refused;
    QStringList m_refusals;
    int m_configured = 0;
    int m_filesAsked = 0;
    // Rows the log model gained through the click. The log branch of walk() sets it; for the other
    // pages it keeps the 0 from init().
    int m_logsShown = 0;
};

void TestRightActionsPages::initTestCase()
{
    // Set before the adapter starts, so that start-up code already finds it in the environment.
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    QCOMPARE(QZKAdapterPreInit(), 0);
    // QCOMPARE returns on a mismatch, so this call is reached only when the pre-initialisation
    // gave 0.
    QCOMPARE(QZKAdapterInit(0, 1), 0);
}

void TestRightActionsPages::cleanupTestCase()
{
    QZKAdapterRelease();
}

void TestRightActionsPages::init()
{
    // init() runs before every data row, so no row sees what an earlier one changed. walk() takes
    // the device at index 1, so the fixture must hold at least two.
    m_fixture = std::make_unique<AccountRightsFixture>(2, 2);
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
    QVERIFY(uiTextTable() && uiTextTable()->count() > 0);
    m_refused.clear();
    m_refusals.clear();
    m_configured = 0;
    m_filesAsked = 0;
    m_logsShown = 0;
    ZKRights::setRefusalObserver([this](ZKRights::Right right, const QString &text) {
        m_refused << int(right);
        m_refusals << text;
    });
    // The source is a function that returns the runner. The outer lambda hands one out, and the
    // inner one counts the call instead of configuring a device.
    Widget_DeviceManagement::setRemoteConfigSource([this] {
        return Widget_DeviceManagement::RemoteConfigRunner([this](ZKDevice *, QWidget *) { ++m_configured; });
    });
    // The chooser counts the request and returns a null string, as QFileDialog does when the user
    // cancels, so a permitted click gets no path to work on.
    Widget_Wizard_ImportGroup::setFileChooser([this](QWidget *, bool, const QString &) {
        ++m_filesAsked;
        return QString();
    });
}

void TestRightActionsPages::cleanup()
{
    // The three hooks are set through static calls and capture this, so they are taken out before
    // the objects they serve go away.
    ZKRights::setRefusalObserver({});
    Widget_DeviceManagement::setRemoteConfigSource({});
    Widget_Wizard_ImportGroup::setFileChooser({});
    // Objects given to deleteLater() are destroyed here, while the fixture still exists. After the
    // resets below they could outlive the devices and models they use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_fixture.reset();
    m_files.reset();
}

void TestRightActionsPages::lackingTheRightIsRefusedByTheButton_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("right"); // the right of the action the operator lacks
    QTest::addColumn<int>("also");  // a second right he lacks, named in the same refusal
    using A = ZKRights::Action;
    using R = ZKRights::Right;
    // The entry text is more than a label: walk() picks the page from its first words and the
    // button from the rest. Renaming an entry can therefore send the click to another button.
    const QList<std::tuple<const char *, A, R>> rows{
        {"device page Add", A::DeviceAdd, R::DeviceManagement},
        {"device page LAN search", A::DeviceAdd, R::DeviceManagement},
        {"device page Modify", A::DeviceModify, R::DeviceManagement},
        {"device page double-click on a row", A::DeviceModify, R::DeviceManagement},
        {"device page Delete", A::DeviceDelete, R::DeviceManagement},
        {"device page Remote Configuration", A::DeviceRemoteConfig, R::RemoteConfiguration},
        {"import page Add_VirtualDev_Btn", A::DeviceAdd, R::DeviceManagement},
        {"import page Add_dev_Btn", A::DeviceAdd, R::DeviceManagement},
        {"import page m_pShowOnlineDev", A::DeviceAdd, R::DeviceManagement},
        {"import page m_pImportBtn", A::GroupImportDevices, R::GroupManagement},
        {"import page m_pImporAllBtn", A::GroupImportDevices, R::GroupManagement},
        {"import page m_pExportDevice", A::DeviceListExport, R::DeviceManagement},
        {"import page m_pExportDevice, no group right", A::DeviceListExport, R::GroupManagement},
        {"import page m_pImportDevice", A::DeviceListImport, R::DeviceManagement},
        {"import page m_pImportDevice, no group right", A::DeviceListImport, R::GroupManagement},
        {"import page AddGroup_Btn", A::GroupAdd, R::GroupManagement},
        {"import page ModifyGroup_Btn", A::GroupRename, R::GroupManagement},
        {"import page DeleteGroup_Btn", A::GroupDelete, R::GroupManagement},
        {"import page SortGroup_Btn", A::GroupSort, R::GroupManagement},
        {"log page Search", A::LogSearch, R::Log},
        {"log page Backup", A::LogBackup, R::Log},
        {"log page Import", A::LogImport, R::Log},
        {"emap page empty list Add map", A::EmapEdit, R::Emap},
        {"emap page Add", A::EmapEdit, R::Emap},
    };
    for (const auto &[entry, action, right] : rows) {
        // Ties this list to the action table: a row whose action no longer needs the named right
        // fails here, before any button is clicked.
        QVERIFY(ZKRights::entry(action).rights.contains(right));
        // RightCount in the last column means that no second right is lacking.
        QTest::newRow(entry) << QString::fromLatin1(entry) << int(action) << int(right) << int(R::RightCount);
    }
    // Lacking both rights of the device-list file: one refusal names both.
    QTest::newRow("import page m_pExportDevice, neither right")
        << QStringLiteral("import page m_pExportDevice, neither right") << int(A::DeviceListExport)
        << int(R::DeviceManagement) << int(R::GroupManagement);
    // This row and the one before it are written out because the tuples above carry a single right
    // each.
    QTest::newRow("import page m_pImportDevice, neither right")
        << QStringLiteral("import page m_pImportDevice, neither right") << int(A::DeviceListImport)
        << int(R::DeviceManagement) << int(R::GroupManagement);
}

// Builds the page named by the entry, clicks its button and lets the page die on return. A failed
// QVERIFY leaves only this function, so callers must ask QTest::currentTestFailed() before they go
// on.
void TestRightActionsPages::walk(const QString &entry)
{
    ZKDevice *device = m_fixture->devices().at(1);
    device->setStatus(ZKDevice::Online);
    if (entry.startsWith(QLatin1String("device page"))) {
        Widget_DeviceManagement page;
        page.resize(900, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
        ZkTableView *table = page.table();
        // Index 1 is the second row. The click selects it, and exactly one selected row is
        // required before a button is tried.
        const QModelIndex row = table->model()->index(1, 1);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(row).center());
        QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
        // Chosen by the ending of the entry. The double-click entry matches none of them and gets
        // the last button, which the branch below leaves unclicked.
        QPushButton *button = entry.endsWith(QLatin1String("Add"))        ? page.addButton()
                            : entry.endsWith(QLatin1String("LAN search")) ? page.searchButton()
                            : entry.endsWith(QLatin1String("Modify"))     ? page.modifyButton()
                            : entry.endsWith(QLatin1String("Delete"))     ? page.deleteButton()
                                                                          : page.remoteConfigButton();
        if (entry.contains(QLatin1String("double-click"))) {
            QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(row).center());
        } else {
            QVERIFY2(button->isEnabled(), "a refusal is told by a click, not by a button that only looks usable");
            QTest::mouseClick(button, Qt::LeftButton);
        }
        return;
    }
    if (entry.startsWith(QLatin1String("import page"))) {
        Widget_Wizard_ImportGroup page;
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
        // A group chosen in the tree: the target of Import, Modify and Delete.
        GroupView *view = page.groupView();
        const QModelIndex group = Model_ServiceLocator::groupsModel()->indexOfGroup(m_fixture->group);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(group).center());
        // Takes the third word and drops a trailing comma: "import page m_pExportDevice, no group
        // right" gives "m_pExportDevice,", then "m_pExportDevice".
        const QString name = entry.section(QLatin1Char(' '), 2, 2).remove(QLatin1Char(','));
        QPushButton *button = page.button(name);
        QVERIFY(button);
        QVERIFY2(button->isEnabled(), "a refusal is told by a click, not by a button that only looks usable");
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
    if (entry.startsWith(QLatin1String("emap page"))) {
        // No map yet: the list shows its own add button beside the page's.
        widget_Emap page(nullptr);
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
        // The cast gives both arms of the conditional a common pointer type. "emap page empty list
        // Add map" takes the grid's button, "emap page Add" the page's own.
        QAbstractButton *button = entry.endsWith(QLatin1String("Add map")) ? static_cast<QAbstractButton *>(page.grid()->addButton())
                                                                          : page.m_pAddMap;
        QVERIFY(button && button->isVisible());
        QVERIFY2(button->isEnabled(), "a refusal is told by a click, not by a button that only looks usable");
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
    // Every entry without one of the three prefixes above ends up here, so a mistyped prefix would
    // test the log page.
    Widget_Log page;
    page.resize(1000, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
    QPushButton *button = entry.endsWith(QLatin1String("Search")) ? page.searchButton()
                        : entry.endsWith(QLatin1String("Backup")) ? page.backupButton()
                                                                  : page.importButton();
    // A result on show, for Backup to write.
    if (button == page.backupButton())
        page.importFrom(logBackupFile(m_files->path()));
    // Counted after the backup file was loaded, so its rows are not taken for search results: with
    // 3 rows loaded and none added by the click, the difference is 3 - 3 = 0.
    const int before = page.logsModel()->logCount();
    QVERIFY2(button->isEnabled(), "a refusal is told by a click, not by a button that only looks usable");
    QTest::mouseClick(button, Qt::LeftButton);
    m_logsShown = page.logsModel()->logCount() - before;
}

// For an operator who lacks the right, and holds every other one.
void TestRightActionsPages::lackingTheRightIsRefusedByTheButton()
{
    QFETCH(QString, entry);
    QFETCH(int, right);
    QFETCH(int, also);
    QList<ZKRights::Right> lacking{ZKRights::Right(right)};
    if (also != ZKRights::RightCount)
        lacking << ZKRights::Right(also);
    // The login comes before walk(), so the page is built with this operator already logged in.
    loginWithout(*m_fixture, lacking);
    ModalAnswerer answers;
    // Taken after the login, so that anything the login itself stores is not held against the
    // click.
    const QString stored = storedState();
    walk(entry);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(answers.shown, 0);
    QCOMPARE(m_configured, 0);
    QCOMPARE(m_filesAsked, 0);
    QCOMPARE(m_logsShown, 0);
    // One refusal, in the table's one sentence, naming every right lacking.
    QCOMPARE(m_refused, QList<int>{right});
    QCOMPARE(m_refusals, QStringList{ZKRights::refusalText(lacking)});
    for (ZKRights::Right r : lacking)
        QVERIFY2(m_refusals.first().contains(ZKRights::rightName(r)), qPrintable(m_refusals.first()));
    QCOMPARE(storedState(), stored);
}

void TestRightActionsPages::holdingTheRightIsNotRefused_data()
{
    // The rows are shared, but this test fetches only the entry, since nothing is lacking here.
    lackingTheRightIsRefusedByTheButton_data();
}

// The same click by an operator who holds every right reaches the button's work.
void TestRightActionsPages::holdingTheRightIsNotRefused()
{
    QFETCH(QString, entry);
    // RightCount names no real right, so nothing is withheld from this operator.
    loginWithout(*m_fixture, ZKRights::RightCount);
    ModalAnswerer answers;
    walk(entry);
    if (QTest::currentTestFailed())
        return;
    // The absence of a refusal is all that is checked; the counters for dialogs, files and logs
    // are free to rise here.
    QCOMPARE(m_refused, QList<int>{});
}

int main(int argc, char **argv)
{
    // Must precede QApplication, whose constructor loads the platform plugin. This is why main()
    // is written out instead of using QTEST_MAIN.
    qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestRightActionsPages test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_rightactions_pages.moc"
