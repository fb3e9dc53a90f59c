/*
 * Shows the lens occlusion settings of one channel's record and writes them to all channels at
 * once. readParam() keeps the last record delivered and notes whether the others differ from it;
 * writeParam() refuses to run before a successful read and asks for consent when they do. The kept
 * record is also the buffer that is sent, so bytes the page does not show go back as they were
 * read. initPage() must fill the lists before readParam() selects entries in them.
 */
#include "lensshade.h"

#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/pageconventions.h"

#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "device/sdk/qzkadapter.h"
#include "net/zknet.h"
#include "protocol/alarmkitparams.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstring>

namespace lens = orvadex::rec::LensShadeParam;

namespace {
// Every channel's record may be delivered; the page keeps only the last.
constexpr int kMaxRecords = 256;

// The returned layout has no parent yet; the caller hands it over with addLayout().
QHBoxLayout *labelledRow(QLabel *label, QWidget *field)
{
    label->setFixedWidth(100);
    auto *r = new QHBoxLayout;
    r->setContentsMargins(0, 0, 0, 0);
    r->addSpacing(10);
    r->addWidget(label);
    r->addWidget(field);
    r->addStretch();
    return r;
}

void fill(QComboBox *box, const QStringList &entries)
{
    box->clear();
    box->addItems(entries);
    box->setCurrentIndex(0);
}
} // namespace

// The record starts as zeros of full size, but m_read, not its content, decides whether it may be
// written.
LensShade::LensShade(QWidget *parent)
    : ParamDlg(parent)
    , m_record(lens::kSize, '\0')
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTitleText));
    m_switch = new ComboBox(this);
    m_second = new ComboBox(this);
    m_level = new ComboBox(this);
    for (ComboBox *box : {m_switch, m_second, m_level})
        box->setFixedSize(180, 23);
    // The margins and the indented rows of the other pages.
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(10);
    page->addLayout(labelledRow(new QLabel(uiText(kSwitchText), this), m_switch));
    page->addSpacing(10);
    page->addLayout(labelledRow(new QLabel(uiText(kSecondText), this), m_second));
    page->addSpacing(10);
    page->addLayout(labelledRow(new QLabel(uiText(kLevelText), this), m_level));
    page->addStretch();
    connect(m_switch, &QComboBox::currentIndexChanged, this, &LensShade::OnODSwitchChanged);
}

void LensShade::initPage()
{
    fill(m_switch, {uiText(kOffText), uiText(kOnText)});
    fill(m_second, {uiText(kOffText), uiText(kOnText)});
    // The labels run downwards: entry 0 reads 6 and entry 5 reads 1, so a label is 6 minus its
    // index.
    fill(m_level, {QStringLiteral("6"), QStringLiteral("5"), QStringLiteral("4"), QStringLiteral("3"),
                   QStringLiteral("2"), QStringLiteral("1")});
    OnODSwitchChanged();
}

// On a failed query or an empty answer it returns nonzero before touching m_record or the lists,
// so an earlier successful read stays in force.
int LensShade::readParam()
{
    ChannelParams::Records records;
    const int rc = ChannelParams::query(handle, lens::kType, 0, lens::kSize, kMaxRecords, false, &records);
    if (rc != 0)
        return rc;
    if (records.items.isEmpty()) {
        qCDebug(lcRemoteConfig) << "LensShade: the device delivered no record";
        return 1;
    }
    m_record = records.items.last();
    m_differ = false;
    // Compares from the Detection byte to the end of the record, so the bytes before it do not
    // count as a difference while later ones without a widget do. For settings A, A, B the last is
    // B and m_differ becomes true.
    for (const QByteArray &r : std::as_const(records.items))
        if (r.mid(lens::Detection) != m_record.mid(lens::Detection))
            m_differ = true;
    m_read = true;
    RemoteConfig::FormFill fill;
    const auto *b = reinterpret_cast<const uint8_t *>(m_record.constData());
    RemoteConfig::setListIndex(m_switch, b[lens::Detection]);
    RemoteConfig::setListIndex(m_second, b[lens::Second]);
    RemoteConfig::setListIndex(m_level, b[lens::Level]);
    fill.done();
    return 0;
}

int LensShade::writeParam()
{
    // Nothing read: there is no record whose reserved bytes could go back.
    if (!m_read)
        return 1;
    // Returns -1 when the user declines, apart from the 1 used for a missing read or a failed
    // send; nothing in the record has changed by then.
    if (m_differ && !NetworkPages::showMessage(this, uiText(kDifferText), uiText(kTitleText)))
        return -1;
    auto *b = reinterpret_cast<uint8_t *>(m_record.data());
    const uint32_t size = lens::kSize;
    const int32_t all = lens::kAllChannels;
    // The size and the all-channels number replace what the device sent, because the kept record
    // carried the number of a single channel.
    std::memcpy(b, &size, 4);
    std::memcpy(b + lens::Channel, &all, 4);
    b[lens::Detection] = RemoteConfig::listByte(m_switch, b[lens::Detection]);
    b[lens::Second] = RemoteConfig::listByte(m_second, b[lens::Second]);
    b[lens::Level] = RemoteConfig::listByte(m_level, b[lens::Level]);
    ParamSetRequest request{};
    request.type = lens::kType;
    request.condition = nullptr;
    request.records = m_record.constData();
    request.count = 1;
    // The request only points into m_record, so the array must not change before this call
    // returns. After a failure m_differ keeps its value, and the question comes up again on the
    // next attempt.
    const int rc = QZKAdapterSetParam(handle, &request) == 0 ? 0 : 1;
    if (rc == 0)
        m_differ = false; // every channel holds the written settings now
    return rc;
}

// Runs on each index change of the switch list. While initPage() refills that list it can pass
// through index -1, which counts as on, until entry 0 turns the dependent lists off again.
void LensShade::OnODSwitchChanged()
{
    const bool on = m_switch->currentIndex() != 0;
    m_second->setEnabled(on);
    m_level->setEnabled(on);
}

void LensShade::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
