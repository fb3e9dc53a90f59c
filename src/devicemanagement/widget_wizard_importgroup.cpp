/*
 * Builds the page on which devices from the left-hand list are put into the groups of the tree on
 * the right, and on which the device list is written to or read from a file. The shared models
 * hold the data; the slots check a right, change a model, and refresh() brings the list items up
 * to date. On import, importFrom checks the file and its passphrase before readDeviceList changes
 * a model. That adds ordinary devices first, then virtual ones built on them, then groups naming
 * either, with m_importedNames leading from names in the file to devices.
 */
#include "widget_wizard_importgroup.h"
#include "devicemanagementrights.h"

#include "deviceaddresskind.h"
#include "widget_device_add.h"
#include "widget_device_add_virtual.h"
#include "widget_device_item.h"
#include "widget_device_items.h"
#include "widget_devicemanagement.h"
#include "widget_filepassphrase.h"

#include "common/appconfig.h"
#include "common/itemnames.h"
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "db/zkcuruserright.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkrightactions.h"
#include "db/zkusersmodel.h"
#include "db/zkvirtualchannel.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zkdevice.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "widgets/dialog_base.h"
#include "widgets/groupview.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/zkitemdelegate.h"
#include "common/skinfont.h"

#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

constexpr int kDevicesLabel = 1199;
constexpr int kAddVirtualText = 1200;
constexpr int kAddDeviceText = 1201;
constexpr int kLanSearchText = 1202;
constexpr int kImportText = 1203;
constexpr int kImportAllText = 1204;
constexpr int kGroupsLabel = 1205;
constexpr int kAllDevicesText = 1206;
constexpr int kChannelAddedText = 1207;
constexpr int kDeviceAddedText = 1208;
constexpr int kNoTargetText = 1210;
constexpr int kAllAddedText = 1211;
constexpr int kLanSearchTitle = 1212;
constexpr int kNoRealDeviceText = 1213;
constexpr int kModifyVirtualTitle = 1214;
constexpr int kDefaultGroupName = 1215;
constexpr int kAddGroupText = 1627;
constexpr int kModifyText = 1628;
constexpr int kDeleteText = 1629;
constexpr int kExportText = 2090;
constexpr int kImportFileText = 2091;
constexpr int kSortText = 2133;
// Texts of the device-list file's dialogs and outcomes.
constexpr int kIncludePasswordsQuestion = 3725;
constexpr int kIncludePasswordsAnswer = 3733;
constexpr int kWithoutPasswordsAnswer = 3734;
constexpr int kExportTitle = 3726;
constexpr int kNotWrittenText = 3727;
constexpr int kNotReadText = 3728;
constexpr int kRefusedText = 3729;
constexpr int kImportedText = 3731;
constexpr int kPassphraseTitle = 3750;
constexpr int kWrongPassphraseText = 3757;
constexpr int kTooLongToWriteText = 8150;
constexpr int kShownNameLength = 40;
// The two model calls report success by different values, addDeviceToGroup by 1 and addChannel by
// 0, so their results cannot share one check.
constexpr int kDeviceAddSuccess = 1;
constexpr int kChannelAddSuccess = 0;
constexpr int kFileNoticeMs = 3000;
const char kDefaultFileName[] = "Device.xml";

// Built at its first use and shared by all pages. While it is empty, chooseFile falls back to the
// Qt file dialogs.
Widget_Wizard_ImportGroup::FileChooser &fileChooser()
{
    static Widget_Wizard_ImportGroup::FileChooser chooser;
    return chooser;
}

QPushButton *textButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// "Hall" becomes Hall_0, "Hall_3" Hall_4, "Hall_x" Hall_1; parts after the second are dropped.
QString nextVirtualName(const QString &name)
{
    // toInt gives 0 for a part that is not a number, which is why "Hall_x" goes on with 1.
    const QStringList parts = name.split(QLatin1Char('_'));
    if (parts.size() < 2)
        return name + QStringLiteral("_0");
    return parts.at(0) + QLatin1Char('_') + QString::number(parts.at(1).toInt() + 1);
}

// Returns an empty string when the operator cancels. The suggested path is used for saving; the
// open dialog starts in the home directory instead. An installed chooser replaces both dialogs and
// gets all the arguments.
QString chooseFile(QWidget *parent, bool save, const QString &suggested)
{
    if (fileChooser())
        return fileChooser()(parent, save, suggested);
    const QString filter = QStringLiteral("*.xml");
    // A picker only, as every file dialog of the console: it deletes or renames nothing.
    const QFileDialog::Options options = QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly;
    return save ? QFileDialog::getSaveFileName(parent, QString(), suggested, filter, nullptr, options)
                : QFileDialog::getOpenFileName(parent, QString(), QDir::homePath(), filter, nullptr, options);
}

// The passphrase typed in its dialog; empty when the operator cancelled.
QString askPassphrase(QWidget *parent, Widget_FilePassphrase::Purpose purpose)
{
    Dialog_Base dialog(new Widget_FilePassphrase(purpose), uiText(kPassphraseTitle), parent);
    if (Widget_DeviceManagement::runModal(&dialog) != ResultAccept)
        return {};
    // The result object is deleted here once its text is copied. If there is no ZkTextResult, the
    // text stays empty and callers treat that like a cancel.
    auto *text = qobject_cast<ZkTextResult *>(dialog.resultObject());
    const QString passphrase = text ? text->text() : QString();
    delete text;
    return passphrase;
}

} // namespace

// An empty chooser brings the Qt dialogs back.
void Widget_Wizard_ImportGroup::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

// The order of the calls matters: createViews puts the tree into the layout that buildForm made,
// and createConnections uses the tree and selection model that createViews stores. The default
// group is made before the tree, so the page does not open without a group.
Widget_Wizard_ImportGroup::Widget_Wizard_ImportGroup(QWidget *parent)
    : QFrame(parent)
    , m_parentWindow(parent)
{
    setObjectName(FeaturePages::objectNameOf(FeaturePages::Import));
    buildForm();
    ensureDefaultGroup();
    createViews();
    createConnections();
    // The filter is hidden but still filled, and its index 0 keeps all devices in the list.
    m_deviceFilter->hide();
    retranslateTexts();
    // One of these three flags is enough to keep the button. retranslateTexts does not touch its
    // visibility, so the choice made here stays.
    if (!AppConfig::editionFlag(9) && !AppConfig::editionFlag(10) && !AppConfig::editionFlag(11))
        m_addVirtual->hide();
}

Widget_Wizard_ImportGroup::~Widget_Wizard_ImportGroup() = default;

// Lays out three columns: the device list, the transfer buttons and the groups. createViews later
// reaches the right column by its position, so the order in which the columns are added is part of
// the contract between the two methods.
void Widget_Wizard_ImportGroup::buildForm()
{
    setMinimumWidth(440);
    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(10, 10, 10, 4);

    auto *left = new QVBoxLayout;
    m_label2 = new QLabel(this);
    m_label2->setObjectName(QStringLiteral("label_2"));
    m_label2->setMaximumHeight(25);
    m_label2->setFont(SkinFont::font());
    m_deviceFilter = new QComboBox(this);
    m_deviceFilter->setObjectName(QStringLiteral("Device_comboBox"));
    // As wide as their texts and icons need, in every edition's language file.
    m_addVirtual = textButton(this, "Add_VirtualDev_Btn");
    m_addVirtual->setFixedHeight(25);
    m_addVirtual->setMinimumWidth(150);
    m_addDevice = textButton(this, "Add_dev_Btn");
    m_addDevice->setFixedHeight(25);
    m_addDevice->setMinimumWidth(150);
    m_showOnline = textButton(this, "m_pShowOnlineDev");
    m_allShow = textButton(this, "AllShowBtn");
    m_allShow->setMaximumSize(25, 25);
    m_allHide = textButton(this, "AllHideBtn");
    m_allHide->setMaximumSize(25, 25);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("deviceScrollArea"));
    m_scrollArea->setWidgetResizable(true);
    // The adding buttons have a row of their own: beside the search and the show and hide
    // buttons they did not fit the wizard's width once "Add Virtual Device" was shown.
    auto *addButtons = new QHBoxLayout;
    addButtons->addWidget(m_addVirtual);
    addButtons->addWidget(m_addDevice);
    addButtons->addStretch();
    auto *leftButtons = new QHBoxLayout;
    leftButtons->addWidget(m_showOnline);
    leftButtons->addStretch();
    leftButtons->addWidget(m_allShow);
    leftButtons->addWidget(m_allHide);
    left->addWidget(m_label2);
    left->addWidget(m_deviceFilter);
    left->addLayout(addButtons);
    left->addLayout(leftButtons);
    left->addWidget(m_scrollArea);

    auto *middle = new QGridLayout;
    m_importBtn = textButton(this, "m_pImportBtn");
    m_importBtn->setMinimumSize(140, 25);
    m_importAllBtn = textButton(this, "m_pImporAllBtn");
    m_importAllBtn->setMinimumSize(140, 25);
    m_exportDevice = textButton(this, "m_pExportDevice");
    m_importDevice = textButton(this, "m_pImportDevice");
    m_sort = textButton(this, "m_pSort");
    middle->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 0);
    middle->addWidget(m_importBtn, 1, 0);
    middle->addWidget(m_importAllBtn, 2, 0);
    middle->addWidget(m_exportDevice, 3, 0);
    middle->addWidget(m_importDevice, 4, 0);
    middle->addWidget(m_sort, 7, 0);
    middle->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 8, 0);

    auto *right = new QVBoxLayout;
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setMaximumHeight(25);
    m_addGroup = textButton(this, "AddGroup_Btn");
    m_modifyGroup = textButton(this, "ModifyGroup_Btn");
    m_deleteGroup = textButton(this, "DeleteGroup_Btn");
    m_sortGroup = textButton(this, "SortGroup_Btn");
    for (QPushButton *b : {m_addGroup, m_modifyGroup, m_deleteGroup}) {
        b->setMinimumSize(85, 25);
        b->setMaximumSize(100, 25);
    }
    auto *groupButtons = new QHBoxLayout;
    groupButtons->addWidget(m_addGroup);
    groupButtons->addWidget(m_modifyGroup);
    groupButtons->addWidget(m_deleteGroup);
    groupButtons->addWidget(m_sortGroup);
    groupButtons->addStretch();
    right->addWidget(m_label);
    right->addLayout(groupButtons);
    // The group tree view goes below, in createViews.

    columns->addLayout(left, 1);
    columns->addLayout(middle, 0);
    columns->addLayout(right, 1);

    // These seven buttons lose the individual names given by textButton and share one. button()
    // therefore maps the individual names to the members instead of searching by object name.
    for (QPushButton *b : {m_deleteGroup, m_modifyGroup, m_addGroup, m_addVirtual, m_addDevice, m_importBtn,
                           m_importAllBtn})
        b->setObjectName(QStringLiteral("pushbutton"));
}

QPushButton *Widget_Wizard_ImportGroup::button(const QString &name) const
{
    const QHash<QString, QPushButton *> byName = {
        {QStringLiteral("Add_VirtualDev_Btn"), m_addVirtual}, {QStringLiteral("Add_dev_Btn"), m_addDevice},
        {QStringLiteral("m_pShowOnlineDev"), m_showOnline},   {QStringLiteral("AllShowBtn"), m_allShow},
        {QStringLiteral("AllHideBtn"), m_allHide},            {QStringLiteral("m_pImportBtn"), m_importBtn},
        {QStringLiteral("m_pImporAllBtn"), m_importAllBtn},   {QStringLiteral("m_pExportDevice"), m_exportDevice},
        {QStringLiteral("m_pImportDevice"), m_importDevice},  {QStringLiteral("m_pSort"), m_sort},
        {QStringLiteral("AddGroup_Btn"), m_addGroup},         {QStringLiteral("ModifyGroup_Btn"), m_modifyGroup},
        {QStringLiteral("DeleteGroup_Btn"), m_deleteGroup},   {QStringLiteral("SortGroup_Btn"), m_sortGroup},
    };
    // A name that is not in the table gives a null pointer.
    return byName.value(name);
}

// Runs once for each page built and acts only on an empty model: existing groups are left alone,
// and an operator who deletes them all gets a default group when the page is next created.
void Widget_Wizard_ImportGroup::ensureDefaultGroup()
{
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    if (groups && groups->groups().isEmpty())
        groups->addGroup(uiText(kDefaultGroupName));
}

void Widget_Wizard_ImportGroup::createViews()
{
    m_deviceFilter->setItemDelegate(new ZkItemDelegate(m_deviceFilter));
    // Made without a parent because setWidget hands it to the scroll area, which then owns it.
    m_pDeviceListItem = new Widget_Device_Items;
    m_pDeviceListItem->setObjectName(QStringLiteral("deviceitems"));
    m_scrollArea->setWidget(m_pDeviceListItem);

    m_groupView = new GroupView(this);
    m_groupView->setAcceptDrops(true);
    m_groupView->setDragEnabled(true);
    m_groupView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_groupView->setAnimated(true);
    m_groupView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Index 2 is the right column, after left at 0 and middle at 1. A column inserted before it in
    // buildForm would send the tree to the wrong place.
    if (auto *right = qobject_cast<QBoxLayout *>(layout()->itemAt(2)->layout()))
        right->addWidget(m_groupView);
    // Read once here and used by the handlers later. A view that is given another model gets a new
    // selection model, so this would then have to be read again and reconnected.
    m_selection = m_groupView->selectionModel();

    m_modifyGroup->setEnabled(false);
    m_deleteGroup->setEnabled(false);
    m_sortGroup->hide();
    // Needs m_pDeviceListItem to exist, because filling the filter also fills the list through
    // currentIndexChangedResponse.
    fillDeviceFilter();
    setButtonIcons();
    applyUserRights();
    // Queued because the request comes from the very list that the edit changes, and handling it
    // opens a modal dialog. The list's own handler has returned before any of that starts.
    connect(m_pDeviceListItem, &Widget_Device_Items::modifyVirtualDevRequest, this,
            &Widget_Wizard_ImportGroup::modifyVirtualDeviceRequest, Qt::QueuedConnection);
}

void Widget_Wizard_ImportGroup::createConnections()
{
    connect(m_allShow, &QPushButton::clicked, this, &Widget_Wizard_ImportGroup::showall);
    connect(m_allHide, &QPushButton::clicked, this, &Widget_Wizard_ImportGroup::hideall);
    connect(m_showOnline, &QPushButton::clicked, this, &Widget_Wizard_ImportGroup::showOnlineDev);
    connect(m_addDevice, &QPushButton::clicked, this, &Widget_Wizard_ImportGroup::addDevice);
    // Clears the mode first, since addVirtualDevice serves both adding and modifying and reads
    // this flag to tell them apart.
    connect(m_addVirtual, &QPushButton::clicked, this, [this] {
        m_virtualEditMode = false;
        addVirtualDevice();
    });
    connect(m_importBtn, &QPushButton::clicked, this, &Widget_Wizard_ImportGroup::importSelected);
    connect(m_importAllBtn, &QPushButton::clicked, this, &Widget_Wizard_ImportGroup::importAll);
    connect(m_exportDevice, &QPushButton::clicked, this, &Widget_Wizard_ImportGroup::exportDevice);
    connect(m_importDevice, &QPushButton::clicked, this, &Widget_Wizard_ImportGroup::importDevice);
    connect(m_sort, &QPushButton::clicked, this, &Widget_Wizard_ImportGroup::SortClicked);
    connect(m_sortGroup, &QPushButton::clicked, this, &Widget_Wizard_ImportGroup::GroupSortClicked);
    connect(m_addGroup, &QPushButton::clicked, m_groupView, &GroupView::addGroup);
    // modifyItem is overloaded; qOverload<> selects the version without arguments, as the click
    // has nothing to pass that names an item.
    connect(m_modifyGroup, &QPushButton::clicked, m_groupView, qOverload<>(&GroupView::modifyItem));
    connect(m_deleteGroup, &QPushButton::clicked, m_groupView, &GroupView::deleteItem);
    connect(m_deviceFilter, &QComboBox::currentIndexChanged, this,
            &Widget_Wizard_ImportGroup::currentIndexChangedResponse);
    if (m_selection)
        connect(m_selection, &QItemSelectionModel::selectionChanged, this,
                &Widget_Wizard_ImportGroup::selectionChangedResponse);
    // The devices model and, below, the group view announce changes with the same arguments, a
    // list of devices and a flag, so one slot serves both.
    if (ZKDevicesModel *devices = Model_ServiceLocator::devicesModel())
        connect(devices, &ZKDevicesModel::refresh, this, &Widget_Wizard_ImportGroup::refresh);
    connect(m_groupView, &GroupView::refresh, this, &Widget_Wizard_ImportGroup::refresh);
    if (ZKUsersModel *users = Model_ServiceLocator::usersModel())
        connect(users, &ZKUsersModel::curUserChangeSingal, this, &Widget_Wizard_ImportGroup::curuserChangeRes);
    connect(m_groupView, &QAbstractItemView::clicked, this, &Widget_Wizard_ImportGroup::treeItemGroupDevMapToRealDev);
}

// Sets the texts and also decides which of the file and sorting buttons are visible, so calling it
// again resets their visibility from the edition flags.
void Widget_Wizard_ImportGroup::retranslateTexts()
{
    m_label2->setText(uiText(kDevicesLabel));
    m_addVirtual->setText(uiText(kAddVirtualText));
    m_addDevice->setText(uiText(kAddDeviceText));
    m_showOnline->setText(uiText(kLanSearchText));
    m_importBtn->setText(uiText(kImportText));
    m_importAllBtn->setText(uiText(kImportAllText));
    m_exportDevice->setText(uiText(kExportText));
    m_importDevice->setText(uiText(kImportFileText));
    m_sort->setText(uiText(kSortText));
    m_label->setText(uiText(kGroupsLabel));
    m_addGroup->setText(uiText(kAddGroupText));
    m_modifyGroup->setText(uiText(kModifyText));
    m_deleteGroup->setText(uiText(kDeleteText));
    m_sortGroup->setText(uiText(kSortText));

    // Which editions offer the file and the sorting.
    bool file = false;
    bool sort = false;
    bool groupSort = false;
    // The order of these tests is the rule, since a later one overrides an earlier one. With flags
    // 15, 53 and 9 all set, 15 turns everything on, 53 turns everything off and 9 turns the file
    // buttons back on, so the file is offered without any sorting.
    if (AppConfig::editionFlag(31))
        file = true;
    if (AppConfig::editionFlag(34))
        file = sort = groupSort = true;
    if (AppConfig::editionFlag(26))
        groupSort = true;
    if (AppConfig::editionFlag(15))
        file = groupSort = sort = true;
    if (AppConfig::editionFlag(53))
        file = groupSort = sort = false;
    if (AppConfig::editionFlag(9))
        file = true;
    m_exportDevice->setVisible(file);
    m_importDevice->setVisible(file);
    m_sort->setVisible(sort);
    m_sortGroup->setVisible(groupSort);
}

void Widget_Wizard_ImportGroup::setButtonIcons()
{
    auto icon = [](const char *name) { return QIcon(Model_ServiceLocator::iconPath(QLatin1String(name))); };
    for (QPushButton *b : {m_addVirtual, m_addDevice, m_showOnline, m_allShow, m_allHide, m_addGroup,
                           m_modifyGroup, m_deleteGroup, m_importBtn, m_importAllBtn, m_exportDevice,
                           m_importDevice, m_sort, m_sortGroup})
        b->setIconSize(QSize(18, 18));
    m_deleteGroup->setIcon(icon("delete"));
    m_modifyGroup->setIcon(icon("modify"));
    m_addGroup->setIcon(icon("add"));
    m_addVirtual->setIcon(icon("add"));
    m_addDevice->setIcon(icon("add"));
    m_showOnline->setIcon(icon("add-online-device"));
    m_allShow->setIcon(icon("statusbarhide"));
    m_allHide->setIcon(icon("doubel_up"));
}

// A lacking right is told by the button when it is clicked (each one asks the table), not by a
// grey button.
void Widget_Wizard_ImportGroup::applyUserRights()
{
    for (QPushButton *b : {m_addVirtual, m_addDevice, m_showOnline, m_exportDevice, m_importDevice, m_addGroup,
                           m_importBtn, m_importAllBtn, m_sortGroup})
        b->setEnabled(true);
    // The slot ignores its arguments and asks m_selection, so empty selections will do. It sets
    // Modify and Delete, which depend on the selected row and are therefore missing from the loop
    // above.
    selectionChangedResponse({}, {});
}

void Widget_Wizard_ImportGroup::curuserChangeRes()
{
    applyUserRights();
}

void Widget_Wizard_ImportGroup::selectionChangedResponse(const QItemSelection &, const QItemSelection &)
{
    // Without a selection model, or with no row selected, both buttons go grey.
    const bool one = m_selection && m_selection->selectedRows().size() == 1;
    m_modifyGroup->setEnabled(one);
    m_deleteGroup->setEnabled(one);
}

// Keeps the text in m_lastNotice even when there is no message helper to show it.
void Widget_Wizard_ImportGroup::notify(const QString &text)
{
    m_lastNotice = text;
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        helper->showText(text);
}

void Widget_Wizard_ImportGroup::notify(int textId)
{
    notify(uiText(textId));
}

// ---------------------------------------------------------------------------------------------
// The device list

void Widget_Wizard_ImportGroup::fillDeviceFilter()
{
    // Clearing, adding the first item and setting the index would each emit currentIndexChanged
    // and rebuild the device list. Blocked, they leave one rebuild, made by the explicit call at
    // the end.
    const QSignalBlocker block(m_deviceFilter);
    m_deviceFilter->clear();
    m_deviceFilter->addItem(uiText(kAllDevicesText));
    if (ZKDevicesModel *devices = Model_ServiceLocator::devicesModel())
        for (const ZKDevice *d : devices->devices())
            m_deviceFilter->addItem(d->Name);
    m_deviceFilter->setCurrentIndex(0);
    currentIndexChangedResponse(0);
}

// Index 0 stands for all devices and the names follow from 1, so index 3 means deviceAt(2). This
// holds while fillDeviceFilter adds the names in the model's order. A negative index, as from an
// emptied combo box, leaves the list as it is.
void Widget_Wizard_ImportGroup::currentIndexChangedResponse(int index)
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    if (index < 0 || !devices)
        return;
    m_pDeviceListItem->clearItems();
    if (index == 0)
        m_pDeviceListItem->addItems(devices->devices());
    else if (ZKDevice *d = devices->deviceAt(index - 1))
        m_pDeviceListItem->addItem(d);
}

void Widget_Wizard_ImportGroup::refresh(QList<ZKDevice *> devices, int flag)
{
    // Tested before the sign of the flag, so a removal is carried out whatever value Deleted has.
    if (flag == ZKDevicesModel::Deleted) {
        m_pDeviceListItem->removeDevices(devices);
        return;
    }
    // Of the remaining negative flags only Changed is acted on; the others leave the items as they
    // are.
    if (flag < 0 && flag != ZKDevicesModel::Changed)
        return;
    QList<ZKDevice *> unlisted;
    for (ZKDevice *device : devices) {
        bool listed = false;
        // The loop does not stop at the device's own item, because virtual devices further on may
        // contain channels of this device and have to show its new state. An item may have no
        // device any more, hence the null check.
        for (Widget_Device_Item *item : m_pDeviceListItem->items()) {
            if (item->deviceId() == device->ID) {
                item->refresh();
                listed = true;
            }
            if (item->device() && item->device()->IsVirtualDevice)
                item->updateVirtualChannelStates(device);
        }
        if (!listed)
            unlisted << device;
    }
    // Only devices without an item get one: a listed device never gets a second.
    m_pDeviceListItem->addItems(unlisted);
}

void Widget_Wizard_ImportGroup::showall()
{
    m_pDeviceListItem->showAllChannels();
}

void Widget_Wizard_ImportGroup::hideall()
{
    m_pDeviceListItem->hideAllChannels();
}

void Widget_Wizard_ImportGroup::SortClicked()
{
    m_pDeviceListItem->sortByName();
    update();
}

void Widget_Wizard_ImportGroup::GroupSortClicked()
{
    if (!ZKRights::check(ZKRights::GroupSort))
        return;
    m_groupView->refreshView();
    update();
}

void Widget_Wizard_ImportGroup::addDevice()
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    if (!devices || !ZKRights::check(ZKRights::DeviceAdd))
        return;
    auto *form = new Widget_Device_Add(nullptr, nullptr, 0);
    // The dialog lives on the stack, so its result object is fetched while it still exists.
    Dialog_Base dialog(form, uiText(kAddDeviceText), this);
    form->focusName();
    const int result = Widget_DeviceManagement::runModal(&dialog);
    auto *device = qobject_cast<ZKDevice *>(dialog.resultObject());
    // A result of another type gives null in the cast and counts as no device, even when the
    // dialog was accepted.
    if (result != ResultAccept || !device)
        return;
    // The model announces the new device, and the list makes its item from that.
    devices->addDevice(device, true);
}

void Widget_Wizard_ImportGroup::showOnlineDev()
{
    if (!ZKRights::check(ZKRights::DeviceAdd))
        return;
    Widget_DeviceManagement::addFoundDevices(this, kLanSearchTitle, kAddDeviceText);
}

void Widget_Wizard_ImportGroup::modifyVirtualDeviceRequest()
{
    // The flag has to hold for the whole call, including the modal dialog inside it, and is
    // cleared afterwards so that it does not outlive this request.
    m_virtualEditMode = true;
    addVirtualDevice();
    m_virtualEditMode = false;
}

// One editor serves adding and modifying. m_virtualEditMode picks the right that is checked and
// the title, and skips the test for real devices. The edited devices go to the list widget, which
// applies them.
void Widget_Wizard_ImportGroup::addVirtualDevice()
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    if (!devices || !ZKRights::check(m_virtualEditMode ? ZKRights::DeviceModify : ZKRights::DeviceAdd))
        return;
    int title = kModifyVirtualTitle;
    if (!m_virtualEditMode) {
        const QList<ZKDevice *> all = devices->devices();
        // A virtual device is put together from channels of real ones, so at least one real device
        // with a channel count above zero is needed. Without one the operator gets a notice
        // instead of an empty editor.
        const bool anyReal = std::any_of(all.cbegin(), all.cend(), [](const ZKDevice *d) {
            return !d->IsVirtualDevice && d->ChannelNum > 0;
        });
        if (!anyReal) {
            notify(kNoRealDeviceText);
            return;
        }
        title = kAddVirtualText;
    }
    auto *editor = new Widget_Device_Add_Virtual(devices->devices());
    Dialog_Base dialog(editor, uiText(title), this);
    const int result = Widget_DeviceManagement::runModal(&dialog);
    auto *edited = qobject_cast<ZKVirtualDeviceList *>(dialog.resultObject());
    if (result != ResultAccept || !edited) {
        // Nobody else takes the result on this path, so it is deleted here, whether the dialog was
        // cancelled or returned another type; deleting null does nothing.
        delete dialog.resultObject();
        return;
    }
    // takeDevices empties the devices out of edited into this list. After the edits are applied,
    // qDeleteAll deletes whatever the list still holds, and then the emptied result object goes.
    QList<ZKDevice *> list = edited->takeDevices();
    m_pDeviceListItem->applyVirtualDeviceEdits(list);
    qDeleteAll(list);
    delete edited;
}

// ---------------------------------------------------------------------------------------------
// Moving into groups

QModelIndex Widget_Wizard_ImportGroup::importTarget() const
{
    // The target is the tree's current index, not its selection; callers check that it is valid.
    return m_groupView->currentIndex();
}

// Moves the ticked devices into the current tree item. For a ticked item with two selected
// channels it calls addChannel twice; with no channel selected it adds the whole device by one
// addDeviceToGroup call.
void Widget_Wizard_ImportGroup::importSelected()
{
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    if (!groups || !ZKRights::check(ZKRights::GroupImportDevices))
        return;
    const QModelIndex target = importTarget();
    // A channel is an end point of the tree and is refused as a target; groups and devices inside
    // groups go on to the model.
    if (!target.isValid() || groups->itemType(target) == ZKGroupsModel::ChannelItem) {
        notify(kNoTargetText);
        return;
    }
    const QList<Widget_Device_Item *> items = m_pDeviceListItem->items();
    for (Widget_Device_Item *item : items) {
        ZKDevice *device = item->device();
        // An item that has lost its device is reported and passed over, and the remaining items
        // are still handled.
        if (!device) {
            notify(kNoTargetText);
            continue;
        }
        if (!item->m_bDevIsChecked)
            continue;
        const QList<ZKGroupChannel *> channels = item->selectedChannels();
        if (channels.isEmpty()) {
            // The notice appears only when the model reports success.
            if (groups->addDeviceToGroup(device, target) == kDeviceAddSuccess)
                notify(kDeviceAddedText);
            continue;
        }
        // The groups model takes each channel over, also one it refuses.
        for (ZKGroupChannel *channel : channels) {
            if (groups->addChannel(channel, target) == kChannelAddSuccess)
                notify(kChannelAddedText);
        }
    }
}

// Adds whole devices and looks at neither the ticks nor the selected channels of the items. It
// adds one device after another, so those added before an item without a device ends the loop stay
// in the group.
void Widget_Wizard_ImportGroup::importAll()
{
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    if (!groups || !ZKRights::check(ZKRights::GroupImportDevices))
        return;
    const QModelIndex target = importTarget();
    if (!target.isValid() || groups->itemType(target) == ZKGroupsModel::ChannelItem) {
        notify(kNoTargetText);
        return;
    }
    const QList<Widget_Device_Item *> items = m_pDeviceListItem->items();
    for (Widget_Device_Item *item : items) {
        if (!item->device()) {
            notify(kNoTargetText);
            return;
        }
        groups->addDeviceToGroup(item->device(), target);
    }
    notify(kAllAddedText);
}

// Turns a click in the tree into a selection in the device list. A click on a channel is taken as
// a click on the device item above it; a click on a group selects nothing.
void Widget_Wizard_ImportGroup::treeItemGroupDevMapToRealDev(const QModelIndex &index)
{
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    if (!groups || !index.isValid())
        return;
    QModelIndex deviceIndex = index;
    const int kind = groups->itemType(index);
    if (kind == ZKGroupsModel::ChannelItem)
        deviceIndex = index.parent();
    else if (kind != ZKGroupsModel::GroupDeviceItem)
        return;
    // Checked again because the parent of a channel need not be a device item, and the cast below
    // is valid for that kind alone.
    if (groups->itemType(deviceIndex) != ZKGroupsModel::GroupDeviceItem)
        return;
    auto *groupDevice = static_cast<ZKGroupDevice *>(deviceIndex.internalPointer());
    if (groupDevice && groupDevice->device())
        m_pDeviceListItem->selectDevice(groupDevice->device());
}

// ---------------------------------------------------------------------------------------------
// The device-list file

bool Widget_Wizard_ImportGroup::exportTo(const QString &path, const QString &passphrase)
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    if (!devices || !groups)
        return false;
    QString tooLong;
    // The whole document is built in memory first, so a name that is too long is found before any
    // file is opened.
    const QByteArray document = DeviceListFile::write(devices->devices(), groups->groups(), passphrase, &tooLong);
    if (!tooLong.isEmpty()) {
        // Written, the file could not be read back: the operator shortens the name first.
        notify(uiText(kTooLongToWriteText).arg(tooLong.left(kShownNameLength) + QChar(0x2026)).arg(kMaxItemNameLength));
        return false;
    }
    QSaveFile file(path);
    // Each later step runs only if those before it succeeded, and an empty document counts as a
    // failure. The order is needed: the file has a valid handle only once it is open, and its mode
    // must be narrowed before the content goes in.
    bool written = !document.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Text);
    // Readable by its owner only, before anything is in it.
    written = written && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0;
    // A short write counts as a failure, hence the comparison with the full size.
    written = written && file.write(document) == document.size();
    // QSaveFile writes to a temporary file and commit puts it in the place of the target. Until
    // then a file already at that path keeps its old content, and cancelWriting below gives the
    // temporary one up.
    written = written && file.commit();
    if (!written) {
        file.cancelWriting();
        notify(kNotWrittenText);
        return false;
    }
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        helper->showMessage(QFileInfo(path).absoluteFilePath(), Model_MsgHelper::TextFile, kFileNoticeMs);
    // Set by hand because showMessage is used here in place of notify, which would have recorded
    // it.
    m_lastNotice = QFileInfo(path).absoluteFilePath();
    return true;
}

// Asks for the path, then whether passwords go along, then if needed for a passphrase; leaving any
// of the three ends the export before a file is opened.
void Widget_Wizard_ImportGroup::exportDevice()
{
    if (!ZKRights::check(ZKRights::DeviceListExport))
        return;
    const QString path = chooseFile(this, true, QDir::home().filePath(QLatin1String(kDefaultFileName)));
    if (path.isEmpty())
        return;
    // The buttons say what they do, and Cancel still cancels: the file is written only after one
    // of the two answers.
    auto *box = new Widget_ConfirmBox(uiText(kIncludePasswordsQuestion));
    box->setAnswers(uiText(kIncludePasswordsAnswer), uiText(kWithoutPasswordsAnswer));
    Dialog_Base question(box, uiText(kExportTitle), this);
    const int answer = Widget_DeviceManagement::runModal(&question);
    // ResultDone means with passwords and ResultAccept without. Any other result, such as closing
    // the dialog, is a cancel.
    if (answer != ResultDone && answer != ResultAccept)
        return;
    // Left empty for the answer without passwords. After the other answer an empty passphrase
    // means the operator cancelled, so the export stops there and does not go on without a
    // passphrase.
    QString passphrase;
    if (answer == ResultDone) {
        // The passwords leave only sealed under a passphrase the operator chooses.
        passphrase = askPassphrase(this, Widget_FilePassphrase::Export);
        if (passphrase.isEmpty())
            return;
    }
    exportTo(path, passphrase);
}

// Goes from the cheapest check to the dearest: the size, the parsing, then the passphrase. Each
// failure returns false before readDeviceList, so a refused file changes no model.
bool Widget_Wizard_ImportGroup::importFrom(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        notify(kNotReadText);
        return false;
    }
    DeviceListFile::Contents contents;
    // Starts out as the answer for an oversized file, which is then never read.
    DeviceListFile::Error error = DeviceListFile::Error::TooLarge;
    // The read is limited as well, since the file may grow after its size was taken. One byte
    // above the limit is allowed, so content that exceeds it is not cut down to a size that looks
    // permitted.
    if (file.size() <= DeviceListFile::kMaxFileSize)
        error = DeviceListFile::parse(file.read(DeviceListFile::kMaxFileSize + 1), &contents);
    if (error != DeviceListFile::Error::None) {
        notify(uiText(kRefusedText).arg(DeviceListFile::errorText(error)));
        return false;
    }
    if (contents.hasSealedPasswords()) {
        const QString passphrase = askPassphrase(this, Widget_FilePassphrase::Import);
        if (passphrase.isEmpty())
            return false;
        // Opens the passwords inside contents, so readDeviceList finds them in place afterwards.
        if (!DeviceListFile::openPasswords(&contents, passphrase)) {
            notify(kWrongPassphraseText);
            return false;
        }
    }
    readDeviceList(contents);
    notify(kImportedText);
    return true;
}

void Widget_Wizard_ImportGroup::importDevice()
{
    // The right is checked here and not in importFrom, so a direct caller of importFrom has to see
    // to it.
    if (!ZKRights::check(ZKRights::DeviceListImport))
        return;
    const QString path = chooseFile(this, false, QString());
    if (!path.isEmpty())
        importFrom(path);
}

// Finds the device that a name in the file means. Names from the current import come before names
// in the model: if "Gate" existed and the file's "Gate" was stored as "Gate_1", the file's "Gate"
// must lead to "Gate_1". The stored pointer is guarded, so a device deleted meanwhile falls
// through to the search by name. With realOnly set, virtual devices are passed over in both
// places.
ZKDevice *Widget_Wizard_ImportGroup::resolveDevice(const QString &name, bool realOnly) const
{
    if (ZKDevice *imported = m_importedNames.value(name).data()) {
        if (!realOnly || !imported->IsVirtualDevice)
            return imported;
    }
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    if (!devices)
        return nullptr;
    for (ZKDevice *d : devices->devices())
        if (d->Name == name && (!realOnly || !d->IsVirtualDevice))
            return d;
    return nullptr;
}

// Adds what the file describes to what is already there and removes nothing. Ordinary devices,
// virtual devices and groups follow in that order because each kind may refer by name to those
// before it.
void Widget_Wizard_ImportGroup::readDeviceList(const DeviceListFile::Contents &contents)
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    if (!devices || !groups)
        return;
    // Left over from an earlier import, these would make resolveDevice answer with devices of
    // another file.
    m_channelLists.clear();
    m_virtualNames.clear();
    m_virtualDevices.clear();
    m_importedNames.clear();

    // Taken before anything is added, so entries are compared with devices that were present at
    // the start and not with one another.
    const QList<ZKDevice *> present = devices->devices();
    QSet<QString> usedNames;
    for (const ZKDevice *d : present)
        usedNames.insert(d->Name);
    // Writes a present virtual device's channels in the text form the file uses, so they can be
    // compared with an entry directly. The comparison is of ordered lists: the same channels in
    // another order count as a different device.
    auto virtualTexts = [](const ZKDevice *d) {
        QStringList texts;
        for (const ZKVirtualChannel *vc : d->getVirtualChannels())
            texts << DeviceListFile::channelText(vc->realDevice ? vc->realDevice->Name : QString(), vc->ChannelNo);
        return texts;
    };

    // Pairs the name in the file with the device made for it, since that device may carry another
    // name by then.
    QList<QPair<QString, QPointer<ZKDevice>>> added;
    QList<ZKDevice *> newDevices;
    for (const DeviceListFile::DeviceEntry &entry : contents.devices) {
        // Already here: an ordinary device by address and port, a virtual one by name and channels.
        const ZKDevice *same = nullptr;
        for (const ZKDevice *d : present) {
            const bool match = entry.isVirtual
                ? d->IsVirtualDevice && d->Name == entry.name && virtualTexts(d) == entry.channels
                : !d->IsVirtualDevice && d->Address == entry.address && d->Port == entry.port;
            if (match) {
                same = d;
                break;
            }
        }
        if (same) {
            // The present device keeps its own name, user and password. Only the file's name for
            // it is remembered, so that groups and virtual devices in the file can find it.
            m_importedNames.insert(entry.name, const_cast<ZKDevice *>(same));
            continue;
        }
        // Virtual devices are set aside, because a real device they use may come later in the
        // file. The three lists grow together, and one index addresses the same device in each of
        // them.
        if (entry.isVirtual) {
            auto *device = new ZKDevice;
            device->Name = entry.name;
            device->User = entry.user;
            device->Password = entry.password;
            device->FactoryType = entry.factory;
            device->IDType = 0;
            device->IsVirtualDevice = true;
            m_channelLists.append(entry.channels);
            m_virtualNames.append(entry.name);
            m_virtualDevices.append(device);
            continue;
        }
        // With "Gate" and "Gate_1" both in use, a new "Gate" becomes "Gate_2". usedNames also
        // takes in each name given here, so two entries of the same name in one file end up apart.
        QString name = entry.name;
        for (int n = 1; usedNames.contains(name); ++n)
            name = entry.name + QLatin1Char('_') + QString::number(n);
        usedNames.insert(name);
        auto *device = new ZKDevice;
        device->Name = name;
        device->Address = entry.address;
        // The address kind is worked out from the address and not taken from the file.
        device->IDType = deviceAddressKind(entry.address);
        device->Port = entry.port;
        device->User = entry.user;
        device->Password = entry.password;
        device->FactoryType = entry.factory;
        if (!entry.info.isEmpty()) {
            // A copy, since entry is const and applyChannelNum works on the bytes before they go
            // into devInfo.
            QByteArray info = entry.info;
            DeviceListFile::applyChannelNum(info, entry);
            device->devInfo.assign(info.constData(), int(info.size()));
            device->initAfterLogin();
        }
        newDevices.append(device);
        added.append({entry.name, device});
    }
    // The model deletes the devices it refuses; the guarded pointers tell which it kept.
    if (!newDevices.isEmpty())
        devices->addDevices(newDevices);
    // A name that already leads to a device keeps it, so with repeated names in the file the first
    // one mapped wins.
    for (const auto &[name, device] : added)
        if (device && !m_importedNames.contains(name))
            m_importedNames.insert(name, device);

    // Placed here because virtual devices need the real ones just added, and the groups below may
    // name virtual devices.
    inportVirtualDevice(m_channelLists, m_virtualNames);

    for (const DeviceListFile::GroupEntry &entry : contents.groups) {
        // A group of the same name is reused and gains the members; a new one is made only when
        // there is none.
        ZKGroup *group = groups->groupByName(entry.name);
        if (!group)
            group = groups->addGroup(entry.name);
        if (!group) {
            qCWarning(lcDevice) << "device list: group" << entry.name << "could not be added";
            break;
        }
        for (int m = 0; m < entry.members.size(); ++m) {
            // Virtual devices are allowed here, as a group may hold them as members. A name that
            // leads to no device is passed over and the other members still go in.
            ZKDevice *device = resolveDevice(entry.members.at(m), false);
            if (!device)
                continue;
            const QList<DeviceListFile::GroupChannelEntry> listed = entry.memberChannels.value(m);
            // Older files name whole devices; newer ones the channels the group held.
            if (listed.isEmpty())
                groups->addDeviceToGroup(device, groups->indexOfGroup(group));
            else
                addListedChannels(device, listed, group);
        }
    }
}

// Adds single channels of one member to a group. For an ordinary device an entry's number is
// enough; for a virtual device the entry also names the real device behind the channel, and both
// must match one of its virtual channels.
void Widget_Wizard_ImportGroup::addListedChannels(ZKDevice *device,
                                                  const QList<DeviceListFile::GroupChannelEntry> &listed,
                                                  ZKGroup *group)
{
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    // Capped at kMaxChannels, whatever count the device reports. Channel numbers start at 0, so a
    // count of 4 admits 0 to 3 and an entry with 4 is dropped.
    const int count = int(qMin<unsigned>(device->ChannelNum, unsigned(ZKDevice::kMaxChannels)));
    for (const DeviceListFile::GroupChannelEntry &entry : listed) {
        // Made without a parent, so until addChannel takes it over, each early way out has to
        // delete it.
        auto *channel = new ZKGroupChannel(nullptr);
        if (!device->IsVirtualDevice) {
            if (entry.channel >= count) {
                delete channel;
                continue;
            }
            channel->NO = ushort(entry.channel);
            channel->setDevice(device);
        } else {
            ZKDevice *real = resolveDevice(entry.device, true);
            ZKVirtualChannel *vc = nullptr;
            for (ZKVirtualChannel *candidate : device->getVirtualChannels())
                if (real && candidate->realDevice == real && candidate->ChannelNo == entry.channel)
                    vc = candidate;
            if (!vc) {
                delete channel;
                continue;
            }
            // The number and the device are those of the real channel; the ID, the virtual device
            // and the flag tie it to its virtual owner.
            channel->NO = ushort(vc->ChannelNo);
            channel->VirtualChID = vc->ID;
            channel->setDevice(real);
            channel->setVirtualDevice(device);
            channel->isVirtual = true;
        }
        // The model takes the channel and deletes it when it refuses it.
        groups->addChannel(channel, groups->indexOfGroup(group));
    }
}

// Gives the virtual devices set aside by readDeviceList their channels, a free name and a place in
// the model. The arguments are copies: Virtualdevname receives the final names while
// m_virtualNames keeps those of the file. The loop ends at the shortest of the three lists.
void Widget_Wizard_ImportGroup::inportVirtualDevice(QList<QStringList> channallist, QList<QString> Virtualdevname)
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    if (!devices)
        return;
    for (int k = 0; k < Virtualdevname.size() && k < channallist.size() && k < m_virtualDevices.size(); ++k) {
        ZKDevice *device = m_virtualDevices.at(k).data();
        if (!device)
            continue;
        device->IsVirtualDevice = true;
        bool online = false;
        for (const QString &text : channallist.at(k)) {
            QString realName;
            int channel = 0;
            // Channel texts that cannot be split, or that name an unknown real device, are left
            // out; the device is built from the rest.
            if (!DeviceListFile::splitChannelText(text, &realName, &channel))
                continue;
            ZKDevice *real = resolveDevice(realName, true);
            if (!real)
                continue;
            quint64 mask = 0;
            // The text's channel number counts from 1 and addVirtualChannels is given one less, so
            // 3 becomes 2. One added channel whose real device is online is enough to make the
            // virtual device online.
            if (device->addVirtualChannels(real, channel - 1, mask) > 0 && real->status() == ZKDevice::Online)
                online = true;
        }
        if (online)
            device->setStatus(ZKDevice::Online);
        // Read anew for each device, because the one added in the previous turn now takes up a
        // name as well.
        const QList<ZKDevice *> all = devices->devices();
        auto taken = [&all](const QString &name) {
            return std::any_of(all.cbegin(), all.cend(), [&name](const ZKDevice *d) { return d->Name == name; });
        };
        QString name = Virtualdevname.at(k);
        // Repeats until the name is free: with "Hall" and "Hall_0" in use, "Hall" becomes "Hall_0"
        // and then "Hall_1".
        while (taken(name))
            name = nextVirtualName(name);
        Virtualdevname[k] = name;
        device->Name = name;
        // None of the listed channels could be added, so the device is dropped and not handed to
        // the model. Its entry in m_virtualDevices is cleared along with it.
        if (device->ChannelNum == 0) {
            qCWarning(lcDevice) << "device list: virtual device" << name << "has no channels";
            m_virtualDevices[k] = nullptr;
            delete device;
            continue;
        }
        // The name as the file has it, before any renaming, because the group entries in the file
        // still use it.
        const QString fileName = m_virtualNames.value(k);
        // addDevice reports success with 0. After a failure the device pointer is not used again
        // here.
        if (devices->addDevice(device, true) != 0) {
            qCWarning(lcDevice) << "device list: virtual device" << name << "could not be added";
            continue;
        }
        if (!m_importedNames.contains(fileName))
            m_importedNames.insert(fileName, device);
    }
}

// ---------------------------------------------------------------------------------------------

void registerImportGroupPages()
{
    // Gives the group view its link to the open channels as callbacks. DevMsgDistributor may have
    // no instance: the group and device questions then answer that nothing is open, and the close
    // requests do nothing. isChannelOpen is static and needs no instance.
    GroupView::OpenChannels open;
    open.isGroupOpen = [](ZKGroup *g) {
        DevMsgDistributor *d = DevMsgDistributor::instance();
        return d && d->isGroupOpen(g);
    };
    open.isGroupDeviceOpen = [](ZKGroupDevice *gd) {
        DevMsgDistributor *d = DevMsgDistributor::instance();
        return d && d->isGroupDeviceOpen(gd);
    };
    open.isChannelOpen = [](ZKGroupChannel *c) { return DevMsgDistributor::isChannelOpen(c); };
    open.closeGroup = [](ZKGroup *g) {
        if (DevMsgDistributor *d = DevMsgDistributor::instance())
            d->closeGroup(g);
    };
    open.closeGroupDevice = [](ZKGroupDevice *gd) {
        if (DevMsgDistributor *d = DevMsgDistributor::instance())
            d->closeGroupDevice(gd);
    };
    open.closeChannel = [](ZKGroupChannel *c) {
        if (DevMsgDistributor *d = DevMsgDistributor::instance())
            d->closeChannel(c);
    };
    GroupView::setOpenChannels(open);

    FeaturePageKind page;
    // The page is registered under the same object name that the constructor sets, taken from the
    // same function, so the two cannot drift apart.
    page.objectName = FeaturePages::objectNameOf(FeaturePages::Import);
    page.create = [](QWidget *mainWindow) -> QWidget * { return new Widget_Wizard_ImportGroup(mainWindow); };
    // Both host-window callbacks check the type first: a widget of another kind gives a null
    // window here and is left unchanged by the setter.
    page.hostWindow = [](QWidget *p) -> QWidget * {
        auto *editor = qobject_cast<Widget_Wizard_ImportGroup *>(p);
        return editor ? editor->parentWindow() : nullptr;
    };
    page.setHostWindow = [](QWidget *p, QWidget *window) {
        if (auto *editor = qobject_cast<Widget_Wizard_ImportGroup *>(p))
            editor->setParentWindow(window);
    };
    FeaturePages::registerKind(page);
}
