#include "startuplogin.h"

#include "common/uitexttable.h"
#include "widget_account_addsupper.h"
#include "widget_account_login.h"
#include "widgets/dialog_base.h"

#include <memory>

namespace {

template <typename Content>
int runDialog(Content *content, int titleTextId, QObject **result)
{
    Dialog_Base dialog(content, uiText(titleTextId), nullptr, true);
    dialog.raise();
    dialog.activateWindow();
    content->focusUserName();
    dialog.setStayOnTop(true);
    const int r = dialog.exec();
    if (result)
        *result = dialog.resultObject();
    return r;
}

} // namespace

bool runStartupLogin()
{
    // No user table yet: every start registers the operator for this run.
    QObject *registered = nullptr;
    const int r = runDialog(new Widget_Account_AddSupper, 885, &registered);
    std::unique_ptr<QObject> owner(registered);
    return r == ResultAccept && registered;
}
