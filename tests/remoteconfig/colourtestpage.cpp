/*
 * Holds the raw record of each channel as the device sent it and edits single bytes in place, so
 * bytes the form does not show go back unchanged. A query fills the records through a callback,
 * the slider and the copy pop-up change them, and dirty collects the channels that writeParam must
 * send. A read has to come before any edit, because a channel without a record is ignored. Loading
 * defaults and copying report an edit through a posted event, which customEvent passes on.
 */
#include "colourtestpage.h"

#include "device/sdk/qzkadapter.h"
#include "net/zknet.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace {
// Yields 0 when the four bytes do not fit, and copies them so that alignment does not matter.
uint32_t readU32(const QByteArray &b, int at)
{
    uint32_t v = 0;
    if (at >= 0 && at + 4 <= b.size())
        std::memcpy(&v, b.constData() + at, 4);
    return v;
}
// The first 32 channels are single bits: channel 5 is 0x20. Later ones are a number offset by
// 0x10000 that wraps round, so channel 32 is 0xFFFF0020; a shift by 32 or more would be undefined.
uint32_t selectorOf(int channel)
{
    return channel < 32 ? 1u << channel : uint32_t(channel) - 0x10000u;
}
} // namespace

ColourTestPage::ColourTestPage(QWidget *parent)
    : ParamDlg(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(infoLabel());
    channels = new ComboBox(this);
    brightness = new Slider(Qt::Horizontal, this);
    brightness->setRange(0, 63);
    copyButton = new PushButton(this);
    copyButton->setText(QStringLiteral("Copy"));
    layout->addWidget(channels);
    layout->addWidget(brightness);
    layout->addWidget(copyButton);
    connect(channels, &QComboBox::currentIndexChanged, this, &ColourTestPage::showChannel);
    connect(brightness, &QSlider::valueChanged, this, &ColourTestPage::storeBrightness);
    connect(copyButton, &QPushButton::clicked, this, &ColourTestPage::openCopy);
}

// The pop-up is created without a parent, so Qt does not delete it along with the page.
ColourTestPage::~ColourTestPage()
{
    delete copyWidget;
}

void ColourTestPage::initPage()
{
    fillChannelComboBox(channels, false);
}

// Called by the query with the page pointer that queryRecords put in userValue. Records of another
// length or with an unknown selector are dropped, and a repeated channel keeps the last one.
void ColourTestPage::takeRecord(const char *data, int length, intptr_t self)
{
    auto *page = reinterpret_cast<ColourTestPage *>(self);
    if (length != kRecordSize)
        return;
    const QByteArray r(data, length);
    const uint32_t selector = readU32(r, kSelectorOffset);
    for (int ch = 0; ch < page->listChannelCount(); ++ch)
        if (selectorOf(ch) == selector)
            page->records[ch] = r;
}

int ColourTestPage::queryRecords(bool defaults)
{
    records.clear();
    ParamCondition condition{};
    condition.size = int32_t(sizeof condition);
    for (int32_t &v : condition.values)
        v = -1;
    ParamQueryRequest request{};
    request.type = kParamColour;
    request.condition = &condition;
    request.itemSize = kRecordSize;
    request.itemCallback = &ColourTestPage::takeRecord;
    request.userValue = reinterpret_cast<intptr_t>(this);
    const int rc = defaults ? QZKAdapterQueryDefaultParam(handle, &request) : QZKAdapterQueryParam(handle, &request);
    // The records are judged right after the call, so the callbacks must have run by then. An
    // answer that matched no channel counts as a failure, 1.
    return rc != 0 ? rc : (records.isEmpty() ? 1 : 0);
}

int ColourTestPage::readParam()
{
    // Reading again drops edits that were not saved.
    dirty.clear();
    const int rc = queryRecords(false);
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    showChannel();
    editArmed = true;
    setEnabled(true);
    return 0;
}

int ColourTestPage::loadDefaultParam()
{
    const int rc = queryRecords(true);
    if (rc != 0)
        return rc;
    // The defaults stand in the form as an edit of every channel, written only by Save.
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        dirty.insert(it.key());
    showChannel();
    QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
    return 0;
}

// Sends the edited channels in one request: three of them make 48 bytes and a count of 3. The set
// has no fixed order, which does no harm because each record carries its own selector. After a
// failure dirty is kept, so the next save sends the same channels.
int ColourTestPage::writeParam()
{
    QByteArray out;
    int count = 0;
    for (int ch : std::as_const(dirty)) {
        out += records.value(ch);
        ++count;
    }
    // Nothing edited counts as success, without a call to the device.
    if (count == 0)
        return 0;
    ParamSetRequest request{};
    request.type = kParamColour;
    request.records = out.constData();
    request.count = count;
    const int rc = QZKAdapterSetParam(handle, &request);
    if (rc == 0)
        dirty.clear();
    return rc == 0 ? 0 : 1;
}

// -1 stands for no selection. It is never a key in records, so callers stop at their contains
// check.
int ColourTestPage::currentChannel() const
{
    return channels->currentIndex() < 0 ? -1 : channels->currentData().toInt();
}

int ColourTestPage::brightnessOf(int channel) const
{
    const QByteArray r = records.value(channel);
    return r.size() > kBrightnessOffset ? uint8_t(r.at(kBrightnessOffset)) : -1;
}

void ColourTestPage::showChannel()
{
    const int ch = currentChannel();
    if (!records.contains(ch))
        return;
    const bool armed = editArmed;
    editArmed = false; // filling the form is no edit
    // This fires storeBrightness. For a value from 0 to 63 the slider then equals the record, and
    // nothing is marked dirty.
    brightness->setValue(brightnessOf(ch));
    editArmed = armed;
}

void ColourTestPage::storeBrightness()
{
    const int ch = currentChannel();
    if (!records.contains(ch))
        return;
    QByteArray &r = records[ch];
    if (uint8_t(r.at(kBrightnessOffset)) == brightness->value())
        return;
    r[kBrightnessOffset] = char(brightness->value());
    dirty.insert(ch);
}

void ColourTestPage::openCopy()
{
    delete copyWidget;
    // A mask of 0 means no restriction and becomes all ones.
    copyWidget = new CopyWidget(nullptr, listChannelCount(), 0, copyTargetMask ? copyTargetMask : ~uint64_t(0));
    copyWidget->move(copyButton->mapToGlobal(QPoint(0, copyButton->height())));
    copyWidget->show();
    const int ch = currentChannel();
    // The current channel may lie beyond the boxes or have none, hence the three checks before it
    // is locked as a target.
    if (ch >= 0 && ch < CopyWidget::kMaxBoxes && copyWidget->channelBoxes[size_t(ch)]) {
        copyWidget->channelBoxes[size_t(ch)]->setEnabled(false);
        copyWidget->channelBoxes[size_t(ch)]->setCheckable(false);
    }
    connect(copyWidget->okButton, &QPushButton::clicked, this, &ColourTestPage::copyAccepted);
}

void ColourTestPage::copyAccepted()
{
    const int from = currentChannel();
    // The same pop-up can be accepted more than once, so an earlier result is cleared.
    copyWidget->resultMask.fill(0);
    for (int i = 0; i < copyWidget->channelCount; ++i) {
        QCheckBox *box = copyWidget->channelBoxes[size_t(i)];
        if (!box || !box->isChecked())
            continue;
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
        // The mask records every ticked box, even one that is skipped below for lack of a record.
        RemoteConfig::maskSet(copyWidget->resultMask, i);
        if (i == from || !records.contains(i) || !records.contains(from))
            continue;
        QByteArray copy = records.value(from);
        // The target keeps its own selector: copying channel 0 to channel 2 leaves 4 in bytes 4 to
        // 7. With the source's selector the device would be sent channel 0 twice.
        std::memcpy(copy.data() + kSelectorOffset, records.value(i).constData() + kSelectorOffset, 4);
        records[i] = copy;
        dirty.insert(i);
    }
    copyWidget->close();
}

void ColourTestPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
