/*
 * Prepares what the program needs at start: the skin for the screen, the per-user files and the
 * heap limits. The settings file and database are copied from defaults in the program folder when
 * missing, and then take in what a backup folder holds. backupPerUserFiles() fills that same
 * folder, so a backup made earlier is carried over the next time the files have to be created.
 * checkDefaultSettings() tests the very file that preparePerUserFiles() copies. Failures are
 * returned as false, with a message where the function has an error parameter, which must not be
 * null.
 */
#include "startup.h"

#include "appconfig.h"
#include "appidentity.h"
#include "zkmigration.h"
#include "skinfont.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <malloc.h>

namespace Startup {

namespace {

// No group or other bits, so on Unix a copied file ends up with mode 0600.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ReadUser | QFileDevice::WriteUser;

bool copyPrivate(const QString &from, const QString &to, QString *error)
{
    if (!QFileInfo(from).isFile()) {
        *error = QStringLiteral("The file \"%1\" is missing from the program folder.").arg(from);
        return false;
    }
    // QFile::copy() does not overwrite, so an existing target makes this fail and is kept.
    if (!QFile::copy(from, to)) {
        *error = QStringLiteral("Cannot create \"%1\". Check that the folder is writable.").arg(to);
        return false;
    }
    // Copies of read-only program files would stay read-only; per-user files are private.
    QFile::setPermissions(to, kOwnerOnly);
    return true;
}

} // namespace

Skin skinForScreenWidth(int width)
{
    // A width of 2159 gets the gray1 skin and the ordinary font; 2160 already gets the gray skin
    // and the large one.
    if (width < kLargeScreenWidth)
        return {QStringLiteral(":/qss/res/gray1/Quillmar_gray1.qss"), false};
    return {QStringLiteral(":/qss/res/gray/Quillmar_gray.qss"), true};
}

QFont largeSkinFont()
{
    return SkinFont::font(SkinFont::kLargePointSize);
}

bool checkDefaultSettings(const QString &programFolder, QString *error)
{
    const QString path = programFolder + QStringLiteral("/default.ini");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The default settings file \"%1\" is missing or unreadable.").arg(path);
        return false;
    }
    // QSettings takes almost any bytes for INI text; junk would be copied as the user's settings.
    const bool sound = f.size() <= kMaxSettingsBytes && isSoundSettingsText(f.read(kMaxSettingsBytes + 1));
    f.close();
    if (!sound) {
        *error = QStringLiteral("The default settings file \"%1\" is damaged.").arg(path);
        return false;
    }
    // The second check lets QSettings parse the file itself, as it reports format errors only
    // through its status.
    QSettings s(path, QSettings::IniFormat);
    if (s.status() != QSettings::NoError) {
        *error = QStringLiteral("The default settings file \"%1\" is malformed.").arg(path);
        return false;
    }
    return true;
}

// Works in the order settings, database, update configuration, and stops at the first failure.
// Files made before that stay, and the next start treats them as existing, so the backup is merged
// only in the run that creates a file.
bool preparePerUserFiles(const QString &programFolder, const AppConfig &config, QString *error)
{
    const QString ini = AppConfig::settingsFileName();
    if (ini.isEmpty()) {
        *error = QStringLiteral("The per-user settings location is unknown.");
        return false;
    }
    if (!QFileInfo::exists(ini)) {
        const QString folder = QFileInfo(ini).absolutePath();
        if (!QDir().mkpath(folder)) {
            *error = QStringLiteral("Cannot create the settings folder \"%1\".").arg(folder);
            return false;
        }
        if (!copyPrivate(programFolder + QStringLiteral("/default.ini"), ini, error))
            return false;
        // The first start after an update carries the operator's settings over.
        if (QFileInfo(backupFolder()).isDir())
            mergeOldSettings(ini, backupFolder() + QLatin1Char('/') + QFileInfo(ini).fileName(), true);
        // sync() also rereads the file, so the process-wide settings object takes in the copied
        // and merged values.
        AppConfig::settings()->sync();
    }

    const QString db = AppConfig::databaseFileName();
    if (!QFileInfo::exists(db)) {
        if (!copyPrivate(programFolder + QStringLiteral("/default.db"), db, error))
            return false;
        if (QFileInfo(backupFolder()).isDir()
            && !mergeOldDatabase(db, backupFolder() + QLatin1Char('/') + QFileInfo(db).fileName(), true)) {
            // Nothing of the backup was written; it stays in the backup folder for the operator.
            QFile::remove(db);
            // The merge may have failed halfway, so the database is made anew from the default.
            // The start then goes on without the old data and without an error.
            if (!copyPrivate(programFolder + QStringLiteral("/default.db"), db, error))
                return false;
        }
    }

    // Either flag is enough to require the update configuration, which is placed beside the
    // settings file.
    if (config.flag(10) || config.flag(11)) {
        const QString update = QFileInfo(ini).absolutePath() + QStringLiteral("/DUZUpdateCfg.ini");
        if (!QFileInfo::exists(update)
            && !copyPrivate(programFolder + QStringLiteral("/DUZUpdateCfg.ini"), update, error))
            return false;
    }
    return true;
}

QString backupFolder()
{
    return dataFolder() + QStringLiteral("/backup");
}

// A file that does not exist is skipped and is not a failure, so the result is true even when
// there was nothing to copy.
bool backupPerUserFiles()
{
    const QString folder = backupFolder();
    if (!QDir().mkpath(folder))
        return false;
    bool ok = true;
    for (const QString &file : {AppConfig::settingsFileName(), AppConfig::databaseFileName()}) {
        if (file.isEmpty() || !QFileInfo::exists(file))
            continue;
        const QString target = folder + QLatin1Char('/') + QFileInfo(file).fileName();
        // Needed because QFile::copy() refuses to replace an existing file.
        QFile::remove(target);
        // The copy stands before "&& ok" so that a failure with the first file does not skip the
        // second.
        ok = QFile::copy(file, target) && ok;
    }
    return ok;
}

void tuneHeap()
{
    constexpr int kHeapArenas = 4;
    mallopt(M_ARENA_MAX, kHeapArenas);
    // Fixed, not glibc's default that rises to the largest block freed so far: after a decoder
    // closed, its successors' contexts and pictures would come from the arenas and stay there.
    constexpr int kOwnMappingFrom = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
    // Free memory at the top of the heap is returned to the system once it exceeds this size.
    // Setting either threshold by hand also switches off glibc's automatic adjustment.
    mallopt(M_TRIM_THRESHOLD, kOwnMappingFrom);
}

} // namespace Startup
