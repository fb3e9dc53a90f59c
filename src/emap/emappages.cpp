/*
 * Registers the map page with the main window as a set of callbacks, so the window can create it,
 * move it between host windows and save its state without knowing its class. It also supplies the
 * content of alarm pop-ups.
 */
#include "emappages.h"

#include "widget_emap.h"
#include "zkpreviewvideoforemap.h"

#include "device/alarmui/zkalarmpopuphost.h"
#include "mainwindow/mainwindow_featurepages.h"

namespace {

// Gives null for a null page or one of another class; the callbacks then do nothing or return an
// empty value.
widget_Emap *emapOf(QWidget *page)
{
    return qobject_cast<widget_Emap *>(page);
}

} // namespace

void registerEmapPages()
{
    FeaturePageKind page;
    page.objectName = FeaturePages::objectNameOf(FeaturePages::Emap);
    page.create = [](QWidget *mainWindow) -> QWidget * { return new widget_Emap(mainWindow); };
    page.hostWindow = [](QWidget *p) -> QWidget * {
        widget_Emap *emap = emapOf(p);
        return emap ? emap->parentWindow() : nullptr;
    };
    page.setHostWindow = [](QWidget *p, QWidget *window) {
        if (widget_Emap *emap = emapOf(p))
            emap->setParentWindow(window);
    };
    page.closePreview = [](QWidget *p) {
        if (widget_Emap *emap = emapOf(p))
            emap->closePreviewWindow();
    };
    page.saveState = [](QWidget *p) {
        widget_Emap *emap = emapOf(p);
        return emap ? QVariantMap{{QStringLiteral("emapIDIndex"), emap->currentMapId()}} : QVariantMap();
    };
    page.restoreState = [](QWidget *p, const QVariantMap &state) {
        widget_Emap *emap = emapOf(p);
        // The key is checked first, because a missing value would convert to 0 and be taken for a
        // map id.
        if (emap && state.contains(QStringLiteral("emapIDIndex")))
            emap->showMapById(state.value(QStringLiteral("emapIDIndex")).toInt());
    };
    FeaturePages::registerKind(page);

    ZKAlarmPopupWindowHost::setContentFactory([](ZKGroupChannel *channel) -> QWidget * {
        return channel ? new ZKPreviewVideoForEmap(channel, nullptr) : nullptr;
    });
}
