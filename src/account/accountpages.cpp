/*
 * Fills two records of factory functions and registers them, so the account page and the settings
 * dialog are built only when a registered function is called.
 */
#include "accountpages.h"

#include "widget_accountmanagement.h"
#include "widget_config.h"

#include "mainwindow/mainwindow_featurepages.h"

void registerAccountPages()
{
    FeaturePageKind page;
    page.objectName = FeaturePages::objectNameOf(FeaturePages::Account);
    page.create = [](QWidget *mainWindow) -> QWidget * { return new Widget_AccountManagement(mainWindow); };
    page.hostWindow = [](QWidget *p) -> QWidget * {
        // The cast yields null for a page of another class, and the host window is then reported
        // as null.
        auto *account = qobject_cast<Widget_AccountManagement *>(p);
        return account ? account->baseWindow() : nullptr;
    };
    page.setHostWindow = [](QWidget *p, QWidget *window) {
        if (auto *account = qobject_cast<Widget_AccountManagement *>(p))
            account->setBaseWindow(window);
    };
    FeaturePages::registerKind(page);

    FeatureDialogs::Dialog settings;
    settings.create = [] { return static_cast<Widget_DialogBase *>(new Widget_Config(nullptr)); };
    FeatureDialogs::registerDialog(FeatureDialogs::Settings, settings);
}
