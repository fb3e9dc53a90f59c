#pragma once

#include <QDate>
#include <QFrame>

#include <functional>

class QLabel;
class QTimer;

// Today's date at the left of the live page's control bar: month, day, weekday and year.
class Widget_MainView_Date : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 1000;
    explicit Widget_MainView_Date(QWidget *parent = nullptr);

    // Texts for a given date, in the order month, day, weekday, year.
    static QStringList textsFor(const QDate &date);
    QLabel *monthLabel() const { return m_month; }
    QLabel *dayLabel() const { return m_day; }
    QLabel *weekLabel() const { return m_week; }
    QLabel *yearLabel() const { return m_year; }
    // The source of today's date (tests replace it).
    static void setToday(std::function<QDate()> today);

private slots:
    void doCheckDate();

private:
    QLabel *m_month = nullptr;
    QLabel *m_day = nullptr;
    QLabel *m_week = nullptr;
    QLabel *m_year = nullptr;
    QTimer *m_timer = nullptr;
};
