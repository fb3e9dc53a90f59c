/*
 * Joins a date-time edit to a drop-down with a calendar, a list of half hours and a time edit. A
 * press in the edit's right-hand strip loads its value into the drop-down and shows it. The choice
 * then stays in the drop-down's widgets until Yes sends it back to the edit, which announces the
 * value it ends up with; closing the drop-down in another way changes nothing.
 */
#include "zkdatetimeedit.h"

#include "common/uitexttable.h"
#include "zkcalendar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {
constexpr int kTitleText = 676;
constexpr int kDateTimeEditYesText = 1498;
constexpr int kStepSeconds = 1800;
} // namespace

// ---- ZkDateTimeEditPopup ----

ZkDateTimeEditPopup::ZkDateTimeEditPopup(QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , m_calendar(new ZkCalendar(QDate::currentDate(), this))
    , m_titleLabel(new QLabel(this))
    , m_timeList(new QListWidget(this))
    , m_timeEdit(new QTimeEdit(this))
    , m_sideFrame(new QFrame(this))
    , m_yesButton(new QPushButton(this))
{
    setObjectName(QStringLiteral("ZkDateTimeEditPopup"));
    setFixedSize(kWidth, kHeight);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);

    auto *firstRow = new QHBoxLayout;
    firstRow->addWidget(m_calendar);
    m_sideFrame->setObjectName(QStringLiteral("frame"));
    m_sideFrame->setFixedHeight(200);
    auto *side = new QVBoxLayout(m_sideFrame);
    side->setContentsMargins(3, 1, 3, 3);
    side->setSpacing(0);
    m_titleLabel->setObjectName(QStringLiteral("title"));
    m_titleLabel->setFixedHeight(28);
    m_titleLabel->setText(uiText(kTitleText));
    side->addWidget(m_titleLabel);
    m_timeList->setFocusPolicy(Qt::NoFocus);
    // Steps of 1800 seconds end at i = 47 with 84600 seconds, or 23:30, so the list covers one day
    // without wrapping round.
    for (int i = 0; i < kTimeSteps; ++i)
        m_timeList->addItem(QTime(0, 0).addSecs(i * kStepSeconds).toString(QStringLiteral("hh:mm")));
    side->addWidget(m_timeList);
    m_timeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    side->addWidget(m_timeEdit);
    firstRow->addWidget(m_sideFrame);
    outer->addLayout(firstRow);

    auto *secondRow = new QHBoxLayout;
    secondRow->addStretch();
    m_yesButton->setObjectName(QStringLiteral("pushbutton"));
    m_yesButton->setFixedHeight(25);
    m_yesButton->setText(uiText(kDateTimeEditYesText));
    secondRow->addWidget(m_yesButton);
    outer->addLayout(secondRow);

    connect(m_timeList, &QListWidget::currentItemChanged, this, &ZkDateTimeEditPopup::currentItemChanged);
    connect(m_yesButton, &QPushButton::clicked, this, &ZkDateTimeEditPopup::yesResponse);
}

void ZkDateTimeEditPopup::setDateTime(const QDateTime &value)
{
    m_timeEdit->setTime(value.time());
    m_calendar->setSelectedDate(value.date());
}

void ZkDateTimeEditPopup::hideEvent(QHideEvent *event)
{
    m_lastHidden = QDateTime::currentDateTime();
    QFrame::hideEvent(event);
}

void ZkDateTimeEditPopup::currentItemChanged(QListWidgetItem *current, QListWidgetItem *)
{
    // The list reports a null item when it no longer has a current row.
    if (!current)
        return;
    // The list sets hours and minutes; the seconds stay.
    const QString text = current->text() + QLatin1Char(':') + QString::number(m_timeEdit->time().second());
    m_timeEdit->setTime(QTime::fromString(text, QStringLiteral("H:mm:s")));
}

void ZkDateTimeEditPopup::yesResponse()
{
    const QList<QDate> selection = m_calendar->selectedDates();
    if (!selection.isEmpty()) {
        // Text and parser must use the same pattern. The round trip keeps whole seconds only.
        const QString text = selection.first().toString(QStringLiteral("yyyy-M-d")) + QLatin1Char(' ')
            + m_timeEdit->time().toString(QStringLiteral("H:mm:ss"));
        emit currentDateTimeChanged(QDateTime::fromString(text, QStringLiteral("yyyy-M-d H:mm:ss")));
    }
    // Hiding also stamps m_lastHidden, so the reopen guard applies after Yes as well.
    hide();
}

// ---- ZkDateTimeEdit ----

ZkDateTimeEdit::ZkDateTimeEdit(QWidget *parent)
    : QDateTimeEdit(parent)
    , m_popup(new ZkDateTimeEditPopup(nullptr))
{
    connect(m_popup, &ZkDateTimeEditPopup::currentDateTimeChanged, this, &ZkDateTimeEdit::currentDateTimeChanged);
}

ZkDateTimeEdit::~ZkDateTimeEdit()
{
    // The popup was created without a parent, so Qt does not delete it along with the edit.
    delete m_popup;
}

// The only place that emits dateChangeEvent; typing or stepping in the edit raises just the
// signals of QDateTimeEdit.
void ZkDateTimeEdit::currentDateTimeChanged(QDateTime datetime)
{
    setDateTime(datetime);
    // The edit's range may have clamped the value: announce what the edit now holds.
    emit dateChangeEvent(dateTime());
}

void ZkDateTimeEdit::mousePressEvent(QMouseEvent *event)
{
    // In an edit 120 wide, presses up to x = 102 are handled as usual.
    if (event->position().x() <= width() - kDropDownStrip) {
        QDateTimeEdit::mousePressEvent(event);
        return;
    }
    event->accept();
    // A press outside closes a popup window and may then arrive here too; without this check it
    // would reopen the drop-down at once. Before the first hiding the time is null and the check
    // is passed.
    const QDateTime hidden = m_popup->lastHidden();
    if (hidden.isValid() && hidden.msecsTo(QDateTime::currentDateTime()) <= kReopenGuardMs)
        return;
    m_popup->setGeometry(QRect(mapToGlobal(QPoint(0, height())), QSize(ZkDateTimeEditPopup::kWidth,
                                                                        ZkDateTimeEditPopup::kHeight)));
    // Loaded at every opening, so a choice abandoned earlier does not come back.
    m_popup->setDateTime(dateTime());
    m_popup->show();
}
