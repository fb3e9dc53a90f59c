/*
 * Edits the snapshot settings of each channel in combo boxes whose row numbers are the stored byte
 * values. load() asks the device for one record per channel, takeItem() collects them in m_items,
 * and the boxes show one record at a time. Edits stay in the boxes until exchangeChannel() stores
 * them, which happens on a channel change, a copy and a write; m_shownIndex names the channel row
 * the boxes belong to and must still be the old one at that moment. writeParam() sends the whole
 * list back.
 */
#include "captureset.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "net/zknet.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/copywidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstring>

namespace {
constexpr int kCaptureSetTextPage = 2117; // its menu text; 2118 names the capture plan
constexpr int kCaptureSetTextChannelLabel = 1489;
constexpr int kCaptureSetTextCopy = 1490;
constexpr int kTextOff = 1493;
constexpr int kTextOn = 1494;
constexpr int kTextMainStream = 254;
constexpr int kTextSubStream = 704;
constexpr int kOptionTexts[] = {1505, 1507, 1509, 1512, 1516, 1518, 1520};

// The values index m_choices and m_labels and must follow the order in fieldOf().
enum Field { SwitchA, SwitchB, Stream, OptionA, OptionB };
// Rows from the top: field, label text.
constexpr struct { Field field; int label; } kCaptureRows[] = {
    {SwitchA, 2120}, {Stream, 2121}, {OptionA, 2122}, {OptionB, 2123}, {SwitchB, 2124}};

uint8_t &fieldOf(CaptureSetParam &item, int field)
{
    uint8_t *fields[] = {&item.switchA, &item.switchB, &item.stream, &item.optionA, &item.optionB};
    return *fields[field];
}
} // namespace

CaptureSet::CaptureSet(QWidget *parent)
    : ParamLoadPage(parent)
{
    infoLabel()->setText(uiText(kCaptureSetTextPage));
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    layout->addSpacing(20);
    layout->addWidget(infoLabel());

    // Hands back the label and the row so that the caller can append to the row and keep the
    // label.
    auto addRow = [&](int labelText, QWidget *control) {
        auto *label = new QLabel(uiText(labelText), this);
        label->setFixedSize(120, 23);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addSpacing(10);
        row->addWidget(label);
        row->addSpacing(10);
        row->addWidget(control);
        layout->addSpacing(10);
        layout->addLayout(row);
        return std::pair{label, row};
    };

    m_channelBox = new QComboBox(this);
    m_channelBox->setObjectName(QStringLiteral("channelBox"));
    m_channelBox->setFixedSize(150, 23);
    m_copyButton = new QPushButton(uiText(kCaptureSetTextCopy), this);
    m_copyButton->setObjectName(QStringLiteral("copyButton"));
    m_copyButton->setFixedSize(120, 23);
    QHBoxLayout *channelRow = addRow(kCaptureSetTextChannelLabel, m_channelBox).second;
    channelRow->addSpacing(150);
    channelRow->addWidget(m_copyButton);
    channelRow->addStretch();

    for (const auto &r : kCaptureRows) {
        auto *box = new ComboBox(this);
        box->setFixedSize(150, 23);
        m_choices[size_t(r.field)] = box;
        auto [label, row] = addRow(r.label, box);
        row->addStretch();
        m_labels[size_t(r.field)] = label;
    }
    layout->addStretch();

    const AppConfig *config = AppConfig::instance();
    // Hiding leaves the boxes in use: exchangeChannel() still fills and reads them, so the two
    // values go back as read.
    if (config && config->flag(kHideRowsEditionFlag))
        for (int field : {int(Stream), int(SwitchB)}) {
            m_labels[size_t(field)]->hide();
            m_choices[size_t(field)]->hide();
        }

    connect(m_channelBox, &QComboBox::currentIndexChanged, this, &CaptureSet::OnChannelComChange);
    connect(m_copyButton, &QPushButton::clicked, this, &CaptureSet::OnClickBtnCopy);
    for (Field f : {SwitchA, SwitchB})
        connect(m_choices[size_t(f)], &QComboBox::currentIndexChanged, this, &CaptureSet::followSwitches);
}

void CaptureSet::followSwitches()
{
    // Each interval means something only while its snapshot is on; a switch outside its list
    // (no current entry) leaves its interval editable.
    for (auto [toggle, interval] : {std::pair{SwitchA, OptionA}, std::pair{SwitchB, OptionB}}) {
        const bool on = m_choices[size_t(toggle)]->currentIndex() != 0;
        m_choices[size_t(interval)]->setEnabled(on);
        m_labels[size_t(interval)]->setEnabled(on);
    }
}

CaptureSet::~CaptureSet()
{
    // The copy window has no parent, so the page has to delete it.
    delete m_copyWidget;
}

// The order of the texts fixes the stored values: row 0 of a switch is Off, row 1 is On.
void CaptureSet::initPage()
{
    auto fill = [](QComboBox *box, std::initializer_list<int> texts) {
        for (int t : texts)
            box->addItem(uiText(t));
        box->setCurrentIndex(0);
    };
    fill(m_choices[SwitchA], {kTextOff, kTextOn});
    fill(m_choices[Stream], {kTextMainStream, kTextSubStream});
    for (Field f : {OptionA, OptionB}) {
        for (int t : kOptionTexts)
            m_choices[size_t(f)]->addItem(uiText(t));
        m_choices[size_t(f)]->setCurrentIndex(0);
    }
    fill(m_choices[SwitchB], {kTextOff, kTextOn});
}

// Runs once per delivered item; self is the page pointer that load() passed as userValue. An
// item's place in m_items serves as its channel number, so the items have to arrive in channel
// order.
void CaptureSet::takeItem(const char *data, int length, intptr_t self)
{
    auto *page = reinterpret_cast<CaptureSet *>(self);
    if (!page)
        return;
    // An item of another size is no snapshot settings item: the whole answer is refused.
    if (!data || length != int(sizeof(CaptureSetParam))) {
        page->m_badItem = true;
        return;
    }
    // Items beyond the requested count are dropped without failing the load.
    if (page->m_items.size() >= RemoteConfig::clampCount(page->channelCount, kMaxChannels))
        return;
    CaptureSetParam item;
    std::memcpy(&item, data, sizeof item);
    page->m_items.append(item);
}

// Storing comes before showing because both use the same boxes: going from row 0 to row 2 first
// writes the boxes to channel 0, then fills them from channel 2. Either half is skipped when its
// row or record does not exist.
void CaptureSet::exchangeChannel(int comboIndex, bool store, bool show)
{
    if (store && m_shownIndex >= 0 && m_shownIndex < m_channelBox->count()) {
        const int channel = m_channelBox->itemData(m_shownIndex).toInt();
        if (channel >= 0 && channel < m_items.size()) {
            // A box without a current item (a value outside its list) keeps the value as read.
            for (int f = 0; f < CaptureSetParam::kChoices; ++f)
                if (m_choices[size_t(f)]->currentIndex() >= 0)
                    fieldOf(m_items[channel], f) = uint8_t(m_choices[size_t(f)]->currentIndex());
        }
    }
    if (show && comboIndex >= 0 && comboIndex < m_channelBox->count()) {
        const int channel = m_channelBox->itemData(comboIndex).toInt();
        if (channel >= 0 && channel < m_items.size()) {
            for (int f = 0; f < CaptureSetParam::kChoices; ++f) {
                ComboBox *box = m_choices[size_t(f)];
                const int value = fieldOf(m_items[channel], f);
                // With seven entries in the list a stored 9 has no row: the box gets -1, and the
                // store above then leaves the 9 in the record.
                box->setCurrentIndex(value < box->count() ? value : -1);
            }
        }
    }
    m_shownIndex = comboIndex;
}

// The items are cleared first, so a failed query or a refused answer leaves nothing that
// writeParam() could send.
int CaptureSet::load(bool defaults)
{
    m_items.clear();
    m_badItem = false;
    m_loaded = false;
    const int count = RemoteConfig::clampCount(channelCount, kMaxChannels);
    const ParamCondition condition = heldChannelsCondition(count);
    ParamQueryRequest request{};
    request.type = CaptureSetParam::kType;
    request.condition = &condition;
    request.itemSize = int32_t(sizeof(CaptureSetParam));
    request.itemCallback = &CaptureSet::takeItem;
    request.userValue = reinterpret_cast<intptr_t>(this);
    int rc = defaults ? QZKAdapterQueryDefaultParam(handle, &request) : QZKAdapterQueryParam(handle, &request);
    if (rc == 0 && m_badItem)
        rc = 1;
    if (rc != 0) {
        m_items.clear();
        setEnabled(false);
        return rc;
    }
    {
        // Refilling the box would otherwise run OnChannelComChange(), which stores the boxes under
        // m_shownIndex: setCurrentIndex() below could then put another channel's values into a
        // freshly read record.
        const QSignalBlocker blocker(m_channelBox);
        int remembered = 0;
        if (m_shownIndex >= 0 && m_shownIndex < m_channelBox->count())
            remembered = m_channelBox->itemData(m_shownIndex).toInt();
        m_channelBox->clear();
        const int local = deviceBlock() ? int(deviceBlock()->info.byte(ZKDevInfoRecord::kAnalogChannels)) : count;
        for (int i = 0; i < m_items.size(); ++i) {
            m_channelBox->addItem(channelName(i, local), i);
        }
        // The channel shown before stays selected if the device still delivers it: after channel
        // 5, an answer of four items falls back to row 0, and an empty one to -1.
        const int found = m_channelBox->findData(remembered);
        m_shownIndex = found >= 0 ? found : (m_channelBox->count() > 0 ? 0 : -1);
        m_channelBox->setCurrentIndex(m_shownIndex);
    }
    // Show only: the boxes still hold values from before this load, which must not reach the new
    // records.
    exchangeChannel(m_shownIndex, false, true);
    m_loaded = true;
    editArmed = true;
    setEnabled(true);
    return 0;
}

int CaptureSet::writeParam()
{
    if (!m_loaded || m_items.isEmpty())
        return 1;
    // Brings in the edits still on screen. The items then go out as one block, and the condition
    // names the same channels, bits 0 to 3 for four items.
    exchangeChannel(m_shownIndex, true, true);
    const ParamCondition condition = heldChannelsCondition(int(m_items.size()));
    ParamQueryExRequest request{};
    request.type = CaptureSetParam::kType;
    request.condition = &condition;
    request.listBuffer = m_items.data();
    request.itemSize = int32_t(sizeof(CaptureSetParam));
    request.itemCount = int32_t(m_items.size());
    return QZKAdapterSetParamEx(handle, &request) == 0 ? 0 : 1;
}

void CaptureSet::OnChannelComChange()
{
    // m_shownIndex still holds the previous row here, so its edits are stored before the new
    // channel is shown.
    exchangeChannel(m_channelBox->currentIndex(), true, true);
}

void CaptureSet::OnClickBtnCopy()
{
    if (m_items.isEmpty())
        return;
    // One window at a time: an earlier one goes together with its connection to
    // OnClickCopyButtonOk().
    delete m_copyWidget;
    m_copyWidget = new CopyWidget(nullptr, int(m_items.size()), 0, ~uint64_t(0));
    m_copyWidget->move(m_copyButton->mapToGlobal(QPoint(0, 0)) + QPoint(0, m_copyButton->height()));
    m_copyWidget->show();
    const int current = m_channelBox->currentIndex();
    if (current >= 0 && current < CopyWidget::kMaxBoxes)
        if (QCheckBox *box = m_copyWidget->channelBoxes[size_t(current)]) {
            box->setEnabled(false);
            box->setCheckable(false);
        }
    connect(m_copyWidget->okButton, &QPushButton::clicked, this, &CaptureSet::OnClickCopyButtonOk);
}

void CaptureSet::OnClickCopyButtonOk()
{
    if (!m_copyWidget)
        return;
    // Box number, mask bit and index in m_items are the same channel number.
    const int boxes = qMin(int(m_items.size()), int(CopyWidget::kMaxBoxes));
    m_copyWidget->resultMask.fill(0);
    bool any = false;
    for (int i = 0; i < boxes; ++i) {
        QCheckBox *box = m_copyWidget->channelBoxes[size_t(i)];
        if (box && box->isChecked()) {
            RemoteConfig::maskSet(m_copyWidget->resultMask, i);
            any = true;
        }
    }
    // Posted, so customEvent() runs from the event loop after the copy below is finished; the
    // event queue deletes the event.
    if (any)
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
    // The copy is taken from the source's record, so the edits on screen have to be stored first.
    exchangeChannel(m_channelBox->currentIndex(), true, false);
    const int source = m_channelBox->currentIndex() < 0 ? -1 : m_channelBox->currentData().toInt();
    if (source >= 0 && source < m_items.size()) {
        const CaptureSetParam &from = m_items.at(source);
        for (int j = 0; j < boxes; ++j) {
            if (j == source || !RemoteConfig::maskTest(m_copyWidget->resultMask, j))
                continue;
            // The five choice bytes lie side by side from switchA on; the device's own bytes
            // before and after them stay those of the target.
            std::memcpy(&m_items[j].switchA, &from.switchA, CaptureSetParam::kChoices);
        }
    }
    m_copyWidget->close();
}

void CaptureSet::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
