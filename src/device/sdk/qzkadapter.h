#pragma once

// Device-access functions: the only way the rest of the console reaches a device SDK.
int QZKAdapterPreInit();
int QZKAdapterInit(int sdkType, int encryptionMode);
void QZKAdapterRelease();
