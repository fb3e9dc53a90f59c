#pragma once

#include <QString>

// Process-wide identity values, filled once by main before the first settings object exists:
// the organisation and application names are fixed when a settings object is constructed.
QString &appOrganizationName();   // company name from "default.ini"
QString &appName();               // executable's complete base name; also the data folder name
QString &appSettingsName();       // appName + "/" + appName in lower case
QString &appStatusSettingsName(); // appName + "/statusConfig"
QString &appWindowIconPath();     // absolute path of "window.png" in the program folder
int &maxPlaybackChannels();       // 4, or 16 in the editions that allow it

// Fills the values derived from the executable file (main's identity step).
void initAppIdentity(const QString &applicationFilePath);

// The running program named in texts: its file name without folder and without any ".exe". A
// file that bears the product's name in other letters (the lower-case executable of a Unix
// system) is named as the product's name is written.
QString programDisplayName(const QString &applicationFilePath);

// The program folder: the absolute folder of the executable file.
QString programFolder();

// The per-user data folder: appName inside the home folder.
QString dataFolder();
