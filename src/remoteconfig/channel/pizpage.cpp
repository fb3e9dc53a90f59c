/*
 * Edits the serial port, protocol and address settings that a recorder keeps for its channels.
 * initPage fills the lists, load fetches the records into m_records, and from then on edits live
 * in memory until writeParam sends them. Changing the channel stores the widgets into the record
 * of the entry left behind and shows the record of the new one. m_previous is that earlier
 * position in the channel list, not a channel number, and -1 means there is nothing to store. On
 * recorders of kind 3, copyTargetMask decides which channels can be selected.
 */
#include "pizpage.h"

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
constexpr int kPIZPageTitleText = 372;
constexpr int kProtocolText = 373;
constexpr int kBaudText = 374;
constexpr int kDataBitsText = 375;
constexpr int kStopBitsText = 376;
constexpr int kParityText = 377;
constexpr int kSwitchText = 378;
constexpr int kAddressText = 379;
constexpr int kDuplicateText = 397;
constexpr int kSignalText = 1837;
constexpr int kChannelRowText = 1489;
// The order in these tables matters: showChannel uses a record's byte as the position in the list,
// so moving an entry would give stored values another meaning.
constexpr int kBaudEntries[] = {382, 383, 384, 385};
constexpr int kDataBitsEntries[] = {391, 390, 389, 388};
constexpr int kStopBitsEntries[] = {386, 387};
constexpr int kParityEntries[] = {392, 393, 394, 395, 396};
constexpr int kSwitchEntries[] = {1493, 1494};
constexpr int kSignalEntries[] = {1838, 1839};
constexpr int kPelcoD = 380;
constexpr int kPelcoP = 381;
constexpr uint8_t kCoaxBit247 = 0x08;
constexpr uint32_t kTwoCoaxBit416 = 0x80;
constexpr uint32_t kPtzAbility = 0x400; // status word at 44: the channel takes PTZ settings
constexpr int kSwitchHiddenEdition = 18;
constexpr int kCameraKind = 4;
constexpr int kIpRecorderKind = 3;
constexpr int kMixedKind = 6;
constexpr int kPIZPageInputWidth = 160;
constexpr int kPIZPageRowHeight = 23;


} // namespace

PIZPage::PIZPage(QWidget *parent)
    : ParamLoadPage(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kPIZPageTitleText));

    m_form = new QFormLayout;
    m_form->setContentsMargins(8, 8, 8, 8);
    m_form->setHorizontalSpacing(83);
    m_form->setVerticalSpacing(10);

    m_channels = new ZkComboBox(this);
    m_channels->setFixedSize(kPIZPageInputWidth, kPIZPageRowHeight);
    m_copy = new QPushButton(uiText(ChannelParams::kCopyText), this);
    m_copy->setFixedSize(kPIZPageInputWidth, kPIZPageRowHeight);
    auto *channelRow = new QHBoxLayout;
    channelRow->addWidget(m_channels);
    channelRow->addSpacing(20);
    channelRow->addWidget(m_copy);
    channelRow->addStretch();
    m_form->addRow(new QLabel(uiText(kChannelRowText), this), channelRow);

    // Builds one labelled row. The label is handed back where it must later be hidden or greyed
    // together with its box.
    auto makeList = [&](int labelText, QLabel **label) {
        auto *box = new ComboBox(this);
        box->setFixedSize(kPIZPageInputWidth, kPIZPageRowHeight);
        auto *l = new QLabel(uiText(labelText), this);
        if (label)
            *label = l;
        m_form->addRow(l, box);
        return box;
    };
    m_signal = makeList(kSignalText, &m_signalLabel);
    QLabel *label = nullptr;
    m_protocol = makeList(kProtocolText, &label);
    // These labels are greyed along with their boxes by doSignalTypeChanged. The signal row's own
    // label stays out, since that row must remain usable to switch back.
    m_serialLabels << label;
    m_baud = makeList(kBaudText, &label);
    m_serialLabels << label;
    m_dataBits = makeList(kDataBitsText, &label);
    m_serialLabels << label;
    m_stopBits = makeList(kStopBitsText, &label);
    m_serialLabels << label;
    m_parity = makeList(kParityText, &label);
    m_serialLabels << label;
    m_switch = makeList(kSwitchText, &m_switchLabel);
    m_serialLabels << m_switchLabel;
    m_address = makeList(kAddressText, &label);
    m_serialLabels << label;
    // Hidden until initPage or a channel change finds that the row applies.
    setSignalRowVisible(false);

    if (AppConfig::editionFlag(kSwitchHiddenEdition)) {
        // takeRow removes the row from the layout but keeps its widgets alive. That is needed
        // because showChannel and storeChannel go on using m_switch, so the hidden value still
        // passes through.
        m_form->takeRow(m_switch);
        m_switch->hide();
        m_switchLabel->hide();
    }

    auto *indent = new QHBoxLayout;
    indent->addSpacing(50);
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

PIZPage::~PIZPage()
{
    delete m_copyWidget;
}

void PIZPage::setSignalRowVisible(bool on)
{
    m_signal->setVisible(on);
    m_signalLabel->setVisible(on);
}

// Pairs each protocol's text with the value written to the record. The value travels as item data
// because the list's length depends on the device.
QList<QPair<QString, int>> PIZPage::protocolEntries(int kind, uint8_t byte247, uint32_t word416)
{
    QList<QPair<QString, int>> entries{{uiText(kPelcoD), 0}, {uiText(kPelcoP), 1}};
    // With bit 0x08 set on a kind other than 4, word416 = 0x80 gives four entries (two Pelco,
    // COAX1, COAX2) and word416 = 0 gives three.
    if ((byte247 & kCoaxBit247) && kind != kCameraKind) {
        if (word416 & kTwoCoaxBit416) {
            entries.append({QStringLiteral("COAX1"), kCoax});
            entries.append({QStringLiteral("COAX2"), kCoax2});
        } else {
            entries.append({QStringLiteral("COAX"), kCoax});
        }
    }
    return entries;
}

void PIZPage::fillProtocols(bool plainOnly)
{
    const QSignalBlocker blocker(m_protocol);
    // The value is remembered rather than the position, as the new list may be shorter.
    const int shown = m_protocol->currentData().isValid() ? m_protocol->currentData().toInt() : -1;
    m_protocol->clear();
    const RemoteDeviceBlock *block = deviceBlock();
    // Kind 4 with zero flags yields just the two Pelco entries, which also serves when no device
    // block is there.
    const auto entries = plainOnly || !block
                             ? protocolEntries(kCameraKind, 0, 0)
                             : protocolEntries(deviceKind, block->info.byte(ZKDevInfoRecord::kChannelFlags247),
                                               block->info.word(ZKDevInfoRecord::kFeatureWord416));
    for (const auto &[text, value] : entries)
        m_protocol->addItem(text, value);
    // A value the new list lacks, such as a coaxial one after a change to the plain list, falls
    // back to the first entry.
    if (!ChannelParams::selectByData(m_protocol, shown))
        m_protocol->setCurrentIndex(0);
}

void PIZPage::initPage()
{
    const RemoteDeviceBlock *block = deviceBlock();
    if (!block)
        return;
    const int count = listChannelCount();
    const int local = block->info.byte(ZKDevInfoRecord::kAnalogChannels);
    const bool mixed = (block->info.byte(ZKDevInfoRecord::kAnalogNibble) & 0x0F) != 0;
    {
        const QSignalBlocker blocker(m_channels);
        for (int i = 0; i < count; ++i) {
            // The item data is the channel index, while the text of an IP channel counts from the
            // first one after the local inputs. With 4 local inputs, index 5 is shown as IP
            // channel 2. IP channels that are not online get no entry, so positions and channel
            // indexes can differ.
            if (!mixed || i < local) {
                m_channels->addItem(uiText(ParamDlg::kChannelText) + QString::number(i + 1), i);
            } else if (channelStates && i < channelStates->size()
                       && channelStates->at(i).state() == ZKChannelStatus::kOnline) {
                m_channels->addItem(QStringLiteral("IP ") + uiText(ParamDlg::kChannelText) + QString::number(i - local + 1), i);
            }
        }
        m_channels->setCurrentIndex(m_channels->count() > 0 ? 0 : -1);
    }
    fillProtocols(false);
    auto fill = [](QComboBox *box, const auto &texts) {
        for (int text : texts)
            box->addItem(uiText(text));
        box->setCurrentIndex(0);
    };
    fill(m_baud, kBaudEntries);
    fill(m_dataBits, kDataBitsEntries);
    fill(m_stopBits, kStopBitsEntries);
    fill(m_parity, kParityEntries);
    fill(m_switch, kSwitchEntries);
    fill(m_signal, kSignalEntries);
    // Entry 0 is address 1; storing and showing shift by one accordingly.
    for (int a = 1; a <= kMaxAddress; ++a)
        m_address->addItem(QString::number(a));
    m_address->setCurrentIndex(0);
    // The signal type is a property of a local (analog) input: a recorder with only IP
    // channels has none to choose.
    if (deviceKind == kIpRecorderKind && local != 0)
        setSignalRowVisible(true);
    // Connected after the lists are filled, so that filling them runs none of these handlers.
    connect(m_channels, &QComboBox::currentIndexChanged, this, &PIZPage::doChannelComboBoxChanged);
    connect(m_copy, &QPushButton::clicked, this, &PIZPage::copyWindows);
    connect(m_signal, &QComboBox::currentIndexChanged, this, &PIZPage::doSignalTypeChanged);
}

void PIZPage::doSignalTypeChanged()
{
    // Only the first signal type uses the serial settings; with any other selection, or none, they
    // are greyed but keep their values.
    const bool serial = m_signal->currentIndex() == 0;
    for (QWidget *w : std::initializer_list<QWidget *>{m_protocol, m_baud, m_dataBits, m_stopBits, m_parity, m_switch, m_address})
        w->setEnabled(serial);
    for (QLabel *l : std::as_const(m_serialLabels))
        l->setEnabled(serial);
}

// Lists the online channels afresh and sets a mask bit for those that take PTZ settings. The
// previously selected channel stays current if its bit is set, otherwise the first entry with a
// bit is taken, or none. With channels 0, 2 and 5 online and PTZ on 2 and 5, the mask is 0x24; if
// channel 0 was selected, entry 1 (channel 2) becomes current.
void PIZPage::rebuildConnectedChannels()
{
    // Keeps doChannelComboBoxChanged from running against a half-built list and mask; load calls
    // it afterwards.
    const QSignalBlocker blocker(m_channels);
    const int remembered = qMax(0, ChannelParams::entryChannel(m_channels));
    m_channels->clear();
    copyTargetMask = 0;
    // The mask has 64 bits, one for each channel index.
    const int count = qMin(listChannelCount(), 64);
    for (int i = 0; channelStates && i < count && i < channelStates->size(); ++i) {
        const ZKChannelStatus &status = channelStates->at(i);
        if (status.state() != ZKChannelStatus::kOnline)
            continue;
        m_channels->addItem(uiText(ParamDlg::kChannelText) + QString::number(i + 1), i);
        if (status.word(ZKChannelStatus::kAbilityOffset) & kPtzAbility)
            copyTargetMask |= uint64_t(1) << i;
    }
    int current = -1;
    if (remembered < 64 && ((copyTargetMask >> remembered) & 1u))
        current = ChannelParams::entryOf(m_channels, remembered);
    for (int e = 0; current < 0 && e < m_channels->count(); ++e) {
        const int ch = m_channels->itemData(e).toInt();
        if ((copyTargetMask >> ch) & 1u)
            current = e;
    }
    m_channels->setCurrentIndex(current);
    // The old position may now belong to another channel, and storing through it would overwrite
    // the wrong record.
    m_previous = -1;
}

// Fetches the records, settles which channel is current, then shows it. On failure the page is
// disabled and the query's code returned; a later successful load enables it again.
int PIZPage::load(bool defaults)
{
    const int rc = ChannelParams::query(handle, kParamType, 0, kItemSize, listChannelCount(), defaults, &m_records);
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    if (deviceKind == kIpRecorderKind) {
        rebuildConnectedChannels();
    } else {
        copyTargetMask = ChannelParams::chooseAnyChannel(m_channels);
    }
    // A load shows the current channel without storing the widgets first.
    m_previous = -1;
    // Called directly because a selection that did not change sends no signal, yet the records
    // behind it are new.
    doChannelComboBoxChanged();
    editArmed = true;
    setEnabled(true);
    return 0;
}

// Copies the widgets into the channel's record in memory; nothing is sent. An index outside the
// records, such as -1 for an empty list, is ignored.
void PIZPage::storeChannel(int channel)
{
    if (channel < 0 || channel >= m_records.items.size())
        return;
    QByteArray &r = m_records.items[channel];
    if (m_protocol->currentIndex() >= 0)
        ChannelParams::setByte(r, kProtocol, m_protocol->currentData().toInt());
    ChannelParams::setEntry(r, kBaudRate, m_baud);
    ChannelParams::setEntry(r, kDataBits, m_dataBits);
    ChannelParams::setEntry(r, kStopBits, m_stopBits);
    ChannelParams::setEntry(r, kParity, m_parity);
    ChannelParams::setEntry(r, kSwitch, m_switch);
    // The signal type occupies the top two bits and the low six are kept: 0x05 with entry 1
    // becomes 0x45.
    if (m_signal->currentIndex() >= 0)
        ChannelParams::setByte(r, kSignalType, (ChannelParams::byteAt(r, kSignalType) & 0x3F) | (m_signal->currentIndex() << 6));
    if (m_address->currentIndex() >= 0)
        ChannelParams::setInt(r, kAddress, m_address->currentIndex() + 1);
}

void PIZPage::showChannel(int channel)
{
    if (channel < 0 || channel >= m_records.items.size())
        return;
    const QByteArray &r = m_records.items.at(channel);
    // The flag is cleared while the record's values go into the widgets, then returns to what it
    // was, so showing a channel does not arm a page that was not armed.
    const bool armed = editArmed;
    editArmed = false;
    ChannelParams::showEntry(m_baud, ChannelParams::byteAt(r, kBaudRate));
    ChannelParams::showEntry(m_parity, ChannelParams::byteAt(r, kParity));
    ChannelParams::showEntry(m_dataBits, ChannelParams::byteAt(r, kDataBits));
    ChannelParams::showEntry(m_stopBits, ChannelParams::byteAt(r, kStopBits));
    ChannelParams::showEntry(m_switch, ChannelParams::byteAt(r, kSwitch));
    // Looked up by item data, unlike the other lists, because the protocol's value need not equal
    // its position.
    ChannelParams::selectByData(m_protocol, ChannelParams::byteAt(r, kProtocol));
    ChannelParams::showEntry(m_address, ChannelParams::intAt(r, kAddress) - 1);
    ChannelParams::showEntry(m_signal, ChannelParams::byteAt(r, kSignalType) >> 6);
    // Needed even if the signal entry stayed the same, as then no signal runs it and the greying
    // could be out of step with the record.
    doSignalTypeChanged();
    editArmed = armed;
}

void PIZPage::doChannelComboBoxChanged()
{
    const int entry = m_channels->currentIndex();
    const int channel = ChannelParams::entryChannel(m_channels);
    // A channel without its mask bit is turned down before any record is touched, and m_previous
    // stays as it was. The test against 64 comes first because shifting a 64-bit value by 64 or
    // more is undefined.
    if (deviceKind == kIpRecorderKind && channel >= 0 && (channel >= 64 || !((copyTargetMask >> channel) & 1u))) {
        ChannelParams::refuseChannel(m_channels, m_previous, channel);
        return;
    }
    if (deviceKind == kMixedKind) {
        // The prefix is the literal initPage puts before IP channels, so changing the entry texts
        // there changes this test too.
        const bool ipWithLocal = m_channels->currentText().startsWith(QLatin1String("IP"))
                                 && deviceBlock() && deviceBlock()->info.byte(ZKDevInfoRecord::kAnalogChannels) != 0;
        setSignalRowVisible(ipWithLocal);
        fillProtocols(ipWithLocal);
    }
    if (!m_records.items.isEmpty()) {
        // Skipped after a load, when m_previous is -1, and when the entry is unchanged; otherwise
        // the widgets would overwrite the record about to be shown.
        if (m_previous >= 0 && m_previous != entry)
            storeChannel(m_channels->itemData(m_previous).toInt());
        showChannel(channel);
    }
    m_previous = entry;
}

bool PIZPage::hasDuplicateAddress() const
{
    // Indexed directly by address; 257 slots make 256 a valid index and leave slot 0 unused.
    std::array<bool, 257> seen{};
    for (const QByteArray &r : m_records.items) {
        // Only channels whose switch value is 1 compete. Two channels at address 5 clash if both
        // have it, but not if one is at 0.
        if (ChannelParams::byteAt(r, kSwitch) != 1)
            continue;
        const int32_t address = ChannelParams::intAt(r, kAddress);
        // Also guards the array index, since the address comes straight from the record.
        if (address < 1 || address > 256)
            continue;
        if (seen[size_t(address)])
            return true;
        seen[size_t(address)] = true;
    }
    return false;
}

int PIZPage::writeParam()
{
    // The visible channel's edits are still only in the widgets, as they are stored just on a
    // channel change; without this they would miss both the check and the send.
    storeChannel(ChannelParams::entryChannel(m_channels));
    if (hasDuplicateAddress()) {
        // The edits stay so that the operator can give one of the channels another address.
        ChannelParams::showNotice(this, uiText(ChannelParams::kNoticeTitle), uiText(kDuplicateText));
        // Returned before anything is sent, so a clash in one pair of channels holds back the
        // whole set.
        return -1;
    }
    return ChannelParams::send(handle, kParamType, m_records);
}

void PIZPage::copyWindows()
{
    if (listChannelCount() == 0)
        return;
    m_copyWidget = ChannelParams::openCopy(m_copyWidget, m_copy, listChannelCount(), ~uint64_t(0),
                                           ChannelParams::entryChannel(m_channels));
    connect(m_copyWidget->okButton, &QPushButton::clicked, this, &PIZPage::clickCopyButtonOk);
}

// Copies from the widgets, not from the source record, so edits not yet stored go along. The
// address is left out: channels sharing one would make hasDuplicateAddress stop the save. The
// targets change only in memory until writeParam.
void PIZPage::clickCopyButtonOk()
{
    const int from = ChannelParams::entryChannel(m_channels);
    for (int channel : ChannelParams::takeCopyChoice(this, m_copyWidget)) {
        // The source needs no copy, and a chosen channel beyond the loaded records has nothing to
        // write to.
        if (channel == from || channel >= m_records.items.size())
            continue;
        QByteArray &r = m_records.items[channel];
        if (m_protocol->currentIndex() >= 0)
            ChannelParams::setByte(r, kProtocol, m_protocol->currentData().toInt());
        ChannelParams::setEntry(r, kBaudRate, m_baud);
        ChannelParams::setEntry(r, kDataBits, m_dataBits);
        ChannelParams::setEntry(r, kStopBits, m_stopBits);
        ChannelParams::setEntry(r, kParity, m_parity);
        ChannelParams::setEntry(r, kSwitch, m_switch);
        // Replaces the target's top two bits and leaves its own low six alone.
        if (m_signal->currentIndex() >= 0)
            ChannelParams::setByte(r, kSignalType, (ChannelParams::byteAt(r, kSignalType) & 0x3F) | (m_signal->currentIndex() << 6));
    }
    m_copyWidget->close();
}

void PIZPage::customEvent(QEvent *event)
{
    // Passes the modified event on with this page's index; other custom events are ignored.
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
