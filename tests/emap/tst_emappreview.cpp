// The thumbnail grid: its add button, adding and deleting maps with their images and objects,
// the channel highlight, selection, double clicks and opening maps by ID.
#include "emapconsole.h"

#include "common/appconfig.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "device/session/zkdevice.h"
#include "emap/zkemapforwordandbackup.h"
#include "emap/zkemappreview.h"
#include "emap/zkemapshowwidget.h"
#include "emap/zkpiclable.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "testwait.h"

// Exercises the ZKEmapPreview grid together with the map registry, the image folder and the
// database. Each test starts on a fresh console, with hooks that record the notices shown. Maps
// that should be there at start-up are registered through addMap() before the grid is built,
// because the grid makes its first thumbnails when it is constructed. The outcome is then read
// from several sides: thumbnails, highlight and selection on the grid, signals caught by spies,
// notices in m_hooks, and rows counted in the database.
class TestEmapPreview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyRegistryShowsOnlyTheAddButton_data();
    void emptyRegistryShowsOnlyTheAddButton();
    void startUpThumbnailsFollowTheRegistry();
    void addedMapsReplaceTheButtonAndOpen();
    void deletingAMapTakesItsImageObjectsAndLinks();
    void deletingTheLastMapBringsBackThePlainAddButton();
    void refusedDeletionKeepsEverything();
    void deletedMapLeavesNoChannelOnMapAtTheNextStart();
    void highlightFollowsTheChannel();
    void pressSelectsAThumbnailOrNothing();
    void doubleClickOpensAMapOnce();
    void openingByIdAndHistory();

private:
    ZKEmap *addMap(const QString &name);
    ZKDevice *makeDevice(const QString &name, int channels);

    // Holds the source pictures; the folder and its files disappear when the pointer is reset.
    std::unique_ptr<QTemporaryDir> m_sources;
    std::unique_ptr<EmapConsole> m_console;
    std::unique_ptr<EmapToasts> m_hooks;
    // Owned by the test: makeDevice() appends and cleanup() deletes.
    QList<ZKDevice *> m_devices;
};

void TestEmapPreview::initTestCase()
{
    loadEnglishTexts();
}

void TestEmapPreview::init()
{
    m_sources = std::make_unique<QTemporaryDir>();
    m_console = std::make_unique<EmapConsole>();
    m_hooks = std::make_unique<EmapToasts>();
}

void TestEmapPreview::cleanup()
{
    // Takes down what init() made in reverse order. The devices are deleted only after the
    // console, whose group tree may still hold channels of them.
    m_hooks.reset();
    m_console.reset();
    qDeleteAll(m_devices);
    m_devices.clear();
    m_sources.reset();
    // AppConfig is a single instance that outlives the test, so a flag left on would colour the
    // add button of the tests that follow.
    AppConfig::instance()->setFlag(ZKEmapPreview::kAccentColourEditionFlag, false);
}

// Copies a generated picture into the image folder and registers a map on whatever path
// copyImage() returned, so a deletion test removes that copy and not the source. On failure the
// new pointer must not be handed out, since the registry deletes a map it could not store; the
// caller gets null instead.
ZKEmap *TestEmapPreview::addMap(const QString &name)
{
    const QString source = m_sources->filePath(name + QStringLiteral(".png"));
    writeTestPicture(source);
    QDir().mkpath(ZKEmapImageFiles::imageFolder());
    auto *map = new ZKEmap(name, ZKEmapImageFiles::copyImage(source, ZKEmapImageFiles::imageFolder(), name));
    return EmapConsole::registry()->addMap(map) ? map : nullptr;
}

// Makes and stores a device without any connection. The last part of the address counts up from 1
// with the devices made so far, which keeps two devices of one test apart although they share a
// port. The channel count goes into both ChannelNum and a one-byte field of devInfo, so it must
// not exceed 255 if the two are to agree.
ZKDevice *TestEmapPreview::makeDevice(const QString &name, int channels)
{
    auto *device = new ZKDevice;
    device->Name = name;
    device->Address = QStringLiteral("10.0.1.%1").arg(m_devices.size() + 1);
    device->Port = 6000;
    device->ChannelNum = unsigned(channels);
    device->devInfo.setByte(ZKDevInfoRecord::kAnalogChannels, uint8_t(channels));
    ZKDeviceTable table;
    table.addDevice(device);
    m_devices.append(device);
    return device;
}

void TestEmapPreview::emptyRegistryShowsOnlyTheAddButton_data()
{
    QTest::addColumn<bool>("accent");
    QTest::newRow("plain edition") << false;
    QTest::newRow("accent colour edition") << true;
}

void TestEmapPreview::emptyRegistryShowsOnlyTheAddButton()
{
    QFETCH(bool, accent);
    // The flag has to be set before the grid exists, as the button is checked straight after
    // construction.
    AppConfig::instance()->setFlag(ZKEmapPreview::kAccentColourEditionFlag, accent);
    ZKEmapPreview grid;
    QVERIFY(grid.thumbnails().isEmpty());
    QPushButton *button = grid.addButton();
    QVERIFY(button);
    QCOMPARE(button->pos(), QPoint(9, 9));
    QCOMPARE(button->text(), uiText(468));
    QCOMPARE(button->objectName(), QStringLiteral("pushbutton"));
    QCOMPARE(button->styleSheet(), accent ? QStringLiteral("color:rgb(1,193,172)") : QString());
}

void TestEmapPreview::startUpThumbnailsFollowTheRegistry()
{
    ZKEmap *a = addMap(QStringLiteral("A"));
    ZKEmap *b = addMap(QStringLiteral("B"));
    ZKEmapPreview grid;
    // With maps present at start-up there is no button object at all. This differs from a button
    // that was there and gets hidden when maps are added.
    QVERIFY(!grid.addButton());
    QCOMPARE(grid.thumbnails().size(), 2);
    QCOMPARE(grid.thumbnails()[0]->emap(), a);
    QCOMPARE(grid.thumbnails()[1]->emap(), b);
    // Start-up thumbnails carry a tooltip with the image path; those added while the grid is
    // running have none.
    QCOMPARE(grid.thumbnails()[0]->toolTip(), uiText(472) + a->Path);
    QCOMPARE(grid.thumbnails()[1]->nameLabel()->text(), QStringLiteral("B"));
    // The picture takes 200 of the 236 pixels in height, which leaves 36 for the rest of the
    // thumbnail.
    QCOMPARE(grid.thumbnails()[0]->size(), QSize(200, 236));
    QVERIFY(!grid.thumbnails()[0]->picLabel()->pixmap().isNull());
    QCOMPARE(grid.thumbnails()[0]->picLabel()->pixmap().size(), QSize(200, 200));
    QVERIFY(!grid.thumbnails()[0]->isHighlighted());
    QVERIFY(m_hooks->toasts.isEmpty());
}

void TestEmapPreview::addedMapsReplaceTheButtonAndOpen()
{
    ZKEmapPreview grid;
    grid.resize(900, 600);
    grid.show();
    QVERIFY(grid.addButton());
    QSignalSpy open(&grid, &ZKEmapPreview::editEmapRequest);
    QList<ZKEmap *> made;
    for (const char *name : {"Hall(0)", "Hall(1)"}) {
        const QString source = m_sources->filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        writeTestPicture(source);
        // These maps are only constructed here, with the source picture as their path. Registering
        // and storing them is left to addNewMaps().
        made << new ZKEmap(QString::fromLatin1(name), source);
    }
    // Puts the history at a known position, so the later check shows that opening maps through
    // addNewMaps() does not move it.
    grid.history()->setCurrent(-1);
    grid.addNewMaps(made, grid.addButton());
    QVERIFY(grid.addButton()->isHidden());
    QCOMPARE(grid.thumbnails().size(), 2);
    // One request per added map, in the order given, so the last one belongs to the second
    // thumbnail.
    QCOMPARE(open.size(), 2);
    QCOMPARE(open.last()[0].value<ZKPicLable *>(), grid.thumbnails()[1]->picLabel());
    QCOMPARE(open.last()[1].toBool(), false);
    QCOMPARE(grid.selection(), grid.thumbnails()[1]);
    // The newest map becomes the selection without being highlighted, whereas a mouse press does
    // both.
    QVERIFY(!grid.thumbnails()[1]->isHighlighted());
    QVERIFY(grid.thumbnails()[1]->toolTip().isEmpty());
    QCOMPARE(grid.history()->current(), -1);
    // Compares pointers: the registry must hold the very objects passed in, in the same order.
    QCOMPARE(EmapConsole::registry()->mapList(), made);
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TEmap")).toInt(), 2);
}

void TestEmapPreview::deletingAMapTakesItsImageObjectsAndLinks()
{
    ZKEmap *a = addMap(QStringLiteral("A"));
    ZKEmap *b = addMap(QStringLiteral("B"));
    // ID and path are copied now so that nothing is read through the map after its deletion.
    const quint64 aId = a->ID;
    const QString aImage = a->Path;
    // For type 0 the last argument is a channel ID, for type 1 it is the map a hot region opens.
    // The four rows put channels 12 and 14 on A and 14 on B, and link B to A. Deleting A must take
    // its own two rows and the link on B, which leaves one.
    QVERIFY(insertTestObject(aId, 0, 12));
    QVERIFY(insertTestObject(aId, 0, 14));
    QVERIFY(insertTestObject(b->ID, 0, 14));
    QVERIFY(insertTestObject(b->ID, 1, aId));
    // The registry was loaded before these rows were written, so its channel index is filled by
    // hand to match them.
    EmapConsole::registry()->linkChannelToMap(12, int(aId));
    EmapConsole::registry()->linkChannelToMap(14, int(aId));
    EmapConsole::registry()->linkChannelToMap(14, int(b->ID));
    ZKEmapPreview grid;
    QSignalSpy gone(&grid, &ZKEmapPreview::deleteEmapUpdateTree);
    grid.deleteSelectedMap(); // nothing selected: nothing happens
    QCOMPARE(grid.thumbnails().size(), 2);
    grid.setSelection(grid.thumbnailOf(aId));
    grid.deleteSelectedMap();
    QCOMPARE(gone.size(), 1);
    // Channel 14 is still on B, so only 12 is reported as having lost its last map.
    QCOMPARE(gone[0][0].value<QList<int>>(), QList<int>{12});
    QVERIFY(!QFile::exists(aImage));
    QVERIFY(QFile::exists(b->Path));
    QCOMPARE(grid.thumbnails().size(), 1);
    // The selection must go with the thumbnail, or it would point at a deleted widget.
    QVERIFY(!grid.selection());
    QVERIFY(!EmapConsole::registry()->containsMap(int(aId)));
    QCOMPARE(EmapConsole::registry()->mapsOfChannel(14), QList<int>{int(b->ID)});
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TEmapObject WHERE EmapID = ? OR LinkMapID = ?"),
                        {qint64(aId), qint64(aId)}).toInt(), 0);
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TEmapObject")).toInt(), 1);
    QCOMPARE(m_hooks->toasts, QStringList{uiText(469)});
    QVERIFY(!grid.addButton());
}

void TestEmapPreview::deletingTheLastMapBringsBackThePlainAddButton()
{
    // Switched on to show that the returning button ignores it: only the button made at start-up
    // takes the accent colour.
    AppConfig::instance()->setFlag(ZKEmapPreview::kAccentColourEditionFlag, true);
    addMap(QStringLiteral("Only"));
    ZKEmapPreview grid;
    grid.setSelection(grid.thumbnails().first());
    grid.deleteSelectedMap();
    QVERIFY(grid.thumbnails().isEmpty());
    QVERIFY(grid.addButton());
    QCOMPARE(grid.addButton()->pos(), QPoint(9, 9));
    QVERIFY(grid.addButton()->styleSheet().isEmpty());
    QCOMPARE(m_hooks->toasts.last(), uiText(469));
}

void TestEmapPreview::refusedDeletionKeepsEverything()
{
    ZKEmap *a = addMap(QStringLiteral("A"));
    QVERIFY(insertTestObject(a->ID, 0, 12));
    {
        // The trigger makes SQLite abort each delete on TEmap. It belongs to the database, so it
        // stays in force after this table object is gone.
        ZKEmapTable table;
        QVERIFY(table.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON TEmap BEGIN SELECT RAISE(ABORT, 'no'); END"),
                           {}, "test"));
    }
    ZKEmapPreview grid;
    grid.setSelection(grid.thumbnails().first());
    grid.deleteSelectedMap();
    QCOMPARE(m_hooks->toasts, QStringList{uiText(470)});
    QCOMPARE(grid.thumbnails().size(), 1);
    // The image survives because the row does: a file removed before a refused delete could not be
    // brought back, and the map would be left without its picture.
    QVERIFY(QFile::exists(a->Path));
    QVERIFY(EmapConsole::registry()->containsMap(int(a->ID)));
    // The camera object on A must remain too, so a failed map deletion may not leave its object
    // rows deleted.
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TEmapObject")).toInt(), 1);
}

void TestEmapPreview::deletedMapLeavesNoChannelOnMapAtTheNextStart()
{
    ZKDevice *door = makeDevice(QStringLiteral("Door"), 2);
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    QVERIFY(groups->addGroup(QStringLiteral("Lobby")));
    QCOMPARE(groups->addDeviceToGroup(door, groups->index(0, 0)), 1);
    const qint64 channelId = groups->groups()[0]->devices()[0]->channels()[1]->ID;
    ZKEmap *a = addMap(QStringLiteral("A"));
    ZKEmap *b = addMap(QStringLiteral("B"));
    QVERIFY(insertTestObject(a->ID, 0, quint64(channelId)));
    QVERIFY(insertTestObject(b->ID, 1, a->ID));
    // Only the IDs are carried across restart(). Maps and channels are looked up anew afterwards,
    // because the old pointers belong to models from before it.
    const quint64 aId = a->ID;
    const quint64 bId = b->ID;

    // The objects were written straight to the table. Loading them at a start is what sets onMap
    // and fills the channel index that the deletion below relies on.
    m_console->restart();
    ZKGroupChannel *channel = Model_ServiceLocator::groupsModel()->groups()[0]->devices()[0]->channels()[1];
    QVERIFY(channel->onMap);
    {
        ZKEmapPreview grid;
        QSignalSpy gone(&grid, &ZKEmapPreview::deleteEmapUpdateTree);
        grid.setSelection(grid.thumbnailOf(aId));
        grid.deleteSelectedMap();
        QCOMPARE(gone.size(), 1);
        QCOMPARE(gone[0][0].value<QList<int>>(), QList<int>{int(channelId)});
    }
    m_console->restart();
    channel = Model_ServiceLocator::groupsModel()->groups()[0]->devices()[0]->channels()[1];
    QVERIFY(!channel->onMap);
    // After a new start the channel has no entry at all, not merely an empty one, since entries
    // are built from the stored objects.
    QVERIFY(!EmapConsole::registry()->hasChannelEntry(int(channelId)));
    QCOMPARE(EmapConsole::registry()->mapList().size(), 1);
    // The hot region on B that opened A went with it.
    ZKEmapObjectTable objects;
    QVERIFY(objects.objectsOfMap(bId).isEmpty());
}

void TestEmapPreview::highlightFollowsTheChannel()
{
    ZKEmap *a = addMap(QStringLiteral("A"));
    ZKEmap *b = addMap(QStringLiteral("B"));
    ZKEmap *c = addMap(QStringLiteral("C"));
    QVERIFY(insertTestObject(a->ID, 0, 12));
    QVERIFY(insertTestObject(c->ID, 0, 12));
    QVERIFY(insertTestObject(b->ID, 0, 13));
    ZKEmapPreview grid;
    // B is selected but does not show channel 12, which lets the test tell selection and highlight
    // apart.
    grid.setSelection(grid.thumbnailOf(b->ID));
    grid.highlightMapsOfChannel(12);
    QVERIFY(grid.thumbnailOf(a->ID)->isHighlighted());
    QVERIFY(!grid.thumbnailOf(b->ID)->isHighlighted());
    QVERIFY(grid.thumbnailOf(c->ID)->isHighlighted());
    QVERIFY(grid.thumbnailOf(c->ID)->styleSheet().contains(QStringLiteral("rgb(255,85,0)")));
    // Channel 99 is on no map, so this call must also take back the highlight that channel 12 gave
    // to A and C.
    grid.highlightMapsOfChannel(99);
    for (ZKEmapShowWidget *t : grid.thumbnails()) {
        QVERIFY(!t->isHighlighted());
        QVERIFY(t->styleSheet().contains(QStringLiteral("rgb(160,160,181)")));
    }
    // Neither highlight call may move the selection.
    QCOMPARE(grid.selection(), grid.thumbnailOf(b->ID));
}

void TestEmapPreview::pressSelectsAThumbnailOrNothing()
{
    addMap(QStringLiteral("A"));
    addMap(QStringLiteral("B"));
    ZKEmapPreview grid;
    grid.resize(900, 600);
    grid.show();
    // The clicks aim at positions inside child labels, so the window has to be shown and laid out
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&grid, kEventWaitMs));
    ZKEmapShowWidget *second = grid.thumbnails()[1];
    QTest::mouseClick(second->picLabel(), Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(grid.selection(), second);
    QVERIFY(second->isHighlighted());
    QVERIFY(!grid.thumbnails()[0]->isHighlighted());
    QTest::mouseClick(grid.thumbnails()[0]->nameLabel(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(grid.selection(), grid.thumbnails()[0]);
    QVERIFY(!second->isHighlighted());
    // Two thumbnails of 200 by 236 do not reach this corner of the 900 by 600 grid, so the press
    // lands on bare background and clears the selection.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(880, 580));
    QVERIFY(!grid.selection());
    QVERIFY(!grid.thumbnails()[0]->isHighlighted());
}

void TestEmapPreview::doubleClickOpensAMapOnce()
{
    ZKEmap *a = addMap(QStringLiteral("A"));
    ZKEmapPreview grid;
    grid.resize(600, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid, kEventWaitMs));
    QSignalSpy open(&grid, &ZKEmapPreview::editEmapRequest);
    ZKPicLable *label = grid.thumbnails()[0]->picLabel();
    // Only the left button opens a map; a right double click must not even set off a notice, as
    // the toast list at the end has a single entry.
    QTest::mouseDClick(label, Qt::RightButton, {}, QPoint(10, 10));
    QCOMPARE(open.size(), 0);
    QTest::mouseDClick(label, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0][0].value<ZKPicLable *>(), label);
    QVERIFY(a->opened);
    // The map is already marked as opened, so this double click gives notice 530 in place of a
    // second request.
    QTest::mouseDClick(label, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(open.size(), 1);
    QCOMPARE(m_hooks->toasts, QStringList{uiText(530)});
}

void TestEmapPreview::openingByIdAndHistory()
{
    ZKEmap *a = addMap(QStringLiteral("A"));
    ZKEmap *b = addMap(QStringLiteral("B"));
    ZKEmapPreview grid;
    QSignalSpy open(&grid, &ZKEmapPreview::editEmapRequest);
    // No map has this ID, so the jump ends without a signal.
    grid.jumpTOTargetMapRes(int(b->ID) + 100);
    QCOMPARE(open.size(), 0);
    grid.jumpTOTargetMapRes(int(b->ID));
    QCOMPARE(open.size(), 1);
    QCOMPARE(open[0][0].value<ZKPicLable *>(), grid.thumbnailOf(b->ID)->picLabel());
    QCOMPARE(open[0][1].toBool(), false);
    QVERIFY(b->opened);

    ZKEmapForwordAndBackup *history = grid.history();
    // Starts the history from a known position, whatever the jump above did to it.
    history->setCurrent(-1);
    history->push(int(a->ID));
    history->push(int(b->ID));
    // After the pushes the history is A, B with B current, so one step back asks for A. The second
    // signal argument is true here and false for a direct jump, which lets a receiver tell the two
    // apart.
    grid.backUpPreviousMap();
    QCOMPARE(open.size(), 2);
    QCOMPARE(open[1][0].value<ZKPicLable *>(), grid.thumbnailOf(a->ID)->picLabel());
    QCOMPARE(open[1][1].toBool(), true);
    // Back to the map list, then nowhere: nothing is opened.
    grid.backUpPreviousMap();
    grid.backUpPreviousMap();
    QCOMPARE(open.size(), 2);
}

QTEST_MAIN(TestEmapPreview)
#include "tst_emappreview.moc"
