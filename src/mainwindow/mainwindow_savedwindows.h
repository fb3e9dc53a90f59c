#pragma once

#include <QList>
#include <QRect>
#include <QVariantMap>

class QSettings;

// The saved state of one page of a window.
struct ViewStatus {
    int viewType = 0;
    bool isCurView = false;
    int order = 0;
    // A live page's state, as its page kind hands it over (one record per page).
    QList<QVariantMap> mainViewStates;
    // An e-map page's map on show ("emapIDIndex").
    QList<int> emapIds;

    bool operator==(const ViewStatus &) const = default;
};

// The saved state of one window and its pages.
struct WindowStatus {
    QRect windowGeometry;
    bool isFullScreen = false;
    bool isCurWindow = false;
    bool isMainWindow = false;
    int maxTabIndex = 0;
    QList<ViewStatus> views;

    bool operator==(const WindowStatus &) const = default;
};

namespace SavedWindows {

// The layout settings: the application name followed by "/statusConfig".
QSettings *openStatusSettings();

// Clears the layout arrays and writes the records ("window_status", "view_status",
// "mainview_status" with its nested arrays, "Emap_status").
void saveWindowStatus(QSettings &settings, const QList<WindowStatus> &windows);
// The saved records; empty when nothing was saved. Missing values read as empty values. A file
// with a value the console does not write (an array size, page kind, tab index or geometry out
// of range, more than one main window) is dropped whole: it is set aside as "<file>.damaged" and
// *warning says so for the operator. A layout without the home page gets one in its main window.
QList<WindowStatus> restoreWindowStatus(QSettings &settings, QString *warning = nullptr);

// Puts the views in the order of their `order` values: position p takes the first later view
// whose order is p; a position whose value is missing keeps its view.
void sortViewsByOrder(QList<ViewStatus> &views);

// Where the main window goes without a saved layout: centred for 1024 x 768 on the screen,
// with a negative top edge raised to 0 (the left edge is not limited).
QPoint defaultWindowPosition(const QRect &screenGeometry);

// A saved rectangle moved onto the nearest of the available screen areas when its top-left
// corner is on none of them (unless it spans an area's width with its top edge on it), so a
// window saved on a removed screen or above a screen's top edge stays reachable with its menu bar.
QRect keepOnScreens(const QRect &saved, const QList<QRect> &availableAreas);

// The size a restored window takes: full screen, exactly 1280 x 1024, or 1024 x 768.
enum class RestoredSize { FullScreen, Size1280x1024, Size1024x768 };
RestoredSize restoredSize(const WindowStatus &window);

} // namespace SavedWindows
