#include "threadstarter.h"

#include <media/streamthread.h>

#include <condition_variable>
#include <deque>
#include <system_error>

#include <pthread.h>

namespace orvadex::play {

namespace {

class Starter
{
public:
    static Starter &instance()
    {
        // Never ended: players may still start or stop while statics go at exit.
        static Starter *starter = new Starter;
        return *starter;
    }
    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

private:
    Starter()
    {
        std::thread([this] {
            pthread_setname_np(pthread_self(), "zkplay-start");
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock lock(m_mutex);
                    m_wake.wait(lock, [this] { return !m_jobs.empty(); });
                    job = std::move(m_jobs.front());
                    m_jobs.pop_front();
                }
                job();
            }
        }).detach();
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
};

} // namespace

void StartedThread::start(std::function<void()> body, std::function<void()> failed)
{
    m_state = std::make_shared<State>();
    Starter::instance().post([state = m_state, body = std::move(body), failed = std::move(failed)]() mutable {
        // Made under the lock: the owner giving up waits for it, or finds it not made and it
        // never is. Until then the owner, and what body uses of it, live.
        std::lock_guard lock(state->mutex);
        if (state->settled)
            return;
        state->settled = true;
        try {
            state->thread = std::thread([body = std::move(body)] {
                // Its wake-ups leave the GUI thread its core: a late picture has its cushion.
                media::scheduleAsStreamThread();
                body();
            });
        } catch (const std::system_error &) {
            failed();
        }
    });
}

StartedThread::Taken StartedThread::take(std::thread *out)
{
    if (!m_state)
        return Nothing;
    std::lock_guard lock(m_state->mutex);
    if (!m_state->settled) {
        m_state->settled = true;
        return GivenUp;
    }
    if (!m_state->thread.joinable())
        return Nothing;
    *out = std::move(m_state->thread);
    return Made;
}

} // namespace orvadex::play
