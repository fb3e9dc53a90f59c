#pragma once
// Icons of the current skin, by file name.
#include "common/model_servicelocator.h"
#include <QIcon>

inline QIcon skinIcon(const char *name)
{
    return QIcon(Model_ServiceLocator::iconPath(QString::fromLatin1(name)));
}
