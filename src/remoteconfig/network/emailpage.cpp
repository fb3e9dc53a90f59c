/*
 * Edits one mail settings record and runs the device's mail test with the values in the form.
 * initPage shapes the form from the device block and the edition flags; load then fetches the
 * record, showRecord spreads it over the fields, and writeParam puts the fields back into a copy
 * of it, so bytes without a field return as they were read. disableChose ties the fields to the
 * chosen mode and is run both by the mode box and directly after a load. While a test is pending,
 * load refuses to run. editArmed is switched off whenever code rather than the operator fills the
 * fields.
 */
#include "emailpage.h"
#include "recordbytes.h"

#include "netfields.h"
#include "networkpages.h"

#include "common/appconfig.h"
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/settingitem.h"
#include "common/uitexttable.h"
#include "protocol/mailparams.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace em = orvadex::rec::EmailParam;
namespace et = orvadex::rec::EmailTestParam;

namespace {

constexpr int kEmailPageLabelWidth = 135;
constexpr int kEmailPageFieldWidth = 200;
constexpr int kEmailPageButtonWidth = 100;
constexpr int kEmailPageRowHeight = 23;
constexpr int kEmailPagePortChars = 5;
constexpr int kEmailPageTextOff = 1493;
constexpr int kEmailPageTextOn = 1494;
constexpr int kEmailPageTextMode = 50;
constexpr int kTextSchedule = 51;
constexpr int kTextEncryption = 52;
constexpr int kTextSender = 55;
constexpr int kEmailPageTextPassword = 56;
constexpr int kTextOption = 58;
constexpr int kTextTest = 59;
constexpr int kTextDefaultServer = 60;
// The order matters: a text's position in this list is the value stored in the record's Option
// byte.
constexpr int kOptionTexts[] = {1512, 1514, 1515, 1516};
// An index into kOptionTexts, so it selects the entry with text 1514.
constexpr int kDefaultServerOption = 1;
constexpr int kEmailPageCameraKind = 4;
constexpr int kScheduleDecisionByte = 228;
constexpr uint8_t kScheduleDecisionBit = 0x80;
constexpr int kScheduleByte = 229;
constexpr uint8_t kScheduleBit = 0x01;

// The device types that have an e-mail schedule when the record does not say so itself.
bool scheduleType(uint64_t typeWord)
{
    // The upper half of the type word is the code and the lower half a number within it.
    // 0x5A4B000000060300 splits into 0x5A4B0000 and 0x60300 and is accepted. Three codes are
    // accepted with any lower half, and the lower half 0x90100 is accepted under any code.
    const uint32_t code = uint32_t(typeWord >> 32);
    const uint32_t low = uint32_t(typeWord);
    if (code == 0x5A4B0002u || code == 0x5A4B0003u || code == 0x5A4B0005u)
        return true;
    if (code == 0x5A4B0000u && (low == 0x60300u || low == 0x70500u))
        return true;
    if (code == 0x5A4B0001u && low == 0x80200u)
        return true;
    return low == 0x90100u;
}

QLabel *fixedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFixedSize(kEmailPageLabelWidth, kEmailPageRowHeight);
    return label;
}

const SettingItem<QString> &defaultServerSetting()
{
    // Built on the first call instead of at program start, so it does not depend on the order in
    // which static objects are set up.
    static const SettingItem<QString> item{QStringLiteral("remote/emaildefaultserver"), QStringLiteral("smtp.example.invalid")};
    return item;
}

} // namespace

EmailPage::EmailPage(QWidget *parent)
    : ParamDlg(parent)
    , m_record(em::kSize, '\0')
    , m_test(et::kCommand, et::kTimeoutMs, et::ReplyText)
{
    // The owner name is set once here, while the command code is set again before each start or
    // reattach, because it depends on the device.
    m_test.setOwner("email");
    infoLabel()->setText(uiText(kTextHeading));
    buildForm();
}

void EmailPage::buildForm()
{
    // Only the widgets and their layout are made here. The boxes stay empty until initPage, as
    // their entries depend on the device and the edition.
    m_mode = new ComboBox(this);
    m_mode->setFixedSize(kEmailPageFieldWidth, kEmailPageRowHeight);
    m_scheduleButton = new QPushButton(uiText(kTextSchedule), this);
    m_scheduleButton->setFixedSize(kEmailPageButtonWidth, kEmailPageRowHeight);
    m_scheduleButton->hide();
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(fixedLabel(uiText(kEmailPageTextMode), this));
    top->addWidget(m_mode);
    top->addSpacing(100);
    top->addWidget(m_scheduleButton);
    top->addStretch();

    auto *group = new QGroupBox(this);
    m_group = group;
    m_form = new QFormLayout(group);
    m_form->setVerticalSpacing(10);
    m_form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_encryption = new ComboBox(group);
    m_option = new ComboBox(group);
    m_port = new LineEdit(group, 1000);
    m_server = new LineEdit(group, kFieldBytes);
    m_user = new LineEdit(group, kFieldBytes);
    m_password = new LineEdit(group, kFieldBytes);
    m_password->setEchoMode(QLineEdit::Password);
    m_sender = new LineEdit(group, kFieldBytes);
    for (auto &r : m_receivers)
        r = new LineEdit(group, kFieldBytes);
    for (QWidget *w : {static_cast<QWidget *>(m_encryption), static_cast<QWidget *>(m_option), static_cast<QWidget *>(m_port),
                       static_cast<QWidget *>(m_server), static_cast<QWidget *>(m_user), static_cast<QWidget *>(m_password),
                       static_cast<QWidget *>(m_sender), static_cast<QWidget *>(m_receivers[0]),
                       static_cast<QWidget *>(m_receivers[1]), static_cast<QWidget *>(m_receivers[2])})
        w->setFixedSize(kEmailPageFieldWidth, kEmailPageRowHeight);
    // The validator restrains typing only. setText bypasses it, so a number outside 0 to 65535 in
    // the device's record can still appear in the field.
    m_port->setValidator(new QIntValidator(0, 65535, m_port));
    m_encryptionLabel = fixedLabel(uiText(kTextEncryption), group);
    m_passwordLabel = fixedLabel(uiText(kEmailPageTextPassword), group);
    m_receiverLabels[0] = fixedLabel(uiText(kTextReceiver), group);
    m_receiverLabels[1] = fixedLabel(uiText(kTextReceiver) + QStringLiteral("2"), group);
    m_receiverLabels[2] = fixedLabel(uiText(kTextReceiver) + QStringLiteral("3"), group);
    m_form->addRow(m_encryptionLabel, m_encryption);
    m_form->addRow(fixedLabel(uiText(kTextPort), group), m_port);
    m_form->addRow(fixedLabel(uiText(kTextServer), group), m_server);
    m_form->addRow(fixedLabel(QStringLiteral("Users"), group), m_user);
    m_form->addRow(m_passwordLabel, m_password);
    m_form->addRow(fixedLabel(uiText(kTextSender), group), m_sender);
    for (int i = 0; i < 3; ++i)
        m_form->addRow(m_receiverLabels[i], m_receivers[i]);
    m_form->addRow(fixedLabel(uiText(kTextOption), group), m_option);
    // Stays disabled until disableChose sees the mode On, so nothing can be typed before a record
    // has been shown.
    group->setEnabled(false);

    m_testButton = new QPushButton(uiText(kTextTest), this);
    m_testButton->setFixedSize(kEmailPageButtonWidth, kEmailPageRowHeight);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setFixedSize(kEmailPageButtonWidth, kEmailPageRowHeight);
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(m_testButton);
    bottom->addSpacing(20);
    bottom->addWidget(m_cancelButton);
    bottom->addStretch();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addWidget(infoLabel());
    page->addSpacing(40);
    page->addLayout(top);
    page->addSpacing(15);
    page->addWidget(group);
    page->addSpacing(20);
    page->addLayout(bottom);
    page->addStretch();
}

bool EmailPage::extended() const
{
    const RemoteDeviceBlock *block = deviceBlock();
    // Without a device block the page counts as not extended: one receiver, no user field and the
    // plain test command.
    return block && (block->info.byte(kExtendedByte) & kExtendedBit);
}

QString EmailPage::defaultServer() { return defaultServerSetting().value(); }

bool EmailPage::scheduleOffered(const ZKDevInfoRecord &info)
{
    // When the decision bit is set, the device's own answer in the next byte is final: 0x80 in
    // byte 228 with 0x00 in byte 229 means no schedule, even for a listed type. Only without that
    // bit do the edition flags and the type list count, and then both must agree.
    if (info.byte(kScheduleDecisionByte) & kScheduleDecisionBit)
        return info.byte(kScheduleByte) & kScheduleBit;
    return (AppConfig::editionFlag(9) || AppConfig::editionFlag(17) || AppConfig::editionFlag(15)) && scheduleType(info.typeWord());
}

void EmailPage::setRowShown(QWidget *field, bool shown)
{
    // Hides the whole row, label included, so the field passed in must be the one that was added
    // to the form with addRow.
    m_form->setRowVisible(field, shown);
}

void EmailPage::initPage()
{
    const bool ext = extended();
    m_port->setMaxLength(kEmailPagePortChars);
    m_encryption->clear();
    // The position of an entry is the value stored in the record's Encryption byte, so the entries
    // must keep their order. Extended devices know the values 0 to 3, the others 0 and 1.
    if (ext) {
        m_encryptionLabel->setText(QStringLiteral("Encription"));
        m_encryption->addItems({uiText(kEmailPageTextOff), uiText(kTextEncryption), QStringLiteral("TSL"), QStringLiteral("AUTO")});
    } else {
        m_encryption->addItems({uiText(kEmailPageTextOff), uiText(kEmailPageTextOn)});
    }
    m_encryption->setCurrentIndex(0);
    m_mode->clear();
    m_mode->addItems({uiText(kEmailPageTextOff), uiText(kEmailPageTextOn)});
    if (AppConfig::editionFlag(10)) {
        // Becomes entry 2, which is kModeDefaultServer. It has to be added after Off and On for
        // that index to hold.
        m_mode->addItem(uiText(kTextDefaultServer));
        m_testButton->hide();
        m_cancelButton->hide();
    }
    if (AppConfig::editionFlag(18) && deviceKind != kEmailPageCameraKind) {
        m_receiverLabels[2]->setText(QStringLiteral("Forget Password Receiver"));
        m_receivers[2]->setReadOnly(true);
    }
    if (AppConfig::editionFlag(11)) {
        // The entry exists only if edition flag 10 added it above. With two entries the count is
        // 2, the test fails and nothing is removed.
        if (m_mode->count() > kModeDefaultServer)
            m_mode->removeItem(kModeDefaultServer);
        m_testButton->hide();
        m_cancelButton->hide();
    }
    m_cancelButton->setVisible(ext);
    // The second and third receiver and the user are the fields that writeParam stores only on
    // extended devices, so their rows are shown only there.
    for (QWidget *w : {static_cast<QWidget *>(m_receivers[1]), static_cast<QWidget *>(m_receivers[2]),
                       static_cast<QWidget *>(m_user)})
        setRowShown(w, ext);
    m_mode->setCurrentIndex(0);
    m_option->clear();
    for (int text : kOptionTexts)
        m_option->addItem(uiText(text));
    m_option->setCurrentIndex(0);

    m_scheduleButton->hide();
    const RemoteDeviceBlock *block = deviceBlock();
    if (block && scheduleOffered(block->info)) {
        m_scheduleButton->show();
        m_hasSchedule = true;
    }
    if (deviceKind == kEmailPageCameraKind)
        m_scheduleButton->hide();
    // The unique connection keeps a repeated initPage from running disableChose twice for each
    // change of mode.
    connect(m_mode, &QComboBox::currentIndexChanged, this, &EmailPage::disableChose, Qt::UniqueConnection);
    // Called by hand because the mode was set before the connection was made. It puts the form
    // into the state for Off.
    disableChose(m_mode->currentIndex());
}

void EmailPage::disableChose(int index)
{
    // Tells the run made by load from a choice by the operator: after a load the sender, receivers
    // and user just read must survive, while a fresh choice of the default server empties them.
    const bool wasJustLoaded = m_justLoaded;
    if (index == kModeOff || index == kModeOn) {
        const bool on = index == kModeOn;
        for (QWidget *w : {m_group, static_cast<QWidget *>(m_testButton), static_cast<QWidget *>(m_cancelButton),
                           static_cast<QWidget *>(m_scheduleButton)})
            w->setEnabled(on);
        // Leaving the default server gives back what it had fixed.
        m_encryption->setEnabled(true);
        m_port->setEnabled(true);
        setRowShown(m_password, true);
        return;
    }
    // An empty selection (-1), left by a mode the box does not list, changes nothing in the form.
    if (index != kModeDefaultServer)
        return;
    // The previous value is restored below instead of true, because this also runs inside
    // showRecord, where edits must stay disarmed until that method ends.
    const bool armed = editArmed;
    editArmed = false;
    m_encryption->setCurrentIndex(0);
    m_port->setText(QString::number(kDefaultServerPort));
    m_server->setText(defaultServer());
    if (!wasJustLoaded)
        for (LineEdit *e : {m_sender, m_password, m_receivers[0], m_receivers[1], m_receivers[2], m_user})
            e->clear();
    // Comes after the texts but still before editArmed is restored, so the preset option does not
    // count as an edit either.
    m_option->setCurrentIndex(kDefaultServerOption);
    editArmed = armed;
    m_encryption->setEnabled(false);
    m_port->setEnabled(false);
    setRowShown(m_password, false);
    m_justLoaded = false;
}

int EmailPage::load(bool defaults)
{
    // A test still running keeps the form as it was sent; the caller gets 1 and nothing is
    // fetched.
    if (commandState().pending[EmailTest])
        return 1;
    QByteArray record(em::kSize, '\0');
    // The reply goes into a local buffer, so a failed query leaves m_record alone. m_loaded then
    // turns false, which makes writeParam refuse to send the older record.
    const int rc = NetworkPages::queryRecord(handle, em::kType, &record, defaults);
    if (rc != 0) {
        setEnabled(false);
        m_loaded = false;
    } else {
        m_record = record;
        m_loaded = true;
        showRecord();
        setEnabled(true);
        // A test started by an earlier opening of the page may still be running. If this page can
        // attach to it, the page is locked again and the flags are set as if it had started the
        // test itself.
        if (!AppConfig::editionFlag(10) && rebindTestReceiver()) {
            setEnabled(false);
            commandState().pending[EmailTest] = true;
            commandState().bound[EmailTest] = true;
        }
    }
    m_justLoaded = true;
    // Needed even though showRecord set the mode, since the box signals only a change of index. In
    // mode 2 this run also puts the default server, port 2525 and encryption 0 over the values
    // read, and keeps the other texts.
    disableChose(m_mode->currentIndex());
    return rc;
}

int EmailPage::readParam() { return load(false); }
// The container marks the page changed once its pages took their factory values.
int EmailPage::loadDefaultParam() { return load(true); }

void EmailPage::showRecord()
{
    const bool armed = editArmed;
    editArmed = false;
    const uint8_t *b = bytesOf(m_record);
    // The mode goes first on purpose. Setting it can trigger disableChose, which in mode 2 fills
    // or clears the fields; the texts set below then replace that with what the record holds.
    const int mode = b[em::Mode];
    // A value outside a list leaves its box without a current item; it goes back as read.
    m_mode->setCurrentIndex(mode < m_mode->count() ? mode : -1);
    m_server->setText(NetFields::readText(b, em::Server, em::TextWidth));
    m_sender->setText(NetFields::readText(b, em::Sender, em::TextWidth));
    m_password->setText(NetFields::readText(b, em::Password, em::TextWidth));
    m_receivers[0]->setText(NetFields::readText(b, em::Receiver1, em::TextWidth));
    m_receivers[1]->setText(NetFields::readText(b, em::Receiver2, em::TextWidth));
    m_receivers[2]->setText(NetFields::readText(b, em::Receiver3, em::TextWidth));
    m_user->setText(NetFields::readText(b, em::User, em::TextWidth));
    // Shown as a signed number, matching portValue: 0xFFFFFFFF appears as -1, and -1 is turned
    // back into the same four bytes on saving.
    m_port->setText(QString::number(int32_t(orvadex::rec::u32At(b, em::Port))));
    const int encryption = b[em::Encryption];
    m_encryption->setCurrentIndex(encryption < m_encryption->count() ? encryption : -1);
    const int option = b[em::Option];
    m_option->setCurrentIndex(option < m_option->count() ? option : -1);
    editArmed = armed;
}

int EmailPage::refuse(int textId, QWidget *focus)
{
    // The message is kept for lastMessage even when no message helper is registered. The result 1
    // is what the test's caller receives instead of a start code.
    m_lastMessage = uiText(textId);
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        helper->showText(m_lastMessage);
    if (focus)
        focus->setFocus();
    return 1;
}

// The port as the record takes it: a text that is no decimal number (an empty field) goes as 0.
int32_t EmailPage::portValue(const QString &text)
{
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    return ok ? port : 0;
}

int EmailPage::writeParam()
{
    // Nothing read: no device record to change.
    if (!m_loaded)
        return 1;
    // Work is done on a copy, which replaces m_record only once the device has accepted it. After
    // a failed save the page still holds the last record known to be on the device.
    QByteArray mine = m_record;
    uint8_t *b = bytesOf(mine);
    // The form goes as it stands, nothing checked: the device refuses what it cannot take.
    if (m_mode->currentIndex() >= 0)
        b[em::Mode] = uint8_t(m_mode->currentIndex());
    // The limit is one byte below the field's width, which leaves room for a closing zero.
    NetFields::storeText(b, em::Server, em::TextWidth, em::TextWidth - 1, m_server->text());
    NetFields::storeText(b, em::Sender, em::TextWidth, em::TextWidth - 1, m_sender->text());
    NetFields::storeText(b, em::Password, em::TextWidth, em::TextWidth - 1, m_password->text());
    NetFields::storeText(b, em::Receiver1, em::TextWidth, em::TextWidth - 1, m_receivers[0]->text());
    // On other devices these fields are hidden, so their bytes keep what the device sent.
    if (extended()) {
        NetFields::storeText(b, em::Receiver2, em::TextWidth, em::TextWidth - 1, m_receivers[1]->text());
        NetFields::storeText(b, em::Receiver3, em::TextWidth, em::TextWidth - 1, m_receivers[2]->text());
        NetFields::storeText(b, em::User, em::TextWidth, em::TextWidth - 1, m_user->text());
    }
    orvadex::rec::setU32At(b, em::Port, uint32_t(portValue(m_port->text())));
    // An index of -1 means the device's value is not in the list. A record with encryption 3 on a
    // device that is not extended shows no selection and goes back with 3.
    if (m_encryption->currentIndex() >= 0)
        b[em::Encryption] = uint8_t(m_encryption->currentIndex());
    if (m_option->currentIndex() >= 0)
        b[em::Option] = uint8_t(m_option->currentIndex());
    orvadex::rec::setU32At(b, em::Size, em::kSize);
    const int rc = NetworkPages::setRecord(handle, em::kType, mine);
    if (rc == 0)
        m_record = mine;
    return rc;
}

QByteArray EmailPage::testRecord(const EmailTestFields &f, bool extended)
{
    QByteArray r(et::kSize, '\0');
    uint8_t *b = bytesOf(r);
    const uint16_t encryption = uint16_t(f.encryption);
    // A text that is no number becomes 0. The port is stored low byte first: 2525 is 0x09DD, so
    // 0xDD is written and then 0x09.
    const uint16_t port = uint16_t(f.port.toUInt());
    b[et::Encryption] = uint8_t(encryption);
    b[et::Encryption + 1] = uint8_t(encryption >> 8);
    b[et::Port] = uint8_t(port);
    b[et::Port + 1] = uint8_t(port >> 8);
    const int most = et::TextWidth - 1;
    NetFields::storeText(b, et::Server, et::TextWidth, most, f.server);
    NetFields::storeText(b, et::Sender, et::TextWidth, most, f.sender);
    NetFields::storeText(b, et::Password, et::TextWidth, most, f.password);
    // The two test commands place the receivers differently, so this choice must match the command
    // code set in OnBtnEMailTest.
    if (extended) {
        NetFields::storeText(b, et::Receiver1, et::TextWidth, most, f.receivers[0]);
        NetFields::storeText(b, et::Receiver2, et::TextWidth, most, f.receivers[1]);
        NetFields::storeText(b, et::Receiver3, et::TextWidth, most, f.receivers[2]);
    } else {
        NetFields::storeText(b, et::Receiver, et::TextWidth, most, f.receivers[0]);
    }
    NetFields::storeText(b, et::User, et::TextWidth, most, f.user);
    return r;
}

EmailTestFields EmailPage::formFields() const
{
    EmailTestFields f;
    // A box without a selection gives -1, which would be sent as 0xFFFF; the test uses 0 instead.
    f.encryption = std::max(0, m_encryption->currentIndex());
    f.port = m_port->text();
    f.server = m_server->text();
    f.sender = m_sender->text();
    f.password = m_password->text();
    for (int i = 0; i < 3; ++i)
        f.receivers[i] = m_receivers[i]->text();
    f.user = m_user->text();
    return f;
}

int EmailPage::OnBtnEMailTest()
{
    // Port and server are not asked for in default server mode, because disableChose has filled
    // them in. The sender is needed in every mode.
    if (m_mode->currentIndex() != kModeDefaultServer) {
        if (m_port->text().isEmpty())
            return refuse(kTextNoPort, m_port);
        if (m_server->text().isEmpty())
            return refuse(kTextNoServer, m_server);
    }
    if (m_sender->text().isEmpty())
        return refuse(kTextNoSender, m_sender);
    const bool ext = extended();
    // One command object serves both kinds of device, so its code is set before each start. The
    // same flag decides the layout of the record, which keeps the two in step.
    m_test.setCode(ext ? et::kExtendedCommand : et::kCommand);
    RemoteCommandPage &state = commandState();
    state.pending[EmailTest] = true;
    const int rc = m_test.start(handle, this, testRecord(formFields(), ext));
    state.bound[EmailTest] = true;
    return rc;
}

bool EmailPage::rebindTestReceiver()
{
    // The code must be chosen before attaching, as a running test was started under the code that
    // fits this device.
    m_test.setCode(extended() ? et::kExtendedCommand : et::kCommand);
    return m_test.reattach(handle, this);
}

void EmailPage::unbindTestReceiver() { m_test.detach(); }

int EmailPage::startCommand(Command command)
{
    // The other commands of the interface do not belong to this page and are answered with
    // kNotSent.
    return command == EmailTest ? OnBtnEMailTest() : kNotSent;
}

void EmailPage::cancelCommand(Command command)
{
    if (command == EmailTest)
        OnBtnCancel();
}

QAbstractButton *EmailPage::commandButton(Command command) const
{
    return command == EmailTest ? m_testButton : nullptr;
}

QAbstractButton *EmailPage::cancelButton(Command command) const
{
    return command == EmailTest ? m_cancelButton : nullptr;
}

RemoteCommandReply EmailPage::reply(Command command) const
{
    return command == EmailTest ? m_test.reply() : RemoteCommandReply{};
}

void EmailPage::unbindCommand(Command command)
{
    if (command == EmailTest)
        unbindTestReceiver();
}

bool EmailPage::replyArrived(Command command) const
{
    return command == EmailTest && m_test.replyArrived();
}

void EmailPage::customEvent(QEvent *event)
{
    // Events that the test command does not take as its own are ignored. A taken reply is passed
    // on as a notification, and the result is then fetched through reply().
    if (m_test.take(event))
        RemoteConfig::notifyShell(this);
}
