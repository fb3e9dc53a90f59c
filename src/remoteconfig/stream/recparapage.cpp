/*
 * Edits one device setting block made of a header that holds for the whole device and one record
 * per channel. initPage fills the lists and takes out rows the device kind or its info record
 * rules out; load then fetches the block and shows the header and one channel. The widgets hold
 * one channel at a time, and m_current remembers which, so a channel switch stores the old record
 * before showing the new one. writeParam collects the shown channel and the header before sending
 * everything. The copy handler writes the shown values into other channels' records, in memory
 * only.
 */
#include "recparapage.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/copywidget.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/session/zkdevicemessages.h"
#include "widgets/zkcombobox.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
constexpr int kTitleText = 600;
constexpr int kSetting601Text = 601;
constexpr int kSwitch602Text = 602;
constexpr int kDurationText = 603;
constexpr int kStreamText = 604;
constexpr int kMainStreamText = 605;
constexpr int kSubStreamText = 606;
constexpr int kSwitch607Text = 607;
constexpr int kSetting601Entries[] = {608, 609};
constexpr int kMinutesText = 610;
constexpr int kThirdStreamText = 2188;
constexpr int kOffText = 1493;
constexpr int kOnText = 1494;
constexpr int kChannelRowText = 1489;
constexpr int kShortDurationEdition = 16;
constexpr int kDoubleStreamEdition = 13;
constexpr uint32_t kThirdStreamBit = 0x800; // word at 416
// Offset of a byte in the device info record; when kNoDurationBit is set in it, initPage takes the
// duration row out of the form.
constexpr int kNoDurationByte = 228;
constexpr uint8_t kNoDurationBit = 0x20;
constexpr int kIpRecorderKind = 3;
constexpr int kCameraKind = 4;
// Models that keep switch 607 in each channel's record; for others the device kind decides, see
// perChannelSwitch607.
constexpr uint8_t kPerChannelModels[] = {2, 3, 50};
constexpr int kLabelWidth = 150;
constexpr int kInputWidth = 160;
constexpr int kRowHeight = 23;
} // namespace

// Builds the form with empty lists, because their entries depend on device data that initPage
// reads later.
RecParaPage::RecParaPage(QWidget *parent)
    : ParamLoadPage(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTitleText));
    m_form = new QFormLayout;
    m_form->setHorizontalSpacing(10);
    m_form->setVerticalSpacing(10);
    auto label = [&](int text) {
        auto *l = new QLabel(uiText(text), this);
        l->setFixedSize(kLabelWidth, kRowHeight);
        return l;
    };
    m_channels = new ZkComboBox(this);
    m_channels->setFixedSize(kInputWidth, kRowHeight);
    m_copy = new QPushButton(uiText(ChannelParams::kCopyText), this);
    m_copy->setFixedSize(kLabelWidth, kRowHeight);
    auto *channelRow = new QHBoxLayout;
    channelRow->addWidget(m_channels);
    channelRow->addSpacing(20);
    channelRow->addWidget(m_copy);
    channelRow->addStretch();
    m_form->addRow(label(kChannelRowText), channelRow);
    // Hands the row's label back through out when the caller needs to keep it; only switch 607
    // asks for it.
    auto list = [&](int text, QLabel **out = nullptr) {
        auto *box = new ComboBox(this);
        box->setFixedSize(kInputWidth, kRowHeight);
        QLabel *l = label(text);
        if (out)
            *out = l;
        m_form->addRow(l, box);
        return box;
    };
    m_switch602 = list(kSwitch602Text);
    m_duration = list(kDurationText);
    m_stream = list(kStreamText);
    m_switch607 = list(kSwitch607Text, &m_switch607Label);
    m_setting601 = list(kSetting601Text);

    auto *indent = new QHBoxLayout;
    indent->addSpacing(48);
    indent->addLayout(m_form);
    indent->addStretch();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->addSpacing(6);
    outer->addWidget(infoLabel());
    outer->addSpacing(30);
    outer->addLayout(indent);
    outer->addStretch();
}

RecParaPage::~RecParaPage()
{
    // The copy widget is first made when the user opens it, so this may be null, which delete
    // accepts.
    delete m_copyWidget;
}

// The camera test comes first, so the edition flag has no effect on cameras. The page adds these
// entries without a data value, so only the position tells them apart: the second entry means 10
// minutes on a camera but 30 on a recorder without the short edition.
QList<int> RecParaPage::durations(int kind, bool shortEdition)
{
    if (kind == kCameraKind)
        return {5, 10, 15};
    if (shortEdition)
        return {5, 10, 15, 30};
    return {15, 30, 45, 60};
}

// The main stream is first and exactly one of third stream or sub-stream is second, which
// showChannel relies on when it falls back by position. A word of 0x0800 gives main and third, a
// word of 0 gives main and sub.
QList<QPair<QString, int>> RecParaPage::streams(uint32_t word416, bool doubleStreamEdition)
{
    QList<QPair<QString, int>> entries{{uiText(kMainStreamText), kMainStream}};
    if (word416 & kThirdStreamBit)
        entries.append({uiText(kThirdStreamText), kThirdStream});
    else
        entries.append({uiText(kSubStreamText), kSubStream});
    // Both streams get a value of their own, so the choice survives a save and a reload.
    if (doubleStreamEdition)
        entries.append({QStringLiteral("DoubleStream"), kDoubleStream});
    return entries;
}

// Decides where switch 607 lives: true means each channel's record, false the shared header. load,
// showChannel and writeParam all ask here, so the value is read from one place only.
bool RecParaPage::perChannelSwitch607() const
{
    for (uint8_t model : kPerChannelModels)
        if (m_model == model)
            return true;
    return m_kind == kIpRecorderKind;
}

// Needs the low nibble to be exactly 1: a byte of 0x21 passes, 0x02 does not, though initPage
// treats both as mixed. Without a device block the answer is false.
bool RecParaPage::isHybrid() const
{
    return deviceBlock() && (deviceBlock()->info.byte(ZKDevInfoRecord::kAnalogNibble) & 0x0F) == 1;
}

// Takes the row out of the layout without deleting its widgets, so the other methods can still use
// the list. Both widgets stay children of the page and must be hidden by hand. The label is looked
// up first, since the form no longer knows it once the row is taken.
void RecParaPage::removeRow(QWidget *input)
{
    QWidget *l = m_form->labelForField(input);
    m_form->takeRow(input);
    input->hide();
    if (l)
        l->hide();
}

// Meant to run once per page: it appends entries and connects signals without clearing anything
// first. Without a device block it leaves the lists empty.
void RecParaPage::initPage()
{
    const RemoteDeviceBlock *block = deviceBlock();
    if (!block)
        return;
    m_kind = deviceKind;
    m_model = modelCode;
    const int local = block->info.byte(ZKDevInfoRecord::kAnalogChannels);
    const bool mixed = (block->info.byte(ZKDevInfoRecord::kAnalogNibble) & 0x0F) != 0;
    {
        const QSignalBlocker blocker(m_channels);
        for (int i = 0; i < listChannelCount(); ++i) {
            QString text = uiText(ParamDlg::kChannelText) + QString::number(i + 1);
            if (i >= local && mixed)
                text += QStringLiteral("-IP");
            // The text counts from 1 while the item data keeps the channel number from 0. With 4
            // local channels on a mixed device, number 4 is the first to carry the "-IP" ending.
            m_channels->addItem(text, i);
        }
        m_channels->setCurrentIndex(m_channels->count() > 0 ? 0 : -1);
    }
    for (int text : kSetting601Entries)
        m_setting601->addItem(uiText(text));
    for (ComboBox *box : {m_switch602, m_switch607}) {
        box->addItem(uiText(kOffText));
        box->addItem(uiText(kOnText));
    }
    for (int minutes : durations(m_kind, AppConfig::editionFlag(kShortDurationEdition)))
        m_duration->addItem(QString::number(minutes) + QLatin1Char(' ') + uiText(kMinutesText));
    for (const auto &[text, value] : streams(block->info.word(ZKDevInfoRecord::kFeatureWord416), AppConfig::editionFlag(kDoubleStreamEdition)))
        m_stream->addItem(text, value);
    for (QComboBox *box : {static_cast<QComboBox *>(m_setting601), static_cast<QComboBox *>(m_switch602),
                           static_cast<QComboBox *>(m_switch607), static_cast<QComboBox *>(m_duration),
                           static_cast<QComboBox *>(m_stream)})
        box->setCurrentIndex(0);
    if (block->info.byte(kNoDurationByte) & kNoDurationBit)
        removeRow(m_duration);
    if (!(m_kind == kIpRecorderKind || m_kind == kCameraKind || isHybrid()))
        removeRow(m_stream);
    if (m_kind == kCameraKind) {
        m_copy->hide();
        removeRow(m_switch607);
    }
    // Connected last, so filling the lists above runs no handler.
    connect(m_channels, &QComboBox::currentIndexChanged, this, &RecParaPage::doChannelComboBoxChanged);
    connect(m_copy, &QPushButton::clicked, this, &RecParaPage::copyWindows);
}

// Lists the channels afresh and builds copyTargetMask along with them, one bit per channel, hence
// the limit of 64. Signals stay blocked, so the caller has to show the selected channel itself.
void RecParaPage::rebuildChannelList()
{
    const QSignalBlocker blocker(m_channels);
    // Remembers the channel number and not the list position, because positions shift when a
    // channel drops out of the list.
    const int remembered = m_channels->currentIndex() < 0 ? 0 : ChannelParams::entryChannel(m_channels);
    m_channels->clear();
    copyTargetMask = 0;
    const int count = qMin(listChannelCount(), 64);
    const int local = deviceBlock()->info.byte(ZKDevInfoRecord::kAnalogChannels);
    // An IP recorder lists its connected channels, whatever its mixed-channel nibble says, named
    // as its other pages name them.
    if (m_kind == kIpRecorderKind) {
        // Without channel states the list stays empty. With channels 0, 2 and 5 online, the
        // entries at positions 0 to 2 carry 0, 2 and 5, and the mask becomes 0x25.
        for (int i = 0; channelStates && i < count && i < channelStates->size(); ++i) {
            if (channelStates->at(i).state() != ZKChannelStatus::kOnline)
                continue;
            m_channels->addItem(channelName(i, local), i);
            copyTargetMask |= uint64_t(1) << i;
        }
    } else {
        for (int i = 0; i < count; ++i) {
            m_channels->addItem(channelName(i, local), i);
            // Only channels after the local ones enter the mask: 4 local out of 8 gives 0xF0.
            if (i >= local)
                copyTargetMask |= uint64_t(1) << i;
        }
    }
    int entry = -1;
    // The range is tested before the shift, since shifting a 64-bit value by a negative count or
    // by 64 and more is undefined.
    if (remembered >= 0 && remembered < 64 && ((copyTargetMask >> remembered) & 1u))
        entry = ChannelParams::entryOf(m_channels, remembered);
    if (entry < 0 && m_channels->count() > 0)
        entry = 0;
    m_channels->setCurrentIndex(entry);
    m_current = ChannelParams::entryChannel(m_channels);
}

// Fetches the records, or the defaults, and fills the page from them. A failed query disables the
// page and returns its code before any widget is touched; a later success enables it again.
int RecParaPage::load(bool defaults)
{
    m_model = modelCode;
    const int rc = ChannelParams::query(handle, kParamType, kHeaderSize, kItemSize, listChannelCount(), defaults, &m_records);
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    // Lowered while code fills the widgets, so that these changes do not count as edits, then put
    // back; showChannel does the same.
    const bool armed = editArmed;
    editArmed = false;
    ChannelParams::showEntry(m_setting601, ChannelParams::byteAt(m_records.header, kHeaderSetting601));
    ChannelParams::showEntry(m_duration, ChannelParams::byteAt(m_records.header, kHeaderDuration));
    if (!perChannelSwitch607())
        ChannelParams::showEntry(m_switch607, ChannelParams::byteAt(m_records.header, kHeaderSwitch607));
    editArmed = armed;
    // Loading defaults keeps the present channel list; only a real read on an IP or hybrid
    // recorder rebuilds it.
    if (!defaults && (m_kind == kIpRecorderKind || isHybrid())) {
        rebuildChannelList();
    } else {
        copyTargetMask = ChannelParams::chooseAnyChannel(m_channels);
    }
    m_current = ChannelParams::entryChannel(m_channels);
    // Called directly because rebuilding the list with blocked signals does not trigger the
    // channel handler.
    showChannel(m_current);
    editArmed = true;
    setEnabled(true);
    return 0;
}

// Takes the values from the widgets, whichever channel they were loaded for. The copy handler
// depends on this to put the shown values into another channel's record.
void RecParaPage::storeChannel(int channel)
{
    // Only the record of the channel shown is written, by its channel number.
    if (channel < 0 || channel >= m_records.items.size())
        return;
    QByteArray &r = m_records.items[channel];
    ChannelParams::setEntry(r, kSwitch602, m_switch602);
    // With nothing selected the record keeps its stream byte. The value comes from the entry's
    // data, not its position, as the second entry can stand for either of two streams.
    if (m_stream->currentIndex() >= 0)
        ChannelParams::setByte(r, kStream, m_stream->currentData().toInt());
    ChannelParams::setEntry(r, kSwitch607, m_switch607);
}

void RecParaPage::showChannel(int channel)
{
    if (channel < 0 || channel >= m_records.items.size())
        return;
    const QByteArray &r = m_records.items.at(channel);
    const bool armed = editArmed;
    editArmed = false;
    ChannelParams::showEntry(m_switch602, ChannelParams::byteAt(r, kSwitch602));
    const int stream = ChannelParams::byteAt(r, kStream);
    // A stored value that no entry carries still selects something: 0 picks the first entry,
    // anything else the second, or the first if the list has just one.
    if (!ChannelParams::selectByData(m_stream, stream))
        m_stream->setCurrentIndex(stream == 0 || m_stream->count() < 2 ? 0 : 1);
    if (perChannelSwitch607())
        ChannelParams::showEntry(m_switch607, ChannelParams::byteAt(r, kSwitch607));
    editArmed = armed;
}

// Runs on each change of the channel list. Before the first load there are no records, so it only
// notes the channel.
void RecParaPage::doChannelComboBoxChanged()
{
    const int channel = ChannelParams::entryChannel(m_channels);
    if (m_records.items.isEmpty()) {
        m_current = channel;
        return;
    }
    // Must come before showChannel, which overwrites the widgets. Going from channel 0 to 3 saves
    // the edits into record 0, then shows record 3.
    if (channel != m_current)
        storeChannel(m_current);
    showChannel(channel);
    m_current = channel;
}

// Edits to the shown channel exist only in the widgets until now, while those of channels left
// earlier were stored on the switch. The header has no such step, so its lists are collected here
// too.
int RecParaPage::writeParam()
{
    storeChannel(ChannelParams::entryChannel(m_channels));
    ChannelParams::setEntry(m_records.header, kHeaderSetting601, m_setting601);
    ChannelParams::setEntry(m_records.header, kHeaderDuration, m_duration);
    if (!perChannelSwitch607())
        ChannelParams::setEntry(m_records.header, kHeaderSwitch607, m_switch607);
    return ChannelParams::send(handle, kParamType, m_records);
}

void RecParaPage::copyWindows()
{
    if (listChannelCount() == 0)
        return;
    m_copyWidget = ChannelParams::openCopy(m_copyWidget, m_copy, listChannelCount(), ~uint64_t(0),
                                           ChannelParams::entryChannel(m_channels));
    connect(m_copyWidget->okButton, &QPushButton::clicked, this, &RecParaPage::clickCopyButtonOk);
}

// Skips the source channel and numbers beyond the records. With channel 0 shown and 0, 2 and 3
// chosen, records 2 and 3 receive the widget values; the device gets them at the next writeParam.
void RecParaPage::clickCopyButtonOk()
{
    if (listChannelCount() == 0)
        return;
    const int from = ChannelParams::entryChannel(m_channels);
    for (int channel : ChannelParams::takeCopyChoice(this, m_copyWidget)) {
        if (channel == from || channel >= m_records.items.size())
            continue;
        storeChannel(channel);
    }
    m_copyWidget->close();
}

// Reacts to the page-modified event alone and passes it on with this page's index.
void RecParaPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
