/*
 * Makes the library's threads through a replaceable maker and runs queued jobs on a detached
 * thread. The worker and its thread share one Queue, whose mutex guards the jobs and both flags.
 * post() starts the thread when none serves the queue, and the destructor only signals the end
 * without waiting.
 */
#include "backgroundworker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>

#include <pthread.h>

namespace orvadex::play {

namespace {

std::mutex g_makerMutex;
ThreadMaker g_maker;

} // namespace

std::thread systemThread(const char *name, std::function<void()> run)
{
    // Keeps the name's pointer, not a copy, so the text must outlive the thread's start.
    return std::thread([name, run = std::move(run)] {
        pthread_setname_np(pthread_self(), name);
        run();
    });
}

std::thread makeThread(const char *name, std::function<void()> run)
{
    ThreadMaker maker;
    {
        std::lock_guard lock(g_makerMutex);
        // Copied so that the maker runs without the lock and may itself call setThreadMaker().
        maker = g_maker;
    }
    return maker ? maker(name, std::move(run)) : systemThread(name, std::move(run));
}

void setThreadMaker(ThreadMaker maker)
{
    std::lock_guard lock(g_makerMutex);
    g_maker = std::move(maker);
}

// Shared with the thread, which may outlive the worker by the jobs it still runs.
struct BackgroundWorker::Queue
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool running = false; // a thread serves the queue
    bool ending = false;

    void serve()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return !jobs.empty() || ending; });
                // Tested instead of ending, so jobs left at the end still run: with two queued,
                // both run and the third pass returns.
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // Runs unlocked, so a job may post to its own worker.
            job();
        }
    }
};

BackgroundWorker::BackgroundWorker(const char *threadName)
    : m_queue(std::make_shared<Queue>())
    , m_name(threadName)
{
}

BackgroundWorker::~BackgroundWorker()
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->ending = true;
    }
    m_queue->wake.notify_one();
}

bool BackgroundWorker::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_queue->mutex);
        if (!m_queue->running) {
            try {
                makeThread(m_name, [queue = m_queue] { queue->serve(); }).detach();
            } catch (const std::system_error &) {
                // running stays false and the job is not queued, which lets the next post() try
                // again.
                return false;
            }
            m_queue->running = true;
        }
        m_queue->jobs.push_back(std::move(job));
    }
    m_queue->wake.notify_one();
    return true;
}

} // namespace orvadex::play
