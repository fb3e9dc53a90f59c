/*
 * Shows the device's SNMP record as check boxes and text rows and puts their state back into the
 * record on a write. Visibility runs in a chain: either version box reveals the two version texts
 * and the trap box, and the trap box reveals the rows from TrapTextRow on. The slots behind this
 * react to state changes, so readParam sets the visibility just by filling the boxes. m_record
 * holds the last record read or written, and writeParam needs an earlier successful read because
 * it changes a copy of those bytes.
 */
#include "snmpbase.h"
#include "recordbytes.h"

#include "netfields.h"
#include "networkpages.h"

#include "common/uitexttable.h"
#include "protocol/netservices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <array>
#include <cstring>

namespace sn = orvadex::rec::SnmpParam;

namespace {

constexpr int kSnmpBaseLabelWidth = 125;
constexpr int kSnmpBaseFieldWidth = 200;
constexpr int kSnmpBaseRowHeight = 23;
constexpr int kSnmpBaseRowTexts[SnmpBase::kRowCount] = {1948, 1949, 1950, 1951, 1952, 1953};
constexpr int kTextV1 = 1945;
constexpr int kTextV2c = 1946;
constexpr int kTextTrap = 1947;
constexpr int kSnmpBaseTextOn = 1494;

// Without a label the control moves to the left edge, which is how the version and trap boxes are
// placed.
QHBoxLayout *rowLayout(QWidget *label, QWidget *control)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(10);
    if (label) {
        row->addWidget(label);
        row->addSpacing(10);
    }
    row->addWidget(control);
    row->addStretch();
    return row;
}

} // namespace

SnmpBase::SnmpBase(QWidget *parent)
    : ParamDlg(parent)
    , m_record(sn::kSize, '\0')
{
    infoLabel()->setText(uiText(kTextHeading));
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    buildForm();
    // stateChanged also fires when code calls setChecked with a new value, so the slots run during
    // a read as well as on a click. The boxes must exist by now, hence the connections after
    // buildForm.
    connect(m_v1, &QCheckBox::stateChanged, this, &SnmpBase::OnSNMPV1Clicked);
    connect(m_v2c, &QCheckBox::stateChanged, this, &SnmpBase::OnSNMPV2CClicked);
    connect(m_trap, &QCheckBox::stateChanged, this, &SnmpBase::OnSNMPTrapClicked);
}

void SnmpBase::buildForm()
{
    auto makeSwitch = [this](int text) {
        auto *box = new CheckBox(this);
        box->setText(uiText(text));
        return box;
    };
    m_v1 = makeSwitch(kTextV1);
    m_v2c = makeSwitch(kTextV2c);
    m_trap = makeSwitch(kTextTrap);
    // Each text field holds 15 bytes and its zero.
    m_text1 = new LineEdit(this, sn::TextWidth - 1);
    m_text2 = new LineEdit(this, sn::TextWidth - 1);
    m_trapText = new LineEdit(this, sn::TextWidth - 1);
    // Community strings are the agent's passwords: never shown in clear.
    for (LineEdit *secret : {m_text1, m_text2, m_trapText})
        secret->setEchoMode(QLineEdit::Password);
    m_trapAddress = new LineEdit(this, 1000);
    m_flagA = makeSwitch(kSnmpBaseTextOn);
    m_flagB = makeSwitch(kSnmpBaseTextOn);
    // The order has to match the Row values and kSnmpBaseRowTexts, because labels, controls and
    // texts are looked up by the same index.
    QWidget *controls[kRowCount] = {m_text1, m_text2, m_trapText, m_trapAddress, m_flagA, m_flagB};
    for (int r = 0; r < kRowCount; ++r) {
        m_labels[r] = new QLabel(uiText(kSnmpBaseRowTexts[r]), this);
        m_labels[r]->setFixedSize(kSnmpBaseLabelWidth, kSnmpBaseRowHeight);
        m_controls[r] = controls[r];
        m_controls[r]->setFixedSize(kSnmpBaseFieldWidth, kSnmpBaseRowHeight);
    }
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(10, 10, 10, 10);
    page->setSpacing(0);
    auto add = [page](QLayout *row) {
        page->addSpacing(10);
        page->addLayout(row);
    };
    page->addSpacing(10);
    page->addWidget(infoLabel());
    add(rowLayout(nullptr, m_v1));
    add(rowLayout(nullptr, m_v2c));
    add(rowLayout(m_labels[VersionText1Row], m_controls[VersionText1Row]));
    add(rowLayout(m_labels[VersionText2Row], m_controls[VersionText2Row]));
    add(rowLayout(nullptr, m_trap));
    for (int r = TrapTextRow; r < kRowCount; ++r)
        add(rowLayout(m_labels[r], m_controls[r]));
    page->addStretch();
}

// Rows that hold a check box have no text edit and give nullptr, so a caller must test the result.
LineEdit *SnmpBase::textEdit(Row row) const
{
    switch (row) {
    case VersionText1Row:
        return m_text1;
    case VersionText2Row:
        return m_text2;
    case TrapTextRow:
        return m_trapText;
    case TrapAddressRow:
        return m_trapAddress;
    default:
        return nullptr;
    }
}

void SnmpBase::setRowVisible(Row row, bool visible)
{
    m_labels[row]->setVisible(visible);
    m_controls[row]->setVisible(visible);
}

// Visibility is asked relative to the page, so the answer holds even before the page itself is
// shown.
bool SnmpBase::rowShown(Row row) const
{
    return m_labels[row]->isVisibleTo(this) && m_controls[row]->isVisibleTo(this);
}

// On a new page the boxes are already unchecked, so setChecked(false) changes nothing and no slot
// runs. The rows are therefore hidden explicitly.
void SnmpBase::initPage()
{
    m_v1->setChecked(false);
    m_v2c->setChecked(false);
    m_trap->setChecked(false);
    setRowVisible(VersionText1Row, false);
    setRowVisible(VersionText2Row, false);
    m_trap->setVisible(false);
    for (int r = TrapTextRow; r < kRowCount; ++r)
        setRowVisible(Row(r), false);
}

// Shared by both version slots. With self on, the dependent controls appear; with self off and
// other on, they stay as they are; with both off, they are hidden.
void SnmpBase::versionSwitchChanged(CheckBox *self, CheckBox *other)
{
    if (self->isChecked()) {
        setRowVisible(VersionText1Row, true);
        setRowVisible(VersionText2Row, true);
        m_trap->setVisible(true);
        return;
    }
    if (other->isChecked())
        return;
    setRowVisible(VersionText1Row, false);
    setRowVisible(VersionText2Row, false);
    m_trap->setVisible(false);
    // Unchecking the box runs OnSNMPTrapClicked, which hides the trap rows too. If the box was
    // already off, they are hidden already.
    m_trap->setChecked(false);
}

void SnmpBase::OnSNMPV1Clicked()
{
    versionSwitchChanged(m_v1, m_v2c);
}

void SnmpBase::OnSNMPV2CClicked()
{
    versionSwitchChanged(m_v2c, m_v1);
}

void SnmpBase::OnSNMPTrapClicked()
{
    const bool on = m_trap->isChecked();
    for (int r = TrapTextRow; r < kRowCount; ++r)
        setRowVisible(Row(r), on);
}

int SnmpBase::readParam()
{
    QByteArray record(sn::kSize, '\0');
    const int rc = NetworkPages::queryRecord(handle, sn::kType, &record, false);
    if (rc != 0) {
        // The failure is the device layer's, and the shell reports it.
        setEnabled(false);
        return rc;
    }
    m_record = record;
    m_readOnce = true;
    const uint8_t *b = bytesOf(record);
    editArmed = false;
    // The version boxes must be set before the trap box. If the form had V1 on and the record has
    // just V2c, clearing V1 switches both versions off for a moment, and the slot clears the trap
    // box. Setting the trap box last restores the record's value.
    m_v1->setChecked(b[sn::VersionFlags] & sn::V1Bit);
    m_v2c->setChecked(b[sn::VersionFlags] & sn::V2cBit);
    m_trap->setChecked(b[sn::TrapEnable] != 0);
    m_text1->setText(NetFields::readText(b, sn::VersionText1, sn::TextWidth));
    m_text2->setText(NetFields::readText(b, sn::VersionText2, sn::TextWidth));
    m_trapText->setText(NetFields::readText(b, sn::TrapText, sn::TextWidth));
    m_trapAddress->setText(QString::asprintf("%03d.%03d.%03d.%03d", b[sn::TrapAddress], b[sn::TrapAddress + 1],
                                             b[sn::TrapAddress + 2], b[sn::TrapAddress + 3]));
    m_flagA->setChecked(b[sn::TrapFlagA] != 0);
    m_flagB->setChecked(b[sn::TrapFlagB] != 0);
    editArmed = true;
    setEnabled(true);
    return 0;
}

int SnmpBase::loadDefaultParam()
{
    return 0;
}

int SnmpBase::writeParam()
{
    // The address is parsed first, whether or not its row is visible, and a refusal leaves
    // m_record unchanged.
    std::array<uint8_t, 4> address{};
    if (!NetFields::parseIpv4(m_trapAddress->text(), &address)) {
        NetworkPages::showMessage(this, uiText(NetworkPages::kTextBadAddress), uiText(kTextTitle));
        return 1;
    }
    // Before a successful read m_record holds just zeros, which must not be sent as settings.
    if (!m_readOnce)
        return 1;
    QByteArray r = m_record;
    uint8_t *b = bytesOf(r);
    // Clears the two version bits and keeps the byte's other bits as read.
    uint8_t flags = b[sn::VersionFlags] & uint8_t(~(sn::V1Bit | sn::V2cBit));
    if (m_v1->isChecked())
        flags |= sn::V1Bit;
    if (m_v2c->isChecked())
        flags |= sn::V2cBit;
    b[sn::VersionFlags] = flags;
    // A read takes any nonzero byte as on, but a write stores 1: a 5 from the device goes back as
    // 1. The two trap flags below work the same way.
    b[sn::TrapEnable] = m_trap->isChecked() ? 1 : 0;
    // The three texts are stored even when their rows are hidden; their edits still hold what was
    // read or typed.
    NetFields::storeText(b, sn::VersionText1, sn::TextWidth, sn::TextWidth - 1, m_text1->text());
    NetFields::storeText(b, sn::VersionText2, sn::TextWidth, sn::TextWidth - 1, m_text2->text());
    NetFields::storeText(b, sn::TrapText, sn::TextWidth, sn::TextWidth - 1, m_trapText->text());
    std::memcpy(b + sn::TrapAddress, address.data(), 4);
    b[sn::TrapFlagA] = m_flagA->isChecked() ? 1 : 0;
    b[sn::TrapFlagB] = m_flagB->isChecked() ? 1 : 0;
    // The record starts with its own size, set here whatever the device sent.
    orvadex::rec::setU32At(b, 0, sn::kSize);
    // Kept before sending, so without a handle the edits stay in m_record although the result is
    // 1.
    m_record = r;
    if (!handle)
        return 1;
    return NetworkPages::setRecord(handle, sn::kType, r);
}

void SnmpBase::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
