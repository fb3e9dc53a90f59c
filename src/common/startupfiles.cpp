/*
 * Prepares what the console needs from disk at start: a settings file that can be parsed, a table
 * of interface texts and folders for the owner alone. A damaged settings file is renamed, not
 * deleted, and a language file that does not load whole gives way to the English one. In both
 * cases the function returns true and leaves a warning text; false means that no substitute was
 * possible.
 */
#include "startup.h"

#include "appidentity.h"
#include "languagetable.h"
#include "uitexttable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>

namespace Startup {

// Judges the form of an INI file, not its keys. An empty file is sound; "[]", "=x" and a bare
// "abc" outside a continued value are not.
bool isSoundSettingsText(const QByteArray &bytes)
{
    if (bytes.size() > kMaxSettingsBytes)
        return false;
    // Stateless makes a character cut off at the end of the bytes an error instead of a wait for
    // more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return false;
    bool continued = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // Splitting at the line feed leaves a carriage return on lines ended the Windows way,
        // hence its exception. Zero bytes fail here.
        for (QChar c : line) {
            if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\r'))
                return false;
        }
        const QStringView trimmed = line.trimmed();
        // A line ending in a backslash carries its value on: after "a=1, \" the next line "2"
        // needs no equals sign.
        const bool wasContinued = continued;
        continued = trimmed.endsWith(QLatin1Char('\\'));
        if (wasContinued || trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))
            || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (!trimmed.endsWith(QLatin1Char(']')) || trimmed.size() < 3)
                return false;
            continue;
        }
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (equals <= 0 || trimmed.left(equals).trimmed().isEmpty())
            return false;
    }
    return true;
}

// QSettings itself names the path, so the file checked is the one it opens for this scope and
// these names.
QString userSettingsFileName()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, appOrganizationName(), appSettingsName()).fileName();
}

bool setAsideDamagedSettings(QString *warning, QString *error)
{
    const QString path = userSettingsFileName();
    QFile file(path);
    if (!file.exists())
        return true;
    // A file that cannot be read is not known to be damaged, so it stays where it is.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The settings file \"%1\" cannot be read.").arg(path);
        return false;
    }
    // Reading one byte past the limit bounds the memory used and still lets a file that grew after
    // the size check be refused as too long.
    const bool sound = file.size() <= kMaxSettingsBytes && isSoundSettingsText(file.read(kMaxSettingsBytes + 1));
    file.close();
    if (sound)
        return true;
    // An earlier damaged copy is kept: the second one gets the UTC time added. QFile::rename()
    // does not overwrite, so a name already taken ends in the error below.
    QString aside = path + QStringLiteral(".damaged");
    if (QFileInfo::exists(aside))
        aside += QDateTime::currentDateTimeUtc().toString(QStringLiteral("-yyyyMMddHHmmss"));
    if (!QFile::rename(path, aside)) {
        *error = QStringLiteral("The settings file \"%1\" is damaged and cannot be set aside.").arg(path);
        return false;
    }
    *warning = QStringLiteral("The settings file \"%1\" was damaged. It was kept as \"%2\" and the settings start "
                              "from their defaults.").arg(path, aside);
    return true;
}

bool loadLanguageTexts(const QString &programFolder, const QString &textFile, QString *warning)
{
    const QString english = QString::fromLatin1(kEnglishTextFile);
    // Tries the file in a table of its own, because loadUiTextTable() replaces the current table
    // even when reading fails. Folder and file name are joined as they are, so the slash must be
    // part of one of them.
    auto loadWhole = [](const QString &path) {
        auto *table = new UiTextTable;
        const bool ok = QFileInfo(path).isFile() && table->load(path) && table->count() > 0;
        delete table;
        return ok;
    };
    if (textFile != english) {
        if (loadWhole(programFolder + textFile)) {
            loadUiTextTable(programFolder + textFile);
            return true;
        }
        *warning = QStringLiteral("The language file \"%1%2\" is missing or damaged; the texts are shown in English.")
                       .arg(programFolder, textFile);
    }
    if (!loadWhole(programFolder + english))
        return false;
    loadUiTextTable(programFolder + english);
    return true;
}

bool loadLanguageTexts(const QString &programFolder, const LanguageFiles &files, QString *warning)
{
    // The shared file stands in for an absent own file. An own file that exists but is damaged
    // leads to English, not to the shared file.
    const bool ownFile = files.sharedTextFile.isEmpty() || QFileInfo::exists(programFolder + files.textFile);
    return loadLanguageTexts(programFolder, ownFile ? files.textFile : files.sharedTextFile, warning);
}

bool makePrivateFolder(const QString &path)
{
    // On Unix the owner and user bits together come to mode 0700.
    constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    const QFileInfo info(path);
    if (info.isDir())
        return QFile::setPermissions(path, kOwnerOnly);
    // Parents outside the console's own folders keep their permissions.
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    return QDir().mkdir(path, kOwnerOnly) || QFileInfo(path).isDir();
}

} // namespace Startup
