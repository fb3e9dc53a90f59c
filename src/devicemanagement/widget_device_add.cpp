/*
 * Collects the connection settings of a device, checks them and turns them into a filled ZKDevice.
 * The constructor works on a copy of the device it is given, or on a blank one when adding, and
 * edition flags decide on some labels, limits and checks. addDevice calls validateInput, which
 * classifies the address, stops at the first rule that fails and writes to m_device only when all
 * have passed. The device then leaves through doneRequest and the dialog gives up its pointer.
 * Batch mode skips the checks on name, address and port but keeps those on user name and password.
 */
#include "widget_device_add.h"

#include "deviceaddresskind.h"

#include "common/appconfig.h"
#include "common/itemnames.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdevicesmodel.h"
#include "device/session/zkdevice.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr int kFamilyLabel = 946;
constexpr int kNameLabel = 947;
constexpr int kAddressLabel = 969;
constexpr int kPortLabel = 949;
constexpr int kUserLabel = 950;
constexpr int kPasswordLabel = 951;
constexpr int kChannelLabel = 952;
constexpr int kAddText = 957;
constexpr int kDeviceAddModifyText = 1628;
constexpr int kCancelText = 1496;
constexpr int kSecondFamilyText = 971;
constexpr int kFirstFamilyTip = 970;
constexpr int kNameEmpty = 958;
constexpr int kNameTaken = 959;
constexpr int kAddressTaken = 960;
constexpr int kAddressEmpty = 962;
constexpr int kPortMissing = 963;
constexpr int kUserEmpty = 964;
constexpr int kBatchNoteText = 8151;

// Edition flags read by the form.
constexpr int kSecondRelayFlag = 9;
constexpr int kPasswordRequiredFlag = 13;
constexpr int kP2pAddressFlag = 18;
constexpr int kClientPortFlag = 20;
constexpr int kClientPortFlag2 = 24;
constexpr int kAdminUserFlag = 37;
constexpr int kAdminUserOnlyFlag = 41;
constexpr int kFamilyChoiceFlag = 43;

constexpr int kPortRuleA = 1; // rules that reach a device without a port
constexpr int kPortRuleB = 2;
constexpr int kThirdRelayRule = 8;

const char kFirstFamilyModels[] = "DVR / NVR / IPC";

QString relayServer(int which)
{
    // The parameter counts from 0 while the keys count from 1: 2 reads "device/relayserver3".
    // Callers must pass 0, 1 or 2.
    static const char *const keys[] = {"device/relayserver", "device/relayserver2", "device/relayserver3"};
    QSettings *settings = AppConfig::settings();
    // Missing settings and a missing key both give an empty string, so callers need no null check.
    return settings ? settings->value(QLatin1String(keys[which])).toString() : QString();
}

QLineEdit *lineEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("lineedit"));
    return edit;
}

} // namespace

Widget_Device_Add::Widget_Device_Add(ZKDevice *device, QWidget *parent, int batch)
    : Widget_DialogBase(parent)
    , batchMode(batch)
    , m_form(new QFormLayout)
    , m_family(new QComboBox(this))
    , m_name(lineEdit(this))
    , m_address(lineEdit(this))
    , m_port(lineEdit(this))
    , m_user(lineEdit(this))
    , m_password(lineEdit(this))
    , m_channels(lineEdit(this))
    , m_familyLabel(new QLabel(this))
    , m_addressLabel(new QLabel(this))
    , m_portLabel(new QLabel(this))
    , m_batchNote(new QLabel(this))
    , m_add(new QPushButton(this))
    , m_cancel(new QPushButton(this))
    , m_device(new ZKDevice)
    , m_modify(device != nullptr)
{
    setObjectName(QStringLiteral("Widget_Device_Add"));
    // Changes go into the copy, so the caller's device stays as it was when the dialog is
    // cancelled.
    if (device)
        *m_device = *device;
    resize(330, 315);
    setMinimumSize(330, 293);
    m_family->setObjectName(QStringLiteral("combobox"));
    m_add->setObjectName(QStringLiteral("pushbutton"));
    m_cancel->setObjectName(QStringLiteral("pushbutton"));
    m_add->setMinimumHeight(25);
    m_cancel->setMinimumHeight(25);
    m_password->setEchoMode(QLineEdit::Password);
    m_name->setMaxLength(kMaxItemNameLength);
    m_batchNote->setObjectName(QStringLiteral("batchNote"));
    m_batchNote->setWordWrap(true);
    m_batchNote->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 15, 20, 12);
    layout->addWidget(m_batchNote);
    m_form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_form->addRow(m_familyLabel, m_family);
    m_form->addRow(new QLabel(uiText(kNameLabel), this), m_name);
    m_form->addRow(m_addressLabel, m_address);
    m_form->addRow(m_portLabel, m_port);
    m_form->addRow(new QLabel(uiText(kUserLabel), this), m_user);
    m_form->addRow(new QLabel(uiText(kPasswordLabel), this), m_password);
    m_form->addRow(new QLabel(uiText(kChannelLabel), this), m_channels);
    layout->addLayout(m_form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_add);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    // The hidden box still exists and validateInput still reads its index, so FactoryType is set
    // in these editions too: from the edited device, or 0 for a new one unless setFactoryIndex
    // changes it.
    if (!AppConfig::editionFlag(kFamilyChoiceFlag)) {
        m_familyLabel->hide();
        m_family->hide();
    }
    // Must run before fillFromDevice: it creates the family entries that an index can be chosen
    // from, and its pre-filled user name has to give way to the one stored in the device.
    retranslateTexts();
    // Connected before the form is filled, so that choosing the second family for an edited device
    // also removes the first family's tool tip.
    connect(m_family, &QComboBox::currentTextChanged, this, &Widget_Device_Add::deviceboxtip);
    connect(m_add, &QPushButton::clicked, this, &Widget_Device_Add::addDevice);
    connect(m_cancel, &QPushButton::clicked, this, &Widget_Device_Add::cancel);
    fillFromDevice(m_modify ? m_device : nullptr);
}

Widget_Device_Add::~Widget_Device_Add()
{
    delete m_device; // null once handed over
}

void Widget_Device_Add::retranslateTexts()
{
    m_familyLabel->setText(uiText(kFamilyLabel));
    m_addressLabel->setText(AppConfig::editionFlag(kP2pAddressFlag) ? QStringLiteral("P2P ID/IP") : uiText(kAddressLabel));
    m_portLabel->setText(AppConfig::editionFlag(kClientPortFlag2) || AppConfig::editionFlag(kClientPortFlag) ? QStringLiteral("Client Port") : uiText(kPortLabel));
    m_add->setText(uiText(m_modify ? kDeviceAddModifyText : kAddText));
    m_cancel->setText(uiText(kCancelText));
    // Keeps the box from signalling while its list is rebuilt; the index and the tool tip are
    // therefore set by hand below.
    const QSignalBlocker blocker(m_family);
    m_family->clear();
    m_family->addItem(QLatin1String(kFirstFamilyModels));
    m_family->addItem(uiText(kSecondFamilyText));
    m_family->setCurrentIndex(0);
    m_family->setToolTip(uiText(kFirstFamilyTip));
    // The edition's user name may be pre-filled; a password never is (no built-in credential).
    if (AppConfig::editionFlag(kAdminUserFlag) || AppConfig::editionFlag(kAdminUserOnlyFlag))
        m_user->setText(QStringLiteral("admin"));
    // The limit also applies to a password filled in later by code, since QLineEdit cuts text that
    // is longer than its maximum.
    if (AppConfig::editionFlag(kShortPasswordFlag))
        m_password->setMaxLength(kMaxShortPassword);
}

void Widget_Device_Add::fillFromDevice(ZKDevice *device)
{
    // Set before the null check because a new device needs it too. The validator restrains typing
    // but not setText, and it lets an empty field stand, so validateInput tests the port again.
    m_port->setValidator(new QIntValidator(0, kMaxPort, m_port));
    m_channels->setEnabled(false);
    if (!device)
        return;
    m_address->setText(device->Address);
    m_name->setText(device->Name);
    // An empty field stands for no port. validateInput turns it back into 0, so the value survives
    // opening and saving the form.
    if (device->IDType == DeviceAddress::IdFamily1 || device->IDType == DeviceAddress::IdFamily3 || device->Port == 0)
        m_port->clear();
    else
        m_port->setText(QString::number(device->Port));
    m_user->setText(device->User);
    m_password->setText(device->Password);
    m_channels->setText(QString::number(device->ChannelNum));
    // A value outside the list goes to the nearest entry: with two entries, 5 becomes 1 and -1
    // becomes 0.
    m_family->setCurrentIndex(qBound(0, device->FactoryType, m_family->count() - 1));
}

void Widget_Device_Add::deviceboxtip(const QString &)
{
    m_family->setToolTip(m_family->currentIndex() == 0 ? uiText(kFirstFamilyTip) : QString());
}

// Always returns false, so a check can show its message and leave validateInput in one statement.
bool Widget_Device_Add::refuse(QWidget *box, const QString &text)
{
    m_lastRefusal = text;
    m_lastRefusedBox = box;
    box->setFocus();
    QToolTip::showText(box->mapToGlobal(QPoint(0, 0)), text, box);
    return false;
}

bool Widget_Device_Add::validateInput()
{
    const QString name = m_name->text();
    QString address = m_address->text();
    // Removes inner spaces as well as those at the ends: "AB 12 CD" becomes "AB12CD". The
    // classifier, the duplicate check and the stored device all get this form.
    address.remove(QLatin1Char(' '));
    const QString user = m_user->text();
    const QString password = m_password->text();
    bool ok = false;
    const int channels = m_channels->text().toInt(&ok);
    const int channelCount = ok ? channels : 0;
    const QString portText = m_port->text();
    // Empty or non-numeric text gives 0, which the port check below treats as missing.
    int port = portText.toInt();

    const DeviceAddress::Match match = DeviceAddress::classify(address);
    QString relay = relayServer(AppConfig::editionFlag(kSecondRelayFlag) ? 1 : 0);
    const bool portless = match.rule == kPortRuleA || match.rule == kPortRuleB;
    // A typed port is dropped before the duplicate check, so that check compares the port that
    // will really be stored.
    if (portless)
        port = 0;
    // Replaces the relay chosen above. With the flag set, this rule takes the third server and
    // other addresses the second; without it, all take the first.
    if (match.rule == kThirdRelayRule && AppConfig::editionFlag(kSecondRelayFlag))
        relay = relayServer(2);
    // A new device has no ID yet, so the duplicate checks get -1; an edited device passes its own.
    const qint64 id = m_modify ? m_device->ID : -1;
    const ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();

    // The order of the checks decides which box is reported when several are wrong: with name and
    // address both empty, the name is refused first. The empty tests also come before the
    // duplicate tests, so these never see an empty value.
    if (name.isEmpty() && !batchMode)
        return refuse(m_name, uiText(kNameEmpty));
    if (address.isEmpty() && !batchMode)
        return refuse(m_address, uiText(kAddressEmpty));
    // Without a devices model the duplicate tests are skipped and the other rules still apply.
    if (!batchMode && devices && devices->isNameOrDeviceIdTaken(id, name, true))
        return refuse(m_name, uiText(kNameTaken));
    if (!batchMode && devices && devices->isAddressTaken(id, address, ushort(port)))
        return refuse(m_address, uiText(kAddressTaken));
    // A host or plain-ID device needs a real port: 0 would be stored and never reached.
    const bool needsPort = match.kind == DeviceAddress::Host || match.kind == DeviceAddress::PlainId
                           || match.kind == DeviceAddress::IdFamily4;
    // A 0 gets past the field's validator, which allows 0 to 65535, but is refused here.
    if (needsPort && !batchMode && (portText.isEmpty() || port < 1 || port > kMaxPort))
        return refuse(m_port, uiText(kPortMissing));
    // Batch mode has no exemption here, because the same user name goes to all the devices being
    // added.
    if (user.isEmpty())
        return refuse(m_user, uiText(kUserEmpty));
    if (AppConfig::editionFlag(kPasswordRequiredFlag) && password.isEmpty())
        return refuse(m_password, QStringLiteral("Password Can't be Empty!"));

    // Nothing below can fail, so a refused form leaves m_device exactly as it was, never half
    // filled.
    m_device->Name = name;
    m_device->User = user;
    m_device->Password = password;
    // Negative counts become 0 before the cast; a -1 cast straight to unsigned would turn into the
    // largest value.
    m_device->ChannelNum = unsigned(qMax(0, channelCount));
    m_device->Port = quint16(port);
    // An edited device may bring an identifier that belonged to its former address, so it is
    // cleared and the kind is set anew from the address just classified.
    m_device->DeviceID.clear();
    m_device->IDType = match.kind;
    m_device->searchText = address;
    m_device->Address = address;
    m_device->serverName = relay;
    m_device->FactoryType = m_family->currentIndex();
    // Cleared on success so that an earlier refusal is not taken for the result of this run.
    m_lastRefusal.clear();
    m_lastRefusedBox = nullptr;
    return true;
}

void Widget_Device_Add::addDevice()
{
    if (!validateInput())
        return;
    ZKDevice *device = m_device;
    // Given up before the signal, so that the destructor does not free a device the receiver now
    // owns. From here on device() returns null.
    m_device = nullptr;
    emit doneRequest(ResultAccept, device);
}

void Widget_Device_Add::cancel()
{
    emit doneRequest(ResultCancel, nullptr);
}

void Widget_Device_Add::keyPressEvent(QKeyEvent *event)
{
    // Qt reports the main key as Return and the keypad key as Enter; both act like the add button.
    // The early return keeps the base class from handling the same key again, and ignore() lets Qt
    // offer it to the parent widget.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        addDevice();
        event->ignore();
        return;
    }
    Widget_DialogBase::keyPressEvent(event);
}

void Widget_Device_Add::setNameText(const QString &text) { m_name->setText(text); }
void Widget_Device_Add::setAddressText(const QString &text) { m_address->setText(text); }
void Widget_Device_Add::setPortValue(int port) { m_port->setText(QString::number(port)); }
// The field is closed to typing, so its value comes from code; validateInput reads it back from
// the text.
void Widget_Device_Add::setChannelCount(int count) { m_channels->setText(QString::number(count)); }

void Widget_Device_Add::setFactoryIndex(int index, bool disabled)
{
    // Uses the same clamping as fillFromDevice. A disabled box keeps its index, so validateInput
    // still stores the family that was set here.
    m_family->setCurrentIndex(qBound(0, index, m_family->count() - 1));
    m_family->setEnabled(!disabled);
}

void Widget_Device_Add::disableAddress() { m_address->setEnabled(false); }
void Widget_Device_Add::disablePort() { m_port->setEnabled(false); }
void Widget_Device_Add::disableName() { m_name->setEnabled(false); }
void Widget_Device_Add::focusName() { m_name->setFocus(); }
void Widget_Device_Add::focusUser() { m_user->setFocus(); }

void Widget_Device_Add::setBatchCount(int count)
{
    m_batchNote->setText(uiText(kBatchNoteText).arg(count));
    // A single device needs no note: 1 hides it, 2 or more show it.
    m_batchNote->setVisible(count > 1);
    // The frame takes its size from the form: room for the note's lines.
    if (QLayout *form = layout()) {
        // Showing the note changes what the layout needs, so it is recalculated before its size is
        // read.
        form->activate();
        // The note wraps its words, so the height it needs depends on the width; the plain size
        // hint serves when no item has that dependence.
        const int needed = form->hasHeightForWidth() ? form->totalHeightForWidth(width()) : form->totalSizeHint().height();
        // The form grows but never shrinks here: at a height of 315, a need of 340 resizes it,
        // while 300 leaves it alone.
        if (needed > height())
            resize(width(), needed);
    }
}

void Widget_Device_Add::focusFirstField()
{
    // In batch mode the name may stay empty, so the user name is the first field that must be
    // filled.
    if (batchMode)
        m_user->setFocus();
    else
        m_name->setFocus();
}

QString Widget_Device_Add::nameText() const { return m_name->text(); }
QString Widget_Device_Add::userText() const { return m_user->text(); }
QString Widget_Device_Add::passwordText() const { return m_password->text(); }
