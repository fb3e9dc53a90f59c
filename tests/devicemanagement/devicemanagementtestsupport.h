#pragma once

#include "device/session/sessiontestsupport.h"

#include "common/model_servicelocator.h"
#include "db/zkuser.h"

#include <memory>

// The console's models over a fresh copy of the default database, with the super user logged in.
inline void startConsoleAsSuperUser(std::unique_ptr<TestDatabase> &db, std::unique_ptr<Model_ServiceLocator> &locator)
{
    db = std::make_unique<TestDatabase>();
    locator = startModelsAsSuperUser();
}
