#pragma once
// A real FTP server on loopback for the tests: pyftpdlib (Debian package python3-pyftpdlib,
// installed by scripts/setup.sh) serving one folder read-only to one account, on a port picked
// free at start.
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

class LoopbackFtpServer
{
public:
    ~LoopbackFtpServer() { stop(); }

    static QString python()
    {
        // The system interpreter, which has the Debian packages (a user's own may not).
        const QString system = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
        return system.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : system;
    }

    static bool available()
    {
        QProcess probe;
        probe.start(python(), {QStringLiteral("-c"), QStringLiteral("import pyftpdlib")});
        return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }

    bool start(const QString &folder, const QString &user, const QString &password, QString *error)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0)) {
                *error = probe.errorString();
                return false;
            }
            m_port = probe.serverPort();
            probe.close();
            m_process.setProcessChannelMode(QProcess::MergedChannels);
            m_process.start(python(), {QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"),
                                       QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port),
                                       QStringLiteral("-d"), folder, QStringLiteral("-u"), user, QStringLiteral("-P"), password});
            if (!m_process.waitForStarted(30000)) {
                *error = m_process.errorString();
                return false;
            }
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 30000 && m_process.state() == QProcess::Running) {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, m_port);
                if (s.waitForConnected(500))
                    return true;
                m_process.waitForFinished(100);
            }
            *error = QString::fromLocal8Bit(m_process.readAll());
            stop(); // the port was taken meanwhile, or the server could not start: try another
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};
