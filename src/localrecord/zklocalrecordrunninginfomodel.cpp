/*
 * Shows the channels bound to a recording strategy as a flat table and lets the operator tick,
 * start and stop them. Reports enter through localRecordStatusChanegeRes, which adds or updates a
 * row and keeps the latest report per channel; data builds the cells from that report and the
 * channel itself. A click goes from the delegate to setData, which stores the flag in the database
 * before changing it in memory, and the delegate then has the header box recomputed. Start and
 * stop depend on that cached header state, so it must be current before they are called.
 */
#include "zklocalrecordrunninginfomodel.h"
#include "localrecordhelpers.h"

#include "zklocalrecordoperator.h"
#include "zklocalrecordschedule.h"
#include "zkrecordschemodelmanager.h"

#include "common/uitexttable.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"

#include <QApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QStyle>

namespace {
const char *const kCheckIcons[3] = {":/icons/res/gray1/CheckBox_0.png", ":/icons/res/gray1/CheckBox_1.png",
                                    ":/icons/res/gray1/CheckBox_2.png"};

// Falls back to the parent group when the device entry has no group of its own; null when the
// channel has no device entry.
const ZKGroup *groupOf(const ZKGroupChannel *channel)
{
    const ZKGroupDevice *gd = groupDeviceOf(channel);
    if (!gd)
        return nullptr;
    return gd->group() ? gd->group() : gd->parentGroup();
}

// Before Start Record the engine has not looked at any schedule: saying "out of schedule" during
// a schedule's hours would be false, so the row says what starts it.
constexpr int kNotStarted = LocalRecordResults::kStateUnknown;
constexpr int kTextNotStarted = 8008;

// kNotStarted shares this switch with the numeric states, so kStateUnknown must never become -1, 0
// or 1.
QString scheduleText(int state)
{
    switch (state) {
    case kNotStarted: return uiText(kTextNotStarted);
    case -1: return uiText(505);
    case 0: return uiText(506);
    case 1: return uiText(507);
    default: return uiText(508);
    }
}

// Values outside 0 to 6 share the last text, among them the -1 that data passes for a channel
// without a report. The text ids have a gap: status 1 gives 510, status 2 gives 512.
QString statusText(int status)
{
    switch (status) {
    case 0: return uiText(509);
    case 1: return uiText(510);
    case 2: return uiText(512);
    case 3: return uiText(513);
    case 4: return uiText(514);
    case 5: return uiText(515);
    case 6: return uiText(516);
    default: return uiText(517);
    }
}
} // namespace

// The first call builds the model and fills it from the bindings the registry holds at that
// moment. Later calls return the same object, which has no Qt parent to delete it.
ZKLocalRecordRunningInfoModel *ZKLocalRecordRunningInfoModel::getInstance()
{
    static ZKLocalRecordRunningInfoModel *instance =
        new ZKLocalRecordRunningInfoModel(ZKRecordScheModelManager::getInstance());
    return instance;
}

ZKLocalRecordRunningInfoModel::ZKLocalRecordRunningInfoModel(ZKRecordScheModelManager *registry, QObject *parent)
    : ZkTableModel(parent)
    , m_registry(registry)
{
    // Headers use consecutive text ids: column 0 gets 493 and column 8 gets 501. The next id, 502,
    // is already kNothingCheckedText, so a tenth column cannot simply continue the run.
    for (int i = 0; i < kColumns; ++i)
        m_headers.append(uiText(kFirstHeaderText + i));
    // Every bound channel shows from the start, as stopped and waiting for Start Record.
    for (ZKLocalRecordStrategy *strategy : m_registry->strategies())
        for (ZKGroupChannel *channel : strategy->channels())
            localRecordStatusChanegeRes(channel, new LocalRecordResults{kNotStarted, 2});
    // The disk rule is not run here: it may delete, and this is the window's thread. The
    // engine's next pass checks the disk before it schedules anything, and goes on again once a
    // path has room.
}

ZKLocalRecordRunningInfoModel::~ZKLocalRecordRunningInfoModel()
{
    // The model owns the reports but not the channels in m_rows, which are left alone.
    qDeleteAll(m_results);
}

QModelIndex ZKLocalRecordRunningInfoModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= m_rows.size() || column < 0)
        return {};
    // The index carries the channel pointer, and data and setData work on that pointer instead of
    // looking the row up again. An index must therefore not be kept across a removal.
    return createIndex(row, column, m_rows.at(row));
}

int ZKLocalRecordRunningInfoModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ZKLocalRecordRunningInfoModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant ZKLocalRecordRunningInfoModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !index.internalPointer())
        return {};
    auto *channel = static_cast<ZKGroupChannel *>(index.internalPointer());
    if (role == Qt::BackgroundRole)
        return hoverBackground(index.row());
    if (role == Qt::ForegroundRole)
        return hoverForeground(index.row());
    // A plain bool, not a Qt::CheckState; the delegate and computeHeaderCheckState read it back
    // with toBool.
    if (role == Qt::CheckStateRole && index.column() == 0)
        return channel->scheduleChecked;
    if (role != Qt::DisplayRole)
        return {};
    const LocalRecordResults *r = m_results.value(channel);
    switch (index.column()) {
    case 0: return index.row() + 1;
    case 1: {
        const ZKGroup *group = groupOf(channel);
        return group ? QVariant(group->Name) : QVariant();
    }
    case 2: {
        const ZKGroupDevice *gd = groupDeviceOf(channel);
        return gd ? QVariant(gd->Name) : QVariant();
    }
    case 3: return channel->Name;
    case 4: return channel->device() ? QVariant(channel->device()->Address) : QVariant();
    // NO counts from zero, the display from one: NO 0 is shown as "1".
    case 5: return QString::number(channel->NO + 1);
    case 6:
        if (!channel->recordStrategy)
            return {};
        if (channel->recordStrategy->LocalRecordStreamType == 0)
            return uiText(503);
        if (channel->recordStrategy->LocalRecordStreamType == 1)
            return uiText(504);
        return {};
    case 7: return scheduleText(r ? r->scheduleState : -2);
    case 8: return statusText(r ? r->status : -1);
    default: return {};
    }
}

bool ZKLocalRecordRunningInfoModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || !index.internalPointer())
        return false;
    auto *channel = static_cast<ZKGroupChannel *>(index.internalPointer());
    const bool checked = value.toBool();
    // An unchanged value skips the database write but still counts as success. The start flag goes
    // along unchanged because the UPDATE sets both columns. When the write fails, the flag in
    // memory keeps its old value, so table and database stay in step.
    if (checked != channel->scheduleChecked
        && !ZKLocalRecordScheduleTable::storeFlags({{channel->ID, checked, channel->scheduleStarted}})) {
        subsystemHooks()->toast(uiText(kNotStoredText));
        return false;
    }
    {
        // The lock covers just the assignment: the slow database write is done before it, and the
        // block ends before the signal makes views call back into the model.
        QMutexLocker lock(m_registry->mutex());
        channel->scheduleChecked = checked;
    }
    // Every view repaints the check column at once.
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(0));
    return true;
}

QVariant ZKLocalRecordRunningInfoModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
            return m_headers.at(section);
        // setHeaderCheckState accepts any number, so the state is clamped to the three icons here.
        if (role == Qt::DecorationRole && section == 0)
            return QIcon(QString::fromLatin1(kCheckIcons[qBound(0, m_headerCheckState, 2)]));
    }
    return ZkTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ZKLocalRecordRunningInfoModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !index.internalPointer())
        return Qt::NoItemFlags;
    // There is no ItemIsUserCheckable, so the stock delegate would not toggle the box;
    // QTableDiskDelegate does it without asking for that flag.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

// Takes ownership of results on every path: it is either kept in m_results or deleted. A pointer
// obtained earlier from results() for the same channel is dead after this call.
void ZKLocalRecordRunningInfoModel::localRecordStatusChanegeRes(ZKGroupChannel *channel, LocalRecordResults *results)
{
    if (!channel || !results) {
        delete results;
        return;
    }
    const auto it = m_results.find(channel);
    if (it != m_results.end()) {
        // Every report carries the state of the channel's own strategy, out of schedule too;
        // only one made before the engine looked at the schedule leaves the row's state.
        if (results->scheduleState == LocalRecordResults::kStateUnknown)
            results->scheduleState = it.value()->scheduleState;
        delete it.value();
        it.value() = results;
        refreshChannel(channel);
    } else {
        // A report that crossed a removal: the channel left every strategy (and may be gone).
        if (!m_registry->isBoundChannel(channel)) {
            delete results;
            return;
        }
        // The place must be worked out before the channel is in m_rows, since the search compares
        // it with the existing rows.
        const int row = placementRow(channel);
        beginInsertRows({}, row, row);
        m_rows.insert(row, channel);
        m_results.insert(channel, results);
        endInsertRows();
        // Every row is refreshed, not just the new one, because the row numbers below it shift:
        // the row that showed 3 shows 4 after an insert above it.
        for (ZKGroupChannel *c : std::as_const(m_rows))
            refreshChannel(c);
    }
    m_headerCheckState = computeHeaderCheckState();
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

// Finds the row that keeps a group's channels together, within it a device's channels together,
// and those in ascending NO. With rows D1/0, D1/2, D2/0 of one group, a new D1/1 passes row 0,
// stops at NO 2 and gets row 1. A new device D3 in that group gets row 3, behind the group's run.
// A group with no rows yet goes to the end.
int ZKLocalRecordRunningInfoModel::placementRow(ZKGroupChannel *channel) const
{
    const ZKGroup *group = groupOf(channel);
    const ZKGroupDevice *device = groupDeviceOf(channel);
    const int n = int(m_rows.size());
    int i = 0;
    while (i < n) {
        const ZKGroupChannel *row = m_rows.at(i);
        if (groupOf(row) != group) {
            ++i;
            continue;
        }
        if (groupDeviceOf(row) == device) {
            if (row->NO >= channel->NO)
                return i;
            while (i < n && groupDeviceOf(m_rows.at(i)) == device && m_rows.at(i)->NO <= channel->NO)
                ++i;
            return i;
        }
        // This row has the right group but another device. If the wanted device still follows, the
        // walk goes on to it; otherwise the new device starts at the end of this run of the group.
        bool deviceFurther = false;
        for (int j = i + 1; j < n; ++j)
            if (groupDeviceOf(m_rows.at(j)) == device)
                deviceFurther = true;
        if (deviceFurther) {
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < n && groupOf(m_rows.at(j)) == group)
            ++j;
        return j;
    }
    return n;
}

int ZKLocalRecordRunningInfoModel::computeHeaderCheckState() const
{
    int set = 0;
    for (int row = 0; row < m_rows.size(); ++row)
        set += data(index(row, 0), Qt::CheckStateRole).toBool() ? 1 : 0;
    // Tested first so that an empty table reads as nothing checked; 0 == m_rows.size() would
    // otherwise report all. Two ticked rows of three give 2, three of three give 1.
    if (set == 0)
        return 0;
    return set == m_rows.size() ? 1 : 2;
}

// The channel should have left its strategies in the registry before this call: a later report for
// a channel that is still bound would insert the row again.
void ZKLocalRecordRunningInfoModel::removeChannel(ZKGroupChannel *channel)
{
    const int row = int(m_rows.indexOf(channel));
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    delete m_results.take(channel);
    m_rows.removeAt(row);
    endRemoveRows();
    // The header box speaks of the rows that are left: none ticked, or none at all, is empty.
    setHeaderCheckState(computeHeaderCheckState());
}

void ZKLocalRecordRunningInfoModel::refreshChannel(ZKGroupChannel *channel)
{
    const int row = int(m_rows.indexOf(channel));
    if (row < 0)
        return;
    for (int column = 0; column < kColumns; ++column)
        emit dataChanged(index(row, column), index(row, column));
}

// Stores and repaints the header state without ticking any row. setStartFlags reads this cached
// value, so whoever changes a tick through setData must follow with a recomputed state.
void ZKLocalRecordRunningInfoModel::setHeaderCheckState(int state)
{
    m_headerCheckState = state;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

bool ZKLocalRecordRunningInfoModel::setStartFlags(bool start)
{
    if (m_headerCheckState == 0) {
        subsystemHooks()->toast(uiText(kNothingCheckedText));
        return false;
    }
    QList<ZKGroupChannel *> changed;
    QList<ZKLocalRecordScheduleTable::Flags> rows;
    // Rows already in the wanted state are left out. With three ticked channels, one of them
    // already started, a start writes two; with none left to change, storeFlags gets an empty list
    // and the call still succeeds.
    for (ZKGroupChannel *channel : std::as_const(m_rows))
        if (channel->scheduleChecked && channel->scheduleStarted != start) {
            changed.append(channel);
            rows.append({channel->ID, channel->scheduleChecked, start});
        }
    // Stored at once, not only at a clean exit: after a crash recording resumes by itself. A
    // failed write starts or stops nothing.
    if (!ZKLocalRecordScheduleTable::storeFlags(rows)) {
        subsystemHooks()->toast(uiText(kNotStoredText));
        return false;
    }
    // The engine's pass reads the flags on its own thread.
    QMutexLocker lock(m_registry->mutex());
    for (ZKGroupChannel *channel : std::as_const(changed))
        channel->scheduleStarted = start;
    return true;
}

bool ZKLocalRecordRunningInfoModel::startCheckedChannels()
{
    return setStartFlags(true);
}

bool ZKLocalRecordRunningInfoModel::stopCheckedChannels()
{
    return setStartFlags(false);
}

// One delegate is shared by all callers, and so is the permission set on it.
QTableDiskDelegate *QTableDiskDelegate::getInstance()
{
    static QTableDiskDelegate *instance = new QTableDiskDelegate;
    return instance;
}

void QTableDiskDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() != 0) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    const bool checked = index.data(Qt::CheckStateRole).toBool();
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    // Column 0 bypasses the base class: an icon-only button label draws the box in the middle of
    // the cell, and the row number is written beside it.
    QStyleOptionButton button;
    button.rect = option.rect;
    button.icon = QIcon(QString::fromLatin1(checked ? kCheckIcons[2] : kCheckIcons[0]));
    button.iconSize = QSize(14, 14);
    // Drawn grey while a click would not toggle it, as the page's disabled buttons are.
    const bool mayToggle = !m_mayToggle || m_mayToggle();
    button.state = (mayToggle ? QStyle::State_Enabled : QStyle::State_None) | (checked ? QStyle::State_On : QStyle::State_Off);
    style->drawControl(QStyle::CE_PushButtonLabel, &button, painter, option.widget);
    const QString number = QString::number(index.row() + 1);
    // The view goes on using this painter for other cells, so the font change must be undone.
    painter->save();
    painter->setFont(option.font);
    painter->drawText(rowNumberRect(option, number), number);
    painter->restore();
}

// In a cell spanning x 0 to 99 with a 14 pixel indicator, the centre is 49, the indicator covers
// 42 to 55 and the number starts at 61. The position comes from the style's indicator size, not
// from the 14 pixel icon that paint draws.
QRect QTableDiskDelegate::rowNumberRect(const QStyleOptionViewItem &option, const QString &number)
{
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, option.widget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, option.widget);
    const QRect indicator(option.rect.center().x() - w / 2, option.rect.center().y() - h / 2, w, h);
    // Right of the check box, as wide and high as the number needs (a box the indicator's size
    // cut "10" and up in half), within the cell.
    const QFontMetrics metrics(option.font);
    const int width = qMax(w, metrics.horizontalAdvance(number) + 1);
    const int height = qMax(h, metrics.height());
    QRect box(indicator.right() + 6, option.rect.center().y() - height / 2, width, height);
    // The inner qMax keeps the right edge from falling left of the box's start when the cell is
    // too narrow to reach it.
    box.setRight(qMin(box.right(), qMax(box.left(), option.rect.right())));
    return box;
}

bool QTableDiskDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    // The press itself toggles, anywhere in the cell and not just on the box. Other events and
    // columns keep the default handling.
    if (event->type() != QEvent::MouseButtonPress || index.column() != 0)
        return QItemDelegate::editorEvent(event, model, option, index);
    // Returning true marks the refused click as handled.
    if (m_mayToggle && !m_mayToggle())
        return true;
    const QVariant value = index.data(Qt::CheckStateRole);
    model->setData(index, value.isValid() ? !value.toBool() : true, Qt::CheckStateRole);
    // setData leaves the header state alone, so it is recomputed here, after the new flag is in
    // place.
    if (auto *info = qobject_cast<ZKLocalRecordRunningInfoModel *>(model))
        info->setHeaderCheckState(info->computeHeaderCheckState());
    return true;
}
