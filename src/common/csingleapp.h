#pragma once

#include <QApplication>
#include <QPointer>

class QLocalServer;
class QLocalSocket;

// The application object, which also keeps a second copy of the console from starting: a new
// start that reaches the running copy's local server only brings that copy's window forward.
class CSingleApp : public QApplication
{
    Q_OBJECT
public:
    static constexpr int kProbeMilliseconds = 500;
    static constexpr int kWriteWaitMilliseconds = 30000;

    CSingleApp(int &argc, char **argv);
    ~CSingleApp() override;

    // The server name: the executable's file name and the user id, so that different users and
    // differently named copies do not guard each other.
    static QString serverName();

    bool isRunning = false;
    bool keepConnection = false;
    QPointer<QWidget> mainWindow;

public slots:
    void newLocalSocketConnection();
    void SendFileName(QString &text);

private:
    QLocalServer *m_server = nullptr;
    QLocalSocket *m_pendingSocket = nullptr;
};
