// PTZ through the pane bar's manager against the device emulator: a press and a release on the
// floating PTZ dialog, a preset set and a cruise start reach an emulated device of each family
// with the records the device expects.
#include "livetestsupport.h"
#include "net/zknet.h"
#include "device/session/sessiontestsupport.h"
#include "programdir.h"

#include "common/model_servicelocator.h"
#include "db/zkuser.h"
#include "device/sdk/qzkadapter.h"
#include "emulator.h"
#include "emumedia.h"
#include "jsondevice.h"
#include "liveview/previewrgbpanel.h"
#include "liveview/previewvideo.h"
#include "liveview/previewvideoframe.h"
#include "liveview/videocontrolbarmanager.h"
#include "liveview/widget_mainview_ptz.h"
#include "liveview/widget_video_controlbar.h"
#include "liveview/zkvideoscreen.h"
#include "liveview/zkvideoscreenlayout.h"
#include "widgets/dialog_base.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <cstring>
#include "testwait.h"

using orvadex::emu::Emulator;
using orvadex::emu::JsonDevices;
using orvadex::emu::PtzCall;

namespace {

constexpr int kChannels = 4;
// Channel numbers count from zero here, so 2 is the channel named CH3. It has a lower neighbour,
// channel 1, which the first case checks was left alone.
constexpr int kChannel = 2;

// A logged-in device of the emulator in a group, with the device's PTZ permission on every
// channel.
struct EmuDevice
{
    // Members go in reverse order, so groupDevice, which was built on the raw device pointer, is
    // destroyed before device.
    std::unique_ptr<ZKDevice> device;
    std::unique_ptr<ZKGroupDevice> groupDevice;
    QList<ZKGroupChannel *> channels;

    // IDs derive from the factory type so the two families never overlap: type 0 gives device 500,
    // group device 5000 and channels 5001 to 5004; type 1 gives 501, 5010 and 5011 to 5014.
    EmuDevice(uint16_t port, int factoryType)
    {
        device = std::make_unique<ZKDevice>();
        device->ID = 500 + factoryType;
        device->Name = QStringLiteral("PTZ %1").arg(factoryType);
        device->Address = QStringLiteral("127.0.0.1");
        device->Port = port;
        device->User = QStringLiteral("admin");
        device->Password = QStringLiteral("admin123");
        device->ChannelNum = kChannels;
        device->FactoryType = factoryType;
        groupDevice = std::make_unique<ZKGroupDevice>(device.get(), 0, nullptr);
        groupDevice->ID = device->ID * 10;
        for (int c = 0; c < kChannels; ++c) {
            // The name counts from one and the channel number from zero: c = 2 makes "CH3" with
            // number 2.
            auto *ch = new ZKGroupChannel(QStringLiteral("CH%1").arg(c + 1), ushort(c), groupDevice->ID, ushort(c),
                                          groupDevice.get());
            ch->ID = groupDevice->ID + c + 1;
            ch->setDevice(device.get());
            ch->StreamType = 1;
            // The same pointer goes into the group device's list and into this struct's own, so a
            // channel taken out of one has to be taken out of the other too.
            groupDevice->channels().append(ch);
            channels.append(ch);
        }
    }
    // The body runs before the members are destroyed, so the device still exists when it is logged
    // out.
    ~EmuDevice() { device->logout(0); }

    // Starts the login, then runs the event loop until the device reports Online or kEventWaitMs
    // passes. On a timeout it returns false and leaves permissions and channel states untouched,
    // so callers check the result before building a grid.
    bool login()
    {
        device->login();
        if (!QTest::qWaitFor([&] { return device->status() == ZKDevice::Online; }, kEventWaitMs))
            return false;
        device->channelPermissions[ZKGroupDevice::PtzRight].reported = true;
        // One bit for each channel: (1u << 4) - 1 is 15, bits 0 to 3.
        device->channelPermissions[ZKGroupDevice::PtzRight].mask = (1u << kChannels) - 1;
        for (ZKGroupChannel *c : std::as_const(channels))
            c->setLiveState(ZKGroupChannel::StateOnline, false);
        return true;
    }
};

// A grid with its bar manager whose selected pane shows the channel; the PTZ dialog open.
struct PtzGrid
{
    ZKVideoScreen grid;
    VideoControlBarManager *bars;

    // The channel is put into pane 0 and that pane selected before the PTZ dialog opens, so the
    // dialog's commands go to this channel. A grid that does not appear in time only logs a
    // warning here; the visibility checks in the cases come later.
    explicit PtzGrid(ZKGroupChannel *channel)
    {
        grid.resize(640, 480);
        bars = new VideoControlBarManager(&grid);
        grid.setControlBars(bars);
        // The layout needs at least two panes, because the colour case shows a second channel in
        // panes()[1].
        grid.setLayout(*ZKVideoScreenLayoutManager::instance()->layout(1));
        grid.show();
        if (!QTest::qWaitForWindowExposed(&grid, kEventWaitMs))
            qWarning("the grid was not shown");
        grid.showChannelInPane(0, channel);
        grid.setSelectedVideo(grid.panes()[0]);
        bars->openPtzPanel();
    }
    // The cases declare the emulator first, then the device, then the grid. Destruction runs the
    // other way: previews stop while the device is still logged in, and the device logs out while
    // its emulator still exists.
    ~PtzGrid() { grid.stopAllPreview(); }

    Widget_MainView_PTZ *panel() const { return bars->ptzPanel(); }
    // Sends the press and the release as two separate events, each handled before the call
    // returns. A failed QVERIFY leaves only this helper; the calling case goes on to its own
    // checks.
    void pressAndRelease(const QString &button)
    {
        QPushButton *b = panel()->padButton(button);
        QVERIFY(b);
        QTest::mousePress(b, Qt::LeftButton);
        QTest::mouseRelease(b, Qt::LeftButton);
    }
};

// Picks the PTZ requests out of everything the first JSON device received, in order of arrival,
// and returns their parameters. Text that is not JSON parses to an empty object, whose KEY is an
// empty string, and is skipped.
QList<QJsonObject> ptzCommands(const JsonDevices &devices)
{
    QList<QJsonObject> out;
    // Taken by value: the truncation below changes this copy and not the list being walked.
    for (QByteArray text : devices.commands(0)) {
        // The JSON parser refuses bytes after the document, so the text is cut at the first NUL if
        // there is one.
        const int end = text.indexOf('\0');
        if (end >= 0)
            text.truncate(end);
        const QJsonObject o = QJsonDocument::fromJson(text).object();
        if (o.value(QStringLiteral("KEY")).toString() == QLatin1String("CONTROLPTZ"))
            out << o.value(QStringLiteral("PARAM")).toObject();
    }
    return out;
}

// One emulated first-family recorder with kChannels analog channels and no zero channel.
struct Recorder : Emulator
{
    // Static because its result is passed to the base class constructor, before any part of
    // Recorder itself exists.
    static orvadex::emu::Options oneDevice()
    {
        orvadex::emu::Options options;
        options.devices = 1;
        return options;
    }
    // The specification is replaced during construction, so it is in place before a case calls
    // start().
    Recorder() : Emulator(oneDevice())
    {
        orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
        spec.channels = spec.analogChannels = kChannels;
        spec.zeroChannel = false;
        setSpec(0, spec);
    }
};

} // namespace

class TestPtzEmulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstFamilyDeviceGetsPressReleasePresetAndCruise();
    void secondFamilyDeviceGetsPressAndRelease();
    void zoomClickWithoutDragShowsTheWholePicture();
    void colourPanelReadsAndWritesTheDevice_data();
    void colourPanelReadsAndWritesTheDevice();

private:
    TestDatabase m_db; // the console's log entries about the cases are stored in it
};

void TestPtzEmulator::initTestCase()
{
    // Set before the adapter calls below, so it already holds when they run.
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    loadLiveTexts();
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    // A stream request waits for the emulator to make the channel's first pictures: a loaded
    // machine's time, not the usual five seconds (a session takes it at its login).
    ZKNetSetTimeout(kEventWaitMs);
    QCOMPARE(QZKAdapterInit(1, 1), 0);
    auto *user = new ZKUser;
    // The current user is shared by the whole process: every case runs as this super user until
    // cleanupTestCase() clears it.
    user->Type = ZKUser::SuperUser;
    Model_ServiceLocator::setCurUser(user);
}

void TestPtzEmulator::cleanupTestCase()
{
    Model_ServiceLocator::setCurUser(nullptr);
    QZKAdapterRelease();
}

// ptzCalls() returns all calls since the emulator started, so the list grows through the case: two
// after press and release, four after preset and cruise, five after the page's preset. The calls
// are read without waiting, which holds only while a command has reached the device by the time
// the click returns.
void TestPtzEmulator::firstFamilyDeviceGetsPressReleasePresetAndCruise()
{
    Recorder emu;
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    // Created before the login, so the check at the end also covers notices raised while logging
    // in and opening the stream.
    NoticeCatcher notices;
    EmuDevice d(emu.port(0), 0);
    QVERIFY(d.login());
    PtzGrid g(d.channels[kChannel]);
    QVERIFY(g.bars->ptzDialog()->isVisible());

    // Set before the press because the speed travels with the command: it is the 50 in the second
    // value of both calls.
    g.panel()->speedSlider()->setValue(50);
    g.pressAndRelease(QStringLiteral("left_top_above"));
    QList<PtzCall> calls = emu.ptzCalls(0);
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0].command, 1);
    QCOMPARE(calls[0].channel, kChannel);
    // The first value tells the two apart: 0 for the press, 1 for the release.
    QCOMPARE(calls[0].values, (QList<int>{0, 50, 0, 0, 0, 0, 0}));
    QCOMPARE(calls[1].values, (QList<int>{1, 50, 0, 0, 0, 0, 0}));
    // The emulated camera looks one step up on that channel only: its live picture shows it.
    QCOMPARE(orvadex::emu::ptzView(emu.spec(0).name, kChannel).tilt, -1);
    // A default PtzView means a camera that was never moved, so channel 1 did not react to the
    // command for channel 2.
    QCOMPARE(orvadex::emu::ptzView(emu.spec(0).name, kChannel - 1), orvadex::emu::PtzView{});

    // Preset index 0 is the device's preset 1; the accepted set is marked in the dialog.
    if (g.panel()->compactLayout())
        g.panel()->presetCombo()->setCurrentIndex(0);
    else
        g.panel()->presetTable()->setCurrentCell(0, 0);
    g.panel()->presetSetButton()->click();
    g.panel()->cruiseStartButton()->click();
    calls = emu.ptzCalls(0);
    QCOMPARE(calls.size(), 4);
    QCOMPARE(calls[2].command, 91);
    QCOMPARE(calls[2].channel, kChannel);
    // The row index is sent plus one: row 0 arrives as preset 1, and row 4 further down as preset
    // 5.
    QCOMPARE(calls[2].values, (QList<int>{1, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(calls[3].command, 51);
    QCOMPARE(calls[3].values, (QList<int>{0, 1, 0, 0, 0, 0, 0}));
    if (!g.panel()->compactLayout()) {
        // The mark is text in column 1 of the preset's row. The compact layout picks presets from
        // a combo box, so the check is made for the table layout only.
        QTableWidgetItem *name = g.panel()->presetTable()->item(0, 1);
        QVERIFY(name && !name->text().isEmpty());
    }

    // The live page's own panel sends through the same receiver; the mark goes to it alone.
    Widget_MainView_PTZ page;
    // This panel is not one the manager opened, so the case connects its request to the manager's
    // slot itself.
    connect(&page, &Widget_MainView_PTZ::ptzPresetCtrlReq, g.bars, &VideoControlBarManager::ptzPresetCtrl);
    if (!page.compactLayout()) {
        page.presetTable()->setCurrentCell(4, 0);
        // The dialog stands on the same row as the page, so a mark put into the wrong panel's
        // current row would show up in the last check of this block.
        g.panel()->presetTable()->setCurrentCell(4, 0);
        page.presetSetButton()->click();
        calls = emu.ptzCalls(0);
        QCOMPARE(calls.size(), 5);
        QCOMPARE(calls[4].command, 91);
        QCOMPARE(calls[4].values.value(0), 5);
        QTableWidgetItem *pageName = page.presetTable()->item(4, 1);
        QVERIFY(pageName && !pageName->text().isEmpty());
        QTableWidgetItem *dialogName = g.panel()->presetTable()->item(4, 1);
        // A table cell that was never filled has no item at all, so a null pointer counts as
        // unmarked just like an empty text.
        QVERIFY(!dialogName || dialogName->text().isEmpty());
    }
    QVERIFY(notices.notices.isEmpty());
}

// Same path as the first family, but the device records JSON text, so the requests are filtered
// out of its whole command log. Both the press and the release must name the channel and the
// direction; the speed is not compared.
void TestPtzEmulator::secondFamilyDeviceGetsPressAndRelease()
{
    orvadex::emu::JsonDeviceOptions options;
    options.channels = kChannels;
    JsonDevices devices(options);
    QString error;
    QVERIFY2(devices.start(&error), qPrintable(error));
    NoticeCatcher notices;
    EmuDevice d(devices.port(0), 1);
    QVERIFY(d.login());
    PtzGrid g(d.channels[kChannel]);
    QVERIFY(g.bars->ptzDialog()->isVisible());
    g.panel()->speedSlider()->setValue(30);
    g.pressAndRelease(QStringLiteral("left_middle_right"));
    const QList<QJsonObject> sent = ptzCommands(devices);
    QCOMPARE(sent.size(), 2);
    for (const QJsonObject &p : sent) {
        QCOMPARE(p.value(QStringLiteral("CHANNEL")).toInt(), kChannel);
        QCOMPARE(p.value(QStringLiteral("PTZCMD")).toInt(), 4); // right
    }
    QVERIFY(notices.notices.isEmpty());
}

// In zoom mode a drag picks the area to show; a click without a drag goes back to the whole
// picture (zoom off and on again), and zoom mode stays.
void TestPtzEmulator::zoomClickWithoutDragShowsTheWholePicture()
{
    Recorder emu;
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));
    NoticeCatcher notices;
    EmuDevice d(emu.port(0), 0);
    QVERIFY(d.login());
    PtzGrid g(d.channels[0]);
    PreviewVideoFrame *pane = g.grid.panes()[0];
    PreviewVideo *video = pane->previewVideo();
    // Zooming works on a running player, so the case waits until the stream has given the pane a
    // play instance.
    QVERIFY(QTest::qWaitFor([&] { return video->playInstance() != 0; }, kEventWaitMs));
    // The cursor is really moved and the Enter event is also sent by hand: sendEvent() delivers at
    // once, so the hovered pane can be checked on the next line without depending on the window
    // system.
    QCursor::setPos(g.grid.mapToGlobal(pane->geometry().center()));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(pane, &enter);
    QCOMPARE(g.bars->hoveredPane(), pane);
    QVERIFY(g.bars->controlBar()->isVisible());
    g.bars->button(VideoControlBarManager::Magnifier)->click();
    QVERIFY(video->isZooming());

    QWidget *surface = video->videoScreen();
    // What zoomArea() reports while no area is picked; the drag must change it and the click must
    // bring it back.
    const int whole[4] = {0, 0, -1, -1};
    int area[4];
    // A drag from (20, 20) to (120, 100), with a move in between, so press and release lie 100 by
    // 80 pixels apart. The later click presses and releases on one point and so picks no area.
    QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(surface, QPoint(60, 50));
    QTest::mouseMove(surface, QPoint(120, 100));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(120, 100));
    video->zoomArea(area);
    QVERIFY(std::memcmp(area, whole, sizeof area) != 0);
    QVERIFY(video->isZooming());

    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(70, 70));
    video->zoomArea(area);
    QCOMPARE(std::memcmp(area, whole, sizeof area), 0);
    QVERIFY(video->isZooming());

    // The pane with its bar in the console's skin, for the gallery.
    QFile skin(QStringLiteral(":/qss/res/gray1/Quillmar_gray1.qss"));
    QVERIFY(skin.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
    // Entering the pane again brings the bar up under the new style sheet; the wait then gives the
    // event loop time to lay out and paint it before the grab.
    QApplication::sendEvent(pane, &enter);
    QTest::qWait(300);
    const QString gallery = QDir::cleanPath((orvadexProgramDir() + QStringLiteral("/../gallery")));
    QDir().mkpath(gallery);
    const bool saved = g.grid.grab().save(gallery + QStringLiteral("/liveview-controlbar.png"));
    // The style sheet applies to the whole application and a failed QVERIFY returns at once, so
    // the skin is taken off before the result is checked. Otherwise later cases would run with it.
    qApp->setStyleSheet(QString());
    QVERIFY(saved);
}

// The colour button opens the panel with the colours the device reports for the channel; a moved
// slider goes to the device at once, and the default button restores the device's own colours.
void TestPtzEmulator::colourPanelReadsAndWritesTheDevice_data()
{
    QTest::addColumn<int>("factoryType");
    QTest::addColumn<QList<int>>("deviceColours");
    // The order is that of getValues(), with brightness second. Four equal values cannot reveal a
    // mixed-up order; the second family's 33 and 29 can.
    QTest::newRow("first family") << 0 << QList<int>{32, 32, 32, 32};
    QTest::newRow("second family") << 1 << QList<int>{30, 33, 30, 29};
}

// Both emulators are constructed but only the one for the row's family is started. Pane 0 is
// selected and shows channel 2, while the mouse is over pane 1 with channel 0: the colour button
// must act on the hovered pane and select it.
void TestPtzEmulator::colourPanelReadsAndWritesTheDevice()
{
    QFETCH(int, factoryType);
    QFETCH(QList<int>, deviceColours);
    orvadex::emu::JsonDeviceOptions jsonOptions;
    jsonOptions.channels = kChannels;
    JsonDevices devices(jsonOptions);
    Recorder emu;
    QString error;
    if (factoryType == 0)
        QVERIFY2(emu.start(&error), qPrintable(error));
    else
        QVERIFY2(devices.start(&error), qPrintable(error));
    NoticeCatcher notices;
    EmuDevice d(factoryType == 0 ? emu.port(0) : devices.port(0), factoryType);
    QVERIFY(d.login());
    PtzGrid g(d.channels[kChannel]);
    g.bars->hidePtzDialog();
    PreviewVideoFrame *pane = g.grid.panes()[1];
    g.grid.showChannelInPane(1, d.channels[0]);
    QCursor::setPos(g.grid.mapToGlobal(pane->geometry().center()));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(pane, &enter);
    QCOMPARE(g.bars->hoveredPane(), pane);

    g.bars->button(VideoControlBarManager::Colour)->click();
    PreviewRgbPanel *panel = g.bars->rgbPanel();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->objectName(), QStringLiteral("rgbPanel"));
    QCOMPARE(panel->size(), QSize(VideoControlBarManager::kRgbPanelWidth, VideoControlBarManager::kRgbPanelHeight));
    QCOMPARE(panel->targetPane(), pane);
    QCOMPARE(panel->infoText(), uiText(759));
    QCOMPARE(g.grid.selectedVideo(), pane);
    // Reads all five sliders but returns four, since the rows give no expected value for the
    // fifth.
    auto values = [&] {
        uint8_t c = 0, b = 0, ct = 0, s = 0, sh = 0;
        panel->getValues(&c, &b, &ct, &s, &sh);
        return QList<int>{c, b, ct, s};
    };
    QCOMPARE(values(), deviceColours); // the device's present colours

    panel->slider(PreviewRgbPanel::Brightness)->setValue(40);
    QCOMPARE(panel->infoText(), uiText(755));
    uint8_t c = 0, b = 0, ct = 0, s = 0, sh = 0, range = 0;
    // Asks for the colours through the pane instead of reading the sliders back, so it shows that
    // the new value was really applied. For the first family 32, 32, 32, 32 becomes 32, 40, 32,
    // 32.
    pane->previewVideo()->getVideoColor(&c, &b, &ct, &s, &sh, &range);
    QList<int> moved = deviceColours;
    moved[1] = 40;
    QCOMPARE(QList<int>({c, b, ct, s}), moved);
    // Only the pane's own channel changed on the device.
    PreviewVideoFrame *other = g.grid.panes()[0];
    // The variables still hold the moved colours of the first pane, so a read that left them
    // unchanged would fail the comparison.
    other->previewVideo()->getVideoColor(&c, &b, &ct, &s, &sh, &range);
    QCOMPARE(QList<int>({c, b, ct, s}), deviceColours);

    // Now two colours differ from the device's own, this one and the brightness of 40, and the
    // default button must restore both.
    panel->slider(PreviewRgbPanel::Colour)->setValue(12);
    panel->defaultButton()->click();
    QCOMPARE(panel->infoText(), uiText(757));
    QCOMPARE(values(), deviceColours);
    QVERIFY2(notices.notices.isEmpty(), qPrintable(notices.texts().join(QLatin1Char('|'))));
    panel->hide();
}

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestPtzEmulator)
#include "tst_ptzemulator.moc"
