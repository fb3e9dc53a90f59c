// The device management page: its buttons follow the selection, the user's rights and the
// login of a device just added; add, modify and delete go through the devices model; a LAN
// batch becomes devices named by their reported name (or "address:port") with duplicates left out.
#include "device/session/sessiontestsupport.h"
#include "deadport.h"
#include "devicemanagement/devicemanagementtestsupport.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "db/zkonlinedevicesmodel.h"
#include "db/zkrightactions.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/rmsearch.h"
#include "device/sdk/zkevents.h"
#include "device/session/zkdevice.h"
#include "devicemanagement/widget_device_add.h"
#include "devicemanagement/widget_device_online.h"
#include "devicemanagement/widget_devicemanagement.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "net/zknet.h"
#include "protocol/records.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/zktableview.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

namespace sr = orvadex::rec::search;

namespace {

// Builds a device with an admin account, no password assigned, and four channels. The port is
// narrowed to 16 bits, so callers must pass a value up to 65535. The object has no owner here;
// init() passes it straight to the devices model.
ZKDevice *storedDevice(const QString &name, const QString &address, int port)
{
    auto *d = new ZKDevice;
    d->Name = name;
    d->Address = address;
    d->Port = quint16(port);
    d->User = QStringLiteral("admin");
    d->ChannelNum = 4;
    return d;
}

// Makes the raw bytes of one search answer by writing each field at its offset and width. With the
// default empty name the device counts as nameless, and the page then names it by address and
// port. The channel count of 8 differs from the 4 of storedDevice(), so a test can tell that it
// came from the search.
QByteArray searchRecord(const char *address, int port, const char *name = "")
{
    // Empty braces clear the record, so fields that are not set below hold zeros instead of stack
    // leftovers.
    DevSearchRecord r{};
    orvadex::rec::setTextAt(r.bytes, sr::Name, sr::NameWidth, name);
    orvadex::rec::setTextAt(r.bytes, sr::Address, sr::AddressWidth, address);
    orvadex::rec::setTextAt(r.bytes, sr::Netmask, sr::NetmaskWidth, "255.255.255.0");
    orvadex::rec::setU32At(r.bytes, sr::MediaPort, uint32_t(port));
    orvadex::rec::setU32At(r.bytes, sr::WebPort, 80);
    orvadex::rec::setTextAt(r.bytes, sr::DeviceType, sr::DeviceTypeWidth, "NVR");
    orvadex::rec::setU32At(r.bytes, sr::ChannelCount, 8);
    // The array copies the bytes, so the result outlives the local record. The length is given
    // explicitly because the record contains zero bytes, which would cut a plain C string short.
    return QByteArray(reinterpret_cast<const char *>(r.bytes), sizeof r.bytes);
}

// The search dialog hears these answers and then the search's end.
void answerSearch(Widget_Device_Online *search, const QList<QByteArray> &records)
{
    // sendEvent delivers synchronously: the dialog has handled a hit before the next one is built,
    // so events on the stack that point into the caller's array are enough.
    for (const QByteArray &r : records) {
        QDevDataEvent hit(ZKEvent::SearchHit, r.constData(), int(r.size()), 0);
        QCoreApplication::sendEvent(search, &hit);
    }
    // The end of a search has the same event type as a hit but carries a null pointer and length
    // 0. Without it the dialog would stay in its searching state, with the refresh button off.
    QDevDataEvent end(ZKEvent::SearchHit, nullptr, 0, 0);
    QCoreApplication::sendEvent(search, &end);
}

// Chooses every device found and goes on to the add step.
int addEveryFound(Widget_Device_Online *search, Dialog_Base *dialog)
{
    // The rows must be in the table already, so answerSearch() has to run first. The click is
    // handled before the result is read, which makes the return value the dialog's own outcome and
    // not an assumed one.
    search->table()->selectAll();
    search->addButton()->click();
    return dialog->result();
}

} // namespace

// The test functions share one database, one locator and one devices model, while init() and
// cleanup() give each of them a fresh pair of stored devices. Dialogs never wait for a person: a
// test installs a dialog runner that fills in the form, clicks its button and returns the result.
class TestDeviceManagementPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void pageKindIsRegistered();
    void buttonsFollowTheSelection();
    void remoteConfigurationShownOnlyWithARunner();
    void addWaitsForTheFirstLogin();
    void modifyAppliesTheEditedCopy();
    void deleteAsksFirst();
    void lanBatchNamesDevicesByTheirNameOrAddress();
    void addFormSaysWhenItsCredentialsGoToEveryChosenDevice_data();
    void addFormSaysWhenItsCredentialsGoToEveryChosenDevice();
    void anotherUserClearsTheSelection();
    void foundDevicesKeepTheirNamesAndFormStartsInUserName_data();
    void foundDevicesKeepTheirNamesAndFormStartsInUserName();

private:
    void select(Widget_DeviceManagement &page, const QList<int> &rows);
    // Declared before the locator, so that even without cleanupTestCase() the locator is destroyed
    // first.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Borrowed from the locator once the console has started, and not to be used after
    // cleanupTestCase() resets the locator.
    ZKDevicesModel *m_devices = nullptr;
};

// Prepares what all the tests share. Both discovery targets point at loopback, so the devices the
// tests count come from answerSearch() and not from whatever is on the local network. The devices
// model is fetched last because it comes from the locator that startConsoleAsSuperUser() fills.
void TestDeviceManagementPage::initTestCase()
{
    loadEnglishTexts();
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    ZKNetSetSearchTarget("127.0.0.1", silentUdpPort(), 300);
    QThreadWorker::setDiscoveryTarget(QHostAddress::LocalHost, silentUdpPort(), 0);
    startConsoleAsSuperUser(m_db, m_locator);
    m_devices = Model_ServiceLocator::devicesModel();
}

// Empties the static hooks first, then undoes the setup in reverse order: locator, database,
// adapter.
void TestDeviceManagementPage::cleanupTestCase()
{
    Widget_DeviceManagement::setDialogRunner({});
    Widget_DeviceManagement::setRemoteConfigSource({});
    FeaturePages::clear();
    m_locator.reset();
    m_db.reset();
    QZKAdapterRelease();
}

// Qt Test calls this before every test function and every data row. Each therefore starts with A
// in row 0 and B in row 1, and the row numbers and counts in the tests rely on that.
void TestDeviceManagementPage::init()
{
    // Devices on loopback ports where nothing listens: they stay offline.
    m_devices->addDevice(storedDevice(QStringLiteral("A"), QStringLiteral("127.0.0.5"), 9));
    m_devices->addDevice(storedDevice(QStringLiteral("B"), QStringLiteral("127.0.0.6"), 9));
}

// Runs after each test, also after one that failed. The dialog runner goes first because it may
// hold references to local variables of the test that has just ended.
void TestDeviceManagementPage::cleanup()
{
    Widget_DeviceManagement::setDialogRunner({});
    m_devices->deleteDevices(m_devices->devices(), true);
}

// Makes the given rows the whole selection; an empty list only clears it. Rows are numbered in the
// devices model and its indexes go directly to the table's selection model, so this works only
// while the table shows that model without a proxy in between.
void TestDeviceManagementPage::select(Widget_DeviceManagement &page, const QList<int> &rows)
{
    page.table()->clearSelection();
    for (int r : rows)
        page.table()->selectionModel()->select(m_devices->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the current row without touching the selection: for {0, 1} both rows stay
    // selected and row 0 becomes the current one.
    if (!rows.isEmpty())
        page.table()->selectionModel()->setCurrentIndex(m_devices->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
}

void TestDeviceManagementPage::pageKindIsRegistered()
{
    registerDeviceManagementPages({});
    const FeaturePageKind *kind = FeaturePages::kind(QStringLiteral("device"));
    QVERIFY(kind);
    QWidget host;
    // Declared after the host, so the page is destroyed first. In the other order a host that is
    // its parent would delete it, and the smart pointer would then delete it again.
    std::unique_ptr<QWidget> page(kind->create(&host));
    QVERIFY(qobject_cast<Widget_DeviceManagement *>(page.get()));
    QCOMPARE(page->objectName(), QStringLiteral("device"));
    QCOMPARE(FeaturePages::hostWindow(page.get()), &host);
    QWidget other;
    // The host window passed at creation is not fixed: a page can be given another one later, and
    // the lookup must follow.
    FeaturePages::setHostWindow(page.get(), &other);
    QCOMPARE(FeaturePages::hostWindow(page.get()), &other);
}

void TestDeviceManagementPage::buttonsFollowTheSelection()
{
    Widget_DeviceManagement page;
    QVERIFY(page.addButton()->isEnabled());
    QVERIFY(page.searchButton()->isEnabled());
    QVERIFY(!page.modifyButton()->isEnabled());
    QVERIFY(!page.deleteButton()->isEnabled());
    select(page, {0});
    QVERIFY(page.modifyButton()->isEnabled());
    QVERIFY(page.deleteButton()->isEnabled());
    QVERIFY(!page.remoteConfigButton()->isEnabled()); // offline
    // Modify works on a single device and so goes off with two rows selected, while delete accepts
    // several.
    select(page, {0, 1});
    QVERIFY(!page.modifyButton()->isEnabled());
    QVERIFY(page.deleteButton()->isEnabled());
    select(page, {});
    QVERIFY(!page.modifyButton()->isEnabled());
    QVERIFY(!page.deleteButton()->isEnabled());
}

// The remote configuration button depends on two things: whether a source is set when the page is
// built, which decides if it is shown, and whether the device is online, which decides if it can
// be used.
void TestDeviceManagementPage::remoteConfigurationShownOnlyWithARunner()
{
    QList<ZKDevice *> configured;
    {
        Widget_DeviceManagement::setRemoteConfigSource({});
        Widget_DeviceManagement page;
        QVERIFY(page.remoteConfigButton()->isHidden());
    }
    // There are two levels here: the source is a function that returns the runner, and the runner
    // is what receives the device. This one only records the device, so no configuration window
    // opens.
    Widget_DeviceManagement::setRemoteConfigSource([&configured] {
        return Widget_DeviceManagement::RemoteConfigRunner([&configured](ZKDevice *d, QWidget *) { configured << d; });
    });
    Widget_DeviceManagement page;
    QVERIFY(!page.remoteConfigButton()->isHidden());
    select(page, {0});
    ZKDevice *device = m_devices->deviceAt(0);
    // The status is set by hand, without a login. The row is then selected again so that the page
    // works out its buttons from the new status.
    device->setStatus(ZKDevice::Online);
    select(page, {0});
    QVERIFY(page.remoteConfigButton()->isEnabled());
    page.remoteConfigButton()->click();
    QCOMPARE(configured, QList<ZKDevice *>{device});
    // The device goes offline with no new selection, so the button can still be clicked. The page
    // has to check the status again at the click: it shows a notice and the runner is not called a
    // second time.
    device->setStatus(ZKDevice::Offline);
    page.remoteConfigButton()->click();
    QCOMPARE(page.lastNotice(), uiText(945));
    QCOMPARE(configured.size(), 1);
    // The source refers to a local list and cleanup() does not reset it, so it is dropped here.
    Widget_DeviceManagement::setRemoteConfigSource({});
}

void TestDeviceManagementPage::addWaitsForTheFirstLogin()
{
    // Without a source the button under test would be hidden; this runner does nothing because
    // only the enabled state matters.
    Widget_DeviceManagement::setRemoteConfigSource([] { return Widget_DeviceManagement::RemoteConfigRunner([](ZKDevice *, QWidget *) {}); });
    Widget_DeviceManagement page;
    Widget_DeviceManagement::setDialogRunner([](Dialog_Base *dialog) {
        auto *form = qobject_cast<Widget_Device_Add *>(dialog->contentWidget());
        if (!form)
            return int(ResultCancel);
        form->nameEdit()->setText(QStringLiteral("C"));
        form->addressEdit()->setText(QStringLiteral("127.0.0.7"));
        // A dead port keeps a real login from succeeding, so the login results come only from the
        // signals emitted below.
        form->portEdit()->setText(QString::number(deadPort("127.0.0.7")));
        form->userEdit()->setText(QStringLiteral("admin"));
        form->addButton()->click();
        return dialog->result();
    });
    page.addButton()->click();
    QCOMPARE(m_devices->rowCount(), 3);
    // A and B from init() hold rows 0 and 1, so the new device is in row 2.
    ZKDevice *added = m_devices->deviceAt(2);
    QCOMPARE(added->Name, QStringLiteral("C"));
    QVERIFY(!page.remoteConfigButton()->isEnabled());
    // The test has selected no row itself: the login result of the device just added is what
    // switches the button on, and a failed login switches it off again.
    emit added->loginSuccessful(true);
    QVERIFY(page.remoteConfigButton()->isEnabled());
    emit added->loginSuccessful(false);
    QVERIFY(!page.remoteConfigButton()->isEnabled());
    // A second device with the same name is refused by the form: nothing is added.
    page.addButton()->click();
    QCOMPARE(m_devices->rowCount(), 3);
    Widget_DeviceManagement::setRemoteConfigSource({});
}

void TestDeviceManagementPage::modifyAppliesTheEditedCopy()
{
    Widget_DeviceManagement page;
    select(page, {1});
    // Taken before the edit, so the name check below shows that the stored object itself was
    // changed and not replaced by a new one.
    ZKDevice *b = m_devices->deviceAt(1);
    QString title;
    Widget_DeviceManagement::setDialogRunner([&title](Dialog_Base *dialog) {
        title = dialog->windowTitle();
        auto *form = qobject_cast<Widget_Device_Add *>(dialog->contentWidget());
        form->nameEdit()->setText(QStringLiteral("B renamed"));
        form->addButton()->click();
        return dialog->result();
    });
    page.modifyButton()->click();
    // Add and modify use the same form widget, so the title is what shows that the modify variant
    // was opened.
    QCOMPARE(title, uiText(942));
    QCOMPARE(b->Name, QStringLiteral("B renamed"));
    QCOMPARE(m_devices->rowCount(), 2);
}

void TestDeviceManagementPage::deleteAsksFirst()
{
    Widget_DeviceManagement page;
    select(page, {0, 1});
    bool asked = false;
    Widget_DeviceManagement::setDialogRunner([&asked](Dialog_Base *dialog) {
        auto *box = qobject_cast<Widget_ConfirmBox *>(dialog->contentWidget());
        asked = box != nullptr;
        box->cancelButton()->click();
        return dialog->result();
    });
    page.deleteButton()->click();
    QVERIFY(asked);
    QCOMPARE(m_devices->rowCount(), 2);
    // The rows are not selected again: the second delete works only because cancelling left the
    // selection as it was.
    Widget_DeviceManagement::setDialogRunner([](Dialog_Base *dialog) {
        qobject_cast<Widget_ConfirmBox *>(dialog->contentWidget())->yesButton()->click();
        return dialog->result();
    });
    page.deleteButton()->click();
    QCOMPARE(m_devices->rowCount(), 0);
    QVERIFY(!page.deleteButton()->isEnabled());
}

// Several found devices added at once keep the names they report; one without a name is named
// by its address and port.
void TestDeviceManagementPage::lanBatchNamesDevicesByTheirNameOrAddress()
{
    Widget_DeviceManagement page;
    int searches = 0;
    QStringList buttonTexts; // the refresh button while searching, then after the end
    // One click on search opens two dialogs in turn, first the search and then the add form. The
    // same runner serves both and tells them apart by the type of their content widget.
    Widget_DeviceManagement::setDialogRunner([&searches, &buttonTexts](Dialog_Base *dialog) {
        if (auto *search = qobject_cast<Widget_Device_Online *>(dialog->contentWidget())) {
            ++searches;
            // While it searches the dialog says so, not only an empty list.
            if (search->isSearching())
                buttonTexts << search->refreshButton()->text()
                            << (search->refreshButton()->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
            // Three answers, one of them a device already stored (A at 127.0.0.5:9).
            // 127.0.0.9 reports its own name.
            answerSearch(search, {searchRecord("127.0.0.5", 9), searchRecord("127.0.0.8", 9),
                                  searchRecord("127.0.0.9", 9, "Loading bay")});
            buttonTexts << search->refreshButton()->text()
                        << (search->refreshButton()->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
            return addEveryFound(search, dialog);
        }
        auto *form = qobject_cast<Widget_Device_Add *>(dialog->contentWidget());
        if (!form)
            return int(ResultCancel);
        if (form->nameEdit()->isEnabled() || form->addressEdit()->isEnabled() || form->portEdit()->isEnabled())
            return int(ResultCancel); // a batch shows only user and password
        form->userEdit()->setText(QStringLiteral("operator"));
        form->passwordEdit()->setText(QStringLiteral("pw"));
        form->addButton()->click();
        return dialog->result();
    });
    page.searchButton()->click();
    QCOMPARE(searches, 1);
    // The first pair is recorded only if the dialog was really searching when it opened, so a
    // missing search state makes this list too short and the comparison fails.
    QCOMPARE(buttonTexts, (QStringList{uiText(8012), QStringLiteral("off"), uiText(993), QStringLiteral("on")}));
    QStringList names;
    for (ZKDevice *d : m_devices->devices())
        names << d->Name;
    QCOMPARE(names, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("127.0.0.8:9"), QStringLiteral("Loading bay")}));
    ZKDevice *added = m_devices->deviceAt(3);
    QCOMPARE(added->User, QStringLiteral("operator"));
    QCOMPARE(added->Password, QStringLiteral("pw"));
    QCOMPARE(added->IDType, 0);
    QCOMPARE(int(added->ChannelNum), 8);

    // Cancelling the second step adds nothing.
    Widget_DeviceManagement::setDialogRunner([](Dialog_Base *dialog) {
        if (auto *search = qobject_cast<Widget_Device_Online *>(dialog->contentWidget())) {
            // This address is not stored yet, so it would become a fifth row if the cancelled
            // second step were ignored.
            answerSearch(search, {searchRecord("127.0.0.10", 9)});
            return addEveryFound(search, dialog);
        }
        return int(ResultCancel);
    });
    page.searchButton()->click();
    QCOMPARE(m_devices->rowCount(), 4);
}

void TestDeviceManagementPage::anotherUserClearsTheSelection()
{
    Widget_DeviceManagement page;
    select(page, {0});
    QVERIFY(page.deleteButton()->isEnabled());
    auto *user = new ZKUser;
    user->ID = 77; // no stored rights: no device right
    user->Name = QStringLiteral("guest");
    user->Type = qint8(ZKUser::Operator);
    Model_ServiceLocator::setCurUser(user);
    // Emitted after the new user is in place, so whatever reacts to the signal already reads the
    // guest's rights.
    emit Model_ServiceLocator::usersModel()->curUserChangeSingal();
    QVERIFY(page.table()->selectionModel()->selectedRows().isEmpty());
    QVERIFY(!page.modifyButton()->isEnabled());
    QVERIFY(!page.deleteButton()->isEnabled());
    // Without the right the buttons stay usable and say which right is lacking.
    QStringList refusals;
    ZKRights::setRefusalObserver([&refusals](ZKRights::Right, const QString &text) { refusals << text; });
    // A failed check returns from the test at once; the guard still removes the observer, which
    // refers to the local list.
    auto forget = qScopeGuard([] { ZKRights::setRefusalObserver({}); });
    select(page, {0});
    QVERIFY(page.modifyButton()->isEnabled());
    QVERIFY(page.deleteButton()->isEnabled());
    // Every dialog would be accepted, so if an action got past the rights check, a cancelled
    // dialog could not hide it.
    Widget_DeviceManagement::setDialogRunner([](Dialog_Base *) { return int(ResultDone); });
    auto noDialogs = qScopeGuard([] { Widget_DeviceManagement::setDialogRunner({}); });
    const int rows = m_devices->rowCount();
    for (QPushButton *b : {page.addButton(), page.searchButton(), page.modifyButton(), page.deleteButton()}) {
        QVERIFY(b->isEnabled());
        b->click();
    }
    emit page.table()->doubleClicked(m_devices->index(0, 1));
    // Four buttons and the double click on a row make five attempts, and each must give the same
    // refusal text exactly once.
    QCOMPARE(refusals, QStringList(5, ZKRights::refusalText(ZKRights::DeviceManagement)));
    QCOMPARE(m_devices->rowCount(), rows);
    // Puts a super user back, because the tests that run after this one add devices and need the
    // right.
    auto *admin = new ZKUser;
    admin->ID = 1;
    admin->Name = QStringLiteral("admin");
    admin->Type = qint8(ZKUser::SuperUser);
    Model_ServiceLocator::setCurUser(admin);
}

void TestDeviceManagementPage::addFormSaysWhenItsCredentialsGoToEveryChosenDevice_data()
{
    // One device is the case without a note, two is the smallest batch, and thirteen checks that
    // the note carries a two-digit count.
    QTest::addColumn<int>("chosen");
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
    QTest::newRow("thirteen") << 13;
}

// With several found devices the name, address and port fields stay empty and disabled; the
// form says that the user name and password are used for all of them.
void TestDeviceManagementPage::addFormSaysWhenItsCredentialsGoToEveryChosenDevice()
{
    QFETCH(int, chosen);
    Widget_DeviceManagement page;
    bool noteShown = false;
    QString note;
    bool fits = false;
    Widget_DeviceManagement::setDialogRunner([&](Dialog_Base *dialog) {
        if (auto *search = qobject_cast<Widget_Device_Online *>(dialog->contentWidget())) {
            QList<QByteArray> records;
            for (int i = 0; i < chosen; ++i)
                records << searchRecord(qPrintable(QStringLiteral("127.0.0.%1").arg(100 + i)), 9);
            answerSearch(search, records);
            return addEveryFound(search, dialog);
        }
        if (auto *form = qobject_cast<Widget_Device_Add *>(dialog->contentWidget())) {
            // isHidden() reads the note's own flag, so the answer does not depend on the dialog
            // being on screen, as isVisible() would.
            noteShown = !form->batchNote()->isHidden();
            note = form->batchNote()->text();
            // The frame was sized with the note in it.
            form->layout()->activate();
            // The space below the form's top edge must hold the layout's minimum height. For
            // example, a dialog 300 high with the form at 40 leaves 260, which is enough for a
            // minimum of 250 but not for 270.
            fits = dialog->height() - form->y() >= form->layout()->totalMinimumSize().height();
        }
        return int(ResultCancel);
    });
    page.searchButton()->click();
    QCOMPARE(noteShown, chosen > 1);
    if (chosen > 1)
        QCOMPARE(note, uiText(8151).arg(chosen));
    QVERIFY(fits);
    QCOMPARE(m_devices->rowCount(), 2); // cancelled: nothing added
}

void TestDeviceManagementPage::foundDevicesKeepTheirNamesAndFormStartsInUserName_data()
{
    QTest::addColumn<QStringList>("reported"); // the names the found devices report
    QTest::addColumn<QString>("shownName");     // in the form's name box
    QTest::addColumn<QStringList>("added");
    QTest::newRow("one with its name") << QStringList{QStringLiteral("Loading bay")} << QStringLiteral("Loading bay")
                                       << QStringList{QStringLiteral("Loading bay")};
    QTest::newRow("one without a name") << QStringList{QString()} << QStringLiteral("127.0.0.20:9")
                                        << QStringList{QStringLiteral("127.0.0.20:9")};
    // With several devices the name box stays empty, since no single name fits them all; each
    // device still gets its own reported name or its address and port.
    QTest::newRow("several") << QStringList{QStringLiteral("Loading bay"), QString()} << QString()
                             << QStringList{QStringLiteral("Loading bay"), QStringLiteral("127.0.0.21:9")};
}

// One found device is added as several are: under the name the search found, the operator
// typing only the user name and password, where the form's cursor starts.
void TestDeviceManagementPage::foundDevicesKeepTheirNamesAndFormStartsInUserName()
{
    QFETCH(QStringList, reported);
    QFETCH(QString, shownName);
    QFETCH(QStringList, added);
    Widget_DeviceManagement page;
    // Shows that the runner got as far as the form. Otherwise an untouched, empty name would match
    // what the "several" row expects.
    bool formShown = false;
    QString nameShown;
    bool startsInUserName = false;
    Widget_DeviceManagement::setDialogRunner([&](Dialog_Base *dialog) {
        if (auto *search = qobject_cast<Widget_Device_Online *>(dialog->contentWidget())) {
            QList<QByteArray> records;
            for (int i = 0; i < reported.size(); ++i)
                records << searchRecord(qPrintable(QStringLiteral("127.0.0.%1").arg(20 + i)), 9,
                                        qPrintable(reported.at(i)));
            answerSearch(search, records);
            return addEveryFound(search, dialog);
        }
        auto *form = qobject_cast<Widget_Device_Add *>(dialog->contentWidget());
        if (!form)
            return int(ResultCancel);
        formShown = true;
        nameShown = form->nameEdit()->text();
        // The widget the cursor is in once the dialog is up.
        startsInUserName = dialog->focusWidget() == form->userEdit();
        // Only the account is typed; the name is left alone, so the names compared below can only
        // come from the search.
        form->userEdit()->setText(QStringLiteral("operator"));
        form->passwordEdit()->setText(QStringLiteral("pw"));
        form->addButton()->click();
        return dialog->result();
    });
    page.searchButton()->click();
    QVERIFY(formShown);
    QCOMPARE(nameShown, shownName);
    QVERIFY(startsInUserName);
    QStringList names;
    // Skips A and B, which init() stored in the first two rows, and leaves the devices added by
    // this search.
    for (ZKDevice *d : m_devices->devices().mid(2))
        names << d->Name;
    QCOMPARE(names, added);
    for (ZKDevice *d : m_devices->devices().mid(2))
        QCOMPARE(d->User, QStringLiteral("operator"));
}

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the test class is declared in this source file and not in a header.
QTEST_MAIN(TestDeviceManagementPage)
#include "tst_devicemanagementpage.moc"
