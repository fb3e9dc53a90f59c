// The hot-region and object dialogs: their tables and fields, the colours they store as keys and
// show in the operator's language.
#include "emaptestsupport.h"

#include "common/model_servicelocator.h"
#include "emap/widget_emap_addhotregion.h"
#include "emap/widget_emap_modify_object.h"
#include "emap/zkemapcolors.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include "testwait.h"

namespace {
// A second language: only the colour names and the dialog labels differ from English.
const char *const kGermanColours[] = {"Gr\xc3\xbcn", "Wei\xc3\x9f", "Rot", "Gelb", "Grau", "Blau", "Schwarz"};

// Writes a complete text table to GER.xml in the folder and makes it the current one. A text's id
// is its place among the string elements, so every id from 0 up needs an element, even an empty
// one. Leaving one out would shift all later texts down by one.
void loadGerman(const QString &folder)
{
    const QString path = folder + QStringLiteral("/GER.xml");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray xml = "<language name=\"German\">";
    for (int id = 0; id <= 1624; ++id) {
        QByteArray text;
        // Ids 1618 to 1624 are the seven colour names in the order of kGermanColours: id 1620
        // takes entry 2, "Rot". The loop's upper bound and the array's length have to change
        // together.
        if (id >= 1618)
            text = kGermanColours[id - 1618];
        else if (id == 1498)
            text = "Ja";
        else if (id == 1499 || id == 1496)
            text = "Abbrechen";
        xml += "<string>" + text + "</string>";
    }
    xml += "</language>";
    file.write(xml);
    // Closing flushes the buffered bytes to disk. The table is loaded by path, so it would
    // otherwise risk reading an incomplete file.
    file.close();
    loadUiTextTable(path);
}
} // namespace

// Drives both dialogs directly through their accessors, without running them modally. Qt Test
// calls init and cleanup around every test function and every data row, so each starts with
// English texts and three new maps. Only the round-trip test touches the database.
class TestEmapDialogs : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void colourKeysAndTexts_data();
    void colourKeysAndTexts();
    void hotRegionTableListsTheLinkableMaps();
    void hotRegionCellsAreEditedInPlace();
    void hotRegionButtonsAnswer();
    void modifyDialogFollowsTheObjectType_data();
    void modifyDialogFollowsTheObjectType();
    void modifyDialogReportsEveryChange();
    void coloursRoundTripInTwoLanguages_data();
    void coloursRoundTripInTwoLanguages();

private:
    // Holds GER.xml. It lives as long as the test object, so the file is rewritten by each row
    // that loads German.
    QTemporaryDir m_dir;
    // Owned here: init fills it and cleanup deletes the maps. The dialogs get the same pointers,
    // so they must be gone before cleanup, which holds because each is local to its test.
    QList<ZKEmap *> m_maps;
};

void TestEmapDialogs::init()
{
    loadEnglishTexts();
    for (const char *name : {"Hall", "Yard", "Roof"}) {
        auto *map = new ZKEmap(QString::fromLatin1(name), QString());
        // The size is read before the map is appended, so Hall, Yard and Roof get 5, 6 and 7. An
        // ID therefore never equals its row in the dialog's table.
        map->ID = quint64(m_maps.size() + 5);
        m_maps << map;
    }
}

void TestEmapDialogs::cleanup()
{
    qDeleteAll(m_maps);
    // Without this the next init would append to deleted pointers, and the IDs would go on from 8.
    m_maps.clear();
    // A round-trip row that starts in English ends with German loaded, and the text table is
    // shared by the whole process. Restoring it here also covers a test that stops at a failed
    // check.
    loadEnglishTexts();
}

void TestEmapDialogs::colourKeysAndTexts_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("key");
    QTest::newRow("key") << "green" << "green";
    QTest::newRow("default of new objects") << "Black" << "black";
    QTest::newRow("upper case") << "RED" << "red";
    QTest::newRow("translated name of older rows") << "Yellow" << "yellow";
    QTest::newRow("unknown") << "purple" << "";
    QTest::newRow("empty") << "" << "";
}

// Checks that keyOf turns whatever was stored into one lower-case key, or into an empty string
// when no colour matches. Icons are checked only for colours that are known, and the icon file
// must really exist.
void TestEmapDialogs::colourKeysAndTexts()
{
    QFETCH(QString, stored);
    QFETCH(QString, key);
    QCOMPARE(ZKEmapColors::keyOf(stored), key);
    if (!key.isEmpty()) {
        QCOMPARE(ZKEmapColors::iconName(stored), key + QStringLiteral("-color"));
        QVERIFY(QFile::exists(Model_ServiceLocator::iconPath(ZKEmapColors::iconName(stored))));
    }
    QCOMPARE(ZKEmapColors::keys().size(), 7);
}

void TestEmapDialogs::hotRegionTableListsTheLinkableMaps()
{
    Widget_emap_addHotRegion dialog(nullptr, m_maps);
    QTableWidget *t = dialog.table();
    QCOMPARE(dialog.maps(), m_maps);
    QCOMPARE(t->rowCount(), 3);
    QCOMPARE(t->columnCount(), 3);
    QCOMPARE(t->horizontalHeaderItem(0)->text(), uiText(1223));
    QCOMPARE(t->horizontalHeaderItem(2)->text(), uiText(1225));
    QCOMPARE(t->columnWidth(2), 159);
    QCOMPARE(t->item(1, 0)->text(), QStringLiteral("Yard"));
    QCOMPARE(t->item(1, 0)->checkState(), Qt::Unchecked);
    QCOMPARE(t->item(1, 1)->text(), QStringLiteral("Yard"));
    QCOMPARE(t->item(1, 2)->text(), uiText(1618));
    // The view opens no editor by itself. The cell editors come from clickItemResponse, which the
    // next test calls.
    QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(dialog.width(), 480);
    // Nothing ticked: nothing to make.
    QVERIFY(dialog.chosenRegions().isEmpty());
    // A row whose colour cell is never touched is green.
    t->item(2, 0)->setCheckState(Qt::Checked);
    const auto chosen = dialog.chosenRegions();
    // The result holds ticked rows only and is not indexed by table row: row 2 is ticked here and
    // comes back as entry 0. Its map is the very pointer that was passed in, not a copy.
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen[0].map, m_maps[2]);
    QCOMPARE(chosen[0].name, QStringLiteral("Roof"));
    QCOMPARE(chosen[0].colorKey, QStringLiteral("green"));
}

void TestEmapDialogs::hotRegionCellsAreEditedInPlace()
{
    Widget_emap_addHotRegion dialog(nullptr, m_maps);
    dialog.resize(480, 300);
    dialog.show();
    // The editors receive key events, so the test waits until the window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, kEventWaitMs));
    QTableWidget *t = dialog.table();
    t->item(0, 0)->setCheckState(Qt::Checked);

    // The name cell gets an editor; typing renames the row at once.
    t->setCurrentItem(t->item(0, 1));
    dialog.clickItemResponse(t->item(0, 1));
    auto *editor = qobject_cast<QLineEdit *>(t->cellWidget(0, 1));
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("Hall"));
    // The editor opens with the old name in it. Selecting it all makes the typed text replace
    // "Hall" instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("To hall"));
    QCOMPARE(t->item(0, 1)->text(), QStringLiteral("To hall"));

    // The colour cell gets a box that starts on green.
    t->setCurrentItem(t->item(0, 2));
    QVERIFY(!t->cellWidget(0, 1));
    QCOMPARE(t->item(0, 1)->text(), QStringLiteral("To hall"));
    dialog.clickItemResponse(t->item(0, 2));
    auto *box = qobject_cast<QComboBox *>(t->cellWidget(0, 2));
    QVERIFY(box);
    QCOMPARE(box->count(), 7);
    QCOMPARE(box->currentText(), uiText(1618));
    QCOMPARE(box->itemText(2), uiText(1620));
    box->setCurrentIndex(2);
    // The choice reaches the cell at once, while the box is still open. Row 2 gives text 1618 + 2
    // = 1620, which chosenRegions reports as the key "red".
    QCOMPARE(t->item(0, 2)->text(), uiText(1620));
    QCOMPARE(dialog.chosenRegions().first().colorKey, QStringLiteral("red"));
    // Leaving the cell keeps the choice and removes the box.
    t->setCurrentItem(t->item(1, 0));
    QVERIFY(!t->cellWidget(0, 2));
    const auto chosen = dialog.chosenRegions();
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen[0].name, QStringLiteral("To hall"));
    QCOMPARE(chosen[0].colorKey, QStringLiteral("red"));
    QCOMPARE(t->item(0, 2)->text(), uiText(1620));
}

// Both buttons only emit doneRequest with their own result, so a single dialog can answer twice
// and the spy keeps the answers in click order.
void TestEmapDialogs::hotRegionButtonsAnswer()
{
    Widget_emap_addHotRegion dialog(nullptr, m_maps);
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.yesButton()->click();
    dialog.cancelButton()->click();
    QCOMPARE(done.size(), 2);
    QCOMPARE(done[0][0].value<ResultType>(), ResultAccept);
    QCOMPARE(done[1][0].value<ResultType>(), ResultCancel);
    QCOMPARE(dialog.yesButton()->text(), uiText(1498));
}

void TestEmapDialogs::modifyDialogFollowsTheObjectType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("nameText");
    QTest::addColumn<int>("colourText");
    QTest::newRow("camera") << 0 << 1226 << 1228;
    QTest::newRow("hot region") << 1 << 1229 << 1231;
    // A type that is neither camera nor hot region; -1 stands for a label that stays empty.
    QTest::newRow("other") << 7 << -1 << -1;
}

// Only the two labels depend on the type. Name, colour, the single ticked list entry and the fixed
// size are the same for all three rows. The quotes in the name must come through unchanged.
void TestEmapDialogs::modifyDialogFollowsTheObjectType()
{
    QFETCH(int, type);
    QFETCH(int, nameText);
    QFETCH(int, colourText);
    ZKEmapObject object;
    object.Type = quint8(type);
    object.Name = QStringLiteral("Door 'A'");
    object.ColorName = QStringLiteral("blue");
    Widget_emap_modify_object dialog(&object);
    QCOMPARE(dialog.nameLabel()->text(), nameText < 0 ? QString() : uiText(nameText));
    QCOMPARE(dialog.colourLabel()->text(), colourText < 0 ? QString() : uiText(colourText));
    QCOMPARE(dialog.nameEdit()->text(), object.Name);
    QCOMPARE(dialog.colourBox()->currentIndex(), 5);
    QCOMPARE(dialog.colorName(), QStringLiteral("blue"));
    QCOMPARE(dialog.listWidget()->count(), 1);
    QCOMPARE(dialog.listWidget()->item(0)->checkState(), Qt::Checked);
    QCOMPARE(dialog.listWidget()->item(0)->text(), object.Name);
    QCOMPARE(dialog.size(), QSize(400, 300));
}

void TestEmapDialogs::modifyDialogReportsEveryChange()
{
    ZKEmapObject object;
    object.Name = QStringLiteral("Gate");
    object.ColorName = QStringLiteral("purple");
    Widget_emap_modify_object dialog(&object);
    // A colour no row has: the first row.
    QCOMPARE(dialog.colourBox()->currentIndex(), 0);
    // The spies are attached after construction, so filling in the fields is not counted and the
    // first colour change is signal number one.
    QSignalSpy colours(&dialog, &Widget_emap_modify_object::textColorChange);
    QSignalSpy names(&dialog, &Widget_emap_modify_object::objectNameChange);
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    // The box stands on row 0, so this is a real change; a combo box reports nothing when its
    // current row is set again. Row 4 is yellow here, whereas 1618 + 4 is the text for grey, so
    // rows of this box can't be turned into text ids by adding.
    dialog.colourBox()->setCurrentIndex(4);
    QCOMPARE(colours.size(), 1);
    QCOMPARE(colours[0][0].toString(), QStringLiteral("yellow"));
    QTest::keyClicks(dialog.nameEdit(), QStringLiteral(" 2"));
    // Typing can emit once per character, so only the last signal is compared with the full name.
    QCOMPARE(names.last()[0].toString(), QStringLiteral("Gate 2"));
    QCOMPARE(dialog.editedName(), QStringLiteral("Gate 2"));
    dialog.yesButton()->click();
    // Accepting gives ResultDone here, not the ResultAccept of the hot-region dialog. Callers have
    // to tell the two apart.
    QCOMPARE(done.last()[0].value<ResultType>(), ResultDone);
    dialog.cancelButton()->click();
    QCOMPARE(done.last()[0].value<ResultType>(), ResultCancel);
    QCOMPARE(dialog.cancelButton()->text(), uiText(1499));
}

// A colour chosen in one language is stored as its key and reads back as the same colour in the
// other, shown in that language.
void TestEmapDialogs::coloursRoundTripInTwoLanguages_data()
{
    QTest::addColumn<bool>("germanFirst");
    QTest::addColumn<int>("row");          // hot-region box row chosen
    QTest::addColumn<QString>("key");
    QTest::newRow("English then German, red") << false << 2 << "red";
    QTest::newRow("German then English, white") << true << 1 << "white";
    QTest::newRow("English then German, black") << false << 6 << "black";
}

// Picks a colour in the hot-region dialog, stores it, switches language and opens the stored
// object in the modify dialog. With row 2 in English, "red" is stored and the second dialog shows
// "Rot".
void TestEmapDialogs::coloursRoundTripInTwoLanguages()
{
    QFETCH(bool, germanFirst);
    QFETCH(int, row);
    QFETCH(QString, key);
    // Created before the maps are inserted and, being declared first, destroyed after them.
    std::unique_ptr<TestDatabase> db = std::make_unique<TestDatabase>();
    if (germanFirst)
        loadGerman(m_dir.path());
    std::unique_ptr<ZKEmap> a(insertTestMap(QStringLiteral("A")));
    std::unique_ptr<ZKEmap> b(insertTestMap(QStringLiteral("B")));
    QString chosenText;
    {
        // Only B is offered as a target, since the region itself is placed on A. The list borrows
        // the pointer; b keeps ownership.
        QList<ZKEmap *> linkable{b.get()};
        Widget_emap_addHotRegion dialog(nullptr, linkable);
        QTableWidget *t = dialog.table();
        // Only ticked rows are returned, so without this tick chosen[0] below would be out of
        // range.
        t->item(0, 0)->setCheckState(Qt::Checked);
        t->setCurrentItem(t->item(0, 2));
        dialog.clickItemResponse(t->item(0, 2));
        auto *box = qobject_cast<QComboBox *>(t->cellWidget(0, 2));
        box->setCurrentIndex(row);
        chosenText = t->item(0, 2)->text();
        const auto chosen = dialog.chosenRegions();
        ZKEmapObject region;
        region.Type = ZKEmapObject::HotRegion;
        region.EmapID = a->ID;
        region.LinkMapID = chosen[0].map->ID;
        region.Name = chosen[0].name;
        region.ColorName = chosen[0].colorKey;
        ZKEmapObjectTable table;
        QVERIFY(table.insertObject(&region));
    }
    // The query has no condition, so it relies on this region being the only object in the table.
    QCOMPARE(committedScalar(QStringLiteral("SELECT ColorName FROM TEmapObject")).toString(), key);

    // The switch comes after the first dialog is gone and before the second is built, so the
    // second takes its texts from the new table.
    if (germanFirst)
        loadEnglishTexts();
    else
        loadGerman(m_dir.path());
    ZKEmapObjectTable table;
    QList<ZKEmapObject *> read = table.objectsOfMap(a->ID);
    QCOMPARE(read.size(), 1);
    Widget_emap_modify_object dialog(read[0]);
    QCOMPARE(dialog.colorName(), key);
    QCOMPARE(dialog.colourBox()->currentData().toString(), key);
    QCOMPARE(dialog.colourBox()->currentText(), ZKEmapColors::text(key));
    // Equal keys alone would also pass if the language had never changed. This holds only because
    // each tested colour has a different name in the two languages.
    QVERIFY(dialog.colourBox()->currentText() != chosenText);
    qDeleteAll(read);
}

// Widgets need a QApplication, which this macro creates before running the tests. The moc include
// below is needed because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestEmapDialogs)
#include "tst_emapdialogs.moc"
