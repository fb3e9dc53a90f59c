#include "zksplashscreen.h"
#include "appconfig.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

ZkSplashScreen::ZkSplashScreen(QWidget *)
    : QSplashScreen(QPixmap())
{
    connect(this, &QSplashScreen::messageChanged, this, &ZkSplashScreen::messageChangedResponse);
}

void ZkSplashScreen::messageChangedResponse(const QString &message)
{
    m_message = message;
}

std::unique_ptr<ZkSplashScreen> ZkSplashScreen::waitingScreen(const QString &message, QWidget *over)
{
    auto splash = std::make_unique<ZkSplashScreen>();
    QPixmap card(kWaitingWidth, kWaitingHeight);
    // The message is white in one edition, dark red otherwise: the card takes the other tone.
    const AppConfig *config = AppConfig::instance();
    card.fill(config && config->flag(19) ? QColor(60, 60, 60) : QColor(240, 240, 240));
    splash->setPixmap(card);
    QRect area;
    if (over && over->window()->isVisible())
        area = over->window()->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        splash->move(area.center() - QPoint(kWaitingWidth / 2, kWaitingHeight / 2));
    splash->show();
    splash->showMessage(message);
    // The work that follows blocks the event loop: draw the card now.
    splash->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return splash;
}

QPoint ZkSplashScreen::messagePoint(const QSize &size, bool bottomWhite)
{
    if (bottomWhite)
        return QPoint(size.width() / 2 - 80, size.height() - 10);
    return QPoint(size.width() / 2 - 80, size.height() / 2 + 75);
}

void ZkSplashScreen::drawContents(QPainter *painter)
{
    const AppConfig *config = AppConfig::instance();
    const bool white = config && config->flag(19);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    painter->setFont(font);
    painter->setPen(white ? QColor(255, 255, 255) : QColor(125, 0, 0));
    painter->drawText(messagePoint(size(), white), m_message);
}
