/*
 * Asks the operator for the password and a confirmation before a device command, and shows short
 * notices. Each dialog can be replaced by a function kept in a static slot, and an empty slot
 * means the real dialog.
 */
#include "commandgate.h"

#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/widget_check_password.h"
#include "widgets/dialog_base.h"

namespace {
CommandGate::Runner &runner()
{
    // Created on first use, so a setter may run at any point of start-up. The reference lets the
    // setter replace the stored function.
    static CommandGate::Runner r;
    return r;
}
CommandGate::NoticeRunner &noticeRunner()
{
    static CommandGate::NoticeRunner r;
    return r;
}
CommandGate::PasswordRunner &passwordRunner()
{
    static CommandGate::PasswordRunner r;
    return r;
}
} // namespace

namespace CommandGate {

bool confirm(QWidget *page, const QString &storedPassword, const QString &question, const QString &title)
{
    // This answer stands for the whole gate: the password is not asked for, even when one is
    // stored.
    if (runner())
        return runner()(question);
    // First the device's password, when the session has one; only then the question.
    if (!storedPassword.isEmpty()) {
        const bool typed = passwordRunner() ? passwordRunner()(storedPassword)
                                            : Widget_Check_Password::confirmCommand(storedPassword, QString(), page, title);
        if (!typed)
            return false;
    }
    return NetworkPages::showMessage(page, question, title);
}

void setRunner(Runner r) { runner() = std::move(r); }
void setPasswordRunner(PasswordRunner r) { passwordRunner() = std::move(r); }

void notice(const QString &text)
{
    if (noticeRunner()) {
        noticeRunner()(text);
        return;
    }
    // With neither a replacement nor a message helper, the text is dropped silently.
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        helper->showText(text);
}

void setNoticeRunner(NoticeRunner r) { noticeRunner() = std::move(r); }

} // namespace CommandGate
