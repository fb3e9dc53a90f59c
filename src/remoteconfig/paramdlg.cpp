/*
 * Binds a page to the open device's record and answers questions about its channels from that
 * record, the channel states and the session. setDeviceInfo comes first: until a block is bound,
 * the list fillers add nothing and the channel count is 0. Channels are counted from 0, and both
 * fillers store the channel number as item data. queryChannelFunctionInfo collects its records
 * through a static callback, which finds its page in the request's user value.
 */
#include "paramdlg.h"

#include "changetracking.h"
#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "device/session/zkdevicemessages.h"
#include "net/zknet.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QIcon>
#include <QLabel>
#include <QSignalBlocker>

namespace {
constexpr int kInfoWidth = 560;
constexpr int kInfoHeight = 50;
constexpr uint32_t kTypeCodeSubtyped = 0x5A4B0402u;
constexpr int kNewStyleEditionFlag = 14;
constexpr uint8_t kNewStyleModel = 50;
constexpr int kSingleCameraKind = 4;

} // namespace

ParamDlg::ParamDlg(QWidget *parent)
    : Widget_DialogBase(parent)
{
    hide();
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("info"));
    m_info->setFixedSize(kInfoWidth, kInfoHeight);
    m_info->setWordWrap(true);
}

ParamDlg::~ParamDlg() = default;

// The kind comes from bits 40 to 43 of the type word: a high half of 0x5A4B0402 gives 4, which is
// kSingleCameraKind. A null block leaves the derived values as they were.
void ParamDlg::setDeviceInfo(RemoteDeviceBlock *block)
{
    m_block = block;
    if (!block)
        return;
    const uint64_t type = block->info.typeWord();
    deviceKind = int((type >> 40) & 0xF);
    modelCode = block->info.byte(ZKDevInfoRecord::kModelCode);
    // Set again on each binding, so that a 0 from an earlier device does not stay.
    subtypeOption = 1;
    if (uint32_t(type >> 32) == kTypeCodeSubtyped) {
        const int subtype = int((type >> 16) & 0xF);
        if (subtype >= 3 && subtype <= 5)
            subtypeOption = 0;
    }
}

int ParamDlg::listChannelCount() const
{
    return m_block ? RemoteConfig::clampCount(m_block->info.totalChannels(), RemoteConfig::kMaxPageChannels) : 0;
}

bool ParamDlg::isIpChannel(int channel) const
{
    if (!m_block)
        return false;
    // The record's raw bytes are viewed as the SDK's structure, so the two layouts must agree.
    const auto *info = reinterpret_cast<const ZKDeviceInfo *>(m_block->info.data());
    return QZKAdapterHasIpChannels(info) && channel >= int(m_block->info.byte(ZKDevInfoRecord::kAnalogChannels));
}

QString ParamDlg::channelName(int channel, int localChannels)
{
    if (channel < localChannels)
        return uiText(kChannelText) + QString::number(channel + 1);
    // With 4 local channels, channel 5 gets the number 5 - 4 + 1 = 2.
    return uiText(kIpText) + QLatin1Char(' ') + uiText(kChannelText) + QString::number(channel - localChannels + 1);
}

QString ParamDlg::deviceChannelName(int channel) const
{
    const int local = m_block ? int(m_block->info.byte(ZKDevInfoRecord::kAnalogChannels)) : 0;
    // Passing channel + 1 as the local count forces the local name, even for a channel past the
    // analog count on a device without IP channels.
    return isIpChannel(channel) ? channelName(channel, local) : channelName(channel, channel + 1);
}

// The states can be absent or fewer than the channels; a channel without an entry counts as
// offline.
bool ParamDlg::channelOnline(int channel) const
{
    return channelStates && channel >= 0 && channel < channelStates->size()
           && channelStates->at(channel).state() == ZKChannelStatus::kOnline;
}

uint32_t ParamDlg::statusFunctionMask(int channel, bool *known) const
{
    *known = channelStates && channel >= 0 && channel < channelStates->size();
    return *known ? channelStates->at(channel).word(ZKChannelStatus::kAbilityOffset) : 0;
}

void ParamDlg::fillChannelComboBox(QComboBox *box, bool onlineIpOnly) const
{
    if (!m_block || !box)
        return;
    const int total = m_block->info.totalChannels();
    const int analog = m_block->info.byte(ZKDevInfoRecord::kAnalogChannels);
    // A zero divisor byte is raised to 1 because the total is divided by it: 16 analog channels
    // with a divisor of 2 give 8 entries.
    const int divisor = qMax(1, int(m_block->info.byte(kChannelDivisor)));
    // The first insertion into an empty box makes that entry current; the blocker keeps this from
    // reaching the page as a selection.
    const QSignalBlocker blocker(box);
    if (analog != 0 && total == analog) {
        const int count = RemoteConfig::clampCount(total / divisor, RemoteConfig::kMaxPageChannels);
        for (int i = 0; i < count; ++i)
            box->insertItem(i, QIcon(), channelName(i, analog), i);
        return;
    }
    const int count = RemoteConfig::clampCount(total, RemoteConfig::kMaxPageChannels);
    // Counts inserted entries only. Once an offline channel is skipped, position and channel
    // differ, so the channel must be taken from the item data.
    int position = 0;
    for (int i = 0; i < count; ++i) {
        if (i < analog) {
            box->insertItem(position++, QIcon(), channelName(i, analog), i);
        } else if (!onlineIpOnly || channelOnline(i)) {
            box->insertItem(position++, QIcon(), channelName(i, analog), i);
        }
    }
}

void ParamDlg::fillFunctionChannelComboBox(QComboBox *box, int functionBit) const
{
    if (!m_block || !box || functionBit < 0 || functionBit > 31)
        return;
    const uint32_t bit = 1u << functionBit;
    const int total = m_block->info.totalChannels();
    const int analog = m_block->info.byte(ZKDevInfoRecord::kAnalogChannels);
    const int divisor = qMax(1, int(m_block->info.byte(kChannelDivisor)));
    const bool newStyle = (m_block->info.word(ZKDevInfoRecord::kFeatureWord416) & kFunctionReportCapability)
                          || (AppConfig::editionFlag(kNewStyleEditionFlag) && modelCode == kNewStyleModel);
    // The session keeps one byte per channel for 128 channels; channels beyond have none.
    auto functionMask = [&](int channel, bool *known) -> uint32_t {
        // Four channels share a word, lowest byte first: channel 5 is in word 1, bits 8 to 15.
        // Only eight bits come back, so a functionBit above 7 matches nothing on this path.
        if (newStyle) {
            *known = device && channel >= 0 && channel < kFunctionBytes;
            if (!*known)
                return 0;
            const uint32_t word = device->channelFunctions[size_t(channel / 4)];
            return (word >> (8 * (channel % 4))) & 0xFFu;
        }
        return statusFunctionMask(channel, known);
    };
    // A channel whose mask is unknown is left out of the list.
    auto qualifies = [&](int channel) {
        bool known = false;
        const uint32_t mask = functionMask(channel, &known);
        return known && (mask & bit);
    };
    int position = 0;
    if (analog != 0 && total == analog) {
        const int count = RemoteConfig::clampCount(total / divisor, RemoteConfig::kMaxPageChannels);
        for (int i = 0; i < count; ++i)
            if (qualifies(i))
                box->insertItem(position++, QIcon(), channelName(i, analog), i);
        return;
    }
    // This kind has one mask for the device instead of one per channel. The local count of 0 makes
    // channelName give the IP name with number 1.
    if (deviceKind == kSingleCameraKind) {
        if (device && channelOnline(0) && (uint32_t(device->kind4Functions) & bit))
            box->insertItem(0, QIcon(), channelName(0, 0), 0);
        return;
    }
    const int count = RemoteConfig::clampCount(total, RemoteConfig::kMaxPageChannels);
    for (int i = 0; i < count; ++i) {
        if (i < analog) {
            if (qualifies(i))
                box->insertItem(position++, QIcon(), channelName(i, analog), i);
        } else if (channelOnline(i) && qualifies(i)) {
            box->insertItem(position++, QIcon(), channelName(i, analog), i);
        }
    }
}

// An unbound page counts as not writable.
bool ParamDlg::isWriteAllowed() const
{
    return m_block && (m_block->info.word(kPermissionWord) & 1u);
}

// An unbound page counts as not locked, so this answer alone does not permit an edit.
bool ParamDlg::isPasswordEditLocked() const
{
    return m_block && m_block->info.byte(kPasswordLocked) != 0;
}

void ParamDlg::appendFunctionRecord(const char *data, int length, intptr_t self)
{
    auto *page = reinterpret_cast<ParamDlg *>(self);
    // One record per channel the page can hold; short items and extra items are dropped.
    if (!page || !data || length != kChannelFunctionSize)
        return;
    // Even with a channel count of 0, one record is accepted.
    const int limit = qMax(1, page->listChannelCount());
    if (page->channelFunctions.size() >= limit)
        return;
    // The bytes are copied, so the list does not depend on the caller's buffer after the callback
    // returns.
    page->channelFunctions.append(QByteArray(data, length));
}

bool ParamDlg::queryChannelFunctionInfo()
{
    channelFunctions.clear();
    ParamCondition condition{};
    condition.size = int32_t(sizeof(ParamCondition));
    for (int32_t &value : condition.values)
        value = -1;
    ParamQueryRequest request{};
    request.type = kChannelFunctionParam;
    request.condition = &condition;
    request.itemSize = kChannelFunctionSize;
    request.itemCallback = &ParamDlg::appendFunctionRecord;
    request.userValue = reinterpret_cast<intptr_t>(this);
    const bool ok = QZKAdapterQueryParam(handle, &request) == 0;
    // Some records may have arrived before the query failed; a partial list is dropped.
    if (!ok)
        channelFunctions.clear();
    return ok;
}

int ParamLoadPage::loadDefaultParam()
{
    const int rc = load(true);
    // Posted rather than sent, so the page handles it after this call has returned to the event
    // loop. The event queue deletes the event.
    if (rc == 0)
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
    return rc;
}
