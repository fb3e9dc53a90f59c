#include "playbackpages.h"

#include "widget_playback.h"
#include "widget_playback_filedownload.h"

#include "common/model_servicelocator.h"
#include "db/zkusersmodel.h"
#include "device/session/zksubsystemhooks.h"
#include "mainwindow/mainwindow_featurepages.h"

namespace {

Widget_Playback *playbackOf(QWidget *page)
{
    return qobject_cast<Widget_Playback *>(page);
}

// What device sessions and the live grid ask of the playback pages.
class PlaybackPageHooks : public ZKChainedHooks
{
public:
    void stopPlaybackChannel(ZKGroupChannel *channel) override
    {
        for (Widget_Playback *page : Widget_Playback::allPages())
            page->stopChannelPlayback(channel);
        next()->stopPlaybackChannel(channel);
    }
    void stopAllPlayback() override
    {
        for (Widget_Playback *page : Widget_Playback::allPages())
            page->stopAllPlayback();
        next()->stopAllPlayback();
    }
    void stopPlaybackAndDownloads() override
    {
        // Every running download first, then the playback.
        for (Widget_Playback_FileDownload *dialog : Widget_Playback_FileDownload::busyDialogs())
            dialog->stopdownload();
        for (Widget_Playback *page : Widget_Playback::allPages())
            page->stopAllPlayback();
        next()->stopPlaybackAndDownloads();
    }
    int runningDownloads() override
    {
        return int(Widget_Playback_FileDownload::busyDialogs().size()) + next()->runningDownloads();
    }
    void stopDownloads() override
    {
        for (Widget_Playback_FileDownload *dialog : Widget_Playback_FileDownload::busyDialogs())
            dialog->stopdownload();
        next()->stopDownloads();
    }
    void updatePlaybackStreamTypeControls() override
    {
        for (Widget_Playback *page : Widget_Playback::allPages())
            page->updateStreamTypeVisible();
        next()->updatePlaybackStreamTypeControls();
    }
};

// A switch of user hands nothing of the previous user to the next one: playing cells and
// running downloads count as open channels and close with the others; the cells' channels,
// time lines and the calendar's marks go at every switch.
void installSwitchUserHooks()
{
    ZKUsersModel *users = Model_ServiceLocator::usersModel();
    if (!users)
        return;
    ZKUsersModel::SwitchHooks hooks;
    hooks.hasOpenChannels = [] {
        for (Widget_Playback *page : Widget_Playback::allPages())
            if (page->hasOpenChannels())
                return true;
        return false;
    };
    // Runs after the confirmed close of every view, open channels or not.
    hooks.forgetPreviousUser = [] {
        for (Widget_Playback *page : Widget_Playback::allPages())
            page->forgetUser();
    };
    users->addSwitchHooks("playback", hooks);
}

} // namespace

void registerPlaybackPages()
{
    // Lives for the process, like the other pages' hooks.
    static auto *hooks = new PlaybackPageHooks;
    if (!hooks->isInstalled())
        hooks->install();
    installSwitchUserHooks();

    FeaturePageKind page;
    page.objectName = FeaturePages::objectNameOf(FeaturePages::Playback);
    page.create = [](QWidget *mainWindow) -> QWidget * { return new Widget_Playback(mainWindow); };
    page.hostWindow = [](QWidget *p) -> QWidget * {
        Widget_Playback *playback = playbackOf(p);
        return playback ? playback->ownerWindow() : nullptr;
    };
    page.setHostWindow = [](QWidget *p, QWidget *window) {
        if (Widget_Playback *playback = playbackOf(p))
            playback->setOwnerWindow(window);
    };
    page.isBusy = [](QWidget *p) {
        Widget_Playback *playback = playbackOf(p);
        return playback && playback->isPlaying();
    };
    page.stopAll = [](QWidget *p) {
        if (Widget_Playback *playback = playbackOf(p))
            playback->stopAllPlayback();
    };
    FeaturePages::registerKind(page);
}
