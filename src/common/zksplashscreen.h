#pragma once

#include <QSplashScreen>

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

public slots:
    void messageChangedResponse(const QString &message);

protected:
    void drawContents(QPainter *painter) override;

private:
    QString m_message;
};
