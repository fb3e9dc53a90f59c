/*
 * Shows one device as a title bar with a list of channel rows folding out beneath it, and turns
 * mouse input into selection, editing, deletion or remote configuration. A click on the bar or on
 * a row moves the owning list's current item and sets m_bDevIsChecked, while the three bar buttons
 * are wired to slots of the item. makeRows creates the rows; refresh later rewrites them in place,
 * or rebuilds them when the channel count has changed. Folding adds or subtracts the fixed height
 * of the channel list, so that height has to be set before show or hide runs. The device is held
 * through a QPointer because it can be destroyed while its item still exists.
 */
#include "widget_device_item.h"
#include "devicemanagementrights.h"

#include "widget_device_add.h"
#include "widget_device_items.h"
#include "widget_devicemanagement.h"

#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkcuruserright.h"
#include "db/zkdevicesmodel.h"
#include "db/zkrightactions.h"
#include "db/zkgroupchannel.h"
#include "db/zkusersmodel.h"
#include "db/zkvirtualchannel.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zkdevice.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/zkitemdelegate.h"

#include <QApplication>
#include <QColor>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

#include <memory>

namespace {

// Text ids, up to kOpenTitle: they go to uiText, notify or confirm. The constants after it are
// states to compare with and icon heights in pixels.
constexpr int kDeviceItemDeleteQuestion = 978;
constexpr int kDeleteTitle = 979;
constexpr int kNoDeviceText = 980;
constexpr int kNoListText = 981;
constexpr int kOpenQuestion = 982;
constexpr int kDeviceItemModifyTitle = 983;
constexpr int kDeviceItemNotOnlineText = 984;
constexpr int kRemoteConfigTip = 988;
constexpr int kChannelPrefix = 1489;
constexpr int kModifyTip = 1628;
constexpr int kDeleteTip = 1629;
constexpr int kOpenTitle = 1630;
constexpr int kConnectedState = 2;
constexpr int kOnlineIconHeight = 25;
constexpr int kOfflineIconHeight = 15;
constexpr int kMustChangePassword = 1;

// One handler shared by all items. It is empty until setPasswordChange fills it, so
// deviceRemoteConfig tests it before calling. As a local static it is constructed on first use,
// whatever the order of start-up.
Widget_Device_Item::PasswordChange &passwordChange()
{
    static Widget_Device_Item::PasswordChange change;
    return change;
}

void notify(int textId)
{
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        helper->showText(uiText(textId));
}

// Without a distributor the answer is false, and deleteDevice then skips its second question.
bool isOpenInViews(ZKDevice *device)
{
    DevMsgDistributor *distributor = DevMsgDistributor::instance();
    return distributor && distributor->isDeviceOpen(device);
}

QPushButton *barButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(35, 25);
    return button;
}

// Channel numbers count from 0 but are shown from 1: channel 0 of a device named Gate ends in
// "(Gate_1)". The three-argument arg() fills all places in one pass, so a device name that itself
// contains "%3" is left as it is. real must not be null.
QString virtualRowText(const ZKDevice *real, int channelNo)
{
    return QStringLiteral("%1(%2_%3)").arg(uiText(kChannelPrefix), real->Name, QString::number(channelNo + 1));
}

// The device name of a title bar: a long name is cut short where it is drawn, so that it never
// widens the list past its area and the item's buttons after it stay in reach. text() keeps
// the whole name; the title bar's tool tip shows it.
class ElidedNameLabel : public QLabel
{
public:
    using QLabel::QLabel;

    // The layout may not squeeze a label below this hint, and QLabel's own hint for unwrapped text
    // is the full text width. Capping it at one letter plus the ellipsis lets a long name shrink,
    // while a shorter text keeps its own smaller hint.
    QSize minimumSizeHint() const override
    {
        QSize size = QLabel::minimumSizeHint();
        size.setWidth(qMin(size.width(), fontMetrics().horizontalAdvance(QStringLiteral("W\u2026"))));
        return size;
    }

protected:
    // Replaces QLabel's painting altogether, so the label shows plain text and neither pixmaps nor
    // rich text. The text is cut anew at each paint and therefore follows the current width;
    // visualAlignment swaps left and right in right-to-left layouts.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        drawFrame(&painter);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                              isEnabled(), shown, foregroundRole());
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Title bar

Widget_Device_Item_TitleBar::Widget_Device_Item_TitleBar(Widget_Device_Items *list, Widget_Device_Item *item)
    : QFrame(item)
    , m_list(list)
    , m_item(item)
    , m_pInfo(new QLabel(this))
    , m_pName(new ElidedNameLabel(this))
    , M_pModity(barButton(this, "M_pModity"))
    , M_pDelete(barButton(this, "M_pDelete"))
    , m_pControl(barButton(this, "m_pControl"))
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    // Equal minimum and maximum fix the height. The item computes its own height from the same
    // kHeight, so the two must not drift apart.
    setMinimumHeight(kHeight);
    setMaximumHeight(kHeight);
    resize(321, kHeight);
    m_pInfo->setObjectName(QStringLiteral("m_pInfo"));
    // One slot for every state: the smaller offline icons sit centred in it, so the name after
    // it starts at the same place whether the device is online or not.
    m_pInfo->setFixedSize(Widget_Device_Item::kIconSize, Widget_Device_Item::kIconSize);
    m_pInfo->setAlignment(Qt::AlignCenter);
    m_pName->setObjectName(QStringLiteral("m_pName"));
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pInfo);
    layout->addWidget(m_pName);
    // The expanding spacer takes the free width and keeps the buttons at the right edge.
    layout->addSpacerItem(new QSpacerItem(90, 21, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(M_pModity);
    layout->addWidget(M_pDelete);
    layout->addWidget(m_pControl);
    M_pModity->hide();
    M_pDelete->hide();
    m_pControl->hide();
    setSelected(false);
    M_pModity->setToolTip(uiText(kModifyTip));
    M_pDelete->setToolTip(uiText(kDeleteTip));
    m_pControl->setToolTip(uiText(kRemoteConfigTip));
}

// The state lives in a dynamic property, where a style sheet can select on it; a property that was
// never set reads as false.
bool Widget_Device_Item_TitleBar::isSelected() const
{
    return property("selected").toBool();
}

// Qt does not evaluate style sheet rules again when a dynamic property changes. Unpolishing and
// polishing forces that; without it the bar would keep the look of its former state.
void Widget_Device_Item_TitleBar::setSelected(bool selected)
{
    setProperty("selected", selected);
    style()->unpolish(this);
    style()->polish(this);
    update();
}

// Also remembers the device for the tool tip. A null device leaves picture, colour and tip as they
// were.
void Widget_Device_Item_TitleBar::updateStatus(ZKDevice *device)
{
    if (!device)
        return;
    QString icon = QStringLiteral("device");
    int height = kOnlineIconHeight;
    // Both states without a connection use the 15 pixel height; any other status keeps the 25
    // pixel picture that fills the slot.
    if (device->status() == ZKDevice::NotConnected) {
        icon = QStringLiteral("device-logout");
        height = kOfflineIconHeight;
    } else if (device->status() == ZKDevice::Offline) {
        icon = QStringLiteral("device-offline");
        height = kOfflineIconHeight;
    }
    const QPixmap picture(Model_ServiceLocator::iconPath(icon));
    // A picture that cannot be loaded gives a null pixmap, which is passed on unscaled, since
    // scaling one makes Qt print a warning.
    m_pInfo->setPixmap(picture.isNull() ? picture : picture.scaledToHeight(height, Qt::FastTransformation));
    // Worded and coloured as the device's rows in the trees, certificate included.
    m_pName->setStyleSheet(device->loginFailed()
                               ? QStringLiteral("color:%1;").arg(QColor(ZKDevice::kLoginFailedColour).name())
                               : QString());
    m_device = device;
    setToolTip(device->toolTipText(device->Name));
}

// Rewrites the tip just before the base class shows it, so it tells the device's present state and
// not the one at the last updateStatus.
bool Widget_Device_Item_TitleBar::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && m_device)
        setToolTip(m_device->toolTipText(m_device->Name));
    return QFrame::event(event);
}

// Clears every item first, this one included, and then marks this one. The loop has to come before
// the marking or it would wipe it out again.
void Widget_Device_Item_TitleBar::selectOnly()
{
    for (Widget_Device_Item *item : m_list->items()) {
        item->clearCurrentChannel();
        item->unselectTitle();
        item->m_bDevIsChecked = false;
    }
    m_list->setCurrentItem(m_item);
    setSelected(true);
    m_item->m_bDevIsChecked = true;
    repaint();
}

// Leaves the other items as they are. It does not toggle: a Ctrl click on a bar already selected
// keeps it selected.
void Widget_Device_Item_TitleBar::addToSelection()
{
    m_list->setCurrentItem(m_item);
    setSelected(true);
    m_item->m_bDevIsChecked = true;
}

// Runs when a channel row of this item is clicked. The current item's title loses its highlight
// even if it is this very item, because the choice now rests on channels and not on the whole
// device. Another item also loses its rows and its check mark, unless Ctrl is held for a selection
// across devices.
void Widget_Device_Item_TitleBar::itemClickedResponse(QListWidgetItem *)
{
    Widget_Device_Item *current = m_list->currentItem();
    // The itemClicked signal carries no modifiers, so they are asked for here. The comparison is
    // exact: Ctrl with Shift does not count as Ctrl.
    const bool ctrlOnly = QApplication::keyboardModifiers() == Qt::ControlModifier;
    if (current) {
        current->unselectTitle();
        if (!ctrlOnly && current != m_item) {
            current->clearCurrentChannel();
            current->m_bDevIsChecked = false;
        }
    }
    m_list->setCurrentItem(m_item);
    m_item->m_bDevIsChecked = true;
}

// As with the rows, Ctrl must be the only modifier to add to the selection; Ctrl with Shift
// selects this item alone.
void Widget_Device_Item_TitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (event->modifiers() == Qt::ControlModifier)
        addToSelection();
    else
        selectOnly();
}

// The first press of a double click has already passed through mousePressEvent, so the item is
// selected by the time it folds or unfolds.
void Widget_Device_Item_TitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_item->showDevice();
}

// Hidden buttons take no room in the layout, so a long name may be cut shorter while they are
// shown. Moving onto one of them does not count as leaving the bar, because they are its children.
void Widget_Device_Item_TitleBar::enterEvent(QEnterEvent *event)
{
    M_pModity->show();
    M_pDelete->show();
    m_pControl->show();
    QFrame::enterEvent(event);
}

void Widget_Device_Item_TitleBar::leaveEvent(QEvent *event)
{
    M_pModity->hide();
    M_pDelete->hide();
    m_pControl->hide();
    QFrame::leaveEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Item

void Widget_Device_Item::setPasswordChange(PasswordChange change)
{
    passwordChange() = std::move(change);
}

// The ID is copied once, so deviceId() still answers after the device is destroyed and the list
// can still remove the item by it. Without a device it is -1.
Widget_Device_Item::Widget_Device_Item(ZKDevice *device, Widget_Device_Items *list, QWidget *parent)
    : QWidget(parent)
    , m_device(device)
    , m_list(list)
    , m_nDeviceId(device ? device->ID : -1)
    , m_titleBar(new Widget_Device_Item_TitleBar(list, this))
    , m_channelList(new QListWidget(this))
{
    resize(540, 347);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_titleBar);
    m_modify = m_titleBar->modifyButton();
    m_delete = m_titleBar->deleteButton();
    m_control = m_titleBar->controlButton();
    // Has to be set before makeRows, which writes the name through m_name.
    m_name = m_titleBar->nameLabel();
    m_control->setEnabled(false);
    m_modify->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("modify"))));
    m_delete->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("delete"))));
    m_control->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("control"))));

    m_channelList->setObjectName(QStringLiteral("realDevChannelList"));
    m_channelList->setItemDelegate(new ZkItemDelegate(m_channelList, Qt::DecorationRole));
    m_channelList->setIconSize(QSize(kIconSize, kIconSize));
    m_channelList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Neither scroll bar is wanted: the list is made as tall as its rows, and whatever contains
    // the items does the scrolling.
    m_channelList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_channelList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeRows(RowMode::Create);
    // Fixed even while the list is hidden, since show and hide use this height as their step: 4
    // channels give 4 * 20 = 80 pixels.
    m_channelList->setFixedHeight(int(device ? device->ChannelNum : 0) * kRowHeight);
    layout->addWidget(m_channelList);
    m_channelList->QWidget::hide();
    // Folded height: the bar's 28 pixels plus the layout's margins of 2 above and 2 below, 32 in
    // all.
    setFixedHeight(Widget_Device_Item_TitleBar::kHeight + 4);
    setNameLabel();
    updateButtons();

    if (ZKUsersModel *users = Model_ServiceLocator::usersModel())
        connect(users, &ZKUsersModel::curUserChangeSingal, this, &Widget_Device_Item::curuserChangeRes);
    connect(m_delete, &QPushButton::clicked, this, &Widget_Device_Item::deleteDevice);
    connect(m_modify, &QPushButton::clicked, this, &Widget_Device_Item::modifyDevice);
    connect(m_control, &QPushButton::clicked, this, &Widget_Device_Item::deviceRemoteConfig);
    connect(m_channelList, &QListWidget::itemClicked, m_titleBar, &Widget_Device_Item_TitleBar::itemClickedResponse);
}

void Widget_Device_Item::setNameLabel()
{
    if (m_device)
        m_name->setText(QStringLiteral("%1(%2)").arg(m_device->Name).arg(m_device->ChannelNum));
}

// A plain QWidget subclass does not draw a style sheet background or border by itself; drawing
// PE_Widget does it.
void Widget_Device_Item::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// channel counts from 0. A device that reports states per channel is asked for that channel; for
// others the state of the whole device stands for each channel.
bool Widget_Device_Item::channelConnected(const ZKDevice *device, int channel) const
{
    if (device->hasPerChannelStatus())
        return device->channelStatusState(channel) == kConnectedState;
    return device->status() == ZKDevice::Online;
}

// In Create mode the channel list takes ownership of the new row. In Update mode an index without
// a row is ignored, so updating never adds rows.
void Widget_Device_Item::setRow(int index, bool connected, const QString &text, RowMode mode)
{
    QListWidgetItem *row = nullptr;
    if (mode == RowMode::Create) {
        row = new QListWidgetItem;
        m_channelList->insertItem(qMin(index, m_channelList->count()), row);
    } else {
        row = m_channelList->item(index);
        if (!row)
            return;
    }
    row->setIcon(QIcon(Model_ServiceLocator::iconPath(connected ? QStringLiteral("channel")
                                                                : QStringLiteral("channel-disconnect"))));
    row->setText(text);
    // The height must equal kRowHeight, the unit in which the list's fixed height is counted, or
    // the last rows would be cut off or leave a gap.
    row->setSizeHint(QSize(kRowHeight, kRowHeight));
}

// The title bar comes last because makeVirtualRows may change the device's status, which the icon
// has to show.
void Widget_Device_Item::makeRows(RowMode mode)
{
    if (!m_device)
        return;
    if (m_device->IsVirtualDevice)
        makeVirtualRows(mode);
    else
        makeRealRows(mode);
    setNameLabel();
    m_titleBar->updateStatus(m_device);
}

void Widget_Device_Item::makeRealRows(RowMode mode)
{
    const int count = int(qMin<unsigned>(m_device->ChannelNum, ZKDevice::kMaxChannels));
    for (int i = 0; i < count; ++i) {
        // A zero channel takes the last row and is labelled 0: with 5 channels the rows read 1, 2,
        // 3, 4, 0. The state is still asked for by row index, here 4.
        const int number = m_device->hasZeroChannel && i == count - 1 ? 0 : i + 1;
        setRow(i, channelConnected(m_device, i), uiText(kChannelPrefix) + QString::number(number), mode);
    }
}

void Widget_Device_Item::makeVirtualRows(RowMode mode)
{
    bool anyConnected = false;
    const QList<ZKVirtualChannel *> channels = m_device->getVirtualChannels();
    int row = 0;
    for (const ZKVirtualChannel *vc : channels) {
        const ZKDevice *real = vc->realDevice;
        if (!real)
            continue; // no row; later rows keep their own places
        // A virtual channel counts as connected when its real device is online and, where states
        // are kept per channel, that channel is connected too.
        bool connected = real->status() == ZKDevice::Online;
        if (connected && real->hasPerChannelStatus() && real->channelStatusState(vc->ChannelNo) != kConnectedState)
            connected = false;
        anyConnected = anyConnected || connected;
        // A channel without its device has no row: rows count only the channels shown, in both
        // modes, or every row after such a channel would show its neighbour.
        setRow(row, connected, virtualRowText(real, vc->ChannelNo), mode);
        ++row;
    }
    // This only raises the status to Online; updateVirtualChannelStates is the one that can also
    // lower it.
    if (anyConnected)
        m_device->setStatus(ZKDevice::Online);
}

// A changed channel count calls for new rows and a new height; otherwise the rows are rewritten in
// place, which keeps the user's selection. Going from 4 to 8 channels makes the list 160 pixels
// high and an unfolded item 160 + 28 + 4 = 192.
void Widget_Device_Item::refresh()
{
    if (!m_device)
        return;
    m_titleBar->updateStatus(m_device);
    if (m_device->ChannelNum != 0 && int(m_device->ChannelNum) != m_channelList->count()) {
        const bool expanded = m_bExpanded;
        m_channelList->QWidget::hide();
        m_channelList->clear();
        m_channelList->setIconSize(QSize(kIconSize, kIconSize));
        makeRows(RowMode::Create);
        // Must precede the branches below: the unfolded height is read back from the list.
        m_channelList->setFixedHeight(int(m_device->ChannelNum) * kRowHeight);
        setNameLabel();
        if (expanded) {
            setFixedHeight(m_channelList->height() + Widget_Device_Item_TitleBar::kHeight + 4);
            m_channelList->QWidget::show();
            m_bExpanded = true;
        } else {
            setFixedHeight(Widget_Device_Item_TitleBar::kHeight + 4);
            m_bExpanded = false;
        }
    } else {
        makeRows(RowMode::Update);
    }
}

// Rewrites the rows that belong to realDevice and works out the status of the whole virtual
// device. Channels of other real devices keep their rows and are merely asked whether they are
// connected, until one connection is known. If A drops out while a channel of B is connected, the
// virtual device stays Online.
void Widget_Device_Item::updateVirtualChannelStates(ZKDevice *realDevice)
{
    if (!m_device || !m_device->IsVirtualDevice || !realDevice)
        return;
    const bool perChannel = realDevice->hasPerChannelStatus();
    int connectedCount = 0;
    const QList<ZKVirtualChannel *> channels = m_device->getVirtualChannels();
    int row = -1; // the row of the channel: channels without a device have none
    for (int i = 0; i < channels.size(); ++i) {
        const ZKVirtualChannel *vc = channels.at(i);
        ZKDevice *real = vc->realDevice;
        if (!real)
            continue;
        ++row;
        if (real == realDevice) {
            if (perChannel && m_channelList->count() == 0)
                return;
            const bool connected = channelConnected(realDevice, vc->ChannelNo);
            if (connected)
                ++connectedCount;
            if (QListWidgetItem *item = m_channelList->item(row)) {
                item->setIcon(QIcon(Model_ServiceLocator::iconPath(connected ? QStringLiteral("channel")
                                                                             : QStringLiteral("channel-disconnect"))));
                item->setText(virtualRowText(real, vc->ChannelNo));
            }
        } else if (connectedCount == 0 && channelConnected(real, vc->ChannelNo)) {
            // The count matters just as zero or not zero, so one connected channel elsewhere is
            // enough.
            connectedCount = 1;
        }
    }
    m_device->setStatus(connectedCount > 0 ? ZKDevice::Online : ZKDevice::NotConnected);
    m_titleBar->updateStatus(m_device);
}

// Removes, saves, renames and then refreshes, in that order, so the rows are drawn from the final
// channels and name. pendingRename is read from the stored device, not from the edited one, and
// cleared so that the rename is applied once.
void Widget_Device_Item::applyVirtualChannelEdits(ZKDevice *edited)
{
    if (!m_device || !edited)
        return;
    m_device->removeMarkedVirtualChannels();
    m_device->saveVirtualChannels(edited);
    if (m_device->pendingRename) {
        m_device->applyDeviceName();
        m_device->pendingRename = false;
        setNameLabel();
    }
    refresh();
}

// m_bDevIsChecked is left to the callers: after a click on a row the device stays checked although
// its title is no longer lit.
void Widget_Device_Item::unselectTitle()
{
    m_titleBar->setSelected(false);
}

// Qt keeps the current row apart from the selected rows, so both are cleared.
void Widget_Device_Item::clearCurrentChannel()
{
    m_channelList->setCurrentItem(nullptr);
    m_channelList->clearSelection();
}

QList<ZKGroupChannel *> Widget_Device_Item::selectedChannels() const
{
    QList<ZKGroupChannel *> result;
    if (!m_device)
        return result;
    const QList<QListWidgetItem *> rows = m_channelList->selectedItems();
    for (QListWidgetItem *row : rows) {
        const int i = m_channelList->row(row);
        auto *channel = new ZKGroupChannel(nullptr);
        if (!m_device->IsVirtualDevice) {
            // The row index, not the label: the last of 5 rows with a zero channel reads 0 but
            // gives NO 4.
            channel->NO = ushort(i);
            channel->setDevice(m_device);
        } else {
            ZKVirtualChannel *vc = m_device->virtualChannelAt(i);
            // All or nothing: if a selected virtual channel has no real device behind it, the
            // objects made so far are freed and the caller gets an empty list.
            if (!vc || !vc->realDevice) {
                delete channel;
                qDeleteAll(result);
                return {};
            }
            // Number and device are those of the real channel; the virtual device and channel ID
            // are kept beside them.
            channel->NO = ushort(vc->ChannelNo);
            channel->VirtualChID = vc->ID;
            channel->setDevice(vc->realDevice);
            channel->setVirtualDevice(m_device);
            channel->isVirtual = true;
        }
        result.append(channel);
    }
    return result;
}

void Widget_Device_Item::updateButtons()
{
    // The pencil and the bin stay clickable without the right: the click says which right is
    // lacking, where a button that only looked the same would say nothing.
    m_modify->setEnabled(true);
    m_delete->setEnabled(true);
    applyRemoteConfigRule();
}

void Widget_Device_Item::applyRemoteConfigRule()
{
    // So does the gear of a device the user may not configure; it is off only where there is
    // nothing to configure.
    m_control->setEnabled(m_device && !m_device->IsVirtualDevice && m_device->offersRemoteConfig()
                          && m_device->status() == ZKDevice::Online);
}

// The status may have changed since the last visit, so the rule is applied again as the bar
// reveals the gear.
void Widget_Device_Item::enterEvent(QEnterEvent *event)
{
    applyRemoteConfigRule();
    QWidget::enterEvent(event);
}

// Ends the wait for a login that modifyDevice may have started. From then on the gear follows the
// rule applied at the next enterEvent.
void Widget_Device_Item::leaveEvent(QEvent *event)
{
    if (m_device)
        disconnect(m_device.data(), &ZKDevice::loginSuccessful, this, &Widget_Device_Item::deviceLoginStatus);
    QWidget::leaveEvent(event);
}

void Widget_Device_Item::curuserChangeRes()
{
    updateButtons();
}

// Hides the non-virtual QWidget::show: called on an item, it unfolds the channels. With 4 channels
// the item grows from 32 to 112 pixels. The test against 80 + 28 = 108 makes a second call
// harmless, because 112 is not below it.
void Widget_Device_Item::show()
{
    const int full = m_channelList->height() + m_titleBar->height();
    if (height() < full)
        setFixedHeight(height() + m_channelList->height());
    m_channelList->QWidget::show();
    m_bExpanded = true;
}

// The reverse of show: 112 is at least 108, so 80 comes off; at 32 nothing more is taken. Making
// the item itself invisible takes QWidget::hide.
void Widget_Device_Item::hide()
{
    const int full = m_channelList->height() + m_titleBar->height();
    if (height() >= full)
        setFixedHeight(height() - m_channelList->height());
    m_channelList->QWidget::hide();
    m_bExpanded = false;
}

void Widget_Device_Item::showDevice()
{
    if (m_bExpanded)
        hide();
    else
        show();
}

void Widget_Device_Item::modifyDevice()
{
    if (!m_device || !ZKRights::check(ZKRights::DeviceModify))
        return;
    if (m_device->IsVirtualDevice) {
        emit modifyVirtualDeviceRequest();
        return;
    }
    QPointer<ZKDevice> device = m_device;
    // Read before the dialog, since the status can change while it is open.
    const bool wasOnline = device->status() == ZKDevice::Online;
    auto *form = new Widget_Device_Add(device, nullptr, 0);
    Dialog_Base dialog(form, uiText(kDeviceItemModifyTitle), this);
    form->focusName();
    const int result = Widget_DeviceManagement::runModal(&dialog);
    // The dialog's result object is owned here and freed on each way out, cancelling included; the
    // devices model gets just a plain pointer to it.
    std::unique_ptr<ZKDevice> copy(qobject_cast<ZKDevice *>(dialog.resultObject()));
    // The device can be destroyed while the dialog runs, hence the test of the QPointer.
    if (result != ResultAccept || !copy || !device)
        return;
    // With unchanged login data on an online device the gear stays usable. Otherwise it is off
    // until the device reports a login. The connection is made before the model gets the edit, so
    // a login that follows is not missed, and it is unique, so repeated edits do not stack it.
    if (wasOnline && copy->User == device->User && copy->Password == device->Password) {
        m_control->setEnabled(true);
    } else {
        m_control->setEnabled(false);
        connect(device.data(), &ZKDevice::loginSuccessful, this, &Widget_Device_Item::deviceLoginStatus,
                Qt::UniqueConnection);
    }
    if (ZKDevicesModel *devices = Model_ServiceLocator::devicesModel())
        devices->modifyDevice(copy.get());
}

void Widget_Device_Item::deviceLoginStatus(bool ok)
{
    if (!m_device || m_device->IsVirtualDevice)
        return;
    m_control->setEnabled(ok);
}

// A virtual device is handed to the list, which asks its own questions. For a real one the item
// asks, a second time if the device is open in a view, then leaves the list before the model
// deletes the device.
void Widget_Device_Item::deleteDevice()
{
    if (!ZKRights::check(ZKRights::DeviceDelete))
        return;
    if (m_device && m_device->IsVirtualDevice) {
        emit deleteVirtualDeviceRequest(m_device);
        return;
    }
    if (!confirm(this, kDeviceItemDeleteQuestion, kDeleteTitle))
        return;
    QPointer<ZKDevice> device = m_device;
    if (!device) {
        notify(kNoDeviceText);
        return;
    }
    if (isOpenInViews(device) && !confirm(this, kOpenQuestion, kOpenTitle))
        return;
    if (!m_list) {
        notify(kNoListText);
        return;
    }
    // The list takes this item out and destroys it later, after this handler has returned.
    m_list->deleteDeviceResponse(device);
    // Tested again because the device may have gone during the second question; the list ignores a
    // null device.
    if (device) {
        if (ZKDevicesModel *devices = Model_ServiceLocator::devicesModel())
            devices->deleteDevices({device.data()}, true);
    }
}

// The right is checked for this very device, by its ID.
void Widget_Device_Item::deviceRemoteConfig()
{
    if (!m_device || !ZKRights::check(ZKRights::DeviceRemoteConfig, m_device->ID))
        return;
    // The gear may have been enabled while the device was still online, so the status is checked
    // again at the click.
    if (m_device->status() != ZKDevice::Online) {
        notify(kDeviceItemNotOnlineText);
        return;
    }
    // The password comes first: this click ends here whether or not a handler is installed, and
    // configuration takes another click.
    if (m_device->needsPasswordChange == kMustChangePassword) {
        if (passwordChange())
            passwordChange()(m_device);
        return;
    }
    if (const Widget_DeviceManagement::RemoteConfigRunner runner = Widget_DeviceManagement::remoteConfigRunner())
        runner(m_device, this);
}
