/*
 * Shows the device's voice settings as a form and sends them back inside the record they came
 * from. The constructor builds the widgets, then initPage chooses the codec list for the device
 * and fills the lists, which has to happen before readParam can select entries in them. m_record
 * links reading and writing: readParam replaces it, writeParam changes the edited bytes in it and
 * sends the whole record. A codec change rebuilds the rate list, whether the user or the code
 * makes it.
 */
#include "voicecontrol.h"

#include "common/uitexttable.h"
#include "protocol/periphparams.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/pageconventions.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace audio = orvadex::rec::AudioParam;

namespace {
constexpr int kVoiceControlCameraKind = 4;
const char *const kCameraCodecNames[audio::kCameraCodecs] = {"G711A", "G711U", "ADPCM", "G726 16k", "G726 24k", "G726 32k", "G726 40k"};
const char *const kCodecNames[audio::kCodecs] = {"G.711U", "G.711A", "G726"};
// G726 takes the first kG726Rates entries and G.711 the whole list, so the order here decides
// which rate an index means.
const char *const kRates[audio::kG711Rates] = {"16k", "24k", "32k", "40k", "64k"};
// Index of "64k" in kRates, selected when the codec changes to G.711.
constexpr int kG711RateAfterChange = 4;

// Offers 0 to kMaxLevel inclusive, so an entry's index equals the level it names.
void fillLevels(ComboBox *box)
{
    box->clear();
    for (int i = 0; i <= audio::kMaxLevel; ++i)
        box->addItem(QString::number(i));
    box->setCurrentIndex(0);
}

// Appends without clearing: the caller empties the list first.
void fillRates(ComboBox *box, int count)
{
    for (int i = 0; i < count; ++i)
        box->addItem(QString::fromLatin1(kRates[i]));
}
} // namespace

VoiceControl::VoiceControl(QWidget *parent)
    : ParamDlg(parent)
    , m_record(audio::kSize, '\0')
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTextTitle));
    m_enable = new CheckBox(this);
    m_enable->setText(uiText(kTextEnable));
    auto combo = [this] {
        auto *box = new ComboBox(this);
        box->setFixedSize(135, 23);
        return box;
    };
    m_primary = combo();
    m_secondary = combo();
    m_codec = combo();
    m_rate = combo();
    auto label = [this](int text) {
        auto *l = new QLabel(uiText(text), this);
        l->setFixedSize(120, 23);
        return l;
    };
    m_rateLabel = label(kTextRate);
    auto *form = new QFormLayout;
    form->setContentsMargins(8, 0, 0, 0);
    form->setVerticalSpacing(10);
    form->addRow(label(kTextPrimary), m_primary);
    form->addRow(label(kTextSecondary), m_secondary);
    form->addRow(label(kTextCodec), m_codec);
    form->addRow(m_rateLabel, m_rate);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(20);
    // Indented with the rows below it.
    auto *enableRow = new QHBoxLayout;
    enableRow->setContentsMargins(8, 0, 0, 0);
    enableRow->addWidget(m_enable);
    page->addLayout(enableRow);
    page->addSpacing(10);
    page->addLayout(form);
    page->addStretch();
    // setChecked does not emit clicked, so readParam calls OnVoiceCtrlClicked itself.
    connect(m_enable, &QCheckBox::clicked, this, &VoiceControl::OnVoiceCtrlClicked);
    // This signal also fires when code changes the selection, which is how readParam gets the rate
    // list that belongs to the codec it read.
    connect(m_codec, &QComboBox::currentIndexChanged, this, &VoiceControl::OnAudioCodeTypeChanged);
}

void VoiceControl::initPage()
{
    // Settled before the codec list is filled, because filling it triggers OnAudioCodeTypeChanged,
    // which reads this flag. A device block, if there is one, overrides the page's own deviceKind.
    m_cameraCodecs = deviceKind == kVoiceControlCameraKind && subtypeOption != 0;
    if (const RemoteDeviceBlock *b = deviceBlock())
        m_cameraCodecs = b->info.kind() == kVoiceControlCameraKind && subtypeOption != 0;
    fillLevels(m_primary);
    fillLevels(m_secondary);
    m_rate->clear();
    fillRates(m_rate, audio::kG726Rates);
    m_rate->setCurrentIndex(0);
    {
        const QSignalBlocker quiet(m_codec);
        m_codec->clear();
    }
    if (m_cameraCodecs) {
        for (const char *name : kCameraCodecNames)
            m_codec->addItem(QString::fromLatin1(name));
    } else {
        // The first entry selected rebuilds the rate list for G.711.
        for (const char *name : kCodecNames)
            m_codec->addItem(QString::fromLatin1(name));
    }
    m_rateLabel->setVisible(!m_cameraCodecs);
    m_rate->setVisible(!m_cameraCodecs);
    m_codec->setCurrentIndex(0);
}

// Gates the two levels only; codec and rate stay usable with the switch off.
void VoiceControl::OnVoiceCtrlClicked()
{
    const bool on = m_enable->isChecked();
    m_primary->setEnabled(on);
    m_secondary->setEnabled(on);
}

// Rebuilds the rate list for the selected codec. G726 gets its own rates with the first one
// selected and the list enabled; G.711 gets all rates, fixed at 64k with the list disabled. Camera
// codecs name the rate themselves, so nothing is done for them.
void VoiceControl::OnAudioCodeTypeChanged()
{
    if (m_cameraCodecs)
        return;
    const int codec = m_codec->currentIndex();
    if (codec < 0)
        return; // a codec the list has not: the rate list stays as it is
    const bool g726 = codec == audio::kG726;
    {
        const QSignalBlocker quiet(m_rate);
        m_rate->clear();
        fillRates(m_rate, g726 ? audio::kG726Rates : audio::kG711Rates);
        m_rate->setCurrentIndex(g726 ? 0 : kG711RateAfterChange);
    }
    m_rate->setEnabled(g726);
}

int VoiceControl::readParam()
{
    ChannelParams::Records records;
    // A failed query returns before m_record or the form is touched, so both keep their earlier
    // content.
    const int rc = ChannelParams::query(handle, audio::kType, audio::kSize, 0, 0, false, &records);
    if (rc != 0)
        return rc;
    m_record = records.header;
    m_read = true;
    RemoteConfig::FormFill fill;
    const auto byte = [this](int offset) { return ChannelParams::byteAt(m_record, offset); };
    m_enable->setChecked(byte(audio::Enable) != 0);
    OnVoiceCtrlClicked();
    RemoteConfig::setListIndex(m_primary, byte(audio::PrimaryLevel));
    RemoteConfig::setListIndex(m_secondary, byte(audio::SecondaryLevel));
    // The codec goes before the rate: a changed codec rebuilds the rate list and resets its
    // selection, which would overwrite a rate set earlier.
    RemoteConfig::setListIndex(m_codec, byte(audio::Codec));
    RemoteConfig::setListIndex(m_rate, byte(audio::CodecRate));
    fill.done();
    return 0;
}

int VoiceControl::writeParam()
{
    // Without a record from the device there is nothing of its own to send back.
    if (!m_read)
        return 1;
    // Reads the byte still stored at an offset; each call below runs before that same byte is
    // overwritten.
    const auto asRead = [this](int offset) { return ChannelParams::byteAt(m_record, offset); };
    ChannelParams::setByte(m_record, audio::Enable, m_enable->isChecked() ? 1 : 0);
    ChannelParams::setByte(m_record, audio::PrimaryLevel, RemoteConfig::listByte(m_primary, asRead(audio::PrimaryLevel)));
    ChannelParams::setByte(m_record, audio::SecondaryLevel, RemoteConfig::listByte(m_secondary, asRead(audio::SecondaryLevel)));
    ChannelParams::setByte(m_record, audio::Codec, RemoteConfig::listByte(m_codec, asRead(audio::Codec)));
    ChannelParams::setByte(m_record, audio::CodecRate, RemoteConfig::listByte(m_rate, asRead(audio::CodecRate)));
    // By now m_record holds the form's values, whether or not the device accepts them.
    return NetworkPages::setRecord(handle, audio::kType, m_record);
}

void VoiceControl::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
