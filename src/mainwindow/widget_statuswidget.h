#pragma once

#include "statusareahooks.h"

#include <QFrame>
#include <QTableView>
#include <QVector>

class QAbstractItemModel;
class QCheckBox;
class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;

// A list of the bottom area that announces each newly inserted alarm row (the newest is at
// the top of the alarm model).
class ZKAlarmTableView : public QTableView
{
    Q_OBJECT
public:
    // The role of item (row, 0) that carries the row's alarm object.
    static constexpr int kAlarmRole = Qt::UserRole + 1;
    explicit ZKAlarmTableView(QWidget *parent = nullptr);

signals:
    void alarmInserted(Model_Alarm *alarm);

protected slots:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
};

// The alarm-kind check boxes below the lists.
class Widget_StatusBottom : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kBoxes = 4;
    explicit Widget_StatusBottom(QWidget *parent = nullptr);
    QCheckBox *box(int i) const { return m_boxes[i]; }

    // The alarm kinds shown for the boxes' states: first 0, second 2, third 1, and the disk
    // state (3) while the hidden fourth box is checked.
    static QVector<int> kindsFor(bool first, bool second, bool third, bool fourth);

private:
    QCheckBox *m_boxes[kBoxes];
    QHBoxLayout *m_pRow;
};

// The alarm list and the event list above the filter row.
class Widget_StatusWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPictureColumn = 6;
    static constexpr int kRecordColumn = 7;

    explicit Widget_StatusWidget(QWidget *parent = nullptr);

    // The alarm and event models; the alarm list's column layout is applied again.
    void setModels(QAbstractItemModel *alarms, QAbstractItemModel *events);

    ZKAlarmTableView *alarmTable() const { return m_pAlarmTable; }
    ZKAlarmTableView *eventTable() const { return m_pEventTable; }
    Widget_StatusBottom *filterRow() const { return m_pBottom; }
    QStackedWidget *pageStack() const { return m_pStack; }
    int currentIndex() const;

signals:
    void alarmInserted(Model_Alarm *alarm);

public slots:
    void setCurrentIndex(int index);
    void clicked(QModelIndex index);
    void stateChanged(int state);
    void setColumnWidth();

private:
    void setupTable(ZKAlarmTableView *table);

    QVBoxLayout *m_pColumn;
    QStackedWidget *m_pStack;
    Widget_StatusBottom *m_pBottom;
    ZKAlarmTableView *m_pAlarmTable;
    ZKAlarmTableView *m_pEventTable;
};
