#pragma once

#include <QString>

class AppConfig;

// Pieces of the process start that are worth testing on their own.
namespace Startup {

inline constexpr int kLargeScreenWidth = 2160;
inline constexpr int kCopyFailedExitCode = -1;

struct Skin {
    QString styleSheet; // resource path
    bool largeFont = false; // Arial 10 pt application font
};
Skin skinForScreenWidth(int width);

// Creates the per-user settings file, database and (self-updating editions) update
// configuration from the copies in the program folder when they are missing. Existing files
// are never touched. On failure returns false with a message for the user.
bool preparePerUserFiles(const QString &programFolder, const AppConfig &config, QString *error);

// "backup" inside the data folder.
QString backupFolder();

// Copies the per-user settings file and database into the backup folder, replacing older copies.
bool backupPerUserFiles();

// Checks that "default.ini" exists and parses; false with a message otherwise.
bool checkDefaultSettings(const QString &programFolder, QString *error);

} // namespace Startup
