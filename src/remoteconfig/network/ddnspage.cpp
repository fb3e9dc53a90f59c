/*
 * Shows the device's dynamic DNS record in a form and writes the edited form back. load() fetches
 * the record into m_record and showRecord() fills the widgets from it; writeParam() lays the
 * widget values over a copy and adopts that copy once the device took it. The one host field
 * serves two texts, a host name or a device ID, and applyServerMode() swaps them by the chosen
 * service. The two remote commands, the test and the ID fetch, are marked in pending and bound
 * when started, and their answers come back as events to customEvent(), which stores them before
 * it notifies the shell.
 */
#include "ddnspage.h"
#include "recordbytes.h"

#include "netfields.h"
#include "fieldrefusal.h"
#include "networkpages.h"

#include "common/appconfig.h"
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "net/zknet.h"
#include "protocol/ddnsftpparams.h"
#include "protocol/deviceparams.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace dd = orvadex::rec::ddns;
namespace dt = orvadex::rec::ddnstest;
namespace di = orvadex::rec::ddnsid;
namespace us = orvadex::rec::DeviceUserParam;

namespace {

constexpr int kDDNSPageLabelWidth = 110;
constexpr int kDDNSPageFieldWidth = 160;
constexpr int kDDNSPageButtonWidth = 100;
constexpr int kDDNSPageRowHeight = 23;
constexpr int kGroupWidth = 600;
constexpr int kGroupHeight = 240;
constexpr int kTextGroup = 42;
constexpr int kDDNSPageTextServer = 43;
constexpr int kTextHost = 44;
constexpr int kDDNSPageTextUser = 45;
constexpr int kDDNSPageTextPassword = 46;
constexpr int kDDNSPageTextTest = 47;
constexpr int kTextDeviceId = 48;
constexpr int kTextAuxText = 220;
constexpr int kTextGetId = 1773;
constexpr int kTextAuxStatus = 1784;
constexpr int kTextRegistered = 1785;
constexpr int kTextNotRegistered = 1786;
constexpr int kTextUserLogin = 2170;
constexpr int kTextAccount = 2171;
// Device kinds as compared with deviceKind: they choose the service names, the number of rows and
// whether service 7 may show a suffix.
constexpr int kKindRecorder = 0;
constexpr int kKindNewRecorder = 3;
constexpr int kKindCamera = 4;
constexpr int kSuffixModelA = 2;
constexpr int kSuffixModelB = 3;
constexpr int kSimplifiedChinese = 2;
// Byte and bit of the device block's info that tell firstAccountHasPassword() which password field
// of an account item to look at.
constexpr int kLongPasswordByte = 228;
constexpr uint8_t kLongPasswordBit = 0x08;
// Rows that initPage() adds to the list before a record is read; showRecord() replaces them with
// the services the device announces.
constexpr int kPlaceholderCount = 24;
// Services with a fixed domain suffix.
constexpr int kSuffixIds[] = {7, 8, 17, 21, 22, 51};


QLabel *ddnsLabel(const QString &text, QWidget *parent, int width = kDDNSPageLabelWidth)
{
    auto *label = new QLabel(text, parent);
    label->setFixedSize(width, kDDNSPageRowHeight);
    return label;
}

// The edition's own DDNS service and its suffix: neutral names, the editions' brands are not ours.
QString editionService() { return QStringLiteral("EDITION_DDNS"); }
// Flag 13, for example, gives ".edition13.example.net".
QString editionSuffix(int flag) { return QStringLiteral(".edition%1.example.net").arg(flag); }

// What the account query looks at: whether the first account has a password; no bytes kept.
struct AccountProbe
{
    // While this is false probeAccount() skips every item, so hasPassword stays false whatever the
    // device sends.
    bool collect = false;
    bool longPasswords = false;
    int seen = 0;
    bool hasPassword = false;
};

void ignoreHeader(const char *, int, intptr_t) {}

// Called once per account item; user carries the address of the caller's AccountProbe.
void probeAccount(const char *data, int length, intptr_t user)
{
    auto *probe = reinterpret_cast<AccountProbe *>(user);
    // The order of the tests matters: seen is raised only for an item that is wanted and long
    // enough, so a short item does not use up the place of the first account. The length test also
    // keeps the reads below inside the item.
    if (!probe->collect || length < us::kItemSize || probe->seen++ > 0)
        return;
    const auto *b = reinterpret_cast<const uint8_t *>(data);
    const bool textSet = probe->longPasswords ? b[us::LongPassword] != 0 : b[us::ShortPassword] != 0;
    // Devices never send passwords back; the password switch tells whether there is one.
    probe->hasPassword = textSet || b[us::PasswordOn] != 0;
}

} // namespace

// m_record starts at full size and zeroed, so code that reads fields from it finds valid offsets
// even before a record is loaded.
DDNSPage::DDNSPage(QWidget *parent)
    : ParamDlg(parent)
    , m_record(dd::kSize, '\0')
    , m_test(dt::kCommand, dt::kTimeoutMs, dt::ReplyText)
    , m_getId(di::kCommand, di::kTimeoutMs, 0)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTextHeading));
    buildForm();
    resetHostMemory();
}

void DDNSPage::buildForm()
{
    m_group = new GroupBox(this);
    m_group->setTitle(uiText(kTextGroup));
    // The group's check box is the service's enable flag. Qt disables the children of a checkable
    // group while it is unchecked, so the fields inside follow it without further code.
    m_group->setCheckable(true);
    m_group->setChecked(false);
    m_group->setFixedSize(kGroupWidth, kGroupHeight);
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setVerticalSpacing(5);
    m_grid->setHorizontalSpacing(10);

    m_server = new ComboBox(m_group);
    m_host = new LineEdit(m_group, kFieldBytes);
    m_userLogin = new ComboBox(m_group);
    m_user = new LineEdit(m_group, kFieldBytes);
    m_password = new LineEdit(m_group, kFieldBytes);
    m_password->setEchoMode(QLineEdit::Password);
    m_auxText = new LineEdit(m_group, kFieldBytes);
    m_auxText->setReadOnly(true);
    m_auxStatus = new LineEdit(m_group, kFieldBytes);
    m_auxStatus->setReadOnly(true);
    for (QWidget *w : {static_cast<QWidget *>(m_server), static_cast<QWidget *>(m_host), static_cast<QWidget *>(m_userLogin),
                       static_cast<QWidget *>(m_user), static_cast<QWidget *>(m_password), static_cast<QWidget *>(m_auxText),
                       static_cast<QWidget *>(m_auxStatus)})
        w->setFixedSize(kDDNSPageFieldWidth, kDDNSPageRowHeight);
    m_userLogin->addItems({QStringLiteral("Disable"), QStringLiteral("Enable")});
    m_suffix = ddnsLabel(QString(), m_group, kDDNSPageFieldWidth);
    m_getIdButton = new QPushButton(uiText(kTextGetId), m_group);
    m_getIdButton->setFixedSize(kDDNSPageButtonWidth, kDDNSPageRowHeight);
    m_getIdButton->hide();

    m_hostLabel = ddnsLabel(uiText(kTextHost), m_group);
    m_userLoginLabel = ddnsLabel(uiText(kTextUserLogin), m_group);
    m_userLabel = ddnsLabel(uiText(AppConfig::editionFlag(49) ? kTextAccount : kDDNSPageTextUser), m_group);
    m_passwordLabel = ddnsLabel(uiText(kDDNSPageTextPassword), m_group);
    m_auxTextLabel = ddnsLabel(uiText(kTextAuxText), m_group);
    m_auxStatusLabel = ddnsLabel(uiText(kTextAuxStatus), m_group);

    m_grid->addWidget(ddnsLabel(uiText(kDDNSPageTextServer), m_group), 0, 0);
    m_grid->addWidget(m_server, 0, 1);
    m_grid->addWidget(m_hostLabel, 1, 0);
    m_grid->addWidget(m_host, 1, 1);
    m_grid->addWidget(m_suffix, 1, 2);
    m_grid->addWidget(m_getIdButton, 1, 3);
    m_grid->addWidget(m_userLoginLabel, 3, 0);
    m_grid->addWidget(m_userLogin, 3, 1);
    m_grid->addWidget(m_userLabel, 4, 0);
    m_grid->addWidget(m_user, 4, 1);
    m_grid->addWidget(m_passwordLabel, 5, 0);
    m_grid->addWidget(m_password, 5, 1);
    m_grid->addWidget(m_auxTextLabel, 6, 0);
    m_grid->addWidget(m_auxText, 6, 1);
    m_grid->addWidget(m_auxStatusLabel, 7, 0);
    m_grid->addWidget(m_auxStatus, 7, 1);
    const bool userLogin = AppConfig::editionFlag(49);
    m_userLoginLabel->setVisible(userLogin);
    m_userLogin->setVisible(userLogin);
    for (QWidget *w : {static_cast<QWidget *>(m_auxTextLabel), static_cast<QWidget *>(m_auxText),
                       static_cast<QWidget *>(m_auxStatusLabel), static_cast<QWidget *>(m_auxStatus)})
        w->hide();

    auto *inner = new QHBoxLayout(m_group);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addSpacing(20);
    inner->addLayout(m_grid);
    inner->addStretch();

    // The test button is a child of the page and not of the group, so the group's check box does
    // not reach it; OnBnClickedCheckDdns() and showRecord() set its state by hand.
    m_testButton = new QPushButton(uiText(kDDNSPageTextTest), this);
    auto *testRow = new QHBoxLayout;
    testRow->setContentsMargins(0, 0, 0, 0);
    testRow->setSpacing(0);
    testRow->addSpacing(20);
    testRow->addWidget(m_testButton);
    testRow->addStretch();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(30);
    page->addWidget(m_group);
    page->addSpacing(20);
    page->addLayout(testRow);
    page->addStretch();

    m_server->addItems({QStringLiteral("DYNDNS"), QStringLiteral("NO-IP"), QStringLiteral("CHANGEIP"), QStringLiteral("DNSEXIT")});
}

// Fills names so that the position in the list is the service id. The general name comes first,
// the ID services replace it, then the switch replaces it for known ids: id 5 becomes
// "DDNS_SERVICE_05", id 18 "DDNS_ID_18" (or "ID18" for a camera), id 4 "DYNDNS". The list is
// filled for an unknown kind as well; only the return value tells that the kind is unknown.
bool DDNSPage::ddnsServerNames(int kind, QStringList *names)
{
    names->clear();
    const bool camera = kind == kKindCamera;
    // Ids 50 to 53 have names only for the new recorder, so ID service 51 can be offered there
    // alone.
    const int rows = kind == kKindNewRecorder ? 54 : 50;
    for (int id = 0; id < rows; ++id) {
        QString name = camera ? QStringLiteral("SERVICE%1").arg(id) : QStringLiteral("DDNS_SERVICE_%1").arg(id, 2, 10, QLatin1Char('0'));
        if (idService(id))
            name = camera ? QStringLiteral("ID%1").arg(id) : QStringLiteral("DDNS_ID_%1").arg(id);
        switch (id) {
        case 3: name = camera ? QStringLiteral("3322") : QStringLiteral("DDNS_3322"); break;
        case 4: name = QStringLiteral("DYNDNS"); break;
        case 12: name = camera ? QStringLiteral("NO-IP") : QStringLiteral("NO_IP"); break;
        case 13: name = QStringLiteral("FREEDNS"); break;
        case 14: name = QStringLiteral("CHANGEIP"); break;
        case 15: name = QStringLiteral("DNSEXIT"); break;
        default: break;
        }
        // The end marker of the device's enumeration, offered like any row when announced.
        if (id == 49 && rows == 50)
            name = camera ? QStringLiteral("MAX") : QStringLiteral("DDNS_MAX");
        names->append(name);
    }
    return kind == kKindRecorder || kind == kKindNewRecorder || kind == kKindCamera;
}

// Turns the two announcement masks into rows of name and id; bit j of the high mask stands for id
// 32 + j. With mask 0x10 and maskHigh 0x80000 (bit 19) a new recorder gets ids 4 and 51, while
// other kinds get id 4 alone because their list ends at 49. The id travels with the row since the
// row number no longer equals it.
QList<QPair<QString, int>> DDNSPage::offeredServers(int kind, uint32_t mask, uint32_t maskHigh)
{
    QStringList names;
    ddnsServerNames(kind, &names);
    QList<QPair<QString, int>> rows;
    for (int j = 0; j < 32 && j < names.size(); ++j)
        if (mask & (1u << j))
            rows.append({names.at(j), j});
    for (int j = 0; j < 32; ++j)
        if ((maskHigh & (1u << j)) && 32 + j < names.size())
            rows.append({names.at(32 + j), 32 + j});
    return rows;
}

// Services that identify the device by an ID instead of a host name and an account.
bool DDNSPage::idService(int id) { return id == 18 || id == 23 || id == 51; }

// Gives ".ddns8.example.net" for id 8 and an empty string for an id without a fixed suffix, which
// callers test with isEmpty().
QString DDNSPage::serverSuffix(int id)
{
    for (int s : kSuffixIds)
        if (s == id)
            return QStringLiteral(".ddns%1.example.net").arg(id);
    return QString();
}

void DDNSPage::initPage()
{
    // Each flag that is set overwrites the text before it, so with several set the last in this
    // order wins, 28 over 11 over 10 over 13.
    for (int flag : {13, 10, 11, 28})
        if (AppConfig::editionFlag(flag))
            m_suffix->setText(editionSuffix(flag));
    for (int i = 1; i <= kPlaceholderCount; ++i)
        m_server->addItem(QStringLiteral("DDNS_SERVICE_%1").arg(i, 2, 10, QLatin1Char('0')));
    m_server->setCurrentIndex(0);
    // These editions have a single service of their own. Its row carries no id, so
    // currentServerId() reports 0 for it, and showRecord() leaves the list alone under the same
    // two flags.
    if (AppConfig::editionFlag(28) || AppConfig::editionFlag(49)) {
        m_server->clear();
        m_server->addItem(editionService());
        m_server->setCurrentIndex(0);
    }
    if (AppConfig::editionFlag(10) || AppConfig::editionFlag(11) || AppConfig::editionFlag(49))
        m_testButton->hide();
    // Connected after the list is filled, so filling it does not run the slot; the unique
    // connection keeps a second initPage() from doubling the calls.
    connect(m_server, &QComboBox::currentIndexChanged, this, &DDNSPage::OnCbnSelchangeComboAddress, Qt::UniqueConnection);
    connect(m_group, &QGroupBox::clicked, this, &DDNSPage::OnBnClickedCheckDdns, Qt::UniqueConnection);
    connect(m_userLogin, &QComboBox::currentIndexChanged, this, &DDNSPage::OnUserLoginComboxChange, Qt::UniqueConnection);
}

// Makes the next applyServerMode() take both host texts from m_record instead of from what was
// remembered for the previous record.
void DDNSPage::resetHostMemory()
{
    m_lastModeNormal = true;
    m_normalHostText.clear();
    m_idHostText.clear();
    m_reloadHostName = true;
    m_reloadDdnsId = true;
}

// Shared by reading and by factory values. It returns 1 without touching the page while a command
// is pending, 0 on success, and otherwise the code of the failed query.
int DDNSPage::load(bool defaults)
{
    if (pending[DdnsTest] || pending[DdnsGetId])
        return 1;
    resetHostMemory();
    // The query fills a local record, so a failure leaves m_record and m_loaded as they were; the
    // page is merely disabled.
    QByteArray record(dd::kSize, '\0');
    const int rc = NetworkPages::queryRecord(handle, dd::kType, &record, defaults);
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    m_record = record;
    m_loaded = true;
    showRecord();
    editArmed = true;
    setEnabled(true);
    // A command that could be taken up again is still waiting for its answer, so the page is
    // disabled although the record was read.
    if (!AppConfig::editionFlag(10) && rebindReceivers())
        setEnabled(false);
    return 0;
}

int DDNSPage::readParam() { return load(false); }

int DDNSPage::loadDefaultParam()
{
    const int rc = load(true);
    // Factory values that arrived are an edit not yet saved.
    if (rc == 0)
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
    return rc;
}

void DDNSPage::showRecord()
{
    // editArmed is off while code fills the fields, so that this does not count as an edit by the
    // operator. The old value is put back rather than true, because these sections nest:
    // applyServerMode() does the same inside this one.
    const bool armed = editArmed;
    editArmed = false;
    const uint8_t *b = bytesOf(m_record);
    m_host->setText(NetFields::readText(b, dd::HostName, dd::TextWidth));
    m_user->setText(NetFields::readText(b, dd::UserName, dd::TextWidth));
    m_password->setText(NetFields::readText(b, dd::Password, dd::TextWidth));
    if (AppConfig::editionFlag(49)) {
        const bool on = b[dd::UserLogin] != 0;
        m_userLogin->setCurrentIndex(on ? 1 : 0);
        OnUserLoginComboxChange();
    }
    const QString aux = NetFields::readText(b, dd::AuxText, dd::TextWidth);
    const AppConfig *config = AppConfig::instance();
    const bool chinese = config && config->languageCurrent.value() == uint(kSimplifiedChinese);
    // The extra text needs edition flag 15, the Chinese language setting and a text in the record;
    // the status row further needs the text to begin with "CHA".
    if (AppConfig::editionFlag(15) && chinese && !aux.isEmpty()) {
        m_auxText->setText(aux);
        m_auxTextLabel->show();
        m_auxText->show();
        if (aux.startsWith(QLatin1String("CHA"))) {
            m_auxStatus->setText(uiText(b[dd::AuxFlag] ? kTextRegistered : kTextNotRegistered));
            m_auxStatusLabel->show();
            m_auxStatus->show();
        }
    }
    m_group->setChecked(b[dd::Enable] != 0);
    if (!AppConfig::editionFlag(28) && !AppConfig::editionFlag(49)) {
        const int stored = b[dd::ServerId];
        {
            // Clearing and refilling would run the selection slot for intermediate rows. The
            // blocker ends with this block, and the slot is then called once by hand for the final
            // row.
            const QSignalBlocker blocker(m_server);
            m_server->clear();
            int current = -1;
            const auto rows = offeredServers(deviceKind, orvadex::rec::u32At(b, dd::ServerMask),
                                             orvadex::rec::u32At(b, dd::ServerMaskHigh));
            // The id goes into the item data, where currentServerId() finds it. With ids 4 and 12
            // offered and 12 stored, the rows are 0 and 1 and row 1 becomes current.
            for (const auto &row : rows) {
                m_server->addItem(row.first, row.second);
                if (row.second == stored)
                    current = m_server->count() - 1;
            }
            // A stored id the masks do not offer: the first offered row stands, and is written.
            m_server->setCurrentIndex(current >= 0 ? current : (m_server->count() > 0 ? 0 : -1));
        }
        // setChecked() does not emit clicked(), so the button has to be brought into line here.
        m_testButton->setEnabled(m_group->isChecked());
        OnCbnSelchangeComboAddress();
    }
    editArmed = armed;
}

// The id comes from the item data and not from the row number. Rows added without data and an
// empty list give 0.
int DDNSPage::currentServerId() const
{
    const QVariant data = m_server->currentData();
    return data.isValid() ? data.toInt() : 0;
}

// Edition flag 67 turns the ID handling off: the host name is then shown, checked and stored even
// at an ID service.
bool DDNSPage::idMode() const { return idService(currentServerId()) && !AppConfig::editionFlag(67); }

void DDNSPage::OnCbnSelchangeComboAddress()
{
    const int id = currentServerId();
    // On a recorder service 7 has its suffix for model codes 2 and 3 only; with another model code
    // the label is empty.
    if (id == 7) {
        if (deviceKind == kKindRecorder) {
            m_suffix->show();
            m_suffix->setText(modelCode == kSuffixModelA || modelCode == kSuffixModelB ? serverSuffix(7) : QString());
        }
    } else if (!serverSuffix(id).isEmpty()) {
        m_suffix->show();
        m_suffix->setText(serverSuffix(id));
    } else {
        m_suffix->hide();
        m_suffix->clear();
    }
    // Passes the kind of the service alone. applyServerMode() looks at flag 67 itself, so the
    // account fields hide at an ID service even when the host name stays in use.
    applyServerMode(!idService(id));
}

// Arranges the form for a host name service (normal) or an ID service and changes the meaning of
// the host field with it.
void DDNSPage::applyServerMode(bool normal)
{
    for (QWidget *w : {static_cast<QWidget *>(m_userLabel), static_cast<QWidget *>(m_user),
                       static_cast<QWidget *>(m_passwordLabel), static_cast<QWidget *>(m_password)})
        w->setVisible(normal);
    m_getIdButton->hide();
    if (!AppConfig::editionFlag(10) && !AppConfig::editionFlag(11))
        m_testButton->setVisible(normal);
    // The text on screen must be saved before setText() below replaces it, and under the mode
    // being left. A host typed at a normal service is thus kept while an ID service is chosen and
    // comes back on return.
    if (normal != m_lastModeNormal) {
        (m_lastModeNormal ? m_normalHostText : m_idHostText) = m_host->text();
        m_lastModeNormal = normal;
    }
    const bool armed = editArmed;
    editArmed = false;
    const uint8_t *b = bytesOf(m_record);
    if (!normal && !AppConfig::editionFlag(67)) {
        // The first use after a load takes the ID from the record; later uses take the remembered
        // text, which may be a freshly fetched ID. The host name below follows the same pattern.
        if (m_reloadDdnsId) {
            m_idHostText = NetFields::readText(b, dd::DdnsId, dd::DdnsIdWidth);
            m_reloadDdnsId = false;
        }
        m_host->setText(m_idHostText);
        m_hostLabel->setText(uiText(kTextDeviceId));
        // The ID is given by the device and not typed, so the field is locked until a host name
        // service is chosen again.
        m_host->setReadOnly(true);
        if (AppConfig::editionFlag(9))
            m_getIdButton->show();
    } else {
        if (m_reloadHostName) {
            m_normalHostText = NetFields::readText(b, dd::HostName, dd::TextWidth);
            m_reloadHostName = false;
        }
        m_host->setText(m_normalHostText);
        m_hostLabel->setText(uiText(kTextHost));
        m_host->setReadOnly(false);
    }
    editArmed = armed;
}

void DDNSPage::OnBnClickedCheckDdns() { m_testButton->setEnabled(m_group->isChecked()); }

void DDNSPage::OnUserLoginComboxChange()
{
    const bool on = m_userLogin->currentIndex() != 0;
    m_user->setEnabled(on);
    m_password->setEnabled(on);
}

// Returns 0 once the record is written, 1 when nothing was read, and -1 when a field was refused
// or the name check was just sent, so nothing is written yet.
int DDNSPage::writeParam()
{
    // Nothing read: no device record to change.
    if (!m_loaded)
        return 1;
    // Switched on, the client needs a host name to register; the page says which field is empty.
    if (m_group->isChecked() && !idMode() && NetworkPages::inReach(this, m_host) && m_host->text().trimmed().isEmpty()) {
        m_duplicationConfirmed = false;
        NetworkPages::refuseField(this, uiText(kTextHeading).split(QLatin1Char(':')).value(0), m_hostLabel->text(),
                                  uiText(kTextNoHost), m_host);
        return -1;
    }
    // With edition flag 49 saving takes two calls. The first starts the test and returns -1 with
    // the test pending; a call with m_duplicationConfirmed set passes this block and writes.
    if (AppConfig::editionFlag(49) && !m_duplicationConfirmed) {
        // The device checks the name first; its answer leads to the real write.
        const int rc = OnBtnDDNSTest();
        if (rc == 0) {
            pending[DdnsTest] = true;
            return -1;
        }
        pending[DdnsTest] = false;
        return rc == kSdkResult ? rc : 1;
    }
    // A confirmation holds for one write, so the next save has to check the name again.
    m_duplicationConfirmed = false;
    // Working on a copy keeps the record's fields that the form does not show, and leaves m_record
    // equal to the device's state if the write fails.
    QByteArray mine = m_record;
    uint8_t *b = bytesOf(mine);
    if (idMode()) {
        // At an ID service the field shows the ID: it is the ID that is kept, the host stays.
        NetFields::storeText(b, dd::DdnsId, dd::DdnsIdWidth, dd::DdnsIdWidth - 1, m_host->text());
    } else {
        NetFields::storeText(b, dd::HostName, dd::TextWidth, dd::TextWidth - 1, m_host->text());
        NetFields::storeText(b, dd::UserName, dd::TextWidth, dd::TextWidth - 1, m_user->text());
        NetFields::storeText(b, dd::Password, dd::TextWidth, dd::TextWidth - 1, m_password->text());
    }
    b[dd::Enable] = m_group->isChecked() ? 1 : 0;
    b[dd::ServerId] = uint8_t(currentServerId());
    // currentIndex() is -1 when no row is selected, which would become 255 as a byte; qMax turns
    // it into 0.
    b[dd::UserLogin] = uint8_t(qMax(0, m_userLogin->currentIndex()));
    orvadex::rec::setU32At(b, dd::Size, dd::kSize);
    const int rc = NetworkPages::setRecord(handle, dd::kType, mine);
    if (rc == 0)
        m_record = mine;
    return rc;
}

// Builds the test request from the form values alone, without m_record, so unsaved input can be
// tested. The limit of one byte less than the width leaves a terminating zero in the zeroed
// record.
QByteArray DDNSPage::testRecord(const DdnsTestFields &f)
{
    QByteArray r(dt::kSize, '\0');
    uint8_t *b = bytesOf(r);
    const int most = dt::TextWidth - 1;
    b[dt::ServerId] = uint8_t(f.serverId);
    // The host as typed, then the service's suffix; a pair longer than the field is cut.
    const QByteArray host = NetFields::utf8Prefix(f.host + f.suffix, most);
    std::memcpy(b + dt::Host, host.constData(), size_t(host.size()));
    NetFields::storeText(b, dt::UserName, dt::TextWidth, most, f.user);
    NetFields::storeText(b, dt::Password, dt::TextWidth, most, f.password);
    b[dt::UserLogin] = uint8_t(f.userLogin);
    b[dt::Enable] = f.enabled ? 1 : 0;
    return r;
}

int DDNSPage::OnBtnDDNSTest()
{
    DdnsTestFields f;
    f.serverId = currentServerId();
    f.host = m_host->text();
    f.suffix = m_suffix->text();
    f.user = m_user->text();
    f.password = m_password->text();
    f.userLogin = qMax(0, m_userLogin->currentIndex());
    f.enabled = m_group->isChecked();
    // Set before the start, so the page already counts as waiting when the answer arrives.
    // writeParam() clears it again if the start failed.
    pending[DdnsTest] = true;
    const int rc = m_test.start(handle, this, testRecord(f));
    bound[DdnsTest] = true;
    return rc;
}

// Sets *has to true only if the query succeeded and the first account has a password. The accounts
// are looked at only while password editing is locked; otherwise the result is false.
int DDNSPage::firstAccountHasPassword(bool *has)
{
    AccountProbe probe;
    probe.collect = isPasswordEditLocked();
    const RemoteDeviceBlock *block = deviceBlock();
    probe.longPasswords = block && (block->info.byte(kLongPasswordByte) & kLongPasswordBit);
    ParamQueryRequest request{};
    request.type = us::kType;
    request.headerSize = us::kHeaderSize;
    request.headerCallback = &ignoreHeader;
    request.itemSize = us::kItemSize;
    request.itemCallback = &probeAccount;
    // The probe lives on this stack frame, so the item callbacks have to be finished when the
    // query returns; its result is read right after.
    request.userValue = reinterpret_cast<intptr_t>(&probe);
    // Without a handle no query is made and the code is 1, which also makes *has false.
    const int rc = handle ? QZKAdapterQueryParam(handle, &request) : 1;
    *has = rc == 0 && probe.hasPassword;
    return rc;
}

// Fetches the device ID. The accounts are queried only if the record holds no ID; with neither an
// ID nor a password the operator gets a message and no command is sent.
int DDNSPage::OnGetButtonClicked()
{
    const QString id = NetFields::readText(bytesOf(m_record), dd::DdnsId, dd::DdnsIdWidth);
    bool hasPassword = false;
    if (id.isEmpty())
        firstAccountHasPassword(&hasPassword);
    if (id.isEmpty() && !hasPassword) {
        m_lastMessage = uiText(kTextNoIdNoPassword);
        if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
            helper->showText(m_lastMessage);
        // Nothing was sent: the dialog must not wait for an answer.
        return kNotSent;
    }
    pending[DdnsGetId] = true;
    const int rc = m_getId.start(handle, this, QByteArray());
    bound[DdnsGetId] = true;
    return rc;
}

// Tries both commands, not stopping at the first, since either may still be running. Each one
// taken up is marked as pending and bound as if it had been started here.
bool DDNSPage::rebindReceivers()
{
    bool any = false;
    if (m_test.reattach(handle, this)) {
        pending[DdnsTest] = true;
        bound[DdnsTest] = true;
        any = true;
    }
    if (m_getId.reattach(handle, this)) {
        pending[DdnsGetId] = true;
        bound[DdnsGetId] = true;
        any = true;
    }
    return any;
}

void DDNSPage::unbindTestReceiver() { m_test.detach(); }
void DDNSPage::unbindGetIdReceiver() { m_getId.detach(); }

// Reduces the outcome to three values: kSent, kSdkResult, and kNotSent for everything else,
// including a command this page does not know.
int DDNSPage::startCommand(Command command)
{
    int rc = kNotSent;
    if (command == DdnsTest)
        rc = OnBtnDDNSTest();
    else if (command == DdnsGetId)
        rc = OnGetButtonClicked();
    // Whatever kept the command from starting, the page must not wait for it.
    if (rc != kSent && rc != kSdkResult)
        rc = kNotSent;
    return rc;
}

QAbstractButton *DDNSPage::commandButton(Command command) const
{
    if (command == DdnsTest)
        return m_testButton;
    if (command == DdnsGetId)
        return m_getIdButton;
    return nullptr;
}

RemoteCommandReply DDNSPage::reply(Command command) const
{
    if (command == DdnsTest)
        return m_test.reply();
    // takeIdReply() decodes the ID answer itself, so the result is kept in m_idReply and not taken
    // from m_getId.
    if (command == DdnsGetId)
        return m_idReply;
    return RemoteCommandReply{};
}

void DDNSPage::unbindCommand(Command command)
{
    if (command == DdnsTest)
        unbindTestReceiver();
    else if (command == DdnsGetId)
        unbindGetIdReceiver();
}

bool DDNSPage::replyArrived(Command command) const
{
    if (command == DdnsTest)
        return m_test.replyArrived();
    if (command == DdnsGetId)
        return m_getId.replyArrived();
    return false;
}

// Decodes the answer to the ID fetch and shows the ID in the host field. The record is not changed
// here; writeParam() stores the ID from the field.
void DDNSPage::takeIdReply(const QByteArray &payload, uint16_t command)
{
    // Cleared first, so an empty answer leaves no trace of an earlier reply; in that case the host
    // field also keeps its text.
    m_idReply = RemoteCommandReply{};
    if (command == 0 && payload.isEmpty())
        return; // the device layer's empty answer: no reply
    m_idReply.command = command;
    m_idReply.length = int(payload.size());
    // A reply too short to hold its status is a failed fetch.
    if (payload.size() < di::kReplySize) {
        m_idReply.code = di::kFailed;
    } else {
        int32_t status = 0;
        // Copied byte by byte because the payload gives no guarantee of alignment for a 32-bit
        // value.
        std::memcpy(&status, payload.constData() + di::ReplyStatus, 4);
        m_idReply.code = status;
        if (status != di::kFailed)
            m_idReply.text = NetFields::readText(bytesOf(payload), di::ReplyId, di::ReplyIdWidth);
    }
    const bool armed = editArmed;
    editArmed = false;
    // The text is empty after a failed fetch, so a failure clears the field.
    m_host->setText(m_idReply.text);
    editArmed = armed;
}

void DDNSPage::customEvent(QEvent *event)
{
    // Posted by loadDefaultParam(); it arrives after the load has finished and reports the page as
    // edited.
    if (event->type() == PAGE_MODIFIED_EVENT) {
        RemoteConfig::pageEdited(this, kPageIndex);
        return;
    }
    if (int(event->type()) != ZKEvent::RemoteReply)
        return;
    const auto *reply = static_cast<const QAlaramEvent *>(event);
    // The command number is in the low 16 bits of the code: 0x10005 gives command 5.
    const uint16_t command = uint16_t(reply->code() & 0xFFFF);
    const bool empty = command == 0 && reply->payload().isEmpty();
    // The device layer's empty answer belongs to the command the page waits for.
    const bool forId = command == di::kCommand || (empty && pending[DdnsGetId] && !pending[DdnsTest]);
    if (forId) {
        // An event that the command does not accept ends here, without a stored reply and without
        // notifying the shell.
        if (!m_getId.take(event))
            return;
        takeIdReply(reply->payload(), command);
    } else if (!m_test.take(event)) {
        return;
    }
    // Comes last, so that reply() and replyArrived() already give the new state when the shell
    // asks.
    RemoteConfig::notifyShell(this);
}
