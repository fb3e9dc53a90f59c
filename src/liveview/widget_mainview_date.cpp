/*
 * Shows the current date as four fixed-size labels in two rows and keeps them up to date by
 * polling. The constructor builds the labels, fills them once and then starts a timer whose
 * timeouts lead to doCheckDate. That slot asks the date source for today, passes the date through
 * textsFor and hands the four texts to the labels by position. The source is one replaceable
 * function shared by all instances in the process.
 */
#include "widget_mainview_date.h"

#include "common/uitexttable.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace {

constexpr int kTextJanuary = 1553;
constexpr int kTextSunday = 1532;

std::function<QDate()> &todaySource()
{
    // Built on first use and kept for the process, so a replacement reaches widgets that already
    // exist at their next tick.
    static std::function<QDate()> source = [] { return QDate::currentDate(); };
    return source;
}

QLabel *makeLabel(QWidget *parent, const char *name, const char *text)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFixedSize(43, 19);
    l->setText(QString::fromLatin1(text));
    return l;
}

} // namespace

Widget_MainView_Date::Widget_MainView_Date(QWidget *parent) : QFrame(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_MainView_Date"));
    resize(100, 53);
    setMinimumSize(100, 0);
    setMaximumWidth(100);
    setStyleSheet(QString());
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(3);
    grid->setContentsMargins(3, 3, 1, 3);
    auto *top = new QHBoxLayout;
    top->setObjectName(QStringLiteral("horizontalLayout"));
    auto *bottom = new QHBoxLayout;
    bottom->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_month = makeLabel(this, "m_pDatemonth", "MM");
    m_day = makeLabel(this, "m_pDateday", "dd");
    m_week = makeLabel(this, "m_pDateweek", "ww");
    m_year = makeLabel(this, "m_pDateyear", "yy");
    top->addWidget(m_month);
    top->addWidget(m_day);
    bottom->addWidget(m_week);
    bottom->addWidget(m_year);
    grid->addLayout(top, 0, 0);
    grid->addLayout(bottom, 1, 0);
    m_timer = new QTimer(this);
    m_month->setStyleSheet(QStringLiteral("QLabel{font:18px;}"));
    m_day->setStyleSheet(QStringLiteral("QLabel{font:24px;}"));
    m_week->setStyleSheet(QStringLiteral("QLabel{font:20px;}"));
    m_year->setStyleSheet(QStringLiteral("QLabel{font:15px;}"));
    // Filled before the timer starts, since the first timeout comes only after kRefreshMs and the
    // placeholder texts would show until then.
    doCheckDate();
    connect(m_timer, &QTimer::timeout, this, &Widget_MainView_Date::doCheckDate);
    m_timer->start(kRefreshMs);
}

QStringList Widget_MainView_Date::textsFor(const QDate &date)
{
    const int weekday = date.dayOfWeek(); // Monday 1 .. Sunday 7
    // Sunday is first in the text table: it gives 1532, Monday 1532 + 1 = 1533 and Saturday 1538.
    const int weekText = weekday == 7 ? kTextSunday : kTextSunday + weekday;
    // Months count from 1, hence the - 1: March gives 1553 - 1 + 3 = 1555.
    return {uiText(kTextJanuary - 1 + date.month()), date.toString(QStringLiteral("d")), uiText(weekText),
            date.toString(QStringLiteral("yyyy"))};
}

void Widget_MainView_Date::setToday(std::function<QDate()> today)
{
    // An empty function restores the system clock, so doCheckDate can call the source without
    // testing it.
    todaySource() = today ? std::move(today) : [] { return QDate::currentDate(); };
}

void Widget_MainView_Date::doCheckDate()
{
    const QStringList texts = textsFor(todaySource()());
    m_year->setText(texts[3]);
    m_month->setText(texts[0]);
    m_day->setText(texts[1]);
    m_week->setText(texts[2]);
}
