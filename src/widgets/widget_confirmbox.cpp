/*
 * Lays out a message, an optional check box and up to three buttons, and turns each click into a
 * doneRequest with its own result code. The box never closes itself; whoever listens to that
 * signal ends it. Methods that change a text or hide a button finish with fitContent, which works
 * out the fixed size afresh from the present content. A new method that alters the content has to
 * do the same, or the box keeps its old size.
 */
#include "widget_confirmbox.h"

#include "common/uitexttable.h"
#include "common/skinfont.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kYesText = 1498;
constexpr int kConfirmBoxOkText = 1495;
constexpr int kCancelText = 1496;
constexpr int kBoxWidth = 330;
constexpr int kBoxHeight = 120;
} // namespace

Widget_ConfirmBox::Widget_ConfirmBox(const QString &message, QWidget *parent, bool showCheckBox,
                                     const QString &checkBoxText)
    : Widget_DialogBase(parent)
    , m_pMsg(new QLabel(this))
    , m_checkBox(new QCheckBox(this))
    , m_yes(new QPushButton(this))
    , m_other(new QPushButton(this))
    , m_cancel(new QPushButton(this))
    , m_buttonRow(new QHBoxLayout)
{
    setObjectName(QStringLiteral("Widget_ConfirmBox"));
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(20, 20, 20, 15);

    m_pMsg->setObjectName(QStringLiteral("m_pMsg"));
    m_pMsg->setFont(SkinFont::font(11));
    m_pMsg->setAlignment(Qt::AlignCenter);
    m_pMsg->setWordWrap(true);
    m_pMsg->setText(message);
    // The stretch of 1 gives the message the spare height, so the check box and the buttons stay
    // at the bottom.
    verticalLayout->addWidget(m_pMsg, 1);

    m_checkBox->setObjectName(QStringLiteral("checkBox"));
    m_checkBox->setText(checkBoxText);
    m_checkBox->setVisible(showCheckBox);
    verticalLayout->addWidget(m_checkBox);

    auto *horizontalLayout = m_buttonRow;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->addSpacerItem(new QSpacerItem(60, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_yes->setText(uiText(kYesText));
    m_cancel->setText(uiText(kCancelText));
    // The three buttons share one object name, so a style rule for that name covers them all, but
    // a lookup by name cannot tell them apart; use the accessors.
    m_yes->setObjectName(QStringLiteral("pushbutton"));
    m_other->setObjectName(QStringLiteral("pushbutton"));
    m_cancel->setObjectName(QStringLiteral("pushbutton"));
    // Layouts skip hidden widgets, so no gap is left between Yes and Cancel until setAnswers shows
    // this button.
    m_other->hide();
    horizontalLayout->addWidget(m_yes);
    horizontalLayout->addWidget(m_other);
    horizontalLayout->addWidget(m_cancel);
    verticalLayout->addLayout(horizontalLayout);

    connect(m_yes, &QPushButton::clicked, this, &Widget_ConfirmBox::yesRequest);
    connect(m_other, &QPushButton::clicked, this, &Widget_ConfirmBox::otherRequest);
    connect(m_cancel, &QPushButton::clicked, this, &Widget_ConfirmBox::cancelRequest);
    fitContent();
}

void Widget_ConfirmBox::fitContent()
{
    // A message of several sentences (the exit question with its line about local recording)
    // is shown whole: the box grows taller rather than cutting lines off at its top and bottom.
    ensurePolished(); // the skin's button padding and fonts count
    QLayout *box = layout();
    // Brings the layout up to date at once; after a changed text or a hidden button that would
    // otherwise wait for a later event.
    box->activate();
    // Every button as wide as its text asks (the row's hint), not squeezed to its minimum.
    const QMargins margins = box->contentsMargins();
    // With side margins of 20 each, a button row asking for 320 gives 360 and widens the box,
    // while one asking for 250 gives 290 and leaves it at 330.
    const int width = qMax(kBoxWidth, m_buttonRow->sizeHint().width() + margins.left() + margins.right());
    // The wrapped message needs more lines in a narrower box, so the width must be settled before
    // the height is asked for.
    setFixedSize(width, qMax(kBoxHeight, box->totalHeightForWidth(width)));
}

void Widget_ConfirmBox::setMessage(const QString &message)
{
    m_pMsg->setText(message);
    fitContent();
}

void Widget_ConfirmBox::setAnswers(const QString &yesText, const QString &otherText)
{
    m_yes->setText(yesText);
    m_other->setText(otherText);
    m_other->setVisible(true);
    fitContent();
}

void Widget_ConfirmBox::setInformOnly()
{
    m_yes->setText(uiText(kConfirmBoxOkText));
    m_other->hide();
    m_cancel->hide();
    fitContent();
}

bool Widget_ConfirmBox::isChecked() const
{
    // isVisible() also depends on the parents, so the answer is false while the box itself is
    // hidden, even if the tick is set.
    return m_checkBox->isVisible() && m_checkBox->isChecked();
}

void Widget_ConfirmBox::yesRequest()
{
    emit doneRequest(ResultDone, nullptr);
}

void Widget_ConfirmBox::otherRequest()
{
    // Although ResultAccept may carry a result object, none is passed here; a receiver has to cope
    // with null.
    emit doneRequest(ResultAccept, nullptr);
}

void Widget_ConfirmBox::cancelRequest()
{
    emit doneRequest(ResultCancel, nullptr);
}

void Widget_ConfirmBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit doneRequest(ResultDone, nullptr);
    // Ignored even after Enter was answered, so each key travels on to the parent widget, which
    // may handle it too.
    event->ignore();
}
