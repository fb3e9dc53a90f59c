/*
 * Drives a combo box, a path-picking combo box and a search box with simulated mouse and key
 * events, then checks what they hold and what they signal. The picker cases share one pattern:
 * answerPicker() queues a zero-delay timer, and a left press then opens a modal picker whose own
 * event loop fires that timer and ends the dialog, so the press can return. The answer must
 * therefore be queued before the press. The paths come from a temporary folder built once in
 * initTestCase().
 */
#include "widgettestsupport.h"

#include "widgets/dialog_base.h"
#include "widgets/widget_searchbox.h"
#include "widgets/zkcombobox.h"
#include "widgets/zkitemdelegate.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Answers the next picker: selects `path` and accepts, or cancels when `path` is empty.
void answerPicker(const QString &path, QString *seenDirectory = nullptr, QString *seenTitle = nullptr)
{
    // The out pointers are copied into the lambda, so the caller's strings must live until it
    // runs. They do, because the picker is answered before mousePress() returns.
    QTimer::singleShot(0, [path, seenDirectory, seenTitle] {
        auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
        QVERIFY(frame);
        // The file dialog is the content of a frame, so the active modal widget is the frame and
        // the dialog has to be fetched from it.
        auto *files = qobject_cast<QFileDialog *>(frame->contentWidget());
        QVERIFY(files);
        QVERIFY(qobject_cast<ZkItemDelegate *>(files->itemDelegate()));
        // Read before selectFile(), which moves the dialog to the folder of an absolute path and
        // would hide where it opened.
        if (seenDirectory)
            *seenDirectory = files->directory().absolutePath();
        if (seenTitle)
            *seenTitle = frame->windowTitle();
        if (path.isEmpty()) {
            files->reject();
            return;
        }
        files->selectFile(path);
        // QFileDialog::accept() is protected, so the slot is reached through the meta-object. The
        // call is direct, as both sides are on one thread.
        QMetaObject::invokeMethod(files, "accept");
    });
}

} // namespace

class TestComboBoxes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void comboShowsTenRowsOfItsList();
    void pickingFileInsertsOnTopAndMovesDirectory();
    void pickingFolderMakesItTheDirectory();
    void samePathTwiceIsKeptTwice();
    void cancelChangesNothing();
    void otherButtonsDoNothing_data();
    void otherButtonsDoNothing();
    void defaultDirectoryOnlyBeforeAPick();
    void searchButtonReportsText_data();
    void searchButtonReportsText();

private:
    QTemporaryDir m_dir;
    QString m_file;
    QString m_sub;
};

void TestComboBoxes::initTestCase()
{
    initWidgetTestEnvironment();
    QVERIFY(m_dir.isValid());
    m_sub = m_dir.filePath(QStringLiteral("records"));
    QVERIFY(QDir().mkpath(m_sub));
    m_file = m_sub + QStringLiteral("/a.mp4");
    // The picked file must really exist, since ExistingFile mode accepts no other name. It is
    // flushed and closed when f goes out of scope.
    QFile f(m_file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

void TestComboBoxes::comboShowsTenRowsOfItsList()
{
    ZkComboBox combo;
    for (int i = 0; i < 25; ++i)
        combo.addItem(QString::number(i));
    QCOMPARE(combo.maxVisibleItems(), 10);
    QVERIFY(qobject_cast<QListView *>(combo.view()));
    QVERIFY(qobject_cast<ZkItemDelegate *>(combo.itemDelegate()));
}

void TestComboBoxes::pickingFileInsertsOnTopAndMovesDirectory()
{
    ZkFileComboBox combo;
    // An entry is there beforehand because in an empty list the top and the bottom are the same
    // row.
    combo.addItem(QStringLiteral("/earlier"));
    combo.setFileMode(QFileDialog::ExistingFile);
    combo.setDialogTitle(QStringLiteral("Choose a file"));
    combo.setDefaultDirectory(m_dir.path());
    // The spy starts after addItem(), since the first entry of an empty combo box becomes current
    // and changes the text by itself.
    QSignalSpy spy(&combo, &ZkFileComboBox::currentTextChanged);
    QString seenDirectory, seenTitle;
    answerPicker(m_file, &seenDirectory, &seenTitle);
    QTest::mousePress(&combo, Qt::LeftButton);
    QCOMPARE(seenDirectory, QDir(m_dir.path()).absolutePath());
    QCOMPARE(seenTitle, QStringLiteral("Choose a file"));
    // The whole pick is announced once, although both the list and the current row change.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(combo.count(), 2);
    QCOMPARE(combo.itemText(0), m_file);
    QCOMPARE(combo.itemText(1), QStringLiteral("/earlier"));
    QCOMPARE(combo.currentIndex(), 0);
    // A picked file moves the directory to its parent folder, here from the temporary root to
    // "records".
    QCOMPARE(combo.directory(), m_sub);
}

void TestComboBoxes::pickingFolderMakesItTheDirectory()
{
    ZkFileComboBox combo;
    combo.setFileMode(QFileDialog::Directory);
    combo.setOption(QFileDialog::ReadOnly);
    combo.setOption(QFileDialog::ShowDirsOnly);
    combo.setDefaultDirectory(m_dir.path());
    answerPicker(m_sub);
    QTest::mousePress(&combo, Qt::LeftButton);
    QCOMPARE(combo.count(), 1);
    QCOMPARE(combo.itemText(0), m_sub);
    // In folder mode the picked folder itself becomes the directory, not its parent.
    QCOMPARE(combo.directory(), m_sub);
}

void TestComboBoxes::samePathTwiceIsKeptTwice()
{
    ZkFileComboBox combo;
    combo.setFileMode(QFileDialog::ExistingFile);
    combo.setDefaultDirectory(m_sub);
    // The timer in answerPicker() is single-shot, so each press needs an answer of its own.
    for (int i = 0; i < 2; ++i) {
        answerPicker(m_file);
        QTest::mousePress(&combo, Qt::LeftButton);
    }
    QCOMPARE(combo.count(), 2);
    QCOMPARE(combo.itemText(0), m_file);
    QCOMPARE(combo.itemText(1), m_file);
}

void TestComboBoxes::cancelChangesNothing()
{
    ZkFileComboBox combo;
    combo.addItem(QStringLiteral("/kept"));
    combo.setDefaultDirectory(m_dir.path());
    QSignalSpy spy(&combo, &ZkFileComboBox::currentTextChanged);
    // An empty path makes answerPicker() reject the dialog.
    answerPicker(QString());
    QTest::mousePress(&combo, Qt::LeftButton);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(combo.count(), 1);
    QCOMPARE(combo.currentText(), QStringLiteral("/kept"));
    QCOMPARE(combo.directory(), m_dir.path());
}

void TestComboBoxes::otherButtonsDoNothing_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

void TestComboBoxes::otherButtonsDoNothing()
{
    QFETCH(int, button);
    ZkFileComboBox combo;
    const int dialogsBefore = g_dialogCount;
    bool pickerOpened = false;
    // A picker opened by mistake would block the press for good. This timer closes it and records
    // the fact, so the test fails instead of hanging.
    QTimer::singleShot(0, [&pickerOpened] {
        if (auto *modal = QApplication::activeModalWidget()) {
            pickerOpened = true;
            modal->close();
        }
    });
    QTest::mousePress(&combo, static_cast<Qt::MouseButton>(button));
    // With no picker open, nothing has run the timer yet. It must fire here, before pickerOpened,
    // which it holds by reference, goes out of scope.
    QCoreApplication::processEvents();
    QVERIFY(!pickerOpened);
    QCOMPARE(g_dialogCount, dialogsBefore);
    QCOMPARE(combo.count(), 0);
}

void TestComboBoxes::defaultDirectoryOnlyBeforeAPick()
{
    ZkFileComboBox combo;
    QCOMPARE(combo.directory(), QStringLiteral("."));
    combo.setDefaultDirectory(m_dir.path());
    // The first default wins: a second one is ignored even before a pick, and the one set after
    // the pick below does not displace the picked file's folder.
    combo.setDefaultDirectory(QStringLiteral("/elsewhere"));
    QCOMPARE(combo.directory(), m_dir.path());
    combo.setFileMode(QFileDialog::ExistingFile);
    answerPicker(m_file);
    QTest::mousePress(&combo, Qt::LeftButton);
    combo.setDefaultDirectory(QStringLiteral("/elsewhere"));
    QCOMPARE(combo.directory(), m_sub);
}

void TestComboBoxes::searchButtonReportsText_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("typed");
    // The trailing underscore keeps the name apart from Qt's "signals" macro.
    QTest::addColumn<int>("signals_");
    // This row leaves the field untouched, so its empty "typed" value is unused and the search
    // reports the initial text.
    QTest::newRow("initial text") << false << QString() << 1;
    QTest::newRow("typed name") << true << QStringLiteral("Front door") << 1;
    QTest::newRow("empty field") << true << QString() << 0;
}

void TestComboBoxes::searchButtonReportsText()
{
    QFETCH(bool, edit);
    QFETCH(QString, typed);
    QFETCH(int, signals_);
    Widget_SearchBox box;
    QCOMPARE(box.searchEdit()->text(), uiText(1174));
    if (edit)
        box.searchEdit()->setText(typed);
    QSignalSpy spy(&box, &Widget_SearchBox::searchRequest);
    QTest::keyClick(box.searchEdit(), Qt::Key_Return); // Return does nothing special
    QCOMPARE(spy.count(), 0);
    box.searchButton()->click();
    QCOMPARE(spy.count(), signals_);
    // The spy is read only when a signal is due, as at(0) on an empty list is out of range.
    if (signals_)
        QCOMPARE(spy.at(0).at(0).toString(), edit ? typed : uiText(1174));
}

QTEST_MAIN(TestComboBoxes)
#include "tst_comboboxes.moc"
