/*
 * Shows the stored devices in a table on the shared devices model, with buttons to add, search
 * for, modify, delete and remotely configure them. Adding, modifying and deleting first check the
 * operator's right, then run a dialog through run(), and change the model only when it ends with
 * the expected result. The row buttons follow the selection through updateButtons(); the remote
 * configuration button also follows the login of the one device in m_followed. The remote
 * configuration source and the dialog runner are shared by all pages and set through static
 * functions.
 */
#include "widget_devicemanagement.h"

#include "deviceaddresskind.h"
#include "widget_device_add.h"
#include "widget_device_online.h"

#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkcuruserright.h"
#include "db/zkdevicesmodel.h"
#include "db/zkrightactions.h"
#include "db/zkusersmodel.h"
#include "device/session/zkdevice.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/zkitemdelegate.h"
#include "widgets/zktableview.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The add button and the add dialog are titled "Add": text 937 is the network-settings title.
constexpr int kDeviceManagementAddText = 957;
constexpr int kSearchText = 938;
constexpr int kDeviceManagementModifyText = 1628;
constexpr int kDeviceManagementDeleteText = 1629;
constexpr int kRemoteConfigText = 939;
constexpr int kModifyTitle = 942;
constexpr int kDeleteQuestion = 943;
constexpr int kDeviceListTitle = 944;
constexpr int kNotOnlineText = 945;
constexpr int kSearchFamilies = -1;
// A device ID shorter than this is not a full one: such a device is added by its address.
constexpr int kMinDeviceIdLength = 10;

// A static inside a function exists from its first use, so the source can be set before any page
// is made and without regard to the order in which files are initialised.
std::function<Widget_DeviceManagement::RemoteConfigRunner()> &remoteConfigSource()
{
    static std::function<Widget_DeviceManagement::RemoteConfigRunner()> source;
    return source;
}

// The name a found device is added under: the one it reported, or its address and port.
QString foundName(const ZKDevice *found)
{
    return found->Name.isEmpty() ? found->Address + QLatin1Char(':') + QString::number(found->Port) : found->Name;
}

Widget_DeviceManagement::DialogRunner &dialogRunner()
{
    static Widget_DeviceManagement::DialogRunner runner;
    return runner;
}

// The source is asked again at each use, so a runner that becomes available later is picked up.
// Without a source the result is an empty function, which callers must test before calling.
Widget_DeviceManagement::RemoteConfigRunner currentRunner()
{
    return remoteConfigSource() ? remoteConfigSource()() : Widget_DeviceManagement::RemoteConfigRunner();
}

QPushButton *actionButton(QWidget *parent, const char *icon, int textId)
{
    auto *button = new QPushButton(uiText(textId), parent);
    button->setObjectName(QStringLiteral("pushbutton"));
    button->setFixedHeight(25);
    button->setIcon(QIcon(Model_ServiceLocator::iconPath(QLatin1String(icon))));
    button->setIconSize(QSize(18, 18));
    return button;
}

} // namespace

// Pages that exist already show or hide their button accordingly at their next updateButtons(),
// that is, when the selection changes or devices are deleted.
void Widget_DeviceManagement::setRemoteConfigSource(std::function<RemoteConfigRunner()> source)
{
    remoteConfigSource() = std::move(source);
}

void Widget_DeviceManagement::setDialogRunner(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

Widget_DeviceManagement::RemoteConfigRunner Widget_DeviceManagement::remoteConfigRunner()
{
    return currentRunner();
}

// A runner that was set replaces the dialog's own exec(). It must return the same kind of result
// code, since callers compare it with ResultAccept or ResultDone.
int Widget_DeviceManagement::run(Dialog_Base *dialog)
{
    dialog->activateWindow();
    dialog->raise();
    return dialogRunner() ? dialogRunner()(dialog) : dialog->exec();
}

Widget_DeviceManagement::Widget_DeviceManagement(QWidget *parent)
    : QFrame(parent)
    , m_table(new ZkTableView(this))
    , m_add(actionButton(this, "add", kDeviceManagementAddText))
    , m_search(actionButton(this, "add-online-device", kSearchText))
    , m_modify(actionButton(this, "modify", kDeviceManagementModifyText))
    , m_delete(actionButton(this, "delete", kDeviceManagementDeleteText))
    , m_remoteConfig(actionButton(this, "remote-config", kRemoteConfigText))
    , m_parentWindow(parent)
{
    setObjectName(FeaturePages::objectNameOf(FeaturePages::Device));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(6, 10, 6, 4);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_add, m_search, m_modify, m_delete, m_remoteConfig})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(m_table);
    m_modify->setEnabled(false);
    m_delete->setEnabled(false);
    m_remoteConfig->setEnabled(false);
    // Without a runner there is nothing the button could open, so it is hidden and not just
    // disabled.
    m_remoteConfig->setVisible(bool(currentRunner()));

    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    if (devices)
        m_table->setModel(devices);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    // No column sorts until the operator clicks a header: the devices keep their stored order.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the current indicator, so the indicator has to be
    // cleared before this line.
    m_table->setSortingEnabled(true);
    m_table->verticalHeader()->setDefaultSectionSize(28);
    m_table->verticalHeader()->hide();
    m_table->setIconSize(QSize(25, 25));
    const int widths[] = {70, 220, 130, 90, 50};
    for (int c = 0; c < 5; ++c)
        m_table->setColumnWidth(c, widths[c]);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setItemDelegate(new QLineDelegate(m_table));
    // Fetched only after setModel(), which gives the view a new selection model. Without a devices
    // model it may be null, hence the tests of m_selection in the other methods.
    m_selection = m_table->selectionModel();

    connect(m_add, &QPushButton::clicked, this, &Widget_DeviceManagement::addDevice);
    connect(m_modify, &QPushButton::clicked, this, &Widget_DeviceManagement::modifyDevice);
    connect(m_table, &QAbstractItemView::doubleClicked, this, &Widget_DeviceManagement::modifyDevice);
    connect(m_delete, &QPushButton::clicked, this, &Widget_DeviceManagement::deleteDevice);
    connect(m_remoteConfig, &QPushButton::clicked, this, &Widget_DeviceManagement::remoteConfiguration);
    connect(m_search, &QPushButton::clicked, this, &Widget_DeviceManagement::showOnlineDevice);
    if (m_selection)
        connect(m_selection, &QItemSelectionModel::selectionChanged, this, &Widget_DeviceManagement::selectionChangedResponse);
    if (ZKUsersModel *users = Model_ServiceLocator::usersModel())
        connect(users, &ZKUsersModel::curUserChangeSingal, this, &Widget_DeviceManagement::curuserChangeRes);
    applyUserRights();
    // Nothing is selected yet: the row buttons wait for a selection.
    m_modify->setEnabled(false);
    m_delete->setEnabled(false);
}

void Widget_DeviceManagement::notify(int textId)
{
    m_lastNotice = uiText(textId);
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        helper->showText(m_lastNotice);
}

// A lacking right is told by the button when it is clicked, not by a grey button.
void Widget_DeviceManagement::applyUserRights()
{
    for (QPushButton *b : {m_add, m_search})
        b->setEnabled(true);
}

// The table sits directly on the devices model with no proxy between, so a view row is also the
// model row. This is the current row, which need not be the only selected one.
ZKDevice *Widget_DeviceManagement::currentDevice() const
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    const QModelIndex current = m_table->currentIndex();
    return devices && current.isValid() ? devices->deviceAt(current.row()) : nullptr;
}

// One selected row allows modifying and deleting, several allow only deleting, and none allows
// neither. Remote configuration needs exactly one row whose device offers it and is online at this
// moment; a login that comes later reaches the button only through followLogin().
void Widget_DeviceManagement::updateButtons()
{
    m_remoteConfig->setVisible(bool(currentRunner()));
    const QModelIndexList rows = m_selection ? m_selection->selectedRows() : QModelIndexList();
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    if (rows.size() == 1) {
        ZKDevice *device = devices ? devices->deviceAt(rows.first().row()) : nullptr;
        m_modify->setEnabled(true);
        m_delete->setEnabled(true);
        m_remoteConfig->setEnabled(device && device->offersRemoteConfig() && device->status() == ZKDevice::Online);
    } else {
        m_modify->setEnabled(false);
        m_delete->setEnabled(rows.size() > 1);
        m_remoteConfig->setEnabled(false);
    }
}

void Widget_DeviceManagement::selectionChangedResponse(const QItemSelection &, const QItemSelection &)
{
    updateButtons();
}

void Widget_DeviceManagement::curuserChangeRes()
{
    // Clearing the selection reaches updateButtons() only if something was selected, so the row
    // buttons are also disabled directly below.
    m_table->clearSelection();
    applyUserRights();
    m_delete->setEnabled(false);
    m_modify->setEnabled(false);
}

// Called by the device being followed. A failed login disables the button, as does having no
// followed device.
void Widget_DeviceManagement::deviceLoginStatus(bool ok)
{
    m_remoteConfig->setEnabled(ok && m_followed && m_followed->offersRemoteConfig());
}

// One device is followed at a time. The old connection is cut first, so that a late login of an
// earlier device cannot switch the button; passing null just ends the following.
void Widget_DeviceManagement::followLogin(ZKDevice *device)
{
    if (m_followed)
        disconnect(m_followed.data(), &ZKDevice::loginSuccessful, this, &Widget_DeviceManagement::deviceLoginStatus);
    m_followed = device;
    if (device)
        connect(device, &ZKDevice::loginSuccessful, this, &Widget_DeviceManagement::deviceLoginStatus);
}

void Widget_DeviceManagement::addDevice()
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    if (!devices || !ZKRights::check(ZKRights::DeviceAdd))
        return;
    auto *form = new Widget_Device_Add(nullptr, nullptr, 0);
    Dialog_Base dialog(form, uiText(kDeviceManagementAddText), this);
    form->focusName();
    const int result = run(&dialog);
    auto *device = qobject_cast<ZKDevice *>(dialog.resultObject());
    if (result != ResultAccept || !device)
        return;
    // The model deletes a device it refuses; follow the login only of one it took.
    const bool added = devices->addDevice(device, true) == 0;
    // The new device has yet to log in, so the button waits for deviceLoginStatus().
    m_remoteConfig->setEnabled(false);
    // The test of added must stay first: a refused device has been deleted and must not be
    // touched. From here on the model owns the device.
    if (added && device->offersRemoteConfig())
        followLogin(device);
}

// Both the button and a double click lead here, so the method looks for a device itself and does
// not rely on the button's state. The form returns its edits in a separate device, and the stored
// one changes only through the model.
void Widget_DeviceManagement::modifyDevice()
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    ZKDevice *stored = currentDevice();
    if (!devices || !stored || !ZKRights::check(ZKRights::DeviceModify))
        return;
    // Read before the dialog opens, because the status can change while it is open.
    const bool wasOnline = stored->status() == ZKDevice::Online;
    auto *form = new Widget_Device_Add(stored, nullptr, 0);
    Dialog_Base dialog(form, uiText(kModifyTitle), this);
    form->focusName();
    const int result = run(&dialog);
    // Owned before the result is tested, so the copy is freed on every way out, a cancelled dialog
    // included.
    std::unique_ptr<ZKDevice> copy(qobject_cast<ZKDevice *>(dialog.resultObject()));
    if (result != ResultAccept || !copy)
        return;
    if (copy->offersRemoteConfig()) {
        m_remoteConfig->setEnabled(true);
        // Must be worked out before modifyDevice(), while stored still has its old values. An
        // online device that only got a new name keeps the button enabled; a new password disables
        // it until the next login is reported.
        const bool newLogin = !wasOnline || copy->User != stored->User || copy->Password != stored->Password;
        if (newLogin) {
            m_remoteConfig->setEnabled(false);
            // The stored device is followed, not the copy, which is deleted when this method
            // returns. Connecting before modifyDevice() means that a login it sets off is not
            // missed.
            followLogin(stored);
        }
    } else {
        m_remoteConfig->setEnabled(false);
    }
    devices->modifyDevice(copy.get());
}

void Widget_DeviceManagement::deleteDevice()
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    if (!devices || !m_selection || !ZKRights::check(ZKRights::DeviceDelete))
        return;
    Dialog_Base dialog(new Widget_ConfirmBox(uiText(kDeleteQuestion)), uiText(kDeviceListTitle), this);
    // The confirm box answers yes with ResultDone, unlike the forms, which use ResultAccept.
    if (run(&dialog) != ResultDone)
        return;
    // The rows are read after the question, so what is deleted is the selection as it stands at
    // that time.
    devices->deleteDevice(m_selection->selectedRows());
    updateButtons();
}

void Widget_DeviceManagement::remoteConfiguration()
{
    ZKDevice *device = currentDevice();
    // This right is checked for the single device by its ID, while adding, modifying and deleting
    // ask for the right in general.
    if (!device || !ZKRights::check(ZKRights::DeviceRemoteConfig, device->ID))
        return;
    // Checked again here because the button is not updated at every change of status: a device may
    // have gone offline since its row was selected.
    if (device->status() != ZKDevice::Online) {
        notify(kNotOnlineText);
        return;
    }
    if (const RemoteConfigRunner runner = currentRunner())
        runner(device, this);
}

void Widget_DeviceManagement::showOnlineDevice()
{
    // addFoundDevices asks for no right itself, so the check belongs here, with its caller.
    if (!ZKRights::check(ZKRights::DeviceAdd))
        return;
    addFoundDevices(this, kDeviceListTitle, kDeviceManagementAddText);
}

// Runs two dialogs in turn: the search, then a form for the login data. Devices are added only if
// both end with ResultAccept and at least one was chosen. It is given its parent and titles, so it
// does not depend on the state of a page.
void Widget_DeviceManagement::addFoundDevices(QWidget *parent, int searchTitle, int addTitle)
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    if (!devices)
        return;
    auto *search = new Widget_Device_Online(kSearchFamilies);
    Dialog_Base searchDialog(search, uiText(searchTitle), parent);
    const int found = run(&searchDialog);
    const QList<ZKDevice *> chosen = search->selectedDevices;
    // Login type 0 logs in by the device ID the search reported, when it is a full one.
    const bool byId = search->loginType == 0;
    // Gives an empty string when the address is to be used: with another login type, or when the
    // reported ID is too short. An ID of 10 characters is used, one of 9 is not.
    auto idOf = [byId](const ZKDevice *one) {
        return byId && one->searchText.size() >= kMinDeviceIdLength ? one->searchText : QString();
    };
    if (found == ResultAccept && !chosen.isEmpty()) {
        auto *form = new Widget_Device_Add(nullptr, nullptr, 1);
        if (chosen.size() == 1) {
            ZKDevice *one = chosen.first();
            form->batchMode = 0;
            // The name the search found stays, as it does for several: the operator only adds
            // the user and password, and may still rename it.
            form->setNameText(foundName(one));
            const QString id = idOf(one);
            form->setAddressText(id.isEmpty() ? one->Address : id);
            form->setPortValue(one->Port);
            form->setChannelCount(int(one->ChannelNum));
            form->setFactoryIndex(one->FactoryType, true);
            form->disableAddress();
            form->disablePort();
        } else {
            // For several devices the form only collects the user and password, which are then
            // given to all of them; names, addresses and ports come from the search.
            form->setBatchCount(int(chosen.size()));
            form->disableName();
            form->disablePort();
            form->disableAddress();
        }
        // Framed once the form has its final size.
        Dialog_Base addDialog(form, uiText(addTitle), parent);
        form->focusUser();
        const int result = run(&addDialog);
        // The device the form filled is not used: the found devices carry what the search saw.
        delete addDialog.resultObject();
        if (result == ResultAccept) {
            QList<ZKDevice *> copies;
            // The login data goes into the found device first and is copied from there. The ID
            // then replaces the address in the copy alone, so the entry in the search list keeps
            // its real address.
            for (ZKDevice *one : chosen) {
                one->User = form->userText();
                one->Password = form->passwordText();
                // Several at once: each keeps the name it reported; one without a name is named
                // by its address and port.
                one->Name = chosen.size() == 1 ? form->nameText() : foundName(one);
                // The model gets new devices, because the found ones come from the search list,
                // which may be cleared by another search.
                auto *device = new ZKDevice;
                *device = *one;
                const QString id = idOf(one);
                // IDType must match what Address holds, so the two are changed together; the port
                // stays as found.
                if (!id.isEmpty()) {
                    device->Address = id;
                    device->IDType = deviceAddressKind(id);
                }
                copies.append(device);
            }
            // The copies are handed to the model and not deleted here.
            if (copies.size() == 1)
                devices->addDevice(copies.first(), true);
            else
                devices->addDevices(copies);
        }
    }
    // Reached whatever the two dialogs returned, so a search still running after a cancel is
    // stopped too.
    search->stopSearch();
}

void registerDeviceManagementPages(std::function<Widget_DeviceManagement::RemoteConfigRunner()> source)
{
    // Set before the page kind is registered, so that a page finds the runner when its constructor
    // decides whether to show the button.
    Widget_DeviceManagement::setRemoteConfigSource(std::move(source));
    FeaturePageKind page;
    page.objectName = FeaturePages::objectNameOf(FeaturePages::Device);
    page.create = [](QWidget *mainWindow) -> QWidget * { return new Widget_DeviceManagement(mainWindow); };
    // Both callbacks take a plain widget and test its type: for another kind of page this one
    // gives null and the next does nothing.
    page.hostWindow = [](QWidget *p) -> QWidget * {
        auto *devices = qobject_cast<Widget_DeviceManagement *>(p);
        return devices ? devices->parentWindow() : nullptr;
    };
    page.setHostWindow = [](QWidget *p, QWidget *window) {
        if (auto *devices = qobject_cast<Widget_DeviceManagement *>(p))
            devices->setParentWindow(window);
    };
    FeaturePages::registerKind(page);
}
