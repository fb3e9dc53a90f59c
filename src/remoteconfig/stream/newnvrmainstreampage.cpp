/*
 * Edits the main stream settings of a recorder's channels, one channel at a time, over raw records
 * held in m_items. load reads the records and showChannel spreads one over the widgets;
 * storeChannel writes the widgets back before a channel change, a copy or a save, and writeParam
 * sends the records. Each record carries its own table of resolutions, whose slots set the frame
 * rates and bitrates on offer, so those lists are rebuilt whenever the resolution changes. m_row
 * names the channel the widgets belong to, and m_min and m_max hold the limits of the current
 * bitrate list.
 */
#include "newnvrmainstreampage.h"
#include "streamwords.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/fieldcheck.h"
#include "remoteconfig/pageconventions.h"

#include "common/appconfig.h"
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "device/session/zkdevicemessages.h"
#include "protocol/streamparams.h"
#include "widgets/zkcombobox.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>
#include <cstring>

namespace {
namespace R = orvadex::rec::NvrStreamParam;
namespace M = orvadex::rec::NvrMainStreamParam;

constexpr int kNewNVRMainStreamPageTitleText = 253;
constexpr int kNewNVRMainStreamPageChannelRowText = 1489;
constexpr int kRefusedChannelText = 1754;
constexpr int kValueRangeText = 4743;
constexpr int kMinValue = 1;
constexpr int kMaxValue = 100;
constexpr int kNewNVRMainStreamPageKbpsText = 260;
constexpr int kNewNVRMainStreamPageFpsText = 257;
constexpr int kNewNVRMainStreamPageOffText = 1493;
constexpr int kNewNVRMainStreamPageOnText = 1494;
constexpr int kSecondCustomText = 2005;
constexpr int kModeTexts[] = {262, 261};
constexpr int kNewNVRMainStreamPageLevelTexts[] = {1962, 1963, 1964, 681, 281, 282};
constexpr int kRateControlTexts[] = {1961, 263};
constexpr int kProfileTexts[] = {1965, 1966, 1967};
// Indexed by Row. A 0 means there is no table text: the AMR row uses a literal and the level row
// has a blank label.
constexpr int kRowTexts[] = {255, 257, 1958, 1959, 259, 258, 0, 264, 1960, 1956, 1957, 0};
constexpr int kRows = 12;
constexpr int kNewNVRMainStreamPageCameraKind = 3;
constexpr int kSingleKind = 4;
constexpr int kNewNVRMainStreamPageModelEdition = 18;
constexpr int kRecommendEdition = 9;
constexpr int kPresetProtocol = 5;
constexpr uint32_t kNewNVRMainStreamPageAmrBit = 0x80000;
constexpr int kMaxFieldBytes = 1000;
constexpr int kNewNVRMainStreamPageLabelWidth = 125;
constexpr int kFieldWidth = 185;
constexpr int kNewNVRMainStreamPageRowHeight = 23;

// The order is the grid order from top to bottom. kRowTexts and the fields list in the constructor
// follow it, so the three must change together.
enum Row { ResolutionRow, FpsRow, CodecRow, ProfileRow, ModeRow, BitrateRow, AmrRow, OptionRow, AudioRow, ValueRow, RateRow, LevelRow };

// The position is the value stored as BitrateIndex and also the bit number in a resolution's
// bitrate mask, so entries must not be reordered. That is why 3072 sits at index 28, after 12288.
constexpr std::array<int, NewNVRMainStreamPage::kBitrateStrings> kNewNVRMainStreamPageKbps = {
    32, 48, 64, 80, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640, 768, 896, 1024, 1280, 1536, 1792, 2048,
    4096, 5120, 6144, 8192, 10240, 12288, 3072, 16384};
// Bitrate mode 2: a preset per frame rate.
constexpr std::array<int, 25> kPresets = {96,  192,  256,  384,  512,  640,  640,  768,  768,  896,  1024, 1024, 1024,
                                          1280, 1280, 1280, 1536, 1536, 1536, 1792, 1792, 1792, 2048, 2048, 2048};
constexpr int kSecondCustomMin = 32;
constexpr int kSecondCustomMax = 6144;

// Recommended Kbps by size, in frame-rate columns 1 | 2-3 | 4-5 | 6-7 | 8-9 | 10-11 | 12-14 |
// 15-17 | 18-19 | 20-21 | 22-24 | 25 and more.
struct Recommendation
{
    int width;
    int height;
    // Indexed by the result of column().
    std::array<int, 12> kbps;
};
constexpr Recommendation kRecommendations[] = {
    {1920, 1080, {1024, 1792, 2048, 3072, 3072, 4096, 4096, 4096, 5120, 5120, 6144, 8192}},
    {1280, 720, {512, 767, 1280, 1536, 1536, 1536, 1792, 1792, 2048, 2048, 3072, 6144}},
    {1280, 960, {512, 896, 1280, 1536, 1792, 2048, 2048, 2048, 3072, 3072, 3072, 6144}},
    {720, 576, {160, 320, 512, 640, 640, 768, 896, 1024, 1280, 1280, 1536, 2048}},
};

// Finds the last column whose first frame rate is not above fps: 13 falls in the column starting
// at 12, which is index 6, and 30 falls in the last one, index 11.
int column(int fps)
{
    constexpr int firsts[] = {1, 2, 4, 6, 8, 10, 12, 15, 18, 20, 22, 25};
    int c = 0;
    for (int i = 0; i < 12; ++i)
        if (fps >= firsts[i])
            c = i;
    return c;
}

uint16_t u16At(const QByteArray &r, int offset)
{
    // The low byte comes first: bytes 0x00 0x10 read as 4096.
    return uint16_t(ChannelParams::byteAt(r, offset) | ChannelParams::byteAt(r, offset + 1) << 8);
}

QLabel *fixedLabel(const QString &text, QWidget *parent, int width)
{
    auto *l = new QLabel(text, parent);
    l->setFixedSize(width, kNewNVRMainStreamPageRowHeight);
    return l;
}
} // namespace

// Builds the widgets and connects their signals last; the lists get their entries in initPage and
// their values in load.
NewNVRMainStreamPage::NewNVRMainStreamPage(QWidget *parent)
    : ParamDlg(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kNewNVRMainStreamPageTitleText));
    auto combo = [this](int width = kFieldWidth) {
        auto *c = new ComboBox(this);
        c->setFixedSize(width, kNewNVRMainStreamPageRowHeight);
        return c;
    };

    auto *channelRow = NewNVRMainStreamPage::channelRow(this, m_channels, m_copy);

    m_resolution = combo();
    m_fps = combo();
    m_codec = combo();
    m_profile = combo();
    m_mode = combo();
    m_rateControl = combo();
    m_level = combo();
    m_option = combo();
    m_audio = combo();

    // The bitrate list and the custom field share one grid cell, and OnBitrateModeChanged shows
    // one of them at a time.
    auto *bitrateBox = new QWidget(this);
    {
        auto *row = new QHBoxLayout(bitrateBox);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        m_bitrate = combo();
        m_custom = new LineEdit(bitrateBox, kMaxFieldBytes);
        // This is a fixed outer limit for typing. The limits of the chosen resolution are applied
        // by clampedBitrate when the value is stored.
        m_custom->setValidator(new QIntValidator(1, 16384, m_custom));
        m_custom->setFixedSize(kFieldWidth, kNewNVRMainStreamPageRowHeight);
        m_custom->hide();
        row->addWidget(m_bitrate);
        row->addWidget(m_custom);
        row->addSpacing(20);
        m_unit = fixedLabel(uiText(kNewNVRMainStreamPageKbpsText), bitrateBox, 35);
        row->addWidget(m_unit);
        m_range = fixedLabel(QString(), bitrateBox, 100);
        m_range->hide();
        row->addWidget(m_range);
        row->addStretch();
    }
    auto *amrBox = new QWidget(this);
    {
        auto *row = new QHBoxLayout(amrBox);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        m_amr = combo(80);
        row->addWidget(m_amr);
        row->addSpacing(2);
        m_maxFps = fixedLabel(QStringLiteral("30 FPS"), amrBox, 55);
        row->addWidget(m_maxFps);
        row->addSpacing(2);
        m_maxBitrate = fixedLabel(QStringLiteral("20 Kbps"), amrBox, 70);
        row->addWidget(m_maxBitrate);
        row->addStretch();
    }
    auto *valueBox = new QWidget(this);
    {
        auto *row = new QHBoxLayout(valueBox);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        m_optionValue = new LineEdit(valueBox, kMaxFieldBytes);
        m_optionValue->setValidator(new QIntValidator(kMinValue, kMaxValue, m_optionValue));
        m_optionValue->setFixedSize(kFieldWidth, kNewNVRMainStreamPageRowHeight);
        row->addWidget(m_optionValue);
        row->addSpacing(40);
        row->addWidget(new QLabel(QStringLiteral("(1~100)"), valueBox));
        row->addStretch();
    }

    // The list must follow the Row order, since setRowShown finds a row's field by that number.
    const QList<QWidget *> fields = {m_resolution, m_fps,  m_codec, m_profile,  m_mode,        bitrateBox,
                                     amrBox,       m_option, m_audio, valueBox, m_rateControl, m_level};
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    for (int r = 0; r < kRows; ++r) {
        QWidget *label = r == AmrRow ? fixedLabel(QStringLiteral("AMR"), this, kNewNVRMainStreamPageLabelWidth)
                                     : fixedLabel(kRowTexts[r] ? uiText(kRowTexts[r]) : QString(), this, kNewNVRMainStreamPageLabelWidth);
        grid->addWidget(label, r, 0);
        grid->addWidget(fields.at(r), r, 1, Qt::AlignLeft);
        m_rowLabels << label;
        m_rowFields << fields.at(r);
    }
    grid->setColumnStretch(2, 1);
    auto *gridIndent = new QHBoxLayout;
    gridIndent->addSpacing(6);
    gridIndent->addLayout(grid);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->addSpacing(6);
    outer->addWidget(infoLabel());
    outer->addSpacing(40);
    outer->addLayout(channelRow);
    outer->addSpacing(10);
    outer->addLayout(gridIndent);
    outer->addStretch();

    // Going through setRowShown gives every row its rowShown property before some rows are hidden
    // again.
    for (int r = 0; r < kRows; ++r)
        setRowShown(r, true);
    for (int r : {CodecRow, ProfileRow, OptionRow, AudioRow, ValueRow, RateRow, LevelRow})
        setRowShown(r, false);

    connect(m_channels, &QComboBox::currentIndexChanged, this, &NewNVRMainStreamPage::OnChannelChanged);
    connect(m_resolution, &QComboBox::currentIndexChanged, this, &NewNVRMainStreamPage::OnResChanged);
    connect(m_mode, &QComboBox::currentIndexChanged, this, &NewNVRMainStreamPage::OnBitrateModeChanged);
    connect(m_copy, &QPushButton::clicked, this, &NewNVRMainStreamPage::OnClickBtnCopy);
    connect(m_fps, &QComboBox::currentIndexChanged, this, &NewNVRMainStreamPage::OnFpsChanged);
    connect(m_rateControl, &QComboBox::currentIndexChanged, this, &NewNVRMainStreamPage::OnRateCtrlChanged);
    connect(m_codec, &QComboBox::currentIndexChanged, this, &NewNVRMainStreamPage::OnVideoCodeTypeChanged);
}

NewNVRMainStreamPage::~NewNVRMainStreamPage()
{
    delete m_copyWidget;
}

int NewNVRMainStreamPage::bitrateKbps(int index)
{
    return index >= 0 && index < kBitrateStrings ? kNewNVRMainStreamPageKbps[size_t(index)] : -1;
}

// Lists the rates whose bit is set in the mask, paired with their table index. The result rises in
// value, which fillBitrates relies on for its limits: a mask with bits 21, 22 and 28 gives 2048,
// 3072, 4096 with the indexes 21, 28, 22.
QList<QPair<QString, int>> NewNVRMainStreamPage::bitrateEntries(uint32_t mask)
{
    QList<QPair<QString, int>> out;
    for (int i = 0; i < kBitrateStrings; ++i) {
        if (i == k3072Index || !((mask >> i) & 1u))
            continue;
        // "3072" stands out of value order in the list; it is shown just before "4096".
        if (i == 22 && ((mask >> k3072Index) & 1u))
            out << qMakePair(QString::number(kNewNVRMainStreamPageKbps[k3072Index]), k3072Index);
        out << qMakePair(QString::number(kNewNVRMainStreamPageKbps[size_t(i)]), i);
    }
    return out;
}

// Returns -1 for a size without a recommendation and 0 for a frame rate that is not positive;
// applyRecommendation ignores the first and treats the second as a low rate. For 1280x720 at 12
// frames the column is 6 and the result 1792.
int NewNVRMainStreamPage::recommendedBitrate(int width, int height, int fps)
{
    for (const Recommendation &r : kRecommendations) {
        if (r.width != width || r.height != height)
            continue;
        if (fps <= 0)
            return 0;
        return r.kbps[size_t(column(fps))];
    }
    return -1;
}

int NewNVRMainStreamPage::clampedBitrate(const QString &text, int minimum, int maximum)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // An empty or unreadable field stores what it is shown as: the least the list allows.
    if (!ok)
        return minimum;
    // The inner qMax keeps the bounds in order should the maximum be below the minimum, because
    // qBound needs min <= max. With limits of 512 and 8192, "9000" becomes 8192 and "100" becomes
    // 512.
    return qBound(minimum, value, qMax(minimum, maximum));
}

// Decodes slot k of the record's resolution table. A slot number outside the table, which a
// record's ResolutionIndex byte can hold, gives a default Resolution instead of reading beyond the
// table.
NewNVRMainStreamPage::Resolution NewNVRMainStreamPage::resolutionAt(const QByteArray &record, int k)
{
    Resolution r;
    if (k < 0 || k >= R::kResolutionEntries)
        return r;
    const int base = R::resolutionAt(k);
    r.minFps = ChannelParams::byteAt(record, base + R::EntryMinFps);
    r.maxFps = ChannelParams::byteAt(record, base + R::EntryMaxFps);
    r.width = u16At(record, base + R::EntryWidth);
    r.height = u16At(record, base + R::EntryHeight);
    r.mask = uint32_t(ChannelParams::intAt(record, base + R::EntryBitrateMask));
    return r;
}

// Carries the source's stream settings over to another channel's record while keeping them inside
// what the target can do. False is returned before anything is written, so a target without the
// source's resolution stays as it was.
bool NewNVRMainStreamPage::copyStream(const QByteArray &source, QByteArray &target)
{
    const Resolution chosen = resolutionAt(source, ChannelParams::byteAt(source, R::ResolutionIndex));
    if (chosen.empty())
        return false;
    // Slots are matched by width and height because the same size may sit at different slot
    // numbers in two channels' tables.
    int match = -1;
    for (int k = 0; k < R::kResolutionEntries && match < 0; ++k) {
        const Resolution r = resolutionAt(target, k);
        if (!r.empty() && r.width == chosen.width && r.height == chosen.height)
            match = k;
    }
    if (match < 0)
        return false;
    const Resolution own = resolutionAt(target, match);
    for (int offset : {R::RateControlLevel, R::BitrateMode, R::AmrSwitch})
        ChannelParams::setByte(target, offset, ChannelParams::byteAt(source, offset));
    // The switch is copied when both records agree on having the option; otherwise the target
    // keeps its own value.
    if (ChannelParams::byteAt(target, R::OptionSwitchPresent) == ChannelParams::byteAt(source, R::OptionSwitchPresent))
        ChannelParams::setByte(target, R::OptionSwitch, ChannelParams::byteAt(source, R::OptionSwitch));
    ChannelParams::setByte(target, R::ResolutionIndex, match);
    int fps = ChannelParams::byteAt(source, R::FrameRate);
    // A source rate of 30 becomes 25 on a target that allows 1 to 25. An inverted range is not
    // used as bounds, and the rate is then copied as it is.
    if (own.maxFps >= own.minFps)
        fps = qBound(own.minFps, fps, own.maxFps);
    ChannelParams::setByte(target, R::FrameRate, fps);

    // From here the target's own mask decides. If it yields no entries, the source's index and
    // Kbps are copied unchanged.
    const QList<QPair<QString, int>> allowed = bitrateEntries(own.mask);
    int index = ChannelParams::byteAt(source, R::BitrateIndex);
    int kbps = u16At(source, R::Bitrate);
    if (!allowed.isEmpty()) {
        int lowest = allowed.first().first.toInt();
        int highest = lowest;
        for (const auto &e : allowed) {
            lowest = qMin(lowest, e.first.toInt());
            highest = qMax(highest, e.first.toInt());
        }
        if (ChannelParams::byteAt(source, R::BitrateMode) == 0) {
            if (index >= kBitrateStrings || !((own.mask >> index) & 1u)) {
                // The nearest value the target's entry allows (the lower one on a tie).
                const int wanted = bitrateKbps(index) > 0 ? bitrateKbps(index) : kbps;
                int best = allowed.first().second;
                for (const auto &e : allowed) {
                    const int d = qAbs(e.first.toInt() - wanted);
                    const int bestD = qAbs(bitrateKbps(best) - wanted);
                    // Source 3072 on a target that allows 2048 and 4096 is 1024 away from both, so
                    // the lower one wins and the index becomes 21.
                    if (d < bestD || (d == bestD && e.first.toInt() < bitrateKbps(best)))
                        best = e.second;
                }
                index = best;
            }
            // The Kbps field is rewritten from the final index so that the two stored fields
            // agree.
            kbps = bitrateKbps(index);
        } else {
            // In the custom modes the Kbps value counts, so it is held between the target's lowest
            // and highest rates and the index is left alone.
            kbps = qBound(lowest, kbps, highest);
        }
    }
    ChannelParams::setByte(target, R::BitrateIndex, index);
    setU16(target, R::Bitrate, kbps);
    return true;
}

void NewNVRMainStreamPage::setRowShown(int row, bool shown)
{
    if (row < 0 || row >= m_rowLabels.size())
        return;
    m_rowLabels.at(row)->setVisible(shown);
    m_rowFields.at(row)->setVisible(shown);
    // The wish is kept as a property because isVisible() is false for every child while the page
    // itself is hidden. rowShown reads this property and so answers correctly before the page
    // appears.
    m_rowFields.at(row)->setProperty("rowShown", shown);
}

bool NewNVRMainStreamPage::rowShown(int row) const
{
    return row >= 0 && row < m_rowFields.size() && m_rowFields.at(row)->property("rowShown").toBool();
}

bool NewNVRMainStreamPage::edition9Rules() const
{
    return AppConfig::editionFlag(kRecommendEdition) && deviceKind != kSingleKind;
}

// Gives -1 when there is no status for the channel. That differs from kPresetProtocol, so such a
// channel is handled as one without presets.
int NewNVRMainStreamPage::channelProtocol(int channel) const
{
    if (!channelStates || channel < 0 || channel >= channelStates->size())
        return -1;
    return int(channelStates->at(channel).word(ZKChannelStatus::kWord40Offset));
}

int NewNVRMainStreamPage::channelDevType(int channel) const
{
    if (!channelStates || channel < 0 || channel >= channelStates->size())
        return -1;
    return channelStates->at(channel).bytes[ZKChannelStatus::kByte38Offset];
}

// Reads m_row and not the list's current index. During a channel change the list already points at
// the new channel while the widgets still hold the old one, and storeChannel must write to the old
// one.
int NewNVRMainStreamPage::shownChannel() const
{
    if (m_row < 0 || m_row >= m_channels->count())
        return -1;
    return m_channels->itemData(m_row).toInt();
}

// Fills the lists with fixed texts and chooses the rows that depend on the device as a whole. Rows
// that depend on a channel are set later in showChannel.
void NewNVRMainStreamPage::initPage()
{
    fillStreamLists({m_channels, m_mode, m_option, m_rateControl, m_level, m_codec, m_profile, m_audio}, *this);
    {
        const QSignalBlocker blocker(m_amr);
        m_amr->clear();
        m_amr->addItems({uiText(kNewNVRMainStreamPageOffText), uiText(kNewNVRMainStreamPageOnText)});
        m_amr->setCurrentIndex(0);
    }

    if (deviceKind == kSingleKind) {
        m_copy->hide();
        setRowShown(ValueRow, true);
        setRowShown(RateRow, true);
        if (subtypeOption) {
            setRowShown(CodecRow, true);
            setRowShown(ProfileRow, true);
        }
    } else if (deviceKind == kNewNVRMainStreamPageCameraKind && AppConfig::editionFlag(kNewNVRMainStreamPageModelEdition)) {
        m_copy->hide();
    }
    // The AMR row follows one feature bit of the device information; without a device block it
    // stays hidden.
    const bool amr = deviceBlock() && (deviceBlock()->info.word(ZKDevInfoRecord::kFeatureWord416) & kNewNVRMainStreamPageAmrBit);
    setRowShown(AmrRow, amr);
}

// Rebuilds the list from the current channel states and records in m_mask which remote channels
// may be edited, then tries to return to the channel that was chosen before.
void NewNVRMainStreamPage::rebuildChannelList(bool hybridNumbering)
{
    const int remembered = m_row >= 0 ? qMax(0, ChannelParams::entryChannel(m_channels)) : 0;
    const int count = listChannelCount();
    const RemoteDeviceBlock *block = deviceBlock();
    const bool hybrid = hybridNumbering && block && (block->info.byte(ZKDevInfoRecord::kAnalogNibble) & 0x0F) == 1;
    const int local = hybrid ? int(block->info.byte(ZKDevInfoRecord::kAnalogChannels)) : 0;
    m_mask.fill(0);
    int first = -1;
    // Without the blocker, clearing and choosing would run OnChannelChanged, which would store the
    // old widget values into the records just read.
    const QSignalBlocker blocker(m_channels);
    m_channels->clear();
    for (int n = 0; n < count; ++n) {
        if (hybrid && n < local) {
            m_channels->addItem(deviceChannelName(n), n);
            if (first < 0)
                first = m_channels->count() - 1;
            continue;
        }
        // Without a status array every channel is listed and may be chosen.
        const bool known = channelStates && n < channelStates->size();
        // With a status array, a channel that is not online or lies beyond the array is left out.
        // The lines below can therefore index the array with n.
        if (channelStates && !(known && channelStates->at(n).state() == ZKChannelStatus::kOnline))
            continue;
        m_channels->addItem(hybrid ? channelName(n, local) : deviceChannelName(n), n);
        // A listed channel without ability bit 0 stays out of m_mask; on device kind 3
        // OnChannelChanged then refuses it.
        const bool able = !channelStates || (channelStates->at(n).word(ZKChannelStatus::kAbilityOffset) & 1u);
        if (able) {
            RemoteConfig::maskSet(m_mask, n);
            if (first < 0)
                first = m_channels->count() - 1;
        }
    }
    const int again = ChannelParams::entryOf(m_channels, remembered);
    // The earlier channel is chosen again if it is still listed and in the mask, otherwise the
    // first eligible entry; with none, the index is -1.
    m_channels->setCurrentIndex(again >= 0 && RemoteConfig::maskTest(m_mask, remembered) ? again : first);
}

// Reads the current or the default records and shows one of them. On failure the error code is
// returned, the page is disabled and m_items stays empty, so writeParam has nothing to send.
int NewNVRMainStreamPage::load(bool defaults)
{
    ChannelParams::Records records;
    m_items.clear();
    const int rc = ChannelParams::query(handle, M::kType, 0, M::kItemSize, listChannelCount(), defaults, &records);
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    m_items = records.items;
    // In these cases the channel list is kept as it stands and all channels are marked as allowed.
    if (deviceKind == kSingleKind || (defaults && deviceKind != kNewNVRMainStreamPageCameraKind)) {
        m_mask = RemoteConfig::allChannels();
        if (m_row < 0 || m_channels->currentIndex() < 0) {
            const QSignalBlocker blocker(m_channels);
            m_channels->setCurrentIndex(m_channels->count() > 0 ? 0 : -1);
        }
    } else {
        rebuildChannelList(!defaults);
    }
    showChannel();
    // Armed after showChannel, so that filling the widgets does not count as an edit.
    editArmed = true;
    setEnabled(true);
    // Defaults differ from a plain read in that they still have to be saved, so the page is marked
    // as edited. The posted event reaches customEvent after this call has returned.
    if (defaults)
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
    return 0;
}

int NewNVRMainStreamPage::readParam()
{
    return load(false);
}

int NewNVRMainStreamPage::loadDefaultParam()
{
    return load(true);
}

bool NewNVRMainStreamPage::valueAcceptable()
{
    // The validator lets "500" stand as intermediate input; storing would drop it unseen.
    if (!RemoteConfig::inReach(this, m_optionValue))
        return true;
    // The device's own value, untouched, goes back as read.
    const int c = shownChannel();
    // A device value outside 1 to 100, such as 0, passes here while its text is untouched.
    // storeChannel skips it too, so the byte goes back as it was read.
    if (hasItem(c) && m_optionValue->text() == QString::number(ChannelParams::byteAt(m_items.at(c), R::OptionValue)))
        return true;
    bool ok = false;
    const int value = m_optionValue->text().toInt(&ok);
    if (ok && value >= kMinValue && value <= kMaxValue)
        return true;
    m_refusal = RemoteConfig::namedMessage(uiText(kRowTexts[ValueRow]), uiText(kValueRangeText));
    RemoteConfig::refuseSave(this, infoLabel()->text().split(QLatin1Char(':')).value(0), m_refusal, m_optionValue);
    return false;
}

// Returns -1 when the option value is refused, 1 when no records are loaded, and the result of the
// send otherwise. The shown channel is stored first because its edits exist in the widgets alone
// until then.
int NewNVRMainStreamPage::writeParam()
{
    if (!valueAcceptable())
        return -1;
    storeChannel();
    ChannelParams::Records records;
    records.items = m_items;
    if (records.items.isEmpty())
        return 1;
    return ChannelParams::send(handle, M::kType, records);
}

// Fills the list from a mask and takes the limits for custom rates from its first and last
// entries. An index that is not listed, including -1, selects the first entry; an empty mask gives
// limits of 0 and no selection.
void NewNVRMainStreamPage::fillBitrates(uint32_t mask, int selectIndex)
{
    const QSignalBlocker blocker(m_bitrate);
    m_bitrate->clear();
    const QList<QPair<QString, int>> entries = bitrateEntries(mask);
    for (const auto &e : entries)
        m_bitrate->addItem(e.first, e.second);
    m_min = entries.isEmpty() ? 0 : entries.first().first.toInt();
    m_max = entries.isEmpty() ? 0 : entries.last().first.toInt();
    const int at = m_bitrate->findData(selectIndex);
    m_bitrate->setCurrentIndex(at >= 0 ? at : (m_bitrate->count() > 0 ? 0 : -1));
}

// Spreads the record of the chosen channel over the widgets. Whatever was shown before must
// already be stored, since this moves m_row and overwrites the fields.
void NewNVRMainStreamPage::showChannel()
{
    if (m_items.isEmpty() || m_channels->currentIndex() < 0)
        return;
    // Must come before shownChannel(), which reads m_row. From here on a store goes to the new
    // channel.
    m_row = m_channels->currentIndex();
    const int c = shownChannel();
    if (!hasItem(c))
        return;
    const QByteArray record = m_items.at(c);
    const bool armed = editArmed;
    // Filling widgets raises their change signals, so edits are disarmed meanwhile and the former
    // state is restored at the end.
    editArmed = false;
    const int protocol = channelProtocol(c);
    if (edition9Rules()) {
        {
            // The third mode exists just for channels with the preset protocol, so under these
            // rules the list is rebuilt when a channel is shown.
            const QSignalBlocker blocker(m_mode);
            m_mode->clear();
            for (int t : kModeTexts)
                m_mode->addItem(uiText(t));
            if (protocol == kPresetProtocol)
                m_mode->addItem(uiText(kSecondCustomText));
        }
        // This choice is provisional: the record's own BitrateMode replaces it further down.
        m_mode->setCurrentIndex(protocol == kPresetProtocol ? 2 : 0);
    }
    if (deviceKind != kSingleKind) {
        const int devType = channelDevType(c);
        // Type 1 shows rate control, type 4 the codec, and type 2 both. An unknown type, -1, shows
        // neither.
        setRowShown(RateRow, devType == 1 || devType == 2);
        setRowShown(CodecRow, devType == 4 || devType == 2);
    }
    {
        const QSignalBlocker blockRes(m_resolution);
        const QSignalBlocker blockFps(m_fps);
        const int chosen = ChannelParams::byteAt(record, R::ResolutionIndex);
        const Resolution current = resolutionAt(record, chosen);
        if (!current.empty()) {
            m_resolution->clear();
            for (int k = 0; k < R::kResolutionEntries; ++k) {
                const Resolution r = resolutionAt(record, k);
                // The slot number goes in as item data because empty slots are skipped and a list
                // row therefore need not equal its slot.
                if (!r.empty())
                    m_resolution->addItem(QStringLiteral("%1x%2").arg(r.width).arg(r.height), k);
            }
            m_fps->clear();
            for (int f = current.minFps; f <= current.maxFps; ++f)
                m_fps->addItem(QString::number(f));
            const int fpsAt = m_fps->findText(QString::number(ChannelParams::byteAt(record, R::FrameRate)));
            m_fps->setCurrentIndex(fpsAt >= 0 ? fpsAt : (m_fps->count() > 0 ? 0 : -1));
            // In the custom modes -1 is passed, which leaves the first rate selected.
            fillBitrates(current.mask, ChannelParams::byteAt(record, R::BitrateMode) == 0 ? ChannelParams::byteAt(record, R::BitrateIndex) : -1);
            m_resolution->setCurrentIndex(m_resolution->findData(chosen));
            // Kept for applyRecommendation, which looks up the rate by picture size.
            m_width = current.width;
            m_height = current.height;
        }
        // An entry the channel does not have leaves the three lists as they were.
    }
    // In the custom modes the call above has selected the first rate; a stored index for 3072 is
    // still selected here if the list has it.
    if (ChannelParams::byteAt(record, R::BitrateIndex) == k3072Index) {
        const QSignalBlocker blocker(m_bitrate);
        const int at = m_bitrate->findData(k3072Index);
        if (at >= 0)
            m_bitrate->setCurrentIndex(at);
    }
    {
        const QSignalBlocker blocker(m_mode);
        const int mode = ChannelParams::byteAt(record, R::BitrateMode);
        // A mode the list lacks, such as 2 in a list of two, leaves nothing selected. storeChannel
        // then writes neither the mode nor the bitrate, so the record keeps both.
        m_mode->setCurrentIndex(mode < m_mode->count() ? mode : -1);
    }
    // Needed when the custom field was already open for the previous channel, as
    // OnBitrateModeChanged leaves the text alone in that case.
    if (m_mode->currentIndex() == 1)
        m_custom->setText(QString::number(qMax(int(u16At(record, R::Bitrate)), m_min)));
    const bool option = ChannelParams::byteAt(record, R::OptionSwitchPresent) == 1 || deviceKind == kSingleKind;
    if (option)
        ChannelParams::showEntry(m_option, ChannelParams::byteAt(record, R::OptionSwitch));
    setRowShown(OptionRow, option);
    m_optionValue->setText(QString::number(ChannelParams::byteAt(record, R::OptionValue)));
    ChannelParams::showEntry(m_rateControl, ChannelParams::byteAt(record, R::RateControl));
    ChannelParams::showEntry(m_level, ChannelParams::byteAt(record, R::RateControlLevel));
    ChannelParams::showEntry(m_codec, ChannelParams::byteAt(record, R::VideoCodec));
    {
        const QSignalBlocker blocker(m_profile);
        // With the H.265 list, which holds just the value 1, another stored profile is not found
        // and nothing is selected. storeChannel then leaves the byte unchanged.
        const int at = m_profile->findData(ChannelParams::byteAt(record, R::Profile));
        m_profile->setCurrentIndex(at);
    }
    ChannelParams::showEntry(m_audio, ChannelParams::byteAt(record, R::AudioCodec));
    // Comes after the lists are filled, because the maxima are taken from their last entries.
    showStreamMaxima(c);
    OnBitrateModeChanged(m_mode->currentIndex());
    editArmed = armed;
}

// Shows the AMR switch and the highest frame rate and bitrate. Both lists are in rising order, so
// the last entry is the maximum; an empty list leaves the former text standing.
void NewNVRMainStreamPage::showStreamMaxima(int channel)
{
    if (hasItem(channel))
        ChannelParams::showEntry(m_amr, ChannelParams::byteAt(m_items.at(channel), R::AmrSwitch));
    if (m_fps->count() > 0)
        m_maxFps->setText(m_fps->itemText(m_fps->count() - 1) + QLatin1Char(' ') + uiText(kNewNVRMainStreamPageFpsText));
    if (m_bitrate->count() > 0)
        m_maxBitrate->setText(m_bitrate->itemText(m_bitrate->count() - 1) + QLatin1Char(' ') + uiText(kNewNVRMainStreamPageKbpsText));
}

// Writes the widgets into the record of the channel they belong to. A resolution, frame rate, mode
// or profile list with no selection leaves its byte as it was read, so values the page cannot show
// survive a save.
void NewNVRMainStreamPage::storeChannel()
{
    const int c = shownChannel();
    if (!hasItem(c))
        return;
    QByteArray &record = m_items[c];
    if (m_resolution->currentIndex() >= 0)
        ChannelParams::setByte(record, R::ResolutionIndex, m_resolution->currentData().toInt());
    if (m_fps->currentIndex() >= 0)
        ChannelParams::setByte(record, R::FrameRate, m_fps->currentText().toInt());
    ChannelParams::setEntry(record, R::AmrSwitch, m_amr);
    const int mode = m_mode->currentIndex();
    if (mode == 0) {
        if (m_bitrate->currentIndex() >= 0) {
            ChannelParams::setByte(record, R::BitrateMode, 0);
            // The item data is the table index, which differs from the list row as soon as the
            // mask leaves out a rate. Index and Kbps are written together so that they agree.
            ChannelParams::setByte(record, R::BitrateIndex, m_bitrate->currentData().toInt());
            setU16(record, R::Bitrate, m_bitrate->currentText().toInt());
        }
    } else if (mode == 1 || mode == 2) {
        ChannelParams::setByte(record, R::BitrateMode, mode);
        // The typed rate is held within the current list's limits, and the field is corrected so
        // that the operator sees what was stored. BitrateIndex is not touched in these modes.
        const int value = clampedBitrate(m_custom->text(), m_min, m_max);
        if (m_custom->text() != QString::number(value))
            m_custom->setText(QString::number(value));
        setU16(record, R::Bitrate, value);
    }
    ChannelParams::setEntry(record, R::OptionSwitch, m_option);
    bool ok = false;
    const int optionValue = m_optionValue->text().toInt(&ok);
    if (ok && optionValue >= 1 && optionValue <= 100)
        ChannelParams::setByte(record, R::OptionValue, optionValue);
    ChannelParams::setEntry(record, R::RateControl, m_rateControl);
    ChannelParams::setEntry(record, R::RateControlLevel, m_level);
    ChannelParams::setEntry(record, R::VideoCodec, m_codec);
    if (m_profile->currentIndex() >= 0)
        ChannelParams::setByte(record, R::Profile, m_profile->currentData().toInt());
    ChannelParams::setEntry(record, R::AudioCodec, m_audio);
}

// Leaves the old channel and shows the new one. Both refusals come before anything is stored and
// put the list back to m_row with signals blocked, since the reset would otherwise call this
// method again.
void NewNVRMainStreamPage::OnChannelChanged(int nCurrentIndex)
{
    if (nCurrentIndex < 0)
        return;
    const int channel = m_channels->itemData(nCurrentIndex).toInt();
    if (deviceKind == kNewNVRMainStreamPageCameraKind && !RemoteConfig::maskTest(m_mask, channel)) {
        {
            const QSignalBlocker blocker(m_channels);
            m_channels->setCurrentIndex(m_row);
        }
        // Channels count from 0 internally and from 1 in the message.
        m_refusal = uiText(ParamDlg::kChannelText) + QString::number(channel + 1) + QLatin1Char(' ') + uiText(kRefusedChannelText);
        if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
            helper->showText(m_refusal, Model_MsgHelper::kDefaultMilliseconds);
        return;
    }
    if (!valueAcceptable()) {
        // The operator mends the value of the channel shown before leaving it.
        const QSignalBlocker blocker(m_channels);
        m_channels->setCurrentIndex(m_row);
        return;
    }
    // Storing must precede showing, because showChannel moves m_row to the new channel and
    // replaces the widget contents.
    storeChannel();
    showChannel();
    OnBitrateModeChanged(m_mode->currentIndex());
}

// Rebuilds the frame rates and bitrates for the newly chosen size. The rates stored in the record
// are selected again where the new slot offers them, otherwise the lowest ones.
void NewNVRMainStreamPage::OnResChanged(int nCurrentIndex)
{
    const int c = shownChannel();
    if (nCurrentIndex < 0 || !hasItem(c))
        return;
    const QByteArray &record = m_items.at(c);
    const Resolution e = resolutionAt(record, m_resolution->itemData(nCurrentIndex).toInt());
    {
        // Blocked so that OnFpsChanged does not run while the bitrate list and the picture size
        // still belong to the previous resolution.
        const QSignalBlocker blocker(m_fps);
        m_fps->clear();
        for (int f = e.minFps; f <= e.maxFps; ++f)
            m_fps->addItem(QString::number(f));
        const int at = m_fps->findText(QString::number(ChannelParams::byteAt(record, R::FrameRate)));
        m_fps->setCurrentIndex(at >= 0 ? at : (m_fps->count() > 0 ? 0 : -1));
    }
    fillBitrates(e.mask, ChannelParams::byteAt(record, R::BitrateIndex));
    m_width = e.width;
    m_height = e.height;
    // Runs last because it needs the new size, list and limits. Channels with the preset protocol
    // take their rate from kPresets instead.
    if (edition9Rules() && channelProtocol(c) != kPresetProtocol)
        applyRecommendation(ChannelParams::byteAt(record, R::FrameRate));
}

// Under the edition rules a new frame rate suggests a new bitrate: by picture size for ordinary
// channels, by preset for those in the third mode. Other devices leave the bitrate alone.
void NewNVRMainStreamPage::OnFpsChanged(int nCurrentIndex)
{
    if (!edition9Rules())
        return;
    const int c = shownChannel();
    if (!hasItem(c))
        return;
    if (channelProtocol(c) != kPresetProtocol) {
        const Resolution e = resolutionAt(m_items.at(c), m_resolution->currentData().toInt());
        // The list runs without gaps from minFps, so the row gives the rate: with a minimum of 1,
        // row 24 is 25 frames.
        const int fps = nCurrentIndex + e.minFps;
        if (m_bitrate->count() > 0) {
            m_min = m_max = m_bitrate->itemText(0).toInt();
            for (int i = 0; i < m_bitrate->count(); ++i) {
                m_min = qMin(m_min, m_bitrate->itemText(i).toInt());
                m_max = qMax(m_max, m_bitrate->itemText(i).toInt());
            }
        }
        applyRecommendation(fps);
    } else if (m_mode->currentIndex() == 2) {
        // The row picks the preset, and rows beyond the table use its last entry: row 29 takes
        // kPresets[24], 2048.
        if (nCurrentIndex < 0)
            m_custom->clear();
        else
            m_custom->setText(QString::number(kPresets[size_t(qMin(nCurrentIndex, int(kPresets.size()) - 1))]));
    }
}

// Applies the recommended rate to the list or to the custom field. At or beyond the limits the
// last or first list entry is taken; in between, a listed rate is selected in mode 0 and an
// unlisted one goes into the custom field in mode 1. For 1280x720 at 2 frames the table gives 767,
// which no list entry holds, so it ends up as a custom rate when it lies between the limits.
void NewNVRMainStreamPage::applyRecommendation(int fps)
{
    const int m = recommendedBitrate(m_width, m_height, fps);
    if (m == -1 || m_bitrate->count() == 0)
        return;
    const QSignalBlocker blocker(m_bitrate);
    if (m >= m_max) {
        m_bitrate->setCurrentIndex(m_bitrate->count() - 1);
    } else if (m <= m_min) {
        m_bitrate->setCurrentIndex(0);
    } else {
        const int at = m_bitrate->findText(QString::number(m));
        {
            // The mode handler is silenced here and called once by hand below, after the list row
            // has been chosen.
            const QSignalBlocker blockMode(m_mode);
            m_mode->setCurrentIndex(at >= 0 ? 0 : 1);
        }
        if (at >= 0)
            m_bitrate->setCurrentIndex(at);
        OnBitrateModeChanged(m_mode->currentIndex());
        // Must follow the handler, which fills the custom field from the record when it opens it.
        if (at < 0)
            m_custom->setText(QString::number(m));
    }
}

// Switches the shared cell between the bitrate list and the custom field. The field is filled when
// it opens; if it is already open its text is kept, and an index of -1 changes nothing.
void NewNVRMainStreamPage::OnBitrateModeChanged(int nCurrentIndex)
{
    // Read from a property and not from isVisible(), which would be false on a page that is not on
    // screen.
    const bool listShown = !m_custom->property("shown").toBool();
    auto showCustom = [&](bool custom) {
        m_custom->setProperty("shown", custom);
        m_custom->setVisible(custom);
        m_range->setVisible(custom);
        m_bitrate->setVisible(!custom);
    };
    const int c = shownChannel();
    const QByteArray record = hasItem(c) ? m_items.at(c) : QByteArray();
    if (nCurrentIndex == 0) {
        showCustom(false);
    } else if (nCurrentIndex == 1 && listShown) {
        m_custom->setText(m_bitrate->currentText());
        showCustom(true);
        m_range->setText(QStringLiteral("%1~%2Kbps").arg(m_min).arg(m_max));
        // A stored rate below the list's lowest is shown as that lowest, the same value
        // clampedBitrate would store.
        m_custom->setText(QString::number(qMax(int(u16At(record, R::Bitrate)), m_min)));
    } else if (nCurrentIndex == 2 && listShown) {
        m_custom->setText(m_bitrate->currentText());
        showCustom(true);
        m_range->setText(QStringLiteral("%1~%2Kbps").arg(kSecondCustomMin).arg(kSecondCustomMax));
        const int fps = ChannelParams::byteAt(record, R::FrameRate);
        // The qMin keeps the index inside the 25 presets, so a stored rate of 30 takes the last
        // one, 2048.
        m_custom->setText(QString::number(kPresets[size_t(qMin(fps, int(kPresets.size()) - 1))]));
    }
}

void NewNVRMainStreamPage::OnClickBtnCopy()
{
    const int count = listChannelCount();
    if (count == 0)
        return;
    uint64_t enabled = 0;
    // The mask has 64 bits, and shifting by 64 or more is undefined in C++. With a status array,
    // online channels can be chosen as targets; without one, all of them.
    for (int n = 0; n < count && n < 64; ++n)
        if (!channelStates || (n < channelStates->size() && channelStates->at(n).state() == ZKChannelStatus::kOnline))
            enabled |= uint64_t(1) << n;
    m_copyWidget = ChannelParams::openCopy(m_copyWidget, m_copy, count, enabled, shownChannel());
    connect(m_copyWidget->okButton, &QPushButton::clicked, this, &NewNVRMainStreamPage::OnClickCopyButtonOk);
}

// Copies the shown channel to the chosen ones in m_items; the device sees the result when
// writeParam runs.
void NewNVRMainStreamPage::OnClickCopyButtonOk()
{
    const int source = shownChannel();
    QList<int> targets = ChannelParams::takeCopyChoice(this, m_copyWidget);
    targets.removeAll(source);
    // Stores the edits still in the widgets, so that the copies carry what the operator sees.
    storeChannel();
    if (hasItem(source)) {
        // Held by value because m_items[t] may detach the list and would leave a reference into it
        // stale.
        const QByteArray from = m_items.at(source);
        for (int t : std::as_const(targets))
            if (hasItem(t))
                copyStream(from, m_items[t]);
    }
    if (m_copyWidget)
        m_copyWidget->close();
}

void NewNVRMainStreamPage::OnRateCtrlChanged(int nCurrentIndex)
{
    // The level applies when the second rate control is chosen; the first one, or no selection,
    // hides the row.
    setRowShown(LevelRow, nCurrentIndex != 0 && nCurrentIndex >= 0);
}

void NewNVRMainStreamPage::OnVideoCodeTypeChanged(int nCurrentIndex)
{
    fillProfiles(m_profile, nCurrentIndex);
}

// Fills the fixed lists of the page it is given, with signals blocked so that no handler runs
// during the setup. The channel and mode lists are added to without being cleared, so they must be
// empty on entry.
void NewNVRMainStreamPage::fillStreamLists(const StreamLists &lists, const ParamDlg &page)
{
    const int channelCount = page.listChannelCount();
    {
        const QSignalBlocker blocker(lists.channels);
        // The channel number is stored as item data, since list rows and channels part once
        // rebuildChannelList leaves some out.
        for (int n = 0; n < channelCount; ++n)
            lists.channels->addItem(page.deviceChannelName(n), n);
        lists.channels->setCurrentIndex(channelCount > 0 ? 0 : -1);
    }
    auto fill = [](QComboBox *box, const QStringList &texts) {
        const QSignalBlocker blocker(box);
        box->clear();
        box->addItems(texts);
        box->setCurrentIndex(0);
    };
    {
        const QSignalBlocker blocker(lists.mode);
        for (int t : kModeTexts)
            lists.mode->addItem(uiText(t));
        lists.mode->setCurrentIndex(0);
    }
    fill(lists.option, {uiText(kNewNVRMainStreamPageOffText), uiText(kNewNVRMainStreamPageOnText)});
    QStringList rateControls, levels;
    for (int t : kRateControlTexts)
        rateControls << uiText(t);
    for (int t : kNewNVRMainStreamPageLevelTexts)
        levels << uiText(t);
    fill(lists.rateControl, rateControls);
    fill(lists.level, levels);
    fill(lists.codec, {QStringLiteral("H.264"), QStringLiteral("H.265")});
    // Codec index 0 matches the H.264 entry that was just selected.
    fillProfiles(lists.profile, 0);
    fill(lists.audio, {QStringLiteral("G711A"), QStringLiteral("G711U"), QStringLiteral("G726"), QStringLiteral("ADPCM")});
}

// Builds the row with the channel list and the copy button and hands both back through the
// reference parameters. The widgets belong to the page; the caller has to add the returned layout
// to its own.
QHBoxLayout *NewNVRMainStreamPage::channelRow(QWidget *page, ZkComboBox *&channels, QPushButton *&copy)
{
    auto *row = new QHBoxLayout;
    row->addSpacing(6);
    row->addWidget(fixedLabel(uiText(kNewNVRMainStreamPageChannelRowText), page, kNewNVRMainStreamPageLabelWidth));
    row->addSpacing(10);
    channels = new ZkComboBox(page);
    channels->setFixedSize(kFieldWidth, kNewNVRMainStreamPageRowHeight);
    row->addWidget(channels);
    row->addSpacing(30);
    copy = new QPushButton(uiText(ChannelParams::kCopyText), page);
    copy->setFixedSize(120, kNewNVRMainStreamPageRowHeight);
    row->addWidget(copy);
    row->addStretch();
    return row;
}

// Offers three profiles for H.264 and a single one for any other codec index. The item data is the
// stored profile value, so the single entry carries 1 although it is in row 0.
void NewNVRMainStreamPage::fillProfiles(QComboBox *profile, int codecIndex)
{
    const QSignalBlocker blocker(profile);
    profile->clear();
    if (codecIndex == 0) {
        for (int i = 0; i < 3; ++i)
            profile->addItem(uiText(kProfileTexts[i]), i);
    } else {
        profile->addItem(uiText(kProfileTexts[1]), 1);
    }
    profile->setCurrentIndex(0);
}

void NewNVRMainStreamPage::customEvent(QEvent *event)
{
    // Handles the event that load posts after reading defaults, which marks the page as edited.
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
