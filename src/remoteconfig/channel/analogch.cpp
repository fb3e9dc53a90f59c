/*
 * Loads the records of all local channels, shows them, and writes them back with only the switch
 * byte changed. readParam fills m_records, from which the table and the boxes are set; writeParam
 * merges the boxes into copies of those records and keeps the result once the device has accepted
 * it. Box, table row and record share one index, the channel number from 0, and localCount bounds
 * the loops over them. A load must succeed before a save can send anything.
 */
#include "analogch.h"

#include "channelparams.h"
#include "ipcrecords.h"

#include "remoteconfig/changetracking.h"

#include "common/uitexttable.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int kAnalogChTitleText = 2116;
constexpr int kChannelHeader = 1489;
constexpr int kNameSuffix = 1463;
constexpr int kStateHeader = 1131;
constexpr int kAnalogChOffText = 1493;
constexpr int kAnalogChOnText = 1494;
constexpr int kBoxesPerRow = 4;
constexpr int kTableWidth = 600;
constexpr int kTableHeight = 300;
} // namespace

AnalogCh::AnalogCh(QWidget *parent)
    : ParamDlg(parent)
{
    // reportEdit finds the page by this name; without it the edits made in the boxes would never
    // reach customEvent.
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kAnalogChTitleText));

    m_table = new QTableWidget(this);
    m_table->setColumnCount(3);
    m_all = new CheckBox(this);
    m_all->setText(uiText(kAnalogChTitleText));

    auto *grid = new QGridLayout;
    grid->addWidget(m_all, 0, 0);
    // A box is built for every possible channel and stays hidden until initPage knows how many the
    // device has.
    for (int i = 0; i < AnalogChannelParam::kMaxChannels; ++i) {
        auto *box = new CheckBox(this);
        box->setText(uiText(ParamDlg::kChannelText) + QString::number(i + 1));
        box->hide();
        // Row 0 belongs to the box for all channels, so i = 5 lands in row 2, column 1.
        grid->addWidget(box, i / kBoxesPerRow + 1, i % kBoxesPerRow);
        m_boxes << box;
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    layout->addSpacing(20);
    layout->addWidget(infoLabel());
    layout->addSpacing(20);
    layout->addWidget(m_table);
    layout->addSpacing(20);
    layout->addLayout(grid);
    layout->addStretch();

    connect(m_all, &QCheckBox::clicked, this, &AnalogCh::OnAllClicked);
}

int AnalogCh::localCount() const
{
    const RemoteDeviceBlock *block = deviceBlock();
    // Without a device the count is 0 and the loops bounded by it do nothing.
    if (!block)
        return 0;
    // The page has 64 boxes and a store of 64 records: a device announcing more shows 64.
    return qMin(int(block->info.byte(ZKDevInfoRecord::kAnalogChannels)), int(AnalogChannelParam::kMaxChannels));
}

void AnalogCh::initPage()
{
    m_table->setHorizontalHeaderLabels({uiText(kChannelHeader), uiText(kChannelHeader) + uiText(kNameSuffix),
                                        uiText(kStateHeader)});
    m_table->horizontalHeader()->setVisible(true);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->verticalHeader()->setVisible(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFixedSize(kTableWidth, kTableHeight);
    for (int i = 0; i < localCount(); ++i)
        m_boxes.at(i)->show();
}

int AnalogCh::readParam()
{
    const int count = localCount();
    QList<QByteArray> loaded;
    const int rc = ChannelParams::queryList(handle, AnalogChannelParam::kType, AnalogChannelParam::kSize, count, false, &loaded);
    if (rc != 0) {
        // Dropping the old records after a failed load leaves writeParam nothing to send, so it
        // returns 1.
        m_records.clear();
        return rc;
    }
    m_records = loaded;
    // Reporting can be armed before the boxes are set because setChecked does not emit clicked,
    // the signal CheckBox reports on.
    editArmed = true;
    fillTable();
    // The device may deliver fewer records than it has channels; a box without a record is shown
    // unchecked.
    for (int i = 0; i < count; ++i)
        m_boxes.at(i)->setChecked(i < m_records.size() && IpcRecords::byteAt(m_records.at(i), AnalogChannelParam::kSwitch) != 0);
    return 0;
}

void AnalogCh::fillTable()
{
    // Keeps the table from emitting its change signals for each cell filled in.
    const QSignalBlocker blocker(m_table);
    const int count = localCount();
    // Removes the items but keeps the header labels set by initPage.
    m_table->clearContents();
    m_table->setRowCount(count);
    auto cell = [](const QString &text) {
        auto *item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        item->setFlags(Qt::ItemIsEnabled);
        return item;
    };
    for (int i = 0; i < count; ++i) {
        // value() gives an empty record when the device delivered none for this channel, so the
        // row is still drawn.
        const QByteArray record = m_records.value(i);
        const bool on = IpcRecords::byteAt(record, AnalogChannelParam::kSwitch) != 0;
        m_table->setItem(i, 0, cell(uiText(ParamDlg::kChannelText) + QString::number(i + 1)));
        m_table->setItem(i, 1, cell(IpcRecords::textAt(record, AnalogChannelParam::kName, AnalogChannelParam::kNameWidth)));
        m_table->setItem(i, 2, cell(uiText(on ? kAnalogChOnText : kAnalogChOffText)));
    }
}

int AnalogCh::writeParam()
{
    if (!deviceBlock())
        return 1;
    // Only the records the device delivered go back, each with its switch as shown.
    ChannelParams::Records out;
    for (int i = 0; i < m_records.size() && i < localCount(); ++i) {
        QByteArray record = m_records.at(i);
        // Works on a copy, and the other bytes, the name among them, return as the device sent
        // them.
        ChannelParams::setByte(record, AnalogChannelParam::kSwitch, m_boxes.at(i)->isChecked() ? 1 : 0);
        out.items << record;
    }
    // ChannelParams::send treats an empty list as success, so the page itself must turn "nothing
    // loaded" into a failure.
    if (out.items.isEmpty())
        return 1;
    // send addresses channels by list position, so the records must run from channel 0 without
    // gaps.
    const int rc = ChannelParams::send(handle, AnalogChannelParam::kType, out);
    if (rc == 0)
        m_records = out.items;
    return rc;
}

void AnalogCh::OnAllClicked()
{
    // setChecked emits no clicked, so the channel boxes stay silent and the click is reported
    // once, by the box for all channels.
    for (int i = 0; i < localCount(); ++i)
        m_boxes.at(i)->setChecked(m_all->isChecked());
}

void AnalogCh::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
