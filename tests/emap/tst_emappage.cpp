// The e-map page: button sets of the list, view and edit modes, the history buttons, maps that
// cannot be shown, the e-map right on every path (the canvas double click and the empty list's
// add button included), export (which needs no e-map right), deleting the map on show, and the
// map's view stored when the page closes.
#include "emapcanvassupport.h"
#include "db/zkrightactions.h"
#include "testwait.h"
#include "gallerypictures.h"

#include "db/zkusersmodel.h"
#include "emap/emappages.h"
#include "emap/widget_emap.h"
#include "emap/widget_emap_addhotregion.h"
#include "emap/widget_emap_modify_object.h"
#include "emap/widget_emap_movepanel.h"
#include "emap/widget_emap_object.h"
#include "emap/zkeditemapwidget.h"
#include "emap/zkemapforwordandbackup.h"
#include "emap/zkemapobject.h"
#include "emap/zkemappreview.h"
#include "emap/zkemapshowwidget.h"
#include "emap/zkemaptreeview.h"
#include "emap/zkpreviewvideoforemap.h"
#include "mainwindow/mainwindow_featurepages.h"

#include <QComboBox>
#include <QDataStream>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// Closes any dialog that opens and counts it; a page action that must not open one checks it.
struct DialogWatch
{
    int opened = 0;
    QTimer timer;
    DialogWatch()
    {
        timer.setInterval(20);
        // The timer keeps firing inside the event loop of a modal dialog, so the watch can close a
        // dialog while the call that opened it is still waiting. The connection ends with the
        // timer, which is a member.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto *frame = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                ++opened;
                // Cancelling at once ends the dialog without storing anything and keeps the next
                // tick from counting it again.
                frame->done(ResultCancel);
            }
        });
        timer.start();
    }
};

// The condition is pasted into the statement after WHERE; its question marks take their values
// from the list.
int objectRows(const QString &where, const QVariantList &values = {})
{
    return committedScalar(QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE ") + where, values).toInt();
}

// Stores a zoom rate, which is what makes the page open the map in view mode. A map without this
// call opens in edit mode, and several tests below rely on that to place objects straight away.
void markShown(ZKPicLable *label)
{
    label->emap()->ZoomRate = 1.0;
    ZKEmapTable table;
    table.updateMap(label->emap());
}

} // namespace

class TestEmapPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void constructionShowsTheList();
    void openingShowsViewModeAndEditModeFollows();
    void selectionHandlesShowOnlyWhileEditing();
    void neverShownMapAddsTheEditButtons();
    void historyThroughAHotRegion();
    void mapsThatCannotBeShownLeaveTheList();
    void earlierMapsOfAMultiAddOpenAgain();
    void failedOpenClearsTheOpenMark();
    void withoutTheRightEveryChangeIsRefused();
    void theEmptyListsAddMapAsksTheRight_data();
    void theEmptyListsAddMapAsksTheRight();
    void exportCopiesTheMapFiles();
    void deletingTheMapOnShowReturnsToTheList();
    void closingThePageStoresTheView();
    void hotRegionsStackAtTheCentreAndOpenTheirMap();
    void objectsAreRenamedAndRecolouredOrKeptOnFailure();
    void theTreeDragsOnlyChannelsNotOnTheMap();
    void theMainWindowSavesAndRestoresTheShownMap();
    void aMapShownByAddMapComesBackAfterARestart_data();
    void aMapShownByAddMapComesBackAfterARestart();
    void previewBarRequestsAndPanelPlacement();

private:
    std::unique_ptr<widget_Emap> makePage();
    std::unique_ptr<EmapCanvasFixture> m_f;
};

// The tests compare toasts and button texts with uiText(), so the texts are loaded once before any
// of them runs.
void TestEmapPage::initTestCase()
{
    loadEnglishTexts();
}

// Each test and each data row starts with its own fixture, so the maps and toasts of one do not
// reach the next. Pages are locals of the tests and are gone before cleanup() drops the fixture.
void TestEmapPage::init()
{
    m_f = std::make_unique<EmapCanvasFixture>();
}

void TestEmapPage::cleanup()
{
    m_f.reset();
}

// The page is shown here because isVisible() is false for every child of a window that is not
// shown. The caller owns the page, and destroying it is how the tests close it.
std::unique_ptr<widget_Emap> TestEmapPage::makePage()
{
    auto page = std::make_unique<widget_Emap>();
    page->resize(900, 620);
    page->show();
    return page;
}

void TestEmapPage::constructionShowsTheList()
{
    // One map is needed here: an empty list has its own add button and is tested separately.
    m_f->addMap(QStringLiteral("A"));
    auto page = makePage();
    QVERIFY(page->tree()->isVisible());
    QVERIFY(page->scrollArea()->isVisible());
    QVERIFY(!page->editor()->isVisible());
    for (QWidget *shown : std::initializer_list<QWidget *>{page->m_pAddMap, page->m_pEditMap, page->m_pDelMap})
        QVERIFY(shown->isVisible());
    for (QWidget *hidden : std::initializer_list<QWidget *>{page->m_pBackupParMap, page->m_pNext, page->m_pMapPreview,
                                                            page->m_pMapEdit, page->m_pAddHotRegion, page->m_pClearAlarm})
        QVERIFY(!hidden->isVisible());
    QCOMPARE(page->currentMapId(), -1);
    QCOMPARE(page->tree()->objectName(), QStringLiteral("TreeView"));
    QCOMPARE(page->m_pAddMap->objectName(), QStringLiteral("controlbutton"));
    QCOMPARE(page->m_pMapEdit->text(), uiText(1358));
    QVERIFY(!page->m_pMapExport->isVisible()); // an edition without map export
    // The tree toggle.
    QTest::mouseClick(page->m_pShow, Qt::LeftButton);
    QVERIFY(!page->tree()->isVisible());
    QTest::mouseClick(page->m_pShow, Qt::LeftButton);
    QVERIFY(page->tree()->isVisible());
}

void TestEmapPage::openingShowsViewModeAndEditModeFollows()
{
    ZKPicLable *a = m_f->addMap(QStringLiteral("A"));
    markShown(a);
    auto page = makePage();
    page->showMapById(int(a->emap()->ID));
    QVERIFY(page->editor()->isVisible());
    QVERIFY(!page->scrollArea()->isVisible());
    QVERIFY(!page->editor()->editMode());
    // The checked button is the one that would switch the mode, not the one of the present mode:
    // the edit button is checked while viewing, and the preview button while editing.
    QVERIFY(page->m_pMapEdit->isChecked());
    QVERIFY(!page->m_pMapPreview->isChecked());
    QVERIFY(page->m_pClearAlarm->isVisible());
    QVERIFY(page->m_pBackupParMap->isVisible());
    QVERIFY(!page->m_pEditMap->isVisible());
    QCOMPARE(page->currentMapId(), int(a->emap()->ID));
    QTest::mouseClick(page->m_pMapEdit, Qt::LeftButton);
    QVERIFY(page->editor()->editMode());
    QVERIFY(page->m_pMapPreview->isChecked());
    QVERIFY(!page->m_pMapEdit->isChecked());
    QVERIFY(page->m_pAddHotRegion->isVisible());
    QVERIFY(!page->m_pClearAlarm->isVisible());
    QTest::mouseClick(page->m_pMapPreview, Qt::LeftButton);
    QVERIFY(!page->editor()->editMode());
    // Back to the list.
    QTest::mouseClick(page->m_pBackUpPicList, Qt::LeftButton);
    QVERIFY(page->scrollArea()->isVisible());
    QVERIFY(!page->editor()->currentMap());
    QCOMPARE(page->currentMapId(), -1);
}

void TestEmapPage::selectionHandlesShowOnlyWhileEditing()
{
    const QList<ZKGroupChannel *> channels = m_f->addDevice(QStringLiteral("Gate"), 1);
    ZKPicLable *a = m_f->addMap(QStringLiteral("A"));
    auto page = makePage();
    page->showMapById(int(a->emap()->ID));
    QVERIFY(page->editor()->editMode()); // never shown before
    QVERIFY(page->editor()->placeChannel(channels[0], QPointF(120, 120)));
    QCOMPARE(page->editor()->icons().size(), 1);
    Widget_emap_Object *icon = page->editor()->icons().first();
    QTest::mouseClick(icon, Qt::LeftButton, {}, QPoint(30, 30));
    QVERIFY(icon->isSelected());
    // Four pictures of the same icon are compared: selected while editing, the same after
    // switching to view mode, after a press in view mode, and not selected. The two taken in view
    // mode must equal the last.
    const QImage handles = icon->symbolArea()->grab().toImage();

    QTest::mouseClick(page->m_pMapPreview, Qt::LeftButton);
    QVERIFY(!page->editor()->editMode());
    const QImage preview = icon->symbolArea()->grab().toImage();
    QTest::mouseClick(icon, Qt::LeftButton, {}, QPoint(30, 30)); // pressed while viewing
    const QImage pressedInPreview = icon->symbolArea()->grab().toImage();

    QTest::mouseClick(page->m_pMapEdit, Qt::LeftButton);
    QVERIFY(page->editor()->editMode());
    // Leaving edit mode hides the handles but does not drop the selection, so they come back
    // without another click.
    QVERIFY(icon->isSelected());
    QCOMPARE(icon->symbolArea()->grab().toImage(), handles); // back when editing again
    // The reference without handles is taken last, because taking it ends the selection the
    // comparisons before it need. It is taken in edit mode, so only the selection differs from the
    // first picture.
    icon->setSelected(false);
    const QImage plain = icon->symbolArea()->grab().toImage();
    // Without this check the two comparisons below would also pass if handles were never drawn at
    // all.
    QVERIFY(handles != plain);
    QCOMPARE(preview, plain);
    QCOMPARE(pressedInPreview, plain);
    QDir().mkpath(galleryFolder());
    handles.save(galleryFolder() + QStringLiteral("/emap-object-editing.png"));
    preview.save(galleryFolder() + QStringLiteral("/emap-object-preview.png"));
}

void TestEmapPage::neverShownMapAddsTheEditButtons()
{
    ZKPicLable *a = m_f->addMap(QStringLiteral("A"));
    auto page = makePage();
    page->showMapById(int(a->emap()->ID));
    QVERIFY(page->editor()->editMode());
    // These two buttons belong to the list and are hidden when a map opens in view mode. For a map
    // opened straight into edit mode they stay beside the hot region button.
    QVERIFY(page->m_pEditMap->isVisible());
    QVERIFY(page->m_pDelMap->isVisible());
    QVERIFY(page->m_pAddHotRegion->isVisible());
    QVERIFY(!page->m_pClearAlarm->isVisible());
    // The mode buttons keep their view-mode check states.
    QVERIFY(page->m_pMapEdit->isChecked());
    QVERIFY(!page->m_pMapPreview->isChecked());
}

void TestEmapPage::historyThroughAHotRegion()
{
    ZKPicLable *a = m_f->addMap(QStringLiteral("A"));
    ZKPicLable *b = m_f->addMap(QStringLiteral("B"));
    markShown(a);
    markShown(b);
    auto page = makePage();
    page->showMapById(int(a->emap()->ID));
    // A double click on a hot region of A.
    emit page->editor()->jumpTOTargetMap(int(b->emap()->ID), false);
    QCOMPARE(page->editor()->currentMap()->emap(), b->emap());
    QTest::mouseClick(page->m_pBackupParMap, Qt::LeftButton);
    QCOMPARE(page->editor()->currentMap()->emap(), a->emap());
    // A lies between the list and B, so both directions are open. After the step forward to B
    // nothing is ahead and the next button hides.
    QVERIFY(page->m_pBackupParMap->isVisible());
    QVERIFY(page->m_pNext->isVisible());
    QTest::mouseClick(page->m_pNext, Qt::LeftButton);
    QCOMPARE(page->editor()->currentMap()->emap(), b->emap());
    QVERIFY(!page->m_pNext->isVisible());
    QVERIFY(page->m_pBackupParMap->isVisible());
    // Back twice: A, then the list it was opened from; then nowhere.
    QTest::mouseClick(page->m_pBackupParMap, Qt::LeftButton);
    QTest::mouseClick(page->m_pBackupParMap, Qt::LeftButton);
    QVERIFY(page->scrollArea()->isVisible());
    QCOMPARE(page->currentMapId(), -1);
    m_f->hooks.toasts.clear();
    // The button is shown by hand so that the click reaches it although nothing is left to go back
    // to. The click must give one toast and hide the button again.
    page->m_pBackupParMap->show();
    QTest::mouseClick(page->m_pBackupParMap, Qt::LeftButton);
    QCOMPARE(m_f->hooks.toasts, QStringList{uiText(1377)});
    QVERIFY(!page->m_pBackupParMap->isVisible());
}

void TestEmapPage::mapsThatCannotBeShownLeaveTheList()
{
    ZKPicLable *a = m_f->addMap(QStringLiteral("A"));
    const int id = int(a->emap()->ID);
    // The stored map stays and only its picture is gone, so the page finds the map by its ID but
    // cannot load it.
    QFile::remove(a->emap()->Path);
    auto page = makePage();
    page->showMapById(id);
    QVERIFY(page->scrollArea()->isVisible());
    QVERIFY(!page->editor()->currentMap());
    // The thumbnail may already have told the operator; opening says it last.
    QCOMPARE(m_f->hooks.toasts.last(), uiText(474));
    // The only map has this ID, so 100 more belongs to none. The page stays on the list.
    page->showMapById(id + 100); // no such map
    QVERIFY(page->scrollArea()->isVisible());
}

void TestEmapPage::earlierMapsOfAMultiAddOpenAgain()
{
    auto page = makePage();
    QVERIFY(QTest::qWaitForWindowExposed(page.get(), kEventWaitMs));
    // The test does not delete these objects: after addNewMaps() the same pointers are the page's
    // current map and the maps of its thumbnails, which is why pointers can be compared below.
    QList<ZKEmap *> made;
    for (const char *name : {"North", "South", "West"}) {
        const QString source = m_f->sources.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor(200, 210, 220));
        QVERIFY(image.save(source));
        made << new ZKEmap(QString::fromLatin1(name), source);
    }
    page->grid()->addNewMaps(made, nullptr);
    // The last one added is shown; the earlier ones are closed, not left marked open.
    QCOMPARE(page->editor()->currentMap()->emap(), made.last());
    // A map still marked open would be refused at the double click below with text 530, though it
    // is not on show.
    QVERIFY(!made.at(0)->opened);
    QVERIFY(!made.at(1)->opened);
    QTest::mouseClick(page->m_pBackUpPicList, Qt::LeftButton);
    QVERIFY(page->scrollArea()->isVisible());
    // Cleared so that only the double click below can have produced a toast that says the map is
    // open.
    m_f->hooks.toasts.clear();
    ZKPicLable *first = nullptr;
    // The thumbnail is looked up by its map, so the test does not depend on the order in which the
    // list shows them.
    for (ZKEmapShowWidget *thumbnail : page->grid()->thumbnails())
        if (thumbnail->emap() == made.first())
            first = thumbnail->picLabel();
    QVERIFY(first);
    QTest::mouseDClick(first, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY2(!m_f->hooks.toasts.contains(uiText(530)), qPrintable(m_f->hooks.toasts.join(QLatin1Char('|'))));
    QCOMPARE(page->editor()->currentMap(), first);
    QVERIFY(page->editor()->isVisible());
}

void TestEmapPage::failedOpenClearsTheOpenMark()
{
    ZKPicLable *a = m_f->addMap(QStringLiteral("A"));
    auto page = makePage();
    QVERIFY(QTest::qWaitForWindowExposed(page.get(), kEventWaitMs));
    ZKPicLable *label = page->grid()->thumbnails().first()->picLabel();
    // The thumbnail was made while the picture still existed; the picture goes before the double
    // click, so the opening itself fails.
    QFile::remove(a->emap()->Path);
    QTest::mouseDClick(label, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(page->scrollArea()->isVisible());
    // The mark must be taken back when opening fails, or the next double click on this label would
    // be told that the map is already open.
    QVERIFY(!label->emap()->opened);
    // The image comes back: the map opens, and "already open" is not said.
    QVERIFY(m_f->addMap(QStringLiteral("A2")));
    // The second map is added only for the picture file that comes with it. QFile::copy() does not
    // overwrite, so this works because the file at the target was removed above.
    QVERIFY(QFile::copy(m_f->sources.filePath(QStringLiteral("A2.png")), label->emap()->Path));
    m_f->hooks.toasts.clear();
    QTest::mouseDClick(label, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!m_f->hooks.toasts.contains(uiText(530)));
    QCOMPARE(page->editor()->currentMap(), label);
}

void TestEmapPage::withoutTheRightEveryChangeIsRefused()
{
    ZKPicLable *a = m_f->addMap(QStringLiteral("A"));
    markShown(a);
    auto page = makePage();
    page->showMapById(int(a->emap()->ID));
    // The map is in edit mode when the right goes, so the test covers a change of user in the
    // middle of editing as well as clicks made afterwards.
    QTest::mouseClick(page->m_pMapEdit, Qt::LeftButton);
    QVERIFY(page->editor()->editMode());
    EmapCanvasFixture::logInWithoutRights();
    // This signal tells the page about the new user. The canvas must leave edit mode during the
    // signal, as the next line checks without waiting.
    emit Model_ServiceLocator::usersModel()->curUserChangeSingal();
    QVERIFY(!page->editor()->editMode());
    // The buttons stay usable and say which right is lacking.
    for (QWidget *b : std::initializer_list<QWidget *>{page->m_pMapPreview, page->m_pMapEdit, page->m_pMapExport,
                                                       page->m_pBackUpPicList, page->m_pAddMap, page->m_pEditMap,
                                                       page->m_pDelMap, page->m_pAddHotRegion, page->m_pClearAlarm,
                                                       page->m_pBackupParMap})
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
    QVERIFY(page->m_pNext->isEnabled());
    QVERIFY(page->m_pShow->isEnabled());

    DialogWatch watch;
    m_f->hooks.toasts.clear();
    // The canvas double click reaches no dialog; each button that changes a map refuses.
    QTest::mouseDClick(page->editor(), Qt::LeftButton, {}, QPoint(300, 100));
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{page->m_pMapEdit, page->m_pEditMap, page->m_pDelMap,
                                                                       page->m_pAddMap})
        b->click();
    QVERIFY(!page->editor()->editMode());
    // Three ticks of the watch at 20 ms each, so a dialog that opened late would still be counted.
    QTest::qWait(60);
    QCOMPARE(watch.opened, 0);
    // One refusal for each of the four buttons. The double click on the canvas adds none, so a
    // fifth toast would fail here as well.
    QCOMPARE(m_f->hooks.toasts, QStringList(4, ZKRights::refusalText(ZKRights::Emap)));
    QCOMPARE(EmapConsole::registry()->mapList().size(), 1);
    // Export changes no map: it needs no e-map right (it refused before).
    m_f->hooks.toasts.clear();
    QVERIFY(page->exportMapTo(m_f->sources.filePath(QStringLiteral("out"))));
    QVERIFY(QFileInfo::exists(QDir(m_f->sources.filePath(QStringLiteral("out"))).filePath(QFileInfo(a->emap()->Path).fileName())));
    QVERIFY(!m_f->hooks.toasts.contains(ZKRights::refusalText(ZKRights::Emap)));
}

// The add button of an empty map list is the list's own: without the right it refuses as the
// page's Add does, opens no dialog and stores no map.
void TestEmapPage::theEmptyListsAddMapAsksTheRight_data()
{
    QTest::addColumn<bool>("mayEdit");
    QTest::newRow("without the e-map right") << false;
    QTest::newRow("with the e-map right") << true;
}

void TestEmapPage::theEmptyListsAddMapAsksTheRight()
{
    QFETCH(bool, mayEdit);
    if (!mayEdit)
        EmapCanvasFixture::logInWithoutRights();
    auto page = makePage();
    QPushButton *add = page->grid()->addButton();
    QVERIFY(add && add->isVisible());
    QVERIFY2(add->isEnabled(), "a refusal is told by a click, not by a button that only looks usable");
    DialogWatch watch;
    m_f->hooks.toasts.clear();
    QTest::mouseClick(add, Qt::LeftButton);
    // With the right, the click opens the dialog and the watch cancels it. Either way nothing is
    // accepted, so the registry and the table stay empty in both rows.
    QTRY_COMPARE_WITH_TIMEOUT(watch.opened, mayEdit ? 1 : 0, kEventWaitMs);
    QCOMPARE(m_f->hooks.toasts.contains(ZKRights::refusalText(ZKRights::Emap)), !mayEdit);
    QCOMPARE(EmapConsole::registry()->mapList().size(), 0);
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TEmap")).toInt(), 0);
}

void TestEmapPage::exportCopiesTheMapFiles()
{
    ZKPicLable *a = m_f->addMap(QStringLiteral("A"));
    m_f->addMap(QStringLiteral("B"));
    // A folder among the pictures: export must take the files and leave the folder out. The name
    // is appended without a slash, so imageFolder() has to end with one.
    QVERIFY(QDir().mkpath(ZKEmapImageFiles::imageFolder() + QStringLiteral("sub")));
    const QString out = m_f->sources.filePath(QStringLiteral("export"));
    QVERIFY(QDir().mkpath(out));
    {
        // An old file under the name of A's picture must be replaced, while a file of another name
        // must survive. The block closes both files before the export starts.
        QFile stale(out + QStringLiteral("/") + QFileInfo(a->emap()->Path).fileName());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("old");
        QFile other(out + QStringLiteral("/keep.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
    }
    auto page = makePage();
    QVERIFY(page->exportMapTo(out));
    QCOMPARE(fileBytes(out + QStringLiteral("/") + QFileInfo(a->emap()->Path).fileName()), fileBytes(a->emap()->Path));
    // The pictures of A and B and keep.txt, which makes three; the old file was overwritten and
    // adds none.
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), 3);
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/sub")));
    QCOMPARE(m_f->hooks.toasts, QStringList{uiText(3982)});
    // A target that cannot be a folder.
    QVERIFY(!page->exportMapTo(out + QStringLiteral("/keep.txt")));
    QCOMPARE(m_f->hooks.toasts.last(), uiText(3983));
}

void TestEmapPage::deletingTheMapOnShowReturnsToTheList()
{
    ZKPicLable *a = m_f->addMap(QStringLiteral("A"));
    ZKPicLable *b = m_f->addMap(QStringLiteral("B"));
    markShown(b);
    const QString image = b->emap()->Path;
    const int keptId = int(a->emap()->ID);
    auto page = makePage();
    // Another thumbnail is selected in the list.
    page->grid()->setSelection(page->grid()->thumbnails().value(0));
    page->showMapById(int(b->emap()->ID));
    // Queued before the deletion because deleteMap() waits in its question dialog. The timer fires
    // in that dialog's loop and answers it; started afterwards it would come too late.
    QTimer::singleShot(0, [] {
        if (auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget()))
            frame->closeDialog(ResultDone);
    });
    QMetaObject::invokeMethod(page.get(), "deleteMap");
    QVERIFY(page->scrollArea()->isVisible());
    QVERIFY(!page->editor()->currentMap());
    QCOMPARE(EmapConsole::registry()->mapList().size(), 1);
    QCOMPARE(int(EmapConsole::registry()->mapList().first()->ID), keptId);
    QVERIFY(!QFileInfo::exists(image));
    const QVector<int> back = page->grid()->history()->backList();
    // The return to the list counts as a new step and not as a step back, so the history grows and
    // its current entry is the map list, -1.
    QVERIFY(back.size() >= 2);
    QCOMPARE(page->grid()->history()->current(), -1);
}

void TestEmapPage::closingThePageStoresTheView()
{
    ZKPicLable *a = m_f->addMap(QStringLiteral("A"), 800, 600);
    const int id = int(a->emap()->ID);
    {
        // The view is stored when the page is destroyed at the end of this block, so the table is
        // read only after it.
        auto page = makePage();
        page->showMapById(id);
        // The slider counts in percent: 250 is stored as zoom rate 2.5. It is moved after the map
        // was opened, so the value belongs to this map.
        page->editor()->movePanel()->slider()->setValue(250);
        // One step to the right is stored as a CoordinateX of 3.0.
        page->editor()->forwordToRight();
    }
    QCOMPARE(committedScalar(QStringLiteral("SELECT ZoomRate FROM TEmap WHERE ID = ?"), {id}).toDouble(), 2.5);
    QCOMPARE(committedScalar(QStringLiteral("SELECT CoordinateX FROM TEmap WHERE ID = ?"), {id}).toDouble(), 3.0);
}

// Runs the next modal dialog's content through a function (once).
template <typename Content>
void whenDialogOpens(std::function<void(Content *)> act)
{
    // Call this before the code that opens the dialog, since that code waits until the dialog
    // closes. The function is captured by value because the caller's copy is gone when the timer
    // fires. It has one try: with no dialog open at that moment, or with other content in it,
    // nothing runs. The function must close the dialog itself, or the opening call never returns.
    QTimer::singleShot(0, [act] {
        if (auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget()))
            if (auto *content = qobject_cast<Content *>(frame->contentWidget()))
                act(content);
    });
}

void TestEmapPage::hotRegionsStackAtTheCentreAndOpenTheirMap()
{
    ZKPicLable *a = m_f->addMap(QStringLiteral("A"));
    ZKPicLable *b = m_f->addMap(QStringLiteral("B"));
    // With three maps, A can lead to two others, which is the least that shows whether new regions
    // stack.
    ZKPicLable *c = m_f->addMap(QStringLiteral("C"));
    Q_UNUSED(c);
    auto page = makePage();
    page->showMapById(int(a->emap()->ID));
    ZKEditEmapWidget *canvas = page->editor();
    whenDialogOpens<Widget_emap_addHotRegion>([](Widget_emap_addHotRegion *dialog) {
        // Ticks every row. Two icons result from three maps, so the dialog does not offer the map
        // it was opened for.
        for (int row = 0; row < dialog->table()->rowCount(); ++row)
            dialog->table()->item(row, 0)->setCheckState(Qt::Checked);
        dialog->yesButton()->click();
    });
    QMetaObject::invokeMethod(page->m_pAddHotRegion, "click");
    QCOMPARE(canvas->icons().size(), 2);
    const QRectF r = canvas->targetRect();
    // The centre of the drawn map, moved 20 pixels left and up to give the icon's corner. For a
    // map drawn from x 0 with a width of 640 that is 320 - 20 = 300. Both regions get the same
    // position, as they are not spread out.
    const QPoint centre(int(r.x() + r.width() * 0.5) - 20, int(r.y() + r.height() * 0.5) - 20);
    for (Widget_emap_Object *icon : canvas->icons()) {
        QCOMPARE(icon->pos(), centre);
        QCOMPARE(int(icon->record()->Type), 1);
    }
    QCOMPARE(objectRows(QStringLiteral("Type = 1 AND EmapID = ?"), {qint64(a->emap()->ID)}), 2);
    // Every map is linked now.
    m_f->hooks.toasts.clear();
    // With no map left to link, the call gives a toast and returns; no dialog is prepared for
    // here, so one that opened would block the test.
    canvas->addHotRegion();
    QCOMPARE(m_f->hooks.toasts, QStringList{uiText(460)});

    // Watching the map, a double click on the region leading to B opens B.
    QTest::mouseClick(page->m_pMapPreview, Qt::LeftButton);
    Widget_emap_Object *toB = nullptr;
    for (Widget_emap_Object *icon : canvas->icons())
        if (icon->record()->LinkMapID == b->emap()->ID)
            toB = icon;
    QVERIFY(toB);
    // Both icons lie at the same place. The event goes straight to the symbol of the wanted one,
    // so it does not matter which of them is on top.
    QTest::mouseDClick(toB->symbolArea(), Qt::LeftButton, {}, QPoint(30, 20));
    // The switch to the other map need not be complete when the double click returns, so the test
    // waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(canvas->currentMap() && canvas->currentMap()->emap() == b->emap(), kEventWaitMs);
    QVERIFY(canvas->isVisible());
    QCOMPARE(page->currentMapId(), int(b->emap()->ID));
}

void TestEmapPage::objectsAreRenamedAndRecolouredOrKeptOnFailure()
{
    const QList<ZKGroupChannel *> channels = m_f->addDevice(QStringLiteral("Gate"), 1);
    ZKPicLable *a = m_f->addMap(QStringLiteral("A"));
    auto page = makePage();
    page->showMapById(int(a->emap()->ID));
    ZKEditEmapWidget *canvas = page->editor();
    QVERIFY(canvas->placeChannel(channels[0], QPointF(120, 120)));
    Widget_emap_Object *icon = canvas->icons().first();
    // Prepared before the double click, which returns only after this function has pressed the
    // button.
    whenDialogOpens<Widget_emap_modify_object>([](Widget_emap_modify_object *dialog) {
        dialog->nameEdit()->setText(QStringLiteral("Entrance"));
        dialog->colourBox()->setCurrentIndex(2);
        dialog->yesButton()->click();
    });
    // A double click on an object in edit mode opens its dialog.
    QTest::mouseDClick(icon->symbolArea(), Qt::LeftButton, {}, QPoint(30, 20));
    QCOMPARE(icon->record()->Name, QStringLiteral("Entrance"));
    QCOMPARE(icon->shownName(), QStringLiteral("Entrance"));
    const QString colour = icon->record()->ColorName;
    QVERIFY(!colour.isEmpty());
    // The record keeps the colour as a name; colorOf() turns it into the colour the icon shows.
    // The name is kept for the check after the failed write.
    QCOMPARE(icon->color(), Widget_emap_Object::colorOf(colour));
    QCOMPARE(committedScalar(QStringLiteral("SELECT Name FROM TEmapObject WHERE ID = ?"), {qint64(icon->record()->ID)}).toString(),
             QStringLiteral("Entrance"));

    // A write that fails is reported and the icon shows the stored values again.
    {
        ZKEmapObjectTable table;
        // From here on every UPDATE of this table fails, while reading still works. The trigger
        // stays until the test ends, which does not disturb the cancelled dialog below because
        // that one has nothing to write.
        QVERIFY(table.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON TEmapObject BEGIN SELECT RAISE(ABORT, 'no'); END"),
                           {}, "test"));
    }
    m_f->hooks.toasts.clear();
    whenDialogOpens<Widget_emap_modify_object>([](Widget_emap_modify_object *dialog) {
        dialog->nameEdit()->setText(QStringLiteral("Lost"));
        dialog->colourBox()->setCurrentIndex(0);
        dialog->yesButton()->click();
    });
    canvas->modifyEmapObject();
    // The record is checked as well as the shown name: a refused value left in the record would
    // come back the next time the icon is drawn or saved.
    QCOMPARE(icon->record()->Name, QStringLiteral("Entrance"));
    QCOMPARE(icon->shownName(), QStringLiteral("Entrance"));
    QCOMPARE(icon->color(), Widget_emap_Object::colorOf(colour));
    QCOMPARE(m_f->hooks.toasts, QStringList{uiText(3980)});
    // A cancelled dialog takes the previewed name back.
    whenDialogOpens<Widget_emap_modify_object>([](Widget_emap_modify_object *dialog) {
        // The new name shows on the icon while it is typed, so cancelling has to restore it and
        // not merely close the dialog.
        dialog->nameEdit()->setText(QStringLiteral("Preview"));
        dialog->cancelButton()->click();
    });
    canvas->modifyEmapObject();
    QCOMPARE(icon->shownName(), QStringLiteral("Entrance"));
}

void TestEmapPage::theTreeDragsOnlyChannelsNotOnTheMap()
{
    const QList<ZKGroupChannel *> channels = m_f->addDevice(QStringLiteral("Gate"), 2);
    ZKPicLable *a = m_f->addMap(QStringLiteral("A"));
    auto page = makePage();
    page->showMapById(int(a->emap()->ID));
    ZKEmapTreeView *tree = page->tree();
    // Rows inside a closed branch have no rectangle, so the tree is opened before visualRect() is
    // used to aim at them.
    tree->expandAll();
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    const QModelIndex first = groups->indexOfChannel(channels[0]);
    const QModelIndex device = first.parent();
    QVERIFY(tree->mayDragAt(tree->visualRect(first).center()));
    // A device row carries no channel of its own and cannot be dragged.
    QVERIFY(!tree->mayDragAt(tree->visualRect(device).center()));
    QVERIFY(page->editor()->placeChannel(channels[0], QPointF(100, 100)));
    // One channel can be on a map once: placing it ends its dragging, while the other channel of
    // the same device stays free.
    QVERIFY(!tree->mayDragAt(tree->visualRect(first).center()));
    QVERIFY(tree->mayDragAt(tree->visualRect(groups->indexOfChannel(channels[1])).center()));
    // The payload names the channel by ID.
    QByteArray payload = ZKEmapTreeView::payloadOf(channels[1]->ID);
    // The stream reads from this byte array in place, so the array has to outlive it. The ID
    // travels as a qint64, and the reader must use the same type.
    QDataStream in(&payload, QIODevice::ReadOnly);
    qint64 id = 0;
    in >> id;
    QCOMPARE(id, channels[1]->ID);
    // A press on an object selects its channel in the tree.
    QTest::mouseClick(page->editor()->icons().first()->symbolArea(), Qt::LeftButton, {}, QPoint(30, 20));
    QCOMPARE(tree->currentIndex(), first);
}

void TestEmapPage::theMainWindowSavesAndRestoresTheShownMap()
{
    ZKPicLable *a = m_f->addMap(QStringLiteral("A"));
    markShown(a);
    registerEmapPages();
    const FeaturePageKind *kind = FeaturePages::kind(QStringLiteral("emap"));
    // The callbacks are checked before use, since calling an empty one would end the whole run
    // instead of failing this test.
    QVERIFY(kind && kind->saveState && kind->restoreState && kind->closePreview);
    QVariantMap state;
    {
        std::unique_ptr<QWidget> page(kind->create(nullptr));
        page->resize(900, 620);
        page->show();
        // On the list the saved value is -1, the same number the page and the history use for the
        // list.
        QCOMPARE(kind->saveState(page.get()).value(QStringLiteral("emapIDIndex")).toInt(), -1);
        static_cast<widget_Emap *>(page.get())->showMapById(int(a->emap()->ID));
        // The state is taken while the map is still on show; the page is then closed and
        // destroyed, as at the end of a session.
        state = kind->saveState(page.get());
        kind->closePreview(page.get());
    }
    QCOMPARE(state.value(QStringLiteral("emapIDIndex")).toInt(), int(a->emap()->ID));
    std::unique_ptr<QWidget> restored(kind->create(nullptr));
    restored->resize(900, 620);
    restored->show();
    kind->restoreState(restored.get(), state);
    auto *emap = static_cast<widget_Emap *>(restored.get());
    QVERIFY(emap->editor()->currentMap());
    QCOMPARE(emap->editor()->currentMap()->emap()->ID, a->emap()->ID);
    // The page goes before the page kinds it was made from are cleared. Clearing lets the next
    // test register them again from the start.
    restored.reset();
    FeaturePages::clear();
}

void TestEmapPage::aMapShownByAddMapComesBackAfterARestart_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::newRow("one map") << QStringList{"North"};
    QTest::newRow("several maps: the last one is on show") << QStringList{"North", "South", "West"};
}

void TestEmapPage::aMapShownByAddMapComesBackAfterARestart()
{
    QFETCH(QStringList, added);
    registerEmapPages();
    // Declared before both pages, so it runs after they are destroyed. As a guard it also runs
    // when a failed check leaves the test early, which a plain call at the end would not.
    const auto unregister = qScopeGuard([] { FeaturePages::clear(); });
    const FeaturePageKind *kind = FeaturePages::kind(QStringLiteral("emap"));
    QVERIFY(kind && kind->saveState && kind->restoreState && kind->closePreview);
    QVariantMap state;
    quint64 shownId = 0;
    {
        std::unique_ptr<QWidget> page(kind->create(nullptr));
        page->resize(900, 620);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get(), kEventWaitMs));
        auto *emap = static_cast<widget_Emap *>(page.get());
        QList<ZKEmap *> made;
        for (const QString &name : std::as_const(added)) {
            const QString source = m_f->sources.filePath(name + QStringLiteral(".png"));
            QImage image(320, 240, QImage::Format_RGB32);
            image.fill(QColor(200, 210, 220));
            QVERIFY(image.save(source));
            made << new ZKEmap(name, source);
        }
        // What the Add map dialog hands over once accepted.
        emap->grid()->addNewMaps(made, emap->grid()->addButton());
        QVERIFY(emap->editor()->isVisible());
        QVERIFY(!emap->scrollArea()->isVisible());
        QCOMPARE(emap->editor()->currentMap()->emap(), made.last());
        // The ID is kept rather than the pointer, because the restored page is compared after the
        // page that showed this map is gone.
        shownId = made.last()->ID;
        // Back and Forward step from the map on show, not from the list.
        QCOMPARE(emap->grid()->history()->current(), int(shownId));
        state = kind->saveState(page.get());
        kind->closePreview(page.get());
    }
    QCOMPARE(state.value(QStringLiteral("emapIDIndex")).toInt(), int(shownId));
    std::unique_ptr<QWidget> restored(kind->create(nullptr));
    restored->resize(900, 620);
    restored->show();
    kind->restoreState(restored.get(), state);
    auto *emap = static_cast<widget_Emap *>(restored.get());
    QVERIFY(emap->editor()->isVisible());
    QVERIFY(emap->editor()->currentMap());
    QCOMPARE(emap->editor()->currentMap()->emap()->ID, shownId);
}

void TestEmapPage::previewBarRequestsAndPanelPlacement()
{
    // Preset 0 is sent as 1, while the channel number goes through unchanged.
    const ZKNetPTZRequest preset = ZKVideoControlBar::presetRequest(3, 0);
    QCOMPARE(preset.channel, 3);
    QCOMPARE(preset.values[0], 1);
    // This call and the next differ only in their second argument: 3 sets the second value to 1,
    // and 0 leaves it at 0.
    const ZKNetPTZRequest cruiseKind3 = ZKVideoControlBar::cruiseRequest(2, 3, 2, 0);
    QCOMPARE(cruiseKind3.values[0], 2);
    QCOMPARE(cruiseKind3.values[1], 1);
    const ZKNetPTZRequest cruise = ZKVideoControlBar::cruiseRequest(2, 0, 2, 0);
    QCOMPARE(cruise.values[1], 0);
    // A plain move passes its two numbers on as they are.
    const ZKNetPTZRequest move = ZKVideoControlBar::normalRequest(1, 5, 7);
    QCOMPARE(move.channel, 1);
    QCOMPARE(move.values[0], 5);
    QCOMPARE(move.values[1], 7);
    // Near the right edge of a 1920-wide desktop the panel opens left of the window.
    QCOMPARE(ZKVideoControlBar::panelPosition(1500, 230, 1920, 1500, 100), QPoint(1270, 100));
    QCOMPARE(ZKVideoControlBar::panelPosition(200, 230, 1920, 200, 100), QPoint(600, 100));
}

QTEST_MAIN(TestEmapPage)
#include "tst_emappage.moc"
