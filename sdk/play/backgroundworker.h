#pragma once
// The threads the play library makes of its own, and a worker thread that runs jobs in order
// (the players' thread starter and the heap trimmer each have one). Making a thread can fail
// where the system gives no more (its limit of threads, or memory for their stacks): std::thread
// then throws std::system_error, which a worker turns into a refused job.
#include <functional>
#include <memory>
#include <thread>

namespace orvadex::play {

// Makes a thread named `name` running `run`; throws std::system_error when none can be made.
using ThreadMaker = std::function<std::thread(const char *name, std::function<void()> run)>;
// The system's thread, named: what makeThread uses unless another maker is set.
std::thread systemThread(const char *name, std::function<void()> run);
// Every thread of the library is made here. Tests set a maker that fails; null restores the
// system's threads.
std::thread makeThread(const char *name, std::function<void()> run);
void setThreadMaker(ThreadMaker maker);

// Runs posted jobs one after the other on a thread of its own, made at the first post. A worker
// that could not make its thread tries again at the next post.
class BackgroundWorker
{
public:
    explicit BackgroundWorker(const char *threadName);
    // The thread ends once it ran the jobs posted before.
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker &) = delete;
    BackgroundWorker &operator=(const BackgroundWorker &) = delete;

    // False when the worker has no thread and none can be made: the job will not run.
    bool post(std::function<void()> job);

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue;
    const char *m_name;
};

} // namespace orvadex::play
