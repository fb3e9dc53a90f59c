/*
 * Fills a page of 42 day buttons for one month and refills it on each change of month or
 * selection. All of this goes through showMonthPage. The constructor, setSelectedDate and a click
 * on a day set the selection first, because the fill reads it to choose the highlighted cell; the
 * stepping buttons leave the selection alone. A fill gives the buttons their dates and styles,
 * stores the first of the month as the base for the next step and then emits dateChanged. Marks
 * belong to buttons, not to dates, and a fill clears them outside the selected cell, so callers
 * set them after that signal.
 */
#include "zkcalendar.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "common/skinfont.h"

#include <QCalendar>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The constructor adds 0 to 11 to this base, so the twelve texts must stay consecutive and in
// month order.
constexpr int kFirstMonthText = 1553;   // January .. December: 1553 .. 1564
// Offset 0 heads the leftmost column, so Sunday must come first, in step with the cell arithmetic
// in showMonthPage.
constexpr int kFirstWeekdayText = 1539; // Sunday .. Saturday: 1539 .. 1545
constexpr int kSize = 183;
constexpr int kCalendarHeight = 200;

// Weekdays in the default skin; kSheetB differs from it only in the red day number for weekends.
const char kSheetA[] =
    "QPushButton{border-color:rgb(135,135,135);border-radius:4px;background-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, stop:0 rgba(179,176, 176, 255),  stop:0.48 rgba(173,170, 170, 255), stop:0.5 rgba(191,187, 187, 255),stop:1 rgba(230, 230, 230, 255));color:black}"
    " "
    "QPushButton:hover{background-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, stop:0 rgba(211,180, 6, 255), stop:1 rgba(253, 255, 65, 255))}QPushButton:disabled{color:rgb(129,120,137)}";
const char kSheetB[] =
    "QPushButton{border-color:rgb(135,135,135);border-radius:4px;background-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, stop:0 rgba(179,176, 176, 255),  stop:0.48 rgba(173,170, 170, 255), stop:0.5 rgba(191,187, 187, 255),stop:1 rgba(230, 230, 230, 255));color:red}"
    " "
    "QPushButton:hover{background-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, stop:0 rgba(211,180, 6, 255), stop:1 rgba(253, 255, 65, 255))}QPushButton:disabled{color:rgb(129,120,137)}";
// The selected day in the default skin. It has no hover rule, so it does not turn yellow under the
// pointer as selectable days do.
const char kSheetC[] =
    "QPushButton{border-color:rgb(135,135,135);border-radius:4px;background-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, stop:0 rgba(113,113, 113, 255), stop:1 rgba(80, 80, 80, 255));color:black;}QPushButton:disabled{color:rgb(0,0,0)}";
const char kSheetD[] =
    "QPushButton{border-color:rgb(135,135,135);border-radius:4px;background-color: qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0, stop:0 rgba(179,176, 176, 255),  stop:0.48 rgba(173,170, 170, 255), stop:0.5 rgba(191,187, 187, 255),stop:1 rgba(230, 230, 230, 255));color:rgb(129,120,137);}QPushButton:disabled{color:rgb(129,120,137)}";
// In the teal skin weekdays and weekends share this sheet, so weekends are not set apart there.
const char kSheetE[] =
    "QPushButton{border-color:rgb(255,255,255);border-radius:1px;background-color: rgb(0,174,151);color:white}"
    " "
    "QPushButton:hover{background-color: rgb(255,128,0)}QPushButton:disabled{color:white}";
const char kSheetF[] =
    "QPushButton{border-color:rgb(255,255,255);border-radius:1px;background-color: rgb(255,128,0);color:rgb(129,120,137);}QPushButton:disabled{color:rgb(129,120,137)}";
const char kSheetG[] =
    "QPushButton{border-color:rgb(255,255,255);border-radius:1px;background-color: rgb(0,174,151);color:rgb(129,120,137);}QPushButton:disabled{color:rgb(129,120,137)}";

// Two null dates would agree in year and month, so validity is tested first; an empty selection,
// passed as a null date, then matches no month.
bool sameMonth(const QDate &a, const QDate &b)
{
    return a.isValid() && b.isValid() && a.year() == b.year() && a.month() == b.month();
}

// The name given here lasts only until the end of buildForm, which renames all four buttons to the
// one name that the style rule uses.
QToolButton *stepButton(QWidget *parent, const QString &name, const QRect &geometry, const QString &icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(20, 20));
    QFont font;
    font.setPointSize(8);
    button->setFont(font);
    return button;
}

// The initial text is replaced by the first showMonthPage call, before the constructor returns.
QLabel *titleLabel(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    QFont font(QStringLiteral("微软雅黑"), 9);
    font.setWeight(QFont::Normal);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setText(QStringLiteral("TextLabel"));
    return label;
}
} // namespace

// ---- ZkCalendarButton ----

ZkCalendarButton::ZkCalendarButton(int index, ZkCalendar *calendar)
    : QPushButton(calendar)
    , m_index(index)
    , m_calendar(calendar)
{
}

// Changes only the date and the number shown; style kind and mark stay as they were and are
// handled by the page fill.
void ZkCalendarButton::setDate(const QDate &date)
{
    m_date = date;
    setText(QString::number(date.day()));
}

// The triangle is painted after the base class has drawn the button, otherwise the background
// would cover it. Its legs are a third of the width and height: a 24 by 24 cell gets the corners
// (24,24), (16,24) and (24,16).
void ZkCalendarButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    if (!m_marked)
        return;
    const int w = width();
    const int h = height();
    QPainterPath path;
    path.moveTo(w, h);
    path.lineTo(w - w / 3, h);
    path.lineTo(w, h - h / 3);
    path.lineTo(w, h);
    const QColor mark(255, 85, 0);
    QPainter painter(this);
    painter.setPen(QPen(mark));
    painter.setBrush(QBrush(mark, Qt::SolidPattern));
    painter.drawPath(path);
}

// ---- ZkCalendar ----

ZkCalendar::ZkCalendar(const QDate &date, QWidget *parent)
    : QFrame(parent)
    , m_shownDate(date)
    , m_tealSkin(AppConfig::editionFlag(kTealSkinFlag))
    , m_persianDate(AppConfig::editionFlag(kPersianDateFlag))
{
    // The names must be loaded before the first page fill, which looks the month label up in this
    // list.
    for (int i = 0; i < 12; ++i)
        m_monthNames << uiText(kFirstMonthText + i);
    buildForm();
    m_selection.append(new QDate(date));
    // Needs the form and the selection from the lines above. The dateChanged signal of this first
    // fill reaches no outside listener, since nobody can have connected yet; an owner that marks
    // days has to do so once itself.
    showMonthPage(date);
    m_persianLabel->setVisible(m_persianDate);
}

// The selected dates are plain heap objects outside Qt's parent tree, so they are deleted here;
// buttons and labels go with their parent.
ZkCalendar::~ZkCalendar()
{
    qDeleteAll(m_selection);
}

// Called once, from the constructor. Creates every label and button that showMonthPage uses, so it
// has to run before the first fill.
void ZkCalendar::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ZkCalendar"));
    resize(kSize, kCalendarHeight);
    setMinimumSize(kSize, kCalendarHeight);
    setMaximumSize(kSize, kCalendarHeight);
    setFont(SkinFont::font());
    setStyleSheet(QString());
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);

    auto *verticalLayout_4 = new QVBoxLayout(this);
    verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
    verticalLayout_4->setSpacing(0);
    verticalLayout_4->setContentsMargins(0, 0, 0, 0);

    // The title row has no layout: its buttons and labels sit at fixed rectangles that end at x =
    // 175, which fits only because the calendar's width is fixed at 183.
    auto *title = new QWidget(this);
    title->setObjectName(QStringLiteral("title"));
    title->setMinimumHeight(28);
    title->setMaximumHeight(28);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const QString back = QStringLiteral(":/icons/res/gray/mainview_ptz_13.png");
    const QString forward = QStringLiteral(":/icons/res/gray/mainview_ptz_16.png");
    m_monthBack = stepButton(title, QStringLiteral("toolButton_monB_2"), QRect(5, 5, 20, 20), back);
    m_monthLabel = titleLabel(title, QStringLiteral("label_mon_2"), QRect(20, 5, 35, 20));
    m_monthForward = stepButton(title, QStringLiteral("toolButton_monT_3"), QRect(55, 5, 20, 20), forward);
    m_yearBack = stepButton(title, QStringLiteral("toolButton_yearB_2"), QRect(100, 5, 20, 20), back);
    m_yearLabel = titleLabel(title, QStringLiteral("label_year_2"), QRect(120, 5, 35, 20));
    m_yearForward = stepButton(title, QStringLiteral("toolButton_yearT_2"), QRect(155, 5, 20, 20), forward);
    verticalLayout_4->addWidget(title);

    auto *verticalLayout_3 = new QVBoxLayout;
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    const QMargins margins = verticalLayout_3->contentsMargins();
    verticalLayout_3->setContentsMargins(3, margins.top(), 3, margins.bottom());

    // When the constructor hides this label, the layout gives its 20 pixels to the day grid.
    m_persianLabel = new QLabel(this);
    m_persianLabel->setObjectName(QStringLiteral("bosiTime"));
    m_persianLabel->setMinimumHeight(20);
    m_persianLabel->setMaximumHeight(20);
    m_persianLabel->setAlignment(Qt::AlignCenter);
    verticalLayout_3->addWidget(m_persianLabel);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setMinimumHeight(25);
    frame->setMaximumHeight(25);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto *horizontalLayout_3 = new QHBoxLayout(frame);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    for (int column = 0; column < 7; ++column) {
        auto *header = new QLabel(frame);
        header->setObjectName(QStringLiteral("label_%1").arg(8 + column));
        header->setFont(SkinFont::font());
        header->setTextFormat(Qt::RichText);
        header->setAlignment(Qt::AlignCenter);
        header->setText(uiText(kFirstWeekdayText + column));
        horizontalLayout_3->addWidget(header);
    }
    verticalLayout_3->addWidget(frame);

    auto *gridLayout = new QGridLayout;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(2);
    m_buttons.reserve(kDayButtons);
    // The position in m_buttons is also the place in the grid: index 36 is row 5, column 1. The
    // fill relies on this, so the buttons must be appended in the same order as they are laid out.
    for (int i = 0; i < kDayButtons; ++i) {
        auto *button = new ZkCalendarButton(i, this);
        button->setIconSize(QSize(16, 16));
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
        connect(button, &QPushButton::clicked, this, &ZkCalendar::currentDateChanged);
        gridLayout->addWidget(button, i / 7, i % 7);
        m_buttons.append(button);
    }
    gridLayout->setHorizontalSpacing(0);
    gridLayout->setVerticalSpacing(0);
    verticalLayout_3->addLayout(gridLayout);
    verticalLayout_4->addLayout(verticalLayout_3);

    connect(m_monthBack, &QToolButton::clicked, this, &ZkCalendar::backTOLastMonth);
    connect(m_monthForward, &QToolButton::clicked, this, &ZkCalendar::forwordToMonth);
    connect(m_yearBack, &QToolButton::clicked, this, &ZkCalendar::backTolastyear);
    connect(m_yearForward, &QToolButton::clicked, this, &ZkCalendar::forwordToyear);
    // One style rule covers the four stepping buttons.
    for (QToolButton *b : {m_monthBack, m_monthForward, m_yearBack, m_yearForward})
        b->setObjectName(QStringLiteral("toolbutton"));
}

// Returns copies, so the result stays valid when the selection is replaced later.
QList<QDate> ZkCalendar::selectedDates() const
{
    QList<QDate> dates;
    for (const QDate *d : m_selection)
        dates.append(*d);
    return dates;
}

// Deletes the old dates before copying the new one, so the argument must not refer to an element
// of m_selection. The page is not redrawn; callers follow up with showMonthPage.
void ZkCalendar::replaceSelection(const QDate &date)
{
    qDeleteAll(m_selection);
    m_selection.clear();
    m_selection.append(new QDate(date));
}

// The selection is replaced first because the fill reads it. The page moves to the month of the
// date, and dateChanged is emitted even when that month was already on show.
void ZkCalendar::setSelectedDate(const QDate &date)
{
    replaceSelection(date);
    showMonthPage(date);
}

void ZkCalendar::clearMarks()
{
    for (ZkCalendarButton *b : std::as_const(m_buttons)) {
        b->m_marked = false;
        b->update();
    }
}

// Looks only at the 42 days on the page; a date outside them is ignored and not remembered for
// later pages. The page holds consecutive days, so the first match is the only one.
void ZkCalendar::markDate(const QDate &date)
{
    for (ZkCalendarButton *b : std::as_const(m_buttons)) {
        if (b->date() == date) {
            b->m_marked = true;
            b->update();
            return;
        }
    }
}

// An unknown kind gives an empty sheet, which leaves the button with its inherited look.
QString ZkCalendar::dayStyleSheet(int kind, bool tealSkin)
{
    switch (kind) {
    case WeekdayStyle:
        return QString::fromUtf8(tealSkin ? kSheetE : kSheetA);
    case WeekendStyle:
        return QString::fromUtf8(tealSkin ? kSheetE : kSheetB);
    case SelectedStyle:
        return QString::fromUtf8(tealSkin ? kSheetF : kSheetC);
    case OtherMonthStyle:
        return QString::fromUtf8(tealSkin ? kSheetG : kSheetD);
    default:
        return QString();
    }
}

void ZkCalendar::setButtonKind(ZkCalendarButton *button, int kind)
{
    // Restyling is the costly part of a page fill: only buttons whose kind changes get a sheet.
    if (button->m_styleKind == kind)
        return;
    // Buttons start with kind -1, so the first fill styles all of them. The remembered kind does
    // not record the skin, which works because m_tealSkin is set once, in the constructor.
    button->setStyleSheet(dayStyleSheet(kind, m_tealSkin));
    button->m_styleKind = kind;
}

// Lays out three runs of cells: the end of the previous month, the month of the given date, and
// the start of the next. In each run the selected day is placed first and the remaining cells are
// filled around it.
void ZkCalendar::showMonthPage(const QDate &date)
{
    m_yearLabel->setText(QString::number(date.year()));
    m_monthLabel->setText(m_monthNames.value(date.month() - 1));
    // Converts the date passed in, not the selection: after a step the label shows the Persian
    // date of the first of the new month. The numbers are not padded with zeros.
    if (m_persianDate) {
        int month = date.month();
        int day = date.day();
        int year = date.year();
        if (gregorianToPersian(month, day, year))
            m_persianLabel->setText(QStringLiteral("%1-%2-%3").arg(year).arg(month).arg(day));
        else
            m_persianLabel->clear();
    }
    // Clears the claims of the previous fill; a flag left set would make the loops below skip that
    // cell and leave an old day in it.
    for (ZkCalendarButton *b : std::as_const(m_buttons)) {
        b->m_placed = false;
        b->setEnabled(true);
    }
    // An invalid date leaves the day cells and m_shownDate as they were and emits nothing; only
    // the labels above have changed.
    if (!date.isValid())
        return;

    const QDate selected = m_selection.isEmpty() ? QDate() : *m_selection.first();
    const QDate first(date.year(), date.month(), 1);
    // Qt counts Monday as 1 and Sunday as 7, so with Sunday in column 0 this number is the cell of
    // the 1st. March 2024 begins on a Friday: w = 5, and the 1st goes to cell 5. A month beginning
    // on a Sunday starts at cell 7, leaving the whole first row to the previous month.
    const int w = first.dayOfWeek();
    const int n = first.daysInMonth();

    // Claims a cell for this fill, so that the loops after it neither restyle it nor clear its
    // mark.
    auto place = [this](int index, const QDate &day, int kind) {
        ZkCalendarButton *b = m_buttons.at(index);
        b->setDate(day);
        setButtonKind(b, kind);
        b->m_placed = true;
    };

    // The shown month; the selected day keeps its mark.
    if (sameMonth(selected, first))
        for (const QDate *s : std::as_const(m_selection))
            place(w + s->day() - 1, *s, SelectedStyle);
    for (int d = 1; d <= n; ++d) {
        ZkCalendarButton *b = m_buttons.at(w + d - 1);
        if (b->m_placed)
            continue;
        b->m_marked = false;
        b->update();
        const QDate day(first.year(), first.month(), d);
        // Days 6 and 7 are Saturday and Sunday.
        place(w + d - 1, day, day.dayOfWeek() >= 6 ? WeekendStyle : WeekdayStyle);
    }

    // The previous month fills the first 1 to 7 cells.
    const QDate previous = first.addMonths(-1);
    // The cells before the 1st show days p - w + 1 to p. For March 2024, p = 29 and w = 5 give 25
    // to 29 February in cells 0 to 4; a selected 27 February goes to cell 5 + 27 - 29 - 1 = 2.
    const int p = previous.daysInMonth();
    if (sameMonth(selected, previous))
        for (const QDate *s : std::as_const(m_selection))
            if (s->day() > p - w)
                place(w + s->day() - p - 1, *s, SelectedStyle);
    // Runs backwards from the last day of the previous month, in the cell just before the 1st, to
    // cell 0.
    for (int i = w - 1, day = p; i >= 0; --i, --day) {
        ZkCalendarButton *b = m_buttons.at(i);
        b->setDate(QDate(previous.year(), previous.month(), day));
        if (b->m_placed)
            continue;
        b->m_marked = false;
        b->update();
        setButtonKind(b, OtherMonthStyle);
        b->m_placed = true;
    }

    // The next month fills the rest of the six weeks.
    const QDate next = first.addMonths(1);
    // March 2024 leaves 42 - (5 + 31) = 6 cells, 36 to 41, for 1 to 6 April. As w + n is at most 7
    // + 31 = 38, at least four cells are left and no index passes the end.
    const int c = kDayButtons - (w + n);
    if (sameMonth(selected, next))
        for (const QDate *s : std::as_const(m_selection))
            if (s->day() <= c)
                place(w + n + s->day() - 1, *s, SelectedStyle);
    for (int j = 1; j <= c; ++j) {
        ZkCalendarButton *b = m_buttons.at(w + n + j - 1);
        b->setDate(QDate(next.year(), next.month(), j));
        if (b->m_placed)
            continue;
        b->m_marked = false;
        b->update();
        setButtonKind(b, OtherMonthStyle);
        b->m_placed = true;
    }

    // Kept on day 1, so that stepping by months or years never has to shorten a day such as the
    // 31st.
    m_shownDate = first;
    // Comes last, so that a listener already finds the new dates on the buttons and can mark them.
    emit dateChanged();
}

// Relies on sender(), so it works only as a slot of a day button; a direct call does nothing. A
// click on a grey day of a neighbouring month selects it and turns to its month.
void ZkCalendar::currentDateChanged()
{
    auto *button = qobject_cast<ZkCalendarButton *>(sender());
    if (!button || !button->date().isValid())
        return;
    // The date is copied before the refill, which may give this button another day.
    const QDate day = button->date();
    replaceSelection(day);
    showMonthPage(day);
}

// On January 2000 the step is dropped, without a refill or a signal. Otherwise only the page moves
// and the selected day stays selected.
void ZkCalendar::backTOLastMonth()
{
    if (m_shownDate.year() == kFirstYear && m_shownDate.month() == 1)
        return;
    showMonthPage(m_shownDate.addMonths(-1));
}

void ZkCalendar::forwordToMonth()
{
    if (m_shownDate.year() == kLastYear && m_shownDate.month() == 12)
        return;
    showMonthPage(m_shownDate.addMonths(1));
}

// Keeps the month, so from any month of 2000 there is no step back.
void ZkCalendar::backTolastyear()
{
    if (m_shownDate.year() == kFirstYear)
        return;
    showMonthPage(m_shownDate.addYears(-1));
}

void ZkCalendar::forwordToyear()
{
    if (m_shownDate.year() == kLastYear)
        return;
    showMonthPage(m_shownDate.addYears(1));
}

void ZkCalendar::mouseMoveEvent(QMouseEvent *event)
{
    // Dragging across the days selects nothing: only a click on a day does.
    event->accept();
}

// Accepted so that a release beside the buttons is not passed on to the parent widget.
void ZkCalendar::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

// Centuries count only when divisible by 400: 2000 is a leap year, 2100 is not.
bool ZkCalendar::isGregorianLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Persian months are counted from the spring equinox; a fixed "day 80 of the Gregorian year"
// rule drifts by a day in some years (1408 starts on 20 March 2029), so the arithmetic Persian
// calendar of the Qt library does the conversion.
bool ZkCalendar::gregorianToPersian(int &month, int &day, int &year)
{
    // The parameters come as month, day, year, while QDate takes year, month, day.
    const QDate gregorian(year, month, day);
    if (!gregorian.isValid())
        return false;
    const QCalendar persian(QCalendar::System::Jalali);
    const QCalendar::YearMonthDay parts = persian.partsFromDate(gregorian);
    if (!parts.isValid())
        return false;
    // The arguments are overwritten only here, so after a false return they still hold the
    // Gregorian date.
    year = parts.year;
    month = parts.month;
    day = parts.day;
    return true;
}
