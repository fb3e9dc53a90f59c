// The name dialog: the typed text reaches the caller exactly as typed, Yes, Enter and Return
// accept, Cancel and the frame's close end without a name; the form's texts and size. Every field
// where a device or group name is typed stops at the one name limit, counted in characters.
#include "device/session/sessiontestsupport.h"

#include "common/itemnames.h"
#include "devicemanagement/widget_device_add.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_device_group_input.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

using Gesture = std::function<void(Widget_Device_Group_Input *)>;
// QTest keeps test data by meta-type, so a std::function column needs its type known to Qt's
// meta-type system. This lets a row carry the user's action itself, and one test body serves all
// the gestures.
Q_DECLARE_METATYPE(Gesture)
// Makes the form that holds a name field and gives the field.
using NameField = std::function<QLineEdit *(std::unique_ptr<QWidget> &form)>;
Q_DECLARE_METATYPE(NameField)

class TestNameInput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { loadEnglishTexts(); }
    void endings_data();
    void endings();
    void closingTheFrameGivesNoName();
    void formTextsAndSize();
    void nameFieldsStopAtTheNameLimit_data();
    void nameFieldsStopAtTheNameLimit();
};

// Each row holds the typed text, the gesture that ends the dialog and the expected frame result: 1
// for accept, -1 for cancel.
void TestNameInput::endings_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<int>("result");
    const Gesture yes = [](Widget_Device_Group_Input *w) { w->yesButton()->click(); };
    // An empty name is accepted too: the caller gets a result object with an empty text, not a
    // missing one.
    QTest::newRow("yes with empty text") << "" << yes << 1;
    // Two spaces in front and one behind: a trim anywhere on the way would turn the 8 characters
    // into 5 and fail the comparison.
    QTest::newRow("spaces reach the caller") << "  Lobby " << yes << 1;
    QTest::newRow("underscore kept") << "Hall_2" << yes << 1;
    QTest::newRow("return") << "Gate" << Gesture([](Widget_Device_Group_Input *w) { QTest::keyClick(w->lineEdit(), Qt::Key_Return); }) << 1;
    // The keypad's Enter has a key code of its own, Key_Enter, so handling Key_Return alone would
    // miss it.
    QTest::newRow("keypad enter") << "Gate" << Gesture([](Widget_Device_Group_Input *w) {
        QTest::keyClick(w->lineEdit(), Qt::Key_Enter, Qt::KeypadModifier); }) << 1;
    QTest::newRow("cancel") << "Gate" << Gesture([](Widget_Device_Group_Input *w) { w->cancelButton()->click(); }) << -1;
}

void TestNameInput::endings()
{
    QFETCH(QString, typed);
    QFETCH(Gesture, gesture);
    QFETCH(int, result);
    // The form starts with "old", so a result that carried the initial text and not the typed one
    // would show up.
    auto *input = new Widget_Device_Group_Input(QStringLiteral("old"));
    Dialog_Base frame(input, QStringLiteral("Name"));
    frame.show();
    input->setInputFocus();
    input->lineEdit()->setText(typed);
    // The spy is attached last, so it counts signals from the gesture alone. An Enter handled
    // twice, once by the field and once by a button, would give 2 here.
    QSignalSpy done(input, &Widget_DialogBase::doneRequest);
    gesture(input);
    QCOMPARE(done.count(), 1);
    QCOMPARE(frame.result(), result);
    // qobject_cast passes null through, so this line also covers a cancelled dialog that has no
    // result object. After an accept the object belongs to the caller, hence the delete below.
    auto *text = qobject_cast<ZkTextResult *>(frame.resultObject());
    if (result == 1) {
        QVERIFY(text);
        QCOMPARE(text->text(), typed);
        delete text;
    } else {
        QVERIFY(!text);
    }
}

// Ends the dialog through reject() and not through the form's own Cancel button. The result must
// still be the form's cancel value, -1, where a plain QDialog would report 0.
void TestNameInput::closingTheFrameGivesNoName()
{
    auto *input = new Widget_Device_Group_Input(QStringLiteral("Lobby"));
    Dialog_Base frame(input, QStringLiteral("Name"));
    frame.show();
    frame.reject();
    QCOMPARE(frame.result(), -1);
    QVERIFY(!frame.resultObject());
}

void TestNameInput::formTextsAndSize()
{
    Widget_Device_Group_Input input(QStringLiteral("Lobby"));
    // Equal minimum and maximum sizes fix the form at 315 by 125, so no layout can stretch or
    // squeeze it.
    QCOMPARE(input.size(), QSize(315, 125));
    QCOMPARE(input.minimumSize(), QSize(315, 125));
    QCOMPARE(input.maximumSize(), QSize(315, 125));
    QCOMPARE(input.lineEdit()->text(), QStringLiteral("Lobby"));
    QCOMPARE(input.label()->text(), uiText(976));
    QCOMPARE(input.yesButton()->text(), uiText(1498));
    QCOMPARE(input.cancelButton()->text(), uiText(1496));
    // Qt style sheets can select widgets by object name, so a changed name could silently lose its
    // styling.
    QCOMPARE(input.lineEdit()->objectName(), QStringLiteral("lineedit"));
    QCOMPARE(input.yesButton()->objectName(), QStringLiteral("pushbutton"));
    QCOMPARE(input.yesButton()->width(), 75);
    QCOMPARE(input.lineEdit()->maximumHeight(), 25);
}

// Each form is tried with a letter that takes one byte in UTF-8 and with a longer one: U+540D
// takes three bytes, U+0436 two. A limit counted in bytes would cut the longer ones early.
void TestNameInput::nameFieldsStopAtTheNameLimit_data()
{
    QTest::addColumn<NameField>("field");
    QTest::addColumn<QChar>("letter");
    const NameField groupOrVirtual = [](std::unique_ptr<QWidget> &form) {
        auto *input = new Widget_Device_Group_Input(QString());
        form.reset(input);
        return input->lineEdit();
    };
    const NameField device = [](std::unique_ptr<QWidget> &form) {
        auto *add = new Widget_Device_Add(nullptr);
        form.reset(add);
        return add->nameEdit();
    };
    QTest::newRow("group name, Latin") << groupOrVirtual << QChar(u'n');
    QTest::newRow("group name, Chinese") << groupOrVirtual << QChar(u'\u540d');
    QTest::newRow("device name, Latin") << device << QChar(u'n');
    QTest::newRow("device name, Cyrillic") << device << QChar(u'\u0436');
}

void TestNameInput::nameFieldsStopAtTheNameLimit()
{
    QFETCH(NameField, field);
    QFETCH(QChar, letter);
    // Holds the form for the whole row; the field returned below lives inside it and is valid only
    // as long as the form is.
    std::unique_ptr<QWidget> form;
    QLineEdit *edit = field(form);
    form->show();
    // A pasted 300-letter name keeps the first letters up to the limit...
    edit->insert(QString(300, letter));
    // The letters used here each fit in one QChar, so the string's length equals its number of
    // characters.
    QCOMPARE(edit->text(), QString(kMaxItemNameLength, letter));
    // ...and nothing more can be typed.
    QTest::keyClicks(edit, QStringLiteral("xy"));
    QCOMPARE(edit->text().size(), kMaxItemNameLength);
    // The field's limit and the separate check must agree, or a name the field lets in could be
    // refused later.
    QVERIFY(itemNameFits(edit->text()));
    // A name at the limit is taken whole.
    edit->clear();
    // One short of the limit, so the typed z takes the last free place; a limit off by one would
    // drop it.
    edit->insert(QString(kMaxItemNameLength - 1, letter));
    QTest::keyClicks(edit, QStringLiteral("z"));
    QCOMPARE(edit->text(), QString(kMaxItemNameLength - 1, letter) + QLatin1Char('z'));
}

QTEST_MAIN(TestNameInput)
#include "tst_nameinput.moc"
