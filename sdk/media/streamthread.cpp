/*
 * Moves the calling thread to Linux's batch policy, which demands static priority zero.
 */
#include "streamthread.h"

#include <pthread.h>
#include <sched.h>

namespace orvadex::media {

bool scheduleAsStreamThread()
{
    const sched_param none{};
    return pthread_setschedparam(pthread_self(), SCHED_BATCH, &none) == 0;
}

} // namespace orvadex::media
