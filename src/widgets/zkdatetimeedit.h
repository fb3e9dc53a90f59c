#pragma once

#include <QDateTime>
#include <QDateTimeEdit>
#include <QFrame>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimeEdit;
class ZkCalendar;

// The drop-down of the date-time editor: the month calendar, the 48 half hours of a day for a
// quick choice, a time editor and Yes.
class ZkDateTimeEditPopup : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kWidth = 323;
    static constexpr int kHeight = 238;
    static constexpr int kTimeSteps = 48;

    explicit ZkDateTimeEditPopup(QWidget *parent = nullptr);

    void setDateTime(const QDateTime &value);
    // Null until the popup has been hidden once.
    QDateTime lastHidden() const { return m_lastHidden; }

    ZkCalendar *calendar() const { return m_calendar; }
    QListWidget *timeList() const { return m_timeList; }
    QTimeEdit *timeEdit() const { return m_timeEdit; }
    QPushButton *yesButton() const { return m_yesButton; }

signals:
    void currentDateTimeChanged(QDateTime datetime);

protected:
    void hideEvent(QHideEvent *event) override;

private slots:
    void currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void yesResponse();

private:
    ZkCalendar *m_calendar;
    QLabel *m_titleLabel;
    QListWidget *m_timeList;
    QTimeEdit *m_timeEdit;
    QFrame *m_sideFrame;
    QPushButton *m_yesButton;
    QDateTime m_lastHidden;
};

// The date-time input of the search forms: typing and stepping as usual; the rightmost strip
// opens the console's own calendar drop-down instead of the toolkit's.
class ZkDateTimeEdit : public QDateTimeEdit
{
    Q_OBJECT
public:
    // Presses right of width - kDropDownStrip open the drop-down.
    static constexpr int kDropDownStrip = 18;
    // A press this soon after the drop-down closed is the one that closed it.
    static constexpr int kReopenGuardMs = 300;

    explicit ZkDateTimeEdit(QWidget *parent = nullptr);
    ~ZkDateTimeEdit() override;

    ZkDateTimeEditPopup *popup() const { return m_popup; }

signals:
    void dateChangeEvent(QDateTime endTime);

public slots:
    void currentDateTimeChanged(QDateTime datetime);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    ZkDateTimeEditPopup *m_popup;
};
