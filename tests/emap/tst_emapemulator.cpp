// The e-map against the device emulator: a motion alarm of a logged-in device lights and blinks
// the lamp of its camera on the open map (with a picture of the map for the gallery), and a
// double click on a camera opens the live preview window, whose snapshot and recording give
// files that open and whose closing writes one operation log record.
#include "emapcanvassupport.h"
#include "net/zknet.h"
#include "emaprecorder.h"
#include "smalldisk.h"
#include "testwait.h"
#include "common/appconfig.h"
#include "common/model_servicelocator.h"

#include "db/zkdevicesmodel.h"
#include "device/sdk/qzkadapter.h"
#include "emap/widget_emap_object.h"
#include "emap/zkeditemapwidget.h"
#include "emap/zkemapobject.h"
#include "emap/zkpreviewvideoforemap.h"
#include "emulator.h"
#include "gallerypictures.h"
#include "liveview/livesupport.h"
#include "liveview/previewvideo.h"
#include "log/zkloguser.h"
#include "log/zklogwriter.h"

#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>
#include <QTest>
#include <QToolButton>

using orvadex::emu::Emulator;

namespace {

constexpr int kChannels = 2;

Widget_emap_Object *iconOf(ZKEditEmapWidget &canvas, const ZKGroupChannel *channel)
{
    for (Widget_emap_Object *icon : canvas.icons())
        if (icon->record() && icon->record()->ChannelID == quint64(channel->ID))
            return icon;
    return nullptr;
}

// A channel alarm record: channel number, then state.
QByteArray channelBlock(int channel, int state)
{
    QByteArray block(104, '\0');
    for (int i = 0; i < 4; ++i) {
        block[i] = char((quint32(channel) >> (8 * i)) & 0xFF);
        block[4 + i] = char((quint32(state) >> (8 * i)) & 0xFF);
    }
    return block;
}

int liveClosedRecords()
{
    return committedScalar(QStringLiteral("SELECT COUNT(*) FROM TOperationLog WHERE LogType = 3 AND Content = 4")).toInt();
}

} // namespace

class TestEmapEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void alarmLightsTheCameraAndThePreviewWindowWorks();
    void previewRecordingOnAFullDiskStopsAndItsButtonFollows();
};

void TestEmapEmulator::initTestCase()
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

void TestEmapEmulator::cleanupTestCase()
{
    ZKLogWriter::stopThread();
    QZKAdapterRelease();
}

void TestEmapEmulator::alarmLightsTheCameraAndThePreviewWindowWorks()
{
    QString error;
    const std::unique_ptr<Emulator> emu = startEmapRecorder(kChannels, "emap", &error);
    QVERIFY2(emu, qPrintable(error));

    EmapCanvasFixture f;
    ZKGroupDevice *groupDevice = addEmapRecorder(QStringLiteral("Yard"), QStringLiteral("Gate"), emu->port(0), kChannels);
    QVERIFY(groupDevice);
    ZKDevice *device = groupDevice->device();
    const QList<ZKGroupChannel *> channels = groupDevice->channels();
    groupDevice->setActive(true); // the alarm subscription
    device->login();
    QTRY_COMPARE_WITH_TIMEOUT(device->status(), int(ZKDevice::Online), kEventWaitMs);

    // A map with both cameras, stored and opened again for watching.
    ZKPicLable *label = f.addMap(QStringLiteral("Yard plan"), 800, 600);
    {
        QImage plan(label->emap()->Path);
        QPainter p(&plan);
        p.setPen(QPen(QColor(80, 80, 80), 10));
        p.drawRect(30, 30, 740, 540);
        p.drawLine(400, 30, 400, 380);
        p.end();
        plan.save(label->emap()->Path);
    }
    ZKEditEmapWidget canvas;
    canvas.resize(640, 480);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas, kEventWaitMs));
    QVERIFY(canvas.openMap(label, 640, 480));
    QVERIFY(canvas.placeChannel(channels[0], QPointF(180, 160)));
    QVERIFY(canvas.placeChannel(channels[1], QPointF(360, 240)));
    QVERIFY(canvas.closeMap());
    QVERIFY(canvas.openMap(label, 640, 480));
    QVERIFY(!canvas.editMode());
    Widget_emap_Object *first = iconOf(canvas, channels[0]);
    Widget_emap_Object *second = iconOf(canvas, channels[1]);
    QVERIFY(first && second);

    // Motion on the second channel, from the device.
    emu->pushMessage(0, 191, channelBlock(1, 1));
    QTRY_VERIFY_WITH_TIMEOUT(second->motionLamp()->isVisibleTo(second), kEventWaitMs);
    QVERIFY(second->isBlinking());
    QCOMPARE(second->width(), 100);
    QCOMPARE(first->width(), 60);
    // It blinks: the lamp's picture comes and goes.
    const bool lit = !second->motionLamp()->pixmap().isNull();
    QTRY_COMPARE_WITH_TIMEOUT(!second->motionLamp()->pixmap().isNull(), !lit, kEventWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(!second->motionLamp()->pixmap().isNull(), lit, kEventWaitMs);
    if (second->motionLamp()->pixmap().isNull())
        second->AlarmLightFlicke();
    const QImage picture = canvas.grab().toImage();
    QDir().mkpath(galleryFolder());
    QVERIFY(picture.save(galleryFolder() + QStringLiteral("/emap_map_alarm.png")));

    // A double click on the first camera opens one preview window.
    QTest::mouseDClick(first->symbolArea(), Qt::LeftButton, {}, QPoint(30, 20));
    QTest::mouseDClick(first->symbolArea(), Qt::LeftButton, {}, QPoint(30, 20));
    Dialog_Base *window = canvas.previewWindow();
    QVERIFY(window);
    auto *preview = qobject_cast<ZKPreviewVideoForEmap *>(window->contentWidget());
    QVERIFY(preview);
    PreviewVideo *video = preview->video();
    QCOMPARE(video->channel(), channels[0]);
    QVERIFY(QTest::qWaitFor([&] { return pictureHasContent(video->videoScreen()->picture(), 7); }, kEventWaitMs));
    QVERIFY(QTest::qWaitFor([&] { return QZKAdapterGetCurPlayedTime(video->handle(), video->playInstance(), 0, 0) > 0; },
                            kEventWaitMs));

    QStringList notices;
    LiveNotice::setSink([&](const QString &text, int) { notices << text; });
    preview->controlBar()->captureButton()->click();
    QVERIFY(!notices.isEmpty());
    const QImage snapshot(notices.last());
    QVERIFY2(!snapshot.isNull(), qPrintable(notices.join(QLatin1Char('|'))));
    preview->controlBar()->recordButton()->click();
    QVERIFY(video->isRecording());
    QTest::qWait(1500);
    preview->controlBar()->recordButton()->click();
    QVERIFY(!video->isRecording());
    const QString recording = video->recordFilePath();
    QVERIFY(QFileInfo(recording).size() > 0);
    QFile file(recording);
    QVERIFY(file.open(QIODevice::ReadOnly));
    LiveNotice::setSink(nullptr);

    // Closing the window stops the stream and writes one record.
    const int before = liveClosedRecords();
    canvas.closePreviewWindow();
    QVERIFY(!canvas.previewWindow());
    QTRY_COMPARE_WITH_TIMEOUT(liveClosedRecords(), before + 1, kEventWaitMs);
    QTest::qWait(300);
    QCOMPARE(liveClosedRecords(), before + 1);

    canvas.closeMap();
}

namespace {
// Whether the button shows that skin icon.
bool showsIcon(const QToolButton *button, const char *name)
{
    const QIcon icon(Model_ServiceLocator::iconPath(QString::fromLatin1(name)));
    return button->icon().pixmap(16, 16).toImage() == icon.pixmap(16, 16).toImage();
}
} // namespace

// The preview window's recording onto a disk that really fills stops: the message names the
// channel and the reason, what was recorded stays, and the window's record button no longer shows
// a recording.
void TestEmapEmulator::previewRecordingOnAFullDiskStopsAndItsButtonFollows()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Room for the file's picture and a few seconds of the main stream.
    SmallDisk disk(folder.path(), "1536k");
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("no tmpfs can be mounted here (%1)").arg(disk.error())));
    QString error;
    const std::unique_ptr<Emulator> emu = startEmapRecorder(kChannels, "fill", &error);
    QVERIFY2(emu, qPrintable(error));
    EmapCanvasFixture f;
    ZKGroupDevice *groupDevice = addEmapRecorder(QStringLiteral("Quay"), QStringLiteral("Crane"), emu->port(0), kChannels);
    QVERIFY(groupDevice);
    ZKDevice *device = groupDevice->device();
    ZKGroupChannel *channel = groupDevice->channels().at(1);
    device->login();
    QTRY_COMPARE_WITH_TIMEOUT(device->status(), int(ZKDevice::Online), kEventWaitMs);
    AppConfig *config = AppConfig::instance();
    const QString videoPath = config->videoPath.value();
    config->videoPath.setValue(folder.path());
    auto restore = qScopeGuard([&] {
        config->videoPath.setValue(videoPath);
        LiveNotice::setSink(nullptr);
        device->logout(0);
    });

    auto preview = std::make_unique<ZKPreviewVideoForEmap>(channel);
    preview->show();
    PreviewVideo *video = preview->video();
    QVERIFY(QTest::qWaitFor([&] { return pictureHasContent(video->videoScreen()->picture(), 7); }, kEventWaitMs));
    QVERIFY(QTest::qWaitFor([&] { return QZKAdapterGetCurPlayedTime(video->handle(), video->playInstance(), 0, 0) > 0; },
                            kEventWaitMs));
    QStringList notices;
    LiveNotice::setSink([&](const QString &text, int) { notices << text; });
    QToolButton *record = preview->controlBar()->recordButton();
    record->click();
    QVERIFY(video->isRecording());
    QVERIFY(showsIcon(record, "playback-record_r"));

    QTRY_VERIFY_WITH_TIMEOUT(!video->isRecording(), kEventWaitMs);
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    // The reason, then the file written until then, which stays.
    const QString told = notices.value(notices.size() - 2);
    QVERIFY2(told.contains(channel->Name) && told.contains(noSpace) && QFileInfo::exists(notices.last()),
             qPrintable(notices.join(QLatin1Char('|'))));
    QVERIFY(showsIcon(record, "playback-record"));
    preview.reset();
}

QTEST_MAIN(TestEmapEmulator)
#include "tst_emapemulator.moc"
