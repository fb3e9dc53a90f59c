#pragma once
// Shared pieces of the live-view tests: devices with group devices and channels that need no
// database, the English texts, and the notices the panes show.
#include "gallerypictures.h"
#include "common/uitexttable.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkrightactions.h"
#include "device/session/zkdevice.h"
#include "json/napi.h"
#include "liveview/livesupport.h"
#include "net/zknet.h"
#include "programdir.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <memory>

// The network SDK's own request time-out, and a generous one for emulator tests. A session takes
// the time-out when it logs in, for its requests and for how long it lets the device stay quiet;
// the emulator makes a stream's pictures when it is first asked for, meanwhile answering nothing
// on that connection, which on a loaded machine with sanitizers takes longer than the usual one.
constexpr int kUsualNetTimeoutMs = 5000;
constexpr int kLoadedNetTimeoutMs = 60000;

// Both device families' request time-outs: a JSON-command device too makes a stream's pictures
// before it answers the stream's request (its SDK reads the time-out at every request).
inline void setNetTimeouts(int milliseconds)
{
    ZKNetSetTimeout(milliseconds);
    NAPI_SetTimeout(milliseconds);
}

inline void loadLiveTexts()
{
    loadUiTextTable((orvadexProgramDir() + QStringLiteral("/Language/ENU.xml")));
}

// A test pattern, not an empty surface.
inline bool hasPicture(const QImage &image) { return pictureHasContent(image, 7); }

// Notices shown while it lives: (text, kind).
struct NoticeCatcher
{
    QList<QPair<QString, int>> notices;
    NoticeCatcher()
    {
        LiveNotice::setSink([this](const QString &text, int kind) { notices.append({text, kind}); });
    }
    ~NoticeCatcher() { LiveNotice::setSink(nullptr); }
    QStringList texts() const
    {
        QStringList out;
        for (const auto &n : notices)
            out << n.first;
        return out;
    }
};

// The notices and the action table's refusals together, in the order they are told.
struct NoticeAndRefusalCatcher : NoticeCatcher
{
    QList<int> refused; // the rights the table named
    NoticeAndRefusalCatcher()
    {
        ZKRights::setRefusalObserver([this](ZKRights::Right right, const QString &text) {
            notices.append({text, 0});
            refused << int(right);
        });
    }
    ~NoticeAndRefusalCatcher() { ZKRights::setRefusalObserver({}); }
};

// One device placed in a group with its channels; the device counts as online unless told.
struct TestDevice
{
    std::unique_ptr<ZKDevice> device;
    std::unique_ptr<ZKGroupDevice> groupDevice;
    QList<ZKGroupChannel *> channels;

    TestDevice(qint64 id, int channelCount, int status = ZKDevice::Online)
    {
        device = std::make_unique<ZKDevice>();
        device->ID = id;
        device->Name = QStringLiteral("Device %1").arg(id);
        device->ChannelNum = unsigned(channelCount);
        device->setStatus(status);
        groupDevice = std::make_unique<ZKGroupDevice>(device.get(), 0, nullptr);
        groupDevice->ID = id * 100;
        for (int i = 0; i < channelCount; ++i)
            addChannel(ushort(i));
    }
    ZKGroupChannel *addChannel(ushort no)
    {
        auto *c = new ZKGroupChannel(QStringLiteral("CH%1").arg(no + 1), no, groupDevice->ID, no, groupDevice.get());
        c->ID = groupDevice->ID + no + 1;
        c->setDevice(device.get());
        c->StreamType = 1;
        c->setLiveState(ZKGroupChannel::StateOnline, false);
        groupDevice->channels().append(c);
        channels.append(c);
        return c;
    }
};
