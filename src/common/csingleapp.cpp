#include "csingleapp.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScreen>
#include <QTextStream>
#include <QWidget>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The running copy's one-line answer to a new start.
const QByteArray kShownAnswer = QByteArrayLiteral("shown\n");
const QByteArray kClosingAnswer = QByteArrayLiteral("closing\n");

enum class Answer { Shown, Closing, Gone };

// What the copy at the other end of probe says; Gone when it ends the connection without an
// answer (it ended meanwhile). No answer in time counts as shown: that copy runs, busy.
Answer readAnswer(QLocalSocket &probe)
{
    QByteArray line;
    while (!line.endsWith('\n')) {
        if (probe.bytesAvailable() == 0 && !probe.waitForReadyRead(CSingleApp::kAnswerMilliseconds))
            return probe.state() == QLocalSocket::UnconnectedState && line.isEmpty() ? Answer::Gone : Answer::Shown;
        line += probe.read(64);
    }
    return line.startsWith(kClosingAnswer) ? Answer::Closing : Answer::Shown;
}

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
            const Answer answer = readAnswer(probe);
            if (answer == Answer::Closing) {
                // Said at once: the wait can take as long as that copy's exit.
                std::fputs("orvadex: the running copy is closing; this start waits for it to end\n", stderr);
                std::fflush(stderr);
                // It holds the connection until its server goes, at its very end.
                while (probe.state() != QLocalSocket::UnconnectedState
                       && probe.waitForReadyRead(kClosingWaitMilliseconds))
                    probe.readAll();
                runningIsClosing = probe.state() != QLocalSocket::UnconnectedState;
                isRunning = runningIsClosing;
            } else {
                isRunning = answer == Answer::Shown;
            }
            probe.abort();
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
    if (m_closing) {
        // Kept open (a child of the server) until the server goes: its end tells the new start
        // that this copy has ended.
        socket->write(kClosingAnswer);
        socket->flush();
        return;
    }
    socket->write(kShownAnswer);
    socket->flush();
    if (keepConnection) {
        delete m_pendingSocket;
        m_pendingSocket = socket;
    } else {
        socket->disconnectFromServer(); // once the answer is written
        socket->deleteLater();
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

void CSingleApp::setClosing()
{
    m_closing = true;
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
