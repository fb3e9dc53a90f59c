// The add and modify map dialog: the image copies it makes in the map folder, the names it
// refuses, and what it hands back.
#include "emapconsole.h"

#include "emap/widget_addemap.h"
#include "emap/zkemappreview.h"
#include "emap/zkemapshowwidget.h"
#include "emap/zkpiclable.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Each test fills in Widget_AddEmap, clicks confirm or cancel and reads the outcome from the
// doneRequest signal, newMaps() and lastRefusal(). Adding hands back new ZKEmap records through
// newMaps(); modifying hands back a changed copy as the signal's second argument. Neither is
// stored yet, so a test deletes the records itself unless it passes them on to the registry or the
// preview grid. init() gives each test its own source folder, database and map folder, so the
// files and rows counted here come from that test alone.
class TestAddEmap : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneFileMakesOneMapNamedAfterIt();
    void severalFilesAreNumbered();
    void refusals_data();
    void refusals();
    void oddButSafeNamesAreKept_data();
    void oddButSafeNamesAreKept();
    void anotherMapsImageIsNeverReplaced();
    void onlyReadablePicturesAreTaken_data();
    void onlyReadablePicturesAreTaken();
    void readOnlyPicturesAreTaken();
    void typedPathIsTaken();
    void cancelAnswersMinusOne();
    void renameKeepsTheImageFile();
    void newImageIsCopiedBeforeTheOldOneGoes();
    void failedCopyKeepsTheOldImage();
    void modifyChecksNamesAsAddDoes_data();
    void modifyChecksNamesAsAddDoes();
    void twoMapsFromImagesOfOneNameKeepBothFiles();

private:
    // The file goes to the source folder, outside the map folder, so that listings of the map
    // folder show just what the dialog or addMap() put there.
    QString picture(const QString &name, const char *format = "PNG");
    // Adds a map through the registry with a copy of a picture; the registry owns it.
    ZKEmap *addMap(const QString &name);

    // Holds the pictures a user would pick; the folder and its files go away with the object in
    // cleanup().
    std::unique_ptr<QTemporaryDir> m_sources;
    std::unique_ptr<EmapConsole> m_console;
    // EmapToasts installs itself in its constructor and passes other calls on, so it is made after
    // the console and dropped before it.
    std::unique_ptr<EmapToasts> m_hooks;
};

void TestAddEmap::initTestCase()
{
    // The refusal tests compare lastRefusal() and the toasts with uiText(n), so the texts are
    // loaded once before the first of them.
    loadEnglishTexts();
}

void TestAddEmap::init()
{
    m_sources = std::make_unique<QTemporaryDir>();
    m_console = std::make_unique<EmapConsole>();
    m_hooks = std::make_unique<EmapToasts>();
}

void TestAddEmap::cleanup()
{
    // Reverse order of init(): the hooks come off while the console still exists, and the
    // console's destructor closes the database and empties the map folder.
    m_hooks.reset();
    m_console.reset();
    m_sources.reset();
}

QString TestAddEmap::picture(const QString &name, const char *format)
{
    const QString path = m_sources->filePath(name);
    // The format is passed on its own and not taken from the name, so callers that ask for a .jpg
    // or .jpeg name also pass "JPG".
    writeTestPicture(path, format);
    return path;
}

ZKEmap *TestAddEmap::addMap(const QString &name)
{
    // The EmapConsole constructor removes the map folder, so it has to be made again before a file
    // can be copied into it.
    QDir().mkpath(ZKEmapImageFiles::imageFolder());
    // The source is called Hall-src.png for a map Hall, while the copy is named after the map:
    // Hall.png.
    const QString copy = ZKEmapImageFiles::copyImage(picture(name + QStringLiteral("-src.png")),
                                                     ZKEmapImageFiles::imageFolder(), name);
    auto *map = new ZKEmap(name, copy);
    // Null means the registry refused the map; tests that depend on the map wrap the call in
    // QVERIFY.
    return EmapConsole::registry()->addMap(map) ? map : nullptr;
}

void TestAddEmap::oneFileMakesOneMapNamedAfterIt()
{
    // The upper-case extension is deliberate: the copy must keep it as it is, giving Hall.PNG and
    // not Hall.png.
    const QString source = picture(QStringLiteral("floor1.PNG"));
    // Kept to show that the image is copied byte for byte and not decoded and saved again.
    const QByteArray bytes = fileBytes(source);
    Widget_AddEmap dialog;
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.nameEdit()->setText(QStringLiteral("Hall"));
    dialog.setChosenFiles({source});
    QCOMPARE(dialog.pathEdit()->text(), source);
    dialog.confirmButton()->click();
    QCOMPARE(done.size(), 1);
    QCOMPARE(done[0][0].value<ResultType>(), ResultAccept);
    QCOMPARE(dialog.newMaps().size(), 1);
    ZKEmap *map = dialog.newMaps().first();
    // The signal carries the same object that newMaps() lists, not a second copy, so it must be
    // deleted once.
    QCOMPARE(done[0][1].value<QObject *>(), map);
    QCOMPARE(map->Name, QStringLiteral("Hall"));
    QCOMPARE(map->Path, ZKEmapImageFiles::imageFolder() + QStringLiteral("Hall.PNG"));
    // An ID of 0 marks a record without a row; the ID comes with the insert, which is not the
    // dialog's work.
    QCOMPARE(map->ID, quint64(0));
    QCOMPARE(fileBytes(map->Path), bytes);
    QVERIFY(QFile::exists(source));
    // The dialog writes no row.
    QCOMPARE(committedScalar(QStringLiteral("SELECT COUNT(*) FROM TEmap")).toInt(), 0);
    // The maps were never given to the registry, so they still belong to the test.
    qDeleteAll(dialog.newMaps());
}

void TestAddEmap::severalFilesAreNumbered()
{
    // Three different extensions show that each copy takes the extension of its own source and not
    // that of the first file.
    const QStringList files{picture(QStringLiteral("a.jpg"), "JPG"), picture(QStringLiteral("b.png")),
                            picture(QStringLiteral("c.jpeg"), "JPG")};
    Widget_AddEmap dialog;
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.nameEdit()->setText(QStringLiteral("Hall"));
    dialog.setChosenFiles(files);
    dialog.confirmButton()->click();
    QCOMPARE(done.size(), 1);
    const QList<ZKEmap *> maps = dialog.newMaps();
    QCOMPARE(maps.size(), 3);
    // Numbers start at 0 and follow the order of the chosen files: b.png is second, so it becomes
    // map Hall(1) with the image Hall(1).png.
    const QStringList names{QStringLiteral("Hall(0)"), QStringLiteral("Hall(1)"), QStringLiteral("Hall(2)")};
    const QStringList images{QStringLiteral("Hall(0).jpg"), QStringLiteral("Hall(1).png"), QStringLiteral("Hall(2).jpeg")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(maps[i]->Name, names[i]);
        QCOMPARE(maps[i]->Path, ZKEmapImageFiles::imageFolder() + images[i]);
        QVERIFY(QFile::exists(maps[i]->Path));
    }
    qDeleteAll(maps);
}

void TestAddEmap::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withFile");
    // The number of the interface text the dialog must give as its reason, compared through
    // uiText().
    QTest::addColumn<int>("text");
    QTest::newRow("empty name") << "" << true << 832;
    QTest::newRow("name in use") << "Lobby" << true << 831;
    QTest::newRow("no file") << "Hall" << false << 833;
    // Map names become file names, so this one joined to the map folder would lead out of it. The
    // rows below cover other names that cannot serve as a plain file name.
    QTest::newRow("slash") << "../../evil" << true << 3760;
    QTest::newRow("absolute") << "/tmp/evil" << true << 3760;
    QTest::newRow("backslash") << "a\\b" << true << 3760;
    QTest::newRow("dot dot") << ".." << true << 3760;
    QTest::newRow("dot") << "." << true << 3760;
    QTest::newRow("new line") << "a\nb" << true << 3760;
    // Put together from a QChar because a C string literal would end at the NUL and the row would
    // test an empty name instead.
    QTest::newRow("nul") << QString(QChar(0)) + QStringLiteral("x") << true << 3760;
    // An escape character followed by a terminal sequence: control characters are refused in the
    // middle of a name too, not just at its start.
    QTest::newRow("escape") << "x\x1b[2J" << true << 3760;
}

void TestAddEmap::refusals()
{
    QFETCH(QString, name);
    QFETCH(bool, withFile);
    QFETCH(int, text);
    // Puts Lobby in the registry for the "name in use" row, and gives the map folder one file so
    // that the listing below is not empty.
    QVERIFY(addMap(QStringLiteral("Lobby")));
    const QStringList before = QDir(ZKEmapImageFiles::imageFolder()).entryList(QDir::Files);
    // The settings folder is compared as well, since a name with dots could place a copy outside
    // the map folder without changing that folder's listing.
    const QString parentListing = QDir(ZKEmapImageFiles::settingsFolder()).entryList().join(QLatin1Char(','));
    Widget_AddEmap dialog;
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.nameEdit()->setText(name);
    if (withFile)
        dialog.setChosenFiles({picture(QStringLiteral("floor.png"))});
    dialog.confirmButton()->click();
    // No signal at all, not even a cancel: the dialog stays open for another try.
    QCOMPARE(done.size(), 0);
    QVERIFY(dialog.newMaps().isEmpty());
    QCOMPARE(dialog.lastRefusal(), uiText(text));
    QCOMPARE(QDir(ZKEmapImageFiles::imageFolder()).entryList(QDir::Files), before);
    QCOMPARE(QDir(ZKEmapImageFiles::settingsFolder()).entryList().join(QLatin1Char(',')), parentListing);
    // The "absolute" row would end up here if the name replaced the folder, with the extension
    // taken from floor.png.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/evil.png")));
}

void TestAddEmap::oddButSafeNamesAreKept_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("quotes") << "O'Brien's \"yard\"";
    QTest::newRow("inner dots") << "a..b";
    // Differs from the existing Lobby by case alone. It must pass the name check and get lobby.png
    // beside Lobby.png, which needs a file system that tells the two apart.
    QTest::newRow("other letter case") << "lobby";
    // Quotes and a semicolon in a name must reach the table as plain text; the reload at the end
    // of the test would show a changed name or a missing table.
    QTest::newRow("statement text") << "x'); DROP TABLE TEmap; --";
}

void TestAddEmap::oddButSafeNamesAreKept()
{
    QFETCH(QString, name);
    QVERIFY(addMap(QStringLiteral("Lobby")));
    Widget_AddEmap dialog;
    dialog.nameEdit()->setText(name);
    dialog.setChosenFiles({picture(QStringLiteral("floor.png"))});
    dialog.confirmButton()->click();
    QCOMPARE(dialog.newMaps().size(), 1);
    ZKEmap *map = dialog.newMaps().first();
    QCOMPARE(map->Name, name);
    // absolutePath() ends without a slash and imageFolder() ends with one, hence the added
    // character.
    QCOMPARE(QFileInfo(map->Path).absolutePath() + QLatin1Char('/'), ZKEmapImageFiles::imageFolder());
    QCOMPARE(QFileInfo(map->Path).fileName(), name + QStringLiteral(".png"));
    // Stored and read back intact.
    QVERIFY(EmapConsole::registry()->addMap(map));
    // A second model reads the maps from the database, so the values compared are the stored ones
    // and not the record still in memory.
    ZKEMapsModel reloaded;
    // Lobby was inserted first, so the map under test is the last one in the list.
    QCOMPARE(reloaded.mapList().last()->Name, name);
    QCOMPARE(reloaded.mapList().last()->Path, map->Path);
}

void TestAddEmap::anotherMapsImageIsNeverReplaced()
{
    QDir().mkpath(ZKEmapImageFiles::imageFolder());
    // An image file without any map: the name Hall is free in the registry, so just the check for
    // existing files can protect it.
    const QString taken = ZKEmapImageFiles::imageFolder() + QStringLiteral("Hall.png");
    // Red, while picture() paints dark cyan, so an overwritten file would have other bytes.
    QVERIFY(writeTestPicture(taken, "PNG", Qt::red));
    const QByteArray before = fileBytes(taken);
    Widget_AddEmap dialog;
    dialog.nameEdit()->setText(QStringLiteral("Hall"));
    dialog.setChosenFiles({picture(QStringLiteral("floor.png"))});
    dialog.confirmButton()->click();
    QCOMPARE(dialog.newMaps().size(), 1);
    // The number goes between name and extension, and the map's Path has to name the file really
    // written.
    QCOMPARE(dialog.newMaps().first()->Path, ZKEmapImageFiles::imageFolder() + QStringLiteral("Hall_1.png"));
    QCOMPARE(fileBytes(taken), before);
    qDeleteAll(dialog.newMaps());
}

void TestAddEmap::onlyReadablePicturesAreTaken_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("text named png") << "text";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("missing file") << "missing";
    QTest::newRow("folder") << "folder";
}

void TestAddEmap::onlyReadablePicturesAreTaken()
{
    QFETCH(QString, kind);
    // One path serves all four kinds. "missing" matches no branch below, so nothing is created
    // there.
    QString path = m_sources->filePath(QStringLiteral("floor.png"));
    if (kind == QLatin1String("text") || kind == QLatin1String("empty")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The "empty" kind is opened but gets no bytes. f closes at the end of this block, so the
        // text is on disk before a dialog reads it.
        if (kind == QLatin1String("text"))
            f.write("not a picture at all\n");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    }
    // Both ways in: the add and the modify dialog.
    Widget_AddEmap add;
    QSignalSpy addDone(&add, &Widget_DialogBase::doneRequest);
    add.nameEdit()->setText(QStringLiteral("Hall"));
    add.setChosenFiles({path});
    add.confirmButton()->click();
    QCOMPARE(addDone.size(), 0);
    QVERIFY(add.newMaps().isEmpty());
    // Compared by its start because the message goes on after the fixed text.
    QVERIFY(add.lastRefusal().startsWith(uiText(3761)));
    QVERIFY(m_hooks->toasts.last().startsWith(uiText(3761)));

    // Added after the first dialog is done, so the listing at the end shows what both attempts
    // left behind: Lobby's own image and no partial copy.
    ZKEmap *lobby = addMap(QStringLiteral("Lobby"));
    ZKPicLable label(lobby);
    Widget_AddEmap modify(&label);
    QSignalSpy modifyDone(&modify, &Widget_DialogBase::doneRequest);
    // Written straight into the field, so the check has to run on confirm and not just when files
    // are chosen.
    modify.pathEdit()->setText(path);
    modify.confirmButton()->click();
    QCOMPARE(modifyDone.size(), 0);
    QVERIFY(modify.lastRefusal().startsWith(uiText(3761)));
    QStringList files = QDir(ZKEmapImageFiles::imageFolder()).entryList(QDir::Files);
    QCOMPARE(files, QStringList{QStringLiteral("Lobby.png")});
}

void TestAddEmap::readOnlyPicturesAreTaken()
{
    const QString source = picture(QStringLiteral("cd.png"));
    // Stands for a picture on a read-only medium. A plain file copy would carry these permissions
    // over to the map folder.
    QVERIFY(QFile::setPermissions(source, QFile::ReadOwner | QFile::ReadUser | QFile::ReadOther));
    Widget_AddEmap dialog;
    dialog.nameEdit()->setText(QStringLiteral("Disc"));
    dialog.setChosenFiles({source});
    dialog.confirmButton()->click();
    QCOMPARE(dialog.newMaps().size(), 1);
    // The copy must be writable by its owner whatever the source allowed.
    QVERIFY(QFile::permissions(dialog.newMaps().first()->Path) & QFile::WriteOwner);
    qDeleteAll(dialog.newMaps());
}

void TestAddEmap::typedPathIsTaken()
{
    const QString chosen = picture(QStringLiteral("chosen.png"));
    const QString typed = picture(QStringLiteral("typed.jpg"), "JPG");
    Widget_AddEmap dialog;
    dialog.nameEdit()->setText(QStringLiteral("Yard"));
    dialog.setChosenFiles({chosen});
    // Typed after choosing, so the text in the field wins over the chosen list, and the extension
    // follows it: Yard.jpg, not Yard.png.
    dialog.pathEdit()->setText(typed);
    dialog.confirmButton()->click();
    QCOMPARE(dialog.newMaps().size(), 1);
    QCOMPARE(QFileInfo(dialog.newMaps().first()->Path).fileName(), QStringLiteral("Yard.jpg"));
    qDeleteAll(dialog.newMaps());
}

void TestAddEmap::cancelAnswersMinusOne()
{
    Widget_AddEmap dialog;
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.cancelButton()->click();
    QCOMPARE(done.size(), 1);
    QCOMPARE(done[0][0].value<ResultType>(), ResultCancel);
    // After a cancel the object argument is null, so a receiver has to look at the result before
    // using it.
    QVERIFY(!done[0][1].value<QObject *>());
}

void TestAddEmap::renameKeepsTheImageFile()
{
    ZKEmap *hall = addMap(QStringLiteral("Hall"));
    // An unusual value that the dialog does not show; it would be lost if the changed copy were
    // built from name and path alone.
    hall->ZoomRate = 2.5;
    const QString oldPath = hall->Path;
    ZKPicLable label(hall);
    Widget_AddEmap dialog(&label);
    QCOMPARE(dialog.nameEdit()->text(), QStringLiteral("Hall"));
    QCOMPARE(dialog.pathEdit()->text(), oldPath);
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.nameEdit()->setText(QStringLiteral("Great hall"));
    dialog.confirmButton()->click();
    QCOMPARE(done.size(), 1);
    // The receiver of the signal owns the changed copy.
    std::unique_ptr<ZKEmap> changed(qobject_cast<ZKEmap *>(done[0][1].value<QObject *>()));
    QVERIFY(changed);
    // The ID is carried over, since it tells which row and thumbnail to update later.
    QCOMPARE(changed->ID, hall->ID);
    QCOMPARE(changed->Name, QStringLiteral("Great hall"));
    QCOMPARE(changed->Path, oldPath);
    QCOMPARE(changed->ZoomRate, 2.5);
    // The dialog works on a copy: the registry's record keeps its old name until the change is
    // stored.
    QCOMPARE(hall->Name, QStringLiteral("Hall"));
    QVERIFY(QFile::exists(oldPath));
}

void TestAddEmap::newImageIsCopiedBeforeTheOldOneGoes()
{
    ZKEmap *hall = addMap(QStringLiteral("Hall"));
    const QString oldPath = hall->Path;
    ZKEmapPreview grid;
    // The dialog gets the label of the grid's own thumbnail, so the later update reaches the same
    // map record.
    ZKPicLable *label = grid.thumbnailOf(hall->ID)->picLabel();
    Widget_AddEmap dialog(label);
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    const QString source = picture(QStringLiteral("new.jpg"), "JPG");
    dialog.nameEdit()->setText(QStringLiteral("Atrium"));
    dialog.setChosenFiles({source});
    dialog.confirmButton()->click();
    QCOMPARE(done.size(), 1);
    std::unique_ptr<ZKEmap> changed(qobject_cast<ZKEmap *>(done[0][1].value<QObject *>()));
    QCOMPARE(changed->Path, ZKEmapImageFiles::imageFolder() + QStringLiteral("Atrium.jpg"));
    // Nothing is stored yet: both files are there.
    QVERIFY(QFile::exists(oldPath));
    QVERIFY(QFile::exists(changed->Path));
    // Storing comes first and removing the old image after it. In the other order a failed store
    // would leave the row naming a file that is gone.
    QVERIFY(grid.updateThumbnail(changed.get()));
    QVERIFY(!QFile::exists(oldPath));
    // The update copies the values into the existing record, so pointers to hall stay valid and
    // changed still belongs to the test.
    QCOMPARE(hall->Path, changed->Path);
    QCOMPARE(hall->Name, QStringLiteral("Atrium"));
    QCOMPARE(grid.thumbnailOf(hall->ID)->nameLabel()->text(), QStringLiteral("Atrium"));
    QCOMPARE(committedScalar(QStringLiteral("SELECT Path FROM TEmap WHERE ID = ?"), {qint64(hall->ID)}).toString(), changed->Path);
}

void TestAddEmap::failedCopyKeepsTheOldImage()
{
    ZKEmap *hall = addMap(QStringLiteral("Hall"));
    const QString oldPath = hall->Path;
    const QByteArray oldBytes = fileBytes(oldPath);
    ZKEmapPreview grid;
    ZKPicLable *label = grid.thumbnailOf(hall->ID)->picLabel();
    {
        // A name too long for a file name: the copy fails.
        Widget_AddEmap dialog(label);
        QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
        // 300 characters pass the name check but exceed the 255 that common file systems allow, so
        // the failure comes from the copy itself.
        dialog.nameEdit()->setText(QString(300, QLatin1Char('n')));
        dialog.setChosenFiles({picture(QStringLiteral("new.png"))});
        dialog.confirmButton()->click();
        QCOMPARE(done.size(), 0);
        QCOMPARE(dialog.lastRefusal(), uiText(835));
    }
    QCOMPARE(fileBytes(oldPath), oldBytes);
    QCOMPARE(hall->Path, oldPath);
    QCOMPARE(hall->Name, QStringLiteral("Hall"));

    // A refused store drops the new copy and keeps the old image.
    Widget_AddEmap dialog(label);
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.setChosenFiles({picture(QStringLiteral("other.png"))});
    dialog.confirmButton()->click();
    QCOMPARE(done.size(), 1);
    // The name is unchanged and Hall.png is still there, so the new copy must have got another
    // file name.
    std::unique_ptr<ZKEmap> changed(qobject_cast<ZKEmap *>(done[0][1].value<QObject *>()));
    QVERIFY(QFile::exists(changed->Path));
    {
        ZKEmapTable table;
        // The trigger makes SQLite abort each update of TEmap. It needs no removal, as the next
        // test starts with a fresh database.
        QVERIFY(table.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON TEmap BEGIN SELECT RAISE(ABORT, 'no'); END"),
                           {}, "test"));
    }
    QVERIFY(!grid.updateThumbnail(changed.get()));
    // A refused store must undo the copy the dialog made, or the map folder would gather images
    // that no map uses.
    QVERIFY(!QFile::exists(changed->Path));
    QCOMPARE(fileBytes(oldPath), oldBytes);
    QCOMPARE(hall->Path, oldPath);
    QVERIFY(m_hooks->toasts.contains(uiText(453)));
}

void TestAddEmap::modifyChecksNamesAsAddDoes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");   // "" keeps the map's own path
    QTest::addColumn<int>("text");       // 0: accepted
    // The map's own name is already in the registry, yet it must not count as taken when the map
    // itself is modified.
    QTest::newRow("own name") << "Hall" << "" << 0;
    QTest::newRow("empty name") << "" << "" << 832;
    QTest::newRow("other map's name") << "Lobby" << "" << 831;
    QTest::newRow("unsafe name") << "../x" << "" << 3760;
    // "-" tells the test to clear the path field, because "" already stands for leaving it alone.
    QTest::newRow("empty path") << "Hall" << "-" << 827;
}

void TestAddEmap::modifyChecksNamesAsAddDoes()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(int, text);
    ZKEmap *hall = addMap(QStringLiteral("Hall"));
    QVERIFY(addMap(QStringLiteral("Lobby")));
    ZKPicLable label(hall);
    Widget_AddEmap dialog(&label);
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.nameEdit()->setText(name);
    if (path == QLatin1String("-"))
        dialog.pathEdit()->clear();
    dialog.confirmButton()->click();
    if (text == 0) {
        QCOMPARE(done.size(), 1);
        // The changed copy belongs to the receiver; deleting it through QObject works because its
        // destructor is virtual.
        delete done[0][1].value<QObject *>();
    } else {
        QCOMPARE(done.size(), 0);
        QCOMPARE(dialog.lastRefusal(), uiText(text));
        // The dialog keeps its map: a corrected second try goes through.
        dialog.nameEdit()->setText(QStringLiteral("Hall 2"));
        // The cleared path has to be put back too, otherwise the second try would be refused for
        // the path again.
        if (path == QLatin1String("-"))
            dialog.pathEdit()->setText(hall->Path);
        dialog.confirmButton()->click();
        QCOMPARE(done.size(), 1);
        delete done[0][1].value<QObject *>();
    }
}

void TestAddEmap::twoMapsFromImagesOfOneNameKeepBothFiles()
{
    ZKEmapPreview grid;
    auto addThroughDialog = [&](const QString &name, const QString &source) {
        Widget_AddEmap dialog;
        dialog.nameEdit()->setText(name);
        dialog.setChosenFiles({source});
        dialog.confirmButton()->click();
        // Hands the new maps on to the grid, so they outlive the dialog and are not deleted here.
        grid.addNewMaps(dialog.newMaps());
        // value(0) gives null for an empty list, so a refused dialog shows up in the caller's
        // QVERIFY instead of reading past the end.
        return dialog.newMaps().value(0);
    };
    QTemporaryDir other;
    const QString first = picture(QStringLiteral("floor.png"));
    // Same file name in another folder and another colour, so the two images can be told apart by
    // their bytes.
    const QString second = other.filePath(QStringLiteral("floor.png"));
    QVERIFY(writeTestPicture(second, "PNG", Qt::yellow));
    ZKEmap *hall = addThroughDialog(QStringLiteral("Hall"), first);
    QVERIFY(hall);
    // Renamed without a new image: its file keeps the name Hall.png.
    {
        // A changed copy as the modify dialog would hand back; it lives on the stack, so the grid
        // must copy what it needs.
        ZKEmap renamed(*hall);
        renamed.Name = QStringLiteral("Lobby");
        QVERIFY(grid.updateThumbnail(&renamed));
    }
    // The name Hall is free again but the file Hall.png still belongs to the renamed map, so the
    // copy must avoid taken files and not just taken names.
    ZKEmap *newHall = addThroughDialog(QStringLiteral("Hall"), second);
    QVERIFY(newHall);
    QVERIFY(hall->Path != newHall->Path);
    QCOMPARE(fileBytes(hall->Path), fileBytes(first));
    QCOMPARE(fileBytes(newHall->Path), fileBytes(second));
    QCOMPARE(EmapConsole::registry()->mapList().size(), 2);
}

QTEST_MAIN(TestAddEmap)
#include "tst_addemap.moc"
