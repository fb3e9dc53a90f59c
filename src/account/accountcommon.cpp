/*
 * Refuses input at a field and keeps the stored login token in step with the "Remember me" box, in
 * both the user record and the configuration.
 */
#include "accountcommon.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"

#include <QToolTip>
#include <QWidget>

namespace AccountCommon {

void refuse(QWidget *field, int textId)
{
    field->setFocus();
    QToolTip::showText(field->mapToGlobal(QPoint(0, 0)), uiText(textId), field);
}

void updateRememberedLogin(bool remember)
{
    AppConfig *config = AppConfig::instance();
    ZKUsersModel *users = Model_ServiceLocator::usersModel();
    const ZKUser *current = Model_ServiceLocator::curUser();
    // Stays empty unless a token is issued; writing it below then clears the configured login.
    QString token;
    if (remember && users)
        token = users->issueRememberToken();
    else if (current)
        ZKUsersModel::forgetRememberToken(current->ID);
    if (config)
        config->autoLoginUserName.setValue(token);
}

} // namespace AccountCommon
