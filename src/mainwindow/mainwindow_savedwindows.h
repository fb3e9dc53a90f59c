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

// Where the main window opens without a saved layout: 1024 x 768, or the screen's free area
// where that is smaller, centred on that area.
QRect firstStartGeometry(const QRect &availableArea);

// Where a restored window of `saved` goes: wholly on the available area it lands on (the one
// holding its top-left corner, else the one it overlaps most, else the nearest), shrunk to that
// area where it is larger, so a window saved on a removed or larger screen opens whole.
QRect keepOnScreens(const QRect &saved, const QList<QRect> &availableAreas);

// The normal (not full-screen) size a restored window takes: the saved one; a record without a
// size (a file that lost the key) takes 1024 x 768.
QSize restoredSize(const WindowStatus &window);

} // namespace SavedWindows
