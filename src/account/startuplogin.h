#pragma once

#include <QString>

// The ways into a run of the console.
enum class StartupLoginPath {
    RememberedLogin,   // a remembered login token: log in without a dialog (dialog if it fails)
    LoginDialog,       // the login dialog
    SetSuperPassword,  // a super user without a usable password: set it (name fixed)
    RegisterAdmin,     // automatic administrator: register "admin" with a password of its own
    RegisterSuperUser, // the first super user's registration
};

// The start-up decision table.
StartupLoginPath chooseStartupLogin(bool superUserExists, bool superUserHasPassword, bool autoCreateSuper,
                                    bool rememberTokenStored);

// Opens the per-user database, checks its tables and brings the user table up to date (columns,
// old password forms). False with a message for the operator; nothing of the file is changed then.
bool prepareUserDatabase(QString *error);

// The login step of start-up; also installs the switch-user confirmation. False when the operator
// cancelled or login failed: start-up then ends.
bool runStartupLogin();

// The switch-user confirmation of the users model (a Yes/Cancel box).
void installSwitchUserConfirmation();
