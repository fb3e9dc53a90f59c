// The local playback page over the console's models with record files in the index: layouts,
// paging and the one-pane toggle, the search by day with refused channels, the tree following
// the panes, the synchronous states and a master that cannot be made, a user change, a channel
// closed everywhere, and the page kind the main window opens.
#include "localplaybacktestsupport.h"

#include "localMultiPlayback/localplaybackpages.h"
#include "localMultiPlayback/widget_local_playback.h"
#include "localMultiPlayback/widget_local_playback_video.h"
#include "localMultiPlayback/widget_local_playback_videos.h"
#include "localMultiPlayback/widget_localplayback_timectrl.h"
#include "liveview/zkvideoscreenlayout.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "widgets/zkcalendar.h"
#include "widgets/zktreeview.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include "testwait.h"
#include "testzone.h"

#include <cstdlib>
#include <cstring>

namespace {
const QDate kDay(2026, 3, 14);

bool marked(const ZkCalendar *calendar, const QDate &day)
{
    for (int i = 0; i < ZkCalendar::kDayButtons; ++i)
        if (calendar->dayButton(i)->date() == day && calendar->dayButton(i)->isMarked())
            return true;
    return false;
}

QList<int> range(int from, int to)
{
    QList<int> r;
    for (int i = from; i <= to; ++i)
        r << i;
    return r;
}

// The list of the first window's files as the player gets it: count, first path, where the first
// ends and the second starts, and each file's shift.
struct PlayList
{
    bool read = false;
    int count = 0;
    QByteArray firstPath;
    qint64 firstEnd = 0;
    qint64 secondStart = 0;
    QList<qint64> shifts;
};

PlayList playListOf(ZKTreeModel *tree)
{
    PlayList list;
    char *block = ZKTreeModel::playFileArray(tree->windowFileList(0), &list.count, &list.shifts);
    if (!block)
        return list;
    list.read = true;
    list.firstPath = QByteArray(block);
    if (list.count >= 2) {
        std::memcpy(&list.firstEnd, block + 288, 8);
        std::memcpy(&list.secondStart, block + 296 + 280, 8);
    }
    std::free(block);
    return list;
}
} // namespace

class tst_LocalPlaybackPage : public QObject
{
    Q_OBJECT

    LocalPlaybackFixture m_fx;
    ZKGroupDevice *m_device = nullptr; // 20 channels, each with one file on kDay

    QList<ZKGroupChannel *> copies(int count) const
    {
        QList<ZKGroupChannel *> list;
        for (int i = 0; i < count; ++i)
            list << m_fx.copyOf(m_device->channels().at(i));
        return list;
    }

    // Binds channel copies straight to panes 0..count-1, as a search leaves them.
    void bindPanes(widget_local_playback &page, int count)
    {
        const QList<ZKGroupChannel *> channels = copies(count);
        for (int i = 0; i < count; ++i)
            page.videos().at(i)->setChannel(channels.at(i));
    }

    std::unique_ptr<widget_local_playback> makePage(const QDate &day = kDay)
    {
        auto page = std::make_unique<widget_local_playback>();
        page->resize(1000, 700);
        page->calendar()->setSelectedDate(day);
        return page;
    }

    // A page of one day, shown, whose day search the test runs; the page's lists and the tree's
    // checked channels are cleared when it goes.
    struct ShownDayPage
    {
        std::unique_ptr<widget_local_playback> page;
        ZKTreeModel *tree = nullptr;
        ~ShownDayPage()
        {
            if (page)
                page->stop();
            if (tree) {
                tree->clearWindowFiles();
                tree->clearCheckedChannels();
            }
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(m_fx.setUp());
        m_device = m_fx.addDevice(QStringLiteral("Hall"), 20);
        QVERIFY(m_device);
        for (int i = 0; i < 20; ++i)
            QVERIFY(m_fx.record(m_device->channels().at(i), utcAt(kDay, 8 + i % 4, 0), utcAt(kDay, 9 + i % 4, 30)));
    }

    void cleanupTestCase() { m_fx.tearDown(); }

    void init() { m_fx.tree()->clearCheckedChannels(); }

    void layoutsPlacePanesRowByRow()
    {
        auto page = makePage();
        QCOMPARE(ZKPlayBackVideoScreenLayoutManager::instance()->indexOf(page->currentLayout()), 1);
        QCOMPARE(page->shownPanes(), range(0, 3));
        QVERIFY(ZKTreeModel::getInstance()->localPlaybackOpen());

        const int counts[] = {1, 4, 6, 8, 9, 10, 13, 16, 17, 22, 25, 32};
        for (int i = 0; i < 12; ++i)
            QCOMPARE(ZKPlayBackVideoScreenLayoutManager::instance()->layout(i)->videoCount(), counts[i]);

        page->switchVideoLayout(11);
        QCOMPARE(page->shownPanes().size(), 32);
        auto *grid = qobject_cast<QGridLayout *>(page->grid()->layout());
        QVERIFY(grid);
        auto where = [&](int pane) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(grid->indexOf(page->videos().at(pane)), &row, &column, &rowSpan, &columnSpan);
            return QList<int>{row, column, rowSpan};
        };
        QCOMPARE(where(0), (QList<int>{0, 0, 2}));
        QCOMPARE(where(1), (QList<int>{0, 2, 2}));
        QCOMPARE(where(8), (QList<int>{2, 0, 2}));
        QCOMPARE(where(9), (QList<int>{2, 2, 3}));
        QCOMPARE(where(10), (QList<int>{2, 5, 1}));
        QCOMPARE(where(31), (QList<int>{6, 6, 1}));
        // Choosing the same layout again changes nothing.
        page->switchVideoLayout(11);
        QCOMPARE(page->shownPanes().size(), 32);
        page.reset();
        QVERIFY(!ZKTreeModel::getInstance()->localPlaybackOpen());
    }

    void pagingWrapsOverTheUsedPanes()
    {
        auto page = makePage();
        bindPanes(*page, 20);
        QCOMPARE(page->usedPaneCount(), 20);
        page->switchVideoLayout(4); // nine panes
        QCOMPARE(page->shownPanes(), range(0, 8));
        page->OnNextScreen();
        QCOMPARE(page->shownPanes(), range(9, 17));
        page->OnNextScreen();
        QCOMPARE(page->shownPanes(), range(18, 26));
        page->OnNextScreen();
        QCOMPARE(page->shownPanes(), range(0, 8));
        page->OnPreScreen();
        QCOMPARE(page->pageStart(), 18);

        // With all 32 panes used and six per page, the last page starts at 30.
        page->switchVideoLayout(2);
        const QList<ZKGroupChannel *> channels = copies(1);
        for (Widget_local_Playback_Video *pane : page->videos())
            pane->setChannel(channels.first());
        page->OnPreScreen();
        QCOMPARE(page->pageStart(), 30);
        QCOMPARE(page->shownPanes(), (QList<int>{30, 31}));
    }

    void doubleClickTogglesOnePaneAndTreeClickShowsItsPage()
    {
        auto page = makePage();
        bindPanes(*page, 20);
        emit page->videos().at(5)->mouseDoubleClickSignal();
        QCOMPARE(page->shownPanes(), QList<int>{5});
        emit page->videos().at(5)->mouseDoubleClickSignal();
        QCOMPARE(page->shownPanes(), range(4, 7));

        page->switchVideoLayout(7); // sixteen panes from 0
        QCOMPARE(page->shownPanes(), range(0, 15));
        // A pane at 20 needs channels beyond 20: give pane 20 the channel of pane 19 and free 19.
        ZKGroupChannel *channel = page->videos().at(19)->channel();
        page->videos().at(19)->releaseIdleChannel();
        page->videos().at(20)->setChannel(channel);
        page->syncCurrentPlaybackVideo(ZKTreeModel::getInstance()->indexOfChannel(channel));
        QCOMPARE(page->pageStart(), 16);
        QCOMPARE(page->shownPanes(), range(16, 31));
        QCOMPARE(page->currentVideo(), page->videos().at(20));
    }

    void searchByDayFillsPanesByPositionAndRespectsRights()
    {
        NoticeCatcher notices;
        auto page = makePage();
        ZKTreeModel *tree = m_fx.tree();
        m_fx.loginOperatorWithout({});
        const QList<ZKGroupChannel *> channels = copies(3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(m_fx.check(m_device->channels().at(i)));
        QCOMPARE(tree->checkedChannels(), channels);
        m_fx.refuseLocalPlayback(channels.at(1)->ID); // taken away after it was checked
        page->searchRecFilesByDay();
        QCOMPARE(page->videos().at(0)->channel(), channels.at(0));
        QCOMPARE(page->videos().at(1)->channel(), nullptr);
        QCOMPARE(page->videos().at(2)->channel(), channels.at(2));
        QVERIFY(page->videos().at(0)->hasFiles());
        QVERIFY(!page->videos().at(1)->hasFiles());
        QCOMPARE(page->timeCtrl()->barRecordCount(0), 1);
        QCOMPARE(page->timeCtrl()->barRecordCount(1), 0);
        QCOMPARE(page->timeCtrl()->barRecordCount(2), 1);
        QCOMPARE(notices.texts, QStringList{uiText(1402)});
        QVERIFY(tree->checkedChannels().isEmpty());
        QVERIFY(page->searchButton()->isEnabled());
        // The ruler fits the found records (08:00 to 11:30).
        QCOMPARE(page->timeCtrl()->ruler()->label()->beginPosition(), 8 * 3600);
        m_fx.loginAdmin();

        // Nothing checked: said, and no pane changes.
        notices.texts.clear();
        page->searchRecFilesByDay();
        QCOMPARE(notices.texts, QStringList{uiText(1400)});
        QCOMPARE(page->videos().at(0)->channel(), channels.at(0));

        // Every checked channel refused.
        notices.texts.clear();
        m_fx.loginOperatorWithout({});
        QVERIFY(m_fx.check(m_device->channels().at(5)));
        m_fx.refuseLocalPlayback(m_fx.copyOf(m_device->channels().at(5))->ID);
        page->searchRecFilesByDay();
        m_fx.loginAdmin();
        QCOMPARE(notices.texts.last(), uiText(1401));
    }

    void zoomButtonsStepFromTheSpanTheFirstSearchShows_data()
    {
        QTest::addColumn<int>("channels"); // the hall's first channels, checked
        QTest::addColumn<int>("fitted");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("step");
        // Channel i records from (8 + i % 4):00 to (9 + i % 4):30.
        QTest::newRow("08:00-09:30, shorter span") << 1 << 300 << "rulerZoomOut" << 300;
        QTest::newRow("08:00-09:30, longer span") << 1 << 300 << "rulerZoomIn" << 600;
        QTest::newRow("08:00-12:30, shorter span") << 4 << 900 << "rulerZoomOut" << 600;
        QTest::newRow("08:00-12:30, longer span") << 4 << 900 << "rulerZoomIn" << 1800;
    }

    // The first search fits the ruler to what it found; the zoom buttons step from that span.
    void zoomButtonsStepFromTheSpanTheFirstSearchShows()
    {
        QFETCH(int, channels);
        QFETCH(int, fitted);
        QFETCH(QString, button);
        QFETCH(int, step);
        ShownDayPage shown{makePage(), m_fx.tree()};
        widget_local_playback *page = shown.page.get();
        for (int i = 0; i < channels; ++i)
            QVERIFY(m_fx.check(m_device->channels().at(i)));
        page->searchRecFilesByDay();
        LocalTimeRuler_label *label = page->timeCtrl()->ruler()->label();
        QCOMPARE(label->step(), fitted);
        const int centre = label->centrePosition();
        auto *zoom = page->timeCtrl()->ruler()->findChild<QToolButton *>(button);
        QVERIFY(zoom);
        zoom->click();
        QCOMPARE(label->step(), step);
        QCOMPARE(label->centrePosition(), centre);
    }

    // After a search the selection is empty again; a channel dropped on a pane then takes the
    // first place of the selection but must load the pane's own list, not the list of pane 0.
    void dropAfterSearchGivesThePaneItsOwnChannelsFiles()
    {
        NoticeCatcher notices;
        auto page = makePage();
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get(), kEventWaitMs));
        ZKTreeModel *tree = m_fx.tree();
        for (int i = 0; i < 3; ++i)
            QVERIFY(m_fx.check(m_device->channels().at(i)));
        page->searchRecFilesByDay();
        QVERIFY(tree->checkedChannels().isEmpty());
        // Channel 7's only file runs 11:00-12:30, channel 6's 10:00-11:30, channel 0's 08:00-09:30.
        ZKGroupChannel *dropped = m_fx.copyOf(m_device->channels().at(7));
        Widget_local_Playback_Video *pane = page->videos().at(2);
        page->searchResponse(dropped, pane);
        QCOMPARE(pane->channel(), dropped);
        QVERIFY(pane->hasFiles());
        const QList<RecordFileItem *> *files = tree->windowFiles(pane->windowIndex());
        QVERIFY(files);
        QCOMPARE(files->size(), 1);
        QCOMPARE(files->first()->start, utcAt(kDay, 11, 0));
        QCOMPARE(files->first()->path, tree->recordFilesOfChannel(dropped->ID).first());
        QCOMPARE(tree->windowFileList(pane->windowIndex())->channelId, int(dropped->ID));
        // The bars draw each pane's own record; pane 0 keeps its channel and files.
        widget_Localplayback_AllBars *bars = page->timeCtrl()->bars();
        auto barStart = [bars](int slot) {
            const LocalRecTimeLabel *label = bars->bar(slot)->timeLabel();
            const QList<QRect> rects = label->recordRects();
            return rects.size() == 1 ? label->xToPosition(rects.first().left()) : -1;
        };
        auto near = [](int position, int expected) { return position >= 0 && qAbs(position - expected) < 20 * 60; };
        QVERIFY2(near(barStart(2), 11 * 3600), qPrintable(QString::number(barStart(2))));
        QVERIFY2(near(barStart(0), 8 * 3600), qPrintable(QString::number(barStart(0))));
        QCOMPARE(page->videos().at(0)->channel(), m_fx.copyOf(m_device->channels().at(0)));
        QVERIFY(page->videos().at(0)->hasFiles());
        QCOMPARE(tree->windowFiles(0)->first()->start, utcAt(kDay, 8, 0));
        QCOMPARE(tree->windowFiles(1)->first()->start, utcAt(kDay, 9, 0));

        // A second drop on another pane leaves the first dropped list alone.
        ZKGroupChannel *second = m_fx.copyOf(m_device->channels().at(6));
        page->searchResponse(second, page->videos().at(1));
        QCOMPARE(tree->windowFiles(1)->first()->start, utcAt(kDay, 10, 0));
        QCOMPARE(tree->windowFiles(pane->windowIndex())->first()->start, utcAt(kDay, 11, 0));
        QVERIFY2(near(barStart(1), 10 * 3600), qPrintable(QString::number(barStart(1))));
        QVERIFY2(near(barStart(2), 11 * 3600), qPrintable(QString::number(barStart(2))));
        page->stop();
    }

    void monthSearchMarksTheDaysOfCheckedChannels()
    {
        auto page = makePage();
        QVERIFY(m_fx.check(m_device->channels().at(0)));
        ZkCalendar *calendar = page->calendar();
        int marked = 0;
        for (int i = 0; i < ZkCalendar::kDayButtons; ++i)
            if (calendar->dayButton(i)->isMarked()) {
                ++marked;
                QCOMPARE(calendar->dayButton(i)->date(), kDay);
            }
        QCOMPARE(marked, 1);
        m_fx.tree()->clearCheckedChannels();
        page->searchRecFilesByMonth();
        for (int i = 0; i < ZkCalendar::kDayButtons; ++i)
            QVERIFY(!calendar->dayButton(i)->isMarked());
    }

    void synchronousStatesAndAFailedMaster()
    {
        NoticeCatcher notices;
        auto page = makePage();
        QToolButton *play = page->controlButton(QStringLiteral("m_pBtnPlay"));
        QToolButton *pause = page->controlButton(QStringLiteral("m_pBtnPause"));
        QToolButton *stop = page->controlButton(QStringLiteral("m_pBtnStop"));
        QVERIFY(play && pause && stop);
        QVERIFY(play->isEnabled() && pause->isEnabled() && stop->isEnabled());
        // Armed: only Play.
        page->synchronousBox()->setChecked(true);
        QVERIFY(page->synchronousFlag());
        QVERIFY(play->isEnabled());
        QVERIFY(!pause->isEnabled());
        QVERIFY(!stop->isEnabled());
        QVERIFY(!page->videos().at(0)->button(QStringLiteral("play"))->isEnabled());
        // No bar holds records: Play does nothing and the buttons stay armed.
        page->play();
        QCOMPARE(page->masterContext(), nullptr);
        QVERIFY(!pause->isEnabled());
        QVERIFY(notices.texts.isEmpty());

        // A master that cannot be made (no play library for the device's family) is reported.
        QVERIFY(m_fx.check(m_device->channels().at(0)));
        page->searchRecFilesByDay();
        QCOMPARE(page->timeCtrl()->barRecordCount(0), 1);
        ZKDevice *device = m_device->device();
        const int family = device->FactoryType;
        device->FactoryType = 7;
        page->play();
        device->FactoryType = family;
        QCOMPARE(page->masterContext(), nullptr);
        QCOMPARE(notices.texts, QStringList{uiText(3941)});
        QVERIFY(page->synchronousFlag()); // still armed: the box is checked
        QVERIFY(play->isEnabled());
        QVERIFY(!pause->isEnabled());
        QVERIFY(!page->isPlaying());

        page->synchronousBox()->setChecked(false);
        QVERIFY(!page->synchronousFlag());
        QVERIFY(play->isEnabled() && pause->isEnabled() && stop->isEnabled());
        QVERIFY(page->speedLabel()->text().isEmpty());
    }

    void userChangeAndChannelClosedEverywhere()
    {
        auto page = makePage();
        QVERIFY(m_fx.check(m_device->channels().at(0)));
        QVERIFY(m_fx.check(m_device->channels().at(1)));
        page->searchRecFilesByDay();
        QVERIFY(page->videos().at(1)->hasFiles());
        // The device message distributor closes channel 1 everywhere: its pane lets it go.
        registerLocalPlaybackPages();
        subsystemHooks()->stopLocalPlaybackChannel(m_device->channels().at(1));
        QCOMPARE(page->videos().at(1)->channel(), nullptr);
        QCOMPARE(page->timeCtrl()->barRecordCount(1), 0);
        QVERIFY(page->videos().at(0)->channel());

        page->curUserChangeRes();
        QVERIFY(!page->isPlaying());
        for (int i = 0; i < widget_local_playback::kMaxVideos; ++i) {
            QVERIFY(!page->videos().at(i)->hasFiles());
            QCOMPARE(page->timeCtrl()->barRecordCount(i), 0);
        }
    }

    // An operator's tree, checks, calendar and search hold only the channels he may play back
    // here: a removed device's recordings are the super user's alone, and a refusal names the
    // local playback right.
    void treeAndSearchHoldOnlyTheUsersChannels()
    {
        NoticeCatcher notices;
        QStringList toasts;
        // A device of an earlier test may still be told unreachable (its session gives up late
        // on a loaded machine): that toast is not this test's.
        setToastHandler([&toasts](const QString &text) {
            if (!text.endsWith(uiText(441)))
                toasts << text;
        });
        auto forget = qScopeGuard([] { setToastHandler(nullptr); });
        ZKTreeModel *tree = m_fx.tree();
        ZKGroupDevice *gone = m_fx.addDevice(QStringLiteral("Shed"), 1);
        QVERIFY(gone);
        QVERIFY(m_fx.record(gone->channels().first(), utcAt(kDay, 7, 0), utcAt(kDay, 7, 30)));
        ZKGroupChannel *goneCopy = m_fx.copyOf(gone->channels().first());
        QVERIFY(goneCopy);
        auto page = makePage();
        auto shown = [&page](const QModelIndex &index) {
            return index.isValid() && !page->treeView()->isRowHidden(index.row(), index.parent());
        };
        auto deletedGroup = [tree] {
            for (int row = 0; row < tree->rowCount(); ++row)
                if (static_cast<ZKGroup *>(tree->itemOf(tree->index(row, 0)))->ID == ZKTreeModel::kDeletedGroupId)
                    return tree->index(row, 0);
            return QModelIndex();
        };
        // The super user checks the channel, then deletes its device: the files stay his.
        QVERIFY(m_fx.check(gone->channels().first()));
        Model_ServiceLocator::devicesModel()->deleteDevices({gone->device()}, false);
        QTRY_VERIFY_WITH_TIMEOUT(deletedGroup().isValid()
                                     && tree->indexOfChannel(goneCopy).parent().parent() == deletedGroup(), kEventWaitMs);
        QVERIFY(shown(deletedGroup()));
        QVERIFY(shown(tree->indexOfChannel(goneCopy)));
        page->searchRecFilesByMonth();
        QVERIFY(marked(page->calendar(), kDay));
        // Marks a search left behind go with the user as well.
        page->searchRecFilesByDay();
        QCOMPARE(page->videos().at(0)->channel(), goneCopy);
        QVERIFY(tree->checkedChannels().isEmpty());
        QVERIFY(marked(page->calendar(), kDay));

        const QList<ZKGroupChannel *> channels = copies(2);
        m_fx.loginOperatorWithout({channels.at(1)->ID});
        page->curUserChangeRes();
        QVERIFY(!shown(deletedGroup()));
        QVERIFY(!shown(tree->indexOfChannel(goneCopy)));
        QVERIFY(shown(tree->indexOfChannel(channels.at(0))));
        QVERIFY(!shown(tree->indexOfChannel(channels.at(1))));
        QVERIFY(!marked(page->calendar(), kDay));
        QVERIFY(!page->videos().at(0)->hasFiles());
        QCOMPARE(page->timeCtrl()->barRecordCount(0), 0);

        // A selection he is left goes when it holds a channel he may not play back.
        m_fx.loginAdmin();
        page->curUserChangeRes();
        QVERIFY(m_fx.check(m_device->channels().at(0)));
        QVERIFY(tree->addCheckedChannel(goneCopy));
        m_fx.loginOperatorWithout({channels.at(1)->ID});
        page->curUserChangeRes();
        QVERIFY(tree->checkedChannels().isEmpty());
        QVERIFY(!marked(page->calendar(), kDay));

        // Forced: a check says which right he lacks; a search and the calendar refuse it.
        QVERIFY(!tree->setData(tree->indexOfChannel(goneCopy), 2, ZKTreeModel::kCheckRole));
        QVERIFY(!tree->setData(tree->indexOfChannel(channels.at(1)), 2, ZKTreeModel::kCheckRole));
        QCOMPARE(toasts, QStringList(2, uiText(8700)));
        QVERIFY(tree->addCheckedChannel(goneCopy));
        page->searchRecFilesByMonth();
        QVERIFY(!marked(page->calendar(), kDay));
        page->searchRecFilesByDay();
        QCOMPARE(page->videos().at(0)->channel(), nullptr);
        QCOMPARE(page->timeCtrl()->barRecordCount(0), 0);
        QCOMPARE(notices.texts.last(), uiText(1401));
        page->searchResponse(goneCopy, page->videos().at(1));
        QCOMPARE(page->videos().at(1)->channel(), nullptr);
        QCOMPARE(notices.texts.last(), uiText(8700));

        m_fx.loginAdmin();
        page->curUserChangeRes();
        QVERIFY(shown(deletedGroup()));
        QVERIFY(shown(tree->indexOfChannel(goneCopy)));
        QVERIFY(shown(tree->indexOfChannel(channels.at(1))));
    }

    void pageKindOpensFromTheMainWindow()
    {
        registerLocalPlaybackPages();
        const FeaturePageKind *kind = FeaturePages::kind(QStringLiteral("localplayback"));
        QVERIFY(kind);
        QVERIFY(FeaturePages::isAvailable(QStringLiteral("localplayback")));
        QWidget host;
        QWidget *created = kind->create(&host);
        auto *page = qobject_cast<widget_local_playback *>(created);
        QVERIFY(page);
        QCOMPARE(page->objectName(), QStringLiteral("localplayback"));
        QCOMPARE(kind->hostWindow(page), &host);
        QWidget other;
        kind->setHostWindow(page, &other);
        QCOMPARE(page->parentWindow(), &other);
        QVERIFY(!kind->isBusy(page));
        kind->stopAll(page);
        QCOMPARE(widget_local_playback::allPages(), QList<widget_local_playback *>{page});
        delete page;
        QVERIFY(widget_local_playback::allPages().isEmpty());
    }

    // The day the clock is set back, two recordings of the hour 01, one per pass: both are listed,
    // each lies under its own "01" of the ruler without overlapping the other, the player's list
    // runs in real order, and a seek at a time of either pass goes to that pass.
    void recordingsOfBothPassesOfARepeatedHourLieApartInOrder()
    {
        const ScopedTimeZone inZone("EST5EDT,M3.2.0,M11.1.0");
        const QDate day(2026, 11, 1); // 01:00 EDT (05:00 UTC) comes again as 01:00 EST (06:00 UTC)
        NoticeCatcher notices;
        ZKTreeModel *tree = m_fx.tree();
        ZKGroupDevice *gd = m_fx.addDevice(QStringLiteral("Porch"), 1);
        QVERIFY(gd);
        ZKGroupChannel *channel = gd->channels().first();
        QVERIFY(m_fx.record(channel, utcAt(day, 1, 10), utcAt(day, 1, 50))); // first pass
        const QString firstPath = m_fx.files.filePath(QStringLiteral("20261101/f%1.mp4").arg(m_fx.fileNo));
        QVERIFY(m_fx.record(channel, utcAt(day, 1, 5), utcAt(day, 1, 40)));  // second pass, written after
        // The first file was last written at its end; the second's time says nothing (copied).
        QFile first(firstPath);
        QVERIFY(first.open(QIODevice::ReadWrite));
        QVERIFY(first.setFileTime(utcAt(day, 5, 50), QFileDevice::FileModificationTime));
        first.close();

        ShownDayPage shown{makePage(day), tree};
        widget_local_playback *page = shown.page.get();
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page, kEventWaitMs));
        QVERIFY(m_fx.check(channel));
        page->searchRecFilesByDay();
        const QList<RecordFileItem *> *files = tree->windowFiles(0);
        QVERIFY(files);
        QCOMPARE(files->size(), 2);
        QCOMPARE(files->at(0)->start, utcAt(day, 1, 10));
        QCOMPARE(files->at(1)->start, utcAt(day, 1, 5));
        QCOMPARE(QDateTime::fromSecsSinceEpoch(files->at(0)->startAt, Qt::UTC), utcAt(day, 5, 10));
        QCOMPARE(QDateTime::fromSecsSinceEpoch(files->at(1)->startAt, Qt::UTC), utcAt(day, 6, 5));
        QCOMPARE(page->timeCtrl()->barRecordCount(0), 2);

        LocalTimeRuler_label *label = page->timeCtrl()->ruler()->label();
        QCOMPARE(label->dayLength(), 25 * 3600);
        label->setWindow(0, 3600);
        QCOMPARE(label->tickLabels().mid(0, 4),
                 (QStringList{QStringLiteral("00:00"), QStringLiteral("01:00"), QStringLiteral("01:00"), QStringLiteral("02:00")}));
        const LocalRecTimeLabel *bar = page->timeCtrl()->bars()->bar(0)->timeLabel();
        QVERIFY(bar->stepWidth() > 0);
        const QList<QRect> rects = bar->recordRects();
        QCOMPARE(rects.size(), 2);
        QVERIFY(rects.at(0).right() < rects.at(1).left());
        const int slack = 3600 / bar->stepWidth() + 1;
        auto near = [slack](int position, int expected) { return std::abs(position - expected) <= slack; };
        QVERIFY2(near(bar->xToPosition(rects.at(0).left()), 3600 + 600), qPrintable(QString::number(bar->xToPosition(rects.at(0).left()))));
        QVERIFY2(near(bar->xToPosition(rects.at(1).left()), 2 * 3600 + 300), qPrintable(QString::number(bar->xToPosition(rects.at(1).left()))));

        // The list handed to the player: in real order, the second pass moved an hour on.
        const PlayList list = playListOf(tree);
        QVERIFY(list.read);
        QCOMPARE(list.count, 2);
        QCOMPARE(list.firstPath, firstPath.toUtf8());
        QVERIFY(list.firstEnd < list.secondStart);
        QCOMPARE(list.shifts, (QList<qint64>{0, qint64(3600) * 1000000}));

        // A seek at 01:05 of the first pass finds no recording; at 01:10 of the second it does.
        notices.texts.clear();
        page->changePlayPos(3600 + 300, 0);
        QCOMPARE(notices.texts.size(), 1);
        QVERIFY2(notices.texts.first().contains(QStringLiteral("01:05:00")), qPrintable(notices.texts.first()));
        notices.texts.clear();
        page->changePlayPos(2 * 3600 + 600, 0);
        QVERIFY2(notices.texts.isEmpty(), qPrintable(notices.texts.join(u'|')));
    }

    // The day the clock is set back, a recording closed at the change, its end the wall time of
    // the change (02:00, which the first pass never reads), then the next from 01:00 of the second
    // pass, as a search at 01:01 finds them: the first ends the first pass and the second follows
    // it, the ruler fits from the first, and a seek into the first's last minutes finds it. On the
    // hour, and at a quarter past; with the files' times as written, and copied (they say nothing).
    void recordingClosedAtTheSetBackLiesInTheFirstPass_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("firstOffset"); // seconds east of UTC in the first pass
        QTest::addColumn<bool>("asWritten");
        for (bool written : {true, false}) {
            const char *how = written ? "as written" : "copied";
            QTest::addRow("on the hour, %s", how) << QByteArray("EST5EDT,M3.2.0,M11.1.0") << QDate(2026, 11, 1) << -4 * 3600
                                                  << written;
            QTest::addRow("quarter past, %s", how) << QByteArray("KST+15:15KDT+14:15,M12.1.4/0,M12.3.4/2")
                                                   << QDate(2026, 12, 17) << -(14 * 3600 + 900) << written;
        }
    }
    void recordingClosedAtTheSetBackLiesInTheFirstPass()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(int, firstOffset);
        QFETCH(bool, asWritten);
        const ScopedTimeZone inZone(zone);
        NoticeCatcher notices;
        ZKTreeModel *tree = m_fx.tree();
        ZKGroupDevice *gd = m_fx.addDevice(QStringLiteral("Set back %1").arg(QLatin1String(QTest::currentDataTag())), 1);
        QVERIFY(gd);
        ZKGroupChannel *channel = gd->channels().first();
        const QDateTime change = utcAt(day, 2, 0).addSecs(-firstOffset); // the instant 02:00 becomes 01:00
        const QString folder = day.toString(QStringLiteral("yyyyMMdd"));
        QVERIFY(m_fx.record(channel, utcAt(day, 1, 45, 26), utcAt(day, 2, 0)));
        const QString closedPath = m_fx.files.filePath(QStringLiteral("%1/f%2.mp4").arg(folder).arg(m_fx.fileNo));
        QVERIFY(m_fx.record(channel, utcAt(day, 1, 0), utcAt(day, 1, 1)));
        const QString nextPath = m_fx.files.filePath(QStringLiteral("%1/f%2.mp4").arg(folder).arg(m_fx.fileNo));
        // Written: the first closed at the change, the second a minute later. Copied: long after,
        // and never at a time this test runs.
        const QDateTime copied(QDate(2031, 6, 1), QTime(12, 0), Qt::UTC);
        for (const auto &[path, modified] : {std::pair{closedPath, asWritten ? change.addSecs(1) : copied},
                                             std::pair{nextPath, asWritten ? change.addSecs(61) : copied}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }

        ShownDayPage shown{makePage(day), tree};
        widget_local_playback *page = shown.page.get();
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page, kEventWaitMs));
        QVERIFY(m_fx.check(channel));
        page->searchRecFilesByDay();
        const QList<RecordFileItem *> *files = tree->windowFiles(0);
        QVERIFY(files);
        QCOMPARE(files->size(), 2);
        auto instant = [](qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC); };
        QCOMPARE(files->at(0)->path, closedPath);
        QCOMPARE(instant(files->at(0)->startAt), change.addSecs(-(14 * 60 + 34)));
        QCOMPARE(instant(files->at(0)->endAt), change);
        QCOMPARE(files->at(1)->path, nextPath);
        QCOMPARE(instant(files->at(1)->startAt), change);
        QCOMPARE(instant(files->at(1)->endAt), change.addSecs(60));

        // Two hours into the day the clock goes back; the ruler fits from 01:45:26 of the first pass.
        const WallClock::LocalDay listed(day);
        const int changeAt = int(listed.positionOf(change.toSecsSinceEpoch()));
        QCOMPARE(changeAt, 2 * 3600);
        const int closedAt = changeAt - (14 * 60 + 34);
        LocalTimeRuler_label *label = page->timeCtrl()->ruler()->label();
        QCOMPARE(label->dayLength(), 25 * 3600);
        QCOMPARE(label->beginPosition(), closedAt);
        QCOMPARE(label->step(), 300);
        QCOMPARE(label->tickLabels().mid(0, 3),
                 (QStringList{QStringLiteral("01:50"), QStringLiteral("01:55"), QStringLiteral("01:00")}));
        const LocalRecTimeLabel *bar = page->timeCtrl()->bars()->bar(0)->timeLabel();
        QVERIFY(bar->stepWidth() > 0);
        const QList<QRect> rects = bar->recordRects();
        QCOMPARE(rects.size(), 2);
        QVERIFY(rects.at(0).right() < rects.at(1).left());
        const int slack = label->step() / bar->stepWidth() + 1;
        auto near = [slack](int position, int expected) { return std::abs(position - expected) <= slack; };
        QVERIFY2(near(bar->xToPosition(rects.at(0).left()), closedAt), qPrintable(QString::number(bar->xToPosition(rects.at(0).left()))));
        QVERIFY2(near(bar->xToPosition(rects.at(0).right() + 1), changeAt), qPrintable(QString::number(bar->xToPosition(rects.at(0).right() + 1))));
        QVERIFY2(near(bar->xToPosition(rects.at(1).left()), changeAt), qPrintable(QString::number(bar->xToPosition(rects.at(1).left()))));

        // The player's list: the closed file first, where it was recorded; the next an hour on.
        const PlayList list = playListOf(tree);
        QVERIFY(list.read);
        QCOMPARE(list.count, 2);
        QCOMPARE(list.firstPath, closedPath.toUtf8());
        QVERIFY(list.firstEnd <= list.secondStart);
        QCOMPARE(list.shifts, (QList<qint64>{0, qint64(3600) * 1000000}));

        // 01:55:08 of the first pass was recorded, 01:30 of it was not, 01:00:30 of the second was.
        notices.texts.clear();
        page->changePlayPos(changeAt - 292, 0);
        QVERIFY2(notices.texts.isEmpty(), qPrintable(notices.texts.join(u'|')));
        page->changePlayPos(3600 + 1800, 0);
        QCOMPARE(notices.texts.size(), 1);
        QVERIFY2(notices.texts.first().contains(QStringLiteral("01:30:00")), qPrintable(notices.texts.first()));
        notices.texts.clear();
        page->changePlayPos(changeAt + 30, 0);
        QVERIFY2(notices.texts.isEmpty(), qPrintable(notices.texts.join(u'|')));
    }
};

QTEST_MAIN(tst_LocalPlaybackPage)
#include "tst_localplaybackpage.moc"
