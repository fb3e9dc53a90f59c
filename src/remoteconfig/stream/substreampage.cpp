/*
 * Edits the frame rate, bitrate and two switches of each channel's sub-stream on raw byte records,
 * one record per channel. initPage has to run before load: it reads the device information, fills
 * the combo boxes and sets the record count that load asks for. The boxes show a single channel at
 * a time, so m_items lags behind the screen until switchChannel stores them. Channel changes,
 * copying and saving therefore all go through switchChannel with store set before they use the
 * list, while load calls it without storing.
 */
#include "substreampage.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/copywidget.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "protocol/streamparams.h"
#include "widgets/zkcombobox.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstring>

namespace {
namespace SubParam = orvadex::rec::SubStreamParam;

constexpr int kSubStreamPageTitleText = 703;
constexpr int kGroupText = 704;
constexpr int kFpsText = 706;
constexpr int kBitrateText = 707;
constexpr int kOptionText = 708;
constexpr int kResolutionText = 709;
constexpr int kSubStreamPageStreamText = 711;
constexpr int kLimitText = 712;
constexpr int kLimitTitle = 713;
constexpr int kBudgetText = 283;
constexpr int kBudgetLeftText = 284;
constexpr int kLevelTexts[] = {681, 280, 281, 282};
constexpr int kSubStreamPageOffText = 1493;
constexpr int kSubStreamPageOnText = 1494;
constexpr int kSubStreamPageChannelRowText = 1489;
constexpr int kLevelEdition = 17;
constexpr int kModelEdition = 18;
// Levels are stored as row plus this base, so rows 0 to 3 of kLevelTexts become codes 17 to 20 and
// their order must stay. That kLevelEdition is also 17 has no bearing here: that one is the number
// of an edition flag.
constexpr int kLevelBase = 17;
constexpr int kSubStreamPageLabelWidth = 110;
constexpr int kSubStreamPageInputWidth = 140;
constexpr int kSubStreamPageRowHeight = 23;

// The index is what the range tables below refer to, and what is stored when the bitrates follow
// the frame rate. Index 5 is 64 kbps and index 16 is 512, so inserting a value would shift the
// meaning of stored codes.
constexpr std::array<int, SubStreamPage::kBitrateValues> kKbps = {
    8, 16, 24, 32, 48, 64, 80, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 768, 1024, 1526};

// Frame-rate rows of the range tables: last frame rate of the row, first and last index.
struct RangeRow
{
    // The bound is inclusive, and first and last are inclusive indexes into kKbps.
    int upTo;
    int first;
    int last;
};
// Rows must stay in rising order of upTo, because the lookup takes the first row that reaches the
// frame rate. At 5 fps that is the row up to 8, indexes 3 to 10, which offers 32 to 192 kbps.
constexpr RangeRow kPalRanges[] = {{1, 0, 2}, {2, 0, 5}, {4, 3, 8}, {8, 3, 10}, {11, 3, 13}, {16, 3, 14}, {19, 4, 16}, {25, 4, 16}};
// Besides the extra row up to 30, this differs from the PAL table at 17 to 19 fps, where the list
// ends at index 15 (448 kbps) instead of 16 (512 kbps).
constexpr RangeRow kNtscRanges[] = {{1, 0, 2}, {2, 0, 5}, {4, 3, 8}, {8, 3, 10}, {11, 3, 13}, {16, 3, 14}, {19, 4, 15}, {25, 4, 16}, {30, 4, 16}};

// Family-5 types whose bitrates come from their own list.
constexpr uint32_t kFamilyFive = 0x5A4B0005u;
constexpr uint32_t kFamilyFiveTypes[] = {0x50206u, 0x70103u, 0x110200u};
constexpr int kFamilyFiveKbps[] = {256, 320, 512, 640, 768, 896};
// Runs parallel to kFamilyFiveKbps, position by position. These codes are not always kKbps
// indexes: code 17 means 640 kbps here but 768 in the common table.
constexpr int kFamilyFiveCodes[] = {12, 13, 16, 17, 18, 19};

uint32_t codeOf(const QByteArray &item)
{
    return uint32_t(ChannelParams::intAt(item, SubParam::BitrateCode));
}
} // namespace

SubStreamPage::SubStreamPage(QWidget *parent)
    : ParamLoadPage(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kSubStreamPageTitleText));
    auto fixed = [](QWidget *w, int width) {
        w->setFixedSize(width, kSubStreamPageRowHeight);
        return w;
    };
    auto *channelRow = new QHBoxLayout;
    channelRow->addSpacing(22);
    channelRow->addWidget(fixed(new QLabel(uiText(kSubStreamPageChannelRowText), this), kSubStreamPageLabelWidth));
    m_channels = new ZkComboBox(this);
    channelRow->addWidget(fixed(m_channels, kSubStreamPageInputWidth));
    channelRow->addSpacing(40);
    m_copy = new QPushButton(uiText(ChannelParams::kCopyText), this);
    channelRow->addWidget(fixed(m_copy, kSubStreamPageInputWidth));
    channelRow->addStretch();

    auto *group = new QGroupBox(uiText(kGroupText), this);
    auto *form = new QFormLayout;
    form->setContentsMargins(8, 8, 8, 8);
    form->setVerticalSpacing(10);
    // Adds one labelled combo box to the form. The label is handed back only where the caller
    // passes a place for it; the boxes stay empty until initPage.
    auto row = [&](int text, QLabel **label) {
        auto *l = new QLabel(uiText(text), group);
        fixed(l, kSubStreamPageLabelWidth);
        auto *box = new ComboBox(group);
        fixed(box, kSubStreamPageInputWidth);
        form->addRow(l, box);
        if (label)
            *label = l;
        return box;
    };
    m_streamSwitch = row(kSubStreamPageStreamText, &m_streamLabel);
    m_resolution = row(kResolutionText, &m_resolutionLabel);
    m_fps = row(kFpsText, nullptr);
    m_bitrate = row(kBitrateText, nullptr);
    m_option = row(kOptionText, &m_optionLabel);
    auto *groupIndent = new QHBoxLayout(group);
    groupIndent->addSpacing(10);
    groupIndent->addLayout(form);
    groupIndent->addStretch();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->addSpacing(6);
    outer->addWidget(infoLabel());
    outer->addSpacing(50);
    outer->addLayout(channelRow);
    outer->addSpacing(10);
    outer->addWidget(group);
    outer->addStretch();
    m_current = -1;
}

SubStreamPage::~SubStreamPage()
{
    // If the pop-up was never opened the pointer is null, and deleting it does nothing.
    delete m_copyWidget;
}

int SubStreamPage::bitrateKbps(int index)
{
    return index >= 0 && index < kBitrateValues ? kKbps[size_t(index)] : -1;
}

// The first row whose bound reaches the frame rate wins: 12 fps on PAL gives {3, 14}, which is 32
// to 384 kbps. 26 fps passes every PAL row and ends in {-1, -1}, while NTSC finds its row up to
// 30.
QPair<int, int> SubStreamPage::bitrateRange(int fps, bool ntsc)
{
    // A frame rate from the device outside the table offers nothing rather than a wrong row.
    if (fps < 1)
        return {-1, -1};
    if (ntsc) {
        for (const RangeRow &r : kNtscRanges)
            if (fps <= r.upTo)
                return {r.first, r.last};
    } else {
        for (const RangeRow &r : kPalRanges)
            if (fps <= r.upTo)
                return {r.first, r.last};
    }
    return {-1, -1};
}

// The upper half of the type word is the family, the lower half the type. The order of the tests
// matters, since the edition's exceptions have to be met before the general caps. With frame-rate
// class 2, family 0x5A4B0003 and resolution code 1, a PAL device gets 25 with the flag and 15
// without it.
int SubStreamPage::maxFrameRate(uint64_t typeWord, int frameRateClass, bool ntsc, int resolutionCode, bool edition18)
{
    const uint32_t family = uint32_t(typeWord >> 32);
    const uint32_t type = uint32_t(typeWord & 0xFFFFFFFFu);
    const int full = ntsc ? 30 : 25;
    if (edition18) {
        if (resolutionCode == 1 && family == 0x5A4B0003u)
            return full;
        if (resolutionCode == 8 && family == 0x5A4B0002u && (type == 0x50200u || type == 0x50300u || type == 0x70100u))
            return full;
    }
    if (family == 0x5A4B0000u && (type == 0x10300u || type == 0x70500u))
        return ntsc ? 6 : 5;
    // Class 2 caps at 15 under both video standards, except for two types of family 5.
    if (frameRateClass == 2 && !(family == kFamilyFive && (type == 0x70102u || type == 0x50202u)))
        return 15;
    return full;
}

bool SubStreamPage::bitratesFollowFps() const
{
    return deviceBlock() && (deviceBlock()->info.byte(ZKDevInfoRecord::kAnalogNibble) & kBitratesFollowFps);
}

// Depends on m_typeWord, which is 0 until initPage has read it, so the answer is false before
// then.
bool SubStreamPage::isFamilyFiveType() const
{
    if (!AppConfig::editionFlag(kModelEdition) || uint32_t(m_typeWord >> 32) != kFamilyFive)
        return false;
    for (uint32_t t : kFamilyFiveTypes)
        if (uint32_t(m_typeWord & 0xFFFFFFFFu) == t)
            return true;
    return false;
}

// Without a device block the page stays empty and unconnected. The connections come last, so that
// filling the boxes does not run this page's slots.
void SubStreamPage::initPage()
{
    const RemoteDeviceBlock *block = deviceBlock();
    if (!block)
        return;
    const ZKDevInfoRecord &info = block->info;
    m_typeWord = info.typeWord();
    m_kind = deviceKind;
    m_standard = info.byte(kVideoStandard);
    m_optionChannels = info.byte(kOptionChannels);
    m_resolution->hide();
    m_resolutionLabel->hide();
    // The option row belongs to the first channels only; shown once a channel of them is chosen.
    m_option->setVisible(m_optionChannels > 0);
    m_optionLabel->setVisible(m_optionChannels > 0);

    for (ComboBox *box : {m_streamSwitch, m_option}) {
        box->addItem(uiText(kSubStreamPageOffText));
        box->addItem(uiText(kSubStreamPageOnText));
        box->setCurrentIndex(0);
    }
    m_recordCount = listChannelCount();
    // The device's bounds are forced into the table, and the last one is never below the first. A
    // device that reports 5 and 3 ends up with 5 and 5, so the loop below adds at least one entry
    // and cannot read outside kKbps.
    m_first = qBound(0, int(info.byte(kFirstBitrate)), kBitrateValues - 1);
    m_last = qBound(m_first, int(info.byte(kLastBitrate)), kBitrateValues - 1);
    {
        const QSignalBlocker blocker(m_channels);
        // The box may list fewer channels than there are records: a non-zero low nibble limits it
        // to the analog channels. m_recordCount keeps the full number, which load, the budget and
        // the copy window use.
        int count = m_recordCount;
        if (info.byte(ZKDevInfoRecord::kAnalogNibble) & 0x0F)
            count = qMin(count, int(info.byte(ZKDevInfoRecord::kAnalogChannels)));
        for (int n = 0; n < count; ++n)
            m_channels->addItem(deviceChannelName(n), n);
    }
    m_maxFps = maxFrameRate(m_typeWord, info.byte(kFrameRateClass), ntsc(), info.byte(kResolutionCode), AppConfig::editionFlag(kModelEdition));
    // Row n stands for n + 1 frames per second, which is why the frame rate is converted by one
    // wherever it is stored or shown.
    for (int f = 1; f <= m_maxFps; ++f)
        m_fps->addItem(QString::number(f));
    m_fps->setCurrentIndex(0);
    if (AppConfig::editionFlag(kLevelEdition)) {
        for (int text : kLevelTexts)
            m_bitrate->addItem(uiText(text));
    } else {
        for (int i = m_first; i <= m_last; ++i)
            m_bitrate->addItem(QString::number(kKbps[size_t(i)]), i);
    }
    m_bitrate->setCurrentIndex(0);
    connect(m_channels, &QComboBox::currentIndexChanged, this, &SubStreamPage::doChannelComboBoxChanged);
    connect(m_copy, &QPushButton::clicked, this, &SubStreamPage::copyWindows);
    connect(m_resolution, &QComboBox::currentIndexChanged, this, &SubStreamPage::OnCbnSelchangeComboSubresolution);
    connect(m_bitrate, &QComboBox::currentIndexChanged, this, &SubStreamPage::OnCbnSelchangeComboSubbitrae);
    connect(m_fps, &QComboBox::currentIndexChanged, this, &SubStreamPage::OnCbnSelchangeComboSubfps);
}

// Signals are blocked so that the rebuild does not pass for a choice by the operator. A range of
// {-1, -1} fails the loop's first test and leaves the list empty. Callers pick the row afterwards.
void SubStreamPage::fillBitrateRange(int fps)
{
    const QSignalBlocker blocker(m_bitrate);
    m_bitrate->clear();
    const QPair<int, int> range = bitrateRange(fps, ntsc());
    for (int i = range.first; i >= 0 && i <= range.second; ++i)
        m_bitrate->addItem(QString::number(kKbps[size_t(i)]), i);
}

// The order of the cases has to match showBitrate, or a code would be read back by a different
// rule than it was written. With family 5 the code travels as item data, so choosing 640 stores
// 17.
void SubStreamPage::storeBitrate(QByteArray &item)
{
    const int row = m_bitrate->currentIndex();
    if (row < 0)
        return; // nothing chosen: the loaded code stays
    int32_t code;
    if (isFamilyFiveType()) {
        code = m_bitrate->currentData().toInt();
    } else if (AppConfig::editionFlag(kLevelEdition)) {
        code = row + kLevelBase;
    } else if (bitratesFollowFps()) {
        // Searches by the kbps text, because the list may start anywhere in the table. With 3 fps
        // the first row is 32 kbps, and it is stored as 3, not 0.
        const int at = int(std::find(kKbps.begin(), kKbps.end(), m_bitrate->currentText().toInt()) - kKbps.begin());
        if (at >= kBitrateValues)
            return; // a text outside the table: the loaded code stays
        code = at;
    } else {
        code = row;
    }
    ChannelParams::setInt(item, SubParam::BitrateCode, code);
}

// A code that the list does not hold leaves the box without a selection, and storeBitrate then
// keeps the loaded code. The family-5 list is the exception and falls back to its first row.
void SubStreamPage::showBitrate(uint32_t code)
{
    const QSignalBlocker blocker(m_bitrate);
    if (isFamilyFiveType()) {
        m_bitrate->clear();
        for (size_t i = 0; i < std::size(kFamilyFiveKbps); ++i)
            m_bitrate->addItem(QString::number(kFamilyFiveKbps[i]), kFamilyFiveCodes[i]);
        const int at = m_bitrate->findData(int(code));
        m_bitrate->setCurrentIndex(at < 0 ? 0 : at);
        return;
    }
    // Uses m_shownFps, so the frame rate has to be set before this call. At 3 fps the list holds
    // indexes 3 to 8, so a stored code of 10 finds no row.
    if (bitratesFollowFps())
        fillBitrateRange(m_shownFps);
    int row;
    if (AppConfig::editionFlag(kLevelEdition))
        row = int(code) - kLevelBase;
    else if (bitratesFollowFps())
        row = m_bitrate->findData(int(code));
    else
        row = int(code);
    m_bitrate->setCurrentIndex(row >= 0 && row < m_bitrate->count() ? row : -1);
}

// Stores the boxes into the record of the channel being left, then shows the new channel. A box
// without a selection stands for a value the page could not show, so its byte is left as loaded.
// Pass store as false when the records are newer than the boxes.
void SubStreamPage::switchChannel(int channel, bool store)
{
    if (store && m_current >= 0 && m_current < m_items.size()) {
        QByteArray &item = m_items[m_current];
        if (m_option->currentIndex() >= 0)
            ChannelParams::setByte(item, SubParam::OptionSwitch, m_option->currentIndex());
        storeBitrate(item);
        if (m_streamSwitch->currentIndex() >= 0)
            ChannelParams::setByte(item, SubParam::StreamSwitch, m_streamSwitch->currentIndex());
        if (m_fps->currentIndex() >= 0)
            ChannelParams::setByte(item, SubParam::FrameRate, m_fps->currentIndex() + 1);
    }
    // Set even if the channel has no record; the range test above keeps a later store from using
    // it.
    m_current = channel;
    const bool optionShown = channel >= 0 && channel < m_optionChannels;
    m_option->setVisible(optionShown);
    m_optionLabel->setVisible(optionShown);
    if (channel < 0 || channel >= m_items.size())
        return;
    const QByteArray &item = m_items.at(channel);
    // Disarmed while the code itself sets the boxes, so that showing a channel is not an edit. The
    // earlier value is put back rather than true, because load calls this before it arms the page.
    const bool armed = editArmed;
    editArmed = false;
    {
        // The frame-rate slot would rebuild the bitrate list or lower the rates of other channels,
        // which merely showing a channel must not do.
        const QSignalBlocker blocker(m_fps);
        const int option = ChannelParams::byteAt(item, SubParam::OptionSwitch);
        m_option->setCurrentIndex(option <= 1 ? option : -1);
        const int stream = ChannelParams::byteAt(item, SubParam::StreamSwitch);
        m_streamSwitch->setCurrentIndex(stream <= 1 ? stream : -1);
        const int fps = ChannelParams::byteAt(item, SubParam::FrameRate);
        m_fps->setCurrentIndex(fps >= 1 && fps <= m_fps->count() ? fps - 1 : -1);
        // Takes the raw byte even when the box has no row for it; bitrateRange copes with values
        // outside its table.
        m_shownFps = fps;
    }
    showBitrate(codeOf(item));
    editArmed = armed;
}

// Runs when a frame rate is chosen. If the bitrates follow it, the list is rebuilt and starts at
// its lowest entry, and the low-rate rule below is not reached. The family-5 list does not depend
// on the frame rate, so nothing is done for it.
void SubStreamPage::OnCbnSelchangeComboSubfps()
{
    if (isFamilyFiveType() || m_fps->currentIndex() < 0)
        return;
    m_shownFps = m_fps->currentIndex() + 1;
    if (bitratesFollowFps()) {
        fillBitrateRange(m_shownFps);
        m_bitrate->setCurrentIndex(m_bitrate->count() > 0 ? 0 : -1);
        return;
    }
    const int rateClass = deviceBlock() ? deviceBlock()->info.byte(kFrameRateClass) : 0;
    // On PAL the cap is 5: choosing 12 here brings another channel from 10 down to 5 and leaves
    // one at 3 alone. The others are changed directly in m_items, while the current channel's own
    // rate gets there at the next store.
    if ((rateClass == 0 || rateClass == 2) && m_shownFps > lowRateCap()) {
        // Only one channel may run above the low rate: the others come down to it.
        for (int i = 0; i < m_items.size(); ++i)
            if (i != m_current && ChannelParams::byteAt(m_items.at(i), SubParam::FrameRate) > lowRateCap())
                ChannelParams::setByte(m_items[i], SubParam::FrameRate, lowRateCap());
    }
}

void SubStreamPage::doChannelComboBoxChanged()
{
    // The box already shows the new channel while m_current still names the old one, so the values
    // on screen go into the right record.
    switchChannel(m_channels->currentIndex(), true);
}

int SubStreamPage::load(bool defaults)
{
    const int rc = ChannelParams::queryList(handle, SubParam::kType, SubParam::kItemSize, m_recordCount, defaults, &m_items);
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    // Only the first load picks a channel; later ones stay on the channel in view.
    if (m_current < 0 && m_channels->count() > 0) {
        m_current = 0;
        // With m_current already 0, a signal here would store the boxes' old values over the fresh
        // first record.
        const QSignalBlocker blocker(m_channels);
        m_channels->setCurrentIndex(0);
    }
    switchChannel(m_current, false);
    editArmed = true;
    setEnabled(true);
    return 0;
}

// Sums the rate bytes of all records, whether their stream switch is on or off. With 16 records
// the budget is 160; a sum of 170 is refused and the notice shows 160 and -10.
bool SubStreamPage::checkFrameRateBudget()
{
    const int budget = kBudgetPerChannel * m_recordCount;
    int sum = 0;
    for (const QByteArray &item : std::as_const(m_items))
        sum += ChannelParams::byteAt(item, SubParam::FrameRate);
    if (sum <= budget)
        return true;
    ChannelParams::showNotice(this, uiText(ChannelParams::kNoticeTitle),
                              uiText(kBudgetText) + QString::number(budget) + QLatin1Char('\n') + uiText(kBudgetLeftText)
                                  + QString::number(budget - sum));
    return false;
}

// The boxes are stored first, so that both the budget check and the send see the channel on
// screen. The budget applies only where the low 16 bits of its word are 1, and a refusal returns 1
// without sending anything.
int SubStreamPage::writeParam()
{
    switchChannel(m_current, true);
    // Refused with every edit kept: the operator lowers some rates and saves again.
    if (deviceBlock() && (deviceBlock()->info.word(kBudgetWord) & 0xFFFFu) == 1 && !checkFrameRateBudget())
        return 1;
    ChannelParams::Records records;
    records.items = m_items;
    return ChannelParams::send(handle, SubParam::kType, records);
}

void SubStreamPage::copyWindows()
{
    if (m_recordCount == 0)
        return;
    m_copyWidget = ChannelParams::openCopy(m_copyWidget, m_copy, m_recordCount, ~uint64_t(0), m_current);
    connect(m_copyWidget->okButton, &QPushButton::clicked, this, &SubStreamPage::clickCopyButtonOk);
}

void SubStreamPage::clickCopyButtonOk()
{
    switchChannel(m_current, true);
    // Taken after the boxes were stored, so undoing the copy does not lose the edits on screen.
    const QList<QByteArray> before = m_items;
    if (m_current >= 0 && m_current < m_items.size()) {
        const QByteArray source = m_items.at(m_current);
        for (int channel : ChannelParams::takeCopyChoice(this, m_copyWidget)) {
            if (channel == m_current || channel >= m_items.size())
                continue;
            QByteArray copy = source;
            // The whole record is copied, so the target's own channel word has to be put back, or
            // the record would carry the source's.
            std::memcpy(copy.data() + SubParam::ChannelWord, m_items.at(channel).constData() + SubParam::ChannelWord, 4);
            // A source beyond the option channels has its option row hidden, so its switch is not
            // passed on and the target keeps its own.
            if (m_current >= m_optionChannels)
                ChannelParams::setByte(copy, SubParam::OptionSwitch, ChannelParams::byteAt(m_items.at(channel), SubParam::OptionSwitch));
            m_items[channel] = copy;
        }
    }
    // A single record above m_maxFps undoes the copy for all targets, not just for that one.
    for (const QByteArray &item : std::as_const(m_items)) {
        if (ChannelParams::byteAt(item, SubParam::FrameRate) > m_maxFps) {
            // Only this copy is undone; the other edits stay.
            ChannelParams::showNotice(this, uiText(kLimitTitle), uiText(kLimitText));
            m_items = before;
            break;
        }
    }
    if (m_copyWidget)
        m_copyWidget->close();
}

void SubStreamPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
