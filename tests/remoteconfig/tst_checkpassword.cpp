/*
 * Checks the password prompt and the gate that stands before a command. The prompt compares the
 * typed text with the stored password and answers through doneRequest; a wrong entry sends no
 * signal and leaves the form open for another try. The gate chooses the prompt when a password is
 * stored and a plain confirm box when none is. Most tests drive the form directly, while the last
 * one runs it in a modal dialog.
 */
#include "remoteconfigtestsupport.h"
#include "testwait.h"

#include "remoteconfig/widget_check_password.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

class TestCheckPassword : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initWidgetTestEnvironment(); }

    void formMatchesTheLayout();
    void answers_data();
    void answers();
    void wrongThenRightSucceeds();
    void cancelEndsWithMinusOne();
    void fieldTakesTwentyCharacters();
    void emptyStoredPasswordStillAsksToConfirm();
    void gateRunsModallyAndSendsOnlyOnMatch();
};

void TestCheckPassword::formMatchesTheLayout()
{
    Widget_Check_Password w(QStringLiteral("pw"));
    QCOMPARE(w.objectName(), QStringLiteral("Widget_Check_Password"));
    QCOMPARE(w.minimumSize(), QSize(391, 186));
    QCOMPARE(w.okButton()->objectName(), QStringLiteral("pushbutton"));
    QCOMPARE(w.passwordField()->objectName(), QStringLiteral("lineedit"));
    QCOMPARE(w.passwordField()->echoMode(), QLineEdit::Password);
    QCOMPARE(w.promptLabel()->text(), uiText(308));
    QCOMPARE(w.okButton()->text(), uiText(1495));
}

// The rejected rows each differ from the stored text in one detail: the last digit, the case of a
// letter or a trailing space. The last row is exactly as long as the field allows, so a limit one
// character shorter would make it fail.
void TestCheckPassword::answers_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right") << QStringLiteral("admin123") << QStringLiteral("admin123") << true;
    QTest::newRow("wrong") << QStringLiteral("admin123") << QStringLiteral("admin124") << false;
    QTest::newRow("case matters") << QStringLiteral("Admin") << QStringLiteral("admin") << false;
    QTest::newRow("no trimming") << QStringLiteral("admin") << QStringLiteral("admin ") << false;
    QTest::newRow("twenty characters") << QStringLiteral("abcdefghij0123456789") << QStringLiteral("abcdefghij0123456789") << true;
}

void TestCheckPassword::answers()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    Widget_Check_Password w(stored);
    QSignalSpy done(&w, &Widget_DialogBase::doneRequest);
    QTest::keyClicks(w.passwordField(), typed);
    // The key goes to the form and not to the field, so the form itself has to treat Return as OK.
    QTest::keyClick(&w, Qt::Key_Return);
    if (accepted) {
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(0).value<ResultType>(), ResultAccept);
    } else {
        // A wrong password must not end the dialog. The field is emptied and the prompt changes
        // from text 308 to text 309.
        QCOMPARE(done.count(), 0);
        QVERIFY(w.passwordField()->text().isEmpty());
        QCOMPARE(w.promptLabel()->text(), uiText(309));
    }
}

void TestCheckPassword::wrongThenRightSucceeds()
{
    Widget_Check_Password w(QStringLiteral("secret"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w, kEventWaitMs));
    // hasFocus() is true just in the active window, so the form is shown and activated before
    // focus is checked.
    w.activateWindow();
    w.focusPassword();
    QSignalSpy done(&w, &Widget_DialogBase::doneRequest);
    QTest::keyClicks(w.passwordField(), QStringLiteral("nope"));
    w.okButton()->click();
    // If the field kept its text, the second attempt would read "nopesecret" and fail as well.
    QVERIFY(w.passwordField()->text().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(w.passwordField()->hasFocus(), kEventWaitMs);
    QTest::keyClicks(w.passwordField(), QStringLiteral("secret"));
    // The keypad's Enter, where answers() sends Return; both have to confirm. The count of 1 below
    // also shows that the wrong attempt sent no signal.
    QTest::keyClick(&w, Qt::Key_Enter);
    QCOMPARE(done.count(), 1);
}

// Cancelling sends the same doneRequest signal as a correct password, so the ResultType argument
// is what tells the two apart.
void TestCheckPassword::cancelEndsWithMinusOne()
{
    Widget_Check_Password w(QStringLiteral("secret"));
    QSignalSpy done(&w, &Widget_DialogBase::doneRequest);
    w.cancelButton()->click();
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).value<ResultType>(), ResultCancel);
}

void TestCheckPassword::fieldTakesTwentyCharacters()
{
    Widget_Check_Password w(QStringLiteral("x"));
    // Twenty-three characters are typed and the last three, "XYZ", must be dropped.
    QTest::keyClicks(w.passwordField(), QStringLiteral("abcdefghij0123456789XYZ"));
    QCOMPARE(w.passwordField()->text(), QStringLiteral("abcdefghij0123456789"));
}

void TestCheckPassword::emptyStoredPasswordStillAsksToConfirm()
{
    QWidget page;
    // page is declared before both pointers and so outlives them. Each gate is deleted first and
    // leaves its parent's child list, which avoids a second delete.
    std::unique_ptr<Widget_DialogBase> gate(Widget_Check_Password::makeCommandGate(QString(), QStringLiteral("Reboot?"), &page));
    QVERIFY(qobject_cast<Widget_ConfirmBox *>(gate.get()));
    std::unique_ptr<Widget_DialogBase> check(Widget_Check_Password::makeCommandGate(QStringLiteral("pw"), QString(), &page));
    QVERIFY(qobject_cast<Widget_Check_Password *>(check.get()));
}

// confirmCommand() blocks until the dialog is answered, so each answer is queued before the call
// and carried out by the dialog's own event loop. The four calls cover a match and a cancel for
// both kinds of gate.
void TestCheckPassword::gateRunsModallyAndSendsOnlyOnMatch()
{
    auto answer = [](const QString &typed, bool cancel) {
        // Captured by value because the timer fires after answer() has returned, when its
        // parameters no longer exist.
        QTimer::singleShot(0, [typed, cancel] {
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget(), kEventWaitMs);
            auto *dialog = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // The dialog's content decides the reply: the prompt gets text and OK, the confirm box
            // gets Yes, and either one can be cancelled instead. One helper therefore serves both
            // gates.
            if (auto *check = qobject_cast<Widget_Check_Password *>(dialog->contentWidget())) {
                if (cancel) {
                    check->cancelButton()->click();
                    return;
                }
                QTest::keyClicks(check->passwordField(), typed);
                check->okButton()->click();
            } else if (auto *confirm = qobject_cast<Widget_ConfirmBox *>(dialog->contentWidget())) {
                (cancel ? confirm->cancelButton() : confirm->yesButton())->click();
            }
        });
    };
    QWidget page;
    answer(QStringLiteral("pw"), false);
    QVERIFY(Widget_Check_Password::confirmCommand(QStringLiteral("pw"), QString(), &page));
    answer(QString(), true);
    QVERIFY(!Widget_Check_Password::confirmCommand(QStringLiteral("pw"), QString(), &page));
    answer(QString(), false);
    QVERIFY(Widget_Check_Password::confirmCommand(QString(), QStringLiteral("Reboot?"), &page));
    answer(QString(), true);
    QVERIFY(!Widget_Check_Password::confirmCommand(QString(), QStringLiteral("Reboot?"), &page));
}

QTEST_MAIN(TestCheckPassword)
#include "tst_checkpassword.moc"
