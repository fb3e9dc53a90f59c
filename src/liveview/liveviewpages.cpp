#include "liveviewpages.h"

#include "previewvideo.h"
#include "widget_mainview.h"
#include "zkliveviewhooks.h"
#include "zkvideoscreen.h"

#include "common/model_servicelocator.h"
#include "db/zkusersmodel.h"
#include "device/alarmui/zkalarmpopuphost.h"
#include "mainwindow/mainwindow_featurepages.h"

#include <QVBoxLayout>

namespace {

// The live picture of an alarm pop-up. It plays outside every grid, so it never registers as
// the pane of its channel, and it ends its stream before it goes.
class AlarmLivePreview : public QWidget
{
public:
    explicit AlarmLivePreview(ZKGroupChannel *channel)
    {
        setObjectName(QStringLiteral("alarmPopupPicture"));
        setFixedSize(ZKAlarmPopupWindowHost::kContentWidth, ZKAlarmPopupWindowHost::kContentHeight);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_video = new PreviewVideo(nullptr, this);
        layout->addWidget(m_video);
        m_video->bindChannel(channel);
        m_video->startPreview();
    }
    ~AlarmLivePreview() override { m_video->stopPreview(); }

private:
    PreviewVideo *m_video = nullptr;
};

Widget_MainView *liveOf(QWidget *page)
{
    return qobject_cast<Widget_MainView *>(page);
}

// What device sessions ask of the live pages themselves (the panes answer in ZKLiveViewHooks).
class LivePageHooks : public ZKChainedHooks
{
public:
    // After the distributor closed the other sounds, each page's volume button shows what its
    // selected pane now does.
    void refreshLiveSoundButtons() override
    {
        for (Widget_MainView *page : Widget_MainView::allPages())
            page->refreshSoundButton();
        next()->refreshLiveSoundButtons();
    }
};

// A switch of user must not hand the previous user's live panes to the next one: the users
// model asks whether any live page shows a channel and closes them all once the switch is sure.
void installSwitchUserHooks()
{
    ZKUsersModel *users = Model_ServiceLocator::usersModel();
    if (!users)
        return;
    ZKUsersModel::SwitchHooks hooks;
    hooks.hasOpenChannels = [] {
        for (Widget_MainView *page : Widget_MainView::allPages())
            if (page->hasOpenedVideo())
                return true;
        return false;
    };
    hooks.closeOpenChannels = [] {
        // A full stop: nothing is remembered to reopen for the next user.
        for (Widget_MainView *page : Widget_MainView::allPages())
            page->videoScreen()->stopAllPreview();
    };
    users->addSwitchHooks("liveview", hooks);
}

} // namespace

void registerLiveViewPages()
{
    installSwitchUserHooks();
    ZKLiveViewHooks::ensureInstalled();
    // Lives for the process, like the panes' hooks.
    static auto *pageHooks = new LivePageHooks;
    if (!pageHooks->isInstalled())
        pageHooks->install();

    FeaturePageKind page;
    page.objectName = FeaturePages::objectNameOf(FeaturePages::MainView);
    page.create = [](QWidget *mainWindow) -> QWidget * { return new Widget_MainView(mainWindow); };
    page.hostWindow = [](QWidget *p) -> QWidget * {
        Widget_MainView *live = liveOf(p);
        return live ? live->ownerWindow() : nullptr;
    };
    page.setHostWindow = [](QWidget *p, QWidget *window) {
        if (Widget_MainView *live = liveOf(p))
            live->setOwnerWindow(window);
    };
    page.isBusy = [](QWidget *p) {
        Widget_MainView *live = liveOf(p);
        return live && live->hasOpenedVideo();
    };
    page.stopAll = [](QWidget *p) {
        if (Widget_MainView *live = liveOf(p))
            live->mutexStopAllPreview();
    };
    page.saveState = [](QWidget *p) {
        Widget_MainView *live = liveOf(p);
        return live ? live->saveState() : QVariantMap();
    };
    page.restoreState = [](QWidget *p, const QVariantMap &state) {
        if (Widget_MainView *live = liveOf(p))
            live->restoreState(state);
    };
    page.openAllGroups = [](QWidget *p) {
        if (Widget_MainView *live = liveOf(p))
            live->openAllGroups();
    };
    FeaturePages::registerKind(page);

    ZKAlarmPopupWindowHost::setContentFactory([](ZKGroupChannel *channel) -> QWidget * {
        return channel ? new AlarmLivePreview(channel) : nullptr;
    });
}
