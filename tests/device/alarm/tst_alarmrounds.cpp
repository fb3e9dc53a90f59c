// End to end against the device emulator, without any test-made message: devices added through
// the groups model and logged in get the alarm rounds their emulated devices send on their own.
// A subscribed device's motion becomes a row of the alarm list, the pop-up and sound of its
// channel's linkage strategy and a lit lamp on the e-map; a device whose subscription is off
// gives none of them although its alarms reach its session.
#include "alarmtestsupport.h"
#include "emap/emapcanvassupport.h"

#include "common/appconfig.h"
#include "db/zkdevicesmodel.h"
#include "device/alarmui/zkalarmpopuphost.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zkalarmrecord.h"
#include "emap/widget_emap_object.h"
#include "emap/zkeditemapwidget.h"
#include "emulator.h"
#include "log/zkloguser.h"
#include "log/zklogwriter.h"
#include "platform/soundoutput.h"
#include "widgets/dialog_base.h"
#include "widgets/dialog_titlebar.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include "testwait.h"

using orvadex::emu::Emulator;

namespace {

constexpr int kChannels = 2;
constexpr int kWaitMs = kEventWaitMs;

Widget_emap_Object *iconOf(ZKEditEmapWidget &canvas, const ZKGroupChannel *channel)
{
    for (Widget_emap_Object *icon : canvas.icons())
        if (icon->record() && icon->record()->ChannelID == quint64(channel->ID))
            return icon;
    return nullptr;
}

bool anyLampLit(Widget_emap_Object *icon)
{
    return icon->motionLamp()->isVisibleTo(icon) || icon->inputLamp()->isVisibleTo(icon)
        || icon->videoLossLamp()->isVisibleTo(icon) || icon->isBlinking();
}

} // namespace

class TestAlarmRounds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void alarmRoundsReachTheOperatorForSubscribedDevicesOnly();
    void popupTitleKeepsItsChannelNumber_data();
    void popupTitleKeepsItsChannelNumber();
    void popupLeavesTheKeyboardToTheFieldTypedInto();
    void popupsKeepClearOfTheModalDialog();
};

void TestAlarmRounds::initTestCase()
{
    qputenv("ORVADEX_SILENT_AUDIO", "1");
    loadEnglishTexts();
    AppConfig::instance();
    QCOMPARE(QZKAdapterPreInit(), 0);
    QCOMPARE(QZKAdapterInit(0, 1), 0);
    ZKLogWriter::startThread();
}

void TestAlarmRounds::cleanupTestCase()
{
    ZKLogWriter::stopThread();
    QZKAdapterRelease();
}

void TestAlarmRounds::alarmRoundsReachTheOperatorForSubscribedDevicesOnly()
{
    // Two recorders, each sending its own round: motion on channel 2 of the first, alarm input
    // on channel 1 of the second.
    orvadex::emu::Options options;
    options.devices = 2;
    options.alarmIntervalMs = 400;
    Emulator emu(options);
    const QList<orvadex::emu::ScriptedAlarm> rounds[2] = {{{191, 1, 1}}, {{192, 0, 1}}};
    const char *names[2] = {"Gate", "Dock"};
    for (int i = 0; i < 2; ++i) {
        orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
        spec.name = names[i];
        spec.channels = spec.analogChannels = kChannels;
        spec.zeroChannel = false;
        spec.alarms = rounds[i];
        emu.setSpec(i, spec);
    }
    QString error;
    QVERIFY2(emu.start(&error), qPrintable(error));

    EmapCanvasFixture f;
    setLogUserSource([] { return LogUser{1, true}; });
    {
        ZKDatabase db;
        QVERIFY(db.exec(QStringLiteral("INSERT OR IGNORE INTO TUser(ID, Name, Type) VALUES (1, 'admin', 0)"), {}, "test"));
    }
    Model_Alarms *alarms = Model_ServiceLocator::alarmsModel();
    DevMsgDistributor *distributor = Model_ServiceLocator::devMsgDistributor();
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    QVERIFY(alarms && distributor && groups);

    // The console's own pop-up windows, over a main window; the sound requests of the linkage
    // are recorded, the distributor's alarm sound plays on the silent backend.
    QWidget mainWindow;
    mainWindow.resize(800, 600);
    alarms->setMainWindow(&mainWindow);
    ZKAlarmPopupWindowHost::install(alarms);
    auto media = std::make_shared<RecordingMedia::Shared>();
    media->clock.start();
    alarms->setMedia(new RecordingMedia(media));
    distributor->setAlarmSoundEnabled(true);
    // Each alarm type names its own sound in the client settings.
    QTemporaryDir soundDir;
    QVERIFY(soundDir.isValid());
    auto soundFile = [&soundDir](const char *name) {
        const QString path = soundDir.filePath(QString::fromLatin1(name));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("RIFF");
        return path;
    };
    AppConfig *settings = AppConfig::instance();
    const QString keptSounds[3] = {settings->soundMotionDetection.value(), settings->soundAlarmInput.value(),
                                   settings->soundVideoException.value()};
    settings->soundMotionDetection.setValue(soundFile("motion.wav"));
    settings->soundAlarmInput.setValue(soundFile("input.wav"));
    settings->soundVideoException.setValue(soundFile("loss.wav"));

    // One strategy for every channel: pop-up and sound on motion and on alarm input.
    ZKAlarmConfigModelMng *strategies = ZKAlarmConfigModelMng::instance();
    ZKAlarmConfigStrategy *strategy = strategies->addStrategy(QStringLiteral("Yard"));
    QVERIFY(strategy);
    for (ZKAlarmConfig *config : strategies->configsOfStrategyAt(strategies->rowOfStrategy(strategy->ID))) {
        if (config->AlarmType != AlarmMotion && config->AlarmType != AlarmInput)
            continue;
        config->TriggerPopup = true;
        config->TriggerPopupTime = 5;
        config->TriggerSound = true;
        QVERIFY(strategies->updateConfig(config));
    }
    groups->setCurrentAlarmStrategy(strategy->ID);

    ZKDevice *devices[2] = {};
    ZKGroupDevice *groupDevices[2] = {};
    for (int i = 0; i < 2; ++i) {
        auto *device = new ZKDevice;
        device->Name = QString::fromLatin1(names[i]);
        device->Address = QStringLiteral("127.0.0.1");
        device->Port = emu.port(i);
        device->User = QStringLiteral("admin");
        device->Password = QStringLiteral("admin123");
        device->ChannelNum = kChannels;
        device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, kChannels);
        QCOMPARE(Model_ServiceLocator::devicesModel()->addDevice(device), 0);
        ZKGroup *group = groups->addGroup(device->Name + QStringLiteral(" yard"));
        QVERIFY(group);
        QCOMPARE(groups->addDeviceToGroup(device, groups->indexOfGroup(group)), 1);
        devices[i] = device;
        groupDevices[i] = group->devices().first();
        for (ZKGroupChannel *channel : groupDevices[i]->channels())
            QVERIFY(groups->setData(groups->indexOfChannel(channel), 2, ZKGroupsModel::AlarmConfigRole));
    }
    // Adding subscribes; the operator switches the second device's subscription off.
    QVERIFY(groupDevices[0]->active);
    QVERIFY(groupDevices[1]->active);
    groupDevices[1]->setActive(false);
    ZKGroupChannel *gateMotion = groupDevices[0]->channels().at(1);
    ZKGroupChannel *dockInput = groupDevices[1]->channels().at(0);

    // Both cameras on an open map.
    ZKPicLable *label = f.addMap(QStringLiteral("Yard plan"), 800, 600);
    QVERIFY(label);
    ZKEditEmapWidget canvas;
    canvas.resize(640, 480);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas, kEventWaitMs));
    QVERIFY(canvas.openMap(label, 640, 480));
    QVERIFY(canvas.placeChannel(gateMotion, QPointF(180, 160)));
    QVERIFY(canvas.placeChannel(dockInput, QPointF(360, 240)));
    QVERIFY(canvas.closeMap());
    QVERIFY(canvas.openMap(label, 640, 480));
    Widget_emap_Object *gateIcon = iconOf(canvas, gateMotion);
    Widget_emap_Object *dockIcon = iconOf(canvas, dockInput);
    QVERIFY(gateIcon && dockIcon);

    // Logged in, nothing more: no subscription request is sent to the devices.
    for (ZKDevice *device : devices)
        device->login();
    QTRY_VERIFY_WITH_TIMEOUT(devices[0]->status() == ZKDevice::Online && devices[1]->status() == ZKDevice::Online,
                             kWaitMs);

    // The row.
    QTRY_VERIFY_WITH_TIMEOUT(!alarms->alarms().isEmpty(), kWaitMs);
    QVERIFY(alarms->rows()->rowCount() >= 1);
    QCOMPARE(alarms->rows()->item(0, 1)->text(), groupDevices[0]->parentGroup()->Name);
    QCOMPARE(alarms->rows()->item(0, 3)->text(), gateMotion->Name);
    QCOMPARE(alarms->rows()->item(0, 4)->text(), uiText(330));
    // The pop-up of the channel, shown.
    const ALARM_PROCESS_S *entry = alarms->actionOf(gateMotion);
    QVERIFY(entry);
    QTRY_VERIFY_WITH_TIMEOUT(entry->popup && ZKAlarmPopupWindowHost::instance()->isVisible(entry->popup), kWaitMs);
    // The linkage's request to play the motion sound.
    QTRY_VERIFY_WITH_TIMEOUT(!media->sounds.isEmpty(), kWaitMs);
    QCOMPARE(media->sounds.first(), AppConfig::instance()->soundMotionDetection.value());
    // The distributor's own alarm sound: the motion sound the settings name, playing.
    QTRY_VERIFY_WITH_TIMEOUT(distributor->alarmSound(DevMsgDistributor::MotionAlarmType), kWaitMs);
    const SoundOutput *motionSound = distributor->alarmSound(DevMsgDistributor::MotionAlarmType);
    QVERIFY(motionSound->isSilent());
    QVERIFY(motionSound->isPlaying());
    QCOMPARE(motionSound->currentFile(), soundDir.filePath(QStringLiteral("motion.wav")));
    // The lamp on the map.
    QTRY_VERIFY_WITH_TIMEOUT(gateIcon->motionLamp()->isVisibleTo(gateIcon), kWaitMs);

    // The second device's alarms keep reaching its session (each asks for a status report)...
    const int before = int(emu.simpleCommands(1).count(610));
    QTRY_VERIFY_WITH_TIMEOUT(emu.simpleCommands(1).count(610) >= before + 3, kWaitMs);
    QTest::qWait(1200); // two more drains of the distributor's cache
    // ...and reach no one.
    for (Model_Alarm *alarm : alarms->alarms()) {
        QCOMPARE(alarm->channel(), gateMotion);
        QCOMPARE(alarm->type(), int(AlarmMotion));
    }
    QVERIFY(!alarms->actionOf(dockInput));
    QCOMPARE(media->sounds.size(), alarms->alarms().size()); // one request per row, all the first device's
    QVERIFY(!anyLampLit(dockIcon));
    // Nor does the unsubscribed device's alarm input sound, nor any sound but motion's.
    QVERIFY(!distributor->alarmSound(DevMsgDistributor::AlarmInputType));
    QVERIFY(!distributor->alarmSound(DevMsgDistributor::VideoLossAlarmType));

    canvas.closeMap();
    alarms->stopAllAlarmActions();
    alarms->setPopupHost(nullptr);
    alarms->setMainWindow(nullptr);
    for (ZKDevice *device : devices)
        device->logout(0);
    ZKAlarmConfigModelMng::release();
    setLogUserSource({});
    distributor->setAlarmSoundEnabled(false);
    settings->soundMotionDetection.setValue(keptSounds[0]);
    settings->soundAlarmInput.setValue(keptSounds[1]);
    settings->soundVideoException.setValue(keptSounds[2]);
}

void TestAlarmRounds::popupTitleKeepsItsChannelNumber_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("short") << QStringLiteral("Alarm(Door_1)");
    QTest::newRow("long device name") << QStringLiteral("Alarm(Demo analytics DVR (older generation) of the east gate_12)");
}

void TestAlarmRounds::popupTitleKeepsItsChannelNumber()
{
    QFETCH(QString, title);
    QObject *popup = ZKAlarmPopupWindowHost::instance()->createPopup(nullptr, title);
    auto *dialog = qobject_cast<Dialog_Base *>(popup);
    QVERIFY(dialog);
    const QLabel *label = dialog->titleBar()->titleLabel();
    // The title fits its label, keeps its end (the channel number) and is whole in the tip.
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
    QCOMPARE(label->text().right(3), title.right(3));
    QCOMPARE(label->toolTip(), title);
    if (label->fontMetrics().horizontalAdvance(title) <= label->width())
        QCOMPARE(label->text(), title);
    delete dialog;
}

// The pop-up comes as the alarm list brings it (activate, place, show) while the operator types
// into a search field: it is in front, kept above, and every keystroke still reaches the field.
void TestAlarmRounds::popupLeavesTheKeyboardToTheFieldTypedInto()
{
    QWidget searchWindow;
    auto *field = new QLineEdit(&searchWindow);
    searchWindow.setGeometry(0, 0, 600, 400);
    searchWindow.show();
    searchWindow.activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &searchWindow, kWaitMs);
    field->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), kWaitMs);
    QTest::keyClicks(static_cast<QWidget *>(nullptr), QStringLiteral("Gate"));

    ZKAlarmPopupWindowHost *host = ZKAlarmPopupWindowHost::instance();
    QPointer<QObject> popup = host->createPopup(nullptr, QStringLiteral("Alarm(Door_1)"));
    QVERIFY(popup);
    host->activate(popup);
    host->move(popup, QPoint(700, 100));
    host->show(popup);
    auto *window = qobject_cast<QWidget *>(popup.data());
    QVERIFY(window && window->isVisible());
    QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(QTest::qWaitForWindowExposed(window, kEventWaitMs));
    host->activate(popup); // the channel alarms again
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &searchWindow, kWaitMs);
    QTest::keyClicks(static_cast<QWidget *>(nullptr), QStringLiteral(" north"));
    QCOMPARE(field->text(), QStringLiteral("Gate north"));
    QVERIFY(host->isVisible(popup));
    host->close(popup);
    QTRY_VERIFY_WITH_TIMEOUT(!popup, kWaitMs);
}

// Alarm pop-ups that come while a modal dialog is open (the download dialog, which does not hold
// them back) leave it uncovered, so a click meant for one of its buttons reaches the button.
void TestAlarmRounds::popupsKeepClearOfTheModalDialog()
{
    constexpr int kAlarmChannels = 6;
    AlarmFixture f;
    f.addDevice(QStringLiteral("Door"), kAlarmChannels);
    ZKAlarmConfigModelMng *strategies = ZKAlarmConfigModelMng::instance();
    ZKAlarmConfigStrategy *strategy = strategies->addStrategy(QStringLiteral("Hall"));
    QVERIFY(strategy);
    for (int ch = 0; ch < kAlarmChannels; ++ch) {
        ZKGroupChannel *channel = f.channel(ch);
        QVERIFY(channel);
        channel->alarmStrategyID = strategy->ID;
        for (ZKAlarmConfig *config : strategies->configsOfChannel(channel))
            config->TriggerPopup = config->AlarmType == AlarmMotion;
    }
    Model_Alarms alarms;
    auto media = std::make_shared<RecordingMedia::Shared>();
    media->clock.start();
    alarms.setMedia(new RecordingMedia(media));
    QWidget mainWindow;
    mainWindow.resize(800, 600);
    alarms.setMainWindow(&mainWindow);
    ZKAlarmPopupWindowHost::install(&alarms);
    const auto stop = qScopeGuard([&alarms] { alarms.stopAllAlarmActions(); });

    auto *content = new QWidget;
    content->setFixedSize(300, 200);
    Dialog_Base dialog(content, QStringLiteral("Download"), nullptr, false);
    dialog.setWindowModality(Qt::ApplicationModal);
    const QRect screen = ZKAlarmPopupWindowHost::instance()->screenGeometry(&mainWindow);
    dialog.move(screen.topLeft() + QPoint(20, 20));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, kEventWaitMs));
    QCOMPARE(QApplication::activeModalWidget(), &dialog);

    for (int ch = 0; ch < kAlarmChannels; ++ch)
        alarms.addAlarm(f.groupDevice(), channelBlock(ch, 1), AlarmMotion);
    QCOMPARE(alarms.openPopups(), kAlarmChannels);
    for (int ch = 0; ch < kAlarmChannels; ++ch) {
        const ALARM_PROCESS_S *entry = alarms.actionOf(f.channel(ch));
        auto *popup = qobject_cast<QWidget *>(entry ? entry->popup : nullptr);
        QVERIFY(popup && popup->isVisible());
        QVERIFY2(!popup->frameGeometry().intersects(dialog.frameGeometry()), qPrintable(QString::number(ch)));
        QVERIFY2(screen.contains(popup->frameGeometry()), qPrintable(QString::number(ch)));
    }
}

QTEST_MAIN(TestAlarmRounds)
#include "tst_alarmrounds.moc"
