#include "gb28181.h"
#include "recordbytes.h"

#include "netfields.h"
#include "fieldrefusal.h"
#include "networkpages.h"

#include "common/uitexttable.h"
#include "protocol/netservices.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QVBoxLayout>

#include <array>

namespace gb = orvadex::rec::Gb28181Param;

namespace {

constexpr int kGB28181LabelWidth = 100;
constexpr int kGB28181FieldWidth = 300;
constexpr int kGB28181RowHeight = 23;
constexpr int kTextEnable = 1494;
const char *const kRowLabels[GB28181::kRowCount] = {"Device ID", "Alarm Input ID", "SIP Server ID",
                                                   "SIP Server IP", "SIP Server Port", "SIP Password"};
// Record offsets of the text rows (the port row has none).
constexpr int kGB28181TextOffsets[GB28181::kRowCount] = {gb::DeviceId, gb::AlarmInputId, gb::ServerId, gb::ServerIp, -1, gb::Password};

int widthOf(int row) { return row == GB28181::PasswordRow ? gb::PasswordWidth : gb::IdWidth; }

// The address field's text without the blanks of its input mask; empty when nothing was typed.
QString addressText(const QString &masked)
{
    QString t = masked;
    t.remove(QLatin1Char(' '));
    return t == QLatin1String("...") ? QString() : t;
}

} // namespace

GB28181::GB28181(QWidget *parent)
    : ParamDlg(parent)
    , m_record(gb::kSize, '\0')
{
    infoLabel()->setText(QStringLiteral("GB28181"));
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    buildForm();
    connect(m_enable, &QCheckBox::stateChanged, this, &GB28181::OnEnableChanged);
}

void GB28181::buildForm()
{
    m_enable = new CheckBox(this);
    m_enable->setText(uiText(kTextEnable));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(20, 20, 20, 20);
    page->setSpacing(0);
    page->addWidget(infoLabel());
    page->addSpacing(10);
    page->addWidget(m_enable);
    for (int r = 0; r < kRowCount; ++r) {
        // Each field holds its record field less the ending zero.
        m_fields[r] = new LineEdit(this, r == PortRow ? 5 : widthOf(r) - 1);
        m_fields[r]->setFixedSize(kGB28181FieldWidth, kGB28181RowHeight);
        m_labels[r] = new QLabel(QString::fromLatin1(kRowLabels[r]), this);
        m_labels[r]->setFixedSize(kGB28181LabelWidth, kGB28181RowHeight);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(m_labels[r]);
        row->addSpacing(50);
        row->addWidget(m_fields[r]);
        row->addStretch();
        page->addSpacing(10);
        page->addLayout(row);
    }
    page->addStretch();
    m_fields[ServerIpRow]->setInputMask(QStringLiteral("000.000.000.000"));
    m_fields[PortRow]->setValidator(new QIntValidator(0, 65535, m_fields[PortRow]));
    m_fields[PasswordRow]->setEchoMode(QLineEdit::Password);
}

void GB28181::initPage()
{
    m_enable->setChecked(false);
    OnEnableChanged();
}

void GB28181::OnEnableChanged()
{
    const bool on = m_enable->isChecked();
    for (int r = 0; r < kRowCount; ++r) {
        m_labels[r]->setVisible(on);
        m_fields[r]->setVisible(on);
    }
}

int GB28181::readParam()
{
    QByteArray record(gb::kSize, '\0');
    const int rc = NetworkPages::queryRecord(handle, gb::kType, &record, false);
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    m_record = record;
    m_readOnce = true;
    const uint8_t *b = bytesOf(record);
    editArmed = false;
    m_enable->setChecked(b[gb::Enable] != 0);
    OnEnableChanged();
    for (int r = 0; r < kRowCount; ++r)
        if (kGB28181TextOffsets[r] >= 0)
            m_fields[r]->setText(NetFields::readText(b, kGB28181TextOffsets[r], widthOf(r)));
    m_fields[PortRow]->setText(QString::number(orvadex::rec::u32At(b, gb::Port)));
    editArmed = true;
    setEnabled(true);
    return 0;
}

int GB28181::loadDefaultParam()
{
    return 0;
}

int GB28181::writeParam()
{
    // With the service off its rows are hidden but keep their contents: they are written, and
    // nothing of them is checked (a text that is no port or address keeps the device's value).
    // The IDs go as typed, empty ones too: the device keeps what it is given.
    uint32_t port = 0;
    const NetworkPages::PortField portState = NetworkPages::portField(this, m_fields[PortRow], &port);
    if (portState == NetworkPages::PortField::Refuse) {
        NetworkPages::refuseField(this, uiText(kTextTitle), m_labels[PortRow]->text(), uiText(NetworkPages::kTextBadPort),
                                  m_fields[PortRow]);
        return -1;
    }
    // The server address is stored as dotted text; registering needs one.
    const bool addressShown = NetworkPages::inReach(this, m_fields[ServerIpRow]);
    const QString address = addressText(m_fields[ServerIpRow]->text());
    std::array<uint8_t, 4> octets{};
    const bool addressOk = NetFields::parseIpv4(address, &octets);
    if (addressShown && !addressOk) {
        NetworkPages::refuseField(this, uiText(kTextTitle), m_labels[ServerIpRow]->text(),
                                  uiText(NetworkPages::kTextBadAddress), m_fields[ServerIpRow]);
        return -1;
    }
    if (!m_readOnce || !handle)
        return 1;
    // Bytes the form does not show go back as the device sent them.
    QByteArray r = m_record;
    uint8_t *b = bytesOf(r);
    orvadex::rec::setU32At(b, 0, gb::kSize);
    b[gb::Enable] = m_enable->isChecked() ? 1 : 0;
    for (int row = 0; row < kRowCount; ++row) {
        if (kGB28181TextOffsets[row] < 0 || (row == ServerIpRow && !addressOk))
            continue;
        const QString text = row == ServerIpRow ? NetFields::ipv4Text(octets.data()) : m_fields[row]->text();
        NetFields::storeText(b, kGB28181TextOffsets[row], widthOf(row), widthOf(row) - 1, text);
    }
    if (portState == NetworkPages::PortField::Take)
        orvadex::rec::setU32At(b, gb::Port, port);
    m_record = r;
    return NetworkPages::setRecord(handle, gb::kType, r);
}

void GB28181::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
