// The real executable on a virtual display, logged in to an emulated recorder, ended by the
// operator (menu File > Exit, or the window's close button, answered Yes) while a window that
// holds a device session or a player is open, the first start's wizard among them: it ends with
// status 0 and leaves no crash dump. A close from the window manager while the exit question is
// open changes nothing until it is answered. SIGTERM, SIGHUP and SIGINT end it the same way,
// asking nobody, while every channel records: status 0, every recording's row closed, the
// layout saved.
#include "consoleenvironment.h"
#include "common/appconfig.h"
#include "common/appidentity.h"
#include "common/passwordcipher.h"
#include "common/uitexttable.h"
#include "db/zkdatabase.h"
#include "db/zkdevicetable.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"
#include "device/session/zkalarmstrategy.h"
#include "device/session/zkalarmstrategymng.h"
#include "device/session/zkdevice.h"
#include "device/session/zkdevinforecord.h"
#include "emap/zkemap.h"
#include "emap/zkemapobject.h"
#include "emap/zkemaptable.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "localrecord/zklocalrecordschedule.h"
#include "localrecord/zklocalrecordstrategy.h"
#include "emulator.h"
#include "db/sqlfilesteps.h"
#include "programdir.h"
#include "preparedhome.h"
#include "testpart.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include "testwait.h"

using orvadex::emu::Emulator;

namespace {

const QString kConfig = QStringLiteral("/.config/quillmar/orvadex");
// Every channel records in the rows that end the console by a signal.
constexpr int kChannels = 8;
constexpr int kMotionAlarm = 191;
// A sanitized console on a machine running three times as many jobs as it has cores.
constexpr int kRunMs = 240000;
// Where the main window comes back from the window layout, and the page kind of the e-map.
const QRect kMainGeometry(100, 50, 1024, 768);
constexpr int kLiveViewType = 1;
constexpr int kLogViewType = 4;
constexpr int kEmapViewType = 8;
// The map's navigator area (its coordinates are the objects'), and a picture of the same shape
// small enough to show whole at its own size: the map's middle is the canvas's middle.
constexpr int kMapAreaWidth = 210;
constexpr int kMapAreaHeight = 180;

// The pages the console opens with.
enum Layout { HomeOnly, DraggedOutLiveView, EmapOpen, LiveViewOpen, DraggedOutLog };

// Points in the main window at its restored size. The map's canvas fills the page right of the
// channel tree, below the page's bar; the camera's symbol sits a little right of its point.
const QPoint kMapCamera(627, 378);
const QPoint kLivePicture(600, 350);
const QPoint kPtzButton(923, 662);
const QPoint kTreeDevice(80, 99);
// The home page's Log button.
const QPoint kHomeLog(466, 145);

// A step of the mouse in the main window: move there, then click the button so often.
QString step(const QPoint &at, int clicks, int button = 1)
{
    return QStringLiteral("%1,%2,%3,%4 ").arg(at.x()).arg(at.y()).arg(clicks).arg(button);
}

// A step that waits until the live picture under the mouse carries its control bar (the
// console's trace says so): the picture's channel may start long after the mouse came.
const QString kBarShown = QStringLiteral("bar ");

// What a sanitizer said, else the end of the output (the console's own lines come before).
QByteArray faultReport(const QByteArray &output)
{
    for (const char *mark : {"ERROR: AddressSanitizer", "runtime error:"}) {
        const qsizetype at = output.indexOf(mark);
        if (at >= 0)
            return output.mid(qMax<qsizetype>(0, at - 200), 4000);
    }
    return output.right(4000);
}

// What both scripts begin with, given the console ($1), the X server ($2) and a file for the
// display's number ($3). The console's own lines go to a file the steps read, and to the output at
// the end; each step is told with the time since the start. The X server picks a free display
// itself (-displayfd); the console starts once it answers.
const QString kScriptStart = QStringLiteral(R"(
log="$3.log"
trap 'kill -9 $pid 2>/dev/null; kill $xpid 2>/dev/null; [ -f "$log" ] && cat "$log" && rm -f "$log"' EXIT TERM
t0=$(date +%s%N)
say() { echo "[$(( ($(date +%s%N) - t0) / 1000000 )) ms] $*"; }
# An X server that ends before the console starts says why.
xgone() { echo "X server ended before the console started:"; cat "$3.x" 2>/dev/null; exit 97; }
"$2" -displayfd 3 -screen 0 1600x900x24 -nolisten tcp -noreset 3>"$3" 2>"$3.x" & xpid=$!
until [ -s "$3" ]; do kill -0 $xpid 2>/dev/null || xgone; sleep 0.1; done
export DISPLAY=:$(cat "$3")
# The server keeps going when that first client leaves (-noreset): a reset just then refuses the
# console.
until xdotool getdisplaygeometry >/dev/null 2>&1; do kill -0 $xpid 2>/dev/null || xgone; sleep 0.1; done
say "X server ready"
# Once the console has ended the script ends with its status. An X server gone before it is told
# with its own lines: the console's exit then is not the console's doing.
ended() {
    kill -0 $pid 2>/dev/null && return 1
    wait $pid; rc=$?
    say "console ended: $rc"
    kill $xpid 2>/dev/null || { echo "the X server had ended:"; cat "$3.x" 2>/dev/null; }
    exit $rc
}
# The console's visible windows of that name. Searches ask for --all: xdotool otherwise takes a
# window that meets any one of the conditions (any of the pid's).
shown() { xdotool search --all --onlyvisible --pid $pid --name "$1" >/dev/null 2>&1; }
gone() { ! shown "$1"; }
# Waits, while the console runs, until the command holds; false after that many tenths of a second.
within() {
    n=$1; shift
    until "$@"; do ended; [ $n -gt 0 ] || return 1; n=$((n - 1)); sleep 0.1; done
}
# The main window, once shown: the splash before it bears the same name but is smaller. Asked
# again each time: a restored layout may give the window a new native window. A window that is
# not focused may take a click on its menu as no more than a click into it.
findmain() {
    main=
    until [ -n "$main" ]; do
        ended
        for w in $(xdotool search --all --onlyvisible --pid $pid --name '^orvadex$' 2>/dev/null); do
            eval $(xdotool getwindowgeometry --shell $w 2>/dev/null)
            [ "${WIDTH:-0}" -ge 800 ] && main=$w && mainwidth=$WIDTH
        done
        [ -n "$main" ] || sleep 0.2
    done
}
)");


// The steps the script timed ("[8120 ms] main window shown"), in one line for the reader of a
// slow row.
void tellSteps(const QByteArray &output)
{
    QByteArrayList steps;
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith('[') && line.contains(" ms] "))
            steps << line;
    qInfo("%s", steps.join("; ").constData());
}

// Crash dumps go to <home>/orvadex, beside the console's data.
QStringList dumpsIn(const QString &home)
{
    return QDir(home + QStringLiteral("/orvadex")).entryList({QStringLiteral("*.dmp")}, QDir::Files);
}

// A record file's header: one no longer holds no picture yet, and goes with its row when its
// recording stops.
constexpr qint64 kRecordHeaderBytes = 16;

// The record files below the home that hold a picture, wherever the console put its save folder.
QStringList recordFilesIn(const QString &home)
{
    QStringList files;
    QDirIterator it(home, {QStringLiteral("*.rf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).size() > kRecordHeaderBytes)
            files << path;
    }
    return files;
}

// The first start of the remembered super user: the console opens its wizard.
bool makeFirstStart(const QString &home)
{
    return runSqlOnFile(home + kConfig + QStringLiteral("/orvadex.db"),
                        {QStringLiteral("UPDATE TUser SET LoginTimes = 0 WHERE Name = 'admin'")});
}

} // namespace

class tst_ExitWithWindows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_template;
    QString m_xvfb;
    qint64 m_channelId = -1; // the recorder's first channel in the tree
    qint64 m_mapId = -1;     // a map with that channel's camera in its middle
    std::unique_ptr<Emulator> m_emulator;

    void writeLiveView(QSettings &windows, int at) const;
    void startScript(QProcess &p, const QString &script, const QProcessEnvironment &env, const QString &home) const;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void exitEndsCleanly_data();
    void exitEndsCleanly();
    void signalEndsAsAgreedExit_data();
    void signalEndsAsAgreedExit();
};

// The live view as the page in use at index at of the open view array, the first channel
// playing in its first pane.
void tst_ExitWithWindows::writeLiveView(QSettings &windows, int at) const
{
    windows.setArrayIndex(at);
    windows.setValue(QStringLiteral("viewType"), kLiveViewType);
    windows.setValue(QStringLiteral("order"), at);
    windows.setValue(QStringLiteral("isCurView"), true);
    windows.beginWriteArray(QStringLiteral("mainview_status"), 1);
    windows.setArrayIndex(0);
    windows.beginWriteArray(QStringLiteral("stream_status"), 1);
    windows.setArrayIndex(0);
    windows.setValue(QStringLiteral("groupChannelID"), m_channelId);
    windows.setValue(QStringLiteral("videoIndex"), 0);
    windows.endArray();
    windows.endArray();
}

// The script (begun with kScriptStart) with the console's output and its own in one channel.
void tst_ExitWithWindows::startScript(QProcess &p, const QString &script, const QProcessEnvironment &env,
                                      const QString &home) const
{
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), QStringLiteral(ORVADEX_EXECUTABLE),
                                   m_xvfb, home + QStringLiteral("/display")});
}

void tst_ExitWithWindows::initTestCase()
{
    m_xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (m_xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("Xvfb and xdotool are needed to work the console's own windows");
    QVERIFY(m_tmp.isValid());

    // One recorder whose first channel reports motion every second.
    orvadex::emu::Options options;
    options.devices = 1;
    options.alarmIntervalMs = 1000;
    // The cheap picture: this process makes every channel's stream and the console decodes and
    // records them, both sanitized; what the rows look at is the windows and the exit.
    options.testPattern = true;
    m_emulator = std::make_unique<Emulator>(options);
    orvadex::emu::DeviceSpec spec = Emulator::demoSpec(0);
    spec.name = "Gate";
    spec.channels = spec.analogChannels = kChannels;
    spec.zeroChannel = false;
    spec.alarms = {{kMotionAlarm, 0, 1}};
    m_emulator->setSpec(0, spec);
    QString error;
    QVERIFY2(m_emulator->start(&error), qPrintable(error));

    // A home where a super user logs in by "remember me" to the console, which holds the
    // recorder in a group whose channels pop up a live picture on motion.
    m_template = m_tmp.filePath(QStringLiteral("template"));
    qputenv("HOME", m_template.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_template + QStringLiteral("/.config")).toLocal8Bit());
    QDir().mkpath(m_template + kConfig);
    const QString program = orvadexProgramDir();
    QVERIFY(QFile::copy(program + QStringLiteral("/default.ini"), m_template + kConfig + QStringLiteral("/orvadex.ini")));
    QVERIFY(QFile::copy(program + QStringLiteral("/default.db"), m_template + kConfig + QStringLiteral("/orvadex.db")));
    QFile::setPermissions(m_template + kConfig + QStringLiteral("/orvadex.ini"), QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(m_template + kConfig + QStringLiteral("/orvadex.db"), QFile::ReadOwner | QFile::WriteOwner);
    appOrganizationName() = QStringLiteral("quillmar");
    initAppIdentity(QStringLiteral(ORVADEX_EXECUTABLE));
    PasswordCipher::setHashIterations(1000);
    AppConfig *config = AppConfig::instance();
    QVERIFY(config);
    // The channels are stored with the names the console gives them.
    loadUiTextTable(program + QStringLiteral("/Language/ENU.xml"));
    QVERIFY(addRememberedAdmin(config, QStringLiteral("Exit-2024x")));
    QList<qint64> channelIds;
    {
        ZKDevice gate;
        gate.Name = QStringLiteral("Gate");
        gate.Address = QStringLiteral("127.0.0.1");
        gate.Port = m_emulator->port(0);
        gate.User = QStringLiteral("admin");
        gate.Password = QStringLiteral("admin123");
        gate.ChannelNum = kChannels;
        gate.devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, kChannels);
        {
            ZKDeviceTable table;
            QCOMPARE(table.addDevice(&gate), int(ZKDeviceTable::Done));
        }
        ZKGroupsModel groups;
        ZKAlarmConfigModelMng *strategies = ZKAlarmConfigModelMng::instance();
        ZKAlarmConfigStrategy *strategy = strategies->addStrategy(QStringLiteral("Yard"));
        QVERIFY(strategy);
        for (ZKAlarmConfig *c : strategies->configsOfStrategyAt(strategies->rowOfStrategy(strategy->ID))) {
            if (c->AlarmType != AlarmMotion)
                continue;
            c->TriggerPopup = true;
            c->TriggerPopupTime = 600; // stays up until the console ends
            QVERIFY(strategies->updateConfig(c));
        }
        groups.setCurrentAlarmStrategy(strategy->ID);
        ZKGroup *group = groups.addGroup(QStringLiteral("Yard"));
        QVERIFY(group);
        QCOMPARE(groups.addDeviceToGroup(&gate, groups.indexOfGroup(group)), 1);
        for (ZKGroupChannel *channel : group->devices().first()->channels())
            QVERIFY(groups.setData(groups.indexOfChannel(channel), 2, ZKGroupsModel::AlarmConfigRole));
        m_channelId = group->devices().first()->channels().first()->ID;
        ZKAlarmConfigModelMng::release();
        for (ZKGroupChannel *channel : group->devices().first()->channels())
            channelIds << channel->ID;
    }
    {
        // Every channel bound to an all-week schedule, checked but not started: a row starts
        // them. Stored once the groups model has gone, which writes its own bindings back.
        ZKLocalRecordStrategy always;
        always.Name = QStringLiteral("Always");
        QVERIFY(ZKLocalRecordStrategyTable().insert(&always));
        ZKLocalRecordStrategyTime week;
        week.StrategyID = always.ID;
        week.NomalRecord.fill(true, ZKLocalRecordStrategyTime::kHalfHours);
        QVERIFY(ZKLocalRecordStrategyTimeTable().insert(&week));
        for (const qint64 id : std::as_const(channelIds))
            QVERIFY(ZKLocalRecordScheduleTable().insert(id, always.ID, true, false));
    }
    {
        // Shown in viewing mode at its own size with the whole picture in view; the page opens
        // with it only where a row's window layout says so.
        const QString picture = m_template + QStringLiteral("/yard.png");
        QImage image(kMapAreaWidth / 3, kMapAreaHeight / 3, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(picture, "PNG"));
        ZKEmapTable maps;
        ZKEmap *map = maps.insertMap(new ZKEmap(QStringLiteral("Yard"), picture));
        QVERIFY(map);
        map->ZoomRate = 1.0;
        map->Width = kMapAreaWidth;
        map->Height = kMapAreaHeight;
        QVERIFY(maps.updateMap(map));
        m_mapId = qint64(map->ID);
        delete map;
        ZKEmapObject camera;
        camera.Type = ZKEmapObject::ChannelObject;
        camera.EmapID = quint64(m_mapId);
        camera.ChannelID = quint64(m_channelId);
        camera.Name = QStringLiteral("Gate_1");
        camera.CoordinateX = kMapAreaWidth / 2;
        camera.CoordinateY = kMapAreaHeight / 2;
        ZKEmapObjectTable objects;
        QVERIFY(objects.insertObject(&camera));
    }
    AppConfig::sync();
    ZKDatabase::setDatabaseFileName(QStringLiteral(":memory:")); // let the template file go
}

void tst_ExitWithWindows::cleanupTestCase()
{
    if (m_emulator)
        m_emulator->stop();
}

void tst_ExitWithWindows::exitEndsCleanly_data()
{
    QTest::addColumn<QString>("ready");  // the name of the window that is open at the exit
    QTest::addColumn<QString>("open");   // xdotool keys that open it, or nothing
    QTest::addColumn<QString>("exit");   // "menu" or "close"
    QTest::addColumn<bool>("popups");    // motion pops up the channel's live picture
    QTest::addColumn<int>("layout");     // the pages the console opens with (Layout)
    QTest::addColumn<QString>("steps");   // mouse steps in the main window and keys that open it, or nothing
    QTest::addColumn<bool>("closedFirst"); // a window that holds the console modal is closed before the exit
    // The window is closed through the window manager (openbox), then these mouse steps reopen
    // its page in the main window, before the exit.
    QTest::addColumn<QString>("afterWmClose");
    // While the exit question is open the window manager closes the main window and the window
    // under test (as a task bar's Close or a session manager does): nothing may change until
    // the question is answered.
    QTest::addColumn<bool>("secondClose");
    QTest::addColumn<bool>("firstRun"); // the super user's first start: the wizard is open over the main window

    struct Window {
        const char *name;
        const char *ready;
        const char *open;
        bool popups;
        Layout layout;
        QString steps;
        bool closedFirst = false;
        QString afterWmClose;
    };
    // The alarm pop-up opens by itself on motion; the others from the File menu, on their own,
    // by a double click on the camera of the map the console opens with, or from the bar over
    // the live picture the console opens with (the mouse over the picture shows the bar).
    const Window windows[] = {
        {"alarm pop-up", "^Alarm\\(Gate_1\\)$", "", true, HomeOnly, {}},
        {"picture viewer", "^Picture viewer$", "Down Return", false, HomeOnly, {}},
        {"record file player", "^Record file player$", "Down Down Return", false, HomeOnly, {}},
        {"dragged-out live view", "^Live View$", "", false, DraggedOutLiveView, {}},
        {"e-map preview", "^Live preview$", "", false, EmapOpen, step(kMapCamera, 2)},
        {"PTZ", "^PTZ Control$", "", false, LiveViewOpen, step(kLivePicture, 0) + kBarShown + step(kPtzButton, 1)},
        // Above two-way talk at the end of the device's menu in the live view's tree, which
        // shows the device once its picture is chosen; while it is open the main window takes no
        // clicks, so the operator closes it first.
        {"remote configuration", "^Remote Configuration$", "", false, LiveViewOpen,
         step(kLivePicture, 0) + kBarShown + step(kLivePicture, 1) + step(kTreeDevice, 1, 3) + QStringLiteral("Up Up Return "),
         true},
        // Its window gone by the window manager's close, the page opens again from the home page.
        {"dragged-out log closed by the window manager", "^Log$", "", false, DraggedOutLog, {}, false,
         step(kHomeLog, 1)},
    };
    // CTest runs the rows in parts side by side (each starts its own X server and console, and
    // one after the other they took longer than the rest of the suite).
    const TestPart part = testPart();
    int row = 0;
    for (const Window &w : windows)
        for (const char *exit : {"menu", "close"}) {
            // With a window of its own beside it, the main window's menu does not reliably take
            // xdotool's click on this X server without a window manager; its Exit is the
            // same close as the button's.
            if ((w.layout == DraggedOutLiveView || w.layout == DraggedOutLog) && qstrcmp(exit, "menu") == 0)
                continue;
            if (!part.keeps(row++))
                continue;
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(w.name), QLatin1String(exit))))
                << QString::fromLatin1(w.ready) << QString::fromLatin1(w.open) << QString::fromLatin1(exit) << w.popups
                << int(w.layout) << w.steps << w.closedFirst << w.afterWmClose << (qstrcmp(exit, "close") == 0)
                << false;
        }
    // Agreed before the console's loop runs: the wizard of the first start is open from before
    // it, and holds the main window (its menu takes no clicks).
    if (part.keeps(row++))
        QTest::newRow("first start's wizard, close") << QStringLiteral("^Wizard$") << QString() << QStringLiteral("close")
                                                      << false << int(HomeOnly) << QString() << false << QString()
                                                      << false << true;
}

void tst_ExitWithWindows::exitEndsCleanly()
{
    QFETCH(QString, ready);
    QFETCH(QString, open);
    QFETCH(QString, exit);
    QFETCH(bool, popups);
    QFETCH(int, layout);
    QFETCH(QString, steps);
    QFETCH(bool, closedFirst);
    QFETCH(QString, afterWmClose);
    QFETCH(bool, secondClose);
    QFETCH(bool, firstRun);
    if ((!afterWmClose.isEmpty() || secondClose)
        && (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("wmctrl")).isEmpty()))
        QSKIP("openbox and wmctrl are needed for a window manager's close");
    const QString home = m_tmp.filePath(QStringLiteral("home-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    copyTree(m_template, home);
    if (!popups)
        QVERIFY(runSqlOnFile(home + kConfig + QStringLiteral("/orvadex.db"), {QStringLiteral("UPDATE TAlarmConfig SET TriggerPopup = 0")}));
    if (firstRun)
        QVERIFY(makeFirstStart(home));
    if (layout != HomeOnly) {
        // The home page in the main window, and beside it the map with the camera on it or the
        // live view playing the first channel; or a window of its own playing that channel.
        const bool emap = layout == EmapOpen;
        const bool live = layout == LiveViewOpen;
        const bool draggedLog = layout == DraggedOutLog;
        const bool dragged = layout == DraggedOutLiveView || draggedLog;
        QSettings windows(home + kConfig + QStringLiteral("/statusConfig.ini"), QSettings::IniFormat);
        windows.beginWriteArray(QStringLiteral("window_status"), dragged ? 2 : 1);
        windows.setArrayIndex(0);
        windows.setValue(QStringLiteral("isMainWindow"), true);
        windows.setValue(QStringLiteral("isCurWindow"), true);
        windows.setValue(QStringLiteral("maxTabIndex"), 5);
        windows.setValue(QStringLiteral("windowGeometry"), kMainGeometry);
        windows.beginWriteArray(QStringLiteral("view_status"), dragged ? 1 : 2);
        windows.setArrayIndex(0);
        windows.setValue(QStringLiteral("viewType"), 0);
        windows.setValue(QStringLiteral("order"), 0);
        windows.setValue(QStringLiteral("isCurView"), dragged);
        if (live)
            writeLiveView(windows, 1);
        if (emap) {
            windows.setArrayIndex(1);
            windows.setValue(QStringLiteral("viewType"), kEmapViewType);
            windows.setValue(QStringLiteral("order"), 1);
            windows.setValue(QStringLiteral("isCurView"), true);
            windows.beginWriteArray(QStringLiteral("Emap_status"), 1);
            windows.setArrayIndex(0);
            windows.setValue(QStringLiteral("emapIDIndex"), m_mapId);
            windows.endArray();
        }
        windows.endArray();
        if (dragged) {
            windows.setArrayIndex(1);
            windows.setValue(QStringLiteral("isMainWindow"), false);
            windows.setValue(QStringLiteral("maxTabIndex"), 5);
            windows.setValue(QStringLiteral("windowGeometry"), QRect(600, 100, 800, 600));
            windows.beginWriteArray(QStringLiteral("view_status"), 1);
            if (draggedLog) {
                windows.setArrayIndex(0);
                windows.setValue(QStringLiteral("viewType"), kLogViewType);
                windows.setValue(QStringLiteral("order"), 0);
                windows.setValue(QStringLiteral("isCurView"), true);
            } else {
                writeLiveView(windows, 0);
            }
            windows.endArray();
        }
        windows.endArray();
        windows.sync();
        QCOMPARE(windows.status(), QSettings::NoError);
    }

    QProcessEnvironment env = consoleEnvironment(home, QStringLiteral("xcb"));
    // The live view's trace tells the script when a picture's control bar comes and goes, the
    // main window's when a page was shown.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("orvadex.liveview.debug=true;orvadex.mainwindow.debug=true"));
    env.insert(QStringLiteral("READY_NAME"), ready);
    env.insert(QStringLiteral("OPEN_KEYS"), open);
    env.insert(QStringLiteral("EXIT_BY"), exit);
    env.insert(QStringLiteral("STEPS"), steps);
    env.insert(QStringLiteral("CLOSED_FIRST"), closedFirst ? QStringLiteral("1") : QString());
    env.insert(QStringLiteral("AFTER_WM_CLOSE"), afterWmClose);
    env.insert(QStringLiteral("SECOND_CLOSE"), secondClose ? QStringLiteral("1") : QString());

    // The window under test is waited for by its name before the operator exits (xdotool, no
    // window manager). Every step that may come before the console takes it (a click, a key, a
    // close) is done again when what it brings does not come: on a loaded machine a click can
    // arrive before the window takes it. The exit is asked, and the question answered, as often
    // as needed while the console runs.
    const QString script = kScriptStart + QStringLiteral(R"(
# A window manager only where a window is closed through it; it goes with the X server.
if [ -n "$AFTER_WM_CLOSE$SECOND_CLOSE" ]; then
    openbox >/dev/null 2>&1 &
    until wmctrl -m >/dev/null 2>&1; do kill -0 $xpid 2>/dev/null || exit 97; sleep 0.1; done
fi
"$1" >"$log" 2>&1 & pid=$!
findmain
say "main window shown"
until shown "$READY_NAME"; do
    ended
    if [ -n "$OPEN_KEYS" ]; then
        # File opens its menu; the keys choose in it.
        findmain
        xdotool windowfocus $main 2>/dev/null; sleep 0.3
        xdotool mousemove --window $main 44 9 click 1; sleep 0.5; xdotool key $OPEN_KEYS
        within 100 shown "$READY_NAME" && break
    elif [ -n "$STEPS" ]; then
        findmain
        xdotool windowfocus $main 2>/dev/null; sleep 0.3
        # A step is a key, or x,y,clicks,button: the mouse moves there and clicks so often; or
        # "bar": waits until the last word of the trace on the control bar is that it is shown
        # (the round starts again when it is not within 20 s).
        for s in $STEPS; do
            case $s in
            *,*)
                IFS=, read x y n b <<EOS
$s
EOS
                xdotool mousemove --window $main $x $y; sleep 0.5
                [ "$n" -gt 0 ] && xdotool click --repeat $n --delay 80 $b ;;
            bar)
                # A menu left open by the last round (it came after its keys) keeps the pointer
                # from the picture: it is closed and the round done again.
                waited=0
                until grep -E 'control bar (shown|hidden)' "$log" | tail -n 1 | grep -q shown; do
                    ended
                    sleep 0.2
                    waited=$((waited + 1))
                    if [ $waited -ge 100 ]; then
                        shown "$READY_NAME" || xdotool key Escape
                        continue 3
                    fi
                done ;;
            *) xdotool key $s ;;
            esac
            sleep 0.5
        done
        # The page may still have been laying its contents out: done again.
        within 100 shown "$READY_NAME" && break
    else
        sleep 0.2 # it opens by itself
    fi
done
say "window open: $READY_NAME"
if [ -n "$CLOSED_FIRST" ]; then
    while shown "$READY_NAME"; do
        for w in $(xdotool search --all --onlyvisible --pid $pid --name "$READY_NAME" 2>/dev/null); do
            xdotool windowfocus $w 2>/dev/null; sleep 0.3; xdotool key Escape 2>/dev/null
        done
        within 50 gone "$READY_NAME"
    done
    say "window closed: $READY_NAME"
fi
if [ -n "$AFTER_WM_CLOSE" ]; then
    # The window manager's close, as its close button sends it; then the page again from the
    # home page, until the main window's trace says it was shown.
    while shown "$READY_NAME"; do
        for w in $(xdotool search --all --onlyvisible --pid $pid --name "$READY_NAME" 2>/dev/null); do
            wmctrl -i -c $w
        done
        within 100 gone "$READY_NAME"
    done
    say "window closed: $READY_NAME"
    before=$(grep -c 'page shown:' "$log")
    pageshown() { [ $(grep -c 'page shown:' "$log") -gt $before ]; }
    until pageshown; do
        findmain
        xdotool windowfocus $main 2>/dev/null; sleep 0.3
        for s in $AFTER_WM_CLOSE; do
            IFS=, read x y n b <<EOS
$s
EOS
            xdotool mousemove --window $main $x $y; sleep 0.5
            xdotool click --repeat $n --delay 80 $b
        done
        within 50 pageshown
    done
    say "page shown again"
fi
while ! ended; do
    findmain
    say "exit asked"
    if [ "$EXIT_BY" = menu ]; then
        # File opens its menu; Exit is its last entry.
        xdotool windowfocus $main 2>/dev/null; sleep 0.3
        xdotool mousemove --window $main 44 9 click 1; sleep 0.5
        xdotool key Up Return
    else
        # The title bar's own close button (the window has no frame); a tool tip over it
        # bears the console's name too, so the width is the main window's own.
        xdotool windowfocus $main 2>/dev/null; sleep 0.3
        xdotool mousemove --window $main $((mainwidth - 19)) 14 click 1
    fi
    within 100 shown '^Information$'
    question=$(xdotool search --all --onlyvisible --pid $pid --name '^Information$' 2>/dev/null | head -n 1)
    if [ -n "$SECOND_CLOSE" ] && [ -n "$question" ] && [ -z "$closedAgain" ]; then
        # The window manager's close, to the main window and to the window under test, twice,
        # while the question is open; then, after a span for the console to go wrong in,
        # everything must be as it was.
        closedAgain=1
        others=$(xdotool search --all --onlyvisible --pid $pid --name "$READY_NAME" 2>/dev/null)
        for round in 1 2; do
            for w in $main $others; do wmctrl -i -c $w 2>/dev/null; sleep 0.5; done
        done
        sleep 3
        touched=
        kill -0 $pid 2>/dev/null || touched="$touched the-console-ended"
        visible=$(xdotool search --all --onlyvisible --pid $pid --name '.*' 2>/dev/null)
        for w in $question $main $others; do
            echo "$visible" | grep -qx "$w" || touched="$touched window-$w-went"
        done
        echo "after a second close:${touched:- untouched}"
    fi
    for w in $(xdotool search --all --onlyvisible --pid $pid --name '^Information$' 2>/dev/null); do
        xdotool windowfocus $w 2>/dev/null; sleep 0.3; xdotool key Return 2>/dev/null
        say "question answered"
    done
    # The answer was taken once the question goes; the console then ends when its steps are done.
    # Asked again only when either does not come.
    within 100 gone '^Information$' && within 600 false
done
)");
    QProcess p;
    startScript(p, script, env, home);
    QVERIFY(p.waitForStarted(kEventWaitMs));
    // The emulator serves from this process: its loop keeps running while the console does.
    const bool ended = QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, kRunMs);
    if (!ended) {
        p.terminate(); // the script ends the console and the X server on its way out
        if (!p.waitForFinished(kEventWaitMs))
            p.kill();
        p.waitForFinished();
    }
    const QByteArray output = p.readAll();
    tellSteps(output);
    QVERIFY2(ended, faultReport(output).constData());
    QVERIFY2(output.contains("window open: " + ready.toUtf8()),
             qPrintable(QStringLiteral("exit code %1: ").arg(p.exitCode()) + QString::fromUtf8(faultReport(output))));
    if (closedFirst)
        QVERIFY2(output.contains("window closed: " + ready.toUtf8()), faultReport(output).constData());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, faultReport(output).constData());
    QVERIFY2(dumpsIn(home).isEmpty(), qPrintable(dumpsIn(home).join(QLatin1Char(' '))));
    if (secondClose)
        QVERIFY2(output.contains("after a second close: untouched"), faultReport(output).constData());
    if (secondClose || firstRun) {
        // The exit ended through its agreed steps: the window layout was saved on the way out.
        QSettings windows(home + kConfig + QStringLiteral("/statusConfig.ini"), QSettings::IniFormat);
        QVERIFY(windows.beginReadArray(QStringLiteral("window_status")) >= 1);
    }
    if (!afterWmClose.isEmpty()) {
        QVERIFY2(output.contains("window closed: " + ready.toUtf8()), faultReport(output).constData());
        QVERIFY2(output.contains("page shown again"), faultReport(output).constData());
        // The pages were saved on the way out: the main window alone, the log among its pages.
        QSettings windows(home + kConfig + QStringLiteral("/statusConfig.ini"), QSettings::IniFormat);
        QCOMPARE(windows.beginReadArray(QStringLiteral("window_status")), 1);
        windows.setArrayIndex(0);
        QVERIFY(windows.value(QStringLiteral("isMainWindow")).toBool());
        QList<int> kinds;
        const int views = windows.beginReadArray(QStringLiteral("view_status"));
        for (int i = 0; i < views; ++i) {
            windows.setArrayIndex(i);
            kinds << windows.value(QStringLiteral("viewType")).toInt();
        }
        QVERIFY2(kinds.contains(kLogViewType), qPrintable(QStringLiteral("%1").arg(kinds.size())));
    }
}

void tst_ExitWithWindows::signalEndsAsAgreedExit_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("question"); // the exit question is open when the signal comes
    QTest::addColumn<bool>("firstRun"); // the wizard of the first start is open, the console's loop not yet running
    const TestPart part = testPart();
    int row = 0;
    for (const auto &[name, number] : {std::pair{"SIGTERM", SIGTERM}, std::pair{"SIGHUP", SIGHUP}, std::pair{"SIGINT", SIGINT}}) {
        if (part.keeps(row++))
            QTest::newRow(name) << number << false << false;
        if (part.keeps(row++))
            QTest::newRow(qPrintable(QStringLiteral("%1, exit question open").arg(QLatin1String(name)))) << number << true << false;
    }
    if (part.keeps(row++))
        QTest::newRow("SIGTERM, first start's wizard open") << SIGTERM << false << true;
}

void tst_ExitWithWindows::signalEndsAsAgreedExit()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, question);
    QFETCH(bool, firstRun);
    const QString home = m_tmp.filePath(QStringLiteral("home-signal-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    copyTree(m_template, home);
    const QString database = home + kConfig + QStringLiteral("/orvadex.db");
    QVERIFY(runSqlOnFile(database, {QStringLiteral("UPDATE TAlarmConfig SET TriggerPopup = 0"),
                                    QStringLiteral("UPDATE TLocalRecordSchedule SET IsStart = 1")}));
    if (firstRun)
        QVERIFY(makeFirstStart(home));
    const QString disk = home + QStringLiteral("/disk");
    QVERIFY(QDir().mkpath(disk));
    const QString go = home + QStringLiteral("/go");

    QProcessEnvironment env = consoleEnvironment(home, QStringLiteral("xcb"));
    env.insert(QStringLiteral("ORVADEX_FIXED_DISKS"), disk);
    env.insert(QStringLiteral("GO_FILE"), go);
    env.insert(QStringLiteral("QUESTION"), question ? QStringLiteral("1") : QString());
    env.insert(QStringLiteral("WIZARD"), firstRun ? QStringLiteral("1") : QString());
    env.insert(QStringLiteral("SIGNAL"), QString::number(signalNumber));

    // Once the test sees every channel record, the exit question is opened where the row wants
    // it (asked again until it shows); then the signal, and a second one while the exit runs.
    const QString script = kScriptStart + QStringLiteral(R"(
"$1" >"$log" 2>&1 & pid=$!
findmain
say "main window shown"
if [ -n "$WIZARD" ]; then
    until shown '^Wizard$'; do ended; sleep 0.2; done
    say "wizard open"
fi
until [ -e "$GO_FILE" ]; do ended; sleep 0.2; done
say "every channel records"
if [ -n "$QUESTION" ]; then
    until shown '^Information$'; do
        findmain
        xdotool windowfocus $main 2>/dev/null; sleep 0.3
        xdotool mousemove --window $main $((mainwidth - 19)) 14 click 1
        within 100 shown '^Information$'
    done
    say "question open"
fi
kill -$SIGNAL $pid
say "signal sent"
sleep 0.5
kill -$SIGNAL $pid 2>/dev/null
wait $pid; rc=$?
say "console ended: $rc"
exit $rc
)");
    QProcess p;
    startScript(p, script, env, home);
    QVERIFY(p.waitForStarted(kEventWaitMs));
    QByteArray output;
    const auto seen = [&](const QByteArray &line) {
        output += p.readAll();
        return output.contains(line) || p.state() == QProcess::NotRunning;
    };
    // Every channel has a file with pictures in it before the signal.
    const bool recording = QTest::qWaitFor([&] { return seen("main window shown"); }, kRunMs)
        && QTest::qWaitFor([&] { return recordFilesIn(home).size() >= kChannels || p.state() == QProcess::NotRunning; }, kRunMs)
        && p.state() == QProcess::Running;
    if (recording) {
        QFile goFile(go);
        QVERIFY(goFile.open(QIODevice::WriteOnly));
    }
    const bool sent = recording && QTest::qWaitFor([&] { return seen("signal sent"); }, kRunMs);
    const bool ended = sent && QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, kRunMs);
    if (!ended) {
        p.terminate();
        if (!p.waitForFinished(kEventWaitMs))
            p.kill();
        p.waitForFinished();
    }
    output += p.readAll();
    tellSteps(output);
    QVERIFY2(recording, (QByteArray::number(recordFilesIn(home).size()) + " record files\n" + faultReport(output)).constData());
    if (question)
        QVERIFY2(output.contains("question open"), faultReport(output).constData());
    if (firstRun)
        QVERIFY2(output.contains("wizard open"), faultReport(output).constData());
    QVERIFY2(ended, ("still running after the signal\n" + faultReport(output)).constData());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
             qPrintable(QStringLiteral("exit code %1\n").arg(p.exitCode()) + QString::fromUtf8(faultReport(output))));
    QVERIFY2(dumpsIn(home).isEmpty(), qPrintable(dumpsIn(home).join(QLatin1Char(' '))));
    QSettings windows(home + kConfig + QStringLiteral("/statusConfig.ini"), QSettings::IniFormat);
    QVERIFY2(windows.beginReadArray(QStringLiteral("window_status")) >= 1, faultReport(output).constData());
    // Every recording ended as an agreed exit ends it: each row has its times.
    ZKDatabase::setDatabaseFileName(database);
    const auto back = qScopeGuard([] { ZKDatabase::setDatabaseFileName(QStringLiteral(":memory:")); });
    ZKLocalRecordFileInfoTable rows;
    const QList<ZKLocalRecordFileInfo *> all = rows.selectAll();
    const QList<ZKLocalRecordFileInfo *> open = rows.selectOpen(false);
    const qsizetype allCount = all.size();
    const qsizetype openCount = open.size();
    qDeleteAll(all);
    qDeleteAll(open);
    QVERIFY2(allCount >= kChannels, qPrintable(QStringLiteral("%1 rows").arg(allCount)));
    QCOMPARE(openCount, qsizetype(0));
}

QTEST_MAIN(tst_ExitWithWindows)
#include "tst_exitwithwindows.moc"
