#pragma once

#include <QObject>

class QSocketNotifier;

namespace Platform {

// The desktop's and the service manager's requests to end the program (SIGTERM at a session's
// logout or a service stop, SIGHUP when the terminal goes, SIGINT from Ctrl+C), told as a Qt
// signal on the thread that made the object, from its event loop. The handler only writes the
// signal's number to a pipe; every later signal is told as well, none ends the process. One
// object at a time; its end puts back what the process did with these signals before, or, once
// one was told, ignores them for the rest of the process.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    // False when the pipe or a handler could not be set up: the signals then end the process as
    // before.
    bool isActive() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPipe();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace Platform
