/*
 * Shows one network record as a grid of rows that follows the selected mode, and writes the
 * operator's changes back. initPage comes first, since it sets the edition flags, layouts and mode
 * list that the later steps use. load puts a record into m_record and the form, and a device read
 * also sets m_base, against which changes are judged. writeParam builds a full record from the
 * form, passes it with m_base to NetworkPages::writeChanges, and refills the form if the resulting
 * record differs. editArmed is off while code fills the fields.
 */
#include "networkpage.h"
#include "recordbytes.h"

#include "networkpages.h"

#include "common/uitexttable.h"
#include "protocol/netparams.h"
#include "remoteconfig/fieldcheck.h"
#include "remoteconfig/pageconventions.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstring>

namespace nw = orvadex::rec::network;
using namespace NetFields;

namespace {

constexpr int kLabelWidth = 120;
constexpr int kFieldWidth = 180;
constexpr int kRowHeight = 23;
constexpr int kTextOff = 1493;
constexpr int kTextOn = 1494;
constexpr int kTextModeLabel = 352;
constexpr int kModelDisplay = 50; // the character '2'

// A validator only limits typing: an incomplete "192.168" can stay in the field, so buildRecord
// parses the text again. The pattern bars leading zeros, which parseIpv4 would accept.
const char kIpv4Pattern[] = "((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])[\\.]){3}"
                            "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])";

// Label text of each entry; 0 for the two port rows, whose labels depend on the edition.
constexpr int kEntryTexts[kEntryCount] = {353, 354, 366, 358, 359, 364, 365, 358, 359, 355, 356, 357, 360, 361, 362, 363};

// Runs parallel to kAddressEntries: the same index must mean the same row in both. The device's
// own address stays first, because buildRecord checks it separately and loops over the rest from
// index 1.
constexpr int kAddressOffsets[] = {nw::IpAddress, nw::Netmask, nw::Gateway, nw::Dns1, nw::Dns2};
constexpr Entry kAddressEntries[] = {IpAddressEntry, NetmaskEntry, GatewayEntry, Dns1Entry, Dns2Entry};
// Parallel to kTextEntries in the same way; fillForm and buildRecord walk both with one index.
constexpr int kTextOffsets[] = {nw::LoginUser, nw::LoginPassword, nw::MobileText1, nw::MobileText2, nw::MobileUser, nw::MobilePassword};
constexpr Entry kTextEntries[] = {LoginUserEntry, LoginPasswordEntry, MobileText1Entry, MobileText2Entry, MobileUserEntry, MobilePasswordEntry};

// The fields this page edits; the others go back as the device holds them.
const std::vector<Field> &pageFields()
{
    // Built once, on the first call. A field that buildRecord changes has to be listed here,
    // because a merge by field takes only listed fields from the form.
    static const std::vector<Field> fields = [] {
        std::vector<Field> f{{nw::IpAddress, 4}, {nw::Netmask, 4}, {nw::Gateway, 4}, {nw::MediaPort, 4}, {nw::WebPort, 4},
                             {nw::NetMode, 1}, {nw::PortSwitch, 1}, {nw::ExtraNumber, 2}, {nw::Dns1, 4}, {nw::Dns2, 4},
                             {nw::ExtraSwitch, 1}, {nw::LoginEnabled, 1}, {nw::MobileEnabled, 1}, {nw::AutoAddressEnabled, 1}};
        for (int off : nw::kTextFields)
            f.emplace_back(off, nw::TextWidth);
        return f;
    }();
    return fields;
}

} // namespace

NetworkPage::NetworkPage(QWidget *parent)
    : ParamLoadPage(parent)
    , m_record(nw::kSize, '\0')
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTextHeading));

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(8);

    auto addRow = [&](int row, QLabel *label, QWidget *field) {
        label->setFixedSize(kLabelWidth, kRowHeight);
        field->setFixedSize(kFieldWidth, kRowHeight);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
    };
    m_modeLabel = new QLabel(uiText(kTextModeLabel), this);
    m_mode = new ComboBox(this);
    m_mode->setObjectName(QStringLiteral("networkMode"));
    addRow(0, m_modeLabel, m_mode);

    // All rows are created whatever the device, and later steps only show or hide them, so
    // m_labels and m_fields hold a widget for every entry once the constructor is done.
    for (int e = 0; e < kEntryCount; ++e) {
        auto *label = new QLabel(uiText(kEntryTexts[e]), this);
        QWidget *field = nullptr;
        if (e == PortSwitchEntry || e == ExtraSwitchEntry) {
            field = new ComboBox(this);
        } else {
            // This test and the address test below rely on the order of Entry: the text rows and
            // the address rows must each stay one unbroken run.
            const bool text = e >= LoginUserEntry && e <= MobilePasswordEntry;
            auto *edit = new LineEdit(this, text ? kTextBytes : kFieldBytes);
            if (e == LoginPasswordEntry || e == MobilePasswordEntry)
                edit->setEchoMode(QLineEdit::Password);
            if (e >= IpAddressEntry && e <= Dns2Entry)
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kIpv4Pattern)), edit));
            field = edit;
        }
        m_labels[size_t(e)] = label;
        m_fields[size_t(e)] = field;
        // Grid row 0 belongs to the mode box, so entry e sits in row e + 1.
        addRow(e + 1, label, field);
    }
    lineEdit(MediaPortEntry)->setText(QStringLiteral("9000"));
    lineEdit(WebPortEntry)->setText(QStringLiteral("80"));
    showEntry(ExtraNumberEntry, false);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(40);
    row->addLayout(grid);
    row->addStretch();
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(30);
    page->addLayout(row);
    page->addStretch();
}

LineEdit *NetworkPage::lineEdit(Entry entry) const
{
    // Gives null for the two switch rows, which hold combo boxes; switchBox gives null for the
    // others.
    return qobject_cast<LineEdit *>(m_fields[size_t(entry)]);
}

ComboBox *NetworkPage::switchBox(Entry entry) const
{
    return qobject_cast<ComboBox *>(m_fields[size_t(entry)]);
}

void NetworkPage::showEntry(int entry, bool shown)
{
    m_labels[size_t(entry)]->setVisible(shown);
    m_fields[size_t(entry)]->setVisible(shown);
}

void NetworkPage::initPage()
{
    m_edition = currentEdition();
    // Declared outside the conditional because info refers to it when there is no device block,
    // and it has to live as long as info does.
    const ZKDevInfoRecord empty;
    const ZKDevInfoRecord &info = deviceBlock() ? deviceBlock()->info : empty;
    lineEdit(ExtraNumberEntry)->setText(QStringLiteral("0"));
    m_kind = info.kind();
    m_noMobile = info.byte(223) != 0;
    if (m_edition.flag18) {
        m_labels[MediaPortEntry]->setText(QStringLiteral("Media Port"));
        m_labels[WebPortEntry]->setText(QStringLiteral("Web port"));
    }
    for (Entry e : {MediaPortEntry, WebPortEntry}) {
        lineEdit(e)->setMaxLength(kPortChars);
        if (m_edition.flag10) {
            m_labels[size_t(e)]->setEnabled(false);
            m_fields[size_t(e)]->setEnabled(false);
        }
    }
    // Needs m_edition from above, and must be in place before doChannelComboBoxMode reads the
    // tables.
    m_layouts = networkLayouts(info, m_edition);
    for (Entry e : kAddressEntries)
        lineEdit(e)->setText(QStringLiteral("0.0.0.0"));

    m_mobileOffered = mobileOffered(info, m_edition);
    m_mode->clear();
    // Indexed by mode value, not by position in the box. The value is also stored as item data,
    // since the two part when a mode is missing: without login, static sits at index 1 but still
    // carries 2.
    const int modeTexts[] = {368, 369, 370, 367};
    for (int mode : offeredModes(info, m_edition))
        m_mode->addItem(uiText(modeTexts[mode]), mode);
    m_mode->setCurrentIndex(0);

    for (Entry e : {PortSwitchEntry, ExtraSwitchEntry}) {
        ComboBox *box = switchBox(e);
        box->clear();
        box->addItem(uiText(kTextOff));
        box->addItem(uiText(kTextOn));
        box->setCurrentIndex(0);
    }
    // This is where the two switch rows can be hidden; doChannelComboBoxMode only ever shows them.
    for (int e = 0; e < kEntryCount; ++e)
        showEntry(e, m_layouts.tables[PlainLayout][size_t(e)]);
    // Called directly because on the first run the mode box's signal is connected only below.
    doChannelComboBoxMode();

    connect(m_mode, &QComboBox::currentIndexChanged, this, &NetworkPage::doChannelComboBoxMode, Qt::UniqueConnection);
    // Qt emits activated for a choice by the user and not for setCurrentIndex, so this flag
    // separates the operator's choice from one made by fillForm.
    connect(m_mode, &QComboBox::activated, this, [this] { m_modeTouched = true; });
    connect(lineEdit(MediaPortEntry), &QLineEdit::textEdited, this, &NetworkPage::OnEnChangeEditPort, Qt::UniqueConnection);
}

int NetworkPage::selectedMode() const
{
    // Mode values start at 0, so -1 can only mean that the box has no current item.
    return m_mode->currentIndex() < 0 ? -1 : m_mode->currentData().toInt();
}

void NetworkPage::enableAddressRows(const AddressEnabling &e)
{
    for (Entry entry : {IpAddressEntry, NetmaskEntry, GatewayEntry}) {
        m_labels[size_t(entry)]->setEnabled(e.address);
        m_fields[size_t(entry)]->setEnabled(e.address);
    }
    m_labels[Dns1Entry]->setEnabled(e.dns1);
    m_fields[Dns1Entry]->setEnabled(e.dns1);
    m_labels[Dns2Entry]->setEnabled(true);
    m_fields[Dns2Entry]->setEnabled(true);
}

void NetworkPage::doChannelComboBoxMode()
{
    const int mode = selectedMode();
    if (mode < 0)
        return;
    const Visibility &table = m_layouts.tables[size_t(layoutOf(mode))];
    // Stops before the switch rows, which do not depend on the mode: they follow the plain layout
    // in every mode.
    for (int e = 0; e <= Dns2Entry; ++e)
        showEntry(e, table[size_t(e)]);
    for (Entry e : {PortSwitchEntry, ExtraSwitchEntry})
        if (m_layouts.tables[PlainLayout][size_t(e)])
            showEntry(e, true);
    enableAddressRows(addressEnabling(mode));
}

void NetworkPage::OnEnChangeEditPort() {}

void NetworkPage::selectMode(int mode)
{
    // findData gives -1 for a mode this device is not offered, and the box then keeps its
    // selection.
    const int at = m_mode->findData(mode);
    if (at >= 0)
        m_mode->setCurrentIndex(at);
}

// modelFlags lets the three mode flag bytes overrule the mode byte on one model. load passes true
// for a device read and false for defaults; writeParam passes false when it refills the form.
void NetworkPage::fillForm(bool modelFlags)
{
    const uint8_t *b = bytesOf(m_record);
    for (size_t i = 0; i < std::size(kAddressEntries); ++i)
        lineEdit(kAddressEntries[i])->setText(ipv4Text(b + kAddressOffsets[i]));
    lineEdit(MediaPortEntry)->setText(QString::number(orvadex::rec::u32At(b, nw::MediaPort)));
    lineEdit(WebPortEntry)->setText(QString::number(orvadex::rec::u32At(b, nw::WebPort)));
    // Stored low byte first: the bytes 0x34 0x12 show as 4660.
    lineEdit(ExtraNumberEntry)->setText(QString::number(uint16_t(b[nw::ExtraNumber] | (b[nw::ExtraNumber + 1] << 8))));
    for (size_t i = 0; i < std::size(kTextEntries); ++i)
        lineEdit(kTextEntries[i])->setText(readText(b, kTextOffsets[i], nw::TextWidth));

    // A mode no item carries leaves the box where it was; writing then keeps the device's mode.
    selectMode(b[nw::NetMode]);
    // Runs after the mode byte has been applied, so it can replace that choice. The first flag
    // that is set wins, in the order automatic, login, mobile; with none set the mode byte's
    // choice stands.
    if (modelFlags && modelCode == kModelDisplay && !m_edition.flag10) {
        if (b[nw::AutoAddressEnabled] == 1)
            selectMode(kModeAutomatic);
        else if (b[nw::LoginEnabled] != 0)
            selectMode(kModeLogin);
        else if (b[nw::MobileEnabled] != 0)
            selectMode(kModeMobile);
    }
    // The box now reflects the record, so an earlier choice by the operator no longer counts in
    // buildRecord.
    m_modeTouched = false;
    // A switch value outside the list leaves its box without a current item.
    switchBox(PortSwitchEntry)->setCurrentIndex(b[nw::PortSwitch] < 2 ? b[nw::PortSwitch] : -1);
    if (m_edition.flag9)
        switchBox(ExtraSwitchEntry)->setCurrentIndex(b[nw::ExtraSwitch] < 2 ? b[nw::ExtraSwitch] : -1);
}

int NetworkPage::load(bool defaults)
{
    // A failed query leaves m_record, m_base and the form's values alone; only the page is
    // disabled.
    QByteArray record(nw::kSize, '\0');
    const int rc = NetworkPages::queryRecord(handle, nw::kType, &record, defaults);
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    m_record = record;
    // Defaults do not move m_base, so a default that differs from the device's value counts as a
    // change when the two are compared.
    if (!defaults)
        m_base = record;
    // Filling the form is no edit: the fields report only the operator's edits.
    editArmed = false;
    fillForm(!defaults);
    // Selecting the index that is already current emits no signal, so the rows are brought up to
    // date by a direct call.
    doChannelComboBoxMode();
    editArmed = true;
    setEnabled(true);
    return 0;
}

// Always returns false, so buildRecord can report and leave in one statement. A null focus matches
// no row and leaves the name empty.
bool NetworkPage::refuse(int textId, QWidget *focus)
{
    // The message names the field it is about (its label as the form shows it).
    QString name;
    for (int e = 0; e < kEntryCount; ++e)
        if (focus && m_fields[size_t(e)] == focus)
            name = m_labels[size_t(e)]->text();
    RemoteConfig::refuseSave(this, uiText(kTextRefusalTitle), RemoteConfig::namedMessage(name, uiText(textId)), focus);
    return false;
}

// Edits are made in a copy and *out is assigned at the very end, so a refusal leaves both m_record
// and the caller's array unchanged.
bool NetworkPage::buildRecord(QByteArray *out)
{
    QByteArray mine = m_record;
    uint8_t *b = bytesOf(mine);
    // isVisibleTo asks whether the layout shows the row, which stays true while the page itself is
    // hidden; isVisible would then report every row as hidden and skip its checks.
    auto editable = [this](Entry e) { return m_fields[size_t(e)]->isVisibleTo(this) && m_fields[size_t(e)]->isEnabled(); };

    // The device's own address: four octets, neither "no address" nor broadcast.
    std::array<uint8_t, 4> ip{};
    // A readable address is taken even from a disabled row. An unreadable one is refused only
    // where the operator can mend it; otherwise the address already in the record stays and must
    // itself be usable.
    if (parseIpv4(lineEdit(IpAddressEntry)->text(), &ip)) {
        if (!orvadex::rec::usableHostAddress(ip.data()))
            return refuse(kTextZeroAddress, editable(IpAddressEntry) ? lineEdit(IpAddressEntry) : nullptr);
        std::memcpy(b + nw::IpAddress, ip.data(), 4);
    } else if (editable(IpAddressEntry)) {
        return refuse(NetworkPages::kTextBadAddress, lineEdit(IpAddressEntry));
    } else if (!orvadex::rec::usableHostAddress(b + nw::IpAddress)) {
        return refuse(kTextZeroAddress, nullptr);
    }
    // Same rule without the host check: an unreadable text in a row that cannot be edited keeps
    // the record's bytes.
    for (size_t i = 1; i < std::size(kAddressEntries); ++i) {
        std::array<uint8_t, 4> a{};
        if (parseIpv4(lineEdit(kAddressEntries[i])->text(), &a))
            std::memcpy(b + kAddressOffsets[i], a.data(), 4);
        else if (editable(kAddressEntries[i]))
            return refuse(NetworkPages::kTextBadAddress, lineEdit(kAddressEntries[i]));
    }
    // Ports the form cannot change (edition flag 10) go back as read.
    for (auto [entry, offset] : {std::pair{MediaPortEntry, nw::MediaPort}, std::pair{WebPortEntry, nw::WebPort}}) {
        if (!editable(entry))
            continue;
        uint32_t port = 0;
        if (!parsePort(lineEdit(entry)->text(), &port))
            return refuse(NetworkPages::kTextBadPort, lineEdit(entry));
        orvadex::rec::setU32At(b, offset, port);
    }
    if (editable(ExtraNumberEntry)) {
        uint32_t v = 0;
        if (!parseNumber(lineEdit(ExtraNumberEntry)->text(), 65535, &v))
            return refuse(NetworkPages::kTextBadNumber, lineEdit(ExtraNumberEntry));
        // Low byte first, as fillForm reads it: 4660 is stored as 0x34, 0x12.
        b[nw::ExtraNumber] = uint8_t(v);
        b[nw::ExtraNumber + 1] = uint8_t(v >> 8);
    }

    const int mode = selectedMode();
    // If the record says mode 3 and the box has no such item, this is false and the byte stays 3
    // until the operator picks a mode. The lookup must come before the byte is overwritten below.
    const bool modeListed = m_mode->findData(int(b[nw::NetMode])) >= 0;
    if (mode >= 0 && (m_modeTouched || modeListed)) {
        b[nw::NetMode] = uint8_t(mode);
        if (modelCode == kModelDisplay && !m_edition.flag10) {
            // One flag names the mode; the others are cleared so that the next read agrees.
            b[nw::AutoAddressEnabled] = mode == kModeAutomatic ? 1 : 0;
            b[nw::LoginEnabled] = mode == kModeLogin ? 1 : 0;
            b[nw::MobileEnabled] = mode == kModeMobile ? 1 : 0;
        }
    }
    // A blank box means the device sent a value outside the list, say 5, and that value stays in
    // the record until the operator chooses off or on.
    if (switchBox(PortSwitchEntry)->currentIndex() >= 0)
        b[nw::PortSwitch] = uint8_t(switchBox(PortSwitchEntry)->currentIndex());
    if (m_edition.flag9 && switchBox(ExtraSwitchEntry)->currentIndex() >= 0)
        b[nw::ExtraSwitch] = uint8_t(switchBox(ExtraSwitchEntry)->currentIndex());
    for (size_t i = 0; i < std::size(kTextEntries); ++i) {
        const QString text = lineEdit(kTextEntries[i])->text();
        // Storing an untouched text could shorten a longer one from the device to kTextBytes, and
        // would zero whatever lies behind its first zero byte. Either would then look like a
        // change.
        if (text != readText(b, kTextOffsets[i], nw::TextWidth))
            storeText(b, kTextOffsets[i], nw::TextWidth, kTextBytes, text);
    }
    *out = mine;
    return true;
}

int NetworkPage::writeParam()
{
    QByteArray mine;
    if (!buildRecord(&mine))
        return -1; // refused: the operator was told which field to mend
    // Another page (port configuration) may have written this record since it was read: only
    // the fields changed here replace the device's.
    const int rc = NetworkPages::writeChanges(handle, nw::kType, pageFields(), &m_record, &m_base, mine);
    if (rc != 0)
        return rc;
    // A difference means the record now held is not what the form gave, so the form is filled
    // again to match it. editArmed gets its earlier value back instead of being forced on.
    if (m_record != mine) {
        const bool armed = editArmed;
        editArmed = false;
        fillForm(false);
        doChannelComboBoxMode();
        editArmed = armed;
    }
    return 0;
}

void NetworkPage::customEvent(QEvent *event)
{
    // Other custom events are ignored; this one reports the edit under this page's own index.
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
