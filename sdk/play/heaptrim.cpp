#include "heaptrim.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <malloc.h>
#include <pthread.h>

namespace orvadex::play {

namespace {

// Streams stopped together (an outage, a layout switch, a page closed) end within this.
constexpr auto kQuietTime = std::chrono::seconds(2);

std::atomic<int> g_trims{0};

class Trimmer
{
public:
    static Trimmer &instance()
    {
        // Never ended: streams may still stop while statics go at exit.
        static Trimmer *trimmer = new Trimmer;
        return *trimmer;
    }
    void request()
    {
        if (!m_running)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_pending = true;
            m_due = std::chrono::steady_clock::now() + kQuietTime;
        }
        m_wake.notify_one();
    }

private:
    Trimmer()
    {
        try {
            startThread();
            m_running = true;
        } catch (const std::system_error &) {
            // No thread to be had: the heap is only not trimmed.
        }
    }
    void startThread()
    {
        std::thread([this] {
            pthread_setname_np(pthread_self(), "zkplay-trim");
            for (;;) {
                {
                    std::unique_lock lock(m_mutex);
                    m_wake.wait(lock, [this] { return m_pending; });
                    // A later request moves the time on: one trim for the whole batch.
                    while (std::chrono::steady_clock::now() < m_due)
                        m_wake.wait_until(lock, m_due);
                    m_pending = false;
                }
                malloc_trim(0);
                g_trims.fetch_add(1, std::memory_order_relaxed);
            }
        }).detach();
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_running = false;
    bool m_pending = false;
    std::chrono::steady_clock::time_point m_due;
};

} // namespace

void requestHeapTrim()
{
    Trimmer::instance().request();
}

int heapTrims()
{
    return g_trims.load(std::memory_order_relaxed);
}

} // namespace orvadex::play
