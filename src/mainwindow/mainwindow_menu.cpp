/*
 * Builds the main window's menu bar once, in the constructor. Every action is created first, with
 * text and icon from a table indexed by Action, and is then put in its menu if the edition flags
 * and the caller's availability test allow it. A last pass hides the menus that have nothing
 * visible to offer. Flags and availability are read only while constructing, so a later change
 * does not alter the bar.
 */
#include "mainwindow_menu.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>

namespace {

// Rows are matched to actions by position alone. The array has a fixed size, so a row left out
// would still compile: the rows after it would move up by one and the last would become a null
// icon with text id 0.
struct ActionSpec {
    const char *icon; // null: no icon
    int textId;
};

// In the order of MainWindowMenu::Action.
const ActionSpec kActions[MainWindowMenu::ActionCount] = {
    {"openpicture", 1324}, {"openvideo", 1325}, {"openlog", 1326}, {"exit", 1327},
    {"lockmenu", 1328}, {"switchuser", 1329}, {"system", 1330},
    {"mainwindow-import-out", 1331},
    {"mainwindow-import-in ", 1332}, // the resource's name ends with a blank
    {"alarm-config", 1333},
    {"account", 1336}, {"importgroup", 1337},
    {"controlpanel", 1319}, {"mainview", 1305}, {"playback", 1307}, {"local_playback", 1314},
    {"local_record_schedule", 1315}, {"emap-manager", 1335},
    {"openwizard", 1338}, {"openmanual", 1339}, {"about", 1340}, {nullptr, 2093},
};

const int kMenuTitles[MainWindowMenu::MenuCount] = {1312, 1320, 1321, 1322, 1323};

bool flag(const AppConfig *config, int n)
{
    // Without a configuration every flag counts as off.
    return config && config->flag(n);
}

} // namespace

bool MainWindowMenu::alwaysHidden(Action action)
{
    return action == OpenLogFile || action == ImportConfiguration || action == ExportConfiguration
           || action == AlarmConfiguration;
}

// With no flag set, or no configuration, the three local entries are shown and Manual and Contact
// are not. Flag 11 reverses this for Manual and the local entries, while flag 9 adds Manual and
// leaves the local entries in place.
bool MainWindowMenu::shownInEdition(Action action, const AppConfig *config)
{
    switch (action) {
    case LocalPlayback:
    case LocalRecordSchedule:
    case Emap:
        return !flag(config, kPartnerEditionA) && !flag(config, kPartnerEditionB)
               && !flag(config, kBrandEdition);
    case Manual:
        return flag(config, kPartnerEditionA) || flag(config, kPartnerEditionC);
    case Contact:
        return flag(config, kPartnerEditionD);
    default:
        return !alwaysHidden(action);
    }
}

MainWindowMenu::MainWindowMenu(QWidget *window, const AppConfig *config, const Available &available,
                               const QList<QAction *> &sizeActions)
    : QObject(window)
    , m_menuBar(new QMenuBar(window))
{
    for (int m = 0; m < MenuCount; ++m)
        m_menus[m] = m_menuBar->addMenu(uiText(kMenuTitles[m]));
    for (int a = 0; a < ActionCount; ++a) {
        // The window is the parent, not a menu, so an action that is put in no menu still exists
        // for action() and its connections.
        auto *action = new QAction(uiText(kActions[a].textId), window);
        if (kActions[a].icon)
            action->setIcon(QIcon(Model_ServiceLocator::iconPath(QString::fromLatin1(kActions[a].icon))));
        if (alwaysHidden(Action(a)))
            action->setVisible(false);
        m_actions[a] = action;
    }

    auto put = [&](Menu menu, Action action) {
        // The always hidden actions skip both tests and are added though invisible. For the others
        // the edition is asked first, and an empty `available` lets everything through.
        if (alwaysHidden(action) || (shownInEdition(action, config) && (!available || available(action))))
            m_menus[menu]->addAction(m_actions[action]);
    };
    put(FileMenu, OpenPicture);
    put(FileMenu, OpenVideo);
    put(FileMenu, OpenLogFile);
    put(FileMenu, Exit);

    put(SystemMenu, Lock);
    put(SystemMenu, SwitchUser);
    m_menus[SystemMenu]->addSeparator();
    put(SystemMenu, Settings);
    m_menus[SystemMenu]->addSeparator();
    put(SystemMenu, ImportConfiguration);
    put(SystemMenu, ExportConfiguration);
    put(SystemMenu, AlarmConfiguration);

    for (QAction *size : sizeActions)
        if (size)
            m_menus[ViewMenu]->addAction(size);
    m_menus[ViewMenu]->addSeparator();
    put(ViewMenu, HomePage);
    put(ViewMenu, LiveView);
    put(ViewMenu, RemotePlayback);
    put(ViewMenu, LocalRecordSchedule);
    put(ViewMenu, LocalPlayback);
    put(ViewMenu, Emap);

    put(ManagementMenu, Account);
    put(ManagementMenu, ImportGroup);

    put(HelpMenu, Wizard);
    put(HelpMenu, Manual);
    put(HelpMenu, About);
    put(HelpMenu, Contact);

    // A menu left without a visible entry is not offered either.
    for (QMenu *menu : m_menus) {
        // Separators and invisible actions do not count, so this has to run after all the put
        // calls. If neither Account nor ImportGroup is available, the management menu has no
        // actions and its title disappears from the bar.
        bool any = false;
        for (QAction *action : menu->actions())
            any = any || (action->isVisible() && !action->isSeparator());
        menu->menuAction()->setVisible(any);
    }
}
