// The real executable on a virtual display, logged in to an emulated recorder, ended by the
// operator (menu File > Exit, or the window's close button, answered Yes) while a window that
// holds a device session or a player is open: it ends with status 0 and leaves no crash dump.
#include "common/appconfig.h"
#include "common/appidentity.h"
#include "common/passwordcipher.h"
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
#include "emulator.h"
#include "db/sqlfilesteps.h"
#include "programdir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using orvadex::emu::Emulator;

namespace {

const QString kConfig = QStringLiteral("/.config/quillmar/orvadex");
constexpr int kChannels = 2;
constexpr int kMotionAlarm = 191;
// A sanitized console on a machine running three times as many jobs as it has cores.
constexpr int kRunMs = 240000;

void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(path, target);
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
}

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

// Crash dumps go to <home>/orvadex, beside the console's data.
QStringList dumpsIn(const QString &home)
{
    return QDir(home + QStringLiteral("/orvadex")).entryList({QStringLiteral("*.dmp")}, QDir::Files);
}

} // namespace

class tst_ExitWithWindows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    QString m_template;
    QString m_xvfb;
    qint64 m_channelId = -1; // the recorder's first channel in the tree
    std::unique_ptr<Emulator> m_emulator;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void exitEndsCleanly_data();
    void exitEndsCleanly();
};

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
    {
        ZKUsersModel users;
        auto *admin = new ZKUser;
        admin->Name = QStringLiteral("admin");
        admin->Password = QStringLiteral("Exit-2024x");
        admin->Type = ZKUser::SuperUser;
        admin->ParentUserID = -1;
        users.addUser(admin);
        QVERIFY(users.login(QStringLiteral("admin"), QStringLiteral("Exit-2024x")));
        const QString token = users.issueRememberToken();
        QVERIFY(!token.isEmpty());
        config->autoLoginUserName.setValue(token);
    }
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
    QTest::addColumn<bool>("draggedOut"); // the window layout holds a live view dragged out of the main window

    struct Window {
        const char *name;
        const char *ready;
        const char *open;
        bool popups;
        bool draggedOut;
    };
    // The alarm pop-up opens by itself on motion; the others from the File menu, on their own.
    const Window windows[] = {
        {"alarm pop-up", "^Alarm\\(Gate_1\\)$", "", true, false},
        {"picture viewer", "^Picture viewer$", "Down Return", false, false},
        {"record file player", "^Record file player$", "Down Down Return", false, false},
        {"dragged-out live view", "^Live View$", "", false, true},
    };
    for (const Window &w : windows)
        for (const char *exit : {"menu", "close"}) {
            // With a window of its own beside it, the main window's menu does not reliably take
            // xdotool's click on this X server without a window manager; its Exit is the
            // same close as the button's.
            if (w.draggedOut && qstrcmp(exit, "menu") == 0)
                continue;
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(w.name), QLatin1String(exit))))
                << QString::fromLatin1(w.ready) << QString::fromLatin1(w.open) << QString::fromLatin1(exit) << w.popups
                << w.draggedOut;
        }
}

void tst_ExitWithWindows::exitEndsCleanly()
{
    QFETCH(QString, ready);
    QFETCH(QString, open);
    QFETCH(QString, exit);
    QFETCH(bool, popups);
    QFETCH(bool, draggedOut);
    const QString home = m_tmp.filePath(QStringLiteral("home-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    copyTree(m_template, home);
    if (!popups)
        QVERIFY(runSqlOnFile(home + kConfig + QStringLiteral("/orvadex.db"), {QStringLiteral("UPDATE TAlarmConfig SET TriggerPopup = 0")}));
    if (draggedOut) {
        // The home page in the main window; a window of its own playing the first channel.
        QSettings layout(home + kConfig + QStringLiteral("/statusConfig.ini"), QSettings::IniFormat);
        layout.beginWriteArray(QStringLiteral("window_status"), 2);
        layout.setArrayIndex(0);
        layout.setValue(QStringLiteral("isMainWindow"), true);
        layout.setValue(QStringLiteral("isCurWindow"), true);
        layout.setValue(QStringLiteral("maxTabIndex"), 5);
        layout.setValue(QStringLiteral("windowGeometry"), QRect(100, 50, 1024, 768));
        layout.beginWriteArray(QStringLiteral("view_status"), 1);
        layout.setArrayIndex(0);
        layout.setValue(QStringLiteral("viewType"), 0);
        layout.setValue(QStringLiteral("order"), 0);
        layout.setValue(QStringLiteral("isCurView"), true);
        layout.endArray();
        layout.setArrayIndex(1);
        layout.setValue(QStringLiteral("isMainWindow"), false);
        layout.setValue(QStringLiteral("maxTabIndex"), 5);
        layout.setValue(QStringLiteral("windowGeometry"), QRect(600, 100, 800, 600));
        layout.beginWriteArray(QStringLiteral("view_status"), 1);
        layout.setArrayIndex(0);
        layout.setValue(QStringLiteral("viewType"), 1);
        layout.setValue(QStringLiteral("order"), 0);
        layout.setValue(QStringLiteral("isCurView"), true);
        layout.beginWriteArray(QStringLiteral("mainview_status"), 1);
        layout.setArrayIndex(0);
        layout.beginWriteArray(QStringLiteral("stream_status"), 1);
        layout.setArrayIndex(0);
        layout.setValue(QStringLiteral("groupChannelID"), m_channelId);
        layout.setValue(QStringLiteral("videoIndex"), 0);
        layout.endArray();
        layout.endArray();
        layout.endArray();
        layout.endArray();
        layout.sync();
        QCOMPARE(layout.status(), QSettings::NoError);
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("TMPDIR"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ORVADEX_SILENT_AUDIO"), QStringLiteral("1"));
    // System libraries (D-Bus, fontconfig) keep allocations until exit; only faults matter here.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
    env.insert(QStringLiteral("READY_NAME"), ready);
    env.insert(QStringLiteral("OPEN_KEYS"), open);
    env.insert(QStringLiteral("EXIT_BY"), exit);

    // The X server picks a free display itself (-displayfd). The window under test is waited
    // for by its name before the operator exits (xdotool, no window manager). The exit
    // is asked, and the question answered, as often as needed while the console runs: on a
    // loaded machine a click can arrive before the window takes it.
    const QString script = QStringLiteral(R"(
trap 'kill $pid $xpid 2>/dev/null' EXIT TERM
"$2" -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$3" 2>/dev/null & xpid=$!
until [ -s "$3" ]; do kill -0 $xpid 2>/dev/null || exit 97; sleep 0.1; done
export DISPLAY=:$(cat "$3")
"$1" & pid=$!
ended() { kill -0 $pid 2>/dev/null && return 1; wait $pid; rc=$?; kill $xpid; exit $rc; }
# The main window, once shown: the splash before it bears the same name but is smaller. Asked
# again each time: a restored layout may give the window a new native window. A window that
# is not focused may take a click on its menu as no more than a click into it.
findmain() {
    main=
    until [ -n "$main" ]; do
        ended
        for w in $(xdotool search --onlyvisible --pid $pid --name '^orvadex$' 2>/dev/null); do
            eval $(xdotool getwindowgeometry --shell $w 2>/dev/null)
            [ "${WIDTH:-0}" -ge 800 ] && main=$w && mainwidth=$WIDTH
        done
        sleep 0.2
    done
}
findmain
if [ -n "$OPEN_KEYS" ]; then
    sleep 1
    xdotool windowfocus $main 2>/dev/null; sleep 0.3
    xdotool mousemove --window $main 44 9 click 1; sleep 0.5; xdotool key $OPEN_KEYS
fi
until xdotool search --onlyvisible --pid $pid --name "$READY_NAME" >/dev/null 2>&1; do ended; sleep 0.2; done
echo "window open: $READY_NAME"
sleep 2
while ! ended; do
    findmain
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
    sleep 1
    for w in $(xdotool search --onlyvisible --pid $pid --name '^Information$' 2>/dev/null); do
        xdotool windowfocus $w 2>/dev/null; sleep 0.3; xdotool key Return 2>/dev/null
    done
    sleep 1
done
)");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), QStringLiteral(ORVADEX_EXECUTABLE),
                                   m_xvfb, home + QStringLiteral("/display")});
    QVERIFY(p.waitForStarted());
    // The emulator serves from this process: its loop keeps running while the console does.
    const bool ended = QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, kRunMs);
    if (!ended) {
        p.terminate(); // the script ends the console and the X server on its way out
        if (!p.waitForFinished(10000))
            p.kill();
        p.waitForFinished();
    }
    const QByteArray output = p.readAll();
    QVERIFY2(ended, faultReport(output).constData());
    QVERIFY2(output.contains("window open: " + ready.toUtf8()), faultReport(output).constData());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, faultReport(output).constData());
    QVERIFY2(dumpsIn(home).isEmpty(), qPrintable(dumpsIn(home).join(QLatin1Char(' '))));
}

QTEST_MAIN(tst_ExitWithWindows)
#include "tst_exitwithwindows.moc"
