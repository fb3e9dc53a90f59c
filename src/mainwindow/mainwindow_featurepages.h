#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>

// One kind of feature page the main window can open, as its subsystem registers it at
// start-up (the subsystem gives the object name and the functions; view type, icon and titles
// come from the console's fixed table). Kinds not registered are simply not offered: their menu actions are left out and a
// saved page of that kind is skipped on restore.
struct FeaturePageKind {
    int viewType = -1;           // number in the saved layout (0 home ... 12 device information)
    QString objectName;          // how every part of the console tells the page's kind
    QString icon;                // tab icon name
    int titleId = 0;             // tab title (UI text)
    int restoredTitleId = 0;     // title of a restored tab when it differs (0: titleId)
    QString fixedTitle;          // a title that is no UI text (the device information page)

    // Creates the page with the main window as parent (and host).
    std::function<QWidget *(QWidget *mainWindow)> create;
    // The page's host window and its setter; without them the kind keeps the host itself.
    std::function<QWidget *(QWidget *page)> hostWindow;
    std::function<void(QWidget *page, QWidget *window)> setHostWindow;

    // Closing and saving; each may be left empty.
    std::function<bool(QWidget *page)> isBusy;          // shows or plays something
    std::function<void(QWidget *page)> stopAll;         // stops what it shows or plays
    std::function<void(QWidget *page)> closePreview;    // e-map: its floating live preview
    std::function<QVariantMap(QWidget *page)> saveState;
    std::function<void(QWidget *page, const QVariantMap &state)> restoreState;
    std::function<void(QWidget *page)> openAllGroups;   // live view: "gen/autolive"

    // Whether the logged-in user may open the page at all; unset: every user may. A page the
    // user may not open is not opened, and an open one is closed when such a user logs in.
    std::function<bool()> mayOpen;

    QString title() const;        // title when opened
    QString restoredTitle() const;
};

// The kinds registered by the subsystems. Only the GUI thread touches it.
namespace FeaturePages {

enum ViewType {
    ControlPanel = 0, MainView = 1, Playback = 2, Import = 3, Log = 4, Account = 5, Device = 6,
    File = 7, Emap = 8, LocalPlayback = 9, LocalRecordSchedule = 10, AlarmConfig = 11,
    DeviceInfo = 12
};

// Object names of the page kinds, by view type.
QString objectNameOf(int viewType);
// -1 for an unknown object name.
int viewTypeOf(const QString &objectName);
QString iconOf(int viewType);

// Replaces an earlier registration of the same object name. An object name outside the table,
// the home page, or a kind without create is refused (false).
bool registerKind(const FeaturePageKind &kind);
void unregisterKind(const QString &objectName);
void clear();

const FeaturePageKind *kind(const QString &objectName);
const FeaturePageKind *kindOfViewType(int viewType);
bool isAvailable(const QString &objectName);
// Registered and open to the logged-in user.
bool mayOpen(const QString &objectName);

// The page's host window: the kind's getter while it names a widget that exists, else the
// shell window whose page stack holds the page, else the page's top-level window.
QWidget *hostWindow(QWidget *page);
// Through the kind's setter; nothing for a kind without one.
void setHostWindow(QWidget *page, QWidget *window);

} // namespace FeaturePages

// Opens feature pages by the single-page rules. The page list is the main window's list of
// every page it created, in whichever window the page now sits.
class FeaturePageOpener
{
public:
    using ShowPage = std::function<void(QWidget *window, QWidget *page, const QString &icon,
                                        const QString &title)>;
    static constexpr int kMaxLivePages = 4;

    FeaturePageOpener(QWidget *mainWindow, QList<QWidget *> *pageList, ShowPage showPage);

    // Every kind except live view and e-map: one page at most, shown where it sits.
    // Returns the page, or null when the kind is not available or has no host window.
    QWidget *openPage(const QString &objectName);
    QWidget *openPage(const QString &objectName, const QString &title);
    // Live view: at most four in all windows together.
    QWidget *openLiveView(QWidget *window);
    // E-map: one per window.
    QWidget *openEmap(QWidget *window);

    // The page of a kind while it is in the page list; null otherwise.
    QWidget *existingPage(const QString &objectName) const;
    // Records a page created elsewhere (the restore) as the page of its kind.
    void rememberPage(QWidget *page);
    // Creates a page of the kind with the main window as parent, names it and appends it.
    QWidget *createPage(const FeaturePageKind &kind);

private:
    QWidget *m_mainWindow;
    QList<QWidget *> *m_pages;
    ShowPage m_showPage;
    // Guarded: a page deleted with its tab reads as null, never as a stale address.
    QHash<QString, QPointer<QWidget>> m_pointers;
    // Context of the connections that take a deleted page out of the list; goes with the opener,
    // before the list does.
    QObject m_listGuard;
};

class Widget_DialogBase;

// The dialogs of the menus that other subsystems build, registered like the page kinds. A
// dialog not registered leaves its menu action out.
namespace FeatureDialogs {

enum Kind { PictureViewer, FilePlayer, LogFileViewer, Wizard, Settings, KindCount };

struct Dialog {
    // The content widget, shown in a dialog frame.
    std::function<Widget_DialogBase *()> create;
    // The file player: opens a file at a position (microseconds since 1970).
    std::function<void(QWidget *content, const QString &path, quint64 position)> openFile;
};

void registerDialog(Kind kind, const Dialog &dialog);
void unregisterDialog(Kind kind);
const Dialog *dialog(Kind kind);
bool isAvailable(Kind kind);

} // namespace FeatureDialogs
