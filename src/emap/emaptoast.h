#pragma once
// A notice from the map pages, by text number.
#include "common/uitexttable.h"
#include "device/session/zksubsystemhooks.h"

inline void toast(int id)
{
    subsystemHooks()->toast(uiText(id));
}
