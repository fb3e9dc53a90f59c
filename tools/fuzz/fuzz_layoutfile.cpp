// Fuzz target: the window layout file and the settings text check, from the bytes of an INI
// file on disk as the console reads them at start.
#include "common/startup.h"
#include "mainwindow/mainwindow_savedwindows.h"

#include <QtCore/QFile>
#include <QtCore/QSettings>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <unistd.h>

namespace {

// The layout's ranges: page kinds from the home page to the device information page, 64 pages a
// window, 16-bit window system coordinates.
constexpr int kHome = 0;
constexpr int kLastViewType = 12;
constexpr int kMaxTabIndex = 63;
constexpr int kMaxCoordinate = 32767;

} // namespace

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
        QString warning;
        const QList<WindowStatus> windows = SavedWindows::restoreWindowStatus(settings, &warning);
        // What comes back is what the console writes: known page kinds, tab indexes and
        // geometry in range, and the home page once.
        int homes = 0;
        for (const WindowStatus &w : windows) {
            const QRect &g = w.windowGeometry;
            if (w.maxTabIndex < -1 || w.maxTabIndex > kMaxTabIndex || g.width() < 0 || g.height() < 0
                || std::max<qint64>({std::abs(qint64(g.x())), std::abs(qint64(g.y())), g.width(), g.height()})
                    > kMaxCoordinate)
                std::abort();
            for (const ViewStatus &v : w.views) {
                if (v.viewType < kHome || v.viewType > kLastViewType || v.order < -1 || v.order > kMaxTabIndex)
                    std::abort();
                homes += v.viewType == kHome ? 1 : 0;
            }
            QList<ViewStatus> views = w.views;
            SavedWindows::sortViewsByOrder(views);
            const QRect normal(w.windowGeometry.topLeft(), SavedWindows::restoredSize(w));
            const QRect placed = SavedWindows::keepOnScreens(normal, {QRect(0, 0, 1920, 1080)});
            if (!QRect(0, 0, 1920, 1080).contains(placed))
                std::abort();
        }
        if (!windows.isEmpty() && homes == 0)
            std::abort();
    }
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".damaged"));
    return 0;
}
