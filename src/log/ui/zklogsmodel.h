#pragma once

#include "widgets/zktablemodel.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

class ZKGroup;
class ZKGroupChannel;
class ZKGroupDevice;
class ZKLogStruct;
class ZKUser;

// The log table: holds the whole result of the last search, device log or viewed backup, and
// shows one page of it at a time. Only displays; never writes to the log store.
class ZKLogsModel : public ZkTableModel
{
    Q_OBJECT
public:
    static constexpr int kRowsPerPage = 30;

    explicit ZKLogsModel(QObject *parent = nullptr);
    ~ZKLogsModel() override;

    // Replaces the result with the store's answer for the kind (0 alarm, 1 operation, 2 system;
    // anything else gives nothing). The page is emptied: call showPage afterwards.
    void searchLogs(ZKUser *user, ZKGroup *group, ZKGroupDevice *groupDevice, ZKGroupChannel *channel,
                    int subTypeRow, const QDateTime &start, const QDateTime &end, int kind);
    // Takes ownership of the records and replaces the result with them.
    void setLogs(const QList<ZKLogStruct *> &records);
    // Pages count from 1; a page outside the result shows nothing.
    void showPage(int page);
    int logCount() const { return int(m_logs.size()); }
    // The model keeps ownership.
    ZKLogStruct *logAt(int i) const;
    QList<const ZKLogStruct *> allLogs() const;
    // Columns of the kind; they show from the next reset on.
    void setHeaderForKind(int kind);
    int kind() const { return m_kind; }
    // Where the row's content shows: the last column the kind gives a header.
    int contentColumn() const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void replaceLogs(const QList<ZKLogStruct *> &records);

    QList<ZKLogStruct *> m_logs;
    QList<ZKLogStruct *> m_pageLogs;
    QStringList m_headers;
    int m_kind = 0;
};
