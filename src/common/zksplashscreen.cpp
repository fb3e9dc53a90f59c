#include "zksplashscreen.h"
#include "appconfig.h"
#include "zklogcategories.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace {

// The message is white in one edition, dark red otherwise: what it is drawn on takes the other tone.
QColor backingTone(bool whiteText)
{
    return whiteText ? QColor(60, 60, 60) : QColor(240, 240, 240);
}

} // namespace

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
    const AppConfig *config = AppConfig::instance();
    card.fill(backingTone(config && config->flag(19)));
    splash->setPixmap(card);
    QRect area;
    if (over && over->window()->isVisible())
        area = over->window()->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        splash->move(area.center() - QPoint(kWaitingWidth / 2, kWaitingHeight / 2));
    splash->showNow(message);
    return splash;
}

void ZkSplashScreen::showNow(const QString &message)
{
    show();
    showMessage(message);
    QDeadlineTimer mapped(1000);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    while (windowHandle() && !windowHandle()->isExposed() && !mapped.hasExpired()) {
        QThread::msleep(5);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QPoint ZkSplashScreen::messagePoint(const QSize &size, bool bottomWhite)
{
    if (bottomWhite)
        return QPoint(size.width() / 2 - 80, size.height() - 10);
    // Below the name on the start's picture.
    return QPoint(size.width() / 2 - 80, size.height() - 30);
}

void ZkSplashScreen::runStep(const QString &message, const std::function<void()> &work)
{
    showMessage(message);
    qCDebug(lcStartup, "step: %s", qPrintable(message));
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->setObjectName(QStringLiteral("startup step"));
    QEventLoop loop;
    // Queued to this thread: a step that ends before the loop runs still ends it.
    connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    qCDebug(lcStartup, "step done in %lld ms: %s", clock.elapsed(), qPrintable(message));
}

void ZkSplashScreen::drawContents(QPainter *painter)
{
    // Not instance(): the first paint comes before the checks that precede the configuration.
    const AppConfig *config = AppConfig::existingInstance();
    const bool white = config && config->flag(19);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    painter->setFont(font);
    // On the start's dark picture the message would not read without a band of its own.
    const QPoint at = messagePoint(size(), white);
    if (!m_message.isEmpty())
        painter->fillRect(painter->fontMetrics().boundingRect(m_message).translated(at).adjusted(-6, -3, 6, 3),
                          backingTone(white));
    painter->setPen(white ? QColor(255, 255, 255) : QColor(125, 0, 0));
    painter->drawText(at, m_message);
}
