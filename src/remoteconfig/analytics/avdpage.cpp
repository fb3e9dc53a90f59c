/*
 * Shows one channel's diagnosis settings at a time over m_records, which holds a raw record per
 * channel. The constructor builds the widgets, initPage fits them to the device, and readParam
 * loads the records and fills the form. Form and records meet in two mirrored methods, showChannel
 * and storeChannel, and m_shown names the record the form belongs to. Switching channel, copying
 * and writing all store the form first, so edits survive without being sent. Record bytes that the
 * page does not edit stay in m_records and go back with the rest.
 */
#include "avdpage.h"

#include "common/uitexttable.h"
#include "protocol/periphparams.h"
#include "protocol/records.h"
#include "remoteconfig/alarm/alarmfields.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/channelmask.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/recschedulebox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace av = orvadex::rec::AvdParam;

namespace {
constexpr int kTextChannelLabel = 1489;
constexpr int kTextCopy = 1490;
constexpr int kTextSensitivity = 348;
constexpr int kTextKinds = 1407;
constexpr int kTextLinkage = 1494;
constexpr int kTextOutput = 1473;
// The position in this table is the bit number in the kinds word as well as the index in m_kinds.
// Reordering it would put a label on the wrong bit.
constexpr int kKindTexts[AVDPage::kKinds] = {1415, 1416, 1408, 1409, 1410, 1411, 1412, 1413};
// Position in the device info block of the number of outputs the device announces. initPage
// chooses between the output list and the output strip by it.
constexpr int kOutputsByte = 169;
constexpr int kCameraKindHidingKinds = 0;
// Number of kind boxes left visible when the device kind equals the constant above: bits 0 to 3
// stay, bits 4 to 7 are hidden.
constexpr int kShownKindsOnKind0 = 4;
const char kAVDPageStripSheet[] = ":checked {background-color: rgb(0, 147, 220);}";

uint8_t at(const QByteArray &r, int offset) { return ChannelParams::byteAt(r, offset); }
uint32_t word(const QByteArray &r, int offset)
{
    return orvadex::rec::u32At(reinterpret_cast<const uint8_t *>(r.constData()), offset);
}
// data() detaches a shared byte array before the write, so other copies of the record keep their
// old value. The caller must pass a record that reaches at least four bytes past the offset.
void setWord(QByteArray &r, int offset, uint32_t v)
{
    orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(r.data()), offset, v);
}

ComboBox *choiceBox(QWidget *parent)
{
    auto *box = new ComboBox(parent);
    box->setFixedSize(180, 23);
    return box;
}

QLabel *avdLabel(int text, QWidget *parent)
{
    auto *label = new QLabel(uiText(text), parent);
    label->setFixedWidth(120);
    return label;
}

CheckBox *checkBox(int text, QWidget *parent)
{
    auto *box = new CheckBox(parent);
    box->setText(uiText(text));
    return box;
}
} // namespace

AVDPage::AVDPage(QWidget *parent)
    : ParamDlg(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTextTitle));

    auto *channelRow = new QHBoxLayout;
    channelRow->setContentsMargins(0, 0, 0, 0);
    channelRow->setSpacing(0);
    auto *channelLabel = new QLabel(uiText(kTextChannelLabel), this);
    channelLabel->setFixedSize(115, 23);
    m_channel = new ComboBox(this);
    m_channel->setFixedSize(135, 23);
    m_copy = new QPushButton(uiText(kTextCopy), this);
    m_copy->setFixedSize(120, 23);
    channelRow->addSpacing(8);
    channelRow->addWidget(channelLabel);
    channelRow->addWidget(m_channel);
    channelRow->addSpacing(50);
    channelRow->addWidget(m_copy);
    channelRow->addStretch();

    auto *scaleRow = new QHBoxLayout;
    scaleRow->setContentsMargins(0, 0, 0, 0);
    scaleRow->setSpacing(0);
    scaleRow->addSpacing(130);
    // Each mark is 40 wide with a gap of 25 before the next, so marks repeat every 65 pixels. The
    // slider width below, 4 * 65 + 40 = 300, is that of five such marks; a change to the spacing
    // or the range has to be made in both places.
    for (int v = av::kMinSensitivity; v <= av::kMaxSensitivity; ++v) {
        if (v > av::kMinSensitivity)
            scaleRow->addSpacing(25);
        auto *mark = new QLabel(QString::number(v), this);
        mark->setFixedSize(40, 23);
        scaleRow->addWidget(mark);
    }
    scaleRow->addStretch();

    auto *sensitivityRow = new QHBoxLayout;
    sensitivityRow->setContentsMargins(0, 0, 0, 0);
    sensitivityRow->setSpacing(0);
    m_sensitivity = new Slider(Qt::Horizontal, this);
    m_sensitivity->setRange(av::kMinSensitivity, av::kMaxSensitivity);
    m_sensitivity->setValue(av::kMinSensitivity);
    m_sensitivity->setFixedWidth(4 * 65 + 40);
    sensitivityRow->addSpacing(8);
    sensitivityRow->addWidget(avdLabel(kTextSensitivity, this));
    sensitivityRow->addWidget(m_sensitivity);
    sensitivityRow->addStretch();

    auto *kindsGroup = new GroupBox(this);
    kindsGroup->setCheckable(false);
    kindsGroup->setTitle(uiText(kTextKinds));
    auto *kindsGrid = new QGridLayout(kindsGroup);
    kindsGrid->setContentsMargins(15, 15, 15, 15);
    kindsGrid->setHorizontalSpacing(30);
    kindsGrid->setVerticalSpacing(8);
    // Boxes fill the grid two to a row: bit 5 lands in row 2, column 1.
    for (int bit = 0; bit < kKinds; ++bit) {
        m_kinds[size_t(bit)] = checkBox(kKindTexts[bit], kindsGroup);
        kindsGrid->addWidget(m_kinds[size_t(bit)], bit / 2, bit % 2);
    }

    m_linkage = new GroupBox(this);
    m_linkage->setTitle(uiText(kTextLinkage));
    m_linkage->setCheckable(true);
    auto *linkage = new QVBoxLayout(m_linkage);
    linkage->setContentsMargins(10, 10, 10, 10);
    linkage->setSpacing(5);
    auto *choices = new QGridLayout;
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setHorizontalSpacing(30);
    choices->setVerticalSpacing(8);
    m_choice1477 = choiceBox(m_linkage);
    m_choice1478 = choiceBox(m_linkage);
    m_choice1470 = choiceBox(m_linkage);
    m_flag1472 = checkBox(1472, m_linkage);
    m_flag1475 = checkBox(1475, m_linkage);
    m_flag1476 = checkBox(1476, m_linkage);
    // The numbers are interface text ids, which also name the members. Each row pairs a list with
    // the flag to its right: 1477 with 1472, 1478 with 1475 and 1470 with 1476.
    const std::array<std::tuple<int, ComboBox *, CheckBox *>, 3> rows{
        std::tuple{1477, m_choice1477, m_flag1472}, std::tuple{1478, m_choice1478, m_flag1475},
        std::tuple{1470, m_choice1470, m_flag1476}};
    for (int r = 0; r < 3; ++r) {
        const auto &[text, box, flag] = rows[size_t(r)];
        choices->addWidget(avdLabel(text, m_linkage), r, 0);
        choices->addWidget(box, r, 1);
        choices->addWidget(flag, r, 2);
    }
    linkage->addLayout(choices);
    m_flag1469 = checkBox(1469, m_linkage);
    linkage->addWidget(m_flag1469);
    m_recordStrip = new RecScheduleBox(m_linkage, 0, false);
    m_recordStrip->setStartNumber(1);
    m_recordStrip->setButtonSize(24, 24);
    m_recordStrip->hideAllButton();
    m_recordStrip->setButtonStyleSheet(QString::fromLatin1(kAVDPageStripSheet));
    linkage->addWidget(m_recordStrip);
    linkage->addStretch();

    // Placed by initPage, once the device's outputs are known.
    m_outputLabel = avdLabel(kTextOutput, m_linkage);
    m_outputBox = choiceBox(m_linkage);
    m_outputStrip = AlarmFields::makeOutputStrip(m_linkage, 0);
    m_outputStrip->hide();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    for (QLayout *l : {static_cast<QLayout *>(channelRow), static_cast<QLayout *>(scaleRow),
                       static_cast<QLayout *>(sensitivityRow)}) {
        page->addSpacing(15);
        page->addLayout(l);
    }
    page->addSpacing(15);
    page->addWidget(kindsGroup);
    page->addSpacing(15);
    page->addWidget(m_linkage);
    page->addStretch();

    connect(m_channel, &QComboBox::currentIndexChanged, this, &AVDPage::OnComboChannelChanged);
    connect(m_copy, &QPushButton::clicked, this, &AVDPage::OnClickBtnCopy);
    connect(m_flag1469, &QCheckBox::clicked, this, &AVDPage::OnChkRecordStatusChange);
}

// Finds a flag box by its interface text id. Ids other than these four give a null pointer, so
// callers must check the result.
CheckBox *AVDPage::flagBox(int text) const
{
    switch (text) {
    case 1469: return m_flag1469;
    case 1472: return m_flag1472;
    case 1475: return m_flag1475;
    case 1476: return m_flag1476;
    default: return nullptr;
    }
}

// Fits the form to the device: output control, record strip, list texts and channel entries.
// Without a device block it falls back to zero announced outputs and a divisor of 1. Entries and
// the output row are added without removing earlier ones, so a second call would add them again.
void AVDPage::initPage()
{
    const RemoteDeviceBlock *b = deviceBlock();
    const int announced = b ? b->info.byte(kOutputsByte) : 0;
    const int divisor = b ? b->info.byte(ParamDlg::kChannelDivisor) : 0;
    // A zero divisor becomes 1, since the channel count is divided by it below.
    m_divisor = divisor == 0 ? 1 : divisor;
    // The record has four output bytes: a device with more outputs offers those four.
    m_outputs = AlarmFields::outputCount(announced, kOutputRoom);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_outputLabel);
    row->addSpacing(30);
    // The test uses the announced number, not the limited m_outputs. With none or one output a
    // two-entry list stands in for the strip, and the strip's hidden state later tells showChannel
    // and storeChannel which control to use.
    if (announced <= 1) {
        AlarmFields::fillTexts(m_outputBox, {1493, 1494});
        m_outputBox->setCurrentIndex(0);
        m_outputBox->show();
        m_outputStrip->hide();
        row->addWidget(m_outputBox);
    } else {
        m_outputBox->hide();
        m_outputStrip->layoutButtons(m_outputs);
        m_outputStrip->show();
        row->addWidget(m_outputStrip);
    }
    row->addStretch();
    if (auto *linkage = qobject_cast<QVBoxLayout *>(m_linkage->layout()))
        linkage->insertLayout(1, row);

    // Lists are filled before any record is shown, because showChannel selects entries by index.
    // The order of the texts therefore fixes which byte value each entry stands for.
    const int channels = listChannelCount();
    m_recordStrip->layoutButtons(channels);
    AlarmFields::fillTexts(m_choice1477, {1492, 1507, 1508, 1510, 1511});
    AlarmFields::fillTexts(m_choice1478, {1507, 1508, 1510, 1511});
    AlarmFields::fillTexts(m_choice1470, {1509, 1512, 1513, 1515});
    for (ComboBox *box : {m_choice1477, m_choice1478, m_choice1470})
        box->setCurrentIndex(0);
    // Whole-number division: 8 channels with a divisor of 2 give four entries, labelled from 1.
    const int entries = channels / m_divisor;
    for (int k = 0; k < entries; ++k)
        m_channel->addItem(uiText(ParamDlg::kChannelText) + QString::number(k + 1));
    if (b && b->info.kind() == kCameraKindHidingKinds) {
        // Four detection kinds on these devices; the hidden boxes still carry their bits.
        for (int bit = kShownKindsOnKind0; bit < kKinds; ++bit) {
            CheckBox *box = m_kinds[size_t(bit)];
            if (QWidget *group = box->parentWidget())
                if (QLayout *grid = group->layout())
                    grid->removeWidget(box);
            box->hide();
        }
    }
}

// Maps a channel list entry to its record index. The two are equal here, and -1 for no selection
// passes through, which showChannel relies on.
int AVDPage::channelOf(int entry) const
{
    return entry;
}

// Loads all records and shows the current channel. It returns 1 without a handle, the query's code
// on failure and 0 on success. A failed query empties m_records and disables the page, so
// writeParam has nothing to send until a later read succeeds.
int AVDPage::readParam()
{
    if (!handle)
        return 1;
    // Per-channel records: at most the 64 the page holds, whatever the device announces.
    const int count = listChannelCount();
    QList<QByteArray> records;
    const int rc = ChannelParams::queryList(handle, av::kType, av::kSize, count, false, &records);
    if (rc != 0) {
        m_records.clear();
        setEnabled(false);
        return rc;
    }
    m_records = records;
    RemoteConfig::FormFill fill;
    // The signal is blocked because OnComboChannelChanged would otherwise show the channel here
    // and the call below would do it again.
    if (m_shown < 0 && m_channel->count() > 0) {
        const QSignalBlocker quiet(m_channel);
        m_channel->setCurrentIndex(0);
    }
    // If the list has no current entry, showChannel returns early and m_shown stays -1, which
    // keeps storeChannel from writing the old form into a record just read.
    m_shown = -1;
    showChannel();
    fill.done();
    setEnabled(true);
    return 0;
}

void AVDPage::showChannel()
{
    const int k = channelOf(m_channel->currentIndex());
    if (k < 0)
        return;
    // Set before the size check on purpose of order: with 4 records and entry 5 chosen, m_shown
    // becomes 5 and storeChannel then refuses it. Were it left at the former channel, edits made
    // under entry 5 would end up in that channel's record.
    m_shown = k;
    if (k >= m_records.size())
        return; // nothing delivered for it: the form keeps what it shows
    const QByteArray &r = m_records.at(k);
    m_linkage->setChecked(at(r, av::Enable) != 0);
    // A byte outside the slider's range shows as the nearest end, and the next storeChannel writes
    // that end value.
    m_sensitivity->setValue(std::clamp(int(at(r, av::Sensitivity)), av::kMinSensitivity, av::kMaxSensitivity));
    RemoteConfig::setListIndex(m_choice1477, at(r, av::Choice1477));
    RemoteConfig::setListIndex(m_choice1478, at(r, av::Choice1478));
    RemoteConfig::setListIndex(m_choice1470, at(r, av::Choice1470));
    // Bit n drives box n: a word of 0x05 checks boxes 0 and 2.
    const uint32_t kinds = word(r, av::Kinds);
    for (int bit = 0; bit < kKinds; ++bit)
        m_kinds[size_t(bit)]->setChecked((kinds >> bit) & 1u);
    // The record holds one 32-bit word of record channels, so just the first element is filled and
    // the others stay zero.
    ZKChannelMask mask{};
    mask[0] = word(r, av::RecordMask);
    m_recordStrip->setCheckedBits(mask.data());
    m_flag1469->setChecked(at(r, av::Flag1469) != 0);
    m_flag1472->setChecked(at(r, av::Flag1472) != 0);
    m_flag1475->setChecked(at(r, av::Flag1475) != 0);
    m_flag1476->setChecked(at(r, av::Flag1476) != 0);
    // isHidden tells whether the strip itself was hidden. A visibility test would also fail while
    // the page is not on screen and would pick the wrong control.
    if (m_outputStrip->isHidden())
        RemoteConfig::setListIndex(m_outputBox, at(r, av::Outputs));
    else
        m_outputStrip->setCheckedMask(AlarmFields::outputMask(r, av::Outputs, m_outputs));
}

// Writes the form into the record at m_shown, in place, and does nothing if that channel has no
// record. Fields have to match those in showChannel; one handled in just one of the two would be
// lost or go stale on a channel switch.
void AVDPage::storeChannel()
{
    if (m_shown < 0 || m_shown >= m_records.size())
        return;
    QByteArray &r = m_records[m_shown];
    ChannelParams::setByte(r, av::Enable, m_linkage->isChecked() ? 1 : 0);
    ChannelParams::setByte(r, av::Choice1477, RemoteConfig::listByte(m_choice1477, at(r, av::Choice1477)));
    ChannelParams::setByte(r, av::Choice1478, RemoteConfig::listByte(m_choice1478, at(r, av::Choice1478)));
    ChannelParams::setByte(r, av::Choice1470, RemoteConfig::listByte(m_choice1470, at(r, av::Choice1470)));
    uint32_t kinds = 0;
    for (int bit = 0; bit < kKinds; ++bit)
        if (m_kinds[size_t(bit)]->isChecked())
            kinds |= 1u << bit;
    setWord(r, av::Kinds, kinds);
    ChannelParams::setByte(r, av::Sensitivity, m_sensitivity->value());
    // The list writes the first output byte alone, while the strip hands over its first mask word
    // to be spread over m_outputs outputs.
    if (m_outputStrip->isHidden())
        ChannelParams::setByte(r, av::Outputs, RemoteConfig::listByte(m_outputBox, at(r, av::Outputs)));
    else
        AlarmFields::setOutputBytes(r, av::Outputs, m_outputs, m_outputStrip->checkedBits()[0]);
    setWord(r, av::RecordMask, m_recordStrip->checkedBits()[0]);
    ChannelParams::setByte(r, av::Flag1469, m_flag1469->isChecked() ? 1 : 0);
    ChannelParams::setByte(r, av::Flag1475, m_flag1475->isChecked() ? 1 : 0);
    ChannelParams::setByte(r, av::Flag1476, m_flag1476->isChecked() ? 1 : 0);
    ChannelParams::setByte(r, av::Flag1472, m_flag1472->isChecked() ? 1 : 0);
}

// Stores the form first, as the shown channel's latest edits exist only in the widgets. It then
// sends the whole list, not just the changed records, and returns the send result, or 1 if there
// is no handle or no record.
int AVDPage::writeParam()
{
    if (!handle)
        return 1;
    // Nothing read: nothing of the device's to send back.
    if (m_records.isEmpty())
        return 1;
    storeChannel();
    return ChannelParams::send(handle, av::kType, ChannelParams::Records{QByteArray(), m_records});
}

// The list already holds the new index when this runs, so the old channel is known from m_shown
// alone. Going from entry 0 to 2, storeChannel saves record 0 and showChannel then loads record 2;
// the other order would overwrite the edits before they were saved.
void AVDPage::OnComboChannelChanged(int index)
{
    if (index < 0)
        return;
    RemoteConfig::FormFill fill;
    storeChannel();
    showChannel();
    fill.done();
}

void AVDPage::OnClickBtnCopy()
{
    const int channels = listChannelCount();
    if (channels == 0)
        return;
    m_copyWidget = ChannelParams::openCopy(m_copyWidget, m_copy, channels, ~uint64_t(0), m_channel->currentIndex());
    // Places the copy window's top-left corner at the button's top-right corner, in screen
    // coordinates.
    m_copyWidget->move(m_copy->mapToGlobal(QPoint(m_copy->width(), 0)));
    connect(m_copyWidget->okButton, &QPushButton::clicked, this, &AVDPage::OnClickCopyButtonOk);
}

void AVDPage::OnClickCopyButtonOk()
{
    if (!m_copyWidget)
        return;
    const int current = m_channel->currentIndex();
    QList<int> targets;
    // The limit keeps the index inside the box array when there are more channels than boxes. The
    // current channel is left out, as it is the source.
    for (int i = 0; i < std::min(m_copyWidget->channelCount, int(CopyWidget::kMaxBoxes)); ++i) {
        QCheckBox *box = m_copyWidget->channelBoxes[size_t(i)];
        if (box && box->isChecked() && i != current)
            targets << i;
    }
    // A posted event is delivered after this slot has returned to the event loop, so the change is
    // reported once the records below are updated. Qt owns and deletes the event.
    if (!targets.isEmpty())
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
    // Brings unsaved edits into the source record, so the copy carries what the form shows.
    storeChannel();
    if (m_shown >= 0 && m_shown < m_records.size()) {
        const QByteArray &source = m_records.at(m_shown);
        for (int t : std::as_const(targets)) {
            if (t >= m_records.size())
                continue;
            // The fields the page edits; the target keeps its head, its record channels and the
            // device's tail.
            QByteArray &target = m_records[t];
            const QByteArray ownMask = target.mid(av::RecordMask, 4);
            // One replace covers everything from the enable byte up to the tail, and the record
            // mask lies inside that span. It is therefore saved before and put back after; both
            // replacements keep the length, so offsets stay valid.
            target.replace(av::Enable, av::Tail - av::Enable, source.mid(av::Enable, av::Tail - av::Enable));
            target.replace(av::RecordMask, 4, ownMask);
        }
    }
    m_copyWidget->close();
}

void AVDPage::OnChkRecordStatusChange()
{
    m_outputStrip->setEnabled(m_flag1469->isChecked());
}

// Handles the event posted by the copy. Copying alters records of other channels without touching
// a widget, so no widget signal would announce that change.
void AVDPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
