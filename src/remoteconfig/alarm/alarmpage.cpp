/*
 * Edits alarm input records through a single form that shows one input at a time. initPage fits
 * the form to the device, load fetches one record per channel into m_records, and switchInput
 * moves data between the form and the record of the current input. Edits therefore stay in memory
 * while the user changes inputs or copies settings, and reach the device when writeParam sends the
 * whole list. initPage has to run before load, since it sets the channel count the query uses and
 * the lists the form is shown in.
 */
#include "alarmpage.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/recschedulebox.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "protocol/records.h"
#include "widgets/zkcombobox.h"

#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace al = orvadex::rec::AlarmParam;

namespace {
// The page's title and the input label have numbers of their own: the lower ones name
// other texts of this console.
constexpr int kAlarmPageTitleText = 4300;
constexpr int kDirectionText = 4301;
constexpr int kInputText = 4302;
constexpr int kModeText = 5;
constexpr int kRecordText = 6;
constexpr int kInputEntryText = 1488;
constexpr int kAlarmPageRecordTimeText = 1470;
constexpr int kAlarmPageAllText = 1471;
constexpr int kActionCText = 1472;
constexpr int kAlarmPageOutputText = 1473;
constexpr int kActionAText = 1475;
constexpr int kActionBText = 1476;
constexpr int kAlertTimeText = 1477;
constexpr int kAlarmPageOutputTimeText = 1478;
constexpr int kIpRecorderKind = 3;
// Both numbers go to outputTimeList to settle the form; the second one also selects the long
// record time list when the form is not the variant one.
constexpr int kAlarmPageVariantEditions[] = {9, 21};
constexpr int kAlarmPageLongRecordEdition = 27;
constexpr int kMaxChannels = 64;
} // namespace

// Creates the widgets of both forms. The action C widgets, the output box and the strip label get
// no grid position here, because that depends on the device and is settled in initPage.
AlarmPage::AlarmPage(QWidget *parent)
    : ParamDlg(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kAlarmPageTitleText));

    auto label = [this](int text) { return RemoteConfig::formLabel(uiText(text), this, 115); };
    auto combo = [this]() {
        auto *c = new ComboBox(this);
        c->setFixedSize(120, 23);
        return c;
    };
    auto check = [this](int text) {
        auto *c = new CheckBox(this);
        c->setText(uiText(text));
        return c;
    };

    m_copy = new QPushButton(uiText(ChannelParams::kCopyText), this);
    m_copy->setFixedSize(160, 23);
    auto *copyRow = new QHBoxLayout;
    copyRow->addSpacing(320);
    copyRow->addWidget(m_copy);
    copyRow->addStretch();

    auto *directionLabel = label(kDirectionText);
    auto *direction = new ZkComboBox(this);
    direction->setFixedSize(120, 23);
    m_inputList = new ZkComboBox(this);
    m_inputList->setFixedSize(120, 23);
    m_mode = combo();
    m_outputTime = combo();
    m_alertTime = combo();
    m_recordTime = combo();
    m_actionCList = combo();
    m_actionCList->setObjectName(QStringLiteral("specialCombox"));
    m_actionCLabel = label(kActionCText);
    m_actionCBox = check(kActionCText);
    m_actionA = check(kActionAText);
    m_actionB = check(kActionBText);
    m_outputBox = check(kAlarmPageOutputText);
    m_stripLabel = label(kAlarmPageOutputText);

    m_grid = new QGridLayout;
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(60);
    m_grid->setVerticalSpacing(8);
    m_grid->addWidget(directionLabel, 0, 0);
    m_grid->addWidget(direction, 0, 1);
    m_grid->addWidget(label(kInputText), 1, 0);
    m_grid->addWidget(m_inputList, 1, 1);
    m_grid->addWidget(m_actionA, 1, 2);
    m_grid->addWidget(label(kModeText), 2, 0);
    m_grid->addWidget(m_mode, 2, 1);
    m_grid->addWidget(m_actionB, 2, 2);
    m_grid->addWidget(label(kAlarmPageOutputTimeText), 3, 0);
    m_grid->addWidget(m_outputTime, 3, 1);
    m_grid->addWidget(label(kAlertTimeText), 4, 0);
    m_grid->addWidget(m_alertTime, 4, 1);
    // Not offered: the page edits inputs only.
    directionLabel->hide();
    direction->hide();
    auto *gridRow = new QHBoxLayout;
    gridRow->addSpacing(15);
    gridRow->addLayout(m_grid);
    gridRow->addStretch();

    auto *recordGroup = new QGroupBox(this);
    recordGroup->setFixedSize(550, 250);
    m_recordBox = check(kRecordText);
    m_allBox = check(kAlarmPageAllText);
    // A group of its own lets OnBnClickedCheckRec enable or disable the channel boxes with one
    // call.
    m_channelGroup = new QGroupBox(recordGroup);
    m_channelGroup->setFixedWidth(548);
    auto *boxes = new QGridLayout(m_channelGroup);
    boxes->setContentsMargins(7, 7, 7, 7);
    boxes->setSpacing(3);
    // The full 64 boxes exist from the start, so an index below kMaxChannels always finds one;
    // initPage shows as many as the device has channels.
    for (int i = 0; i < kMaxChannels; ++i) {
        m_channelBoxes[size_t(i)] = new CheckBox(m_channelGroup);
        // Eight captions of the channel word do not fit the group's row: the number shows, the
        // whole caption is the tooltip.
        m_channelBoxes[size_t(i)]->setText(QString::number(i + 1));
        m_channelBoxes[size_t(i)]->setToolTip(uiText(ParamDlg::kChannelText) + QString::number(i + 1));
        // Eight to a row: index 10 goes to row 1, column 2 and carries the number 11.
        boxes->addWidget(m_channelBoxes[size_t(i)], i / 8, i % 8);
    }
    auto *recordRow = new QHBoxLayout;
    recordRow->addSpacing(8);
    recordRow->addWidget(m_recordBox);
    recordRow->addSpacing(80);
    m_recordTimeLabel = label(kAlarmPageRecordTimeText);
    recordRow->addWidget(m_recordTimeLabel);
    recordRow->addSpacing(55);
    recordRow->addWidget(m_recordTime);
    recordRow->addStretch();
    auto *allRow = new QHBoxLayout;
    allRow->addSpacing(8);
    allRow->addWidget(m_allBox);
    allRow->addStretch();
    // With this layout installed on the group, Qt makes the group the parent of the widgets in the
    // rows added below, although they were created as children of the page.
    auto *recordColumn = new QVBoxLayout(recordGroup);
    recordColumn->setContentsMargins(6, 6, 6, 6);
    recordColumn->setSpacing(0);
    recordColumn->addSpacing(12);
    recordColumn->addLayout(recordRow);
    recordColumn->addSpacing(8);
    recordColumn->addLayout(allRow);
    recordColumn->addWidget(m_channelGroup);
    recordColumn->addSpacing(10);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(30);
    page->addLayout(copyRow);
    page->addLayout(gridRow);
    page->addSpacing(20);
    page->addWidget(recordGroup);
    page->addStretch();
}

// The copy widget is deleted explicitly; when none was opened the pointer is null and the delete
// does nothing.
AlarmPage::~AlarmPage()
{
    delete m_copyWidget;
}

// Fits the page to the device: counts, list contents, and which widgets stand for the outputs and
// action C. Without a device block it returns early and the counts keep their initial zeros.
void AlarmPage::initPage()
{
    const RemoteDeviceBlock *block = deviceBlock();
    if (!block)
        return;
    m_channels = listChannelCount();
    // Inputs past the channel count would have no record to be read from or written to.
    const int announcedInputs = block->info.byte(kAlarmInputsByte);
    // A device that announces 16 inputs but has 8 channels gets 8 list entries.
    m_inputs = std::min(announcedInputs, m_channels);
    const int announcedOutputs = block->info.byte(kAlarmOutputsByte);
    m_outputs = AlarmFields::outputCount(announcedOutputs, kMaxOutputs);
    if (m_inputs != announcedInputs || m_outputs != announcedOutputs)
        qCDebug(lcRemoteConfig) << "alarm inputs" << announcedInputs << "outputs" << announcedOutputs << "kept to" << m_inputs << m_outputs;
    for (int i = 0; i < kMaxChannels; ++i)
        m_channelBoxes[size_t(i)]->setVisible(i < m_channels);

    // Decides variantForm() for the rest of the page: the texts filled in below, the grid
    // positions, and how storeForm and showForm treat the output time and action C. It has to be
    // set before any of them runs.
    m_list = AlarmFields::outputTimeList(deviceKind, {kAlarmPageVariantEditions[0], kAlarmPageVariantEditions[1]});
    const bool variant = m_list == AlarmFields::TimeList::Variant;
    // Several outputs are edited in a strip with one position each; a single output needs just the
    // check box.
    if (m_outputs > 1) {
        m_outputBox->hide();
        m_outputStrip = AlarmFields::makeOutputStrip(this, m_outputs);
        m_grid->addWidget(m_stripLabel, 5, 0);
        m_grid->addWidget(m_outputStrip, 5, 1, 1, 2);
    } else {
        m_stripLabel->hide();
    }
    {
        // Clearing and refilling the list changes its index. Unblocked, a connected
        // OnCbnSelchangeComboCh would store the form into a record in the middle of this.
        const QSignalBlocker blocker(m_inputList);
        m_inputList->clear();
        for (int i = 0; i < m_inputs; ++i)
            m_inputList->addItem(uiText(kInputEntryText) + QString::number(i + 1));
        // Index -1 means no selection, for a device without inputs.
        m_inputList->setCurrentIndex(m_inputs > 0 ? 0 : -1);
    }
    AlarmFields::fillTexts(m_mode, {7, 8, 1492});
    AlarmFields::fillTexts(m_actionCList, {1492, 1502, 1503, 1504, 1505, 1506, 1507, 1508, 1509});
    AlarmFields::fillOutputTimes(m_outputTime, m_list);
    AlarmFields::fillTexts(m_alertTime, {1492, 1507, 1508, 1510, 1511});
    AppConfig *config = AppConfig::instance();
    // One of three lists: five entries for the variant form, eight for the two editions tested,
    // four otherwise. The same index therefore stands for different texts, and filling in the
    // wrong list would change what a stored byte shows. Without an AppConfig instance the short
    // list is used.
    if (variant)
        AlarmFields::fillTexts(m_recordTime, {1507, 1509, 1512, 1513, 1515});
    else if (config && (config->flag(kAlarmPageVariantEditions[1]) || config->flag(kAlarmPageLongRecordEdition)))
        AlarmFields::fillTexts(m_recordTime, {1505, 1507, 2192, 1508, 1509, 1512, 1513, 1515});
    else
        AlarmFields::fillTexts(m_recordTime, {1509, 1512, 1513, 1515});

    if (variant) {
        m_grid->addWidget(m_outputBox, 3, 2);
        // The output strip, when there is one, takes row 5, so action C moves down to row 6.
        m_grid->addWidget(m_actionCLabel, m_outputs > 1 ? 6 : 5, 0);
        m_grid->addWidget(m_actionCList, m_outputs > 1 ? 6 : 5, 1);
        m_actionCBox->hide();
    } else {
        // Here the action C box takes the place next to the output time, and the output box goes
        // one row lower.
        m_grid->addWidget(m_actionCBox, 3, 2);
        m_grid->addWidget(m_outputBox, 4, 2);
        m_actionCLabel->hide();
        m_actionCList->hide();
    }
    if (m_outputs > 1)
        m_outputBox->hide();

    // Qt::UniqueConnection keeps a repeated initPage from connecting a slot twice, which would run
    // it twice per signal.
    connect(m_inputList, &QComboBox::currentIndexChanged, this, &AlarmPage::OnCbnSelchangeComboCh, Qt::UniqueConnection);
    // clicked is sent for the user's clicks and not for setChecked, so filling the form runs none
    // of these check box slots. showForm calls the two it depends on itself.
    connect(m_allBox, &QCheckBox::clicked, this, &AlarmPage::OnBnClickedCheckAll, Qt::UniqueConnection);
    connect(m_copy, &QPushButton::clicked, this, &AlarmPage::OnBnClickedButtonCopy, Qt::UniqueConnection);
    connect(m_recordBox, &QCheckBox::clicked, this, &AlarmPage::OnBnClickedCheckRec, Qt::UniqueConnection);
    for (int i = 0; i < m_channels; ++i)
        connect(m_channelBoxes[size_t(i)], &QCheckBox::clicked, this, &AlarmPage::OnBnClickedCheckCh1, Qt::UniqueConnection);
}

// Reads the current or the default records and shows the current input. On failure the page is
// disabled, m_records keeps what it held, and the query's code is returned.
int AlarmPage::load(bool defaults)
{
    QList<QByteArray> records;
    const int rc = ChannelParams::queryList(handle, kParamType, kItemSize, m_channels, defaults, &records);
    if (rc != 0) {
        setEnabled(false);
        OnBnClickedCheckCh1();
        return rc;
    }
    m_records = records;
    RemoteConfig::FormFill fill;
    // First load: input 0 becomes current, or -1 if there are none. The list is set with its
    // signals blocked because switchInput is called directly below, and without storing.
    if (m_currentInput < 0) {
        const QSignalBlocker blocker(m_inputList);
        m_inputList->setCurrentIndex(m_inputs > 0 ? 0 : -1);
        switchInput(m_inputs > 0 ? 0 : -1, false);
    } else {
        // Must not store first: the form still holds the values from before the query and would
        // overwrite the record just read.
        switchInput(m_currentInput, false);
    }
    fill.done();
    setEnabled(true);
    OnBnClickedCheckCh1();
    // The defaults are so far only in the form and in m_records; the device gets them when
    // writeParam runs.
    if (defaults)
        RemoteConfig::markModified(this);
    return 0;
}

// Sends the complete record list, not just the input on show, so edits made to several inputs go
// out together.
int AlarmPage::writeParam()
{
    // Nothing read yet: there is no record to store the form into.
    if (m_records.isEmpty() || m_currentInput < 0)
        return 1;
    // Each record begins with its own size as a 32-bit value.
    for (QByteArray &r : m_records)
        orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(r.data()), 0, kItemSize);
    // Moves the form's values into the current record before the list is sent; without this the
    // latest edits on screen would be missing. The same record is then shown again.
    switchInput(m_currentInput, true);
    return ChannelParams::send(handle, kParamType, ChannelParams::Records{QByteArray(), m_records});
}

// Leaves one input for another. With storeFirst the form goes into the record of the input being
// left; without it the form's values are dropped.
void AlarmPage::switchInput(int index, bool storeFirst)
{
    // Has to come before m_currentInput changes, or the old input's values would land in the new
    // input's record.
    if (storeFirst && m_currentInput >= 0 && m_currentInput < m_records.size())
        storeForm(m_records[m_currentInput]);
    m_currentInput = index;
    if (index >= 0 && index < m_records.size())
        showForm(m_records.at(index));
}

// Overwrites the fields the form shows and leaves the other bytes of the record as they were read.
// A record shorter than kItemSize is not touched, since the offsets below could lie past its end.
void AlarmPage::storeForm(QByteArray &r)
{
    if (r.size() < kItemSize)
        return;
    auto *b = reinterpret_cast<uint8_t *>(r.data());
    b[al::InputMode] = RemoteConfig::listByte(m_mode, b[al::InputMode]);
    b[al::AlertTime] = RemoteConfig::listByte(m_alertTime, b[al::AlertTime]);
    b[al::RecordTime] = RemoteConfig::listByte(m_recordTime, b[al::RecordTime]);
    b[al::OutputTime] = AlarmFields::outputTimeCode(m_list, m_outputTime, b[al::OutputTime]);
    // The same byte holds a list choice in the variant form and a plain yes or no in the other;
    // showForm makes the same distinction.
    b[al::ActionC] = variantForm() ? RemoteConfig::listByte(m_actionCList, b[al::ActionC])
                                   : AlarmFields::boolByte(m_actionCBox->isChecked());
    b[al::ActionA] = AlarmFields::boolByte(m_actionA->isChecked());
    b[al::ActionB] = AlarmFields::boolByte(m_actionB->isChecked());
    b[al::RecordEnable] = AlarmFields::boolByte(m_recordBox->isChecked());
    // The channel set is split over two 32-bit words, bit n for index n: index 5 sets bit 5 of
    // low, index 40 sets bit 8 of high. The split also keeps each shift below 32, beyond which it
    // would be undefined.
    uint32_t low = 0, high = 0;
    for (int n = 0; n < m_channels; ++n) {
        if (!m_channelBoxes[size_t(n)]->isChecked())
            continue;
        if (n < 32)
            low |= 1u << n;
        else
            high |= 1u << (n - 32);
    }
    orvadex::rec::setU32At(b, al::RecordChannels, low);
    orvadex::rec::setU32At(b, al::RecordChannelsHigh, high);
    if (m_outputs > 1 && m_outputStrip) {
        AlarmFields::setOutputBytes(r, al::OutputFlags, m_outputs, m_outputStrip->checkedBits()[0]);
    } else {
        b[al::OutputFlags] = AlarmFields::boolByte(m_outputBox->isChecked());
        // Both bytes get the same value because showForm reads one or the other depending on the
        // device kind.
        b[al::OutputEnable] = b[al::OutputFlags];
    }
}

// Counterpart of storeForm: a field added to one needs its line in the other, or switching inputs
// loses or changes it. A record that is too short leaves the form as it is.
void AlarmPage::showForm(const QByteArray &r)
{
    if (r.size() < kItemSize)
        return;
    const auto *b = reinterpret_cast<const uint8_t *>(r.constData());
    RemoteConfig::setListIndex(m_mode, b[al::InputMode]);
    RemoteConfig::setListIndex(m_alertTime, b[al::AlertTime]);
    RemoteConfig::setListIndex(m_recordTime, b[al::RecordTime]);
    m_outputTime->setCurrentIndex(AlarmFields::outputTimeIndex(m_list, b[al::OutputTime]));
    if (variantForm())
        RemoteConfig::setListIndex(m_actionCList, b[al::ActionC]);
    else
        m_actionCBox->setChecked(b[al::ActionC] != 0);
    const uint32_t low = orvadex::rec::u32At(b, al::RecordChannels);
    const uint32_t high = orvadex::rec::u32At(b, al::RecordChannelsHigh);
    for (int n = 0; n < m_channels; ++n) {
        const QSignalBlocker blocker(m_channelBoxes[size_t(n)]);
        // Undoes the split made in storeForm: index 40 is bit 8 of high.
        m_channelBoxes[size_t(n)]->setChecked(n < 32 ? (low >> n) & 1u : (high >> (n - 32)) & 1u);
    }
    // The boxes were set without signals, so the "all" box has to be brought into line here.
    OnBnClickedCheckCh1();
    m_actionA->setChecked(b[al::ActionA] != 0);
    m_actionB->setChecked(b[al::ActionB] != 0);
    m_recordBox->setChecked(b[al::RecordEnable] != 0);
    if (m_outputs > 1 && m_outputStrip)
        m_outputStrip->setCheckedMask(AlarmFields::outputMask(r, al::OutputFlags, m_outputs));
    else
        m_outputBox->setChecked((deviceKind == kIpRecorderKind ? b[al::OutputFlags] : b[al::OutputEnable]) != 0);
    // Comes after the record box is set, as it enables the channel and time widgets according to
    // that box.
    OnBnClickedCheckRec();
}

// Keeps the edits of the input being left in m_records; nothing is sent to the device here.
void AlarmPage::OnCbnSelchangeComboCh()
{
    switchInput(m_inputList->currentIndex(), true);
}

// Sets the boxes of the device's channels only; the hidden ones past m_channels stay as they are.
void AlarmPage::OnBnClickedCheckAll()
{
    for (int n = 0; n < m_channels; ++n) {
        const QSignalBlocker blocker(m_channelBoxes[size_t(n)]);
        m_channelBoxes[size_t(n)]->setChecked(m_allBox->isChecked());
    }
}

// Ticks the "all" box exactly when each of the device's channels is ticked, so unticking one
// channel clears it.
void AlarmPage::OnBnClickedCheckCh1()
{
    // With no channels the loop below would leave "all" true and tick the box.
    if (m_channels == 0)
        return;
    bool all = true;
    for (int n = 0; n < m_channels; ++n)
        all = all && m_channelBoxes[size_t(n)]->isChecked();
    const QSignalBlocker blocker(m_allBox);
    m_allBox->setChecked(all);
}

// Only enables or disables. The ticks and the record time keep their values, and storeForm still
// writes them while recording is off.
void AlarmPage::OnBnClickedCheckRec()
{
    const bool on = m_recordBox->isChecked();
    m_allBox->setEnabled(on);
    m_channelGroup->setEnabled(on);
    // The record time belongs to the recording as well.
    m_recordTimeLabel->setEnabled(on);
    m_recordTime->setEnabled(on);
}

void AlarmPage::OnBnClickedButtonCopy()
{
    // The widget may be null before the first copy. The returned pointer is kept, as
    // clickCopyButtonOk and the destructor work on it.
    m_copyWidget = ChannelParams::openCopy(m_copyWidget, m_copy, m_inputs, ~uint64_t(0), m_inputList->currentIndex());
    connect(m_copyWidget->okButton, &QPushButton::clicked, this, &AlarmPage::clickCopyButtonOk);
}

// Copies the shown input's settings to the chosen inputs within m_records; they reach the device
// with the next writeParam.
void AlarmPage::clickCopyButtonOk()
{
    if (!m_copyWidget)
        return;
    if (m_channels == 0) {
        m_copyWidget->close();
        return;
    }
    const QList<int> chosen = ChannelParams::takeCopyChoice(this, m_copyWidget);
    const int shown = m_inputList->currentIndex();
    // Stores the form first, so that the copy carries edits the user has just made.
    switchInput(shown, true);
    if (shown >= 0 && shown < m_records.size()) {
        // Held as a value of its own, so the changes made to m_records in the loop cannot alter
        // it.
        const QByteArray source = m_records.at(shown);
        for (int i : chosen) {
            // Passes over the source itself, numbers that have no record, and records too short
            // for the fixed offsets.
            if (i == shown || i < 0 || i >= m_records.size() || m_records.at(i).size() < kItemSize)
                continue;
            QByteArray &to = m_records[i];
            const QByteArray ownChannels = to.mid(al::RecordChannels, 4);
            // Starts at byte 8, so the first eight bytes, the record size among them, remain the
            // target's own.
            to.replace(8, kItemSize - 8, source.mid(8, kItemSize - 8));
            to.replace(al::RecordChannels, 4, ownChannels);
        }
    }
    m_copyWidget->close();
}

void AlarmPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
