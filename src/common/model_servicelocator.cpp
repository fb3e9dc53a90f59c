#include "model_servicelocator.h"

#include "appconfig.h"
#include "model_msghelper.h"

#include "db/zkcuruserright.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"
#include "emap/zkemapsmodel.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "log/zklogtimer.h"

namespace {
Model_MsgHelper *g_msgHelper = nullptr;
ZKLogTimer *g_logTimer = nullptr;
ZKEMapsModel *g_emapsModel = nullptr;
ZKLocalRecordFileInfosMng *g_fileInfos = nullptr;
ZKGroupsModel *g_groupsModel = nullptr;
Model_ServiceLocator *g_owner = nullptr;
ZKUsersModel *g_usersModel = nullptr;
ZKUser *g_curUser = nullptr;
ZKCurUserRight *g_curUserRight = nullptr;

template <typename T>
void createOnce(T *&slot, QObject *parent)
{
    if (!slot)
        slot = new T(parent);
}
} // namespace

Model_ServiceLocator::Model_ServiceLocator(QObject *parent)
    : QObject(parent)
{
    g_owner = this;
}

Model_ServiceLocator::~Model_ServiceLocator()
{
    // Children go in creation order; clear the pointers so nothing reaches a freed singleton
    // during the rest of the teardown.
    delete g_usersModel; // before the current user it lists
    g_usersModel = nullptr;
    delete g_curUserRight;
    g_curUserRight = nullptr;
    delete g_curUser;
    g_curUser = nullptr;
    const QObjectList children = this->children();
    for (QObject *child : children)
        delete child;
    g_msgHelper = nullptr;
    g_logTimer = nullptr;
    g_emapsModel = nullptr;
    g_fileInfos = nullptr;
    g_groupsModel = nullptr;
    if (g_owner == this)
        g_owner = nullptr;
}

void Model_ServiceLocator::createBaseModels()
{
    createOnce(g_msgHelper, this);
    createOnce(g_logTimer, this);
    if (!g_usersModel)
        g_usersModel = new ZKUsersModel; // deleted explicitly: it must go before the current user
}

void Model_ServiceLocator::createModels()
{
    createOnce(g_groupsModel, this);
    createOnce(g_emapsModel, this);
    createOnce(g_fileInfos, this);
}

void Model_ServiceLocator::setMainWindow(QWidget *window)
{
    if (g_msgHelper)
        g_msgHelper->setParentWindow(window);
}

Model_MsgHelper *Model_ServiceLocator::msgHelper() { return g_msgHelper; }
ZKLogTimer *Model_ServiceLocator::logTimer() { return g_logTimer; }
ZKEMapsModel *Model_ServiceLocator::emapsModel() { return g_emapsModel; }
ZKLocalRecordFileInfosMng *Model_ServiceLocator::localRecordFileInfosMng() { return g_fileInfos; }
ZKGroupsModel *Model_ServiceLocator::groupsModel() { return g_groupsModel; }
AppConfig *Model_ServiceLocator::config() { return AppConfig::instance(); }
ZKUsersModel *Model_ServiceLocator::usersModel() { return g_usersModel; }
ZKUser *Model_ServiceLocator::curUser() { return g_curUser; }
ZKCurUserRight *Model_ServiceLocator::curUserRight() { return g_curUserRight; }

void Model_ServiceLocator::setCurUser(ZKUser *user)
{
    if (g_usersModel && user != g_curUser)
        g_usersModel->forgetRows(); // it lists the current user
    delete g_curUserRight;
    g_curUserRight = nullptr;
    if (g_curUser != user)
        delete g_curUser;
    g_curUser = user;
    if (user) {
        user->setParent(nullptr);
        g_curUserRight = new ZKCurUserRight(user);
    }
}

QString Model_ServiceLocator::iconPath(const QString &name)
{
    return QStringLiteral(":/icons/res/gray1/") + name + QStringLiteral(".png");
}

QString Model_ServiceLocator::iconResourcePath(const QString &name)
{
    return QStringLiteral(":/icons/") + name;
}
