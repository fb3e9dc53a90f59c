// The device and group editor page and its device item list: channel rows, the selection rules
// of plain and Ctrl clicks, moving chosen devices and channels into groups, deleting through an
// item's own button with the cascade to virtual devices, sorting, and the device-list file read
// back with its rename rules, or refused whole when crafted; passwords that leave only sealed
// under the operator's passphrase, and groups that keep exactly their channels.
#include "device/session/sessiontestsupport.h"
#include "deadport.h"
#include "testwait.h"
#include "devicemanagement/devicemanagementtestsupport.h"
#include "gallerypictures.h"

#include "common/model_servicelocator.h"
#include "common/passwordcipher.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkrightactions.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"
#include "db/zkvirtualchannel.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "common/itemnames.h"
#include "devicemanagement/devicelistfile.h"
#include "devicemanagement/widget_device_add.h"
#include "devicemanagement/widget_device_item.h"
#include "devicemanagement/widget_device_items.h"
#include "devicemanagement/widget_devicemanagement.h"
#include "devicemanagement/widget_filepassphrase.h"
#include "devicemanagement/widget_wizard_importgroup.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "net/zknet.h"
#include "widgets/dialog_base.h"
#include "widgets/groupview.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/widget_device_group_input.h"

#include <QApplication>
#include <QBrush>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Devices on loopback ports where nothing listens: they stay offline.
ZKDevice *offlineDevice(const QString &name, const QString &address, unsigned channels = 2)
{
    // The caller gets a bare pointer. The tests here pass it on to m_devices->addDevice(), and
    // cleanup() then removes it with the model's other devices.
    auto *d = new ZKDevice;
    d->Name = name;
    d->Address = address;
    d->Port = deadPort(qPrintable(address));
    d->User = QStringLiteral("admin");
    d->ChannelNum = channels;
    return d;
}

// The pairs name a real device and a zero-based channel number, so {real, 2} later shows as Hall_3
// in the item's rows. The virtual channels keep pointers to the real devices, so those have to be
// created first.
ZKDevice *virtualDevice(const QString &name, const QList<QPair<ZKDevice *, int>> &channels)
{
    auto *v = new ZKDevice;
    v->Name = name;
    v->IsVirtualDevice = true;
    for (const auto &[real, no] : channels) {
        // A fresh zero for every pair, so nothing that one call leaves in the mask carries over
        // into the next.
        quint64 mask = 0;
        v->addVirtualChannels(real, no, mask);
    }
    return v;
}

// Keeps the model's order, so a comparison with a list checks the order of the devices as well as
// their presence.
QStringList names(const QList<ZKDevice *> &devices)
{
    QStringList list;
    for (const ZKDevice *d : devices)
        list << d->Name;
    return list;
}

// The counterpart of names() for the page: it reads the devices behind the shown items in list
// order. Tests that compare both notice when the page and the model drift apart.
QStringList itemNames(Widget_Device_Items *items)
{
    QStringList list;
    for (Widget_Device_Item *item : items->items())
        list << item->device()->Name;
    return list;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Opening with WriteOnly empties a file that is already there, which rename.xml relies on as
    // it is written again for each data row. The destructor closes and flushes the file before the
    // caller reads it.
    QFile f(path);
    // A failing QVERIFY returns from this helper only. The calling test is marked as failed but
    // goes on to its next statement.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray noElement(const QString &name, const QString &address, int port, const QByteArray &extra = {})
{
    return QStringLiteral("<NO DeviceName=\"%1\" IP=\"%2\" MediaPort=\"%3\" UserName=\"admin\" ")
               .arg(name, address)
               .arg(port)
               .toUtf8()
        + extra + "/>";
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, on one object. The database,
// the locator and the models are shared by the tests, so each test has to start from the emptied
// models that cleanup() leaves behind.
class TestImportGroupPage : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test, and cleanupTestCase() once after the last. init() and
    // cleanup() run around each test function and around each row of a data-driven one.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void pageKindIsRegistered();
    void freshInstallationGetsADefaultGroup();
    void itemRowsFollowTheDevice();
    // A slot ending in _data is not a test of its own: Qt Test calls it to fill the table for the
    // slot of the same name without the ending.
    void statusIconKeepsTheNameInPlace_data();
    void statusIconKeepsTheNameInPlace();
    void virtualRowsSkipAChannelWithoutItsDevice();
    void longNameLeavesTheItemsButtonsInReach();
    void remoteConfigurationOnlyWhereTheDeviceHasIt_data();
    void remoteConfigurationOnlyWhereTheDeviceHasIt();
    void refusedDeviceRowIsShownAsInTheTree_data();
    void refusedDeviceRowIsShownAsInTheTree();
    void clicksChooseDevicesAndChannels();
    void importMovesChosenDevicesAndChannels();
    void deleteThroughTheItemsOwnButton();
    void deletingARealDeviceShrinksOrRemovesVirtualDevices();
    void sortPutsUpperCaseFirstAndResetsTheChoice();
    void sortOfTheDeviceTableFollowsTheHeader();
    void exportWritesAnOwnerOnlyFileWithoutPasswordsUnlessAsked();
    void importRenamesUntilTheNameIsFree_data();
    void importRenamesUntilTheNameIsFree();
    void importedVirtualDeviceBindsToTheImportedDevice();
    void importingTheSameFileAgainAddsNothing();
    void craftedFileChangesNothing_data();
    void craftedFileChangesNothing();
    void withoutRightsTheFileAndEditsAreRefusedByName();
    void factoryPasswordGoesThroughTheForcedChange();
    void sealedPasswordsComeBackOnlyWithTheirPassphrase();
    void passphraseDialogRefusesShortOrDifferingEntries();
    void groupKeepsExactlyItsChannelsThroughTheFile();
    void namesTypedAtTheLimitComeBackThroughTheFile();
    void aStoredNameBeyondTheLimitStopsTheExport();

private:
    void clickTitle(Widget_Device_Item *item, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void clickRow(Widget_Device_Item *item, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Declared before the locator, so it is destroyed after it. cleanupTestCase() keeps the same
    // order when it resets the two.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Both models are fetched from the locator once it has been started, and are not deleted here.
    // They must not be used after m_locator has been reset.
    ZKDevicesModel *m_devices = nullptr;
    ZKGroupsModel *m_groups = nullptr;
    // One folder for the whole run: files written by an earlier test are still there for later
    // ones. The tests therefore use file names of their own or remove a leftover first.
    QTemporaryDir m_dir;
    // Counts the confirm boxes answered by the runner that init() installs. Tests that install
    // their own runner do not move this counter.
    int m_confirmations = 0;
    QString m_passphrase; // typed into the passphrase dialog; empty: the dialog is cancelled
};

void TestImportGroupPage::initTestCase()
{
    // The texts come first, since the tests compare labels and messages with what uiText()
    // returns.
    loadEnglishTexts();
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    // Points the device search at a silent port on loopback, so a page that starts a search finds
    // nothing and the result does not depend on the network around the machine.
    ZKNetSetSearchTarget("127.0.0.1", silentUdpPort(), 300);
    // Fills m_db and m_locator and signs in a user with all rights. The models below can be
    // fetched only after this.
    startConsoleAsSuperUser(m_db, m_locator);
    m_devices = Model_ServiceLocator::devicesModel();
    m_groups = Model_ServiceLocator::groupsModel();
}

void TestImportGroupPage::cleanupTestCase()
{
    // The hooks are static and would outlive this object, while the runner from init() captures
    // this. They are dropped before anything is torn down.
    Widget_DeviceManagement::setDialogRunner({});
    Widget_Wizard_ImportGroup::setFileChooser({});
    FeaturePages::clear();
    // Teardown runs in the reverse of the start: the locator goes before its database, and the
    // adapter that was initialised first is released last.
    m_locator.reset();
    m_db.reset();
    QZKAdapterRelease();
}

void TestImportGroupPage::init()
{
    // Some tests also call init() in their middle, to get back the default answers and passphrase
    // after using a dialog runner of their own.
    m_confirmations = 0;
    m_passphrase = QStringLiteral("correct horse");
    // Every question is answered yes; the passphrase dialog gets m_passphrase.
    Widget_DeviceManagement::setDialogRunner([this](Dialog_Base *dialog) {
        // The dialog is recognised by its content widget. One with any other content is not
        // clicked, and its result is handed back as it stands.
        if (auto *box = qobject_cast<Widget_ConfirmBox *>(dialog->contentWidget())) {
            ++m_confirmations;
            box->yesButton()->click();
        }
        if (auto *ask = qobject_cast<Widget_FilePassphrase *>(dialog->contentWidget())) {
            // The same text goes into both fields because the export form refuses entries that
            // differ. m_passphrase is read when the dialog comes up, so a test can change it after
            // init() without installing a new runner.
            ask->passphraseEdit()->setText(m_passphrase);
            ask->repeatEdit()->setText(m_passphrase);
            (m_passphrase.isEmpty() ? ask->cancelButton() : ask->okButton())->click();
        }
        // The runner stands in for showing the dialog modally. The click above has already set the
        // result, so no nested event loop is needed and the test does not block.
        return dialog->result();
    });
}

void TestImportGroupPage::cleanup()
{
    // The hooks go first: several tests install lambdas that capture their locals by reference,
    // and those locals are gone by the time this runs.
    Widget_DeviceManagement::setDialogRunner({});
    Widget_Wizard_ImportGroup::setFileChooser({});
    // Devices created by a test end here, so no test needs to delete its own, even when it stops
    // early at a failed check.
    m_devices->deleteDevices(m_devices->devices(), true);
    for (ZKGroup *g : m_groups->groups())
        m_groups->deleteItem(m_groups->indexOfGroup(g));
    // Objects handed to deleteLater() would otherwise linger into the next test, as deferred
    // deletes wait for an event loop. Delivering them here keeps one test's widgets from acting
    // during another.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestImportGroupPage::clickTitle(Widget_Device_Item *item, Qt::KeyboardModifiers modifiers)
{
    // Sends a real press and release to the title bar near its top left corner, so the selection
    // rules run through the item's own event handling and not through a setter.
    QTest::mouseClick(item->titleBar(), Qt::LeftButton, modifiers, QPoint(5, 5));
}

void TestImportGroupPage::clickRow(Widget_Device_Item *item, int row, Qt::KeyboardModifiers modifiers)
{
    QListWidget *list = item->channelList();
    // The rectangle is in viewport coordinates, and an item view takes its mouse events on the
    // viewport, so the click below goes there and not to the list itself. The row must exist, and
    // the list must be open to have a usable place for it.
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
}

void TestImportGroupPage::pageKindIsRegistered()
{
    // Registers the page kinds under their names. cleanupTestCase() clears the registry again.
    registerImportGroupPages();
    const FeaturePageKind *kind = FeaturePages::kind(QStringLiteral("import"));
    QVERIFY(kind);
    // Created without a parent, so the test owns the page and deletes it at the end.
    QWidget *page = kind->create(nullptr);
    QCOMPARE(page->objectName(), QStringLiteral("import"));
    QVERIFY(qobject_cast<Widget_Wizard_ImportGroup *>(page));
    delete page;
}

void TestImportGroupPage::freshInstallationGetsADefaultGroup()
{
    // Holds only because cleanup() removes the groups of earlier tests, including the default
    // group that their pages added.
    QVERIFY(m_groups->groups().isEmpty());
    // The constructor itself adds the default group when it finds none. Later tests count on this
    // when they take the first group right after creating a page.
    Widget_Wizard_ImportGroup page;
    QCOMPARE(m_groups->groups().size(), 1);
    QCOMPARE(m_groups->groups().at(0)->Name, uiText(1215));
    // With a group already there, a second page adds nothing: the count stays at 1.
    Widget_Wizard_ImportGroup again;
    QCOMPARE(m_groups->groups().size(), 1);
}

void TestImportGroupPage::itemRowsFollowTheDevice()
{
    // Nine channels with a zero channel make eight numbered rows, 1 to 8, and a last row numbered
    // 0.
    ZKDevice *zero = offlineDevice(QStringLiteral("Zero"), QStringLiteral("127.0.0.5"), 9);
    zero->hasZeroChannel = 1;
    m_devices->addDevice(zero);
    // A device without channels still gets an item, with an empty list and a count of 0 in its
    // title.
    m_devices->addDevice(offlineDevice(QStringLiteral("Empty"), QStringLiteral("127.0.0.6"), 0));
    ZKDevice *real = offlineDevice(QStringLiteral("Hall"), QStringLiteral("127.0.0.7"), 4);
    m_devices->addDevice(real);
    // The order given here is not the numeric one, which shows that the rows keep the order in
    // which the channels were added: Hall_3, then Hall_1.
    m_devices->addDevice(virtualDevice(QStringLiteral("V"), {{real, 2}, {real, 0}}));
    // Created after the devices, so its list is filled from what the model holds at that moment,
    // in the model's order.
    Widget_Wizard_ImportGroup page;
    Widget_Device_Items *items = page.deviceItems();
    QCOMPARE(itemNames(items), (QStringList{"Zero", "Empty", "Hall", "V"}));

    QListWidget *rows = items->items().at(0)->channelList();
    QCOMPARE(rows->count(), 9);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(rows->item(i)->text(), uiText(1489) + QString::number(i + 1));
    QCOMPARE(rows->item(8)->text(), uiText(1489) + QStringLiteral("0"));
    // The list is as tall as its rows at 20 pixels each, here 180, so it needs no scroll bar of
    // its own inside the item.
    QCOMPARE(rows->height(), 9 * 20);

    Widget_Device_Item *empty = items->items().at(1);
    QCOMPARE(empty->channelList()->count(), 0);
    QCOMPARE(empty->titleBar()->nameLabel()->text(), QStringLiteral("Empty(0)"));

    Widget_Device_Item *v = items->items().at(3);
    QCOMPARE(v->channelList()->count(), 2);
    // A virtual row names the real device and the channel counted from one: channel number 2 of
    // Hall reads Hall_3.
    QCOMPARE(v->channelList()->item(0)->text(), QStringLiteral("%1(Hall_3)").arg(uiText(1489)));
    QCOMPARE(v->channelList()->item(1)->text(), QStringLiteral("%1(Hall_1)").arg(uiText(1489)));
    // No channel connected: the state update marks the virtual device not connected.
    v->device()->setStatus(ZKDevice::Online);
    // The status was set to online by hand just before. The update works it out again from the
    // channels, and as none is connected it falls back.
    v->updateVirtualChannelStates(real);
    QCOMPARE(v->device()->status(), int(ZKDevice::NotConnected));

    // Expanding and collapsing change the height by the channel list's.
    Widget_Device_Item *hall = items->items().at(2);
    // The collapsed height is measured and not assumed, so the check depends only on the four rows
    // of 20 pixels that expanding adds.
    const int collapsed = hall->height();
    // showDevice() is a toggle: this call opens the item, and the next one closes it again.
    hall->showDevice();
    QVERIFY(hall->isExpanded());
    QCOMPARE(hall->height(), collapsed + 4 * 20);
    hall->showDevice();
    QVERIFY(!hall->isExpanded());
    QCOMPARE(hall->height(), collapsed);

    // A new channel count rebuilds the rows.
    real->ChannelNum = 6;
    // ChannelNum was written straight into the device, which tells no one. The page learns of it
    // through this call, and it keeps the same item object: hall is still valid afterwards.
    page.refresh({real}, 6);
    QCOMPARE(hall->channelList()->count(), 6);
    QCOMPARE(hall->titleBar()->nameLabel()->text(), QStringLiteral("Hall(6)"));
}

void TestImportGroupPage::statusIconKeepsTheNameInPlace_data()
{
    // The two states whose icon is compared with the online one. The number also becomes part of
    // the picture's file name.
    QTest::addColumn<int>("status");
    QTest::newRow("not connected") << int(ZKDevice::NotConnected);
    QTest::newRow("offline") << int(ZKDevice::Offline);
}

void TestImportGroupPage::statusIconKeepsTheNameInPlace()
{
    QFETCH(int, status);
    ZKDevice *online = offlineDevice(QStringLiteral("Hall"), QStringLiteral("127.0.0.7"), 2);
    ZKDevice *other = offlineDevice(QStringLiteral("Yard"), QStringLiteral("127.0.0.8"), 2);
    m_devices->addDevice(online);
    m_devices->addDevice(other);
    // Their logins, started by the model, end here: a failed one coming in late, as on a loaded
    // machine, would set a status of its own over the one set below.
    online->logout(0);
    other->logout(0);
    Widget_Wizard_ImportGroup page;
    page.resize(900, 600);
    page.show();
    // Sizes and positions are settled only once the window is laid out and shown, so the geometry
    // checks below need this wait.
    QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
    Widget_Device_Item_TitleBar *a = page.deviceItems()->items().at(0)->titleBar();
    Widget_Device_Item_TitleBar *b = page.deviceItems()->items().at(1)->titleBar();
    online->setStatus(ZKDevice::Online);
    // The title bar is updated directly, so the check does not depend on when a status signal of
    // the model would arrive.
    a->updateStatus(online);
    other->setStatus(status);
    b->updateStatus(other);
    // Lets the layout react to the new icons before positions are compared.
    QCoreApplication::processEvents();
    // The offline icons are drawn smaller, but in a slot of the same size.
    QVERIFY(a->infoLabel()->pixmap().height() > b->infoLabel()->pixmap().height());
    // The slot's size decides where the name starts. If it followed the picture's size, the names
    // of online and offline devices would not line up.
    QCOMPARE(b->infoLabel()->size(), a->infoLabel()->size());
    QCOMPARE(b->nameLabel()->x(), a->nameLabel()->x());
    QDir().mkpath(galleryFolder());
    // The status in the file name keeps the second data row from overwriting the picture of the
    // first.
    page.deviceItems()->grab().save(galleryFolder() + QStringLiteral("/import-device-icons-%1.png").arg(status));
}

void TestImportGroupPage::longNameLeavesTheItemsButtonsInReach()
{
    // Long enough not to fit into the list at the page width of 900 set below, which is what puts
    // the buttons at risk of being pushed out.
    const QString name = QStringLiteral("Warehouse north loading bay camera controller number seven of twelve");
    m_devices->addDevice(offlineDevice(name, QStringLiteral("127.0.0.7"), 2));
    Widget_Wizard_ImportGroup page;
    page.resize(900, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
    Widget_Device_Item_TitleBar *bar = page.deviceItems()->items().at(0)->titleBar();
    // The test does not move the pointer, so an enter event is made up and sent. The buttons are
    // expected to be visible after it, as they are when the mouse is over the title.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), bar->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(bar, &enter);
    QCoreApplication::processEvents();
    // Nothing to scroll sideways: the list keeps to the area, and the buttons show in it.
    auto *area = page.findChild<QScrollArea *>(QStringLiteral("deviceScrollArea"));
    QVERIFY(area);
    QVERIFY(page.deviceItems()->width() <= area->viewport()->width());
    for (QPushButton *b : {bar->modifyButton(), bar->deleteButton(), bar->controlButton()}) {
        QVERIFY(b->isVisible());
        // The button's rectangle is moved into the coordinates of the scroll area's viewport. The
        // check asks for the whole rectangle, so a button that is half cut off fails too.
        const QRect shown(b->mapTo(area->viewport(), QPoint()), b->size());
        QVERIFY2(area->viewport()->rect().contains(shown), qPrintable(b->objectName()));
    }
    // The name is cut short where it is drawn; the label and the tool tip keep it whole.
    QVERIFY(bar->nameLabel()->width() < bar->nameLabel()->fontMetrics().horizontalAdvance(bar->nameLabel()->text()));
    // Only the start is compared, since the label adds the channel count in brackets after the
    // name.
    QVERIFY(bar->nameLabel()->text().startsWith(name));
    QVERIFY(bar->toolTip().startsWith(name));
}

void TestImportGroupPage::remoteConfigurationOnlyWhereTheDeviceHasIt_data()
{
    // A family number and whether its configuration button may be used. Both rows run the same
    // steps, so the family is the only difference.
    QTest::addColumn<int>("family");
    QTest::addColumn<bool>("offered");
    QTest::newRow("first family") << 0 << true;
    QTest::newRow("JSON-command family") << int(ZKDevice::kJsonFamily) << false;
}

// The item's configuration button is off for a device whose family has no configuration pages.
void TestImportGroupPage::remoteConfigurationOnlyWhereTheDeviceHasIt()
{
    QFETCH(int, family);
    QFETCH(bool, offered);
    ZKDevice *device = offlineDevice(QStringLiteral("Shed"), QStringLiteral("127.0.0.7"), 2);
    device->FactoryType = family;
    m_devices->addDevice(device);
    Widget_Wizard_ImportGroup page;
    page.resize(900, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
    Widget_Device_Item *item = page.deviceItems()->items().at(0);
    // The device is made online so that a disabled button in the second row can come from the
    // family and not from a missing connection.
    device->setStatus(ZKDevice::Online);
    // Stands in for the mouse moving onto the item. The state of the button is read only after
    // this event has been handled.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), item->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(item, &enter);
    QCOMPARE(item->titleBar()->controlButton()->isEnabled(), offered);
}

void TestImportGroupPage::refusedDeviceRowIsShownAsInTheTree_data()
{
    // The columns are copied into the device's fields in place of a real login attempt, and
    // reasonText is the number of the text used as its last message.
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("reasonText"); // -1: none
    QTest::addColumn<QString>("pinned");
    QTest::addColumn<QString>("shown"); // the certificate the device showed instead
    // Two fingerprints that differ, so a tool tip naming the pinned certificate in place of the
    // one the device showed would be noticed.
    const QString pin = QStringLiteral("SHA256:1f2e3d4c5b6a79881f2e3d4c5b6a79881f2e3d4c5b6a79881f2e3d4c5b6a7988");
    const QString other = QStringLiteral("SHA256:99aa88bb77cc66dd99aa88bb77cc66dd99aa88bb77cc66dd99aa88bb77cc66dd");
    QTest::newRow("another certificate") << int(ZKDevice::Offline) << 3870 << pin << other;
    QTest::newRow("wrong password") << int(ZKDevice::Offline) << 439 << pin << QString();
    QTest::newRow("online, pinned") << int(ZKDevice::Online) << -1 << pin << QString();
    QTest::newRow("never connected") << int(ZKDevice::NotConnected) << -1 << QString() << QString();
}

// The row in the device list tells what the device's row in the tree tells: the same tool tip
// (reason and fingerprint) and the same colour.
void TestImportGroupPage::refusedDeviceRowIsShownAsInTheTree()
{
    QFETCH(int, status);
    QFETCH(int, reasonText);
    QFETCH(QString, pinned);
    QFETCH(QString, shown);
    ZKDevice *device = offlineDevice(QStringLiteral("Front door"), QStringLiteral("127.0.0.7"), 2);
    m_devices->addDevice(device);
    // The device needs a group, as the tree shows devices only as members of one. The same device
    // then has a row in the tree and an item in the list.
    ZKGroup *group = m_groups->addGroup(QStringLiteral("Gate"));
    m_groups->addDeviceToGroup(device, m_groups->indexOfGroup(group));
    // A plain model index is good only while no rows above it or in its place come or go. The rest
    // of the test changes device fields but adds and removes nothing in the tree.
    const QModelIndex treeRow = m_groups->indexOfGroupDevice(group->devices().at(0));
    QVERIFY(treeRow.isValid());

    Widget_Wizard_ImportGroup page;
    page.resize(900, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
    // These four values are what a refused or successful login would leave in the device. Setting
    // them by hand makes the outcome independent of timing.
    device->setStatus(status);
    device->lastMessage = reasonText < 0 ? QString() : uiText(reasonText);
    device->certificate = pinned;
    device->pendingCertificate = shown;
    Widget_Device_Item_TitleBar *bar = page.deviceItems()->items().at(0)->titleBar();
    bar->updateStatus(device);

    // The tree's own tool tip is the expected value, so the test does not repeat its wording and
    // holds when the text changes in both places.
    const QString tip = m_groups->data(treeRow, Qt::ToolTipRole).toString();
    QCOMPARE(bar->toolTip(), tip);
    if (!shown.isEmpty())
        QVERIFY2(tip.contains(shown), qPrintable(tip));
    const QVariant treeColour = m_groups->data(treeRow, Qt::ForegroundRole);
    QLabel *name = bar->nameLabel();
    // Colours from a style sheet reach the palette only when the widget is polished. Without this
    // the palette could still show the default colour.
    name->ensurePolished();
    // An invalid value means that the tree sets no colour of its own for the row. The label may
    // then have any colour except the one for a failed login.
    if (treeColour.isValid())
        QCOMPARE(name->palette().color(QPalette::WindowText), treeColour.value<QBrush>().color());
    else
        QVERIFY(name->palette().color(QPalette::WindowText) != QColor(ZKDevice::kLoginFailedColour));
}

void TestImportGroupPage::virtualRowsSkipAChannelWithoutItsDevice()
{
    ZKDevice *real = offlineDevice(QStringLiteral("Hall"), QStringLiteral("127.0.0.7"), 4);
    m_devices->addDevice(real);
    ZKDevice *other = offlineDevice(QStringLiteral("Yard"), QStringLiteral("127.0.0.8"), 4);
    m_devices->addDevice(other);
    // The channel of the second device stands between two of the first, so that dropping it shifts
    // the row after it: three channels, then two rows.
    ZKDevice *v = virtualDevice(QStringLiteral("V"), {{real, 2}, {other, 0}, {real, 1}});
    m_devices->addDevice(v);
    // The middle channel's device is gone: it has no row, and the rows after it are their own.
    v->getVirtualChannels().at(1)->realDevice = nullptr;
    Widget_Wizard_ImportGroup page;
    Widget_Device_Item *item = nullptr;
    // The item is looked up by its device and not by position, so the test does not depend on
    // where the virtual device is listed.
    for (Widget_Device_Item *candidate : page.deviceItems()->items())
        if (candidate->device() == v)
            item = candidate;
    QVERIFY(item);
    QListWidget *rows = item->channelList();
    // Row 1 now belongs to the third channel. A row number used directly as a channel number would
    // name the wrong channel here, or reach for a row that does not exist.
    QCOMPARE(rows->count(), 2);
    QCOMPARE(rows->item(0)->text(), QStringLiteral("%1(Hall_3)").arg(uiText(1489)));
    QCOMPARE(rows->item(1)->text(), QStringLiteral("%1(Hall_2)").arg(uiText(1489)));
    // A state update of the real device rewrites the rows of its own channels only.
    real->Name = QStringLiteral("Gate");
    // Only the name in the device was changed before this. Both remaining rows belong to that
    // device, so both must pick up the new name, each with its own number.
    item->updateVirtualChannelStates(real);
    QCOMPARE(rows->item(0)->text(), QStringLiteral("%1(Gate_3)").arg(uiText(1489)));
    QCOMPARE(rows->item(1)->text(), QStringLiteral("%1(Gate_2)").arg(uiText(1489)));
    // A full refresh has to apply the same skipping as the first build, so the second row still
    // reads Gate_2.
    item->refresh();
    QCOMPARE(rows->item(1)->text(), QStringLiteral("%1(Gate_2)").arg(uiText(1489)));
}

void TestImportGroupPage::clicksChooseDevicesAndChannels()
{
    for (const char *n : {"A", "B", "C"})
        m_devices->addDevice(offlineDevice(QLatin1String(n), QStringLiteral("127.0.0.%1").arg(10 + n[0] - 'A'), 3));
    Widget_Wizard_ImportGroup page;
    page.resize(900, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
    Widget_Device_Items *items = page.deviceItems();
    // clickRow() needs rows that are laid out, so all items are opened before the first click.
    items->showAllChannels();
    Widget_Device_Item *a = items->items().at(0);
    Widget_Device_Item *b = items->items().at(1);
    Widget_Device_Item *c = items->items().at(2);
    // Reads the choice of each item in list order. The choice, the highlighted title and the
    // current item are separate states, and the checks below look at them one by one.
    auto chosen = [&] {
        QList<bool> list;
        for (Widget_Device_Item *item : items->items())
            list << item->m_bDevIsChecked;
        return list;
    };

    // A plain title click leaves just this device chosen, makes it current and highlights its
    // title.
    clickTitle(a);
    QCOMPARE(chosen(), (QList<bool>{true, false, false}));
    QCOMPARE(items->currentItem(), a);
    QVERIFY(a->titleBar()->isSelected());

    // Ctrl adds to the choice, and the item clicked last becomes the current one.
    clickTitle(b, Qt::ControlModifier);
    QCOMPARE(chosen(), (QList<bool>{true, true, false}));
    QCOMPARE(items->currentItem(), b);

    // Ctrl with Shift counts as a plain click; a right click does nothing.
    clickTitle(c, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(chosen(), (QList<bool>{false, false, true}));
    QVERIFY(!a->titleBar()->isSelected());
    QTest::mouseClick(a->titleBar(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(chosen(), (QList<bool>{false, false, true}));

    // A channel row with Ctrl alone keeps the earlier choice; its title is unselected.
    clickRow(a, 1, Qt::ControlModifier);
    QCOMPARE(chosen(), (QList<bool>{true, false, true}));
    QCOMPARE(items->currentItem(), a);
    QVERIFY(!c->titleBar()->isSelected());
    QVERIFY(!a->titleBar()->isSelected());
    // A second row with Ctrl joins the first, so rows 1 and 2 of A are selected together.
    clickRow(a, 2, Qt::ControlModifier);
    QCOMPARE(a->channelList()->selectedItems().size(), 2);

    // A plain row click of another item drops the current item's choice and rows.
    clickRow(b, 0);
    QCOMPARE(chosen(), (QList<bool>{false, true, true}));
    QCOMPARE(a->channelList()->selectedItems().size(), 0);

    // Selecting a group member's device is a plain title click on its item.
    items->selectDevice(c->device());
    QCOMPARE(chosen(), (QList<bool>{false, false, true}));

    // Removing the current item leaves no current item.
    items->removeItemById(c->device()->ID);
    QCOMPARE(items->currentItem(), nullptr);
}

void TestImportGroupPage::importMovesChosenDevicesAndChannels()
{
    m_devices->addDevice(offlineDevice(QStringLiteral("A"), QStringLiteral("127.0.0.5"), 4));
    m_devices->addDevice(offlineDevice(QStringLiteral("B"), QStringLiteral("127.0.0.6"), 2));
    Widget_Wizard_ImportGroup page;
    page.resize(900, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
    // This is the default group that the page's constructor added. value(0) yields null for an
    // empty list, so a missing group fails the next check and does not crash.
    ZKGroup *group = m_groups->groups().value(0);
    QVERIFY(group);
    Widget_Device_Items *items = page.deviceItems();
    Widget_Device_Item *a = items->items().at(0);
    items->showAllChannels();
    clickTitle(a);

    // No group chosen: nothing moves.
    page.groupView()->setCurrentIndex({});
    page.button(QStringLiteral("m_pImportBtn"))->click();
    QCOMPARE(page.lastNotice(), uiText(1210));
    QVERIFY(group->devices().isEmpty());

    // Two selected rows of a chosen device: just those two channels.
    page.groupView()->setCurrentIndex(m_groups->indexOfGroup(group));
    // The rows are selected directly and not clicked, since a click would also change which
    // devices are chosen. A stays chosen from the title click above.
    a->channelList()->item(1)->setSelected(true);
    a->channelList()->item(3)->setSelected(true);
    page.button(QStringLiteral("m_pImportBtn"))->click();
    QCOMPARE(page.lastNotice(), uiText(1207));
    QCOMPARE(group->devices().size(), 1);
    // The order of the channels inside the group is not what is tested, so the numbers are sorted
    // first. Rows 1 and 3 stand for the zero-based channels 1 and 3.
    QList<int> numbers;
    for (const ZKGroupChannel *ch : group->devices().at(0)->channels())
        numbers << ch->NO;
    std::sort(numbers.begin(), numbers.end());
    QCOMPARE(numbers, (QList<int>{1, 3}));

    // Import all: every listed device, chosen or not.
    m_groups->deleteItem(m_groups->indexOfGroupDevice(group->devices().at(0)));
    // The target is set again after the deletion, as removing rows can move the current index of a
    // view.
    page.groupView()->setCurrentIndex(m_groups->indexOfGroup(group));
    page.button(QStringLiteral("m_pImporAllBtn"))->click();
    QCOMPARE(page.lastNotice(), uiText(1211));
    QCOMPARE(group->devices().size(), 2);
    QCOMPARE(group->devices().at(1)->channels().size(), 2);

    // A channel row as the target is refused.
    page.groupView()->setCurrentIndex(m_groups->childIndex(m_groups->indexOfGroupDevice(group->devices().at(0)), 0));
    page.button(QStringLiteral("m_pImporAllBtn"))->click();
    QCOMPARE(page.lastNotice(), uiText(1210));
}

void TestImportGroupPage::deleteThroughTheItemsOwnButton()
{
    m_devices->addDevice(offlineDevice(QStringLiteral("A"), QStringLiteral("127.0.0.5")));
    m_devices->addDevice(offlineDevice(QStringLiteral("B"), QStringLiteral("127.0.0.6")));
    Widget_Wizard_ImportGroup page;
    page.show();
    Widget_Device_Items *items = page.deviceItems();
    Widget_Device_Item *a = items->items().at(0);
    // Makes A the current item, so that deleting it also has to clear the current item.
    clickTitle(a);
    QVERIFY(a->titleBar()->deleteButton()->isEnabled());
    // The click runs inside the item; the item must outlive its own handler.
    QTest::mouseClick(a->titleBar()->deleteButton(), Qt::LeftButton);
    QCOMPARE(m_confirmations, 1);
    // Both sides are compared: the device has to leave the model and its item has to leave the
    // page.
    QCOMPARE(names(m_devices->devices()), QStringList{QStringLiteral("B")});
    QCOMPARE(itemNames(items), QStringList{QStringLiteral("B")});
    QCOMPARE(items->currentItem(), nullptr);
    // Runs pending deferred deletions while the page is still alive. The pointer a must not be
    // used from the deletion on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Declined: nothing changes.
    Widget_DeviceManagement::setDialogRunner([](Dialog_Base *) { return int(ResultCancel); });
    // This runner returns the cancel result without touching the dialog, as if the question had
    // been closed.
    items->items().at(0)->titleBar()->deleteButton()->click();
    QCOMPARE(m_devices->devices().size(), 1);
    QCOMPARE(items->items().size(), 1);
}

void TestImportGroupPage::deletingARealDeviceShrinksOrRemovesVirtualDevices()
{
    ZKDevice *a = offlineDevice(QStringLiteral("A"), QStringLiteral("127.0.0.5"), 2);
    ZKDevice *b = offlineDevice(QStringLiteral("B"), QStringLiteral("127.0.0.6"), 2);
    m_devices->addDevice(a);
    m_devices->addDevice(b);
    // The two cases of the cascade: this device draws both channels from A and loses everything
    // with it, while the next one also has a channel of B and keeps that.
    m_devices->addDevice(virtualDevice(QStringLiteral("OnlyA"), {{a, 0}, {a, 1}}));
    m_devices->addDevice(virtualDevice(QStringLiteral("Mixed"), {{a, 0}, {b, 1}}));
    Widget_Wizard_ImportGroup page;
    page.show();
    Widget_Device_Items *items = page.deviceItems();
    QCOMPARE(itemNames(items), (QStringList{"A", "B", "OnlyA", "Mixed"}));
    // One click removes A, then OnlyA, which has no channel left, and cuts Mixed from two channels
    // to one. B and Mixed remain.
    items->items().at(0)->titleBar()->deleteButton()->click();
    QCOMPARE(m_confirmations, 1); // the virtual device goes without a question
    QCOMPARE(names(m_devices->devices()), (QStringList{"B", "Mixed"}));
    QCOMPARE(itemNames(items), (QStringList{"B", "Mixed"}));
    ZKDevice *mixed = m_devices->devices().at(1);
    QCOMPARE(int(mixed->ChannelNum), 1);
    // The channel that is left has moved to the front and must be the one of B, not a leftover
    // pointer to the deleted A.
    QCOMPARE(mixed->getVirtualChannels().at(0)->realDevice, b);
    QCOMPARE(items->items().at(1)->channelList()->count(), 1);
    QCOMPARE(items->items().at(1)->titleBar()->nameLabel()->text(), QStringLiteral("Mixed(1)"));

    // Deleting a virtual device through its item asks (queued, after the click returns).
    items->items().at(1)->titleBar()->deleteButton()->click();
    // The deletion of a virtual device is queued, so the count changes only once events are
    // handled. The macro keeps processing events until it does or the time is up.
    QTRY_COMPARE_WITH_TIMEOUT(m_devices->devices().size(), 1, kEventWaitMs);
    QCOMPARE(m_confirmations, 2);
    QCOMPARE(itemNames(items), QStringList{QStringLiteral("B")});
}

void TestImportGroupPage::sortPutsUpperCaseFirstAndResetsTheChoice()
{
    int n = 20;
    // Two of the names differ only in the case of the first letter, so a comparison that ignored
    // case would give another order.
    for (const char *name : {"alpha", "Zeta", "beta", "Alpha"})
        m_devices->addDevice(offlineDevice(QLatin1String(name), QStringLiteral("127.0.0.%1").arg(n++)));
    m_devices->addDevice(virtualDevice(QStringLiteral("V"), {{m_devices->devices().at(0), 0}}));
    Widget_Wizard_ImportGroup page;
    page.show();
    Widget_Device_Items *items = page.deviceItems();
    // The first item is chosen and opened beforehand, so the checks after the sort can tell a
    // reset from a state that was never set.
    clickTitle(items->items().at(0));
    items->items().at(0)->showDevice();
    page.button(QStringLiteral("m_pSort"))->click();
    // The order follows the character codes: A is 65, V is 86, Z is 90, a is 97 and b is 98. The
    // virtual device is sorted in with the others and is not kept at the end.
    QCOMPARE(itemNames(items), (QStringList{"Alpha", "V", "Zeta", "alpha", "beta"}));
    QCOMPARE(items->currentItem(), nullptr);
    for (Widget_Device_Item *item : items->items()) {
        QVERIFY(!item->m_bDevIsChecked);
        QVERIFY(!item->isExpanded());
    }
    // A reorder deletes nothing, virtual devices included.
    QCOMPARE(m_devices->devices().size(), 5);
}

void TestImportGroupPage::sortOfTheDeviceTableFollowsTheHeader()
{
    // The device management page's table: a header click sorts the devices model.
    int n = 30;
    // The starting order b, C, a matches neither expected result, so a sort that did nothing would
    // fail both times.
    for (const char *name : {"b", "C", "a"})
        m_devices->addDevice(offlineDevice(QLatin1String(name), QStringLiteral("127.0.0.%1").arg(n++)));
    m_devices->sort(1, Qt::AscendingOrder);
    // Upper case comes first here as well, since C has the code 67 and a has 97. Descending is the
    // exact reverse.
    QCOMPARE(names(m_devices->devices()), (QStringList{"C", "a", "b"}));
    m_devices->sort(1, Qt::DescendingOrder);
    QCOMPARE(names(m_devices->devices()), (QStringList{"b", "a", "C"}));
}

void TestImportGroupPage::exportWritesAnOwnerOnlyFileWithoutPasswordsUnlessAsked()
{
    ZKDevice *hall = offlineDevice(QStringLiteral("Hall"), QStringLiteral("127.0.0.5"), 4);
    hall->Password = QStringLiteral("geheim");
    m_devices->addDevice(hall);
    ZKDevice *longPw = offlineDevice(QStringLiteral("Long"), QStringLiteral("127.0.0.6"), 1);
    // Forty characters are more than the old stored form could carry. The password is compared
    // after the sealed export below.
    longPw->Password = QString(40, QLatin1Char('p'));
    m_devices->addDevice(longPw);
    m_devices->addDevice(virtualDevice(QStringLiteral("V"), {{hall, 2}}));
    Widget_Wizard_ImportGroup page;
    // Puts Hall into the default group, so that the written file has a group with a member.
    m_groups->addDeviceToGroup(hall, m_groups->indexOfGroup(m_groups->groups().at(0)));
    const QString path = m_dir.filePath(QStringLiteral("Device.xml"));
    // Answers only a request to save under the suggested name Device.xml. Any other request gets
    // an empty path, which counts as cancelled, and then the file checks fail.
    Widget_Wizard_ImportGroup::setFileChooser([&path](QWidget *, bool save, const QString &suggested) {
        return save && suggested.endsWith(QLatin1String("/Device.xml")) ? path : QString();
    });

    // The question's buttons say what they do; Cancel writes nothing.
    QStringList answers;
    Widget_DeviceManagement::setDialogRunner([&answers](Dialog_Base *dialog) {
        if (auto *box = qobject_cast<Widget_ConfirmBox *>(dialog->contentWidget())) {
            // The box is not shown on the screen, so isVisible() would be false for all three.
            // isVisibleTo() tells whether a button would show if the box did, and a hidden button
            // leaves an empty text in the list.
            for (QPushButton *b : {box->yesButton(), box->otherButton(), box->cancelButton()})
                answers << (b->isVisibleTo(box) ? b->text() : QString());
            box->cancelButton()->click();
        }
        return dialog->result();
    });
    page.button(QStringLiteral("m_pExportDevice"))->click();
    QCOMPARE(answers, (QStringList{uiText(3733), uiText(3734), uiText(1496)}));
    QVERIFY(!QFile::exists(path));

    // "Without passwords".
    int asked = 0;
    Widget_DeviceManagement::setDialogRunner([&asked](Dialog_Base *dialog) {
        if (auto *box = qobject_cast<Widget_ConfirmBox *>(dialog->contentWidget())) {
            ++asked;
            // The middle button leaves the passwords out. This runner does not answer a passphrase
            // dialog, as none is needed on this way.
            box->otherButton()->click();
        }
        return dialog->result();
    });
    page.button(QStringLiteral("m_pExportDevice"))->click();
    QCOMPARE(asked, 1);
    QFile file(path);
    // Only the bits for the group and for others are looked at. None of them may be set, as the
    // file names devices and accounts even without passwords.
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray plain = file.readAll();
    file.close();
    QVERIFY2(plain.trimmed().startsWith("<tree>"), plain.left(80).constData());
    // The attribute stays in the file but is empty, and the check after it makes sure that the
    // password is not there in its old stored form either.
    QVERIFY(plain.contains("Password=\"\""));
    QVERIFY(!plain.contains(PasswordCipher::encodeLegacy(QStringLiteral("geheim")).toLatin1()));
    // The virtual channel is written as the real device's name and the number counted from one:
    // channel 2 of Hall becomes Hall_3.
    QVERIFY(plain.contains(">Hall_3</channel>"));
    // The opening tag is five characters long, so rsp points at the first character of the text.
    // The distance to the closing tag is then the length of the text, which has to be exact for
    // the file to be read back.
    const qsizetype rsp = plain.indexOf("<rsp>") + 5;
    QCOMPARE(plain.indexOf("</rsp>", rsp) - rsp, qsizetype(DeviceListFile::kInfoTextLength));
    QVERIFY(plain.contains("<Group Name=\"" + uiText(1215).toUtf8() + "\""));

    // Included, but the passphrase dialog cancelled: nothing is written.
    init();
    m_passphrase.clear();
    page.button(QStringLiteral("m_pExportDevice"))->click();
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte for byte with the earlier file: a cancelled export must not even have emptied
    // it.
    QCOMPARE(file.readAll(), plain);
    file.close();

    // Included: every password sealed under the passphrase, none in the old stored form.
    init();
    page.button(QStringLiteral("m_pExportDevice"))->click();
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray withPasswords = file.readAll();
    file.close();
    // Three signs of the new form: neither the old encoding nor the plain password occurs, and the
    // entries are marked with encode 2, where old files carry 1.
    QVERIFY(!withPasswords.contains(PasswordCipher::encodeLegacy(QStringLiteral("geheim")).toLatin1()));
    QVERIFY(!withPasswords.contains("geheim"));
    QVERIFY(withPasswords.contains("encode=\"2\""));
    QCOMPARE(page.lastNotice(), QFileInfo(path).absoluteFilePath());
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    DeviceListFile::Contents contents;
    // Parsing alone succeeds without the passphrase. The passwords are opened in a second step,
    // and only after that can they be compared.
    QCOMPARE(DeviceListFile::parse(withPasswords, &contents), DeviceListFile::Error::None);
    QVERIFY(DeviceListFile::openPasswords(&contents, m_passphrase));
    QCOMPARE(contents.devices.at(1).password, longPw->Password); // longer than the old form could carry

    // A file that cannot be written: a message, the old file stays.
    Widget_Wizard_ImportGroup::setFileChooser([this](QWidget *, bool, const QString &) {
        return m_dir.filePath(QStringLiteral("missing/folder/Device.xml"));
    });
    page.button(QStringLiteral("m_pExportDevice"))->click();
    QCOMPARE(page.lastNotice(), uiText(3727));
}

void TestImportGroupPage::importRenamesUntilTheNameIsFree_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("stored");
    // The two lists hold the same names in another order. Both lead to Cam_2: Cam is taken, Cam_1
    // is taken, and the next number is free.
    QTest::newRow("Cam, Cam_1") << QStringList{"Cam", "Cam_1"} << QStringLiteral("Cam_2");
    QTest::newRow("Cam_1, Cam") << QStringList{"Cam_1", "Cam"} << QStringLiteral("Cam_2");
    QTest::newRow("free") << QStringList{"Other"} << QStringLiteral("Cam");
}

void TestImportGroupPage::importRenamesUntilTheNameIsFree()
{
    QFETCH(QStringList, listed);
    QFETCH(QString, stored);
    int n = 0;
    for (const QString &name : listed)
        m_devices->addDevice(offlineDevice(name, QStringLiteral("127.0.0.%1").arg(40 + n++)));
    Widget_Wizard_ImportGroup page;
    const QString path = m_dir.filePath(QStringLiteral("rename.xml"));
    // The address differs from those of the listed devices, which start at 127.0.0.40. The entry
    // is therefore a new device with a clashing name and not one that is already there.
    writeFile(path, "<tree>" + noElement(QStringLiteral("Cam"), QStringLiteral("127.0.0.60"), 9) + "</tree>");
    QVERIFY(page.importFrom(path));
    QCOMPARE(m_devices->devices().size(), listed.size() + 1);
    QCOMPARE(m_devices->devices().last()->Name, stored);
    // No "rsp": the channel count waits for the first login.
    QCOMPARE(int(m_devices->devices().last()->ChannelNum), 0);
    QCOMPARE(itemNames(page.deviceItems()).last(), stored);
}

void TestImportGroupPage::importedVirtualDeviceBindsToTheImportedDevice()
{
    // A listed Cam at another address: the import's Cam becomes Cam_1, and the virtual device
    // and the group member of the file follow it, not the listed Cam.
    ZKDevice *listed = offlineDevice(QStringLiteral("Cam"), QStringLiteral("127.0.0.5"), 4);
    m_devices->addDevice(listed);
    Widget_Wizard_ImportGroup page;
    // A record of the right size, filled with zero bytes and encoded as base64. It passes the size
    // check, and the channel count of 16 comes from the attribute.
    QByteArray zero = QByteArray(DeviceListFile::kInfoRecordSize, '\0').toBase64();
    // Of the three channel entries only Cam_2 leads to a channel. Cam_0 and Missing_1 are dropped
    // without failing the import, and so is the group member Nobody.
    const QByteArray file = "<tree><NO DeviceName=\"Cam\" IP=\"127.0.0.61\" MediaPort=\"9\" ChannelNum=\"16\"><rsp>" + zero
        + "</rsp></NO>"
          "<Virtual DeviceName=\"Cam\" IP=\"\" MediaPort=\"0\"><channel>Cam_2</channel><channel>Cam_0</channel>"
          "<channel>Missing_1</channel></Virtual>"
          "<Group Name=\"Imported\"><NO DeviceName=\"Cam\"/><NO DeviceName=\"Nobody\"/></Group></tree>";
    const QString path = m_dir.filePath(QStringLiteral("virtual.xml"));
    writeFile(path, file);
    QVERIFY(page.importFrom(path));
    // The virtual device takes the next free name of its own rule: Cam_0.
    QCOMPARE(names(m_devices->devices()), (QStringList{"Cam", "Cam_1", "Cam_0"}));
    ZKDevice *imported = m_devices->devices().at(1);
    QCOMPARE(int(imported->ChannelNum), 16);
    ZKDevice *v = m_devices->devices().at(2);
    QVERIFY(v->IsVirtualDevice);
    // One channel out of the three entries. Its number 2 in the file is counted from one, so
    // ChannelNo is 1.
    QCOMPARE(int(v->ChannelNum), 1);
    // The binding follows the file's own Cam, now called Cam_1. Looking the name up among the
    // stored devices would have found the listed Cam instead.
    QCOMPARE(v->getVirtualChannels().at(0)->realDevice, imported);
    QCOMPARE(v->getVirtualChannels().at(0)->ChannelNo, 1);
    ZKGroup *group = m_groups->groupByName(QStringLiteral("Imported"));
    QVERIFY(group);
    QCOMPARE(group->devices().size(), 1);
    QCOMPARE(group->devices().at(0)->device(), imported);
    // A member of an older file stands for the whole device.
    QCOMPARE(group->devices().at(0)->channels().size(), 16);
}

void TestImportGroupPage::importingTheSameFileAgainAddsNothing()
{
    ZKDevice *hall = offlineDevice(QStringLiteral("Hall"), QStringLiteral("127.0.0.5"), 4);
    m_devices->addDevice(hall);
    m_devices->addDevice(virtualDevice(QStringLiteral("V"), {{hall, 0}, {hall, 3}}));
    m_devices->addDevice(virtualDevice(QStringLiteral("W"), {{hall, 1}}));
    Widget_Wizard_ImportGroup page;
    const QString path = m_dir.filePath(QStringLiteral("same.xml"));
    // exportTo() takes the passphrase directly, without a dialog. The import that follows would
    // get the same one from the runner if it asked.
    QVERIFY(page.exportTo(path, m_passphrase));
    QVERIFY(page.importFrom(path));
    QCOMPARE(names(m_devices->devices()), (QStringList{"Hall", "V", "W"}));

    // A virtual device of the file is kept although other virtual devices exist.
    m_devices->deleteDevices({m_devices->devices().at(2)}, true);
    QVERIFY(page.importFrom(path));
    QCOMPARE(names(m_devices->devices()), (QStringList{"Hall", "V", "W"}));
    QCOMPARE(m_devices->devices().at(2)->getVirtualChannels().at(0)->ChannelNo, 1);
    QCOMPARE(itemNames(page.deviceItems()), (QStringList{"Hall", "V", "W"}));
}

void TestImportGroupPage::craftedFileChangesNothing_data()
{
    QTest::addColumn<QByteArray>("file");
    // A valid device stands before the faulty part in each file. An import that stored entries
    // while still reading would leave New behind, and the checks would find it.
    const QByteArray good = noElement(QStringLiteral("New"), QStringLiteral("127.0.0.70"), 9);
    QTest::newRow("oversized field") << "<tree>" + good + noElement(QString(300, QLatin1Char('n')), QStringLiteral("h"), 1) + "</tree>";
    // 2048 bytes give more than 1600 base64 characters, so the text is cut to 1600, which decodes
    // to 1200 bytes. The group after it would show up in the group count if anything were applied.
    QTest::newRow("wrong record size") << "<tree>" + good
        + "<NO DeviceName=\"X\" IP=\"h\" MediaPort=\"1\"><rsp>" + QByteArray(2048, 'A').toBase64().left(1600) + "</rsp></NO>"
        + "<Group Name=\"Crafted\"/></tree>";
    QByteArray deep = "<tree>" + good + "<Group Name=\"Crafted\">";
    // Two hundred elements inside one another, none of them closed. The reader has to refuse this
    // and not descend without end.
    for (int i = 0; i < 200; ++i)
        deep += "<NO>";
    QTest::newRow("deep nesting") << deep;
    // A port has 16 bits, so 65535 is the highest. If 70000 were cut to 16 bits it would become
    // 4464 and look valid.
    QTest::newRow("port out of range") << "<tree>" + good + noElement(QStringLiteral("P"), QStringLiteral("h"), 70000) + "</tree>";
}

void TestImportGroupPage::craftedFileChangesNothing()
{
    QFETCH(QByteArray, file);
    m_devices->addDevice(offlineDevice(QStringLiteral("Kept"), QStringLiteral("127.0.0.5")));
    Widget_Wizard_ImportGroup page;
    // Counted after the page was created, because its constructor adds the default group.
    const int groups = int(m_groups->groups().size());
    const QString path = m_dir.filePath(QStringLiteral("crafted.xml"));
    writeFile(path, file);
    // Gives the crafted file when asked for a file to open, and nothing when asked where to save.
    Widget_Wizard_ImportGroup::setFileChooser([&path](QWidget *, bool save, const QString &) {
        return save ? QString() : path;
    });
    page.button(QStringLiteral("m_pImportDevice"))->click();
    // The message has a placeholder for the reason. Only the part of the text before the first
    // percent sign is compared, so the check holds for each kind of fault.
    QVERIFY2(page.lastNotice().startsWith(uiText(3729).section(QLatin1Char('%'), 0, 0)), qPrintable(page.lastNotice()));
    QCOMPARE(names(m_devices->devices()), QStringList{QStringLiteral("Kept")});
    QCOMPARE(int(m_groups->groups().size()), groups);
    QCOMPARE(itemNames(page.deviceItems()), QStringList{QStringLiteral("Kept")});
}

void TestImportGroupPage::withoutRightsTheFileAndEditsAreRefusedByName()
{
    m_devices->addDevice(offlineDevice(QStringLiteral("A"), QStringLiteral("127.0.0.5")));
    Widget_Wizard_ImportGroup page;
    Widget_Device_Item *item = page.deviceItems()->items().at(0);
    // Checked first as the super user, so the later refusals can be put down to the change of
    // user.
    QVERIFY(page.button(QStringLiteral("m_pExportDevice"))->isEnabled());
    QVERIFY(item->titleBar()->deleteButton()->isEnabled());
    auto *user = new ZKUser;
    user->ID = 77; // no stored rights: neither the device nor the group right
    user->Name = QStringLiteral("guest");
    user->Type = qint8(ZKUser::Operator);
    Model_ServiceLocator::setCurUser(user);
    // The signal is sent by hand after the user is set, so that the page takes notice. The way
    // back to the administrator below uses the same two steps.
    emit Model_ServiceLocator::usersModel()->curUserChangeSingal();
    // Every button stays clickable and says which right is lacking; no file is asked for.
    bool asked = false;
    Widget_Wizard_ImportGroup::setFileChooser([&asked](QWidget *, bool, const QString &) {
        asked = true;
        return QString();
    });
    QStringList refusals;
    // Collects the refusal texts. Each click can then be checked for exactly one refusal with the
    // right wording.
    ZKRights::setRefusalObserver([&refusals](ZKRights::Right, const QString &text) { refusals << text; });
    // A failing check leaves the function at once, so the observer is removed by a guard. The
    // guard is declared after refusals and thus runs before that list is destroyed.
    auto forget = qScopeGuard([] { ZKRights::setRefusalObserver({}); });
    const QString devices = ZKRights::refusalText(ZKRights::DeviceManagement);
    const QString groups = ZKRights::refusalText(ZKRights::GroupManagement);
    const QString both = ZKRights::refusalText(QList<ZKRights::Right>{ZKRights::DeviceManagement, ZKRights::GroupManagement});
    // Reading and writing the file touches devices and groups and so needs both rights. The other
    // buttons need just one of them.
    const QList<QPair<const char *, QString>> buttons{
        {"m_pExportDevice", both}, {"m_pImportDevice", both}, {"Add_dev_Btn", devices},
        {"m_pShowOnlineDev", devices}, {"m_pImportBtn", groups},     {"m_pImporAllBtn", groups},
        {"AddGroup_Btn", groups},
    };
    for (const auto &button : buttons) {
        refusals.clear();
        QVERIFY2(page.button(QLatin1String(button.first))->isEnabled(), button.first);
        QTest::mouseClick(page.button(QLatin1String(button.first)), Qt::LeftButton);
        // The whole list is compared, so a second refusal for one click would fail as well. The
        // button's name is given as the message, since the loop hides which one it was.
        QVERIFY2(refusals == QStringList{button.second}, button.first);
    }
    refusals.clear();
    QTest::mouseClick(item->titleBar()->deleteButton(), Qt::LeftButton);
    QTest::mouseClick(item->titleBar()->modifyButton(), Qt::LeftButton);
    // One refusal each for the delete and the modify button, both naming the device right.
    QCOMPARE(refusals, QStringList(2, devices));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(!asked);
    // Calls the action without its button: the right is checked in the action too, so the device
    // stays.
    item->deleteDevice();
    QCOMPARE(m_devices->devices().size(), 1);
    // The current user is shared through the locator. The tests after this one add, export and
    // import devices, so a super user has to be in place again.
    auto *admin = new ZKUser;
    admin->ID = 1;
    admin->Name = QStringLiteral("admin");
    admin->Type = qint8(ZKUser::SuperUser);
    Model_ServiceLocator::setCurUser(admin);
    emit Model_ServiceLocator::usersModel()->curUserChangeSingal();
    QVERIFY(page.button(QStringLiteral("m_pExportDevice"))->isEnabled());
}

void TestImportGroupPage::factoryPasswordGoesThroughTheForcedChange()
{
    ZKDevice *device = offlineDevice(QStringLiteral("A"), QStringLiteral("127.0.0.5"));
    m_devices->addDevice(device);
    Widget_Wizard_ImportGroup page;
    Widget_Device_Item *item = page.deviceItems()->items().at(0);
    QList<ZKDevice *> changed;
    // Replaces the password change with a lambda that only records the device, so that no dialog
    // opens.
    Widget_Device_Item::setPasswordChange([&changed](ZKDevice *d) { changed << d; });
    int configured = 0;
    // The hook returns a runner, which is then called with the device. Counting inside the inner
    // lambda shows that a configuration was really opened, not merely that the source was asked.
    Widget_DeviceManagement::setRemoteConfigSource([&configured] {
        return Widget_DeviceManagement::RemoteConfigRunner([&configured](ZKDevice *, QWidget *) { ++configured; });
    });
    item->deviceRemoteConfig(); // not online: nothing opens
    QVERIFY(changed.isEmpty());
    QCOMPARE(configured, 0);
    device->setStatus(ZKDevice::Online);
    // With this flag the configuration button leads to the password change and stops there: the
    // device is recorded, and the counter stays at 0.
    device->needsPasswordChange = 1;
    item->deviceRemoteConfig();
    QCOMPARE(changed, QList<ZKDevice *>{device});
    QCOMPARE(configured, 0);
    device->needsPasswordChange = 0;
    item->deviceRemoteConfig();
    QCOMPARE(configured, 1);
    // Both hooks are static and capture locals of this function. cleanup() does not reset them, so
    // it has to happen here.
    Widget_Device_Item::setPasswordChange({});
    Widget_DeviceManagement::setRemoteConfigSource({});
}

void TestImportGroupPage::sealedPasswordsComeBackOnlyWithTheirPassphrase()
{
    ZKDevice *hall = offlineDevice(QStringLiteral("Hall"), QStringLiteral("127.0.0.5"), 4);
    hall->Password = QStringLiteral("geheim");
    m_devices->addDevice(hall);
    Widget_Wizard_ImportGroup page;
    const QString path = m_dir.filePath(QStringLiteral("sealed.xml"));
    QVERIFY(page.exportTo(path, QStringLiteral("correct horse")));
    // The list is emptied so that a device found later can only come from the file, and so that a
    // refused import is visible as an empty list.
    m_devices->deleteDevices(m_devices->devices(), true);

    // A wrong passphrase, then a cancelled dialog: a message, nothing imported.
    m_passphrase = QStringLiteral("wrong horse");
    // The wrong text is typed by the runner from init(). The whole import is refused, not just the
    // passwords.
    QVERIFY(!page.importFrom(path));
    QCOMPARE(page.lastNotice(), uiText(3757));
    QVERIFY(m_devices->devices().isEmpty());
    // An empty passphrase makes the runner press Cancel.
    m_passphrase.clear();
    QVERIFY(!page.importFrom(path));
    QVERIFY(m_devices->devices().isEmpty());

    m_passphrase = QStringLiteral("correct horse");
    QVERIFY(page.importFrom(path));
    QCOMPARE(names(m_devices->devices()), QStringList{"Hall"});
    QCOMPARE(m_devices->devices().at(0)->Password, QStringLiteral("geheim"));

    // A file of the old form is still read, without a passphrase.
    m_devices->deleteDevices(m_devices->devices(), true);
    m_passphrase = QStringLiteral("never asked");
    // qFatal() ends the program, so a passphrase question for this file cannot go unnoticed.
    Widget_DeviceManagement::setDialogRunner([](Dialog_Base *dialog) {
        if (qobject_cast<Widget_FilePassphrase *>(dialog->contentWidget()))
            qFatal("an old file needs no passphrase");
        return dialog->result();
    });
    const QString old = m_dir.filePath(QStringLiteral("old.xml"));
    // An entry marked with encode 1, the old stored form. It can be decoded without anything the
    // operator would have to type.
    writeFile(old, "<tree>"
                       + noElement(QStringLiteral("Old"), QStringLiteral("127.0.0.8"), 9,
                                   "Password=\"" + PasswordCipher::encodeLegacy(QStringLiteral("alt")).toLatin1()
                                       + "\" encode=\"1\"")
                       + "</tree>");
    QVERIFY(page.importFrom(old));
    QCOMPARE(m_devices->devices().at(0)->Password, QStringLiteral("alt"));
}

void TestImportGroupPage::passphraseDialogRefusesShortOrDifferingEntries()
{
    Widget_FilePassphrase ask(Widget_FilePassphrase::Export);
    // The dialog reports its end through this signal. No signal after a click on OK means that the
    // entry was refused and the dialog stays open.
    QSignalSpy done(&ask, &Widget_DialogBase::doneRequest);
    ask.passphraseEdit()->setText(QStringLiteral("short"));
    ask.repeatEdit()->setText(QStringLiteral("short"));
    // The two entries match, so only their length can be the reason. The text with the minimum
    // length is expected.
    ask.okButton()->click();
    QCOMPARE(done.size(), 0);
    QCOMPARE(ask.errorLabel()->text(), uiText(3755).arg(Widget_FilePassphrase::kMinLength));
    ask.passphraseEdit()->setText(QStringLiteral("correct horse"));
    // Long enough, but one letter differs from the first field, which leads to the other message.
    ask.repeatEdit()->setText(QStringLiteral("correct house"));
    ask.okButton()->click();
    QCOMPARE(done.size(), 0);
    QCOMPARE(ask.errorLabel()->text(), uiText(3756));
    ask.repeatEdit()->setText(QStringLiteral("correct horse"));
    ask.okButton()->click();
    QCOMPARE(done.size(), 1);
    // The passphrase travels as an object in the second argument of the signal. Whoever receives
    // it has to delete it, which the test does below.
    auto *text = qobject_cast<ZkTextResult *>(done.at(0).at(1).value<QObject *>());
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("correct horse"));
    delete text;
    // Once the passphrase has been handed over it no longer stays in the field.
    QVERIFY(ask.passphraseEdit()->text().isEmpty());
}

namespace {
// The numbers come in the order the group keeps them, unsorted, so the comparisons below check the
// order as well.
QList<int> channelNumbers(const ZKGroupDevice *gd)
{
    QList<int> numbers;
    for (const ZKGroupChannel *c : gd->channels())
        numbers << c->NO;
    return numbers;
}
} // namespace

void TestImportGroupPage::groupKeepsExactlyItsChannelsThroughTheFile()
{
    ZKDevice *hall = offlineDevice(QStringLiteral("Hall"), QStringLiteral("127.0.0.5"), 4);
    m_devices->addDevice(hall);
    ZKDevice *v = virtualDevice(QStringLiteral("V"), {{hall, 0}, {hall, 3}});
    m_devices->addDevice(v);
    Widget_Wizard_ImportGroup page;
    ZKGroup *part = m_groups->addGroup(QStringLiteral("Part"));
    QVERIFY(part);
    // Channels 2 and 4 of Hall and the second channel of V (Hall's 4th).
    for (int no : {1, 3}) {
        auto *c = new ZKGroupChannel(nullptr);
        c->NO = ushort(no);
        // The group channel points at the device it belongs to, and addChannel() puts it under
        // that device in the group. A return value of 0 is success.
        c->setDevice(hall);
        QCOMPARE(m_groups->addChannel(c, m_groups->indexOfGroup(part)), 0);
    }
    ZKVirtualChannel *second = v->virtualChannelAt(1);
    QVERIFY(second);
    auto *vc = new ZKGroupChannel(nullptr);
    // NO carries the number on the real device, here 3. What ties the entry to the virtual device
    // is the channel's ID together with the flag and the device set below.
    vc->NO = ushort(second->ChannelNo);
    vc->VirtualChID = second->ID;
    vc->isVirtual = true;
    vc->setDevice(hall);
    vc->setVirtualDevice(v);
    QCOMPARE(m_groups->addChannel(vc, m_groups->indexOfGroup(part)), 0);
    ZKGroup *whole = m_groups->addGroup(QStringLiteral("Whole"));
    // The contrast to the group before: the whole device is added, so all four channels are
    // expected back.
    m_groups->addDeviceToGroup(hall, m_groups->indexOfGroup(whole));

    const QString path = m_dir.filePath(QStringLiteral("groups.xml"));
    // Called without a passphrase. No device here has a password.
    QVERIFY(page.exportTo(path));
    // Empties both models, as between two tests, and init() then puts the hooks back. The pointers
    // hall, v, second, part and whole are dead from here on and are looked up again after the
    // import.
    cleanup();
    init();
    QVERIFY(m_devices->devices().isEmpty());
    QVERIFY(page.importFrom(path));

    QCOMPARE(names(m_devices->devices()), (QStringList{"Hall", "V"}));
    ZKDevice *newHall = m_devices->devices().at(0);
    ZKDevice *newV = m_devices->devices().at(1);
    part = m_groups->groupByName(QStringLiteral("Part"));
    QVERIFY(part);
    QCOMPARE(part->devices().size(), 2);
    QCOMPARE(part->devices().at(0)->device(), newHall);
    // Numbers 1 and 3 and no others. A member restored as the whole device would give 0 to 3.
    QCOMPARE(channelNumbers(part->devices().at(0)), (QList<int>{1, 3}));
    QCOMPARE(part->devices().at(1)->device(), newV);
    QCOMPARE(part->devices().at(1)->channels().size(), 1);
    // Compared with the ID of the newly created device's second channel, as the entry must point
    // at the new channel and not at the one deleted above.
    QCOMPARE(part->devices().at(1)->channels().at(0)->VirtualChID, newV->virtualChannelAt(1)->ID);
    whole = m_groups->groupByName(QStringLiteral("Whole"));
    QVERIFY(whole);
    QCOMPARE(whole->devices().size(), 1);
    QCOMPARE(channelNumbers(whole->devices().at(0)), (QList<int>{0, 1, 2, 3}));
}

// Names pasted far beyond the limit into the fields where they are typed: what the console then
// exports, it imports again.
void TestImportGroupPage::namesTypedAtTheLimitComeBackThroughTheFile()
{
    Widget_Device_Add deviceForm(nullptr);
    // insert() acts on the field as pasted text does and so respects its limit, which is what cuts
    // the name down.
    deviceForm.nameEdit()->insert(QString(298, QLatin1Char('d')));
    Widget_Device_Group_Input virtualInput{QString()};
    // This character takes two bytes in UTF-8 and the one for the group three. A file limit that
    // counted bytes where the fields count characters would refuse these names.
    virtualInput.lineEdit()->insert(QString(300, QChar(u'\u0436')));
    Widget_Device_Group_Input groupInput{QString()};
    groupInput.lineEdit()->insert(QString(300, QChar(u'\u540d')));
    // The names are read back from the fields, so the test works with what they let through and
    // needs no number for the limit.
    const QString deviceName = deviceForm.nameText();
    const QString virtualName = virtualInput.lineEdit()->text();
    const QString groupName = groupInput.lineEdit()->text();

    ZKDevice *hall = offlineDevice(deviceName, QStringLiteral("127.0.0.5"), 4);
    m_devices->addDevice(hall);
    m_devices->addDevice(virtualDevice(virtualName, {{hall, 2}}));
    ZKGroup *group = m_groups->addGroup(groupName);
    QVERIFY(group);
    m_groups->addDeviceToGroup(hall, m_groups->indexOfGroup(group));
    Widget_Wizard_ImportGroup page;
    const QString path = m_dir.filePath(QStringLiteral("limit.xml"));
    QVERIFY(page.exportTo(path));

    // Devices and groups are deleted by hand here and not through cleanup(), so the dialog runner
    // stays installed.
    m_devices->deleteDevices(m_devices->devices(), true);
    for (ZKGroup *g : m_groups->groups())
        m_groups->deleteItem(m_groups->indexOfGroup(g));
    QVERIFY2(page.importFrom(path), qPrintable(page.lastNotice()));
    QCOMPARE(names(m_devices->devices()), (QStringList{deviceName, virtualName}));
    // The virtual channel is stored under the long device name plus a number. It has to find its
    // device again in spite of that length.
    QCOMPARE(m_devices->devices().at(1)->getVirtualChannels().value(0)->realDevice, m_devices->devices().at(0));
    ZKGroup *imported = m_groups->groupByName(groupName);
    QVERIFY(imported);
    QCOMPARE(imported->devices().size(), 1);
    QCOMPARE(imported->devices().at(0)->device(), m_devices->devices().at(0));
}

// A name stored before the fields had their limit: no file that could not be read back, and a
// message that names it.
void TestImportGroupPage::aStoredNameBeyondTheLimitStopsTheExport()
{
    ZKDevice *hall = offlineDevice(QStringLiteral("Hall"), QStringLiteral("127.0.0.5"), 4);
    m_devices->addDevice(hall);
    // Set directly on the stored device after it was added, which goes past the limit of the input
    // field.
    hall->Name = QString(298, QLatin1Char('d'));
    Widget_Wizard_ImportGroup page;
    const QString path = m_dir.filePath(QStringLiteral("toolong.xml"));
    // The folder is shared by the whole run. A leftover file would make the check below fail
    // although nothing had been written.
    QFile::remove(path);
    QVERIFY(!page.exportTo(path));
    QVERIFY(!QFile::exists(path));
    // The message shows the first 40 characters of the name and an ellipsis in place of all 298,
    // followed by the limit itself.
    QCOMPARE(page.lastNotice(), uiText(8150).arg(QString(40, QLatin1Char('d')) + QChar(0x2026)).arg(kMaxItemNameLength));
}

// Supplies main() with an application object, which the widgets need. The moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestImportGroupPage)
#include "tst_importgrouppage.moc"
