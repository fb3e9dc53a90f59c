#pragma once
// A real FTP server on loopback for the tests: pyftpdlib (Debian package python3-pyftpdlib,
// installed by scripts/setup.sh) serving one folder read-only to one account, on a port the
// server binds itself (port 0) and names in its start-up line.
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include "testwait.h"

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
        return probe.waitForFinished(kEventWaitMs) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }

    bool start(const QString &folder, const QString &user, const QString &password, QString *error)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(python(), {QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"),
                                   QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QStringLiteral("0"),
                                   QStringLiteral("-d"), folder, QStringLiteral("-u"), user, QStringLiteral("-P"), password});
        if (!m_process.waitForStarted(kEventWaitMs)) {
            *error = m_process.errorString();
            return false;
        }
        // The server listens before it logs ">>> starting FTP server on 127.0.0.1:<port>, ...".
        static const QRegularExpression started(QStringLiteral("starting FTP server on [^:\\s]+:(\\d+)"));
        QByteArray output;
        const QDeadlineTimer deadline(kEventWaitMs);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(500);
            output += m_process.readAll();
            const QRegularExpressionMatch m = started.match(QString::fromLocal8Bit(output));
            if (m.hasMatch()) {
                m_port = quint16(m.captured(1).toUInt());
                return m_port != 0;
            }
        }
        *error = QString::fromLocal8Bit(output + m_process.readAll());
        stop();
        return false;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(kEventWaitMs))
                m_process.kill();
            m_process.waitForFinished(kEventWaitMs);
        }
    }

    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};
