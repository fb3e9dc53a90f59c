/*
 * Holds one log search result and shows it to a table view a page at a time. A search or a given
 * list replaces the whole result and leaves the page empty, so showPage must follow before rows
 * appear. The model owns the records; the page list only borrows pointers from the full list. The
 * kind set through setHeaderForKind decides the column layout that data reads by, and loading a
 * result does not change it.
 */
#include "zklogsmodel.h"

#include "common/uitexttable.h"
#include "log/zklogstruct.h"
#include "log/zklogtables.h"
#include "log/zklogtypetables.h"

namespace {

constexpr int kNumberText = 740;
constexpr int kDeviceText = 523;
constexpr int kChannelText = 524;
constexpr int kTypeText = 520;
constexpr int kTimeText = 519;
constexpr int kContentText = 2221;
constexpr int kContentColumn = 5;
constexpr int kSystemContentColumn = 3;

} // namespace

ZKLogsModel::ZKLogsModel(QObject *parent)
    : ZkTableModel(parent)
{
    setHeaderForKind(AlarmLogKind);
}

ZKLogsModel::~ZKLogsModel()
{
    qDeleteAll(m_logs);
}

void ZKLogsModel::searchLogs(ZKUser *user, ZKGroup *group, ZKGroupDevice *groupDevice, ZKGroupChannel *channel,
                             int subTypeRow, const QDateTime &start, const QDateTime &end, int kind)
{
    // Through the store's own search; it holds the database's reader gate while it reads.
    replaceLogs(queryLogs(user, group, groupDevice, channel, subTypeRow, start, end, kind));
}

void ZKLogsModel::setLogs(const QList<ZKLogStruct *> &records)
{
    replaceLogs(records);
}

// Takes ownership of the records. Each pointer may stand in the list only once, because the
// destructor deletes every entry.
void ZKLogsModel::replaceLogs(const QList<ZKLogStruct *> &records)
{
    beginResetModel();
    // The page points into the old records, so it is emptied before they are deleted.
    m_pageLogs.clear();
    const QList<ZKLogStruct *> old = m_logs;
    m_logs = records;
    // A record that is also in the new list stays alive, so a caller may pass back part of the
    // current result.
    for (ZKLogStruct *record : old)
        if (!m_logs.contains(record))
            delete record;
    endResetModel();
}

// Pages count from 1. With 65 records and 30 rows a page, page 3 starts at 60 and takes 5; page 0
// or page 4 shows no rows.
void ZKLogsModel::showPage(int page)
{
    beginResetModel();
    m_pageLogs.clear();
    const qsizetype n = m_logs.size();
    if (page >= 1) {
        const qsizetype first = qsizetype(page - 1) * kRowsPerPage;
        if (first < n)
            m_pageLogs = m_logs.mid(first, qMin<qsizetype>(kRowsPerPage, n - first));
    }
    endResetModel();
}

// Counts through the whole result, not the page shown; null when out of range.
ZKLogStruct *ZKLogsModel::logAt(int i) const
{
    return i >= 0 && i < m_logs.size() ? m_logs.at(i) : nullptr;
}

// The model still owns these records: the pointers hold only until the next replacement deletes
// them.
QList<const ZKLogStruct *> ZKLogsModel::allLogs() const
{
    QList<const ZKLogStruct *> out;
    out.reserve(m_logs.size());
    for (const ZKLogStruct *record : m_logs)
        out.append(record);
    return out;
}

void ZKLogsModel::setHeaderForKind(int kind)
{
    m_headers.clear();
    if (kind == SystemLogKind) {
        // Two blank headers keep the column count at six for both layouts.
        m_headers << uiText(kNumberText) << uiText(kTypeText) << uiText(kTimeText) << uiText(kContentText)
                  << QString() << QString();
    } else {
        m_headers << uiText(kNumberText) << uiText(kDeviceText) << uiText(kChannelText) << uiText(kTypeText)
                  << uiText(kTimeText) << uiText(kContentText);
    }
    m_kind = kind;
}

int ZKLogsModel::contentColumn() const
{
    return m_kind == SystemLogKind ? kSystemContentColumn : kContentColumn;
}

QModelIndex ZKLogsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= m_pageLogs.size() || column >= m_headers.size())
        return {};
    return createIndex(row, column, m_pageLogs.at(row));
}

int ZKLogsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_pageLogs.size());
}

int ZKLogsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant ZKLogsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= m_pageLogs.size())
        return {};
    const int row = index.row();
    if (role == Qt::BackgroundRole)
        return hoverBackground(row);
    if (role == Qt::ForegroundRole)
        return hoverForeground(row);
    const ZKLogStruct *log = m_pageLogs.at(row);
    // A content longer than its column reads whole under the pointer.
    if (role == Qt::ToolTipRole)
        return index.column() == contentColumn() && !log->Content.isEmpty() ? QVariant(log->Content) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    // The number restarts at 1 on each page.
    if (index.column() == 0)
        return row + 1;
    if (index.column() == contentColumn())
        return log->Content;
    if (m_kind == SystemLogKind) {
        switch (index.column()) {
        case 1: return log->Type;
        case 2: return log->HappenTime;
        default: return {};
        }
    }
    switch (index.column()) {
    case 1: return log->GroupDeviceName;
    case 2: return log->GroupChannelName;
    case 3: return log->Type;
    case 4: return log->HappenTime;
    default: return {};
    }
}

QVariant ZKLogsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_headers.size())
        return {};
    return m_headers.at(section);
}
