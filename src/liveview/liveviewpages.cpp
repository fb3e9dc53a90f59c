#include "liveviewpages.h"

#include "widget_mainview.h"
#include "zkliveviewhooks.h"

#include "mainwindow/mainwindow_featurepages.h"

namespace {

Widget_MainView *liveOf(QWidget *page)
{
    return qobject_cast<Widget_MainView *>(page);
}

} // namespace

void registerLiveViewPages()
{
    ZKLiveViewHooks::ensureInstalled();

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
}
