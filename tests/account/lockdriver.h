#pragma once
// Drives the console's lock dialog from a timer while runConsoleLock() runs its loop: unlocks it
// as a user and answers the switch question (when asked).
#include "account/widget_account_lock.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/zkcombobox.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

// Unlocks the lock dialog as the user; `answer` goes to the switch question (when asked).
struct LockDriver {
    QString user;
    QList<ResultType> answers; // one per attempt
    QStringList questions;     // texts of the confirmation boxes seen
    int attempts = 0;
    // The driver's timers end with it.
    QObject guard;

    void arm()
    {
        QTimer::singleShot(20, &guard, [this] { step(); });
    }
    void step()
    {
        auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
        auto *lock = frame ? frame->findChild<Widget_Account_Lock *>() : nullptr;
        if (auto *confirm = frame ? frame->findChild<Widget_ConfirmBox *>() : nullptr) {
            questions << frame->windowTitle();
            emit confirm->doneRequest(answers.value(attempts - 1, ResultDone), nullptr);
            arm();
            return;
        }
        if (!lock || attempts >= answers.size()) {
            // Waits for the dialog, or for a question after the last attempt.
            if (attempts < answers.size() || lock)
                arm();
            return;
        }
        ++attempts;
        lock->userNameBox()->setCurrentText(user);
        lock->passwordEdit()->setText(QStringLiteral("secret1"));
        arm(); // the question, or the next attempt
        lock->login();
    }
};
