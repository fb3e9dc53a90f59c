/*
 * Edits one fixed-size settings record per channel for a recorder or camera, with a live picture
 * on which the name and time labels can be dragged. Reading or loading defaults fills the
 * in-memory record list, then copies the current channel's record into the form and starts its
 * preview. Changing channel, copying to other channels and saving first write the form back to the
 * record of the channel it shows. Only a save sends records to the device. The shown index ties
 * the form to its record, so the form is stored before another channel is shown.
 */
#include "newnvrlivepage.h"

#include "channelparams.h"
#include "newnvrlivevideowidget.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/pageconventions.h"

#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevicemessages.h"
#include "protocol/imageparams.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstring>

namespace {
namespace LiveParam = orvadex::rec::NvrLiveParam;

constexpr int kNewNVRLivePageInfoText = 231;
constexpr int kNewNVRLivePageChannelRowText = 1489;
constexpr int kNewNVRLivePageOffText = 1493;
constexpr int kNewNVRLivePageOnText = 1494;
constexpr int kNewNVRLivePageIpRecorderKind = 3;
constexpr int kNewNVRLivePageCameraKind = 4;
// One bit per channel in the 64-bit copyTargetMask. Shifting by 64 or more would be undefined, so
// selectable tests against this first.
constexpr int kMaskChannels = 64;
constexpr int kNewNVRLivePagePreviewGateWord = 124;
constexpr int kNameLimitBytes = 36;
constexpr int kShortNameChars = 11;
constexpr int kCameraNameChars = 32;
constexpr int kDeviceWidth = PagePreview::kDeviceWidth;
constexpr int kDeviceHeight = PagePreview::kDeviceHeight;
// Indexes m_rowWidgets and gives the grid row at the same time. kRows comes to 9, which must match
// the array size in the header, so a new row needs both changed.
enum Row { NameRow, DateRow, TimeRow, Row1439, TransparencyRow, Row2132, Row234, Row1435, Row1436, kRows };

// Reads two bytes in the host's byte order, and gives 0 when they would not fit inside the record.
// The memcpy is there because a field may sit at an odd address.
uint16_t u16At(const QByteArray &r, int offset)
{
    uint16_t v = 0;
    if (offset >= 0 && offset + 2 <= r.size())
        std::memcpy(&v, r.constData() + offset, 2);
    return v;
}

// Keeps the low 16 bits of the value, so -1 would be stored as 65535. A field that does not fit is
// left out without notice.
void setU16(QByteArray &r, int offset, int value)
{
    if (offset < 0 || offset + 2 > r.size())
        return;
    const uint16_t v = uint16_t(value);
    std::memcpy(r.data() + offset, &v, 2);
}

// A text that fills its field has no terminating zero, so the width bounds the read and a zero
// only shortens it. A field that would run past the record's end gives an empty string.
QString fieldString(const QByteArray &r, int offset, int width)
{
    if (offset + width > r.size())
        return QString();
    const QByteArray field = r.mid(offset, width);
    const qsizetype end = field.indexOf('\0');
    return QString::fromUtf8(end < 0 ? field : field.left(end));
}

// The page draws nothing over the picture: the labels are widgets of their own.
void drawNothing(void *, int, int, void *, int, int) {}
} // namespace

std::atomic<bool> NewNVRLivePage::s_previewing{false};

// Cuts on a byte count, not a character count. With width 4, "abcé" is five bytes (61 62 63 C3
// A9): the byte at index 4 is a continuation byte, so the cut moves back to 3 and "abc" is
// returned. The result has no terminating zero, so the caller must clear the field first.
QByteArray NewNVRLivePage::fieldText(const QString &text, int width)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= width)
        return bytes;
    // Reading the byte at this index is in range, because the text is longer than the width once
    // this point is reached.
    int cut = width;
    // Never end inside a character: back off over continuation bytes to a lead byte.
    while (cut > 0 && (uint8_t(bytes.at(cut)) & 0xC0) == 0x80)
        --cut;
    return bytes.left(cut);
}

// Builds the widgets once, leaving the choice lists empty. initPage fills them and decides which
// rows the device gets, so it has to run before any record is shown.
NewNVRLivePage::NewNVRLivePage(QWidget *parent)
    : ParamDlg(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kNewNVRLivePageInfoText));

    // Hands the widget back so that the label helper can create and size in one expression. The
    // cast there holds because the widget passed in is the QLabel just made.
    auto fixed = [](QWidget *w) {
        w->setFixedSize(120, 23);
        return w;
    };
    auto label = [this, &fixed](int text) { return static_cast<QLabel *>(fixed(new QLabel(uiText(text), this))); };

    QLabel *channelLabel = label(kNewNVRLivePageChannelRowText);
    m_channels = new ComboBox(this);
    fixed(m_channels);
    m_copy = new QPushButton(uiText(ChannelParams::kCopyText), this);
    fixed(m_copy);
    m_name = new LineEdit(this, kNameLimitBytes);
    // The limit for recorders; initPage raises it to 32 characters for device kind 4.
    m_name->setMaxLength(kShortNameChars);
    fixed(m_name);
    m_dateFormat = new ComboBox(this);
    fixed(m_dateFormat);
    m_timeFormat = new ComboBox(this);
    fixed(m_timeFormat);
    m_choice1439 = new ComboBox(this);
    fixed(m_choice1439);
    m_transparency = new Slider(Qt::Horizontal, this);
    m_transparency->setRange(1, 128);
    m_transparency->setValue(1);
    // Set by hand, since the slider's signal is not yet connected when its first value is given.
    m_transparencyValue = new QLabel(QStringLiteral("1"), this);
    m_choice2132 = new ComboBox(this);
    fixed(m_choice2132);
    m_choice234 = new ComboBox(this);
    fixed(m_choice234);
    m_switch1435 = new CheckBox(this);
    fixed(m_switch1435);
    m_switch1436 = new CheckBox(this);
    fixed(m_switch1436);
    m_video = new NewNVRLiveVideoWidget(this);
    m_preview = std::make_unique<PagePreview>(m_video->previewArea());

    // Each row keeps its widgets in a list so that it can be shown or hidden as a whole, caption
    // included.
    m_rowWidgets[NameRow] = {label(232), m_name};
    m_rowWidgets[DateRow] = {label(1437), m_dateFormat};
    m_rowWidgets[TimeRow] = {label(1438), m_timeFormat};
    m_rowWidgets[Row1439] = {label(1439), m_choice1439};
    m_rowWidgets[TransparencyRow] = {label(1447), m_transparency, m_transparencyValue};
    m_rowWidgets[Row2132] = {label(2132), m_choice2132};
    m_rowWidgets[Row234] = {label(234), m_choice234};
    m_rowWidgets[Row1435] = {label(1435), m_switch1435};
    m_rowWidgets[Row1436] = {label(1436), m_switch1436};

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < m_rowWidgets[r].size(); ++c)
            grid->addWidget(m_rowWidgets[r].at(c), r, c);
    // These rows start hidden. initPage shows the transparency row for kind 4 and Row2132 when the
    // device's nibble asks for it. Row234 stays hidden here, yet its list is still filled from the
    // record and stored back.
    for (int r : {TransparencyRow, Row2132, Row234})
        for (QWidget *w : std::as_const(m_rowWidgets[r]))
            w->hide();

    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    top->addSpacing(6);
    top->addWidget(channelLabel);
    top->addSpacing(10);
    top->addWidget(m_channels);
    top->addSpacing(30);
    top->addWidget(m_copy);
    top->addStretch();
    auto *previewColumn = new QVBoxLayout;
    previewColumn->setSpacing(0);
    previewColumn->addSpacing(10);
    previewColumn->addWidget(m_video);
    previewColumn->addStretch();
    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    body->addSpacing(6);
    body->addLayout(grid);
    body->addSpacing(30);
    body->addLayout(previewColumn);
    body->addStretch();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    column->addSpacing(6);
    column->addWidget(infoLabel());
    column->addSpacing(30);
    column->addLayout(top);
    column->addSpacing(5);
    column->addLayout(body);
    column->addStretch();

    // Connected last, so that nothing done while building the page can reach the slots.
    connect(m_channels, &QComboBox::currentIndexChanged, this, &NewNVRLivePage::OnCurrnetChannelChanged);
    connect(m_copy, &QPushButton::clicked, this, &NewNVRLivePage::copyWindows);
    connect(m_dateFormat, &QComboBox::currentIndexChanged, this, &NewNVRLivePage::OnDateFormatChanged);
    connect(m_timeFormat, &QComboBox::currentIndexChanged, this, &NewNVRLivePage::OnTimeFormatChanged);
    connect(m_transparency, &QSlider::valueChanged, this, &NewNVRLivePage::OnTransparencyChanged);
}

NewNVRLivePage::~NewNVRLivePage()
{
    // Has to happen while the preview object and the video widget still exist, because stopping
    // uses both. It also clears the static previewing flag, which outlives this page.
    stopPreview();
    delete m_copyWidget;
}

bool NewNVRLivePage::hybrid() const
{
    const RemoteDeviceBlock *block = deviceBlock();
    return ChannelParams::hybridRecorder(block);
}

int NewNVRLivePage::localChannels() const
{
    const RemoteDeviceBlock *block = deviceBlock();
    return ChannelParams::localChannels(block);
}

// Remembers the request itself, not the resulting visibility. On kind 4 the date and time rows
// stay hidden even when false is passed, while Row1439 still follows the argument. showChannel
// reads the remembered flag afterwards.
void NewNVRLivePage::setDateRowsHidden(bool hidden)
{
    m_dateRowsHidden = hidden;
    for (int r : {DateRow, TimeRow, Row1439})
        for (QWidget *w : std::as_const(m_rowWidgets[r]))
            w->setVisible(!hidden);
    // Cameras never show the format rows, whichever channel is shown.
    if (deviceKind == kNewNVRLivePageCameraKind)
        for (int r : {DateRow, TimeRow})
            for (QWidget *w : std::as_const(m_rowWidgets[r]))
                w->hide();
}

// Prepares the form for the connected device and must run before load: it fills the lists that
// records are shown in and takes the picture size that both coordinate conversions scale by.
void NewNVRLivePage::initPage()
{
    {
        // Clearing and refilling the list changes its current index. Without the blocker each such
        // change would run the channel slot, which stores the form and restarts the preview.
        const QSignalBlocker blocker(m_channels);
        m_channels->clear();
        // The text counts from 1 but the item data holds the channel from 0. Code that needs a
        // channel reads the item data, as a list index need not be the channel number.
        for (int i = 0; i < listChannelCount(); ++i)
            m_channels->addItem(uiText(ParamDlg::kChannelText) + QString::number(i + 1), i);
        m_channels->setCurrentIndex(m_channels->count() > 0 ? 0 : -1);
    }
    m_previewW = m_video->width();
    m_previewH = m_video->height();
    {
        RemoteConfig::FormFill fill;
        m_dateFormat->clear();
        // The list index is what gets stored in the record's high nibble, so the order of these
        // entries is part of the record format. The time list below has the same tie to the low
        // nibble.
        for (const char *form : LiveParam::kDateForms)
            m_dateFormat->addItem(QString::fromLatin1(form));
        m_timeFormat->clear();
        m_timeFormat->addItems({uiText(1566), uiText(1565)});
        m_choice1439->clear();
        m_choice1439->addItems({uiText(1770), uiText(1771)});
        m_choice2132->clear();
        m_choice2132->addItems({uiText(kNewNVRLivePageOffText), uiText(kNewNVRLivePageOnText)});
        m_choice2132->setCurrentIndex(0);
        m_choice234->clear();
        m_choice234->addItems({uiText(kNewNVRLivePageOffText), uiText(kNewNVRLivePageOnText)});
        m_choice234->setCurrentIndex(1);
    }
    m_dateRowsHiddenByDevice = false;
    if (deviceKind == kNewNVRLivePageCameraKind) {
        for (int r : {DateRow, TimeRow})
            for (QWidget *w : std::as_const(m_rowWidgets[r]))
                w->hide();
        m_copy->hide();
        for (QWidget *w : std::as_const(m_rowWidgets[TransparencyRow]))
            w->show();
        m_name->setMaxLength(kCameraNameChars);
    }
    const RemoteDeviceBlock *block = deviceBlock();
    // Only the low four bits count: 0x30 gives 0 and leaves Row2132 hidden, 0x34 gives 4 and shows
    // it. Without a device block the value is 0, so the row is hidden as well.
    const uint8_t nibble = block ? block->info.byte(ZKDevInfoRecord::kAnalogNibble) & 0x0F : 0;
    m_row5Hidden = true;
    // Model two keeps the row hidden whatever the nibble says, because there the Choice2132 byte
    // carries the 1436 switch instead.
    if (modelCode == kModelTwo)
        m_row5Hidden = true;
    else if (nibble != 0)
        m_row5Hidden = false;
    for (QWidget *w : std::as_const(m_rowWidgets[Row2132]))
        w->setVisible(!m_row5Hidden);
    // When every channel is local, the format rows are hidden for the whole device. The flag makes
    // showChannel keep them hidden for any channel chosen later.
    if (block && block->info.totalChannels() == localChannels()) {
        m_dateRowsHiddenByDevice = true;
        setDateRowsHidden(true);
    }
}

bool NewNVRLivePage::selectable(int channel) const
{
    return channel >= 0 && channel < kMaskChannels && ((copyTargetMask >> channel) & 1u);
}

// Opens all channels as copy targets and keeps the channel already shown. Only when none was shown
// does it pick the first, with signals blocked so that the form is not stored before it has been
// filled.
void NewNVRLivePage::selectAllChannels()
{
    copyTargetMask = ~uint64_t(0);
    if (m_shown < 0 && m_channels->count() > 0) {
        const QSignalBlocker blocker(m_channels);
        m_channels->setCurrentIndex(0);
        m_shown = 0;
    }
}

// Refills the list and takes over two results: the mask of choosable channels, which guards both
// selection and copying, and the index that becomes the shown one. The earlier choice is passed as
// a channel number, since indexes may shift when the list is rebuilt.
void NewNVRLivePage::rebuildChannelList(bool everyBranchLast)
{
    const int previous = m_shown >= 0 ? qMax(0, m_channels->itemData(m_shown).toInt()) : 0;
    const ChannelParams::ChannelListRule rule{
        .channels = listChannelCount(),
        .local = localChannels(),
        .mixed = !everyBranchLast && hybrid(),
        .states = channelStates,
        .ability = kLabelAbility,
        .ipNames = isIpChannel(listChannelCount() - 1)};
    const ChannelParams::ChannelList list = ChannelParams::fillChannelList(m_channels, rule, previous);
    copyTargetMask = list.choosable;
    m_shown = list.selected;
}

// Goes from list index to channel to record, and gives null when any step fails. The pointer leads
// into m_records, so it must not be kept once that list is replaced. A non-null result has the
// full record size, which the raw writes in storeChannel rely on.
QByteArray *NewNVRLivePage::recordAt(int comboIndex)
{
    if (comboIndex < 0 || comboIndex >= m_channels->count())
        return nullptr;
    const int channel = m_channels->itemData(comboIndex).toInt();
    // A channel the device delivered no record for is neither shown, stored, copied nor sent.
    if (channel < 0 || channel >= m_records.size() || m_records.at(channel).size() != LiveParam::kSize)
        return nullptr;
    return &m_records[channel];
}

// Shared by reading and by loading defaults. When the query fails the page is disabled and the
// records held before stay as they were. Otherwise the order matters: the records are replaced, a
// channel is settled, the form is filled, and only then are the preview started and editing armed.
int NewNVRLivePage::load(bool defaults)
{
    ChannelParams::Records records;
    const int rc = ChannelParams::query(handle, LiveParam::kType, 0, LiveParam::kSize, listChannelCount(), defaults, &records);
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    m_records = records.items;
    if (defaults) {
        if (deviceKind == kNewNVRLivePageIpRecorderKind)
            rebuildChannelList(true);
        else
            selectAllChannels();
    } else if (deviceKind == kNewNVRLivePageCameraKind) {
        selectAllChannels();
        if (const QByteArray *r = recordAt(m_shown)) {
            RemoteConfig::FormFill fill;
            // storeChannel picks the byte by the same subtypeOption test; the two must stay in
            // step or the slider would be saved to a different byte than it was read from.
            m_transparency->setValue(ChannelParams::byteAt(*r, subtypeOption == 1 ? LiveParam::Transparency2 : LiveParam::Transparency));
        }
    } else {
        rebuildChannelList(false);
    }
    showChannel();
    startPreview();
    editArmed = true;
    setEnabled(true);
    // Defaults exist only in the page until they are written, so the page is marked modified. The
    // posted event reaches customEvent later, from the event loop, after this load has finished.
    if (defaults)
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
    return 0;
}

int NewNVRLivePage::readParam()
{
    return load(false);
}

int NewNVRLivePage::loadDefaultParam()
{
    return load(true);
}

// Fills the form from the list's current entry. If that entry has no record, the form and m_shown
// both keep the earlier channel, so a later store still writes those values to the record they
// came from.
void NewNVRLivePage::showChannel()
{
    const int index = m_channels->currentIndex();
    const QByteArray *r = recordAt(index);
    if (!r)
        return;
    RemoteConfig::FormFill fill;
    m_switch1435->setChecked(ChannelParams::byteAt(*r, LiveParam::Switch1435) != 0);
    m_switch1436->setChecked(ChannelParams::byteAt(*r, modelCode == kModelTwo ? LiveParam::Choice2132 : LiveParam::Switch1436) != 0);
    const QString name = ChannelParams::byteAt(*r, LiveParam::NameForm) == LiveParam::kLongNameForm
                             ? fieldString(*r, LiveParam::LongName, LiveParam::LongNameWidth)
                             : fieldString(*r, LiveParam::Name, LiveParam::NameWidth);
    m_name->setText(name);
    m_video->setNameText(name);
    // One byte holds both formats: 0x21 selects date entry 2 and time entry 1.
    const uint8_t formats = ChannelParams::byteAt(*r, LiveParam::DateTimeFormat);
    ChannelParams::showEntry(m_dateFormat, formats >> 4);
    ChannelParams::showEntry(m_timeFormat, formats & 0x0F);
    ChannelParams::showEntry(m_choice2132, ChannelParams::byteAt(*r, LiveParam::Choice2132));
    ChannelParams::showEntry(m_choice234, ChannelParams::byteAt(*r, LiveParam::Choice234));
    const uint8_t choice1439 = ChannelParams::byteAt(*r, LiveParam::Choice1439);
    if (choice1439 != LiveParam::kDoesNotApply)
        ChannelParams::showEntry(m_choice1439, choice1439);
    // The original coordinates are kept because the trip through pixels drops fractions. In a
    // picture half the device width, x 101 is shown at 50 and would come back as 100.
    m_nameDevice = QPoint(u16At(*r, LiveParam::NameX), u16At(*r, LiveParam::NameY));
    m_timeDevice = QPoint(u16At(*r, LiveParam::TimeX), u16At(*r, LiveParam::TimeY));
    auto toPixels = [this](QPoint device) {
        return QPoint(int(double(device.x()) * m_previewW / kDeviceWidth), int(double(device.y()) * m_previewH / kDeviceHeight));
    };
    const QPoint namePixels = toPixels(m_nameDevice);
    const QPoint timePixels = toPixels(m_timeDevice);
    m_video->setNamePos(namePixels);
    m_video->setTimePos(timePixels);
    // An axis the picture's edge held back is saved where the label shows.
    m_nameClamped = QPoint(m_video->namePos().x() != namePixels.x(), m_video->namePos().y() != namePixels.y());
    m_timeClamped = QPoint(m_video->timePos().x() != timePixels.x(), m_video->timePos().y() != timePixels.y());
    // Set only once the form holds this channel's values, as storeChannel writes the form to
    // whichever record this index names.
    m_shown = index;
    const bool localChannel = index < localChannels();
    setDateRowsHidden(m_dateRowsHiddenByDevice || localChannel);
    // Must follow setDateRowsHidden, which updates the flag read here. While this is false,
    // storeChannel leaves the record's Choice1439 byte alone.
    m_choice1439Applies = choice1439 != LiveParam::kDoesNotApply && !m_dateRowsHidden;
}

// Writes the form into the record of m_shown, not of the list's current entry, which has already
// moved on when a channel change arrives. Nothing is sent here; writeParam does that.
void NewNVRLivePage::storeChannel()
{
    QByteArray *r = recordAt(m_shown);
    if (!r)
        return;
    QByteArray &record = *r;
    const int on1436 = m_switch1436->isChecked() ? 1 : 0;
    ChannelParams::setByte(record, LiveParam::Switch1435, m_switch1435->isChecked() ? 1 : 0);
    if (hybrid()) {
        // The switch is the device's for all its channels: every delivered record takes it.
        for (QByteArray &each : m_records)
            if (each.size() == LiveParam::kSize)
                ChannelParams::setByte(each, LiveParam::Switch1436, on1436);
    } else {
        ChannelParams::setByte(record, LiveParam::Switch1436, on1436);
    }
    const bool longForm = ChannelParams::byteAt(record, LiveParam::NameForm) == LiveParam::kLongNameForm;
    // Both name fields are cleared, whichever is in use, so no tail of a longer old name survives.
    // The form byte is left alone and decides which field receives the text.
    std::memset(record.data() + LiveParam::Name, 0, LiveParam::NameCleared);
    std::memset(record.data() + LiveParam::LongName, 0, LiveParam::LongNameWidth);
    const QByteArray name = fieldText(m_name->text(), longForm ? LiveParam::LongNameWidth : LiveParam::NameWidth);
    std::memcpy(record.data() + (longForm ? LiveParam::LongName : LiveParam::Name), name.constData(), size_t(name.size()));
    // A list without a current item keeps the loaded value.
    uint8_t formats = ChannelParams::byteAt(record, LiveParam::DateTimeFormat);
    // Each list replaces only its own nibble. From 0x21, date entry 3 gives 0x31, and time entry 0
    // then gives 0x30.
    if (m_dateFormat->currentIndex() >= 0)
        formats = uint8_t((formats & 0x0F) | (m_dateFormat->currentIndex() << 4));
    if (m_timeFormat->currentIndex() >= 0)
        formats = uint8_t((formats & 0xF0) | (m_timeFormat->currentIndex() & 0x0F));
    ChannelParams::setByte(record, LiveParam::DateTimeFormat, formats);
    // "Does not apply" stays as the device sent it.
    if (m_choice1439Applies)
        ChannelParams::setEntry(record, LiveParam::Choice1439, m_choice1439);
    ChannelParams::setEntry(record, LiveParam::Choice234, m_choice234);
    // On model two the switch goes into this byte too, because showChannel reads it from here. The
    // hidden list must not overwrite it.
    if (modelCode == kModelTwo)
        ChannelParams::setByte(record, LiveParam::Choice2132, on1436);
    else
        ChannelParams::setEntry(record, LiveParam::Choice2132, m_choice2132);
    if (deviceKind == kNewNVRLivePageCameraKind)
        ChannelParams::setByte(record, subtypeOption == 1 ? LiveParam::Transparency2 : LiveParam::Transparency, m_transparency->value());
    // A label left where it was loaded keeps its device coordinates exactly; only a dragged
    // (or clamped) label is converted back from pixels.
    auto toDevice = [this](QPoint pixels) {
        return QPoint(int(double(pixels.x()) * kDeviceWidth / m_previewW), int(double(pixels.y()) * kDeviceHeight / m_previewH));
    };
    // Decides for each axis on its own. A dragged label has both axes converted; an undragged one
    // clamped only in x takes the converted x and keeps the loaded y.
    auto position = [&](bool dragged, QPoint clamped, QPoint pixels, QPoint device) {
        const QPoint converted = toDevice(pixels);
        return QPoint(dragged || clamped.x() ? converted.x() : device.x(), dragged || clamped.y() ? converted.y() : device.y());
    };
    const QPoint name_ = position(m_video->nameDragged(), m_nameClamped, m_video->namePos(), m_nameDevice);
    const QPoint time = position(m_video->timeDragged(), m_timeClamped, m_video->timePos(), m_timeDevice);
    setU16(record, LiveParam::NameX, name_.x());
    setU16(record, LiveParam::NameY, name_.y());
    setU16(record, LiveParam::TimeX, time.x());
    setU16(record, LiveParam::TimeY, time.y());
}

// Edits to channels shown earlier are already in m_records, because each channel change stored
// them. Only the form on display still has to be added before the list goes out.
int NewNVRLivePage::writeParam()
{
    storeChannel();
    ChannelParams::Records records;
    records.items = m_records;
    return ChannelParams::send(handle, LiveParam::kType, records);
}

void NewNVRLivePage::OnCurrnetChannelChanged(int index)
{
    if (index < 0)
        return;
    const int channel = m_channels->itemData(index).toInt();
    // The list has already moved to the refused channel, so the index still shown is passed along
    // with it. Returning here leaves the form, the records and the running preview untouched.
    if (deviceKind == kNewNVRLivePageIpRecorderKind && !selectable(channel)) {
        ChannelParams::refuseChannel(m_channels, m_shown, channel);
        return;
    }
    // The order is fixed: startPreview does nothing while a picture is playing, so the old one has
    // to stop first, and the form must be stored under the old index before showChannel replaces
    // both.
    stopPreview();
    storeChannel();
    showChannel();
    startPreview();
}

void NewNVRLivePage::copyWindows()
{
    if (listChannelCount() == 0)
        return;
    const int current = ChannelParams::entryChannel(m_channels);
    m_copyWidget = ChannelParams::openCopy(m_copyWidget, m_copy, listChannelCount(), copyTargetMask, current);
    // The source channel's own box is ticked and locked, so the user sees it as part of the set
    // but cannot change it. The range test guards the box array.
    if (current >= 0 && current < CopyWidget::kMaxBoxes) {
        if (QCheckBox *own = m_copyWidget->channelBoxes[size_t(current)]) {
            own->setCheckable(true);
            own->setChecked(true);
            own->setEnabled(false);
        }
    }
    connect(m_copyWidget->okButton, &QPushButton::clicked, this, &NewNVRLivePage::clickCopyButtonOk);
}

void NewNVRLivePage::clickCopyButtonOk()
{
    if (!m_copyWidget)
        return;
    const int current = ChannelParams::entryChannel(m_channels);
    m_copyWidget->resultMask.fill(0);
    QList<int> targets;
    bool any = false;
    const int count = qMin(m_copyWidget->channelCount, int(CopyWidget::kMaxBoxes));
    for (int i = 0; i < count; ++i) {
        QCheckBox *box = m_copyWidget->channelBoxes[size_t(i)];
        if (!box || !box->isChecked())
            continue;
        any = true;
        RemoteConfig::maskSet(m_copyWidget->resultMask, i);
        // The source channel counts in the result mask and in marking the page modified, but it is
        // no target, since copying a record onto itself would do nothing.
        if (i != current)
            targets << i;
    }
    if (any)
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
    // Brings the edits still in the form into the record first; otherwise the targets would get
    // the values as last stored.
    storeChannel();
    if (const QByteArray *from = recordAt(m_channels->currentIndex())) {
        // Held as a value of its own, because taking a writable reference into m_records below may
        // detach the list and leave the pointer behind.
        const QByteArray source = *from;
        for (int channel : std::as_const(targets)) {
            if (channel >= m_records.size() || m_records.at(channel).size() != LiveParam::kSize)
                continue;
            QByteArray &to = m_records[channel];
            // Positions, switches, formats and choices; never the name or the transparency.
            to.replace(LiveParam::NameX, 8, source.mid(LiveParam::NameX, 8));
            // Copied as raw record bytes, not through the form. Switch1436 and Choice2132 travel
            // together, so a model-two target keeps the two in agreement.
            for (int offset : {LiveParam::Switch1435, LiveParam::Switch1436, LiveParam::Choice2132, LiveParam::DateTimeFormat, LiveParam::Choice234})
                to[offset] = source.at(offset);
            // Copied only when the choice applies on both sides. A target marked as not applying
            // keeps its mark, and a source's mark never replaces a real choice.
            if (uint8_t(to.at(LiveParam::Choice1439)) != LiveParam::kDoesNotApply && uint8_t(source.at(LiveParam::Choice1439)) != LiveParam::kDoesNotApply)
                to[LiveParam::Choice1439] = source.at(LiveParam::Choice1439);
        }
    }
    m_copyWidget->close();
}

void NewNVRLivePage::OnDateFormatChanged(int index)
{
    m_video->setDateFormat(index);
}

void NewNVRLivePage::OnTimeFormatChanged(int index)
{
    m_video->setTimeFormat(index, m_dateFormat->currentIndex());
}

void NewNVRLivePage::OnTransparencyChanged(int value)
{
    m_transparencyValue->setText(QString::number(value));
}

// Does nothing without a device handle, without a current channel, or while a picture is already
// playing, so repeated calls do no harm. To change channel, stopPreview has to come first.
void NewNVRLivePage::startPreview()
{
    if (!handle || m_preview->isPreviewing())
        return;
    const int channel = ChannelParams::entryChannel(m_channels);
    if (channel < 0)
        return;
    const RemoteDeviceBlock *block = deviceBlock();
    const uint8_t byte244 = block ? block->info.byte(ZKDevInfoRecord::kAnalogNibble) : 0;
    const PagePreview::StreamChoice choice = PagePreview::channelStream(deviceKind, byte244, channelStates, channel);
    // The device says which channels may play inside the page.
    const bool gate = block && (block->info.word(kNewNVRLivePagePreviewGateWord) >> (channel % 32)) != 0;
    // The static flag is set only when the start succeeded, so livePagePreviewing does not report
    // a preview that never began.
    if (gate && m_preview->start(handle, this, channel, choice, &drawNothing, this))
        s_previewing.store(true);
    m_video->setPlayContext(handle, m_preview->context());
    if (m_preview->isPreviewing()) {
        // Raised above their sibling widgets so that the playing picture does not cover them and
        // they can still be dragged.
        m_video->nameLabel()->raise();
        m_video->timeLabel()->raise();
    }
}

// May be called when nothing plays; it then returns at once. Playback is stopped before the video
// widget loses its play context.
void NewNVRLivePage::stopPreview()
{
    if (!handle || !m_preview->isPreviewing())
        return;
    m_preview->stop(handle);
    s_previewing.store(false);
    m_video->setPlayContext(handle, nullptr);
}

void NewNVRLivePage::customEvent(QEvent *event)
{
    // A label drag marks the page modified even before the page is armed.
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
