/*
 * Builds the console's main window, brings back the saved windows and pages, and takes the program
 * down in order when it closes. The constructor makes dialogs and workers first, then the menu,
 * home page and alarm dock, then restores the layout, and connects its menu and button signals
 * last. Menu actions and home page buttons end in small response slots that ask the page opener
 * for a page or run a dialog. Opener, restore, save and exit all work on the same m_pageList.
 * closeEvent only describes the exit steps as callbacks, and MainWindowClosing::run calls them;
 * the flags for asking, closing, begun and closed decide how a repeated or unattended close
 * behaves.
 */
#include "window_main.h"
#include "common/zklogcategories.h"

#include "mainwindow_closing.h"
#include "mainwindow_featurepages.h"
#include "mainwindow_menu.h"
#include "mainwindow_savedwindows.h"
#include "mainwindow_updateprompt.h"
#include "mainwindow_workers.h"
#include "about.h"
#include "shellpages.h"
#include "statusareahooks.h"
#include "widget_controlpanel.h"
#include "widget_statusbar.h"
#include "widget_statuswidget.h"
#include "widget_tabwidget.h"
#include "widget_titlebar.h"
#include "zkdockwidget.h"

#include "account/widget_account_lock.h"
#include "account/widget_account_login.h"
#include "common/appconfig.h"
#include "common/appidentity.h"
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "common/zkselfupdate.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkusersmodel.h"
#include "db/zkusertable.h"
#include "device/session/model_alarms.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "localrecord/zklocaldiskinfo.h"
#include "localrecord/zklocalrecordrunninginfomodel.h"
#include "localrecord/zklocalrecordschedule.h"
#include "log/zklog.h"
#include "log/zklogwriter.h"
#include "platform/x11events.h"
#include "widgets/contactus.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/windowfront.h"
#include "widgets/zkitemdelegate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QAbstractEventDispatcher>
#include <QCursor>
#include <QDialog>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {

// Set at the end of the first main window's constructor and cleared by that window's destructor. A
// second Window_Main made while the first lives does not replace it.
Window_Main *g_instance = nullptr;
// Made without a parent and shared by later main windows, so it can outlive the one that made it.
// The QPointer turns null if the dialog is destroyed, and the next main window then makes a new
// one.
QPointer<Dialog_Base> g_playerDialog;

// A static inside a function exists from its first use, so a setter may run before any window is
// made. The function is empty until set, and closeEvent then logs out through the devices model;
// setting an empty function brings that default back.
std::function<void()> &logoutAllDevices()
{
    static std::function<void()> logout;
    return logout;
}

// Takes the message id of the exit case and answers ResultDone for yes. While it is set,
// closeEvent shows no question of its own.
std::function<int(int)> &exitQuestion()
{
    static std::function<int(int)> handler;
    return handler;
}

// The object it returns is moved to a thread and deleted when that thread finishes, so it must
// have no parent, must not be owned elsewhere, and needs a StartUpdate() slot.
std::function<QObject *()> &updateClientFactory()
{
    static std::function<QObject *()> factory;
    return factory;
}

std::function<void()> &upgradePrompt()
{
    static std::function<void()> handler;
    return handler;
}

// These numbers are text ids, turned into words by uiText at the moment of use. The edition flags
// and the viewer size further down are not text ids.
constexpr int kHomeTitle = 1319;
constexpr int kLiveTitle = 1305;
constexpr int kDockTabTitle = 1346;
constexpr int kPictureTitle = 1317;
constexpr int kPlayerTitle = 1318;
constexpr int kLogFileTitle = 1343;
constexpr int kSwitchUserTitle = 1329;
constexpr int kWizardTitle = 1345;
constexpr int kAboutTitle = 1340;
constexpr int kContactTitle = 2093;
constexpr int kSettingsTitle = 1330;
constexpr int kSystemTitle = 1352;
constexpr int kDiskShortText = 1341;
constexpr int kSavePathText = 1342;
constexpr int kSingleUserText = 1344;
constexpr int kDirFullText = 1347;
// This text is filled in with the title of the dialog the exit waits for, so it needs a place for
// one argument.
constexpr int kExitWaitsText = 8866;
constexpr int kImportFilter = 1348;
constexpr int kImportTitle = 1349;
constexpr int kExportFilter = 1350;
constexpr int kExportTitle = 1351;
// This and the next two are indices for AppConfig::editionFlag, not text ids.
constexpr int kTealSkinFlag = 48;
constexpr int kPartnerEditionC = 9;
constexpr int kBrandEdition = 18;
constexpr QSize kPictureViewerSize{800, 600};

QIcon iconOf(const QString &name)
{
    return QIcon(Model_ServiceLocator::iconPath(name));
}

// The company whose name on its own sets the partner family: its manual is not offered.
bool isPartnerFamilyCompany(const QString &companyName)
{
    // Starts at zero so that an empty profile table leads straight to the false below.
    int count = 0;
    const EditionProfile *profiles = editionProfiles(&count);
    for (int i = 0; i < count; ++i) {
        const EditionProfile &p = profiles[i];
        // All conditions must hold for the same profile: withFlag15 set, flags 0 and 1 both zero,
        // and the exact name, case included. A profile with the right name but flags[0] = 1 is
        // passed over and the search goes on.
        if (p.withFlag15 && p.flags[0] == 0 && p.flags[1] == 0
            && companyName == QLatin1String(p.companyName))
            return true;
    }
    return false;
}

// Calls a parameterless slot or invokable of a page whose class is not known here: "openAllGroups"
// is looked up as "openAllGroups()". A null page or a missing method does nothing, and the direct
// call has finished when this returns.
void callByName(QWidget *page, const char *method)
{
    if (page && page->metaObject()->indexOfMethod(QByteArray(method) + "()") >= 0)
        QMetaObject::invokeMethod(page, method, Qt::DirectConnection);
}

// Told as a damaged settings file is: on standard error and, on a screen, in a warning box,
// here once the window is up.
void tellDamagedLayout(QWidget *window, const QString &message)
{
    // Written before the platform test, so a run without a screen still leaves a trace of the
    // damage.
    qWarning("orvadex: %s", qPrintable(message));
    // On these platforms nobody could answer a modal box, and the program would wait in it.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    // The zero timer fires from the event loop, after the constructor that is restoring the layout
    // has returned. With the window as its context it is dropped if the window goes first.
    QTimer::singleShot(0, window, [window, message] { QMessageBox::warning(window, programDisplayName(QCoreApplication::applicationFilePath()), message); });
}

} // namespace

Window_Main::Window_Main(QWidget *parent)
    : Window_Base(parent)
{
    // The main window is this one, whatever secondary windows the restore makes.
    if (!Window_Base::mainWindow() || Window_Base::mainWindow() == this || !g_instance)
        Window_Base::setMainWindow(this);
    // Read by closeEvent. exitWithoutQuestion and the update installer clear it before they close
    // the window.
    m_bAskOnExit = true;
    // The opener gets the address of m_pageList, so the pages it adds are the ones saved and
    // closed here. It must exist before restoreWindows, which creates pages through it. Pages to
    // be shown come back through showKind.
    m_opener = new FeaturePageOpener(this, &m_pageList,
                                     [this](QWidget *window, QWidget *page, const QString &icon,
                                            const QString &title) { showKind(window, page, icon, title); });
    // The order matters: createStatusArea uses the initial dock state set in the first call, and
    // restoreWindows needs the home page, the title bar menu and the dock to exist.
    createDialogsAndWorkers();
    createStatusArea();
    restoreWindows();
    connectSignals();
    // Installed once everything the filter reads has been built; the destructor takes it out
    // again.
    qApp->installNativeEventFilter(this);
    if (!g_instance)
        g_instance = this;
}

Window_Main::~Window_Main()
{
    // Goes first, so that no native event reaches a window that is half destroyed.
    qApp->removeNativeEventFilter(this);
    qCDebug(lcMainWindow, "~Window_Main");
    if (!m_bClosed && m_workers) {
        // Destroyed without a close: the workers still stop and their threads end.
        emit quitSig();
    }
    // Needed on both paths; after a normal close the threads have already been joined by
    // closeEvent.
    if (m_workers)
        m_workers->joinAll();
    // The opener holds a pointer into m_pageList. That list belongs to the base class and is still
    // alive here.
    delete m_opener;
    if (g_instance == this)
        g_instance = nullptr;
}

Window_Main *Window_Main::instance()
{
    return g_instance;
}

// Null when no file player is registered or when its dialog has been destroyed, so callers must
// test it.
Dialog_Base *Window_Main::playerDialog()
{
    return g_playerDialog;
}

void Window_Main::setLogoutAllDevices(std::function<void()> logout)
{
    logoutAllDevices() = std::move(logout);
}

void Window_Main::setExitQuestionHandler(std::function<int(int)> handler)
{
    exitQuestion() = std::move(handler);
}

void Window_Main::setUpdateClientFactory(std::function<QObject *()> factory)
{
    updateClientFactory() = std::move(factory);
}

void Window_Main::setUpgradePromptHandler(std::function<void()> handler)
{
    upgradePrompt() = std::move(handler);
}

// ---------------------------------------------------------------------------------------------
// Construction

void Window_Main::createDialogsAndWorkers()
{
    // The first two values are handed to the status bar in createStatusArea; the third must be
    // false before the first window is restored.
    m_bInitialAutoHide = false;
    m_bInitialCollapsed = true;
    m_bLiveViewRestored = false;

    // Null when this build holds no picture viewer; the frame is then not made, and
    // openPictureResponse tests for that.
    if (const FeatureDialogs::Dialog *viewer = FeatureDialogs::dialog(FeatureDialogs::PictureViewer)) {
        // The last argument is false for the dialogs in this class that are opened with show() and
        // true for those run with exec().
        m_pictureFrame = new Dialog_Base(viewer->create(), uiText(kPictureTitle), nullptr, false);
        m_pictureFrame->setFixedSize(kPictureViewerSize);
        m_pictureFrame->hide();
    }
    // A later main window finds the dialog of the earlier one and uses it again.
    if (!g_playerDialog) {
        if (const FeatureDialogs::Dialog *player = FeatureDialogs::dialog(FeatureDialogs::FilePlayer)) {
            // The concrete type of the content is not known here, so its closeRsp() slot is looked
            // up by name and linked with the string form of connect. Content without the slot is
            // still framed and shown.
            Widget_DialogBase *content = player->create();
            g_playerDialog = new Dialog_Base(content, uiText(kPlayerTitle), nullptr, false);
            // Closing the player stops its playback.
            if (content && content->metaObject()->indexOfSlot("closeRsp()") >= 0)
                connect(g_playerDialog.data(), SIGNAL(sendCloseReq()), content, SLOT(closeRsp()));
        }
    }

    m_workers = new MainWindowWorkers(this);
    // The log writer keeps a thread of its own (started here when main has not yet).
    startLogWriter();
    // The writer already runs on its own thread, so it is adopted with its quit slot rather than
    // started like the two workers below. That way quitAll and joinAll cover it too.
    m_workers->adopt(ZKLogWriter::instance(), &ZKLogWriter::wmQuit);

    ZKLocalDiskInfo *guard = ZKLocalDiskInfo::getInstance();
    // Connected before the worker starts, so its first message is not lost. A signal emitted on
    // the worker's thread is queued and ShowMessage runs on this window's thread, where touching
    // widgets is allowed.
    connect(guard, &ZKLocalDiskInfo::showMessageRequest, this, &Window_Main::ShowMessage);
    m_workers->start(guard, &ZKLocalDiskInfo::doWork, &ZKLocalDiskInfo::wmQuit, QStringLiteral("ZKLocalDiskInfo"));

    ZKLocalRecordOperator *recorder = ZKLocalRecordOperator::getInstance();
    connect(recorder, &ZKLocalRecordOperator::addLocalRecordSavepath, this, &Window_Main::addLocalRecordSavepathRes);
    ZKLocalRecordRunningInfoModel *recordInfo = ZKLocalRecordRunningInfoModel::getInstance();
    // Both outlive the window: a later main window must not connect them twice, or each report
    // (which the model takes over) would be handed in twice.
    connect(recorder, &ZKLocalRecordOperator::localRecordStatusChanegeReq, recordInfo,
            &ZKLocalRecordRunningInfoModel::localRecordStatusChanegeRes, Qt::UniqueConnection);
    connect(recorder, &ZKLocalRecordOperator::removeChannelReq, recordInfo,
            &ZKLocalRecordRunningInfoModel::removeChannel, Qt::UniqueConnection);
    // A video notification opens its file in the local record-file player.
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        connect(helper, &Model_MsgHelper::openVideoFileRequest, this,
                [](const QString &path) { Window_Main::openVideoFile(path); });
    // Comes after all the recorder's connections above, so that no early status report is missed.
    m_workers->start(recorder, &ZKLocalRecordOperator::doWork, &ZKLocalRecordOperator::quitWork,
                     QStringLiteral("ZKLocalRecordOperator"));
}

void Window_Main::createStatusArea()
{
    createMenuBar();
    m_home = new Widget_ControlPanel(this);
    // Object names are keys here: saveWindows passes them to FeaturePages::viewTypeOf to decide
    // how a page is recorded.
    m_home->setObjectName(QStringLiteral("controlpanel"));
    // Made without a parent; the dock takes it in as its top widget below.
    m_statusBar = new Widget_StatusBar(m_bInitialAutoHide, m_bInitialCollapsed, nullptr);
    m_statusWidget = new Widget_StatusWidget(this);
    m_statusWidget->setColumnWidth();
    m_dock = new ZkDockWidget(this);
    m_dock->setObjectName(QStringLiteral("alarm"));
    m_dock->setTopWidget(m_statusBar);
    m_dock->setBodyWidget(m_statusWidget);
    m_pOuterLayout->addWidget(m_dock);
    // Puts the dock in its starting place and shows or hides the list. It is called by hand
    // because the status bar's signals are not connected yet.
    btnHideClicked(m_statusBar->isCollapsed());
}

void Window_Main::createMenuBar()
{
    using A = MainWindowMenu;
    // Decides which menu entries this build can serve: dialogs are looked up by their enum value,
    // pages by their object name. Entries not listed, such as Exit, Lock and About, fall to the
    // default and are offered.
    const auto available = [](MainWindowMenu::Action action) {
        switch (action) {
        case A::OpenPicture: return FeatureDialogs::isAvailable(FeatureDialogs::PictureViewer);
        case A::OpenVideo: return FeatureDialogs::isAvailable(FeatureDialogs::FilePlayer);
        case A::Settings: return FeatureDialogs::isAvailable(FeatureDialogs::Settings);
        case A::Wizard: return FeatureDialogs::isAvailable(FeatureDialogs::Wizard);
        case A::Account: return FeaturePages::isAvailable(QStringLiteral("account"));
        case A::ImportGroup: return FeaturePages::isAvailable(QStringLiteral("import"));
        case A::LiveView: return FeaturePages::isAvailable(QStringLiteral("mainview"));
        case A::RemotePlayback: return FeaturePages::isAvailable(QStringLiteral("playback"));
        case A::LocalPlayback: return FeaturePages::isAvailable(QStringLiteral("localplayback"));
        case A::LocalRecordSchedule: return FeaturePages::isAvailable(QStringLiteral("localrecordschedule"));
        case A::Emap: return FeaturePages::isAvailable(QStringLiteral("emap"));
        default: return true;
        }
    };
    m_menu = new MainWindowMenu(this, AppConfig::instance(), available,
                                {action1024(), action1280(), fullScreenAction()});
    // Full screen wins over a size: with fullScreen set and a windowSize of 1280 x 1024, the
    // full-screen action is marked. Any size other than 1280 x 1024, or no configuration at all,
    // marks 1024 x 768. The restore that follows can change the mark through showRestoredSize.
    const AppConfig *config = AppConfig::instance();
    if (config && config->fullScreen.value())
        markSizeAction(fullScreenAction());
    else if (config && config->windowSize.value() == kSize1280)
        markSizeAction(action1280());
    else
        markSizeAction(action1024());
    insertTitleBarWidget(m_menu->menuBar());
}

void Window_Main::connectSignals()
{
    using A = MainWindowMenu;
    connect(this, &Window_Base::closeWindowRequest, this, &Window_Main::closeResponse);
    // One row per menu entry. The slots take no argument, so the checked flag of triggered is
    // dropped. A new entry needs a row here and, if it may be missing from a build, a case in
    // createMenuBar.
    const std::pair<A::Action, void (Window_Main::*)()> actionSlots[] = {
        {A::OpenPicture, &Window_Main::openPictureResponse},
        {A::OpenVideo, &Window_Main::openVideoResponse},
        {A::OpenLogFile, &Window_Main::openLogFileResponse},
        {A::SwitchUser, &Window_Main::switchUserResponse},
        {A::Settings, &Window_Main::systemConfigureationResponse},
        {A::ImportConfiguration, &Window_Main::importConfigurationResponse},
        {A::ExportConfiguration, &Window_Main::ExportConfigurationResponse},
        {A::AlarmConfiguration, &Window_Main::AlarmConfigResponse},
        {A::Account, &Window_Main::accountResponse},
        {A::ImportGroup, &Window_Main::importResponse},
        {A::HomePage, &Window_Main::controlpanelResponse},
        {A::LiveView, &Window_Main::mainviewResponse},
        {A::RemotePlayback, &Window_Main::playbackResponse},
        {A::LocalPlayback, &Window_Main::localplayBackResponse},
        {A::LocalRecordSchedule, &Window_Main::localRecordSchedule},
        {A::Emap, &Window_Main::eMapResponse},
        {A::Wizard, &Window_Main::openwizardResponse},
        {A::Manual, &Window_Main::openmanualResponse},
        {A::About, &Window_Main::openaboutResponse},
        {A::Contact, &Window_Main::openContactUsResponse},
    };
    for (const auto &[action, slot] : actionSlots)
        connect(m_menu->action(action), &QAction::triggered, this, slot);
    connect(m_menu->action(A::Exit), &QAction::triggered, this, &Window_Main::CloseButtonClicked);
    connect(m_menu->action(A::Lock), &QAction::triggered, this, &Window_Main::LockButtonClicked);
    // The same signal makes the remaining pages apply the new user's rights, so this slot only has
    // to deal with pages he may not open at all.
    if (ZKUsersModel *users = Model_ServiceLocator::usersModel())
        connect(users, &ZKUsersModel::curUserChangeSingal, this, &Window_Main::closePagesUserMayNotOpen);

    connect(m_statusBar, &Widget_StatusBar::AlarmClicked, this, &Window_Main::btnAlarmClicked);
    connect(m_statusBar, &Widget_StatusBar::EventClicked, this, &Window_Main::btnEventClicked);
    connect(m_statusBar, &Widget_StatusBar::ClearClicked, this, &Window_Main::btnClearClicked);
    connect(m_statusBar, &Widget_StatusBar::AutoHideClicked, this, &Window_Main::btnAutoHideClicked);
    connect(m_statusBar, &Widget_StatusBar::MaxClicked, this, &Window_Main::btnMaxClicked);
    connect(m_statusBar, &Widget_StatusBar::HideClicked, this, &Window_Main::btnHideClicked);
    connect(m_dock, &ZkDockWidget::hide, m_statusBar, &Widget_StatusBar::setAutoHide);
    connect(m_statusWidget, &Widget_StatusWidget::alarmInserted, m_statusBar, &Widget_StatusBar::doAlarmInserted);
    connect(m_statusBar, &Widget_StatusBar::AlarmSoundClicked, this, &Window_Main::btnAlarmSoundClicked);

    // The home page shares its slots with the menu where both offer the same thing. The log,
    // device, file, system and device information requests have no row in the menu table above.
    connect(m_home, &Widget_ControlPanel::mainviewRequest, this, &Window_Main::mainviewResponse);
    connect(m_home, &Widget_ControlPanel::playbackRequest, this, &Window_Main::playbackResponse);
    connect(m_home, &Widget_ControlPanel::logRequest, this, &Window_Main::logResponse);
    connect(m_home, &Widget_ControlPanel::accountRequest, this, &Window_Main::accountResponse);
    connect(m_home, &Widget_ControlPanel::deviceRequest, this, &Window_Main::deviceResponse);
    connect(m_home, &Widget_ControlPanel::systemRequest, this, &Window_Main::systemResponse);
    connect(m_home, &Widget_ControlPanel::importRequest, this, &Window_Main::importResponse);
    connect(m_home, &Widget_ControlPanel::fileRequest, this, &Window_Main::fileResponse);
    connect(m_home, &Widget_ControlPanel::eMapRequest, this, &Window_Main::eMapResponse);
    connect(m_home, &Widget_ControlPanel::localRecordScheduleReq, this, &Window_Main::localRecordSchedule);
    connect(m_home, &Widget_ControlPanel::localPlayBackRequest, this, &Window_Main::localplayBackResponse);
    connect(m_home, &Widget_ControlPanel::AlarmConfigReq, this, &Window_Main::AlarmConfigResponse);
    connect(m_home, &Widget_ControlPanel::GetDevInfoReq, this, &Window_Main::DevInfoResponse);

    // Two separate stages of the exit: recordStop reaches the recorder alone, quitSig reaches
    // every worker through quitAll. closeEvent hands each of them over as its own step.
    connect(this, &Window_Main::recordStop, ZKLocalRecordOperator::getInstance(), &ZKLocalRecordOperator::quitWork);
    connect(this, &Window_Main::quitSig, m_workers, &MainWindowWorkers::quitAll);

    // The alarm list's record link opens the file player at the alarm's time.
    StatusAreaHooks::setRecordOpener([](const QString &path, const QDateTime &time) {
        // The player takes the position in microseconds. A time 2 s after the epoch gives 2000 ms
        // and so 2000000; a time before the epoch is raised to 0 first, as the unsigned cast would
        // otherwise make it a huge number.
        Window_Main::openVideoFile(path, quint64(qMax<qint64>(0, time.toMSecsSinceEpoch())) * 1000);
    });

    // The update prompt gets its dialog, close and toast from here as functions, so it needs to
    // know nothing of this window.
    MainWindowUpdatePrompt::Ops ops;
    ops.confirm = [](const QString &message) {
        Dialog_Base frame(new Widget_ConfirmBox(message), uiText(MainWindowUpdatePrompt::kOfferTitle), nullptr, true);
        return frame.exec() == ResultDone;
    };
    // The installer waits for the console to end: nothing is left to ask.
    ops.closeApplication = [this] {
        // Must be cleared first: close() runs closeEvent before it returns, and that reads the
        // flag.
        m_bAskOnExit = false;
        close();
    };
    ops.notify = [this](const QString &text) { toast(text); };
    m_update = new MainWindowUpdatePrompt(ops, this);
    connect(m_update, &MainWindowUpdatePrompt::updateOrNotRequest, this, &Window_Main::updateOrNotRequest);
}

// The callback given to the page opener. A window that is null or not a Window_Base is ignored,
// and the page is then not shown.
void Window_Main::showKind(QWidget *window, QWidget *page, const QString &icon, const QString &title)
{
    if (auto *base = qobject_cast<Window_Base *>(window))
        base->showPage(page, iconOf(icon), title);
}

void Window_Main::toast(const QString &text)
{
    // Without a message helper the text goes to the log output, so a toast raised early or in a
    // reduced setup is still recorded.
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        helper->showText(text);
    else
        qInfo("%s", qPrintable(text));
}

// ---------------------------------------------------------------------------------------------
// Pages

void Window_Main::showHomePage()
{
    // Opens the home page, or brings it back when it was closed or pushed out of the tab bar; the
    // restore relies on it for both.
    showPage(m_home, iconOf(QStringLiteral("controlpanel")), uiText(kHomeTitle));
}

void Window_Main::controlpanelResponse()
{
    showHomePage();
}

void Window_Main::mainviewResponse()
{
    // Live view and map have openers of their own, which are told the window to open in. The pages
    // below are opened by object name alone.
    m_opener->openLiveView(this);
}

void Window_Main::eMapResponse()
{
    m_opener->openEmap(this);
}

// These names must match the object names of the registered page kinds; createMenuBar asks for the
// same names when it decides what to offer.
void Window_Main::playbackResponse() { m_opener->openPage(QStringLiteral("playback")); }
void Window_Main::importResponse() { m_opener->openPage(QStringLiteral("import")); }
void Window_Main::logResponse() { m_opener->openPage(QStringLiteral("log")); }
void Window_Main::accountResponse() { m_opener->openPage(QStringLiteral("account")); }
void Window_Main::deviceResponse() { m_opener->openPage(QStringLiteral("device")); }
void Window_Main::fileResponse() { m_opener->openPage(QStringLiteral("file")); }
void Window_Main::localplayBackResponse() { m_opener->openPage(QStringLiteral("localplayback")); }
void Window_Main::localRecordSchedule() { m_opener->openPage(QStringLiteral("localrecordschedule")); }
void Window_Main::AlarmConfigResponse() { m_opener->openPage(QStringLiteral("alarmconfig")); }
void Window_Main::DevInfoResponse() { m_opener->openPage(QStringLiteral("deviceinfo")); }

// ---------------------------------------------------------------------------------------------
// Dialogs

void Window_Main::openPictureResponse()
{
    if (m_pictureFrame)
        m_pictureFrame->show();
}

void Window_Main::openVideoResponse()
{
    // An empty path brings the player forward without opening a file.
    openVideoFile(QString(), 0);
}

// Needs no main window, as it works on the shared player dialog; the alarm list and the video
// notifications come in here too. Without a player it does nothing.
void Window_Main::openVideoFile(const QString &path, quint64 position)
{
    Dialog_Base *frame = g_playerDialog;
    if (!frame)
        return;
    frame->show();
    const FeatureDialogs::Dialog *player = FeatureDialogs::dialog(FeatureDialogs::FilePlayer);
    // The file is handed over after the frame is shown, and only when there is a path, a content
    // widget and a registered openFile hook.
    if (!path.isEmpty() && frame->contentWidget() && player && player->openFile)
        player->openFile(frame->contentWidget(), path, position);
}

void Window_Main::openLogFileResponse()
{
    const FeatureDialogs::Dialog *viewer = FeatureDialogs::dialog(FeatureDialogs::LogFileViewer);
    if (!viewer)
        return;
    // The dialog lives on the stack: exec blocks until it is closed, and the frame is gone when
    // the slot returns.
    Dialog_Base frame(viewer->create(), uiText(kLogFileTitle), nullptr, true);
    frame.exec();
}

// Another user logged in: what he may not open from the menu does not stay open for him. The
// pages that stay apply his rights themselves on the same signal.
void Window_Main::closePagesUserMayNotOpen()
{
    // A copy, because closing a page can change m_pageList while the loop runs. The contains test
    // below skips pages that an earlier close already took away, whose pointers must not be used.
    const QList<QWidget *> pages = m_pageList;
    for (QWidget *page : pages) {
        if (!page || !m_pageList.contains(page))
            continue;
        const FeaturePageKind *kind = FeaturePages::kind(page->objectName());
        // A page without a registered kind, or one the new user may open, stays.
        if (!kind || FeaturePages::mayOpen(kind->objectName))
            continue;
        qCInfo(lcMainWindow) << "closing" << kind->objectName << "page: the logged-in user may not open it";
        // Playing or streaming ends before the page is closed, while the page is still whole.
        if (ShellPages::isBusy(page))
            ShellPages::stopBusy(page);
        // Tells whether some window's page stack held the page. Secondary windows are searched
        // too, as a tab can have been dragged into one.
        bool held = false;
        for (Window_Base *window : Window_Base::windows()) {
            if (window->tabWidget()->pageStack()->indexOf(page) >= 0) {
                window->tabWidget()->closePage(page);
                held = true;
                break;
            }
        }
        // No window holds the page, so no tab will dispose of it. It leaves the list first, so
        // that the list never keeps a deleted pointer.
        if (!held) {
            m_pageList.removeAll(page);
            delete page;
        }
    }
}

void Window_Main::switchUserResponse()
{
    // The inner block ends the life of the table object before the login dialog starts its own
    // loop.
    int users = 0;
    {
        ZKUserTable table;
        users = table.userCount();
    }
    // With one user, or none counted, there is nobody to switch to; a toast says so instead of
    // opening the dialog.
    if (users <= 1) {
        toast(uiText(kSingleUserText));
        return;
    }
    auto *login = new Widget_Account_Login(nullptr);
    Dialog_Base frame(login, uiText(kSwitchUserTitle), nullptr, true);
    frame.raise();
    frame.activateWindow();
    login->focusUserName();
    frame.setStayOnTop(true);
    frame.exec();
}

void Window_Main::openwizardResponse()
{
    const FeatureDialogs::Dialog *wizard = FeatureDialogs::dialog(FeatureDialogs::Wizard);
    if (!wizard)
        return;
    // With this flag the wizard is shown without blocking the caller; otherwise it runs as a modal
    // dialog on the stack.
    if (AppConfig::editionFlag(kBrandEdition)) {
        auto *frame = new Dialog_Base(wizard->create(), uiText(kWizardTitle), nullptr, false);
        frame->setStayOnTop(false);
        frame->show();
        frame->activateWindow();
        // Nothing keeps a pointer to this frame, so it must delete itself when it is closed.
        frame->setAttribute(Qt::WA_DeleteOnClose);
        return;
    }
    Dialog_Base frame(wizard->create(), uiText(kWizardTitle), nullptr, true);
    frame.exec();
}

void Window_Main::openmanualResponse()
{
    const AppConfig *config = AppConfig::instance();
    // Leaves without a message. With no configuration the company is unknown and the manual is
    // offered.
    if (config && isPartnerFamilyCompany(config->companyName))
        return;
    const QString folder = QCoreApplication::applicationDirPath();
    const QString file = AppConfig::editionFlag(kPartnerEditionC) ? QStringLiteral("USER_MANUAL_C.pdf")
                                                : QStringLiteral("USER_MANUAL_EN.pdf");
    // A local file URL, encoded as such (spaces, '#').
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder + QLatin1Char('/') + file));
}

void Window_Main::openaboutResponse()
{
    const bool teal = AppConfig::editionFlag(kTealSkinFlag);
    // Both branches are cast to the common base because the conditional operator needs one type
    // for its two results.
    Widget_DialogBase *content = teal ? static_cast<Widget_DialogBase *>(new About_VORNIK(nullptr))
                                      : static_cast<Widget_DialogBase *>(new About(nullptr));
    Dialog_Base frame(content, uiText(kAboutTitle), nullptr, true);
    if (teal)
        frame.setStyleSheet(QStringLiteral("color:white"));
    frame.activateWindow();
    frame.exec();
}

void Window_Main::openContactUsResponse()
{
    Dialog_Base frame(new ContactUs(nullptr), uiText(kContactTitle), nullptr, true);
    frame.activateWindow();
    frame.exec();
}

// Shared by the menu's settings entry and the home page's system button, which open the same
// dialog under different titles. Does nothing when the build holds no settings dialog.
void Window_Main::runSettingsDialog(int titleId)
{
    const FeatureDialogs::Dialog *settings = FeatureDialogs::dialog(FeatureDialogs::Settings);
    if (!settings)
        return;
    Dialog_Base frame(settings->create(), uiText(titleId), nullptr, true);
    frame.exec();
}

void Window_Main::systemConfigureationResponse()
{
    runSettingsDialog(kSettingsTitle);
}

void Window_Main::systemResponse()
{
    runSettingsDialog(kSystemTitle);
}

void Window_Main::runFileDialog(int filterId, int titleId)
{
    auto *files = new QFileDialog(nullptr, QString(), QString(), QString());
    // The platform's own dialog would open as a separate window. Qt's version is an ordinary
    // widget, which the frame can hold and the item delegate can paint.
    files->setOption(QFileDialog::DontUseNativeDialog);
    files->setNameFilter(uiText(filterId));
    files->setItemDelegate(new ZkItemDelegate(files));
    Dialog_Base frame(files, uiText(titleId), nullptr, true);
    frame.exec(); // the chosen file is not used
}

void Window_Main::importConfigurationResponse()
{
    runFileDialog(kImportFilter, kImportTitle);
}

void Window_Main::ExportConfigurationResponse()
{
    runFileDialog(kExportFilter, kExportTitle);
}

void Window_Main::startWizard()
{
    // Goes through the menu action rather than calling the slot, so an automatic start takes the
    // same way as the operator's click and ends in openwizardResponse.
    m_menu->action(MainWindowMenu::Wizard)->activate(QAction::Trigger);
}

// ---------------------------------------------------------------------------------------------
// Toasts and the bottom area

void Window_Main::ShowMessage(const QString &)
{
    // The text that came with the signal is dropped; the operator sees the translated disk message
    // instead.
    toast(uiText(kDiskShortText));
}

void Window_Main::addLocalRecordSavepathRes()
{
    toast(uiText(kSavePathText));
}

void Window_Main::DirFullShowMsg()
{
    toast(uiText(kDirFullText));
}

void Window_Main::configChangedResponse(const QString &key, const QVariant &value)
{
    // Reacts to this one key, and only when it turns true; false and other keys are ignored.
    // Triggering the action lets the menu mark and the window change together.
    if (key == QLatin1String("mainwindow/fullscreen") && value.toBool())
        fullScreenAction()->trigger();
}

void Window_Main::btnAlarmClicked()
{
    // The alarm button relies on index 0 and the event button on index 1, so the order of the
    // pages in the status widget must stay as it is.
    m_statusWidget->setCurrentIndex(0);
}

void Window_Main::btnEventClicked()
{
    m_statusWidget->setCurrentIndex(1);
}

void Window_Main::btnClearClicked()
{
    if (Model_Alarms *alarms = Model_Alarms::instance())
        alarms->clearAlarms();
    // Sets the column widths again after the clearing, as createStatusArea does for the new list.
    m_statusWidget->setColumnWidth();
}

void Window_Main::btnAutoHideClicked(bool) {}

// Moves the alarm area from the bottom of the window into a tab of its own.
void Window_Main::btnMaxClicked()
{
    m_statusBar->setButtonsVisible(false);
    // Set before showPage: the move can cause a resize, and btnHideClicked must by then know to
    // leave the dock alone.
    m_statusBar->setInTab(true);
    // A collapsed strip has its list hidden, and in the tab the list is what the operator wants to
    // see.
    m_statusWidget->show();
    // Undoes the fixed height set by btnHideClicked. Without these two lines the dock would keep
    // the height of the strip inside the tab.
    m_dock->setMinimumHeight(0);
    m_dock->setMaximumHeight(QWIDGETSIZE_MAX);
    // Nothing covers the bottom of the inner frame any more, so the pages may use all of it.
    innerFrame()->layout()->setContentsMargins(0, 0, 0, 0);
    showPage(m_dock, iconOf(QStringLiteral("mainview")), uiText(kDockTabTitle));
}

// A status of true means collapsed: the dock shrinks to its bar and the list is hidden. It is also
// called after each resize, because the dock is placed by hand.
void Window_Main::btnHideClicked(bool status)
{
    // The parent test catches a dock already taken over by a page stack, whose coordinates are no
    // longer those of this window.
    if (!m_dock || m_statusBar->inTab() || m_dock->parentWidget() != this)
        return; // in a tab the page stack places it
    // The rectangle is worked out from the size of this window and is in its coordinates.
    const QRect rect = ZkDockWidget::dockRect(size(), status);
    m_dock->setFixedHeight(rect.height());
    m_dock->setGeometry(rect);
    m_statusWidget->setVisible(!status);
}

void Window_Main::btnAlarmSoundClicked(bool bopen)
{
    StatusAreaHooks::applySound(bopen);
}

void Window_Main::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The inner frame keeps the full height of the window; the dock is laid over its lower end.
    innerFrame()->setFixedHeight(height());
    // The status bar is null until createStatusArea has made it. Afterwards the dock must follow
    // each new size in its current state.
    if (m_statusBar)
        btnHideClicked(m_statusBar->isCollapsed());
}

// ---------------------------------------------------------------------------------------------
// Saving and restoring

void Window_Main::saveWindows()
{
    // Collects the ids of the active devices, which restoreWindows switches on again. Without a
    // groups model the stored list is left as it was instead of being emptied.
    if (ZKGroupsModel *groups = Model_ServiceLocator::groupsModel()) {
        QVariantList subscribed;
        for (const ZKGroup *group : groups->groups())
            for (const ZKGroupDevice *device : group->devices())
                if (device->active)
                    subscribed.append(device->ID);
        if (AppConfig *config = AppConfig::instance())
            config->alarmSubscribedDevices.setValue(subscribed);
    }

    // Windows are found through their pages, so the home page must be in the list for the window
    // holding it to get a record when no other page is open.
    if (!m_pageList.contains(m_home))
        m_pageList.append(m_home);
    // The two lists run in parallel: windows[i] is described by records[i], and the second loop
    // relies on that. Three pages spread over two windows give two entries in each list.
    QList<QWidget *> windows;
    QList<WindowStatus> records;
    for (QWidget *page : std::as_const(m_pageList)) {
        if (!page)
            continue;
        QWidget *window = page->window();
        if (windows.contains(window))
            continue;
        auto *base = qobject_cast<Window_Base *>(window);
        windows.append(window);
        WindowStatus status;
        // Read before hide() below, since a hidden window is no longer the active one.
        status.isCurWindow = window->isActiveWindow();
        // The frameless windows maximise by covering the screen's free area, which the
        // system does not count as full screen: the window's own flag says it. A window manager
        // may maximise a window too (its keys, or a window that came larger than the screen):
        // that comes back as full screen as well.
        const bool systemMaximised = window->isMaximized() || window->isFullScreen();
        status.isFullScreen = systemMaximised || (base && base->isMaximised());
        status.isMainWindow = !base || !base->isSecondary();
        // The tabs in the bar reach to this order; pages after it sit in the hidden-pages menu.
        status.maxTabIndex = base ? base->tabWidget()->lastTabOrder() : 0;
        // A covering window must be saved with the geometry it returns to. Its present geometry
        // would come back as a normal window of full-screen size.
        if (base && base->isMaximised())
            status.windowGeometry = base->unmaximisedGeometry(); // what un-maximising returns to
        else if (systemMaximised && window->normalGeometry().isValid())
            status.windowGeometry = window->normalGeometry(); // where the system un-maximises it to
        else
            status.windowGeometry = QRect(window->mapToGlobal(QPoint(0, 0)), window->normalGeometry().size());
        records.append(status);
        // Hides every listed window as it goes, so this belongs to the exit and cannot serve as a
        // save in mid-session.
        window->hide();
    }
    // A second pass, once every window has its record. Hiding changes neither the page's window
    // nor the current tab, so both can still be read.
    for (QWidget *page : std::as_const(m_pageList)) {
        if (!page)
            continue;
        const int w = int(windows.indexOf(page->window()));
        auto *base = qobject_cast<Window_Base *>(page->window());
        if (w < 0 || !base)
            continue;
        ViewStatus view;
        view.isCurView = base->tabWidget()->pageStack()->currentWidget() == page;
        // Compared with maxTabIndex on restore: with a last tab order of 4, a page of order 6
        // comes back in the hidden-pages menu and one of order 4 in the bar.
        view.order = base->tabWidget()->indexOf(page);
        view.viewType = FeaturePages::viewTypeOf(page->objectName());
        if (view.viewType < 0)
            continue; // the alarm area in a tab is not a page of the layout
        if (const FeaturePageKind *kind = FeaturePages::kind(page->objectName())) {
            if (view.viewType == FeaturePages::MainView && kind->saveState)
                view.mainViewStates.append(kind->saveState(page));
            if (view.viewType == FeaturePages::Emap) {
                // The kind's own hook comes first; a page without it is asked by method name. A
                // state without the key yields map id 0.
                if (kind->saveState)
                    view.emapIds.append(kind->saveState(page).value(QStringLiteral("emapIDIndex")).toInt());
                else if (page->metaObject()->indexOfMethod("currentMapId()") >= 0) {
                    int id = 0;
                    // The return value is written into id during the call, which works only with a
                    // direct connection.
                    QMetaObject::invokeMethod(page, "currentMapId", Qt::DirectConnection, Q_RETURN_ARG(int, id));
                    view.emapIds.append(id);
                }
            }
        }
        records[w].views.append(view);
    }
    // Owned here; QSettings writes out whatever is pending when it is destroyed at the end of this
    // function.
    std::unique_ptr<QSettings> settings(SavedWindows::openStatusSettings());
    SavedWindows::saveWindowStatus(*settings, records);
}

void Window_Main::restoreWindows()
{
    std::unique_ptr<QSettings> settings(SavedWindows::openStatusSettings());
    QString layoutWarning;
    // A damaged file gives a warning text as well as whatever records could be had, so the start
    // goes on either way.
    const QList<WindowStatus> records = SavedWindows::restoreWindowStatus(*settings, &layoutWarning);
    if (!layoutWarning.isEmpty())
        tellDamagedLayout(this, layoutWarning);
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    // No records means a first start or a layout that could not be used: home page, a computed
    // size and all devices subscribed. Without a primary screen an area of 1024 x 768 is assumed.
    if (records.isEmpty()) {
        showHomePage();
        const QScreen *screen = QGuiApplication::primaryScreen();
        showRestoredSize(SavedWindows::firstStartGeometry(screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768)));
        if (groups)
            for (ZKGroup *group : groups->groups())
                for (ZKGroupDevice *device : group->devices())
                    device->setActive(true); // a first start subscribes every device
        return;
    }
    if (groups) {
        // Without a configuration the list is empty and no device is switched on here.
        const QVariantList ids = AppConfig::instance() ? AppConfig::instance()->alarmSubscribedDevices.value()
                                                       : QVariantList();
        for (const QVariant &id : ids) {
            const qint64 wanted = id.toLongLong();
            for (ZKGroup *group : groups->groups()) {
                for (ZKGroupDevice *device : group->devices()) {
                    if (device->ID == wanted) {
                        device->setActive(true);
                        // Leaves the current group only. The remaining groups are still searched,
                        // so a device listed in several of them is switched on in each.
                        break;
                    }
                }
            }
        }
    }
    for (const WindowStatus &status : records) {
        restoreWindow(status);
        // With autoLive set, the live pages in the list open all their groups, through the kind's
        // hook or, lacking one, by method name.
        if (AppConfig::instance() && AppConfig::instance()->autoLive.value()) {
            for (QWidget *page : std::as_const(m_pageList)) {
                if (!page || page->objectName() != QLatin1String("mainview"))
                    continue;
                const FeaturePageKind *kind = FeaturePages::kind(page->objectName());
                if (kind && kind->openAllGroups)
                    kind->openAllGroups(page);
                else
                    callByName(page, "openAllGroups");
            }
        }
    }
}

void Window_Main::restoreWindow(const WindowStatus &saved)
{
    // A copy, because the views are sorted in place and the caller's records are constant. Tabs
    // are appended one by one, so sorting gives back their saved order.
    WindowStatus status = saved;
    SavedWindows::sortViewsByOrder(status.views);
    Window_Base *window = this;
    if (!status.isMainWindow) {
        // Made without a parent so that it is a top-level window of its own; the first record
        // marked as main is applied to this window instead.
        window = new Window_Base(nullptr);
        window->makeSecondaryWindow();
    }
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    // The saved size, wholly on the screen it lands on; full screen covers that screen's free
    // area and goes back to it.
    const QRect normal(status.windowGeometry.topLeft(), SavedWindows::restoredSize(status));
    // The normal size is set before going full screen, so the window has something to return to.
    window->showRestoredSize(SavedWindows::keepOnScreens(normal, areas));
    if (status.isFullScreen)
        window->showFullScreenResponse();
    window->show();

    for (int i = 0; i < status.views.size(); ++i) {
        // The flag is a member and stays set: once one window had a live view, the windows
        // restored after it do not open another through autoLive.
        if (status.views.at(i).viewType == FeaturePages::MainView)
            m_bLiveViewRestored = true;
    }
    if (!m_bLiveViewRestored && AppConfig::instance() && AppConfig::instance()->autoLive.value())
        mainviewResponse();

    // The tab in use comes back by its page, not by its position: a live page made for
    // "autolive", a kind this build lacks or tabs that no longer fit the bar all move positions.
    QWidget *current = nullptr;
    // Kept for the case below where the current page has no tab in the bar and must be shown anew
    // with its icon and title.
    QIcon currentIcon;
    QString currentTitle;
    for (int i = 0; i < status.views.size(); ++i) {
        const ViewStatus &view = status.views.at(i);
        if (view.viewType == FeaturePages::ControlPanel) {
            if (window == this)
                tabWidget()->appendRestoredTab(m_home, iconOf(QStringLiteral("controlpanel")), uiText(kHomeTitle));
            else
                showHomePage(); // always in the main window
            if (view.isCurView)
                current = m_home;
        } else if (const FeaturePageKind *kind = FeaturePages::kindOfViewType(view.viewType);
                   kind && FeaturePages::mayOpen(kind->objectName)) {
            // May give null, and the view is then passed over like an unknown kind.
            QWidget *page = m_opener->createPage(*kind);
            if (page && view.isCurView) {
                current = page;
                currentIcon = iconOf(kind->icon);
                currentTitle = kind->restoredTitle();
            }
            if (page) {
                // The page must know its window before any state is restored into it. A kind
                // without a setter of its own is entered in the shell table instead.
                FeaturePages::setHostWindow(page, window);
                if (!kind->setHostWindow)
                    ShellPages::setHostWindow(page, window);
                if (view.viewType != FeaturePages::MainView && view.viewType != FeaturePages::Emap)
                    m_opener->rememberPage(page);
                // Pages past the last tab that was in the bar go back to the hidden-pages menu, so
                // the saved split between bar and menu is kept.
                if (view.order > status.maxTabIndex)
                    window->addHiddenPage(page, iconOf(kind->icon), kind->restoredTitle());
                else
                    window->tabWidget()->appendRestoredTab(page, iconOf(kind->icon), kind->restoredTitle());
                if (view.viewType == FeaturePages::MainView && kind->restoreState)
                    for (const QVariantMap &state : view.mainViewStates)
                        kind->restoreState(page, state);
                if (view.viewType == FeaturePages::Emap) {
                    // Each saved id is shown in turn, through the hook if the kind has one,
                    // otherwise by the method name that goes with currentMapId in saveWindows.
                    for (int id : view.emapIds) {
                        if (kind->restoreState)
                            kind->restoreState(page, {{QStringLiteral("emapIDIndex"), id}});
                        else if (page->metaObject()->indexOfMethod("showMapById(int)") >= 0)
                            QMetaObject::invokeMethod(page, "showMapById", Qt::DirectConnection, Q_ARG(int, id));
                    }
                }
            }
        }
        // a kind this build does not hold is skipped
    }
    if (current) {
        const int tab = window->tabBar()->indexOfPage(current);
        if (tab >= 0)
            window->tabBar()->setCurrentIndex(tab);
        else if (current == m_home)
            showHomePage(); // pushed into the hidden-tabs menu by later tabs: back in the bar
        else
            window->showPage(current, currentIcon, currentTitle);
    } else if (window->tabBar()->count() > 0) {
        // Reached when the page in use could not be restored, for instance because the new user
        // may not open it; the first tab stands in for it.
        window->tabBar()->setCurrentIndex(0);
    }
    // Left until all tabs are in and the current one is chosen, as the fit depends on the whole
    // set.
    window->tabWidget()->fitRestoredTabs();
}

// ---------------------------------------------------------------------------------------------
// Closing

void Window_Main::closeResponse()
{
    close();
}

namespace {

// The modal dialogs open now, the topmost first (the exit's question is not yet among them).
QList<QDialog *> openModalDialogs()
{
    QList<QDialog *> dialogs;
    // Each pass adds one dialog that is not yet listed, so the loop ends when none is left. A
    // message box over the settings dialog gives the box first, then the settings. An active modal
    // widget that is no QDialog ends the search.
    for (QWidget *top = QApplication::activeModalWidget(); top;) {
        auto *dialog = qobject_cast<QDialog *>(top);
        if (!dialog || dialogs.contains(dialog))
            break;
        dialogs.append(dialog);
        // The next one down: hidden for a moment, the top one no longer counts.
        QWidget *below = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *d = qobject_cast<QDialog *>(w);
            if (d && !dialogs.contains(d) && d->isVisible() && d->windowModality() != Qt::NonModal)
                below = d;
        }
        top = below;
    }
    return dialogs;
}

// A dialog that cannot be left while it works (the console's lock, a file being written).
bool holdsItsClose(const QDialog *dialog)
{
    // Only the program's own frames carry this flag; a plain Qt dialog gives false and can be
    // rejected.
    const auto *frame = qobject_cast<const Dialog_Base *>(dialog);
    return frame && frame->m_bBlockClose;
}

} // namespace

QWidget *Window_Main::exitQuestionWindow(const MainWindowClosing::ExitCase &exitCase, QWidget *modal)
{
    // Over what the operator looks at and the question names: an open dialog stands over every
    // window; then the window a busy page sits in, a window of its own before the main window.
    if (modal)
        return modal;
    // The order gives the preference: busy live pages, then remote playback, then local playback.
    // The last two may be null, which the loop skips.
    QList<QWidget *> named;
    for (QWidget *page : exitCase.busyLive)
        named << page;
    named << exitCase.playback << exitCase.localPlayback;
    QWidget *found = nullptr;
    for (QWidget *page : std::as_const(named)) {
        if (!page)
            continue;
        // The recorded host comes first, and its top-level window is used; the page's own window
        // serves when no host is known.
        QWidget *window = FeaturePages::hostWindow(page);
        window = window ? window->window() : page->window();
        if (!window || !window->isVisible())
            continue;
        // A visible window other than this one wins at once, while this one is only remembered.
        // With live video here and playback in a second window, the question stands over the
        // second window.
        if (window != this)
            return window;
        if (!found)
            found = window;
    }
    return found ? found : this;
}

bool Window_Main::event(QEvent *event)
{
    // Qt sends these two events when a modal dialog starts and stops blocking the window. The
    // native filter needs the flag to know when ordinary clicks and closes do not arrive.
    if (event->type() == QEvent::WindowBlocked)
        m_bBlocked = true;
    else if (event->type() == QEvent::WindowUnblocked)
        m_bBlocked = false;
    return Window_Base::event(event);
}

bool Window_Main::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    // A modal dialog (Remote Configuration) blocks this window: the system drops the operator's
    // click on the close button, and the window manager's close request, before they become a
    // close. Seen here, they ask for the exit all the same, and the question says what the open
    // dialog means for it.
    if (!m_bBlocked || m_bClosed || !isVisible())
        return false;
    if (Platform::isLeftButtonRelease(eventType, message)) {
        // Being inside the rectangle is not enough: widgetAt also makes sure that no dialog lies
        // over the button at that point.
        QWidget *button = titleBar()->closeButton();
        if (button->isVisible() && button->rect().contains(button->mapFromGlobal(QCursor::pos()))
            && QApplication::widgetAt(QCursor::pos()) == button)
            QMetaObject::invokeMethod(this, &Window_Main::closeResponse, Qt::QueuedConnection);
        // Every path returns false, so the event goes on to Qt as usual; the filter only listens.
        // The close itself is queued and runs from the event loop, not from inside the filter.
        return false;
    }
    if (Platform::isCloseRequest(eventType, message, quint32(winId())))
        QMetaObject::invokeMethod(this, &Window_Main::closeResponse, Qt::QueuedConnection);
    return false;
}

// Ends the program with nobody asked. It may have to wait for something, and then arranges to be
// called again instead of blocking.
void Window_Main::exitWithoutQuestion()
{
    // Cleared before any early return, so that a question already open or a close still to come
    // sees it.
    m_bAskOnExit = false;
    // Once the exit is agreed or done there is nothing left to start, which also ends the repeated
    // calls queued below.
    if (m_bClosed || m_bExitBegun)
        return;
    // The lock keeps operators out of a console that now ends: it goes, and the exit follows
    // once its loop has returned.
    if (endConsoleLock()) {
        QMetaObject::invokeMethod(this, &Window_Main::exitWithoutQuestion, Qt::QueuedConnection);
        return;
    }
    for (QDialog *dialog : openModalDialogs()) {
        if (holdsItsClose(dialog)) {
            // Queued, so the dialog's own loop can unwind first, and single-shot, so a frame that
            // is used again does not ask for another exit.
            connect(dialog, &QDialog::finished, this, &Window_Main::exitWithoutQuestion,
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
            return;
        }
    }
    // closeEvent is still on the stack here. Calling close() now would nest a second exit inside
    // the first.
    if (m_bClosing) {
        // Asked from the question's own loop: the question ends, and the close it belongs to goes
        // on as after Yes. Whatever else was open there (the note that the exit waits) ends too,
        // and the exit is asked again from the loop below.
        if (auto *question = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            question->reject();
        QMetaObject::invokeMethod(this, &Window_Main::exitWithoutQuestion, Qt::QueuedConnection);
        return;
    }
    close();
}

void Window_Main::closeEvent(QCloseEvent *event)
{
    // The exit steps have run already; a further close is simply accepted.
    if (m_bClosed) {
        QWidget::closeEvent(event);
        return;
    }
    m_bClosing = true;
    // Resets the flag on every way out of this function, the refused exits included.
    const auto closing = qScopeGuard([this] { m_bClosing = false; });
    // Taken before the question opens, so the question itself is never among the dialogs to be
    // closed.
    const QList<QDialog *> dialogs = openModalDialogs();
    for (QDialog *dialog : dialogs) {
        if (holdsItsClose(dialog)) {
            // It ends by itself (an unlock, a file written): the exit waits for it, and says so.
            event->ignore();
            ShellPages::inform(uiText(kExitWaitsText).arg(dialog->windowTitle()), dialog);
            return;
        }
    }
    const auto kindHook = [](QWidget *page) { return FeaturePages::kind(page->objectName()); };
    // Says how each step is done for this window; which steps run, and in what order, is decided
    // by MainWindowClosing::run. The lambdas may refer to locals because run returns before this
    // function does.
    MainWindowClosing::Steps steps;
    // The kind's own test decides if it has one, even when it says no; the shell's general test is
    // used only for kinds without it. Stopping below follows the same rule.
    const auto busy = [kindHook](QWidget *page) {
        const FeaturePageKind *kind = kindHook(page);
        return kind && kind->isBusy ? kind->isBusy(page) : ShellPages::isBusy(page);
    };
    const auto stop = [kindHook](QWidget *page) {
        const FeaturePageKind *kind = kindHook(page);
        if (kind && kind->stopAll)
            kind->stopAll(page);
        else
            ShellPages::stopBusy(page);
    };
    steps.liveHasVideo = busy;
    steps.playbackPlays = busy;
    steps.localPlaybackPlays = busy;
    steps.closeMapPreview = [kindHook](QWidget *page) {
        const FeaturePageKind *kind = kindHook(page);
        if (kind && kind->closePreview)
            kind->closePreview(page);
        else
            callByName(page, "closePreviewWindow");
    };
    // A dialog can end and be deleted while the question is open, so each is held by a QPointer
    // and tested before use.
    QList<QPointer<QDialog>> openDialogs;
    for (QDialog *dialog : dialogs)
        openDialogs << dialog;
    steps.confirm = [this, &openDialogs](const MainWindowClosing::ExitCase &exitCase,
                                         const std::function<void()> &agreed) {
        if (exitQuestion())
            return exitQuestion()(exitCase.messageId) == ResultDone;
        // Said as things are when it is asked; the downloads again whenever a download dialog
        // starts or ends them while it is open.
        MainWindowClosing::Running asked;
        // These four are fixed when the question is asked, while downloads and open dialogs are
        // read anew each time the text is built.
        asked.live = !exitCase.busyLive.isEmpty();
        asked.playback = exitCase.playback;
        asked.localPlayback = exitCase.localPlayback;
        asked.localRecording = subsystemHooks()->runningLocalRecords() > 0;
        const auto text = [&asked, &openDialogs] {
            MainWindowClosing::Running running = asked;
            running.downloads = subsystemHooks()->runningDownloads();
            for (const QPointer<QDialog> &dialog : std::as_const(openDialogs))
                if (dialog)
                    running.openDialogs << MainWindowClosing::describeDialog(dialog);
            return MainWindowClosing::exitQuestionText(running);
        };
        // The first entry is the topmost dialog; it takes precedence over the windows of the busy
        // pages.
        QWidget *over = exitQuestionWindow(exitCase, openDialogs.isEmpty() ? nullptr : openDialogs.constFirst().data());
        // The window the question speaks of comes forward: the click on this window's close
        // button brought this one over it.
        if (over->isMinimized())
            over->showNormal();
        WindowFront::raiseAndActivate(over);
        // One question at a time, and only its answer ends the program: a close of this window
        // or of one that holds a page the question names, while it is open (the button again,
        // the window manager, the program), brings it forward instead.
        QList<QWidget *> held{this};
        // The window itself and the pages named in the question are watched; either playback entry
        // may be null.
        held << exitCase.busyLive << exitCase.playback << exitCase.localPlayback;
        MainWindowClosing::QuestionCloseGuard guard(
            held, [] { WindowFront::raiseAndActivate(QApplication::activeModalWidget()); });
        ShellPages::Asking asking;
        asking.onYes = agreed;
        asking.message = text;
        asking.follow = MainWindowClosing::followDownloadDialogs;
        // exitWithoutQuestion ends the question by rejecting it, which is not ResultDone. It has
        // cleared m_bAskOnExit by then, so the return below still counts as agreement.
        const bool yes = ShellPages::ask(text(), over, asking) == ResultDone;
        // An exit asked of nobody ended the question meanwhile.
        return yes || !m_bAskOnExit;
    };
    steps.closeDialogs = [&openDialogs] {
        // Agreed: the open dialogs end as their Cancel ends them, the topmost first.
        for (const QPointer<QDialog> &dialog : std::as_const(openDialogs))
            if (dialog && dialog->isVisible())
                dialog->reject();
    };
    steps.saveWindows = [this] { saveWindows(); };
    steps.stopLive = stop;
    steps.stopPlayback = stop;
    steps.stopLocalPlayback = stop;
    steps.stopDownloads = [] { subsystemHooks()->stopDownloads(); };
    steps.recordStop = [this] { emit recordStop(); };
    steps.stopAllRecords = [] { ZKLocalRecordOperator::getInstance()->stopAllRecords(); };
    steps.stopAlarmActions = [] {
        if (Model_Alarms *alarms = Model_Alarms::instance())
            alarms->stopAllAlarmActions();
    };
    steps.logoutDevices = [] {
        // A handler that was set replaces the devices model completely; both are never used
        // together.
        if (logoutAllDevices()) {
            logoutAllDevices()();
            return;
        }
        // Together, so that the exit waits for the slowest session rather than for each in turn.
        if (ZKDevicesModel *devices = Model_ServiceLocator::devicesModel())
            devices->logoutAll(0);
    };
    steps.quitWorkers = [this] {
        emit quitSig();          // returns once every worker's quit slot ran
        m_workers->joinAll();    // and their threads end before the process tears down
    };
    // The moment the exit is agreed, in the operator's Yes: no recording begins any more, and
    // from here on nothing may bring this window back.
    steps.refuseNewRecords = [this] {
        // current() may be null and is tested, so ending the program does not depend on a recorder
        // being there.
        if (ZKLocalRecordOperator *engine = ZKLocalRecordOperator::current())
            engine->refuseNewRecords();
        // From here exitWithoutQuestion returns at once, as the exit is already under way.
        m_bExitBegun = true;
        emit exitBegun();
    };
    steps.waitForRecordStarts = [] {
        if (ZKLocalRecordOperator *engine = ZKLocalRecordOperator::current())
            engine->waitForFileStarts();
    };
    // False means the operator declined. The window stays open, and a later close starts again
    // from the beginning.
    if (!MainWindowClosing::run(m_pageList, m_bAskOnExit, steps)) {
        event->ignore();
        return;
    }
    // Tells the destructor that the workers have already been stopped, lets later closes through,
    // and quiets the native filter.
    m_bClosed = true;
    // Nothing of the shell stays on screen: a window the layout did not list (one whose pages
    // all left) would otherwise outlive the exit.
    for (Window_Base *window : Window_Base::windows())
        if (window != this)
            window->hide();
    // Calls QWidget directly and so passes by the base class's close handling; the pages have been
    // dealt with by the steps above.
    QWidget::closeEvent(event);
    // Comes last, so a listener finds the layout saved, the windows hidden and the close accepted.
    emit exitAccepted();
}

// ---------------------------------------------------------------------------------------------
// Update prompts

void Window_Main::enableUpgradePrompt()
{
    // From now on the device firmware-upgrade window shows itself when a device offers one.
    if (upgradePrompt())
        upgradePrompt()();
}

// Picks the client from the factory if one is set, otherwise the built-in updater, and runs it on
// a thread of its own. Without a client no check is made.
void Window_Main::startAutoUpdate()
{
    QObject *client = nullptr;
    if (updateClientFactory()) {
        client = updateClientFactory()();
    } else if (CAppUpdate *update = CAppUpdate::instance()) {
        // Endpoint, account and signing key come from the settings; nothing is built in.
        update->applySettings();
        client = update;
    }
    if (!client)
        return;
    // Connected while the client is still idle, so that no answer from it can be missed.
    m_update->connectClient(client);
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("CAppUpdate"));
    // The client is known only as a QObject, so its StartUpdate() slot is linked by name. It runs
    // on the new thread because the client lives there by then.
    connect(thread, SIGNAL(started()), client, SLOT(StartUpdate()));
    // The client is deleted when its thread finishes, so nothing else may own or delete it.
    connect(thread, &QThread::finished, client, &QObject::deleteLater);
    // Must be called from the thread the client lives in now, and fails for an object with a
    // parent. The start comes after it, so that no work begins on this thread.
    client->moveToThread(thread);
    thread->start(QThread::InheritPriority);
}

// This and the two slots below pass straight on to the update prompt, which keeps the state of the
// update.
void Window_Main::updateCommandResponse(int value)
{
    m_update->updateCommandResponse(value);
}

void Window_Main::downloadAppFinishResponse(const QString &path)
{
    m_update->downloadAppFinishResponse(path);
}

void Window_Main::closeUpdateResponse()
{
    m_update->closeUpdateResponse();
}
