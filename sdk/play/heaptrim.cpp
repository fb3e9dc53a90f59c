#include "heaptrim.h"

#include "backgroundworker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <malloc.h>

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
        std::lock_guard lock(m_mutex);
        // A later request moves the time on: one trim for the whole batch.
        m_due = std::chrono::steady_clock::now() + kQuietTime;
        if (m_pending) {
            m_wake.notify_one();
            return;
        }
        // No thread to be had: the heap is only not trimmed (the next request tries again).
        m_pending = m_worker.post([this] { trimWhenQuiet(); });
    }

private:
    void trimWhenQuiet()
    {
        {
            std::unique_lock lock(m_mutex);
            while (std::chrono::steady_clock::now() < m_due)
                m_wake.wait_until(lock, m_due);
            m_pending = false;
        }
        malloc_trim(0);
        g_trims.fetch_add(1, std::memory_order_relaxed);
    }

    BackgroundWorker m_worker{"zkplay-trim"};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pending = false; // a trim waits for its quiet time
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
