#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class AppConfig;
struct LanguageFiles;

// Pieces of the process start that are worth testing on their own.
namespace Startup {

inline constexpr int kLargeScreenWidth = 2160;
inline constexpr int kCopyFailedExitCode = -1;
inline constexpr int kNoDisplayExitCode = -1; // as every other failure to start

struct Skin {
    QString styleSheet; // resource path
    bool largeFont = false; // the skin font at 10 pt as the application font
};
Skin skinForScreenWidth(int width);
// The application font of a skin with largeFont.
QFont largeSkinFont();

// Creates the per-user settings file, database and (self-updating editions) update
// configuration from the copies in the program folder when they are missing. Existing files
// are never touched. On failure returns false with a message for the user.
bool preparePerUserFiles(const QString &programFolder, const AppConfig &config, QString *error);

// "backup" inside the data folder.
QString backupFolder();

// Before any thread starts: the process's many stream threads share a few heap arenas, so the
// memory a stopped stream gives back serves the next one instead of staying with an arena of
// its own (one per thread, up to eight per core, each kept at its highest); large blocks
// (decoder contexts, pictures) always get mappings of their own, given back when freed.
void tuneHeap();

// Copies the per-user settings file and database into the backup folder, replacing older copies.
bool backupPerUserFiles();

// Checks that "default.ini" exists and parses; false with a message otherwise.
bool checkDefaultSettings(const QString &programFolder, QString *error);

// ---- damaged files at start (startupfiles.cpp) ----

// Settings files are small UTF-8 INI text: sections, "key=value" lines, comments.
inline constexpr qint64 kMaxSettingsBytes = 4 * 1024 * 1024;
bool isSoundSettingsText(const QByteArray &bytes);

// The per-user settings file as QSettings would name it; reads no settings object of the process.
QString userSettingsFileName();

// A per-user settings file that is not sound INI text is renamed aside whole (".damaged"), so
// that the start makes a fresh one from the defaults instead of rewriting the garbage. True
// with *warning set when a file was set aside; false with *error when it could not be.
bool setAsideDamagedSettings(QString *warning, QString *error);

// Loads the UI texts of the chosen language file. A missing, cut or otherwise damaged file is
// replaced by English with *warning set; false when English itself cannot be read whole.
bool loadLanguageTexts(const QString &programFolder, const QString &textFile, QString *warning);
// The same for the files a language and edition choose: an edition whose own file the program
// folder does not hold reads its language's shared file, without a warning. A file of the
// edition that is there but damaged is warned about as above.
bool loadLanguageTexts(const QString &programFolder, const LanguageFiles &files, QString *warning);

// Creates a folder readable by its owner only (missing parents as usual); an existing folder
// of the console's own is narrowed to its owner as well.
bool makePrivateFolder(const QString &path);

// ---- command line and display (startupcommandline.cpp) ----

QStringList argumentList(int argc, char **argv);
// -h, --help or -? among the arguments. Read before the application object exists, so that
// the help works where no display can be opened.
bool wantsHelp(const QStringList &arguments);
// The options the console takes and the environment variables it reads.
QString helpText();

// Held while the application object is made: Qt's start-up messages wait, and a display that
// cannot be opened ends the process with one line on standard error and kNoDisplayExitCode
// instead of Qt's abort (which the crash dumper would take for a crash). Once released the
// held messages go out as usual.
class DisplayGuard
{
public:
    explicit DisplayGuard(const QStringList &arguments);
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard &) = delete;
    DisplayGuard &operator=(const DisplayGuard &) = delete;

    // The line told when the display cannot be opened, from the platform and display asked for.
    static QString failureText(const QStringList &arguments, const QString &platformVariable,
                               const QString &displayVariable);
};

} // namespace Startup
