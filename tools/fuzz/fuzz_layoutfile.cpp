// Fuzz target: the window layout file and the settings text check, from the bytes of an INI
// file on disk as the console reads them at start.
#include "common/startup.h"
#include "mainwindow/mainwindow_savedwindows.h"

#include <QtCore/QFile>
#include <QtCore/QSettings>

#include <cstddef>
#include <cstdint>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Startup::isSoundSettingsText(bytes);
    static const QString path = QStringLiteral("/tmp/orvadex-fuzz-layout-%1.ini").arg(::getpid());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(bytes);
    }
    {
        QSettings settings(path, QSettings::IniFormat);
        const QList<WindowStatus> windows = SavedWindows::restoreWindowStatus(settings);
        for (const WindowStatus &w : windows) {
            QList<ViewStatus> views = w.views;
            SavedWindows::sortViewsByOrder(views);
            SavedWindows::keepOnScreens(w.windowGeometry, {QRect(0, 0, 1920, 1080)});
            SavedWindows::restoredSize(w);
        }
    }
    QFile::remove(path);
    return 0;
}
