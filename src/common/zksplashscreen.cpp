#include "zksplashscreen.h"
#include "appconfig.h"

#include <QPainter>

ZkSplashScreen::ZkSplashScreen(QWidget *)
    : QSplashScreen(QPixmap())
{
    connect(this, &QSplashScreen::messageChanged, this, &ZkSplashScreen::messageChangedResponse);
}

void ZkSplashScreen::messageChangedResponse(const QString &message)
{
    m_message = message;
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
