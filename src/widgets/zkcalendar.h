#pragma once

#include <QDate>
#include <QFrame>
#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QVector>

class QLabel;
class QToolButton;
class ZkCalendar;

// One day cell of the month calendar: the day number, a style kind the calendar chooses and an
// optional mark (an orange triangle in the lower right corner).
class ZkCalendarButton : public QPushButton
{
    Q_OBJECT
public:
    ZkCalendarButton(int index, ZkCalendar *calendar);

    void setDate(const QDate &date);
    QDate date() const { return m_date; }
    int index() const { return m_index; }
    int styleKind() const { return m_styleKind; }
    bool isMarked() const { return m_marked; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class ZkCalendar;

    bool m_placed = false;
    int m_index;
    ZkCalendar *m_calendar;
    QDate m_date;
    int m_styleKind = -1;
    bool m_marked = false;
};

// The console's month calendar: six weeks of day buttons (Sunday first), month and year stepping
// between January 2000 and December 2036, one selected day, marks for days with recordings and,
// in one edition, the Persian date of the chosen day.
class ZkCalendar : public QFrame
{
    Q_OBJECT
public:
    enum StyleKind { NoStyle = -1, WeekdayStyle = 0, WeekendStyle = 1, SelectedStyle = 2, OtherMonthStyle = 3 };
    static constexpr int kDayButtons = 42;
    static constexpr int kFirstYear = 2000;
    static constexpr int kLastYear = 2036;
    static constexpr int kPersianDateFlag = 22;
    static constexpr int kTealSkinFlag = 48;

    explicit ZkCalendar(const QDate &date, QWidget *parent = nullptr);
    ~ZkCalendar() override;

    // The first day of the month page on show.
    QDate date() const { return m_shownDate; }
    // The selection: always exactly one day.
    QList<QDate> selectedDates() const;
    void setSelectedDate(const QDate &date);
    void clearMarks();
    void markDate(const QDate &date);

    ZkCalendarButton *dayButton(int index) const { return m_buttons.value(index); }

    // The day-button sheet of a style kind in the default or the teal skin.
    static QString dayStyleSheet(int kind, bool tealSkin);
    // Gregorian day to Persian (solar hijri) day, in place; false for an invalid date.
    static bool gregorianToPersian(int &month, int &day, int &year);
    static bool isGregorianLeapYear(int year);

signals:
    void dateChanged();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private slots:
    void backTOLastMonth();
    void forwordToMonth();
    void backTolastyear();
    void forwordToyear();
    void currentDateChanged();

private:
    void buildForm();
    void showMonthPage(const QDate &date);
    void setButtonKind(ZkCalendarButton *button, int kind);
    void replaceSelection(const QDate &date);

    QStringList m_monthNames;
    QDate m_shownDate;
    QList<QDate *> m_selection;
    QVector<ZkCalendarButton *> m_buttons;
    bool m_tealSkin = false;
    bool m_persianDate = false;

    QLabel *m_monthLabel = nullptr;
    QLabel *m_yearLabel = nullptr;
    QLabel *m_persianLabel = nullptr;
    QToolButton *m_monthBack = nullptr;
    QToolButton *m_monthForward = nullptr;
    QToolButton *m_yearBack = nullptr;
    QToolButton *m_yearForward = nullptr;
};
