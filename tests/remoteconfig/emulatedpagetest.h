#pragma once
// The base of a test case of pages against the emulator: the adapter started once for the case
// and released after it, the page flags reset before each test. A test case with more to do
// before each test declares its own init() and resets the flags there.
#include "remoteconfigtestsupport.h"
#include "testwait.h"

#include "device/sdk/qzkadapter.h"
#include "net/zknet.h"

#include <QObject>
#include <QTest>

class EmulatedPageTestCase : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initWidgetTestEnvironment();
        QCOMPARE(QZKAdapterPreInit(), 0);
        QCOMPARE(QZKAdapterInit(0, 1), 0);
        // A page starts its preview with a request the session answers within its time-out,
        // taken at the login: the emulator makes a stream's first pictures before it answers,
        // which a loaded machine with sanitizers takes longer over than the usual five seconds.
        ZKNetSetTimeout(kEventWaitMs);
    }
    void cleanupTestCase() { QZKAdapterRelease(); }
    void init() { RemoteConfig::resetFlags(); }
};
