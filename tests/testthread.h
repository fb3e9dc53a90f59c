#pragma once
// A thread a test starts, joined however the test function ends. A failed check returns early,
// and a thread left running would go on using the test's locals (or end the process as its
// QThread is destroyed). On such an early way out `letGo` runs first, to end what the thread
// still waits for; a thread that never ends is ended by the test's own time limit.
#include <QThread>

#include <functional>
#include <memory>

class JoinedThread
{
public:
    explicit JoinedThread(std::function<void()> work, std::function<void()> letGo = {})
        : m_thread(QThread::create(std::move(work)))
        , m_letGo(std::move(letGo))
    {
        m_thread->start();
    }
    ~JoinedThread()
    {
        if (m_thread && m_letGo)
            m_letGo();
        join();
    }
    JoinedThread(const JoinedThread &) = delete;
    JoinedThread &operator=(const JoinedThread &) = delete;

    // Waits until the thread has ended.
    void join()
    {
        if (!m_thread)
            return;
        m_thread->wait();
        m_thread.reset();
    }

private:
    std::unique_ptr<QThread> m_thread;
    std::function<void()> m_letGo;
};
