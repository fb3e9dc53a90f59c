#pragma once

#include <QList>
#include <QObject>

#include <array>
#include <functional>

class AppConfig;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The main window's menu bar: five menus and 22 actions. An action whose feature this build
// does not hold (its page kind or dialog is not registered) is left out of every menu, as are
// the actions an edition hides; every action still exists so it can be connected.
class MainWindowMenu : public QObject
{
    Q_OBJECT
public:
    enum Action {
        OpenPicture, OpenVideo, OpenLogFile, Exit,
        Lock, SwitchUser, Settings, ImportConfiguration, ExportConfiguration, AlarmConfiguration,
        Account, ImportGroup,
        HomePage, LiveView, RemotePlayback, LocalPlayback, LocalRecordSchedule, Emap,
        Wizard, Manual, About, Contact,
        ActionCount
    };
    enum Menu { FileMenu, SystemMenu, ViewMenu, ManagementMenu, HelpMenu, MenuCount };

    // Edition flags read by the menu.
    static constexpr int kPartnerEditionC = 9;
    static constexpr int kPartnerEditionB = 10;
    static constexpr int kPartnerEditionA = 11;
    static constexpr int kBrandEdition = 18;
    static constexpr int kPartnerEditionD = 34;

    using Available = std::function<bool(Action)>;

    // sizeActions: the base window's 1024 x 768, 1280 x 1024 and full-screen actions.
    MainWindowMenu(QWidget *window, const AppConfig *config, const Available &available,
                   const QList<QAction *> &sizeActions);

    QMenuBar *menuBar() const { return m_menuBar; }
    QMenu *menu(Menu which) const { return m_menus[which]; }
    QAction *action(Action which) const { return m_actions[which]; }

    // The edition's rule for an action (true: it may be put in its menu).
    static bool shownInEdition(Action action, const AppConfig *config);
    // The actions the four hidden entries stand for: created, never visible.
    static bool alwaysHidden(Action action);

private:
    QMenuBar *m_menuBar;
    std::array<QMenu *, MenuCount> m_menus{};
    std::array<QAction *, ActionCount> m_actions{};
};
