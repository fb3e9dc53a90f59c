#include "model_servicelocator.h"

#include "appconfig.h"
#include "model_msghelper.h"

#include "emap/zkemapsmodel.h"
#include "localrecord/zklocalrecordfileinfosmng.h"
#include "log/zklogtimer.h"

namespace {
Model_MsgHelper *g_msgHelper = nullptr;
ZKLogTimer *g_logTimer = nullptr;
ZKEMapsModel *g_emapsModel = nullptr;
ZKLocalRecordFileInfosMng *g_fileInfos = nullptr;
Model_ServiceLocator *g_owner = nullptr;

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
    const QObjectList children = this->children();
    for (QObject *child : children)
        delete child;
    g_msgHelper = nullptr;
    g_logTimer = nullptr;
    g_emapsModel = nullptr;
    g_fileInfos = nullptr;
    if (g_owner == this)
        g_owner = nullptr;
}

void Model_ServiceLocator::createBaseModels()
{
    createOnce(g_msgHelper, this);
    createOnce(g_logTimer, this);
}

void Model_ServiceLocator::createModels()
{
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
AppConfig *Model_ServiceLocator::config() { return AppConfig::instance(); }

QString Model_ServiceLocator::iconPath(const QString &name)
{
    return QStringLiteral(":/icons/res/gray1/") + name + QStringLiteral(".png");
}

QString Model_ServiceLocator::iconResourcePath(const QString &name)
{
    return QStringLiteral(":/icons/") + name;
}
