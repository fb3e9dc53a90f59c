#pragma once

#include "window_base.h"

#include <QAbstractNativeEventFilter>
#include <QPointer>

#include <functional>

class Dialog_Base;
class FeaturePageOpener;
class MainWindowMenu;
class MainWindowUpdatePrompt;
class MainWindowWorkers;
class Widget_ControlPanel;
class Widget_StatusBar;
class Widget_StatusWidget;
class ZkDockWidget;
struct FeaturePageKind;
struct WindowStatus;
namespace MainWindowClosing {
struct ExitCase;
}

// The console's one main window: menu bar, home page, bottom alarm area, the feature pages,
// the background workers, the saved layout, the shut-down and the update prompts.
class Window_Main : public Window_Base, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit Window_Main(QWidget *parent = nullptr);
    ~Window_Main() override;

    // The first main window constructed; null before.
    static Window_Main *instance();
    // The local record-file player's frame; null while no player is registered.
    static Dialog_Base *playerDialog();

    void startWizard();
    // The exit as after Yes, asked of nobody (the system ends the session, a service manager
    // stops the console): an open question ends and counts as Yes; a dialog that must end by
    // itself is waited for. Nothing once the exit has begun.
    void exitWithoutQuestion();
    void enableUpgradePrompt();
    void startAutoUpdate();
    // Shows the file player and, for a non-empty path, opens the file at position (µs since 1970).
    static void openVideoFile(const QString &path, quint64 position = 0);

    void showHomePage();
    void saveWindows();
    void restoreWindows();

    // Replaces the shut-down's logout of every device of the devices model (tests).
    static void setLogoutAllDevices(std::function<void()> logout);
    // The exit question; returns the frame's result (0 is Yes). Tests replace it.
    static void setExitQuestionHandler(std::function<int(int messageId)> handler);
    // Starts the update client on its thread; null when this build has none.
    static void setUpdateClientFactory(std::function<QObject *()> factory);
    // What enableUpgradePrompt switches on: device management's firmware-upgrade window.
    static void setUpgradePromptHandler(std::function<void()> handler);

    // The system's events before they become Qt's: a click on the close button while a modal
    // dialog blocks the window.
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    MainWindowMenu *mainMenu() const { return m_menu; }
    Widget_ControlPanel *homePage() const { return m_home; }
    ZkDockWidget *dock() const { return m_dock; }
    Widget_StatusBar *statusBar() const { return m_statusBar; }
    Widget_StatusWidget *statusWidget() const { return m_statusWidget; }
    MainWindowWorkers *workers() const { return m_workers; }
    FeaturePageOpener *pageOpener() const { return m_opener; }
    MainWindowUpdatePrompt *updatePrompt() const { return m_update; }
    bool askOnExit() const { return m_bAskOnExit; }
    bool liveViewRestored() const { return m_bLiveViewRestored; }
    Dialog_Base *pictureFrame() const { return m_pictureFrame; }

signals:
    // The exit was agreed: its steps begin now, there is no way back.
    void exitBegun();
    // The operator agreed to the exit and everything was stopped: the process may end now.
    void exitAccepted();
    void quitSig();
    void recordStop();
    void updateOrNotRequest(bool update);

public slots:
    void openPictureResponse();
    void ShowMessage(const QString &drive);
    void addLocalRecordSavepathRes();

private slots:
    void closeResponse();
    void openVideoResponse();
    void openLogFileResponse();
    void switchUserResponse();
    void openwizardResponse();
    void openmanualResponse();
    void openaboutResponse();
    void openContactUsResponse();
    void controlpanelResponse();
    void mainviewResponse();
    void playbackResponse();
    void logResponse();
    void systemConfigureationResponse();
    void importConfigurationResponse();
    void ExportConfigurationResponse();
    void accountResponse();
    void deviceResponse();
    void importResponse();
    void systemResponse();
    void fileResponse();
    void eMapResponse();
    void localplayBackResponse();
    void localRecordSchedule();
    void AlarmConfigResponse();
    void btnAlarmClicked();
    void btnEventClicked();
    void btnClearClicked();
    void btnAutoHideClicked(bool status);
    void btnMaxClicked();
    void btnHideClicked(bool status);
    void btnAlarmSoundClicked(bool bopen);
    void configChangedResponse(const QString &key, const QVariant &value);
    void DirFullShowMsg();
    void downloadAppFinishResponse(const QString &path);
    void updateCommandResponse(int value);
    void closeUpdateResponse();
    void DevInfoResponse();
    void closePagesUserMayNotOpen();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createDialogsAndWorkers();
    void createStatusArea();
    void createMenuBar();
    void connectSignals();
    void showKind(QWidget *window, QWidget *page, const QString &icon, const QString &title);
    void restoreWindow(const WindowStatus &status);
    void runSettingsDialog(int titleId);
    void runFileDialog(int filterId, int titleId);
    void toast(const QString &text);
    // The window the exit question stands over: an open dialog, else the window of a busy page.
    QWidget *exitQuestionWindow(const MainWindowClosing::ExitCase &exitCase, QWidget *modal);

    MainWindowMenu *m_menu = nullptr;
    Widget_ControlPanel *m_home = nullptr;
    ZkDockWidget *m_dock = nullptr;
    Widget_StatusBar *m_statusBar = nullptr;
    Widget_StatusWidget *m_statusWidget = nullptr;
    bool m_bInitialAutoHide = false;
    bool m_bInitialCollapsed = true;
    bool m_bAskOnExit = true;
    bool m_bLiveViewRestored = false;
    Dialog_Base *m_pictureFrame = nullptr; // modeless, kept for the whole process
    MainWindowWorkers *m_workers = nullptr;
    FeaturePageOpener *m_opener = nullptr;
    MainWindowUpdatePrompt *m_update = nullptr;
    bool m_bClosed = false;
    bool m_bClosing = false;          // inside closeEvent (the exit question may be open)
    bool m_bExitBegun = false;
    bool m_bBlocked = false;          // a modal dialog blocks this window
};
