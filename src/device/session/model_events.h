#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

class QStandardItem;
class QStandardItemModel;

// One timestamped text event.
class Model_Event : public QObject
{
    Q_OBJECT
public:
    explicit Model_Event(const QString &text, QObject *parent = nullptr);
    QList<QStandardItem *> toRow() const;

    QDateTime time;
    QString text;
};

// The event list beside the alarm list, and the rows its table shows (newest on top).
class Model_Events : public QObject
{
    Q_OBJECT
public:
    explicit Model_Events(QObject *parent = nullptr);

    void addEvent(const QString &text);
    void refreshRows();

    QList<Model_Event *> events() const { return m_events; }
    QStandardItemModel *rows() const { return m_rows; }

private:
    void setHeaders();

    QList<Model_Event *> m_events; // oldest first
    QStandardItemModel *m_rows;
};
