/*
 * Starts a login to a loopback port with its own EventSink as receiver, then runs the event loop
 * until a Connect event arrives or the wait expires. The first Connect event decides the result.
 */
#pragma once
// Logs in to one emulated device through the device-access layer and waits for the outcome.
#include "eventsink.h"

#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkrequests.h"

#include <QtTest/QtTest>
#include "testwait.h"

struct EmulatorLogin
{
    EventSink sink;
    QZKFactory *handle = nullptr;
    // The destructor body runs before members are destroyed, so the connection is stopped while
    // the sink still exists.
    ~EmulatorLogin() { QZKAdapterConnectionStop(handle); }
    bool start(uint16_t port)
    {
        ZKLoginParam block;
        block.address = "127.0.0.1";
        block.port = port;
        block.user = "admin";
        block.password = "admin123";
        block.userValue = 0x77;
        block.receiver = &sink;
        handle = QZKAdapterConnectionStartEx(0, &block);
        if (!QTest::qWaitFor([&] { return !sink.ofType(ZKEvent::Connect).isEmpty(); }, kEventWaitMs))
            return false;
        return sink.ofType(ZKEvent::Connect).first().code == ZKNET_LOGGED_IN;
    }
};
