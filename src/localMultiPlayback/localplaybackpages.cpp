#include "localplaybackpages.h"

#include "widget_local_playback.h"

#include "common/model_servicelocator.h"
#include "db/zkusersmodel.h"
#include "device/session/zksubsystemhooks.h"
#include "mainwindow/mainwindow_featurepages.h"

namespace {

widget_local_playback *localPlaybackOf(QWidget *page)
{
    return qobject_cast<widget_local_playback *>(page);
}

// A channel closed everywhere (removed from the device tree, its device deleted) stops the
// panes that play it.
class LocalPlaybackPageHooks : public ZKChainedHooks
{
public:
    void stopLocalPlaybackChannel(ZKGroupChannel *channel) override
    {
        for (widget_local_playback *page : widget_local_playback::allPages())
            page->stopChannel(channel);
        next()->stopLocalPlaybackChannel(channel);
    }
};

// A pane that plays counts as an open channel of the previous user at a switch; the page
// itself stops and empties its panes when the user has changed (curUserChangeRes).
void installSwitchUserHooks()
{
    ZKUsersModel *users = Model_ServiceLocator::usersModel();
    if (!users)
        return;
    ZKUsersModel::SwitchHooks hooks;
    hooks.hasOpenChannels = [] {
        for (widget_local_playback *page : widget_local_playback::allPages())
            if (page->isPlaying())
                return true;
        return false;
    };
    users->addSwitchHooks("localplayback", hooks);
}

} // namespace

void registerLocalPlaybackPages()
{
    static auto *hooks = new LocalPlaybackPageHooks; // lives for the process, like the other pages' hooks
    if (!hooks->isInstalled())
        hooks->install();
    installSwitchUserHooks();

    FeaturePageKind page;
    page.objectName = FeaturePages::objectNameOf(FeaturePages::LocalPlayback);
    page.create = [](QWidget *mainWindow) -> QWidget * { return new widget_local_playback(mainWindow); };
    page.hostWindow = [](QWidget *p) -> QWidget * {
        widget_local_playback *local = localPlaybackOf(p);
        return local ? local->parentWindow() : nullptr;
    };
    page.setHostWindow = [](QWidget *p, QWidget *window) {
        if (widget_local_playback *local = localPlaybackOf(p))
            local->setParentWindow(window);
    };
    page.isBusy = [](QWidget *p) {
        widget_local_playback *local = localPlaybackOf(p);
        return local && local->isPlaying();
    };
    page.stopAll = [](QWidget *p) {
        if (widget_local_playback *local = localPlaybackOf(p))
            local->stopAll();
    };
    FeaturePages::registerKind(page);
}
