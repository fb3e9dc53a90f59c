/*
 * Shows and saves a device's FTP settings and runs a test of the account entered. readParam
 * fetches the record, showRecord puts it into the fields, and writeParam lays the fields over a
 * copy of that record, so a read has to succeed before a save. Cameras use a header plus one
 * channel item and have no test button; other devices use a single record. The test has its own
 * record and runs through m_test, whose answer arrives as an event in customEvent, while pending
 * and bound tell the page's state of waiting.
 */
#include "ftppage.h"
#include "recordbytes.h"

#include "netfields.h"
#include "fieldrefusal.h"
#include "networkpages.h"

#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "protocol/ddnsftpparams.h"
#include "remoteconfig/channel/channelparams.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace ft = orvadex::rec::ftp;
namespace tt = orvadex::rec::ftptest;

namespace {

constexpr int kFTPPageLabelWidth = 120;
constexpr int kFTPPageFieldWidth = 180;
constexpr int kNumberWidth = 150;
constexpr int kUnitWidth = 20;
constexpr int kFTPPageButtonWidth = 120;
constexpr int kFTPPageRowHeight = 23;
constexpr int kIndent = 40;
constexpr int kFTPPageTextOff = 1493;
constexpr int kFTPPageTextOn = 1494;
constexpr int kFTPPageTextEnable = 1460;
constexpr int kFTPPageTextServer = 1461;
constexpr int kFTPPageTextPort = 1462;
constexpr int kFTPPageTextUser = 1463;
constexpr int kFTPPageTextPassword = 1464;
constexpr int kTextNumber = 1465;
constexpr int kTextUnit = 1466;
constexpr int kTextFolder = 1467;
constexpr int kFTPPageTextTest = 1468;
constexpr int kTextBox1 = 2001;
constexpr int kTextBox2 = 2002;
// Stands in the port field until a record is read and showRecord replaces it.
constexpr int kDefaultPort = 21;

QLabel *ftpLabel(const QString &text, QWidget *parent, int width = kFTPPageLabelWidth)
{
    auto *label = new QLabel(text, parent);
    label->setFixedSize(width, kFTPPageRowHeight);
    return label;
}

} // namespace

// Both buffers start zero-filled at full size, so offsets into them are valid before a read. The
// switch is connected last because buildForm creates the combo box.
FTPPage::FTPPage(QWidget *parent)
    : ParamDlg(parent)
    , m_record(ft::kSize, '\0')
    , m_item(ft::kItemSize, '\0')
    , m_test(tt::kCommand, tt::kTimeoutMs, tt::ReplyText)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTextHeading));
    buildForm();
    connect(m_enable, &QComboBox::currentIndexChanged, this, &FTPPage::OnCurrentIndexChanged);
}

void FTPPage::buildForm()
{
    m_enable = new ComboBox(this);
    m_server = new LineEdit(this, 1000);
    m_port = new LineEdit(this, 1000);
    m_port->setText(QString::number(kDefaultPort));
    m_user = new LineEdit(this, 1000);
    m_password = new LineEdit(this, 1000);
    m_number = new LineEdit(this, 1000);
    m_text = new LineEdit(this, 1000);
    for (QWidget *w : {static_cast<QWidget *>(m_enable), static_cast<QWidget *>(m_server), static_cast<QWidget *>(m_port),
                       static_cast<QWidget *>(m_user), static_cast<QWidget *>(m_password), static_cast<QWidget *>(m_text)})
        w->setFixedSize(kFTPPageFieldWidth, kFTPPageRowHeight);
    m_number->setFixedSize(kNumberWidth, kFTPPageRowHeight);
    m_testButton = new QPushButton(uiText(kFTPPageTextTest), this);
    m_testButton->setFixedSize(kFTPPageButtonWidth, kFTPPageRowHeight);
    m_box1 = new CheckBox(this);
    m_box1->setText(uiText(kTextBox1));
    m_box2 = new CheckBox(this);
    m_box2->setText(uiText(kTextBox2));
    m_box1->hide();
    m_box2->hide();

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->addWidget(ftpLabel(uiText(kFTPPageTextEnable), this), 0, 0);
    grid->addWidget(m_enable, 0, 1);
    // emplace_back returns the element just added, so each label joins the list of switched
    // widgets and the grid in one step.
    grid->addWidget(m_switched.emplace_back(ftpLabel(uiText(kFTPPageTextServer), this)), 1, 0);
    grid->addWidget(m_server, 1, 1);
    grid->addWidget(m_switched.emplace_back(ftpLabel(uiText(kFTPPageTextPort), this)), 2, 0);
    grid->addWidget(m_port, 2, 1);
    grid->addWidget(m_switched.emplace_back(ftpLabel(uiText(kFTPPageTextUser).trimmed(), this)), 3, 0);
    grid->addWidget(m_user, 3, 1);
    grid->addWidget(m_switched.emplace_back(ftpLabel(uiText(kFTPPageTextPassword), this)), 4, 0);
    grid->addWidget(m_password, 4, 1);
    m_numberLabel = ftpLabel(uiText(kTextNumber), this);
    m_numberUnit = ftpLabel(uiText(kTextUnit), this, kUnitWidth);
    auto *numberRow = new QHBoxLayout;
    numberRow->setContentsMargins(0, 0, 0, 0);
    numberRow->addWidget(m_number);
    numberRow->addWidget(m_numberUnit);
    grid->addWidget(m_numberLabel, 5, 0);
    grid->addLayout(numberRow, 5, 1);
    // The number row is never shown; its value goes back as read.
    m_numberLabel->hide();
    m_number->hide();
    m_numberUnit->hide();
    m_textLabel = ftpLabel(uiText(kTextFolder), this);
    grid->addWidget(m_textLabel, 6, 0);
    grid->addWidget(m_text, 6, 1);
    grid->addWidget(m_testButton, 6, 2);
    grid->addWidget(m_box1, 7, 0);
    grid->addWidget(m_box2, 7, 1);
    // Every row below the switch follows it, labels included.
    for (QWidget *w : {static_cast<QWidget *>(m_server), static_cast<QWidget *>(m_port), static_cast<QWidget *>(m_user),
                       static_cast<QWidget *>(m_password), static_cast<QWidget *>(m_number), static_cast<QWidget *>(m_text),
                       static_cast<QWidget *>(m_testButton), static_cast<QWidget *>(m_numberLabel),
                       static_cast<QWidget *>(m_numberUnit), static_cast<QWidget *>(m_textLabel),
                       static_cast<QWidget *>(m_box1), static_cast<QWidget *>(m_box2)})
        m_switched.append(w);

    auto *indented = new QHBoxLayout;
    indented->setContentsMargins(0, 0, 0, 0);
    indented->addSpacing(kIndent);
    indented->addLayout(grid);
    indented->addStretch();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(30);
    page->addLayout(indented);
    page->addStretch();
}

bool FTPPage::camera() const { return deviceKind == ft::kCameraKind; }

// Needs deviceKind to be set already, as camera() decides here which rows are shown.
void FTPPage::initPage()
{
    m_enable->clear();
    m_enable->addItems({uiText(kFTPPageTextOff), uiText(kFTPPageTextOn)});
    m_enable->setCurrentIndex(0);
    // A combo box emits no change signal when the index is already 0, so the slot is called
    // directly to make sure the rows start disabled.
    OnCurrentIndexChanged(0);
    m_server->setMaxLength(kServerChars);
    // The validator lets 0 through while typing, but a save counts only 1 to 65535 as a port,
    // which portField checks in writeParam.
    m_port->setValidator(new QIntValidator(0, 65535, m_port));
    m_user->setMaxLength(kAccountChars);
    m_password->setMaxLength(kAccountChars);
    m_password->setEchoMode(QLineEdit::Password);
    m_number->setValidator(new QIntValidator(1, int(ft::kMaxNumber), m_number));
    m_text->setMaxLength(kTextChars);
    if (camera()) {
        m_testButton->hide();
        m_textLabel->hide();
        m_text->hide();
        m_box1->show();
    }
}

// Index -1 comes from a cleared box or from a switch value the box has no entry for; the rows then
// keep the state they had.
void FTPPage::OnCurrentIndexChanged(int index)
{
    if (index < 0)
        return;
    const bool on = index != 0;
    for (QWidget *w : std::as_const(m_switched))
        w->setEnabled(on);
}

int FTPPage::readParam()
{
    // While a test is awaited nothing is read, so the record and the typed account stay in place.
    // Cameras have no test and skip this check.
    if (!camera() && pending[FtpTest])
        return 1;
    // The answer goes into local buffers and is taken over only after the whole read has
    // succeeded, so a failure cannot mix old and new bytes.
    QByteArray record(ft::kSize, '\0');
    QByteArray item(ft::kItemSize, '\0');
    int rc = 0;
    if (camera()) {
        ChannelParams::Records records;
        // A camera is queried for one channel, and anything other than exactly one item is treated
        // as a failure, because showRecord and writeParam both use the item's flags.
        rc = ChannelParams::query(handle, ft::kType, ft::kSize, ft::kItemSize, 1, false, &records);
        if (rc == 0 && records.items.size() == 1) {
            record = records.header;
            item = records.items.first();
        } else if (rc == 0) {
            rc = 1; // a camera without its channel item: nothing to show or write back
        }
    } else {
        rc = NetworkPages::queryRecord(handle, ft::kType, &record, false);
    }
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    m_record = record;
    m_item = item;
    m_loaded = true;
    showRecord();
    if (m_test.reattach(handle, this)) {
        // A test started by a dialog closed since is still running: wait for its answer.
        setEnabled(false);
        // Puts the page into the same waiting state as a test started here: the next readParam
        // returns early until the flag is cleared.
        pending[FtpTest] = true;
        bound[FtpTest] = true;
    } else {
        setEnabled(true);
    }
    // Edits count from here on, once the fields show what the device holds.
    editArmed = true;
    return 0;
}

void FTPPage::showRecord()
{
    // Remembers the state instead of forcing it on afterwards: during the first read the page is
    // not armed yet, and filling the fields must not arm it.
    const bool armed = editArmed;
    editArmed = false;
    const auto *b = reinterpret_cast<const uint8_t *>(m_record.constData());
    const int enable = b[ft::Enable];
    // With the two entries Off and On, a stored value of 5 selects nothing. writeParam then leaves
    // the byte alone, so 5 goes back as 5.
    m_enable->setCurrentIndex(enable < m_enable->count() ? enable : -1);
    m_server->setText(NetFields::readText(b, ft::Server, ft::ServerWidth));
    m_port->setText(QString::number(orvadex::rec::u32At(b, ft::Port)));
    m_user->setText(NetFields::readText(b, ft::UserName, ft::UserNameWidth));
    m_password->setText(NetFields::readText(b, ft::Password, ft::PasswordWidth));
    m_number->setText(QString::number(orvadex::rec::u32At(b, ft::Number)));
    m_text->setText(NetFields::readText(b, ft::Text, ft::TextWidth));
    if (camera()) {
        const uint8_t flags = uint8_t(m_item.at(ft::ItemFlags));
        m_box1->setChecked(flags & ft::FlagBox1);
        m_box2->setChecked(flags & ft::FlagBox2Mask);
    }
    editArmed = armed;
}

// Always returns -1, so that writeParam can refuse in one statement. The message title is the part
// of the page heading before its first colon, or the whole heading if it has none.
int FTPPage::refuse(const QString &text, QWidget *focus)
{
    m_lastMessage = text;
    NetworkPages::showMessage(this, text, uiText(kTextHeading).split(QLatin1Char(':')).value(0));
    if (focus)
        focus->setFocus();
    return -1;
}

// Returns 1 when there is no loaded record, handle or device block, -1 when the port is refused,
// and otherwise the result of sending. Nothing is sent in the first two cases.
int FTPPage::writeParam()
{
    if (!m_loaded || !handle || !deviceBlock())
        return 1;
    // With FTP off the port field cannot be changed: it goes back as read, whatever it holds.
    uint32_t port = 0;
    // Checked before anything is copied, so a refused port leaves no half-built record behind.
    const NetworkPages::PortField portState = NetworkPages::portField(this, m_port, &port);
    if (portState == NetworkPages::PortField::Refuse)
        return refuse(NetworkPages::namedMessage(uiText(kFTPPageTextPort), uiText(NetworkPages::kTextBadPort)), m_port);
    // Bytes the form does not show go back as the device sent them.
    QByteArray mine = m_record;
    uint8_t *b = bytesOf(mine);
    orvadex::rec::setU32At(b, ft::Size, ft::kSize);
    if (portState == NetworkPages::PortField::Take)
        orvadex::rec::setU32At(b, ft::Port, port);
    if (m_enable->currentIndex() >= 0)
        b[ft::Enable] = uint8_t(m_enable->currentIndex());
    uint32_t number = 0;
    // A number that does not parse or is 0 is not written. A record that holds 0 shows "0" and so
    // keeps its 0, although the field's own range starts at 1.
    if (NetFields::parseNumber(m_number->text(), ft::kMaxNumber, &number) && number >= 1)
        orvadex::rec::setU32At(b, ft::Number, number);
    // The limit of width minus one leaves a byte for the terminating zero in each text field.
    NetFields::storeText(b, ft::Server, ft::ServerWidth, ft::ServerWidth - 1, m_server->text());
    NetFields::storeText(b, ft::UserName, ft::UserNameWidth, ft::UserNameWidth - 1, m_user->text());
    NetFields::storeText(b, ft::Password, ft::PasswordWidth, ft::PasswordWidth - 1, m_password->text());
    NetFields::storeText(b, ft::Text, ft::TextWidth, ft::TextWidth - 1, m_text->text());
    int rc = 0;
    QByteArray item = m_item;
    if (camera()) {
        // Both boxes' bits are cleared first, so an unticked box really clears its flag, while the
        // remaining bits of the byte stay as the device sent them.
        uint8_t flags = uint8_t(item.at(ft::ItemFlags)) & ~uint8_t(ft::FlagBox1 | ft::FlagBox2Mask);
        if (m_box1->isChecked())
            flags |= ft::FlagBox1;
        if (m_box2->isChecked())
            flags |= ft::FlagBox2;
        item[ft::ItemFlags] = char(flags);
        orvadex::rec::setU32At(bytesOf(item), ft::ItemSize, ft::kItemSize);
        rc = ChannelParams::send(handle, ft::kType, ChannelParams::Records{mine, {item}});
    } else {
        rc = NetworkPages::setRecord(handle, ft::kType, mine);
    }
    // The kept copies change only after the device has accepted the record. After a failed send
    // the fields still hold the edits, and the next save starts again from the last good record.
    if (rc == 0) {
        m_record = mine;
        m_item = item;
    }
    return rc;
}

// Builds the record for the test from the fields, apart from the settings record. On false the
// caller's buffer is left unchanged.
bool FTPPage::testRecord(const FtpTestFields &f, QByteArray *record)
{
    // The limit counts UTF-8 bytes, not characters: ten letters "é" need 20 bytes. One byte is
    // kept for the terminating zero.
    const int most = tt::TextWidth - 1;
    // The test must try the account that is saved: a text longer than the record holds is refused.
    for (const QString &text : {f.server, f.user, f.password})
        if (text.toUtf8().size() > most)
            return false;
    QByteArray r(tt::kSize, '\0');
    uint8_t *b = bytesOf(r);
    NetFields::storeText(b, tt::Server, tt::TextWidth, most, f.server);
    NetFields::storeText(b, tt::UserName, tt::TextWidth, most, f.user);
    NetFields::storeText(b, tt::Password, tt::TextWidth, most, f.password);
    orvadex::rec::setU32At(b, tt::Port, f.port.toUInt());
    *record = r;
    return true;
}

int FTPPage::testFtp()
{
    // A test needs server, user and password. If one is empty it ends quietly without a message,
    // unlike a text that is too long.
    if (m_server->text().isEmpty() || m_user->text().isEmpty() || m_password->text().isEmpty())
        return kNotSent;
    QByteArray record;
    if (!testRecord({m_server->text(), m_port->text(), m_user->text(), m_password->text()}, &record)) {
        m_lastMessage = uiText(kTextTooLong);
        if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
            helper->showText(m_lastMessage);
        return kNotSent;
    }
    pending[FtpTest] = true;
    const int rc = m_test.start(handle, this, record);
    bound[FtpTest] = true;
    return rc;
}

// Only parts the page from the test; the test may go on running, and a page opened later can pick
// it up through reattach in readParam.
void FTPPage::unbindTestReceiver() { m_test.detach(); }

// Only kSent and kSdkResult pass through unchanged. Any other result of testFtp, like a command
// other than FtpTest, comes back as kNotSent.
int FTPPage::startCommand(Command command)
{
    if (command != FtpTest)
        return kNotSent;
    const int rc = testFtp();
    // Whatever kept the test from starting, the page must not wait for it.
    return rc == kSent || rc == kSdkResult ? rc : kNotSent;
}

QAbstractButton *FTPPage::commandButton(Command command) const
{
    return command == FtpTest ? m_testButton : nullptr;
}

// For other commands an empty default reply is returned, so callers need not ask first which
// commands this page knows.
RemoteCommandReply FTPPage::reply(Command command) const
{
    return command == FtpTest ? m_test.reply() : RemoteCommandReply{};
}

void FTPPage::unbindCommand(Command command)
{
    if (command == FtpTest)
        unbindTestReceiver();
}

bool FTPPage::replyArrived(Command command) const { return command == FtpTest && m_test.replyArrived(); }

// Handles two kinds of event: a modified notice marks this page as edited, and anything else is
// offered to the test. The shell is told only if the test recognises the event as its own.
void FTPPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT) {
        RemoteConfig::pageEdited(this, kPageIndex);
        return;
    }
    if (m_test.take(event))
        RemoteConfig::notifyShell(this);
}
