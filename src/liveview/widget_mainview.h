#pragma once

#include "mainviewstatus.h"

#include <QFrame>
#include <QModelIndex>
#include <QPointer>
#include <QVariantMap>
#include <QVector>

#include <functional>

class PreviewVideoFrame;
class QEvent;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class Widget_MainView_Date;
class MainViewActions;
class VideoControlBarManager;
class MainViewTree;
class ScreenSwitchCtrlMenu;
class Widget_MainView_PTZ;
class Widget_MainView_LayoutMenu;
class ZKDevice;
class ZKGroupChannel;
class ZKGroupDevice;
class ZKGroupsModel;
class ZKVideoScreen;

// The live view page: the channel tree beside the grid of live panes, and under both the control
// bar with the date, the page-wide buttons and the sequence and page labels. It turns what the
// operator does in the tree and on the bottom buttons into work of its grid, its panes and the
// devices.
class Widget_MainView : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kDefaultLayoutIndex = 1;
    static constexpr int kLargestLayoutIndex = 17;
    static constexpr int kTreeWidth = 200;
    static constexpr int kControlBarHeight = 60;

    explicit Widget_MainView(QWidget *owner);
    ~Widget_MainView() override;

    // The saved view state in the form the window-layout settings keep it, and back. Bad or
    // missing values read as empty ones.
    static QVariantMap statusToMap(const MainViewStatus &status);
    static MainViewStatus statusFromMap(const QVariantMap &map);
    // Every live page alive, in creation order.
    static QList<Widget_MainView *> allPages();
    // The layout for n channels: the first of layouts 0 to 16 with at least n panes, else 17.
    static int layoutIndexForChannels(int channelCount);

    Q_INVOKABLE QWidget *ownerWindow() const { return m_owner; }
    ZKVideoScreen *videoScreen() const { return m_videoScreen; }
    MainViewTree *groupTree() const { return m_tree; }
    int layoutIndex() const { return m_layoutIndex; }
    bool soundOn() const { return m_soundOn; }
    bool recordAllOn() const { return m_recordAllOn; }
    bool liveAllOn() const { return m_liveAllOn; }
    int shownStreamCode() const;
    MainViewActions *actions() const { return m_actions; }
    VideoControlBarManager *controlBarManager() const { return m_controlBars; }
    // The icon name a bottom button shows now (tests read the page's state through it).
    QString iconNameOf(const QToolButton *button) const;
    QToolButton *button(const char *objectName) const;
    QLabel *infoLabel() const { return m_infoLabel; }
    QLabel *remainTicksLabel() const { return m_remainLabel; }
    Widget_MainView_LayoutMenu *layoutMenu() const { return m_layoutMenu; }
    Widget_MainView_PTZ *ptzPanel() const { return m_ptz; }
    ScreenSwitchCtrlMenu *switchMenu() const { return m_switchMenu; }
    // The delay before a restored page reopens its panes (tests drive it by hand).
    QTimer *restoreTimer() const;

    void getViewStatus(MainViewStatus &status) const;
    void setViewStatus(const MainViewStatus &status);

public slots:
    // Found by name by the main window and its tabs.
    void setOwnerWindow(QWidget *owner);
    bool hasOpenedVideo() const;
    void mutexStopAllPreview();
    void restoreOpenChannels();
    void refreshSoundButton();
    void openAllGroups();
    QVariantMap saveState() const;
    void restoreState(const QVariantMap &state);

    void showLayoutMenu();
    void switchScreenLayout(int index);
    void showGroupList();
    // Stream choice and the tree's device actions are carried out by the page's actions.
    void mainStreamAll();
    void subStreamAll();
    void setDevTimeAll();
    void closeAllChannel();
    void mainStreamAll1(ZKGroupDevice *groupDevice);
    void mainStreamAll1();
    void subStreamAll1(ZKGroupDevice *groupDevice);
    void subStreamAll1();
    void mobileStreamAll1(ZKGroupDevice *groupDevice);
    void mobileStreamAll1();
    void remoteConfig();
    void devDualTalk(bool checked);
    void twowayAudio();
    void mainStream(ZKGroupChannel *channel);
    void mainStream();
    void subStream(ZKGroupChannel *channel);
    void subStream();
    void mobileStream(ZKGroupChannel *channel);
    void mobileStream();
    void subscribeAlarm(bool checked);
    void doSwitchAllStreamMode();
    void openAllChannel(ZKGroupDevice *groupDevice, const QModelIndex &index);
    void openAllChannel(ZKGroupDevice *groupDevice);
    void openAllChannel();
    void syncCurrentVideo(const QModelIndex &index);
    void doTreeItemDoubleClicked(const QModelIndex &index);
    void doSyncCurrentTreeIndex(const QModelIndex &index);
    void doCurVideoStatusChanged(PreviewVideoFrame *pane);
    void doSoundButtonClicked();
    void doRecordButtonClicked();
    void doCaptureButtonClicked();
    void doStopAllClicked();
    void showScreenAutoSwitchMenu();
    void ChangeScreenLayout(int chCount);
    void updateSoundBtnStatus(bool bopen);

protected:
    void customEvent(QEvent *event) override;

private slots:
    void reopenSavedPanes();

private:
    void buildForm();
    void connectPieces();
    void connectTreeActions();
    void applyEdition();
    void setIcon(QToolButton *button, const QString &name);
    QToolButton *addBarButton(const char *objectName, const QString &icon, int tipId);
    ZKGroupsModel *groupsModel() const;
    ZKGroupChannel *channelOfIndex(const QModelIndex &index) const;
    ZKGroupDevice *groupDeviceOfIndex(const QModelIndex &index) const;
    // True when the device may be used now; otherwise runs the forced password change.
    bool passwordAccepted(ZKDevice *device);
    void resetSoundButton();
    bool brand() const;
    bool flag(int n) const;

    QPointer<QWidget> m_owner;
    QVector<int> m_paneCounts;
    int m_layoutIndex = kDefaultLayoutIndex;
    bool m_soundOn = false;
    bool m_recordAllOn = false;
    bool m_liveAllOn = false;

    ZKVideoScreen *m_videoScreen = nullptr;
    MainViewTree *m_tree = nullptr;
    Widget_MainView_PTZ *m_ptz = nullptr;
    QPushButton *m_btnShow = nullptr;
    QStackedWidget *m_stack = nullptr;
    QFrame *m_controlBar = nullptr;
    QHBoxLayout *m_barLayout = nullptr;
    Widget_MainView_Date *m_date = nullptr;
    QToolButton *m_btnVideoMode = nullptr;
    QToolButton *m_btnFullScreen = nullptr;
    QToolButton *m_btnLayout = nullptr;
    QToolButton *m_btnStopAll = nullptr;
    QToolButton *m_btnRecording = nullptr;
    QToolButton *m_btnCapture = nullptr;
    QToolButton *m_btnPrev = nullptr;
    QToolButton *m_btnNext = nullptr;
    QToolButton *m_btnAutoSwitch = nullptr;
    QToolButton *m_btnVolume = nullptr;
    QToolButton *m_btnOriginal = nullptr;
    QLabel *m_remainLabel = nullptr;
    QLabel *m_infoLabel = nullptr;
    Widget_MainView_LayoutMenu *m_layoutMenu = nullptr;
    ScreenSwitchCtrlMenu *m_switchMenu = nullptr;
    MainViewActions *m_actions = nullptr;
    VideoControlBarManager *m_controlBars = nullptr;
};
