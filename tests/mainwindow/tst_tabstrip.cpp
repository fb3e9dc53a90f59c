/*
 * Checks how the tab widget shares its pages between visible tabs and the overflow menu, and what
 * happens when a page is closed or selected. Tests first give the strip a known width measured in
 * tabs, then add pages, resize or trigger actions, and read the result back as two lists of texts,
 * one for the bar and one for the menu. Layout happens through events, so these are processed
 * after a resize before anything is compared. Widths are mostly a whole number of tabs plus a
 * half, which leaves no doubt about how many fit.
 */
#include "shelltestsupport.h"

#include "mainwindow/widget_cpu.h"
#include "mainwindow/widget_tabwidget.h"
#include "mainwindow/window_base.h"

#include <QAction>
#include <QMenu>
#include <QStackedWidget>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include "testwait.h"

// Tabs of equal width, so that the arithmetic of the strip is easy to follow.
class TabStripTest : public QObject
{
    Q_OBJECT

private:
    // pages keeps the order of creation, also for pages that have moved to the menu, so a test can
    // compare it with indexOf().
    struct Strip {
        Widget_TabWidget widget;
        QList<FakePage *> pages;
        // Goes through addTab(), so the page also becomes the current one and may push another
        // into the menu.
        FakePage *add(const QString &kind, const QString &text)
        {
            auto *page = new FakePage(kind);
            pages << page;
            widget.addTab(page, QIcon(), text);
            return page;
        }
    };

    // Width of one tab with a text of `len` characters.
    static int tabWidth(const QString &text)
    {
        // A throwaway bar measures the natural width in the font of the machine. Without eliding
        // or scroll buttons the text is not shortened, and the icon size is the one the real
        // widget declares.
        TabBar bar;
        bar.setUsesScrollButtons(false);
        bar.setElideMode(Qt::ElideNone);
        bar.setIconSize(QSize(Widget_TabWidget::kIconSize, Widget_TabWidget::kIconSize));
        bar.addTab(text);
        return bar.tabRect(0).width();
    }

    // A strip whose tab bar is `barWidth` wide while the menu button is hidden.
    static void showWithBarWidth(Strip &s, int barWidth)
    {
        // The row also holds the Widget_Cpu part, whose width is added on top. The menu button
        // must be hidden first, or it would take some of the room meant for the tabs.
        s.widget.strip()->menuButton()->hide();
        s.widget.resize(barWidth + Widget_Cpu::kWidth, 400);
        s.widget.show();
        // Sizes are dependable only after the window has been shown and laid out. The
        // processEvents() call then delivers whatever resize events are still waiting.
        QVERIFY(QTest::qWaitForWindowExposed(&s.widget, kEventWaitMs));
        QCoreApplication::processEvents();
    }

    // Texts from left to right. Hidden pages have no tab and so do not appear here.
    static QStringList tabTexts(const Widget_TabWidget &w)
    {
        QStringList texts;
        for (int i = 0; i < w.tabBar()->count(); ++i)
            texts << w.tabBar()->tabText(i);
        return texts;
    }

    // Texts from top to bottom. An empty list means that no page is hidden.
    static QStringList menuTexts(const Widget_TabWidget &w)
    {
        QStringList texts;
        for (QAction *a : w.strip()->menu()->actions())
            texts << a->text();
        return texts;
    }

private slots:
    void initTestCase() { initShellTestEnvironment(); }

    void insertingIntoAFullStripHidesFromTheLeftKeepingHomeAndTheNewPage()
    {
        const int w = tabWidth(QStringLiteral("Page A"));
        Strip s;
        // Four tabs fit in 4.5 widths and the fifth does not, so the overflow starts exactly with
        // Page D.
        showWithBarWidth(s, 4 * w + w / 2);
        s.add(QStringLiteral("controlpanel"), QStringLiteral("Home 1"));
        s.add(QStringLiteral("log"), QStringLiteral("Page A"));
        s.add(QStringLiteral("file"), QStringLiteral("Page B"));
        s.add(QStringLiteral("account"), QStringLiteral("Page C"));
        QCOMPARE(s.widget.strip()->menu()->actions().size(), 0);
        FakePage *last = s.add(QStringLiteral("emap"), QStringLiteral("Page D"));

        // Home and the inserted page stay; the first other tab from the left went to the menu.
        QCOMPARE(tabTexts(s.widget), (QStringList{"Home 1", "Page B", "Page C", "Page D"}));
        QCOMPARE(menuTexts(s.widget), QStringList{"Page A"});
        QVERIFY(s.widget.strip()->menuButton()->isVisibleTo(&s.widget));
        // Page D was inserted as the fifth tab, but the removal of Page A to its left moves it
        // from index 4 to 3.
        QCOMPARE(s.widget.tabBar()->currentIndex(), 3);
        QCOMPARE(s.widget.pageStack()->currentWidget(), last);
        // Hidden pages stay in the stack.
        QCOMPARE(s.widget.pageStack()->count(), 5);
    }

    void narrowingHidesFromTheRightNeverTheCurrentAndListsTheLatestFirst()
    {
        const int w = tabWidth(QStringLiteral("Page A"));
        Strip s;
        // Room for eight, so all five pages start as tabs and the menu is empty.
        showWithBarWidth(s, 8 * w);
        for (const char *t : {"Page A", "Page B", "Page C", "Page D", "Page E"})
            s.add(QStringLiteral("log"), QLatin1String(t));
        s.widget.tabBar()->setCurrentIndex(4); // the last tab is current
        QCOMPARE(menuTexts(s.widget), QStringList());

        // About three tabs fit now. Page E is current and is skipped, so Page D goes first and
        // Page C second. Each goes to the top of the menu, which gives Page C, Page D.
        s.widget.resize(3 * w + w / 2 + Widget_Cpu::kWidth, 400);
        QCoreApplication::processEvents();

        QCOMPARE(tabTexts(s.widget), (QStringList{"Page A", "Page B", "Page E"}));
        QCOMPARE(menuTexts(s.widget), (QStringList{"Page C", "Page D"}));
        QCOMPARE(s.widget.tabBar()->tabText(s.widget.tabBar()->currentIndex()), QStringLiteral("Page E"));
        QVERIFY(s.widget.strip()->menuButton()->isVisibleTo(&s.widget));

        // The order the tabs had before the narrowing is still theirs: a save writes it.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(s.widget.indexOf(s.pages.at(i)), i);
        // Widening brings pages back from the top of the menu while they fit, to their places.
        s.widget.resize(5 * w + w / 2 + Widget_Cpu::kWidth + s.widget.strip()->menuButton()->width(), 400);
        QCoreApplication::processEvents();
        QCOMPARE(tabTexts(s.widget), (QStringList{"Page A", "Page B", "Page C", "Page D", "Page E"}));
        QCOMPARE(menuTexts(s.widget), QStringList());
        QVERIFY(!s.widget.strip()->menuButton()->isVisibleTo(&s.widget));
    }

    // Pages return strictly from the top of the menu, and the first one without room ends the
    // process.
    void wideningStopsAtTheFirstEntryThatDoesNotFit()
    {
        const int w = tabWidth(QStringLiteral("Page A"));
        Strip s;
        showWithBarWidth(s, 6 * w);
        for (const char *t : {"Page A", "Page B", "Page C", "Page D", "Page E"})
            s.add(QStringLiteral("log"), QLatin1String(t));
        s.widget.tabBar()->setCurrentIndex(0);
        // Room for two: Pages E, D and C leave in that order from the right, each to the top, so
        // the menu reads C, D, E.
        s.widget.resize(2 * w + w / 2 + Widget_Cpu::kWidth, 400);
        QCoreApplication::processEvents();
        QCOMPARE(tabTexts(s.widget), (QStringList{"Page A", "Page B"}));
        QCOMPARE(menuTexts(s.widget), (QStringList{"Page C", "Page D", "Page E"}));

        const int button = s.widget.strip()->menuButton()->width();
        // With 3.5 widths for the bar, Page C fits as the third tab, but Page D would need four
        // widths and stays in the menu together with Page E.
        s.widget.resize(3 * w + w / 2 + Widget_Cpu::kWidth + button, 400);
        QCoreApplication::processEvents();
        QCOMPARE(tabTexts(s.widget), (QStringList{"Page A", "Page B", "Page C"}));
        QCOMPARE(menuTexts(s.widget), (QStringList{"Page D", "Page E"}));
    }

    // Choosing a menu entry makes a tab at the right end, not at the page's earlier place.
    void pickingAHiddenPageAppendsItsTabAndSelectsIt()
    {
        const int w = tabWidth(QStringLiteral("Page A"));
        Strip s;
        // Room for three: adding Page C as the fourth hides Page A, the first tab after the home
        // page.
        showWithBarWidth(s, 3 * w + w / 2);
        s.add(QStringLiteral("controlpanel"), QStringLiteral("Home 1"));
        FakePage *a = s.add(QStringLiteral("log"), QStringLiteral("Page A"));
        s.add(QStringLiteral("file"), QStringLiteral("Page B"));
        s.add(QStringLiteral("account"), QStringLiteral("Page C"));
        QCOMPARE(menuTexts(s.widget), QStringList{"Page A"});

        s.widget.strip()->menu()->actions().first()->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(tabTexts(s.widget).last(), QStringLiteral("Page A"));
        QCOMPARE(s.widget.pageStack()->currentWidget(), a);
        QCOMPARE(tabTexts(s.widget).first(), QStringLiteral("Home 1"));
        // Bringing Page A back fills the strip again, so Page B, now the leftmost tab that is
        // neither home nor current, takes its place in the menu.
        QCOMPARE(menuTexts(s.widget), QStringList{"Page B"});
    }

    void showingAPageAgainSelectsItsTabOrBringsItBack()
    {
        Strip s;
        showWithBarWidth(s, 2000);
        FakePage *a = s.add(QStringLiteral("log"), QStringLiteral("Page A"));
        s.add(QStringLiteral("file"), QStringLiteral("Page B"));
        // The page already has a tab, so this second call selects it and the count stays at 2.
        s.widget.addTab(a, QIcon(), QStringLiteral("Page A"));
        QCOMPARE(s.widget.tabBar()->count(), 2);
        QCOMPARE(s.widget.pageStack()->currentWidget(), a);

        auto *hidden = new FakePage(QStringLiteral("emap"));
        // Puts the page into the menu even though the strip has plenty of room, which also makes
        // the menu button appear.
        s.widget.addHiddenTab(hidden, QIcon(), QStringLiteral("Hidden"));
        QVERIFY(s.widget.isHidden(hidden));
        QVERIFY(s.widget.strip()->menuButton()->isVisibleTo(&s.widget));
        // For a hidden page the same addTab() call moves it from the menu to a tab, and the
        // emptied menu leaves no second entry behind.
        s.widget.addTab(hidden, QIcon(), QStringLiteral("Hidden"));
        QVERIFY(!s.widget.isHidden(hidden));
        QCOMPARE(s.widget.tabBar()->count(), 3);
        QCOMPARE(menuTexts(s.widget), QStringList());
    }

    // A page put straight into the menu is numbered after the tabs, by its place there: with five
    // tabs H1 is 5 + 0 and H2 is 5 + 1.
    void indexOfCountsHiddenPagesAfterTheTabs()
    {
        Strip s;
        showWithBarWidth(s, 3000);
        for (const char *t : {"T1", "T2", "T3", "T4", "T5"})
            s.add(QStringLiteral("log"), QLatin1String(t));
        auto *h1 = new FakePage(QStringLiteral("file"));
        auto *h2 = new FakePage(QStringLiteral("emap"));
        s.widget.addHiddenTab(h1, QIcon(), QStringLiteral("H1"));
        s.widget.addHiddenTab(h2, QIcon(), QStringLiteral("H2"));
        QCOMPARE(s.widget.indexOf(s.pages.at(2)), 2);
        QCOMPARE(s.widget.indexOf(h1), 5);
        QCOMPARE(s.widget.indexOf(h2), 6);
        // Was not added to this widget, so the answer must be -1 and not some position.
        FakePage elsewhere(QStringLiteral("log"));
        QCOMPARE(s.widget.indexOf(&elsewhere), -1);
        QList<QWidget *> all;
        s.widget.pages(all);
        // Five tabs and two hidden pages: pages() collects both groups.
        QCOMPARE(all.size(), 7);
    }

    // Unlike the narrowing of the window, this fitting works from the left and keeps the menu in
    // the order of hiding, so the page hidden first is on top.
    void fitToWidthHidesFromTheLeftKeepingTheCurrentTab()
    {
        const int w = tabWidth(QStringLiteral("Page A"));
        Strip s;
        showWithBarWidth(s, 3000);
        s.add(QStringLiteral("controlpanel"), QStringLiteral("Home 1"));
        for (const char *t : {"Page A", "Page B", "Page C", "Page D"})
            s.add(QStringLiteral("log"), QLatin1String(t));
        s.widget.tabBar()->setCurrentIndex(1); // Page A
        // The window stays 3000 wide. The limit alone says that 3.5 tabs fit, so two of the five
        // have to go.
        s.widget.setWidthLimit(3 * w + w / 2);
        s.widget.fitTabsToWidth();
        // Home and the current Page A are skipped, so Page B leaves first and Page C second.
        QCOMPARE(tabTexts(s.widget), (QStringList{"Home 1", "Page A", "Page D"}));
        QCOMPARE(menuTexts(s.widget), (QStringList{"Page B", "Page C"}));
        QVERIFY(s.widget.strip()->menuButton()->isVisibleTo(&s.widget));
    }

    // The returning page is appended at the right end. With 3.5 widths Page A was hidden when Page
    // D came, so index 0 is Page B. Closing it leaves C and D, and A fits behind them.
    void closingATabBringsBackTheFirstHiddenPageWhenItFits()
    {
        const int w = tabWidth(QStringLiteral("Page A"));
        Strip s;
        showWithBarWidth(s, 3 * w + w / 2);
        for (const char *t : {"Page A", "Page B", "Page C", "Page D"})
            s.add(QStringLiteral("log"), QLatin1String(t));
        QCOMPARE(menuTexts(s.widget), QStringList{"Page A"});
        QSignalSpy removed(&s.widget, &Widget_TabWidget::widgetRemoved);
        s.widget.removeTab(0);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(tabTexts(s.widget), (QStringList{"Page C", "Page D", "Page A"}));
        QCOMPARE(menuTexts(s.widget), QStringList());
        QVERIFY(!s.widget.strip()->menuButton()->isVisibleTo(&s.widget));
    }

    // Closing the control panel page does nothing: the tab stays and no widgetRemoved is sent.
    void homeTabNeverCloses()
    {
        Strip s;
        showWithBarWidth(s, 2000);
        s.add(QStringLiteral("controlpanel"), QStringLiteral("Home"));
        s.add(QStringLiteral("log"), QStringLiteral("Log"));
        QSignalSpy removed(&s.widget, &Widget_TabWidget::widgetRemoved);
        s.widget.removeTab(0);
        QCOMPARE(s.widget.tabBar()->count(), 2);
        QCOMPARE(removed.size(), 0);
    }

    // Answer 0 agrees to closing, while -1 (cancel) and 1 (box closed) both keep the page. Rows
    // that expect no question still give -1, so a question asked by mistake would hold the page
    // open and fail the row. An empty stopCall means that the page must not be called at all.
    void closeQuestions_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("question"); // 0: none asked
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("stopCall");

        QTest::newRow("live view busy, yes") << "mainview" << true << 0 << 1190 << true << "mutexStopAllPreview";
        QTest::newRow("live view busy, cancel") << "mainview" << true << -1 << 1190 << false << "";
        QTest::newRow("live view idle") << "mainview" << false << -1 << 0 << true << "";
        QTest::newRow("playback busy, yes") << "playback" << true << 0 << 1191 << true << "stopAllPlayback";
        QTest::newRow("playback busy, cancel") << "playback" << true << -1 << 1191 << false << "";
        QTest::newRow("local playback busy, yes") << "localplayback" << true << 0 << 1192 << true << "stopAll";
        QTest::newRow("local playback busy, closed box") << "localplayback" << true << 1 << 1192 << false << "";
        QTest::newRow("log page never asks") << "log" << true << -1 << 0 << true << "";
    }

    void closeQuestions()
    {
        QFETCH(QString, kind);
        QFETCH(bool, busy);
        QFETCH(int, answer);
        QFETCH(int, question);
        QFETCH(bool, closed);
        QFETCH(QString, stopCall);

        // Created before the close request, so that its prepared answer is there when a question
        // comes up.
        QuestionRecorder questions(answer);
        Strip s;
        showWithBarWidth(s, 2000);
        s.add(QStringLiteral("controlpanel"), QStringLiteral("Home"));
        auto *page = new FakePage(kind, busy);
        s.widget.addTab(page, QIcon(), QStringLiteral("Busy"));
        // Adding a page selects it, which can already leave entries in its call list. Clearing
        // them means that only calls made by the closing are compared.
        page->calls.clear();
        QSignalSpy removed(&s.widget, &Widget_TabWidget::widgetRemoved);

        // Sends the signal that a click on a tab's close button would send. Index 1 is the page
        // under test, since home is at 0.
        emit s.widget.tabBar()->tabCloseRequested(1);

        QCOMPARE(questions.asked, question ? QStringList{uiText(question)} : QStringList());
        QCOMPARE(removed.size(), closed ? 1 : 0);
        QCOMPARE(s.widget.tabBar()->count(), closed ? 1 : 2);
        QCOMPARE(s.widget.pageStack()->indexOf(page) >= 0, !closed);
        QCOMPARE(page->calls.join(','), stopCall);
        // A refused close must leave the page running.
        if (!closed)
            QCOMPARE(page->busy, busy);
        // A closed page has left the stack but still exists, as the checks above read it, so the
        // test deletes it itself.
        if (closed)
            delete page;
    }

    // With false as second argument the page is taken out as it is: no question, no widgetRemoved,
    // and it is still busy afterwards. The caller then has charge of it, hence the delete at the
    // end.
    void removingWithoutReleaseAsksNothing()
    {
        QuestionRecorder questions(-1);
        Strip s;
        showWithBarWidth(s, 2000);
        s.add(QStringLiteral("log"), QStringLiteral("Log"));
        FakePage *live = s.add(QStringLiteral("mainview"), QStringLiteral("Live"));
        live->busy = true;
        QSignalSpy removed(&s.widget, &Widget_TabWidget::widgetRemoved);
        s.widget.removeTab(1, false);
        QVERIFY(questions.asked.isEmpty());
        QCOMPARE(removed.size(), 0);
        QCOMPARE(s.widget.pageStack()->indexOf(live), -1);
        QVERIFY(live->busy);
        delete live;
    }

    void selectingTheLiveTabReopensItsChannels()
    {
        Strip s;
        showWithBarWidth(s, 2000);
        FakePage *live = s.add(QStringLiteral("mainview"), QStringLiteral("Live"));
        s.add(QStringLiteral("log"), QStringLiteral("Log"));
        // Drops whatever was logged while the tabs were added. The exact comparison below then
        // proves that selecting the tab calls restoreOpenChannels once and nothing else.
        live->calls.clear();
        s.widget.tabBar()->setCurrentIndex(0);
        QCOMPARE(live->calls, QStringList{"restoreOpenChannels"});
        QCOMPARE(s.widget.pageStack()->currentWidget(), live);
    }

    // Three cases of the index: -1 puts the mark before the first tab at x = 0, 0 or more puts it
    // at the right edge of that tab, and -2 hides it.
    void dropIndicatorSitsAtTheRightEdgeOfATab()
    {
        Strip s;
        showWithBarWidth(s, 2000);
        s.add(QStringLiteral("log"), QStringLiteral("Page A"));
        s.add(QStringLiteral("file"), QStringLiteral("Page B"));
        TabBar *bar = s.widget.tabBar();
        bar->setDropIndicator(-1);
        QVERIFY(bar->dropIndicator()->isVisible());
        QCOMPARE(bar->dropIndicator()->pos(), QPoint(0, 3));
        bar->setDropIndicator(0);
        // QRect::right() is the last pixel inside the rectangle, not the one after it: a tab at x
        // = 0 that is 100 wide puts the mark at 99.
        QCOMPARE(bar->dropIndicator()->pos(), QPoint(bar->tabRect(0).right(), 3));
        QCOMPARE(bar->dropIndicator()->size(), QSize(3, 38));
        bar->setDropIndicator(-2);
        QVERIFY(!bar->dropIndicator()->isVisible());
    }
};

QTEST_MAIN(TabStripTest)
#include "tst_tabstrip.moc"
