#pragma once
// Edition flags and the groups model for the playback widgets.
#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "db/zkgroupsmodel.h"

inline bool editionFlag(int flag)
{
    const AppConfig *c = AppConfig::instance();
    return c && c->flag(flag);
}

inline ZKGroupsModel *groupsModel()
{
    ZKGroupsModel *model = Model_ServiceLocator::groupsModel();
    return model ? model : ZKGroupsModel::instance();
}
