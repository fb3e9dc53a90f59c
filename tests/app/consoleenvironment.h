#pragma once

#include <QProcessEnvironment>
#include <QString>

// The environment of a console the test starts: its home, settings and temporary files in home,
// on the given Qt platform, without sound.
inline QProcessEnvironment consoleEnvironment(const QString &home, const QString &platform)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("TMPDIR"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("ORVADEX_SILENT_AUDIO"), QStringLiteral("1"));
    // System libraries (D-Bus, fontconfig) keep allocations until exit; only faults matter here.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
    return env;
}
