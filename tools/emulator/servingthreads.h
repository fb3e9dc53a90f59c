#pragma once
// The threads of an emulator: its listeners, and one for each connection it serves. A thread
// whose work is done is joined soon after (reap(), which the listeners call as they wait), so a
// long run keeps only the threads of connections still open, not one stack for every
// connection it ever took.
#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace orvadex::emu {

class ServingThreads
{
public:
    ServingThreads() = default;
    ~ServingThreads();
    ServingThreads(const ServingThreads &) = delete;
    ServingThreads &operator=(const ServingThreads &) = delete;

    void start(std::function<void()> work);
    // Joins the threads whose work is done.
    void reap();
    // Joins every thread, also those started meanwhile (the listeners stop first).
    void joinAll();
    // Threads held: running, or done and not yet reaped.
    int count() const;

private:
    struct Entry
    {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    mutable std::mutex m_mutex;
    std::list<Entry> m_threads;
};

} // namespace orvadex::emu
