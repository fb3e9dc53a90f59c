/*
 * Lets alarm code run without devices, files, sound or windows and keeps what it asked for, so
 * that a test can compare the records afterwards. AlarmFixture prepares the database, the
 * logged-in user and the groups model, and the two block functions build raw alarm data.
 * RecordingMedia and FakePopupHost take the place of the real media and pop-up windows. Both can
 * be told to fail or refuse, which opens the error paths to tests.
 */
#pragma once
// Shared fixtures of the alarm tests: a fresh database with one group holding one device of four
// channels, a recorder in place of the devices, files and speaker, and a pop-up host whose
// windows are plain objects on a fixed screen.
#include "device/session/sessiontestsupport.h"

#include "common/model_servicelocator.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "device/sdk/zkrequests.h"
#include "device/session/model_alarms.h"
#include "device/session/zkalarmstrategy.h"
#include "device/session/zkalarmstrategymng.h"
#include "device/session/zkdevice.h"
#include "log/zklog.h"
#include "log/zklogstruct.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// A normalised channel alarm: word 0 the channel number, word 1 the state.
inline QByteArray channelBlock(int channel, int state)
{
    QByteArray block(104, '\0');
    // Writes the value as four bytes, lowest first: 258 becomes 02 01 00 00. The cast to quint32
    // keeps the shifts well defined for negative values.
    auto put = [&](int offset, int value) {
        for (int i = 0; i < 4; ++i)
            block[offset + i] = char((quint32(value) >> (8 * i)) & 0xFF);
    };
    put(0, channel);
    put(4, state);
    return block;
}

inline QByteArray diskBlock(int state)
{
    QByteArray block(44, '\0');
    // Only the lowest byte of state is stored; the other 43 bytes stay zero.
    block[0] = char(state);
    return block;
}

// Records what the alarm reactions ask of devices, files and the speaker.
class RecordingMedia : public ZKAlarmMedia
{
public:
    // Kept apart from the media object and held by shared_ptr, so a test can still read the
    // records after it has given the object away or the object is gone.
    struct Shared
    {
        QStringList calls;
        QStringList startedFiles;
        QList<qint64> fileStarts; // ms since the test's clock started
        QList<qint64> fileStops;
        QStringList sounds;
        QStringList captures;
        QList<PreviewRequest> previews;
        // The fail flags are read at each call, so a test can change them between calls.
        bool failPreview = false;
        bool failRecord = false;
        bool failCapture = false;
        // The test must start this clock before any recording starts or stops, as elapsed() on a
        // timer that was never started is undefined.
        QElapsedTimer clock;
    };
    explicit RecordingMedia(std::shared_ptr<Shared> shared) : s(std::move(shared)) {}

    PlayContext *startPreview(ZKDevice *, const PreviewRequest &request) override
    {
        // Noted before the failure check, so refused previews appear in calls and previews too.
        s->calls << QStringLiteral("startPreview %1").arg(request.channel);
        s->previews << request;
        if (s->failPreview)
            return nullptr;
        // Freed by stopPreview(); a preview that is never stopped leaks its context.
        auto *context = new PlayContext;
        context->instance = 42;
        context->channel = request.channel;
        return context;
    }
    void stopPreview(ZKDevice *, PlayContext *context) override
    {
        // A null context is recorded as channel -1, and deleting it does nothing.
        s->calls << QStringLiteral("stopPreview %1").arg(context ? context->channel : -1);
        delete context;
    }
    int startRecordFile(ZKDevice *, PlayContext *, const LocalRecordRequest &request) override
    {
        s->calls << QStringLiteral("startRecordFile");
        // A refused start is listed in calls but not in startedFiles or fileStarts, so these two
        // lists keep matching entry for entry.
        if (s->failRecord)
            return 1;
        s->startedFiles << QString::fromUtf8(request.path);
        s->fileStarts << s->clock.elapsed();
        return 0;
    }
    int stopRecordFile(ZKDevice *, PlayContext *) override
    {
        s->calls << QStringLiteral("stopRecordFile");
        s->fileStops << s->clock.elapsed();
        return 0;
    }
    int capture(ZKDevice *, const CaptureRequest &request) override
    {
        // The path is recorded even when the capture is told to fail. Captures and sounds have
        // lists of their own and do not show up in calls.
        s->captures << QString::fromUtf8(request.path);
        return s->failCapture ? 1 : 0;
    }
    void playSound(const QString &file) override { s->sounds << file; }

    std::shared_ptr<Shared> s;
};

// A pop-up window stand-in.
class FakePopup : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    QRect geometry{0, 0, 400, 300};
    bool visible = false;
    bool refusesClose = false; // its close is refused, as a window's can be
    int activations = 0;
    QString title;
    // Only sends the request. The pop-up stays visible until the host's close() is called for it.
    void userCloses() { emit sendCloseReq(); }
signals:
    void sendCloseReq();
};

class FakePopupHost : public ZKAlarmPopupHost
{
public:
    QRect screen{0, 0, 1920, 1080};
    QRect workingDialog; // the dialog the operator works in; none when empty
    int dialogs = 0;
    // QPointer turns null once a pop-up is deleted, so old entries can still be tested; titles
    // keeps the text of deleted ones.
    QList<QPointer<FakePopup>> made;
    QStringList titles;

    int openDialogCount() const override { return dialogs; }
    QRect screenGeometry(QObject *) const override { return screen; }
    QRect workingDialogGeometry() const override { return workingDialog; }
    QObject *createPopup(ZKGroupChannel *, const QString &title) override
    {
        auto *p = new FakePopup;
        p->title = title;
        titles << title;
        made << p;
        return p;
    }
    // The casts here and below are valid only for objects that createPopup() made.
    void activate(QObject *p) override { ++static_cast<FakePopup *>(p)->activations; }
    bool isVisible(QObject *p) const override { return static_cast<FakePopup *>(p)->visible; }
    // Gives the size at the origin, as QWidget::rect() does: a 400 x 300 pop-up moved to (100, 50)
    // still yields (0, 0, 400, 300).
    QRect rect(QObject *p) const override { return QRect(QPoint(0, 0), static_cast<FakePopup *>(p)->geometry.size()); }
    void setGeometry(QObject *p, const QRect &g) override { static_cast<FakePopup *>(p)->geometry = g; }
    void move(QObject *p, const QPoint &pos) override { static_cast<FakePopup *>(p)->geometry.moveTopLeft(pos); }
    void show(QObject *p) override { static_cast<FakePopup *>(p)->visible = true; }
    void close(QObject *p) override
    {
        // A window closes at once and is deleted later.
        auto *popup = static_cast<FakePopup *>(p);
        // A refusing pop-up stays visible and is not deleted.
        if (popup->refusesClose)
            return;
        popup->visible = false;
        popup->deleteLater();
    }
    int visibleCount() const
    {
        int n = 0;
        // A closed pop-up lives on until the event loop deletes it, so both the pointer and the
        // visible flag are checked.
        for (const auto &p : made)
            n += (p && p->visible) ? 1 : 0;
        return n;
    }
};

// One group "Lobby" with the device "Door" of four channels, the groups model over it and a
// super user logged in.
class AlarmFixture
{
public:
    // The order matters: the user row needs the database, and the model is built last, with user 1
    // already current. Devices are added separately through addDevice().
    AlarmFixture()
    {
        db = std::make_unique<TestDatabase>();
        storeTestUserRow(1, QStringLiteral("admin"));
        hooks = std::make_unique<RecordingHooks>();
        auto *user = new ZKUser;
        user->ID = 1;
        user->Name = QStringLiteral("admin");
        user->Type = qint8(ZKUser::SuperUser);
        Model_ServiceLocator::setCurUser(user);
        model = std::make_unique<ZKGroupsModel>();
    }
    ~AlarmFixture()
    {
        // The model goes before the devices it was given, and the database goes last. Devices from
        // addDevice() belong to the fixture, so tests must not delete them.
        ZKAlarmConfigModelMng::release();
        model.reset();
        Model_ServiceLocator::setCurUser(nullptr);
        qDeleteAll(devices);
        hooks.reset();
        db.reset();
    }

    ZKDevice *addDevice(const QString &name, int channels, const QString &group = QStringLiteral("Lobby"))
    {
        auto *device = new ZKDevice;
        device->Name = name;
        // The last part counts up from 1, which gives each device an address of its own.
        device->Address = QStringLiteral("10.0.0.%1").arg(devices.size() + 1);
        device->Port = 6000;
        device->ChannelNum = unsigned(channels);
        // The channel count is kept in two places that must agree; this one is a single byte, so
        // it holds at most 255.
        device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, uint8_t(channels));
        ZKDeviceTable table;
        if (table.addDevice(device) != 0)
            qWarning("addDevice failed");
        // Comes after the table insert, because the device's ID is the key here.
        hooks->devices.insert(device->ID, device);
        devices.append(device);
        // The group is created on first use, so a second device for "Lobby" joins the same group.
        ZKGroup *g = model->groupByName(group);
        if (!g)
            g = model->addGroup(group);
        model->addDeviceToGroup(device, model->indexOfGroup(g));
        return device;
    }

    ZKGroupDevice *groupDevice(int group = 0, int device = 0) const
    {
        return model->groups().at(group)->devices().at(device);
    }
    ZKGroupChannel *channel(int number, int group = 0, int device = 0) const
    {
        // Matches the channel's own NO and not its position in the list; an unknown number gives
        // null, which the caller must check.
        for (ZKGroupChannel *c : groupDevice(group, device)->channels())
            if (c->NO == number)
                return c;
        return nullptr;
    }

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<RecordingHooks> hooks;
    std::unique_ptr<ZKGroupsModel> model;
    QList<ZKDevice *> devices;
};
