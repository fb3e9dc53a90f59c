/*
 * Lets the operator mask parts of a channel's picture, keeping the records in m_records and one
 * channel's zones in m_editor. A load fills the records, settles the channel list and shows one
 * entry; mouse events on the picture area then change the editor, and storeAndLoad moves data
 * between editor and record. m_nPreSel names the entry the editor belongs to and may lag behind
 * the combo box, so the editor must be stored before that index moves on. Edits are reported
 * through posted events, and the preview calls back into the page to paint the zones.
 */
#include "privacyzonepage.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/copywidget.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/session/zkdevicemessages.h"
#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
constexpr int kPrivacyZonePageTitleText = 425;
constexpr int kPrivacyZonePageSwitchText = 426;
constexpr int kClearText = 427;
constexpr int kPrivacyZonePageChannelRowText = 1489;
constexpr int kPrivacyZonePageIpRecorderKind = 3;
constexpr int kPrivacyZonePageCameraKind = 4;
constexpr int kCopyHiddenEdition = 18;
// Matches the 64 bits of copyTargetMask; selectable needs this bound because shifting a 64-bit
// value by 64 or more is undefined.
constexpr int kPrivacyZonePageMaskChannels = 64;
} // namespace

// Shared by all instances of the page: doPreview sets it once a preview has really started, and
// stopPreview clears it.
std::atomic<bool> PrivacyZonePage::s_previewing{false};

PrivacyZonePage::PrivacyZonePage(QWidget *parent)
    : ParamDlg(parent), m_editor(QSize(kAreaWidth, kAreaHeight))
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kPrivacyZonePageTitleText));

    auto *channelLabel = new QLabel(uiText(kPrivacyZonePageChannelRowText), this);
    channelLabel->setFixedSize(60, 23);
    m_channels = new ZkComboBox(this);
    m_channels->setFixedSize(132, 23);
    m_copy = new QPushButton(uiText(ChannelParams::kCopyText), this);
    m_copy->setFixedSize(140, 23);
    m_switch = new CheckBox(this);
    m_switch->setText(uiText(kPrivacyZonePageSwitchText));
    m_switch->setFixedSize(120, 32);
    m_clear = new QPushButton(uiText(kClearText), this);
    m_clear->setFixedSize(140, 23);
    m_area = new QWidget(this);
    m_area->setFixedSize(kAreaWidth, kAreaHeight);
    // The filter sees the area's own mouse events, so the positions are already in area pixels and
    // go to the editor without translation.
    m_area->installEventFilter(this);
    m_preview = std::make_unique<PagePreview>(m_area);

    auto *channelRow = new QHBoxLayout;
    channelRow->setSpacing(0);
    channelRow->addSpacing(48);
    channelRow->addWidget(channelLabel);
    channelRow->addSpacing(30);
    channelRow->addWidget(m_channels);
    channelRow->addSpacing(30);
    channelRow->addWidget(m_copy);
    channelRow->addStretch();
    auto *switchRow = new QHBoxLayout;
    switchRow->setSpacing(0);
    switchRow->addSpacing(48);
    switchRow->addWidget(m_switch);
    switchRow->addSpacing(137);
    switchRow->addWidget(m_clear);
    switchRow->addStretch();
    auto *areaRow = new QHBoxLayout;
    areaRow->setSpacing(0);
    areaRow->addSpacing(48);
    areaRow->addWidget(m_area);
    areaRow->addStretch();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    column->addSpacing(6);
    column->addWidget(infoLabel());
    column->addSpacing(30);
    column->addLayout(channelRow);
    column->addSpacing(6);
    column->addLayout(switchRow);
    column->addLayout(areaRow);
    column->addStretch();

    connect(m_channels, &QComboBox::currentIndexChanged, this, &PrivacyZonePage::OnCbnSelchangeComboCh);
    connect(m_copy, &QPushButton::clicked, this, &PrivacyZonePage::copyWindows);
    connect(m_clear, &QPushButton::clicked, this, &PrivacyZonePage::clearMaskZone);
    // load emits this signal on the page's own thread, so doPreview runs directly inside the emit.
    connect(this, &PrivacyZonePage::previewRequest, this, &PrivacyZonePage::doPreview);
}

PrivacyZonePage::~PrivacyZonePage()
{
    // The dialog stops previews before its pages go; this only guards the draw callback.
    stopPreview();
    delete m_copyWidget;
}

void PrivacyZonePage::initPage()
{
    m_editor.setArea(m_area->size());
    m_editor.clear();
    const RemoteDeviceBlock *block = deviceBlock();
    const int local = ChannelParams::localChannels(block);
    // A non-zero low nibble marks the device as mixed: 0x14 gives 4 and counts, 0x10 gives 0 and
    // does not. The loop below then stops at the local channels, so 16 listed channels with 4
    // local ones give 4 entries.
    const bool mixed = block && (block->info.byte(ZKDevInfoRecord::kAnalogNibble) & 0x0F) != 0;
    {
        // Clearing and filling the combo box changes its current index, which would otherwise run
        // OnCbnSelchangeComboCh on a half-built list.
        const QSignalBlocker blocker(m_channels);
        m_channels->clear();
        for (int i = 0; i < listChannelCount(); ++i) {
            if (mixed && i >= local)
                break;
            // The text counts from 1 while the item data holds the channel from 0. Other methods
            // go by the item data, not by the text.
            m_channels->addItem(uiText(ParamDlg::kChannelText) + QString::number(i + 1), i);
        }
        m_channels->setCurrentIndex(m_channels->count() > 0 ? 0 : -1);
    }
    m_editor.setMaxZones(block ? block->info.byte(kMaxZonesByte) : 0);
    const bool copyHidden = deviceKind == kPrivacyZonePageCameraKind
                            || (deviceKind == kPrivacyZonePageIpRecorderKind && AppConfig::editionFlag(kCopyHiddenEdition));
    m_copy->setVisible(!copyHidden);
}

bool PrivacyZonePage::selectable(int channel) const
{
    return channel >= 0 && channel < kPrivacyZonePageMaskChannels && ((copyTargetMask >> channel) & 1u);
}

void PrivacyZonePage::selectAllChannels()
{
    copyTargetMask = ~uint64_t(0);
    // Only a page that has shown nothing yet moves to the first entry; a later load keeps the
    // entry the operator was on.
    if (m_nPreSel < 0 && m_channels->count() > 0) {
        m_nPreSel = 0;
        // The new records are already in place here. If the index change reached
        // OnCbnSelchangeComboCh, it would store the editor's old contents over the first of them.
        const QSignalBlocker blocker(m_channels);
        m_channels->setCurrentIndex(0);
    }
}

void PrivacyZonePage::rebuildChannelList()
{
    const RemoteDeviceBlock *block = deviceBlock();
    // Remembers the channel rather than the entry, since a refilled list may place that channel
    // elsewhere. It must be read before fillChannelList replaces the items; with nothing shown yet
    // it is channel 0.
    const int remembered = m_nPreSel >= 0 ? qMax(0, m_channels->itemData(m_nPreSel).toInt()) : 0;
    const ChannelParams::ChannelListRule rule{
        .channels = listChannelCount(),
        .local = ChannelParams::localChannels(block),
        .mixed = ChannelParams::hybridRecorder(block),
        .states = channelStates,
        .ability = kZoneAbility,
        .ipNames = isIpChannel(listChannelCount() - 1)};
    const ChannelParams::ChannelList list = ChannelParams::fillChannelList(m_channels, rule, remembered);
    // This mask decides both which channels selectable accepts and which ones the copy window is
    // given as targets.
    copyTargetMask = list.choosable;
    m_nPreSel = list.selected;
}

// Common path of readParam and loadDefaultParam. It returns 0 on success; a failed query disables
// the page and returns 1 before the list, editor or preview is touched.
int PrivacyZonePage::load(bool defaults)
{
    const int rc = ChannelParams::query(handle, kParamType, 0, kItemSize, listChannelCount(), defaults, &m_records);
    if (rc != 0) {
        setEnabled(false);
        return 1;
    }
    const RemoteDeviceBlock *block = deviceBlock();
    const bool hybrid = ChannelParams::hybridRecorder(block);
    // An IP recorder gets its list rebuilt on every successful load, a hybrid recorder only on a
    // normal read. Otherwise selectAllChannels keeps the entries as they are.
    if (deviceKind == kPrivacyZonePageIpRecorderKind || (hybrid && !defaults))
        rebuildChannelList();
    else
        selectAllChannels();
    // Shows the entry without storing first, because the editor still holds the state from before
    // the query and would overwrite the fresh record.
    if (!m_records.items.isEmpty())
        storeAndLoad(m_nPreSel, false, true);
    editArmed = true;
    emit previewRequest();
    setEnabled(true);
    // Defaults count as an edit: they sit in m_records until writeParam sends them. The event is
    // posted, so it is handled after load has returned.
    if (defaults)
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
    return 0;
}

int PrivacyZonePage::readParam()
{
    return load(false);
}

int PrivacyZonePage::loadDefaultParam()
{
    return load(true);
}

// Goes from combo entry to channel to record, as entry and channel numbers can differ: if entry 1
// carries channel 4, the result is record 4. The pointer leads into m_records.items and must not
// be kept across a change of that list.
QByteArray *PrivacyZonePage::recordOfEntry(int entry)
{
    if (entry < 0 || entry >= m_channels->count())
        return nullptr;
    const int channel = m_channels->itemData(entry).toInt();
    // A channel the device sent no record for is neither shown nor stored.
    if (channel < 0 || channel >= m_records.items.size())
        return nullptr;
    return &m_records.items[channel];
}

void PrivacyZonePage::storeAndLoad(int entry, bool store, bool load)
{
    // Stores to m_nPreSel, not to the entry passed in. Going from entry 0 to entry 2 writes the
    // editor to the record of entry 0, loads that of entry 2 and only then sets m_nPreSel to 2;
    // setting it earlier would put the zones into the wrong channel.
    if (store) {
        if (QByteArray *record = recordOfEntry(m_nPreSel))
            m_editor.store(*record, m_switch->isChecked());
    }
    if (load) {
        // Stays false when the entry has no record, so the switch is unticked along with the
        // cleared editor.
        bool on = false;
        if (const QByteArray *record = recordOfEntry(entry))
            m_editor.load(*record, &on);
        else
            m_editor.clear();
        m_switch->setChecked(on);
    }
    m_nPreSel = entry;
}

int PrivacyZonePage::writeParam()
{
    // Brings the last edits into the record before sending, then reloads the editor from it, so
    // that the page shows what the record holds.
    storeAndLoad(m_nPreSel, true, true);
    const int ret = ChannelParams::send(handle, kParamType, m_records);
    storeAndLoad(m_channels->currentIndex(), false, true);
    return ret;
}

void PrivacyZonePage::OnCbnSelchangeComboCh()
{
    // The combo box has already moved on, while m_nPreSel still names the entry whose zones are in
    // the editor.
    const int entry = m_channels->currentIndex();
    if (m_records.items.isEmpty())
        return;
    const int channel = ChannelParams::entryChannel(m_channels);
    if (deviceKind == kPrivacyZonePageIpRecorderKind && !selectable(channel)) {
        ChannelParams::refuseChannel(m_channels, m_nPreSel, channel);
        return;
    }
    // The order matters: doPreview returns at once while a preview runs, so the old channel's
    // picture has to stop before the new one can start.
    stopPreview();
    doPreview();
    storeAndLoad(entry, true, true);
}

void PrivacyZonePage::reportEdit()
{
    QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
}

bool PrivacyZonePage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_area)
        return ParamDlg::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        // Only a press that toggles a zone is reported here; moves that alter something are
        // reported as they happen.
        if (m_editor.press(at) == MaskZoneEditor::Press::Toggled) {
            reportEdit();
            m_preview->repaint(handle);
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_editor.move(static_cast<QMouseEvent *>(event)->position().toPoint())) {
            reportEdit();
            m_preview->repaint(handle);
        }
        break;
    case QEvent::MouseButtonRelease:
        m_editor.release();
        break;
    default:
        break;
    }
    // The event is not consumed, so the area widget still handles it as usual.
    return false;
}

void PrivacyZonePage::clearMaskZone()
{
    const int removed = m_editor.clearSelected();
    // Posts one event per removed zone: two removed zones give two reports, none gives no report.
    for (int i = 0; i < removed; ++i)
        reportEdit();
}

void PrivacyZonePage::copyWindows()
{
    if (listChannelCount() == 0)
        return;
    const int current = ChannelParams::entryChannel(m_channels);
    m_copyWidget = ChannelParams::openCopy(m_copyWidget, m_copy, listChannelCount(), copyTargetMask, current);
    // The channel copied from shows ticked, and cannot be unticked.
    if (current >= 0 && current < CopyWidget::kMaxBoxes) {
        if (QCheckBox *own = m_copyWidget->channelBoxes[size_t(current)]) {
            own->setCheckable(true);
            own->setChecked(true);
            own->setEnabled(false);
        }
    }
    connect(m_copyWidget->okButton, &QPushButton::clicked, this, &PrivacyZonePage::clickCopyButtonOk);
}

void PrivacyZonePage::clickCopyButtonOk()
{
    if (!m_copyWidget)
        return;
    const int current = ChannelParams::entryChannel(m_channels);
    m_copyWidget->resultMask.fill(0);
    QList<int> targets;
    const int count = qMin(m_copyWidget->channelCount, int(CopyWidget::kMaxBoxes));
    for (int i = 0; i < count; ++i) {
        QCheckBox *box = m_copyWidget->channelBoxes[size_t(i)];
        if (!box || !box->isChecked())
            continue;
        // The result mask includes the source channel when its box is ticked, whereas targets
        // leaves it out, so a channel is not copied onto itself.
        RemoteConfig::maskSet(m_copyWidget->resultMask, i);
        if (i != current)
            targets << i;
    }
    // One report however many channels were ticked.
    if (!targets.isEmpty())
        reportEdit();
    // Puts the edits still in the editor into the source record first; without this the targets
    // would get the zones as they were before those edits.
    storeAndLoad(m_channels->currentIndex(), true, false);
    if (const QByteArray *from = recordOfEntry(m_channels->currentIndex())) {
        // Held as its own value because the non-const access to m_records.items below may detach
        // the list, after which the pointer need not lead into it any more.
        const QByteArray source = *from;
        for (int channel : std::as_const(targets)) {
            if (channel >= m_records.items.size())
                continue;
            QByteArray &to = m_records.items[channel];
            // A record shorter than kItemSize is left as it is, since the byte accesses below rely
            // on the full length.
            if (to.size() < kItemSize)
                continue;
            const uint8_t flags = uint8_t(to.at(MaskZoneEditor::kSwitchByte));
            // Takes the two lowest bits from the source and keeps the target's other six: a target
            // of 0xF5 and a source of 0x02 give 0xF4 | 0x02 = 0xF6.
            to[MaskZoneEditor::kSwitchByte] = char((flags & ~0x03) | (uint8_t(source.at(MaskZoneEditor::kSwitchByte)) & 0x03));
            to.replace(MaskZoneEditor::kFirstSlot, kItemSize - MaskZoneEditor::kFirstSlot,
                       source.mid(MaskZoneEditor::kFirstSlot, kItemSize - MaskZoneEditor::kFirstSlot));
        }
    }
    m_copyWidget->close();
}

void PrivacyZonePage::doPreview()
{
    // Makes repeated calls harmless: a running preview is left alone, and without a device handle
    // nothing starts.
    if (m_preview->isPreviewing() || !handle)
        return;
    const int channel = ChannelParams::entryChannel(m_channels);
    if (channel < 0)
        return;
    const RemoteDeviceBlock *block = deviceBlock();
    const uint8_t byte244 = block ? block->info.byte(ZKDevInfoRecord::kAnalogNibble) : 0;
    const PagePreview::StreamChoice choice = PagePreview::channelStream(deviceKind, byte244, channelStates, channel);
    // The page hands itself over as the user value, which drawCallback turns back into the page.
    // The preview must therefore be stopped before the page is destroyed.
    if (m_preview->start(handle, this, channel, choice, &PrivacyZonePage::drawCallback, this))
        s_previewing.store(true);
}

void PrivacyZonePage::startPreviewIfIdle()
{
    if (!m_preview->isPreviewing())
        doPreview();
}

void PrivacyZonePage::stopPreview()
{
    if (!m_preview->isPreviewing())
        return;
    m_preview->stop(handle);
    s_previewing.store(false);
}

void PrivacyZonePage::drawCallback(void *painter, int, int, void *user, int, int)
{
    if (painter && user)
        static_cast<const PrivacyZonePage *>(user)->drawOverlay(*static_cast<QPainter *>(painter));
}

void PrivacyZonePage::drawOverlay(QPainter &painter) const
{
    if (!m_preview->isPreviewing())
        return;
    m_editor.draw(painter);
}

void PrivacyZonePage::customEvent(QEvent *event)
{
    // Receives the events posted by reportEdit and by a load of defaults, and passes each on as an
    // edit of this page.
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
