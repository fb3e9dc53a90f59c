/*
 * Shows and edits a device's picture settings, with a live preview beside the form. The form moves
 * values between its controls and either one record per channel (m_store) or a single device-wide
 * record (m_single); m_form, set by a read or a default load, decides which. initPage must fill
 * the lists before a record is shown, because list entries are matched by index. Changing the
 * channel stores the form in the record of m_current before showing the next one, and writeParam
 * stores it once more before sending. Flips and some lists ask for a save at once, with
 * m_remembered telling an operator's choice from a redisplay.
 */
#include "imagecontrol.h"

#include "channelparams.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/remotesetwidget.h"
#include "remoteconfig/rubberwidget.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/session/zkdevicemessages.h"
#include "protocol/imageparams.h"
#include "protocol/records.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <climits>

namespace {
namespace P = orvadex::rec::ImageParam;
namespace B = orvadex::rec::ImageBasicParam;

// These numbers are ids in the text table and are resolved through uiText; other rows pass their
// ids inline.
constexpr int kInfoText = 1822;
constexpr int kImageControlChannelRowText = 1489;
constexpr int kAutoText = 162;
constexpr int kManualText = 1818;
constexpr int kImageControlOffText = 1493;
constexpr int kImageControlOnText = 1494;
constexpr int kNoneText = 1492;
constexpr int kImageControlLevelText = 1807;
constexpr int kRotationText = 1954;
constexpr int kDefogText = 1955;
constexpr int kBox2157Text = 2157;
constexpr int kImageControlIpRecorderKind = 3;
constexpr int kImageControlCameraKind = 4;
constexpr int kBox2157Edition = 9;
// initPage shows the iris row only when this bit is set in this word of the device info.
constexpr int kIrisWord = 416;
constexpr uint32_t kIrisBit = 0x02;
constexpr int kPreviewGateWord = 124;
// copyTargetMask is tested one bit per channel, so selectable refuses a channel number of 64 or
// more before it shifts.
constexpr int kImageControlMaskChannels = 64;
constexpr int kRowSpacing = 5;

QLabel *label(QWidget *parent, const QString &text, int width = 110)
{
    auto *l = new QLabel(text, parent);
    l->setFixedSize(width, 23);
    return l;
}

ComboBox *choiceList(QWidget *parent, int width = 135)
{
    auto *c = new ComboBox(parent);
    c->setFixedSize(width, 23);
    return c;
}

// Signals stay blocked because clearing a list and adding its first entry both change the current
// index. Without the blocker a refill would run the change handlers and could pass for an
// operator's choice that asks for a save.
void fillTexts(QComboBox *list, const QList<int> &texts)
{
    const QSignalBlocker blocker(list);
    list->clear();
    for (int id : texts)
        list->addItem(uiText(id));
}

// A row of a label and its control (and a value label), packed to the left.
QWidget *row(QWidget *parent, const QList<QWidget *> &widgets)
{
    auto *w = new QWidget(parent);
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (QWidget *child : widgets) {
        // The widgets move under the row, so hiding the row takes the label, the control and the
        // value label away together.
        child->setParent(w);
        layout->addWidget(child);
    }
    layout->addStretch();
    return w;
}

// The byte goes to the slider as it is, and the slider bounds it to its own range: on a 1 to 255
// slider a byte of 0 shows as 1, and on the delay slider 200 shows as 36. The next store writes
// the bounded value.
int sliderValue(const QByteArray &record, int offset)
{
    return ChannelParams::byteAt(record, offset);
}
} // namespace

std::atomic<bool> ImageControl::s_previewing{false};

// The position in this list is the value kept in the record: "1/5" is 0, "1/50" is 5 and "1/20000"
// is 26. Inserting or reordering entries would change the meaning of stored records.
QStringList ImageControl::shutterTexts()
{
    return {QStringLiteral("1/5"),    QStringLiteral("1/8"),    QStringLiteral("1/15"),   QStringLiteral("1/25"),
            QStringLiteral("1/30"),   QStringLiteral("1/50"),   QStringLiteral("1/60"),   QStringLiteral("1/100"),
            QStringLiteral("1/120"),  QStringLiteral("1/150"),  QStringLiteral("1/180"),  QStringLiteral("1/200"),
            QStringLiteral("1/240"),  QStringLiteral("1/250"),  QStringLiteral("1/300"),  QStringLiteral("1/360"),
            QStringLiteral("1/480"),  QStringLiteral("1/500"),  QStringLiteral("1/600"),  QStringLiteral("1/700"),
            QStringLiteral("1/1000"), QStringLiteral("1/1500"), QStringLiteral("1/2500"), QStringLiteral("1/5000"),
            QStringLiteral("1/10000"), QStringLiteral("1/12000"), QStringLiteral("1/20000")};
}

ImageControl::ImageControl(QWidget *parent)
    : ParamDlg(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kInfoText));
    // No record byte can be -1, so it marks a list for which no record has been shown yet;
    // applyImmediately then takes the first index as its starting point instead of saving.
    for (int &v : m_remembered)
        v = -1;

    // Builds a slider and hands its value label back through the pointer. The label gets the
    // initial number here because valueChanged is connected only at the end of the constructor.
    auto slider = [this](int low, int high, int initial, QLabel **value, int valueWidth = 30) {
        auto *s = new Slider(Qt::Horizontal, this);
        s->setRange(low, high);
        s->setValue(initial);
        s->setFixedWidth(100);
        *value = new QLabel(QString::number(initial), this);
        (*value)->setFixedSize(valueWidth, 23);
        return s;
    };

    m_channels = new QComboBox(this);
    m_channels->setObjectName(QStringLiteral("specialCombox"));
    m_channels->setFixedSize(135, 23);
    m_option1800 = choiceList(this);
    m_delay = slider(1, 36, 1, &m_delayValue);
    m_lensFlip = new CheckBox(this);
    m_lensFlip->setText(uiText(1802));
    m_angleFlip = new CheckBox(this);
    m_angleFlip->setText(uiText(1803));
    m_rotation = choiceList(this, 50);
    m_box2157 = new CheckBox(this);
    m_box2157->setText(uiText(kBox2157Text));
    m_option1804 = choiceList(this);
    m_option1805 = choiceList(this);
    m_option1805->setObjectName(QStringLiteral("specialCombox"));
    m_noise3D = choiceList(this);
    m_noiseLevel = slider(1, 255, 1, &m_noiseValue);
    m_wdr = choiceList(this);
    m_wdrLevel = slider(1, 255, 1, &m_wdrValue);
    m_option1809 = choiceList(this);
    m_whiteBalance = choiceList(this);
    m_red = slider(1, 255, 1, &m_redValue);
    m_green = slider(1, 255, 1, &m_greenValue);
    m_blue = slider(1, 255, 1, &m_blueValue);
    m_option1811 = choiceList(this);
    m_option1811->setObjectName(QStringLiteral("specialCombox"));
    m_shutter = choiceList(this);
    m_defogMode = choiceList(this);
    m_iris = choiceList(this);
    m_defogStrength = slider(0, 255, 0, &m_defogValue, 50);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kRowSpacing);
    column->addWidget(row(this, {label(this, uiText(kImageControlChannelRowText)), m_channels}));
    column->addWidget(row(this, {label(this, uiText(1800)), m_option1800}));
    column->addWidget(row(this, {label(this, uiText(1801)), m_delay, m_delayValue}));
    // The rotation label and list get a container of their own inside the flip row, so they can be
    // hidden while the two flip boxes stay visible.
    m_rotationRow = new QWidget(this);
    {
        auto *l = new QHBoxLayout(m_rotationRow);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(6);
        QLabel *rotationLabel = label(m_rotationRow, uiText(kRotationText), 60);
        m_rotation->setParent(m_rotationRow);
        l->addWidget(rotationLabel);
        l->addWidget(m_rotation);
    }
    column->addWidget(row(this, {m_lensFlip, m_angleFlip, m_rotationRow}));
    column->addWidget(row(this, {m_box2157}));
    column->addWidget(row(this, {label(this, uiText(1804)), m_option1804}));
    column->addWidget(row(this, {label(this, uiText(1805)), m_option1805}));
    column->addWidget(row(this, {label(this, uiText(1806)), m_noise3D}));
    m_noiseRow = row(this, {label(this, uiText(kImageControlLevelText)), m_noiseLevel, m_noiseValue});
    column->addWidget(m_noiseRow);
    column->addWidget(row(this, {label(this, uiText(1808)), m_wdr}));
    m_wdrRow = row(this, {label(this, uiText(kImageControlLevelText)), m_wdrLevel, m_wdrValue});
    column->addWidget(m_wdrRow);
    column->addWidget(row(this, {label(this, uiText(1809)), m_option1809}));
    column->addWidget(row(this, {label(this, uiText(1810)), m_whiteBalance}));
    m_gainRows << row(this, {label(this, uiText(1620)), m_red, m_redValue})
               << row(this, {label(this, uiText(1618)), m_green, m_greenValue})
               << row(this, {label(this, uiText(1623)), m_blue, m_blueValue});
    for (QWidget *gain : std::as_const(m_gainRows))
        column->addWidget(gain);
    column->addWidget(row(this, {label(this, uiText(1811)), m_option1811}));
    column->addWidget(row(this, {label(this, uiText(1812)), m_shutter}));
    m_defogModeRow = row(this, {label(this, uiText(kDefogText)), m_defogMode});
    column->addWidget(m_defogModeRow);
    m_irisRow = row(this, {label(this, QStringLiteral("Auto Iris")), m_iris});
    column->addWidget(m_irisRow);
    m_defogRow = row(this, {label(this, uiText(kImageControlLevelText)), m_defogStrength, m_defogValue});
    column->addWidget(m_defogRow);
    column->addStretch();

    // These rows start hidden and depend on other state: the level rows follow the list above them
    // through its change handler, while the rotation, defog and iris rows follow the device or the
    // channel.
    for (QWidget *hidden : std::initializer_list<QWidget *>{m_rotationRow, m_box2157, m_noiseRow, m_wdrRow, m_defogModeRow, m_irisRow, m_defogRow})
        hidden->hide();
    for (QWidget *gain : std::as_const(m_gainRows))
        gain->hide();
    // This undoes the hiding above when the edition flag is set. Independently of the flag,
    // initPage shows the box for a camera whose subtypeOption is 1.
    m_box2157->setVisible(AppConfig::editionFlag(kBox2157Edition));

    m_area = new RubberWidget(this, RubberWidget::kDefaultRows, RubberWidget::kDefaultColumns);
    m_area->setFixedSize(kAreaWidth, kAreaHeight);
    m_preview = std::make_unique<PagePreview>(m_area);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(20);
    body->addLayout(column);
    body->addWidget(m_area, 0, Qt::AlignTop);
    body->addStretch();
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(10);
    page->addWidget(infoLabel());
    page->addLayout(body);
    page->addStretch();

    // The connections come last, so building the controls runs none of the handlers. The page
    // listens to its own previewRequest, which loaded() emits once a record is on the form.
    connect(this, &ImageControl::previewRequest, this, &ImageControl::doPreview);
    connect(m_channels, &QComboBox::currentIndexChanged, this, &ImageControl::OnChannelComboxChange);
    connect(m_delay, &QSlider::valueChanged, this, &ImageControl::OnDelayTimeChanged);
    connect(m_noiseLevel, &QSlider::valueChanged, this, &ImageControl::OnLevelChanged);
    connect(m_red, &QSlider::valueChanged, this, &ImageControl::OnRedLevelChanged);
    connect(m_green, &QSlider::valueChanged, this, &ImageControl::OnGreenLevelChanged);
    connect(m_blue, &QSlider::valueChanged, this, &ImageControl::OnBlueLevelChanged);
    connect(m_wdrLevel, &QSlider::valueChanged, this, &ImageControl::OnWDRLevelChanged);
    connect(m_lensFlip, &QCheckBox::clicked, this, &ImageControl::doLensFlipClicked);
    connect(m_angleFlip, &QCheckBox::clicked, this, &ImageControl::doAngleFlipClicked);
    connect(m_noise3D, &QComboBox::currentIndexChanged, this, &ImageControl::On3DNoiseComChanged);
    connect(m_wdr, &QComboBox::currentIndexChanged, this, &ImageControl::OnWDRComChanged);
    connect(m_whiteBalance, &QComboBox::currentIndexChanged, this, &ImageControl::OnWBComChanged);
    connect(m_rotation, &QComboBox::currentIndexChanged, this, &ImageControl::OnAngleTradChanged);
    connect(m_defogMode, &QComboBox::currentIndexChanged, this, &ImageControl::OnDefogModeChanged);
    connect(m_defogStrength, &QSlider::valueChanged, this, &ImageControl::OnDefogStrengthChanged);
    connect(m_iris, &QComboBox::currentIndexChanged, this, &ImageControl::OnIrisChanged);
}

// The preview object still exists here, since members are destroyed only after the destructor
// body; stopPreview does nothing when no preview runs.
ImageControl::~ImageControl()
{
    // The dialog stops previews before its pages go; this only guards the player.
    stopPreview();
}

QWidget *ImageControl::previewArea() const
{
    return m_area;
}

// An IP recorder, or a device with a non-zero low nibble in the analog byte, keeps one record per
// channel. Otherwise subtypeOption chooses between the two device-wide forms. Without a device
// block the nibble counts as 0. The result is kept in m_form at load time, so storing and sending
// follow the form that was loaded.
ImageControl::Form ImageControl::form() const
{
    const RemoteDeviceBlock *block = deviceBlock();
    const uint8_t nibble = block ? block->info.byte(ZKDevInfoRecord::kAnalogNibble) & 0x0F : 0;
    if (deviceKind == kImageControlIpRecorderKind || nibble != 0)
        return Form::PerChannel;
    return subtypeOption == 1 ? Form::DeviceWideNewer : Form::DeviceWideOlder;
}

// With three entries a stored value of 3 has no entry: the list is left without a choice, and
// storing then keeps the byte as it was loaded.
void ImageControl::fillOption1800(bool threeEntries)
{
    fillTexts(m_option1800, threeEntries ? QList<int>{1813, 1814, 1820} : QList<int>{1813, 1814, 1820, 1821});
}

void ImageControl::fillShutter()
{
    const QSignalBlocker blocker(m_shutter);
    m_shutter->clear();
    m_shutter->addItems(shutterTexts());
}

// Prepares the lists and the device-dependent rows and loads no record. The lists are filled with
// signals blocked, so neither a channel change nor a save starts from here.
void ImageControl::initPage()
{
    {
        const QSignalBlocker blocker(m_channels);
        m_channels->clear();
        // The text counts from 1 while the item datum holds the channel number from 0, which is
        // what the record lookup and the preview use.
        for (int i = 0; i < listChannelCount(); ++i)
            m_channels->addItem(uiText(ParamDlg::kChannelText) + QString::number(i + 1), i);
        m_channels->setCurrentIndex(m_channels->count() > 0 ? 0 : -1);
    }
    fillOption1800(false);
    fillTexts(m_option1804, {kImageControlOffText, kImageControlOnText});
    fillTexts(m_option1805, {1815, 1816, 1817});
    fillTexts(m_noise3D, {kImageControlOffText, kAutoText, kManualText});
    fillTexts(m_wdr, {kImageControlOffText, kImageControlOnText});
    fillTexts(m_option1809, {kNoneText, 1815, 1816, 1817});
    fillTexts(m_whiteBalance, {kAutoText, kManualText, 1819});
    fillTexts(m_option1811, {kAutoText, kManualText});
    fillTexts(m_defogMode, {kImageControlOffText, kAutoText, kManualText});
    fillTexts(m_iris, {kImageControlOffText, kImageControlOnText});
    {
        // In the per-channel form the record holds the entry index, so "180" is stored as 2 and
        // the datum plays no part.
        const QSignalBlocker blocker(m_rotation);
        m_rotation->clear();
        for (const char *angle : {"0", "90", "180", "270"})
            m_rotation->addItem(QString::fromLatin1(angle), 0);
    }
    fillShutter();
    const RemoteDeviceBlock *block = deviceBlock();
    if (block && (block->info.word(kIrisWord) & kIrisBit))
        m_irisRow->show();
    if (deviceKind == kImageControlCameraKind && subtypeOption == 1) {
        m_rotationRow->show();
        m_defogModeRow->show();
        {
            // The camera offers only two angles, so the index no longer equals the stored value:
            // "180" is entry 1 but carries datum 2. Device-wide records are therefore written from
            // the datum.
            const QSignalBlocker blocker(m_rotation);
            m_rotation->clear();
            m_rotation->addItem(QStringLiteral("0"), 0);
            m_rotation->addItem(QStringLiteral("180"), 2);
        }
        fillOption1800(true);
        m_box2157->show();
    }
}

// The range check must come before the shift, as shifting by a negative count or by the mask's
// width or more is undefined. Channel 5, for example, needs bit 5 (0x20) set.
bool ImageControl::selectable(int channel) const
{
    return channel >= 0 && channel < kImageControlMaskChannels && ((copyTargetMask >> channel) & 1u);
}

// Refills the list from the channel states and keeps the mask of channels that may be chosen. With
// simple set, a hybrid recorder's list is not built as a mixed one.
void ImageControl::rebuildChannelList(bool simple)
{
    const RemoteDeviceBlock *block = deviceBlock();
    // The channel number has to be read before the refill, which replaces the entries; a list
    // without a current entry counts as channel 0.
    const int remembered = m_channels->currentIndex() >= 0 ? qMax(0, m_channels->currentData().toInt()) : 0;
    // A local channel is not listed, though it counts as having picture settings.
    const ChannelParams::ChannelListRule rule{
        .channels = listChannelCount(),
        .local = ChannelParams::localChannels(block),
        .mixed = !simple && ChannelParams::hybridRecorder(block),
        .listLocal = false,
        .states = channelStates,
        .ability = kImageAbility,
        .ipNames = isIpChannel(listChannelCount() - 1)};
    // The refill runs with signals blocked, so OnChannelComboxChange does not follow; callers must
    // show the selected channel's record themselves through exchangeChannel.
    copyTargetMask = ChannelParams::fillChannelList(m_channels, rule, remembered).choosable;
}

// The common end of a successful read or default load. Factory values differ from what was last
// sent, so they count as an edit: the event is posted, reaches customEvent after the load has
// returned, and is deleted by Qt.
int ImageControl::loaded(bool defaults)
{
    editArmed = true;
    setEnabled(true);
    emit previewRequest();
    if (defaults)
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
    return 0;
}

// Loads the records the way m_form asks and shows them. On failure the page is disabled and the
// code returned; the next successful load enables it again through loaded().
int ImageControl::readParam()
{
    m_form = form();
    if (m_form == Form::PerChannel) {
        // At most as many records as the page holds channels, however many the device announces.
        QList<QByteArray> records;
        const int rc = ChannelParams::queryList(handle, P::kType, P::kSize, listChannelCount(), false, &records);
        if (rc != 0) {
            setEnabled(false);
            return rc;
        }
        m_store = records;
        rebuildChannelList(false);
        // The list now belongs to new records, so the old entry must not stay current. If no
        // channel is listed, exchangeChannel returns at once and m_current stays -1, and a later
        // write then leaves the records untouched by the form.
        m_current = -1;
        exchangeChannel(m_channels->currentIndex(), false, true);
        return loaded(false);
    }
    // Zero-filled first, so the newer form still has a record of full size to show when the device
    // delivers none.
    m_single = QByteArray(P::kSize, '\0');
    ChannelParams::Records records;
    int rc;
    if (m_form == Form::DeviceWideNewer) {
        rc = ChannelParams::query(handle, P::kType, 0, P::kSize, INT_MAX, false, &records);
        // Every delivered record lands on the page's one record: the last one stays.
        if (rc == 0 && !records.items.isEmpty())
            m_single = records.items.last();
    } else {
        ParamCondition condition{};
        condition.size = B::kConditionSize;
        // This form's settings arrive as a header alone, with item size 0 and no items kept.
        // writeParam sends them back the same way, as a header of type B::kType.
        rc = ChannelParams::query(handle, B::kType, B::kSize, 0, 0, false, &records, &condition);
        if (rc == 0)
            m_single = records.header;
    }
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    exchangeDeviceRecord(false, true);
    return loaded(false);
}

// Puts the factory values on the form without sending them. For the device-wide forms they reach
// m_single when writeParam stores the form into it, except where the code below copies a record
// directly.
int ImageControl::loadDefaultParam()
{
    m_form = form();
    QList<QByteArray> records;
    const int rc = ChannelParams::queryList(handle, P::kType, P::kSize, listChannelCount(), true, &records);
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    // Every form takes the channels' factory records and lists the connected channels, so the
    // device-wide forms too can move to a channel after a default load.
    m_store = records;
    rebuildChannelList(true);
    m_current = -1;
    const int entry = m_channels->currentIndex();
    exchangeChannel(entry, false, true);
    if (m_form != Form::PerChannel && !records.isEmpty()) {
        // The single record keeps the bytes the form does not show; a page that was never read
        // starts from the factory record.
        if (m_single.size() != P::kSize)
            m_single = records.last();
        // No channel listed: the factory values still show, or Default would change nothing.
        if (!recordOfEntry(entry)) {
            m_single = records.last();
            exchangeDeviceRecord(false, true);
        }
    }
    return loaded(true);
}

// The channel number carried by the entry, not the entry's position, indexes m_store: if the first
// entry listed is channel 4, it leads to the fifth record. The pointer refers into m_store, so it
// must not be kept across a load that replaces the list.
QByteArray *ImageControl::recordOfEntry(int entry)
{
    if (entry < 0 || entry >= m_channels->count())
        return nullptr;
    const int channel = m_channels->itemData(entry).toInt();
    // A channel the device delivered no record for is neither shown, stored nor sent.
    if (channel < 0 || channel >= m_store.size())
        return nullptr;
    return &m_store[channel];
}

// Writes only the fields listed here, so the record's other bytes survive a load and a save.
// AngleTrad is left to the callers because the per-channel and device-wide forms encode it
// differently.
void ImageControl::storeFields(QByteArray &r) const
{
    ChannelParams::setEntry(r, P::Option1800, m_option1800);
    ChannelParams::setByte(r, P::DelayTime, m_delay->value());
    ChannelParams::setByte(r, P::AngleFlip, m_angleFlip->isChecked() ? 1 : 0);
    ChannelParams::setByte(r, P::LensFlip, m_lensFlip->isChecked() ? 1 : 0);
    ChannelParams::setEntry(r, P::Option1804, m_option1804);
    ChannelParams::setEntry(r, P::Option1805, m_option1805);
    ChannelParams::setEntry(r, P::Noise3D, m_noise3D);
    ChannelParams::setByte(r, P::NoiseLevel, m_noiseLevel->value());
    ChannelParams::setEntry(r, P::Wdr, m_wdr);
    ChannelParams::setByte(r, P::WdrLevel, m_wdrLevel->value());
    ChannelParams::setEntry(r, P::Option1809, m_option1809);
    ChannelParams::setEntry(r, P::WhiteBalance, m_whiteBalance);
    ChannelParams::setByte(r, P::RedLevel, m_red->value());
    ChannelParams::setByte(r, P::GreenLevel, m_green->value());
    ChannelParams::setByte(r, P::BlueLevel, m_blue->value());
    ChannelParams::setEntry(r, P::Option1811, m_option1811);
    // The shutter takes four bytes, so it cannot go through setEntry; the check gives it the same
    // rule, keeping the loaded value when the list has no choice.
    if (m_shutter->currentIndex() >= 0)
        ChannelParams::setInt(r, P::Shutter, m_shutter->currentIndex());
    ChannelParams::setEntry(r, P::DefogMode, m_defogMode);
    ChannelParams::setByte(r, P::DefogStrength, m_defogStrength->value());
    ChannelParams::setEntry(r, P::Iris, m_iris);
}

void ImageControl::showFields(const QByteArray &r)
{
    // Filling the form is no edit of the operator's.
    RemoteConfig::FormFill fill;
    ChannelParams::showEntry(m_option1800, ChannelParams::byteAt(r, P::Option1800));
    m_delay->setValue(sliderValue(r, P::DelayTime));
    m_angleFlip->setChecked(ChannelParams::byteAt(r, P::AngleFlip) != 0);
    m_lensFlip->setChecked(ChannelParams::byteAt(r, P::LensFlip) != 0);
    ChannelParams::showEntry(m_option1804, ChannelParams::byteAt(r, P::Option1804));
    ChannelParams::showEntry(m_option1805, ChannelParams::byteAt(r, P::Option1805));
    ChannelParams::showEntry(m_noise3D, ChannelParams::byteAt(r, P::Noise3D));
    m_noiseLevel->setValue(sliderValue(r, P::NoiseLevel));
    ChannelParams::showEntry(m_wdr, ChannelParams::byteAt(r, P::Wdr));
    m_wdrLevel->setValue(sliderValue(r, P::WdrLevel));
    ChannelParams::showEntry(m_option1809, ChannelParams::byteAt(r, P::Option1809));
    ChannelParams::showEntry(m_whiteBalance, ChannelParams::byteAt(r, P::WhiteBalance));
    m_red->setValue(sliderValue(r, P::RedLevel));
    m_green->setValue(sliderValue(r, P::GreenLevel));
    m_blue->setValue(sliderValue(r, P::BlueLevel));
    ChannelParams::showEntry(m_option1811, ChannelParams::byteAt(r, P::Option1811));
    ChannelParams::showEntry(m_shutter, ChannelParams::intAt(r, P::Shutter));
    ChannelParams::showEntry(m_defogMode, ChannelParams::byteAt(r, P::DefogMode));
    m_defogStrength->setValue(sliderValue(r, P::DefogStrength));
    ChannelParams::showEntry(m_iris, ChannelParams::byteAt(r, P::Iris));
}

// With store set, the form goes into the record of m_current, the entry being left; with show set,
// the record of the given entry fills the form. Storing comes first, since showing overwrites the
// controls, and m_current moves last. A negative entry changes nothing.
void ImageControl::exchangeChannel(int entry, bool store, bool show)
{
    if (entry < 0)
        return;
    if (m_form != Form::PerChannel) {
        // A channel's factory record after a default load, shown and kept as the device's one
        // record is: the camera keeps its rotation and defog rows.
        if (store)
            if (QByteArray *r = recordOfEntry(m_current))
                storeDeviceFields(*r);
        if (show)
            if (const QByteArray *r = recordOfEntry(entry))
                showDeviceFields(*r);
        m_current = entry;
        return;
    }
    if (store) {
        if (QByteArray *r = recordOfEntry(m_current)) {
            storeFields(*r);
            ChannelParams::setEntry(*r, P::AngleTrad, m_rotation);
        }
    }
    if (show) {
        // An entry without a record still becomes current and the form keeps its former values. A
        // later store finds no record for it either, so those values do not end up under another
        // channel.
        const QByteArray *r = recordOfEntry(entry);
        if (!r) {
            m_current = entry;
            return;
        }
        const int channel = m_channels->itemData(entry).toInt();
        // Whether rotation and defog are offered is decided anew for each channel shown. The tests
        // run left to right: the null and size checks protect the access to the channel's status.
        const bool rotates = deviceKind != kImageControlCameraKind && channelStates && channel < channelStates->size()
                             && channelStates->at(channel).bytes[ZKChannelStatus::kByte38Offset] == kRotatingCamera;
        m_rotationRow->setVisible(rotates);
        m_defogModeRow->setVisible(rotates);
        // Both refills reset their list to the first entry, so they must run before showFields
        // selects the record's values.
        fillOption1800(rotates);
        fillShutter();
        // Showing a record is no change of the operator's: nothing is saved for it.
        m_remembered[NoiseChoice] = ChannelParams::byteAt(*r, P::Noise3D);
        m_remembered[WdrChoice] = ChannelParams::byteAt(*r, P::Wdr);
        m_remembered[WhiteBalanceChoice] = ChannelParams::byteAt(*r, P::WhiteBalance);
        m_remembered[DefogChoice] = ChannelParams::byteAt(*r, P::DefogMode);
        m_remembered[RotationChoice] = ChannelParams::byteAt(*r, P::AngleTrad);
        // The remembered values are already set at this point, so a change handler run by the fill
        // finds its index equal to the remembered one and asks for no save.
        showFields(*r);
        {
            // The guard inside showFields ended with that call, so filling the rotation list needs
            // its own.
            RemoteConfig::FormFill fill;
            ChannelParams::showEntry(m_rotation, ChannelParams::byteAt(*r, P::AngleTrad));
        }
    }
    m_current = entry;
}

// A record of any other size than P::kSize is neither filled from the form nor shown; before the
// first load m_single is such a record.
void ImageControl::exchangeDeviceRecord(bool store, bool show)
{
    if (m_single.size() != P::kSize)
        return;
    if (store)
        storeDeviceFields(m_single);
    if (show)
        showDeviceFields(m_single);
}

// AngleTrad holds the list and the box in one byte: the datum, 0 or 2 on the camera's list, plus 1
// when the box is checked. "180" with the box checked gives 2 + 1 = 3.
void ImageControl::storeDeviceFields(QByteArray &record) const
{
    storeFields(record);
    const int entryValue = m_rotation->currentIndex() >= 0 ? m_rotation->currentData().toInt() : 0;
    ChannelParams::setByte(record, P::AngleTrad, (m_box2157->isChecked() ? 1 : 0) + entryValue);
}

// Takes AngleTrad apart again for the camera's two entries: 0 and 2 mean an unchecked box and are
// looked up by datum, 1 is entry 0 with the box checked, and 3 is entry 3 - 2 = 1 with the box
// checked.
void ImageControl::showDeviceFields(const QByteArray &record)
{
    const uint8_t rotation = ChannelParams::byteAt(record, P::AngleTrad);
    int entry;
    if (rotation != 0 && rotation != 2)
        entry = rotation == 1 ? 0 : rotation - 2;
    else
        entry = qMax(0, m_rotation->findData(int(rotation)));
    m_remembered[NoiseChoice] = ChannelParams::byteAt(record, P::Noise3D);
    m_remembered[WdrChoice] = ChannelParams::byteAt(record, P::Wdr);
    m_remembered[WhiteBalanceChoice] = ChannelParams::byteAt(record, P::WhiteBalance);
    m_remembered[DefogChoice] = ChannelParams::byteAt(record, P::DefogMode);
    // The list entry is remembered here and not the byte, because OnAngleTradChanged compares
    // indexes: byte 2 is shown as entry 1.
    m_remembered[RotationChoice] = entry;
    showFields(record);
    RemoteConfig::FormFill fill;
    m_box2157->setChecked(rotation != 0 && rotation != 2);
    ChannelParams::showEntry(m_rotation, entry);
}

// Stores the form into the record it shows, then sends all records of the loaded form. The result
// is 1 without a device or with nothing to send, otherwise what send returns.
int ImageControl::writeParam()
{
    if (!deviceBlock())
        return 1;
    ChannelParams::Records records;
    int type = P::kType;
    switch (m_form) {
    case Form::PerChannel:
        // Storing and showing the same entry puts the form into its record and redisplays it,
        // which also brings m_remembered in line with what is sent.
        exchangeChannel(m_current, true, true);
        // Only the records the device delivered go back.
        records.items = m_store;
        break;
    case Form::DeviceWideNewer:
        exchangeDeviceRecord(true, true);
        records.items = {m_single};
        break;
    case Form::DeviceWideOlder:
        exchangeDeviceRecord(true, true);
        records.header = m_single;
        type = B::kType;
        break;
    }
    // Only the older form sends a header, so an empty item list is accepted only together with a
    // header of exactly B::kSize bytes.
    if (records.items.isEmpty() && records.header.size() != B::kSize)
        return 1;
    return ChannelParams::send(handle, type, records);
}

// While this runs the list is already on the new entry and m_current still names the old one,
// which is how a refusal finds its way back and how the form is stored under the right channel.
void ImageControl::OnChannelComboxChange()
{
    const int entry = m_channels->currentIndex();
    if (entry < 0)
        return;
    const int channel = m_channels->itemData(entry).toInt();
    if (!selectable(channel)) {
        ChannelParams::refuseChannel(m_channels, m_current, channel);
        return;
    }
    // doPreview returns at once while a preview runs, so the old one has to be stopped first; it
    // then takes the new channel from the list.
    stopPreview();
    doPreview();
    exchangeChannel(entry, true, true);
}

void ImageControl::OnDelayTimeChanged(int value) { m_delayValue->setText(QString::number(value)); }
void ImageControl::OnLevelChanged(int value) { m_noiseValue->setText(QString::number(value)); }
void ImageControl::OnRedLevelChanged(int value) { m_redValue->setText(QString::number(value)); }
void ImageControl::OnGreenLevelChanged(int value) { m_greenValue->setText(QString::number(value)); }
void ImageControl::OnBlueLevelChanged(int value) { m_blueValue->setText(QString::number(value)); }
void ImageControl::OnWDRLevelChanged(int value) { m_wdrValue->setText(QString::number(value)); }
void ImageControl::OnDefogStrengthChanged(int value) { m_defogValue->setText(QString::number(value)); }
void ImageControl::OnIrisChanged() {}

void ImageControl::requestSave()
{
    emit immediateSave();
    if (m_shell)
        m_shell->paramSetSlot();
}

void ImageControl::doLensFlipClicked()
{
    requestSave();
}

void ImageControl::doAngleFlipClicked()
{
    requestSave();
}

// Asks for a save only when the index differs from the last one known for this list. With 0
// remembered, choosing 2 saves, and a second report of 2 does not.
void ImageControl::applyImmediately(Remembered which, int index)
{
    // A list left without an entry (a value it has no entry for) is no choice.
    if (index < 0)
        return;
    int &last = m_remembered[which];
    if (last == -1) {
        last = index;
        return;
    }
    if (index == last)
        return;
    // Remembered before the save is requested, so a handler run again for the same index during
    // the save does not request another.
    last = index;
    requestSave();
}

void ImageControl::On3DNoiseComChanged(int index)
{
    // The level applies to the manual entry only, which is index 2 in the list filled by initPage;
    // the row is updated even when nothing is saved.
    m_noiseRow->setVisible(index == 2);
    applyImmediately(NoiseChoice, index);
}

void ImageControl::OnWDRComChanged(int index)
{
    m_wdrRow->setVisible(index == 1);
    applyImmediately(WdrChoice, index);
}

void ImageControl::OnWBComChanged(int index)
{
    // Index 1 is the manual entry of this list, the only one for which the three colour sliders
    // are shown.
    for (QWidget *gain : std::as_const(m_gainRows))
        gain->setVisible(index == 1);
    applyImmediately(WhiteBalanceChoice, index);
}

void ImageControl::OnAngleTradChanged(int index)
{
    applyImmediately(RotationChoice, index);
}

void ImageControl::OnDefogModeChanged(int index)
{
    m_defogRow->setVisible(index == 2);
    applyImmediately(DefogChoice, index);
}

// Starts the stream of the channel selected in the list. It quietly does nothing when a preview is
// already running, when there is no device, or when the list has no current channel.
void ImageControl::doPreview()
{
    if (m_preview->isPreviewing() || !handle)
        return;
    const int channel = ChannelParams::entryChannel(m_channels);
    if (channel < 0)
        return;
    const RemoteDeviceBlock *block = deviceBlock();
    if (!block || (block->info.word(kPreviewGateWord) >> (channel % 32)) == 0)
        return;
    // The stream follows the channel's status on every device kind.
    const PagePreview::StreamChoice choice = PagePreview::channelStream(kImageControlIpRecorderKind, 0, channelStates, channel);
    // The flag is static and so shared by all pages of this class; it is raised only after the
    // player has really started.
    if (m_preview->start(handle, this, channel, choice, nullptr, nullptr))
        s_previewing.store(true);
}

void ImageControl::startPreviewIfIdle()
{
    if (!m_preview->isPreviewing())
        doPreview();
}

void ImageControl::stopPreview()
{
    // Returning here also leaves s_previewing alone, so a page without a preview does not clear
    // the flag another page has set.
    if (!m_preview->isPreviewing())
        return;
    m_preview->stop(handle);
    s_previewing.store(false);
}

// Receives the event loaded() posts after a default load and reports the page as edited, so
// factory values are treated like changes made by hand.
void ImageControl::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
