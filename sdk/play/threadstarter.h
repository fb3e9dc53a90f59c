#pragma once
// A player's thread made by one starter thread, not by the caller: making a thread maps its
// stack, which on a busy machine can hold the caller for tens of milliseconds, and the caller is
// often the GUI thread starting many panes at once (a fleet back after an outage). The thread
// is scheduled as a stream thread (media/streamthread.h).
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace orvadex::play {

class BackgroundWorker;

class StartedThread
{
public:
    // The starter: the library's own unless one is given (tests).
    explicit StartedThread(BackgroundWorker *starter = nullptr);

    // Has the starter make a thread running body; failed runs instead when none can be made
    // (on the starter's thread, or on the caller's when the starter itself has no thread).
    void start(std::function<void()> body, std::function<void()> failed);
    enum Taken {
        Made,    // out holds the thread, to join
        GivenUp, // not made yet, and now never is: body does not run
        Nothing, // not started, taken before, or none could be made
    };
    Taken take(std::thread *out);

private:
    struct State
    {
        std::mutex mutex;
        bool settled = false; // made, failed, or given up
        std::thread thread;
    };
    BackgroundWorker *m_starter;
    std::shared_ptr<State> m_state;
};

} // namespace orvadex::play
