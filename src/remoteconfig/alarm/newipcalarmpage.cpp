/*
 * Builds an IP camera's alarm form and carries its single record between the camera and the
 * widgets. initPage fills the lists, readParam fetches the record and shows it, and writeParam
 * puts the form back into that same buffer and sends it whole. The lists must therefore be filled
 * before a record is shown, and one read must have succeeded before a write. Apart from the length
 * at its start, bytes that have no widget here go back as they were read.
 */
#include "newipcalarmpage.h"

#include "alarmfields.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/pageconventions.h"

#include "common/uitexttable.h"
#include "protocol/records.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace al = orvadex::rec::AlarmParam;

namespace {
// Ids of interface texts, looked up through uiText.
constexpr int kNewIPCAlarmPageTitleText = 4300;
constexpr int kNewIPCAlarmPageModeText = 1989;
constexpr int kChoiceText = 1990;
constexpr int kNewIPCAlarmPageOutputTimeText = 1478;
constexpr int kNewIPCAlarmPageActionBText = 1476;
constexpr int kNewIPCAlarmPageOutputText = 1473;
constexpr int kNewIPCAlarmPageRecordText = 1937;
constexpr int kNewIPCAlarmPageRecordTimeText = 1470;
} // namespace

// The record has its full length from the start, filled with zeros, so record() never returns an
// empty buffer, even before a read.
NewIPCAlarmPage::NewIPCAlarmPage(QWidget *parent)
    : ParamDlg(parent), m_record(kItemSize, '\0')
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kNewIPCAlarmPageTitleText));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(20, 20, 20, 20);
    page->setSpacing(0);
    page->addSpacing(20);
    page->addWidget(infoLabel());
    // Adds one line of label and list and returns the label, so that a caller can hide it together
    // with its list.
    auto row = [this, page](int text, QWidget *list) {
        auto *label = new QLabel(uiText(text), this);
        label->setFixedSize(140, 23);
        list->setFixedSize(150, 23);
        auto *r = new QHBoxLayout;
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(0);
        r->addWidget(label);
        r->addSpacing(40);
        r->addWidget(list);
        r->addStretch();
        page->addSpacing(20);
        page->addLayout(r);
        return label;
    };
    m_mode = new ComboBox(this);
    m_choice = new ComboBox(this);
    m_outputTime = new ComboBox(this);
    m_recordTime = new ComboBox(this);
    row(kNewIPCAlarmPageModeText, m_mode);
    QLabel *choiceLabel = row(kChoiceText, m_choice);
    row(kNewIPCAlarmPageOutputTimeText, m_outputTime);
    // Carried back as read, not offered.
    choiceLabel->hide();
    m_choice->hide();
    auto box = [this, page](int text) {
        auto *b = new CheckBox(this);
        b->setText(uiText(text));
        page->addSpacing(20);
        page->addWidget(b);
        return b;
    };
    m_actionB = box(kNewIPCAlarmPageActionBText);
    m_output = box(kNewIPCAlarmPageOutputText);
    m_recordBox = box(kNewIPCAlarmPageRecordText);
    // Stays hidden until initPage decides by sdCardPageShow whether recording is offered.
    m_recordBox->hide();
    m_recordTimeLabel = row(kNewIPCAlarmPageRecordTimeText, m_recordTime);
    page->addStretch();
    connect(m_recordBox, &QCheckBox::stateChanged, this, &NewIPCAlarmPage::OnEnableRecordChanged);
}

void NewIPCAlarmPage::initPage()
{
    // The order of the texts matters: showRecord takes the list position from the record's byte,
    // so a mode byte of 2 stands for the third text.
    AlarmFields::fillTexts(m_mode, {7, 8, 1492});
    AlarmFields::fillTexts(m_choice, {1493, 1494});
    AlarmFields::fillTexts(m_outputTime, {1505, 1507, 1508, 1509});
    AlarmFields::fillTexts(m_recordTime, {1505, 1507, 1508, 1509});
    // The time row starts out hidden along with the cleared box; showRecord brings it back when
    // the record has recording on.
    m_recordBox->setChecked(false);
    m_recordTimeLabel->hide();
    m_recordTime->hide();
    m_recordBox->setVisible(sdCardPageShow != 0);
}

int NewIPCAlarmPage::readParam()
{
    QList<QByteArray> records;
    const int rc = ChannelParams::queryList(handle, kParamType, kItemSize, 1, false, &records);
    // A successful query that brings any number of records but one also counts as a failure, and 1
    // is returned in place of an error code. The record of an earlier read stays untouched.
    if (rc != 0 || records.size() != 1) {
        setEnabled(false);
        return rc != 0 ? rc : 1;
    }
    m_record = records.first();
    m_read = true;
    // The fill spans the program's own changes to the widgets, so done() has to come after the
    // last of them.
    RemoteConfig::FormFill fill;
    showRecord();
    fill.done();
    setEnabled(true);
    return 0;
}

int NewIPCAlarmPage::writeParam()
{
    // Without a record from the camera there are no other bytes to send back.
    if (!m_read)
        return 1;
    takeRecord();
    // The record begins with its own length, which is set afresh here whatever the camera sent.
    orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(m_record.data()), 0, kItemSize);
    return ChannelParams::send(handle, kParamType, ChannelParams::Records{QByteArray(), {m_record}});
}

// Any nonzero byte shows as a ticked box, so bytes of 1 and 5 look alike, and takeRecord writes
// the same value back for both.
void NewIPCAlarmPage::showRecord()
{
    const auto *b = reinterpret_cast<const uint8_t *>(m_record.constData());
    RemoteConfig::setListIndex(m_mode, b[al::InputMode]);
    RemoteConfig::setListIndex(m_choice, b[al::CameraChoice]);
    RemoteConfig::setListIndex(m_outputTime, b[al::OutputTime]);
    RemoteConfig::setListIndex(m_recordTime, b[al::CameraRecordTime]);
    m_actionB->setChecked(b[al::CameraActionB] != 0);
    m_output->setChecked(b[al::OutputEnable] != 0);
    m_recordBox->setChecked(b[al::CameraRecordEnable] != 0);
    // setChecked emits stateChanged only when the state really changes. The direct call sets the
    // time row also when the box already matched the record.
    OnEnableRecordChanged();
}

// Overwrites only the seven bytes that have a widget, the hidden choice among them. listByte is
// also given the byte now in the record, so the old value is at hand beside the list's choice.
void NewIPCAlarmPage::takeRecord()
{
    auto *b = reinterpret_cast<uint8_t *>(m_record.data());
    b[al::InputMode] = RemoteConfig::listByte(m_mode, b[al::InputMode]);
    b[al::CameraChoice] = RemoteConfig::listByte(m_choice, b[al::CameraChoice]);
    b[al::OutputTime] = RemoteConfig::listByte(m_outputTime, b[al::OutputTime]);
    b[al::CameraRecordTime] = RemoteConfig::listByte(m_recordTime, b[al::CameraRecordTime]);
    b[al::CameraActionB] = AlarmFields::boolByte(m_actionB->isChecked());
    b[al::OutputEnable] = AlarmFields::boolByte(m_output->isChecked());
    b[al::CameraRecordEnable] = AlarmFields::boolByte(m_recordBox->isChecked());
}

// Reads the box instead of the signal's argument, so that showRecord can call it directly.
void NewIPCAlarmPage::OnEnableRecordChanged()
{
    const bool on = m_recordBox->isChecked();
    m_recordTimeLabel->setVisible(on);
    m_recordTime->setVisible(on);
}

void NewIPCAlarmPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
