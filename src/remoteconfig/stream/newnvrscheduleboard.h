#pragma once
// The recorder schedule page's grid. It is the classic page's board: the e-mail layout and the
// analytics bit 0 are switched on per page, so one class serves both pages.
#include "newdvrscheduleboard.h"

using NewNvrScheduleBoard = NewDVRScheduleBoard;
