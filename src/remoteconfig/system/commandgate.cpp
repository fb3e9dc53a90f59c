#include "commandgate.h"

#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/widget_check_password.h"
#include "widgets/dialog_base.h"

namespace {
CommandGate::Runner &runner()
{
    static CommandGate::Runner r;
    return r;
}
CommandGate::NoticeRunner &noticeRunner()
{
    static CommandGate::NoticeRunner r;
    return r;
}
} // namespace

namespace CommandGate {

bool confirm(QWidget *page, const QString &storedPassword, const QString &question)
{
    if (runner())
        return runner()(question);
    if (!storedPassword.isEmpty() && !Widget_Check_Password::confirmCommand(storedPassword, QString(), page))
        return false;
    return NetworkPages::showMessage(page, question, QString());
}

void setRunner(Runner r) { runner() = std::move(r); }

void notice(const QString &text)
{
    if (noticeRunner()) {
        noticeRunner()(text);
        return;
    }
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        helper->showText(text);
}

void setNoticeRunner(NoticeRunner r) { noticeRunner() = std::move(r); }

} // namespace CommandGate
