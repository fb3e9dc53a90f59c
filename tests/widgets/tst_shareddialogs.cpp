/*
 * Drives the shared dialog contents with clicks and key presses and checks what they report back.
 * The result tests go through runContent, which puts a content widget in a Dialog_Base, queues a
 * gesture and blocks in exec() until that gesture ends the dialog. Gestures are plain functions,
 * so a data table can hold one per row next to the expected return code. The waiting dialog and
 * contact picture tests work on their widgets directly. AppConfig is one instance shared by the
 * tests, so a test that changes it sets a fixed value again at its end.
 */
#include "widgettestsupport.h"
#include "testwait.h"

#include "widgets/checkcurrentpassword.h"
#include "widgets/confirm_widget.h"
#include "widgets/contactus.h"
#include "widgets/dialog_base.h"
#include "widgets/waitingdialog.h"
#include "widgets/widget_confirmbox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

// Lets a QVariant carry the gesture, which addColumn and QFETCH need. The macro has to stand at
// global scope and ahead of its first use; the Gesture alias below names the same type.
Q_DECLARE_METATYPE(std::function<void(QWidget *)>)

namespace {
using Gesture = std::function<void(QWidget *)>;

// Returns the code of the frame's exec(). The gesture has to end the dialog, otherwise exec() does
// not return and the test hangs. A caller that passes result gets the frame's result object and
// deletes it itself.
int runContent(QWidget *content, const Gesture &gesture, QObject **result = nullptr)
{
    Dialog_Base frame(content, QStringLiteral("t"));
    // Queued before exec(), because exec() blocks: the timer fires inside its event loop, when the
    // dialog is already running. With the frame as context object, the call is dropped if the
    // frame is gone first.
    QTimer::singleShot(0, &frame, [content, gesture] { gesture(content); });
    const int r = frame.exec();
    // The frame is a local, so its result object has to be fetched before the return destroys the
    // frame.
    if (result)
        *result = frame.resultObject();
    return r;
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs the slot of the same name once per row.
// The other slots run once.
class TestSharedDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }

    void confirmBoxResult_data();
    void confirmBoxResult();
    void confirmWidgetResult_data();
    void confirmWidgetResult();
    void confirmBoxShowsCheckBoxOnlyWhenAsked();
    void passwordPromptHandsOverText();
    void passwordPromptEmptyPasswordStillAccepted();
    void passwordPromptCancelGivesNothing();
    void passwordLengthLimit_data();
    void passwordLengthLimit();
    void waitingDialogCloseButtonAbandonsOnce();
    void waitingDialogStopIsIdempotent();
    void waitingDialogHiddenCloseButton();
    void contactPictureByLanguage_data();
    void contactPictureByLanguage();
};

// Accepting gives 0 here and each way of refusing gives -1. The casts rely on confirmBoxResult
// passing a Widget_ConfirmBox as the content.
void TestSharedDialogs::confirmBoxResult_data()
{
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<int>("expected");
    QTest::newRow("yes") << Gesture([](QWidget *w) { static_cast<Widget_ConfirmBox *>(w)->yesButton()->click(); }) << 0;
    QTest::newRow("cancel") << Gesture([](QWidget *w) { static_cast<Widget_ConfirmBox *>(w)->cancelButton()->click(); }) << -1;
    // Focus goes to the box itself, so Return reaches the content and not a button, and must still
    // count as yes.
    QTest::newRow("enter off the buttons") << Gesture([](QWidget *w) {
        auto *box = static_cast<Widget_ConfirmBox *>(w);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Return);
    }) << 0;
    QTest::newRow("keypad enter") << Gesture([](QWidget *w) { QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier); }) << 0;
    // The same key as above, but with the focus on cancel: the focused button wins, so the result
    // is -1 and not 0.
    QTest::newRow("enter on cancel clicks cancel") << Gesture([](QWidget *w) {
        auto *box = static_cast<Widget_ConfirmBox *>(w);
        box->cancelButton()->setFocus();
        QTest::keyClick(box->cancelButton(), Qt::Key_Return);
    }) << -1;
    // Sent to the frame, while the next row sends the key to the content; both routes must refuse.
    QTest::newRow("escape is never yes") << Gesture([](QWidget *w) { QTest::keyClick(w->window(), Qt::Key_Escape); }) << -1;
    QTest::newRow("escape from the content") << Gesture([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }) << -1;
    QTest::newRow("window close is never yes") << Gesture([](QWidget *w) { w->window()->close(); }) << -1;
}

void TestSharedDialogs::confirmBoxResult()
{
    QFETCH(Gesture, gesture);
    QFETCH(int, expected);
    QCOMPARE(runContent(new Widget_ConfirmBox(QStringLiteral("Delete the group?")), gesture), expected);
}

// Accepting gives 1 with this widget, not the 0 of Widget_ConfirmBox, so callers cannot share one
// check for success.
void TestSharedDialogs::confirmWidgetResult_data()
{
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<int>("expected");
    QTest::newRow("ok") << Gesture([](QWidget *w) { static_cast<Confirm_Widget *>(w)->okButton()->click(); }) << 1;
    QTest::newRow("cancel") << Gesture([](QWidget *w) { static_cast<Confirm_Widget *>(w)->cancelButton()->click(); }) << -1;
    QTest::newRow("enter") << Gesture([](QWidget *w) { w->setFocus(); QTest::keyClick(w, Qt::Key_Return); }) << 1;
    QTest::newRow("escape") << Gesture([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }) << -1;
}

void TestSharedDialogs::confirmWidgetResult()
{
    QFETCH(Gesture, gesture);
    QFETCH(int, expected);
    QCOMPARE(runContent(new Confirm_Widget(QStringLiteral("Continue?")), gesture), expected);
}

void TestSharedDialogs::confirmBoxShowsCheckBoxOnlyWhenAsked()
{
    Widget_ConfirmBox plain(QStringLiteral("m"));
    // Neither box is ever shown, so isVisible() would be false for both. isHidden() tells whether
    // the check box itself is hidden.
    QVERIFY(plain.checkBox()->isHidden());
    Widget_ConfirmBox withBox(QStringLiteral("m"), nullptr, true, QStringLiteral("Do not ask again"));
    QVERIFY(!withBox.checkBox()->isHidden());
    QCOMPARE(withBox.checkBox()->text(), QStringLiteral("Do not ask again"));
    QCOMPARE(withBox.size(), QSize(330, 120));
    QCOMPARE(withBox.yesButton()->text(), uiText(1498));
    QCOMPARE(withBox.yesButton()->objectName(), QStringLiteral("pushbutton"));
}

// The quote characters must come back exactly as typed. The text is read after runContent has
// destroyed the frame, so the result object has to outlive it.
void TestSharedDialogs::passwordPromptHandsOverText()
{
    QObject *result = nullptr;
    const int r = runContent(new CheckCurrentPassword, [](QWidget *w) {
        auto *prompt = static_cast<CheckCurrentPassword *>(w);
        QTest::keyClicks(prompt->passwordEdit(), QStringLiteral("a'b\"c"));
        prompt->okButton()->click();
    }, &result);
    QCOMPARE(r, 1);
    auto *text = qobject_cast<ZkTextResult *>(result);
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("a'b\"c"));
    delete result;
}

// An empty password still gives 1 and a result object with empty text. Callers tell it from a
// cancel by the code or the null object, not by the text.
void TestSharedDialogs::passwordPromptEmptyPasswordStillAccepted()
{
    QObject *result = nullptr;
    const int r = runContent(new CheckCurrentPassword, [](QWidget *w) {
        static_cast<CheckCurrentPassword *>(w)->okButton()->click();
    }, &result);
    QCOMPARE(r, 1);
    auto *text = qobject_cast<ZkTextResult *>(result);
    QVERIFY(text);
    QVERIFY(text->text().isEmpty());
    delete result;
}

// Text typed before the cancel must not leak out: the code is -1 and the result object is null.
void TestSharedDialogs::passwordPromptCancelGivesNothing()
{
    QObject *result = nullptr;
    const int r = runContent(new CheckCurrentPassword, [](QWidget *w) {
        auto *prompt = static_cast<CheckCurrentPassword *>(w);
        QTest::keyClicks(prompt->passwordEdit(), QStringLiteral("secret"));
        prompt->cancelButton()->click();
    }, &result);
    QCOMPARE(r, -1);
    QCOMPARE(result, nullptr);
}

void TestSharedDialogs::passwordLengthLimit_data()
{
    QTest::addColumn<bool>("brandEdition");
    QTest::addColumn<int>("kept");
    QTest::newRow("standard edition") << false << 8;
    QTest::newRow("brand edition") << true << 20;
}

void TestSharedDialogs::passwordLengthLimit()
{
    QFETCH(bool, brandEdition);
    QFETCH(int, kept);
    // Set before the prompt is built, so the flag holds both during construction and while typing.
    AppConfig::instance()->setFlag(18, brandEdition);
    CheckCurrentPassword prompt;
    // Thirty characters exceed both limits, so the remaining length is the limit itself: 8 or 20.
    QTest::keyClicks(prompt.passwordEdit(), QString(30, QLatin1Char('x')));
    // Reset ahead of the comparisons, because a failing QCOMPARE leaves the function at once and
    // would carry the flag into later tests.
    AppConfig::instance()->setFlag(18, false);
    QCOMPARE(prompt.passwordEdit()->text().size(), kept);
    QCOMPARE(prompt.passwordEdit()->echoMode(), QLineEdit::Password);
}

void TestSharedDialogs::waitingDialogCloseButtonAbandonsOnce()
{
    // Allocated on the heap because the dialog deletes itself after the close button; the QPointer
    // turns null when that happens.
    auto *waiting = new WaitingDialog(nullptr, false);
    QPointer<WaitingDialog> guard(waiting);
    QSignalSpy spy(waiting, &WaitingDialog::canselProcessReq);
    QVERIFY(waiting->movie()->isValid());
    QCOMPARE(waiting->movie()->state(), QMovie::Running);
    waiting->show();
    waiting->closeButton()->click();
    QCOMPARE(spy.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!guard, kEventWaitMs); // deletes itself
}

void TestSharedDialogs::waitingDialogStopIsIdempotent()
{
    WaitingDialog waiting(nullptr, true);
    QVERIFY(!waiting.isMovieStopped());
    waiting.stopMovie();
    QVERIFY(waiting.isMovieStopped());
    QCOMPARE(waiting.movie()->state(), QMovie::NotRunning);
    waiting.stopMovie();
    QVERIFY(waiting.isMovieStopped());
    waiting.startMovie();
    QVERIFY(!waiting.isMovieStopped());
    // This dialog lives on the stack, so closing it must not delete it.
    waiting.setAttribute(Qt::WA_DeleteOnClose, false);
}

void TestSharedDialogs::waitingDialogHiddenCloseButton()
{
    // The owner ends the modal run by deleting the dialog when its work is done.
    auto *waiting = new WaitingDialog(nullptr, true);
    waiting->show();
    QVERIFY(!waiting->closeButton()->isVisible());
    // Queued before exec() and run by its loop, so the dialog is deleted while exec() is still on
    // the stack, and exec() must return all the same.
    QTimer::singleShot(0, waiting, [waiting] {
        waiting->stopMovie();
        delete waiting;
    });
    // Still valid here although the deletion is queued, since the timer cannot fire before exec()
    // runs the event loop.
    QPointer<WaitingDialog> guard(waiting);
    waiting->exec();
    QVERIFY(!guard);
}

void TestSharedDialogs::contactPictureByLanguage_data()
{
    QTest::addColumn<uint>("language");
    QTest::addColumn<QString>("picture");
    QTest::newRow("first language") << 1u << QStringLiteral("contact_us");
    QTest::newRow("second") << 2u << QStringLiteral("contact_us_fre");
    QTest::newRow("none") << 0u << QStringLiteral("contact_us_fre");
    // The value 3 includes the bit of 1 and still expects the other picture, so only exactly 1
    // selects contact_us.
    QTest::newRow("several bits") << 3u << QStringLiteral("contact_us_fre");
}

void TestSharedDialogs::contactPictureByLanguage()
{
    QFETCH(uint, language);
    QFETCH(QString, picture);
    AppConfig::instance()->languageCurrent.setValue(language);
    ContactUs contact;
    QCOMPARE(contact.shownPicture(), picture);
    AppConfig::instance()->languageCurrent.setValue(1u);
}

QTEST_MAIN(TestSharedDialogs)
#include "tst_shareddialogs.moc"
