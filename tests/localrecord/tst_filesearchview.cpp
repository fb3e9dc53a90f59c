// The file page's search views and the page itself: searches by group, device, channel or of
// removed devices within a time range, the labels of the tree choice, deleting after a question
// (recordings with their pictures, scheduled recordings out of the index and the local playback
// tree, files being recorded refused), saving one file or many, with the replace question, and
// the page's tree, tabs, buttons and registration.
#include "filemanagementtestsupport.h"
#include "testwait.h"
#include "recordpagetestsupport.h"

#include "localrecord/filemanagement/capturesearchwidget.h"
#include "localrecord/filemanagement/filemanagementpages.h"
#include "localrecord/filemanagement/videosearchwidget.h"
#include "localrecord/filemanagement/widget_filemanagement.h"
#include "localrecord/filemanagement/zkpictureview.h"
#include "localMultiPlayback/widget_menu_openpicture.h"
#include "localrecord/filesearch.h"
#include "localrecord/zklocalrecordfileinfo.h"
#include "mainwindow/mainwindow_featurepages.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/windowfront.h"
#include "widgets/zkcombobox.h"
#include "widgets/zkdatetimeedit.h"

#include <QAction>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

namespace {

// Pending answers of an earlier check give up when this changes.
int g_answerRound = 0;

// Runs the handler on the next modal frame once it shows.
void onNextDialog(std::function<void(Dialog_Base *)> handler, int *shown = nullptr, int round = -1)
{
    // The default of -1 means "the round now running", which works because the counter starts at 0
    // and only goes up. A retry passes the round it began with, so a wait that outlives its check
    // is not adopted by the next one.
    if (round < 0)
        round = g_answerRound;
    // The wait has to be queued before the call that opens the dialog, since that call returns
    // only once the dialog is closed; the timer then fires inside the dialog's own event loop. The
    // round is compared before the handler or the counter is touched, because both may refer to
    // local variables of a check that has already ended.
    QTimer::singleShot(10, [handler, shown, round] {
        if (round != g_answerRound)
            return;
        // Without a modal widget, or with one that is not a Dialog_Base, the result is null and
        // the wait starts again, so it polls every 10 ms until a frame shows or the round changes.
        auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
        if (!frame) {
            onNextDialog(handler, shown, round);
            return;
        }
        // Counted before the handler runs, so the dialog is recorded as shown whatever the handler
        // then does with it.
        if (shown)
            ++*shown;
        handler(frame);
    });
}

// Closes the next dialog by emitting doneRequest from the content widget inside the frame, the way
// a pressed button would report its result. The question's text is copied first, while the box
// surely still exists; it stays untouched when the content is not a confirm box. A zero count in
// shown proves that no question came up.
void answer(ResultType result, QString *text = nullptr, int *shown = nullptr)
{
    onNextDialog([result, text](Dialog_Base *frame) {
        auto *box = frame->findChild<Widget_ConfirmBox *>();
        if (text && box)
            *text = box->findChild<QLabel *>()->text();
        if (auto *content = frame->findChild<Widget_DialogBase *>())
            emit content->doneRequest(result, nullptr);
    }, shown);
}

// Used where the order of the files is not part of the check. Duplicates collapse, so a check that
// cares about them has to compare sizes too.
QSet<QString> asSet(const QStringList &list) { return QSet<QString>(list.begin(), list.end()); }

} // namespace

// The checks share one fixture, one temporary media folder and one groups model, and run one after
// another on the same state. A check that counts search results therefore empties the picture or
// video folder first, and one that logs another operator in or replaces a static hook puts it back
// at its end.
class TestFileSearchView : public QObject
{
    Q_OBJECT
    RecordPageFixture f;
    // Holds the picture and video folders as well as the targets of the save checks; it is removed
    // together with this object.
    QTemporaryDir m_media;
    // Ten o'clock on the day the run starts, fixed once. Offsets of seconds or one hour stay
    // inside that day, while minus one day falls outside the searched range. The views take their
    // range from this date and not from the clock, so a run across midnight still agrees with its
    // files.
    QDateTime m_today;

    // These accessors read the model anew on each call. They need a fixture with at least one
    // group whose first device has two channels, because first() and at() do not allow for an
    // empty list.
    ZKGroupsModel *groups() const { return Model_ServiceLocator::groupsModel(); }
    ZKGroup *group() const { return groups()->groups().first(); }
    ZKGroupDevice *device() const { return group()->devices().first(); }
    ZKGroupChannel *channel(int i) const { return device()->channels().at(i); }

    // The contents include the file's own path, so any two files made here differ and a copy can
    // be matched to its source by its bytes. The bytes are no real picture or video; a check that
    // has to show one writes an image over the file.
    QString media(const QDateTime &time, ZKGroupChannel *ch, int kind, const QString &suffix)
    {
        const QString path = FileSearch::mediaBaseNameAt(time, ch, kind) + suffix;
        writeFile(path, "media:" + path.toUtf8());
        return path;
    }

    // Writes a file named for a device that the groups model does not hold: the search for removed
    // devices has to find it, the searches by group, device or channel have to leave it out. For a
    // picture at 10:02:00 the name is the day's folder, then Gone_CH1_2_9999_9998_, the day again,
    // and 100200.png.
    QString orphan(const QDateTime &time, bool video)
    {
        const QString root = video ? AppConfig::instance()->videoPath.value() : AppConfig::instance()->picturePath.value();
        const QString path = QDir(root).filePath(time.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("/Gone_CH1_")
                                                 + QString::number(video ? 5 : 2) + QStringLiteral("_9999_9998_")
                                                 + time.toString(QStringLiteral("yyyyMMddhhmmss"))
                                                 + (video ? QStringLiteral(".rf") : QStringLiteral(".png")));
        writeFile(path, "orphan");
        return path;
    }

    // The first click carries no modifier and so starts a new selection; the later ones hold Ctrl
    // and add to it. This lets a check call it again after a cancelled question. Only the tiles of
    // the page on show are reached, and the view must be visible for the tile rectangles to be
    // usable.
    void selectAll(FileSearchWidget &view)
    {
        ZKPictureView *grid = view.resultView();
        for (int i = 0; i < grid->tilesOnPage(); ++i)
            QTest::mouseClick(grid, Qt::LeftButton, i ? Qt::ControlModifier : Qt::NoModifier, grid->tileRect(i).center());
    }

    // Logs the operator "viewer" in with a channel right row per channel index (flags in the
    // table's order: live view, PTZ, capture, record, playback, download, remote record, local
    // playback); an empty list leaves the channel without a row.
    bool loginViewer(const QList<QList<bool>> &rows)
    {
        // The rows of an earlier login go first; otherwise a right given by the previous check or
        // data row would still count in this one.
        DbFixture::sql(QStringLiteral("DELETE FROM TChannelRight WHERE UserID = ?"), {f.viewer->ID});
        for (int i = 0; i < rows.size(); ++i) {
            // The index moves on past an empty list, so rows keep their channel: {flags, {}} gives
            // channel 0 a row and leaves channel 1 without one.
            if (rows.at(i).isEmpty())
                continue;
            // Values are bound by position: user, channel, then the flags. With ten placeholders
            // in the statement, each non-empty list must hold exactly eight flags in the column
            // order below.
            QVariantList values{f.viewer->ID, channel(i)->ID};
            for (bool flag : rows.at(i))
                values << int(flag);
            DbFixture::sql(QStringLiteral("INSERT INTO TChannelRight(UserID, GroupChannelID, LiveView, PTZControl, Capture, "
                                          "Record, Playback, DownloadRecord, RemoteRecord, LocalPlayBack) "
                                          "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                           values);
        }
        // The login comes last, so the rights are already in the table when the session starts.
        return RecordPageFixture::login(QStringLiteral("viewer"));
    }

    // Gives null when the window does not show in time, because QVERIFY cannot be used in a
    // function that returns a value; callers check the pointer before anything else. The view has
    // no parent and belongs to the caller.
    template <class View> std::unique_ptr<View> shownView()
    {
        auto view = std::make_unique<View>();
        view->resize(900, 700);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get(), kEventWaitMs))
            return nullptr;
        // The range runs from 00:00:00 to 23:59:59 of the test day, so files at 10:00 plus a few
        // seconds are in and yesterday's are out. A check that wants another range sets it after
        // this call and before the search.
        view->startEdit()->setDateTime(QDateTime(m_today.date(), QTime(0, 0)));
        view->endEdit()->setDateTime(QDateTime(m_today.date(), QTime(23, 59, 59)));
        return view;
    }

private slots:
    // Both media paths are pointed into the temporary folder before any check runs. This order
    // matters: the checks call removeRecursively() on the configured paths and would otherwise
    // wipe whatever folders were configured.
    void initTestCase()
    {
        f.setUp();
        QVERIFY(m_media.isValid());
        AppConfig::instance()->picturePath.setValue(m_media.filePath(QStringLiteral("pictures")));
        AppConfig::instance()->videoPath.setValue(m_media.filePath(QStringLiteral("videos")));
        AppConfig::instance()->recordType.setValue(0);
        m_today = QDateTime(QDate::currentDate(), QTime(10, 0));
    }
    void cleanupTestCase() { f.tearDown(); }
    void init()
    {
        // Runs before each check and each data row. The new round ends waits that no dialog
        // answered, and the toasts are emptied because many checks compare the whole list and not
        // just its last entry.
        ++g_answerRound;
        f.toasts.clear();
    }

    void searchFindsTheFilesOfTheChosenScope_data();
    void searchFindsTheFilesOfTheChosenScope();
    void treeChoiceShowsItsNamesAndSurvivesTheRemovedOption();
    void searchWithNothingChosenKeepsTheGrid();
    void gridStaysLightUnderADarkSkinAndTilesSayWhatTheyAre();
    void deleteQuestionCountsLocalRecordFiles_data();
    void deleteQuestionCountsLocalRecordFiles();
    void deleteAsksFirstAndTakesRecordingsWithTheirPictures();
    void fileThatCannotBeDeletedStaysAndIsReported();
    void deletedScheduledRecordingLeavesTheIndexAndARunningOneIsRefused();
    void savedNameGetsTheFilterSuffixOnce_data();
    void savedNameGetsTheFilterSuffixOnce();
    void saveAsThroughTheFileDialog();
    void saveFilesAsCopiesUnderTheTargetAndAsksBeforeReplacing();
    void saveDialogDeletesAndRenamesNothing_data();
    void saveDialogDeletesAndRenamesNothing();
    void saveNeverReplacesWhatTheUserMayNotDelete_data();
    void saveNeverReplacesWhatTheUserMayNotDelete();
    void deleteRefusedForWantOfTheRightSaysSo();
    void doubleClicksOpenTheViewerAndThePlayer();
    void doubleClickedPictureOpensInFrontOfTheMainWindow();
    void filePageTreeTabsAndButtons();
    void filePageIsRegistered();
};

void TestFileSearchView::searchFindsTheFilesOfTheChosenScope_data()
{
    QTest::addColumn<int>("scope"); // 1 group, 2 device, 3 channel 2, 4 removed devices, 5 reversed range
    // Holds keys into the map of files made by the check, as the real paths depend on the day of
    // the run and are not known here.
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("group") << 1 << QStringList{"ch1", "ch2"};
    QTest::newRow("device") << 2 << QStringList{"ch1", "ch2"};
    QTest::newRow("channel") << 3 << QStringList{"ch2"};
    QTest::newRow("removed devices") << 4 << QStringList{"orphan"};
    // With the start at 11:00 and the end at 09:00, the file at 10:00 lies between the two and
    // still must not be found: a reversed range gives an empty result and is not swapped.
    QTest::newRow("start after end") << 5 << QStringList{};
}

void TestFileSearchView::searchFindsTheFilesOfTheChosenScope()
{
    QFETCH(int, scope);
    QFETCH(QStringList, expected);
    // The group and device searches cover both channels, so a picture left by another check on the
    // same day would turn up in their results.
    QDir(AppConfig::instance()->picturePath.value()).removeRecursively();
    QMap<QString, QString> made;
    made[QStringLiteral("ch1")] = media(m_today, channel(0), FileSearch::KindLiveCapture, QStringLiteral(".png"));
    made[QStringLiteral("ch2")] = media(m_today.addSecs(60), channel(1), FileSearch::KindLiveCapture, QStringLiteral(".png"));
    made[QStringLiteral("orphan")] = orphan(m_today.addSecs(120), false);
    media(m_today.addDays(-1), channel(0), FileSearch::KindLiveCapture, QStringLiteral(".png")); // out of range
    media(m_today, channel(0), FileSearch::KindLiveRecord, QStringLiteral(".rf"));                // another tab

    auto view = shownView<CaptureSearchWidget>();
    QVERIFY(view);
    // The removed devices are chosen through the option box alone, with no click in the tree. The
    // reversed range is set only after shownView() has put in the full day, which would otherwise
    // overwrite it.
    switch (scope) {
    case 1: view->doTreeItemClicked(groups()->indexOfGroup(group())); break;
    case 2: view->doTreeItemClicked(groups()->indexOfGroupDevice(device())); break;
    case 4: view->searchOptionBox()->setCurrentIndex(FileSearchWidget::SearchOrphans); break;
    case 5:
        view->doTreeItemClicked(groups()->indexOfGroup(group()));
        view->startEdit()->setDateTime(m_today.addSecs(3600));
        view->endEdit()->setDateTime(m_today.addSecs(-3600));
        break;
    default: view->doTreeItemClicked(groups()->indexOfChannel(channel(1))); break;
    }
    view->searchButton()->click();
    QStringList want;
    for (const QString &key : expected)
        want << made.value(key);
    QCOMPARE(asSet(view->resultView()->files()), asSet(want));
    // An empty result has no page at all, not one blank page.
    QCOMPARE(view->resultView()->pageCount(), want.isEmpty() ? 0 : 1);
}

void TestFileSearchView::treeChoiceShowsItsNamesAndSurvivesTheRemovedOption()
{
    auto view = shownView<VideoSearchWidget>();
    QVERIFY(view);
    QCOMPARE(view->titleLabel()->text(), uiText(764));
    // With nothing chosen the group label shows text 93, the same text that the removed devices
    // option puts on the group and device labels further down.
    QCOMPARE(view->groupLabel()->text(), uiText(93));
    view->doTreeItemClicked(groups()->indexOfChannel(channel(1)));
    QCOMPARE(view->groupLabel()->text(), group()->Name);
    QCOMPARE(view->deviceLabel()->text(), device()->Name);
    QCOMPARE(view->channelLabel()->text(), channel(1)->Name);
    // Moving up from a channel to its device must replace the old channel name with text 110; the
    // click on the group then replaces the device name with text 109. No name of the narrower
    // choice may stay behind.
    view->doTreeItemClicked(groups()->indexOfGroupDevice(device()));
    QCOMPARE(view->channelLabel()->text(), uiText(110));
    view->doTreeItemClicked(groups()->indexOfGroup(group()));
    QCOMPARE(view->deviceLabel()->text(), uiText(109));

    // The file does not exist; the tile is there only to show that a change of the search option
    // empties the grid.
    view->resultView()->addFiles({QStringLiteral("/x/a.rf")});
    // The spy is attached before the option changes, so exactly one signal for one change is
    // counted.
    QSignalSpy status(view.get(), &FileSearchWidget::checkStatusRequest);
    view->searchOptionBox()->setCurrentIndex(FileSearchWidget::SearchOrphans);
    QCOMPARE(status.size(), 1);
    QCOMPARE(view->searchOption(), 1);
    QCOMPARE(view->groupLabel()->text(), uiText(93));
    QCOMPARE(view->deviceLabel()->text(), uiText(93));
    QVERIFY(view->resultView()->files().isEmpty());
    // No new tree click follows: the view has to remember the group chosen before and bring its
    // labels back by itself.
    view->searchOptionBox()->setCurrentIndex(FileSearchWidget::SearchTreeItem);
    QCOMPARE(view->groupLabel()->text(), group()->Name);
    QCOMPARE(view->deviceLabel()->text(), uiText(109));
}

void TestFileSearchView::searchWithNothingChosenKeepsTheGrid()
{
    auto view = shownView<CaptureSearchWidget>();
    QVERIFY(view);
    // A search that cannot start must leave the earlier results alone, so a tile is put in first
    // to see whether it survives.
    view->resultView()->addFiles({QStringLiteral("/x/kept.png")});
    view->searchButton()->click();
    QCOMPARE(view->resultView()->files(), QStringList{QStringLiteral("/x/kept.png")});
    QCOMPARE(f.toasts, QStringList{uiText(8009)}); // not silently
}

void TestFileSearchView::gridStaysLightUnderADarkSkinAndTilesSayWhatTheyAre()
{
    // The view is built as a child here instead of through shownView(), because a style sheet
    // reaches a widget through its parents. The skin owns the view, so the plain pointer is not
    // deleted.
    QWidget skin;
    skin.setStyleSheet(QStringLiteral("QWidget { background-color: #202020; }"));
    auto *view = new CaptureSearchWidget(&skin);
    skin.resize(900, 700);
    view->resize(900, 700);
    skin.show();
    QVERIFY(QTest::qWaitForWindowExposed(&skin, kEventWaitMs));
    ZKPictureView *grid = view->resultView();
    const QImage shot = grid->grab().toImage();
    // The pixel lies five in from the lower right corner of an empty grid, clear of its outermost
    // edge. It must have the grid's own 230 in each colour and not the skin's #202020, which is
    // 32.
    QCOMPARE(shot.pixelColor(shot.width() - 5, shot.height() - 5), QColor(230, 230, 230));
    // A real file is needed because the caption's second line comes from the disk. It is the time
    // of the last change, not the time in the name: the name says 10:00:03, while the caption
    // shows when the file was written.
    const QString a = media(m_today.addSecs(3), channel(0), FileSearch::KindLiveCapture, QStringLiteral(".png"));
    const QStringList caption = ZKPictureView::tileCaption(a);
    QCOMPARE(caption.value(0), QFileInfo(a).fileName());
    QCOMPARE(caption.value(1), QFileInfo(a).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

void TestFileSearchView::deleteQuestionCountsLocalRecordFiles_data()
{
    QTest::addColumn<int>("recordFiles");
    QTest::addColumn<int>("files");
    // The prefix is the id of the text put before the question, and 0 stands for no prefix.
    QTest::addColumn<int>("prefix");
    QTest::newRow("no record files") << 0 << 3 << 0;
    QTest::newRow("one record file alone") << 1 << 1 << 106;
    QTest::newRow("all record files") << 3 << 3 << 104;
    QTest::newRow("some record files") << 2 << 3 << 105;
    // Marks the edge of the rule: two record files among three bring text 105, but a single one
    // among three brings nothing, and a single one gets its text 106 only when it is the whole
    // selection.
    QTest::newRow("one record file of several") << 1 << 3 << 0;
}

void TestFileSearchView::deleteQuestionCountsLocalRecordFiles()
{
    QFETCH(int, recordFiles);
    QFETCH(int, files);
    QFETCH(int, prefix);
    // The number in the question counts all files, not the record files: for 2 of 3 the result is
    // text 105 followed by text 107 with a 3 in it.
    const QString expected = (prefix ? uiText(prefix) : QString()) + uiText(107).arg(files);
    QCOMPARE(FileSearchWidget::deleteQuestion(recordFiles, files), expected);
}

void TestFileSearchView::deleteAsksFirstAndTakesRecordingsWithTheirPictures()
{
    QDir(AppConfig::instance()->videoPath.value()).removeRecursively();
    const QString a = media(m_today, channel(0), FileSearch::KindLiveRecord, QStringLiteral(".rf"));
    const QString b = media(m_today.addSecs(5), channel(0), FileSearch::KindLiveRecord, QStringLiteral(".mp4"));
    // The snapshot's name is derived from the recording's, which is how the delete can find it. It
    // must not appear as a result of its own, so the search below still gives two files.
    const QString picture = FileSearch::snapshotNameOfVideo(a);
    QImage(8, 8, QImage::Format_RGB32).save(picture);
    auto view = shownView<VideoSearchWidget>();
    QVERIFY(view);
    view->doTreeItemClicked(groups()->indexOfChannel(channel(0)));
    view->searchButton()->click();
    QCOMPARE(view->resultView()->files().size(), 2);
    selectAll(*view);
    QCOMPARE(view->resultView()->selectedFiles().size(), 2);

    QString question;
    // Cancelling has to leave the disk and the grid as they were. The question speaks of two
    // files, so the picture that goes along is not counted, and live recordings bring no prefix.
    answer(ResultCancel, &question);
    view->deleteSelectedFiles();
    QCOMPARE(question, uiText(107).arg(2));
    QVERIFY(QFileInfo::exists(a) && QFileInfo::exists(b));
    QCOMPARE(view->resultView()->files().size(), 2);

    // Selected anew, so the second round does not depend on whether a cancelled question keeps the
    // selection.
    selectAll(*view);
    answer(ResultDone);
    view->deleteSelectedFiles();
    QVERIFY(!QFileInfo::exists(a));
    QVERIFY(!QFileInfo::exists(b));
    QVERIFY(!QFileInfo::exists(picture));
    QVERIFY(view->resultView()->files().isEmpty());
    QVERIFY(f.toasts.isEmpty());

    // Nothing selected: no question at all.
    int shown = 0;
    answer(ResultDone, nullptr, &shown);
    view->deleteSelectedFiles();
    // Leaves time for several polls of 10 ms each, so a question that came up late would still be
    // counted.
    QTest::qWait(100);
    QCOMPARE(shown, 0);
}

void TestFileSearchView::fileThatCannotBeDeletedStaysAndIsReported()
{
    // Gone from the disk behind the grid's back: the delete fails, the tile stays, the operator is told.
    const QString gone = m_media.filePath(QStringLiteral("videos/gone.rf"));
    auto view = shownView<VideoSearchWidget>();
    QVERIFY(view);
    view->resultView()->addFiles({gone});
    selectAll(*view);
    answer(ResultDone);
    view->deleteSelectedFiles();
    QCOMPARE(view->resultView()->files(), QStringList{gone});
    QCOMPARE(f.toasts, QStringList{uiText(765)});
}

void TestFileSearchView::deletedScheduledRecordingLeavesTheIndexAndARunningOneIsRefused()
{
    ZKLocalRecordFileInfosMng *index = Model_ServiceLocator::localRecordFileInfosMng();
    QVERIFY(index);
    QDir(AppConfig::instance()->videoPath.value()).removeRecursively();
    // Both recordings belong to the same channel and kind and differ only in whether they are
    // finished, so the refusal below can only come from the running state.
    const QString closedFile = media(m_today, channel(0), FileSearch::KindScheduledRecord, QStringLiteral(".rf"));
    const QString runningFile = media(m_today.addSecs(30), channel(0), FileSearch::KindScheduledRecord, QStringLiteral(".rf"));
    ZKTreeModel *tree = ZKTreeModel::getInstance();
    ZKLocalRecordFileInfo *closed = index->createFileInfo(channel(0), closedFile);
    // finishFileInfo() is told the channel and not the file, so the first recording must be closed
    // before the second is created. The times are microseconds, milliseconds times 1000; the 20
    // seconds here make a span of 20,000,000.
    index->finishFileInfo(channel(0), quint64(m_today.toMSecsSinceEpoch()) * 1000, quint64(m_today.addSecs(20).toMSecsSinceEpoch()) * 1000);
    QVERIFY(closed->closed);
    // Kept by value, because the delete takes the entry out of the index and the pointer is not to
    // be used after that.
    const qint64 closedId = closed->ID;
    tree->addRecordFile(closed);
    tree->addRecordFile(index->createFileInfo(channel(0), runningFile)); // being written
    // The tree may take the files in later than the call, so its content is polled and not
    // compared at once. Waiting here also makes sure that the removal below starts from two
    // entries.
    QTRY_COMPARE_WITH_TIMEOUT(tree->recordFilesOfChannel(channel(0)->ID).size(), 2, kEventWaitMs);

    auto view = shownView<VideoSearchWidget>();
    QVERIFY(view);
    view->doTreeItemClicked(groups()->indexOfChannel(channel(0)));
    view->searchButton()->click();
    QCOMPARE(view->resultView()->files().size(), 2);
    selectAll(*view);
    answer(ResultDone);
    // One question covers the mixed selection. The finished file goes although the running one
    // beside it is refused: a refusal does not stop the rest.
    view->deleteSelectedFiles();

    QVERIFY(!QFileInfo::exists(closedFile));
    QVERIFY(QFileInfo::exists(runningFile));
    QCOMPARE(view->resultView()->files(), QStringList{runningFile});
    QCOMPARE(f.toasts.size(), 1);
    // Only the start of the toast is fixed, so text may follow the message.
    QVERIFY(f.toasts.first().startsWith(uiText(3969)));
    QCOMPARE(DbFixture::scalar(QStringLiteral("SELECT count(*) FROM TLocalRecordFileInfo WHERE ID = ?"), {closedId}).toInt(), 0);
    QVERIFY(!index->isRecording(closedFile));
    QVERIFY(index->isRecording(runningFile));
    QTRY_COMPARE_WITH_TIMEOUT(tree->recordFilesOfChannel(channel(0)->ID), QStringList{runningFile}, kEventWaitMs);
    // Ends the running recording, so that the shared index does not keep channel 0 as recording
    // for the checks that follow.
    index->finishFileInfo(channel(0), 0, 0);
}

void TestFileSearchView::savedNameGetsTheFilterSuffixOnce_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("target");
    // The filter's suffix is added unless the typed name already ends with it, in capitals or not.
    // Any other ending counts as part of the name, which is why /t/b.jpg becomes /t/b.jpg.png.
    QTest::newRow("plain name") << "/t/b" << "*.png" << "/t/b.png";
    QTest::newRow("name with the suffix") << "/t/b.png" << "*.png" << "/t/b.png";
    QTest::newRow("suffix in capitals") << "/t/b.PNG" << "*.png" << "/t/b.PNG";
    QTest::newRow("other suffix kept") << "/t/b.jpg" << "*.png" << "/t/b.jpg.png";
}

void TestFileSearchView::savedNameGetsTheFilterSuffixOnce()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, target);
    QCOMPARE(FileSearchWidget::targetWithFilter(typed, filter), target);
}

void TestFileSearchView::saveAsThroughTheFileDialog()
{
    QDir(AppConfig::instance()->picturePath.value()).removeRecursively();
    const QString a = media(m_today, channel(0), FileSearch::KindLiveCapture, QStringLiteral(".png"));
    auto view = shownView<CaptureSearchWidget>();
    QVERIFY(view);
    view->doTreeItemClicked(groups()->indexOfChannel(channel(0)));
    view->searchButton()->click();
    selectAll(*view);
    const QString out = m_media.filePath(QStringLiteral("saved"));
    QVERIFY(QDir().mkpath(out));
    // Two passes with one selection: "b" has to gain the suffix and "c.png" must not get it twice.
    // The selection was made before the loop, so the first save has to leave it in place.
    for (const QString &typed : {QStringLiteral("b"), QStringLiteral("c.png")}) {
        QString title;
        onNextDialog([&](Dialog_Base *frame) {
            title = frame->windowTitle();
            auto *files = frame->findChild<QFileDialog *>();
            files->setDirectory(out);
            files->selectNameFilter(QStringLiteral("*.png"));
            files->selectFile(QDir(out).filePath(typed));
            // QFileDialog declares accept() protected while QDialog has it public, so the call
            // goes through the base class; being virtual, it still runs the file dialog's own
            // checks.
            static_cast<QDialog *>(files)->accept();
        });
        view->saveSelectedFiles();
        QCOMPARE(title, uiText(100));
    }
    QCOMPARE(asSet(QDir(out).entryList(QDir::Files)), asSet({QStringLiteral("b.png"), QStringLiteral("c.png")}));
    QCOMPARE(readFile(QDir(out).filePath(QStringLiteral("b.png"))), readFile(a));

    // Several files go into a folder under their own names.
    const QString second = media(m_today.addSecs(1), channel(0), FileSearch::KindLiveCapture, QStringLiteral(".png"));
    // The grid does not know the file just written, so the search has to run again before both can
    // be selected.
    view->searchButton()->click();
    selectAll(*view);
    const QString folder = m_media.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(folder));
    onNextDialog([&](Dialog_Base *frame) {
        auto *files = frame->findChild<QFileDialog *>();
        QCOMPARE(frame->windowTitle(), uiText(102));
        files->setDirectory(folder);
        // The folder is set both as the current directory and as the selected entry, so accepting
        // the dialog returns the folder itself and not a file inside it.
        files->selectFile(folder);
        static_cast<QDialog *>(files)->accept();
    });
    view->saveSelectedFiles();
    QCOMPARE(asSet(QDir(folder).entryList(QDir::Files)), asSet({QFileInfo(a).fileName(), QFileInfo(second).fileName()}));
}

void TestFileSearchView::saveFilesAsCopiesUnderTheTargetAndAsksBeforeReplacing()
{
    const QString a = media(m_today.addSecs(7), channel(0), FileSearch::KindLiveCapture, QStringLiteral(".png"));
    auto view = shownView<CaptureSearchWidget>();
    QVERIFY(view);
    // A file cannot be its own target: the save is refused with false, and no question comes up,
    // as no answer is waiting here to close one.
    QVERIFY(!view->saveFilesAs({a}, a));
    // A name without a suffix takes the file's.
    const QString bare = m_media.filePath(QStringLiteral("replace/bare"));
    QVERIFY(QDir().mkpath(QFileInfo(bare).absolutePath()));
    QVERIFY(view->saveFilesAs({a}, bare));
    QCOMPARE(readFile(bare + QStringLiteral(".png")), readFile(a));
    // A save that went well says where the file went.
    QCOMPARE(f.toasts, QStringList{uiText(8010).arg(QDir::toNativeSeparators(bare + QStringLiteral(".png")))});
    f.toasts.clear();

    // The target exists: the question comes first; No keeps it and says so.
    QVERIFY(writeFile(bare + QStringLiteral(".png"), "older"));
    QString question;
    answer(ResultCancel, &question);
    // The result is true although No kept the old file. False is for a refused save, so a caller
    // cannot read from true that a copy was written; the toast tells that.
    QVERIFY(view->saveFilesAs({a}, bare));
    QCOMPARE(question, uiText(3964).arg(1));
    QCOMPARE(readFile(bare + QStringLiteral(".png")), QByteArray("older"));
    QCOMPARE(f.toasts.size(), 1);
    QVERIFY(f.toasts.first().contains(uiText(3961)));
    // Yes replaces it.
    answer(ResultDone);
    QVERIFY(view->saveFilesAs({a}, bare));
    QCOMPARE(readFile(bare + QStringLiteral(".png")), readFile(a));
}

// The Save dialog opens where the console keeps its files: it lets the user choose where to
// write, and neither its menu, its keys nor an edit of a name deletes or renames a file there.
void TestFileSearchView::saveDialogDeletesAndRenamesNothing_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("one file, a file name") << 1;
    QTest::newRow("several files, a folder") << 2;
}

void TestFileSearchView::saveDialogDeletesAndRenamesNothing()
{
    QFETCH(int, count);
    QDir(AppConfig::instance()->picturePath.value()).removeRecursively();
    QStringList made;
    // The files lie one second apart, since the time is part of the name and equal times would
    // give the same path.
    for (int i = 0; i < count; ++i)
        made << media(m_today.addSecs(i), channel(0), FileSearch::KindLiveCapture, QStringLiteral(".png"));
    auto view = shownView<CaptureSearchWidget>();
    QVERIFY(view);
    view->doTreeItemClicked(groups()->indexOfChannel(channel(0)));
    view->searchButton()->click();
    selectAll(*view);
    QCOMPARE(view->resultView()->selectedFiles().size(), count);
    QStringList found;
    // The handler collects what it found instead of checking on the spot, so it reaches the reject
    // at its end and the save call can return. The comparison afterwards also fixes the order in
    // which the entries are added.
    onNextDialog([&](Dialog_Base *frame) {
        auto *dialog = frame->findChild<QFileDialog *>();
        auto *model = dialog->findChild<QFileSystemModel *>();
        found << QStringLiteral("dialog");
        if (dialog->testOption(QFileDialog::ReadOnly))
            found << QStringLiteral("read-only");
        // Both levels are asked: the model as a whole must be read-only, and the entry of an
        // existing picture must not be editable, since an edit of the name in the list would
        // rename the file on disk.
        if (model && model->isReadOnly() && !(model->flags(model->index(made.first())) & Qt::ItemIsEditable))
            found << QStringLiteral("names fixed");
        // These are the object names that Qt's own file dialog gives its menu actions. An action
        // that is not found leaves its name out of the list, so the check fails instead of passing
        // unnoticed if the names ever change.
        for (const char *name : {"qt_delete_action", "qt_rename_action"})
            if (auto *action = dialog->findChild<QAction *>(QLatin1String(name)); action && !action->isEnabled())
                found << QLatin1String(name);
        static_cast<QDialog *>(dialog)->reject();
    });
    view->saveSelectedFiles();
    QCOMPARE(found, (QStringList{QStringLiteral("dialog"), QStringLiteral("read-only"), QStringLiteral("names fixed"),
                                 QStringLiteral("qt_delete_action"), QStringLiteral("qt_rename_action")}));
    for (const QString &path : std::as_const(made))
        QVERIFY(QFileInfo::exists(path));
}

// A copy replaces neither its own original nor a picture the user may not delete; it asks
// before replacing one he may delete.
void TestFileSearchView::saveNeverReplacesWhatTheUserMayNotDelete_data()
{
    QTest::addColumn<int>("user"); // 0 the super user, 1 capture on channel 1 only, 2 capture on both
    QTest::addColumn<bool>("refused");
    QTest::newRow("several files into their own folder") << 0 << true;
    QTest::newRow("over another channel's picture") << 1 << true;
    QTest::newRow("over a picture he may delete") << 2 << false;
}

void TestFileSearchView::saveNeverReplacesWhatTheUserMayNotDelete()
{
    QFETCH(int, user);
    QFETCH(bool, refused);
    QDir(AppConfig::instance()->picturePath.value()).removeRecursively();
    const QString a = media(m_today, channel(0), FileSearch::KindLiveCapture, QStringLiteral(".png"));
    const QString b = media(m_today.addSecs(1), channel(0), FileSearch::KindLiveCapture, QStringLiteral(".png"));
    const QString c = media(m_today.addSecs(2), channel(1), FileSearch::KindLiveCapture, QStringLiteral(".png"));
    // The contents are read before the save, as a refused or cancelled save must leave the files
    // byte for byte as they were; their mere existence would not show an overwrite.
    const QByteArray aBefore = readFile(a);
    const QByteArray cBefore = readFile(c);
    // Later checks expect the super user. The guard logs him in again even when a failed QVERIFY
    // leaves the function early.
    auto relogin = qScopeGuard([] { RecordPageFixture::login(QStringLiteral("super")); });
    // In the order used by loginViewer() this grants live view and capture and nothing else.
    const QList<bool> capture{true, false, true, false, false, false, false, false};
    if (user > 0)
        QVERIFY(loginViewer({capture, user == 2 ? capture : QList<bool>()}));
    auto view = shownView<CaptureSearchWidget>();
    QVERIFY(view);
    int asked = 0;
    // The answer is No in every row, so the other channel's picture must be unchanged in the
    // allowed case too. What tells the rows apart is whether the question came up at all.
    answer(ResultCancel, nullptr, &asked);
    // The super user saves two files into the folder they come from, so each target is its own
    // source. The other rows save the first picture over the one of channel 2, where the right on
    // that channel decides.
    const bool saved = user == 0 ? view->saveFilesAs({a, b}, QFileInfo(a).absolutePath()) : view->saveFilesAs({a}, c);
    ++g_answerRound; // an answer no question took gives up
    QCOMPARE(saved, !refused);
    QCOMPARE(asked, refused ? 0 : 1);
    QCOMPARE(readFile(a), aBefore);
    QCOMPARE(readFile(c), cBefore);
    if (refused)
        QCOMPARE(f.toasts, QStringList{uiText(8703)});
}

// A recording he may play back but not delete (no Record right): the delete asks nothing,
// leaves it, and says why; a forced delete says so too.
void TestFileSearchView::deleteRefusedForWantOfTheRightSaysSo()
{
    QDir(AppConfig::instance()->videoPath.value()).removeRecursively();
    const QString r = media(m_today, channel(0), FileSearch::KindLiveRecord, QStringLiteral(".rf"));
    auto relogin = qScopeGuard([] { RecordPageFixture::login(QStringLiteral("super")); });
    // Grants live view, capture and local playback on the first channel and leaves the record flag
    // off: enough for the search to list the recording, too little to delete it.
    QVERIFY(loginViewer({{true, false, true, false, false, false, false, true}}));
    auto view = shownView<VideoSearchWidget>();
    QVERIFY(view);
    view->doTreeItemClicked(groups()->indexOfChannel(channel(0)));
    view->searchButton()->click();
    QCOMPARE(view->resultView()->files(), QStringList{r});
    selectAll(*view);
    int asked = 0;
    answer(ResultDone, nullptr, &asked);
    view->deleteSelectedFiles();
    ++g_answerRound;
    QCOMPARE(asked, 0);
    QVERIFY(QFileInfo::exists(r));
    QCOMPARE(f.toasts, QStringList{uiText(8701).arg(1)});
    f.toasts.clear();
    // Called directly, past the selection and the question, so the right is checked here as well
    // and not only before asking. The empty list means that no file was removed.
    QVERIFY(view->removeFiles({r}).isEmpty());
    QVERIFY(QFileInfo::exists(r));
    QCOMPARE(f.toasts, QStringList{uiText(8701).arg(1)});
}

void TestFileSearchView::doubleClicksOpenTheViewerAndThePlayer()
{
    QDir(AppConfig::instance()->picturePath.value()).removeRecursively();
    const QString a = media(m_today, channel(0), FileSearch::KindLiveCapture, QStringLiteral(".png"));
    const QString b = media(m_today.addSecs(1), channel(0), FileSearch::KindLiveCapture, QStringLiteral(".png"));
    // Replaces the placeholder bytes with a real image that the viewer can load.
    QImage(40, 30, QImage::Format_RGB32).save(a);
    QImage(40, 30, QImage::Format_RGB32).save(b);
    auto pictures = shownView<CaptureSearchWidget>();
    QVERIFY(pictures);
    pictures->doMouseClicked(a); // no viewer yet: nothing opens
    QVERIFY(!pictures->viewerDialog());
    pictures->openSelectedFile(a);
    QVERIFY(pictures->viewerDialog()->isVisible());
    QCOMPARE(pictures->viewerDialog()->windowTitle(), uiText(12));
    QCOMPARE(pictures->viewer()->fileComboBox()->currentText(), a);
    // With the viewer open, a single click is enough to change its picture; before that the same
    // call opened nothing.
    pictures->doMouseClicked(b);
    QCOMPARE(pictures->viewer()->fileComboBox()->currentText(), b);

    QString opened;
    // The opener is static and shared by all video views. It writes into a local variable here, so
    // it is reset at the end of the check before that variable goes away.
    VideoSearchWidget::setFileOpener([&](const QString &path) { opened = path; });
    auto videos = shownView<VideoSearchWidget>();
    QVERIFY(videos);
    videos->resultView()->addFiles({QStringLiteral("/x/clip.rf")});
    // The file does not exist and need not: the replaced opener only notes the path that the
    // double click hands over.
    QTest::mouseDClick(videos->resultView(), Qt::LeftButton, {}, videos->resultView()->tileRect(0).center());
    QCOMPARE(opened, QStringLiteral("/x/clip.rf"));
    VideoSearchWidget::setFileOpener({});
}

void TestFileSearchView::doubleClickedPictureOpensInFrontOfTheMainWindow()
{
    QDir(AppConfig::instance()->picturePath.value()).removeRecursively();
    const QString a = media(m_today, channel(0), FileSearch::KindLiveCapture, QStringLiteral(".png"));
    const QString b = media(m_today.addSecs(1), channel(0), FileSearch::KindLiveCapture, QStringLiteral(".png"));
    QImage(40, 30, QImage::Format_RGB32).save(a);
    QImage(40, 30, QImage::Format_RGB32).save(b);

    // The pictures tab inside a maximised main window, as the file page sits in the shell.
    QWidget mainWindow;
    auto *layout = new QVBoxLayout(&mainWindow);
    auto *pictures = new CaptureSearchWidget(&mainWindow);
    layout->addWidget(pictures);
    WindowFront::setMainWindow(&mainWindow);
    // Declared after the window, so it runs before the window is destroyed and WindowFront is not
    // left with a pointer to a dead widget.
    auto forget = qScopeGuard([] { WindowFront::setMainWindow(nullptr); });
    mainWindow.resize(1000, 700);
    mainWindow.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow, kEventWaitMs));
    // The offscreen platform activates whatever it shows: the main window has the focus first.
    const auto activateMain = [&mainWindow] {
        // Activation takes effect only once events are handled, so the request is followed by a
        // wait, and the result tells whether the main window really became active.
        mainWindow.activateWindow();
        return QTest::qWaitFor([&mainWindow] { return QApplication::activeWindow() == &mainWindow; }, kEventWaitMs);
    };
    QVERIFY(activateMain());
    ZKPictureView *grid = pictures->resultView();
    grid->addFiles({a, b});

    QTest::mouseDClick(grid, Qt::LeftButton, {}, grid->tileRect(0).center());
    Dialog_Base *viewer = pictures->viewerDialog();
    QVERIFY(viewer && viewer->isVisible());
    // The native handle is checked first, since the line after it reads through the pointer. The
    // transient parent ties the viewer to the main window, so that a maximised window does not
    // cover it.
    QVERIFY(viewer->windowHandle());
    QCOMPARE(viewer->windowHandle()->transientParent(), mainWindow.windowHandle());
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), viewer, kEventWaitMs);

    // Back in the grid, a click switches the open viewer's picture and leaves the focus there.
    QVERIFY(activateMain());
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->tileRect(1).center());
    QCOMPARE(pictures->viewer()->fileComboBox()->currentText(), b);
    QCOMPARE(QApplication::activeWindow(), &mainWindow);

    // A double-click while the viewer is open behind brings it to the front again.
    QTest::mouseDClick(grid, Qt::LeftButton, {}, grid->tileRect(0).center());
    QCOMPARE(pictures->viewer()->fileComboBox()->currentText(), a);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), viewer, kEventWaitMs);
}

void TestFileSearchView::filePageTreeTabsAndButtons()
{
    Widget_FileManagement page;
    page.resize(1000, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page, kEventWaitMs));
    // The tree shows the shared groups model itself and no copy or proxy, so an index taken from
    // groups() can be handed to the tree's signals below.
    QCOMPARE(page.channelTree()->model(), groups());
    QCOMPARE(page.tabWidget()->count(), 2);
    QCOMPARE(page.tabWidget()->tabText(0), uiText(1008));
    QCOMPARE(page.tabWidget()->tabText(1), uiText(1009));
    QCOMPARE(page.showHideButton()->objectName(), QStringLiteral("showorhide"));

    // The side panel hides and comes back, the icon naming the next action.
    QVERIFY(page.sidePanel()->isVisible());
    QCOMPARE(page.showHideIconName(), QStringLiteral("hide"));
    page.showHideButton()->click();
    QVERIFY(!page.sidePanel()->isVisible());
    QCOMPARE(page.showHideIconName(), QStringLiteral("show"));
    page.showHideButton()->click();
    QVERIFY(page.sidePanel()->isVisible());
    QCOMPARE(page.showHideIconName(), QStringLiteral("hide"));

    // Removed devices ignore the tree: it is disabled on that tab only.
    page.pictureView()->searchOptionBox()->setCurrentIndex(FileSearchWidget::SearchOrphans);
    QVERIFY(!page.channelTree()->isEnabled());
    page.tabWidget()->setCurrentIndex(1);
    QVERIFY(page.channelTree()->isEnabled());
    page.tabWidget()->setCurrentIndex(0);
    QVERIFY(!page.channelTree()->isEnabled());
    page.pictureView()->searchOptionBox()->setCurrentIndex(FileSearchWidget::SearchTreeItem);
    QVERIFY(page.channelTree()->isEnabled());

    // A tree click on the recordings tab also reaches the pictures tab.
    page.tabWidget()->setCurrentIndex(1);
    // The signal is emitted directly, which spares finding and expanding the row for a mouse
    // click.
    emit page.channelTree()->clicked(groups()->indexOfChannel(channel(1)));
    QCOMPARE(page.pictureView()->channelLabel()->text(), channel(1)->Name);
    QCOMPARE(page.videoView()->channelLabel()->text(), channel(1)->Name);

    // Delete and save with nothing selected do nothing.
    int shown = 0;
    // One waiting answer serves both buttons, as neither is expected to open anything; a dialog
    // from either would raise the count.
    answer(ResultDone, nullptr, &shown);
    page.deleteButton()->click();
    page.saveAsButton()->click();
    QTest::qWait(100);
    QCOMPARE(shown, 0);
}

void TestFileSearchView::filePageIsRegistered()
{
    registerFileManagementPages();
    const FeaturePageKind *kind = FeaturePages::kind(QStringLiteral("file"));
    QVERIFY(kind);
    QCOMPARE(kind->viewType, int(FeaturePages::File));
    QWidget host;
    // The page has a parent and an owning pointer at once. That works because it is declared after
    // the host and so is deleted first, which takes it off the host's list of children.
    std::unique_ptr<QWidget> page(kind->create(&host));
    page->setObjectName(kind->objectName); // as the main window names the pages it creates
    QVERIFY(qobject_cast<Widget_FileManagement *>(page.get()));
    // Until told otherwise, the host window is the widget that was passed to create();
    // setHostWindow() then replaces it.
    QCOMPARE(FeaturePages::hostWindow(page.get()), &host);
    QWidget other;
    FeaturePages::setHostWindow(page.get(), &other);
    QCOMPARE(FeaturePages::hostWindow(page.get()), &other);
    // Deleted by hand because the second host was declared after the page and would otherwise be
    // destroyed before it, leaving the page with a host that is gone. The kind is unregistered
    // only when no page made from it is left.
    page.reset();
    FeaturePages::unregisterKind(QStringLiteral("file"));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code has to be included at its end.
QTEST_MAIN(TestFileSearchView)
#include "tst_filesearchview.moc"
