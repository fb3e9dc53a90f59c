// The firmware-upgrade window without devices that answer: rows keyed by device, ticks, the
// status texts, removal, the two ways the window shows itself, and Start for a ticked device
// that is not online. Start against devices that upgrade runs in tst_deviceinfo_emulator.
#include "device/session/sessiontestsupport.h"
#include "deadport.h"
#include "devicemanagement/devicemanagementtestsupport.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdevicesmodel.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "devicemanagement/deviceinfopages.h"
#include "devicemanagement/widget_ftp_upgrade.h"
#include "widgets/dialog_base.h"

#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

// Drives the one window object that Widget_Ftp_Upgrade::instance() hands out, at first through its
// own methods and later also through subsystemHooks(), and reads the outcome back from table
// cells, entries() and the visibility of dialog(). Three devices made in initTestCase are shared
// by the tests, except that the deletion test makes its own. The window is destroyed before and
// after each test, so rows and ticks never carry over, while the devices and their model do. Since
// instance() creates the window when there is none, a test that checks for its absence has to ask
// exists() first.
class TestFtpUpgradeTable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void firstDeviceWithoutAutoShowWaitsHidden();
    void deviceAddedWithAutoShowShowsTheWindowWithoutBlocking();
    void deviceAddedTwiceKeepsOneRow();
    void rowsAfterARemovalKeepTheirDevices();
    void statusTexts_data();
    void statusTexts();
    void removingTheLastRowHidesTheWindow();
    void removalBeforeTheWindowExistsCreatesNothing();
    void offlineTickedDeviceIsNotTakenByStart();
    void deviceSessionsReachTheWindowThroughTheHooks();
    void deletedDeviceLeavesNoDanglingRow();

private:
    // Valid for 0 to 2 once initTestCase has passed; at() asserts on any other index.
    ZKDevice *device(int i) const { return m_devices.at(i); }
    // Column 4 holds the status text. The row must exist, because item() returns null for a
    // missing cell and the result is dereferenced.
    QString status(int row) const { return Widget_Ftp_Upgrade::instance()->table()->item(row, 4)->text(); }

    // Declared before m_locator, so the implicit destruction order matches cleanupTestCase: the
    // locator goes first, then the database.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Plain pointers that this class never deletes; index i is "Recorder i+1" at 127.0.0.(20+i).
    QList<ZKDevice *> m_devices;
};

void TestFtpUpgradeTable::initTestCase()
{
    loadEnglishTexts();
    startConsoleAsSuperUser(m_db, m_locator);
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    for (int i = 0; i < 3; ++i) {
        auto *d = new ZKDevice;
        d->Name = QStringLiteral("Recorder %1").arg(i + 1);
        d->Address = QStringLiteral("127.0.0.%1").arg(20 + i);
        // Needs the address set above, since the port is chosen for that address.
        d->Port = deadPort(qPrintable(d->Address)); // the devices stay away
        d->User = QStringLiteral("admin");
        d->Password = QStringLiteral("admin123");
        d->ChannelNum = 4;
        // QCOMPARE leaves the function on failure, so only devices the model accepted with 0 get
        // into m_devices.
        QCOMPARE(devices->addDevice(d), 0);
        m_devices << d;
    }
    // The hook tests register nothing themselves, so what they call through subsystemHooks() has
    // to be in place when this setup ends.
    registerDeviceInfoPages();
}

void TestFtpUpgradeTable::cleanupTestCase()
{
    // Hooks go before the window because a progress call through them would create it again; the
    // locator and database follow once the window is gone.
    unregisterFtpUpgradeHooks();
    Widget_Ftp_Upgrade::destroy();
    m_locator.reset();
    m_db.reset();
}

void TestFtpUpgradeTable::init()
{
    // Qt Test runs this before every test function and every data row, including the first, when
    // no window exists yet.
    Widget_Ftp_Upgrade::destroy();
}

void TestFtpUpgradeTable::cleanup()
{
    // Runs after a failed test too, so an early return from QCOMPARE leaves no window behind.
    Widget_Ftp_Upgrade::destroy();
}

void TestFtpUpgradeTable::firstDeviceWithoutAutoShowWaitsHidden()
{
    QVERIFY(!Widget_Ftp_Upgrade::exists());
    Widget_Ftp_Upgrade *table = Widget_Ftp_Upgrade::instance();
    QVERIFY(Widget_Ftp_Upgrade::exists());
    QCOMPARE(table->size(), QSize(500, 350));
    QCOMPARE(Widget_Ftp_Upgrade::dialog()->windowTitle(), uiText(1764));
    QCOMPARE(table->startButton()->text(), uiText(116));
    QCOMPARE(table->table()->horizontalHeaderItem(0)->text(), uiText(525));
    QCOMPARE(table->table()->horizontalHeaderItem(4)->text(), uiText(447));

    // Auto-show has not been switched on here, so the row is added while the dialog stays hidden.
    table->addDevice(device(0));
    QVERIFY(!Widget_Ftp_Upgrade::dialog()->isVisible());
    QCOMPARE(table->table()->rowCount(), 1);
    // Column 0 carries both the row's number and its tick.
    QCOMPARE(table->table()->item(0, 0)->text(), QStringLiteral("1"));
    QCOMPARE(table->table()->item(0, 0)->checkState(), Qt::Unchecked);
    QCOMPARE(table->table()->item(0, 1)->text(), device(0)->Name);
    QCOMPARE(table->table()->item(0, 2)->text(), device(0)->Address);
    QCOMPARE(table->table()->item(0, 3)->text(), QString::number(device(0)->Port));
    QCOMPARE(status(0), uiText(1479));
    // With a row already waiting, switching auto-show on is enough to show the dialog; no further
    // addDevice is needed.
    Widget_Ftp_Upgrade::setAutoShow(true);
    QVERIFY(Widget_Ftp_Upgrade::dialog()->isVisible());
}

void TestFtpUpgradeTable::deviceAddedWithAutoShowShowsTheWindowWithoutBlocking()
{
    Widget_Ftp_Upgrade::setAutoShow(true);
    Widget_Ftp_Upgrade *table = Widget_Ftp_Upgrade::instance();
    // Auto-show alone does not open a window that has never held a row; the first addDevice does.
    QVERIFY(!Widget_Ftp_Upgrade::dialog()->isVisible());
    table->addDevice(device(0)); // returns at once: the window is not run modally
    QVERIFY(Widget_Ftp_Upgrade::dialog()->isVisible());
    table->addDevice(device(1));
    QVERIFY(Widget_Ftp_Upgrade::dialog()->isVisible());
    QCOMPARE(table->table()->rowCount(), 2);
}

void TestFtpUpgradeTable::deviceAddedTwiceKeepsOneRow()
{
    Widget_Ftp_Upgrade *table = Widget_Ftp_Upgrade::instance();
    table->addDevice(device(0));
    // Ticked before the second add, so a repeat that rebuilt or reset the row would be noticed.
    table->table()->item(0, 0)->setCheckState(Qt::Checked);
    Widget_Ftp_Upgrade::setAutoShow(true);
    // Switching auto-show on showed the window for the waiting row. Hiding it by hand lets the
    // test prove that adding a known device does not open it again.
    Widget_Ftp_Upgrade::dialog()->hide();
    table->addDevice(device(0));
    QCOMPARE(table->table()->rowCount(), 1);
    QCOMPARE(table->entries().size(), 1);
    QVERIFY(table->entries().at(0).selected);
    QVERIFY(!Widget_Ftp_Upgrade::dialog()->isVisible());
}

void TestFtpUpgradeTable::rowsAfterARemovalKeepTheirDevices()
{
    Widget_Ftp_Upgrade *table = Widget_Ftp_Upgrade::instance();
    for (int i = 0; i < 3; ++i)
        table->addDevice(device(i));
    table->table()->item(2, 0)->setCheckState(Qt::Checked);
    // The last argument asks for removal. Rows 0, 1, 2 held devices 0, 1, 2; now device 2 moves up
    // to row 1, so later updates must find it by device and not by its old row.
    table->updateDevice(device(1), 0, 0, true);
    QCOMPARE(table->table()->rowCount(), 2);
    table->updateDevice(device(2), 1, 42, false);
    QCOMPARE(table->table()->item(1, 1)->text(), device(2)->Name);
    QCOMPARE(status(1), QStringLiteral("42%"));
    QCOMPARE(status(0), uiText(1479));
    // The number is not recomputed after a removal: device 2 sits in row 1 and still reads "3".
    QCOMPARE(table->table()->item(1, 0)->text(), QStringLiteral("3"));
    // The tick of the moved row still belongs to its device.
    table->table()->item(1, 0)->setCheckState(Qt::Unchecked);
    // Only device 2 was ticked. If the untick in row 1 were matched to the wrong device, its entry
    // would still be selected here.
    for (const FtpUpgradeEntry &e : table->entries())
        QVERIFY(!e.selected);
    // Progress of a device that has no row changes nothing.
    table->updateDevice(device(1), 1, 10, false);
    QCOMPARE(status(0), uiText(1479));
}

void TestFtpUpgradeTable::statusTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("percentage");
    QTest::addColumn<QString>("text");
    // At 100 percent, state 1 still shows the percentage; the finished text depends on the state,
    // not on the number.
    QTest::newRow("running") << 1 << 100 << QStringLiteral("100%");
    // 255 is the largest uchar, and it is shown as it is rather than capped at 100.
    QTest::newRow("running, byte at its top") << 1 << 255 << QStringLiteral("255%");
    QTest::newRow("finished 0") << 0 << 0 << uiText(649);
    QTest::newRow("finished 2") << 2 << 100 << uiText(649);
    QTest::newRow("failed 3") << 3 << 0 << uiText(650);
    // A state without a meaning of its own gets the same text as a failure.
    QTest::newRow("unknown state") << 9 << 0 << uiText(650);
}

void TestFtpUpgradeTable::statusTexts()
{
    QFETCH(int, state);
    QFETCH(int, percentage);
    QFETCH(QString, text);
    Widget_Ftp_Upgrade *table = Widget_Ftp_Upgrade::instance();
    table->addDevice(device(0));
    // The table's int columns are narrowed to the types the call takes; every value used here
    // fits, so nothing wraps.
    table->updateDevice(device(0), char(state), uchar(percentage), false);
    QCOMPARE(status(0), text);
}

void TestFtpUpgradeTable::removingTheLastRowHidesTheWindow()
{
    Widget_Ftp_Upgrade::setAutoShow(true);
    Widget_Ftp_Upgrade *table = Widget_Ftp_Upgrade::instance();
    table->addDevice(device(0));
    QVERIFY(Widget_Ftp_Upgrade::dialog()->isVisible());
    table->updateDevice(device(0), 0, 0, true);
    QCOMPARE(table->table()->rowCount(), 0);
    QVERIFY(!Widget_Ftp_Upgrade::dialog()->isVisible());
    // Stays true with zero rows, because it records that rows were held at some time. That is what
    // sets this empty window apart from a new one, which auto-show leaves hidden.
    QVERIFY(table->hasHeldRows());
    Widget_Ftp_Upgrade::setAutoShow(true); // rows were held once: the empty window shows again
    QVERIFY(Widget_Ftp_Upgrade::dialog()->isVisible());
}

void TestFtpUpgradeTable::removalBeforeTheWindowExistsCreatesNothing()
{
    // Must come before the progress call below, which does create the window.
    subsystemHooks()->updateFtpUpgrade(device(0), 0, 0, true);
    QVERIFY(!Widget_Ftp_Upgrade::exists());
    subsystemHooks()->updateFtpUpgrade(device(0), 1, 5, false); // progress makes the window (without a row)
    QVERIFY(Widget_Ftp_Upgrade::exists());
    QCOMPARE(Widget_Ftp_Upgrade::instance()->table()->rowCount(), 0);
}

void TestFtpUpgradeTable::offlineTickedDeviceIsNotTakenByStart()
{
    Widget_Ftp_Upgrade *table = Widget_Ftp_Upgrade::instance();
    table->addDevice(device(0));
    // The precondition of the test: an online device could be taken by Start.
    QVERIFY(device(0)->status() != ZKDevice::Online);
    table->table()->item(0, 0)->setCheckState(Qt::Checked);
    table->startButton()->click();
    // With no device taken, Start stays available at once, and the refusal shows only in the
    // status text.
    QVERIFY(table->startButton()->isEnabled());
    QCOMPARE(table->entries().at(0).started, false);
    QCOMPARE(status(0), uiText(3880));
    // Not taken, so the operator may still untick it.
    table->table()->item(0, 0)->setCheckState(Qt::Unchecked);
    QCOMPARE(table->table()->item(0, 0)->checkState(), Qt::Unchecked);
    QCOMPARE(table->entries().at(0).selected, false);
}

void TestFtpUpgradeTable::deviceSessionsReachTheWindowThroughTheHooks()
{
    // Set explicitly so that the offer below adds its row with auto-show off.
    Widget_Ftp_Upgrade::setAutoShow(false);
    subsystemHooks()->offerFtpUpgrade(device(0));
    QVERIFY(Widget_Ftp_Upgrade::exists());
    Widget_Ftp_Upgrade *table = Widget_Ftp_Upgrade::instance();
    QCOMPARE(table->table()->rowCount(), 1);
    QCOMPARE(status(0), uiText(1479));
    // "Start at once": the row is added and Start runs; an offline device is not taken.
    subsystemHooks()->startFtpUpgrade(device(1));
    QCOMPARE(table->table()->rowCount(), 2);
    QVERIFY(table->startButton()->isEnabled());
    // Device 0 was offered first and holds row 0; its removal below moves device 1 there.
    subsystemHooks()->updateFtpUpgrade(device(0), 1, 7, false);
    QCOMPARE(status(0), QStringLiteral("7%"));
    subsystemHooks()->updateFtpUpgrade(device(0), 0, 0, true);
    QCOMPARE(table->table()->rowCount(), 1);
    QCOMPARE(table->table()->item(0, 1)->text(), device(1)->Name);
}

void TestFtpUpgradeTable::deletedDeviceLeavesNoDanglingRow()
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    // A device of its own, because deleting a shared one would leave a dead pointer in m_devices
    // for other tests.
    auto *d = new ZKDevice;
    d->Name = QStringLiteral("Short-lived");
    d->Address = QStringLiteral("127.0.0.30");
    d->Port = deadPort("127.0.0.30");
    d->ChannelNum = 1;
    QCOMPARE(devices->addDevice(d), 0);
    Widget_Ftp_Upgrade *table = Widget_Ftp_Upgrade::instance();
    table->addDevice(d);
    // Ticked so that Start has a reason to look this device up after it is deleted.
    table->table()->item(0, 0)->setCheckState(Qt::Checked);
    // From here on d must not be used; the checks below go through the table and its entries only.
    devices->deleteDevices({d}, true);
    // The device is gone (its logout removed the row, or the row waits): Start finds no device.
    table->startButton()->click();
    // Both outcomes pass: 0 rows if the deletion removed the row, 1 if it still waits. What
    // matters is that no entry counts as started.
    QVERIFY(table->table()->rowCount() <= 1);
    for (const FtpUpgradeEntry &e : table->entries())
        QVERIFY(!e.started);
}

// Supplies main() with the application object the widgets need. The moc include after it is
// required because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestFtpUpgradeTable)
#include "tst_ftpupgradetable.moc"
