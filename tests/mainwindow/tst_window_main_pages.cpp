/*
 * Checks two things without a real main window: which page widget gets opened, reused or refused,
 * and what ends up in the menu bar. For the page tests, init() fills the FeaturePages registry, a
 * Shell hands its page list and a show callback to a FeaturePageOpener, and the test then compares
 * the list, the recorded calls and g_created. The menu tests build a MainWindowMenu from AppConfig
 * flags and compare its actions by position. Registry, flags and counter outlive a single test, so
 * init() and cleanup() must reset them around each one.
 */
#include "common/appconfig.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "mainwindow/mainwindow_menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

// Stands in for the windows: showing a page puts it into that window, as a tab does.
struct Shell {
    QWidget main;
    QWidget second;
    QWidget third;
    // Shared with the opener through a pointer. placed() and closeTab() edit it directly, while
    // pages the opener creates are added without the test's help.
    QList<QWidget *> pages;
    QList<QPair<QWidget *, QWidget *>> shown; // window, page
    QStringList titles;
    // The callback captures this, so a Shell must stay where it was built. It runs each time a
    // page is shown, reused pages included, which is why the tests can count calls in shown.
    FeaturePageOpener opener{&main, &pages, [this](QWidget *window, QWidget *page, const QString &,
                                                   const QString &title) {
                                 // The parent widget is what tells which window a page is in.
                                 // Setting it only when it differs leaves a page alone that is
                                 // already in the right window.
                                 if (page->parentWidget() != window)
                                     page->setParent(window);
                                 shown.append(qMakePair(window, page));
                                 titles.append(title);
                             }};

    // A page of the kind already sitting in a window (created there and dragged out).
    QWidget *placed(const char *kind, QWidget *window)
    {
        // Built without the registered factory, so g_created does not move. The object name is
        // what lets the opener recognise the page as one of its kind.
        auto *page = new QWidget(window);
        page->setObjectName(QLatin1String(kind));
        pages.append(page);
        return page;
    }
    // The base window's tab close: the page goes out of the list and is deleted.
    void closeTab(QWidget *page)
    {
        // Taken out of the list before the delete, so the list never holds a dangling pointer.
        pages.removeAll(page);
        delete page;
    }
    QWidget *lastShown() const { return shown.isEmpty() ? nullptr : shown.last().second; }
};

// Counts factory calls over all the plain kinds together. It separates a created page from a
// reused one better than pointers do.
int g_created = 0;

// Sets only the name and the factory; the other fields keep what FeaturePageKind and the registry
// give them. QVERIFY returns from this helper alone, so after a failure the loop in init() still
// goes on to the next kind.
void registerPlainKind(const char *objectName)
{
    FeaturePageKind kind;
    kind.objectName = QLatin1String(objectName);
    kind.create = [](QWidget *parent) {
        ++g_created;
        return new QWidget(parent);
    };
    QVERIFY(FeaturePages::registerKind(kind));
}

// Hidden actions are listed too, because QWidget::actions() does not filter by visibility.
// Separators become "|" so that their positions can be compared.
QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. init() and cleanup() run around every row, not just once per function.
class TestWindowMainPages : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void registryRefusesUnknownKinds();
    void playbackTwiceGivesOneTab();
    void closedPageIsCreatedAgain();
    void pageDeletedAnyWayLeavesTheList();
    void pageDraggedElsewhereIsShownThere();
    void unregisteredKindOpensNothing();
    void kindTheUserMayNotOpenOpensNothing_data();
    void kindTheUserMayNotOpenOpensNothing();
    void liveViewRules_data();
    void liveViewRules();
    void twoLivePagesHereEndWithTheLaterCurrent();
    void emapIsOnePerWindow();
    void titlesOfTheKinds();

    void menuFollowsTheEdition_data();
    void menuFollowsTheEdition();
    void menuLeavesOutFeaturesNotBuilt();
    void hiddenActionsExistButAreNeverVisible();
};

void TestWindowMainPages::init()
{
    FeaturePages::clear();
    g_created = 0;
    // "account" is absent on purpose: the tests for an unregistered kind rely on it not being
    // there.
    for (const char *kind : {"mainview", "playback", "log", "emap", "alarmconfig", "deviceinfo"})
        registerPlainKind(kind);
}

void TestWindowMainPages::cleanup()
{
    FeaturePages::clear();
    // AppConfig is one shared instance, so a flag left on would change the menus of later tests.
    // This runs even when a test has returned early on a failed check. A new data row that sets
    // another flag needs that flag added here.
    for (int flag : {9, 10, 11, 15, 18, 34})
        AppConfig::instance()->setFlag(flag, false);
}

void TestWindowMainPages::registryRefusesUnknownKinds()
{
    FeaturePageKind kind;
    kind.objectName = QStringLiteral("nosuchpage");
    kind.create = [](QWidget *p) { return new QWidget(p); };
    QVERIFY(!FeaturePages::registerKind(kind));
    kind.objectName = QStringLiteral("controlpanel"); // the home page is the window's own
    QVERIFY(!FeaturePages::registerKind(kind));
    kind.objectName = QStringLiteral("account");
    kind.create = nullptr;
    QVERIFY(!FeaturePages::registerKind(kind));
    // The refused registration must leave no trace behind.
    QVERIFY(!FeaturePages::isAvailable(QStringLiteral("account")));
    // registerPlainKind() never sets a view type, so the 8 comes from the registration itself.
    QCOMPARE(FeaturePages::kind(QStringLiteral("emap"))->viewType, 8);
}

void TestWindowMainPages::playbackTwiceGivesOneTab()
{
    Shell shell;
    QWidget *first = shell.opener.openPage(QStringLiteral("playback"));
    QWidget *second = shell.opener.openPage(QStringLiteral("playback"));
    QVERIFY(first);
    QCOMPARE(second, first);
    QCOMPARE(g_created, 1);
    QCOMPARE(shell.pages.count(first), 1);
    // The second call creates nothing but still shows the page, so the callback has run twice.
    QCOMPARE(shell.shown.size(), 2);
    // The factory returns a widget without a name, so the name has to be put on outside it.
    QCOMPARE(first->objectName(), QStringLiteral("playback"));
}

void TestWindowMainPages::closedPageIsCreatedAgain()
{
    Shell shell;
    QWidget *first = shell.opener.openPage(QStringLiteral("log"));
    shell.closeTab(first);
    QVERIFY(!shell.opener.existingPage(QStringLiteral("log")));
    QWidget *again = shell.opener.openPage(QStringLiteral("log"));
    QVERIFY(again);
    // Compares the count and not the two pointers, since the new page may be allocated at the
    // address of the deleted one.
    QCOMPARE(g_created, 2);
    QCOMPARE(shell.pages, QList<QWidget *>{again});
}

// Its window closed by the window manager, a page is deleted without any tab's word: the list
// the exit walks does not keep it.
void TestWindowMainPages::pageDeletedAnyWayLeavesTheList()
{
    Shell shell;
    QWidget *log = shell.opener.openPage(QStringLiteral("log"));
    QWidget *playback = shell.opener.openPage(QStringLiteral("playback"));
    // Goes round closeTab(), so the list has to drop the entry on its own.
    delete log;
    QCOMPARE(shell.pages, QList<QWidget *>{playback});
    QVERIFY(shell.opener.openPage(QStringLiteral("log")));
    QCOMPARE(shell.pages.size(), 2);
}

void TestWindowMainPages::pageDraggedElsewhereIsShownThere()
{
    Shell shell;
    QWidget *page = shell.opener.openPage(QStringLiteral("playback"));
    page->setParent(&shell.second); // dragged out into another window
    shell.opener.openPage(QStringLiteral("playback"));
    // The opener has to go by the page's present parent. Had it used its own main window, the page
    // would have been pulled back there.
    QCOMPARE(shell.shown.last().first, &shell.second);
    QCOMPARE(g_created, 1);
}

void TestWindowMainPages::unregisteredKindOpensNothing()
{
    Shell shell;
    QVERIFY(!shell.opener.openPage(QStringLiteral("account")));
    QVERIFY(shell.pages.isEmpty());
    QVERIFY(shell.shown.isEmpty());
}

void TestWindowMainPages::kindTheUserMayNotOpenOpensNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("single page") << QStringLiteral("log");
    QTest::newRow("live view") << QStringLiteral("mainview");
    QTest::newRow("e-map") << QStringLiteral("emap");
}

void TestWindowMainPages::kindTheUserMayNotOpenOpensNothing()
{
    QFETCH(QString, kind);
    bool allowed = false;
    // Starts from a copy of the registered kind so that only the permission changes. Registering a
    // name a second time is accepted and the new definition takes effect.
    FeaturePageKind restricted = *FeaturePages::kind(kind);
    // Captured by reference, so flipping allowed below takes effect without registering again. The
    // registry keeps this lambda after the local is gone, so mayOpen must not be asked between the
    // end of the test and the clear in cleanup().
    restricted.mayOpen = [&allowed] { return allowed; };
    QVERIFY(FeaturePages::registerKind(restricted));
    QVERIFY(FeaturePages::isAvailable(kind));
    QVERIFY(!FeaturePages::mayOpen(kind));
    Shell shell;
    // Live view and e-map have entry points of their own, and each path has to respect the
    // permission.
    const auto open = [&] {
        if (kind == QLatin1String("mainview"))
            return shell.opener.openLiveView(&shell.main);
        if (kind == QLatin1String("emap"))
            return shell.opener.openEmap(&shell.main);
        return shell.opener.openPage(kind);
    };
    QVERIFY(!open());
    QVERIFY(shell.pages.isEmpty());
    QVERIFY(shell.shown.isEmpty());
    // Zero shows that the permission is checked before the factory runs, not after.
    QCOMPARE(g_created, 0);
    allowed = true;
    QVERIFY(FeaturePages::mayOpen(kind));
    QVERIFY(open());
    QCOMPARE(g_created, 1);
}

void TestWindowMainPages::liveViewRules_data()
{
    QTest::addColumn<int>("inSecond");
    QTest::addColumn<int>("inThird");
    QTest::addColumn<bool>("creates");
    // The counts are live pages already open in the other two windows. With 2 + 1 = 3 a fourth is
    // still created; with 2 + 2 = 4 the limit is reached and an existing page is shown instead.
    QTest::newRow("none anywhere") << 0 << 0 << true;
    QTest::newRow("three elsewhere: a fourth here") << 2 << 1 << true;
    QTest::newRow("four elsewhere: the first is shown there") << 2 << 2 << false;
}

void TestWindowMainPages::liveViewRules()
{
    QFETCH(int, inSecond);
    QFETCH(int, inThird);
    QFETCH(bool, creates);
    Shell shell;
    QList<QWidget *> elsewhere;
    // The second window is filled first, so in the row with four pages elsewhere.first() lies in
    // it, as the check on the shown window expects.
    for (int i = 0; i < inSecond; ++i)
        elsewhere << shell.placed("mainview", &shell.second);
    for (int i = 0; i < inThird; ++i)
        elsewhere << shell.placed("mainview", &shell.third);

    QWidget *page = shell.opener.openLiveView(&shell.main);
    QVERIFY(page);
    QCOMPARE(g_created, creates ? 1 : 0);
    if (creates) {
        QCOMPARE(shell.shown.last().first, &shell.main);
        QVERIFY(!elsewhere.contains(page));
        QCOMPARE(shell.pages.count(), inSecond + inThird + 1);
    } else {
        QCOMPARE(page, elsewhere.first());
        QCOMPARE(shell.shown.last().first, &shell.second);
        QCOMPARE(shell.pages.count(), 4);
    }
}

void TestWindowMainPages::twoLivePagesHereEndWithTheLaterCurrent()
{
    // The list order is a (main), one page in the second window, then b (main). Both pages of the
    // asked window are shown in that order and the last is returned; the one elsewhere is skipped.
    // Nothing is created although only three pages exist.
    Shell shell;
    QWidget *a = shell.placed("mainview", &shell.main);
    shell.placed("mainview", &shell.second);
    QWidget *b = shell.placed("mainview", &shell.main);
    QCOMPARE(shell.opener.openLiveView(&shell.main), b);
    QCOMPARE(shell.shown.size(), 2);
    QCOMPARE(shell.shown.first().second, a);
    QCOMPARE(shell.lastShown(), b);
    QCOMPARE(g_created, 0);
}

void TestWindowMainPages::emapIsOnePerWindow()
{
    Shell shell;
    QWidget *there = shell.placed("emap", &shell.second);
    QWidget *here = shell.opener.openEmap(&shell.main);
    // Unlike the live view, a page in another window has no influence here: the main window gets
    // its own.
    QVERIFY(here && here != there);
    QCOMPARE(g_created, 1);
    QCOMPARE(shell.opener.openEmap(&shell.main), here);
    QCOMPARE(g_created, 1);
    QCOMPARE(shell.opener.openEmap(&shell.second), there);
}

void TestWindowMainPages::titlesOfTheKinds()
{
    const FeaturePageKind *info = FeaturePages::kind(QStringLiteral("deviceinfo"));
    // The kind was registered without a title, and the object name is what comes back.
    QCOMPARE(info->title(), QStringLiteral("deviceinfo"));
    QCOMPARE(info->icon, QStringLiteral("DevInfo"));
    const FeaturePageKind *alarm = FeaturePages::kind(QStringLiteral("alarmconfig"));
    QCOMPARE(alarm->titleId, 1333);
    QCOMPARE(alarm->restoredTitleId, 1316);
    QCOMPARE(FeaturePages::kind(QStringLiteral("emap"))->icon, QStringLiteral("emap-manager"));
}

void TestWindowMainPages::menuFollowsTheEdition_data()
{
    QTest::addColumn<QList<int>>("flags");
    QTest::addColumn<int>("viewEntries"); // after the sizes and the separator
    QTest::addColumn<bool>("manual");
    QTest::addColumn<bool>("contact");
    // Flags 18, 10 and 11 each cut the view entries from 6 to 3, while 9 and 34 leave all 6. The
    // manual appears with 11 or 9, the contact entry with 34 only.
    QTest::newRow("standard") << QList<int>{} << 6 << false << false;
    QTest::newRow("brand edition") << QList<int>{18} << 3 << false << false;
    QTest::newRow("partner A") << QList<int>{11} << 3 << true << false;
    QTest::newRow("partner B") << QList<int>{10} << 3 << false << false;
    QTest::newRow("partner C") << QList<int>{9} << 6 << true << false;
    QTest::newRow("partner D") << QList<int>{34} << 6 << false << true;
}

void TestWindowMainPages::menuFollowsTheEdition()
{
    QFETCH(QList<int>, flags);
    QFETCH(int, viewEntries);
    QFETCH(bool, manual);
    QFETCH(bool, contact);
    // Set before the menu is constructed, since the menu is filled from this same AppConfig
    // object.
    for (int flag : flags)
        AppConfig::instance()->setFlag(flag, true);
    QWidget window;
    // These actions live on the stack yet have window as parent. Being declared after it, they are
    // destroyed first and detach themselves, so window does not delete them again.
    QAction s1(QStringLiteral("1024"), &window), s2(QStringLiteral("1280"), &window), s3(QStringLiteral("full"), &window);
    MainWindowMenu menu(&window, AppConfig::instance(), nullptr, {&s1, &s2, &s3});

    const QList<QAction *> view = menu.menu(MainWindowMenu::ViewMenu)->actions();
    QCOMPARE(view.mid(0, 3), (QList<QAction *>{&s1, &s2, &s3}));
    QVERIFY(view.at(3)->isSeparator());
    // Three sizes and a separator take indexes 0 to 3, so the standard row has 10 actions and 10 -
    // 4 = 6. A mismatch returns here, which keeps the at() calls below inside the list.
    QCOMPARE(view.size() - 4, viewEntries);
    QCOMPARE(view.at(4), menu.action(MainWindowMenu::HomePage));
    QCOMPARE(view.at(5), menu.action(MainWindowMenu::LiveView));
    QCOMPARE(view.at(6), menu.action(MainWindowMenu::RemotePlayback));
    if (viewEntries == 6) {
        QCOMPARE(view.at(7), menu.action(MainWindowMenu::LocalRecordSchedule));
        QCOMPARE(view.at(8), menu.action(MainWindowMenu::LocalPlayback));
        QCOMPARE(view.at(9), menu.action(MainWindowMenu::Emap));
    }
    const QList<QAction *> help = menu.menu(MainWindowMenu::HelpMenu)->actions();
    QCOMPARE(help.contains(menu.action(MainWindowMenu::Manual)), manual);
    QCOMPARE(help.contains(menu.action(MainWindowMenu::Contact)), contact);
    QCOMPARE(help.first(), menu.action(MainWindowMenu::Wizard));
    QVERIFY(help.contains(menu.action(MainWindowMenu::About)));
    // Left out, but still there to be connected.
    QVERIFY(menu.action(MainWindowMenu::Emap));
    QVERIFY(menu.action(MainWindowMenu::Contact)->icon().isNull());
}

void TestWindowMainPages::menuLeavesOutFeaturesNotBuilt()
{
    QWidget window;
    // Answers per action whether its feature is present. The other menu tests pass nullptr, which
    // filters nothing out.
    const auto available = [](MainWindowMenu::Action action) {
        return action != MainWindowMenu::Account && action != MainWindowMenu::ImportGroup
               && action != MainWindowMenu::Emap;
    };
    MainWindowMenu menu(&window, AppConfig::instance(), available, {});
    QVERIFY(!menu.menu(MainWindowMenu::ViewMenu)->actions().contains(menu.action(MainWindowMenu::Emap)));
    QVERIFY(menu.menu(MainWindowMenu::ViewMenu)->actions().contains(menu.action(MainWindowMenu::LocalPlayback)));
    // A menu with nothing left in it is not offered.
    QVERIFY(menu.menu(MainWindowMenu::ManagementMenu)->actions().isEmpty());
    // isVisible() on an action reads its own property, so the window need not be on screen for
    // this check.
    QVERIFY(!menu.menu(MainWindowMenu::ManagementMenu)->menuAction()->isVisible());
    QVERIFY(menu.menu(MainWindowMenu::FileMenu)->menuAction()->isVisible());
    // Invisible actions are counted as well, so hiding a menu does not lower this number.
    QCOMPARE(menu.menuBar()->actions().size(), 5);
}

void TestWindowMainPages::hiddenActionsExistButAreNeverVisible()
{
    QWidget window;
    MainWindowMenu menu(&window, AppConfig::instance(), nullptr, {});
    for (auto action : {MainWindowMenu::OpenLogFile, MainWindowMenu::ImportConfiguration,
                        MainWindowMenu::ExportConfiguration, MainWindowMenu::AlarmConfiguration})
        QVERIFY(!menu.action(action)->isVisible());
    const QStringList system = menuTexts(menu.menu(MainWindowMenu::SystemMenu));
    // Hidden actions keep their places: 2 + separator + 1 + separator + 3 = 8, with the separators
    // at indexes 2 and 4.
    QCOMPARE(system.size(), 8); // lock, switch user | settings | three hidden ones
    QCOMPARE(system.at(2), QStringLiteral("|"));
    QCOMPARE(system.at(4), QStringLiteral("|"));
    QCOMPARE(menu.menu(MainWindowMenu::FileMenu)->actions().last(), menu.action(MainWindowMenu::Exit));
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWindowMainPages)
#include "tst_window_main_pages.moc"
