#pragma once

#include "common/model_servicelocator.h"
#include "common/zklogcategories.h"
#include "db/zkcuruserright.h"

// The local-record pages' one right: the logged-in user's local-record schedule right.
inline bool hasLocalRecordScheduleRight()
{
    const ZKCurUserRight *rights = Model_ServiceLocator::curUserRight();
    return rights && rights->hasLocalRecordScheduleRight();
}

// A button left enabled by a stale state still must not act for a user without the right:
// true (and a trace) when the action is refused.
inline bool refusedWithoutScheduleRight(const char *action)
{
    if (hasLocalRecordScheduleRight())
        return false;
    qCInfo(lcLocalRecord) << action << "refused: the logged-in user lacks the local-record schedule right";
    return true;
}
