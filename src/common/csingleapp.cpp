#include "csingleapp.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScreen>
#include <QTextStream>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A socket file left by a killed instance of this user may be removed; anything else (another
// user's socket, a non-socket) never is.
bool removeStaleSocket(const QString &path)
{
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
        return false;
    return QFile::remove(path);
}

} // namespace

QString CSingleApp::serverName()
{
    const QString path = QCoreApplication::applicationFilePath();
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1) + QLatin1Char('-') + QString::number(::getuid());
}

CSingleApp::CSingleApp(int &argc, char **argv)
    : QApplication(argc, argv)
{
    const QString name = serverName();
    {
        QLocalSocket probe;
        probe.connectToServer(name, QIODevice::ReadWrite);
        if (probe.waitForConnected(kProbeMilliseconds)) {
            isRunning = true;
            probe.disconnectFromServer();
        }
    }
    if (!isRunning) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &CSingleApp::newLocalSocketConnection);
        if (!m_server->listen(name) && m_server->serverError() == QAbstractSocket::AddressInUseError) {
            const QString file = m_server->fullServerName().isEmpty()
                ? QDir::tempPath() + QLatin1Char('/') + name
                : m_server->fullServerName();
            if (removeStaleSocket(file))
                m_server->listen(name);
        }
    }
}

CSingleApp::~CSingleApp()
{
    delete m_pendingSocket;
    delete m_server;
}

void CSingleApp::newLocalSocketConnection()
{
    QLocalSocket *socket = m_server ? m_server->nextPendingConnection() : nullptr;
    if (!socket)
        return;
    if (keepConnection) {
        delete m_pendingSocket;
        m_pendingSocket = socket;
    } else {
        delete socket;
    }
    if (!mainWindow)
        return;
    QScreen *screen = primaryScreen();
    const QRect desktop = screen ? screen->virtualGeometry() : QRect();
    mainWindow->move((desktop.width() - mainWindow->width()) / 2,
                     (desktop.height() - mainWindow->height()) / 2);
    mainWindow->activateWindow();
    mainWindow->setWindowState(mainWindow->windowState() & ~Qt::WindowMinimized);
    mainWindow->showNormal();
    mainWindow->raise();
}

void CSingleApp::SendFileName(QString &text)
{
    if (!m_server || !m_pendingSocket)
        return;
    QTextStream stream(m_pendingSocket);
    stream << text;
    stream.flush();
    m_pendingSocket->waitForBytesWritten(kWriteWaitMilliseconds);
}
