#pragma once

#include <QSplashScreen>
#include <QString>

class ZkSplashScreen : public QSplashScreen
{
    Q_OBJECT
public:
    explicit ZkSplashScreen(QWidget *parent = nullptr);
    QString message() const { return m_message; }
    // Where the message is drawn for a splash of this size.
    static QPoint messagePoint(const QSize &size, bool bottomWhite);

public slots:
    void messageChangedResponse(const QString &message);

protected:
    void drawContents(QPainter *painter) override;

private:
    QString m_message;
};
