#include "mainwindow_savedwindows.h"

#include "common/appidentity.h"
#include "common/uitexttable.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <climits>

namespace {

// The sizes the layout file may claim. A window per screen and some dragged-out ones; a tab per
// page kind and the extra live pages; one live or map entry per page; a cell per grid pane.
constexpr int kMaxWindows = 16;
constexpr int kMaxViews = 64;
constexpr int kMaxPageEntries = 16;
constexpr int kMaxNestedEntries = 256;
constexpr int kMaxNestingDepth = 4;
// The page kinds of the layout: the home page 0 up to the device information page 12.
constexpr int kHomeViewType = 0;
constexpr int kLastViewType = 12;
// The least tab index: -1 is a home page whose tab was closed, or a window without tabs.
constexpr int kMinOrder = -1;
// Window positions and sizes the window system can hold (16-bit coordinates on X11).
constexpr int kMaxCoordinate = 32767;
// "The window layout file \"%1\" was damaged. It was kept as \"%2\" ..."
constexpr int kLayoutDamagedText = 8200;

const QString kWindowArray = QStringLiteral("window_status");
const QString kViewArray = QStringLiteral("view_status");
const QString kMainViewArray = QStringLiteral("mainview_status");
const QString kEmapArray = QStringLiteral("Emap_status");
const QString kEmapId = QStringLiteral("emapIDIndex");

bool isListOfMaps(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList list = value.toList();
    for (const QVariant &item : list)
        if (item.typeId() != QMetaType::QVariantMap)
            return false;
    return true;
}

// A page's state map: plain values as keys, lists of maps as nested arrays; an empty list is
// an array of size 0, as every other array of the file.
void writeMap(QSettings &settings, const QVariantMap &map)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (isListOfMaps(it.value())) {
            const QVariantList list = it.value().toList();
            settings.beginWriteArray(it.key(), int(list.size()));
            for (int i = 0; i < list.size(); ++i) {
                settings.setArrayIndex(i);
                writeMap(settings, list.at(i).toMap());
            }
            settings.endArray();
        } else {
            settings.setValue(it.key(), it.value());
        }
    }
}

// An array's size from the file, or 0 with *ok cleared when it is out of range.
int readArraySize(QSettings &settings, const QString &name, int max, bool *ok)
{
    const int size = settings.beginReadArray(name);
    if (size < 0 || size > max) {
        qWarning("saved windows: array %s claims %d entries (at most %d)", qPrintable(settings.group()), size, max);
        *ok = false;
        return 0;
    }
    return *ok ? size : 0;
}

void outOfRange(QSettings &settings, const QString &key, const QVariant &value, bool *ok)
{
    // A rectangle's size in 64 bits: its corners may lie further apart than an int counts.
    const QRect r = value.toRect();
    const QString text = value.typeId() == QMetaType::QRect
        ? QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.left()).arg(r.top())
              .arg(qint64(r.right()) - r.left() + 1).arg(qint64(r.bottom()) - r.top() + 1)
        : value.toString().left(40);
    qWarning("saved windows: %s/%s holds \"%s\", out of range", qPrintable(settings.group()), qPrintable(key),
             qPrintable(text));
    *ok = false;
}

// The values below read a missing key as the empty value of its type; a key that is there holds
// what the console writes, or the layout is out of range.
int readInt(QSettings &settings, const QString &key, int min, int max, bool *ok)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return 0;
    // The string's own conversion: the variant's takes 2^32 for 0.
    bool parsed = value.typeId() == QMetaType::Int;
    const int number = parsed ? value.toInt() : value.typeId() == QMetaType::QString ? value.toString().toInt(&parsed) : 0;
    if (!parsed || number < min || number > max) {
        outOfRange(settings, key, value, ok);
        return 0;
    }
    return number;
}

bool readBool(QSettings &settings, const QString &key, bool *ok)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.typeId() == QMetaType::QString ? value.toString() : QString();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text != QLatin1String("false") && text != QLatin1String("0"))
        outOfRange(settings, key, value, ok);
    return false;
}

QRect readGeometry(QSettings &settings, const QString &key, bool *ok)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return {};
    const QRect rect = value.typeId() == QMetaType::QRect ? value.toRect() : QRect();
    const auto inRange = [](qint64 v, int min) { return v >= min && v <= kMaxCoordinate; };
    if (value.typeId() != QMetaType::QRect || !inRange(rect.left(), -kMaxCoordinate)
        || !inRange(rect.top(), -kMaxCoordinate) || !inRange(qint64(rect.right()) - rect.left() + 1, 0)
        || !inRange(qint64(rect.bottom()) - rect.top() + 1, 0)) {
        outOfRange(settings, key, value, ok);
        return {};
    }
    return rect;
}

// The file kept as "<name>.damaged" (with the time when one is there already), as a damaged
// settings file is; the operator is told where.
QString setAside(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    QString aside = path + QStringLiteral(".damaged");
    if (QFileInfo::exists(aside))
        aside += QDateTime::currentDateTimeUtc().toString(QStringLiteral("-yyyyMMddHHmmss"));
    if (!QFile::rename(path, aside))
        aside = path;
    return uiText(kLayoutDamagedText).arg(path, aside);
}

QVariantMap readMap(QSettings &settings, bool *ok, int depth = 0)
{
    QVariantMap map;
    const QStringList keys = settings.childKeys();
    for (const QString &key : keys)
        map.insert(key, settings.value(key));
    const QStringList groups = settings.childGroups();
    if (!groups.isEmpty() && depth >= kMaxNestingDepth) {
        qWarning("saved windows: arrays nested too deep under %s", qPrintable(settings.group()));
        *ok = false;
        return map;
    }
    for (const QString &group : groups) {
        const int size = readArraySize(settings, group, kMaxNestedEntries, ok);
        QVariantList list;
        for (int i = 0; i < size; ++i) {
            settings.setArrayIndex(i);
            list.append(readMap(settings, ok, depth + 1));
        }
        settings.endArray();
        map.insert(group, list);
    }
    return map;
}

} // namespace

namespace SavedWindows {

QSettings *openStatusSettings()
{
    return new QSettings(QSettings::IniFormat, QSettings::UserScope, appOrganizationName(),
                         appStatusSettingsName());
}

void saveWindowStatus(QSettings &settings, const QList<WindowStatus> &windows)
{
    settings.remove(kWindowArray);
    settings.beginWriteArray(kWindowArray, int(windows.size()));
    for (int w = 0; w < windows.size(); ++w) {
        const WindowStatus &window = windows.at(w);
        settings.setArrayIndex(w);
        settings.setValue(QStringLiteral("windowGeometry"), window.windowGeometry);
        settings.setValue(QStringLiteral("isFullScreen"), window.isFullScreen);
        settings.setValue(QStringLiteral("isCurWindow"), window.isCurWindow);
        settings.setValue(QStringLiteral("isMainWindow"), window.isMainWindow);
        settings.setValue(QStringLiteral("maxTabIndex"), window.maxTabIndex);
        settings.beginWriteArray(kViewArray, int(window.views.size()));
        for (int v = 0; v < window.views.size(); ++v) {
            const ViewStatus &view = window.views.at(v);
            settings.setArrayIndex(v);
            settings.setValue(QStringLiteral("viewType"), view.viewType);
            settings.setValue(QStringLiteral("isCurView"), view.isCurView);
            settings.setValue(QStringLiteral("order"), view.order);
            settings.beginWriteArray(kMainViewArray, int(view.mainViewStates.size()));
            for (int m = 0; m < view.mainViewStates.size(); ++m) {
                settings.setArrayIndex(m);
                writeMap(settings, view.mainViewStates.at(m));
            }
            settings.endArray();
            settings.beginWriteArray(kEmapArray, int(view.emapIds.size()));
            for (int e = 0; e < view.emapIds.size(); ++e) {
                settings.setArrayIndex(e);
                settings.setValue(kEmapId, view.emapIds.at(e));
            }
            settings.endArray();
        }
        settings.endArray();
    }
    settings.endArray();
    settings.sync();
}

QList<WindowStatus> restoreWindowStatus(QSettings &settings, QString *warning)
{
    QList<WindowStatus> windows;
    bool ok = true;
    const int windowCount = readArraySize(settings, kWindowArray, kMaxWindows, &ok);
    for (int w = 0; w < windowCount; ++w) {
        settings.setArrayIndex(w);
        WindowStatus window;
        window.windowGeometry = readGeometry(settings, QStringLiteral("windowGeometry"), &ok);
        window.isFullScreen = readBool(settings, QStringLiteral("isFullScreen"), &ok);
        window.isCurWindow = readBool(settings, QStringLiteral("isCurWindow"), &ok);
        window.isMainWindow = readBool(settings, QStringLiteral("isMainWindow"), &ok);
        window.maxTabIndex = readInt(settings, QStringLiteral("maxTabIndex"), kMinOrder, kMaxViews - 1, &ok);
        const int viewCount = readArraySize(settings, kViewArray, kMaxViews, &ok);
        for (int v = 0; v < viewCount; ++v) {
            settings.setArrayIndex(v);
            ViewStatus view;
            view.viewType = readInt(settings, QStringLiteral("viewType"), kHomeViewType, kLastViewType, &ok);
            view.isCurView = readBool(settings, QStringLiteral("isCurView"), &ok);
            view.order = readInt(settings, QStringLiteral("order"), kMinOrder, kMaxViews - 1, &ok);
            const int liveCount = readArraySize(settings, kMainViewArray, kMaxPageEntries, &ok);
            for (int m = 0; m < liveCount; ++m) {
                settings.setArrayIndex(m);
                view.mainViewStates.append(readMap(settings, &ok));
            }
            settings.endArray();
            const int emapCount = readArraySize(settings, kEmapArray, kMaxPageEntries, &ok);
            for (int e = 0; e < emapCount; ++e) {
                settings.setArrayIndex(e);
                view.emapIds.append(readInt(settings, kEmapId, INT_MIN, INT_MAX, &ok));
            }
            settings.endArray();
            window.views.append(view);
        }
        settings.endArray();
        windows.append(window);
    }
    settings.endArray();
    // The console writes one main window.
    if (std::count_if(windows.cbegin(), windows.cend(), [](const WindowStatus &w) { return w.isMainWindow; }) > 1) {
        qWarning("saved windows: more than one main window");
        ok = false;
    }
    if (!ok) {
        qWarning("saved windows: the layout file %s is out of range; the saved layout is dropped",
                 qPrintable(settings.fileName()));
        const QString told = setAside(settings.fileName());
        if (warning)
            *warning = told;
        return {};
    }
    // The home page is always there: a layout that lost it gets it back in the main window.
    const auto hasHome = [](const WindowStatus &w) {
        return std::any_of(w.views.cbegin(), w.views.cend(), [](const ViewStatus &v) { return v.viewType == kHomeViewType; });
    };
    if (!windows.isEmpty() && std::none_of(windows.cbegin(), windows.cend(), hasHome)) {
        auto main = std::find_if(windows.begin(), windows.end(), [](const WindowStatus &w) { return w.isMainWindow; });
        WindowStatus &host = main != windows.end() ? *main : windows.first();
        ViewStatus home;
        home.viewType = kHomeViewType;
        home.order = kMinOrder; // as a home page whose tab was closed: shown again all the same
        host.views.append(home);
    }
    return windows;
}

void sortViewsByOrder(QList<ViewStatus> &views)
{
    for (int p = 0; p < views.size(); ++p) {
        for (int q = p; q < views.size(); ++q) {
            if (views.at(q).order == p) {
                if (q != p)
                    views.swapItemsAt(p, q);
                break;
            }
        }
    }
}

QRect firstStartGeometry(const QRect &availableArea)
{
    const QSize size = QSize(1024, 768).boundedTo(availableArea.size());
    return QRect(availableArea.left() + (availableArea.width() - size.width()) / 2,
                 availableArea.top() + (availableArea.height() - size.height()) / 2, size.width(), size.height());
}

QRect keepOnScreens(const QRect &saved, const QList<QRect> &availableAreas)
{
    if (availableAreas.isEmpty())
        return saved;
    // Reckoned wider than int: a damaged layout file may put the window anywhere in the int
    // range, where differences overflow.
    const qint64 width = qint64(saved.right()) - saved.left() + 1;
    const qint64 height = qint64(saved.bottom()) - saved.top() + 1;
    const auto overlap = [&](const QRect &area) {
        const qint64 w = std::min<qint64>(saved.right(), area.right()) - std::max<qint64>(saved.left(), area.left()) + 1;
        const qint64 h = std::min<qint64>(saved.bottom(), area.bottom()) - std::max<qint64>(saved.top(), area.top()) + 1;
        return w > 0 && h > 0 ? double(w) * double(h) : 0.0;
    };
    const auto centreDistance = [&saved](const QRect &area) {
        const double dx = double(area.center().x()) - saved.center().x();
        const double dy = double(area.center().y()) - saved.center().y();
        return dx * dx + dy * dy;
    };
    // The menu bar runs along the top edge from the top-left corner: the screen holding that
    // corner is where the operator put the window.
    const QRect *best = nullptr;
    for (const QRect &area : availableAreas) {
        if (area.contains(saved.topLeft())) {
            best = &area;
            break;
        }
    }
    for (const QRect &area : availableAreas)
        if (!best && overlap(area) > 0 && std::none_of(availableAreas.cbegin(), availableAreas.cend(),
                                                        [&](const QRect &other) { return overlap(other) > overlap(area); }))
            best = &area;
    if (!best) {
        best = &availableAreas.first();
        for (const QRect &area : availableAreas)
            if (centreDistance(area) < centreDistance(*best))
                best = &area;
    }
    const qint64 w = std::clamp<qint64>(width, 1, std::max(1, best->width()));
    const qint64 h = std::clamp<qint64>(height, 1, std::max(1, best->height()));
    const qint64 x = std::clamp<qint64>(saved.left(), best->left(), qint64(best->right()) - w + 1);
    const qint64 y = std::clamp<qint64>(saved.top(), best->top(), qint64(best->bottom()) - h + 1);
    return QRect(int(x), int(y), int(w), int(h));
}

QSize restoredSize(const WindowStatus &window)
{
    const QRect &g = window.windowGeometry;
    if (g.width() <= 0 || g.height() <= 0)
        return {1024, 768};
    return g.size();
}

} // namespace SavedWindows
