/*
 * Lays out a row of logo, user name and window buttons, with the program name behind it, and turns
 * left-button drags into move requests. A press stores the global position, each move during the
 * drag emits the step since the previous one, and the release ends it. The bar does not move the
 * window itself; that is left to the receiver of the signals. The user label is refreshed from the
 * users model's change signal.
 */
#include "widget_titlebar.h"

#include "common/appidentity.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolButton>

Widget_TitleBar::Widget_TitleBar(QWidget *parent)
    : QFrame(parent)
{
    m_pLogo = new QLabel;
    m_pLogo->setPixmap(QPixmap(appWindowIconPath())
                           .scaled(kLogoSize, kLogoSize, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    // Kept out of the row on purpose: as a plain child it is not pushed off centre by the row's
    // widgets, and resizeEvent gives it its width.
    m_pTitle = new QLabel(programDisplayName(QCoreApplication::applicationFilePath()), this);
    m_pTitle->setAlignment(Qt::AlignCenter);
    m_pUser = new QLabel(this);
    m_pUser->setObjectName(QStringLiteral("m_pLbUser"));
    m_pBtnMin = new QToolButton;
    m_pBtnMax = new QToolButton;
    m_pBtnClose = new QToolButton;
    m_pBtnLock = new QToolButton;

    m_pRow = new QHBoxLayout;
    m_pRow->addWidget(m_pLogo);
    m_pRow->addStretch(1);
    m_pRow->addWidget(m_pUser);
    m_pRow->addSpacing(kUserSpacing);
    m_pRow->addWidget(m_pBtnLock);
    m_pRow->addWidget(m_pBtnMin);
    m_pRow->addWidget(m_pBtnMax);
    m_pRow->addWidget(m_pBtnClose);
    m_pRow->setSpacing(0);
    m_pRow->setContentsMargins(0, 0, 0, 0);
    setLayout(m_pRow);

    setFixedHeight(kHeight);
    setObjectName(QStringLiteral("widget_titlebar"));
    m_pBtnLock->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("lockbutton"))));
    m_pBtnMin->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("minbutton"))));
    m_pBtnMax->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("maxbutton"))));
    m_pBtnClose->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("closebutton"))));
    if (ZKUsersModel *users = Model_ServiceLocator::usersModel())
        connect(users, &ZKUsersModel::curUserChangeSingal, this, &Widget_TitleBar::showCurrentUser);
    // The signal only tells of later changes, so the present user is read once here.
    showCurrentUser();
}

void Widget_TitleBar::showCurrentUser()
{
    const ZKUser *user = Model_ServiceLocator::curUser();
    m_pUser->setText(user ? uiText(kTextLoggedIn).arg(user->Name) : QString());
    m_pUser->setVisible(user != nullptr);
}

// Every handler leaves the event unaccepted so that it goes on to the parents as well.
void Widget_TitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Global, because the window moves under the cursor and a widget-local position would
        // shift with it.
        m_lastPos = event->globalPosition().toPoint();
        m_bDragging = true;
    }
    event->ignore();
}

void Widget_TitleBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_bDragging) {
        m_curPos = event->globalPosition().toPoint();
        // A press at x 100 followed by moves to 104 and 110 emits 4 and then 6, since m_lastPos
        // advances with each step.
        emit moveWindowRequest(m_curPos - m_lastPos);
        m_lastPos = m_curPos;
    }
    event->ignore();
}

void Widget_TitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_bDragging = false;
    event->ignore();
}

void Widget_TitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends this event in place of the second press, so a double click does not start another
    // drag.
    emit maxWindowRequest();
    event->ignore();
}

void Widget_TitleBar::resizeEvent(QResizeEvent *event)
{
    // The name spans the whole bar below the logo and buttons, so it stays centred.
    m_pTitle->setFixedWidth(event->size().width());
    m_pTitle->lower();
    QWidget::resizeEvent(event);
}
