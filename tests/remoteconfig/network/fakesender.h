#pragma once

// Stands in for the device layer of the network pages' commands: records what is sent and
// answers with a chosen result.
#include "device/sdk/zkrequests.h"
#include "remoteconfig/network/remotecommand.h"

#include <QByteArray>
#include <QList>

struct Sent
{
    int code = -1;
    QByteArray record;
    int timeoutMs = 0;
};

struct FakeSender
{
    int result = 0;
    QList<Sent> sent;
    FakeSender()
    {
        RemoteCommand::setSender([this](QZKFactory *, const RemoteTestRequest *r) {
            sent.append({r->commandId, r->data ? QByteArray(static_cast<const char *>(r->data), r->length) : QByteArray(),
                         r->timeoutMs});
            return result;
        });
    }
    ~FakeSender() { RemoteCommand::setSender(nullptr); }
    FakeSender(const FakeSender &) = delete;
    FakeSender &operator=(const FakeSender &) = delete;
};
