#pragma once
// The device handle: made per device session for one SDK family, owning its adapter.
#include "heldrecordfiles.h"
#include "zkrequests.h"

class QZKosAdapter;

class QZKFactory
{
public:
    virtual ~QZKFactory();
    virtual QZKosAdapter *createAdapter() = 0;

    QZKosAdapter *adapter = nullptr; // owned
    PlayContext *filePlay = nullptr;  // owned; only on handles made for local file playback
    int login = 0;                    // the SDK's login handle, 0 = not logged in
    HeldRecordFiles::Hold heldFiles;  // the files a file-playback handle has open
};

// SDK type 0: network and play SDKs.
class QZKwinFactory : public QZKFactory
{
public:
    QZKosAdapter *createAdapter() override;
};

// SDK type 1: the JSON-command SDK and its file player.
class QRMwinFactory : public QZKFactory
{
public:
    QZKosAdapter *createAdapter() override;
};
