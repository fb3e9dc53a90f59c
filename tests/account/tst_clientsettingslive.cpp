// The client settings end to end against the device emulator: after new picture and recording
// folders are saved in the settings dialog, a live capture and a manual recording of a playing
// pane land in the new folders (and before the change, in the old ones).
#include "liveview/livetestsupport.h"
#include "net/zknet.h"
#include "device/session/sessiontestsupport.h"
#include "testwait.h"

#include "account/widget_config.h"
#include "account/widget_config_file.h"
#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "device/sdk/qzkadapter.h"
#include "emulator.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/zkvideoscreen.h"
#include "liveview/zkvideoscreenlayout.h"
#include "localrecord/zklocaldiskinfo.h"
#include "widgets/zkcombobox.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using orvadex::emu::Emulator;

namespace {

constexpr int kChannels = 2;

// What a pick in the folder picker does to its box.
void pick(ZkFileComboBox *box, const QString &path)
{
    box->insertItem(0, path);
    box->setCurrentIndex(0);
    emit box->currentTextChanged();
}

bool isBelow(const QString &path, const QString &folder)
{
    return QFileInfo(path).absoluteFilePath().startsWith(QDir(folder).absolutePath() + QLatin1Char('/'));
}

} // namespace

class TestClientSettingsLive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void captureAndRecordingFollowTheSavedFolders();

private:
    std::unique_ptr<Emulator> m_emu;
    std::unique_ptr<TestDevice> m_device;

private:
    TestDatabase m_db; // the console's log entries about the cases are stored in it
};

void TestClientSettingsLive::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    loadLiveTexts();
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    // A stream request waits for the emulator to make the channel's first pictures: a loaded
    // machine's time, not the usual five seconds (a session takes it at its login).
    ZKNetSetTimeout(kEventWaitMs);
    orvadex::emu::Options options;
    options.devices = 1;
    m_emu = std::make_unique<Emulator>(options);
    orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
    spec.name = "settings-live";
    spec.channels = spec.analogChannels = kChannels;
    spec.zeroChannel = false;
    m_emu->setSpec(0, spec);
    QString error;
    QVERIFY2(m_emu->start(&error), qPrintable(error));

    m_device = std::make_unique<TestDevice>(1700, kChannels, ZKDevice::NotConnected);
    ZKDevice *device = m_device->device.get();
    device->Address = QStringLiteral("127.0.0.1");
    device->Port = m_emu->port(0);
    device->User = QStringLiteral("admin");
    device->Password = QStringLiteral("admin123");
    device->login();
    QVERIFY(QTest::qWaitFor([device] { return device->status() == ZKDevice::Online; }, kEventWaitMs));
    for (ZKGroupChannel *c : m_device->channels)
        c->setLiveState(ZKGroupChannel::StateOnline, false);
}

void TestClientSettingsLive::cleanupTestCase()
{
    if (m_device)
        m_device->device->logout(0);
    m_device.reset();
    m_emu.reset();
    QZKAdapterRelease();
}

void TestClientSettingsLive::captureAndRecordingFollowTheSavedFolders()
{
    // Plenty of room wherever the folders are, so no warning gets in the way.
    ZKLocalDiskInfo::setMeasurement([](const QString &) {
        return std::optional<Platform::DiskSpace>(Platform::DiskSpace{QStringLiteral("/"), 500000ull << 20, 400000ull << 20});
    });
    AppConfig *config = AppConfig::instance();
    const QString oldPictures = config->picturePath.value();
    NoticeCatcher notices;
    ZKVideoScreen grid;
    grid.resize(640, 480);
    grid.setLayout(*ZKVideoScreenLayoutManager::instance()->layout(0));
    grid.show();
    grid.showChannelInPane(0, m_device->channels[1]);
    PreviewVideo *video = grid.panes()[0]->previewVideo();
    QVERIFY(QTest::qWaitFor([&] { return hasPicture(video->videoScreen()->picture()); }, kEventWaitMs));
    QVERIFY(QTest::qWaitFor([&] { return QZKAdapterGetCurPlayedTime(video->handle(), video->playInstance(), 0, 0) > 0; }, kEventWaitMs));

    video->capture();
    QCOMPARE(notices.notices.size(), 1);
    QVERIFY(isBelow(notices.notices[0].first, oldPictures));

    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    const QString pictures = folders.filePath(QStringLiteral("pictures"));
    const QString videos = folders.filePath(QStringLiteral("videos"));
    QVERIFY(QDir().mkpath(pictures) && QDir().mkpath(videos));
    {
        Widget_Config dialog;
        pick(dialog.filePage()->pictureBox(), pictures);
        pick(dialog.filePage()->videoBox(), videos);
        QVERIFY(dialog.SaveSet());
    }
    QCOMPARE(config->picturePath.value(), pictures);
    QCOMPARE(config->videoPath.value(), videos);

    video->capture();
    QCOMPARE(notices.notices.size(), 2);
    const QString picture = notices.notices[1].first;
    QVERIFY2(isBelow(picture, pictures), qPrintable(picture));
    QVERIFY(QFileInfo(picture).size() > 0);

    video->record();
    QVERIFY(video->isRecording());
    QTest::qWait(1500);
    video->record();
    QVERIFY(!video->isRecording());
    const QString recording = video->recordFilePath();
    QVERIFY2(isBelow(recording, videos), qPrintable(recording));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recording).size() > 0, kEventWaitMs);
    grid.stopAllPreview();
    ZKLocalDiskInfo::setMeasurement(nullptr);
}

QTEST_MAIN(TestClientSettingsLive)
#include "tst_clientsettingslive.moc"
