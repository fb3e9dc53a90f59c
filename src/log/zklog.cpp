#include "zklog.h"

#include "common/model_servicelocator.h"
#include "zklogtimer.h"

void autoDeleteLogs()
{
    // The log store has nothing to purge until log tables exist; keep the daily purge armed.
    if (ZKLogTimer *timer = Model_ServiceLocator::logTimer())
        timer->armForNextMidnight();
}

void logLogin() {}
void logLogoff() {}
