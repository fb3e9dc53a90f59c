/*
 * Edits the device's event records one at a time through a single set of widgets and sends all of
 * them back together. initPage() has to run before load(), because it settles how many outputs are
 * offered, which control shows them and which output time list applies. load() fetches the
 * records, and switchEvent() then carries values between m_records and the widgets in both
 * directions. Edits to the shown event exist only in the widgets until another event is chosen or
 * writeParam() runs, and both store them first.
 */
#include "eventspage.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/recschedulebox.h"

#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "widgets/zkcombobox.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ev = orvadex::rec::EventParam;

namespace {
constexpr int kEventsPageTitleText = 69;
constexpr int kEventText = 70;
constexpr int kEventTexts[] = {71, 72, 73};
constexpr int kGroupText = 1494;
constexpr int kEventsPageOutputText = 1473;
constexpr int kEventsPageActionAText = 1475;
constexpr int kEventsPageActionBText = 1476;
constexpr int kEventsPageAlertTimeText = 1477;
constexpr int kEventsPageOutputTimeText = 1478;
constexpr int kOffText = 1492;
constexpr int kOnText = 1491;
constexpr int kVariantEdition = 9;
} // namespace

// Builds widgets and layout only. The lists stay empty and no signal is connected until
// initPage(), which reads the device's output count.
EventsPage::EventsPage(QWidget *parent)
    : ParamDlg(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kEventsPageTitleText));

    auto *eventLabel = new QLabel(uiText(kEventText), this);
    eventLabel->setFixedSize(150, 23);
    m_events = new ZkComboBox(this);
    m_events->setFixedSize(200, 23);
    auto *eventRow = new QHBoxLayout;
    eventRow->setSpacing(0);
    eventRow->addSpacing(23);
    eventRow->addWidget(eventLabel);
    eventRow->addWidget(m_events);
    eventRow->addStretch();

    m_group = new GroupBox(this);
    m_group->setTitle(uiText(kGroupText));
    m_group->setCheckable(true);
    m_group->setChecked(false);
    m_outputLabel = new QLabel(uiText(kEventsPageOutputText), m_group);
    m_outputLabel->setFixedSize(115, 23);
    m_output = new ComboBox(m_group);
    m_output->setFixedSize(135, 23);
    m_outputTimeLabel = new QLabel(uiText(kEventsPageOutputTimeText), m_group);
    m_outputTimeLabel->setFixedSize(150, 23);
    m_outputTime = new ComboBox(m_group);
    m_outputTime->setFixedSize(200, 23);
    m_alertTimeLabel = new QLabel(uiText(kEventsPageAlertTimeText), m_group);
    m_alertTimeLabel->setFixedSize(150, 23);
    m_alertTime = new ComboBox(m_group);
    m_alertTime->setFixedSize(200, 23);
    m_actionA = new CheckBox(m_group);
    m_actionA->setText(uiText(kEventsPageActionAText));
    m_actionB = new CheckBox(m_group);
    m_actionB->setText(uiText(kEventsPageActionBText));
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(10, 10, 10, 10);
    m_grid->setHorizontalSpacing(0);
    m_grid->setVerticalSpacing(8);
    m_grid->addWidget(m_outputLabel, 0, 0);
    m_grid->addWidget(m_output, 0, 1);
    m_grid->addWidget(m_outputTimeLabel, 1, 0);
    m_grid->addWidget(m_outputTime, 1, 1);
    m_grid->addWidget(m_alertTimeLabel, 2, 0);
    m_grid->addWidget(m_alertTime, 2, 1);
    m_grid->addWidget(m_actionA, 3, 0);
    m_grid->addWidget(m_actionB, 4, 0);
    auto *inside = new QVBoxLayout(m_group);
    inside->addSpacing(10);
    inside->addLayout(m_grid);
    inside->addStretch();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(10);
    page->addLayout(eventRow);
    page->addSpacing(16);
    page->addWidget(m_group);
    page->addSpacing(6);
    page->addStretch();
}

void EventsPage::initPage()
{
    const RemoteDeviceBlock *block = deviceBlock();
    // Without a device block the count is 0, which hides the output controls further down.
    const int announced = block ? block->info.byte(kAlarmOutputsByte) : 0;
    // The strip is one 32-bit mask: never more buttons than that, nor than the record holds.
    m_outputs = AlarmFields::outputCount(announced, ev::kMaxOutputs);
    if (m_outputs != announced)
        qCDebug(lcRemoteConfig) << "event outputs" << announced << "kept to" << m_outputs;
    AlarmFields::fillTexts(m_events, {kEventTexts[0], kEventTexts[1], kEventTexts[2]});
    // Record 2 belongs to entry 0, the entry the freshly filled list shows: recordOfEntry(0) is 3
    // - 1 - 0 = 2. The two must agree, or load() would show a different event from the one named.
    m_selected = 2;
    m_list = AlarmFields::outputTimeList(deviceKind, {kVariantEdition});
    AlarmFields::fillOutputTimes(m_outputTime, m_list);
    AlarmFields::fillTexts(m_alertTime, {1492, 1507, 1508, 1510, 1511});
    if (m_outputs == 0) {
        m_outputLabel->hide();
        m_output->hide();
        m_outputTimeLabel->hide();
        m_outputTime->hide();
    } else if (m_outputs == 1) {
        // A single output needs only off and on, so the entry index, 0 or 1, doubles as the value
        // compared in updateTimeRows() and set by switchEvent().
        AlarmFields::fillTexts(m_output, {kOffText, kOnText});
        m_output->show();
    } else {
        // The strip takes the grid cell of m_output, which is hidden and stays without entries.
        // Its index is then -1, not 0, so updateTimeRows() lets the output time follow the event's
        // own check mark alone.
        m_strip = AlarmFields::makeOutputStrip(m_group, m_outputs);
        m_grid->addWidget(m_strip, 0, 1);
        m_output->hide();
    }
    OnBnClickedCheckAlarm();
    // Connected after the lists are filled, so the first filling does not run the slots.
    // Qt::UniqueConnection keeps a repeated initPage() from connecting them twice.
    connect(m_events, &QComboBox::currentIndexChanged, this, &EventsPage::doChannelComboBoxChanged, Qt::UniqueConnection);
    connect(m_group, &QGroupBox::clicked, this, &EventsPage::OnBnClickedCheckAlarm, Qt::UniqueConnection);
    connect(m_output, &QComboBox::currentIndexChanged, this, &EventsPage::OnBnClickedCheckOutput, Qt::UniqueConnection);
}

// Reads the current or the default records. A failed query or a wrong number of records disables
// the page, leaves m_records as it was and returns nonzero; a query that succeeds with the wrong
// count gives 1.
int EventsPage::load(bool defaults)
{
    QList<QByteArray> records;
    const int rc = ChannelParams::queryList(handle, kParamType, kItemSize, kEvents, defaults, &records);
    if (rc != 0 || records.size() != kEvents) {
        setEnabled(false);
        return rc != 0 ? rc : 1;
    }
    m_records = records;
    RemoteConfig::FormFill fill;
    // Shows without storing: the widgets still hold values from before the read, and storing them
    // would overwrite a record that has just arrived.
    switchEvent(m_selected, false);
    fill.done();
    setEnabled(true);
    // Defaults are only in the form at this point and reach the device through writeParam(), so
    // the page counts as modified although nobody edited it.
    if (defaults)
        RemoteConfig::markModified(this);
    return 0;
}

int EventsPage::writeParam()
{
    // Nothing read yet: there are no records to send back.
    if (m_records.size() != kEvents)
        return 1;
    // Brings the edits of the shown event into its record; the other events were stored when the
    // user left them.
    switchEvent(m_shown, true);
    // The size words go back as the device sent them.
    return ChannelParams::send(handle, kParamType, ChannelParams::Records{QByteArray(), m_records});
}

// Stores the widgets into record m_shown if asked, then shows record index. Going from entry 0 to
// entry 1 stores record 2 and shows record 1. Storing must come first, since both steps use the
// same widgets and m_shown changes in between. Bytes without a widget keep the values that were
// read.
void EventsPage::switchEvent(int index, bool storeFirst)
{
    if (storeFirst && m_shown >= 0 && m_shown < m_records.size()) {
        QByteArray &r = m_records[m_shown];
        auto *b = reinterpret_cast<uint8_t *>(r.data());
        // With one output the choice goes into both the enable byte and the flags, so the two
        // cannot disagree.
        if (m_outputs == 1) {
            const uint8_t on = RemoteConfig::listByte(m_output, b[ev::OutputEnable]);
            b[ev::OutputEnable] = on;
            b[ev::OutputFlags] = on;
        } else {
            // No on/off list is in use here, so the state noted when the record was shown goes
            // back, reduced to 0 or 1: a byte read as 5 is stored as 1.
            b[ev::OutputEnable] = m_loadedOutput;
        }
        if (m_outputs > 1 && m_strip)
            AlarmFields::setOutputBytes(r, ev::OutputFlags, m_outputs, m_strip->checkedBits()[0]);
        b[ev::OutputTime] = AlarmFields::outputTimeCode(m_list, m_outputTime, b[ev::OutputTime]);
        b[ev::AlertTime] = RemoteConfig::listByte(m_alertTime, b[ev::AlertTime]);
        b[ev::Enable] = AlarmFields::boolByte(m_group->isChecked());
        b[ev::ActionA] = AlarmFields::boolByte(m_actionA->isChecked());
        b[ev::ActionB] = AlarmFields::boolByte(m_actionB->isChecked());
    }
    m_shown = index;
    // m_shown has already moved, so an index outside the records leaves the widgets alone, and the
    // range check above skips the next store. This also covers an event chosen before anything was
    // read.
    if (index < 0 || index >= m_records.size())
        return;
    const QByteArray &r = m_records.at(index);
    const auto *b = reinterpret_cast<const uint8_t *>(r.constData());
    m_loadedOutput = b[ev::OutputEnable] != 0 ? 1 : 0;
    if (m_outputs == 1)
        m_output->setCurrentIndex(m_loadedOutput);
    m_outputTime->setCurrentIndex(AlarmFields::outputTimeIndex(m_list, b[ev::OutputTime]));
    RemoteConfig::setListIndex(m_alertTime, b[ev::AlertTime]);
    if (m_outputs > 1 && m_strip)
        m_strip->setCheckedMask(AlarmFields::outputMask(r, ev::OutputFlags, m_outputs));
    m_group->setChecked(b[ev::Enable] != 0);
    m_actionA->setChecked(b[ev::ActionA] != 0);
    m_actionB->setChecked(b[ev::ActionB] != 0);
    // Needed even though changing m_output may already have run it: that happens before the
    // group's check mark is set, and setChecked() does not emit clicked().
    updateTimeRows();
    update();
}

void EventsPage::updateTimeRows()
{
    // Rows of an event that is off cannot be changed, whatever its output shows.
    const bool on = m_group->isChecked();
    m_alertTimeLabel->setEnabled(on);
    m_alertTime->setEnabled(on);
    // The output time needs both the event and its output to be on. Any index other than 0 counts
    // as on, including the -1 of a list without entries.
    const bool outputOn = on && m_output->currentIndex() != 0;
    m_outputTimeLabel->setEnabled(outputOn);
    m_outputTime->setEnabled(outputOn);
}

void EventsPage::doChannelComboBoxChanged()
{
    // An empty selection, index -1, gives no record and is ignored, so m_selected stays valid for
    // the next load().
    const int record = recordOfEntry(m_events->currentIndex());
    if (record < 0)
        return;
    m_selected = record;
    switchEvent(record, true);
}

void EventsPage::OnBnClickedCheckAlarm()
{
    updateTimeRows();
    update();
}

void EventsPage::OnBnClickedCheckOutput()
{
    updateTimeRows();
}

void EventsPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
