#pragma once

#include "common/model_servicelocator.h"
#include "common/zklogcategories.h"
#include "db/zkcuruserright.h"
#include "db/zkrightactions.h"

// The local-record pages' one right: the logged-in user's local-record schedule right.
inline bool hasLocalRecordScheduleRight()
{
    const ZKCurUserRight *rights = Model_ServiceLocator::curUserRight();
    return rights && rights->hasLocalRecordScheduleRight();
}

// The pages' buttons stay usable for every user and ask here when clicked: true (the operator
// told which right he lacks, and a trace) when the action is refused.
inline bool refusedWithoutScheduleRight(const char *action)
{
    if (ZKRights::check(ZKRights::ScheduleEdit))
        return false;
    qCInfo(lcLocalRecord) << action << "refused: the logged-in user lacks the local-record schedule right";
    return true;
}
