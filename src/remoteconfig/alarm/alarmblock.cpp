/*
 * Builds a settings page of four check boxes and a list, and moves their values to and from one
 * fixed-size device record. initPage() fills the list and hides what does not apply, readParam()
 * replaces the record with the device's answer and sets the widgets from it, and writeParam()
 * changes only the widgets' bytes in that record and sends it whole. A successful read must
 * therefore come before the first write, which m_read enforces.
 */
#include "alarmblock.h"

#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/pageconventions.h"

#include "common/uitexttable.h"
#include "protocol/alarmkitparams.h"
#include "protocol/records.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstring>

namespace blk = orvadex::rec::AlarmBlockParam;

AlarmBlock::AlarmBlock(QWidget *parent)
    : ParamDlg(parent)
    , m_record(blk::kSize, '\0')
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTitleText));
    // The order matters: each box takes the text at the same index of kSwitchTexts, and the fourth
    // is the one that governs the choice row.
    CheckBox **boxes[] = {&m_switch1, &m_switch2, &m_switch3, &m_record4};
    for (int i = 0; i < 4; ++i) {
        *boxes[i] = new CheckBox(this);
        (*boxes[i])->setText(uiText(kSwitchTexts[i]));
    }
    m_choiceLabel = new QLabel(uiText(kChoiceText), this);
    m_choiceLabel->setFixedSize(100, 23);
    m_choice = new ComboBox(this);
    m_choice->setFixedSize(150, 23);
    auto *choiceRow = new QHBoxLayout;
    choiceRow->setContentsMargins(0, 0, 0, 0);
    choiceRow->setSpacing(0);
    choiceRow->addSpacing(10);
    choiceRow->addWidget(m_choiceLabel);
    choiceRow->addSpacing(10);
    choiceRow->addWidget(m_choice);
    choiceRow->addStretch();
    // The margins of the other pages; the check boxes indented like the choice row.
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(10);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    for (CheckBox *box : {m_switch1, m_switch2, m_switch3, m_record4}) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(10, 0, 0, 0);
        row->addWidget(box);
        page->addLayout(row);
    }
    page->addLayout(choiceRow);
    page->addStretch();
    connect(m_record4, &QCheckBox::stateChanged, this, &AlarmBlock::OnEnableRecordChanged);
}

void AlarmBlock::initPage()
{
    {
        // Clearing and refilling would otherwise emit index changes as if the user had picked an
        // entry.
        const QSignalBlocker blocker(m_choice);
        m_choice->clear();
        for (int text : kChoiceTexts)
            m_choice->addItem(uiText(text));
        m_choice->setCurrentIndex(0);
    }
    // An unchecked box emits nothing when it is unchecked again, so the slot may not run; the
    // choice row is hidden explicitly below.
    m_record4->setChecked(false);
    m_choiceLabel->hide();
    m_choice->hide();
    // A camera whose device value is 0 has no output and no recording here; their bytes still
    // go back as read.
    if (deviceKind == 4 && sdCardPageShow == 0) {
        m_switch3->hide();
        m_record4->hide();
    }
}

int AlarmBlock::readParam()
{
    // The record is the query's condition as well (its first bytes, the size word set).
    const uint32_t size = blk::kSize;
    std::memcpy(m_record.data(), &size, 4);
    ParamCondition condition{};
    std::memcpy(&condition, m_record.constData(), sizeof condition);
    ChannelParams::Records records;
    const int rc = ChannelParams::query(handle, blk::kType, blk::kSize, 0, 0, false, &records, &condition);
    // A failed read disables the page and returns the code before m_record is replaced or m_read
    // is set.
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    m_record = records.header;
    m_read = true;
    RemoteConfig::FormFill fill;
    const auto *b = reinterpret_cast<const uint8_t *>(m_record.constData());
    // Any non-zero byte counts as on, while writeParam() stores exactly 1: a byte read as 2 checks
    // the box and goes back as 1 if the box stays checked.
    m_switch1->setChecked(b[blk::Switch1] != 0);
    m_switch2->setChecked(b[blk::Switch2] != 0);
    m_switch3->setChecked(b[blk::Switch3] != 0);
    m_record4->setChecked(b[blk::RecordSwitch] != 0);
    RemoteConfig::setListIndex(m_choice, b[blk::RecordChoice]);
    fill.done();
    setEnabled(true);
    return 0;
}

int AlarmBlock::writeParam()
{
    // Nothing read: there are no reserved bytes to send back.
    if (!m_read)
        return 1;
    auto *b = reinterpret_cast<uint8_t *>(m_record.data());
    b[blk::Switch1] = m_switch1->isChecked() ? 1 : 0;
    b[blk::Switch2] = m_switch2->isChecked() ? 1 : 0;
    b[blk::Switch3] = m_switch3->isChecked() ? 1 : 0;
    b[blk::RecordSwitch] = m_record4->isChecked() ? 1 : 0;
    b[blk::RecordChoice] = RemoteConfig::listByte(m_choice, b[blk::RecordChoice]);
    return NetworkPages::setRecord(handle, blk::kType, m_record);
}

// Runs on stateChanged, so it follows changes made by code as well as clicks and keeps the choice
// row in step with the box.
void AlarmBlock::OnEnableRecordChanged()
{
    const bool on = m_record4->isChecked();
    m_choiceLabel->setVisible(on);
    m_choice->setVisible(on);
}

void AlarmBlock::customEvent(QEvent *event)
{
    // Other custom events end here; they are not passed on to the base class.
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
