/*
 * Shows, edits and saves the cloud e-mail record, which has a plain and an extended layout, and
 * sends a test mail. initPage must come before readParam, because the variant it reads from the
 * device block picks the command type, the record size and whether there is a receiver row.
 * readParam keeps the record as read and writeParam changes a copy of it, so bytes without a field
 * on the page go back unchanged. The test uses what the form shows, saved or not; its answer comes
 * later as an event, and its flags may live in an owner.
 */
#include "cloudemailpage.h"
#include "recordbytes.h"

#include "emailpage.h"
#include "netfields.h"
#include "fieldrefusal.h"
#include "networkpages.h"

#include "common/appconfig.h"
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "protocol/cloudparams.h"
#include "protocol/mailparams.h"
#include "remoteconfig/pageconventions.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace ce = orvadex::rec::CloudEmailParam;
namespace et = orvadex::rec::EmailTestParam;

namespace {

constexpr int kCloudEmailPageLabelWidth = 120;
constexpr int kCloudEmailPageFieldWidth = 180;
constexpr int kCloudEmailPageButtonWidth = 100;
constexpr int kCloudEmailPageRowHeight = 23;
constexpr int kCloudEmailPageTextOff = 1493;
constexpr int kCloudEmailPageTextOn = 1494;
constexpr int kCloudEmailPageTextEnable = 14;
constexpr int kCloudEmailPageTextEncryption = 15;
constexpr int kTextPort = 16;
constexpr int kTextServer = 17;
constexpr int kCloudEmailPageTextSender = 18;
constexpr int kCloudEmailPageTextPassword = 19;
constexpr int kCloudEmailPageTextTest = 20;
constexpr int kTextReturn = 21;
constexpr int kCloudEmailPageTextDefaultServer = 22;
constexpr int kTextReceiver = 35;
constexpr int kTextNoPort = 23;
constexpr int kTextNoServer = 24;
constexpr int kTextNoSender = 25;
// The row after the six that buildForm numbers 0 to 5; a field added there moves this number too.
constexpr int kReceiverRow = 6;
constexpr int kCloudEmailPageNewerKind = 3;

QLabel *cloudEmailLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFixedSize(kCloudEmailPageLabelWidth, kCloudEmailPageRowHeight);
    return label;
}

} // namespace

// Both records start zero-filled at their full size, so they can be indexed before anything is
// read; m_loaded is what tells whether they hold device data.
CloudEmailPage::CloudEmailPage(QWidget *parent)
    : ParamDlg(parent)
    , m_record(ce::kSize, '\0')
    , m_extRecord(ce::kExtSize, '\0')
    , m_test(et::kCommand, et::kTimeoutMs, et::ReplyText)
    , m_ownState(std::make_unique<RemoteCommandFlags>())
{
    m_test.setOwner("cloudemail");
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTextHeading));
    buildForm();
}

CloudEmailPage::~CloudEmailPage() = default;

// The flags of a running command live in the owner when there is one and in the page's own set
// otherwise. Code that needs them goes through here, so both cases work alike.
RemoteCommandPage &CloudEmailPage::state() { return m_owner ? *m_owner : *m_ownState; }

void CloudEmailPage::buildForm()
{
    m_enable = new ComboBox(this);
    m_enable->addItems({uiText(kCloudEmailPageTextOff), uiText(kCloudEmailPageTextOn)});
    m_encryption = new ComboBox(this);
    m_encryption->addItems({uiText(kCloudEmailPageTextOff), uiText(kCloudEmailPageTextOn)});
    m_port = new LineEdit(this, 1000);
    m_port->setValidator(new QIntValidator(0, 65535, m_port));
    m_server = new LineEdit(this, ce::TextWidth);
    m_sender = new LineEdit(this, ce::TextWidth);
    m_password = new LineEdit(this, ce::TextWidth);
    m_password->setEchoMode(QLineEdit::Password);
    // Created for both layouts, so the pointer can be used in either; initPage puts it into the
    // grid or hides it.
    m_receiver = new LineEdit(this, ce::TextWidth);
    m_receiverLabel = cloudEmailLabel(uiText(kTextReceiver), this);

    m_grid = new QGridLayout;
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setVerticalSpacing(8);
    m_grid->setHorizontalSpacing(10);
    const std::pair<int, QWidget *> rows[] = {{kCloudEmailPageTextEnable, m_enable}, {kCloudEmailPageTextEncryption, m_encryption}, {kTextPort, m_port},
                                             {kTextServer, m_server},  {kCloudEmailPageTextSender, m_sender},         {kCloudEmailPageTextPassword, m_password}};
    int row = 0;
    for (const auto &[text, field] : rows) {
        field->setFixedSize(kCloudEmailPageFieldWidth, kCloudEmailPageRowHeight);
        m_grid->addWidget(cloudEmailLabel(uiText(text), this), row, 0);
        m_grid->addWidget(field, row, 1);
        ++row;
    }
    m_receiver->setFixedSize(kCloudEmailPageFieldWidth, kCloudEmailPageRowHeight);
    m_enable->setCurrentIndex(0);
    m_encryption->setCurrentIndex(0);

    m_testButton = new QPushButton(uiText(kCloudEmailPageTextTest), this);
    m_testButton->setFixedSize(kCloudEmailPageButtonWidth, kCloudEmailPageRowHeight);
    m_returnButton = new QPushButton(uiText(kTextReturn), this);
    m_returnButton->setFixedSize(kCloudEmailPageButtonWidth, kCloudEmailPageRowHeight);

    auto *gridRow = new QHBoxLayout;
    gridRow->addSpacing(40);
    gridRow->addLayout(m_grid);
    gridRow->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addSpacing(40);
    buttons->addWidget(m_testButton);
    buttons->addSpacing(20);
    buttons->addWidget(m_returnButton);
    buttons->addStretch();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(40);
    page->addLayout(gridRow);
    page->addSpacing(20);
    page->addSpacing(30);
    page->addLayout(buttons);
    page->addStretch();
}

bool CloudEmailPage::extended() const { return m_variant == orvadex::rec::cloud::kExtendedVariant; }

void CloudEmailPage::initPage()
{
    const RemoteDeviceBlock *block = deviceBlock();
    m_variant = block ? orvadex::rec::cloud::variantOf(block->info.byte(orvadex::rec::cloud::kVariantByte)) : 0;
    // At most one branch applies, the edition flags coming before the device model. Flag 10 alone
    // adds the third entry, the default server; each of the three branches takes the test button
    // away.
    if (AppConfig::editionFlag(10)) {
        m_enable->addItem(uiText(kCloudEmailPageTextDefaultServer));
        m_testButton->hide();
    } else if (AppConfig::editionFlag(11)) {
        m_testButton->hide();
    } else if ((modelCode == 2 || modelCode == 3) && deviceKind != kCloudEmailPageNewerKind) {
        m_testButton->hide();
    }
    if (extended()) {
        m_grid->addWidget(m_receiverLabel, kReceiverRow, 0);
        m_grid->addWidget(m_receiver, kReceiverRow, 1);
        m_receiverLabel->show();
        m_receiver->show();
    } else {
        m_receiverLabel->hide();
        m_receiver->hide();
    }
    // Connected after the lists are filled, so building the form does not run the handler. The
    // unique connection keeps a repeated initPage from making it run twice per change.
    connect(m_enable, &QComboBox::currentIndexChanged, this, &CloudEmailPage::OnComboxChangedEmailEnable,
            Qt::UniqueConnection);
}

void CloudEmailPage::OnComboxChangedEmailEnable(int index)
{
    if (index != kEnableDefaultServer) {
        // The default server choice hides the password, so each other choice has to bring it back.
        m_password->show();
        const bool on = index != kEnableOff;
        for (QWidget *w : {static_cast<QWidget *>(m_encryption), static_cast<QWidget *>(m_port),
                           static_cast<QWidget *>(m_server), static_cast<QWidget *>(m_sender),
                           static_cast<QWidget *>(m_password), static_cast<QWidget *>(m_receiver)})
            w->setEnabled(on);
        return;
    }
    // The values below are set by the program, not typed, so editArmed is off while they go in and
    // then returns to what it was.
    const bool armed = editArmed;
    editArmed = false;
    m_encryption->setCurrentIndex(0);
    m_port->setText(QString::number(kDefaultServerPort));
    // The earlier port and server texts are not kept: going back to On leaves the default ones in
    // the fields.
    m_server->setText(EmailPage::defaultServer());
    editArmed = armed;
    m_encryption->setEnabled(false);
    m_port->setEnabled(false);
    m_server->setEnabled(false);
    m_password->hide();
}

int CloudEmailPage::readParam()
{
    // While a test is open the form is not refilled; the caller gets 1 and the page stays as it
    // is.
    if (state().pending[RemoteCommandPage::CloudEmailTest])
        return 1;
    const bool ext = extended();
    // Read into a local buffer, so a failed query leaves the last good record alone. That failure
    // also clears m_loaded, which makes writeParam refuse until a read succeeds.
    QByteArray record(ext ? ce::kExtSize : ce::kSize, '\0');
    const int rc = NetworkPages::queryRecord(handle, ext ? ce::kExtType : ce::kType, &record, false);
    if (rc != 0) {
        setEnabled(false);
        m_loaded = false;
        return rc;
    }
    (ext ? m_extRecord : m_record) = record;
    m_loaded = true;
    // Noted before showRecord, because a box set to the entry it already shows sends no change
    // signal. In that case the handler has to be called by hand, or the fields would keep an
    // enabled state that was never worked out.
    const int before = m_enable->currentIndex();
    showRecord();
    // The extended form follows the box's own change signal only; the other form applies the
    // shown choice whatever it was before.
    if (!ext || before == m_enable->currentIndex())
        OnComboxChangedEmailEnable(m_enable->currentIndex());
    editArmed = true;
    setEnabled(true);
    pageModified[kPageIndex] = false;
    // Comes after setEnabled(true) on purpose: if a test started earlier is taken over again, the
    // page closes once more and the flags are set as after a fresh start. The next readParam then
    // stops at its first check.
    if (rebindTestReceiver()) {
        setEnabled(false);
        state().pending[RemoteCommandPage::CloudEmailTest] = true;
        state().bound[RemoteCommandPage::CloudEmailTest] = true;
    }
    return 0;
}

// One method serves both layouts, since they share the offsets of every field shown here except
// the receiver, which is taken from the extended record alone.
void CloudEmailPage::showRecord()
{
    RemoteConfig::FormFill fill;
    QByteArray &r = extended() ? m_extRecord : m_record;
    const uint8_t *b = bytesOf(r);
    RemoteConfig::setListIndex(m_enable, b[ce::Enable]);
    RemoteConfig::setListIndex(m_encryption, b[ce::Encryption]);
    m_port->setText(QString::number(orvadex::rec::u32At(b, ce::Port)));
    m_server->setText(NetFields::readText(b, ce::Server, ce::TextWidth));
    m_sender->setText(NetFields::readText(b, ce::Sender, ce::TextWidth));
    m_password->setText(NetFields::readText(b, ce::Password, ce::TextWidth));
    if (extended())
        m_receiver->setText(NetFields::readText(b, ce::Receiver, ce::TextWidth));
}

// The text is kept in m_lastMessage even when there is no helper to show it. A null focus leaves
// the focus where it is, and the fixed 1 lets callers return the result directly.
int CloudEmailPage::refuse(int textId, QWidget *focus)
{
    m_lastMessage = uiText(textId);
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        helper->showText(m_lastMessage);
    if (focus)
        focus->setFocus();
    return 1;
}

int CloudEmailPage::writeParam()
{
    // Nothing read: no device record to change.
    if (!m_loaded)
        return 1;
    const bool ext = extended();
    // The changes go into a copy that replaces the stored record only once the device has accepted
    // it. After a refused field or a failed save the page still holds what was read.
    QByteArray mine = ext ? m_extRecord : m_record;
    uint8_t *b = bytesOf(mine);
    // A port the device cannot use would only be refused by it; one the operator cannot change
    // (cloud e-mail off) stays as read.
    uint32_t port = 0;
    switch (NetworkPages::portField(this, m_port, &port)) {
    case NetworkPages::PortField::Take:
        orvadex::rec::setU32At(b, ce::Port, port);
        break;
    case NetworkPages::PortField::Refuse:
        m_lastMessage = NetworkPages::namedMessage(uiText(kTextPort), uiText(NetworkPages::kTextBadPort));
        // Takes the heading up to its first colon; a heading without one is used whole.
        NetworkPages::refuseField(this, uiText(kTextHeading).split(QLatin1Char(':')).value(0), uiText(kTextPort),
                                  uiText(NetworkPages::kTextBadPort), m_port);
        // Differs from the 1 given when nothing was read. Nothing has been sent at this point.
        return -1;
    case NetworkPages::PortField::Keep:
        break;
    }
    b[ce::Enable] = RemoteConfig::listByte(m_enable, b[ce::Enable]);
    b[ce::Encryption] = RemoteConfig::listByte(m_encryption, b[ce::Encryption]);
    // Text may fill all but the last byte of its field.
    const int most = ce::TextWidth - 1;
    NetFields::storeText(b, ce::Server, ce::TextWidth, most, m_server->text());
    NetFields::storeText(b, ce::Sender, ce::TextWidth, most, m_sender->text());
    NetFields::storeText(b, ce::Password, ce::TextWidth, most, m_password->text());
    if (ext)
        NetFields::storeText(b, ce::Receiver, ce::TextWidth, most, m_receiver->text());
    // Written from the real length just before sending, because the two layouts differ in size.
    orvadex::rec::setU32At(b, ce::Size, uint32_t(mine.size()));
    const int rc = NetworkPages::setRecord(handle, ext ? ce::kExtType : ce::kType, mine);
    if (rc == 0) {
        (ext ? m_extRecord : m_record) = mine;
        // Cleared on success only, so after a failed save the page still counts as edited.
        pageModified[kPageIndex] = false;
    }
    return rc;
}

// Checks the fields from top to bottom and stops at the first empty one, putting the focus there.
// With the default server, port and server are not checked, since they come from constants and not
// from the form.
int CloudEmailPage::OnBtnCloudEmailTest()
{
    const bool defaultServer = m_enable->currentIndex() == kEnableDefaultServer;
    if (!defaultServer) {
        if (m_port->text().isEmpty())
            return refuse(kTextNoPort, m_port);
        if (m_server->text().isEmpty())
            return refuse(kTextNoServer, m_server);
    }
    if (m_sender->text().isEmpty())
        return refuse(kTextNoSender, m_sender);
    // The device keeps one receiver per command: the e-mail page's test of the same number
    // would lose its answer.
    if (m_test.busyElsewhere(handle))
        return refuse(kTextBusy, nullptr);
    EmailTestFields fields;
    if (defaultServer) {
        fields.encryption = 0;
        fields.port = QString::number(kDefaultServerPort);
        fields.server = EmailPage::defaultServer();
    } else {
        // With nothing chosen the index is -1, which is sent as 0, the Off entry.
        fields.encryption = std::max(0, m_encryption->currentIndex());
        fields.port = m_port->text();
        fields.server = m_server->text();
    }
    fields.sender = m_sender->text();
    fields.password = m_password->text();
    // The plain layout has no receiver field, so the address comes from m_receiverSource if one is
    // set; otherwise the receiver stays as EmailTestFields starts it.
    if (extended())
        fields.receivers[0] = m_receiver->text();
    else if (m_receiverSource)
        fields.receivers[0] = m_receiverSource();
    // The plain form: one receiver at 76, nothing from 148 on.
    const QByteArray record = EmailPage::testRecord(fields, false);
    RemoteCommandPage &s = state();
    // Set before the start, so a readParam that came while start runs would already find the test
    // open and leave the form alone.
    s.pending[RemoteCommandPage::CloudEmailTest] = true;
    const int rc = m_test.start(handle, this, record);
    s.bound[RemoteCommandPage::CloudEmailTest] = true;
    return rc;
}

// True means an earlier test was taken over; readParam then closes the page again.
bool CloudEmailPage::rebindTestReceiver() { return m_test.reattach(handle, this); }

void CloudEmailPage::unbindTestReceiver() { m_test.detach(); }

void CloudEmailPage::customEvent(QEvent *event)
{
    // The test looks at each event first. One it takes is passed on to the shell as news and must
    // not also be checked as an edit.
    if (m_test.take(event)) {
        RemoteConfig::notifyShell(this);
        return;
    }
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
