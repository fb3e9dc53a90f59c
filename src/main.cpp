#include "account/accountpages.h"
#include "account/startuplogin.h"
#include "common/afterfirstpaint.h"
#include "common/appconfig.h"
#include "common/appidentity.h"
#include "common/csingleapp.h"
#include "common/languagetable.h"
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/skinfont.h"
#include "common/startup.h"
#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "common/zkproxystyle.h"
#include "common/zksplashscreen.h"
#include "db/zkdevicesmodel.h"
#include "db/zkstartupcheck.h"
#include "db/zkuser.h"
#include "device/alarmui/alarmpages.h"
#include "device/alarmui/zkalarmpopuphost.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/rmsearch.h"
#include "net/zknet.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zksubsystemhooks.h"
#include "devicemanagement/deviceinfopages.h"
#include "devicemanagement/widget_device_item.h"
#include "devicemanagement/widget_devicemanagement.h"
#include "devicemanagement/widget_wizard.h"
#include "devicemanagement/widget_wizard_importgroup.h"
#include "emap/emappages.h"
#include "liveview/liveforcedpassword.h"
#include "liveview/liveviewpages.h"
#include "liveview/mainview_actions.h"
#include "localMultiPlayback/localviewers.h"
#include "localrecord/ui/localrecordpages.h"
#include "localrecord/filemanagement/filemanagementpages.h"
#include "localrecord/zkrecordfilerepair.h"
#include "log/ui/logpages.h"
#include "log/zklog.h"
#include "mainwindow/statusareahooks.h"
#include "mainwindow/window_main.h"
#include "platform/minidumper.h"
#include "platform/quitsignals.h"
#include "playback/playbackpages.h"
#include "platform/showinfolder.h"
#include "remoteconfig/channel/channelpages.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/alarm/alarmpages.h"
#include "remoteconfig/analytics/analyticspages.h"
#include "remoteconfig/system/systempages.h"
#include "remoteconfig/remoteconfigdialogbase.h"
#include "remoteconfig/stream/capturepages.h"
#include "remoteconfig/stream/streampages.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Start-up failures are told on standard error and, where there is a screen, in a message box.
int startupFailure(const QString &message)
{
    qCritical("orvadex: %s", qPrintable(message));
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QMessageBox::critical(nullptr, QStringLiteral("Orvadex"), message);
    return Startup::kCopyFailedExitCode;
}

// A problem the console starts with: told on standard error and, on a screen, in a warning box.
void startupWarning(const QString &message)
{
    qWarning("orvadex: %s", qPrintable(message));
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QMessageBox::warning(nullptr, QStringLiteral("Orvadex"), message);
}

void applySkin(QApplication &app)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const Startup::Skin skin = Startup::skinForScreenWidth(screen ? screen->geometry().width() : 0);
    QFile sheet(skin.styleSheet);
    app.setStyleSheet(sheet.open(QIODevice::ReadOnly) ? QString::fromUtf8(sheet.readAll()) : QString());
    app.setFont(skin.largeFont ? Startup::largeSkinFont() : SkinFont::font(SkinFont::kOrdinaryPointSize));
}

bool loadTexts(const AppConfig &config, QTranslator &translator, QString *warning)
{
    const QString folder = programFolder();
    const LanguageFiles files = languageFiles(config.languageCurrent.value(), &config);
    if (!Startup::loadLanguageTexts(folder, files, warning))
        return false;
    if (!files.qtTranslation.isEmpty() && warning->isEmpty())
        (void)translator.load(folder + files.qtTranslation);
    return true;
}

// Before the main window a signal to end has nothing to stop yet: whatever start-up has open
// (the login or registration dialog, a warning box) ends as its Cancel does, and start-up ends.
void endStartupDialogs()
{
    QWidget *last = nullptr;
    while (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
        if (dialog == last)
            break; // it does not end by a Cancel
        last = dialog;
        dialog->reject();
    }
}

// Everything between the application object and the event loop's end. The locals go in reverse
// order of construction: main window, service locator, translator.
int run(CSingleApp &app, Platform::QuitSignals &quitSignals)
{
    QCoreApplication::addLibraryPath(programFolder() + QStringLiteral("/plugins"));
    QApplication::setStyle(new ZkProxyStyle);
    initAppIdentity(QCoreApplication::applicationFilePath());

    // SIGTERM (a session's logout, a service stop), SIGHUP and SIGINT end the console as an agreed
    // exit does, asking nobody; a second one while that runs changes nothing.
    bool quitAsked = false;
    QPointer<Window_Main> mainWindow;
    QObject quitReceiver;
    QObject::connect(&quitSignals, &Platform::QuitSignals::received, &quitReceiver, [&](int signalNumber) {
        qCInfo(lcStartup, "signal %d: the console ends", signalNumber);
        quitAsked = true;
        if (mainWindow)
            mainWindow->exitWithoutQuestion();
        else
            endStartupDialogs();
    });

    // Up first: checking a busy console's database and purging its old logs take seconds. It
    // goes before every message box, which it would otherwise cover.
    auto splash = std::make_unique<ZkSplashScreen>();
    splash->setPixmap(QPixmap(QStringLiteral(":/icons/res/gray1/Start.png")));
    splash->show();
    const auto fail = [&splash](const QString &message) {
        splash.reset();
        return startupFailure(message);
    };
    const auto warn = [&splash, &quitAsked](const QString &message) {
        if (quitAsked) { // nobody is there to read a box
            qWarning("orvadex: %s", qPrintable(message));
            return;
        }
        splash->hide();
        startupWarning(message);
        splash->show();
    };
    const auto checkDatabase = [&splash](const QString &path, QString *error) {
        bool sound = false;
        splash->runStep(QStringLiteral("Checking the database…"),
                        [&] { sound = ZKStartupCheck::checkSchema(path, error); });
        return sound;
    };

    QString error;
    if (!Startup::checkDefaultSettings(programFolder(), &error))
        return fail(error);
    QSettings defaults(programFolder() + QStringLiteral("/default.ini"), QSettings::IniFormat);
    appOrganizationName() = defaults.value(QStringLiteral("function-customize/company_name"),
                                           QStringLiteral("quillmar")).toString();
    // A damaged per-user settings file is set aside before any settings object reads it.
    QString settingsWarning;
    if (!Startup::setAsideDamagedSettings(&settingsWarning, &error))
        return fail(error);
    // An existing database is checked whole, read-only, before anything writes to either file.
    const QString existingDatabase = QString(Startup::userSettingsFileName()).replace(QStringLiteral(".ini"), QStringLiteral(".db"));
    if (QFileInfo::exists(existingDatabase) && !checkDatabase(existingDatabase, &error))
        return fail(error);
    AppConfig *config = AppConfig::instance();
    const QString version = defaults.value(QStringLiteral("function-customize/version"),
                                           QStringLiteral("1.0.0")).toString();
    const bool alarmSound = defaults.value(QStringLiteral("function-customize/AlarmSound"), false).toBool();
    config->applyCompanyProfile(appOrganizationName(), version, alarmSound);

    if (!Startup::preparePerUserFiles(programFolder(), *config, &error))
        return fail(error);
    if (!checkDatabase(AppConfig::databaseFileName(), &error))
        return fail(error);
    if (const QString keyProblem = ZKStartupCheck::checkDeviceSecrets(AppConfig::databaseFileName());
        !keyProblem.isEmpty())
        warn(keyProblem);
    if (config->flag(13))
        maxPlaybackChannels() = 16;

    QTranslator translator;
    QString languageWarning;
    if (!loadTexts(*config, translator, &languageWarning)) {
        freeUiTextTable();
        return fail(QStringLiteral("The language file \"%1%2\" cannot be read.")
                        .arg(programFolder(), QString::fromLatin1(kEnglishTextFile)));
    }
    QCoreApplication::installTranslator(&translator);
    for (const QString &warning : {settingsWarning, languageWarning})
        if (!warning.isEmpty())
            warn(warning);

    QZKAdapterPreInit();
    QZKAdapterInit(0, 1);
    // Where the LAN search asks ("host:port"); ./run points it at the bundled emulator, which
    // answers on loopback where a broadcast never arrives.
    if (const QByteArray target = qgetenv("ORVADEX_SEARCH_TARGET"); !target.isEmpty()) {
        const QList<QByteArray> parts = target.split(':');
        if (parts.size() == 2)
            ZKNetSetSearchTarget(parts.at(0).constData(), parts.at(1).toInt(), 0);
    }
    // The same for the second family's discovery, which otherwise broadcasts to port 7971.
    if (const QByteArray target = qgetenv("ORVADEX_JSON_SEARCH_TARGET"); !target.isEmpty()) {
        if (!QThreadWorker::setDiscoveryTarget(target))
            qWarning("ORVADEX_JSON_SEARCH_TARGET \"%s\" is not an IPv4 address and port (\"127.0.0.1:7971\"): "
                     "the discovery broadcasts as usual",
                     target.constData());
    }

    Model_ServiceLocator locator;
    locator.createBaseModels();
    autoDeleteLogs([&splash](int daysKept, const std::function<void()> &purge) {
        splash->runStep(QStringLiteral("Removing logs older than %1 days…").arg(daysKept), purge);
    });
    applySkin(app);

    QString databaseError;
    if (!prepareUserDatabase(&databaseError)) {
        freeUiTextTable();
        return fail(databaseError);
    }
    ZKDevicesModel::prepareDeviceTable();
    // Before the index loads, off this thread: rows of files deleted outside the console go (in
    // one transaction, tens of thousands after a month), then files a killed console left open
    // get their times from the files.
    splash->runStep(QStringLiteral("Checking recorded files on disk…"), [] { ZKRecordFileRepair::removeGoneFiles(); });
    ZKRecordFileRepair::Outcome cutShort;
    splash->runStep(QStringLiteral("Completing recordings cut short…"),
                    [&cutShort] { cutShort = ZKRecordFileRepair::completeOpenRows(); });
    splash->runStep(QStringLiteral("Indexing recordings found without a row…"), [] { ZKRecordFileRepair::indexUnlistedFiles(); });
    setToastHandler([](const QString &text) {
        if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
            helper->showText(text, Model_MsgHelper::kDefaultMilliseconds);
    });
    setNoticeHandler([](const QString &text, int kind, int milliseconds) {
        if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
            helper->showMessage(text, kind, milliseconds);
    });
    setStandingNoticeHandlers(
        [](const QString &key, const QString &text) {
            if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
                helper->showStanding(key, text);
        },
        [](const QString &key) {
            if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
                helper->endStanding(key);
        });
    ZKDevicesModel::setConfirmHandler([](int textId, int titleId) {
        auto *box = new Widget_ConfirmBox(uiText(textId));
        Dialog_Base dialog(box, uiText(titleId), nullptr, true);
        return dialog.exec() == 0;
    });
    StatusAreaHooks::setSoundSink([](bool on) {
        if (DevMsgDistributor *distributor = Model_ServiceLocator::devMsgDistributor())
            distributor->setAlarmSoundEnabled(on);
    });
    // The login dialog stays on top as well: the splash steps aside while it is open.
    splash->hide();
    // A signal before or during the login ends start-up here: nothing has begun that must stop.
    if (quitAsked || !runStartupLogin() || quitAsked) {
        freeUiTextTable();
        return 0;
    }

    locator.createModels();
    ZKAlarmPopupWindowHost::install(Model_ServiceLocator::alarmsModel());
    startLogWriter();
    splash->showNow(uiText(4));

    registerLocalViewers();
    registerAlarmPages();
    registerAccountPages();
    registerLogPages();
    registerLocalRecordPages();
    registerFileManagementPages();
    registerLiveViewPages();
    // After the live view: the map's preview window replaces its plain alarm pop-up picture.
    registerEmapPages();
    registerPlaybackPages();
    registerCapturePages();
    // Remote configuration opens from the live page's tree and from device management.
    MainViewActions::setRemoteConfigRunner(&RemoteConfigDialogBase::run);
    registerDeviceManagementPages(&MainViewActions::currentRemoteConfigRunner);
    registerImportGroupPages();
    registerDeviceInfoPages();
    registerChannelPages();
    registerStreamPages();
    registerNetworkPages();
    registerSystemPages();
    RemoteConfig::registerAlarmPages();
    registerAnalyticsPages();
    Widget_Device_Item::setPasswordChange([](ZKDevice *device) { runForcedPasswordChange(device, 985, 986, 987); });
    int result = 0;
    {
        Window_Main window;
        app.mainWindow = &window;
        locator.setMainWindow(&window);
        window.setObjectName(QStringLiteral("mainwindow"));
        window.setWindowIcon(QIcon(appWindowIconPath()));
        window.setWindowTitle(programDisplayName(QCoreApplication::applicationFilePath()));
        // The agreed exit ends the loop itself: a window still shown (a dialog, a pop-up) would
        // keep the last-window rule from ever ending it. Agreed before the loop runs (in the
        // first start's wizard, from a signal), it keeps the loop from starting: an exit() asked
        // for before exec() begins would be forgotten.
        bool exitAgreed = false;
        QObject::connect(&window, &Window_Main::exitAccepted, qApp, [&exitAgreed] { exitAgreed = true; });
        QObject::connect(&window, &Window_Main::exitAccepted, qApp, [] { QCoreApplication::exit(0); },
                         Qt::QueuedConnection);
        // From the moment it is agreed, a new start waits for this one to end instead of
        // bringing back its window.
        QObject::connect(&window, &Window_Main::exitBegun, &app, &CSingleApp::setClosing);
        mainWindow = &window;
        // And only it: a window that Qt closes (a second close of the window that is closing)
        // must not end the program behind the steps of the exit.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        const auto loginAll = [] {
            if (ZKDevicesModel *devices = Model_ServiceLocator::devicesModel())
                devices->loginAll();
        };
        // The devices log in once the window is painted: a few hundred connections' handshakes
        // started before would take the cores its first paint needs on a busy machine.
        new AfterFirstPaint(&window, loginAll, 1000);
        // Told once the window shows: its row then carries the operator who logged in, and the
        // notice is not lost to the splash and the login.
        new AfterFirstPaint(&window, [cutShort] { ZKRecordFileRepair::tellOutcome(cutShort); }, 1000);
        std::function<void()> startupProbe;
        if (qEnvironmentVariableIsSet("ORVADEX_STARTUP_PROBE")) {
            // The start-up benchmark: tell when the window is painted, then end normally. An
            // exit() asked for from the event processing of the start-up steps (splash, prompts)
            // would be forgotten when exec() begins, so it waits for the loop as well.
            struct Probe
            {
                bool painted = false;
                bool looping = false;
            };
            auto probe = std::make_shared<Probe>();
            new AfterFirstPaint(&window, [probe] {
                std::fputs("orvadex: main window shown\n", stdout);
                std::fflush(stdout);
                probe->painted = true;
                if (probe->looping)
                    QApplication::exit(0);
            }, -1);
            // Posted right before the loop starts.
            startupProbe = [probe] {
                probe->looping = true;
                if (probe->painted)
                    QApplication::exit(0);
            };
        }
        window.show();
        // Asked for during the splash's last steps, the exit runs now, asking nobody.
        if (quitAsked)
            window.exitWithoutQuestion();
        if (!exitAgreed && Widget_Wizard::isFirstRun(Model_ServiceLocator::curUser()))
            window.startWizard();
        splash->finish(&window);
        splash.reset();
        if (!exitAgreed) {
            window.enableUpgradePrompt();
            if (config->flag(10) || config->flag(11))
                window.startAutoUpdate();
            if (startupProbe)
                QTimer::singleShot(0, &window, startupProbe);
            result = QApplication::exec();
        }
        app.mainWindow = nullptr;
    }
    // Every device is logged out after the main window and before the SDKs go.
    if (ZKDevicesModel *devices = Model_ServiceLocator::devicesModel())
        devices->logoutAll();

    if (result == 0) {
        logLogoff();
        QZKAdapterRelease();
    }
    stopLogWriter();
    freeUiTextTable();

    if (!config->pendingInstaller.isEmpty()) {
        // A downloaded installer is never started from here: the settings are saved for the
        // next version and the file is shown to the operator.
        AppConfig::sync();
        Startup::backupPerUserFiles();
        Platform::showInFolder(config->pendingInstaller);
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    Startup::tuneHeap();
    const QStringList arguments = Startup::argumentList(argc, argv);
    if (Startup::wantsHelp(arguments)) {
        std::fputs(Startup::helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    MiniDumper dumper(true);
    auto displayGuard = std::make_unique<Startup::DisplayGuard>(arguments);
    CSingleApp app(argc, argv);
    displayGuard.reset();
    if (app.isRunning) {
        if (app.runningIsClosing) {
            std::fputs("orvadex: the running copy is still closing; start again once it has ended\n", stderr);
            return 0;
        }
        // The running copy got the request and shows its window: this start did what was asked.
        std::fputs("orvadex: already running; its window was brought forward\n", stderr);
        return 0;
    }
    // Until the very end, past the steps of the exit.
    Platform::QuitSignals quitSignals;
    const int result = run(app, quitSignals);
    AppConfig::release();
    return result;
}
