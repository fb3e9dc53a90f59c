#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

// The built console's folder (texts, default database and files it ships): test programs lie in
// <build>/tests/bin, the console in <build>/bin. Found at run time rather than compiled in, so test
// objects do not depend on where the build folder is and one compiler cache serves every copy.
inline QString orvadexProgramDir()
{
    static const QString dir = QDir::cleanPath(
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath()
        + QStringLiteral("/../../bin"));
    return dir;
}
