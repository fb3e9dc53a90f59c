#pragma once

#include <QSplashScreen>

#include <functional>
#include <memory>
#include <QString>

class ZkSplashScreen : public QSplashScreen
{
    Q_OBJECT
public:
    explicit ZkSplashScreen(QWidget *parent = nullptr);
    QString message() const { return m_message; }
    // A waiting screen with its own card, centred over the window of over (or the screen), that
    // shows message at once: a splash without a picture has no size and shows nothing.
    static constexpr int kWaitingWidth = 360;
    static constexpr int kWaitingHeight = 200;
    static std::unique_ptr<ZkSplashScreen> waitingScreen(const QString &message, QWidget *over);
    // Where the message is drawn for a splash of this size.
    static QPoint messagePoint(const QSize &size, bool bottomWhite);

    // Shows message and returns once it is on screen (at most a second's wait for the window to
    // be mapped): what follows blocks the event loop, and a splash mapped but unpainted is black.
    void showNow(const QString &message);

    // A long step of the start: work runs on a thread of its own while the splash shows message
    // and keeps painting; returns once work ended. Input waits until then, so no window gets a
    // click or key before the step is over. work must not touch widgets.
    void runStep(const QString &message, const std::function<void()> &work);

public slots:
    void messageChangedResponse(const QString &message);

protected:
    void drawContents(QPainter *painter) override;

private:
    QString m_message;
};
