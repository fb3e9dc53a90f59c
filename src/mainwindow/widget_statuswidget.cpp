/*
 * Shows the alarm list and the event list as two pages of a stack, with a row of check boxes below
 * that filters alarms by kind. Rows inserted into the alarm model surface as alarmInserted, first
 * from the table and then from the whole widget. A box that changes state leads to stateChanged,
 * which gathers the four states into a list of kinds and hands it to the filter hook. A click on
 * an alarm row finds the alarm object behind it and opens its picture or its recording, depending
 * on the column.
 */
#include "widget_statuswidget.h"
#include "statusareahooks.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "device/session/model_alarms.h"
#include "device/session/model_events.h"
#include "widgets/zkitemdelegate.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

ZKAlarmTableView::ZKAlarmTableView(QWidget *parent)
    : QTableView(parent)
{
}

// Emits one signal per call, however many rows came in. Row 0 is read rather than start, so the
// model has to insert new alarms at the top for the signal to carry the right one.
void ZKAlarmTableView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // The base class must take in the new rows first, so that slots of alarmInserted find the view
    // up to date.
    QTableView::rowsInserted(parent, start, end);
    QAbstractItemModel *m = model();
    if (!m || parent.isValid())
        return;
    // An item without this role yields a null pointer, which is passed on as it is.
    void *alarm = m->index(0, 0).data(kAlarmRole).value<void *>();
    emit alarmInserted(static_cast<Model_Alarm *>(alarm));
}

Widget_StatusBottom::Widget_StatusBottom(QWidget *parent)
    : QFrame(parent)
{
    const int texts[kBoxes] = {1182, 1183, 1184, 1185};
    m_pRow = new QHBoxLayout(this);
    for (int i = 0; i < kBoxes; ++i) {
        m_boxes[i] = new QCheckBox(uiText(texts[i]), this);
        m_boxes[i]->setChecked(true);
        m_pRow->addWidget(m_boxes[i]);
    }
    m_pRow->addStretch(0);
    m_pRow->setContentsMargins(10, 10, 10, 10);
    m_pRow->setSpacing(10);
    m_pRow->setSizeConstraint(QLayout::SetMinimumSize);
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Hidden but still checked: isChecked() does not depend on visibility, so stateChanged goes on
    // passing true for this box.
    m_boxes[3]->hide();
}

// With the second box cleared and the others set the result is 0, 1, 3; with the three visible
// boxes cleared it is just 3.
QVector<int> Widget_StatusBottom::kindsFor(bool first, bool second, bool third, bool fourth)
{
    QVector<int> kinds;
    if (first)
        kinds.append(0);
    if (second)
        kinds.append(2);
    if (third)
        kinds.append(1);
    // The disk-state alarms have no box of their own: they stay listed.
    if (fourth)
        kinds.append(3);
    return kinds;
}

Widget_StatusWidget::Widget_StatusWidget(QWidget *parent)
    : QWidget(parent)
{
    m_pColumn = new QVBoxLayout(this);
    m_pStack = new QStackedWidget(this);
    m_pBottom = new Widget_StatusBottom(this);
    m_pAlarmTable = new ZKAlarmTableView(this);
    m_pEventTable = new ZKAlarmTableView(this);

    setupTable(m_pAlarmTable);
    // A column delegate takes precedence over the table's own, so the picture column draws through
    // this one and the others through the delegate from setupTable.
    m_pAlarmTable->setItemDelegateForColumn(kPictureColumn, new ZkButtonItemDelegate(m_pAlarmTable));
    connect(m_pAlarmTable, &QTableView::clicked, this, &Widget_StatusWidget::clicked);
    setupTable(m_pEventTable);

    m_pStack->addWidget(m_pAlarmTable);
    m_pStack->addWidget(m_pEventTable);
    m_pStack->setCurrentIndex(0);
    m_pColumn->addWidget(m_pStack);
    m_pColumn->addWidget(m_pBottom);
    m_pColumn->setContentsMargins(0, 0, 0, 0);
    m_pColumn->setSpacing(0);

    Model_Alarms *alarms = Model_ServiceLocator::alarmsModel();
    Model_Events *events = Model_ServiceLocator::eventsModel();
    // Either model may be missing; its table is then given a null model and stays empty.
    if (alarms || events)
        setModels(alarms ? alarms->rows() : nullptr, events ? events->rows() : nullptr);

    connect(m_pAlarmTable, &ZKAlarmTableView::alarmInserted, this, &Widget_StatusWidget::alarmInserted);
    // The fourth box is left out because nobody can click it. The boxes were checked before these
    // connections exist, so building the widget applies no filter.
    for (int box : {0, 2, 1})
        connect(m_pBottom->box(box), &QCheckBox::stateChanged, this, &Widget_StatusWidget::stateChanged);
}

void Widget_StatusWidget::setupTable(ZKAlarmTableView *table)
{
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A view does not take ownership of its delegate; the table as parent is what deletes it.
    table->setItemDelegate(new ZkItemDelegate(table));
    table->setShowGrid(false);
    table->setSortingEnabled(true);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setSortIndicatorShown(true);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void Widget_StatusWidget::setModels(QAbstractItemModel *alarms, QAbstractItemModel *events)
{
    m_pAlarmTable->setModel(alarms);
    m_pEventTable->setModel(events);
    if (alarms) {
        m_pAlarmTable->setColumnWidth(0, 40);
        for (int c = 1; c <= 5; ++c)
            m_pAlarmTable->setColumnWidth(c, 30);
        m_pAlarmTable->setColumnWidth(kPictureColumn, 130);
        m_pAlarmTable->setColumnWidth(kRecordColumn, 130);
    }
    if (events)
        m_pEventTable->setColumnWidth(0, 130);
    // Runs last, so for columns 0 to 5 the width set there is the one that stands.
    setColumnWidth();
}

int Widget_StatusWidget::currentIndex() const
{
    return m_pStack->currentIndex();
}

void Widget_StatusWidget::setCurrentIndex(int index)
{
    m_pStack->setCurrentIndex(index);
}

void Widget_StatusWidget::setColumnWidth()
{
    for (int c = 0; c <= 5; ++c)
        m_pAlarmTable->setColumnWidth(c, 130);
}

// The argument is ignored: the filter needs the state of all boxes, not just of the one that
// changed. Afterwards columns 0 to 5 return to 130 pixels, including those the operator has
// dragged.
void Widget_StatusWidget::stateChanged(int)
{
    StatusAreaHooks::applyFilter(Widget_StatusBottom::kindsFor(
        m_pBottom->box(0)->isChecked(), m_pBottom->box(1)->isChecked(), m_pBottom->box(2)->isChecked(),
        m_pBottom->box(3)->isChecked()));
    setColumnWidth();
}

void Widget_StatusWidget::clicked(QModelIndex index)
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return;
    // The alarm object hangs on column 0, whichever column was clicked, so the index is rebuilt
    // for that column of the same row.
    auto *alarm = static_cast<Model_Alarm *>(
        index.model()->index(index.row(), 0).data(ZKAlarmTableView::kAlarmRole).value<void *>());
    StatusAlarmInfo info;
    if (!alarm || !StatusAreaHooks::readAlarm(alarm, info))
        return;
    // The row of a channel the user may not watch opens neither its picture nor its recording.
    if ((index.column() == kPictureColumn || index.column() == kRecordColumn) && !info.watchable)
        return;
    if (index.column() == kPictureColumn && !info.capturePath.isEmpty()) {
        // The stored path is used as it stands; native separators are only for display.
        const QFileInfo file(info.capturePath);
        if (file.exists()) {
            StatusAreaHooks::openPicture(this, file.absoluteFilePath());
        } else {
            StatusAreaHooks::toast(uiText(1187));
            StatusAreaHooks::toast(info.capturePath);
            StatusAreaHooks::toast(uiText(1188));
        }
    } else if (index.column() == kRecordColumn && !info.recordPath.isEmpty()) {
        // The path goes to the hook without the existence check that pictures get, together with
        // the alarm time.
        StatusAreaHooks::openRecord(info.recordPath, info.time);
    }
}
