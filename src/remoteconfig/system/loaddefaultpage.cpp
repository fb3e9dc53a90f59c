/*
 * Offers two separate resets: writeParam() sends the ticked device sections as one parameter
 * record, and setIPCDefault() sends the ticked camera channels as a bit mask in a command.
 * Visibility is part of the logic, since a hidden section box counts as not offered; initPage()
 * and readParam() decide it. The parameter call reports its result at once, while the command's
 * reply arrives later in customEvent(). Until then m_bound tells the destructor that the page is
 * still to be cleared as receiver.
 */
#include "loaddefaultpage.h"

#include "commandgate.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "device/session/zkdevice.h"
#include "device/session/zkdevicemessages.h"
#include "net/zknet.h"
#include "protocol/deviceparams.h"
#include "remoteconfig/pageconventions.h"

#include <QGridLayout>
#include <QLabel>
#include <QGroupBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstring>

namespace ld = orvadex::rec::LoadDefaultParam;
namespace cmd = orvadex::rec::devcmd;

namespace {
// The order is that of the record: text k labels the box that sets byte ld::Sections + k.
constexpr int kSectionTexts[] = {246, 247, 248, 249, 250, 251, 252, 2164};
constexpr int kSection8Byte = 416;
} // namespace

LoadDefaultPage::LoadDefaultPage(QWidget *parent)
    : ParamDlg(parent)
    , m_record(ld::kSize, '\0')
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(244));
    m_all = new CheckBox(this);
    m_all->setText(uiText(245));
    auto *group = new QGroupBox(this);
    group->setFixedHeight(260);
    auto *sections = new QVBoxLayout(group);
    for (int k = 0; k < kSections; ++k) {
        auto *box = new CheckBox(group);
        box->setText(uiText(kSectionTexts[k]));
        sections->addWidget(box);
        m_sections[size_t(k)] = box;
        // clicked() comes from the user and not from setChecked(), so ticks set by selectAll() do
        // not lead back into selectOther().
        connect(box, &QCheckBox::clicked, this, &LoadDefaultPage::selectOther);
    }
    // The eighth section starts hidden, and so not offered, until initPage() finds that the device
    // has it.
    m_sections[7]->hide();

    m_ipGroup = new QGroupBox(this);
    m_ipGroup->setFixedHeight(60);
    auto *ipGrid = new QGridLayout(m_ipGroup);
    for (int i = 0; i < kIpChannels; ++i) {
        auto *box = new CheckBox(m_ipGroup);
        box->setText(uiText(kChannelText) + QString::number(i + 1));
        box->setEnabled(false);
        // Nine boxes to a row: channel 10 (i = 9) starts the second row, and channel 32 lands in
        // the fourth row, fifth column.
        ipGrid->addWidget(box, i / 9, i % 9);
        m_ipBoxes[size_t(i)] = box;
        connect(box, &QCheckBox::clicked, this, &LoadDefaultPage::clickCheckbox);
    }
    m_ipGroup->hide();
    m_ipDefaults = new QPushButton(uiText(2168), this);
    m_ipDefaults->setFixedSize(150, 23);
    m_ipDefaults->setEnabled(false);
    m_ipDefaults->hide();

    connect(m_all, &QCheckBox::clicked, this, &LoadDefaultPage::selectAll);
    connect(m_ipDefaults, &QPushButton::clicked, this, &LoadDefaultPage::setIPCDefault);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 0, 12, 0);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(10);
    page->addWidget(m_all);
    page->addSpacing(5);
    page->addWidget(group);
    page->addSpacing(10);
    page->addWidget(m_ipGroup);
    page->addSpacing(10);
    page->addWidget(m_ipDefaults);
    page->addStretch();
}

LoadDefaultPage::~LoadDefaultPage()
{
    // With a reply still due, the receiver is cleared so that a late answer is not directed at a
    // destroyed page.
    if (m_bound)
        QZKAdapterClearRemoteTestReceiver(handle, cmd::kIpcDefaults);
}

void LoadDefaultPage::initPage()
{
    for (int i = 0; i < kIpChannels; ++i) {
        m_ipBoxes[size_t(i)]->setVisible(i < channelCount);
        // The list of states may be missing or shorter than the 32 boxes; a channel without a
        // state counts as offline and cannot be ticked.
        const bool online = deviceKind == 3 && channelStates && i < channelStates->size()
                            && channelStates->at(i).state() == ZKChannelStatus::kOnline;
        m_ipBoxes[size_t(i)]->setEnabled(online);
    }
    const uint8_t b416 = deviceBlock() ? deviceBlock()->info.byte(kSection8Byte) : 0;
    // Either of the two bits in 0x28 is enough. Without a device block the byte counts as 0 and
    // the section stays hidden.
    m_sections[7]->setVisible(deviceKind == 4 && (b416 & 0x28));
    const bool ip = deviceKind == 3 && AppConfig::editionFlag(9);
    m_ipGroup->setVisible(ip);
    m_ipDefaults->setVisible(ip);
}

// Queries nothing from the device; it only withdraws the second section from a device of kind 4
// without the SD card page.
int LoadDefaultPage::readParam()
{
    RemoteConfig::FormFill fill;
    if (deviceKind == 4 && sdCardPageShow == 0)
        m_sections[1]->hide();
    fill.done();
    return 0;
}

bool LoadDefaultPage::sectionOffered(int k) const
{
    // isHidden() is true only for a box hidden itself. isVisible() would also be false while the
    // page is not on screen, and every section would then count as not offered.
    return !m_sections[size_t(k)]->isHidden();
}

void LoadDefaultPage::selectAll()
{
    // Only the sections on show: a hidden section is never restored.
    for (int k = 0; k < kSections; ++k) {
        // Blocked so that setting the boxes from code raises none of their signals. A hidden
        // section is unticked at the same time.
        const QSignalBlocker b(m_sections[size_t(k)]);
        m_sections[size_t(k)]->setChecked(sectionOffered(k) && m_all->isChecked());
    }
}

void LoadDefaultPage::selectOther()
{
    // Hidden sections are left out of the count; otherwise one that cannot be ticked would keep
    // the "all" box from ever being set.
    bool all = true;
    for (int k = 0; k < kSections; ++k)
        if (sectionOffered(k) && !m_sections[size_t(k)]->isChecked())
            all = false;
    const QSignalBlocker b(m_all);
    m_all->setChecked(all);
}

// Returns 1 without a device block, -1 when the operator declines, and otherwise the adapter's
// result.
int LoadDefaultPage::writeParam()
{
    if (!deviceBlock())
        return 1;
    auto *b = reinterpret_cast<uint8_t *>(m_record.data());
    // Rebuilt from zero on each call, so no section of an earlier write remains set.
    std::memset(b, 0, size_t(ld::kSize));
    orvadex::rec::setU32At(b, 0, ld::kSize);
    bool any = false;
    for (int k = 0; k < kSections; ++k) {
        // Visibility is checked again here, as a box may have been hidden after it was ticked.
        const bool on = sectionOffered(k) && m_sections[size_t(k)]->isChecked();
        b[ld::Sections + k] = on ? 1 : 0;
        any = any || on;
    }
    // Restoring is not undone by anything: the operator says yes first.
    if (any && !CommandGate::confirm(this, deviceBlock()->password, uiText(4322)))
        return -1;
    // Also reached with nothing ticked: no question is asked then, and the record goes out with
    // all section bytes 0.
    ParamSetRequest request{};
    request.type = ld::kType;
    request.records = m_record.constData();
    request.count = 1;
    return QZKAdapterSetParam(handle, &request);
}

void LoadDefaultPage::clickCheckbox()
{
    bool any = false;
    // The lower of the two limits keeps the index inside the array when the device has more than
    // 32 channels.
    for (int i = 0; i < qMin(channelCount, int(kIpChannels)); ++i)
        any = any || m_ipBoxes[size_t(i)]->isChecked();
    m_ipDefaults->setEnabled(any);
}

int LoadDefaultPage::setIPCDefault()
{
    uint32_t mask = 0;
    // Bit i stands for channel i + 1: channels 1 and 3 give 0x5. The unsigned 1u keeps the shift
    // valid for channel 32, bit 31.
    for (int i = 0; i < qMin(channelCount, int(kIpChannels)); ++i)
        if (m_ipBoxes[size_t(i)]->isChecked())
            mask |= 1u << i;
    if (mask == 0)
        return 1;
    if (!CommandGate::confirm(this, deviceBlock() ? deviceBlock()->password : QString(), uiText(4321)))
        return 2;
    QByteArray block(cmd::kIpcBlockSize, '\0');
    orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(block.data()), cmd::IpcMask, mask);
    RemoteTestRequest request;
    request.commandId = uint16_t(cmd::kIpcDefaults);
    request.data = block.constData();
    request.length = int32_t(block.size());
    request.timeoutMs = 10000;
    request.userValue = 1;
    request.receiver = this;
    // Reset before sending, so the status of an earlier command cannot be taken for the answer to
    // this one.
    m_ipReply = -1;
    const int rc = QZKAdapterRemoteTest(handle, &request);
    // Set whatever the call returned, so the destructor clears the receiver after a failed call
    // too.
    m_bound = true;
    if (rc != 0)
        CommandGate::notice(uiText(4327));
    return rc;
}

void LoadDefaultPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT) {
        RemoteConfig::pageEdited(this, kPageIndex);
        return;
    }
    // The cast below is valid only for this event type, so the check has to come first.
    if (int(event->type()) != int(ZKEvent::RemoteReply))
        return;
    const auto *e = static_cast<QAlaramEvent *>(event);
    // The command number is in the low 16 bits of the code; replies to other commands are ignored.
    if ((e->code() & 0xFFFF) != cmd::kIpcDefaults)
        return;
    m_bound = false;
    const QByteArray payload = e->payload();
    // Starts as a failure, so an answer of fewer than 4 bytes is reported as failed.
    int32_t status = 1;
    if (payload.size() >= 4)
        std::memcpy(&status, payload.constData(), 4);
    m_ipReply = status;
    CommandGate::notice(uiText(status == 0 ? 4326 : 4327));
}
