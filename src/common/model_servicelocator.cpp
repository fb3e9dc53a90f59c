/*
 * Holds the shared models in file-level pointers that the locator object fills and empties, while
 * static accessors read them without needing that object. An accessor therefore gives null until
 * its batch has run, and again after the locator is destroyed. The current user, its rights and
 * the users model have no parent here and are deleted by hand in a fixed order; the other models
 * are children of the locator. Icon paths are built here too, with an optional observer told of
 * the names asked for.
 */
#include "model_servicelocator.h"
#include "iconrequests.h"

#include "appconfig.h"
#include "model_msghelper.h"

#include "db/zkcuruserright.h"
#include "device/session/model_alarms.h"
#include "device/session/model_events.h"
#include "db/zkdevicesmodel.h"
#include "db/zkonlinedevicesmodel.h"
#include "device/session/devmsgdistributor.h"
#include "db/zkgroupsmodel.h"
#include "db/zkuser.h"
#include "db/zkusersmodel.h"
#include "emap/zkemapsmodel.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "localrecord/zktreemodel.h"
#include "log/zklogtimer.h"

#include <QWidget>

namespace {
Model_MsgHelper *g_msgHelper = nullptr;
ZKLogTimer *g_logTimer = nullptr;
ZKEMapsModel *g_emapsModel = nullptr;
ZKLocalRecordFileInfosMng *g_fileInfos = nullptr;
ZKTreeModel *g_treeModel = nullptr;
ZKGroupsModel *g_groupsModel = nullptr;
Model_Alarms *g_alarmsModel = nullptr;
Model_Events *g_eventsModel = nullptr;
DevMsgDistributor *g_distributor = nullptr;
ZKDevicesModel *g_devicesModel = nullptr;
ZKOnlineDevicesModel *g_onlineDevicesModel = nullptr;
Model_ServiceLocator *g_owner = nullptr;
ZKUsersModel *g_usersModel = nullptr;
ZKUser *g_curUser = nullptr;
ZKCurUserRight *g_curUserRight = nullptr;

// The slot is taken by reference, so the file-level pointer itself is filled, and a repeated call
// keeps the existing object. The pointer is set only after the constructor returns: code run
// inside it still reads null from the matching accessor.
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
    // The rights were built from the user, so they go before it.
    delete g_curUserRight;
    g_curUserRight = nullptr;
    delete g_curUser;
    g_curUser = nullptr;
    // A copy, because each deleted child removes itself from the parent's own list.
    const QObjectList children = this->children();
    for (QObject *child : children)
        delete child;
    g_msgHelper = nullptr;
    g_logTimer = nullptr;
    g_emapsModel = nullptr;
    g_fileInfos = nullptr;
    g_treeModel = nullptr;
    g_groupsModel = nullptr;
    g_alarmsModel = nullptr;
    g_eventsModel = nullptr;
    g_distributor = nullptr;
    g_devicesModel = nullptr;
    g_onlineDevicesModel = nullptr;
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
    createOnce(g_distributor, this);
    // The devices exist before the tree that points to them.
    createOnce(g_devicesModel, this);
    createOnce(g_onlineDevicesModel, this);
    createOnce(g_groupsModel, this);
    createOnce(g_alarmsModel, this);
    createOnce(g_eventsModel, this);
    createOnce(g_emapsModel, this);
    createOnce(g_fileInfos, this);
    // After the index: the tree lists the indexed files. Reached as ZKTreeModel::getInstance().
    if (!g_treeModel) {
        // This instance is not made with the locator as parent; adopting it puts it among the
        // children the destructor deletes.
        g_treeModel = ZKTreeModel::getInstance();
        g_treeModel->setParent(this);
    }
}

// The window is passed on, not remembered: a model created after this call does not receive it, so
// both batches must have run first.
void Model_ServiceLocator::setMainWindow(QWidget *window)
{
    if (g_msgHelper)
        g_msgHelper->setParentWindow(window);
    if (g_alarmsModel)
        g_alarmsModel->setMainWindow(window);
}

Model_MsgHelper *Model_ServiceLocator::msgHelper() { return g_msgHelper; }
ZKLogTimer *Model_ServiceLocator::logTimer() { return g_logTimer; }
ZKEMapsModel *Model_ServiceLocator::emapsModel() { return g_emapsModel; }
ZKLocalRecordFileInfosMng *Model_ServiceLocator::localRecordFileInfosMng() { return g_fileInfos; }
ZKGroupsModel *Model_ServiceLocator::groupsModel() { return g_groupsModel; }
Model_Alarms *Model_ServiceLocator::alarmsModel() { return g_alarmsModel; }
Model_Events *Model_ServiceLocator::eventsModel() { return g_eventsModel; }
DevMsgDistributor *Model_ServiceLocator::devMsgDistributor() { return g_distributor; }
ZKDevicesModel *Model_ServiceLocator::devicesModel() { return g_devicesModel; }
ZKOnlineDevicesModel *Model_ServiceLocator::onlineDevicesModel() { return g_onlineDevicesModel; }

ZKOnlineDevicesModel *Model_ServiceLocator::onlineDevicesModelRetranslated()
{
    if (g_onlineDevicesModel)
        g_onlineDevicesModel->retranslateHeaders();
    return g_onlineDevicesModel;
}
AppConfig *Model_ServiceLocator::config() { return AppConfig::instance(); }
ZKUsersModel *Model_ServiceLocator::usersModel() { return g_usersModel; }
ZKUser *Model_ServiceLocator::curUser() { return g_curUser; }
ZKCurUserRight *Model_ServiceLocator::curUserRight() { return g_curUserRight; }

// Passing the current user again keeps the object but rebuilds its rights, so a rights pointer
// fetched earlier is invalid after any call. Null leaves neither user nor rights. The users model
// drops its rows while the old user still exists.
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
        // Without a parent, no other object's destruction deletes the user; this class does.
        user->setParent(nullptr);
        g_curUserRight = new ZKCurUserRight(user);
    }
}

// One observer at a time: setting another replaces it, and null turns the reports off.
static void (*g_iconRequestObserver)(const QString &) = nullptr;

void setIconRequestObserver(void (*observer)(const QString &name))
{
    g_iconRequestObserver = observer;
}

// The observer gets the bare name, before the path is built: "play" is reported as such and gives
// ":/icons/res/gray1/play.png".
QString Model_ServiceLocator::iconPath(const QString &name)
{
    if (g_iconRequestObserver)
        g_iconRequestObserver(name);
    return QStringLiteral(":/icons/res/gray1/") + name + QStringLiteral(".png");
}

// The name must bring its own subfolder and suffix, as in "res/a.png" for ":/icons/res/a.png"; the
// observer is not told.
QString Model_ServiceLocator::iconResourcePath(const QString &name)
{
    return QStringLiteral(":/icons/") + name;
}
