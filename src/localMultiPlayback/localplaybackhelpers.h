#pragma once
// Edition flags and skin icons for the local playback widgets.
#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include <QIcon>

inline bool editionFlag(int flag)
{
    const AppConfig *c = AppConfig::instance();
    return c && c->flag(flag);
}

inline QIcon skinIcon(const QString &name)
{
    return QIcon(Model_ServiceLocator::iconPath(name));
}
