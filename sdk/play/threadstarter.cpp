#include "threadstarter.h"

#include "backgroundworker.h"

#include <media/streamthread.h>

#include <system_error>

namespace orvadex::play {

namespace {

BackgroundWorker &libraryStarter()
{
    // Never ended: players may still start or stop while statics go at exit.
    static auto *starter = new BackgroundWorker("zkplay-start");
    return *starter;
}

} // namespace

StartedThread::StartedThread(BackgroundWorker *starter)
    : m_starter(starter)
{
}

void StartedThread::start(std::function<void()> body, std::function<void()> failed)
{
    m_state = std::make_shared<State>();
    auto make = [state = m_state, body = std::move(body), failed]() mutable {
        // Made under the lock: the owner giving up waits for it, or finds it not made and it
        // never is. Until then the owner, and what body uses of it, live.
        std::lock_guard lock(state->mutex);
        if (state->settled)
            return;
        state->settled = true;
        try {
            state->thread = makeThread("zkplay", [body = std::move(body)] {
                // Its wake-ups leave the GUI thread its core: a late picture has its cushion.
                media::scheduleAsStreamThread();
                body();
            });
        } catch (const std::system_error &) {
            failed();
        }
    };
    BackgroundWorker &starter = m_starter ? *m_starter : libraryStarter();
    if (starter.post(std::move(make)))
        return;
    // No starter to be had either: nothing is made, now or later.
    {
        std::lock_guard lock(m_state->mutex);
        m_state->settled = true;
    }
    failed();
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
