#pragma once
// LAN device search of the network-SDK family. The context is shared by the owner of the
// search and the SDK's callback; whichever lets go last frees it.
#include "zkrequests.h"

#include <QtCore/QMutex>

struct DevSearchContext
{
    QObject *receiver = nullptr;
    qintptr userValue = 0;
    qintptr spare = 0;
    QMutex mutex;
    int references = 2; // the owner and the SDK's callback
};

DevSearchContext *startNetSearch(const SearchRequest *request);
void releaseNetSearch(DevSearchContext *context);
// The hit callback handed to the SDK: 1 when an event was posted, else 0.
int netSearchHit(const DevSearchRecord *record, void *context);
