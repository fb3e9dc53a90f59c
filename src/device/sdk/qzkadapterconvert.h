#pragma once
// Device-access functions for converting local record files (the file page's save-as).
#include <QtCore/QtGlobal>

// Conversion of a local record file to the container its target's suffix names, on a play
// instance of its own. The progress callback runs on the player's thread with the percent done
// (100 at a complete end, -1 on failure). Start returns the conversion's handle, 0 when it does
// not start. Stop ends it and releases the instance; no callback runs once Stop has returned.
using ZKConvertProgress = int (*)(int percent, void *user);
qintptr QZKAdapterConvertFileStart(const char *source, const char *target, void *user, ZKConvertProgress progress);
void QZKAdapterConvertFileStop(qintptr handle);
