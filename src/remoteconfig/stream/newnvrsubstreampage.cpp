/*
 * Edits the encoder settings of one stream per channel, with a Variant deciding parameter type,
 * texts, ability bit and bitrate table so that derived pages can reuse it. A load fills m_items
 * with one record per channel, and showChannel() spreads the chosen record over the widgets. Edits
 * live in the widgets until storeChannel() puts them back, which must happen before another
 * channel is shown, copied from or written. m_shown names the list position whose record the
 * widgets hold, while m_capable marks the channels that have the stream. Writing sends the whole
 * set of records.
 */
#include "newnvrsubstreampage.h"
#include "streamwords.h"

#include "newnvrmainstreampage.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/copywidget.h"

#include "common/appconfig.h"
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "device/session/zkdevicemessages.h"
#include "protocol/streamparams.h"
#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
// The record shares the newer main stream's layout.
using Main = NewNVRMainStreamPage;
namespace R = orvadex::rec::NvrStreamParam;

constexpr int kSubTitleText = 703;
constexpr int kNewNVRSubStreamPageChannelRowText = 1489;
constexpr int kNewNVRSubStreamPageRefusedChannelText = 1754;
constexpr int kNewNVRSubStreamPageKbpsText = 260;
constexpr int kByFrameRateText = 2005;
constexpr int kNewNVRSubStreamPageModeTexts[] = {262, 261};
// Indexed by grid row, in the same order as the field list in build(); 0 gives an empty label.
constexpr int kNewNVRSubStreamPageRowTexts[] = {255, 257, 1958, 1959, 259, 258, 264, 1960, 1956, 1957, 0};
constexpr int kNewNVRSubStreamPageCameraKind = 3;
constexpr int kNewNVRSubStreamPageSingleKind = 4;
constexpr int kNoCopyEdition = 18;
constexpr int kThirdModeEdition = 9;
constexpr int kThirdModeStatus = 5;
constexpr int kNewNVRSubStreamPageMaxFieldBytes = 1000;
constexpr int kNewNVRSubStreamPageLabelWidth = 125;
constexpr int kNewNVRSubStreamPageFieldWidth = 185;
constexpr int kNewNVRSubStreamPageRowHeight = 23;
// The range the by-frame-rate mode announces.
constexpr int kByFrameRateMin = 8;
constexpr int kByFrameRateMax = 3072;

// The position in this table is both the stored bitrate index and the bit number in a resolution's
// bitrate mask: position 12 is 256 and position 16 is 512.
constexpr std::array<int, NewNVRSubStreamPage::kBitrateValues> kNewNVRSubStreamPageKbps = {
    8, 16, 24, 32, 48, 64, 80, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 768, 1024, 1536, 2048, 3072, 4096, 5120};
// The fourth value is 194, as the devices expect it.
constexpr NewNVRSubStreamPage::FpsTable kSubTable = {48,  96,  128, 194, 256, 320, 320, 384, 384, 448, 512,  512, 512,
                                                     640, 640, 640, 768, 768, 768, 896, 896, 896, 1024, 1024, 1024};
// Both tables are indexed by the frame rate itself. At 10 frames per second the sub stream is
// offered 512 and the mobile stream 256.
constexpr NewNVRSubStreamPage::FpsTable kMobileTable = {24,  48,  64,  96,  128, 160, 160, 192, 192, 224, 256, 256, 256,
                                                        320, 320, 320, 384, 384, 384, 448, 448, 448, 512, 512, 512};

// Reads two bytes with the low one first, so 0x00 followed by 0x02 gives 512.
int u16Field(const QByteArray &r, int offset)
{
    return ChannelParams::byteAt(r, offset) | ChannelParams::byteAt(r, offset + 1) << 8;
}

QLabel *subStreamLabel(const QString &text, QWidget *parent, int width)
{
    auto *l = new QLabel(text, parent);
    l->setFixedSize(width, kNewNVRSubStreamPageRowHeight);
    return l;
}
} // namespace

// With both flags false, a change of resolution refills the bitrate list, and local channels of a
// hybrid recorder are listed too.
NewNVRSubStreamPage::NewNVRSubStreamPage(QWidget *parent)
    : NewNVRSubStreamPage(parent, Variant{kPageIndex, orvadex::rec::NvrSubStreamParam::kType, kSubTitleText, 1,
                                          &kSubTable, false, false})
{
}

// The variant is stored before build() runs, so a derived page must pass its choices in here and
// cannot set them afterwards.
NewNVRSubStreamPage::NewNVRSubStreamPage(QWidget *parent, const Variant &variant)
    : ParamDlg(parent)
    , m_variant(variant)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(m_variant.titleText));
    build();
}

NewNVRSubStreamPage::~NewNVRSubStreamPage()
{
    // The copy window is kept between uses and is released together with the page; deleting a null
    // pointer does nothing.
    delete m_copyWidget;
}

void NewNVRSubStreamPage::build()
{
    auto combo = [this] {
        auto *c = new ComboBox(this);
        c->setFixedSize(kNewNVRSubStreamPageFieldWidth, kNewNVRSubStreamPageRowHeight);
        return c;
    };
    // Creates the channel list and the copy button and hands both back through the last two
    // arguments.
    auto *channelRow = NewNVRMainStreamPage::channelRow(this, m_channels, m_copy);
    channelRow->setContentsMargins(0, 0, 0, 0);
    channelRow->setSpacing(0);

    m_resolution = combo();
    m_fps = combo();
    m_codec = combo();
    m_profile = combo();
    m_mode = combo();
    m_option = combo();
    m_audio = combo();
    m_rateControl = combo();
    m_level = combo();

    // The bitrate list and the typed field share one row, and setBitrateWidgets() shows one of
    // them at a time.
    auto *bitrateBox = new QWidget(this);
    {
        auto *row = new QHBoxLayout(bitrateBox);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        m_bitrate = new ComboBox(bitrateBox);
        m_bitrate->setFixedSize(kNewNVRSubStreamPageFieldWidth, kNewNVRSubStreamPageRowHeight);
        m_custom = new LineEdit(bitrateBox, kNewNVRSubStreamPageMaxFieldBytes);
        // This limits typing only. The range that counts is m_min to m_max, applied by
        // storeChannel().
        m_custom->setValidator(new QIntValidator(1, 16384, m_custom));
        m_custom->setFixedSize(kNewNVRSubStreamPageFieldWidth, kNewNVRSubStreamPageRowHeight);
        m_custom->hide();
        row->addWidget(m_bitrate);
        row->addWidget(m_custom);
        row->addSpacing(20);
        row->addWidget(subStreamLabel(uiText(kNewNVRSubStreamPageKbpsText), bitrateBox, 35));
        m_range = subStreamLabel(QString(), bitrateBox, 100);
        m_range->hide();
        row->addWidget(m_range);
        row->addStretch();
    }
    m_optionValue = new LineEdit(this, kNewNVRSubStreamPageMaxFieldBytes);
    m_optionValue->setValidator(new QIntValidator(1, 100, m_optionValue));
    m_optionValue->setFixedSize(kNewNVRSubStreamPageFieldWidth, kNewNVRSubStreamPageRowHeight);

    // The order must match the row constants and the row texts, because the loop below pairs them
    // by index.
    const QList<QWidget *> fields = {m_resolution, m_fps,   m_codec,       m_profile,    m_mode, bitrateBox,
                                     m_option,     m_audio, m_optionValue, m_rateControl, m_level};
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    for (int r = 0; r < RowCount; ++r) {
        QWidget *label = subStreamLabel(kNewNVRSubStreamPageRowTexts[r] ? uiText(kNewNVRSubStreamPageRowTexts[r]) : QString(), this, kNewNVRSubStreamPageLabelWidth);
        grid->addWidget(label, r, 0);
        grid->addWidget(fields.at(r), r, 1, Qt::AlignLeft);
        m_rowLabels << label;
        m_rowFields << fields.at(r);
    }
    m_valueHint = new QLabel(QStringLiteral("(1~100)"), this);
    grid->addWidget(m_valueHint, ValueRow, 2);
    auto *gridRow = new QHBoxLayout;
    gridRow->setContentsMargins(0, 0, 0, 0);
    gridRow->setSpacing(0);
    gridRow->addSpacing(6);
    gridRow->addLayout(grid);
    gridRow->addStretch();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(0);
    outer->addSpacing(6);
    outer->addWidget(infoLabel());
    outer->addSpacing(40);
    auto *slot = new QVBoxLayout;
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(0);
    outer->addLayout(slot);
    // An empty place above the channel row, where a derived page can put its own switch.
    m_switchSlot = slot;
    outer->addLayout(channelRow);
    outer->addSpacing(10);
    outer->addLayout(gridRow);
    outer->addStretch();

    for (int r = 0; r < RowCount; ++r)
        setRowShown(r, true);
    // These rows depend on the device or the channel; initPage(), showChannel() and the rate
    // control slot bring them back where they apply.
    for (int r : {CodecRow, ProfileRow, AudioRow, ValueRow, RateRow, LevelRow})
        setRowShown(r, false);

    // Connected last, when the widgets the slots touch exist. currentIndexChanged is also emitted
    // for changes made by code, so the loading methods block signals where a slot would interfere.
    connect(m_channels, &QComboBox::currentIndexChanged, this, &NewNVRSubStreamPage::OnChannelChanged);
    connect(m_resolution, &QComboBox::currentIndexChanged, this, &NewNVRSubStreamPage::OnResChanged);
    connect(m_mode, &QComboBox::currentIndexChanged, this, &NewNVRSubStreamPage::OnBitrateModeChanged);
    connect(m_copy, &QPushButton::clicked, this, &NewNVRSubStreamPage::OnClickBtnCopy);
    connect(m_fps, &QComboBox::currentIndexChanged, this, &NewNVRSubStreamPage::OnFpsChanged);
    connect(m_rateControl, &QComboBox::currentIndexChanged, this, &NewNVRSubStreamPage::OnRateCtrlChanged);
    connect(m_codec, &QComboBox::currentIndexChanged, this, &NewNVRSubStreamPage::OnVideoCodeTypeChanged);
}

int NewNVRSubStreamPage::bitrateKbps(int position)
{
    // Returns -1 for a position outside the table, which lets copyStream() recognise an unusable
    // index.
    return position >= 0 && position < kBitrateValues ? kNewNVRSubStreamPageKbps[size_t(position)] : -1;
}

// Frame rates past the end of the table take its last value; a negative rate gives -1.
int NewNVRSubStreamPage::suggestedBitrate(const FpsTable &table, int fps)
{
    if (fps < 0)
        return -1;
    return table[size_t(qMin(fps, kFpsTableSize - 1))];
}

const NewNVRSubStreamPage::FpsTable &NewNVRSubStreamPage::subStreamTable()
{
    return kSubTable;
}

const NewNVRSubStreamPage::FpsTable &NewNVRSubStreamPage::mobileStreamTable()
{
    return kMobileTable;
}

// Copies the stream settings of one record to another and fits them to what the target offers. It
// returns false and leaves the target untouched when the source entry is empty or the target has
// no entry of the same width and height. Codec, profile, audio, rate control and option value stay
// the target's own.
bool NewNVRSubStreamPage::copyStream(const QByteArray &source, int sourceEntry, QByteArray &target)
{
    const Main::Resolution chosen = Main::resolutionAt(source, sourceEntry);
    if (chosen.empty())
        return false;
    int match = -1;
    // The same size can sit at a different index in the target, so it is searched for by its
    // dimensions and the target's own index is stored.
    for (int k = 0; k < R::kResolutionEntries && match < 0; ++k) {
        const Main::Resolution r = Main::resolutionAt(target, k);
        if (!r.empty() && r.width == chosen.width && r.height == chosen.height)
            match = k;
    }
    if (match < 0)
        return false;
    const Main::Resolution own = Main::resolutionAt(target, match);
    for (int offset : {R::RateControlLevel, R::BitrateMode})
        ChannelParams::setByte(target, offset, ChannelParams::byteAt(source, offset));
    // The switch is copied only if both records agree on whether they have it.
    if (ChannelParams::byteAt(target, R::OptionSwitchPresent) == ChannelParams::byteAt(source, R::OptionSwitchPresent))
        ChannelParams::setByte(target, R::OptionSwitch, ChannelParams::byteAt(source, R::OptionSwitch));
    ChannelParams::setByte(target, R::ResolutionIndex, match);

    // The same size may offer other frame rates and bitrates on the target: the copy is held to
    // what the target's entry offers, so that the device takes it.
    int fps = ChannelParams::byteAt(source, R::FrameRate);
    // With a target range of 1 to 15, a source rate of 25 becomes 15. A range whose maximum is
    // below its minimum is ignored.
    if (own.maxFps >= own.minFps)
        fps = qBound(own.minFps, fps, own.maxFps);
    ChannelParams::setByte(target, R::FrameRate, fps);
    int position = ChannelParams::byteAt(source, R::BitrateIndex);
    int kbps = u16Field(source, R::Bitrate);
    // Filled in ascending order, so the first and last entries are also the lowest and highest
    // bitrates.
    QList<int> offered;
    for (int i = 0; i < kBitrateValues; ++i)
        if ((own.mask >> i) & 1u)
            offered << i;
    if (!offered.isEmpty()) {
        if (ChannelParams::byteAt(source, R::BitrateMode) == 0) {
            if (!offered.contains(position)) {
                // The nearest offered value, the lower one on a tie.
                const int wanted = bitrateKbps(position) > 0 ? bitrateKbps(position) : kbps;
                // If the source has 448 and the target offers 384 and 512, both are 64 away. The
                // strict comparison keeps the earlier one, 384.
                int best = offered.first();
                for (int i : std::as_const(offered))
                    if (qAbs(bitrateKbps(i) - wanted) < qAbs(bitrateKbps(best) - wanted))
                        best = i;
                position = best;
            }
            kbps = bitrateKbps(position);
        } else {
            // A typed bitrate need not equal a table value; it is only held between the lowest and
            // highest offered ones.
            kbps = qBound(bitrateKbps(offered.first()), kbps, bitrateKbps(offered.last()));
        }
    }
    // When the target offers no bitrates at all, the source's index and value arrive here
    // unchanged.
    ChannelParams::setByte(target, R::BitrateIndex, position);
    setU16(target, R::Bitrate, kbps);
    return true;
}

void NewNVRSubStreamPage::setRowShown(int row, bool shown)
{
    if (row < 0 || row >= m_rowLabels.size())
        return;
    m_rowLabels.at(row)->setVisible(shown);
    m_rowFields.at(row)->setVisible(shown);
    // The state is kept as a property because isVisible() is false for as long as the page itself
    // is hidden, which would mislead rowShown().
    m_rowFields.at(row)->setProperty("rowShown", shown);
    if (row == ValueRow)
        m_valueHint->setVisible(shown);
}

bool NewNVRSubStreamPage::rowShown(int row) const
{
    return row >= 0 && row < m_rowFields.size() && m_rowFields.at(row)->property("rowShown").toBool();
}

QList<QWidget *> NewNVRSubStreamPage::switchedWidgets() const
{
    // The channel list stays usable: another channel can be chosen while this one is off.
    return {m_resolution, m_fps, m_mode, m_bitrate, m_option, m_custom};
}

// The by-frame-rate mode needs edition flag 9 and is left out on single-kind devices.
bool NewNVRSubStreamPage::thirdModeRules() const
{
    return AppConfig::editionFlag(kThirdModeEdition) && deviceKind != kNewNVRSubStreamPageSingleKind;
}

bool NewNVRSubStreamPage::channelOnline(int channel) const
{
    // Without a status array every channel counts as connected.
    if (!channelStates)
        return true;
    return channel >= 0 && channel < channelStates->size() && channelStates->at(channel).state() == ZKChannelStatus::kOnline;
}

// Tests the variant's bit in the channel's ability word: bit 1 (0x02) for the sub stream, bit 2
// (0x04) for the mobile stream. Without a status array the ability is assumed.
bool NewNVRSubStreamPage::channelAble(int channel) const
{
    if (!channelStates)
        return true;
    return channel >= 0 && channel < channelStates->size()
           && ((channelStates->at(channel).word(ZKChannelStatus::kAbilityOffset) >> m_variant.abilityBit) & 1u);
}

// Returns -1 when there is no status for the channel, a value that does not match the third-mode
// status.
int NewNVRSubStreamPage::statusCode(int channel) const
{
    if (!channelStates || channel < 0 || channel >= channelStates->size())
        return -1;
    return int(channelStates->at(channel).word(ZKChannelStatus::kWord40Offset));
}

// Returns -1 without a status; showChannel() then hides both the codec and the rate control rows.
int NewNVRSubStreamPage::encoderOption(int channel) const
{
    if (!channelStates || channel < 0 || channel >= channelStates->size())
        return -1;
    return channelStates->at(channel).bytes[ZKChannelStatus::kByte38Offset];
}

// Gives the channel whose record the widgets hold. During a channel change this is still the one
// being left, whereas currentChannel() already gives the new selection. It returns -1 when nothing
// is shown.
int NewNVRSubStreamPage::shownChannel() const
{
    if (m_shown < 0 || m_shown >= m_channels->count())
        return -1;
    return m_channels->itemData(m_shown).toInt();
}

int NewNVRSubStreamPage::currentChannel() const
{
    return ChannelParams::entryChannel(m_channels);
}

void NewNVRSubStreamPage::initPage()
{
    NewNVRMainStreamPage::fillStreamLists(
        {m_channels, m_mode, m_option, m_rateControl, m_level, m_codec, m_profile, m_audio}, *this);

    // A single-kind device has no copy button and shows the option value and rate control from the
    // start; codec and profile are added for subtype 1.
    if (deviceKind == kNewNVRSubStreamPageSingleKind) {
        m_copy->hide();
        setRowShown(ValueRow, true);
        setRowShown(RateRow, true);
        if (subtypeOption == 1) {
            setRowShown(CodecRow, true);
            setRowShown(ProfileRow, true);
        }
    } else if (deviceKind == kNewNVRSubStreamPageCameraKind && AppConfig::editionFlag(kNoCopyEdition)) {
        m_copy->hide();
    }
}

// Rebuilds the list from the channel states and notes in m_capable which channels have the stream.
// The channel shown before is selected again if it is still listed and capable, otherwise the
// first suitable entry found on the way.
void NewNVRSubStreamPage::rebuildChannelList(bool defaults)
{
    // The channel number is remembered, not the position, because positions shift when channels
    // come or go.
    const int remembered = m_shown >= 0 ? qMax(0, shownChannel()) : 0;
    const int count = listChannelCount();
    const RemoteDeviceBlock *block = deviceBlock();
    // Defaults list the connected channels without the hybrid numbering.
    const bool hybrid = !defaults && block && (block->info.byte(ZKDevInfoRecord::kAnalogNibble) & 0x0F) == 1;
    const int local = hybrid ? int(block->info.byte(ZKDevInfoRecord::kAnalogChannels)) : 0;
    m_capable.fill(0);
    int fallback = -1;
    const QSignalBlocker blocker(m_channels);
    m_channels->clear();
    for (int n = 0; n < count; ++n) {
        // Local channels of a hybrid recorder come first and are listed without a look at their
        // connection or ability bit.
        if (hybrid && n < local) {
            if (m_variant.ipChannelsOnly)
                continue;
            m_channels->addItem(deviceChannelName(n), n);
            if (fallback < 0)
                fallback = m_channels->count() - 1;
            continue;
        }
        // Skipping offline channels makes position and channel number differ: with only channels 0
        // and 2 connected, position 1 is channel 2. The number is therefore stored as item data.
        if (!channelOnline(n))
            continue;
        m_channels->addItem(hybrid ? channelName(n, local) : deviceChannelName(n), n);
        // A connected channel without the ability is still listed, but it is not marked capable
        // and cannot become the fallback.
        if (channelAble(n)) {
            RemoteConfig::maskSet(m_capable, n);
            if (fallback < 0)
                fallback = m_channels->count() - 1;
        }
    }
    const int again = ChannelParams::entryOf(m_channels, remembered);
    m_shown = again >= 0 && RemoteConfig::maskTest(m_capable, remembered) ? again : fallback;
    // Signals are blocked here, so m_shown is set by hand and the caller shows the record itself.
    m_channels->setCurrentIndex(m_shown);
}

int NewNVRSubStreamPage::load(bool defaults)
{
    ChannelParams::Records records;
    // Cleared before the query, so that a failure leaves no old records that could be saved.
    m_items.clear();
    const int rc = ChannelParams::query(handle, m_variant.paramType, 0, R::kItemSize, listChannelCount(), defaults, &records);
    if (rc != 0) {
        // Nothing half-read is ever sent back: a save after a failed read writes nothing.
        setEnabled(false);
        return rc;
    }
    m_items = records.items;
    // The list is kept for single-kind devices, and for defaults on anything but kind 3. All
    // channels then count as capable.
    const bool listKept = deviceKind == kNewNVRSubStreamPageSingleKind || (defaults && deviceKind != kNewNVRSubStreamPageCameraKind);
    if (listKept) {
        m_capable = RemoteConfig::allChannels();
        if (m_shown < 0) {
            const QSignalBlocker blocker(m_channels);
            m_channels->setCurrentIndex(m_channels->count() > 0 ? 0 : -1);
            m_shown = m_channels->currentIndex();
        }
    } else {
        rebuildChannelList(defaults);
    }
    showChannel();
    // Reached only after a successful read and once the fields are filled.
    editArmed = true;
    setEnabled(true);
    // Defaults count as a change. The event is posted and reaches customEvent() after the load has
    // finished.
    if (defaults)
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
    return 0;
}

int NewNVRSubStreamPage::readParam()
{
    return load(false);
}

int NewNVRSubStreamPage::loadDefaultParam()
{
    return load(true);
}

int NewNVRSubStreamPage::writeParam()
{
    // Edits to the shown channel exist only in the widgets up to this point; other channels were
    // stored when they were left.
    storeChannel();
    if (m_items.isEmpty())
        return 1; // nothing was read: nothing to send
    ChannelParams::Records records;
    records.items = m_items;
    return ChannelParams::send(handle, m_variant.paramType, records);
}

// Lists each whole rate from minimum to maximum and selects the wanted one. For a range of 1 to 15
// and a stored 20 the search fails and the first entry, 1, is selected. If the minimum exceeds the
// maximum the list is empty and nothing is selected.
void NewNVRSubStreamPage::fillFrameRates(int minFps, int maxFps, int frameRate)
{
    m_fps->clear();
    for (int f = minFps; f <= maxFps; ++f)
        m_fps->addItem(QString::number(f));
    const int at = m_fps->findText(QString::number(frameRate));
    m_fps->setCurrentIndex(at >= 0 ? at : (m_fps->count() > 0 ? 0 : -1));
}

// Lists the table values whose mask bits are set and records the lowest and highest in m_min and
// m_max. Mask 0x11000 has bits 12 and 16, giving the entries 256 and 512 and the range 256 to 512.
// A negative "select" makes no choice of its own; a position that is not offered deselects the
// list.
void NewNVRSubStreamPage::fillBitrates(uint32_t mask, int select)
{
    m_bitrate->clear();
    bool any = false;
    for (int i = 0; i < kBitrateValues; ++i) {
        if (!((mask >> i) & 1u))
            continue;
        m_bitrate->addItem(QString::number(kNewNVRSubStreamPageKbps[size_t(i)]), i);
        if (!any)
            m_min = kNewNVRSubStreamPageKbps[size_t(i)];
        m_max = kNewNVRSubStreamPageKbps[size_t(i)];
        any = true;
    }
    // An empty mask keeps the former range.
    if (select >= 0)
        m_bitrate->setCurrentIndex(m_bitrate->findData(select));
}

void NewNVRSubStreamPage::showChannel()
{
    // From here on the widgets belong to the new selection, so unsaved edits of the former channel
    // must already have been stored.
    m_shown = m_channels->currentIndex();
    if (m_shown < 0 || m_items.isEmpty())
        return;
    const int c = shownChannel();
    if (!hasItem(c))
        return; // the device delivered no record for this channel
    const QByteArray record = m_items.at(c);
    // The number of modes depends on the channel's status, so the list is rebuilt for each shown
    // channel. The selection made here is provisional; the record's own mode is applied further
    // down.
    if (thirdModeRules()) {
        const bool third = statusCode(c) == kThirdModeStatus;
        {
            const QSignalBlocker blocker(m_mode);
            m_mode->clear();
            for (int t : kNewNVRSubStreamPageModeTexts)
                m_mode->addItem(uiText(t));
            if (third)
                m_mode->addItem(uiText(kByFrameRateText));
        }
        m_mode->setCurrentIndex(third ? 2 : 0);
    }
    if (deviceKind != kNewNVRSubStreamPageSingleKind) {
        const int option = encoderOption(c);
        // Options 1 and 4 show the rate control or the codec alone, option 2 shows both, and other
        // values hide both.
        setRowShown(RateRow, option == 1 || option == 2);
        setRowShown(CodecRow, option == 4 || option == 2);
    }
    const int chosen = ChannelParams::byteAt(record, R::ResolutionIndex);
    const int mode = ChannelParams::byteAt(record, R::BitrateMode);
    {
        // Blocked so that OnResChanged() does not run for each change; the rates and bitrates are
        // filled directly from the record's chosen entry.
        const QSignalBlocker blocker(m_resolution);
        m_resolution->clear();
        bool listed = false;
        for (int j = 0; j < R::kResolutionEntries; ++j) {
            const Main::Resolution r = Main::resolutionAt(record, j);
            if (r.empty())
                continue;
            m_resolution->addItem(QStringLiteral("%1x%2").arg(r.width).arg(r.height), j);
            if (j == chosen) {
                listed = true;
                fillFrameRates(r.minFps, r.maxFps, ChannelParams::byteAt(record, R::FrameRate));
                // A stored position is selected only in list mode; in the typed modes the index
                // has no say.
                fillBitrates(r.mask, mode == 0 ? ChannelParams::byteAt(record, R::BitrateIndex) : -1);
            }
        }
        if (listed)
            m_resolution->setCurrentIndex(m_resolution->findData(chosen));
    }
    // A real change of index runs OnBitrateModeChanged(), which swaps the bitrate widgets. A mode
    // the list does not have deselects it.
    m_mode->setCurrentIndex(mode < m_mode->count() ? mode : -1);
    // A typed bitrate shows the channel's own value, whichever typed mode it was stored in: the
    // field may still hold the channel shown before.
    if ((mode == 1 || mode == 2) && m_mode->currentIndex() == mode)
        m_custom->setText(QString::number(qMax(u16Field(record, R::Bitrate), m_min)));
    // The option row appears when the record says the switch exists, and regardless of the record
    // on single-kind devices.
    const bool option = ChannelParams::byteAt(record, R::OptionSwitchPresent) == 1 || deviceKind == kNewNVRSubStreamPageSingleKind;
    if (option)
        ChannelParams::showEntry(m_option, ChannelParams::byteAt(record, R::OptionSwitch));
    setRowShown(OptionRow, option);
    // Hook for derived pages, called with the record as loaded.
    showSwitch(record);
    m_optionValue->setText(QString::number(ChannelParams::byteAt(record, R::OptionValue)));
    ChannelParams::showEntry(m_rateControl, ChannelParams::byteAt(record, R::RateControl));
    ChannelParams::showEntry(m_level, ChannelParams::byteAt(record, R::RateControlLevel));
    ChannelParams::showEntry(m_codec, ChannelParams::byteAt(record, R::VideoCodec));
    {
        // Signals stay blocked while the profile is selected, and a stored profile the list does
        // not offer leaves the selection as it is.
        const QSignalBlocker blocker(m_profile);
        const int at = m_profile->findData(ChannelParams::byteAt(record, R::Profile));
        if (at >= 0)
            m_profile->setCurrentIndex(at);
    }
    ChannelParams::showEntry(m_audio, ChannelParams::byteAt(record, R::AudioCodec));
}

// Writes the widgets back into the record of shownChannel(), not of the list's current entry, so
// it still hits the right record during a channel change. Lists without a selection leave their
// bytes as received.
void NewNVRSubStreamPage::storeChannel()
{
    const int c = shownChannel();
    if (!hasItem(c))
        return;
    QByteArray &record = m_items[c];
    if (m_resolution->currentIndex() >= 0)
        ChannelParams::setByte(record, R::ResolutionIndex, m_resolution->currentData().toInt());
    if (m_fps->currentIndex() >= 0)
        ChannelParams::setByte(record, R::FrameRate, m_fps->currentText().toInt());
    // Without a selected mode (-1) neither branch runs and the stored bitrate settings stay.
    const int mode = m_mode->currentIndex();
    if (mode == 0) {
        // With no offered bitrate (or none chosen) the record keeps what the device sent.
        if (m_bitrate->currentIndex() >= 0) {
            const int position = m_bitrate->currentData().toInt();
            ChannelParams::setByte(record, R::BitrateMode, 0);
            ChannelParams::setByte(record, R::BitrateIndex, position);
            // Index and value are written together so that they agree: position 16 always goes
            // with 512.
            setU16(record, R::Bitrate, bitrateKbps(position));
        }
    } else if (mode == 1 || mode == 2) {
        ChannelParams::setByte(record, R::BitrateMode, mode);
        // An empty or unreadable field stores the value it is then shown with.
        const int value = Main::clampedBitrate(m_custom->text(), m_min, m_max);
        // The field is corrected on screen as well, so the operator sees the value that was
        // stored.
        if (m_custom->text() != QString::number(value))
            m_custom->setText(QString::number(value));
        setU16(record, R::Bitrate, value);
    }
    ChannelParams::setEntry(record, R::OptionSwitch, m_option);
    bool ok = false;
    const int value = m_optionValue->text().toInt(&ok);
    // An empty field or a number outside 1 to 100 keeps the stored value.
    if (ok && value >= 1 && value <= 100)
        ChannelParams::setByte(record, R::OptionValue, value);
    ChannelParams::setEntry(record, R::RateControl, m_rateControl);
    ChannelParams::setEntry(record, R::RateControlLevel, m_level);
    ChannelParams::setEntry(record, R::VideoCodec, m_codec);
    if (m_profile->currentIndex() >= 0)
        ChannelParams::setByte(record, R::Profile, m_profile->currentData().toInt());
    ChannelParams::setEntry(record, R::AudioCodec, m_audio);
    // Hook for derived pages, called last with the record still open for writing.
    storeSwitch(record);
}

// Stores the channel being left and shows the chosen one, or goes back to the former entry if a
// kind-3 device's channel lacks the stream.
void NewNVRSubStreamPage::OnChannelChanged(int nCurrentIndex)
{
    if (nCurrentIndex < 0)
        return;
    const int channel = m_channels->itemData(nCurrentIndex).toInt();
    if (deviceKind == kNewNVRSubStreamPageCameraKind && !RemoteConfig::maskTest(m_capable, channel)) {
        {
            // Going back with signals on would enter this slot again and store and reload the
            // channel that is already shown.
            const QSignalBlocker blocker(m_channels);
            m_channels->setCurrentIndex(m_shown);
        }
        // Channels count from 0 internally and from 1 on screen, so channel 4 is reported as 5.
        m_refusal = uiText(ParamDlg::kChannelText) + QString::number(channel + 1) + QLatin1Char(' ') + uiText(kNewNVRSubStreamPageRefusedChannelText);
        if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
            helper->showText(m_refusal, Model_MsgHelper::kDefaultMilliseconds);
        return;
    }
    // The order matters: storeChannel() relies on m_shown still naming the old entry, and
    // showChannel() moves it on.
    storeChannel();
    showChannel();
    // Called directly because the list emits no signal when both channels use the same mode.
    OnBitrateModeChanged(m_mode->currentIndex());
}

// Refills the lists that depend on the resolution from the chosen entry. The item data holds the
// entry's index in the record, which differs from the list position when empty entries were
// skipped.
void NewNVRSubStreamPage::OnResChanged(int nCurrentIndex)
{
    const int c = currentChannel();
    if (nCurrentIndex < 0 || !hasItem(c))
        return;
    const QByteArray &record = m_items.at(c);
    const Main::Resolution e = Main::resolutionAt(record, m_resolution->itemData(nCurrentIndex).toInt());
    fillFrameRates(e.minFps, e.maxFps, ChannelParams::byteAt(record, R::FrameRate));
    // Pages with this flag keep their bitrate list and range whatever the resolution.
    if (m_variant.resolutionKeepsBitrates)
        return;
    fillBitrates(e.mask, ChannelParams::byteAt(record, R::BitrateIndex));
    // The stored bitrate may not be offered at this resolution; the lowest offered one is then
    // selected.
    if (m_bitrate->currentIndex() < 0 && m_bitrate->count() > 0)
        m_bitrate->setCurrentIndex(0);
}

void NewNVRSubStreamPage::setBitrateWidgets(bool typed)
{
    m_typedShown = typed;
    m_bitrate->setVisible(!typed);
    m_custom->setVisible(typed);
    m_range->setVisible(typed);
}

// Swaps between the bitrate list and the typed field. The m_typedShown checks make a repeated call
// with the same mode harmless, so the extra call in OnChannelChanged() does not overwrite a typed
// value already on show.
void NewNVRSubStreamPage::OnBitrateModeChanged(int nCurrentIndex)
{
    const int c = currentChannel();
    const QByteArray record = hasItem(c) ? m_items.at(c) : QByteArray();
    if (nCurrentIndex == 0 && m_typedShown) {
        setBitrateWidgets(false);
    } else if (nCurrentIndex == 1 && !m_typedShown) {
        m_custom->setText(m_bitrate->currentText());
        setBitrateWidgets(true);
        m_range->setText(QStringLiteral("%1~%2Kbps").arg(m_min).arg(m_max));
        // A stored value below the range is raised to its start: with m_min at 256, a stored 128
        // is shown as 256.
        m_custom->setText(QString::number(qMax(u16Field(record, R::Bitrate), m_min)));
    } else if (nCurrentIndex == 2 && !m_typedShown) {
        m_custom->setText(m_bitrate->currentText());
        setBitrateWidgets(true);
        m_range->setText(QStringLiteral("%1~%2Kbps").arg(kByFrameRateMin).arg(kByFrameRateMax));
        // The suggestion uses the frame rate stored in the record, so a rate picked but not yet
        // stored has no effect here.
        m_custom->setText(QString::number(suggestedBitrate(*m_variant.table, ChannelParams::byteAt(record, R::FrameRate))));
    }
}

// Renews the suggested bitrate when the frame rate changes, but only while the by-frame-rate mode
// is allowed, reported by the channel's status and selected.
void NewNVRSubStreamPage::OnFpsChanged(int nCurrentIndex)
{
    if (!thirdModeRules() || statusCode(shownChannel()) != kThirdModeStatus || m_mode->currentIndex() != 2)
        return;
    // The table is read by frame rate, as when the mode is chosen, not by list position.
    bool ok = false;
    const int fps = nCurrentIndex >= 0 ? m_fps->itemText(nCurrentIndex).toInt(&ok) : -1;
    if (ok)
        m_custom->setText(QString::number(suggestedBitrate(*m_variant.table, fps)));
}

// The level row belongs to the rate control entries after the first. An index of -1, as when the
// list is cleared, leaves the row as it is.
void NewNVRSubStreamPage::OnRateCtrlChanged(int nCurrentIndex)
{
    if (nCurrentIndex != 0 && nCurrentIndex >= 0)
        setRowShown(LevelRow, true);
    else if (nCurrentIndex == 0)
        setRowShown(LevelRow, false);
}

void NewNVRSubStreamPage::OnVideoCodeTypeChanged(int nCurrentIndex)
{
    // The profiles on offer depend on the codec, so the list is refilled with each codec change.
    NewNVRMainStreamPage::fillProfiles(m_profile, nCurrentIndex);
}

// Opens the channel choice for copying. Nothing is copied until its OK button is clicked.
void NewNVRSubStreamPage::OnClickBtnCopy()
{
    const int count = listChannelCount();
    if (count == 0)
        return;
    uint64_t enabled = 0;
    // The mask has 64 bits, and shifting by 64 or more would be undefined, so the loop stops
    // there.
    for (int n = 0; n < count && n < 64; ++n)
        if (channelOnline(n))
            enabled |= uint64_t(1) << n;
    m_copyWidget = ChannelParams::openCopy(m_copyWidget, m_copy, count, enabled, shownChannel());
    // A channel without a connected camera cannot take the settings.
    for (int n = 0; n < count && n < CopyWidget::kMaxBoxes; ++n) {
        QCheckBox *box = m_copyWidget->channelBoxes[size_t(n)];
        if (box && !channelOnline(n)) {
            box->setEnabled(false);
            // A box that is not checkable ignores setChecked() too, so code that ticks boxes
            // cannot select it either.
            box->setCheckable(false);
        }
    }
    connect(m_copyWidget->okButton, &QPushButton::clicked, this, &NewNVRSubStreamPage::OnClickCopyButtonOk);
}

// Copies the shown channel's settings to the chosen channels in memory; the device receives them
// with the next writeParam().
void NewNVRSubStreamPage::OnClickCopyButtonOk()
{
    const int source = shownChannel();
    QList<int> targets = ChannelParams::takeCopyChoice(this, m_copyWidget);
    targets.removeAll(source);
    // Puts the current edits into the source record first, otherwise the copy would carry the
    // values from before them.
    storeChannel();
    if (hasItem(source) && m_resolution->currentIndex() >= 0) {
        // Holds its own reference to the source data while other records in the list are modified.
        const QByteArray from = m_items.at(source);
        const int entry = m_resolution->currentData().toInt();
        // Targets without a record are skipped, and copyStream() leaves a target alone if it has
        // no matching resolution.
        for (int t : std::as_const(targets))
            if (hasItem(t))
                copyStream(from, entry, m_items[t]);
    }
    if (m_copyWidget)
        m_copyWidget->close();
}

// Receives the event posted by load() for defaults and reports the edit under the variant's page
// index, so a derived page is reported as itself.
void NewNVRSubStreamPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, m_variant.pageIndex);
}
