/*
 * Keeps the process-wide identity values in function-local statics handed out by reference, so
 * setting and reading go through the same function. initAppIdentity() derives its values from the
 * executable's path, and dataFolder() then builds the per-user path on appName().
 */
#include "appidentity.h"

#include "uitexttable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString &appOrganizationName() { static QString v; return v; }
QString &appName() { static QString v; return v; }
QString &appSettingsName() { static QString v; return v; }
QString &appStatusSettingsName() { static QString v; return v; }
QString &appWindowIconPath() { static QString v; return v; }
int &maxPlaybackChannels() { static int v = 4; return v; }

void initAppIdentity(const QString &applicationFilePath)
{
    const QFileInfo exe(applicationFilePath);
    // Cuts at the last dot only: "Console.v2.exe" gives "Console.v2". The two settings names below
    // are built from this value, so it is set first.
    appName() = exe.completeBaseName();
    appSettingsName() = appName() + QLatin1Char('/') + appName().toLower();
    appStatusSettingsName() = appName() + QStringLiteral("/statusConfig");
    appWindowIconPath() = exe.absoluteDir().absoluteFilePath(QStringLiteral("window.png"));
    maxPlaybackChannels() = 4;
}

QString programDisplayName(const QString &applicationFilePath)
{
    constexpr int kProductNameText = 0;
    QString name = applicationFilePath.mid(applicationFilePath.lastIndexOf(QLatin1Char('/')) + 1);
    name.remove(QStringLiteral(".exe"), Qt::CaseSensitive);
    const QString product = uiText(kProductNameText);
    if (!product.isEmpty() && name.compare(product, Qt::CaseInsensitive) == 0)
        return product;
    return name;
}

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString dataFolder()
{
    // Before initAppIdentity() has run, Qt's application name stands in, so the result does not
    // shrink to the bare home folder.
    const QString name = appName().isEmpty() ? QCoreApplication::applicationName() : appName();
    return QDir::homePath() + QLatin1Char('/') + name;
}
