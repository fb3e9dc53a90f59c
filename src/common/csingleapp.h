#pragma once

#include <QApplication>
#include <QPointer>

class QLocalServer;
class QLocalSocket;

// The application object, which also keeps a second copy of the console from starting: a new
// start that reaches the running copy's local server only brings that copy's window forward. A
// copy whose exit has begun answers that it is closing instead: the new start waits for it to
// end and then starts itself.
class CSingleApp : public QApplication
{
    Q_OBJECT
public:
    static constexpr int kProbeMilliseconds = 500;
    static constexpr int kWriteWaitMilliseconds = 30000;
    // How long a new start waits for the running copy's answer (it answers from its event loop,
    // which the steps of an exit hold for a while), and for a closing copy to end.
    static constexpr int kAnswerMilliseconds = 30000;
    static constexpr int kClosingWaitMilliseconds = 120000;

    CSingleApp(int &argc, char **argv);
    ~CSingleApp() override;

    // The server name: the executable's file name and the user id, so that different users and
    // differently named copies do not guard each other.
    static QString serverName();

    bool isRunning = false;
    // With isRunning: the running copy was closing and had not ended within the wait.
    bool runningIsClosing = false;
    bool keepConnection = false;
    QPointer<QWidget> mainWindow;

    // The exit has begun: a new start is no longer shown this copy's window, it waits for it to end.
    void setClosing();

public slots:
    void newLocalSocketConnection();
    void SendFileName(QString &text);

private:
    QLocalServer *m_server = nullptr;
    QLocalSocket *m_pendingSocket = nullptr;
    bool m_closing = false;
};
