// A map or alarm preview window of a device that logs out: its stream stops before the session
// closes, and the window, deleted later, never touches the closed session.
#include "emapcanvassupport.h"
#include "net/zknet.h"
#include "emaprecorder.h"

#include "db/zkdevicesmodel.h"
#include "device/sdk/qzkadapter.h"
#include "emap/zkpreviewvideoforemap.h"
#include "emulator.h"
#include "testwait.h"
#include "gallerypictures.h"
#include "liveview/livesupport.h"
#include "liveview/previewvideo.h"
#include "log/zkloguser.h"
#include "log/zklogwriter.h"
#include "widgets/dialog_base.h"

#include <QPointer>
#include <QTest>

using orvadex::emu::Emulator;

namespace {

constexpr int kChannels = 2;

int liveClosedRecords()
{
    return committedScalar(QStringLiteral("SELECT COUNT(*) FROM TOperationLog WHERE LogType = 3 AND Content = 4")).toInt();
}

} // namespace

class TestEmapPreviewLogout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qputenv("ORVADEX_SILENT_AUDIO", "1");
        loadEnglishTexts();
        QCOMPARE(QZKAdapterPreInit(), 0);
        QCOMPARE(QZKAdapterInit(0, 1), 0);
        // A stream request waits for the emulator to make the channel's first pictures: a loaded
        // machine's time, not the usual five seconds (a session takes it at its login).
        ZKNetSetTimeout(kEventWaitMs);
        ZKLogWriter::startThread();
    }
    void cleanupTestCase()
    {
        ZKLogWriter::stopThread();
        QZKAdapterRelease();
    }
    void previewLetsGoOfTheSessionOfADeviceThatLogsOut();
};

// The alarm pop-up's frame deletes itself later when closed; the console's exit logs every
// device out in between. Whichever comes first, each preview stops its stream once, on the
// session it opened it on, and never touches the closed session: one pop-up is closed before
// the device logs out, the other stays open until after.
void TestEmapPreviewLogout::previewLetsGoOfTheSessionOfADeviceThatLogsOut()
{
    QString error;
    const std::unique_ptr<Emulator> emu = startEmapRecorder(kChannels, "Dock", &error);
    QVERIFY2(emu, qPrintable(error));

    EmapCanvasFixture f;
    ZKGroupDevice *groupDevice = addEmapRecorder(QStringLiteral("Dock"), QStringLiteral("Dock"), emu->port(0), kChannels);
    QVERIFY(groupDevice);
    ZKDevice *device = groupDevice->device();
    const QList<ZKGroupChannel *> channels = groupDevice->channels();
    device->login();
    QTRY_COMPARE_WITH_TIMEOUT(device->status(), int(ZKDevice::Online), kEventWaitMs);

    // The pop-up's make: the preview in a frame that deletes itself on close.
    QPointer<Dialog_Base> frames[kChannels];
    PreviewVideo *videos[kChannels] = {};
    for (int i = 0; i < kChannels; ++i) {
        auto *preview = new ZKPreviewVideoForEmap(channels[i]);
        frames[i] = new Dialog_Base(preview, QStringLiteral("Alarm(Dock_%1)").arg(i + 1), nullptr, false);
        frames[i]->setAttribute(Qt::WA_DeleteOnClose);
        frames[i]->show();
        videos[i] = preview->video();
    }
    for (PreviewVideo *video : videos)
        QVERIFY(QTest::qWaitFor([video] { return pictureHasContent(video->videoScreen()->picture(), 7); }, kEventWaitMs));

    const int before = liveClosedRecords();
    frames[0]->close(); // deleted at the next turn of the loop, after the logout
    device->logout(0);
    QVERIFY(frames[1]);
    QVERIFY(!videos[1]->handle());
    QVERIFY(!videos[1]->playInstance());
    frames[1]->close();
    QTRY_VERIFY_WITH_TIMEOUT(frames[0].isNull() && frames[1].isNull(), kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(liveClosedRecords(), before + kChannels, kEventWaitMs);
    QTest::qWait(300);
    QCOMPARE(liveClosedRecords(), before + kChannels);
    setLogUserSource({});
}

QTEST_MAIN(TestEmapPreviewLogout)
#include "tst_emappreviewlogout.moc"
