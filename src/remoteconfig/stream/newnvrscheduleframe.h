#pragma once
// The recorder schedule page's frame around its grid: the classic page's frame, shared for the
// same reason as the board.
#include "newdvrscheduleframe.h"
#include "newnvrscheduleboard.h"

using NewNvrScheduleFrame = NewDVRScheduleFrame;
