/*
 * Registers the log page with the main window: its object name and three capture-free functions,
 * which create the widget and read or set its host window; a widget of another class yields null
 * or is left alone.
 */
#include "logpages.h"
#include "widget_log.h"

#include "mainwindow/mainwindow_featurepages.h"

void registerLogPages()
{
    FeaturePageKind page;
    page.objectName = FeaturePages::objectNameOf(FeaturePages::Log);
    page.create = [](QWidget *mainWindow) -> QWidget * { return new Widget_Log(mainWindow); };
    page.hostWindow = [](QWidget *p) -> QWidget * {
        auto *log = qobject_cast<Widget_Log *>(p);
        return log ? log->hostWindow() : nullptr;
    };
    page.setHostWindow = [](QWidget *p, QWidget *window) {
        if (auto *log = qobject_cast<Widget_Log *>(p))
            log->setHostWindow(window);
    };
    FeaturePages::registerKind(page);
}
