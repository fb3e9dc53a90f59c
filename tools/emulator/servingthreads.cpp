/*
 * A thread sets its entry's done flag as its last step, reap() takes such entries off the shared
 * list, and joinAll() takes them all. Both join outside the mutex, so start() and count() stay
 * usable meanwhile. A held thread must not call joinAll(), as it would join itself.
 */
#include "servingthreads.h"

namespace orvadex::emu {

ServingThreads::~ServingThreads()
{
    joinAll();
}

void ServingThreads::start(std::function<void()> work)
{
    // Comes before the lock, as reap() takes the same non-recursive mutex.
    reap();
    std::lock_guard lock(m_mutex);
    Entry &entry = m_threads.emplace_back();
    // The entry stays where it is until its thread was joined: list nodes do not move.
    try {
        entry.thread = std::thread([&entry, work = std::move(work)] {
            work();
            entry.done = true;
        });
    } catch (...) {
        m_threads.pop_back(); // no thread to join
        throw;
    }
}

void ServingThreads::reap()
{
    std::list<Entry> finished;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            // Fetched first, because splice() moves the node into the other list.
            auto next = std::next(it);
            if (it->done)
                finished.splice(finished.end(), m_threads, it);
            it = next;
        }
    }
    for (Entry &e : finished)
        e.thread.join();
}

void ServingThreads::joinAll()
{
    // A thread being joined may start another, so this repeats until the list is empty.
    for (;;) {
        std::list<Entry> all;
        {
            std::lock_guard lock(m_mutex);
            all.swap(m_threads);
        }
        if (all.empty())
            return;
        for (Entry &e : all)
            e.thread.join();
    }
}

int ServingThreads::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_threads.size());
}

} // namespace orvadex::emu
