/*
 * Registers the alarm configuration page as a page kind: its object name and three functions that
 * create the page and read or change its host window.
 */
#include "alarmpages.h"

#include "mainwindow/mainwindow_featurepages.h"
#include "widget_alarmconfig.h"

void registerAlarmPages()
{
    FeaturePageKind page;
    page.objectName = FeaturePages::objectNameOf(FeaturePages::AlarmConfig);
    page.create = [](QWidget *mainWindow) -> QWidget * {
        auto *config = new Widget_AlarmConfig(mainWindow);
        config->setHostWindow(mainWindow);
        return config;
    };
    // A widget of another class fails the cast and gives null.
    page.hostWindow = [](QWidget *p) -> QWidget * {
        auto *config = qobject_cast<Widget_AlarmConfig *>(p);
        return config ? config->hostWindow() : nullptr;
    };
    page.setHostWindow = [](QWidget *p, QWidget *window) {
        if (auto *config = qobject_cast<Widget_AlarmConfig *>(p))
            config->setHostWindow(window);
    };
    FeaturePages::registerKind(page);
}
