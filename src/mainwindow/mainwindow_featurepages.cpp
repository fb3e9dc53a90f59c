/*
 * Keeps one process-wide table of page kinds and another of dialogs, and opens pages from the
 * first as tabs. registerKind joins what a subsystem supplies with the fixed row for its object
 * name; FeaturePageOpener then looks the kind up, finds or creates a page, works out its host
 * window and hands both to the ShowPage callback. The object name ties this together: it is the
 * key of the registry and of the remembered pages, and the searches through the shared page list
 * compare it. A kind has to be registered before a page of it can be opened.
 */
#include "mainwindow_featurepages.h"
#include "widget_tabwidget.h"
#include "window_base.h"

#include "common/appconfig.h"
#include "common/zklogcategories.h"
#include "common/uitexttable.h"

#include <QApplication>
#include <QHash>
#include <QStackedWidget>

namespace {

// The row's position is the view type, so the rows must stay in the order of
// FeaturePages::ViewType: row 8, "emap", is Emap = 8. A row put in the middle would shift the
// numbers that saved layouts hold.
struct FixedKind {
    const char *objectName;
    const char *icon;
    int titleId;         // opened from a menu or the home page
    // Differs from titleId in one row only: "alarmconfig" opens as 1333 and is restored as 1316.
    int restoredTitleId; // restored from the saved layout
};

// The page kinds by view type, with the tab icon and title each gets.
const FixedKind kFixedKinds[] = {
    {"controlpanel", "controlpanel", 1319, 1319},
    {"mainview", "mainview", 1305, 1305},
    {"playback", "playback", 1306, 1306},
    {"import", "importgroup", 1308, 1308},
    {"log", "log", 1309, 1309},
    {"account", "account", 1310, 1310},
    {"device", "device", 1311, 1311},
    {"file", "filemanagement", 1312, 1312},
    {"emap", "emap-manager", 1313, 1313},
    {"localplayback", "local_playback", 1314, 1314},
    {"localrecordschedule", "local_record_schedule", 1315, 1315},
    {"alarmconfig", "alarm-config", 1333, 1316},
    {"deviceinfo", "DevInfo", 0, 0},
};
constexpr int kViewTypeCount = int(sizeof(kFixedKinds) / sizeof(kFixedKinds[0]));
constexpr int kPlaybackFamilyTitle = 1307;
constexpr int kPartnerFamilyFlag = 15;

// Built at the first call, so a registration made during static initialisation already finds it
// constructed.
QHash<QString, FeaturePageKind> &registry()
{
    static QHash<QString, FeaturePageKind> kinds;
    return kinds;
}

} // namespace

// The fixed title wins over the text ids. Playback is the one kind whose title depends on the
// configuration: with flag 15 set it reads text 1307, otherwise, or without a configuration, its
// own 1306.
QString FeaturePageKind::title() const
{
    if (!fixedTitle.isEmpty())
        return fixedTitle;
    if (viewType == FeaturePages::Playback) {
        const AppConfig *config = AppConfig::instance();
        if (config && config->flag(kPartnerFamilyFlag))
            return uiText(kPlaybackFamilyTitle);
    }
    return uiText(titleId);
}

QString FeaturePageKind::restoredTitle() const
{
    // Equal ids go through title() too, so a restored playback tab gets the same flag-dependent
    // text as an opened one.
    if (!fixedTitle.isEmpty() || restoredTitleId == 0 || restoredTitleId == titleId)
        return title();
    return uiText(restoredTitleId);
}

namespace FeaturePages {

QString objectNameOf(int viewType)
{
    // A number read from a layout may be outside 0 to 12; it gives an empty name, for which kind()
    // finds nothing because registerKind accepts table names only.
    if (viewType < 0 || viewType >= kViewTypeCount)
        return {};
    return QString::fromLatin1(kFixedKinds[viewType].objectName);
}

int viewTypeOf(const QString &objectName)
{
    for (int i = 0; i < kViewTypeCount; ++i)
        if (objectName == QLatin1String(kFixedKinds[i].objectName))
            return i;
    return -1;
}

bool registerKind(const FeaturePageKind &registered)
{
    const int viewType = viewTypeOf(registered.objectName);
    // One comparison refuses both -1, the unknown name, and 0, the home page.
    if (viewType <= ControlPanel || !registered.create)
        return false;
    // The copy's view type, icon and titles are overwritten from the table, so values the caller
    // put there have no effect.
    FeaturePageKind kind = registered;
    const FixedKind &fixed = kFixedKinds[viewType];
    kind.viewType = viewType;
    kind.icon = QString::fromLatin1(fixed.icon);
    kind.titleId = fixed.titleId;
    kind.restoredTitleId = fixed.restoredTitleId;
    // Both title ids of this row are 0, so the page needs a title that does not come from the text
    // table.
    kind.fixedTitle = viewType == DeviceInfo ? QStringLiteral("deviceinfo") : QString();
    registry().insert(kind.objectName, kind);
    return true;
}

QString iconOf(int viewType)
{
    if (viewType < 0 || viewType >= kViewTypeCount)
        return {};
    return QString::fromLatin1(kFixedKinds[viewType].icon);
}

void unregisterKind(const QString &objectName)
{
    registry().remove(objectName);
}

void clear()
{
    registry().clear();
}

// The result points into the registry itself. Use it at once and do not keep it across
// registerKind, unregisterKind or clear, which may move or remove the entry.
const FeaturePageKind *kind(const QString &objectName)
{
    const auto it = registry().constFind(objectName);
    return it == registry().constEnd() ? nullptr : &it.value();
}

const FeaturePageKind *kindOfViewType(int viewType)
{
    return kind(objectNameOf(viewType));
}

bool isAvailable(const QString &objectName)
{
    return kind(objectName) != nullptr;
}

bool mayOpen(const QString &objectName)
{
    const FeaturePageKind *k = kind(objectName);
    // The kind's function is asked at every call, so the answer follows a change of user.
    return k && (!k->mayOpen || k->mayOpen());
}

// For a page that no recorded host and no tab stack accounts for, window() gives its top-level
// ancestor, or the page itself when it has no parent.
QWidget *hostWindow(QWidget *page)
{
    if (!page)
        return nullptr;
    if (const FeaturePageKind *k = kind(page->objectName()); k && k->hostWindow) {
        // A recorded host may be a window that is gone: its address is only looked up until then.
        QWidget *recorded = k->hostWindow(page);
        if (recorded && QApplication::allWidgets().contains(recorded))
            return recorded;
    }
    // Else the window whose tab holds it, or still its creator, the main window.
    for (Window_Base *window : Window_Base::windows())
        if (window->tabWidget()->pageStack()->indexOf(page) >= 0)
            return window;
    return page->window();
}

void setHostWindow(QWidget *page, QWidget *window)
{
    if (!page)
        return;
    if (const FeaturePageKind *k = kind(page->objectName()); k && k->setHostWindow)
        k->setHostWindow(page, window);
}

} // namespace FeaturePages

// Neither the main window nor the list is owned; the list has to outlive the opener, whose methods
// and destroyed handlers work through this pointer.
FeaturePageOpener::FeaturePageOpener(QWidget *mainWindow, QList<QWidget *> *pageList, ShowPage showPage)
    : m_mainWindow(mainWindow)
    , m_pages(pageList)
    , m_showPage(std::move(showPage))
{
}

QWidget *FeaturePageOpener::existingPage(const QString &objectName) const
{
    QWidget *page = m_pointers.value(objectName);
    // The QPointer covers a deleted page; the list test also drops one that was taken off the list
    // while its object still lives.
    return page && m_pages->contains(page) ? page : nullptr;
}

void FeaturePageOpener::rememberPage(QWidget *page)
{
    if (page)
        m_pointers.insert(page->objectName(), page);
}

// Does not remember the page in m_pointers: openPage does that itself, while live views and
// e-maps, of which several may exist, are found by walking the list.
QWidget *FeaturePageOpener::createPage(const FeaturePageKind &kind)
{
    QWidget *page = kind.create(m_mainWindow);
    if (!page)
        return nullptr;
    // Needed before the page is shown, since hostWindow and setHostWindow find the kind by this
    // name.
    page->setObjectName(kind.objectName);
    m_pages->append(page);
    // However the page goes (its window closed by the window manager, a tab, a switch of user),
    // the list the exit walks never keeps its address. Compared as taken here: by the time the
    // signal comes the object is half destroyed.
    QObject::connect(page, &QObject::destroyed, &m_listGuard, [pages = m_pages, page] { pages->removeAll(page); });
    return page;
}

QWidget *FeaturePageOpener::openPage(const QString &objectName)
{
    const FeaturePageKind *kind = FeaturePages::kind(objectName);
    return kind ? openPage(objectName, kind->title()) : nullptr;
}

QWidget *FeaturePageOpener::openPage(const QString &objectName, const QString &title)
{
    const FeaturePageKind *kind = FeaturePages::kind(objectName);
    // Tested before the search, so a page that already exists is not brought forward either for a
    // user who may not open it.
    if (!kind || !FeaturePages::mayOpen(objectName))
        return nullptr;
    QWidget *page = existingPage(objectName);
    if (!page) {
        page = createPage(*kind);
        if (!page)
            return nullptr;
        m_pointers.insert(objectName, page);
    }
    QWidget *host = FeaturePages::hostWindow(page);
    if (!host)
        return page; // a page without a host is not shown
    m_showPage(host, page, kind->icon, title);
    qCDebug(lcMainWindow) << "page shown:" << objectName;
    return page;
}

// Shows the live pages this window hosts, else creates one, else falls back to the first in the
// list. With three pages elsewhere the window gets a fourth; with four elsewhere, the first is
// shown in its own host, so the returned page may sit in another window.
QWidget *FeaturePageOpener::openLiveView(QWidget *window)
{
    const FeaturePageKind *kind = FeaturePages::kind(FeaturePages::objectNameOf(FeaturePages::MainView));
    if (!kind || !FeaturePages::mayOpen(kind->objectName))
        return nullptr;
    QList<QWidget *> livePages;
    QWidget *shown = nullptr;
    const QList<QWidget *> pages = *m_pages; // showing a page may reorder nothing, but be safe
    for (QWidget *page : pages) {
        if (!page || page->objectName() != kind->objectName)
            continue;
        livePages.append(page);
        if (FeaturePages::hostWindow(page) == window) {
            m_showPage(window, page, kind->icon, kind->title());
            shown = page; // every live page here is shown; the last one ends current
        }
    }
    if (shown)
        return shown;
    if (livePages.size() < kMaxLivePages) {
        QWidget *page = createPage(*kind);
        if (!page)
            return nullptr;
        // Set before showing, because createPage gave the page the main window as parent whichever
        // window asked.
        FeaturePages::setHostWindow(page, window);
        m_showPage(window, page, kind->icon, kind->title());
        return page;
    }
    QWidget *first = livePages.first();
    if (QWidget *host = FeaturePages::hostWindow(first))
        m_showPage(host, first, kind->icon, kind->title());
    return first;
}

// Has no limit over all windows: a page hosted elsewhere does not match, so two windows can each
// have their own map.
QWidget *FeaturePageOpener::openEmap(QWidget *window)
{
    const FeaturePageKind *kind = FeaturePages::kind(FeaturePages::objectNameOf(FeaturePages::Emap));
    if (!kind || !FeaturePages::mayOpen(kind->objectName))
        return nullptr;
    QWidget *shown = nullptr;
    const QList<QWidget *> pages = *m_pages;
    for (QWidget *page : pages) {
        if (page && page->objectName() == kind->objectName && FeaturePages::hostWindow(page) == window) {
            m_showPage(window, page, kind->icon, kind->title());
            shown = page;
        }
    }
    if (shown)
        return shown;
    QWidget *page = createPage(*kind);
    if (!page)
        return nullptr;
    FeaturePages::setHostWindow(page, window);
    m_showPage(window, page, kind->icon, kind->title());
    return page;
}

namespace FeatureDialogs {
namespace {
QHash<int, Dialog> &dialogs()
{
    static QHash<int, Dialog> registered;
    return registered;
}
} // namespace

void registerDialog(Kind kind, const Dialog &dialog)
{
    // A dialog without create is ignored, and an earlier registration of the same kind then stays
    // in force.
    if (dialog.create)
        dialogs().insert(kind, dialog);
}

void unregisterDialog(Kind kind)
{
    dialogs().remove(kind);
}

// As with FeaturePages::kind, the pointer leads into the table and should not outlive a change to
// it.
const Dialog *dialog(Kind kind)
{
    const auto it = dialogs().constFind(kind);
    return it == dialogs().constEnd() ? nullptr : &it.value();
}

bool isAvailable(Kind kind)
{
    return dialog(kind) != nullptr;
}

} // namespace FeatureDialogs
