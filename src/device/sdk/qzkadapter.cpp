#include "qzkadapter.h"

int QZKAdapterPreInit()
{
    return 0;
}

int QZKAdapterInit(int, int)
{
    return 0;
}

void QZKAdapterRelease()
{
}
