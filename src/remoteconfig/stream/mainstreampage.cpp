/*
 * Edits the main stream records of the channels, kept as raw bytes in m_items beside a header that
 * carries one mode for all of them. initPage() builds the lists for the device, load() reads the
 * records, and then showChannel() and storeChannel() move one record at a time between bytes and
 * boxes, with m_current naming the one on screen. Where the device has modes, the mode decides the
 * resolutions; resolution and frame rate in turn decide the bitrates, so the lists are refilled in
 * that order. A channel change, a copy and a write are taken back when the frame budget refuses
 * them.
 */
#include "mainstreampage.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/copywidget.h"

#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "protocol/streamparams.h"
#include "widgets/zkcombobox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstring>

using namespace MainStreamRules;

namespace {
namespace P = orvadex::rec::MainStreamParam;

constexpr int kMainStreamPageTitleText = 253;
constexpr int kMainStreamPageGroupText = 254;
constexpr int kMainStreamPageResolutionText = 255;
constexpr int kMainStreamPageFpsText = 257;
constexpr int kMainStreamPageBitrateText = 258;
constexpr int kLevelBitrateText = 266;
constexpr int kKbpsText = 260;
constexpr int kMainStreamPageOptionText = 264;
constexpr int kTopLevelText = 1492;
constexpr int kMainStreamPageBudgetText = 283;
constexpr int kMainStreamPageBudgetLeftText = 284;
constexpr int kMainStreamPageChannelRowText = 1489;
constexpr int kMainStreamPageOffText = 1493;
constexpr int kMainStreamPageOnText = 1494;
// Paired by position with the first three codes from levelCodes().
constexpr int kEditionLevelTexts[] = {280, 281, 282};
// Paired by position with the codes 22 to 25 in initPage().
constexpr int kFourLevelTexts[] = {681, 280, 281, 282};
constexpr uint32_t kAmrBit = 0x80000;  // word at 416
constexpr uint8_t kLevelRowBit = 0x20; // byte 231
constexpr int kMainStreamPageLabelWidth = 110;
constexpr int kMainStreamPageInputWidth = 140;
constexpr int kMainStreamPageRowHeight = 23;

int modeOf(const QByteArray &header)
{
    return ChannelParams::byteAt(header, P::ResolutionMode);
}
} // namespace

// The lists stay empty until initPage() knows the device, and the mode row stays hidden until
// buildResolutionList() decides whether to show it.
MainStreamPage::MainStreamPage(QWidget *parent)
    : ParamDlg(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kMainStreamPageTitleText));
    auto fixed = [](QWidget *w, int width) {
        w->setFixedSize(width, kMainStreamPageRowHeight);
        return w;
    };

    auto *modeRow = new QHBoxLayout;
    modeRow->addSpacing(22);
    m_modeLabel = new QLabel(uiText(265), this);
    modeRow->addWidget(fixed(m_modeLabel, kMainStreamPageLabelWidth));
    m_mode = new ComboBox(this);
    modeRow->addWidget(fixed(m_mode, kMainStreamPageInputWidth));
    modeRow->addStretch();

    auto *channelRow = new QHBoxLayout;
    channelRow->addSpacing(22);
    channelRow->addWidget(fixed(new QLabel(uiText(kMainStreamPageChannelRowText), this), kMainStreamPageLabelWidth));
    m_channels = new ZkComboBox(this);
    channelRow->addWidget(fixed(m_channels, kMainStreamPageInputWidth));
    channelRow->addSpacing(40);
    m_copy = new QPushButton(uiText(ChannelParams::kCopyText), this);
    channelRow->addWidget(fixed(m_copy, kMainStreamPageInputWidth));
    channelRow->addStretch();

    auto *group = new QGroupBox(uiText(kMainStreamPageGroupText), this);
    auto *form = new QFormLayout;
    m_form = form;
    form->setContentsMargins(8, 8, 8, 8);
    form->setHorizontalSpacing(0);
    form->setVerticalSpacing(10);
    auto row = [&](const QString &text, QLabel **label) {
        auto *l = new QLabel(text, group);
        fixed(l, kMainStreamPageLabelWidth);
        auto *box = new ComboBox(group);
        fixed(box, kMainStreamPageInputWidth);
        form->addRow(l, box);
        if (label)
            *label = l;
        return box;
    };
    m_resolution = row(uiText(kMainStreamPageResolutionText), nullptr);
    m_fps = row(uiText(kMainStreamPageFpsText), nullptr);
    m_bitrate = row(uiText(kMainStreamPageBitrateText), &m_bitrateLabel);
    {
        m_amrLabel = new QLabel(QStringLiteral("AMR"), group);
        fixed(m_amrLabel, kMainStreamPageLabelWidth);
        auto *amrRow = new QHBoxLayout;
        m_amr = new ComboBox(group);
        amrRow->addWidget(fixed(m_amr, 80));
        amrRow->addSpacing(2);
        m_maxFps = new QLabel(QStringLiteral("30 FPS"), group);
        amrRow->addWidget(fixed(m_maxFps, 55));
        amrRow->addSpacing(2);
        m_maxBitrate = new QLabel(QStringLiteral("20 Kbps"), group);
        amrRow->addWidget(fixed(m_maxBitrate, 70));
        form->addRow(m_amrLabel, amrRow);
    }
    m_level = row(uiText(kMainStreamPageResolutionText), &m_levelLabel);
    m_option = row(uiText(kMainStreamPageOptionText), &m_optionLabel);
    auto *groupIndent = new QHBoxLayout(group);
    groupIndent->setContentsMargins(10, 10, 10, 10);
    groupIndent->addSpacing(10);
    groupIndent->addLayout(form);
    groupIndent->addStretch();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(0);
    outer->addSpacing(6);
    outer->addWidget(infoLabel());
    outer->addSpacing(40);
    outer->addLayout(modeRow);
    outer->addSpacing(10);
    outer->addLayout(channelRow);
    outer->addSpacing(10);
    outer->addWidget(group);
    outer->addStretch();
    m_modeLabel->hide();
    m_mode->hide();
}

MainStreamPage::~MainStreamPage()
{
    delete m_copyWidget;
}

// Signals are blocked while the entries change, so no slot refreshes the dependent lists: whoever
// calls this sets the row and updates those lists.
void MainStreamPage::fill(ComboBox *list, const Entries &entries)
{
    const QSignalBlocker blocker(list);
    list->clear();
    for (const Entry &e : entries)
        list->addItem(e.label(), e.data);
}

void MainStreamPage::fillFrameRates(const Entries &entries)
{
    fill(m_fps, entries);
}

// -1 without a selected entry, as when the mode list is empty.
int MainStreamPage::currentMode() const
{
    return m_mode->currentIndex() >= 0 ? m_mode->currentData().toInt() : -1;
}

// Snapshot of the boxes that the rule functions take in place of the widgets. code is the bitrate
// of the m_current record as last stored, not the one on screen, and 0 without a record.
Selection MainStreamPage::selection() const
{
    Selection s;
    s.modeRow = m_mode->currentIndex();
    s.mode = currentMode();
    s.resolutionRow = m_resolution->currentIndex();
    s.resolutionCount = m_resolution->count();
    s.resolutionText = m_resolution->currentText();
    s.fpsRow = m_fps->currentIndex();
    s.fpsData = m_fps->currentIndex() >= 0 ? m_fps->currentData().toInt() : 0;
    s.explicitFlag = m_explicit;
    s.bitrateRow = m_bitrate->currentIndex();
    s.bitrateText = m_bitrate->currentText();
    s.haveItems = !m_items.isEmpty();
    s.code = hasItem(m_current) ? uint32_t(ChannelParams::intAt(m_items.at(m_current), P::BitrateCode)) : 0;
    return s;
}

// Without a device block nothing is filled or connected. Otherwise the order matters: the
// resolution list and m_explicit have to be set before doChannelComboBoxMainresolution() works out
// the frame rates and bitrates from them.
void MainStreamPage::initPage()
{
    const RemoteDeviceBlock *block = deviceBlock();
    if (!block)
        return;
    const ZKDevInfoRecord &info = block->info;
    m_haveInfo = true;
    m_device = Device::from(info);
    m_channelCount = listChannelCount();
    // Low byte first: bytes 0x2C and 0x01 give 300.
    m_budget = int(info.byte(kFrameBudget) | info.byte(kFrameBudget + 1) << 8);
    m_budget960 = m_device.m == 1 || m_device.m == 5 ? int(info.byte(kFrameBudget960) | info.byte(kFrameBudget960 + 1) << 8) : 0;
    m_optionChannels = info.byte(kOptionChannels);
    m_bitrateLabel->setText(uiText(m_device.levelEdition() ? kLevelBitrateText : kMainStreamPageBitrateText));

    {
        const QSignalBlocker blocker(m_channels);
        int count = m_channelCount;
        // A nonzero low nibble limits the list to the analog channels; m_channelCount keeps the
        // full number for the query.
        if (info.byte(ZKDevInfoRecord::kAnalogNibble) & 0x0F)
            count = qMin(count, int(info.byte(ZKDevInfoRecord::kAnalogChannels)));
        for (int n = 0; n < count; ++n)
            m_channels->addItem(deviceChannelName(n), n);
        m_channels->setCurrentIndex(count > 0 ? 0 : -1);
    }
    buildResolutionList();

    {
        Entries levels;
        // Labels 1 to 6 carry the values 0 to 5; the top entry added below carries 6.
        for (int i = 1; i <= 6; ++i)
            levels << Entry{0, tr(qPrintable(QString::number(i))), i - 1};
        levels << Entry{kTopLevelText, QString(), 6};
        fill(m_level, levels);
        m_level->setCurrentIndex(0);
        const bool levelRow = info.byte(ZKDevInfoRecord::kCapFlags231) & kLevelRowBit;
        m_form->setRowVisible(m_level, levelRow);
    }
    for (ComboBox *box : {m_option, m_amr}) {
        fill(box, {Entry{kMainStreamPageOffText, QString(), 0}, Entry{kMainStreamPageOnText, QString(), 1}});
        box->setCurrentIndex(0);
    }

    // For these two editions the bitrate list is a fixed set of levels, which
    // doChannelComboBoxMainresolution() does not clear as it does for other devices.
    if (m_device.levelEdition() || m_device.fourLevelEdition()) {
        Entries levels;
        const QList<int> codes = levelCodes(m_device);
        if (m_device.levelEdition()) {
            for (int i = 0; i < 3; ++i)
                levels << Entry{kEditionLevelTexts[i], QString(), codes.at(i)};
        } else {
            for (int i = 0; i < 4; ++i)
                levels << Entry{kFourLevelTexts[i], QString(), 22 + i};
        }
        fill(m_bitrate, levels);
        m_bitrate->setCurrentIndex(0);
    }
    fillFrameRates(initialFrameRates(m_device, &m_explicit));
    m_fps->setCurrentIndex(m_fps->count() > 0 ? 0 : -1);
    doChannelComboBoxMainresolution();
    updateOptionSwitchRow();

    const bool amr = info.word(ZKDevInfoRecord::kFeatureWord416) & kAmrBit;
    m_form->setRowVisible(m_amrLabel, amr);

    // Connected last, so that filling the lists above starts none of these slots.
    connect(m_channels, &QComboBox::currentIndexChanged, this, &MainStreamPage::doChannelComboBoxChanged);
    connect(m_copy, &QPushButton::clicked, this, &MainStreamPage::copyWindows);
    connect(m_fps, &QComboBox::currentIndexChanged, this, &MainStreamPage::doChannelComboBoxMianfps);
    connect(m_resolution, &QComboBox::currentIndexChanged, this, &MainStreamPage::doChannelComboBoxMainresolution);
    connect(m_mode, &QComboBox::currentIndexChanged, this, &MainStreamPage::doChannelComboBoxMode);
}

void MainStreamPage::buildResolutionList()
{
    fill(m_resolution, MainStreamRules::resolutionList(m_device));
    m_resolution->setCurrentIndex(m_resolution->count() > 0 ? 0 : -1);
    fill(m_mode, MainStreamRules::modeList(m_device));
    m_mode->setCurrentIndex(m_mode->count() > 0 ? 0 : -1);
    m_modeLabel->setText(uiText(modeLabelText(m_device)));
    const bool shown = modeListShown(m_device);
    m_mode->setVisible(shown);
    m_modeLabel->setVisible(shown);
}

// The first m_optionChannels channels show the switch, or all of them when the count is 0: with 4,
// rows 0 to 3 show it, while row 4 hides it and sets it to its first entry, Off.
void MainStreamPage::updateOptionSwitchRow()
{
    const bool shown = m_optionChannels == 0 || m_channels->currentIndex() < m_optionChannels;
    if (!shown)
        m_option->setCurrentIndex(0);
    m_form->setRowVisible(m_option, shown);
}

// Brings the bitrate list in line with the current selection. With keep set the entries stay and
// at most the row changes; a row past the end selects nothing in a new list and is ignored in a
// kept one.
void MainStreamPage::doChannelComboBoxMianfps()
{
    const BitrateList list = MainStreamRules::bitrateList(m_device, selection());
    const QSignalBlocker blocker(m_bitrate);
    if (!list.keep) {
        m_bitrate->clear();
        for (const Entry &e : list.entries)
            m_bitrate->addItem(e.label(), e.data);
        m_bitrate->setCurrentIndex(list.select < m_bitrate->count() ? list.select : -1);
    } else if (list.select >= 0 && list.select < m_bitrate->count()) {
        m_bitrate->setCurrentIndex(list.select);
    }
}

// Chooses the frame rates for the shown resolution, then the row of the stored rate, then the
// bitrates. Values of m outside both branches keep the frame rate list they have.
void MainStreamPage::doChannelComboBoxMainresolution()
{
    const int full = m_device.ntsc() ? 30 : 25;
    const int row = m_resolution->currentIndex();
    const int fr = hasItem(m_current) ? ChannelParams::byteAt(m_items.at(m_current), P::FrameRate) : 0;
    const int m = m_device.m;
    if (m == 8 || m == 10 || m == 12) {
        if (row == 3) {
            if (m_device.slowResolution == 1) {
                fillFrameRates(frameRates(1, 15));
                m_fps->setCurrentIndex(0);
                if (hasItem(m_current) && fr > 14)
                    ChannelParams::setByte(m_items[m_current], P::FrameRate, 15);
            } else if (m_explicit) {
                fillFrameRates(frameRates(1, full));
                m_fps->setCurrentIndex(fr - 1 < m_fps->count() ? fr - 1 : -1);
            }
        } else if (!m_explicit) {
            fillFrameRates(frameRates(1, full));
            m_fps->setCurrentIndex(0);
        } else {
            // This list is searched by value, since its rows need not be the rate minus 1; a rate
            // it lacks falls to the first row.
            fillFrameRates(MainStreamRules::explicitFrameRates());
            const int at = m_fps->findData(fr);
            m_fps->setCurrentIndex(at >= 0 ? at : 0);
        }
    } else if (m == 9) {
        if (m_resolution->currentText() != QLatin1String("1080P")) {
            fillFrameRates(frameRates(1, full));
            m_fps->setCurrentIndex(0);
        } else if (m_device.slowResolution == 2) {
            fillFrameRates(frameRates(1, 15));
            m_fps->setCurrentIndex(fr > 15 ? 14 : 0);
        }
    }
    // In a plain list rate n stands in row n - 1: a stored 25 selects row 24. The signal is
    // blocked, since the bitrates are refreshed at the end anyway.
    if (!m_items.isEmpty() && !m_explicit && fr >= 1 && fr <= m_fps->count()) {
        const QSignalBlocker blocker(m_fps);
        m_fps->setCurrentIndex(fr - 1);
    }
    // Emptying the list makes selection() report no bitrate row, so bitrateList() does not see the
    // choice made under the former resolution.
    if (!m_device.levelEdition() && !m_device.fourLevelEdition()) {
        const QSignalBlocker blocker(m_bitrate);
        m_bitrate->clear();
    }
    doChannelComboBoxMianfps();
}

// Refills the resolutions for the mode and looks up the record's own code in them, falling back to
// the first row. The resolution signal is blocked because its slot would choose frame rates by its
// own rules in the middle of this.
void MainStreamPage::doChannelComboBoxMode()
{
    const int mode = currentMode();
    const QByteArray item = hasItem(m_current) ? m_items.at(m_current) : QByteArray();
    fill(m_resolution, modeResolutionList(m_device, mode));
    {
        const QSignalBlocker blocker(m_resolution);
        const int row = modeResolutionRow(mode, ChannelParams::byteAt(item, P::ResolutionCode),
                                          ChannelParams::byteAt(item, P::Resolution960));
        m_resolution->setCurrentIndex(row >= 0 && row < m_resolution->count() ? row : (m_resolution->count() ? 0 : -1));
    }
    if ((m_device.m == 7 || (m_device.m == 1 && m_device.family == kFamily5)) && m_mode->currentIndex() >= 0) {
        const int max = modeMaxFrameRate(m_device, mode);
        fillFrameRates(frameRates(1, max));
        int fr = ChannelParams::byteAt(item, P::FrameRate);
        // In mode 3 a higher stored rate is shown as 15, row 14, provided the list reaches that
        // far.
        if (mode == 3 && fr > 15)
            fr = 15;
        const QSignalBlocker blocker(m_fps);
        m_fps->setCurrentIndex(fr >= 1 && fr <= m_fps->count() ? fr - 1 : -1);
    }
    doChannelComboBoxMianfps();
}

// Writes what the boxes show into the record of channel, so the boxes have to show that channel,
// and m_current has to equal it because selection() takes the previous bitrate code from
// m_current.
void MainStreamPage::storeChannel(int channel)
{
    if (!hasItem(channel))
        return;
    QByteArray &item = m_items[channel];
    const Selection s = selection();
    const int fps = storedFrameRate(m_device, s);
    if (fps > 0)
        ChannelParams::setByte(item, P::FrameRate, fps);
    const uint32_t code = storedBitrateCode(m_device, s, uint32_t(ChannelParams::intAt(item, P::BitrateCode)));
    if (code != uint32_t(ChannelParams::intAt(item, P::BitrateCode)))
        qCDebug(lcRemoteConfig) << "bitrate code stored as" << code;
    ChannelParams::setInt(item, P::BitrateCode, int32_t(code));
    storeResolution(m_device, s, item);
    ChannelParams::setEntry(item, P::LevelIndex, m_level);
    ChannelParams::setEntry(item, P::OptionSwitch, m_option);
    ChannelParams::setEntry(item, P::AmrSwitch, m_amr);
}

// Fills the boxes in order of dependence: frame rate, then mode or resolution with its lists, then
// bitrate, and the independent entries last. editArmed is off meanwhile and gets its former value
// back, not simply true, so that the loop in writeParam() can keep it off throughout.
void MainStreamPage::showChannel(int channel)
{
    if (!hasItem(channel))
        return;
    // A copy, because doChannelComboBoxMainresolution() may change the record in m_items.
    const QByteArray item = m_items.at(channel);
    const bool armed = editArmed;
    editArmed = false;
    const int fr = ChannelParams::byteAt(item, P::FrameRate);
    const int m = m_device.m;
    // Left out for 7 because doChannelComboBoxMode() fills the frame rates there and selects the
    // row itself.
    if (m != 7) {
        const QSignalBlocker blocker(m_fps);
        if (m_device.singleRate())
            m_fps->setCurrentIndex(m_fps->count() > 0 ? 0 : -1);
        else if (m_explicit && m_resolution->currentIndex() != 3)
            m_fps->setCurrentIndex(m_fps->findData(fr));
        else
            m_fps->setCurrentIndex(fr >= 1 && fr <= m_fps->count() ? fr - 1 : -1);
    }
    if (m == 1 || m == 5 || m == 6 || m == 7) {
        doChannelComboBoxMode();
    } else {
        {
            const QSignalBlocker blocker(m_resolution);
            const int row = shownResolutionRow(m_device, ChannelParams::byteAt(item, P::ResolutionCode));
            m_resolution->setCurrentIndex(row >= 0 && row < m_resolution->count() ? row : -1);
        }
        doChannelComboBoxMainresolution();
    }
    doChannelComboBoxMianfps();
    {
        const QSignalBlocker blocker(m_bitrate);
        Entries shown;
        for (int i = 0; i < m_bitrate->count(); ++i)
            shown << Entry{0, m_bitrate->itemText(i), m_bitrate->itemData(i).toInt()};
        // The rules search the list as it stands in the box, after doChannelComboBoxMianfps() has
        // settled it; a negative answer keeps the row chosen there.
        const int row = shownBitrateRow(m_device, selection(), uint32_t(ChannelParams::intAt(item, P::BitrateCode)), shown);
        if (row >= 0 && row < m_bitrate->count())
            m_bitrate->setCurrentIndex(row);
    }
    ChannelParams::showEntry(m_level, ChannelParams::byteAt(item, P::LevelIndex));
    ChannelParams::showEntry(m_option, ChannelParams::byteAt(item, P::OptionSwitch));
    showStreamMaxima(channel);
    editArmed = armed;
}

// Takes the last entry of each list as its maximum, so it has to run after both lists are final.
void MainStreamPage::showStreamMaxima(int channel)
{
    if (hasItem(channel))
        ChannelParams::showEntry(m_amr, ChannelParams::byteAt(m_items.at(channel), P::AmrSwitch));
    if (m_fps->count() > 0)
        m_maxFps->setText(m_fps->itemText(m_fps->count() - 1) + QLatin1Char(' ') + uiText(kMainStreamPageFpsText));
    if (m_bitrate->count() > 0)
        m_maxBitrate->setText(m_bitrate->itemText(m_bitrate->count() - 1) + QLatin1Char(' ') + uiText(kKbpsText));
}

// Stores the current record if asked, then shows channel. False means the budget refused the
// store: m_current and the boxes are unchanged, and the caller has to put the channel box back.
bool MainStreamPage::changeChannel(int channel, bool store, bool checkBudget)
{
    if (store && hasItem(m_current)) {
        const QByteArray before = m_items.at(m_current);
        storeChannel(m_current);
        if (checkBudget && !checkFrameBudget()) {
            // Only this store is undone: the lists keep the edit so the operator can lower it,
            // and every other channel keeps its edits.
            m_items[m_current] = before;
            return false;
        }
    }
    m_current = channel;
    showChannel(channel);
    return true;
}

// Counts the records in m_items, not the boxes, so an edit has to be stored before this call. A
// refusal tells the operator the budget and what remains of it.
bool MainStreamPage::checkFrameBudget()
{
    const Budget b = frameBudget(currentMode(), m_budget, m_budget960, m_items);
    if (b.ok)
        return true;
    ChannelParams::showNotice(this, uiText(ChannelParams::kNoticeTitle),
                              uiText(kMainStreamPageBudgetText) + QString::number(b.budget) + QLatin1Char('\n') + uiText(kMainStreamPageBudgetLeftText)
                                  + QString::number(b.remaining));
    return false;
}

// Clearing first means a failed query leaves the header empty, which writeParam() takes as nothing
// loaded.
int MainStreamPage::load(bool defaults)
{
    m_header.clear();
    m_items.clear();
    ChannelParams::Records records;
    const int rc = ChannelParams::query(handle, P::kType, P::kHeaderSize, P::kItemSize, m_channelCount, defaults, &records);
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    m_header = records.header;
    m_items = records.items;
    const int m = m_device.m;
    if (m == 1 || m == 5 || m == 6 || m == 7) {
        // The mode has to be set before showChannel(), which reads the resolutions through it. The
        // signal is blocked because showChannel() runs the same slot itself.
        const QSignalBlocker blocker(m_mode);
        const int at = m_mode->findData(modeOf(m_header));
        if (at >= 0)
            m_mode->setCurrentIndex(at);
    }
    const int channel = m_current != 0 ? m_channels->currentIndex() : 0;
    m_current = qMax(0, channel);
    showChannel(m_current);
    editArmed = true;
    setEnabled(true);
    // This load has not written the defaults to the device, so the page counts as edited; being
    // posted, the event arrives after load() has finished.
    if (defaults)
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
    return 0;
}

int MainStreamPage::readParam()
{
    return load(false);
}

int MainStreamPage::loadDefaultParam()
{
    return load(true);
}

// Returns 1 with nothing loaded, -1 when the frame budget refuses, otherwise the result of the
// send. The boxes are stored first, since the current channel's edits may exist only there.
int MainStreamPage::writeParam()
{
    if (m_header.size() != P::kHeaderSize)
        return 1; // nothing loaded: nothing to send
    const QList<QByteArray> before = m_items;
    const int shown = m_current;
    storeChannel(m_current);
    const int m = m_device.m;
    const bool modeRules = m == 1 || m == 5 || m == 6 || m == 7;
    const int mode = currentMode();
    // m_header still holds the mode as last read or sent, so a difference means the operator chose
    // another.
    if (modeRules && mode >= 0 && mode != modeOf(m_header)) {
        // Every channel's resolution is re-encoded under the new mode before it is sent.
        const bool armed = editArmed;
        editArmed = false;
        for (int i = 0; i < m_items.size(); ++i) {
            // selection() and the slots read m_current, so it has to follow the loop.
            m_current = i;
            showChannel(i);
            storeChannel(i);
        }
        m_current = shown;
        showChannel(shown);
        editArmed = armed;
    }
    if (!checkFrameBudget()) {
        // Refused before anything is sent; the lists keep every edit for the operator to lower.
        m_items = before;
        return -1;
    }
    ChannelParams::Records records;
    records.header = m_header;
    if (modeRules && mode >= 0)
        ChannelParams::setByte(records.header, P::ResolutionMode, mode);
    records.items = m_items;
    const int rc = ChannelParams::send(handle, P::kType, records);
    // Kept only after a successful send; after a failure the next write still sees the mode as
    // changed and encodes the records again.
    if (rc == 0)
        m_header = records.header;
    return rc;
}

void MainStreamPage::doChannelComboBoxChanged()
{
    const int row = m_channels->currentIndex();
    if (row == m_current)
        return;
    if (!changeChannel(row, true, true)) {
        const QSignalBlocker blocker(m_channels);
        m_channels->setCurrentIndex(m_current);
        return;
    }
    // Last, because it reads the new channel from the box and may reset the entry showChannel()
    // has just set.
    updateOptionSwitchRow();
}

void MainStreamPage::copyWindows()
{
    if (m_channelCount == 0)
        return;
    m_copyWidget = ChannelParams::openCopy(m_copyWidget, m_copy, m_channels->count(), ~uint64_t(0), m_channels->currentIndex());
    connect(m_copyWidget->okButton, &QPushButton::clicked, this, &MainStreamPage::clickCopyButtonOk);
}

void MainStreamPage::clickCopyButtonOk()
{
    // The edits on screen are stored without a budget check, since the check below covers them
    // together with the copies.
    changeChannel(m_channels->currentIndex(), true, false);
    // Taken after the store, so that undoing the copy keeps the edits on screen in their record.
    const QList<QByteArray> before = m_items;
    const int source = m_current;
    if (hasItem(source)) {
        const QByteArray from = m_items.at(source);
        for (int k : ChannelParams::takeCopyChoice(this, m_copyWidget)) {
            if (k == source || !hasItem(k))
                continue;
            QByteArray copy = from;
            // These four bytes stay the target's own; the copy starts as the whole source record.
            std::memcpy(copy.data() + P::ChannelWord, m_items.at(k).constData() + P::ChannelWord, 4);
            // A source past m_optionChannels does not pass its switch on: with a count of 4,
            // source 3 copies it and source 4 leaves the target's.
            if (source + 1 > m_optionChannels)
                ChannelParams::setByte(copy, P::OptionSwitch, ChannelParams::byteAt(m_items.at(k), P::OptionSwitch));
            m_items[k] = copy;
        }
    }
    if (!checkFrameBudget())
        m_items = before; // only this copy is undone
    if (m_copyWidget)
        m_copyWidget->close();
}

void MainStreamPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
