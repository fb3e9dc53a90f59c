/*
 * Edits the recorder's live display settings through one set of widgets shared by all channels.
 * initPage fills the lists and must run before load, which fetches the header and channel records
 * into m_records and shows the selected channel. From then on m_records is the working copy:
 * changing channel stores the widgets into the record being left and then shows the new one.
 * writeParam stores the visible channel and sends the header and records together. m_current
 * remembers which channel the widgets belong to, and editArmed is switched off while the code
 * itself fills them.
 */
#include "livepage.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/copywidget.h"

#include "common/uitexttable.h"
#include "device/session/zkdevicemessages.h"
#include "widgets/zkcombobox.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kTitleText = 231;
constexpr int kNameText = 232;
constexpr int kPositionText = 233;
constexpr int kDisplayText = 234;
constexpr int kSettingAText = 236;
constexpr int kSettingBText = 237;
// The order is the stored value: a position byte of 0 selects the first entry, 4 the last.
constexpr int kPositionEntries[] = {238, 239, 240, 241, 1497};
constexpr int kOffText = 1493;
constexpr int kOnText = 1494;
constexpr int kLabelWidth = 160;
constexpr int kInputWidth = 120;
constexpr int kRowHeight = 23;
constexpr int kLeftIndent = 48;

} // namespace

// Builds the widgets with empty lists; their entries depend on the device and are added in
// initPage.
LivePage::LivePage(QWidget *parent)
    : ParamLoadPage(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTitleText));

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(8);
    auto addRow = [&](int row, int text, QWidget *input) {
        auto *label = new QLabel(uiText(text), this);
        label->setFixedSize(kLabelWidth, kRowHeight);
        input->setFixedSize(kInputWidth, kRowHeight);
        grid->addWidget(label, row, 0);
        grid->addWidget(input, row, 2);
    };
    m_channels = new ZkComboBox(this);
    addRow(0, ParamDlg::kChannelText, m_channels);
    m_copy = new QPushButton(uiText(ChannelParams::kCopyText), this);
    m_copy->setFixedSize(kInputWidth, kRowHeight);
    grid->addWidget(m_copy, 0, 3);
    m_name = new LineEdit(this, kShortNameLimit);
    addRow(1, kNameText, m_name);
    m_position = new ComboBox(this);
    addRow(2, kPositionText, m_position);
    m_display = new ComboBox(this);
    addRow(3, kDisplayText, m_display);
    m_settingA = new ComboBox(this);
    addRow(4, kSettingAText, m_settingA);
    m_settingB = new ComboBox(this);
    addRow(5, kSettingBText, m_settingB);
    grid->setColumnMinimumWidth(1, 0);
    // Column 4 holds no widget and takes the spare width, so the fixed-size inputs stay at the
    // left.
    grid->setColumnStretch(4, 1);

    auto *indent = new QHBoxLayout;
    indent->addSpacing(kLeftIndent);
    indent->addLayout(grid);
    auto *outer = new QVBoxLayout(this);
    outer->addSpacing(6);
    outer->addWidget(infoLabel());
    outer->addSpacing(30);
    outer->addLayout(indent);
    outer->addStretch();
}

LivePage::~LivePage()
{
    // The pointer is still null if the copy window was never opened, which delete accepts.
    delete m_copyWidget;
}

// Decides which name field of the record is read and written and how many bytes may be typed.
// Without a device block the short field is used.
bool LivePage::longNames() const
{
    return deviceBlock() && (deviceBlock()->info.byte(kLongNameCapability) & kLongNameBit);
}

void LivePage::initPage()
{
    const RemoteDeviceBlock *block = deviceBlock();
    // Without device information the lists stay empty and no signal is connected.
    if (!block)
        return;
    const int local = block->info.byte(ZKDevInfoRecord::kAnalogChannels);
    // Only the low four bits of this byte count. When they are zero, the channels after the analog
    // ones are listed as plain channels, without needing their states.
    const bool mixed = (block->info.byte(ZKDevInfoRecord::kAnalogNibble) & 0x0F) != 0;
    {
        // Adding the first item to an empty box changes its index. With signals blocked and
        // comboBoxChanged connected only at the end, filling the list cannot store or show a
        // channel.
        const QSignalBlocker blocker(m_channels);
        const int count = listChannelCount();
        for (int i = 0; i < count; ++i) {
            QString text = uiText(ParamDlg::kChannelText) + QString::number(i + 1);
            if (i >= local && mixed) {
                // Without the channel states the IP channels cannot be named: the list ends.
                if (!channelStates || i >= channelStates->size())
                    break;
                // With 4 analog channels and states for 6, channels 5 and 6 are listed, marked -IP
                // if online, and the list stops before channel 7.
                if (channelStates->at(i).state() == ZKChannelStatus::kOnline)
                    text += QStringLiteral("-IP");
            }
            // Items are added without gaps, so the list index equals the channel number. The rest
            // of the page relies on this when it uses currentIndex to pick a record.
            m_channels->addItem(text, i);
        }
        m_channels->setCurrentIndex(m_channels->count() > 0 ? 0 : -1);
    }
    for (int text : kPositionEntries)
        m_position->addItem(uiText(text));
    // On comes first here, so a display byte of 0 means the name is shown. The two settings below
    // have it the other way round: 0 is off, 1 is on.
    m_display->addItem(uiText(kOnText));
    m_display->addItem(uiText(kOffText));
    for (ComboBox *box : {m_settingA, m_settingB}) {
        box->addItem(uiText(kOffText));
        box->addItem(uiText(kOnText));
    }
    // The constructor set the limit for short names; it can be widened only now that the
    // capability byte is known.
    if (longNames())
        m_name->setMaxBytes(kLongNameWidth);
    connect(m_channels, &QComboBox::currentIndexChanged, this, &LivePage::comboBoxChanged);
    connect(m_copy, &QPushButton::clicked, this, &LivePage::copyWindows);
}

int LivePage::load(bool defaults)
{
    // perChannelSettingB tests m_model, so the model has to be known before the header is shown.
    m_model = modelCode;
    const int rc = ChannelParams::query(handle, kParamType, kHeaderSize, kItemSize, listChannelCount(), defaults, &m_records);
    // A failed query leaves the page disabled, and the widgets keep what they showed before.
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    const bool armed = editArmed;
    editArmed = false;
    const int a = ChannelParams::byteAt(m_records.header, kHeaderSettingA);
    // A byte above 1 has no entry, so the box is left without a selection instead of showing a
    // wrong value.
    m_settingA->setCurrentIndex(a <= 1 ? a : -1);
    // On models that keep setting B per channel, showChannel fills this box from the channel
    // record instead.
    if (!perChannelSettingB()) {
        const int b = ChannelParams::byteAt(m_records.header, kHeaderSettingB);
        m_settingB->setCurrentIndex(b <= 1 ? b : -1);
    }
    editArmed = armed;
    // Must not store: the widgets still hold the contents from before the query and would
    // overwrite the record just loaded.
    showChannel(m_channels->currentIndex(), false);
    // Armed only after the widgets hold the loaded values, so later changes are the user's.
    editArmed = true;
    setEnabled(true);
    return 0;
}

// Moves the widgets' values into the record in memory; sending is left to writeParam. A channel
// without a record is ignored.
void LivePage::storeChannel(int channel)
{
    if (channel < 0 || channel >= m_records.items.size())
        return;
    QByteArray &r = m_records.items[channel];
    ChannelParams::setEntry(r, kNamePosition, m_position);
    ChannelParams::setEntry(r, kNameDisplay, m_display);
    ChannelParams::setEntry(r, kSettingA, m_settingA);
    ChannelParams::setEntry(r, kSettingB, m_settingB);
    // The name is the channel's own edit too: it goes with the channel when the list moves on.
    if (longNames())
        ChannelParams::setText(r, kLongName, kLongNameWidth, m_name->text());
    else
        ChannelParams::setText(r, kShortName, kShortNameWidth, m_name->text());
}

void LivePage::showChannel(int channel, bool store)
{
    if (m_records.items.isEmpty())
        return;
    // Has to come before the widgets are refilled. Going from channel 2 to 3 saves the edits in
    // record 2, then shows record 3.
    if (store)
        storeChannel(m_current);
    // Set even for a channel without a record. The widgets then still show the old channel, and
    // storeChannel's range check keeps them from being written anywhere.
    m_current = channel;
    if (channel < 0 || channel >= m_records.items.size())
        return; // a channel the device sent no record of shows nothing new
    const QByteArray &r = m_records.items.at(channel);
    const bool armed = editArmed;
    editArmed = false;
    m_display->setCurrentIndex(ChannelParams::byteAt(r, kNameDisplay) <= 1 ? ChannelParams::byteAt(r, kNameDisplay) : -1);
    // The limit follows the number of entries: with five positions a byte of 5 or more clears the
    // selection.
    m_position->setCurrentIndex(ChannelParams::byteAt(r, kNamePosition) < m_position->count() ? ChannelParams::byteAt(r, kNamePosition) : -1);
    if (perChannelSettingB())
        m_settingB->setCurrentIndex(ChannelParams::byteAt(r, kSettingB) <= 1 ? ChannelParams::byteAt(r, kSettingB) : -1);
    m_name->setText(longNames() ? ChannelParams::textAt(r, kLongName, kLongNameWidth)
                                : ChannelParams::textAt(r, kShortName, kShortNameWidth));
    editArmed = armed;
}

void LivePage::comboBoxChanged()
{
    // The list already stands on the new channel at this point, while m_current still names the
    // one whose values are in the widgets.
    showChannel(m_channels->currentIndex(), true);
}

int LivePage::writeParam()
{
    const int channel = m_channels->currentIndex();
    // The visible channel's edits exist only in the widgets until now; channels visited earlier
    // were stored when the list moved on.
    storeChannel(channel);
    if (channel >= 0 && channel < m_records.items.size())
        m_current = channel;
    ChannelParams::setEntry(m_records.header, kHeaderSettingA, m_settingA);
    // On per-channel models the header's byte for setting B goes back as it was received.
    if (!perChannelSettingB())
        ChannelParams::setEntry(m_records.header, kHeaderSettingB, m_settingB);
    return ChannelParams::send(handle, kParamType, m_records);
}

void LivePage::copyWindows()
{
    if (listChannelCount() == 0)
        return;
    m_copyWidget = ChannelParams::openCopy(m_copyWidget, m_copy, listChannelCount(), ~uint64_t(0), m_channels->currentIndex());
    // Connected after openCopy, because the window it returns is the one whose button counts.
    connect(m_copyWidget->okButton, &QPushButton::clicked, this, &LivePage::clickCopyButtonOk);
}

// Copies the name's position and display switch as they stand in the widgets, edits not yet stored
// included. Names and the two settings stay each channel's own. The records change in memory and
// go out with the next writeParam.
void LivePage::clickCopyButtonOk()
{
    const int from = m_channels->currentIndex();
    for (int channel : ChannelParams::takeCopyChoice(this, m_copyWidget)) {
        // The source channel needs no copy, since its record is filled from the same widgets when
        // it is stored.
        if (channel == from || channel >= m_records.items.size())
            continue;
        QByteArray &r = m_records.items[channel];
        ChannelParams::setEntry(r, kNamePosition, m_position);
        ChannelParams::setEntry(r, kNameDisplay, m_display);
    }
    m_copyWidget->close();
}

void LivePage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
