/*
 * Draws the title bar and turns mouse drags into steps for the window's owner. A left press stores
 * the global cursor position, each move while dragging emits the distance from the stored one and
 * replaces it, and the release ends the drag.
 */
#include "dialog_titlebar.h"

#include "common/model_servicelocator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

Dialog_TitleBar::Dialog_TitleBar(QWidget *parent)
    : QFrame(parent)
    , m_layout(new QHBoxLayout)
    , m_title(new QLabel(this))
    , m_closeButton(new QToolButton)
{
    m_title->setAlignment(Qt::AlignCenter);
    m_closeButton->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("dialog-closebutton"))));
    connect(m_closeButton, &QToolButton::clicked, this, &Dialog_TitleBar::closeRequest);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The stretch pushes the button to the right edge. The title stays out of the layout, so
    // placeTitle() can centre it on the whole bar.
    m_layout->addStretch(1);
    m_layout->addWidget(m_closeButton);
    m_layout->setSizeConstraint(QLayout::SetMinimumSize);
    m_layout->setContentsMargins(0, 0, 5, 0);
    setLayout(m_layout);
    m_title->setFixedWidth(kTitleWidth);
    m_closeButton->setObjectName(QStringLiteral("toolbutton"));
    setObjectName(QStringLiteral("dialog_titlebar"));
}

void Dialog_TitleBar::setTitle(const QString &text)
{
    m_title->setText(text);
}

QString Dialog_TitleBar::title() const
{
    return m_title->text();
}

void Dialog_TitleBar::setCloseButtonVisible(bool visible)
{
    m_closeButton->setVisible(visible);
}

QSize Dialog_TitleBar::minimumSizeHint() const
{
    return QSize(0, kHeight);
}

void Dialog_TitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Global coordinates, because local ones would shift as the window moves along.
        m_lastPos = event->globalPosition().toPoint();
    }
    event->ignore();
}

void Dialog_TitleBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        m_currentPos = event->globalPosition().toPoint();
        emit moveWindowRequest(m_currentPos - m_lastPos);
        // Cursor x of 100, 104 and 109 gives steps of 4 and 5; without this the second would be 9.
        m_lastPos = m_currentPos;
    }
    event->ignore();
}

void Dialog_TitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    event->ignore();
}

void Dialog_TitleBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeTitle();
}

void Dialog_TitleBar::placeTitle()
{
    // A bar 590 wide puts the 200-wide title at x = 195.
    m_title->move((width() - m_title->width()) / 2, (height() - m_title->height()) / 2);
}
